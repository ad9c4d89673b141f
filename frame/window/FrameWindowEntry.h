#pragma once
// The window library's entry for kvframe, which loads the library only for --window: the other
// commands then load neither it nor Qt's widgets.
//
// kvframe hands C++ objects to the library, so both must be built from the same FrameWindowRun.
// The interface version says which: raise kFrameWindowInterfaceVersion whenever FrameWindowRun or
// a type it holds changes. Both sides check it - kvframe asks the library's version before it
// calls the entry, and the entry refuses a run of another version - so a library of another build
// is refused with a message instead of being handed objects it would misread.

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
  bool verbose = false;  // the function list names each function's control class
};

inline constexpr int kFrameWindowInterfaceVersion = 2;

// Whether a window library of interface version LIBRARY serves a kvframe of version PROGRAM; the
// refusal in ERROR.
inline bool FrameWindowVersionsMatch(int library, int program, std::string* error) {
  if (library == program) return true;
  if (error) {
    *error = "the window library has interface version ";
    *error += std::to_string(library);
    *error += ", this kvframe needs version ";
    *error += std::to_string(program);
    *error += ": build kvframe and the window library together";
  }
  return false;
}

}  // namespace kv::frame

// The exported names and their types: the library's interface version, and RunFrameWindow over a
// FrameWindowRun of the version given (2 and a message on the standard error for another version).
inline constexpr const char* kFrameWindowVersionEntry = "KvFrameWindowInterfaceVersion";
inline constexpr const char* kFrameWindowEntry = "KvFrameWindowRun";
extern "C" {
using FrameWindowVersionEntry = int();
using FrameWindowEntry = int(int version, const kv::frame::FrameWindowRun* run);
}
