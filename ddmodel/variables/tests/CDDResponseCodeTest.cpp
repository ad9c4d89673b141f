/*
 * Checks response codes from the single code up to the object that refers to a group of them. A
 * code goes into a set keyed by its value, CDDResponseCodes wraps such a set in an item with a
 * definition, and a specifier holds a set, a definition or neither, depending on its kind. Layout
 * tests build the expected bytes by hand, compare them with what the object writes and read them
 * back, which ties both directions to one format. Refused calls and damaged streams go through
 * CatchModelError, whose result carries the error number and texts to compare.
 */
#include "ddmodel/variables/CDDResponseCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"

namespace {

std::string StrBytes(const char* text) {
  CDDOMemoryStream stream(64, 64);
  CStrPP(text).Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

CDDResponseCode Code(int32_t value, enumDDResponseCodeType kind, const char* description = "", const char* help = "") {
  CDDResponseCode code(value);
  code.putKind(kind);
  code.putDescription(description);
  code.putHelp(help);
  return code;
}

std::string TestFolder() {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "response_code_test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// Exposes the protected comparison of the item class.
struct ResponseCodesProbe : CDDResponseCodes {
  using CDDResponseCodes::CDDResponseCodes;
  using CDDResponseCodes::CompareTo;
};

}  // namespace

// ---- CDDResponseCode ----------------------------------------------------------------------------

TEST(CDDResponseCodeTest, NewCodeHasKindUndefinedAndEmptyTexts) {
  const CDDResponseCode code(5);
  EXPECT_EQ(code.getValue(), 5);
  EXPECT_EQ(code.getKind(), ddrcTUndefined);
  EXPECT_EQ(Text(code.getDescription()), "");
  EXPECT_EQ(Text(code.getHelp()), "");
  EXPECT_EQ(CDDResponseCode().getValue(), 0);
}

TEST(CDDResponseCodeTest, BinaryFormIsValueKindDescriptionHelp) {
  // The kind is stored as its number, 3 for ddrcTDATA_ENTRY_ERROR, so renumbering the enum would
  // change the meaning of codes already stored.
  const CDDResponseCode code = Code(5, ddrcTDATA_ENTRY_ERROR, "ab", "");
  const std::string expected =
      Int32Bytes(0x29) + Int32Bytes(1) + Int32Bytes(5) + Int32Bytes(3) + StrBytes("ab") + StrBytes("");
  EXPECT_EQ(SerializeToBytes(code), expected);

  CDDResponseCode back;
  DeserializeFromBytes(expected, back);
  EXPECT_TRUE(back == code);
}

TEST(CDDResponseCodeTest, NewerVersionIsRefused) {
  // Everything but version 2 matches the valid layout, so the refusal can come from nothing else.
  const std::string bytes =
      Int32Bytes(0x29) + Int32Bytes(2) + Int32Bytes(5) + Int32Bytes(3) + StrBytes("") + StrBytes("");
  CDDResponseCode code;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, code); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_VERSION);
}

TEST(CDDResponseCodeTest, TextFormByLevel) {
  const CDDResponseCode code = Code(7, ddrcTMODE_ERROR, "Mode", "Help me");
  EXPECT_EQ(Text(code.ToString(0)), "");
  EXPECT_EQ(Text(code.ToString(1)), "RESPONSE_CODE{}");
  EXPECT_EQ(Text(code.ToString(2)), "RESPONSE_CODE{Value:7, Description:Mode, Help:Help me, Kind:4}");
}

