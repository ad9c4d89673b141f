#pragma once
// CMenubarControl ("ORVGui.MenuBarCtrl"): the generic frame's menu bar, built from the
// presentation model's menu rows. Every command has an identifier from 1324 on (entry k of the
// command table is 1324 + k); a chosen command goes to the frame's command sink (show a module,
// switch the language, call a function or dialog), to an enumeration popup that writes its
// value, or to the module whose own menu holds it. A module's accelerators are shortcuts within
// the frame's window, and TranslateAccelerator is the frame's way of routing a key to them.
// The tool-bar variant builds a tool bar from the same rows. CQXMenu ("ORVGui.QXMenu") is an
// empty control with one Enabled property.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkObserver.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
struct ISDKManager;

namespace kv::guixml {
struct IGuiXmlModel;
}
namespace kv::gui {
class ImageStrip;
}

namespace kv::fparts {

class CEnumPopup;

inline constexpr CLSID kMenuBarCtrlClsid = kv::MakeGuid("{6343FF92-C85B-419D-A89C-4A6724280309}");
inline constexpr CLSID kQXMenuClsid = kv::MakeGuid("{88DFAB59-4DAB-44FD-B168-04A44589006D}");
inline constexpr const char* kQXMenuProgId = "ORVGui.QXMenu";
inline constexpr int32_t kAcceleratorCommand = 1230;  // WM_VQ_ACCELERATOR
inline constexpr int32_t kInitialMenuHeight = 19;

// Where a top-level title's text goes in its item: centred, each offset rounded to the nearest
// pixel. A title item is its text's width plus 2 wide.
struct TitlePlace {
  int32_t x = 0, y = 0;
};
TitlePlace PlaceTitle(int32_t itemLeft, int32_t itemTop, int32_t itemWidth, int32_t itemHeight, int32_t textWidth,
                      int32_t textHeight);
inline int32_t TitleWidth(int32_t textWidth) { return textWidth + 2; }

struct MenuCommand {
  std::string id;  // what the command names
  int32_t action = 0;
  bool inactive = false;      // a tool-bar dropdown: does nothing
  QMenu* dropdown = nullptr;  // tool-bar dropdown menu, owned by the tool bar
  int32_t popupIndex = -1;    // enumeration entry: its popup; dropdown: its number
  int32_t enumValue = 0;      // enumeration entry: the value it writes
  kv::gui::FrameCommandSink* sink = nullptr;
};

class MenuBarWidget;

class CMenubarControl final : public kv::ComObject<CMenubarControl, kv::dtm::IMenuBarCtrl, kv::dtm::IMenuKeyTranslation,
                                                   ISDKObserverCallback, IWidgetControl> {
public:
  CMenubarControl();
  ~CMenubarControl() override;

  // IMenuBarCtrl
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) override;
  HRESULT LoadDtmMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink, int32_t* menuHeight) override;
  HRESULT LoadModuleMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink, const std::string& moduleId) override;
  HRESULT LoadModuleMenuH(const kv::gui::ResourceModule* resources, int32_t menuId, int32_t acceleratorId,
                          const ModuleMenuDescription* menu, IModuleMenuTarget* target) override;
  HRESULT GetControlWindow(QWidget** window) override;
  HRESULT GetMaxSize(int32_t* width, int32_t* height) override;
  HRESULT Disconnect() override;
  HRESULT RemoveModuleMenu(const std::string& moduleId) override;
  HRESULT LoadImageList(IUnknown* model, kv::gui::FrameCommandSink* commandSink,
                        const kv::gui::ResourceModule* resources, int32_t resourceId, int32_t imageWidth, int32_t grow,
                        uint32_t mask) override;
  HRESULT AddButton(const std::string& item, int32_t commandId, kv::gui::FrameCommandSink* commandSink, uint8_t state,
                    uint8_t style) override;
  HRESULT LoadToolbarImageList(kv::gui::FrameCommandSink* commandSink, const kv::gui::ResourceModule* resources,
                               int32_t resourceId, int32_t imageWidth, int32_t grow, uint32_t mask) override;
  HRESULT AddToolbarButton(int32_t imageId, int32_t commandId, kv::gui::FrameCommandSink* commandSink, uint8_t state,
                           uint8_t style) override;

  // ISDKObserverCallback: the enumeration popups' notifications (popup * 128 + binding).
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // A command of the bar, a button or an accelerator (WM_COMMAND). Always handled.
  void OnCommand(int32_t commandId);
  // The frame's key routing (WM_COMMAND 1230): a key message (256 to 264) with a key combination
  // (QKeyCombination::toCombined) is looked up in the module's accelerators; true when translated.
  bool TranslateAccelerator(int32_t message, int32_t keyCombination);
  // IMenuKeyTranslation: the same routing for the frame's menu-bar host.
  HRESULT TranslateAccelerator(int32_t message, int32_t keyCombination, bool* translated) override {
    *translated = TranslateAccelerator(message, keyCombination);
    return S_OK;
  }
  // The bar's height changed? Reported to the sink and the bar moved to the bottom.
  void CheckMenuHeight();
  // Enabled and check state of the module's own commands from the module.
  void RefreshModuleCommands();

  // Tool-bar buttons by their command identifier (the identifier a button was added with; for
  // AddToolbarButton that is 1324 + its number). EnableButton and CheckButton answer 0 when the
  // tool bar has the button, 1 otherwise; IsButtonEnabled and IsButtonChecked answer 1 without
  // writing when there is no such button, else write the answer and return 0. A button checked
  // here shows pressed from then on, as a check button does.
  int32_t EnableButton(int32_t commandId, bool enable);
  int32_t IsButtonEnabled(int32_t commandId, bool* enabled) const;
  int32_t CheckButton(int32_t commandId, bool check);
  int32_t IsButtonChecked(int32_t commandId, bool* checked) const;
  // The library whose strings give the buttons' tool tips (string number = the button's command
  // identifier); without one a button's tip is its text, if it has one.
  void SetToolTipInstance(const kv::gui::ResourceModule* resources);
  void ClearToolTipInstance() { SetToolTipInstance(nullptr); }

  // For tests and the frame's host.
  const std::vector<MenuCommand>& Commands() const { return commands_; }
  int32_t PopupCount() const { return static_cast<int32_t>(popups_.size()); }
  CEnumPopup* Popup(int32_t index) const;
  QMenuBar* MenuBar() const;
  QToolBar* ToolBar() const;
  QAction* ActionOf(int32_t commandId) const;  // the menu or button action of a command
  int32_t MenuHeight() const { return menuHeight_; }
  void WidgetGone();

