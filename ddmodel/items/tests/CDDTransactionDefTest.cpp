/*
 * Checks that a command with a transaction number and results, a set of such items and a lighter
 * reference keep fixed text, XML and binary forms, and that copying, moving and comparing them
 * treats each part as intended. Small builders supply the inputs, and expected byte strings are
 * assembled from 32-bit values and serialized parts, so a changed layout fails here before it
 * reaches stored data. Round trips read those bytes into fresh or already used objects, which
 * shows what a reader overwrites and what it leaves alone. Error cases go through
 * CatchModelError(), which hands the thrown exception back for inspection.
 */
#include "ddmodel/items/CDDTransactionDef.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDResponseCode.h"

namespace {

// The id and name recur as literals in the expectations below: 42 in set keys such as "42_0",
// read_pressure in text and XML.
const CDDDefinition kCommandDef(42, "read_pressure", i_ddoKCommandDef);

// A read command of definition id 42 addressed by number `number`, with transaction 0.
CDDCommand Command(int32_t number = 0) {
  // Built from scratch on each call, so two calls with one number give separate objects with equal
  // content, which the comparisons with Command(5) or Command(6) depend on.
  CDDCommand command(kCommandDef);
  command.putOperation(i_ddcoTRead);
  command.putNumber(number);
  // The index is passed as a raw pointer and not deleted here, unlike the transaction below, which
  // is a local passed by value or reference.
  command.setIndex(new CDDIndex(3));
  CDDTransaction transaction(0);
  CDDDataItem item;
  item.putKind(i_dddiTReference);
  item.getReference()->putDefinition(CDDDefinition(10, "pressure", i_ddoKVariableDef));
  transaction.getReply()->Add(item, -1, -1);
  command.getTransactionSet()->Insert(transaction);
  return command;
}

// Gives a set with a single response-codes object, found again by IsInSet(id). Different ids, such
// as 50 and 51, let a test tell which set an object holds.
CDDObjectSet CodesObjects(int32_t id) {
  CDDObjectSet set;
  set.Add(CDDObjectPtr(new CDDResponseCodes(CDDDefinition(id, "codes", i_ddoKResponseCodesDef))));
  return set;
}

// The bytes a command writes after its CDDObject part.
std::string CommandFieldBytes(const CDDCommand& command) {
  // The prefix is two 32-bit values (8 bytes), the serialized definition and one more byte. A
  // transaction definition puts its own numbers right after that prefix, so the rest has to be cut
  // out to build its expected bytes. Should the common part grow, the offset must follow.
  const std::string all = SerializeToBytes(command);
  return all.substr(8 + SerializeToBytes(*command.getcDefinition()).size() + 1);
}

}  // namespace

// ---- transaction definition ----------------------------------------------------------------------------

TEST(CDDTransactionDefTest, ConstructorsStartWithZeroResults) {
  // The transaction number and the command number are separate: the last row passes command number
  // 5 and transaction number 1 and expects 1 from getTransNumber(). Without a command, both the
  // definition id and, in the default form, the transaction number are -1.
  const struct {
    const char* name;
    CDDTransactionDef definition;
    int32_t transNumber;
    int32_t id;
  } cases[] = {
      {"default", CDDTransactionDef(), -1, -1},
      {"number", CDDTransactionDef(4), 4, -1},
      {"from command", CDDTransactionDef(Command(5), 1), 1, 42},
  };
  for (const auto& c : cases) {
    const CDDTransactionDef& d = c.definition;
    EXPECT_EQ(d.getTransNumber(), c.transNumber) << c.name;
    EXPECT_EQ(d.getCommunicationResult(), BI_SUCCESS) << c.name;
    EXPECT_EQ(d.getCommandResponseCode(), 0) << c.name;
    EXPECT_EQ(d.getDeviceStatus(), 0) << c.name;
    EXPECT_EQ(d.getCommunicationStatus(), 0) << c.name;
    ASSERT_NE(d.getcResponseCodesObjects(), nullptr) << c.name;
    EXPECT_EQ(d.getcResponseCodesObjects()->getCount(), 0) << c.name;
    // Even a definition made without a command reports the command kind, with id -1.
    EXPECT_EQ(d.getcDefinition()->getKind(), i_ddoKCommandDef) << c.name;
    EXPECT_EQ(d.getcDefinition()->getID(), c.id) << c.name;
    EXPECT_EQ(d.getClassType(), 0x23) << c.name;
  }
  const CDDTransactionDef fromCommand(Command(5), 1);
  // The cast picks the comparison of the command part, leaving the transaction's own fields out of
  // it.
  EXPECT_TRUE(static_cast<const CDDCommand&>(fromCommand) == Command(5));
  EXPECT_EQ(fromCommand.getNumber(), 5);
}