TEST(CDDResponseCodeTest, XmlForm) {
  struct Case {
    CDDResponseCode code;
    const char* xml;
  };
  // Help is trimmed before the check for empty, so three spaces drop the attribute and "  see
  // manual " comes out as "see manual". Kind 9 lies beyond the known words and is written like an
  // undefined kind.
  const Case cases[] = {
      {CDDResponseCode(5), "<RESPONSE_CODE INTNUMBER = \"5\" RESPONSE_CODE_TYPE =  DESCRIPTION = \"\"/>"},
      {Code(1, ddrcTSUCCESS, "ok", "   "),
       "<RESPONSE_CODE INTNUMBER = \"1\" RESPONSE_CODE_TYPE = \"SUCCESS\" DESCRIPTION = \"ok\"/>"},
      {Code(2, ddrcTPROCESS_ERROR, "bad", "  see manual "),
       "<RESPONSE_CODE INTNUMBER = \"2\" RESPONSE_CODE_TYPE = \"PROCESS_ERROR\" DESCRIPTION = \"bad\" HELP = \"see "
       "manual\"/>"},
      {Code(3, ddrcTMISC_ERROR, "a<b & \"c\""),
       "<RESPONSE_CODE INTNUMBER = \"3\" RESPONSE_CODE_TYPE = \"MISC_ERROR\" DESCRIPTION = \"a&#60;b &#38; "
       "&#34;c&#34;\"/>"},
      {Code(4, static_cast<enumDDResponseCodeType>(9), "x"),
       "<RESPONSE_CODE INTNUMBER = \"4\" RESPONSE_CODE_TYPE =  DESCRIPTION = \"x\"/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Xml(c.code), c.xml);
  }
  // The position in this array is the enum value, so entry 4 belongs to ddrcTMODE_ERROR. The loop
  // runs up to and including ddrcTMax; a new kind needs its word here as well, or the loop reads
  // past the seven entries.
  const char* words[] = {"SUCCESS",    "DATA_ENTRY_WARNING", "MISC_WARNING", "DATA_ENTRY_ERROR",
                         "MODE_ERROR", "PROCESS_ERROR",      "MISC_ERROR"};
  for (int32_t kind = 0; kind <= ddrcTMax; ++kind) {
    EXPECT_STREQ(CDDResponseCode::KindWord(static_cast<enumDDResponseCodeType>(kind)), words[kind]);
  }
}

TEST(CDDResponseCodeTest, EqualityLooksAtEveryField) {
  const CDDResponseCode base = Code(3, ddrcTMODE_ERROR, "d", "h");
  // Each entry differs from base in one field, in the order value, kind, description, help, so a
  // field left out of the comparison shows up as one failing entry. A new field needs an entry of
  // its own.
  const CDDResponseCode differing[] = {Code(4, ddrcTMODE_ERROR, "d", "h"), Code(3, ddrcTMISC_ERROR, "d", "h"),
                                       Code(3, ddrcTMODE_ERROR, "x", "h"), Code(3, ddrcTMODE_ERROR, "d", "x")};
  EXPECT_TRUE(base == Code(3, ddrcTMODE_ERROR, "d", "h"));
  for (const CDDResponseCode& other : differing) {
    EXPECT_FALSE(base == other) << Text(other.ToString(2));
  }
}

TEST(CDDResponseCodeTest, CopyAndAssignmentTakeEveryField) {
  const CDDResponseCode source = Code(9, ddrcTDATA_ENTRY_WARNING, "d", "h");
  CDDResponseCode assigned;
  assigned = source;
  EXPECT_TRUE(assigned == source);
  EXPECT_TRUE(CDDResponseCode(source) == source);
  // The reference makes the next line a self-assignment. An operator that cleared its own texts
  // before copying would leave them empty.
  CDDResponseCode& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned == source);
}

