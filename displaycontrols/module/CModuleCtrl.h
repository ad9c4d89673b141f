#pragma once
// The module control: puts an SDK module's control (created by the ProgID the owner passes as
// label reference) into a field of a display or of the header, initialises it as an SDK module
// and passes on connection state, language, locking and disconnection. The module takes part in
// the owner's column layout and asks the owner to navigate through two call-backs.

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "displaycontrols/controlbase/CItemDisplayCtrl.h"
#include "platform/sdk/SdkModule.h"

namespace kv::gui {
class ControlHost;
}

namespace kv::display {

// The control's own interface; the members behave as the IBaseDisplayCtrl members of the same
// names. GetSize raises *dx and *dy to the control's width and height (a null pointer is skipped).
struct IModuleCtrl : IUnknown {
  KV_INTERFACE_ID("{645673B2-8803-4E52-8020-4AA1619E8287}");
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
};

inline constexpr CLSID kModuleCtrlClsid = kv::MakeGuid("{84FDCF01-0C91-4F3B-A97D-047123701068}");
inline constexpr const char* kModuleCtrlProgId = "ORVGui.ModuleCtrl";

// The host window's width for the owner's column widths.
int32_t ModuleHostWidth(int32_t labelDx, int32_t valueDx, int32_t unitDx);

class CModuleCtrl final
    : public CItemDisplayCtrl<CModuleCtrl, IModuleCtrl, ISTDGUIModuleLayoutCB, ISTDGUIModuleNavigateCB> {
public:
  CModuleCtrl();
  ~CModuleCtrl() override;

  // IBaseDisplayCtrl and IModuleCtrl (the members every item control answers alike are in its base)
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT SetSize(int32_t dx, int32_t dy) override;
  HRESULT Disconnect() override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  // The header and the display dialog give the field's size here: width in fontWeight, height in
  // fontHeight; the other arguments are ignored.
  HRESULT SetFontInfo(const Variant& fontName, const Variant& fontColorNormal, const Variant& fontColorVisited,
                      const Variant& fontHeight, const Variant& fontWeight, const Variant& fontItalic,
                      const Variant& fontUnderline) override;
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t status) override;
  HRESULT SetFunctionID(int32_t functionId) override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;

  // ISTDGUIModuleLayoutCB
  HRESULT ReleaseLayout() override;
  HRESULT LayoutChanged() override;
  // ISTDGUIModuleNavigateCB
  HRESULT ReleaseNavigate() override;
  HRESULT NavigateToPath(const std::string& path) override;

  QWidget* Widget() const { return widget_.data(); }
  // The window holding the module's control (null before binding or when it could not be made).
  QWidget* HostWindow() const;
  ISDKModule* Module() const { return module_.Get(); }
  const std::string& Language() const { return language_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

private:
  // Whether a call-back of the module may reach the owner.
  bool CallbacksReachOwner() const;

  QPointer<QWidget> widget_;
  bool dialogReady_ = false;
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<ISDKModule> module_;
  kv::ComPtr<ISTDGUIModuleLayout> layout_;
  kv::ComPtr<ISTDGUIModuleNavigate> navigate_;
  int32_t width_ = 100;
  int32_t height_ = 20;
  std::string busId_;
  int32_t connectionStatus_ = 2;
  int32_t functionId_ = 0;
  std::string variableId_;
  std::string language_;
};

}  // namespace kv::display
