// String options and dedicated values with their sets: keys, equality, text and XML forms, binary
// round trips and damaged streams.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDStringOption.h"

namespace {

// Builds an option with all three fields set and returns it by value, so two calls with the same
// arguments give separate objects whose equality can be tested.
CDDStringOption MakeOption(const CDDCommonVariant& ident, const char* description, const char* help) {
  CDDStringOption option(ident);
  option.putDescription(description);
  option.putHelp(help);
  return option;
}

// The same helper for dedicated values. Empty strings are passed where a test needs a text to stay
// unset.
CDDDedicatedValue MakeDedicated(const CDDCommonVariant& value, const char* description, const char* help) {
  CDDDedicatedValue dedicated(value);
  dedicated.putDescription(description);
  dedicated.putHelp(help);
  return dedicated;
}

// Replaces the int32 at offset in bytes.
std::string Patch(std::string bytes, size_t offset, int32_t value) {
  // The stream arrives by value, so the caller's bytes stay intact and one good stream can be
  // damaged in several ways. An offset past the end makes replace throw std::out_of_range.
  bytes.replace(offset, 4, Int32Bytes(value));
  return bytes;
}

}  // namespace

// The two classes start out differently: an option's ident is the integer 0, while a dedicated
// value holds the null variant. SetKeysAddAndInsert relies on the first, as a default option gets
// the key "0".
TEST(CDDStringOptionTest, DefaultAndConstructedFields) {
  const CDDStringOption option;
  EXPECT_EQ(option.getIdent()->getVariantType(), i_vtInteger);
  EXPECT_EQ(option.getIdent()->getInt(), 0);
  EXPECT_STREQ(option.getDescription().ptr(), "");
  EXPECT_STREQ(option.getHelp().ptr(), "");

  const CDDDedicatedValue dedicated;
  EXPECT_EQ(dedicated.getValue()->getVariantType(), i_vtNull);

  const CDDStringOption named(CDDCommonVariant("bar"));
  EXPECT_STREQ(named.getIdent()->getString().ptr(), "bar");
}

