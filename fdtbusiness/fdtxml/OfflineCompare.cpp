/*
 * Compares the offline data of two models through their menus, and checks one data set for illegal
 * values. Diagnosis runs its menu comparison in both directions and tells the frame of the first
 * difference through the events given to it beforehand. VerifyDataSet walks the variables of the
 * upload menu and passes its findings to a callback instead. Both look only at menu items that
 * define a variable directly; other items are passed over, and sub-menus are not entered.
 */
#include "fdtbusiness/fdtxml/OfflineCompare.h"

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/ModelReads.h"
#include "fdtbusiness/fdtxml/OnlineCompare.h"
#include "fdtbusiness/shared/CompareSides.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

namespace {

class Diagnosis final : public CompareSides<ComObject<Diagnosis, IDiagnosisComponent>> {
public:
  // A missing menu or model on either side gives S_OK with equal false, and equal is also false
  // when a model call raises. The second direction runs only when the first found no difference,
  // so one run sends at most one message.
  HRESULT Compare(bool* equal) override {
    if (!equal) return E_POINTER;
    *equal = false;
    return Guarded([&] {
      if (!menus_[0] || !menus_[1] || !models_[0] || !models_[1]) return S_OK;
      *equal = CompareMenuVariables(0, 1) && CompareMenuVariables(1, 0);
      return S_OK;
    });
  }
  HRESULT putref_DtmEvents(IDtmEvents* events) override {
    events_ = events;
    return S_OK;
  }

private:
  void OnReleaseCompare() override { events_ = nullptr; }
  // The variable of the other model whose menu item has that definition; null when the menu has
  // no such item or the model cannot give the variable.
  static ComPtr<ICDDVariable> FindMenuVariable(IDDContext* model, ICDDMenu* menu, ICDDDefinition* definition) {
    ComPtr<ICDDMenuItemList> items = ReadObject<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
    if (!items) return nullptr;
    for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
      ComPtr<ICDDDefinition> candidate = ReadObject<ICDDDefinition>(item.Get(), &ICDDMenuItem::get_Definition);
      bool same = false;
      // A comparison that fails is treated as no match and the search goes on; the first match
      // decides the result.
      if (!candidate || FAILED(candidate->CompareToCDDDefinition(definition, &same)) || !same) continue;
      ComPtr<IDDProcessingModel> processing;
      ComPtr<ICDDVariable> variable;
      // Unlike the reads above, a failure here is not raised: it gives null, which the caller
      // treats as no counterpart.
      if (FAILED(model->get_ProcessingModel(processing.ReleaseAndGetAddressOf())) || !processing ||
          FAILED(processing->get_Variable(kOffline, candidate.Get(), variable.ReleaseAndGetAddressOf())))
        return nullptr;
      return variable;
    }
    return nullptr;
  }

  // The variables of side a's menu against side b's model; false at the first difference.
  bool CompareMenuVariables(int a, int b) {
    ComPtr<IDDProcessingModel> own = ModelOf(models_[a].Get());
    ComPtr<ICDDMenuItemList> items = ReadObject<ICDDMenuItemList>(menus_[a].Get(), &ICDDMenu::get_MenuItems);
    if (!items) return true;
    for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
      ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(item.Get(), &ICDDMenuItem::get_Definition);
      if (!definition || Read<i_enumDDObjectKind>(definition.Get(), &ICDDDefinition::get_Kind) != i_ddoKVariableDef)
        continue;
      ComPtr<ICDDVariable> mine;
      // A variable the side's own model does not give is a difference, while one without a
      // counterpart on the other side is passed over and does not fail the compare.
      Check(own->get_Variable(kOffline, definition.Get(), mine.ReleaseAndGetAddressOf()));
      if (!mine) return Fail("COMPARE FAILED: VARIABLE " + BusinessCalls::NameOf(definition.Get()) + " NOT EXISTS");
      ComPtr<ICDDVariable> theirs = FindMenuVariable(models_[b].Get(), menus_[b].Get(), definition.Get());
      if (!theirs) continue;
      const std::string name =
          BusinessCalls::NameOf(ReadObject<ICDDDefinition>(mine.Get(), &ICDDVariable::get_Definition).Get());
      const bool myValidity = Valid(mine.Get());
      const bool theirValidity = Valid(theirs.Get());
      // Values are compared only when both variables are valid. One valid and one invalid is a
      // difference; two invalid ones count as equal whatever they hold.
      if (myValidity && theirValidity) {
        if (!SameValue(mine.Get(), theirs.Get())) return Fail("COMPARE FAILED (VALUE): VARIABLE " + name);
      } else if (myValidity != theirValidity) {
        return Fail("COMPARE FAILED (VALIDITY): VARIABLE " + name);
      }
    }
    return true;
  }

  // Returns false so that a caller can report and leave in one statement; without events the
  // message is dropped.
  bool Fail(const std::string& message) {
    if (events_) kv::IgnoreFailed(events_->OnErrorMessage(systemTag_, message), "OnErrorMessage");
    return false;
  }

  ComPtr<IDtmEvents> events_;
};

