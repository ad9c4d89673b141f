// A row's value per type kind and its write-back, on fake items: editor value types, scaling,
// list positions, bit texts, dates at byte level and the DateAndTime round trip.
#include <gtest/gtest.h>

#include <cstring>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/ValueForms.h"
#include "stdpages/testsupport/FakeItems.h"

namespace kv::stdpages {
namespace {

using test::FakeVariable;
using test::TypeShape;

// Packs the bytes at offsets 0, 1, 2 and so on of a buffer and reads that buffer as a double,
// which is how the date and time kinds below keep their stored value. The number itself means
// nothing; the tests turn it back with ByteBuffer::FromDouble and compare octets. A double holds
// eight octets, and the longest list here has seven.
double Octets(std::initializer_list<uint8_t> bytes) {
  ByteBuffer b;
  int32_t at = 0;
  for (uint8_t v : bytes) b.Put(at++, 1, v);
  return b.ToDouble();
}

class ValueRows : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running, so the tests use row and edit without
  // checking them.
  void SetUp() override {
    host = rig.Add(kProgIdBRVDisplay, "page", QRect(0, 0, 600, 300));
    ASSERT_TRUE(host);
    page = host->As<IBRVDisplay>();
    ComPtr<IBRVCollection> items = Get<IBRVCollection>(page, &IBRVDisplay::get_Items);
    ComPtr<IBRVParam> param;
    ASSERT_EQ(items->AddParameter("row", brvTypeDouble, Variant(), param.ReleaseAndGetAddressOf()), S_OK);
    row = param;
    edit = RowEdit(row.Get());
  }
  // Shows the variable in the row (its Tag holds it, as UpdateItemRow leaves it).
  void Show(FakeVariable* variable) {
    // ReadControlValue is given only the row, so the Tag is its way back to the variable; without
    // it an edit would have nowhere to go. The cast by way of ICDDObject fixes which IUnknown base
    // is stored.
    SetRowTag(row.Get(), Variant(static_cast<IUnknown*>(static_cast<ICDDObject*>(variable))));
    ComPtr<ICDDCommonVariant> value;
    ASSERT_EQ(variable->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
    ShowVariableValue(row.Get(), edit.Get(), variable, value.Get(), nullptr);
  }
  int32_t ValueType() { return Val<int32_t>(edit, &IBRVEdit::get_ValueType); }
  // Uses EXPECT because the ASSERT macros need a function returning void; after a failure the
  // caller still gets a Variant and carries on.
  Variant Shown() {
    Variant v;
    EXPECT_EQ(kv::QueryAs<IBRVParam>(row.Get())->get_ParamValue(&v), S_OK);
    return v;
  }
  // Brings long, double and list values to one type, so a table can hold its expected numbers as
  // doubles.
  double ShownNumber() {
    Variant v = Shown();
    EXPECT_EQ(v.ChangeType(VT_R8), S_OK);
    return v.R8();
  }
  // Only puts the value into the editor; the variable changes when ReadControlValue is called
  // afterwards. A failed ASSERT leaves this helper, not the calling test.
  void Edit(const Variant& value) { ASSERT_EQ(edit->put_Value(value), S_OK); }

  // Members are destroyed in reverse order, so edit, row and page release their references before
  // the rig goes.
  kv::brv::test::ParamControlsRig rig;
  kv::gui::ControlHost* host = nullptr;
  ComPtr<IBRVDisplay> page;
  ComPtr<IUnknown> row;
  ComPtr<IBRVEdit> edit;
};

// The editor shows stored times scaling, and a write divides again: 0.125 at scaling 100 shows
// 12.5, and typing 12.5 stores 0.125. An integer scaled by 0.1 needs the double editor: 70 shows
// as 7, and 9 is written as 90. Scaling 0 shows 0 but stores the typed number undivided.
TEST_F(ValueRows, NumbersAreScaledForTheEditorAndBackOnWrite) {
  const struct {
    i_enumDDVariableType kind;
    double scaling;
    Variant stored;
    int32_t valueType;
    double shown;
    double typed;
    double written;
  } cases[] = {
      {i_ddvTFloat, 1.0, Variant(2.5), brvTypeDouble, 2.5, 12.5, 12.5},
      {i_ddvTFloat, 100.0, Variant(0.125), brvTypeDouble, 12.5, 12.5, 0.125},
      {i_ddvTFloat, 0.0, Variant(3.0), brvTypeDouble, 0.0, 12.5, 12.5},
      {i_ddvTInt, 1.0, Variant(int32_t(7)), brvTypeLong, 7, 9, 9},
      {i_ddvTInt, 0.1, Variant(int32_t(70)), brvTypeDouble, 7, 9, 90},
      {i_ddvTUnsigned, 1.0, Variant(int32_t(100000)), brvTypeLong, 100000, 3, 3},
  };
  // Every case shows a new variable in the same row, so Show has to replace the value type the
  // previous case left in the editor.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.scaling);
    auto variable = kv::MakeCom<FakeVariable>(TypeShape{c.kind, c.scaling}, c.stored);
    Show(variable.Get());
    EXPECT_EQ(ValueType(), c.valueType);
    EXPECT_NEAR(ShownNumber(), c.shown, 1e-9);
    Edit(Variant(c.typed));
    ReadControlValue(row.Get());
    Variant written = variable->Stored();
    ASSERT_EQ(written.ChangeType(VT_R8), S_OK);
    EXPECT_NEAR(written.R8(), c.written, 1e-9);
  }
}

// An empty and a null bound both leave that side open, except that an unsigned type starts at 0. A
// range open on both sides adds nothing to the rule, and several ranges are joined with "; ".
// Bounds are scaled like values: 10000 at 0.01 gives 100. A lower bound taken from a range has a
// blank where a minus sign would stand.
TEST_F(ValueRows, RangeRulesFromTheTypesBounds) {
  const Variant none, null = Variant::Null();
  const struct {
    i_enumDDVariableType kind;
    double scaling;
    std::vector<std::pair<Variant, Variant>> ranges;
    const char* rule;
  } cases[] = {
      {i_ddvTFloat, 1.0, {}, ""},
      {i_ddvTUnsigned, 1.0, {}, "0.."},
      {i_ddvTUnsigned, 1.0, {{null, Variant(int32_t(255))}}, "0.. 255"},
      {i_ddvTInt, 1.0, {{none, Variant(int32_t(255))}}, ".. 255"},
      {i_ddvTFloat, 0.01, {{Variant(0.0), Variant(10000.0)}}, " 0.. 100"},
      {i_ddvTFloat, 1.0, {{Variant(0.5), Variant(100.0)}}, " 0.5.. 100"},
      {i_ddvTFloat, 1.0, {{null, null}, {Variant(20.0), Variant(30.0)}}, " 20.. 30"},
      {i_ddvTFloat, 1.0, {{Variant(0.0), Variant(10.0)}, {Variant(20.0), none}}, " 0.. 10; 20.."},
      {i_ddvTInt, 1.0, {{Variant(int32_t(-5)), Variant(int32_t(5))}}, "-5.. 5"},
  };
  for (const auto& c : cases) {
    TypeShape shape(c.kind, c.scaling);
    shape.ranges = c.ranges;
    auto variable = kv::MakeCom<FakeVariable>(shape, Variant(int32_t(0)));
    SetRangeRule(edit.Get(), variable.Get());
    EXPECT_EQ(Val<std::string>(edit, &IBRVEdit::get_ValueRule), c.rule) << c.rule;
  }
}

TEST_F(ValueRows, HexadecimalFormatsAndDisplayFormats) {
  auto hex = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTUnsigned, 1.0, "04X"}, Variant(int32_t(255)));
  Show(hex.Get());
  EXPECT_EQ(ValueType(), brvTypeHexadecimal);
  EXPECT_EQ(Shown(), Variant(int32_t(255)));
  auto formatted = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTFloat, 1.0, "6.2f"}, Variant(3.5));
  Show(formatted.Get());
  EXPECT_EQ(ShownNumber(), 3.5);  // the double editor reads the formatted text
  // FormatValue takes the format by reference and may complete it, so a named string is needed:
  // "6.2f" comes back as "%6.2f".
  std::string format = "%.1f";
  kv::gui::FixedLocaleInfo comma({",", "."});
  kv::gui::ScopedGuiServices scope(nullptr, nullptr, nullptr, &comma);
  EXPECT_EQ(FormatValue(format, Variant(3.5)), "3,5");
  format = "6.2f";
  EXPECT_EQ(FormatValue(format, Variant(int32_t(3))), "  3.00");
  EXPECT_EQ(format, "%6.2f");
}

