/*
 * Pins down the behaviour of the command class, its transactions and the transaction set by
 * comparing them with exact bytes, text and XML. Small builders make sample objects, and a second
 * group of helpers writes out the bytes those samples must produce, so a change to a sample
 * usually needs the same change in its byte helper. The tests then follow a command through its
 * life: construction, addressing, ownership of its parts, writing and reading, copying, assigning
 * and comparing. Failures are caught as model errors and checked by number, source and
 * description, and state is often read again afterwards to show what a refused call left behind.
 */
#include "ddmodel/items/CDDCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDResponseCode.h"

namespace {

// Gets the stored form of a string from the string class itself. The golden command test spells
// the same form out by hand for "m": the length 1 as an int32, the letter, then a zero byte.
std::string StrBytes(const char* text) {
  std::ostringstream out;
  CStrPP(text).Serialize(out);
  return out.str();
}

const CDDDefinition kPressure(10, "pressure", i_ddoKVariableDef);
// The id 42 and the name reappear in the constructor table and in the expected texts, so they must
// change together.
const CDDDefinition kReadCommand(42, "read_pressure", i_ddoKCommandDef);

CDDDataItem ReferenceTo(const CDDDefinition& variable) {
  CDDDataItem item;
  item.putKind(i_dddiTReference);
  item.getReference()->putDefinition(variable);
  return item;
}

// Builds an item with a constant value and the index flag set. The golden command test reads the 5
// of such an item back through the reply list.
CDDDataItem Constant(int value) {
  CDDDataItem item;
  item.putConstantValue(CDDCommonVariant(value));
  item.putIndex(true);
  return item;
}

// A transaction whose request names the pressure and whose reply holds a constant.
CDDTransaction SampleTransaction(int32_t number) {
  CDDTransaction transaction(number);
  transaction.getRequest()->Add(ReferenceTo(kPressure), -1, -1);
  transaction.getReply()->Add(Constant(5), -1, -1);
  return transaction;
}

// Embeds a set with a single code in the specifier. The result reports the kind ddrcsTEmbedded and
// so differs from a default specifier, which the comparison tests rely on.
CDDResponseCodeSpecifier SampleCodes() {
  CDDResponseCodeSet set;
  CDDResponseCode code(1);
  code.putKind(ddrcTMISC_ERROR);
  code.putDescription("busy");
  set.Add(code);
  CDDResponseCodeSpecifier codes;
  codes.putResponseCodeSet(set);
  return codes;
}

// The block number defaults to 1. Tests that must tell a copied block from a default one pass 2
// instead.
CDDBlock PhysicalBlock(int32_t number = 1) {
  CDDBlock block(CDDDefinition(3, "physical", i_ddoKBlockDef), i_ddbKPB);
  block.putType(i_ddbTPhysical);
  block.putNumber(number);
  return block;
}

// A read command addressed by number 7 and index 3 with one transaction.
CDDCommand SampleCommand() {
  CDDCommand command(kReadCommand);
  command.putOperation(i_ddcoTRead);
  command.putNumber(7);
  // The command takes over the new index, so nothing here deletes it. The put methods, in
  // contrast, store a copy of what they are given.
  command.setIndex(new CDDIndex(3));
  // Transaction number 0 also becomes its key in the set, which is why the expected bytes show a 0
  // before the transaction and another inside it.
  command.getTransactionSet()->Insert(SampleTransaction(0));
  command.putResponseCodes(SampleCodes());
  command.setModule("m");
  return command;
}

// Writes a list the way the model does: signature 0x103, version 1, the item count, then the items
// in order. An empty list is therefore just three int32 values, the last one 0.
std::string ListBytes(std::initializer_list<CDDDataItem> items) {
  std::string bytes = Int32Bytes(0x103) + Int32Bytes(1) + Int32Bytes(static_cast<int32_t>(items.size()));
  for (const CDDDataItem& item : items) bytes += SerializeToBytes(item);
  return bytes;
}

// A default specifier is stored as its signature, its version and the kind -1, with nothing after
// the kind.
std::string DefaultCodesBytes() { return Int32Bytes(0x54) + Int32Bytes(1) + Int32Bytes(-1); }

// Bytes of SampleTransaction with the same number: signature, version and number, then the request
// list before the reply list, and the response codes last. The items must match those that
// SampleTransaction adds.
std::string SampleTransactionBytes(int32_t number) {
  return Int32Bytes(0x34) + Int32Bytes(1) + Int32Bytes(number) + ListBytes({ReferenceTo(kPressure)}) +
         ListBytes({Constant(5)}) + DefaultCodesBytes();
}

// Runs the action and expects the error for asking after an address form the command does not
// hold. The source reads DDCommand.getBlock() for the slot getters and the const getters too, so
// one helper serves them all.
void ExpectWrongAddressKind(const std::function<void()>& action, const char* name) {
  const ECommonException e = CatchModelError(action);
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG) << name;
  EXPECT_EQ(e.getErrorSource().str(), "DDCommand.getBlock()") << name;
  EXPECT_EQ(e.getErrorDescription().str(), "The Object has the wrong kind for that action!") << name;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------------

TEST(CDDCommandTest, ConstructorsCreateTheFourSubObjects) {
  // The two constructors differ in number and definition id: -1 and -1 by default, 0 and 42 when
  // built from a definition. Neither counts as addressed by number yet, because the address kind
  // stays unknown until a put or set call chooses one.
  const struct {
    const char* name;
    CDDCommand command;
    int32_t number;
    int32_t id;
  } cases[] = {{"default", CDDCommand(), -1, -1}, {"from definition", CDDCommand(kReadCommand), 0, 42}};
  for (const auto& c : cases) {
    const CDDCommand& command = c.command;
    EXPECT_EQ(command.getAddressKind(), i_ddcTUnknown) << c.name;
    EXPECT_EQ(command.getNumber(), c.number) << c.name;
    EXPECT_EQ(command.getOperation(), i_ddcoTCommand) << c.name;
    ASSERT_NE(command.getcDefinition(), nullptr) << c.name;
    EXPECT_EQ(command.getcDefinition()->getKind(), i_ddoKCommandDef) << c.name;
    EXPECT_EQ(command.getcDefinition()->getID(), c.id) << c.name;
    EXPECT_NE(command.getcIndex(), nullptr) << c.name;
    EXPECT_EQ(command.getcIndex()->getType(), i_ddiTUnknown) << c.name;
    ASSERT_NE(command.getcTransactionSet(), nullptr) << c.name;
    EXPECT_EQ(command.getcTransactionSet()->getCount(), 0) << c.name;
    EXPECT_NE(command.getcResponseCodes(), nullptr) << c.name;
    ASSERT_NE(command.getcConnection(), nullptr) << c.name;
    EXPECT_EQ(command.getcConnection()->getName().str(), "") << c.name;
    EXPECT_EQ(command.getModule().str(), "") << c.name;
    EXPECT_EQ(command.getClassType(), 0x12) << c.name;

    // The table rows are const, so a mutable copy is needed to reach the non-const getters. The
    // copy must keep the unknown address kind for these calls to throw.
    CDDCommand probe(command);
    ExpectWrongAddressKind([&] { probe.getBlock(); }, c.name);
    ExpectWrongAddressKind([&] { probe.getSlot(); }, c.name);
    ExpectWrongAddressKind([&] { command.getcBlock(); }, c.name);
    ExpectWrongAddressKind([&] { command.getcSlot(); }, c.name);
  }
}

// The values 4 and -1 lie just outside the valid range 0 to 3 on either side. Read is stored first
// so that the last check can show the refused call left the old operation in place.
TEST(CDDCommandTest, OperationOutOfRangeIsRefused) {
  CDDCommand command;
  command.putOperation(i_ddcoTRead);
  for (int32_t bad : {4, -1}) {
    const ECommonException e =
        CatchModelError([&] { command.putOperation(static_cast<enumDDCommandOperationType>(bad)); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
    EXPECT_EQ(e.getErrorSource().str(), "CCommand.Operation");
    EXPECT_EQ(e.getErrorDescription().str(), " is out of range!");
    EXPECT_EQ(command.getOperation(), i_ddcoTRead);
  }
}

// Reading these objects from text is not supported and must throw rather than leave a half-filled
// object. For the transaction set the error names CDDCommonSet as its source, so that string does
// not follow the class being called.
TEST(CDDCommandTest, FromStringIsRefused) {
  const struct {
    const char* source;
    std::function<void()> action;
  } cases[] = {
      {"CDDCommand.FromString", [] { CDDCommand().FromString("x"); }},
      {"CDDTransaction.FromString", [] { CDDTransaction().FromString("x"); }},
      {"CDDCommonSet.FromString", [] { CDDTransactionSet().FromString("x"); }},
  };
  for (const auto& c : cases) {
    const ECommonException e = CatchModelError(c.action);
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(e.getErrorSource().str(), c.source);
    EXPECT_EQ(e.getErrorDescription().str(), "Method not yet implemented!");
  }
}

// ---- addressing ----------------------------------------------------------------------------------------

TEST(CDDCommandTest, StoringOneAddressFormReleasesTheOther) {
  // Walks one command from number to block to slot and back to number. The address kind follows
  // the last call, while the number 5 stays readable after the block has taken over.
  CDDCommand command(kReadCommand);
  command.putNumber(5);
  EXPECT_EQ(command.getAddressKind(), i_ddcTNumber);
  command.putBlock(PhysicalBlock());
  EXPECT_EQ(command.getAddressKind(), i_ddcTBlock);
  EXPECT_EQ(command.getNumber(), 5);
  ASSERT_NE(command.getBlock(), nullptr);
  EXPECT_EQ(command.getBlock()->getNumber(), 1);
  ExpectWrongAddressKind([&] { command.getSlot(); }, "slot of a block command");

  // The binary form holds the block and not the number; the text still shows the number.
  const std::string bytes = SerializeToBytes(command);
  // The address and the module end the binary form, so only the tail is compared: the kind, the
  // whole block, then the empty module string. A number written next to the block would shift
  // these bytes and fail the check.
  const std::string tail = Int32Bytes(i_ddcTBlock) + SerializeToBytes(PhysicalBlock()) + StrBytes("");
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  const std::string text = command.ToString(3).str();
  EXPECT_NE(text.find(", Number:5"), std::string::npos) << text;
  EXPECT_NE(text.find(", Block:BLOCK_PB{Number:1, Type:0}"), std::string::npos) << text;

  // The command now owns the slot and drops the block. From here getBlock throws again and the
  // text has no block entry.
  command.setSlot(new CDDSlot(4));
  EXPECT_EQ(command.getAddressKind(), i_ddcTSlot);
  EXPECT_EQ(command.getSlot()->getNumber(), 4);
  ExpectWrongAddressKind([&] { command.getBlock(); }, "block of a slot command");
  EXPECT_EQ(command.ToString(3).str().find(", Block:"), std::string::npos);

  command.putNumber(9);
  EXPECT_EQ(command.getAddressKind(), i_ddcTNumber);
  EXPECT_EQ(command.ToString(3).str().find(", Slot:"), std::string::npos);
}

// ---- ownership -----------------------------------------------------------------------------------------

TEST(CDDCommandTest, SetWithTheHeldPointerChangesNothing) {
  // Handing a set method the pointer the object already holds must be a no-op. A setter that freed
  // the old part before storing the new one would keep a dangling pointer here, so each part is
  // set to itself and then looked at again.
  CDDCommand command = SampleCommand();
  CDDIndex* index = command.getIndex();
  command.setIndex(index);
  // The pointer is asserted before the index is read, so the test stops here instead of using an
  // object that is no longer held.
  ASSERT_EQ(command.getIndex(), index);
  EXPECT_EQ(index->getNumber(), 3);

  CDDTransactionSet* set = command.getTransactionSet();
  command.setTransactionSet(set);
  ASSERT_EQ(command.getTransactionSet(), set);
  EXPECT_EQ(set->getCount(), 1);

  CDDDefinition* connection = command.getConnection();
  command.setConnection(connection);
  ASSERT_EQ(command.getConnection(), connection);

  CDDResponseCodeSpecifier* codes = command.getResponseCodes();
  command.setResponseCodes(codes);
  ASSERT_EQ(command.getResponseCodes(), codes);
  EXPECT_EQ(codes->getKind(), ddrcsTEmbedded);

  // Moves the command from its number to a block so that the block setter can be tried. The slot
  // further down replaces the block, and the local block pointer is not used after that.
  command.setBlock(new CDDBlock(PhysicalBlock(2)));
  CDDBlock* block = command.getBlock();
  command.setBlock(block);
  ASSERT_EQ(command.getBlock(), block);
  EXPECT_EQ(block->getNumber(), 2);

  command.setSlot(new CDDSlot(4));
  CDDSlot* slot = command.getSlot();
  command.setSlot(slot);
  ASSERT_EQ(command.getSlot(), slot);
  EXPECT_EQ(slot->getNumber(), 4);

  // The same rule holds one level down. The reference points into the set that the command still
  // owns, and the final comparison with a fresh sample shows that the request, reply and codes
  // survived.
  CDDTransaction& transaction = *command.getTransactionSet()->getItem(0);
  CDDDataItemList* request = transaction.getRequest();
  transaction.setRequest(request);
  transaction.setReply(transaction.getReply());
  transaction.setResponseCodes(transaction.getResponseCodes());
  ASSERT_EQ(transaction.getRequest(), request);
  EXPECT_TRUE(transaction == SampleTransaction(0));
}

// A put call writes into the part already held, so pointers taken earlier with a getter stay valid
// and see the new value. Here the held index changes to 8 without changing its address.
TEST(CDDCommandTest, PutStoresACopyAndAssignsIntoTheHeldObject) {
  CDDCommand command;
  CDDIndex* held = command.getIndex();
  const CDDIndex index(8);
  command.putIndex(index);
  EXPECT_EQ(command.getIndex(), held);
  EXPECT_EQ(held->getNumber(), 8);

  // With no index held there is nothing to assign into, so putIndex must create one. It must be a
  // new object and not the address of the caller's constant.
  command.setIndex(nullptr);
  command.putIndex(index);
  ASSERT_NE(command.getIndex(), nullptr);
  EXPECT_NE(command.getIndex(), &index);

  CDDTransaction transaction(1);
  // The sample transaction is a temporary that ends with this statement, so its list is copied by
  // value. A reference to it would dangle in the lines below.
  const CDDDataItemList list = *SampleTransaction(1).getcRequest();
  transaction.putRequest(list);
  EXPECT_NE(transaction.getRequest(), &list);
  EXPECT_TRUE(*transaction.getRequest() == list);
}

// Parts may be null. Each null part must survive a round trip as null instead of coming back as an
// empty object.
TEST(CDDCommandTest, AbsentSubObjectsAreWrittenAsMarkersAndReadBack) {
  CDDCommand command = SampleCommand();
  command.setIndex(nullptr);
  command.setTransactionSet(nullptr);
  command.setConnection(nullptr);
  command.setResponseCodes(nullptr);
  const std::string bytes = SerializeToBytes(command);
  // An absent part is stored as its class signature plus 0x1000: the set 0x202 becomes 0x1202, the
  // codes 0x54 become 0x1054 and the index 0x14 becomes 0x1014. The order is operation,
  // transactions, codes, connection, index, address kind, address, module.
  const std::string fields = Int32Bytes(i_ddcoTRead) + Int32Bytes(0x1202) + Int32Bytes(0x1054) + Int32Bytes(0x1007) +
                             Int32Bytes(0x1014) + Int32Bytes(i_ddcTNumber) + Int32Bytes(7) + StrBytes("m");
  EXPECT_EQ(bytes.substr(bytes.size() - fields.size()), fields);
  // A new command starts with an index and a transaction set of its own, so the null checks show
  // that reading a marker removes the part already there.
  CDDCommand back;
  DeserializeFromBytes(bytes, back);
  EXPECT_EQ(back.getIndex(), nullptr);
  EXPECT_EQ(back.getTransactionSet(), nullptr);
  EXPECT_TRUE(back == command);
  EXPECT_FALSE(back == SampleCommand());
  // At level 3 the command text keeps the label of an absent part and leaves its value empty. The
  // XML instead drops the connection attribute, the transactions and the codes altogether.
  EXPECT_EQ(command.ToString(3).str(),
            "COMMAND{Definition:DEFINITION{Name:read_pressure, Kind:1}, Number:7, Transactions:, ResponseCodes:, "
            "Connection:, Index:, Module:m}");
  EXPECT_EQ(Xml(command), "<COMMAND OPERATION =\"READ\"><INTNUMBER>7</INTNUMBER></COMMAND>");

  CDDTransaction transaction(2);
  transaction.setRequest(nullptr);
  transaction.setResponseCodes(nullptr);
  EXPECT_EQ(SerializeToBytes(transaction),
            Int32Bytes(0x34) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(0x1103) + ListBytes({}) + Int32Bytes(0x1054));
  // A transaction treats absence differently: its text leaves out the request and the codes,
  // labels included, while its XML still writes an empty request element.
  EXPECT_EQ(transaction.ToString(2).str(), "TRANSACTION{TNo:2, Reply:LIST{Count:0}}");
  EXPECT_EQ(Xml(transaction), "<TRANSACTION INTNUMBER = \"2\"><REQUEST></REQUEST><REPLY></REPLY></TRANSACTION>");
}

// ---- binary form ---------------------------------------------------------------------------------------

TEST(CDDCommandTest, GoldenBinaryFormOfACommandWithATransaction) {
  // Fixes the stored layout byte by byte. A change in field order, width or signature fails here
  // even when writing and reading still agree with each other.
  const CDDCommand command = SampleCommand();
  const std::string expected =
      Int32Bytes(0x12) + Int32Bytes(1) + SerializeToBytes(kReadCommand) + Bytes({0}) + Int32Bytes(i_ddcoTRead) +
      // transaction set: count, key 0, the transaction
      Int32Bytes(0x202) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0) + SampleTransactionBytes(0) +
      SerializeToBytes(SampleCodes()) + SerializeToBytes(CDDDefinition(0, "", i_ddoKUndefined)) +
      // index by number 3
      Int32Bytes(0x14) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(3) +
      // address by number 7, module "m"
      Int32Bytes(i_ddcTNumber) + Int32Bytes(7) + Int32Bytes(1) + "m" + Bytes({0});
  EXPECT_EQ(SerializeToBytes(command), expected);

  CDDCommand back;
  // Reading the hand-built bytes instead of freshly written ones checks the reader against the
  // fixed layout. The module needs its own check because command comparison ignores it.
  DeserializeFromBytes(expected, back);
  EXPECT_TRUE(back == command);
  EXPECT_EQ(back.getModule().str(), "m");
  EXPECT_EQ(back.getcTransactionSet()->getcItem(0)->getcReply()->getcItem(0)->getcConstantValue()->getInt(), 5);

  // A polymorphic reader makes a command of the signature.
  CDDObjectPtr pointer;
  // Two int32 values, 0x47 and 1, precede the complete command bytes. The empty pointer must end
  // up with an object that the command cast accepts.
  DeserializeFromBytes(Int32Bytes(0x47) + Int32Bytes(1) + expected, pointer);
  ASSERT_NE(pointer.getPtr(), nullptr);
  ASSERT_NE(pointer.getPtr()->CastToCommand(), nullptr);
  EXPECT_TRUE(*pointer.getPtr()->CastToCommand() == command);
}

TEST(CDDCommandTest, TransactionWithEmptyListsGoldenBytes) {
  const CDDTransaction transaction(3);
  EXPECT_EQ(SerializeToBytes(transaction), Int32Bytes(0x34) + Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(0x103) +
                                               Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0x103) + Int32Bytes(1) +
                                               Int32Bytes(0) + DefaultCodesBytes());
  // The target starts with number 9, so reading back 3 shows that the number comes from the bytes.
  CDDTransaction back(9);
  DeserializeFromBytes(SerializeToBytes(transaction), back);
  EXPECT_EQ(back.getTNo(), 3);
  EXPECT_TRUE(back == transaction);
}

TEST(CDDCommandTest, ReadErrors) {
  const std::string good = SerializeToBytes(SampleCommand());
  // Everything that stands before the operation: signature, version, definition and a single zero
  // byte. The first two rows add the operation 2 and then place a wrong part where the transaction
  // set belongs.
  const std::string head = Int32Bytes(0x12) + Int32Bytes(1) + SerializeToBytes(kReadCommand) + Bytes({0});
  const struct {
    const char* name;
    std::string bytes;
    uint32_t code;
    const char* description;
  } cases[] = {
      {"tag where the transaction set stands", head + Int32Bytes(2) + Int32Bytes(0x34), DD_E_SERIALIZE_SIGNATURE,
       "Deserialize_Object"},
      {"transaction of another class in the set",
       head + Int32Bytes(2) + Int32Bytes(0x202) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0) +
           SerializeToBytes(CDDDataItem()),
       DD_E_SERIALIZE_SIGNATURE, "CDDCommonSet::Read(istream& stream)"},
      {"newer version", Int32Bytes(0x12) + Int32Bytes(2) + good.substr(8), DD_E_SERIALIZE_VERSION, ""},
  };
  // The newer version row takes version 2 and skips the first 8 bytes of a good command, its
  // signature and version 1. Only the version differs, and its error has an empty description.
  for (const auto& c : cases) {
    CDDCommand command;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(c.bytes, command); });
    EXPECT_EQ(e.getErrorNumber(), c.code) << c.name;
    EXPECT_EQ(e.getErrorDescription().str(), c.description) << c.name;
  }
  // Cuts the stream short at 8, 15, 22 and so on. A step of 7 does not line up with 4-byte fields,
  // so cuts fall inside values as well as between them. The full length is left out because it
  // would read successfully.
  for (size_t cut = 8; cut < good.size(); cut += 7) {
    CDDCommand command;
    EXPECT_THROW(DeserializeFromBytes(good.substr(0, cut), command), ESerializeException) << cut;
  }
}

