// Values across the automation boundary: writing and reading through ICDDCommonVariant, texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "platform/variant/Variant.h"

namespace {

using namespace automationtest;

// Checks how values pass between the model's CDDCommonVariant and the Variant used by automation.
// Two tables drive writing and reading, with a freshly wrapped value for each row; the other tests
// cover typed getters, texts and the value inside a named variant. What a write does depends on
// the kind already held: int32_t 5 ends as Long in an Integer, as Integer in a Byte and as
// Currency in a Currency. A write that cannot be converted fails and leaves both value and kind as
// they were.
struct WriteCase {
  const char* name;
  CDDCommonVariant before;
  Variant written;
  HRESULT hr;
  CDDCommonVariant after;  // the value and kind the view holds afterwards
};

class ValueConversionTest : public AutomationTest {
protected:
  // Pass a heap object and do not delete it: its last wrapper does. A raw pointer kept by the
  // caller is good only until then.
  kv::ComPtr<ICDDCommonVariant> View(CDDCommonVariant* value) { return Own<ICDDCommonVariant>(value); }
};

TEST_F(ValueConversionTest, WritingConvertsForThePresentKind) {
  // The kind may widen on a successful write. A Byte accepts 255 and holds it as an Integer, so it
  // stays 255, while 300 is refused although an Integer could hold it. True written into a Float
  // counts as -1, and a value that is Null accepts a write yet remains Null.
  const WriteCase cases[] = {
      {"Integer becomes Long", CDDCommonVariant(1), Variant(int32_t{5}), S_OK, CDDCommonVariant(5L)},
      {"Long from digits", CDDCommonVariant(1L), Variant("12"), S_OK, CDDCommonVariant(12L)},
      {"Byte becomes Integer", CDDCommonVariant('a'), Variant(int32_t{5}), S_OK, CDDCommonVariant(5)},
      {"Byte takes 0 to 255", CDDCommonVariant('a'), Variant(int32_t{255}), S_OK, CDDCommonVariant(255)},
      {"Currency stays Currency", CDDCommonVariant(1.0L), Variant(int32_t{5}), S_OK, CDDCommonVariant(5.0L)},
      {"DateTime becomes Double", CDDCommonVariant(CDDDateTime{10}), Variant(7.5), S_OK, CDDCommonVariant(7.5)},
      {"UnsignedInteger becomes UnsignedLong", CDDCommonVariant(3u), Variant(int32_t{7}), S_OK, CDDCommonVariant(7UL)},
      {"UnsignedLong keeps large values", CDDCommonVariant(1UL), Variant(uint32_t{4000000000u}), S_OK,
       CDDCommonVariant(4000000000UL)},
      {"String from a number", CDDCommonVariant("x"), Variant(int32_t{7}), S_OK, CDDCommonVariant("7")},
      {"Boolean from a number", CDDCommonVariant(false), Variant(int32_t{2}), S_OK, CDDCommonVariant(true)},
      {"Float from true", CDDCommonVariant(0.0f), Variant(true), S_OK, CDDCommonVariant(-1.0f)},
      {"Double from text", CDDCommonVariant(0.0), Variant("1.5"), S_OK, CDDCommonVariant(1.5)},
      {"Null stays Null", CDDCommonVariant(), Variant(int32_t{5}), S_OK, CDDCommonVariant()},
      // A value that does not convert fails and changes nothing.
      {"text into Long", CDDCommonVariant(3L), Variant("abc"), E_FAIL, CDDCommonVariant(3L)},
      {"-1 into UnsignedLong", CDDCommonVariant(3UL), Variant(int32_t{-1}), E_FAIL, CDDCommonVariant(3UL)},
      {"300 into Byte", CDDCommonVariant('a'), Variant(int32_t{300}), E_FAIL, CDDCommonVariant('a')},
      {"Null into Double", CDDCommonVariant(2.0), Variant::Null(), E_FAIL, CDDCommonVariant(2.0)},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy of before, and keeps the raw pointer so that the checks can inspect the
    // model and not just what the view reports.
    auto* value = new CDDCommonVariant(c.before);
    auto view = View(value);
    EXPECT_EQ(view->put_ValueAsVariant(c.written), c.hr);
    // Checked apart from the value, so the row does not depend on whether == tells an Integer 5
    // from a Long 5.
    EXPECT_EQ(value->getVariantType(), c.after.getVariantType());
    EXPECT_TRUE(*value == c.after) << value->ToString(1).str();
    // The view has to report the kind after the write, not the one it was created over.
    EXPECT_EQ(Get<i_enumVariantType>(view.Get(), &ICDDCommonVariant::get_VariantType), c.after.getVariantType());
  }
}

// One row of the reading table: the stored value and the Variant that get_ValueAsVariant must
// deliver for it.
struct ReadCase {
  const char* name;
  CDDCommonVariant value;
  Variant read;
};

// Unsigned kinds come out as signed 32-bit numbers with the same bits, so large values turn
// negative: 3000000000 - 4294967296 = -1294967296. A Byte does the same in 8 bits: 200 - 256 =
// -56. Callers that need the unsigned value must convert it back.
TEST_F(ValueConversionTest, ReadingGivesTheAutomationFormOfEachKind) {
  const ReadCase cases[] = {
      {"Boolean", CDDCommonVariant(true), Variant(true)},
      {"Integer", CDDCommonVariant(3), Variant(int32_t{3})},
      {"Long", CDDCommonVariant(-4L), Variant(int32_t{-4})},
      {"Float", CDDCommonVariant(1.5f), Variant(1.5f)},
      {"Double", CDDCommonVariant(2.5), Variant(2.5)},
      {"Currency", CDDCommonVariant(3.25L), Variant(3.25)},
      {"DateTime as its count", CDDCommonVariant(CDDDateTime{86400}), Variant(86400.0)},
      {"String", CDDCommonVariant("abc"), Variant("abc")},
      {"Byte as signed", CDDCommonVariant(static_cast<char>(200)), Variant(int32_t{-56})},
      {"UnsignedLong as the same bits", CDDCommonVariant(3000000000UL), Variant(int32_t{-1294967296})},
      {"UnsignedInteger as signed", CDDCommonVariant(4000000000u), Variant(int32_t{-294967296})},
      {"Null", CDDCommonVariant(), Variant()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = View(new CDDCommonVariant(c.value));
    // Preset to a value no row expects, so a getter that returned S_OK without writing would be
    // caught, in the Null row too.
    Variant read(int32_t{99});
    EXPECT_EQ(view->get_ValueAsVariant(&read), S_OK);
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(ValueConversionTest, TypedGettersUseTheModelsOwnConversions) {
  auto byte = View(new CDDCommonVariant(static_cast<char>(200)));
  // The same stored byte gives 200 here and -56 through get_Long: get_Byte reads it as unsigned,
  // get_Long widens it with its sign.
  EXPECT_EQ(Get<uint8_t>(byte.Get(), &ICDDCommonVariant::get_Byte), 200);
  EXPECT_EQ(Get<int32_t>(byte.Get(), &ICDDCommonVariant::get_Long), -56);

  auto currency = View(new CDDCommonVariant(2.75L));
  EXPECT_EQ(Get<double>(currency.Get(), &ICDDCommonVariant::get_Currency), 2.75);
  // The fraction is cut off, not rounded: 2.75 gives 2, where rounding would give 3.
  EXPECT_EQ(Get<int32_t>(currency.Get(), &ICDDCommonVariant::get_Int), 2);

  auto flag = View(new CDDCommonVariant(true));
  EXPECT_TRUE(Get<bool>(flag.Get(), &ICDDCommonVariant::get_Bool));
  // True becomes the text 1, although writing true into a Float in the table above gives -1.
  EXPECT_EQ(Get<std::string>(flag.Get(), &ICDDCommonVariant::get_String), "1");

  // A conversion the model refuses fails the member and leaves the slot alone.
  auto text = View(new CDDCommonVariant("abc"));
  // Preset to a recognisable number, so the check after the failed call can tell an untouched slot
  // from one that was zeroed.
  double d = 4.0;
  EXPECT_EQ(text->get_Double(&d), E_FAIL);
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(text->get_Double(nullptr), E_FAIL);
}

TEST_F(ValueConversionTest, TextsTravelAsStoredUpToTheirFirstNul) {
  auto text = View(new CDDCommonVariant("x"));
  // The literal is split before the C because a hex escape takes in every hex digit that follows
  // it; joined, the C would become part of the escape.
  const std::string multilingual =
      "Pressure|de|Druck|fr|Pression \xC2\xB0"
      "C";
  ASSERT_EQ(text->put_ValueAsVariant(Variant(multilingual)), S_OK);
  EXPECT_EQ(Get<std::string>(text.Get(), &ICDDCommonVariant::get_String), multilingual);

  // The length 5 is needed: built from the literal alone, the string would already end at the NUL,
  // and the cut to "ab" would not be tested on the way into the model.
  ASSERT_EQ(text->put_ValueAsVariant(Variant(std::string("ab\0cd", 5))), S_OK);
  EXPECT_EQ(Get<std::string>(text.Get(), &ICDDCommonVariant::get_String), "ab");

  EXPECT_EQ(kv::automation::TextOut(CStrPP("")), "");
  EXPECT_EQ(kv::automation::TextIn("").Length(), 0);
}

TEST_F(ValueConversionTest, TheNamedValuesViewWritesItsValueAndKeepsItsName) {
  // The raw pointer shows whether writes through the wrappers arrive in the model object itself.
  auto* named = new CDDNamedVariant(CStrPP("Gain"), 1L);
  auto wrapper = Own<ICDDNamedVariant>(named);
  auto value = GetObject<ICDDCommonVariant>(wrapper.Get(), &ICDDNamedVariant::get_Value);
  ASSERT_TRUE(value);
  ASSERT_EQ(value->put_ValueAsVariant(Variant(int32_t{9})), S_OK);
  // The 9 went in through the value's own wrapper, so finding it here proves that get_Value gives
  // a view into the named variant and not a detached copy.
  EXPECT_EQ(named->getLong(), 9);
  EXPECT_EQ(Get<std::string>(wrapper.Get(), &ICDDNamedVariant::get_Name), "Gain");
  ASSERT_EQ(wrapper->put_Name("Offset"), S_OK);
  EXPECT_EQ(named->getName().str(), "Offset");
}

}  // namespace