TEST(CDDResponseCodeTest, FromStringIsRefused) {
  CDDResponseCode code;
  const ECommonException e = CatchModelError([&] { code.FromString("x"); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
  EXPECT_EQ(Text(e.getErrorSource()), "CDDResponseCode.FromString");
  EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
}

// ---- CDDResponseCodeSet -------------------------------------------------------------------------

TEST(CDDResponseCodeSetTest, WritesAndListsCodesInAscendingKeyOrder) {
  // Added as 7, 2 but written as 2, 7, so the order of the Add calls leaves no trace in the bytes.
  // A key precedes each element, although the code itself already contains its value.
  CDDResponseCodeSet set;
  set.Add(Code(7, ddrcTMISC_ERROR));
  set.Add(Code(2, ddrcTSUCCESS));
  const std::string expected = Int32Bytes(0x203) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(2) +
                               SerializeToBytes(Code(2, ddrcTSUCCESS)) + Int32Bytes(7) +
                               SerializeToBytes(Code(7, ddrcTMISC_ERROR));
  EXPECT_EQ(SerializeToBytes(set), expected);
  EXPECT_EQ(Xml(set),
            "<RESPONSE_CODES>" + Xml(Code(2, ddrcTSUCCESS)) + Xml(Code(7, ddrcTMISC_ERROR)) + "</RESPONSE_CODES>");

  CDDResponseCodeSet back;
  back.Add(Code(99, ddrcTSUCCESS));  // reading replaces what the set held
  DeserializeFromBytes(expected, back);
  EXPECT_EQ(back.getCount(), 2);
  EXPECT_TRUE(back == set);
  EXPECT_EQ(Text(set.ToString(1)), "SET{Count:2}");
}

TEST(CDDResponseCodeSetTest, DuplicateKeyIsRefusedAndSetUnchanged) {
  CDDResponseCodeSet set;
  set.Add(Code(3, ddrcTSUCCESS, "first"));
  // Add refuses a value that is in use and keeps the first code, while Insert further down
  // replaces it. Which one to call depends on whether an overwrite is meant.
  const ECommonException e = CatchModelError([&] { set.Add(Code(3, ddrcTMISC_ERROR, "second")); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  EXPECT_EQ(Text(e.getErrorSource()), "DDCommonSet.Add");
  EXPECT_EQ(Text(e.getErrorDescription()), "Set Required unique key value!");
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_EQ(Text(set.getItem(3)->getDescription()), "first");

  set.Insert(Code(3, ddrcTMISC_ERROR, "second"));
  EXPECT_EQ(Text(set.getItem(3)->getDescription()), "second");
}

TEST(CDDResponseCodeSetTest, DamagedStreamsAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t number;
    const char* description;
  };
  const std::string code3 = SerializeToBytes(Code(3, ddrcTSUCCESS));
  // The first row swaps the element's signature 0x29 for 0x26. A repeated key is reported as an
  // invalid argument with the text known from Add, not as a stream error. A count of 1000000 with
  // one code behind it and a count of -1 both end in the signature error.
  const Case cases[] = {
      {"wrong element signature",
       Int32Bytes(0x203) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(0x26) + code3.substr(4),
       DD_E_SERIALIZE_SIGNATURE, "CDDCommonSet::Read(istream& stream)"},
      {"key twice", Int32Bytes(0x203) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(3) + code3 + Int32Bytes(3) + code3,
       DD_E_INVALIDARG, "Set Required unique key value!"},
      {"count beyond the stream", Int32Bytes(0x203) + Int32Bytes(1) + Int32Bytes(1000000) + Int32Bytes(3) + code3,
       DD_E_SERIALIZE_SIGNATURE, nullptr},
      {"negative count", Int32Bytes(0x203) + Int32Bytes(1) + Int32Bytes(-1), DD_E_SERIALIZE_SIGNATURE, nullptr},
  };
  for (const Case& c : cases) {
    CDDResponseCodeSet set;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(c.bytes, set); });
    EXPECT_EQ(e.getErrorNumber(), c.number) << c.name;
    if (c.description != nullptr) {
      EXPECT_EQ(Text(e.getErrorDescription()), c.description) << c.name;
    }
  }
}

TEST(CDDResponseCodeSetTest, EqualityIgnoresKeys) {
  CDDResponseCodeSet a;
  CDDResponseCodeSet b;
  a.Add(Code(1, ddrcTSUCCESS));
  // Stored under key 50 although the code's value is 1, which the two-argument Add permits. Since
  // keys are written to the stream, two sets that compare equal can still have different bytes.
  b.Add(50, Code(1, ddrcTSUCCESS));
  EXPECT_TRUE(a == b);
  b.Add(Code(2, ddrcTSUCCESS));
  EXPECT_FALSE(a == b);
}

// ---- CDDResponseCodes ---------------------------------------------------------------------------

TEST(CDDResponseCodesTest, AddAndFindCodes) {
  CDDResponseCodes codes(CDDDefinition(10, "rc", i_ddoKResponseCodesDef));
  codes.AddResponseCode(Code(3, ddrcTSUCCESS, "first"));
  const ECommonException e = CatchModelError([&] { codes.AddResponseCode(Code(3, ddrcTMISC_ERROR, "second")); });
  EXPECT_EQ(Text(e.getErrorDescription()), "Set Required unique key value!");
  ASSERT_NE(codes.getResponseCode(3), nullptr);
  EXPECT_EQ(Text(codes.getResponseCode(3)->getDescription()), "first");
  EXPECT_EQ(codes.getResponseCode(4), nullptr);
  EXPECT_EQ(codes.getCount(), 1);
  EXPECT_EQ(codes.CastToResponseCodes(), &codes);
  // The cast depends on the definition, not on the C++ class: this object is a CDDResponseCodes
  // and still yields null. Unlike a record, it gets no definition by default, so one must be given
  // before the cast can work.
  EXPECT_EQ(CDDResponseCodes().CastToResponseCodes(), nullptr);  // no definition
}

TEST(CDDResponseCodesTest, EqualityComparesSetsOnly) {
  ResponseCodesProbe a(CDDDefinition(1, "a", i_ddoKResponseCodesDef));
  ResponseCodesProbe b(CDDDefinition(2, "b", i_ddoKResponseCodesDef));
  a.AddResponseCode(Code(1, ddrcTSUCCESS));
  b.AddResponseCode(Code(1, ddrcTSUCCESS));
  // Ids and names of the two definitions differ, 1 against 2, yet both comparisons report equality
  // because the codes are the same.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.CompareTo(b));

  // Same id and same code as a, but a definition of another kind. That difference is enough for
  // CompareTo to return false.
  ResponseCodesProbe command(CDDDefinition(1, "cmd", i_ddoKCommandDef));
  command.AddResponseCode(Code(1, ddrcTSUCCESS));
  EXPECT_FALSE(a.CompareTo(command));
  b.AddResponseCode(Code(2, ddrcTSUCCESS));
  EXPECT_FALSE(a == b);
}

TEST(CDDResponseCodesTest, AssignmentKeepsTargetChangeLevelsAndFlag) {
  CDDResponseCodes source(CDDDefinition(1, "src", i_ddoKResponseCodesDef));
  source.AddResponseCode(Code(8, ddrcTMODE_ERROR));
  source.putChangeLevel(5);
  source.putAttributesAvailable(true);
  CDDResponseCodes target;
  // Assignment takes the definition and the codes but leaves target at level 2 with the flag off.
  // The copy constructor further down has no earlier state to keep and takes level 5 and the flag
  // as well.
  target.putChangeLevel(2);
  target = source;
  EXPECT_EQ(target.getChangeLevel(), 2);
  EXPECT_FALSE(target.getAttributesAvailable());
  EXPECT_EQ(Text(target.getcDefinition()->getName()), "src");
  EXPECT_TRUE(target == source);

  const CDDResponseCodes copy(source);
  EXPECT_EQ(copy.getChangeLevel(), 5);
  EXPECT_TRUE(copy.getAttributesAvailable());
}

TEST(CDDResponseCodesTest, RoundTripThroughObjectPointerAndAbsentSet) {
  auto* codes = new CDDResponseCodes(CDDDefinition(12, "rc12", i_ddoKResponseCodesDef));
  codes->AddResponseCode(Code(4, ddrcTPROCESS_ERROR, "p"));
  const CDDObjectPtr original(codes);
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(original), back);
  ASSERT_NE(back.getPtr(), nullptr);
  ASSERT_NE(back.getPtr()->CastToResponseCodes(), nullptr);
  EXPECT_TRUE(*back.getPtr() == *codes);

  CDDResponseCodes empty(CDDDefinition(13, "rc13", i_ddoKResponseCodesDef));
  empty.setResponseCodeSet(nullptr);
  const std::string bytes = SerializeToBytes(empty);
  // 0x1203 is the set's signature 0x203 plus 0x1000 and stands for an absent set. It is the last
  // thing written, so the test can check the final four bytes here and swap them further down.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), Int32Bytes(0x1203));
  CDDResponseCodes read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcResponseCodeSet(), nullptr);
  // Count, lookup and text all cope with an absent set, giving 0, null and an empty text, so a
  // caller needs no null check on the set before using them.
  EXPECT_EQ(read.getCount(), 0);
  EXPECT_EQ(read.getResponseCode(1), nullptr);
  EXPECT_EQ(Text(read.ToString(2)), "");

  // 0x204 is neither the set's signature 0x203 nor its absence marker 0x1203, so the reader cannot
  // tell what follows and stops.
  std::string damaged = bytes.substr(0, bytes.size() - 4) + Int32Bytes(0x204);
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(damaged, read); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
}

