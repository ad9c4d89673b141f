#pragma once
// One display item of the display dialog: the row's texts and numbers, the value control made
// for it (hosted in the dialog's client area), the state that decides the control's handling,
// and the validity and handling observers through which its variable reports back.
//
// Controls, hosts, call-backs and items are never freed while a call may still run in them:
// they go to the dialog's ReleaseQueue, which frees them when the dialog's outermost call
// returns.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "framecontrols/displaydlg/DisplayLayout.h"
#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

class QWidget;
struct ISDKManager;
struct IStaticStatusCallback;
struct IStaticValidityCallback;

namespace kv::gui {
class ControlHost;
class FrameCommandSink;
}  // namespace kv::gui

namespace kv::fparts {

class CDisplayControl;

// What is freed later, with the depth of the calls that may still use it.
class ReleaseQueue {
public:
  ReleaseQueue();
  ~ReleaseQueue();
  void Later(std::unique_ptr<kv::gui::ControlHost> host);
  void Later(std::unique_ptr<CDisplayControl> item);
  void Later(kv::ComPtr<IUnknown> object);
  // Frees everything queued when no call is running any more.
  void Enter() { ++depth_; }
  void Leave();
  int32_t Depth() const { return depth_; }

private:
  void Flush();
  int32_t depth_ = 0;
  std::vector<std::unique_ptr<kv::gui::ControlHost>> hosts_;
  std::vector<std::unique_ptr<CDisplayControl>> items_;
  std::vector<kv::ComPtr<IUnknown>> objects_;
};

// The dialog's side that items need to bind: model, manager, processing, owner, menu object.
struct DisplayBinding {
  IUnknown* model = nullptr;
  ISDKManager* manager = nullptr;
  IUnknown* processing = nullptr;
  IUnknown* owner = nullptr;  // the dialog's IBaseDisplayDlg
  IUnknown* menuObject = nullptr;
  int32_t status = 0;
};

// The seven font values of a row (columns 8 to 14).
using FontInfo = std::array<Variant, 7>;

class CDisplayControl final : public kv::dtm::QXStatus, public ILayoutItem {
public:
  struct Row {
    std::string varId, labelRef, legend;
    int32_t displayCondition = 0;
    std::string alignment, formatControl;
    std::string moduleId, menuId, displayId;
    std::string controlClass;
  };
  CDisplayControl(QWidget* parent, Row row, ReleaseQueue& releases);
  ~CDisplayControl() override;
  CDisplayControl(const CDisplayControl&) = delete;
  CDisplayControl& operator=(const CDisplayControl&) = delete;

  // S_OK without a class text (no window); S_FALSE or the failure when no control can be hosted;
  // E_FAIL for a control that is no value control.
  HRESULT CreateControlWindow();
  HRESULT SetTypeInfo(int32_t parType, int32_t varType, int32_t controlType);
  HRESULT SendTypeInfo();
  HRESULT SetCmdHandlerWindow(kv::gui::FrameCommandSink* commands);
  HRESULT SendCmdHandlerWindow();
  // The handling value with HANDLING_WRITE cleared for read-only rows, MENUITEM_READONLY and
  // write denial.
  HRESULT SendHandlingType();
  HRESULT SetHandlingValue(const Variant& handling);
  void HandlingByDisplay();
  HRESULT SetFontInfo(const FontInfo& font);
  HRESULT SendFontInfo();
  HRESULT SendConnectionStatus(const std::string& busId, int32_t status);
  HRESULT SendFunctionID(int32_t functionId);
  HRESULT SendDisplayStyle(int32_t style);
  HRESULT SendDisplayConfirmation(bool confirm);
  HRESULT EnableObservers(int32_t status);
  HRESULT LanguageChange(IUnknown* model);
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType);
  HRESULT GetDimension(int32_t* label, int32_t* value, int32_t* unit, int32_t* height);
  HRESULT SetLayout(int32_t label, int32_t value, int32_t unit);
  HRESULT DisconnectControl(bool destroy);
  HRESULT ResetHandling(const Variant& handling);
  HRESULT ConnectControl(const DisplayBinding& binding);
  HRESULT SetBaseDisplayDlg(IUnknown* owner);
  // Detaches both observers and lets go of their call-backs (the item's end).
  void ReleaseObservers();
  HRESULT Lock(bool lock);

  // ILayoutItem
  HRESULT LayoutType(int32_t* controlType) override;
  HRESULT LayoutDimension(int32_t* label, int32_t* value, int32_t* unit, int32_t* height) override;
  HRESULT LayoutSet(int32_t label, int32_t value, int32_t unit) override { return SetLayout(label, value, unit); }
  void SetRect(const ItemRect& rect) override { rect_ = rect; }
  // Moves the host to the rectangle.
  void Place();

  bool EmptyElement() const { return parType_ == 6; }
  IBaseDisplayCtrl* Control() const { return control_.Get(); }
  QWidget* HostWidget() const;
  const Row& RowTexts() const { return row_; }
  const std::string& VarId() const { return row_.varId; }
  int32_t ParType() const { return parType_; }
  int32_t VarType() const { return varType_; }
  int32_t ControlType() const { return controlType_; }
  const ItemRect& Rect() const { return rect_; }

  int32_t index = -1;
  bool listed = true;
  bool valid = true;
  int32_t handlingType = 0;
  Variant handling = Variant(uint32_t{3});
  int32_t menuItemFlags = 0;
  int32_t writeDenied = 0;

  kv::dtm::CTreeDtmObject validityObserver{5};
  kv::dtm::CTreeDtmObject handlingObserver{6};

private:
  QWidget* parent_;
  Row row_;
  ReleaseQueue& releases_;
  int32_t parType_ = 0, varType_ = 0, controlType_ = 0;
  kv::gui::FrameCommandSink* commands_ = nullptr;
  FontInfo font_;
  ItemRect rect_;
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<IBaseDisplayCtrl> control_;
  kv::ComPtr<IStaticValidityCallback> validityCallback_;
  kv::ComPtr<IStaticStatusCallback> handlingCallback_;
};

}  // namespace kv::fparts
