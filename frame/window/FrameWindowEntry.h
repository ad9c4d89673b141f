#pragma once
// The window library's entry for kvframe, which loads the library only for --window: the other
// commands then load neither it nor Qt's widgets.

#include <memory>
#include <string>
#include <vector>

#include "frame/FrameProject.h"

namespace kv::frame {

// What kvframe --window hands to the window.
struct FrameWindowRun {
  int argc = 0;
  char** argv = nullptr;
  ProjectSettings settings;
  std::shared_ptr<devicesim::Transmitter> device;
  std::vector<std::string> openIds;
  std::string grabDir;
};

}  // namespace kv::frame

// The exported name of the entry, and its type: RunFrameWindow over a FrameWindowRun.
inline constexpr const char* kFrameWindowEntry = "KvFrameWindowRun";
extern "C" {
using FrameWindowEntry = int(const kv::frame::FrameWindowRun* run);
}
