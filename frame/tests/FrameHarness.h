#pragma once
// Test support of the frame (tests and benchmarks): an in-memory registry with the fake DTM
// registered (or the build tree's registry, for the real DTM), a loop as the thread's loop (the
// virtual loop unless a benchmark measures wall time on Qt's), the simulated transmitter, and a
// project on them.

#include <memory>
#include <string>

#include "fdtmain/tests/BuildRegistry.h"
#include "frame/FrameProject.h"
#include "frame/KvFrameOptions.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

extern "C" [[nodiscard]] std::int32_t DllRegisterServer();  // the fake DTM's

namespace kv::frame::testing {

template <class Loop>
struct BasicFrameHarness {
  Registry registry;
  ScopedRegistry scopedRegistry{registry};
  Loop loop;
  ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<devicesim::Transmitter> device = std::make_shared<devicesim::Transmitter>();
  std::unique_ptr<FrameProject> project;

  // Registers the fake DTM in the in-memory registry; S_OK when done.
  HRESULT RegisterFakeDtm() { return DllRegisterServer(); }

  // Replaces the in-memory registry by the registry file a build tree wrote, so that the real
  // DTM and everything it creates are found as installed; the device time-out becomes
  // `deviceTimeoutMs`. False with `error` when the file cannot be read.
  bool UseBuildRegistry(const std::string& path, std::string& error, uint32_t deviceTimeoutMs = 5000) {
    if (!fdtmain::testing::LoadBuildRegistry(registry, path, error)) return false;
    registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", RegValue::Dword(deviceTimeoutMs));
    return true;
  }

  // Settings for the fake DTM with a 20 ms channel.
  static ProjectSettings FakeSettings() {
    ProjectSettings s;
    s.dtm = kFakeDtmProgId;
    s.channel.latency = 20;
    return s;
  }
  FrameProject& Open(ProjectSettings s) {
    project = std::make_unique<FrameProject>(loop, device, std::move(s));
    return *project;
  }
};

using FrameHarness = BasicFrameHarness<VirtualLoop>;

}  // namespace kv::frame::testing