TEST(CDDTransactionDefTest, TextXmlAndFromString) {
  CDDTransactionDef d(Command(), 3);
  d.putCommandResponseCode(7);
  d.putDeviceStatus(8);
  d.putCommunicationStatus(9);
  // The communication result is set to a non-default value here, yet none of the texts expected
  // below mentions it.
  d.putCommunicationResult(BI_COMM_ERR);
  EXPECT_EQ(CDDTransactionDef().ToString(1).str(),
            "TRANSACTIONDEF{Number:-1RESPONSECODE{Number:0DEVICESTATUS{Number:0COMMUNICATIONSTATUS{Number:0}");
  // The argument sets the level of detail: 0 gives nothing, 1 the number and status values, 2 also
  // the command.
  EXPECT_EQ(d.ToString(0).str(), "");
  EXPECT_EQ(d.ToString(2).str(),
            "TRANSACTIONDEF{Number:3, Command:COMMAND{Definition:DEFINITION{Name:read_pressure}}"
            "RESPONSECODE{Number:7DEVICESTATUS{Number:8COMMUNICATIONSTATUS{Number:9}");
  EXPECT_EQ(Xml(d), "<TRANSACTION_DEF INTNUMBER=\"3\"><COMMAND_REF>read_pressure</COMMAND_REF></TRANSACTION_DEF>");
  // An ampersand in the name must come out as a numeric character reference, or the XML would not
  // be well formed.
  d.putDefinition(CDDDefinition(42, "a&b", i_ddoKCommandDef));
  EXPECT_EQ(Xml(d), "<TRANSACTION_DEF INTNUMBER=\"3\"><COMMAND_REF>a&#38;b</COMMAND_REF></TRANSACTION_DEF>");

  // Parsing from text is refused by all three classes with the same error number. The set reports
  // its source as CDDCommonSet, not under its own class name.
  const struct {
    const char* source;
    std::function<void()> action;
  } refusals[] = {
      {"CDDTransactionDef.FromString", [] { CDDTransactionDef().FromString("x"); }},
      {"CDDTransactionRef.FromString", [] { CDDTransactionRef().FromString("x"); }},
      {"CDDCommonSet.FromString", [] { CDDTransactionDefSet().FromString("x"); }},
  };
  for (const auto& r : refusals) {
    const ECommonException e = CatchModelError(r.action);
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(e.getErrorSource().str(), r.source);
  }
}

