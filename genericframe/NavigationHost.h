#pragma once
// The frame's tree panel: hosts the navigation control by its ProgID (with the frame's tree
// icons) and sizes it to the panel. Without a control every call answers 1 or false; a failing
// control's answer is returned.

#include <cstdint>
#include <memory>
#include <string>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"

class QSize;
class QWidget;
class Variant;

namespace kv::gui {
class ControlHost;
}

namespace kv::gframe {

class CGuiNavigationHost {
public:
  explicit CGuiNavigationHost(QWidget* container);
  ~CGuiNavigationHost();
  CGuiNavigationHost(const CGuiNavigationHost&) = delete;
  CGuiNavigationHost& operator=(const CGuiNavigationHost&) = delete;

  // Makes the control and loads its standard icons (254, teal mask); left empty when it cannot be made.
  void CreateControl();
  HRESULT SetStatus(int32_t accessMode);
  // *window: the control's window (null without control).
  HRESULT GetControlWindow(QWidget** window);
  HRESULT GetLastMenu(Variant* menu);
  // false without control or when the control fails.
  bool ExpandTreePath(const std::string& path);
  void Resize(int32_t width, int32_t height);
  void DestroyControl();

  // The panel manager and the presentation model use the control directly too.
  kv::dtm::INavigationCtrl* Control() const { return control_.Get(); }
  QWidget* ControlWidget() const;
  // What the control needs to show its entries, columns and tabs whole (0 x 0 without one).
  QSize NeededSize() const;

private:
  QWidget* container_;
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<kv::dtm::INavigationCtrl> control_;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace kv::gframe
