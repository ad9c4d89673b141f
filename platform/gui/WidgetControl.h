#pragma once
// What a control hosted in a widget tree offers its host, and what the host offers back.
// A control is a component-model object whose widget the host places (ControlHost); the
// host's side is the control site: ambient properties and property-change notes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"

class QWidget;

namespace kv::gui {

// Ambient properties a container gives its controls.
struct AmbientProperties {
  uint32_t backColor = 0x8000000F;  // OLE colour: button face
  uint32_t foreColor = 0x80000012;  // OLE colour: button text
  std::string font;                 // font text (FontToText); empty: the application's font
  bool userMode = true;             // false while a designer hosts the control
};

// The host side of one control. Lives at least as long as the control holds it.
class IControlSite {
public:
  virtual AmbientProperties Ambient() const = 0;
  // A persisted property of this name changed (a designer marks its document changed).
  virtual void PropertyChanged(std::string_view name) = 0;

protected:
  ~IControlSite() = default;
};

}  // namespace kv::gui

// Every control that a ControlHost places. The control owns its widget: it creates it with
// the object and disposes of it (WidgetDisposal.h) when the object goes.
struct IWidgetControl : IUnknown {
  KV_INTERFACE_ID("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}");
  // The control's widget; E_UNEXPECTED once the widget is gone.
  virtual HRESULT GetWidget(QWidget** widget) = 0;
  // The host's site (null: no host; defaults apply). The control keeps no reference on it.
  virtual HRESULT SetSite(kv::gui::IControlSite* site) = 0;
};