// ---- text and XML --------------------------------------------------------------------------------------

TEST(CDDCommandTest, TextByLevel) {
  // Each level adds detail: 0 gives nothing, 1 the definition's name, 2 its kind, and 3 the
  // remaining parts. At level 3 the definition is also printed at 3, but the transactions and
  // codes are printed at 2, which keeps nested text short.
  const CDDCommand command = SampleCommand();
  EXPECT_EQ(command.ToString(0).str(), "");
  EXPECT_EQ(command.ToString(1).str(), "COMMAND{Definition:DEFINITION{Name:read_pressure}}");
  EXPECT_EQ(command.ToString(2).str(), "COMMAND{Definition:DEFINITION{Name:read_pressure, Kind:1}}");
  const std::string expected3 = "COMMAND{Definition:" + kReadCommand.ToString(3).str() +
                                ", Number:7, Transactions:" + command.getcTransactionSet()->ToString(2).str() +
                                ", ResponseCodes:" + SampleCodes().ToString(2).str() +
                                ", Connection:DEFINITION{Name:, Kind:-1}" + ", Index:INDEX{Number:3}, Module:m}";
  EXPECT_EQ(command.ToString(3).str(), expected3);

  const CDDTransaction transaction = SampleTransaction(4);
  EXPECT_EQ(transaction.ToString(1).str(), "TRANSACTION{TNo:4}");
  // The transaction prints its codes one level lower than itself, here at 1. The set does the same
  // with its transactions, so at level 2 they show only their number.
  EXPECT_EQ(transaction.ToString(2).str(),
            "TRANSACTION{TNo:4, Request:LIST{Count:1}, Reply:LIST{Count:1}, "
            "ResponseCodes:" +
                CDDResponseCodeSpecifier().ToString(1).str() + "}");
  EXPECT_EQ(command.getcTransactionSet()->ToString(1).str(), "SET{Count:1}");
  EXPECT_EQ(command.getcTransactionSet()->ToString(2).str(), "SET{Count:1, Items:map{TRANSACTION{TNo:0}}}");
}

