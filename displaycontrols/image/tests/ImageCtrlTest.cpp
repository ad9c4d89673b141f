// The image control: a picture from the presentation model's reference at its natural size, the
// key colour shown as button face, a cross without a picture, display-style bit 0; the picture
// window alone; PNGs of a picture and of the cross.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/image/CImageCtrl.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/TransparentImage.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::FakeGuiModel;

// A 40 x 30 picture: red ground (the bottom-left pixel), a blue bar and a red dot inside it.
QImage Sample() {
  // The bar spans x 5 to 34 and y 5 to 14, so blue surrounds the dot at 18, 8. The dot turns into
  // background only if the key colour is matched pixel by pixel, not just inwards from the edge.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  painter.fillRect(5, 5, 30, 10, Qt::blue);
  painter.fillRect(18, 8, 2, 2, Qt::red);
  return image;
}

// Gives each test a folder holding the sample PNG and a fake model whose LOGO refers to it. Tests
// change the model first and then call Bind, since the control reads the reference while binding.
class ImageCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process number keeps test processes running side by side from removing each other's
    // folder in TearDown.
    folder = std::filesystem::temp_directory_path() / ("kv-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    samplePath = (folder / "sample.png").string();
    ASSERT_TRUE(Sample().save(QString::fromStdString(samplePath), "PNG"));
    model = kv::MakeCom<FakeGuiModel>();
    model->parameters["LOGO"].label = "Logo";
    model->parameterRefs["LOGO"] = samplePath;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    // The test body's controls are released by now, so widget deletions still pending run here and
    // not during a later test.
    kv::gui::FlushDeferredDeletes();
  }
  // Returns the control even when the binding is expected to fail, so a test can inspect what was
  // set before the failure. SetType comes first because SetVariableInfo passes the parameter type
  // to the model.
  kv::ComPtr<CImageCtrl> Bind(const std::string& varId, HRESULT expected = S_OK) {
    auto ctrl = kv::MakeCom<CImageCtrl>();
    EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_IMAGE, 0, CONTROL_IMAGE), S_OK);
    EXPECT_EQ(ctrl->SetVariableInfo(varId, "", "", 0, "", "", model.Get(), nullptr, nullptr, 1), expected);
    return ctrl;
  }
  static std::array<int32_t, 4> Dimension(CImageCtrl& ctrl) {
    // Starting from -1 exposes an output the control left unwritten, which a start of 0 would hide
    // for the label and unit.
    std::array<int32_t, 4> d{-1, -1, -1, -1};
    EXPECT_EQ(ctrl.GetDimension(&d[0], &d[1], &d[2], &d[3]), S_OK);
    return d;
  }

  std::filesystem::path folder;
  std::string samplePath;
  kv::ComPtr<FakeGuiModel> model;
};