TEST(CDDTransactionDefTest, BinaryFormKeepsAllButResultAndCodeObjects) {
  // The values 2, 7, 8 and 9 are all different, so two swapped fields would show in the byte
  // comparison.
  CDDTransactionDef d(Command(6), 2);
  d.putCommandResponseCode(7);
  d.putDeviceStatus(8);
  d.putCommunicationStatus(9);
  d.putCommunicationResult(BI_ERROR);
  d.putResponseCodesObjects(CodesObjects(50));
  const std::string bytes = SerializeToBytes(d);
  // The order is signature, version, definition, a zero byte, the four transaction numbers, then
  // the remaining command fields. The transaction numbers thus sit inside the command's data, not
  // after it.
  EXPECT_EQ(bytes, Int32Bytes(0x23) + Int32Bytes(1) + SerializeToBytes(kCommandDef) + Bytes({0}) + Int32Bytes(2) +
                       Int32Bytes(7) + Int32Bytes(8) + Int32Bytes(9) + CommandFieldBytes(Command(6)));

  CDDTransactionDef fresh;
  DeserializeFromBytes(bytes, fresh);
  EXPECT_EQ(fresh.getTransNumber(), 2);
  EXPECT_EQ(fresh.getCommandResponseCode(), 7);
  EXPECT_EQ(fresh.getDeviceStatus(), 8);
  EXPECT_EQ(fresh.getCommunicationStatus(), 9);
  // The result BI_ERROR and the code object 50 were set on the source but are not in the bytes, so
  // a fresh reader still has its constructor values.
  EXPECT_EQ(fresh.getCommunicationResult(), BI_SUCCESS);
  EXPECT_EQ(fresh.getcResponseCodesObjects()->getCount(), 0);
  EXPECT_TRUE(static_cast<const CDDCommand&>(fresh) == Command(6));

  // Reading into an object that already has a result and code objects must leave both untouched:
  // BI_ABORT and id 51 survive, while the numbers come from the stream.
  CDDTransactionDef used;
  used.putCommunicationResult(BI_ABORT);
  used.putResponseCodesObjects(CodesObjects(51));
  DeserializeFromBytes(bytes, used);
  EXPECT_EQ(used.getCommunicationResult(), BI_ABORT);
  EXPECT_TRUE(used.getcResponseCodesObjects()->IsInSet(51));

  CDDTransactionDef newer;
  // substr(8) drops the signature and the version, and a version of 2 is put in their place with
  // the body unchanged, so the refusal can come only from the version.
  const ECommonException e =
      CatchModelError([&] { DeserializeFromBytes(Int32Bytes(0x23) + Int32Bytes(2) + bytes.substr(8), newer); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_VERSION);
}

TEST(CDDTransactionDefTest, ObjectPointerMakesATransactionDefinitionOfItsSignature) {
  CDDTransactionDef d(Command(6), 2);
  CDDObjectPtr pointer;
  // The pointer's own header (0x47 and version 1) comes before the object. The reader then has to
  // choose the class from the next signature, 0x23, since the pointer starts out empty.
  DeserializeFromBytes(Int32Bytes(0x47) + Int32Bytes(1) + SerializeToBytes(d), pointer);
  ASSERT_NE(pointer.getPtr(), nullptr);
  // The dynamic cast proves the class that was created; a plain command with the same fields would
  // fail here.
  auto* read = dynamic_cast<CDDTransactionDef*>(pointer.getPtr());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == d);

  // A transaction reference writes the same signature, so such a reader takes it for a
  // transaction definition, which cannot read it: it fails and holds nothing.
  const std::string reference = SerializeToBytes(CDDTransactionRef(5, kCommandDef));
  // Confirms the shared signature first, so the failure below is known to come from the body that
  // follows it.
  EXPECT_EQ(reference.substr(0, 4), Int32Bytes(0x23));
  CDDObjectPtr other;
  EXPECT_THROW(DeserializeFromBytes(Int32Bytes(0x47) + Int32Bytes(1) + reference, other), ESerializeException);
  EXPECT_EQ(other.getPtr(), nullptr);
}

TEST(CDDTransactionDefTest, CopyKeepsTheRealClassAndEveryField) {
  CDDTransactionDef d(Command(6), 2);
  d.putCommandResponseCode(7);
  d.putCommunicationResult(BI_NO_DEVICE);
  d.putChangeLevel(3);
  // The copy is reached through a base pointer and belongs to the caller, hence the unique_ptr.
  std::unique_ptr<CDDObject> copy(d.GetObjectCopy());
  auto* typed = dynamic_cast<CDDTransactionDef*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getTransNumber(), 2);
  EXPECT_EQ(typed->getCommandResponseCode(), 7);
  EXPECT_EQ(typed->getCommunicationResult(), BI_NO_DEVICE);
  // A copy takes the change level along, in contrast to assignment further down.
  EXPECT_EQ(typed->getChangeLevel(), 3);
  EXPECT_TRUE(*copy == d);

  d.putResponseCodesObjects(CodesObjects(50));
  const CDDTransactionDef constructed(d);
  // The copy must be deep on two levels: the set is a new one, and so is the object stored in it
  // under id 50. With a shared object, a change through one definition would show in the other.
  ASSERT_NE(constructed.getcResponseCodesObjects(), d.getcResponseCodesObjects());
  ASSERT_TRUE(constructed.getcResponseCodesObjects()->IsInSet(50));
  EXPECT_NE(constructed.getcResponseCodesObjects()->getcItem(50)->getcPtr(),
            d.getcResponseCodesObjects()->getcItem(50)->getcPtr());

  CDDTransactionDef assigned(9);
  // Assignment brings over the number, result, code objects and command, but the target keeps its
  // own change level: 5 stays although the source has 3.
  assigned.putChangeLevel(5);
  assigned = d;
  EXPECT_EQ(assigned.getTransNumber(), 2);
  EXPECT_EQ(assigned.getCommunicationResult(), BI_NO_DEVICE);
  EXPECT_EQ(assigned.getChangeLevel(), 5);
  EXPECT_TRUE(assigned.getcResponseCodesObjects()->IsInSet(50));
  EXPECT_TRUE(static_cast<const CDDCommand&>(assigned) == Command(6));
  CDDTransactionDef& self = assigned;
  // Source and target are one object here, so an assignment that cleared the target before copying
  // would lose the number 2.
  assigned = self;
  EXPECT_EQ(assigned.getTransNumber(), 2);
}