TEST(CDDResponseCodesTest, TextAndXmlAreThoseOfTheSet) {
  CDDResponseCodes codes;
  codes.AddResponseCode(Code(1, ddrcTSUCCESS));
  EXPECT_EQ(Text(codes.ToString(1)), "SET{Count:1}");
  EXPECT_EQ(Xml(codes), Xml(*codes.getcResponseCodeSet()));
  // CDDResponseCode and the specifier raise an error from FromString; this class returns normally
  // and keeps its codes, so a caller gets no sign that the text was not used.
  codes.FromString("anything");  // accepted and ignored
  EXPECT_EQ(codes.getCount(), 1);
}

TEST(CDDResponseCodesTest, SetWithHeldPointerChangesNothing) {
  CDDResponseCodes codes;
  codes.AddResponseCode(Code(1, ddrcTSUCCESS));
  CDDResponseCodeSet* held = codes.getResponseCodeSet();
  // Passing the held set back must not free it. Deleting the old set before storing the new
  // pointer would leave codes with a deleted object.
  codes.setResponseCodeSet(held);
  ASSERT_EQ(codes.getResponseCodeSet(), held);
  EXPECT_EQ(held->getCount(), 1);  // still alive (ASan would report a freed set)
}

// ---- CDDResponseCodeSpecifier -------------------------------------------------------------------

