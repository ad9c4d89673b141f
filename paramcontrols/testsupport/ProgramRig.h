#pragma once
// What a program without a test framework (a fuzz target, a benchmark) needs to drive the
// parameter controls: an offscreen application, the library's classes creatable in process, a
// virtual-clock loop made current and a shown host window. Header only; links KvParamControls.

#include <QWidget>

#include "paramcontrols/Module.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/ProgramApplication.h"
#include "platform/loop/MessageLoop.h"

namespace kv::brv {

struct ProgramRig {
  kv::gui::ProgramApplication app;
  kv::gui::InProcessClasses classes{ParamControlClasses()};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  QWidget host;

  ProgramRig() {
    host.resize(640, 480);
    host.show();
  }
  // The program's one rig, made on first use and ended when the program ends.
  static ProgramRig& Get() {
    static ProgramRig rig;
    return rig;
  }
};

}  // namespace kv::brv
