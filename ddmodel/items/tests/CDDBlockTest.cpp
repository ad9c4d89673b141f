/*
 * Checks blocks, slots, indexes and connections: their defaults, binary, text and XML forms,
 * copying, equality, ownership of held parts and errors. Small builders make fresh objects for
 * each test, so a test may change its object without affecting another. Expected bytes are put
 * together by hand from integers, strings and serialized parts, and the same objects are then
 * round-tripped, because a mistake shared by writing and reading would survive a round trip alone.
 * Many tests run a table of cases, with SCOPED_TRACE naming the failing row.
 */
#include "ddmodel/items/CDDBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/tests/ItemTestCommon.h"

namespace {

constexpr uint32_t kWrongKind = 0x80070008u;

// Serializes through CStrPP itself, so the expected bytes follow the string's own format instead
// of repeating it here. The length comes from pcount(), since the bytes may contain zeros.
std::string StrBytes(const char* text) {
  CDDOMemoryStream stream(64, 64);
  CStrPP(text).Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

// An unset and an empty KV_TEST_OUTPUT_DIR both fall back to the system's temporary folder.
// Creating a folder that already exists is not an error, so repeated runs work.
std::string TestFolder() {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  auto folder = (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "block_test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The kind must be i_ddoKBlockDef: casting to a block and CompareTo both reject a block whose
// definition has another kind.
CDDDefinition BlockDef(int32_t id = 100, const char* name = "physical_block") {
  return CDDDefinition(id, name, i_ddoKBlockDef);
}

// The constructor leaves the type undefined and the number -1; both are set here because ToXML
// refuses a block without a known type.
CDDBlock PBBlock(enumDDBlockType type, int32_t number, const CDDDefinition& definition = BlockDef()) {
  CDDBlock block(definition, i_ddbKPB);
  block.putType(type);
  block.putNumber(number);
  return block;
}

// Gives the parameter a name as well as an item, so tests can recognise it after a round trip by
// its name.
CDDParameter Parameter(const char* name) {
  CDDParameter parameter;
  parameter.putName(name);
  parameter.putItem(CDDDefinition(40, "param_item", i_ddoKVariableDef));
  return parameter;
}

// FF block with label, help, one characteristic, one parameter, one item, and no parameter lists.
CDDBlock FFBlock() {
  // Definition id, type, number and list entries all differ from those of the PB builder, so
  // leftovers of one kind show when a block is assigned over the other.
  CDDBlock block(BlockDef(101, "ff_block"), i_ddbKFF);
  block.putType(i_ddbTFunction);
  block.putNumber(3);
  block.putLabel("Label");
  block.putHelp("Help");
  // The put functions copy, so the local lists may go out of scope when the block is returned.
  CDDDefinitionList characteristics;
  characteristics.Add(CDDDefinition(7, "characteristics", i_ddoKRecordDef));
  block.putCharacteristics(characteristics);
  CDDParameterList parameters;
  parameters.Add(Parameter("p1"));
  block.putParameters(parameters);
  CDDDefinitionList items;
  items.Add(CDDDefinition(8, "value", i_ddoKVariableDef));
  block.putItemList(items);
  return block;
}

// The bytes of the CDDObject part of an item: signature, version, definition, flag byte 0.
std::string ItemHead(int32_t signature, const CDDDefinition& definition) {
  // For a block the result starts with 0x13 and 1 as int32 values, followed by the serialized
  // definition and the flag byte; the fields of the class come straight after.
  return Int32Bytes(signature) + Int32Bytes(1) + SerializeToBytes(definition) + Bytes({0});
}

// Needs a default-constructible T. The object read into is new, so a field that is not transferred
// keeps its default and usually shows up in a later comparison.
template <class T>
T RoundTrip(const T& object) {
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

// Exposes the protected comparison of the item classes.
struct BlockProbe : CDDBlock {
  using CDDBlock::CDDBlock;
  using CDDBlock::CompareTo;
};

}  // namespace

// ---- CDDBlock: construction -----------------------------------------------------------------------

TEST(CDDBlockTest, ConstructorsGiveTheirDefaults) {
  const CDDBlock byDefault;
  // ASSERT rather than EXPECT, because the next lines dereference the pointer.
  ASSERT_NE(byDefault.getcDefinition(), nullptr);
  EXPECT_EQ(byDefault.getcDefinition()->getKind(), i_ddoKBlockDef);
  EXPECT_EQ(byDefault.getcDefinition()->getID(), -1);
  EXPECT_EQ(Text(byDefault.getcDefinition()->getName()), "unknown");

  struct Case {
    const char* name;
    CDDBlock block;
    enumDDBlockKind kind;
    int32_t number;
  };
  // The number differs by constructor: 0 for a default block, -1 as soon as a kind is given.
  const Case cases[] = {
      {"default", CDDBlock(), i_ddbKUndefined, 0},
      {"PB", CDDBlock(BlockDef(), i_ddbKPB), i_ddbKPB, -1},
      {"FF", CDDBlock(BlockDef(), i_ddbKFF), i_ddbKFF, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.block.getBlockKind(), c.kind);
    EXPECT_EQ(c.block.getType(), i_ddbTUndefined);
    EXPECT_EQ(c.block.getNumber(), c.number);
    EXPECT_EQ(Text(c.block.getLabel()), "");
    EXPECT_EQ(Text(c.block.getHelp()), "");
    // The lists are absent after construction even for an FF block; putBlockKind is what creates
    // empty ones.
    EXPECT_EQ(c.block.getcCharacteristics(), nullptr);
    EXPECT_EQ(c.block.getcParameters(), nullptr);
    EXPECT_EQ(c.block.getcItemList(), nullptr);
    EXPECT_EQ(c.block.getcParameterLists(), nullptr);
  }
}

TEST(CDDBlockTest, PutBlockKindGivesFFFourEmptyListsAndPBNone) {
  CDDBlock block = FFBlock();
  // The block is FF already, yet setting the same kind again is not a no-op: the three filled
  // lists drop from one entry to none, and the absent parameter lists become an empty list.
  block.putBlockKind(i_ddbKFF);
  ASSERT_NE(block.getcCharacteristics(), nullptr);
  ASSERT_NE(block.getcParameters(), nullptr);
  ASSERT_NE(block.getcItemList(), nullptr);
  ASSERT_NE(block.getcParameterLists(), nullptr);
  EXPECT_EQ(block.getcCharacteristics()->getCount(), 0);
  EXPECT_EQ(block.getcParameters()->getCount(), 0);
  EXPECT_EQ(block.getcItemList()->getCount(), 0);

  // Changing to PB releases the lists instead of emptying them, so pointers fetched before this
  // call must not be used after it.
  block.putBlockKind(i_ddbKPB);
  EXPECT_EQ(block.getBlockKind(), i_ddbKPB);
  EXPECT_EQ(block.getcCharacteristics(), nullptr);
  EXPECT_EQ(block.getcParameters(), nullptr);
  EXPECT_EQ(block.getcItemList(), nullptr);
  EXPECT_EQ(block.getcParameterLists(), nullptr);
}

TEST(CDDBlockTest, PutBlockKindUndefinedThrowsAndLeavesTheBlockAlone) {
  CDDBlock block = FFBlock();
  const ECommonException e = CatchModelError([&] { block.putBlockKind(i_ddbKUndefined); });
  EXPECT_EQ(e.getErrorNumber(), kWrongKind);
  EXPECT_EQ(Text(e.getErrorDescription()), "The Object has the wrong kind for that action!");
  EXPECT_EQ(block.getBlockKind(), i_ddbKFF);
  // Comparing with a newly built block shows that the kind is checked before any list is cleared.
  EXPECT_TRUE(block == FFBlock());
}

// ---- CDDBlock: binary form ------------------------------------------------------------------------

TEST(CDDBlockTest, PBBlockBinaryFormIsKindNumberType) {
  const CDDBlock block = PBBlock(i_ddbTPhysical, 1);
  // After the head come kind 0, number 1 and type 0. The order is kind, number, type, and the
  // differing number 1 makes a misplaced field visible.
  const std::string expected = ItemHead(0x13, BlockDef()) + Int32Bytes(0) + Int32Bytes(1) + Int32Bytes(0);
  EXPECT_EQ(SerializeToBytes(block), expected);
  EXPECT_TRUE(RoundTrip(block) == block);
}

TEST(CDDBlockTest, FFBlockBinaryFormHoldsLabelHelpAndListsOrTheirMarkers) {
  const CDDBlock block = FFBlock();
  // Kind 1, number 3 and type 2 come first, then label, help and the lists in fixed order. The
  // absent parameter lists are written as the marker 0x1101, so the reader still finds something
  // in each list's place.
  const std::string expected =
      ItemHead(0x13, BlockDef(101, "ff_block")) + Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(2) + StrBytes("Label") +
      StrBytes("Help") + SerializeToBytes(*block.getcCharacteristics()) + SerializeToBytes(*block.getcParameters()) +
      SerializeToBytes(*block.getcItemList()) + Int32Bytes(0x1101);
  EXPECT_EQ(SerializeToBytes(block), expected);

  const CDDBlock back = RoundTrip(block);
  EXPECT_TRUE(back == block);
  // Absent must come back as null, not as an empty list, since the two compare as different.
  EXPECT_EQ(back.getcParameterLists(), nullptr);
  ASSERT_NE(back.getcParameters(), nullptr);
  EXPECT_EQ(Text(back.getcParameters()->getcItem(0)->getName()), "p1");
}

TEST(CDDBlockTest, BlockOfUndefinedKindIsAnEmptyBlock) {
  // A default block copies, compares, writes, reads and shows without an error.
  const CDDBlock block;
  const std::string bytes = SerializeToBytes(block);
  // An undefined kind is written as -1 and ends the record: neither number nor type follows.
  EXPECT_EQ(bytes, ItemHead(0x13, *block.getcDefinition()) + Int32Bytes(-1));

  const CDDBlock copy(block);
  EXPECT_TRUE(copy == block);
  // Starts from a filled FF block so that lists wrongly kept by the assignment would be noticed.
  CDDBlock assigned = FFBlock();
  assigned = block;
  EXPECT_EQ(assigned.getBlockKind(), i_ddbKUndefined);
  EXPECT_EQ(assigned.getcCharacteristics(), nullptr);
  EXPECT_TRUE(assigned == block);

  // Reading also goes into a filled block: the kind -1 has to clear what the object held before.
  CDDBlock read = FFBlock();
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getBlockKind(), i_ddbKUndefined);
  EXPECT_EQ(read.getcItemList(), nullptr);
  EXPECT_TRUE(read == block);

  EXPECT_EQ(Text(block.ToString(1)), "BLOCK{Kind:-1}");
  // An undefined kind gives an empty element, while a PB or FF block of undefined type makes ToXML
  // throw.
  EXPECT_EQ(Xml(block), "<BLOCK></BLOCK>");
}

TEST(CDDBlockTest, ReadingABadStreamFailsWithTheReadErrors) {
  // A valid FF block up to and including the help, so whatever is appended is read as the start of
  // the first list.
  const std::string head =
      ItemHead(0x13, BlockDef()) + Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(2) + StrBytes("L") + StrBytes("H");
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t number;
    const char* description;  // null: not checked
  };
  // The rows cover a signature that is neither the expected list nor its marker, version 2 where 1
  // is current, a stream cut three bytes short, and a length of 0x7FFFFFFF with no text behind it.
  // The version has its own error number; the other three, the huge length included, must end in
  // the general read error.
  const Case cases[] = {
      {"unexpected list signature", head + Int32Bytes(0x102), 0x80005000u, "Deserialize_Object"},
      {"newer version", Int32Bytes(0x13) + Int32Bytes(2) + Int32Bytes(0x1007) + Bytes({0}) + Int32Bytes(0), 0x80005001u,
       ""},
      {"stream ends in the fields", head.substr(0, head.size() - 3), 0x80005000u, nullptr},
      {"huge label length",
       ItemHead(0x13, BlockDef()) + Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(2) + Int32Bytes(0x7FFFFFFF), 0x80005000u,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDBlock block;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(c.bytes, block); });
    EXPECT_EQ(e.getErrorNumber(), c.number);
    EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
    // Rows with a null description check the number and source only.
    if (c.description != nullptr) {
      EXPECT_EQ(Text(e.getErrorDescription()), c.description);
    }
  }
}

TEST(CDDBlockTest, ObjectPointerReadsBlocksAndConnectionsBySignature) {
  CDDBlock* block = new CDDBlock(FFBlock());
  CDDConnection* connection = new CDDConnection(CDDDefinition(9, "conn", i_ddoKConnectionDef));
  // The casts give both pointers the common base type that the initializer list needs.
  for (CDDObject* item : {static_cast<CDDObject*>(block), static_cast<CDDObject*>(connection)}) {
    const CDDObjectPtr original(item);
    // Starts empty, so the class to create can come only from the bytes: signature 0x13 leads to a
    // block and 0x11 to a connection.
    CDDObjectPtr back;
    DeserializeFromBytes(SerializeToBytes(original), back);
    ASSERT_NE(back.getPtr(), nullptr);
    EXPECT_EQ(back.getPtr()->getClassType(), item->getClassType());
    // Compares through the base class, so the virtual CompareTo of the actual class does the work.
    EXPECT_TRUE(*back.getPtr() == *item);
  }
}

// ---- CDDBlock: text and XML forms -----------------------------------------------------------------

TEST(CDDBlockTest, TextFormsByKindAndLevel) {
  const CDDBlock ff = FFBlock();
  // Left without the closing brace of the whole text, because the list parts are added before it
  // from level 1 on.
  const std::string ffHead = "BLOCK_FF{Label:Label, Number:3}, Type:2, Help:Help";
  struct Case {
    const char* name;
    CDDBlock block;
    int32_t level;
    std::string expected;
  };
  // A PB block prints the same text at level 0 as at level 1. An FF block passes level - 1 to its
  // lists: at level 1 only their headings appear, at level 2 each list is expected as its own
  // ToString(1). Parameter lists have no part in the text.
  const Case cases[] = {
      {"PB", PBBlock(i_ddbTPhysical, 1), 1, "BLOCK_PB{Number:1, Type:0}"},
      {"PB level 0", PBBlock(i_ddbTTransducer, 2), 0, "BLOCK_PB{Number:2, Type:1}"},
      {"FF level 0", ff, 0, ffHead + "}"},
      {"FF level 1", ff, 1, ffHead + ", Characteristics:, Parameters:, ItemList:}"},
      {"FF level 2", ff, 2,
       ffHead + ", Characteristics:" + Text(ff.getcCharacteristics()->ToString(1)) + ", Parameters:" +
           Text(ff.getcParameters()->ToString(1)) + ", ItemList:" + Text(ff.getcItemList()->ToString(1)) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.block.ToString(c.level)), c.expected);
  }
}