TEST_F(ImageCtrlTest, DimensionByPictureStyleAndTemplate) {
  // Converted as the constructor does it, so the expected size follows the dialog units in effect
  // on the machine running the test.
  const int32_t templateW = kv::gui::DialogUnitsToPixelsX(167), templateH = kv::gui::DialogUnitsToPixelsY(192);
  struct Case {
    const char* name;
    std::string ref;
    int32_t style;
    std::array<int32_t, 4> expected;
  };
  const Case cases[] = {
      {"picture", samplePath, 0, {0, 40, 0, 30}},
      {"style bit 0 hides", samplePath, 1, {0, 0, 0, 0}},
      {"other style bits do not", samplePath, 6, {0, 40, 0, 30}},
      {"unreadable file: template size", (folder / "missing.png").string(), 0, {0, templateW, 0, templateH}},
      {"no picture, style bit 0", "", 3, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->parameterRefs["LOGO"] = c.ref;
    auto ctrl = Bind("LOGO");
    // Set after the binding on purpose: the style is looked at when the size is asked for, not
    // when the picture is loaded.
    EXPECT_EQ(ctrl->SetDisplayStyle(c.style), S_OK);
    EXPECT_EQ(Dimension(*ctrl), c.expected);
    EXPECT_EQ(ctrl->PictureRef(), c.ref);
  }
}

TEST_F(ImageCtrlTest, BindingResults) {
  // Without a presentation model nothing is loaded: S_FALSE.
  auto bare = kv::MakeCom<CImageCtrl>();
  EXPECT_EQ(bare->SetVariableInfo("LOGO", "", "", 0, "", "", nullptr, nullptr, nullptr, 1), S_FALSE);
  EXPECT_FALSE(bare->PictureWindow()->HasPicture());
  // A failing reference query is the binding's result; the control window carries the identifier.
  auto failing = Bind("OTHER", E_NOTIMPL);
  // The title is set before the model is asked for the reference, so it survives the failed query.
  EXPECT_EQ(failing->Widget()->windowTitle().toStdString(), "OTHER");
  // A failing parameter query too.
  model->failWith = E_ACCESSDENIED;
  // The result is checked inside Bind, and the returned control is dropped at once.
  Bind("LOGO", E_ACCESSDENIED);
  // Without this reset the next Bind would fail as well.
  model->failWith = S_OK;
  // What the control refuses or ignores.
  auto ctrl = Bind("LOGO");
  EXPECT_EQ(ctrl->SetFormat("x"), E_FAIL);
  EXPECT_EQ(ctrl->SetLabelRef("x"), E_FAIL);
  EXPECT_EQ(ctrl->SetSize(5, 5), S_FALSE);
  int32_t isStatus = -1;
  EXPECT_EQ(ctrl->GetIsDeviceStatus(&isStatus), S_OK);
  EXPECT_EQ(isStatus, 0);
  EXPECT_EQ(ctrl->GetPossibleCursorWindow(nullptr), S_OK);
  int32_t par = 0, var = 0, kind = 0;
  EXPECT_EQ(ctrl->GetType(&par, &var, &kind), S_OK);
  EXPECT_EQ(kind, CONTROL_IMAGE);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(ImageCtrlTest, PictureAtNaturalSizeWithKeyColourAsButtonFace) {
  auto ctrl = Bind("LOGO");
  QWidget* picture = ctrl->PictureWindow();
  EXPECT_EQ(picture->size(), QSize(40, 30)) << "the template-sized window takes the picture's size";
  // An owner's resize: the next paint draws nothing and sizes the window back; the one after draws.
  picture->resize(90, 70);
  ctrl->Widget()->show();
  (void)picture->grab();
  // Lets events queued by that first paint run before the size is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(picture->size(), QSize(40, 30));

  const QImage shown = picture->grab().toImage();
  const QColor face = kv::gui::SystemColor(kv::gui::COLOR_BTNFACE);
  // Pixel 0, 29 is the bottom-left corner of the 40 x 30 sample, whose red is the key colour.
  EXPECT_EQ(shown.pixelColor(0, 29), face) << "the ground";
  EXPECT_EQ(shown.pixelColor(18, 8), face) << "every red pixel, also inside the bar";
  // Inside the bar but clear of the dot, which covers 18 to 19 by 8 to 9, so the blue must come
  // through unchanged.
  EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "image-picture").empty());
}

TEST_F(ImageCtrlTest, CrossWithoutPicture) {
  model->parameterRefs["LOGO"] = (folder / "missing.png").string();
  // Bind still expects S_OK: a file that cannot be read does not fail the binding.
  auto ctrl = Bind("LOGO");
  ctrl->Widget()->show();
  const QImage shown = ctrl->PictureWindow()->grab().toImage();
  const int w = shown.width(), h = shown.height();
  // Taken from the window's own palette, so the check holds under other colour schemes.
  const QColor pen = ctrl->PictureWindow()->palette().color(QPalette::WindowText);
  EXPECT_EQ(shown.pixelColor(0, 0), pen);
  EXPECT_EQ(shown.pixelColor(w - 1, h - 1), pen);
  EXPECT_EQ(shown.pixelColor(0, h - 1), pen);
  EXPECT_EQ(shown.pixelColor(w - 1, 0), pen);
  // Near the top both diagonals are still close to the side edges, so the middle of row 5 must be
  // bare.
  EXPECT_NE(shown.pixelColor(w / 2, 5), pen) << "only the diagonals";
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "image-cross").empty());
}