// Only the part between head and tail depends on the address. A command without an address writes
// nothing there, and an empty transaction set still writes its element.
TEST(CDDCommandTest, XmlByAddressKind) {
  const std::string codes = Xml(CDDResponseCodeSpecifier());
  // The expected text is exact to the character, including the space before the first equals sign.
  const std::string head = "<COMMAND OPERATION =\"WRITE\" CONNECTION_REF = \"\">";
  const std::string tail = "<TRANSACTIONS></TRANSACTIONS>" + codes + "</COMMAND>";
  const struct {
    const char* name;
    std::function<void(CDDCommand&)> address;
    std::string address_xml;
  } cases[] = {
      {"none", [](CDDCommand&) {}, ""},
      {"slot", [](CDDCommand& c) { c.putSlot(CDDSlot(4)); }, "<SLOT><SLOT_NUMBER_INDEX SLOT_NUMBER = \"4\"/></SLOT>"},
      {"block", [](CDDCommand& c) { c.putBlock(PhysicalBlock(2)); }, "<BLOCKINDEX BLOCK_NUMBER_INDEX = \"2\"/>"},
      {"number", [](CDDCommand& c) { c.putNumber(7); }, "<INTNUMBER>7</INTNUMBER>"},
  };
  for (const auto& c : cases) {
    CDDCommand command;
    command.putOperation(i_ddcoTWrite);
    c.address(command);
    EXPECT_EQ(Xml(command), head + c.address_xml + tail) << c.name;
  }
}

