/*
 * Turns the diagnosis bits of a Physical Block into enumerator entry text and one flag, "ok",
 * "warning" or "error". GetCurrentDeviceStatus finds the variable by walking the command
 * definitions, lets ExamineVariable decode it, and does the same with an extension variable when
 * the first value is negative. Each matching entry is judged by its status class, whose types
 * FlagsOf folds into a mask for ClassifyStatusFlags. The online state comes last and can only turn
 * the flag to "error". An exception on the way keeps the text gathered so far and sets "error".
 */
#include "fdtbusiness/comm/DeviceStatus.h"

#include <algorithm>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {
namespace {

// Type n gets bit n, so type 3 becomes 1u << 3 = 8. FlagsOf uses the same numbering, which is what
// makes its mask comparable with the two constants below.
constexpr uint32_t Bit(i_enumDDStatusOtherType type) { return 1u << static_cast<int>(type); }

constexpr uint32_t kErrorFlags = Bit(i_ddsoTCommError) | Bit(i_ddsoTData) | Bit(i_ddsoTHardware) | Bit(i_ddsoTProcess) |
                                 Bit(i_ddsoTSoftware) | Bit(i_ddsoTUncorrectable);
constexpr uint32_t kWarningFlags = Bit(i_ddsoTCorrectable) | Bit(i_ddsoTEvent) | Bit(i_ddsoTIgnoreInHandheld) |
                                   Bit(i_ddsoTMisc) | Bit(i_ddsoTMode) | Bit(i_ddsoTSelfCorrecting) |
                                   Bit(i_ddsoTState) | Bit(i_ddsoTSummary);

void Trace(IDDContext* context, const std::string& text) { TraceToContext(context, "PBDeviceStatus: ", text); }

// Asks the class for each type number up to and including i_ddsoTMax and sets the bit of a type
// that answers non-zero. A getter that fails counts as not set, and a null class gives 0, which
// ClassifyStatusFlags takes as Shown.
uint32_t FlagsOf(ICDDStatusClass* statusClass) {
  uint32_t flags = 0;
  if (!statusClass) return 0;
  for (int type = 0; type <= static_cast<int>(i_ddsoTMax); ++type) {
    auto value = static_cast<i_enumDDStatusOtherType>(0);
    if (SUCCEEDED(statusClass->get_other(static_cast<i_enumDDStatusOtherType>(type), &value)) && value != 0)
      flags |= 1u << type;
  }
  return flags;
}

// The variable answered by the Physical Block's parameter at relative index n; null when none.
ComPtr<ICDDVariable> PhysicalBlockVariable(IDDContext* context, int32_t n) {
  ComPtr<IDDStatus> status;
  Check(context->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> model;
  Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinitionSet> commands;
  Check(status->get_DefinitionSet(1, commands.ReleaseAndGetAddressOf()));
  // The first definition that matches on address kind, block type and index decides the result,
  // even when it leads to null. Failures before the match skip to the next definition; later ones
  // go through Check and end the evaluation.
  for (const ComPtr<ICDDDefinition>& definition : Elements<ICDDDefinition>(commands.Get())) {
    ComPtr<ICDDCommand> command;
    if (FAILED(model->get_Command(kOnline, definition.Get(), command.ReleaseAndGetAddressOf())) || !command) continue;
    i_enumDDCommandClassType kind{};
    // Address kind 1 is block addressing, the number AddressOf knows as kBlockAddress.
    if (FAILED(command->get_AddressKind(&kind)) || static_cast<int32_t>(kind) != 1) continue;
    ComPtr<ICDDBlock> block;
    i_enumDDBlockType type{};
    if (FAILED(command->get_Block(block.ReleaseAndGetAddressOf())) || !block || FAILED(block->get_Type(&type)) ||
        static_cast<int32_t>(type) != 0)
      continue;
    ComPtr<ICDDIndex> index;
    int32_t number = -1;
    if (FAILED(command->get_Index(index.ReleaseAndGetAddressOf())) || !index || FAILED(index->get_Number(&number)) ||
        number != n)
      continue;
    ComPtr<ICDDTransactionSet> transactions;
    Check(command->get_TransactionSet(transactions.ReleaseAndGetAddressOf()));
    std::vector<ComPtr<ICDDTransaction>> all = Elements<ICDDTransaction>(transactions.Get());
    // From here the path is first transaction, first reply item, its reference, the variable. A
    // gap gives null, which the caller takes as no diagnosis rather than an error.
    if (all.empty()) return nullptr;
    ComPtr<ICDDDataItemList> reply;
    Check(all.front()->get_Reply(reply.ReleaseAndGetAddressOf()));
    if (!reply) return nullptr;
    ComPtr<ICDDDataItem> item;
    Check(reply->get_Item(0, item.ReleaseAndGetAddressOf()));
    if (!item) return nullptr;
    ComPtr<ICDDReference> reference;
    Check(item->get_Reference(reference.ReleaseAndGetAddressOf()));
    if (!reference) return nullptr;
    ComPtr<ICDDDefinition> variableDefinition;
    Check(reference->get_Definition(variableDefinition.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    Check(model->get_Variable(kOnline, variableDefinition.Get(), variable.ReleaseAndGetAddressOf()));
    return variable;
  }
  return nullptr;
}

// A variable without a value reads as 0, so no diagnosis bit is set. The result stays signed
// because the caller tests bit 31 with value < 0.
int32_t StatusValueOf(ICDDVariable* variable) {
  ComPtr<ICDDCommonVariant> value;
  Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
  int32_t number = 0;
  if (value) Check(value->get_Long(&number));
  return number;
}

// Shown and error entries add to the returned text, while warnings only raise the level. A
// variable that is no bit enumerator returns empty text and leaves statusFlag untouched, so the
// caller must set it beforehand.
std::string ExamineVariable(ICDDVariable* variable, std::string& statusFlag) {
  ComPtr<ICDDType> type;
  Check(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()));
  i_enumDDVariableType kind{};
  if (!type || FAILED(type->get_Kind(&kind)) || kind != i_ddvTBitEnumerator) return {};
  int32_t errorCode = 0;
  Check(variable->get_ErrorCode(&errorCode));
  if (errorCode != 0) {
    statusFlag = "error";
    return {};
  }
  const auto value = static_cast<uint32_t>(StatusValueOf(variable));
  int level = 0;
  std::string text;
  ComPtr<ICDDBitEnumeratorSet> set;
  Check(type->get_BitEnumeratorSet(set.ReleaseAndGetAddressOf()));
  for (const ComPtr<ICDDBitEnumerator>& entry : Elements<ICDDBitEnumerator>(set.Get())) {
    int32_t bits = 0;
    Check(entry->get_Value(&bits));
    // One common bit is enough: an entry of 0x06 matches the value 0x02. An entry of 0 matches
    // nothing.
    if ((static_cast<uint32_t>(bits) & value) == 0) continue;
    ComPtr<ICDDStatusClass> statusClass;
    Check(entry->get_StatusClass(statusClass.ReleaseAndGetAddressOf()));
    const StatusLevel classified = ClassifyStatusFlags(FlagsOf(statusClass.Get()));
    if (classified == StatusLevel::Warning) {
      // The maximum keeps an error found by an earlier entry: level 2 stays 2, level 0 becomes 1.
      level = std::max(level, 1);
      continue;
    }
    std::string description, help;
    Check(entry->get_Description(&description));
    Check(entry->get_Help(&help));
    text += xmlConvertEnumeratorEntry(bits, description, help);
    if (classified == StatusLevel::Error) level = 2;
  }
  statusFlag = StatusFlagText(level);
  return text;
}

const char* Worse(const std::string& a, const std::string& b) {
  auto rank = [](const std::string& flag) { return flag == "error" ? 2 : flag == "warning" ? 1 : 0; };
  return StatusFlagText(std::max(rank(a), rank(b)));
}

}  // namespace

StatusLevel ClassifyStatusFlags(uint32_t flags) {
  // Errors are tested first, so a class with both CommError and State set is an Error.
  if (flags & kErrorFlags) return StatusLevel::Error;
  if (flags & kWarningFlags) return StatusLevel::Warning;
  return StatusLevel::Shown;
}

const char* StatusFlagText(int level) { return level >= 2 ? "error" : level == 1 ? "warning" : "ok"; }

std::string PBDeviceStatus::GetCurrentDeviceStatus(IDDContext* context, std::string& statusFlag) {
  statusFlag = "ok";
  std::string text;
  try {
    Trace(context, "GetCurrentDeviceStatus");
    ComPtr<ICDDVariable> diagnosis = PhysicalBlockVariable(context, 13);
    if (diagnosis) {
      const int32_t value = StatusValueOf(diagnosis.Get());
      ComPtr<ICDDDefinition> definition;
      std::string name;
      if (SUCCEEDED(diagnosis->get_Definition(definition.ReleaseAndGetAddressOf())) && definition)
        kv::IgnoreFailed(definition->get_Name(&name), "get_Name");
      Trace(context, "    GetCurrentDeviceStatus: var=" + name + " val=" + std::to_string(value));
      text = ExamineVariable(diagnosis.Get(), statusFlag);
      ComPtr<ICDDVariable> last = diagnosis;
      // Negative means bit 31 is set, as 0x80000000 reads as -2147483648. Only then is the
      // extension at index 14 read.
      if (value < 0) {
        // The flag is the worse of diagnosis and extension.
        if (ComPtr<ICDDVariable> extension = PhysicalBlockVariable(context, 14)) {
          std::string extensionFlag = "ok";
          text += ExamineVariable(extension.Get(), extensionFlag);
          statusFlag = Worse(statusFlag, extensionFlag);
          last = extension;
        }
      }
      // ExamineVariable returns before its own error code test when the variable is no bit
      // enumerator, so the code of the last variable read is tested again here.
      int32_t errorCode = 0;
      Check(last->get_ErrorCode(&errorCode));
      if (errorCode != 0) statusFlag = "error";
    }
    ComPtr<IDDStatus> status;
    Check(context->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
    ComPtr<ICDDDefinition> onlineState;
    Check(status->get_Definition(kOnlineStateName, onlineState.ReleaseAndGetAddressOf()));
    if (onlineState) {
      ComPtr<IDDProcessingModel> model;
      Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
      ComPtr<ICDDVariable> variable;
      Check(model->get_Variable(kOnline, onlineState.Get(), variable.ReleaseAndGetAddressOf()));
      if (variable) {
        const int32_t state = StatusValueOf(variable.Get());
        // States 2 and 3 override a better diagnosis; other states leave the flag as it is.
        if (state == 2 || state == 3) statusFlag = "error";
      }
    }
  } catch (...) {
    // A status that could not be made is no healthy device.
    statusFlag = "error";
    // The flag reports the failure; its trace line cannot add a failure of its own.
    kv::RunIgnoringFailure([&] { Trace(context, "GetCurrentDeviceStatus: the evaluation failed"); });
  }
  return text;
}

}  // namespace kv::fdtbusiness