// The editor works with zero-based positions, not entry values. Stored 4 is the third entry and
// shows as 2; choosing position 1 writes that entry's value, 2. The entry values 1, 2, 4 differ
// from their positions, so mixing up the two would fail. A value without an entry, here 3, shows
// as -1.
TEST_F(ValueRows, EnumerationsShowPositionsAndWriteTheEntrysValue) {
  const TypeShape shape{i_ddvTEnumerator, 1.0, "", 1, {{1, "one"}, {2, "two"}, {4, "four"}}};
  auto variable = kv::MakeCom<FakeVariable>(shape, Variant(int32_t(4)));
  Show(variable.Get());
  EXPECT_EQ(ValueType(), brvTypeList);
  EXPECT_EQ(Val<int16_t>(edit, &IBRVEdit::get_ValueCount), 3);
  EXPECT_EQ(ShownNumber(), 2);
  Edit(Variant(int32_t(1)));
  ReadControlValue(row.Get());
  EXPECT_EQ(variable->Stored(), Variant(int32_t(2)));
  auto unlisted = kv::MakeCom<FakeVariable>(shape, Variant(int32_t(3)));
  Show(unlisted.Get());
  EXPECT_EQ(ShownNumber(), -1);
}

TEST_F(ValueRows, BitEnumerationsShowTheirBitTextLastEntryFirst) {
  const TypeShape shape{i_ddvTBitEnumerator, 1.0, "", 1, {{1, "a"}, {2, "b"}, {4, "c"}}};
  auto variable = kv::MakeCom<FakeVariable>(shape, Variant(int32_t(5)));
  Show(variable.Get());
  EXPECT_EQ(ValueType(), brvTypeBitfield);
  EXPECT_EQ(Shown(), Variant(std::string("101")));
  // "101" reads the same both ways, so these writes are what pin the order: "100" must give 4, the
  // last entry. A shorter text counts from the right, so "1" sets only the first entry and clears
  // the rest.
  for (const auto& [text, value] : {std::pair{"011", 3}, std::pair{"1", 1}, std::pair{"100", 4}}) {
    Edit(Variant(std::string(text)));
    ReadControlValue(row.Get());
    EXPECT_EQ(variable->Stored(), Variant(int32_t(value))) << text;
  }
}

