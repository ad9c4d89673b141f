/*
 * Supplies the attributes of the engine's own system items and runs the refresh method. Init
 * stores the context and fills the routine table; Initialize needs that context and creates a
 * definition and an object for each system item, which the processing model adopts unless the
 * offline data set already knows the name. Names already known are noted in m_PreExisting, and the
 * calculation and validity functions then leave those objects as they are. The Calculate functions
 * for the object kinds lead to CalculateSystemObject, which picks a routine by the item's number.
 */
#include "ddmodel/engine/StandardAttributeCalculation.h"

#include <memory>

#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDVariable.h"

// The built-in library's interface comes with the built-in library; until it is part of the tree
// the refresh method runs without a library object.
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"

namespace {

constexpr const char kClassName[] = "StandardAttributeCalculation";

// The built-in library object of one method run: bound to the run when created, deleted (which
// ends the run) when this goes. Without a library object the run keeps its result itself.
class MethodRun {
public:
  MethodRun(int32_t access, IEngineContext* context, CDDMethod* method, CDDObject* object) {
    m_Library.reset(context->GetBuiltinLibrary(access));
    if (m_Library) m_Library->Initialize(access, context, method ? method->getcDefinition() : nullptr, object);
  }
  int32_t GetResult() {
    if (m_Library) return m_Library->GetResult();
    return m_Result;
  }
  void SetResult(int32_t result) {
    if (m_Library) {
      m_Library->SetResult(result);
      return;
    }
    m_Result = result;
  }

private:
  std::unique_ptr<IBRVBuiltinLibrary> m_Library;
  // Starts as success, so a run without a library object reports BI_SUCCESS unless a failure is
  // set.
  int32_t m_Result = BI_SUCCESS;
};

// Marks every non-Local variable of the online data set unavailable and not to be written, and
// shows every variable, in ascending identifier order.
void RefreshOnlineVariables(IEngineContext* context) {
  IDataSet* online = context->GetDataSet(DD_ACCESS_ONLINE);
  // RefreshDataSet calls this inside its try block, so a missing online data set reaches its
  // caller as an abort result and not as an exception.
  if (!online) ThrowEngineNotInitialized(kClassName, "ExecuteMethod");
  std::unique_ptr<CDDDefinitionSet> definitions(online->DefinitionSet(i_ddoKVariableDef));
  if (!definitions) return;
  for (const auto& entry : *definitions) {
    const CDDDefinition& definition = entry.second;
    {
      std::unique_ptr<CDDObject> stored(online->ReadObject(definition));
      // A definition without a readable object is passed over completely: its flags stay and
      // nothing is shown.
      if (!stored) continue;
      const CDDObjectVariable* variable = stored->CastToObjectVariable();
      // An object that does not cast to a variable counts as not Local, so its flags are cleared
      // too.
      const bool local = variable && variable->HasClass(ddvCLocal);
      if (!local) {
        online->SetVariableAvailable(false, &definition);
        online->SetVariableToBeWritten(false, &definition);
      }
    }
    // Read anew, because the object above was read before the flags changed. This happens for
    // Local variables as well, which are shown with their flags untouched.
    std::unique_ptr<CDDObject> shown(online->ReadObject(definition));
    IBRVGUISink* gui = context->GetGUI();
    if (shown && gui) gui->ShowObject(DD_ACCESS_ONLINE, shown.get());
  }
}

}  // namespace

// For an access type other than online nothing is refreshed, and the run's initial result is
// returned. A missing context throws, since that check and the creation of the run lie outside the
// try block.
int32_t RefreshDataSet(int32_t access, CDDMethod* method, CDDObject* object, IEngineContext* context) {
  if (!context) ThrowEngineNotInitialized(kClassName, "ExecuteMethod");
  MethodRun run(access, context, method, object);
  if (access == DD_ACCESS_ONLINE) {
    try {
      RefreshOnlineVariables(context);
    } catch (...) {
      TraceCaughtFailure();
      // The failure becomes the method's result and goes no further. Variables handled before it
      // keep their cleared flags; nothing is rolled back.
      run.SetResult(BI_ABORT);
    }
  }
  return run.GetResult();
}

// Each call creates a new object, which the caller takes over. It is not usable until Init has
// given it a context.
IBRVAttributeCalculation* GetAttributeCalculation() { return new StandardAttributeCalculation(); }

// ---- StandardAttributeCalculation --------------------------------------------------------------------

StandardAttributeCalculation::StandardAttributeCalculation() : m_PreExisting(std::make_unique<CDDDefinitionSet>()) {}

