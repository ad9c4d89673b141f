#pragma once
// Test support of the frame (tests and benchmarks): an in-memory registry with the fake DTM
// registered, the virtual loop as the thread's loop, the simulated transmitter, and a project on
// them driving the fake DTM.

#include <memory>

#include "frame/FrameProject.h"
#include "frame/KvFrameOptions.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

extern "C" HRESULT DllRegisterServer();  // the fake DTM's

namespace kv::frame::testing {

struct FrameHarness {
  Registry registry;
  ScopedRegistry scopedRegistry{registry};
  VirtualLoop loop;
  ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<devicesim::Transmitter> device = std::make_shared<devicesim::Transmitter>();
  std::unique_ptr<FrameProject> project;

  // Registers the fake DTM in the in-memory registry; S_OK when done.
  HRESULT RegisterFakeDtm() { return DllRegisterServer(); }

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

}  // namespace kv::frame::testing