TEST_F(ImageCtrlTest, LibraryPictureAndOversizedFile) {
  auto ctrl = Bind("LOGO");
  // Picture 202 is drawn at 250 x 312. The odd second argument shows that it has no influence.
  EXPECT_EQ(ctrl->LoadImage(202, 12345), S_OK);
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 250, 0, 312}));
  // A missing library picture keeps the shown one.
  EXPECT_EQ(ctrl->LoadImage(999, 0), S_OK);
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 250, 0, 312}));

  // A picture beyond the size limit is not decoded: the control keeps what it shows.
  const std::string huge = (folder / "huge.png").string();
  // Only the width passes the limit, by one pixel; the height of 2 keeps the file small and shows
  // that one side is enough.
  QImage wide(kv::gui::kMaxPictureSide + 1, 2, QImage::Format_RGB32);
  wide.fill(Qt::green);
  ASSERT_TRUE(wide.save(QString::fromStdString(huge), "PNG"));
  // The result is S_OK although nothing new is shown, so only the unchanged dimension below tells
  // that the file was turned down.
  EXPECT_EQ(ctrl->LoadFromFile(huge), S_OK);
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 250, 0, 312}));
  // An ordinary file still loads after the refused one.
  EXPECT_EQ(ctrl->LoadFromFile(samplePath), S_OK);
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 40, 0, 30}));
}

// With the description reader: the device's logo at its natural size.
TEST(ImageEndToEnd, TheDescriptionsLogo) {
  kv::display::test::DeviceDisplayRig rig;
  ASSERT_TRUE(rig.Ready());
  auto ctrl = kv::MakeCom<CImageCtrl>();
  EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_IMAGE, 0, CONTROL_IMAGE), S_OK);
  EXPECT_EQ(ctrl->SetVariableInfo("DeviceLogo", "", "", 0, "", "", rig.Model(), rig.ManagerUnknown(), nullptr, 0),
            S_OK);
  // Only the file name is compared, because the folder depends on where the device package lies.
  EXPECT_EQ(std::filesystem::path(ctrl->PictureRef()).filename(), "device_logo.png");
  // The expected size is read from the same file, so a logo of another size needs no change here.
  const QImage logo(QString::fromStdString(ctrl->PictureRef()));
  ASSERT_FALSE(logo.isNull());
  std::array<int32_t, 4> d{};
  EXPECT_EQ(ctrl->GetDimension(&d[0], &d[1], &d[2], &d[3]), S_OK);
  EXPECT_EQ(d, (std::array<int32_t, 4>{0, logo.width(), 0, logo.height()}));
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "image-device-logo").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  // Released before the flush, so that the flush also covers the widget disposal started by the
  // destructor.
  ctrl = nullptr;
  kv::gui::FlushDeferredDeletes();
}

TEST(TransparentImageTest, OwnerBackgroundAndComposition) {
  // Half-transparent pixels are laid over the background before the key colour is taken.
  QImage picture(4, 2, QImage::Format_ARGB32);
  // The ground is fully transparent and must come out as the background 10, 20, 30, while the one
  // opaque blue pixel stays as it is.
  picture.fill(QColor(0, 0, 0, 0));
  picture.setPixelColor(1, 0, QColor(0, 0, 255));
  const QImage shown = kv::gui::ComposeOverBackground(picture, QColor(10, 20, 30));
  EXPECT_EQ(shown.pixelColor(0, 1), QColor(10, 20, 30));
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(0, 0, 255));
  EXPECT_TRUE(kv::gui::ComposeOverBackground(QImage(), Qt::white).isNull());

  kv::gui::CTransparentImage window;
  int32_t w = -1, h = -1;
  // This S_FALSE is what makes CImageCtrl::GetSize fall back to the template size.
  EXPECT_EQ(window.GetSize(&w, &h), S_FALSE);
  window.SetBackground(QColor(1, 2, 3));
  // A missing file also gives S_OK, so HasPicture has to be asked whether anything was loaded.
  EXPECT_EQ(window.LoadFile("/nonexistent/picture.png"), S_OK);
  EXPECT_FALSE(window.HasPicture());
  EXPECT_EQ(window.LoadPicture(kv::gui::Picture::FromImage(Sample())), S_OK);
  EXPECT_EQ(window.GetSize(&w, &h), S_OK);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(40, 30));
  // The top-left pixel is red like the bottom-left one, so it shows the colour given to
  // SetBackground before the load.
  EXPECT_EQ(window.Shown().pixelColor(0, 0), QColor(1, 2, 3)) << "the owner's background for the key colour";
}

}  // namespace
