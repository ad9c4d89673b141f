// Reply frames, as a device sends them (hex text): read into a transaction whose reply holds one
// item of every kind the codec knows. What a frame fills in builds a frame again, which reads and
// builds back to the same text.
#include <string>

#include "ddmodel/context/FrameCodec.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

CDDVariable Variable(int32_t id, enumDDVariableType kind, int32_t size) {
  CDDVariable variable(CDDDefinition(id, CStrPP("V") << id, i_ddoKVariableDef));
  CDDType type;
  type.putKind(kind);
  type.putSize(size);
  variable.putTypeInfo(type);
  return variable;
}

void AddVariable(CDDDataItemList& items, const CDDVariable& variable, int32_t mask = 0) {
  CDDDataItem item;
  item.putReferencedObject(variable);
  item.putMask(mask);
  items.Add(item);
}

// A transaction whose reply holds a constant, numbers of every width, texts, packed text, a date,
// a bit field of a constant and a variable, and an array.
CDDTransactionDef Transaction() {
  CDDDataItemList items;
  CDDDataItem constant;
  constant.putConstantValue(CDDCommonVariant(0x21));
  items.Add(constant);
  AddVariable(items, Variable(1, ddvTFloat, 4));
  AddVariable(items, Variable(2, ddvTDouble, 8));
  AddVariable(items, Variable(3, ddvTInt, 2));
  AddVariable(items, Variable(4, ddvTUnsigned, 4));
  AddVariable(items, Variable(5, ddvTEnumerator, 1));
  AddVariable(items, Variable(6, ddvTPackedASCII, 8));
  AddVariable(items, Variable(7, ddvTDate, 3));
  CDDDataItem masked;
  masked.putConstantValue(CDDCommonVariant(0));
  masked.putMask(0x0F);
  items.Add(masked);
  AddVariable(items, Variable(8, ddvTBitEnumerator, 1), 0xF0);
  CDDArray array(CDDDefinition(9, CStrPP("ARRAY"), i_ddoKArrayDef));
  array.putTypeVariable(Variable(10, ddvTUnsigned, 1));
  array.putNumberOfElements(3);
  for (int32_t i = 0; i < 3; ++i) array.putItem(i, CDDCommonVariant(0));
  CDDDataItem arrayItem;
  arrayItem.putReferencedObject(array);
  items.Add(arrayItem);
  AddVariable(items, Variable(11, ddvTASCII, 6));
  CDDTransaction transaction(0);
  transaction.putReply(items);
  CDDCommand command(CDDDefinition(12, CStrPP("COMMAND"), i_ddoKCommandDef));
  command.getTransactionSet()->Insert(transaction);
  return CDDTransactionDef(command, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  CFrameCodec codec(nullptr);
  CDDTransactionDef transaction = Transaction();
  if (!codec.ParseFrame(transaction, false, frame, FrameParty::Requester)) return 0;
  std::string built;
  KV_FUZZ_CHECK(codec.BuildFrame(transaction, false, built, FrameParty::Responder));
  CDDTransactionDef again = Transaction();
  KV_FUZZ_CHECK(codec.ParseFrame(again, false, built, FrameParty::Requester));
  std::string rebuilt;
  KV_FUZZ_CHECK(codec.BuildFrame(again, false, rebuilt, FrameParty::Responder));
  KV_FUZZ_CHECK(rebuilt == built);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  CFrameCodec codec(nullptr);
  CDDTransactionDef transaction = Transaction();
  std::string built;
  codec.BuildFrame(transaction, false, built, FrameParty::Responder);
  return {KvFuzzBytes(built),
          KvFuzzBytes("21 3F 80 00 00 40 00 00 00 00 00 00 00 FF FE 80 00 00 01 07 04 20 C4 00 00 00 00 00 9A 99 99 A5 "
                      "01 02 03 41 42 C4"),
          KvFuzzBytes("21 3f 80"), KvFuzzBytes("")};
}
