/*
 * Compares a device's data with the DTM's offline data set item by item, following a compare menu,
 * and answers with a ready-made document. OnlineCompare resolves the menu through the offline
 * status, then hands each variable, array or record to Walk, which fetches the device copy and the
 * stored copy from the processing model. The CompareOnline functions turn such a pair into an
 * Outcome, and the first one that is not Same picks the document. Failed model calls wrapped in
 * Check leave by exception, whereas a menu that cannot be resolved is answered as a communication
 * error.
 */
#include "fdtbusiness/fdtxml/OnlineCompare.h"

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/ModelReads.h"
#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"
#include "fdtbusiness/shared/ModelCalls.h"

namespace kv::fdtbusiness {

namespace {

using Outcome = CompareOutcome;

// The data-set member is the one with the device member's identifier.
ComPtr<ICDDMember> FindMember(ICDDMemberList* members, int32_t count, const std::string& ident) {
  // A candidate that cannot be fetched or has no readable identifier is skipped instead of
  // raising, so the caller sees it as a missing member and the record counts as different. With
  // duplicate identifiers the first one wins.
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDMember> candidate;
    std::string candidateIdent;
    if (SUCCEEDED(members->get_Item(i, candidate.ReleaseAndGetAddressOf())) && candidate &&
        SUCCEEDED(candidate->get_Ident(&candidateIdent)) && candidateIdent == ident)
      return candidate;
  }
  return nullptr;
}

// Checks run from structure to content: the counterpart must exist, the definitions must agree,
// and only then are validity, error code and value looked at. Values of members with different
// definitions are therefore not compared.
Outcome CompareMember(ICDDMember* member, ICDDMemberList* storedMembers, int32_t storedCount) {
  std::string ident;
  Check(member->get_Ident(&ident));
  ComPtr<ICDDMember> stored = FindMember(storedMembers, storedCount, ident);
  if (!stored) return Outcome::NotEqual;
  ComPtr<ICDDDefinition> deviceDefinition;
  ComPtr<ICDDDefinition> storedDefinition;
  Check(member->get_Definition(deviceDefinition.ReleaseAndGetAddressOf()));
  Check(stored->get_Definition(storedDefinition.ReleaseAndGetAddressOf()));
  // Two absent definitions count as equal. If just one is absent the flag stays false, because the
  // model's comparison is called only when both exist.
  bool sameDefinition = !deviceDefinition && !storedDefinition;
  if (deviceDefinition && storedDefinition)
    Check(deviceDefinition->CompareToCDDDefinition(storedDefinition.Get(), &sameDefinition));
  if (!sameDefinition) return Outcome::NotEqual;
  ComPtr<ICDDVariable> deviceVariable;
  ComPtr<ICDDVariable> storedVariable;
  Check(member->get_Variable(deviceVariable.ReleaseAndGetAddressOf()));
  Check(stored->get_Variable(storedVariable.ReleaseAndGetAddressOf()));
  // At least one pointer is null here, so they are equal only when both members lack a variable.
  if (!deviceVariable || !storedVariable) return deviceVariable == storedVariable ? Outcome::Same : Outcome::NotEqual;
  if (Valid(deviceVariable.Get()) && Valid(storedVariable.Get())) {
    int32_t code = 0;
    Check(deviceVariable->get_ErrorCode(&code));
    // The error code is tested before the dynamic-or-local exemption, so a failed read ends the
    // compare even for a member whose value would be ignored.
    if (code < 0) return Outcome::CommunicationError;
    if (IsDynamicOrLocal(deviceVariable.Get())) return Outcome::Same;
    return SameDeviceValue(deviceVariable.Get(), storedVariable.Get()) ? Outcome::Same : Outcome::NotEqual;
  }
  // Reached when at least one side is invalid: two invalid variables are the same, while one valid
  // and one invalid differ.
  return Valid(deviceVariable.Get()) == Valid(storedVariable.Get()) ? Outcome::Same : Outcome::NotEqual;
}

// Calling an empty std::function throws, so an unset report is tested here once for the callers.
void Report(const CompareReport& report, const std::string& message) {
  if (report) report(message);
}

}  // namespace