// The values 0 to 3 each have a written name. The value 9 has none, and the attribute is then
// written with nothing after its equals sign, not even quotes.
TEST(CDDCommandTest, XmlOfOperationsConnectionAndTransactions) {
  const struct {
    int32_t operation;
    const char* written;
  } operations[] = {{0, "\"COMMAND\""}, {1, "\"DATA_EXCHANGE\""}, {2, "\"READ\""}, {3, "\"WRITE\""}, {9, ""}};
  for (const auto& o : operations) {
    // An operation outside 0..3 only comes from a stream, which stores it unchecked.
    std::string bytes = SerializeToBytes(CDDCommand());
    // Finds the operation in the stream: 8 bytes of signature and version, then the default
    // definition, then one byte. Four bytes are replaced there, so the offset must follow if the
    // layout before it changes.
    const size_t at = 8 + SerializeToBytes(*CDDCommand().getcDefinition()).size() + 1;
    bytes.replace(at, 4, Int32Bytes(o.operation));
    CDDCommand command;
    DeserializeFromBytes(bytes, command);
    // The angle brackets in the name check escaping in an attribute: they must come out as the
    // decimal character references 60 and 62.
    command.setConnection(new CDDDefinition(5, "bus<1>", i_ddoKConnectionDef));
    command.setResponseCodes(nullptr);
    EXPECT_EQ(Xml(command), std::string("<COMMAND OPERATION =") + o.written +
                                " CONNECTION_REF = \"bus&#60;1&#62;\"><TRANSACTIONS></TRANSACTIONS></COMMAND>")
        << o.operation;
  }

  // The request and reply elements wrap the XML of their lists, and the codes follow without a
  // wrapper. An empty list leaves its element empty.
  CDDTransaction transaction = SampleTransaction(1);
  EXPECT_EQ(Xml(transaction), "<TRANSACTION INTNUMBER = \"1\"><REQUEST>" + Xml(*transaction.getcRequest()) +
                                  "</REQUEST><REPLY>" + Xml(*transaction.getcReply()) + "</REPLY>" +
                                  Xml(CDDResponseCodeSpecifier()) + "</TRANSACTION>");
  const CDDTransaction empty(3);
  EXPECT_EQ(Xml(empty), "<TRANSACTION INTNUMBER = \"3\"><REQUEST></REQUEST><REPLY></REPLY>" +
                            Xml(CDDResponseCodeSpecifier()) + "</TRANSACTION>");
}

