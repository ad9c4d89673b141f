/*
 * Checks how a parameter row is saved to a property bag and restored from one. The tests fill a
 * memory bag by hand or by saving a configured row, load it into a row created without
 * new-instance defaults, and read the result through the property getters. Three sets of starting
 * values matter here: those of creation, those a restore uses for missing keys, and those in the
 * bag. Where a restore breaks off, telling the first two apart shows how far it got.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "paramcontrols/EditControl.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/gui/PropertyBags.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ParamControlsRig;
using Strings = std::vector<std::string>;

using kv::gui::BagContents;
auto Contents(IPropertyBag* bag) { return BagContents(bag); }

// Keeps the bag's own order, so a test can compare the sequence of the keys as well as their
// presence.
Strings Names(IPropertyBag* bag) {
  Strings names;
  for (const auto& [n, v] : Contents(bag)) names.push_back(n);
  return names;
}

class EditPersistenceTest : public ::testing::Test {
protected:
  // A row created without new-instance defaults, ready for a restore.
  kv::ComPtr<IBRVEdit> Fresh(const char* name) {
    // The last argument leaves out the new-instance defaults, so a following Load meets the bare
    // creation state. Tests that want a fully initialised row call InitNew themselves.
    kv::gui::ControlHost* h = rig_.Add(kProgIdBRVEdit, name, QRect(0, 0, 400, 26), false);
    return h->As<IBRVEdit>();
  }
  // Hands the result back unchecked, because some tests expect the restore to fail.
  static HRESULT Load(IBRVEdit* row, IPropertyBag* bag) {
    return kv::QueryAs<IPersistPropertyBag>(row)->Load(bag, nullptr);
  }
  static kv::ComPtr<IPropertyBag> Save(IBRVEdit* row) {
    auto bag = kv::CreateMemoryPropertyBag();
    // The flags are those of COM's IPersistPropertyBag::Save: clear the dirty state, and do not
    // insist on properties that still have their defaults. The exact key list of the round-trip
    // test depends on the second one.
    EXPECT_EQ(kv::QueryAs<IPersistPropertyBag>(row)->Save(bag.Get(), true, false), S_OK);
    return bag;
  }
  // T is deduced from the getter passed in, so one helper serves properties of any type. A failing
  // getter is reported, and the test goes on with whatever v then holds.
  template <class T>
  static T Get(IBRVEdit* row, HRESULT (IBRVEdit::*get)(T*)) {
    T v{};
    EXPECT_EQ((row->*get)(&v), S_OK);
    return v;
  }

  ParamControlsRig rig_;
};

// An absent key is not an error; it takes the restore default. That default can differ from the
// creation state: the label becomes "Label:" here, while a row whose restore never reached the
// label still says "Label".
TEST_F(EditPersistenceTest, AnEmptyBagRestoresTheRestoreDefaults) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelText), "Label:");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitText), "Unit");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueType), brvTypeString);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelWidth), 100);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueWidth), 100);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitWidth), 100);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ScaleMode), 3);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_HorizontalSpacing), 4);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_Icon2Column), 4);
}

// Each property is given a value other than its default, so that it earns a key in the bag. A
// property added to the saved set needs a write here and its name at the right place in the list
// below.
TEST_F(EditPersistenceTest, RoundTripsEveryKeyInTheSaveOrder) {
  auto row = Fresh("row");
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(row.Get())->InitNew(), S_OK);
  QImage icon(18, 18, QImage::Format_ARGB32);
  icon.fill(Qt::darkGreen);
  EXPECT_EQ(row->put_ValueType(brvTypeDouble), S_OK);
  EXPECT_EQ(row->put_BackColor(0x00E0E0E0), S_OK);
  EXPECT_EQ(row->put_ForeColor(0x80000008), S_OK);
  EXPECT_EQ(row->put_Enabled(false), S_OK);
  EXPECT_EQ(row->put_HorizontalSpacing(6), S_OK);
  EXPECT_EQ(row->put_Alignment(2), S_OK);
  EXPECT_EQ(row->put_LabelWidth(120), S_OK);
  EXPECT_EQ(row->put_LabelAlignment(1), S_OK);
  EXPECT_EQ(row->put_LabelToolTip("the pressure"), S_OK);
  EXPECT_EQ(row->put_LabelText("Pressure"), S_OK);
  EXPECT_EQ(row->put_Icon1Picture(kv::gui::Picture::FromImage(icon)), S_OK);
  EXPECT_EQ(row->put_Icon1ButtonMode(brvButtonFlat), S_OK);
  EXPECT_EQ(row->put_Icon2Hidden(true), S_OK);
  EXPECT_EQ(row->put_ValueWidth(90), S_OK);
  EXPECT_EQ(row->put_Value(Variant(1.5)), S_OK);
  EXPECT_EQ(row->put_ValueToolTip("value"), S_OK);
  EXPECT_EQ(row->put_ValueAlignment(1), S_OK);
  EXPECT_EQ(row->put_Locked(true), S_OK);
  EXPECT_EQ(row->put_ValueForeColor(0x000000FF), S_OK);
  EXPECT_EQ(row->put_ValueMaxLength(12), S_OK);
  EXPECT_EQ(row->put_ValueRule("0..10"), S_OK);
  EXPECT_EQ(row->put_UnitWidth(30), S_OK);
  EXPECT_EQ(row->put_UnitText("bar"), S_OK);
  EXPECT_EQ(row->put_UnitAlignment(2), S_OK);
  EXPECT_EQ(row->put_ValueFormat("0.00"), S_OK);
  EXPECT_EQ(row->put_Password(true), S_OK);
  auto bag = Save(row.Get());
  // Properties nobody wrote, such as ScaleMode or Icon2Column, must be absent. The value is saved
  // under ValueText, not under a key of its own.
  EXPECT_EQ(Names(bag.Get()),
            (Strings{"ValueType",    "BackColor",       "ForeColor",      "Enabled",        "HorizontalSpacing",
                     "Alignment",    "LabelWidth",      "LabelAlignment", "LabelToolTip",   "LabelText",
                     "Icon1Picture", "Icon1ButtonMode", "Icon2Hidden",    "ValueWidth",     "ValueText",
                     "ValueToolTip", "ValueAlignment",  "Locked",         "ValueForeColor", "ValueMaxLength",
                     "ValueRule",    "UnitWidth",       "UnitText",       "UnitAlignment",  "ValueFormat",
                     "Password"}));
  auto copy = Fresh("copy");
  ASSERT_EQ(Load(copy.Get(), bag.Get()), S_OK);
  // Saving the copy again compares names, values and order in one step, so a key that is written
  // but not read back shows up here.
  EXPECT_EQ(Contents(Save(copy.Get()).Get()), Contents(bag.Get()));
  // The format "0.00" was set after the value and does not reshape the text: 1.5 stays "1.5", not
  // "1.50".
  EXPECT_EQ(Get(copy.Get(), &IBRVEdit::get_ValueText), "1.5");
  EXPECT_EQ(Get(copy.Get(), &IBRVEdit::get_Password), true);
}

// One stored number lies below the range and one above it. Both end at 65535, and the restore
// itself still succeeds.
TEST_F(EditPersistenceTest, MaximumLengthsOutsideTheRangeBecomeTheMaximum) {
  for (const int32_t stored : {-1, 70000}) {
    auto row = Fresh(stored < 0 ? "a" : "b");
    auto bag = kv::CreateMemoryPropertyBag();
    EXPECT_EQ(bag->Write("ValueMaxLength", Variant(stored)), S_OK);
    ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
    EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueMaxLength), 65535);
  }
}

// A restored text longer than the restored limit stays whole (the limit holds typing only) and
// reads back with the length error; saving writes it whole again.
TEST_F(EditPersistenceTest, ARestoredTextLongerThanItsLimitStaysWhole) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("ValueType", Variant(int32_t(brvTypeString))), S_OK);
  EXPECT_EQ(bag->Write("ValueText", Variant(std::string("abcd"))), S_OK);
  EXPECT_EQ(bag->Write("ValueMaxLength", Variant(int32_t(3))), S_OK);
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueMaxLength), 3);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueText), "abcd");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueError), int32_t(brvErrorLength));
  // Starts empty, so a save without a ValueText key fails the comparison as well.
  std::string saved;
  for (const auto& [name, value] : Contents(Save(row.Get()).Get()))
    if (name == "ValueText") saved = value.Bstr();
  EXPECT_EQ(saved, "abcd");
}

// "wide" is no number, so the restore returns the type mismatch, error 13. What was read before it
// stays, and later properties get neither their bag values nor the restore defaults, which is why
// the label reads "Label" without the colon.
TEST_F(EditPersistenceTest, ABadKeyOutsideTheValueBlockStopsTheRestoreThere) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("ValueType", Variant(int32_t(brvTypeLong))), S_OK);
  EXPECT_EQ(bag->Write("LabelWidth", Variant("wide")), S_OK);
  EXPECT_EQ(bag->Write("LabelText", Variant("Pressure")), S_OK);
  EXPECT_EQ(bag->Write("UnitText", Variant("bar")), S_OK);
  EXPECT_EQ(Load(row.Get(), bag.Get()), HResultOfError(13));
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueType), brvTypeLong);  // before the bad key
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelText), "Label");      // the creation state
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitText), "Unit");
}

// ScaleMode is read ahead of the value type, so this failure comes before the row has learned
// which editor it needs. A text box must exist all the same, since ValueWidth is answered from the
// editor.
TEST_F(EditPersistenceTest, ARestoreStoppedBeforeTheValueTypeStillLeavesTheEditor) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("ScaleMode", Variant("pixels")), S_OK);
  EXPECT_EQ(Load(row.Get(), bag.Get()), HResultOfError(13));
  EXPECT_NE(static_cast<BRVEdit*>(row.Get())->TextBox(), nullptr);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueWidth), 100);
}

// Two unusable keys of the value block fall away one by one: the restore returns success, the text
// and the unit after them arrive, and Locked stays false.
TEST_F(EditPersistenceTest, ABadKeyInsideTheValueBlockIsSkipped) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("ValueWidth", Variant("wide")), S_OK);
  EXPECT_EQ(bag->Write("Locked", Variant("locked")), S_OK);
  EXPECT_EQ(bag->Write("ValueText", Variant("kept")), S_OK);
  EXPECT_EQ(bag->Write("UnitText", Variant("bar")), S_OK);
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueText), "kept");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitText), "bar");
  EXPECT_FALSE(Get(row.Get(), &IBRVEdit::get_Locked));
}

// An array row has no editor, so the settings that live in an editor have nothing to be saved
// from. The value type must still be there for a restore to know the kind of row.
TEST_F(EditPersistenceTest, AnArrayRowSavesNoEditorKeys) {
  auto row = Fresh("row");
  EXPECT_EQ(kv::QueryAs<IPersistPropertyBag>(row.Get())->InitNew(), S_OK);
  EXPECT_EQ(row->put_ValueType(brvTypeArray), S_OK);
  EXPECT_EQ(row->put_ArraySize(1), S_OK);
  const Strings names = Names(Save(row.Get()).Get());
  for (const char* key : {"ValueWidth", "ValueToolTip", "ValueForeColor"})
    EXPECT_EQ(std::count(names.begin(), names.end(), key), 0) << key;
  EXPECT_EQ(std::count(names.begin(), names.end(), "ValueType"), 1);
}

// In scale mode 1 the widths in the bag count in twips: 615 / 15 makes a label of exactly 41
// pixels, and it reads back unchanged.
TEST_F(EditPersistenceTest, TwipsScaleModeCountsFifteenPerPixel) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("ScaleMode", Variant(int16_t(1))), S_OK);
  EXPECT_EQ(bag->Write("LabelWidth", Variant(615.0f)), S_OK);
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelWidth), 615);
  EXPECT_EQ(static_cast<BRVEdit*>(row.Get())->LabelControl()->width(), 41);
  // 100 / 15 is 6.67, rounded to 7 pixels; reading back multiplies the pixels again, 7 * 15 = 105,
  // so a width that is no multiple of 15 does not survive.
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueWidth), 105);  // the default 100 twips: 7 whole pixels
}

}  // namespace
