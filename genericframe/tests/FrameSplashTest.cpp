// The build's splash page: picture from the data folder, centring, progress steps.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "genericframe/FrameSplash.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::gframe;

// The halves are cut to whole pixels: (401 - 200) / 2 gives 100. A block larger than the frame
// gets a negative origin, (100 - 200) / 2 = -50, so it overhangs equally on both sides instead of
// being moved to 0.
TEST(FrameSplash, CentredInIntegerHalves) {
  const struct {
    int32_t fw, fh, bw, bh, x, y;
  } cases[] = {{400, 300, 200, 100, 100, 100}, {401, 301, 200, 100, 100, 100}, {100, 50, 200, 100, -50, -25}};
  for (const auto& c : cases) {
    const SplashOrigin at = CenterSplash(c.fw, c.fh, c.bw, c.bh);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
  }
}

TEST(FrameSplash, PictureOfTheDataFolderAndGrab) {
  QWidget frame;
  frame.resize(640, 420);
  FrameSplash splash(&frame);
  EXPECT_FALSE(splash.LoadPicture(""));
  EXPECT_FALSE(splash.LoadPicture("/nonexistent/folder"));
  // The added "/ " checks that a folder with a trailing separator and blank still leads to the
  // picture.
  EXPECT_TRUE(splash.LoadPicture(std::string(KV_GUIXML_DATA_DIR) + "/ "));
  splash.Show();
  const QWidget* block = splash.Block();
  EXPECT_EQ(block->x(), (640 - block->width()) / 2);
  EXPECT_EQ(block->y(), (420 - block->height()) / 2);
  // The steps are made through the interface, and Steps() then reads the count back from the
  // splash itself.
  kv::guixml::IProgressSink& progress = splash;
  progress.SetRange(0, 10);
  progress.StepIt();
  progress.StepIt();
  EXPECT_EQ(splash.Steps(), 2);
  // A child widget is visible only while its parent is. Without showing the frame, the last check
  // would pass even if Hide() did nothing.
  frame.show();
  EXPECT_FALSE(kv::gui::test::GrabPng(&frame, "genericframe-splash").empty());
  splash.Hide();
  EXPECT_FALSE(block->isVisible());
}

// The splash reads in the DTM's language before the localized file is read; English for any other.
TEST(FrameSplash, TextsInTheLanguage) {
  QWidget frame;
  FrameSplash splash(&frame);
  // The label is looked up by object name at each call, so the text is the current one; a renamed
  // label would give a null pointer here.
  const auto shown = [&](const char* name) { return splash.Block()->findChild<QLabel*>(name)->text().toStdString(); };
  EXPECT_EQ(shown("SplashLoading"), "Loading...");
  const struct {
    const char* language;
    const char* loading;
    const char* noticeStart;
  } cases[] = {{"de", "Wird geladen...", "Gerätetreiber (DTM)"},
               {"fr", "Chargement...", "Gestionnaire de type d'appareil"},
               {"it", "Loading...", "Device type manager"},
               {"en", "Loading...", "Device type manager"}};
  // One splash runs through all rows in order. Italian follows French, so its English text shows
  // that an unknown language resets the labels and does not keep the previous ones.
  for (const auto& c : cases) {
    splash.SetLanguage(c.language);
    EXPECT_EQ(shown("SplashLoading"), c.loading) << c.language;
    // With start position 0, rfind can match only at the very beginning, which makes it a prefix
    // test.
    EXPECT_EQ(shown("SplashNotice").rfind(c.noticeStart, 0), 0u) << c.language;
    EXPECT_NE(shown("SplashNotice").find("\"-----\""), std::string::npos) << c.language;
  }
}

}  // namespace
