// Byte blobs, as another thread sends them: the first byte picks the reader (the object-pointer
// form or the typed form of one class), the rest is the blob. What a reader takes writes back and
// reads back to an equal object (the same bytes, or for objects holding text-keyed sets, whose
// order follows their hashing, an object that compares equal).
#include <algorithm>
#include <functional>
#include <optional>
#include <span>

#include "ddmodel/context/Blobs.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

using Bytes = std::span<const uint8_t>;

// The typed form of one object: its bytes alone, with no selector byte in front. Seed adds that
// byte for the corpus, while TypedRoundTrip compares these bytes directly.
DDBlob Typed(const CDDPersistent* object) {
  CMarshalBuffer buffer;
  buffer.Write(object);
  return buffer.Release();
}

// Reads a typed blob of T; nullopt when refused. Checks that what it took round-trips.
template <class T>
std::optional<DDBlob> TypedRoundTrip(Bytes blob) {
  // Only ECommonException counts as a refusal. Any other exception leaves the function and ends
  // the run as a finding.
  CMarshalObject<T> first;
  try {
    // False without an exception is taken as a blob that holds no object, so there is nothing to
    // write back. The absent form returned here stays distinct from the nullopt of a refusal.
    if (!first.Read(blob)) return AbsentObjectBlob();
  } catch (const ECommonException&) {
    // A refused blob must not leave a partly read object behind in the holder.
    KV_FUZZ_CHECK(!first.Get());
    return std::nullopt;
  }
  // The input's own bytes are not compared with this. The first written form is the reference for
  // the second reading.
  const DDBlob written = Typed(first.Get());
  CMarshalObject<T> second;
  // This read stands outside the try block, so an exception on bytes the writer has just made is a
  // failure, not a refusal.
  KV_FUZZ_CHECK(second.Read(written));
  // Classes with an equality operator may differ in bytes if the objects compare equal. Classes
  // without one must give identical bytes.
  if constexpr (requires(const T& a) { a == a; }) {
    KV_FUZZ_CHECK(Typed(second.Get()) == written || *second.Get() == *first.Get());
  } else {
    KV_FUZZ_CHECK(Typed(second.Get()) == written);
  }
  return written;
}

std::optional<DDBlob> PointerRoundTrip(Bytes blob) {
  std::unique_ptr<CDDObject> item;
  try {
    item = ReadObjectPtrBlob(blob);
  } catch (const ECommonException&) {
    return std::nullopt;
  }
  const DDBlob written = WriteObjectPtrBlob(item.get());
  // Also outside the try block: the reader has to accept what WriteObjectPtrBlob made, including
  // the form written for a null item.
  std::unique_ptr<CDDObject> again = ReadObjectPtrBlob(written);
  // Presence is compared first because the next check dereferences both pointers once the bytes
  // differ. With two null pointers, it is the equal bytes that stop it before that.
  KV_FUZZ_CHECK(static_cast<bool>(again) == static_cast<bool>(item));
  KV_FUZZ_CHECK(WriteObjectPtrBlob(again.get()) == written || *again == *item);
  return written;
}

using Reader = std::optional<DDBlob> (*)(Bytes);
// The position in this table is the selector in an input's first byte, and KvFuzzSeeds names
// positions as plain numbers. A new reader belongs at the end: inserted earlier, it would send
// existing seeds and saved inputs to another class.
const Reader kReaders[] = {
    &PointerRoundTrip,
    &TypedRoundTrip<CDDDefinition>,
    &TypedRoundTrip<CDDTransactionDef>,
    &TypedRoundTrip<CDDArray>,
    &TypedRoundTrip<CDDItemArray>,
    &TypedRoundTrip<CDDCollection>,
    &TypedRoundTrip<CDDEditDisplay>,
    &TypedRoundTrip<CDDMenu>,
    &TypedRoundTrip<CDDRecord>,
    &TypedRoundTrip<CDDWriteAsOne>,
    &TypedRoundTrip<CDDVariable>,
    &TypedRoundTrip<CDDVariableList>,
    &TypedRoundTrip<CDDDefinitionList>,
    &TypedRoundTrip<CDDDataItemList>,
    &TypedRoundTrip<CDDCommonVariant>,
    &TypedRoundTrip<CDDBlock>,
    &TypedRoundTrip<CDDConnection>,
    &TypedRoundTrip<CDDCommand>,
    &TypedRoundTrip<CDDDomain>,
    &TypedRoundTrip<CDDMethod>,
    &TypedRoundTrip<CDDProgram>,
    &TypedRoundTrip<CDDRefresh>,
    &TypedRoundTrip<CDDUnit>,
    &TypedRoundTrip<CDDNamedVariantSet>,
};
constexpr size_t kReaderCount = std::size(kReaders);