// Feeds the same variant to both key makers, because they print it differently: true becomes "1"
// for an option but "true" for a dedicated value, and null becomes "Null" or "NULL".
TEST(CDDStringOptionTest, KeysOfBothElementClasses) {
  struct Case {
    CDDCommonVariant value;
    const char* optionKey;     // getString of the ident
    const char* dedicatedKey;  // level-1 text form of the value
  };
  const Case cases[] = {
      {CDDCommonVariant(0), "0", "0"},
      {CDDCommonVariant("kPa"), "kPa", "kPa"},
      {CDDCommonVariant(true), "1", "true"},
      {CDDCommonVariant(), "Null", "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionKey);
    // The option's key maker is a static function, the dedicated value's a function object that
    // has to be constructed before it is called.
    EXPECT_STREQ(CDDStringOption_makeKey::make_key(CDDStringOption(c.value)).ptr(), c.optionKey);
    EXPECT_STREQ(CDDDedicatedValue_makeKey()(CDDDedicatedValue(c.value)).ptr(), c.dedicatedKey);
  }
}

// Changes one field at a time against a common base, so a comparison that skips a field fails on
// exactly that line.
TEST(CDDStringOptionTest, EqualityLooksAtEveryField) {
  const CDDStringOption base = MakeOption(CDDCommonVariant(3), "d", "h");
  EXPECT_TRUE(base == MakeOption(CDDCommonVariant(3), "d", "h"));
  EXPECT_FALSE(base == MakeOption(CDDCommonVariant(4), "d", "h"));
  EXPECT_FALSE(base == MakeOption(CDDCommonVariant(3), "x", "h"));
  EXPECT_FALSE(base == MakeOption(CDDCommonVariant(3), "d", "x"));
  // Idents that cannot be compared are simply different.
  EXPECT_FALSE(MakeOption(CDDCommonVariant(3), "d", "h") == MakeOption(CDDCommonVariant("3"), "d", "h"));
  // Both orders are checked, since the result must not depend on which side holds the string.
  EXPECT_FALSE(MakeOption(CDDCommonVariant("3"), "d", "h") == MakeOption(CDDCommonVariant(3), "d", "h"));
  // Never an ordering: true both ways.
  EXPECT_TRUE(base < CDDStringOption());
  // With a < b and b < a both true there is no strict weak ordering, so std::sort or an ordered
  // container must not be given this operator.
  EXPECT_TRUE(CDDStringOption() < base);

  const CDDDedicatedValue value = MakeDedicated(CDDCommonVariant(1.5), "d", "h");
  EXPECT_TRUE(value == MakeDedicated(CDDCommonVariant(1.5), "d", "h"));
  EXPECT_FALSE(value == MakeDedicated(CDDCommonVariant(2.5), "d", "h"));
  EXPECT_FALSE(value == MakeDedicated(CDDCommonVariant(1.5), "d", "x"));
  // Both texts are empty here, so the string against the integer is the one difference left to
  // find.
  EXPECT_FALSE(MakeDedicated(CDDCommonVariant("a"), "", "") == MakeDedicated(CDDCommonVariant(1), "", ""));
}

TEST(CDDStringOptionTest, CopyAndAssignment) {
  const CDDStringOption option = MakeOption(CDDCommonVariant("x"), "d", "h");
  CDDStringOption assigned;
  // The target is constructed first and assigned on its own line; an initialisation would have
  // called the copy constructor instead of the operator.
  assigned = option;
  EXPECT_TRUE(assigned == option);
  assigned = assigned;  // self-assignment keeps the fields
  EXPECT_TRUE(assigned == option);

  const CDDDedicatedValue dedicated = MakeDedicated(CDDCommonVariant(7), "d", "h");
  CDDDedicatedValue copy(dedicated);
  EXPECT_TRUE(copy == dedicated);
  // Writes to the copy after it was made. The source still answering 7 shows that the two objects
  // do not share one variant.
  copy.putValue(CDDCommonVariant(8));
  EXPECT_EQ(dedicated.getValue()->getInt(), 7);
}

TEST(CDDStringOptionTest, TextForms) {
  const CDDStringOption option = MakeOption(CDDCommonVariant(5), "Five", "Help5");
  const CDDDedicatedValue dedicated = MakeDedicated(CDDCommonVariant(true), "On", "H");
  // The table keeps plain pointers to the two locals above, which lets both classes run through
  // the virtual base in one loop. The locals must outlive the table.
  struct Case {
    const CDDPersistent* object;
    int32_t level;
    const char* text;
  };
  const Case cases[] = {
      {&option, 0, ""},
      {&option, 1, "StringOption{Ident:5}"},
      {&option, 2, "StringOption{Ident:5, Description:Five, Help:Help5}"},
      {&dedicated, 0, ""},
      {&dedicated, 1, "VARIANTEX{Variant:true}"},
      {&dedicated, 2, "VARIANTEX{Variant: true, Description: \"On\", Help: \"H\"}"},
      // The value is always printed at level 1.
      {&dedicated, 5, "VARIANTEX{Variant: true, Description: \"On\", Help: \"H\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_STREQ(c.object->ToString(c.level).ptr(), c.text);
  }
}

TEST(CDDStringOptionTest, SetTextForms) {
  CDDStringOptionSet empty;
  // Levels 1 to 3 give the same text here because an empty set has no Items part to add, in
  // contrast to the filled set below at level 2.
  for (int32_t level = 1; level <= 3; ++level) EXPECT_STREQ(empty.ToString(level).ptr(), "SET{Count:0}");
  EXPECT_STREQ(empty.ToString(0).ptr(), "");

  CDDDedicatedValueSet set;
  set.Add(MakeDedicated(CDDCommonVariant(1), "One", ""));
  EXPECT_STREQ(set.ToString(1).ptr(), "SET{Count:1}");
  // The set at level 2 prints its element in the element's level 1 form, which is why the
  // description "One" does not appear.
  EXPECT_STREQ(set.ToString(2).ptr(), "SET{Count:1, Items:map{VARIANTEX{Variant:1}}}");
}

TEST(CDDStringOptionTest, XmlForms) {
  // With both texts empty the element carries no DESCRIPTION or HELP attribute at all, rather than
  // empty ones.
  EXPECT_EQ(Xml(CDDStringOption(CDDCommonVariant(2))),
            "<StringOptionS_ELEMENT><VALUE><NUMBER>2</NUMBER></VALUE></StringOptionS_ELEMENT>");
  const std::string withTexts = Xml(MakeOption(CDDCommonVariant(2), "a<b", "c"));
  // The "<" in the text must come out as the numeric reference &#60;. Searching for fragments
  // leaves the order of the attributes open.
  EXPECT_NE(withTexts.find(" DESCRIPTION = \"a&#60;b\""), std::string::npos) << withTexts;
  EXPECT_NE(withTexts.find(" HELP = \"c\""), std::string::npos) << withTexts;

  // The value itself is not part of this XML form: 1 appears in neither output, and an empty help
  // text gives no attribute.
  EXPECT_EQ(Xml(CDDDedicatedValue(CDDCommonVariant(1))), "<VARIANT_EX></VARIANT_EX>");
  EXPECT_EQ(Xml(MakeDedicated(CDDCommonVariant(1), "Low", "")), "<VARIANT_EX Description = \"Low\"></VARIANT_EX>");

  CDDStringOptionSet options;
  options.Add(CDDStringOption(CDDCommonVariant(1)));
  const std::string setXml = Xml(options);
  // Searching backwards from position 0 can match nowhere but at the start, so this is a test for
  // the prefix.
  EXPECT_EQ(setXml.rfind("<StringOptionS><StringOptionS_ELEMENT>", 0), 0u) << setXml;
  // The closing tag has 16 characters: two for "</", thirteen for the name and one for ">".
  EXPECT_EQ(setXml.substr(setXml.size() - 16), "</StringOptionS>");
  CDDDedicatedValueSet dedicated;
  dedicated.Add(CDDDedicatedValue(CDDCommonVariant(1)));
  // A set of dedicated values puts no element of its own around its members, so one member gives
  // the same text as that member alone.
  EXPECT_EQ(Xml(dedicated), "<VARIANT_EX></VARIANT_EX>");
}

TEST(CDDStringOptionTest, SetKeysAddAndInsert) {
  CDDStringOptionSet options;
  options.Add(CDDStringOption());
  // Both default options have the ident 0 and therefore the key "0", so the second Add must throw.
  ExpectModelError([&] { options.Add(CDDStringOption()); }, DD_E_INVALIDARG, "DDCommonSet.Add",
                   "Set Required unique key value!");
  // The refused Add must leave the set as it was, with the first entry still found under its key.
  EXPECT_EQ(options.getCount(), 1);
  EXPECT_TRUE(options.IsInSet(CStrPP("0")));

  // Two dedicated values whose values print alike share a key.
  CDDDedicatedValueSet values;
  values.Add(MakeDedicated(CDDCommonVariant(1), "first", ""));
  ExpectModelError([&] { values.Add(MakeDedicated(CDDCommonVariant(1L), "second", "")); }, DD_E_INVALIDARG,
                   "DDCommonSet.Add", "Set Required unique key value!");
  // Insert accepts the key that Add has just refused and replaces the entry: the count stays 1 and
  // the description changes from "first" to "second".
  values.Insert(MakeDedicated(CDDCommonVariant(1L), "second", ""));
  ASSERT_EQ(values.getCount(), 1);
  EXPECT_STREQ(values.getItem(CStrPP("1"))->getDescription().ptr(), "second");
}

TEST(CDDStringOptionTest, BinaryRoundTrips) {
  const CDDStringOption option = MakeOption(CDDCommonVariant("mbar"), "Millibar", "Unit");
  // The target starts with default fields, so equality afterwards can come from nothing but the
  // stream.
  CDDStringOption optionBack;
  DeserializeFromBytes(SerializeToBytes(option), optionBack);
  EXPECT_TRUE(optionBack == option);

  const CDDDedicatedValue dedicated = MakeDedicated(CDDCommonVariant(-2.5), "Off", "");
  CDDDedicatedValue dedicatedBack;
  DeserializeFromBytes(SerializeToBytes(dedicated), dedicatedBack);
  EXPECT_TRUE(dedicatedBack == dedicated);

  // Keys come from the stream, not from the key maker.
  CDDStringOptionSet options;
  // This entry is stored under a key that differs from its ident "mbar". A reader that rebuilt
  // keys from the elements would lose "own key".
  options.Add(CStrPP("own key"), option);
  options.Add(CDDStringOption(CDDCommonVariant(4)));
  CDDStringOptionSet optionsBack;
  DeserializeFromBytes(SerializeToBytes(options), optionsBack);
  EXPECT_TRUE(optionsBack == options);
  EXPECT_TRUE(optionsBack.IsInSet(CStrPP("own key")));
  EXPECT_TRUE(optionsBack.IsInSet(CStrPP("4")));

  CDDDedicatedValueSet values;
  values.Add(dedicated);
  // The second value is an integer beside the double -2.5, so one set stream has to carry values
  // of different types.
  values.Add(MakeDedicated(CDDCommonVariant(3), "Three", "h"));
  CDDDedicatedValueSet valuesBack;
  DeserializeFromBytes(SerializeToBytes(values), valuesBack);
  EXPECT_TRUE(valuesBack == values);
}

TEST(CDDStringOptionTest, DamagedStreams) {
  // Frame (8 bytes), then the signature in front of the tagged value.
  const std::string option = SerializeToBytes(CDDStringOption(CDDCommonVariant(1)));
  const std::string dedicated = SerializeToBytes(CDDDedicatedValue(CDDCommonVariant(1)));
  CDDStringOptionSet set;
  set.Add(CDDStringOption(CDDCommonVariant(1)));
  const std::string setBytes = SerializeToBytes(set);
  // Set: frame, count, key "1" (int32 length 1, '1', NUL), then the element's signature.
  const size_t elementSignature = 8 + 4 + 4 + 2;

  struct Case {
    const char* name;
    // The closures capture the streams by reference and run in the loop below, so the streams must
    // stay alive and unchanged until then.
    std::function<void()> read;
    uint32_t number;
    const char* source;
    const char* description;
  };
  const Case cases[] = {
      {"option ident signature",
       [&] {
         CDDStringOption o;
         DeserializeFromBytes(Patch(option, 8, 50), o);
       },
       DD_E_SERIALIZE_SIGNATURE, "CDDStringOption::Deserialize", "CDDStringOption"},
      {"dedicated value signature",
       [&] {
         CDDDedicatedValue d;
         DeserializeFromBytes(Patch(dedicated, 8, 50), d);
       },
       DD_E_SERIALIZE_SIGNATURE, "CDDDedicatedValue::Deserialize", "CDDDedicatedValue"},
      {"set element signature",
       [&] {
         CDDStringOptionSet s;
         // The bytes written are the class number of a real class, so the reader must insist on
         // the expected class and not just on a known one. The error names the set's Read, since
         // the check happens there.
         DeserializeFromBytes(Patch(setBytes, elementSignature, CDDDedicatedValue::ClassType), s);
       },
       DD_E_SERIALIZE_SIGNATURE, "Deserialize", "CDDCommonSet::Read(istream& stream)"},
      {"newer element version",
       [&] {
         CDDStringOption o;
         // Offset 4 is the second integer of the frame, where the version stands. The signature at
         // offset 0 stays intact, so the reader gets as far as the version check.
         DeserializeFromBytes(Patch(option, 4, 2), o);
       },
       DD_E_SERIALIZE_VERSION, "Deserialize", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectModelError(c.read, c.number, c.source, c.description);
  }

  // A stream cut anywhere fails with the serialisation error, never reads beyond its end.
  for (size_t cut = 0; cut < option.size(); ++cut) {
    // A fresh object for each cut keeps a half-read one from influencing the next. The cuts run
    // from an empty stream to one byte short of the full length.
    CDDStringOption o;
    EXPECT_THROW(DeserializeFromBytes(option.substr(0, cut), o), ESerializeException) << cut;
  }
}

// The expected sources are spelled out because they differ: a dot for the option, a double colon
// for the dedicated value, and the common base's name for both sets.
TEST(CDDStringOptionTest, FromStringIsNotAvailable) {
  CDDStringOption option;
  CDDDedicatedValue dedicated;
  CDDStringOptionSet options;
  CDDDedicatedValueSet values;
  ExpectModelError([&] { option.FromString("x"); }, DD_E_NOTIMPL, "CDDStringOption.FromString",
                   "Method not yet implemented!");
  ExpectModelError([&] { dedicated.FromString("x"); }, DD_E_NOTIMPL, "CDDDedicatedValue::FromString",
                   "Not yet implemented.");
  ExpectModelError([&] { options.FromString("x"); }, DD_E_NOTIMPL, "CDDCommonSet.FromString",
                   "Method not yet implemented!");
  ExpectModelError([&] { values.FromString("x"); }, DD_E_NOTIMPL, "CDDCommonSet.FromString",
                   "Method not yet implemented!");
}

TEST(CDDStringOptionTest, SelfChecksPass) {
  std::ostringstream out;
  EXPECT_TRUE(CDDStringOption::TestObject(out));
  EXPECT_TRUE(CDDDedicatedValue::TestObject(out));
  // Both self-checks write to the same stream, so this line proves that at least one of them
  // reported; their return values cover the rest.
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
}