// The context is not owned here; only the pointer is dropped.
StandardAttributeCalculation::~StandardAttributeCalculation() { m_Context = nullptr; }

// The one check for a missing Init. The operation's name goes into the error text, so pass the
// name of the call the user of this class made.
IEngineContext* StandardAttributeCalculation::RequireContext(const char* operation) const {
  if (!m_Context) ThrowEngineNotInitialized(kClassName, operation);
  return m_Context;
}

void StandardAttributeCalculation::Init(IEngineContext* context) {
  m_Context = context;
  // Cleared first, so that numbers without a system item stay null and a repeated Init leaves no
  // old routine. An item's number is used directly as an index and must be below
  // kSystemItemTableSize.
  m_Routines.fill(nullptr);
  for (const SystemItem& item : GetSystemItems())
    m_Routines[static_cast<size_t>(item.number)] = GetSystemAttributeRoutine(item);
  // Read once here and kept, so a later change of the setting takes effect only with the next
  // Init.
  m_AvailabilityReadOnly = ReadAvailabilityReadOnly();
}

void StandardAttributeCalculation::Initialize() {
  RequireContext("Initialize");
  for (const SystemItem& item : GetSystemItems()) {
    const auto kind = static_cast<enumDDObjectKind>(item.kind);
    auto& slot = m_Definitions[static_cast<size_t>(item.number)];
    // The id is the negated number: item 7 gets id -7, which CalculateSystemObject turns back into
    // 7. The slot keeps the definition even if the object is later dropped because its name is
    // already known.
    slot = std::make_unique<CDDDefinition>(-item.number, CStrPP(item.name), kind);

    std::unique_ptr<CDDObject> object;
    if (kind == i_ddoKVariableDef) {
      auto variable = std::make_unique<CDDVariable>(*slot);
      // A variable without class information gets an empty one first, since the next line writes
      // into it. Local is the class RefreshOnlineVariables looks for before it clears a variable's
      // flags.
      if (!variable->getClass()) variable->putClass(CDDVariableClass());
      variable->getClass()->putClassInfo(ddvCLocal, true);
      object = std::move(variable);
    } else if (kind == i_ddoKMenuDef) {
      object = std::make_unique<CDDMenu>(*slot);
    } else {
      // Every kind other than variable and menu ends up here as a method, so a system item of
      // another kind needs a branch of its own.
      object = std::make_unique<CDDMethod>(*slot);
    }
    AddSystemObject(std::move(object));
  }
}

void StandardAttributeCalculation::AddSystemObject(std::unique_ptr<CDDObject> object) {
  IEngineContext* context = RequireContext("Initialize");
  IDataSet* offline = context->GetDataSet(DD_ACCESS_OFFLINE);
  if (!offline) ThrowEngineNotInitialized(kClassName, "Initialize");
  // The search goes by name, since an item of the device package with the same name has a
  // different id.
  std::unique_ptr<CDDDefinition> known(offline->Definition(object->getcDefinition()->getName()));
  if (known) {
    // Noted is the system definition with its negative id, not the one found. If the name of item
    // 7 is known, -7 enters the set and IsPreExisting answers true for that id. The new object is
    // destroyed on return.
    m_PreExisting->Insert(*object->getcDefinition());
    return;
  }
  IProcessingModel* model = context->GetProcessingModel();
  if (!model) ThrowEngineNotInitialized(kClassName, "Initialize");
  // Ownership moves on here; the object must not be used through this pointer afterwards.
  AdoptNewDDObject(*model, std::move(object));
}

const CDDDefinition* StandardAttributeCalculation::GetSystemDefinition(int32_t number) const {
  // Number 0 is no system item. A number in range still gives null when no item has it or
  // Initialize has not run.
  if (number <= 0 || number >= kSystemItemTableSize) return nullptr;
  return m_Definitions[static_cast<size_t>(number)].get();
}

bool StandardAttributeCalculation::IsPreExisting(const CDDDefinition& definition) const {
  // Only the id is compared, not the name.
  return m_PreExisting->IsInSet(definition.getID());
}

// Returns the object itself whenever there is nothing to calculate: no definition, a name known
// beforehand, an id outside the system range or a number without a routine. Callers therefore get
// null back only for a null object or from a routine.
CDDObject* StandardAttributeCalculation::CalculateSystemObject(int32_t access, CDDObject* object) {
  if (!object || !object->getcDefinition()) return object;
  const CDDDefinition& definition = *object->getcDefinition();
  if (IsPreExisting(definition)) return object;
  // Widened before negating, because the smallest int32_t has no positive counterpart. Id -7 gives
  // 7; the positive id 12 gives -12 and is turned away below.
  const int64_t number = -static_cast<int64_t>(definition.getID());
  if (number <= 0 || number >= kSystemItemTableSize) return object;
  SystemAttributeRoutine routine = m_Routines[static_cast<size_t>(number)];
  return routine ? routine(*this, access, object) : object;
}