TEST(CDDTransactionDefTest, MoveTakesTheCommandAndCodeObjectsAndLeavesTheNumbers) {
  CDDTransactionDef d(Command(6), 2);
  d.putCommandResponseCode(7);
  d.putCommunicationResult(BI_NO_DEVICE);
  d.putDeviceStatus(8);
  d.putCommunicationStatus(9);
  d.putResponseCodesObjects(CodesObjects(50));
  // The address is remembered before the move, because afterwards it is the means to tell a
  // transferred set from an equal copy.
  const CDDObjectSet* codes = d.getcResponseCodesObjects();

  CDDTransactionDef moved(std::move(d));
  EXPECT_TRUE(static_cast<const CDDCommand&>(moved) == Command(6));
  EXPECT_EQ(moved.getcResponseCodesObjects(), codes);  // taken over, not copied
  EXPECT_EQ(moved.getTransNumber(), 2);
  EXPECT_EQ(moved.getCommunicationResult(), BI_NO_DEVICE);
  EXPECT_EQ(moved.getCommandResponseCode(), 7);
  EXPECT_EQ(moved.getDeviceStatus(), 8);
  EXPECT_EQ(moved.getCommunicationStatus(), 9);
  // The source keeps what its owner still reads while the command is elsewhere.
  EXPECT_EQ(d.getTransNumber(), 2);  // NOLINT(bugprone-use-after-move)
  // Reading the source after the move is intended: plain numbers are copied, so the number 2, the
  // result and the response code remain readable.
  EXPECT_EQ(d.getCommunicationResult(), BI_NO_DEVICE);
  EXPECT_EQ(d.getCommandResponseCode(), 7);
  // And takes a whole transaction back by assignment.
  d = moved;
  EXPECT_TRUE(static_cast<const CDDCommand&>(d) == Command(6));
  ASSERT_NE(d.getcResponseCodesObjects(), nullptr);
  EXPECT_TRUE(d.getcResponseCodesObjects()->IsInSet(50));
}

TEST(CDDTransactionDefTest, EqualDefinitionsCompareEqualByContent) {
  const CDDTransactionDef base(Command(6), 2);
  // The casts send the comparison through the base class, which must still reach the comparison of
  // the derived class. Two separate objects with equal content have to match.
  EXPECT_TRUE(static_cast<const CDDObject&>(CDDTransactionDef(base)) == static_cast<const CDDObject&>(base));

  // Each row alters one aspect of a copy of the base, so a field left out of the comparison is
  // reported by the row's name. Removing the code set counts as a change too: a null set is not
  // equal to an empty one.
  const struct {
    const char* name;
    std::function<void(CDDTransactionDef&)> change;
  } cases[] = {
      {"transaction number", [](CDDTransactionDef& d) { d = CDDTransactionDef(Command(6), 3); }},
      {"result", [](CDDTransactionDef& d) { d.putCommunicationResult(BI_ERROR); }},
      {"response code", [](CDDTransactionDef& d) { d.putCommandResponseCode(1); }},
      {"device status", [](CDDTransactionDef& d) { d.putDeviceStatus(1); }},
      {"communication status", [](CDDTransactionDef& d) { d.putCommunicationStatus(1); }},
      {"code objects", [](CDDTransactionDef& d) { d.putResponseCodesObjects(CodesObjects(50)); }},
      {"no code objects", [](CDDTransactionDef& d) { d.setVariableResponseCodes(nullptr); }},
      {"command part", [](CDDTransactionDef& d) { d.putOperation(i_ddcoTWrite); }},
  };
  for (const auto& c : cases) {
    CDDTransactionDef changed(base);
    c.change(changed);
    // The comparison is tried on the derived type and then through the base class in both
    // directions, since an override that looks at one side only could give a different answer when
    // the operands are swapped.
    EXPECT_FALSE(changed == base) << c.name;
    EXPECT_FALSE(static_cast<const CDDObject&>(changed) == static_cast<const CDDObject&>(base)) << c.name;
    EXPECT_FALSE(static_cast<const CDDObject&>(base) == static_cast<const CDDObject&>(changed)) << c.name;
  }

  // A command and a transaction definition made from it are different items, either way round.
  const CDDCommand command = Command(6);
  // The command parts are equal, so it is the class that must make these two differ.
  EXPECT_FALSE(static_cast<const CDDObject&>(command) == static_cast<const CDDObject&>(base));
  EXPECT_FALSE(static_cast<const CDDObject&>(base) == static_cast<const CDDObject&>(command));
  // Both have the same default command, which leaves the transaction number to decide the order.
  EXPECT_TRUE(CDDTransactionDef(1) < CDDTransactionDef(2));
}