// ---- copy, assignment and comparison -------------------------------------------------------------------

TEST(CDDCommandTest, CopyTakesEveryFieldAndTheNumberWhateverTheKind) {
  // The command is addressed by block but still carries number 7 from the sample. The copy must
  // take this hidden number along, as well as the change level and the attributes flag, which
  // command comparison does not show.
  CDDCommand command = SampleCommand();
  command.putBlock(PhysicalBlock(2));
  command.putChangeLevel(4);
  command.putAttributesAvailable(true);
  const CDDCommand copy(command);
  EXPECT_TRUE(copy == command);
  EXPECT_EQ(copy.getNumber(), 7);
  EXPECT_EQ(copy.getModule().str(), "m");
  EXPECT_EQ(copy.getChangeLevel(), 4);
  EXPECT_TRUE(copy.getAttributesAvailable());
  // Different addresses prove that the copy owns parts of its own. Shared pointers would be freed
  // twice when both commands end.
  EXPECT_NE(copy.getcBlock(), command.getcBlock());
  EXPECT_NE(copy.getcTransactionSet(), command.getcTransactionSet());

  // The caller owns the object returned, so it goes straight into a unique_ptr. A cast to a class
  // the object does not have gives null instead of throwing.
  std::unique_ptr<CDDObject> generic(command.GetObjectCopy());
  ASSERT_NE(generic->CastToCommand(), nullptr);
  EXPECT_TRUE(*generic == command);
  EXPECT_EQ(generic->CastToBlock(), nullptr);
}

