// kvframe: the frame stand-in on the command line. It creates a DTM, gives it its environment and
// the simulated transmitter's channel, runs one request or a project's steps, and prints the
// event log and then the resulting document (for functions, then what a frame offers of it).
//
//   kvframe [options] info|functions|upload|download|project FILE [steps]
//   kvframe [options] --window [--open ID...] [--grab DIR]
//
// Exit status: 0 success, 1 the DTM failed, 2 a time-out or a usage error.

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "devicesim/SimulatorService.h"
#include "frame/FrameProject.h"
#include "frame/FunctionList.h"
#include "frame/KvFrameOptions.h"
#include "frame/window/FrameWindowEntry.h"
#include "platform/dynlib/DynLib.h"
#include "platform/qtloop/QtLoop.h"
#include "platform/text/WholeFile.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"

namespace {

using namespace kv::frame;

int ExitCode(const StepResult& r) {
  switch (r.outcome) {
    case Outcome::Ok: return 0;
    case Outcome::Failed: return 1;
    case Outcome::TimedOut: return 2;
  }
  return 1;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::optional<std::string> bytes = kv::ReadWholeFile(path);
  if (!bytes) return false;
  text = std::move(*bytes);
  return true;
}

// Runs the command; the document to print goes to `document`.
StepResult Run(FrameProject& project, const KvFrameOptions& o, std::string& document) {
  if (o.command == "project") {
    ProjectFile file;
    std::string error;
    const bool exists = std::filesystem::exists(o.projectFile);
    if (exists && !ProjectFile::Load(o.projectFile, file, error)) return {Outcome::Failed, error, {}};
    StepResult r = exists ? project.Open(file) : project.CreateNew();
    // A DTM that did not open never saves over the file it came from.
    if (!r) return r;
    project.SetSaveTarget(o.projectFile, o.persist);
    for (const std::string& step : o.steps) {
      if (step == "upload") {
        r = project.Upload();
      } else if (step == "download") {
        if (!o.parametersText.empty()) r = project.SetParameters(o.parametersText);
        if (r) r = project.Download();
      } else if (step == "reconnect") {
        r = project.Invoke(kv::fdt::function::kReconnect);
      } else if (step == "refresh") {
        r = project.Invoke(kv::fdt::function::kRefreshOnlineData);
      } else if (step == "info") {
        r = project.GetInformation();
      } else if (step == "functions") {
        r = project.GetFunctions();
      }
      if (!r) return r;
      if (!r.document.empty()) document = r.document;
    }
    if (StepResult p = project.GetParameters(); p) document = p.document;
    ProjectFile saved;
    if (r = project.Save(o.persist, saved); !r) return r;
    if (!saved.Save(o.projectFile, error)) return {Outcome::Failed, error, {}};
    project.Log().Note("frame: saved the project to " + o.projectFile);
    return r;
  }
  StepResult r = project.CreateNew();
  if (!r) return r;
  if (o.command == "info") {
    r = project.GetInformation();
  } else if (o.command == "functions") {
    r = project.GetFunctions();
  } else if (o.command == "upload") {
    if (r = project.Upload(); r) r = project.GetParameters();
  } else if (o.command == "download") {
    if (!o.parametersText.empty()) r = project.SetParameters(o.parametersText);
    if (r) r = project.Download();
    if (r) r = project.GetParameters();
  }
  if (r) document = r.document;
  return r;
}

// kvframe --window: the window library, found beside the program (KV_FRAME_WINDOW_LIBRARY, relative
// to the program's folder), loaded and run. It is never unloaded: Qt's libraries it brought stay to
// the end of the program.
int RunWindow(const FrameWindowRun& run) {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    std::cerr << "kvframe: the program's own path cannot be read: " << failure.message() << "\n";
    return 2;
  }
  const std::filesystem::path path = (program.parent_path() / KV_FRAME_WINDOW_LIBRARY).lexically_normal();
  static auto* library = new kv::DynLib;
  std::string error;
  FrameWindowVersionEntry* version = nullptr;
  FrameWindowEntry* entry = nullptr;
  if (!library->Open(path.string(), &error) || !library->Bind(kFrameWindowVersionEntry, version, &error) ||
      !library->Bind(kFrameWindowEntry, entry, &error)) {
    std::cerr << "kvframe: " << error << "\n";
    return 2;
  }
  if (!FrameWindowVersionsMatch(version(), kFrameWindowInterfaceVersion, &error)) {
    std::cerr << "kvframe: " << path.string() << ": " << error << "\n";
    return 2;
  }
  return entry(kFrameWindowInterfaceVersion, &run);
}

}  // namespace

int main(int argc, char** argv) {
  KvFrameOptions options;
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!ParseKvFrameOptions(args, options, error)) {
    std::cerr << "kvframe: " << error << "\n\n" << KvFrameUsage();
    return 2;
  }
  if (options.help) {
    std::cout << KvFrameUsage();
    return 0;
  }
  if (options.verbose) kv::SetIgnoredFailureEcho(true);
  if (!options.parametersFile.empty() && !ReadFile(options.parametersFile, options.parametersText)) {
    std::cerr << "kvframe: " << options.parametersFile << ": cannot be read\n";
    return 2;
  }
  auto device = MakeDevice(options, error);
  if (!device) {
    std::cerr << "kvframe: " << error << "\n";
    return 2;
  }
  kv::devicesim::SetCurrentTransmitter(device);

  if (options.window) {
    const int code =
        RunWindow({argc, argv, options.project, device, options.openIds, options.grabDir, options.verbose});
    kv::devicesim::SetCurrentTransmitter(nullptr);
    return code;
  }
  QCoreApplication app(argc, argv);
  kv::QtLoop loop;
  kv::ScopedCurrentLoop current(loop);
  int code = 0;
  std::string document;
  {
    FrameProject project(loop, device, options.project);
    const StepResult r = Run(project, options, document);
    kv::Discard(project.Teardown());
    std::cout << project.Log().Text();
    if (!r)
      std::cerr << "kvframe: " << r.message << "\n";
    else if (!document.empty())
      std::cout << "\n" << document << "\n";
    // What a frame offers of the list: hidden functions and separators left out.
    if (r && options.command == "functions")
      std::cout << (document.ends_with('\n') ? "" : "\n") << OfferedFunctionsText(ParseFunctions(document));
    code = ExitCode(r);
  }
  if (options.verbose) {
    std::cout << "\n-- transmitter\n";
    for (const std::string& line : device->Log()) std::cout << line << "\n";
  }
  kv::devicesim::SetCurrentTransmitter(nullptr);
  return code;
}