// The casts go by the definition's kind and not by the C++ class. The same object answers as a
// command first and, once its definition is replaced, as a transaction definition, with the other
// cast giving null each time.
TEST(CDDTransactionDefTest, CastsFollowTheKindOfTheDefinition) {
  CDDTransactionDef d(Command(), 0);
  EXPECT_EQ(d.CastToTransactionDef(), nullptr);
  EXPECT_EQ(d.CastToCommand(), &d);
  d.putDefinition(CDDDefinition(7, "td", i_ddoKTransactionDefDef));
  EXPECT_EQ(d.CastToTransactionDef(), &d);
  EXPECT_EQ(d.CastToCommand(), nullptr);
}

TEST(CDDTransactionDefTest, ResponseCodeObjectsOwnership) {
  CDDTransactionDef d;
  CDDObjectSet* held = d.getResponseCodesObjects();
  // Handing back the pointer already held must not delete it, or the definition would be left with
  // a dangling set.
  d.setVariableResponseCodes(held);
  ASSERT_EQ(d.getResponseCodesObjects(), held);
  const CDDObjectSet objects = CodesObjects(50);
  d.putResponseCodesObjects(objects);
  // The put form fills the set already held, so a pointer obtained earlier stays usable, whereas
  // the set form replaces the pointer itself.
  EXPECT_EQ(d.getResponseCodesObjects(), held);
  EXPECT_TRUE(held->IsInSet(50));
  d.setVariableResponseCodes(new CDDObjectSet());
  EXPECT_EQ(d.getResponseCodesObjects()->getCount(), 0);
  // Null is a permitted state. Copying must cope with it, and two definitions without a set
  // compare equal.
  d.setVariableResponseCodes(nullptr);
  EXPECT_EQ(d.getResponseCodesObjects(), nullptr);
  const CDDTransactionDef copy(d);
  EXPECT_EQ(copy.getcResponseCodesObjects(), nullptr);
  EXPECT_TRUE(copy == d);
}

// ---- transaction definition set ------------------------------------------------------------------------

TEST(CDDTransactionDefSetTest, KeyIsDefinitionIdAndCommandNumber) {
  // The key joins the definition id and the command number with an underscore. The transaction
  // number 5 has no part in it, so transactions of one command share a key.
  EXPECT_EQ(CDDTransactionDef_makeKey::make_key(CDDTransactionDef(Command(0), 5)).str(), "42_0");
  EXPECT_EQ(CDDTransactionDef_makeKey::make_key(CDDTransactionDef(Command(-3), 0)).str(), "42_-3");
  CDDTransactionDef noDefinition;
  noDefinition.setDefinition(nullptr);
  // A missing definition counts as id 0, unlike the -1 of a default definition; the -1 here is the
  // default command number.
  EXPECT_EQ(CDDTransactionDef_makeKey::make_key(noDefinition).str(), "0_-1");

  CDDTransactionDefSet set;
  set.Add(CDDTransactionDef(Command(0), 0));
  // Transactions 0 and 1 of this command both make the key 42_0. Add() refuses the second, while
  // Insert() below replaces the stored one and the count stays 1.
  const ECommonException e = CatchModelError([&] { set.Add(CDDTransactionDef(Command(0), 1)); });
  EXPECT_EQ(e.getErrorSource().str(), "DDCommonSet.Add");
  EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  EXPECT_EQ(set.getItem("42_0")->getTransNumber(), 0);
  set.Insert(CDDTransactionDef(Command(0), 1));
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_EQ(set.getItem("42_0")->getTransNumber(), 1);
  // Removal works by key as well: the argument has transaction number 7, the stored item 1, and
  // the item is still removed.
  set.Remove(CDDTransactionDef(Command(0), 7));
  EXPECT_EQ(set.getCount(), 0);
}

