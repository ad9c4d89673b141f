#pragma once
// The frame window on a project of the real DTM and the simulated transmitter: the base of the
// window's end-to-end tests. TearDown closes every control, hands the communication back when a
// test connected, and tears the project down, each step checked.

#include <gtest/gtest.h>

#include <memory>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "frame/window/FrameWindow.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::frame::milestone {

struct WindowOnRealDtm : kv::realdtm::testing::RealDtmTest {
  WindowOnRealDtm() {
    noNestedDeviceWaits.Tolerate(
        "a menu's start, the pages' own reads and the SDK manager's requests read the device synchronously");
  }
  // Creates a new DTM in a project with these settings and shows its window at the size given.
  void OpenWindow(const ProjectSettings& settings, int width, int height) {
    project = std::make_unique<FrameProject>(loop, transmitter, settings);
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    window = std::make_unique<FrameWindow>(*project);
    window->resize(width, height);
    window->show();
  }
  void TearDown() override {
    kv::gui::test::Fakes().ui.Reset();
    if (window) {
      EXPECT_TRUE(window->CloseAll()) << project->Log().Text();
    }
    window.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    if (project) {
      if (connected) {
        EXPECT_TRUE(project->ReleaseCommunication()) << project->Log().Text();
      }
      EXPECT_TRUE(project->Teardown()) << project->Log().Text();
    }
    project.reset();
  }

  std::unique_ptr<FrameProject> project;
  std::unique_ptr<FrameWindow> window;
  bool connected = false;  // the test connected: the communication goes back before the teardown
};

}  // namespace kv::frame::milestone
