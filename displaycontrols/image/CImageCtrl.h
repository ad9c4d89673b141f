#pragma once
// The image control: one picture of the user-interface description in a display, at its natural
// size over the button face, a cross when it has none. It observes nothing and shows no label,
// state icon or unit.

#include <cstdint>
#include <string>

#include "displaycontrols/controlbase/CItemDisplayCtrl.h"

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

class CImageCtrl final : public CItemDisplayCtrl<CImageCtrl, IImageCtrl> {
public:
  CImageCtrl();
  ~CImageCtrl() override;

  // IImageCtrl (the members shared with IBaseDisplayCtrl are below)
  HRESULT LoadFromFile(const std::string& path) override;
  HRESULT LoadImage(int32_t imageHandle, int32_t resourceId) override;

  // IBaseDisplayCtrl (the members every item control answers alike are in its base)
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetLayout(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT SetSize(int32_t, int32_t) override { return S_FALSE; }
  HRESULT Disconnect() override;
  HRESULT SetDisplayStyle(int32_t displayStyle) override;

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
};

}  // namespace kv::display