TEST(CDDBlockTest, XmlFormsByKindAndType) {
  CDDBlock ffWithLists = FFBlock();
  CDDDefinitionList parameterLists;
  parameterLists.Add(CDDDefinition(9, "list", i_ddoKVariableListDef));
  ffWithLists.putParameterLists(parameterLists);
  CDDBlock ffEscaped = FFBlock();
  ffEscaped.putLabel("a<b");
  ffEscaped.putHelp("");
  // Setting FF again turns the lists into empty ones while the label set above stays, which gives
  // a block with present but empty lists.
  ffEscaped.putBlockKind(i_ddbKFF);

  const std::string ffHead = "<BLOCK><FF_BLOCK BLOCKTYPE = \"FUNCTION\" BLOCK_NUMBER = \"3\"";
  const std::string characteristics =
      "<FF_BLOCK_CHARACTERISTIC>" + Xml(*ffWithLists.getcCharacteristics()) + "</FF_BLOCK_CHARACTERISTIC>";
  const std::string parameters =
      "<FF_BLOCK_PARAMETERS>" + Xml(*ffWithLists.getcParameters()) + "</FF_BLOCK_PARAMETERS>";
  struct Case {
    const char* name;
    CDDBlock block;
    std::string expected;
  };
  // Empty characteristics and parameters still get their elements, while an empty item list or
  // parameter list is left out altogether. An empty help drops the HELP attribute, and "a<b"
  // becomes "a&#60;b".
  const Case cases[] = {
      {"PB physical", PBBlock(i_ddbTPhysical, 1),
       "<BLOCK><PB_BLOCK BLOCKTYPE = \"PHYSICAL\" BLOCK_NUMBER = \"1\"/></BLOCK>"},
      {"PB transducer", PBBlock(i_ddbTTransducer, 1),
       "<BLOCK><PB_BLOCK BLOCKTYPE = \"TRANSDUCER\" BLOCK_NUMBER = \"1\"/></BLOCK>"},
      {"PB function", PBBlock(i_ddbTFunction, 7),
       "<BLOCK><PB_BLOCK BLOCKTYPE = \"FUNCTION\" BLOCK_NUMBER = \"7\"/></BLOCK>"},
      {"FF with all lists", ffWithLists,
       ffHead + " LABEL = \"Label\" HELP = \"Help\">" + characteristics + parameters + "<FF_BLOCK_ITEM_LIST>" +
           Xml(*ffWithLists.getcItemList()) + "</FF_BLOCK_ITEM_LIST><FF_BLOCK_PARAMETER_LIST>" + Xml(parameterLists) +
           "</FF_BLOCK_PARAMETER_LIST></FF_BLOCK></BLOCK>"},
      {"FF empty lists, no help, escaped label", ffEscaped,
       ffHead + " LABEL = \"a&#60;b\"><FF_BLOCK_CHARACTERISTIC><REFERENCE_LIST></REFERENCE_LIST>"
                "</FF_BLOCK_CHARACTERISTIC><FF_BLOCK_PARAMETERS><PARAMETER_LIST></PARAMETER_LIST>"
                "</FF_BLOCK_PARAMETERS></FF_BLOCK></BLOCK>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Xml(c.block), c.expected);
  }
}

TEST(CDDBlockTest, FFBlockWithoutListsWritesEmptyCharacteristicAndParameterElements) {
  CDDBlock block(BlockDef(), i_ddbKFF);
  block.putType(i_ddbTPhysical);
  block.putNumber(1);
  // The lists are absent here rather than empty: the two outer elements remain but hold no
  // REFERENCE_LIST or PARAMETER_LIST. LABEL is written even when empty.
  EXPECT_EQ(Xml(block),
            "<BLOCK><FF_BLOCK BLOCKTYPE = \"PHYSICAL\" BLOCK_NUMBER = \"1\" LABEL = \"\"><FF_BLOCK_CHARACTERISTIC>"
            "</FF_BLOCK_CHARACTERISTIC><FF_BLOCK_PARAMETERS></FF_BLOCK_PARAMETERS></FF_BLOCK></BLOCK>");
}

TEST(CDDBlockTest, XmlTrimsTheHelpOfAnFFBlock) {
  struct Case {
    const char* help;
    const char* attribute;
    const char* after;
  };
  // The last column is the help stored in the block afterwards: writing XML trims the member
  // itself, so "  x  " reads as "x" from then on. Inner blanks stay, as in "x y".
  const Case cases[] = {{"  x  ", " HELP = \"x\"", "x"}, {"   ", "", ""}, {"\tx y\n", " HELP = \"x y\"", "x y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help);
    CDDBlock block(BlockDef(), i_ddbKFF);
    block.putType(i_ddbTPhysical);
    block.putNumber(1);
    block.putHelp(c.help);
    const std::string xml = Xml(block);
    // The closing "><" is part of the search so that a help of blanks proves the attribute is
    // missing: the text must then run from the empty label straight to the next element.
    EXPECT_NE(xml.find(std::string("LABEL = \"\"") + c.attribute + "><"), std::string::npos) << xml;
    EXPECT_EQ(Text(block.getHelp()), c.after);
  }
}

TEST(CDDBlockTest, XmlOfABlockWithoutAKnownTypeFailsBeforeWriting) {
  for (enumDDBlockKind kind : {i_ddbKPB, i_ddbKFF}) {
    CDDBlock block(BlockDef(), kind);  // type -1
    std::ostringstream out;
    const ECommonException e = CatchModelError([&] { block.ToXML(out); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
    EXPECT_EQ(Text(e.getErrorSource()), "void CDDBlock::ToXML(ostream& stream)");
    EXPECT_EQ(Text(e.getErrorDescription()), "Wrong block type");
    // Nothing may reach the stream before the type has been checked, or the caller would be left
    // with half an element.
    EXPECT_EQ(out.str(), "");
  }
}

// ---- CDDBlock: copy, assignment, comparison -------------------------------------------------------

TEST(CDDBlockTest, CopyingAPBBlockTakesNumberAndTypeOnly) {
  CDDBlock source = PBBlock(i_ddbTTransducer, 2);
  // A PB block accepts a label, a help and lists; they are simply no part of what a copy takes
  // over.
  source.putLabel("label");
  source.putHelp("help");
  CDDDefinitionList items;
  items.Add(CDDDefinition(1, "v", i_ddoKVariableDef));
  source.putItemList(items);

  const CDDBlock copy(source);
  EXPECT_EQ(copy.getNumber(), 2);
  EXPECT_EQ(copy.getType(), i_ddbTTransducer);
  EXPECT_EQ(Text(copy.getLabel()), "");
  EXPECT_EQ(Text(copy.getHelp()), "");
  EXPECT_EQ(copy.getcItemList(), nullptr);

  // Assignment differs from copy construction here: the target starts as an FF block, so it has a
  // label, a help and lists of its own to keep or lose.
  CDDBlock target = FFBlock();
  target = source;
  EXPECT_EQ(target.getBlockKind(), i_ddbKPB);
  EXPECT_EQ(target.getNumber(), 2);
  EXPECT_EQ(Text(target.getLabel()), "Label");  // assignment leaves label and help
  EXPECT_EQ(Text(target.getHelp()), "Help");
  // The FF lists go away together with the kind, although the label and the help stay.
  EXPECT_EQ(target.getcCharacteristics(), nullptr);
  EXPECT_EQ(target.getcParameters(), nullptr);
  EXPECT_TRUE(*target.getcDefinition() == *source.getcDefinition());
}

TEST(CDDBlockTest, CopyingAnFFBlockIsDeepAndKeepsAbsentListsAbsent) {
  const CDDBlock source = FFBlock();
  CDDBlock copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_EQ(copy.getcParameterLists(), nullptr);
  EXPECT_NE(copy.getcItemList(), source.getcItemList());
  // Changes the copy through its own list; the source still counting one entry proves that the two
  // do not share it.
  copy.getItemList()->Add(CDDDefinition(99, "other", i_ddoKVariableDef));
  EXPECT_EQ(source.getcItemList()->getCount(), 1);
  EXPECT_FALSE(copy == source);

  // The target has no lists at first, so the assignment has to create them rather than assign into
  // existing ones.
  CDDBlock assigned = PBBlock(i_ddbTPhysical, 1);
  assigned = source;
  EXPECT_TRUE(assigned == source);
  EXPECT_EQ(Text(assigned.getLabel()), "Label");

  // Going through a reference avoids compiler warnings about self-assignment. The lists must
  // survive it, so they may not be released before they are copied.
  CDDBlock& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned == source);
}

TEST(CDDBlockTest, EqualityFollowsTheKind) {
  // Builds an FF block that differs from the standard one in exactly the point the case is about.
  auto ffWith = [](const std::function<void(CDDBlock&)>& change) {
    CDDBlock block = FFBlock();
    change(block);
    return block;
  };
  CDDBlock pbLabelled = PBBlock(i_ddbTPhysical, 1);
  pbLabelled.putLabel("other label");
  struct Case {
    const char* name;
    CDDBlock a;
    CDDBlock b;
    bool equal;
  };
  // PB blocks compare by definition, number and type, so differing labels do not matter; for FF
  // blocks label, help and lists count too. An absent list is not equal to an empty one.
  const Case cases[] = {
      {"PB labels differ", PBBlock(i_ddbTPhysical, 1), pbLabelled, true},
      {"PB numbers differ", PBBlock(i_ddbTPhysical, 1), PBBlock(i_ddbTPhysical, 2), false},
      {"PB types differ", PBBlock(i_ddbTPhysical, 1), PBBlock(i_ddbTFunction, 1), false},
      {"PB definitions differ", PBBlock(i_ddbTPhysical, 1), PBBlock(i_ddbTPhysical, 1, BlockDef(5, "x")), false},
      {"kinds differ", ffWith([](CDDBlock& b) { b.putBlockKind(i_ddbKPB); }), FFBlock(), false},
      {"FF equal", FFBlock(), FFBlock(), true},
      {"FF labels differ", FFBlock(), ffWith([](CDDBlock& b) { b.putLabel("x"); }), false},
      {"FF helps differ", FFBlock(), ffWith([](CDDBlock& b) { b.putHelp("x"); }), false},
      {"FF absent and empty list", FFBlock(), ffWith([](CDDBlock& b) { b.putParameterLists(CDDDefinitionList()); }),
       false},
      {"FF parameters differ", FFBlock(), ffWith([](CDDBlock& b) { b.getParameters()->getItem(0)->putHelp("h"); }),
       false},
      {"empty blocks", CDDBlock(), CDDBlock(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Checked in both directions, because a comparison that looked only at the left block's parts
    // could give different answers.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(CDDBlockTest, CompareToNeedsABlockDefinitionAndOrderingIsByNumber) {
  const BlockProbe block(BlockDef(), i_ddbKPB);
  const BlockProbe same(BlockDef(), i_ddbKPB);
  // Shows that a block definition alone is not enough: the other object must also be of the block
  // class.
  const CDDConnection connection(BlockDef());  // an item of another class with a block definition
  const CDDConnection connection2(CDDDefinition(1, "c", i_ddoKConnectionDef));
  // The opposite case: the class is right, but the menu kind of the definition makes the
  // comparison false.
  const BlockProbe wrongKind(CDDDefinition(100, "physical_block", i_ddoKMenuDef), i_ddbKPB);
  EXPECT_TRUE(block.CompareTo(same));
  EXPECT_FALSE(block.CompareTo(connection));
  EXPECT_FALSE(block.CompareTo(connection2));
  EXPECT_FALSE(block.CompareTo(wrongKind));

  EXPECT_TRUE(PBBlock(i_ddbTPhysical, 1) < PBBlock(i_ddbTPhysical, 2));
  EXPECT_FALSE(PBBlock(i_ddbTPhysical, 2) < PBBlock(i_ddbTPhysical, 1));
}

TEST(CDDBlockTest, CastToBlockNeedsTheBlockKind) {
  CDDBlock block(BlockDef(), i_ddbKPB);
  EXPECT_EQ(block.CastToBlock(), &block);
  // A CDDBlock in C++ terms, but its definition has the menu kind, and the kind decides the cast.
  CDDBlock other(CDDDefinition(1, "m", i_ddoKMenuDef), i_ddbKPB);
  EXPECT_EQ(other.CastToBlock(), nullptr);
  EXPECT_EQ(block.CastToConnection(), nullptr);
}

// ---- CDDBlock: ownership --------------------------------------------------------------------------

TEST(CDDBlockTest, ListAccessorsFollowTheOwnershipRules) {
  using Getter = CDDDefinitionList* (CDDBlock::*)();
  using Putter = void (CDDBlock::*)(const CDDDefinitionList&);
  using Setter = void (CDDBlock::*)(CDDDefinitionList*);
  // Pointers to members let one loop test three lists with the same signatures. The parameters
  // have a list type of their own and are tested after the loop.
  struct Accessors {
    const char* name;
    Getter get;
    Putter put;
    Setter set;
  };
  const Accessors accessors[] = {
      {"characteristics", &CDDBlock::getCharacteristics, &CDDBlock::putCharacteristics, &CDDBlock::setCharacteristics},
      {"item list", &CDDBlock::getItemList, &CDDBlock::putItemList, &CDDBlock::setItemList},
      {"parameter lists", &CDDBlock::getParameterLists, &CDDBlock::putParameterLists, &CDDBlock::setParameterLists},
  };
  for (const Accessors& a : accessors) {
    SCOPED_TRACE(a.name);
    CDDBlock block(BlockDef(), i_ddbKFF);
    CDDDefinitionList source;
    source.Add(CDDDefinition(1, "v", i_ddoKVariableDef));
    (block.*a.put)(source);
    CDDDefinitionList* held = (block.*a.get)();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &source);
    // Changes the source after the put; the held list still has one entry, so the put made a copy.
    source.Add(CDDDefinition(2, "w", i_ddoKVariableDef));
    EXPECT_EQ(held->getCount(), 1);
    (block.*a.put)(source);  // assigns into the held list
    // The held list object stays the same across a put, so a pointer a caller fetched earlier
    // remains usable and sees the new two entries.
    EXPECT_EQ((block.*a.get)(), held);
    EXPECT_EQ(held->getCount(), 2);

    (block.*a.set)(held);  // the same pointer: nothing changes
    EXPECT_EQ((block.*a.get)(), held);
    EXPECT_EQ(held->getCount(), 2);

    auto* fresh = new CDDDefinitionList();
    (block.*a.set)(fresh);  // the previous list is released (the sanitizer checks the leak)
    // From here on held points to a deleted list and must not be used.
    EXPECT_EQ((block.*a.get)(), fresh);
    (block.*a.set)(nullptr);
    EXPECT_EQ((block.*a.get)(), nullptr);
  }

  CDDBlock block(BlockDef(), i_ddbKFF);
  auto* parameters = new CDDParameterList();
  block.setParameters(parameters);
  // The second call passes the pointer the block already owns; deleting the old list without
  // comparing first would leave the block with a freed one.
  block.setParameters(parameters);
  EXPECT_EQ(block.getParameters(), parameters);
  CDDParameterList source;
  source.Add(Parameter("p"));
  block.putParameters(source);
  // The put fills the list created above instead of replacing it, which is why the count can be
  // read through the original pointer.
  EXPECT_EQ(block.getParameters(), parameters);
  EXPECT_EQ(parameters->getCount(), 1);
}

TEST(CDDBlockTest, FromStringIsNotImplementedForAnyClass) {
  CDDBlock block;
  CDDSlot slot;
  CDDIndex index;
  CDDConnection connection;
  struct Case {
    CDDPersistent* object;
    const char* source;
  };
  // Calls go through the common base pointer, so the virtual function of each class is reached and
  // reports its own name as the source.
  const Case cases[] = {{&block, "CDDBlock.FromString"},
                        {&slot, "CDDSlot.FromString"},
                        {&index, "CDDIndex.FromString"},
                        {&connection, "CDDConnection.FromString"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ECommonException e = CatchModelError([&] { c.object->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(Text(e.getErrorSource()), c.source);
    EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
  }
}

// ---- CDDSlot and CDDIndex -------------------------------------------------------------------------

namespace {

// The kind matters: a slot ignores definitions that are not variables.
CDDDefinition VarDef(int32_t id = 20, const char* name = "slot_var") {
  return CDDDefinition(id, name, i_ddoKVariableDef);
}

// Runs a check on a slot and on an index alike.
template <class Check>
void ForSlotAndIndex(Check&& check) {
  {
    SCOPED_TRACE("slot");
    // The object serves only to carry its type; the checks take the class from it with decltype
    // and build their own objects.
    check(CDDSlot());
  }
  {
    SCOPED_TRACE("index");
    check(CDDIndex());
  }
}

}  // namespace

TEST(CDDSlotIndexTest, ConstructorsAndSwitchingBetweenNumberAndVariable) {
  // A failed ASSERT returns from this lambda only, so the index is still checked when the slot
  // fails.
  ForSlotAndIndex([](auto prototype) {
    using T = decltype(prototype);
    const T byDefault;
    EXPECT_EQ(byDefault.getType(), i_ddiTUnknown);
    EXPECT_EQ(byDefault.getNumber(), -1);
    EXPECT_EQ(byDefault.getcVariable(), nullptr);

    const T byNumber(5);
    EXPECT_EQ(byNumber.getType(), i_ddiTIndex);
    EXPECT_EQ(byNumber.getNumber(), 5);

    // Number and variable exclude each other: choosing a variable leaves the number at -1.
    T byVariable(VarDef());
    EXPECT_EQ(byVariable.getType(), i_ddiTName);
    EXPECT_EQ(byVariable.getNumber(), -1);
    ASSERT_NE(byVariable.getVariable(), nullptr);
    EXPECT_EQ(Text(byVariable.getVariable()->getName()), "slot_var");

    // Switching to a number releases the variable and changes the type with it.
    byVariable.putNumber(7);
    EXPECT_EQ(byVariable.getType(), i_ddiTIndex);
    EXPECT_EQ(byVariable.getNumber(), 7);
    EXPECT_EQ(byVariable.getVariable(), nullptr);

    // The object takes ownership, so the test does not delete the definition. The type returns to
    // i_ddiTName without a separate call.
    auto* variable = new CDDDefinition(VarDef(21, "other"));
    byVariable.setVariable(variable);
    EXPECT_EQ(byVariable.getType(), i_ddiTName);
    EXPECT_EQ(byVariable.getVariable(), variable);
    byVariable.setVariable(variable);  // the same pointer: nothing changes
    EXPECT_EQ(byVariable.getVariable(), variable);
    byVariable.putVariable(VarDef(22, "third"));  // assigns into the held definition
    EXPECT_EQ(byVariable.getVariable(), variable);
    // Reads the new name through the original pointer, which proves that the definition was
    // assigned into and not replaced.
    EXPECT_EQ(Text(variable->getName()), "third");
  });
}

TEST(CDDSlotIndexTest, SlotTakesOnlyVariablesWhileIndexTakesAnyDefinition) {
  const CDDDefinition menu(30, "menu", i_ddoKMenuDef);
  CDDSlot slot(4);
  // The menu definition is ignored without an exception; the slot keeps its type and the number 4.
  slot.putVariable(menu);
  EXPECT_EQ(slot.getType(), i_ddiTIndex);
  EXPECT_EQ(slot.getNumber(), 4);
  EXPECT_EQ(slot.getVariable(), nullptr);

  CDDIndex index(4);
  index.putVariable(menu);
  EXPECT_EQ(index.getType(), i_ddiTName);
  ASSERT_NE(index.getVariable(), nullptr);
  EXPECT_EQ(index.getVariable()->getKind(), i_ddoKMenuDef);
}

TEST(CDDSlotIndexTest, BinaryFormsAndRoundTrips) {
  CDDSlot slotWithoutVariable(VarDef());
  // Setting null leaves the type at i_ddiTName, which gives an object that refers to a variable
  // but has none.
  slotWithoutVariable.setVariable(nullptr);
  CDDIndex indexWithoutVariable(VarDef());
  indexWithoutVariable.setVariable(nullptr);
  // The byte comparison comes first and fixes the format; the round trip then shows that the
  // reader accepts exactly that.
  auto check = [](const auto& object, const std::string& expected) {
    EXPECT_EQ(SerializeToBytes(object), expected);
    EXPECT_TRUE(RoundTrip(object) == object);
  };
  // Slot and index differ in the signature, 0x15 against 0x14; the fields after the version have
  // the same layout.
  const std::string slotHead = Int32Bytes(0x15) + Int32Bytes(1);
  const std::string indexHead = Int32Bytes(0x14) + Int32Bytes(1);
  {
    SCOPED_TRACE("slot by number");
    // Type 0 is followed by the number; type 1, below, is followed by a definition or the marker
    // 0x1007 instead.
    check(CDDSlot(3), slotHead + Int32Bytes(0) + Int32Bytes(3));
  }
  {
    SCOPED_TRACE("slot by variable");
    check(CDDSlot(VarDef()), slotHead + Int32Bytes(1) + SerializeToBytes(VarDef()));
  }
  {
    SCOPED_TRACE("slot by variable, variable absent");
    check(slotWithoutVariable, slotHead + Int32Bytes(1) + Int32Bytes(0x1007));
    EXPECT_EQ(RoundTrip(slotWithoutVariable).getcVariable(), nullptr);
  }
  {
    SCOPED_TRACE("slot not set");
    // An unset slot ends after the type -1, with no number or variable behind it.
    check(CDDSlot(), slotHead + Int32Bytes(-1));
  }
  {
    SCOPED_TRACE("index by number");
    // A negative number shows that the value is kept as a signed int32.
    check(CDDIndex(-2), indexHead + Int32Bytes(0) + Int32Bytes(-2));
  }
  {
    SCOPED_TRACE("index by variable, variable absent");
    check(indexWithoutVariable, indexHead + Int32Bytes(1) + Int32Bytes(0x1007));
  }
  {
    SCOPED_TRACE("index not set");
    check(CDDIndex(), indexHead + Int32Bytes(-1));
  }
}

TEST(CDDSlotIndexTest, ReadingReplacesTheVariableAndChecksItsSignature) {
  // Starts with a variable, so that reading a slot by number has something to release.
  CDDSlot slot(VarDef(20, "old"));
  DeserializeFromBytes(SerializeToBytes(CDDSlot(9)), slot);
  EXPECT_EQ(slot.getType(), i_ddiTIndex);
  EXPECT_EQ(slot.getNumber(), 9);
  EXPECT_EQ(slot.getVariable(), nullptr);

  DeserializeFromBytes(SerializeToBytes(CDDSlot(VarDef(21, "new"))), slot);
  ASSERT_NE(slot.getVariable(), nullptr);
  EXPECT_EQ(Text(slot.getVariable()->getName()), "new");

  // Type 1 promises a definition, but 0x14, the signature of an index, follows. That is neither a
  // definition nor the marker 0x1007.
  const ECommonException e = CatchModelError(
      [&] { DeserializeFromBytes(Int32Bytes(0x15) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x14), slot); });
  EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
  // The slot held "new" before the failed read; the old variable is gone, so a failed read does
  // not restore the previous state.
  EXPECT_EQ(slot.getVariable(), nullptr);
  CDDIndex index;
  const ECommonException e2 = CatchModelError(
      [&] { DeserializeFromBytes(Int32Bytes(0x14) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x1014), index); });
  EXPECT_EQ(e2.getErrorNumber(), 0x80005000u);
  EXPECT_EQ(Text(e2.getErrorDescription()), "Deserialize_Object");
}

TEST(CDDSlotIndexTest, TextAndXmlForms) {
  // The table stores pointers to these objects, so they are named locals that outlive it.
  const CDDSlot slotNumber(3);
  const CDDSlot slotName(VarDef(20, "a&b"));
  const CDDSlot slotUnset;
  const CDDIndex indexNumber(16);
  const CDDIndex indexName(VarDef(20, "a&b"));
  const CDDIndex indexUnset;
  struct Case {
    const char* name;
    const CDDPersistent* object;
    int32_t level;
    const char* text;
    const char* xml;
  };
  // At level 0 a slot gives an empty text while an index prints in full; the level has no effect
  // on the XML. The text keeps "a&b" as it is, and the XML escapes it to "a&#38;b".
  const Case cases[] = {
      {"slot number", &slotNumber, 1, "SLOT{Number:3}", "<SLOT><SLOT_NUMBER_INDEX SLOT_NUMBER = \"3\"/></SLOT>"},
      {"slot level 0", &slotNumber, 0, "", "<SLOT><SLOT_NUMBER_INDEX SLOT_NUMBER = \"3\"/></SLOT>"},
      {"slot name", &slotName, 2, "SLOT{Name:a&b}", "<SLOT><SLOT_NAME_INDEX SLOT_NAME = \"a&#38;b\"/></SLOT>"},
      {"slot unset", &slotUnset, 1, "}", "<SLOT></SLOT>"},
      {"index number", &indexNumber, 1, "INDEX{Number:16}", "<BLOCKINDEX BLOCK_NUMBER =\"16\"/>"},
      {"index level 0", &indexNumber, 0, "INDEX{Number:16}", "<BLOCKINDEX BLOCK_NUMBER =\"16\"/>"},
      {"index name", &indexName, 1, "INDEX{Name:a&b}", "<BLOCKINDEX BLOCK_NAME =\"a&#38;b\"/>"},
      {"index unset", &indexUnset, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.object->ToString(c.level)), c.text);
    EXPECT_EQ(Xml(*c.object), c.xml);
  }
}

TEST(CDDSlotIndexTest, CopyAssignmentAndEquality) {
  ForSlotAndIndex([](auto prototype) {
    using T = decltype(prototype);
    T byVariable(VarDef());
    T copy(byVariable);
    EXPECT_TRUE(copy == byVariable);
    // Different pointers with equal content: each object owns its own definition.
    EXPECT_NE(copy.getVariable(), byVariable.getVariable());

    // The target goes from a variable to the number 8 and back to a variable, so both directions
    // of the switch run through assignment.
    T assigned(VarDef(21, "other"));
    assigned = T(8);
    EXPECT_EQ(assigned.getType(), i_ddiTIndex);
    EXPECT_EQ(assigned.getVariable(), nullptr);
    assigned = byVariable;
    EXPECT_TRUE(assigned == byVariable);
    // The 8 from the previous assignment must not remain beside the variable.
    EXPECT_EQ(assigned.getNumber(), -1);

    T withoutVariable(VarDef());
    withoutVariable.setVariable(nullptr);
    // Built from another definition than the first object; once both variables are absent, that
    // earlier difference no longer counts.
    T otherWithoutVariable(VarDef(21, "x"));
    otherWithoutVariable.setVariable(nullptr);
    EXPECT_TRUE(withoutVariable == otherWithoutVariable);
    EXPECT_FALSE(withoutVariable == byVariable);
    EXPECT_FALSE(T(1) == T(2));
    EXPECT_FALSE(T(1) == byVariable);
    EXPECT_TRUE(T() == T());
    EXPECT_FALSE(T(VarDef(20, "a")) == T(VarDef(21, "b")));
    EXPECT_TRUE(T(1) < T(2));
    // Fails if the numbers were compared as unsigned, since -3 would then be larger than 1.
    EXPECT_TRUE(T(-3) < T(1));
  });
}

// ---- CDDConnection --------------------------------------------------------------------------------

namespace {

CDDDefinition ConnectionDef() { return CDDDefinition(300, "conn", i_ddoKConnectionDef); }

// One argument is enough to tell a filled list from the empty one a new connection starts with.
CDDArgumentList Arguments() {
  CDDArgumentList list;
  CDDArgument argument;
  argument.putVariableDef(CDDDefinition(30, "instance", i_ddoKVariableDef));
  list.Add(argument);
  return list;
}

}  // namespace

TEST(CDDConnectionTest, ConstructorsGiveAnEmptyArgumentList) {
  const CDDConnection byDefault;
  ASSERT_NE(byDefault.getcDefinition(), nullptr);
  EXPECT_EQ(byDefault.getcDefinition()->getKind(), i_ddoKConnectionDef);
  // A new connection has an empty list, not an absent one, unlike the lists of a new block.
  ASSERT_NE(byDefault.getcAppInstances(), nullptr);
  EXPECT_EQ(byDefault.getcAppInstances()->getCount(), 0);
  const CDDConnection byDefinition(ConnectionDef());
  EXPECT_TRUE(*byDefinition.getcDefinition() == ConnectionDef());
  ASSERT_NE(byDefinition.getcAppInstances(), nullptr);
}

TEST(CDDConnectionTest, BinaryFormHoldsTheListOrItsMarker) {
  CDDConnection connection(ConnectionDef());
  connection.putAppInstances(Arguments());
  // The list follows the common head directly; a connection has no further fields.
  EXPECT_EQ(SerializeToBytes(connection), ItemHead(0x11, ConnectionDef()) + SerializeToBytes(Arguments()));
  EXPECT_TRUE(RoundTrip(connection) == connection);

  connection.setAppInstances(nullptr);
  // The absent list is written as its own marker, 0x1109, and reads back as null instead of an
  // empty list.
  EXPECT_EQ(SerializeToBytes(connection), ItemHead(0x11, ConnectionDef()) + Int32Bytes(0x1109));
  const CDDConnection back = RoundTrip(connection);
  EXPECT_EQ(back.getcAppInstances(), nullptr);
  EXPECT_TRUE(back == connection);

  CDDConnection target;
  const ECommonException e =
      CatchModelError([&] { DeserializeFromBytes(ItemHead(0x11, ConnectionDef()) + Int32Bytes(0x1101), target); });
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
}

TEST(CDDConnectionTest, TextAndXmlForms) {
  CDDConnection connection(ConnectionDef());
  connection.putAppInstances(Arguments());
  const std::string defText1 = Text(ConnectionDef().ToString(1));
  const std::string defText2 = Text(ConnectionDef().ToString(2));
  EXPECT_EQ(Text(connection.ToString(-1)), "");
  // The definition is printed at the connection's own level, so its text is empty at 0, whereas
  // the argument list appears from level 2 and gets level - 1.
  EXPECT_EQ(Text(connection.ToString(0)), "CONNECTION{Definition:}");
  EXPECT_EQ(Text(connection.ToString(1)), "CONNECTION{Definition:" + defText1 + "}");
  EXPECT_EQ(Text(connection.ToString(2)),
            "CONNECTION{Definition:" + defText2 + ", AppInstance:" + Text(Arguments().ToString(1)) + "}");

  EXPECT_EQ(Xml(connection), "<CONNECTION>" + Xml(Arguments()) + "</CONNECTION>");
  // In XML an empty list and an absent one look the same, although the binary form and equality
  // tell them apart.
  EXPECT_EQ(Xml(CDDConnection(ConnectionDef())), "<CONNECTION></CONNECTION>");
  connection.setAppInstances(nullptr);
  EXPECT_EQ(Xml(connection), "<CONNECTION></CONNECTION>");
  EXPECT_EQ(Text(connection.ToString(2)), "CONNECTION{Definition:" + defText2 + "}");
}

TEST(CDDConnectionTest, CopyAssignmentComparisonAndOwnership) {
  CDDConnection source(ConnectionDef());
  source.putAppInstances(Arguments());
  CDDConnection copy(source);
  EXPECT_TRUE(copy == source);
  // The copy has to own a list of its own, or both connections would release the same one.
  EXPECT_NE(copy.getAppInstances(), source.getAppInstances());

  CDDConnection listless(ConnectionDef());
  listless.setAppInstances(nullptr);
  CDDConnection assigned(source);
  // Assigning from a connection without a list must drop the target's list rather than leave the
  // old arguments in place.
  assigned = listless;
  EXPECT_EQ(assigned.getcAppInstances(), nullptr);
  EXPECT_TRUE(assigned == listless);
  EXPECT_FALSE(assigned == source);
  assigned = source;
  EXPECT_TRUE(assigned == source);

  // Same definition, but an empty list against one with an argument: the list takes part in
  // equality.
  EXPECT_FALSE(CDDConnection(ConnectionDef()) == source);
  EXPECT_FALSE(CDDConnection(CDDDefinition(301, "other", i_ddoKConnectionDef)) == CDDConnection(ConnectionDef()));
  // The ids 1 and 2 decide the order here; the lists are both empty.
  EXPECT_TRUE(CDDConnection(CDDDefinition(1, "a", i_ddoKConnectionDef)) <
              CDDConnection(CDDDefinition(2, "b", i_ddoKConnectionDef)));

  auto* list = new CDDArgumentList(Arguments());
  copy.setAppInstances(list);
  // Passing the owned pointer again must neither delete the list nor change it; reading its count
  // below would otherwise touch freed memory.
  copy.setAppInstances(list);
  EXPECT_EQ(copy.getAppInstances(), list);
  EXPECT_EQ(list->getCount(), 1);

  // Item equality of the base class goes through CompareTo.
  const CDDObject& a = source;
  EXPECT_TRUE(a == CDDConnection(source));
  // Equal only if the classes match: a block with the very same connection definition is still
  // different.
  EXPECT_FALSE(a == CDDBlock(ConnectionDef(), i_ddbKPB));
}

// ---- Self-checks ----------------------------------------------------------------------------------

TEST(CDDBlockTest, SelfChecksPassAndWriteTheirDocuments) {
  // Blocks and connections write XML documents and need this folder; slots and indexes report to
  // the stream alone.
  const std::string folder = TestFolder();
  std::ostringstream out;
  EXPECT_TRUE(CDDBlock::TestObject(out, folder.c_str()));
  EXPECT_TRUE(CDDConnection::TestObject(out, folder.c_str()));
  EXPECT_TRUE(CDDSlot::TestObject(out));
  EXPECT_TRUE(CDDIndex::TestObject(out));
  // The return values are not the whole result: the log must also be free of "Error." and contain
  // at least one "Ok.", so a self-check that ran no step would be noticed.
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_NE(out.str().find("Ok."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Block_test_xml.xml"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Connection_test_xml.xml"));
}
