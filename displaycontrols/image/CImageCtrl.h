#pragma once
// The image control: one picture of the user-interface description in a display, at its natural
// size over the button face, a cross when it has none. It observes nothing and shows no label,
// state icon or unit.

#include <cstdint>
#include <string>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "genericframe/dtmobjects/DtmObject.h"
#include "platform/gui/WidgetControl.h"

class QWidget;

namespace kv::gui {
class CTransparentImage;
class ResourceModule;
}  // namespace kv::gui

namespace kv::display {

// The control's own interface. GetSize, SetSize, GetType, SetType, Disconnect, EnableObservers
// and OnLanguageIDChange behave as the IBaseDisplayCtrl members of the same names.
struct IImageCtrl : IUnknown {
  KV_INTERFACE_ID("{38C5117C-6F91-49D7-A399-197F218757A5}");
  virtual HRESULT LoadFromFile(const std::string& path) = 0;
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  // Shows the library's picture numbered imageHandle; the second argument has no effect.
  virtual HRESULT LoadImage(int32_t imageHandle, int32_t resourceId) = 0;
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT EnableObservers(int32_t status) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* presentation) = 0;
};

inline constexpr CLSID kImageCtrlClsid = kv::MakeGuid("{B8AF51CF-1F99-4502-9F29-C8E507556B62}");
inline constexpr const char* kImageCtrlProgId = "ORVGui.ImageCtrl";

// The library's numbered pictures (101 tool-box picture, 202 framed cross) and strings (100).
const kv::gui::ResourceModule& ImageCtrlResources();

class CImageCtrl final : public kv::ComObject<CImageCtrl, IImageCtrl, IBaseDisplayCtrl, IWidgetControl>,
                         public CBaseDisplayCtrl,
                         public kv::dtm::QXStatus {
public:
  CImageCtrl();
  ~CImageCtrl() override;

  // IImageCtrl (the members shared with IBaseDisplayCtrl are below)
  HRESULT LoadFromFile(const std::string& path) override;
  HRESULT LoadImage(int32_t imageHandle, int32_t resourceId) override;

  // IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetLayout(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                          int32_t* xPosUnit, int32_t* dx) override;
  HRESULT SetLabel(const std::string&) override { return S_OK; }
  HRESULT SetText(const std::string&) override { return S_OK; }
  HRESULT SetState(const Variant&) override { return S_OK; }
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) override;
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT SetSize(int32_t, int32_t) override { return S_FALSE; }
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override;
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t status) override;
  HRESULT SetDDMenuID(IUnknown*, const std::string&, int32_t) override { return S_OK; }
  HRESULT SetIsDeviceStatus(int32_t) override { return S_OK; }
  HRESULT Display() override;
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) override;
  HRESULT OnLanguageIDChange(IUnknown*) override { return S_OK; }
  HRESULT SetHandlingType(const Variant&) override { return S_OK; }
  HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) override;
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override;
  HRESULT SetFormat(const std::string&) override { return E_FAIL; }
  HRESULT SetLabelRef(const std::string&) override { return E_FAIL; }
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;
  HRESULT SetDisplayStyle(int32_t displayStyle) override;
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override { return S_OK; }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t) override { return S_OK; }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT SetModuleID(const std::string& moduleId) override;
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  QWidget* Widget() const { return widget_; }
  kv::gui::CTransparentImage* PictureWindow() const { return picture_; }
  const std::string& PictureRef() const { return pictureRef_; }
  int32_t DisplayStyle() const { return displayStyle_; }

private:
  QWidget* widget_ = nullptr;
  kv::gui::CTransparentImage* picture_ = nullptr;
  CDisplayVariable variable_;
  std::string pictureRef_;
  int32_t templateWidth_ = 0;
  int32_t templateHeight_ = 0;
  int32_t displayStyle_ = 0;
  std::string moduleId_;
};

}  // namespace kv::display