// The octets are day, month and year less 1900, so {3, 3, 121} is 3 March 2021.
TEST_F(ValueRows, DatesAreBuiltFromTheirOctetsAndWrittenBackFieldByField) {
  auto date = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTDate}, Variant(Octets({3, 3, 121})));
  Show(date.Get());
  EXPECT_EQ(ValueType(), brvTypeDate);
  EXPECT_EQ(Val<std::string>(edit, &IBRVEdit::get_ValueRule), "2..93503");
  Variant shown = Shown();
  ASSERT_EQ(shown.Type(), VT_DATE);
  kv::DateTimeParts parts;
  ASSERT_TRUE(kv::PartsFromDate(shown.Date(), parts));
  EXPECT_EQ(parts, (kv::DateTimeParts{2021, 3, 3, 0, 0, 0}));
  DATE typed = 0;
  ASSERT_TRUE(kv::DateFromParts({1999, 12, 31, 0, 0, 0}, typed));
  Edit(Variant::FromDate(typed));
  ReadControlValue(row.Get());
  Variant stored = date->Stored();
  ASSERT_EQ(stored.ChangeType(VT_R8), S_OK);
  // Get puts the first octet lowest, so 31 December 1999 is expected as 31, then 12, then 99.
  EXPECT_EQ(ByteBuffer::FromDouble(stored.R8()).Get(0, 3), 31u | (12u << 8) | (99u << 16));

  // 31 February 2000 is no calendar date. Only the type is checked, since the substitute changes
  // from day to day.
  auto invalid = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTDate}, Variant(Octets({31, 2, 100})));
  Show(invalid.Get());
  EXPECT_EQ(Shown().Type(), VT_DATE);  // today's date stands in
}

