/*
 * Checks the picture store of the image list control through its COM-style interface: the built-in
 * pictures, those added by a caller, and the error codes for bad ids. The fixture creates the
 * control on a test rig, and the tests read and write pictures by numeric id and compare the
 * returned HRESULTs. The last test paints the stock pictures and the title glyphs onto one sheet
 * and grabs it as a PNG.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/StockPictures.h"
#include "paramcontrols/testsupport/ParamFakes.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ParamControlsRig;

// gtest builds this fixture anew for each test, so every test starts with a newly created list
// control. A test can therefore replace or add pictures without restoring them.
class ImageListTest : public ::testing::Test {
protected:
  void SetUp() override {
    list_ = rig_.Add(kProgIdBRVImageList, "imlImages", QRect(0, 0, 32, 32))->As<IBRVImageList>();
  }
  int32_t NextFree() {
    int32_t id = -1;
    EXPECT_EQ(list_->GetNextFreeImageIndex(&id), S_OK);
    return id;
  }
  static kv::gui::Picture Square(int size) {
    QImage i(size, size, QImage::Format_ARGB32);
    i.fill(Qt::magenta);
    return kv::gui::Picture::FromImage(i);
  }

  ParamControlsRig rig_;
  // Declared after rig_, so this reference is released before the rig that created the control is
  // destroyed.
  kv::ComPtr<IBRVImageList> list_;
};

TEST_F(ImageListTest, HoldsTheNineteenBuiltInPictures) {
  EXPECT_EQ(NextFree(), 19);
  for (int32_t id = 0; id < 19; ++id) {
    kv::gui::Picture p;
    ASSERT_EQ(list_->get_Image(id, &p), S_OK) << id;
    EXPECT_EQ(p.Width(), id >= brvImageCritical ? 32 : 18) << id;
    EXPECT_EQ(p.Height(), p.Width()) << id;
  }
  kv::gui::Picture info, locked;
  EXPECT_EQ(list_->get_Image(brvImageInfo, &info), S_OK);
  EXPECT_EQ(list_->get_Image(brvImageLocked, &locked), S_OK);
  EXPECT_TRUE(info == locked);
  kv::gui::Picture blank;
  EXPECT_EQ(list_->get_Image(brvImageBlank, &blank), S_OK);
  EXPECT_EQ(qAlpha(blank.Image()->pixel(9, 9)), 0);
}

TEST_F(ImageListTest, AddedPicturesExtendTheStoreAndCanBeRemoved) {
  // Id 25 leaves 20 to 24 without pictures. The next free index is the highest used id plus one,
  // here 26, and not the first gap. Reading the gap at 20 fails with 340.
  ASSERT_EQ(list_->put_Image(25, Square(16)), S_OK);
  EXPECT_EQ(NextFree(), 26);
  kv::gui::Picture p;
  EXPECT_EQ(list_->get_Image(20, &p), HResultOfError(340));
  ASSERT_EQ(list_->get_Image(25, &p), S_OK);
  EXPECT_EQ(p.Width(), 16);
  // Writing an empty picture removes the entry. With 25 gone the highest id is 18 again, so the
  // next free index drops back to 19.
  ASSERT_EQ(list_->put_Image(25, kv::gui::Picture()), S_OK);
  EXPECT_EQ(NextFree(), 19);
  EXPECT_EQ(list_->put_Image(30, kv::gui::Picture()), S_OK);  // nothing to remove
}

TEST_F(ImageListTest, BuiltInPicturesCanBeReplacedButNotRemoved) {
  ASSERT_EQ(list_->put_Image(brvImageError, Square(18)), S_OK);
  kv::gui::Picture p;
  EXPECT_EQ(list_->get_Image(brvImageError, &p), S_OK);
  EXPECT_EQ(p.Image()->pixel(0, 0), QColor(Qt::magenta).rgba());
  // An empty picture is refused with 362 for a built-in id, and the following read shows that the
  // id still has a picture.
  EXPECT_EQ(list_->put_Image(brvImageError, kv::gui::Picture()), HResultOfError(362));
  EXPECT_EQ(list_->get_Image(brvImageError, &p), S_OK);
}

TEST_F(ImageListTest, IdsOutsideSixteenBitsOverflowAndNegativeIdsHaveNoElement) {
  kv::gui::Picture p;
  // The 16-bit range is checked before the lookup: 40000 and -40000 do not fit and give 6, while
  // -1 fits but names no element and gives 340.
  EXPECT_EQ(list_->get_Image(40000, &p), HResultOfError(6));
  EXPECT_EQ(list_->put_Image(-40000, Square(4)), HResultOfError(6));
  EXPECT_EQ(list_->get_Image(-1, &p), HResultOfError(340));
  EXPECT_EQ(list_->put_Image(-1, Square(4)), HResultOfError(340));
  // 32767 is the largest id accepted. The next free index would be 32768, which no longer fits, so
  // asking for it overflows.
  ASSERT_EQ(list_->put_Image(32767, Square(4)), S_OK);
  int32_t id = 0;
  EXPECT_EQ(list_->GetNextFreeImageIndex(&id), HResultOfError(6));
}

TEST_F(ImageListTest, GrabsOfThePictures) {
  QImage sheet(19 * 34, 34, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  {
    // The inner scope ends the painter before the sheet is converted to a pixmap. Cells are 34
    // pixels wide, which leaves a 32 pixel picture a border of one pixel.
    QPainter painter(&sheet);
    for (int32_t id = 0; id < 19; ++id) painter.drawImage(id * 34 + 1, 1, *StockImage(id).Image());
    for (int g = 0; g < 3; ++g)
      for (int grey = 0; grey < 2; ++grey)
        painter.drawImage(g * 34 + grey * 17, 18, *TitleGlyphPicture(TitleGlyph(g), grey).Image());
  }
  QLabel label;
  label.setPixmap(QPixmap::fromImage(sheet));
  label.resize(sheet.size());
  EXPECT_FALSE(kv::gui::test::GrabPng(&label, "brvimagelist-pictures").empty());
}

}  // namespace