// A command whose parts are taken over (a transaction definition built from a command found)
// equals its copy in every field and form; the parts the copy would not take stay behind.
TEST(CDDCommandTest, TakingOverEqualsCopying) {
  // Runs once with the number address and once with a block over a hidden number, since the two
  // forms hand over different parts.
  for (bool byBlock : {false, true}) {
    CDDCommand command = SampleCommand();
    if (byBlock) command.putBlock(PhysicalBlock(2));
    command.putChangeLevel(4);
    command.putAttributesAvailable(true);
    const CDDCommand copy(command);
    const CDDTransactionDef fromCopy(command, 0);
    // A separate copy is given up, so the original stays whole for the definition built by
    // copying. The result is compared with that definition, because the source is not to be relied
    // on after the move.
    CDDCommand source(command);
    const CDDTransactionDef taken(std::move(source), 0);
    EXPECT_TRUE(taken == fromCopy) << byBlock;
    EXPECT_EQ(SerializeToBytes(taken), SerializeToBytes(fromCopy)) << byBlock;
    EXPECT_EQ(taken.getModule().str(), "m");
    EXPECT_EQ(taken.getChangeLevel(), 4);
    EXPECT_TRUE(taken.getAttributesAvailable());
    CDDCommand again(copy);
    const CDDCommand moved(std::move(again));
    EXPECT_TRUE(moved == copy);
    // Equality ignores the module, while the stored bytes end with it. Comparing the bytes
    // therefore also catches a module lost in the move.
    EXPECT_EQ(SerializeToBytes(moved), SerializeToBytes(copy));
  }
}

