#pragma once
// CHeaderControl ("ORVGui.HeaderControl"): the band at the top of the generic frame with the
// device's name, type, tags, measured values or saved date and time, the device status lamp, the
// description's further header fields, and the vendor and device logos (CGuiHeaderBase). The
// frame's header host drives it through IHeaderControl; its fields call it back through
// IBaseDisplayDlg. When a layout finds that the band needs more height than before, it posts a
// layout request to the host window so that the frame gives the band more room.

#include <cstdint>
#include <memory>
#include <string>

#include <QColor>
#include <QPointer>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"

class QSize;
class QWidget;

namespace kv::fparts {

class CGuiHeaderBase;
class HeaderWidget;
class HeaderOwnerLink;

inline constexpr CLSID kHeaderControlClsid = kv::MakeGuid("{CDA261AB-A3AA-47C5-84AB-1C2C0AA0257F}");
// The band's dialog (443 x 53 dialog units).
inline constexpr int32_t kHeaderDialogWidthDlu = 443;
inline constexpr int32_t kHeaderDialogHeightDlu = 53;

class CHeaderControl final
    : public kv::ComObject<CHeaderControl, kv::dtm::IHeaderControl, IBaseDisplayDlg, IWidgetControl> {
public:
  CHeaderControl();
  ~CHeaderControl() override;

  // IHeaderControl. Initialize answers S_OK when the fields were created, S_FALSE when an
  // interface was missing.
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, int32_t status, QWidget* hostWindow,
                     bool leftLogoOnTop, bool rightLogoOnTop, int32_t backgroundColor, const std::string& moduleId,
                     int32_t functionId) override;
  HRESULT SetOnline() override;
  HRESULT SetOffline() override;
  HRESULT Disconnect(bool enableReconnect) override;
  HRESULT SetResourceInstance(const kv::gui::ResourceModule* resources, kv::gui::FrameCommandSink* commandSink,
                              int32_t resourceId) override;
  HRESULT OnLanguageIDChange(IUnknown* model) override;
  HRESULT Connect(int32_t status) override;
  HRESULT GetNeededHeight(int32_t* height) override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;

  // IBaseDisplayDlg: only LayoutDisplay does something.
  HRESULT SetValidity(const std::string&, const Variant&) override { return S_OK; }
  HRESULT UpdateMenuItems(const Variant&) override { return S_OK; }
  HRESULT SetHandling(const std::string&, const Variant&) override { return S_OK; }
  HRESULT LayoutDisplay() override;
  HRESULT RestoreFocus(QWidget*) override { return S_OK; }
  HRESULT SetMenuItemsExt(const Variant&) override { return S_OK; }
  HRESULT SetType(int32_t, int32_t) override { return S_OK; }

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // For the band's widget and tests.
  CGuiHeaderBase* Base() const { return base_.get(); }
  QWidget* Widget() const;
  bool Online() const { return online_; }
  // Width and height the last layout needed (every field and logo shown).
  QSize NeededSize() const;
  bool Connected() const { return connected_; }
  bool HasBackground() const { return hasBackground_; }
  QColor Background() const { return background_; }
  void WidgetGone();

private:
  HeaderWidget* widget_;  // owned; disposed of with the control
  std::unique_ptr<CGuiHeaderBase> base_;
  // What the fields hold to call the band back: a link that forgets the band when it goes, so
  // that a field's reference never keeps the band alive.
  kv::ComPtr<HeaderOwnerLink> link_;
  QPointer<QWidget> hostWindow_;
  int32_t neededHeight_ = 0;
  int32_t neededWidth_ = 0;
  bool online_ = false;
  bool connected_ = true;
  bool hasBackground_ = false;
  QColor background_;
  const kv::gui::ResourceModule* resources_ = nullptr;  // kept, not used
  kv::gui::FrameCommandSink* commandSink_ = nullptr;
  int32_t resourceId_ = 0;
};

}  // namespace kv::fparts
