#pragma once
// The command line of kvframe, read into settings (kept apart from the program so that tests
// check it).

#include <memory>
#include <string>
#include <vector>

#include "devicesim/Transmitter.h"
#include "frame/FrameProject.h"
#include "frame/ProjectFile.h"

namespace kv::frame {

inline constexpr const char* kFakeDtmProgId = "KvFakeDtm.FakeDtm";

struct KvFrameOptions {
  std::string command;  // info, functions, upload, download or project
  std::string projectFile;
  std::vector<std::string> steps;  // project: upload, download, reconnect, refresh, info, functions
  ProjectSettings project;
  std::string device = "sim";
  std::string parametersFile;
  std::string parametersText;  // read from parametersFile by the program
  PersistKind persist = PersistKind::Bag;
  bool verbose = false;
  bool help = false;
  // --window: the DTM's functions in a window instead of a command; the functions to open at
  // the start, and a folder that gets PNGs of the window and its controls before it ends.
  bool window = false;
  std::vector<std::string> openIds;
  std::string grabDir;
};

// False with a reason for an unknown option, a missing or bad value, or a bad command.
bool ParseKvFrameOptions(const std::vector<std::string>& args, KvFrameOptions& out, std::string& error);
std::string KvFrameUsage();

// The transmitter that --device names: "sim" (the default image), "sim:VARIANT" with a directory
// variant (short-header, list10, list14, split, offset0, beyond), "sim:wrong-identity" (another
// manufacturer id) or "sim:image=FILE" (an image file). Null with a reason otherwise.
std::shared_ptr<devicesim::Transmitter> MakeDevice(const KvFrameOptions& options, std::string& error);

}  // namespace kv::frame