// Assignment differs from copy construction: the target takes the source's address, parts and
// module but keeps its own change level, 9 here, where a copy takes over the source's value.
TEST(CDDCommandTest, AssignmentFollowsTheSourceAddressAndKeepsTheTargetState) {
  CDDCommand source = SampleCommand();
  source.putSlot(CDDSlot(4));
  CDDCommand target;
  // Block, number, block again leaves the target with a block in use and a number behind it.
  // Assigning a slot source must then replace the block rather than leave it beside the slot.
  target.putBlock(PhysicalBlock());
  target.putNumber(1);
  target.putBlock(PhysicalBlock());
  target.putChangeLevel(9);
  target = source;
  EXPECT_TRUE(target == source);
  EXPECT_EQ(target.getAddressKind(), i_ddcTSlot);
  EXPECT_EQ(target.getModule().str(), "m");
  EXPECT_EQ(target.getChangeLevel(), 9);
  EXPECT_EQ(target.ToString(3).str().find(", Block:"), std::string::npos);
  // A number source leaves the number of a block target behind it.
  CDDCommand byNumber = SampleCommand();
  target = byNumber;
  EXPECT_EQ(target.getNumber(), 7);
  EXPECT_EQ(target.ToString(3).str().find(", Slot:"), std::string::npos);
  // Assigning the command to itself must change nothing. An assignment that released its parts
  // before reading the source would lose them here.
  CDDCommand& self = target;
  target = self;
  EXPECT_TRUE(target == byNumber);
}

TEST(CDDCommandTest, ComparisonLooksAtEverythingButTheModule) {
  const CDDCommand base = SampleCommand();
  // Each row changes one aspect of a copy of the sample. The module and the attributes flag are
  // the two changes that leave commands equal. The address kind row uses slot 7 against number 7,
  // so equal figures in different forms must still count as different.
  const struct {
    const char* name;
    std::function<void(CDDCommand&)> change;
    bool equal;
  } cases[] = {
      {"module", [](CDDCommand& c) { c.setModule("other"); }, true},
      {"attributes flag", [](CDDCommand& c) { c.putAttributesAvailable(true); }, true},
      {"number", [](CDDCommand& c) { c.putNumber(8); }, false},
      {"address kind", [](CDDCommand& c) { c.putSlot(CDDSlot(7)); }, false},
      {"operation", [](CDDCommand& c) { c.putOperation(i_ddcoTWrite); }, false},
      {"definition", [](CDDCommand& c) { c.putDefinition(CDDDefinition(43, "other", i_ddoKCommandDef)); }, false},
      {"transactions", [](CDDCommand& c) { c.getTransactionSet()->Insert(SampleTransaction(1)); }, false},
      {"request", [](CDDCommand& c) { c.getTransactionSet()->getItem(0)->getRequest()->Add(Constant(1), -1, -1); },
       false},
      {"connection", [](CDDCommand& c) { c.putConnection(CDDDefinition(5, "bus", i_ddoKConnectionDef)); }, false},
      {"no connection", [](CDDCommand& c) { c.setConnection(nullptr); }, false},
      {"index", [](CDDCommand& c) { c.getIndex()->putNumber(4); }, false},
      {"no index", [](CDDCommand& c) { c.setIndex(nullptr); }, false},
      {"response codes", [](CDDCommand& c) { c.putResponseCodes(CDDResponseCodeSpecifier()); }, false},
  };
  for (const auto& c : cases) {
    CDDCommand changed(base);
    c.change(changed);
    // Both directions are compared because null parts make the sides unequal in role: with no
    // index, the null stands once on the left and once on the right.
    EXPECT_EQ(changed == base, c.equal) << c.name;
    EXPECT_EQ(base == changed, c.equal) << c.name;
  }
  // Through the item base the attributes flag counts as well.
  CDDCommand flagged(base);
  flagged.putAttributesAvailable(true);
  // The cast selects the comparison of the base class, which sees the flag that the command's own
  // comparison passes over. Code holding plain objects can thus get a different answer for the
  // same pair.
  EXPECT_FALSE(static_cast<const CDDObject&>(flagged) == static_cast<const CDDObject&>(base));
  EXPECT_TRUE(static_cast<const CDDObject&>(CDDCommand(base)) == static_cast<const CDDObject&>(base));

  CDDCommand slotA, slotB;
  slotA.putSlot(CDDSlot(1));
  slotB.putSlot(CDDSlot(2));
  EXPECT_FALSE(slotA == slotB);
  CDDCommand first, second;
  // The definitions are equal defaults here, so the numbers 1 and 2 decide the order.
  first.putNumber(1);
  second.putNumber(2);
  EXPECT_TRUE(first < second);
  EXPECT_FALSE(second < first);
}

// ---- transaction set -----------------------------------------------------------------------------------

