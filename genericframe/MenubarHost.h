#pragma once
// The frame's menu-bar panel: hosts the menu bar control by its ProgID, fills the panel with it
// and routes the frame's keys to its accelerators. Without a control every call answers 1 or
// false; a failing control's answer is returned (the bool members report it as false).

#include <cstdint>
#include <memory>
#include <string>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"

class QWidget;

namespace kv::gui {
class ControlHost;
class FrameCommandSink;
class ResourceModule;
}  // namespace kv::gui

namespace kv::gframe {

class CGuiMenubarHost {
public:
  // container: the panel the control fills; frame: the frame's command window (the menus'
  // command window for LoadDtmMenu).
  CGuiMenubarHost(QWidget* container, kv::gui::FrameCommandSink* frame);
  ~CGuiMenubarHost();
  CGuiMenubarHost(const CGuiMenubarHost&) = delete;
  CGuiMenubarHost& operator=(const CGuiMenubarHost&) = delete;

  // Makes the control filling the panel (left empty when it cannot be made).
  void CreateControl();
  // 1 without control.
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t accessMode);
  bool LoadDtmMenu(IUnknown* model, int32_t* menuHeight);
  bool LoadModuleMenu(IUnknown* model, const std::string& displayId, kv::gui::FrameCommandSink* commandSink);
  bool LoadModuleMenuH(int32_t menuId, int32_t acceleratorId, const kv::gui::ResourceModule* resources,
                       const ModuleMenuDescription* menu, IModuleMenuTarget* resourceInfo);
  bool Disconnect();
  // A key message (256 to 264) with its key combination: true when the menu bar used it.
  bool TranslateAccelerator(int32_t message, int32_t keyCombination);
  // The panel's new size: the control fills it.
  void Resize(int32_t width, int32_t height);
  void DestroyControl();

  kv::dtm::IMenuBarCtrl* Control() const { return control_.Get(); }
  // The control's widget (null without control).
  QWidget* ControlWidget() const;

private:
  QWidget* container_;
  kv::gui::FrameCommandSink* frame_;
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<kv::dtm::IMenuBarCtrl> control_;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace kv::gframe
