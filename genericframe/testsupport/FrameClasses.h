#pragma once
// The frame's callback classes and the description reader, creatable by ProgID in this process
// (the includer links KvGenericFrame).

#include <vector>

#include "genericframe/FrameCallbacks.h"
#include "guixml/GuiXmlModel.h"
#include "platform/com/ComServer.h"
#include "platform/gui/InProcessClasses.h"

namespace kv::gftest {

inline std::vector<kv::ComClassInfo> FrameAndReaderClasses() {
  std::vector<kv::ComClassInfo> classes(kv::gframe::GenericFrameClasses().begin(),
                                        kv::gframe::GenericFrameClasses().end());
  classes.push_back({kv::guixml::kGuiXmlModelClassId,
                     "ORVGui.GuiXmlModel.1",
                     kv::guixml::kGuiXmlModelProgId,
                     "DAVUZA.GuiXmlModel Class",
                     &kv::CreateComInstance<kv::guixml::GuiXmlModel>,
                     {}});
  return classes;
}

class FrameClasses {
public:
  FrameClasses() : classes_(FrameAndReaderClasses()), inProcess_(classes_) {}

private:
  std::vector<kv::ComClassInfo> classes_;
  kv::gui::InProcessClasses inProcess_;
};

}  // namespace kv::gftest
