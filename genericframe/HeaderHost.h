#pragma once
// The frame's header panel: hosts the header control by its ProgID, keeps the data set it shows
// (from the access mode, or from the description's header references and the connection), and
// makes the control anew when a connection change switches a header whose references differ.
// Control failures are returned to the panel manager, which decides.

#include <cstdint>
#include <memory>
#include <string>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "genericframe/PanelLayout.h"

class QWidget;

namespace kv::gui {
class ControlHost;
class FrameCommandSink;
}  // namespace kv::gui

namespace kv::gframe {

inline constexpr int32_t kHeaderNoControl = 0;
inline constexpr int32_t kHeaderCreated = 1;
inline constexpr int32_t kHeaderInitialised = 2;

class CGuiHeaderHost {
public:
  // container: the panel the control's widget goes into (null: none); sink: the frame's command
  // window handed to the control with the pictures.
  CGuiHeaderHost(QWidget* container, kv::gui::FrameCommandSink* sink);
  ~CGuiHeaderHost();
  CGuiHeaderHost(const CGuiHeaderHost&) = delete;
  CGuiHeaderHost& operator=(const CGuiHeaderHost&) = delete;

  // Makes the control (state 1 whether or not it offers its interface).
  void CreateControl();
  // 1 without control.
  HRESULT InitializeHeader(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, int32_t accessMode,
                           int32_t connectionState, QWidget* hostWindow, bool leftLogo, bool rightLogo, int32_t colour,
                           const std::string& moduleId, int32_t functionId);
  HRESULT ConnectHeader(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, int32_t accessMode);
  void DisconnectHeader(bool mayReconnect);
  void SetHeaderRefs(const std::string& offline, const std::string& online) { refs_.Set(offline, online); }
  // 0 SetOffline, 1 SetOnline; other values answer 1.
  HRESULT SetHeaderStatus(int32_t status);
  int32_t GetHeaderStatus(int32_t status, int32_t connectionState) const {
    return refs_.Status(status, connectionState);
  }
  void OnConnectionStatusChange(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, const std::string& busId,
                                int32_t connectionState);
  int32_t GetNeededHeight() const;
  // The width at which the header shows every field and logo (0 without control).
  int32_t NeededWidth() const;
  HRESULT LockGUI();
  HRESULT UnlockGUI();
  HRESULT OnLanguageIDChange(IUnknown* model);
  void DestroyControl();
  void Resize(int32_t width, int32_t height);

  int32_t Status() const { return status_; }
  int32_t ControlState() const { return controlState_; }
  kv::dtm::IHeaderControl* Control() const { return control_.Get(); }
  const HeaderRefs& Refs() const { return refs_; }

private:
  QWidget* container_;
  kv::gui::FrameCommandSink* sink_;
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<kv::dtm::IHeaderControl> control_;
  int32_t status_ = 0;
  int32_t controlState_ = kHeaderNoControl;
  int32_t width_ = 0, height_ = 0;
  HeaderRefs refs_;
  QWidget* hostWindow_ = nullptr;
  bool leftLogo_ = true, rightLogo_ = true;
  int32_t colour_ = 0;
  std::string moduleId_;
  int32_t functionId_ = 0;
};

}  // namespace kv::gframe