TEST_F(ValueRows, DateAndTimeRoundTripsItsSevenBytesAndTimesAreLongs) {
  // The first two octets are milliseconds, low octet first: 0x2710 is 10000. The fifth holds the
  // day in its low five bits and the weekday above them.
  const double raw = Octets({0x10, 0x27, 30, 14, 24 | (5 << 5), 12, 126});  // 10 s, 14:30, Thu 24.12.2026
  auto stamp = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTDateAndTime}, Variant(raw));
  Show(stamp.Get());
  EXPECT_EQ(ValueType(), brvTypeDate);
  // Writes the editor's own value back, so anything lost in either direction, the weekday bits
  // included, shows up in the byte comparison.
  Edit(Shown());
  ReadControlValue(row.Get());
  Variant stored = stamp->Stored();
  ASSERT_EQ(stored.ChangeType(VT_R8), S_OK);
  EXPECT_EQ(ByteBuffer::FromDouble(stored.R8()).Bytes(), ByteBuffer::FromDouble(raw).Bytes());

  // The low four octets are the number shown: 0x04D2 is 1234. The edit to 99 may replace only
  // these; the octets 7 and 9 behind them must survive the write.
  const double time = Octets({0xD2, 0x04, 0, 0, 7, 9});  // 1234, then two more octets
  auto t = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTTime}, Variant(time));
  Show(t.Get());
  EXPECT_EQ(ValueType(), brvTypeLong);
  EXPECT_EQ(Shown(), Variant(int32_t(1234)));
  Edit(Variant(int32_t(99)));
  ReadControlValue(row.Get());
  stored = t->Stored();
  ASSERT_EQ(stored.ChangeType(VT_R8), S_OK);
  const ByteBuffer written = ByteBuffer::FromDouble(stored.R8());
  EXPECT_EQ(written.Get(0, 4), 99u);
  EXPECT_EQ(written.Get(4, 2), 7u | (9u << 8));
}

// The octet kind shows a text other than the stored "x", and its row is read-only. The packed kind
// shows its stored text unchanged and takes the editor's maximum length from the shape's fourth
// field, 12.
TEST_F(ValueRows, TextsAndKindsWithoutAnEditorValue) {
  auto octet = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTOCtet}, Variant(std::string("x")));
  Show(octet.Get());
  EXPECT_EQ(Shown(), Variant(std::string("shown")));
  EXPECT_NE(RowState(row.Get()) & brvStateReadOnly, 0);
  auto packed = kv::MakeCom<FakeVariable>(TypeShape{i_ddvTPackedASCII, 1.0, "", 12}, Variant(std::string("TAG")));
  Show(packed.Get());
  EXPECT_EQ(ValueType(), brvTypeString);
  EXPECT_EQ(Val<std::string>(edit, &IBRVEdit::get_ValueCharSet), "@-_ !-?");
  EXPECT_EQ(Val<int32_t>(edit, &IBRVEdit::get_ValueMaxLength), 12);
  EXPECT_EQ(Shown(), Variant(std::string("TAG")));
}

}  // namespace
}  // namespace kv::stdpages