// Works in the order error code, value, validity. A dynamic or local variable gets no exemption
// here; Walk::Variable filters those out before calling.
CompareOutcome CompareOnlineVariable(ICDDVariable* device, ICDDVariable* stored, const std::string& name,
                                     const CompareReport& report) {
  if (Valid(device) && Valid(stored)) {
    int32_t code = 0;
    Check(device->get_ErrorCode(&code));
    // A negative code means the read itself failed, so the value is not compared and the outcome
    // is a communication error, not a difference.
    if (code < 0) {
      std::string text;
      Check(device->get_ErrorText(&text));
      Report(report, "COMPARE FAILED: COMMUNICATION ERROR, VARIABLE " + name + ", Error: " + text);
      return Outcome::CommunicationError;
    }
    if (SameDeviceValue(device, stored)) return Outcome::Same;
    Report(report, "COMPARE FAILED (VALUE): VARIABLE " + name);
    return Outcome::NotEqual;
  }
  if (Valid(device) == Valid(stored)) return Outcome::Same;
  Report(report, "COMPARE FAILED (VALIDITY): VARIABLE " + name);
  return Outcome::NotEqual;
}

// A dynamic or local array passes without a value compare, but only when both sides are valid; a
// validity mismatch still counts as a difference for it.
CompareOutcome CompareOnlineArray(ICDDArray* device, ICDDArray* stored, const std::string& name,
                                  const CompareReport& report) {
  if (Valid(device) && Valid(stored)) {
    if (IsDynamicOrLocal(device)) return Outcome::Same;
    bool same = false;
    Check(device->CompareToCDDArray(stored, &same));
    if (same) return Outcome::Same;
    Report(report, "COMPARE FAILED (VALUE) : ARRAY " + name);
    return Outcome::NotEqual;
  }
  if (Valid(device) == Valid(stored)) return Outcome::Same;
  Report(report, "COMPARE FAILED (VALIDITY): ARRAY " + name);
  return Outcome::NotEqual;
}

// Members are paired by identifier, not by position, so a different order in the two lists is no
// difference. No message is sent for records, which is why there is no name or report parameter.
CompareOutcome CompareOnlineRecord(ICDDRecord* device, ICDDRecord* stored) {
  ComPtr<ICDDMemberList> deviceMembers;
  ComPtr<ICDDMemberList> storedMembers;
  Check(device->get_Members(deviceMembers.ReleaseAndGetAddressOf()));
  Check(stored->get_Members(storedMembers.ReleaseAndGetAddressOf()));
  // A missing member list counts as zero members. Two records without lists are therefore the
  // same, and the loop below does not touch a null list.
  int32_t deviceCount = 0;
  int32_t storedCount = 0;
  if (deviceMembers) Check(deviceMembers->get_Count(&deviceCount));
  if (storedMembers) Check(storedMembers->get_Count(&storedCount));
  // The loop only looks up device members in the stored list. The equal count is what exposes a
  // surplus stored member: with 2 on the device and 3 stored, both lookups could succeed and the
  // third would go unnoticed.
  if (deviceCount != storedCount) return Outcome::NotEqual;
  for (int32_t i = 0; i < deviceCount; ++i) {
    ComPtr<ICDDMember> member;
    Check(deviceMembers->get_Item(i, member.ReleaseAndGetAddressOf()));
    if (!member) continue;
    const Outcome outcome = CompareMember(member.Get(), storedMembers.Get(), storedCount);
    if (outcome != Outcome::Same) return outcome;
  }
  return Outcome::Same;
}

namespace {

// The items of the compare menu, each read from the device and compared with the data set.
class Walk {
public:
  // The online status is fetched once and kept for the whole walk; Variable needs it before each
  // device read.
  Walk(const OnlineCompareInput& input, IDDProcessingModel* model) : input_(input), model_(model) {
    Check(input.context->get_Status(kOnline, online_.ReleaseAndGetAddressOf()));
  }

  // The stored variable is fetched first, so an item without one, or a dynamic or local one, is
  // passed over without any device communication.
  Outcome Variable(ICDDDefinition* definition, const std::string& name) {
    ComPtr<ICDDVariable> stored;
    Check(model_->get_Variable(kOffline, definition, stored.ReleaseAndGetAddressOf()));
    if (!stored || IsDynamicOrLocal(stored.Get())) return Outcome::Same;
    // The engine reads from the device only what the online data set does not hold: without this
    // the compare would answer from values read before the device changed.
    if (online_) Check(online_->SetVariableAvailable(definition, false));
    ComPtr<ICDDVariable> device;
    Check(model_->ReadVariable(kOnline, definition, device.ReleaseAndGetAddressOf()));
    // No device variable leaves nothing to compare, so the item does not influence the answer.
    if (!device) return Outcome::Same;
    return CompareOnlineVariable(device.Get(), stored.Get(), name, input_.report);
  }