TEST(CDDResponseCodeSpecifierTest, RoundTripOfEveryKind) {
  CDDResponseCodeSet set;
  set.Add(Code(6, ddrcTMISC_WARNING, "w"));
  CDDResponseCodeSpecifier embedded;
  // putResponseCodeSet and putDefinition also set the kind, to 0 for embedded and 1 for reference,
  // so no putKind call is needed. With neither call the kind is -1.
  embedded.putResponseCodeSet(set);
  CDDResponseCodeSpecifier reference;
  reference.putDefinition(CDDDefinition(77, "rc77", i_ddoKResponseCodesDef));
  const CDDResponseCodeSpecifier undefined;

  struct Case {
    const CDDResponseCodeSpecifier* specifier;
    std::string bytes;
  };
  // Behind signature 0x54 and version 1 stands the kind, which tells the reader what comes next:
  // nothing after -1, a set after 0, a definition after 1.
  const Case cases[] = {
      {&undefined, Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(-1)},
      {&embedded, Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(0) + SerializeToBytes(set)},
      {&reference, Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(1) +
                       SerializeToBytes(CDDDefinition(77, "rc77", i_ddoKResponseCodesDef))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerializeToBytes(*c.specifier), c.bytes);
    CDDResponseCodeSpecifier back;
    back.putKind(ddrcsTEmbedded);  // reading replaces what was held
    DeserializeFromBytes(c.bytes, back);
    EXPECT_TRUE(back == *c.specifier) << Text(c.specifier->ToString(3));
    EXPECT_EQ(back.getcDefinition() != nullptr, c.specifier->getKind() == ddrcsTReference);
    EXPECT_EQ(back.getcResponseCodeSet() != nullptr, c.specifier->getKind() == ddrcsTEmbedded);
  }
}