TEST(CDDTransactionDefSetTest, UnionReplacesByMadeKey) {
  CDDTransactionDefSet set;
  set.Add(CDDTransactionDef(Command(0), 0));
  set.Add(CDDTransactionDef(Command(1), 0));
  CDDTransactionDefSet other;
  // The element is stored under a key unlike the one made from its content. Union() makes the key
  // anew, so it lands on 42_1, replaces transaction number 0 with 9 and leaves the count at 2.
  other.Add("any key", CDDTransactionDef(Command(1), 9));
  set.Union(other);
  EXPECT_EQ(set.getCount(), 2);
  EXPECT_EQ(set.getItem("42_1")->getTransNumber(), 9);
  EXPECT_FALSE(set.IsInSet("any key"));
  const CDDTransactionDef wanted(Command(1), 9);
  // The search is given a separate object with equal content, so a match cannot rest on the
  // address.
  ASSERT_NE(set.FindItem(&wanted), set.getEnd());
  EXPECT_EQ(set.FindItem(&wanted)->first.str(), "42_1");
}

TEST(CDDTransactionDefSetTest, BinaryFormRoundTripsAndRefusesKnownKeys) {
  CDDTransactionDefSet set;
  set.Add(CDDTransactionDef(Command(0), 0));
  const std::string bytes = SerializeToBytes(set);
  std::ostringstream key;
  CStrPP("42_0").Serialize(key);
  // After the signature 0x219 and two 32-bit values of 1 come the element's key and then the
  // element in its own full form. The key is stored as text and not left to be derived on reading.
  EXPECT_EQ(bytes, Int32Bytes(0x219) + Int32Bytes(1) + Int32Bytes(1) + key.str() +
                       SerializeToBytes(CDDTransactionDef(Command(0), 0)));
  EXPECT_EQ(Xml(set), "<TRANSACTIONDEFS>" + Xml(CDDTransactionDef(Command(0), 0)) + "</TRANSACTIONDEFS>");
  EXPECT_EQ(set.ToString(1).str(), "SET{Count:1}");

  CDDTransactionDefSet back;
  DeserializeFromBytes(bytes, back);
  ASSERT_NE(back.getItem("42_0"), nullptr);
  EXPECT_TRUE(back == set);

  // Reading adds to what the set holds; a key it holds already is refused.
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, back); });
  EXPECT_EQ(e.getErrorDescription().str(), "Set Required unique key value!");
  EXPECT_EQ(back.getCount(), 1);

  // An element of another class is refused.
  const std::string wrong =
      Int32Bytes(0x219) + Int32Bytes(1) + Int32Bytes(1) + key.str() + SerializeToBytes(Command(0));
  CDDTransactionDefSet target;
  const ECommonException w = CatchModelError([&] { DeserializeFromBytes(wrong, target); });
  EXPECT_EQ(w.getErrorDescription().str(), "CDDCommonSet::Read(istream& stream)");
}

TEST(CDDTransactionDefSetTest, ElementsStoredUnderCallerKeysReadBackUnderThoseKeys) {
  CDDTransactionDefSet set;
  // Both elements would make the key 42_0. A reader that rebuilt keys from content would refuse
  // the second one, so the stored keys must be used.
  set.Add("first", CDDTransactionDef(Command(0), 0));
  set.Add("second", CDDTransactionDef(Command(0), 1));
  CDDTransactionDefSet back;
  DeserializeFromBytes(SerializeToBytes(set), back);
  ASSERT_EQ(back.getCount(), 2);
  EXPECT_EQ(back.getItem("first")->getTransNumber(), 0);
  EXPECT_EQ(back.getItem("second")->getTransNumber(), 1);
}

// ---- transaction reference -----------------------------------------------------------------------------