TEST(CDDTransactionSetTest, KeysAreTransactionNumbersInAscendingOrder) {
  // The higher number is added first, yet key 1 must come before key 2 in the bytes and in the
  // XML. The stored form therefore does not depend on the order of insertion.
  CDDTransactionSet set;
  set.Add(SampleTransaction(2));
  set.Add(SampleTransaction(1));
  EXPECT_EQ(set.getClassType(), 0x202);
  EXPECT_EQ(SerializeToBytes(set), Int32Bytes(0x202) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1) +
                                       SampleTransactionBytes(1) + Int32Bytes(2) + SampleTransactionBytes(2));
  EXPECT_EQ(Xml(set), "<TRANSACTIONS>" + Xml(SampleTransaction(1)) + Xml(SampleTransaction(2)) + "</TRANSACTIONS>");

  CDDTransactionSet back;
  // The target already holds transaction 9. Reading must replace the contents rather than merge
  // into them, so the count is 2 and key 9 is gone.
  back.Add(SampleTransaction(9));
  DeserializeFromBytes(SerializeToBytes(set), back);
  EXPECT_EQ(back.getCount(), 2);
  EXPECT_FALSE(back.IsInSet(9));
  EXPECT_TRUE(back == set);
}

TEST(CDDTransactionSetTest, AddInsertRemoveAndLookup) {
  CDDTransactionSet set;
  set.Add(SampleTransaction(1));
  // Shares key 1 with the sample but has empty lists, so the two can be told apart. Add refuses it
  // and keeps the stored one, whereas Insert overwrites that entry and leaves the count at 1.
  CDDTransaction replacement(1);
  const ECommonException e = CatchModelError([&] { set.Add(replacement); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  EXPECT_EQ(e.getErrorSource().str(), "DDCommonSet.Add");
  EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  EXPECT_TRUE(*set.getItem(1) == SampleTransaction(1));

  set.Insert(replacement);
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_TRUE(*set.getItem(1) == replacement);
  // Removing an absent key does nothing, and looking one up gives null. Callers of getItem must
  // check for that before using the result.
  set.Remove(5);
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_EQ(set.getItem(5), nullptr);
  EXPECT_TRUE(set.IsInSet(replacement));
  set.Remove(replacement);
  EXPECT_EQ(set.getCount(), 0);
}

TEST(CDDTransactionSetTest, ReadRefusesAnElementOfAnotherClassAndADuplicateKey) {
  const std::string wrong =
      Int32Bytes(0x202) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0) + SerializeToBytes(CDDDataItem());
  CDDTransactionSet set;
  ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrong, set); });
  EXPECT_EQ(e.getErrorDescription().str(), "CDDCommonSet::Read(istream& stream)");

  // Both entries carry key 1, although the second transaction has number 2. The refusal shows that
  // the key in the stream decides, not the number inside the transaction.
  const std::string twice = Int32Bytes(0x202) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1) +
                            SampleTransactionBytes(1) + Int32Bytes(1) + SampleTransactionBytes(2);
  e = CatchModelError([&] { DeserializeFromBytes(twice, set); });
  EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  // A failed read is not undone: the entry read before the duplicate stays in the set. Callers
  // should not take the set as unchanged after the error.
  EXPECT_EQ(set.getCount(), 1);
}

TEST(CDDTransactionTest, CopyAssignmentAndComparison) {
  const CDDTransaction base = SampleTransaction(1);
  const CDDTransaction copy(base);
  EXPECT_TRUE(copy == base);
  EXPECT_NE(copy.getcRequest(), base.getcRequest());

  CDDTransaction target(7);
  // Assignment writes into the list the target already owns, so this pointer stays valid. A copy,
  // as above, gets a list of its own.
  CDDDataItemList* held = target.getRequest();
  target = base;
  EXPECT_EQ(target.getRequest(), held);
  EXPECT_TRUE(target == base);
  EXPECT_EQ(target.getTNo(), 1);
  CDDTransaction& self = target;
  target = self;
  EXPECT_TRUE(target == base);
  EXPECT_TRUE(CDDTransaction(0) < base);

  // Each change must make the transactions unequal from both sides. The number row replaces the
  // whole transaction with an empty one, so its lists differ as well. The reply row changes only
  // the mask of one item, so the comparison must reach into the items.
  const struct {
    const char* name;
    std::function<void(CDDTransaction&)> change;
  } cases[] = {
      {"number", [](CDDTransaction& t) { t = CDDTransaction(2); }},
      {"request", [](CDDTransaction& t) { t.getRequest()->Remove(0); }},
      {"reply", [](CDDTransaction& t) { t.getReply()->getItem(0)->putMask(1); }},
      {"no reply", [](CDDTransaction& t) { t.setReply(nullptr); }},
      {"response codes", [](CDDTransaction& t) { t.putResponseCodes(SampleCodes()); }},
  };
  for (const auto& c : cases) {
    CDDTransaction changed(base);
    c.change(changed);
    EXPECT_FALSE(changed == base) << c.name;
    EXPECT_FALSE(base == changed) << c.name;
  }
}

// ---- self-checks ---------------------------------------------------------------------------------------

TEST(CDDCommandTest, SelfChecksPassAndWriteTheXmlDocument) {
  // An unset or empty variable falls back to the system's temporary folder. The pointer is tested
  // before it is read, because getenv returns null for an unset name.
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "command_test";
  // The folder is created before the self-check is asked to write there. An existing folder is not
  // an error, so repeated runs work.
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  // Both self-checks write to the same stream. The searches below need at least one "Ok." and no
  // "Error." in their joint output, in addition to the returned results.
  EXPECT_TRUE(CDDTransaction::TestObject(out));
  EXPECT_TRUE(CDDCommand::TestObject(out, CStrPP(folder.string())));
  EXPECT_NE(out.str().find("Ok."), std::string::npos);
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "Command_test_xml.xml"));
}