// The object's kind plays no part: the routine is chosen by id alone, so this function and its
// siblings down to CalculateResponseCodes do the same.
CDDObject* StandardAttributeCalculation::CalculateArray(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateBlock(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateCollection(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateCommand(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateConnection(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateDomain(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateEditDisplay(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateItemArray(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateMenu(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateMethod(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateProgram(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateRecord(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateRefresh(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateUnit(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateVariable(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateVariableList(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateWriteAsOne(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}
CDDObject* StandardAttributeCalculation::CalculateResponseCodes(int32_t access, CDDObject* object) {
  return CalculateSystemObject(access, object);
}

bool StandardAttributeCalculation::CalculateMenuValidity(int32_t /*access*/, CDDMenu* menu) {
  if (!menu) return false;
  const CDDDefinition* definition = menu->getcDefinition();
  // Items with positive ids and those known beforehand answer for themselves. Any other menu is a
  // system menu and valid without a look at its own attribute.
  if (!definition || IsPreExisting(*definition) || definition->getID() > 0) return menu->getValidity();
  return true;
}

bool StandardAttributeCalculation::CalculateMethodValidity(int32_t /*access*/, CDDMethod* method) {
  if (!method) return false;
  const CDDDefinition* definition = method->getcDefinition();
  // The same rule as for menus: only system methods that were not known beforehand skip their own
  // validity.
  if (!definition || IsPreExisting(*definition) || definition->getID() > 0) return method->getValidity();
  return true;
}

bool StandardAttributeCalculation::CalculateVariableValidity(int32_t access, CDDVariable* variable) {
  if (!variable) return false;
  const CDDDefinition* definition = variable->getcDefinition();
  if (!definition || IsPreExisting(*definition)) return variable->getValidity();
  const int32_t id = definition->getID();
  // Must stay ahead of the range check below, which would answer true for this item if its number
  // lies between 1 and 38.
  if (id == -sysRefreshOnConnect) return InterfaceVersionIsOne(access);
  // Ids -1 to -38 are valid without asking the variable, except sysCommunicationMenu. That one,
  // ids from -39 down and positive ids fall through to their own validity, so unlike with menus a
  // negative id alone is not enough.
  if (id <= -1 && id >= -38 && id != -sysCommunicationMenu) return true;
  return variable->getValidity();
}

// True when the device's INTERFACEVERSION variable, read for the access type, is valid and holds 1.
bool StandardAttributeCalculation::InterfaceVersionIsOne(int32_t access) {
  IEngineContext* context = RequireContext("CalculateVariableValidity");
  IDataSet* dataSet = context->GetDataSet(access);
  IProcessingModel* model = context->GetProcessingModel();
  if (!dataSet || !model) ThrowEngineNotInitialized(kClassName, "CalculateVariableValidity");
  // The data set only resolves the name to a definition; the value itself is read through the
  // processing model. A device without this variable gives false, which makes the
  // sysRefreshOnConnect variable invalid.
  std::unique_ptr<CDDDefinition> definition(dataSet->Definition(CStrPP("INTERFACEVERSION")));
  if (!definition) return false;
  std::unique_ptr<CDDVariable> variable(model->ReadVariable(access, definition.get()));
  // Validity is checked before the value, so the value of an invalid variable is not used even if
  // it is 1.
  if (!variable || !variable->getValidity()) return false;
  try {
    return variable->getValue()->getInt() == 1;
  } catch (const ECommonException&) {
    return false;  // a value that is no number is not version 1
  }
}

int32_t StandardAttributeCalculation::ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object,
                                                    bool /*isAbort*/) {
  if (!method || !method->getcDefinition()) return -1;
  const CStrPP name = method->getcDefinition()->getName();
  // The method is recognised by name and not by id, so a method of this name that was known
  // beforehand is run as the refresh too. Every other method gets -1 and nothing is executed.
  if (CStrPP::strCompare(name, FindSystemItem(sysMethodRefreshDataSet)->name) != 0) return -1;
  return RefreshDataSet(access, method, object, RequireContext("ExecuteMethod"));
}