TEST(CDDTransactionRefTest, ConstructionFormsAndRoundTrip) {
  const CDDTransactionRef empty;
  EXPECT_EQ(empty.getNumber(), -1);
  // The default reference already holds a definition object; null arises below from reading the
  // marker.
  ASSERT_NE(empty.getcCommandDef(), nullptr);
  EXPECT_EQ(empty.getClassType(), 0x23);

  const CDDTransactionRef reference(5, kCommandDef);
  const std::string bytes = SerializeToBytes(reference);
  // The number comes directly after the version and before the definition, the reverse of the
  // order in a transaction definition, though both start with 0x23.
  EXPECT_EQ(bytes, Int32Bytes(0x23) + Int32Bytes(1) + Int32Bytes(5) + SerializeToBytes(kCommandDef));
  EXPECT_EQ(reference.ToString(0).str(), "");
  EXPECT_EQ(reference.ToString(1).str(), "TRANSACTIONDEF{Number:5}");
  EXPECT_EQ(reference.ToString(2).str(), "TRANSACTIONDEF{Number:5, Command:DEFINITION{Name:read_pressure}}");
  EXPECT_EQ(Xml(reference),
            "<TRANSACTION_DEF INTNUMBER=\"5\"><COMMAND_DEF>read_pressure</COMMAND_DEF></TRANSACTION_DEF>");

  CDDTransactionRef back;
  DeserializeFromBytes(bytes, back);
  EXPECT_TRUE(back == reference);

  // An absent definition reads back as none and is written as its marker.
  CDDTransactionRef none;
  // The value 0x1007 stands where the definition's signature would be. Reading it replaces the
  // default definition with null.
  DeserializeFromBytes(Int32Bytes(0x23) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(0x1007), none);
  EXPECT_EQ(none.getNumber(), 2);
  EXPECT_EQ(none.getcCommandDef(), nullptr);
  // Without a definition the text drops the command part, while the XML keeps an empty element.
  EXPECT_EQ(none.ToString(2).str(), "TRANSACTIONDEF{Number:2}");
  EXPECT_EQ(Xml(none), "<TRANSACTION_DEF INTNUMBER=\"2\"><COMMAND_DEF></COMMAND_DEF></TRANSACTION_DEF>");
  EXPECT_EQ(SerializeToBytes(none), Int32Bytes(0x23) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(0x1007));
  EXPECT_FALSE(none == reference);

  // The value 9 is neither the absent marker nor the start of a definition, so it must raise an
  // error and not be read as absent.
  CDDTransactionRef bad;
  const ECommonException e = CatchModelError(
      [&] { DeserializeFromBytes(Int32Bytes(0x23) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(9), bad); });
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");
}

TEST(CDDTransactionRefTest, CopyAssignmentAndComparison) {
  const CDDTransactionRef reference(5, kCommandDef);
  const CDDTransactionRef copy(reference);
  EXPECT_TRUE(copy == reference);
  // Equal content at different addresses: the copy has its own definition.
  EXPECT_NE(copy.getcCommandDef(), reference.getcCommandDef());

  CDDTransactionRef target(1, CDDDefinition(43, "write", i_ddoKCommandDef));
  const CDDDefinition* held = target.getcCommandDef();
  target = reference;
  // Assignment writes into the definition the target already holds, so the pointer taken
  // beforehand stays usable.
  EXPECT_EQ(target.getcCommandDef(), held);
  EXPECT_TRUE(target == reference);
  CDDTransactionRef& self = target;
  target = self;
  EXPECT_TRUE(target == reference);

  // The number and the definition are varied one at a time, since either alone must break
  // equality.
  EXPECT_FALSE(CDDTransactionRef(6, kCommandDef) == reference);
  EXPECT_FALSE(CDDTransactionRef(5, CDDDefinition(43, "write", i_ddoKCommandDef)) == reference);
  EXPECT_TRUE(CDDTransactionRef(4, kCommandDef) < reference);
  EXPECT_FALSE(reference < CDDTransactionRef(4, kCommandDef));
}

TEST(CDDTransactionRefTest, SelfChecksPass) {
  // Both self checks write to one stream, so the search for "Error." covers the two reports
  // together, while a single "Ok." from either satisfies the other search.
  std::ostringstream out;
  EXPECT_TRUE(CDDTransactionDef::TestObject(out));
  EXPECT_TRUE(CDDTransactionRef::TestObject(out));
  EXPECT_NE(out.str().find("Ok."), std::string::npos);
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
}
