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

Strings Names(IPropertyBag* bag) {
  Strings names;
  for (const auto& [n, v] : Contents(bag)) names.push_back(n);
  return names;
}

class EditPersistenceTest : public ::testing::Test {
protected:
  // A row created without new-instance defaults, ready for a restore.
  kv::ComPtr<IBRVEdit> Fresh(const char* name) {
    kv::gui::ControlHost* h = rig_.Add(kProgIdBRVEdit, name, QRect(0, 0, 400, 26), false);
    return h->As<IBRVEdit>();
  }
  static HRESULT Load(IBRVEdit* row, IPropertyBag* bag) {
    return kv::QueryAs<IPersistPropertyBag>(row)->Load(bag, nullptr);
  }
  static kv::ComPtr<IPropertyBag> Save(IBRVEdit* row) {
    auto bag = kv::CreateMemoryPropertyBag();
    EXPECT_EQ(kv::QueryAs<IPersistPropertyBag>(row)->Save(bag.Get(), true, false), S_OK);
    return bag;
  }
  template <class T>
  static T Get(IBRVEdit* row, HRESULT (IBRVEdit::*get)(T*)) {
    T v{};
    (row->*get)(&v);
    return v;
  }

  ParamControlsRig rig_;
};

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

TEST_F(EditPersistenceTest, RoundTripsEveryKeyInTheSaveOrder) {
  auto row = Fresh("row");
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(row.Get())->InitNew(), S_OK);
  QImage icon(18, 18, QImage::Format_ARGB32);
  icon.fill(Qt::darkGreen);
  row->put_ValueType(brvTypeDouble);
  row->put_BackColor(0x00E0E0E0);
  row->put_ForeColor(0x80000008);
  row->put_Enabled(false);
  row->put_HorizontalSpacing(6);
  row->put_Alignment(2);
  row->put_LabelWidth(120);
  row->put_LabelAlignment(1);
  row->put_LabelToolTip("the pressure");
  row->put_LabelText("Pressure");
  row->put_Icon1Picture(kv::gui::Picture::FromImage(icon));
  row->put_Icon1ButtonMode(brvButtonFlat);
  row->put_Icon2Hidden(true);
  row->put_ValueWidth(90);
  row->put_Value(Variant(1.5));
  row->put_ValueToolTip("value");
  row->put_ValueAlignment(1);
  row->put_Locked(true);
  row->put_ValueForeColor(0x000000FF);
  row->put_ValueMaxLength(12);
  row->put_ValueRule("0..10");
  row->put_UnitWidth(30);
  row->put_UnitText("bar");
  row->put_UnitAlignment(2);
  row->put_ValueFormat("0.00");
  row->put_Password(true);
  auto bag = Save(row.Get());
  EXPECT_EQ(Names(bag.Get()),
            (Strings{"ValueType",    "BackColor",       "ForeColor",      "Enabled",        "HorizontalSpacing",
                     "Alignment",    "LabelWidth",      "LabelAlignment", "LabelToolTip",   "LabelText",
                     "Icon1Picture", "Icon1ButtonMode", "Icon2Hidden",    "ValueWidth",     "ValueText",
                     "ValueToolTip", "ValueAlignment",  "Locked",         "ValueForeColor", "ValueMaxLength",
                     "ValueRule",    "UnitWidth",       "UnitText",       "UnitAlignment",  "ValueFormat",
                     "Password"}));
  auto copy = Fresh("copy");
  ASSERT_EQ(Load(copy.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Contents(Save(copy.Get()).Get()), Contents(bag.Get()));
  EXPECT_EQ(Get(copy.Get(), &IBRVEdit::get_ValueText), "1.5");
  EXPECT_EQ(Get(copy.Get(), &IBRVEdit::get_Password), true);
}

TEST_F(EditPersistenceTest, MaximumLengthsOutsideTheRangeBecomeTheMaximum) {
  for (const int32_t stored : {-1, 70000}) {
    auto row = Fresh(stored < 0 ? "a" : "b");
    auto bag = kv::CreateMemoryPropertyBag();
    bag->Write("ValueMaxLength", Variant(stored));
    ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
    EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueMaxLength), 65535);
  }
}

// A restored text longer than the restored limit stays whole (the limit holds typing only) and
// reads back with the length error; saving writes it whole again.
TEST_F(EditPersistenceTest, ARestoredTextLongerThanItsLimitStaysWhole) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("ValueType", Variant(int32_t(brvTypeString)));
  bag->Write("ValueText", Variant(std::string("abcd")));
  bag->Write("ValueMaxLength", Variant(int32_t(3)));
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueMaxLength), 3);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueText), "abcd");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueError), int32_t(brvErrorLength));
  std::string saved;
  for (const auto& [name, value] : Contents(Save(row.Get()).Get()))
    if (name == "ValueText") saved = value.Bstr();
  EXPECT_EQ(saved, "abcd");
}

TEST_F(EditPersistenceTest, ABadKeyOutsideTheValueBlockStopsTheRestoreThere) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("ValueType", Variant(int32_t(brvTypeLong)));
  bag->Write("LabelWidth", Variant("wide"));
  bag->Write("LabelText", Variant("Pressure"));
  bag->Write("UnitText", Variant("bar"));
  EXPECT_EQ(Load(row.Get(), bag.Get()), HResultOfError(13));
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueType), brvTypeLong);  // before the bad key
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelText), "Label");      // the creation state
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitText), "Unit");
}

TEST_F(EditPersistenceTest, ARestoreStoppedBeforeTheValueTypeStillLeavesTheEditor) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("ScaleMode", Variant("pixels"));
  EXPECT_EQ(Load(row.Get(), bag.Get()), HResultOfError(13));
  EXPECT_NE(static_cast<BRVEdit*>(row.Get())->TextBox(), nullptr);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueWidth), 100);
}

TEST_F(EditPersistenceTest, ABadKeyInsideTheValueBlockIsSkipped) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("ValueWidth", Variant("wide"));
  bag->Write("Locked", Variant("locked"));
  bag->Write("ValueText", Variant("kept"));
  bag->Write("UnitText", Variant("bar"));
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueText), "kept");
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_UnitText), "bar");
  EXPECT_FALSE(Get(row.Get(), &IBRVEdit::get_Locked));
}

TEST_F(EditPersistenceTest, AnArrayRowSavesNoEditorKeys) {
  auto row = Fresh("row");
  kv::QueryAs<IPersistPropertyBag>(row.Get())->InitNew();
  row->put_ValueType(brvTypeArray);
  row->put_ArraySize(1);
  const Strings names = Names(Save(row.Get()).Get());
  for (const char* key : {"ValueWidth", "ValueToolTip", "ValueForeColor"})
    EXPECT_EQ(std::count(names.begin(), names.end(), key), 0) << key;
  EXPECT_EQ(std::count(names.begin(), names.end(), "ValueType"), 1);
}

TEST_F(EditPersistenceTest, TwipsScaleModeCountsFifteenPerPixel) {
  auto row = Fresh("row");
  auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("ScaleMode", Variant(int16_t(1)));
  bag->Write("LabelWidth", Variant(615.0f));
  ASSERT_EQ(Load(row.Get(), bag.Get()), S_OK);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_LabelWidth), 615);
  EXPECT_EQ(static_cast<BRVEdit*>(row.Get())->LabelControl()->width(), 41);
  EXPECT_EQ(Get(row.Get(), &IBRVEdit::get_ValueWidth), 105);  // the default 100 twips: 7 whole pixels
}

}  // namespace
