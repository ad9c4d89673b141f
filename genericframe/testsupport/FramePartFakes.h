#pragma once
// Recording stand-ins of the frame part controls, hosted by their ProgIDs: a header control that
// logs "Header.<member>(...)" into FramePartLog(), with a widget of its own. FramePartClasses()
// makes them creatable in this process for as long as the object lives.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/com/ComServer.h"

namespace kv::gui {
class InProcessClasses;
}

namespace kv::gftest {

// The log every part fake writes to; tests clear it as they need.
CallLog& FramePartLog();
// The header control's needed height and the answer of its Initialize.
struct HeaderScript {
  int32_t neededHeight = 50;
  HRESULT initialize = S_OK;
};
HeaderScript& HeaderControlScript();

class FramePartClasses {
public:
  FramePartClasses();
  ~FramePartClasses();

private:
  std::unique_ptr<kv::gui::InProcessClasses> classes_;
};

// The classes FramePartClasses makes creatable, for a list that adds others.
std::span<const kv::ComClassInfo> FramePartClassInfos();

}  // namespace kv::gftest