CDDDefinition Def(const char* name, enumDDObjectKind kind, int32_t id) { return CDDDefinition(id, CStrPP(name), kind); }

// Builds the layout that the entry point takes apart: reader 7 with the blob bytes 0A 0B gives 07
// 0A 0B.
std::vector<uint8_t> Seed(size_t reader, const DDBlob& blob) {
  std::vector<uint8_t> seed(blob.size() + 1);
  seed[0] = static_cast<uint8_t>(reader);
  std::copy(blob.begin(), blob.end(), seed.begin() + 1);
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The remainder makes every first byte valid: with 24 readers, 31 gives 7, the CDDMenu reader.
  // An input of one byte hands its reader an empty blob.
  const Reader reader = kReaders[data[0] % kReaderCount];
  (void)reader(Bytes(data + 1, size - 1));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  CDDType type;
  type.putKind(ddvTEnumerator);
  type.putSize(1);
  CDDVariable variable(Def("PRESSURE_UNIT", i_ddoKVariableDef, 2));
  variable.putTypeInfo(type);
  variable.putValue(CDDCommonVariant(1001));
  variable.putLabel("Unit|de|Einheit");
  CDDVariable pressure(Def("PRESSURE", i_ddoKVariableDef, 1));
  pressure.putValue(CDDCommonVariant(1.25));
  CDDCommand command(Def("READ_PRESSURE", i_ddoKCommandDef, 12));
  CDDTransaction transaction(0);
  CDDDataItemList reply;
  CDDDataItem item;
  item.putReferencedObject(pressure);
  reply.Add(item);
  // The same item serves for the second entry, now referring to the other variable. The mask is
  // set only after the first Add.
  item.putReferencedObject(variable);
  item.putMask(0xF0);
  reply.Add(item);
  transaction.putReply(reply);
  // The transaction has its reply by now, and it goes into the command before transactionDef is
  // built from that command and number 0.
  command.getTransactionSet()->Insert(transaction);
  CDDTransactionDef transactionDef(command, 0);
  CDDMenu menu(Def("MAIN_MENU", i_ddoKMenuDef, 15));
  menu.putLabel("Main");
  CDDDefinitionList definitions;
  definitions.Add(Def("APPEND_A", i_ddoKMethodDef, 20));
  CDDNamedVariantSet address;
  address.Insert(CDDNamedVariant(CStrPP("BusAddress"), CDDCommonVariant(126)));

  std::vector<std::vector<uint8_t>> seeds;
  // Covers the null path of PointerRoundTrip, which the objects below do not reach.
  seeds.push_back(Seed(0, AbsentObjectBlob()));
  for (const CDDObject* object :
       std::initializer_list<const CDDObject*>{&variable, &pressure, &command, &transactionDef, &menu})
    seeds.push_back(Seed(0, WriteObjectPtrBlob(object)));
  // From here on the first argument must match the class's position in kReaders, for example 10
  // for CDDVariable and 23 for CDDNamedVariantSet. A wrong number still compiles but feeds the
  // blob to another class's reader.
  seeds.push_back(Seed(1, Typed(variable.getDefinition())));
  seeds.push_back(Seed(2, Typed(&transactionDef)));
  seeds.push_back(Seed(7, Typed(&menu)));
  seeds.push_back(Seed(10, Typed(&variable)));
  seeds.push_back(Seed(12, Typed(&definitions)));
  seeds.push_back(Seed(13, Typed(&reply)));
  seeds.push_back(Seed(14, Typed(pressure.getValue())));
  seeds.push_back(Seed(17, Typed(&command)));
  seeds.push_back(Seed(23, Typed(&address)));
  return seeds;
}