TEST(CDDResponseCodeSpecifierTest, WrongEmbeddedSignatureIsRefused) {
  // Kind 0 demands the set's signature and kind 1 that of a definition, so 0x203 is wrong in the
  // second row. The last row holds the absence marker 0x1203, which CDDResponseCodes accepts in
  // place of its set but the specifier refuses.
  const std::string cases[] = {
      Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(7),
      Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x203),
      Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0x1203),
  };
  for (const std::string& bytes : cases) {
    CDDResponseCodeSpecifier specifier;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, specifier); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
    EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
  }
}

TEST(CDDResponseCodeSpecifierTest, KindChangesKeepAtMostOneSubObject) {
  CDDResponseCodeSpecifier specifier;
  // putKind creates a default object for the new kind and drops the other one, so pointers taken
  // from the getters before a change of kind must not be used afterwards.
  specifier.putKind(ddrcsTEmbedded);
  EXPECT_NE(specifier.getResponseCodeSet(), nullptr);
  EXPECT_EQ(specifier.getDefinition(), nullptr);

  specifier.putKind(ddrcsTReference);
  EXPECT_EQ(specifier.getResponseCodeSet(), nullptr);
  ASSERT_NE(specifier.getDefinition(), nullptr);
  EXPECT_TRUE(*specifier.getDefinition() == CDDDefinition());

  // The setters work the other way round: the object handed over decides the kind, and whatever
  // the specifier held of the other kind goes away.
  specifier.setResponseCodeSet(new CDDResponseCodeSet());
  EXPECT_EQ(specifier.getKind(), ddrcsTEmbedded);
  EXPECT_EQ(specifier.getDefinition(), nullptr);

  specifier.setDefinition(new CDDDefinition(3, "d", i_ddoKResponseCodesDef));
  EXPECT_EQ(specifier.getKind(), ddrcsTReference);
  EXPECT_EQ(specifier.getResponseCodeSet(), nullptr);

  specifier.putKind(static_cast<enumDDResponseCodeSpecifierType>(5));
  EXPECT_EQ(specifier.getDefinition(), nullptr);
  EXPECT_EQ(specifier.getResponseCodeSet(), nullptr);
}

TEST(CDDResponseCodeSpecifierTest, SetWithHeldPointerChangesNothing) {
  CDDResponseCodeSpecifier specifier;
  specifier.putKind(ddrcsTEmbedded);
  specifier.getResponseCodeSet()->Add(Code(1, ddrcTSUCCESS));
  CDDResponseCodeSet* set = specifier.getResponseCodeSet();
  // Both setters need the check for their own pointer. Reading the count here and the definition's
  // name below shows that the held object kept its content and was not replaced by a fresh one.
  specifier.setResponseCodeSet(set);
  ASSERT_EQ(specifier.getResponseCodeSet(), set);
  EXPECT_EQ(set->getCount(), 1);

  specifier.putKind(ddrcsTReference);
  CDDDefinition* definition = specifier.getDefinition();
  specifier.setDefinition(definition);
  ASSERT_EQ(specifier.getDefinition(), definition);
  EXPECT_EQ(specifier.getKind(), ddrcsTReference);
  EXPECT_EQ(Text(definition->getName()), "unknown");
}

TEST(CDDResponseCodeSpecifierTest, KindWithoutItsSubObjectStillWritesReadableBytes) {
  CDDResponseCodeSpecifier embedded;
  // Leaves kind 0 without a set. The writer still has to put something behind the kind that the
  // reader accepts, and that cannot be the marker 0x1203, which is refused there.
  embedded.setResponseCodeSet(nullptr);
  CDDResponseCodeSpecifier reference;
  reference.setDefinition(nullptr);
  for (const CDDResponseCodeSpecifier* specifier : {&embedded, &reference}) {
    CDDResponseCodeSpecifier back;
    DeserializeFromBytes(SerializeToBytes(*specifier), back);
    EXPECT_EQ(back.getKind(), specifier->getKind());
  }
  EXPECT_EQ(Text(embedded.ToString(2)), "RESPONSE_CODE_SPECIFIER{Kind:0}");
  EXPECT_EQ(Xml(reference), "<RESPONSE_CODE_SPECIFIER Kind = \"1\" RESPONSE_CODE_TYPE = />");
}

