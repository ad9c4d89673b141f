#pragma once
// The frame window on a project of the real DTM and the simulated transmitter: the base of the
// window's end-to-end tests. TearDown closes every control, hands the communication back when a
// test connected, and tears the project down, each step checked.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "frame/window/FrameWindow.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::frame::milestone {

struct WindowOnRealDtm : kv::realdtm::testing::RealDtmTest {
  // For a fixture's SetUp: starts the rig, then opens a new DTM's window in the frame's language
  // (a Windows language id) at the size given.
  void StartInLanguage(int32_t language, int width, int height) {
    RealDtmTest::SetUp();
    if (HasFatalFailure()) return;
    ProjectSettings settings = Settings();
    settings.language = language;
    OpenWindow(settings, width, height);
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

  // The subwindow starts inside the document area and lies whole in it; where its control needs
  // more than the area shows (its least size is larger), the area shows a scroll bar that way.
  // Checked once the control has built itself (the generic frame grows on its timer).
  void ExpectShownWholeOrScrolled(QMdiSubWindow* sub) {
    for (int round = 0; round < 20; ++round) {
      loop.AdvanceTime(50);
      QApplication::processEvents();
    }
    QMdiArea* area = window->Area();
    const QRect room = area->viewport()->rect();
    const QRect placed = sub->geometry();
    const QSize least = sub->minimumSizeHint();
    const std::string where = "subwindow " + std::to_string(placed.x()) + "," + std::to_string(placed.y()) + " " +
                              std::to_string(placed.width()) + "x" + std::to_string(placed.height()) + " (least " +
                              std::to_string(least.width()) + "x" + std::to_string(least.height()) +
                              ") in an area of " + std::to_string(room.width()) + "x" + std::to_string(room.height());
    EXPECT_TRUE(room.contains(placed.topLeft())) << where;
    if (placed.right() > room.right()) {
      EXPECT_GT(least.width(), room.width()) << where;
      EXPECT_TRUE(area->horizontalScrollBar()->isVisible()) << where;
    }
    if (placed.bottom() > room.bottom()) {
      EXPECT_GT(least.height(), room.height()) << where;
      EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << where;
    }
  }

  std::unique_ptr<FrameProject> project;
  std::unique_ptr<FrameWindow> window;
  bool connected = false;  // the test connected: the communication goes back before the teardown
};

}  // namespace kv::frame::milestone