// A null definition gives a null menu, so callers can hand on an empty look-up untested.
ComPtr<ICDDMenu> OfflineMenu(IDDContext* context, ICDDDefinition* definition) {
  if (!definition) return nullptr;
  ComPtr<ICDDMenu> menu;
  Check(ModelOf(context)->get_Menu(kOffline, definition, menu.ReleaseAndGetAddressOf()));
  return menu;
}

// Whether VerifyMode 1 leaves the item out: read-only items, dates and times, variables not both
// writable and readable, Local and Dynamic variables.
bool SkippedInMode1(ICDDMenuItem* item, ICDDVariable* variable, int32_t typeKind) {
  bool readOnly = false;
  Check(item->get_Qualification(i_ddmiqTReadOnly, &readOnly));
  if (readOnly || typeKind == i_ddvTDate || typeKind == i_ddvTTime || typeKind == i_ddvTDateAndTime) return true;
  bool writable = false;
  bool readable = false;
  Check(variable->get_Handling(i_ddvhTWrite, &writable));
  Check(variable->get_Handling(i_ddvhTRead, &readable));
  if (!writable || !readable) return true;
  return IsDynamicOrLocal(variable);
}

}  // namespace

HRESULT CreateDiagnosis(IUnknown* outer, REFIID iid, void** ppv) {
  return CreateComInstance<Diagnosis>(outer, iid, ppv);
}

ComPtr<ICDDMenu> OfflineCompareMenu(IDDContext* context, IDDInformation* information) {
  return OfflineMenu(context, CompareMenuDefinition(context, information, i_brvsMOfflineCompare).Get());
}

// False means an illegal value, or that nothing could be checked for lack of a context,
// information or menu; true is also the answer for a mode other than 0 and 1 and for a menu
// without an item list. Model failures raise.
bool VerifyDataSet(IDDContext* context, IDDInformation* information, const VerifySettings& settings,
                   const std::function<void(const std::string&)>& report) {
  if (!context || !information) return false;
  std::string entry;
  Check(information->get_StandardMenuEntry(i_brvsMUpload, &entry));
  const std::string name = MenuEntryName(entry);
  ComPtr<IDDStatus> status;
  Check(context->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinition> definition;
  // With no name or no status the definition stays null, so OfflineMenu gives null and the result
  // is false.
  if (!name.empty() && status) Check(status->get_Definition(name, definition.ReleaseAndGetAddressOf()));
  ComPtr<ICDDMenu> menu = OfflineMenu(context, definition.Get());
  if (!menu) return false;
  if (settings.verifyMode != 0 && settings.verifyMode != 1) return true;

  ComPtr<IDDProcessingModel> model = ModelOf(context);
  ComPtr<ICDDMenuItemList> items = ReadObject<ICDDMenuItemList>(menu.Get(), &ICDDMenu::get_MenuItems);
  bool legal = true;
  if (!items) return legal;
  for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
    ComPtr<ICDDDefinition> itemDefinition = ReadObject<ICDDDefinition>(item.Get(), &ICDDMenuItem::get_Definition);
    if (!itemDefinition ||
        Read<i_enumDDObjectKind>(itemDefinition.Get(), &ICDDDefinition::get_Kind) != i_ddoKVariableDef)
      continue;
    ComPtr<ICDDVariable> variable;
    Check(model->get_Variable(kOffline, itemDefinition.Get(), variable.ReleaseAndGetAddressOf()));
    if (!variable) continue;
    ComPtr<ICDDType> type = ReadObject<ICDDType>(variable.Get(), &ICDDVariable::get_TypeInfo);
    const int32_t typeKind =
        type ? static_cast<int32_t>(Read<i_enumDDVariableType>(type.Get(), &ICDDType::get_Kind)) : i_ddvTUndefined;
    // A variable without a type, or of undefined type, is left out in both modes.
    if (typeKind == i_ddvTUndefined) continue;
    if (settings.verifyMode == 1 && SkippedInMode1(item.Get(), variable.Get(), typeKind)) continue;
    bool isLegal = true;
    Check(variable->get_IsLegalValue(&isLegal));
    // An illegal value counts only when the variable is valid and available; an illegal value in
    // an invalid variable, for example, does not change the result.
    if (!Valid(variable.Get()) || !Read<bool>(variable.Get(), &ICDDVariable::get_AvailablePlain) || isLegal) continue;
    legal = false;
    // One illegal value settles the result, so the loop goes on only when the remaining ones are
    // to be reported.
    if (!settings.showInvalidVariables) break;
    if (report)
      report("VERIFY FAILED: VARIABLE " +
             BusinessCalls::NameOf(ReadObject<ICDDDefinition>(variable.Get(), &ICDDVariable::get_Definition).Get()));
  }
  return legal;
}

}  // namespace kv::fdtbusiness