TEST(CDDResponseCodeSpecifierTest, TextAndXmlForms) {
  CDDResponseCodeSpecifier embedded;
  embedded.putKind(ddrcsTEmbedded);
  embedded.getResponseCodeSet()->Add(Code(1, ddrcTSUCCESS));
  CDDResponseCodeSpecifier reference;
  reference.putDefinition(CDDDefinition(4, "codes", i_ddoKResponseCodesDef));

  EXPECT_EQ(Text(embedded.ToString(0)), "");
  EXPECT_EQ(Text(embedded.ToString(1)), "RESPONSE_CODE_SPECIFIER{Kind:0}");
  // The set is printed one level lower than the specifier, so level 2 shows SET{Count:1} and level
  // 1 shows the kind alone. In the reference text below, 18 is the number of
  // i_ddoKResponseCodesDef.
  EXPECT_EQ(Text(embedded.ToString(2)), "RESPONSE_CODE_SPECIFIER{Kind:0, ResponseCodes:SET{Count:1}}");
  EXPECT_EQ(Text(reference.ToString(3)), "RESPONSE_CODE_SPECIFIER{Kind:1, Definition:DEFINITION{Name:codes, Kind:18}}");

  EXPECT_EQ(Xml(embedded), "<RESPONSE_CODE_SPECIFIER Kind = \"0\" RESPONSE_CODE_TYPE = " +
                               Xml(*embedded.getcResponseCodeSet()) + "/>");
  EXPECT_EQ(Xml(reference),
            "<RESPONSE_CODE_SPECIFIER Kind = \"1\" RESPONSE_CODE_TYPE = " + Xml(*reference.getcDefinition()) + "/>");
  EXPECT_EQ(Xml(CDDResponseCodeSpecifier()), "<RESPONSE_CODE_SPECIFIER Kind = \"-1\" RESPONSE_CODE_TYPE = />");
}

TEST(CDDResponseCodeSpecifierTest, CopyAssignmentAndEquality) {
  CDDResponseCodeSpecifier embedded;
  embedded.putKind(ddrcsTEmbedded);
  embedded.getResponseCodeSet()->Add(Code(1, ddrcTSUCCESS));
  CDDResponseCodeSpecifier reference;
  reference.putDefinition(CDDDefinition(4, "codes", i_ddoKResponseCodesDef));

  CDDResponseCodeSpecifier target(reference);
  EXPECT_TRUE(target == reference);
  // Goes from reference to embedded, so the definition has to go and the set has to be copied.
  // Because it is a copy, adding code 2 to target leaves embedded with one code.
  target = embedded;
  EXPECT_TRUE(target == embedded);
  EXPECT_EQ(target.getcDefinition(), nullptr);
  EXPECT_NE(target.getcResponseCodeSet(), embedded.getcResponseCodeSet());
  target.getResponseCodeSet()->Add(Code(2, ddrcTSUCCESS));
  EXPECT_FALSE(target == embedded);
  EXPECT_EQ(embedded.getcResponseCodeSet()->getCount(), 1);
  // Self-assignment while a set is held: an operator that released its set before copying would
  // lose both codes.
  target = target;
  EXPECT_EQ(target.getcResponseCodeSet()->getCount(), 2);

  const ECommonException e = CatchModelError([&] { target.FromString(""); });
  EXPECT_EQ(Text(e.getErrorSource()), "CDDResponseCodeSpecifier.FromString");
}

TEST(CDDResponseCodeSelfCheckTest, SelfChecksPass) {
  // The three self-checks write to one stream, so a single search for "Error." covers their
  // output. It is a second check beside the returned flags. The XML document is looked for in the
  // folder that was passed to CDDResponseCodes::TestObject.
  std::ostringstream out;
  EXPECT_TRUE(CDDResponseCode::TestObject(out));
  EXPECT_TRUE(CDDResponseCodes::TestObject(out, CStrPP(TestFolder().c_str())));
  EXPECT_TRUE(CDDResponseCodeSpecifier::TestObject(out));
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TestFolder()) / "rescodes_test_xml.xml"));
}