  // The device side uses the reading call and the data-set side the plain getter. An array missing
  // on either side is passed over as the same.
  Outcome Array(ICDDDefinition* definition, const std::string& name) {
    ComPtr<ICDDArray> device;
    ComPtr<ICDDArray> stored;
    Check(model_->get_ReadArray(kOnline, definition, device.ReleaseAndGetAddressOf()));
    Check(model_->get_Array(kOffline, definition, stored.ReleaseAndGetAddressOf()));
    if (!device || !stored) return Outcome::Same;
    return CompareOnlineArray(device.Get(), stored.Get(), name, input_.report);
  }

  // The same StartRecord call serves both sides, and the status argument decides which copy it
  // yields.
  Outcome Record(ICDDDefinition* definition) {
    ComPtr<ICDDRecord> device;
    ComPtr<ICDDRecord> stored;
    Check(model_->StartRecord(kOnline, definition, device.ReleaseAndGetAddressOf()));
    Check(model_->StartRecord(kOffline, definition, stored.ReleaseAndGetAddressOf()));
    if (!device || !stored) return Outcome::Same;
    return CompareOnlineRecord(device.Get(), stored.Get());
  }

private:
  // The input is held by reference and the model as a plain pointer, so both must outlive the
  // walk. OnlineCompare ensures this by keeping them in its own scope.
  const OnlineCompareInput& input_;
  IDDProcessingModel* model_;
  ComPtr<IDDStatus> online_;
};

}  // namespace

// For "  Main [2]" the cut leaves "  Main ", the first non-blank is at 2 and the last at 5, so 4
// characters remain: "Main". Without a bracket the whole text is used, and an entry of blanks
// alone, or one starting with the bracket, gives an empty name. Only blanks are trimmed, not tabs.
std::string MenuEntryName(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('['));
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

ComPtr<ICDDDefinition> CompareMenuDefinition(IDDContext* context, IDDInformation* information,
                                             i_enumStandardMenu entry) {
  ComPtr<IDDStatus> status;
  if (!context || !information || FAILED(context->get_Status(kOffline, status.ReleaseAndGetAddressOf())) || !status)
    return nullptr;
  // The fallback applies at each stage: an unreadable entry, an empty name or a name without a
  // definition all lead on to the upload menu.
  for (const i_enumStandardMenu candidate : {entry, i_brvsMUpload}) {
    std::string text;
    if (FAILED(information->get_StandardMenuEntry(candidate, &text))) continue;
    const std::string name = MenuEntryName(text);
    ComPtr<ICDDDefinition> definition;
    if (!name.empty() && SUCCEEDED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) && definition)
      return definition;
  }
  return nullptr;
}

std::string OnlineCompare(const OnlineCompareInput& input) {
  // Both documents are built before any item is read, so a missing template raises at once and not
  // after a long device read. The not-equal document is built only on a difference, since it
  // carries the device status of that moment.
  const std::string comError = CompareComErrorDocument(input.systemTag);
  const std::string equal = CompareEqualDocument();
  ComPtr<ICDDDefinition> menuDefinition = CompareMenuDefinition(input.context, input.information, i_brvsMOnlineCompare);
  ComPtr<IDDProcessingModel> model;
  ComPtr<ICDDMenu> menu;
  // The definition comes from the offline data set, but the menu is requested for the online one.
  // A failure at any step leaves the menu null, which gives the communication-error answer below.
  if (menuDefinition && SUCCEEDED(input.context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) && model &&
      FAILED(model->get_Menu(kOnline, menuDefinition.Get(), menu.ReleaseAndGetAddressOf())))
    menu = nullptr;
  if (!menu) return comError;

  ComPtr<ICDDMenuItemList> items;
  Check(menu->get_MenuItems(items.ReleaseAndGetAddressOf()));
  Walk walk(input, model.Get());
  for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
    // Polled between items only, so an item already being read is finished first.
    if (input.releasing && input.releasing()) return comError;
    ComPtr<ICDDDefinition> definition;
    Check(item->get_Definition(definition.ReleaseAndGetAddressOf()));
    if (!definition) continue;
    i_enumDDObjectKind kind{};
    Check(definition->get_Kind(&kind));
    std::string name;
    Check(definition->get_Name(&name));
    Outcome outcome = Outcome::Same;
    // Kinds other than these three keep the initial Same and do not affect the answer.
    switch (static_cast<int32_t>(kind)) {
      case 0: outcome = walk.Variable(definition.Get(), name); break;
      case 8: outcome = walk.Array(definition.Get(), name); break;
      case 13: outcome = walk.Record(definition.Get()); break;
      default: break;
    }
    if (outcome == Outcome::CommunicationError) return comError;
    if (outcome == Outcome::NotEqual) return GetCompareNotEqualDocument(input.context);
  }
  return equal;
}

}  // namespace kv::fdtbusiness