private:
  class Forwarder;
  struct OpenPopup;
  void ClearMenus();
  QAction* AddCommandAction(QWidget* menu, const std::string& label, int32_t commandId);
  void ReplaceBar();
  void ReleaseModuleTarget();
  void WriteEnum(int32_t popupIndex, int32_t value);
  HRESULT ModelOf(IUnknown* model, kv::ComPtr<kv::guixml::IGuiXmlModel>* out) const;
  QAction* ButtonOf(int32_t commandId) const;
  int32_t ButtonState(int32_t commandId, bool (QAction::*read)() const, bool* answer) const;
  void AddToolButton(QAction* action, int32_t commandId, uint8_t state, uint8_t style);
  HRESULT MakeToolBar(const char* name, const kv::gui::ResourceModule* resources, int32_t resourceId,
                      int32_t imageWidth, uint32_t mask);

  kv::ComPtr<ISDKManager> manager_;
  bool online_ = false;
  std::vector<MenuCommand> commands_;
  kv::gui::FrameCommandSink* sink_ = nullptr;
  kv::ComPtr<IModuleMenuTarget> moduleTarget_;
  std::vector<ModuleAccelerator> accelerators_;
  std::vector<int32_t> moduleCommands_;
  std::vector<std::unique_ptr<CEnumPopup>> popups_;
  std::map<int32_t, QPointer<QAction>> actions_;  // command id -> its action (null once gone)
  int32_t menuHeight_ = kInitialMenuHeight;
  kv::ComPtr<Forwarder> forwarder_;
  std::unique_ptr<kv::gui::ImageStrip> toolImages_;
  const kv::gui::ResourceModule* toolTips_ = nullptr;
  MenuBarWidget* widget_;
};

struct IQXMenu : IUnknown {
  KV_INTERFACE_ID("{8E84A06D-7773-4CB1-B0D4-B355B90B9DAA}");
  virtual HRESULT put_Enabled(int16_t enabled) = 0;  // VARIANT_BOOL
  virtual HRESULT get_Enabled(int16_t* enabled) = 0;

protected:
  ~IQXMenu() = default;
};

class CQXMenu final : public kv::ComObject<CQXMenu, IQXMenu, IWidgetControl> {
public:
  CQXMenu();
  ~CQXMenu() override;
  HRESULT put_Enabled(int16_t enabled) override;
  HRESULT get_Enabled(int16_t* enabled) override;
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite* site) override {
    site_ = site;
    return S_OK;
  }
  bool Dirty() const { return dirty_; }

private:
  QPointer<QWidget> widget_;
  kv::gui::IControlSite* site_ = nullptr;
  bool enabled_ = true;
  bool dirty_ = false;
};

}  // namespace kv::fparts
