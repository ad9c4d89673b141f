// Relations of the processing model: refresh relations (a change of one variable makes others be
// read again), unit relations (the display text of a unit variable is the unit of other
// variables), the relations that wait while their target is being evaluated further up the call
// chain, attribute dependencies, and the conversion of values to a new unit.
//
// Relation sets and pending entries may change while relations run (running one can register or
// evaluate others), so every walk goes over a copy.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/HeldVariable.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/ItemCatalog.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// A copy of the set filed under `id`, or an empty set.
CDDDefinitionSet CopyOfEntry(const CDDDefinitionSetSet* sets, int32_t id) {
  const CDDDefinitionSet* set = sets ? sets->getItem(id) : nullptr;
  return set ? *set : CDDDefinitionSet();
}

// Whether `sets` files anything under `id` (CopyOfEntry would answer a set that is not empty).
bool HasEntry(const CDDDefinitionSetSet* sets, int32_t id) {
  const CDDDefinitionSet* set = sets ? sets->getItem(id) : nullptr;
  return set && set->getCount() > 0;
}

// The pending entry of `key` (a copy), removed from the pending relations. Taking it before the
// entries run keeps entries that the run itself files under the same key.
CDDDefinitionSet TakePending(CDDDefinitionSetSet* pending, const CDDDefinition& key) {
  CDDDefinitionSet entry = CopyOfEntry(pending, key.getID());
  if (pending) pending->Remove(key.getID());
  return entry;
}

// The entry of `key` gains `definition`.
void AddPendingRelation(CDDDefinitionSetSet* pending, const CDDDefinition& key, const CDDDefinition& definition) {
  if (pending) DefinitionSetEntry(*pending, key.getID()).Insert(definition);
}

bool InSet(const CDDVariableDefinitionSet* set, const CDDDefinition& definition) {
  return set && set->IsInSet(definition.getID());
}

bool SameItem(const CDDDefinition* a, const CDDDefinition* b) { return a && b && a->getID() == b->getID(); }

// A converted number in the type of the value it replaces (integers rounded and held to their
// range). False for values that are not numbers.
bool SameTypeValue(const CDDCommonVariant& before, double number, CDDCommonVariant& out) {
  if (std::isnan(number)) return false;
  auto rounded = [number](double low, double high) {
    const double held = number < low ? low : (number > high ? high : number);
    return static_cast<long long>(std::llround(held));
  };
  switch (before.getVariantType()) {
    case i_vtFloat: out = CDDCommonVariant(static_cast<float>(number)); return true;
    case i_vtDouble: out = CDDCommonVariant(number); return true;
    case i_vtCurrency: out = CDDCommonVariant(static_cast<long double>(number)); return true;
    case i_vtInteger: out = CDDCommonVariant(static_cast<int>(rounded(INT32_MIN, INT32_MAX))); return true;
    case i_vtLong: out = CDDCommonVariant(static_cast<long>(rounded(INT32_MIN, INT32_MAX))); return true;
    case i_vtUnsignedInteger: out = CDDCommonVariant(static_cast<unsigned int>(rounded(0.0, UINT32_MAX))); return true;
    case i_vtUnsignedLong: out = CDDCommonVariant(static_cast<unsigned long>(rounded(0.0, UINT32_MAX))); return true;
    case i_vtByte: out = CDDCommonVariant(static_cast<char>(rounded(-128.0, 127.0))); return true;
    default: return false;  // Null, Boolean, String, DateTime: no number to convert
  }
}

}  // namespace

// ---- item getters ------------------------------------------------------------------------------------

CDDRefresh* CProcessingModel::GetRefresh(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetRefresh", i_ddoKRefreshDef, "REFRESH", &IBRVAttributeCalculation::CalculateRefresh};
  std::unique_ptr<CDDObject> object(GetItemObject(access, definition, spec));
  CDDRefresh* refresh = object->CastToRefresh();
  // The relation joins the dependency list of every variable whose change triggers it (unless it
  // is registered there already).
  if (const CDDVariableDefinitionSet* changed = refresh->getcChanged()) {
    for (const auto& entry : *changed) AddDependency(entry.second, *refresh->getcDefinition());
  }
  object.release();
  return refresh;
}

CDDUnit* CProcessingModel::GetUnit(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetUnit", i_ddoKUnitDef, "UNIT", &IBRVAttributeCalculation::CalculateUnit};
  std::unique_ptr<CDDObject> object(GetItemObject(access, definition, spec));
  CDDUnit* unit = object->CastToUnit();
  if (const CDDDefinition* unitVariable = unit->getcUnit()) AddDependency(*unitVariable, *unit->getcDefinition());
  object.release();
  return unit;
}

// ---- running relations --------------------------------------------------------------------------------

void CProcessingModel::RunRelationsOf(int32_t access, CDDDefinition& variable, RelationFilter filter) {
  // Most variables have neither: nothing to copy and walk then.
  if (!HasEntry(GetRegisteredRelations(), variable.getID()) && !HasEntry(GetDependencyLists(), variable.getID()))
    return;
  const CDDDefinitionSet registered = CopyOfEntry(GetRegisteredRelations(), variable.getID());
  const CDDDefinitionSet dependents = CopyOfEntry(GetDependencyLists(), variable.getID());
  for (const CDDDefinitionSet* set : {&registered, &dependents}) {
    for (const auto& entry : *set) {
      CDDDefinition relation(entry.second);
      switch (relation.getKind()) {
        case i_ddoKRefreshDef:
          if (filter == RelationFilter::All) ExecuteRefresh(access, &relation, &variable);
          break;
        case i_ddoKUnitDef: ExecuteUnit(access, &relation, &variable); break;
        default: break;
      }
    }
  }
}

bool CProcessingModel::ExecuteRelations(int32_t access, CDDDefinition* variable) {
  RequireAttached("ExecuteRelations");
  CTraceScope trace(*this, "ExecuteRelations");
  trace.Line("In: Access = ", access);
  trace.Line("In: VarDef = ", variable);
  if (variable) RunRelationsOf(access, *variable, RelationFilter::All);
  trace.Line("Out: TRUE = ", true);
  trace.Exit(1);
  return true;
}

bool CProcessingModel::ExecuteUnitRelation(int32_t access, CDDDefinition* unitVariable) {
  RequireAttached("ExecuteUnitRelation");
  CTraceScope trace(*this, "ExecuteUnitRelation");
  trace.Line("In: Access = ", access);
  trace.Line("In: UnitVarDefinition = ", unitVariable);
  if (unitVariable) RunRelationsOf(access, *unitVariable, RelationFilter::UnitsOnly);
  trace.Line("Out: result = ", true);
  trace.Exit(1);
  return true;
}

// ---- refresh relations ------------------------------------------------------------------------------------

// Marks the reread variable unavailable (so that its next read goes to the device) when the
// changed variable is valid and available and the reread variable is valid and available. Errors
// of this one variable are passed over.
static void RefreshRereadVariable(CProcessingModel& model, IDataSet& dataSet, int32_t access, CDDDefinition& reread,
                                  CDDDefinition& changed) {
  try {
    std::unique_ptr<CDDObject> changedCopy(dataSet.ReadObject(changed));
    std::unique_ptr<CDDObject> rereadCopy(dataSet.ReadObject(reread));
    CDDVariable* changedVariable = changedCopy ? changedCopy->CastToVariable() : nullptr;
    CDDVariable* rereadVariable = rereadCopy ? rereadCopy->CastToVariable() : nullptr;
    if (!changedVariable || !rereadVariable) return;
    if (!model.GetVariableValidity(access, &changed) || !changedVariable->getAvailable() ||
        !changedVariable->getValidity())
      return;
    if (model.GetVariableValidity(access, &reread) && rereadVariable->getAvailable())
      dataSet.SetVariableAvailable(false, &reread);
  } catch (...) {
    // The refresh of one variable never stops the others.
    kv::IgnoreFailure();
  }
}

bool CProcessingModel::ExecuteRefresh(int32_t access, CDDDefinition* relation, CDDDefinition* variable) {
  RequireAttached("ExecuteRefresh");
  CTraceScope trace(*this, "ExecuteRefresh");
  trace.Line("In: Access = ", access);
  trace.Line("In: Relation = ", relation);
  trace.Line("In: ObjectDef = ", variable);
  if (!relation || !variable) {
    trace.Line("Out: FALSE = ", false);
    trace.Exit(1);
    return false;
  }
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> object;
  {
    DefinitionLockPtr token(dataSet.LockDefinition(*relation));
    if (!token) {
      trace.Line("Out: FALSE = ", false);
      trace.Exit(2);
      return false;
    }
    object.reset(dataSet.ReadObject(*relation));
    if (!object || !object->CastToRefresh()) {
      trace.Line("Out: FALSE = ", false);
      trace.Exit(3);
      return false;
    }
    // Evaluated for this run only; the stored relation stays as it is.
    if (!object->getAttributesAvailable())
      CalculateBoth(access, object, relation, &IBRVAttributeCalculation::CalculateRefresh);
  }
  CDDRefresh* refresh = object ? object->CastToRefresh() : nullptr;
  const CDDDefinitionSet pending = TakePending(GetPendingRelations(), *relation);
  if (refresh) {
    const CDDVariableDefinitionSet* changed = refresh->getcChanged();
    bool triggered = InSet(changed, *variable);
    if (!triggered) {
      for (const auto& entry : pending) {
        if (InSet(changed, entry.second)) {
          triggered = true;
          break;
        }
      }
    }
    if (triggered && refresh->getcReread()) {
      const CDDVariableDefinitionSet reread(*refresh->getcReread());
      for (const auto& entry : reread) {
        CDDDefinition target(entry.second);
        RefreshRereadVariable(*this, dataSet, access, target, *variable);
      }
    }
  }
  trace.Line("Out: TRUE = ", true);
  trace.Exit(4);
  return true;
}

// ---- unit relations -----------------------------------------------------------------------------------------

void CProcessingModel::ApplyUnitRelation(IDataSet& dataSet, int32_t access, CDDUnit& unit) {
  if (!unit.getcReread() || !unit.getcUnit() || !unit.getcDefinition()) return;
  const CDDVariableDefinitionSet reread(*unit.getcReread());
  CDDDefinition unitVariable(*unit.getcUnit());
  for (const auto& entry : reread) {
    CDDDefinition target(entry.second);
    if (dataSet.IsDefinitionLocked(target))
      AddPendingRelation(m_PendingRelations.get(), target, *unit.getcDefinition());
    else
      SetUnit(access, &target, &unitVariable);
  }
}

bool CProcessingModel::ExecuteUnit(int32_t access, CDDDefinition* relation, CDDDefinition* variable) {
  RequireAttached("ExecuteUnit");
  CTraceScope trace(*this, "ExecuteUnit");
  trace.Line("In: Access = ", access);
  trace.Line("In: Relation = ", relation);
  trace.Line("In: ObjectDef = ", variable);
  if (!relation || !variable) {
    trace.Line("Out: FALSE = ", false);
    trace.Exit(1);
    return false;
  }
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> object;
  std::unique_ptr<CDDDefinition> oldUnitVariable;
  {
    DefinitionLockPtr token(dataSet.LockDefinition(*relation));
    if (!token) {
      // Evaluated further up: the variable waits for the relation.
      AddPendingRelation(GetPendingRelations(), *relation, *variable);
      trace.Line("Out: FALSE = ", false);
      trace.Exit(2);
      return false;
    }
    object.reset(dataSet.ReadObject(*relation));
    if (!object || !object->CastToUnit()) {
      trace.Line("Out: FALSE = ", false);
      trace.Exit(3);
      return false;
    }
    if (const CDDDefinition* old = object->CastToUnit()->getcUnit())
      oldUnitVariable = std::make_unique<CDDDefinition>(*old);
    // Evaluated for this run only; the stored relation stays as it is.
    if (!object->getAttributesAvailable())
      CalculateBoth(access, object, relation, &IBRVAttributeCalculation::CalculateUnit);
  }
  CDDUnit* unit = object ? object->CastToUnit() : nullptr;
  const CDDDefinitionSet pending = TakePending(GetPendingRelations(), *relation);
  if (unit) {
    const CDDDefinition* unitVariable = unit->getcUnit();
    if (SameItem(variable, oldUnitVariable.get()) || SameItem(variable, unitVariable)) {
      ApplyUnitRelation(dataSet, access, *unit);
    } else {
      for (const auto& entry : pending) {
        if (!SameItem(&entry.second, unitVariable)) continue;
        CDDDefinition waiting(entry.second);
        std::unique_ptr<CDDObject> stored(dataSet.ReadObject(waiting));
        CDDVariable* storedVariable = stored ? stored->CastToVariable() : nullptr;
        if (storedVariable && storedVariable->getAvailable())
          ApplyUnitRelation(dataSet, access, *unit);
        else
          delete ReadVariable(access, &waiting);
      }
    }
  }
  trace.Line("Out: TRUE = ", true);
  trace.Exit(4);
  return true;
}

void CProcessingModel::SetUnit(int32_t access, CDDDefinition* target, CDDDefinition* unitVariable) {
  RequireAttached("SetUnit");
  const auto kindOf = [](const CDDDefinition* d) { return d ? d->getKind() : i_ddoKUndefined; };
  const int32_t targetKind = kindOf(target);
  if (kindOf(unitVariable) != i_ddoKVariableDef ||
      (targetKind != i_ddoKVariableDef && targetKind != i_ddoKArrayDef && targetKind != i_ddoKRecordDef)) {
    ThrowWrongKind("CProcessingModel.SetUnit", DD_E_INVALIDARG);
  }
  IDataSet& dataSet = DataSetOf(access);

  // The unit variable, looked at in place (the engine's own data set) or read; evaluated when its
  // attributes or its value are not there. Its text, availability and definition are taken at once.
  std::optional<HeldVariable> unit;
  if (CDataSet* own = EngineDataSetOrNull(dataSet)) {
    CDDObject* stored = own->InspectObject(*unitVariable);
    if (CDDVariable* variable = stored ? stored->CastToVariable() : nullptr) unit = HeldVariable::InPlace(*variable);
  } else if (std::unique_ptr<CDDObject> read(dataSet.ReadObject(*unitVariable)); read && read->CastToVariable()) {
    unit = HeldVariable::Owning(std::unique_ptr<CDDVariable>(read.release()->CastToVariable()));
  }
  if (!unit || !(*unit)->getAttributesAvailable() || !(*unit)->PeekAvailable())
    unit = HeldVariable::Owning(std::unique_ptr<CDDVariable>(GetVariable(access, unitVariable)));
  if (!unit->get()) return;
  CDDVariable& u = unit->Readable();
  const CStrPP unitText = VariableUnitText(u);
  const bool unitAvailable = u.PeekAvailable();
  const CDDDefinition unitDefinition(u.getcDefinition() ? *u.getcDefinition() : *unitVariable);

  // The target is looked at in place; a copy is made and stored only when something changes.
  CDDObject* held = EngineInternal("SetUnit").GetEngineDataSet(access).InspectObject(*target);
  // A record holds no unit of its own.
  const CDDObjectVariable* seen = held ? held->CastToObjectVariable() : nullptr;
  if (!seen) return;
  if (const CDDDefinition* current = seen->getcUnitVariable();
      current && current->getID() == unitDefinition.getID() && unitAvailable &&
      std::strcmp(seen->getVariableUnit().ptr(), unitText.ptr()) == 0)
    return;  // nothing changed
  std::unique_ptr<CDDObject> targetObject(held->GetObjectCopy());
  CDDObjectVariable* t = targetObject->CastToObjectVariable();

  auto addToRelations = [t](const CDDDefinition& d) {
    if (!t->getRelations()) t->putRelations(CDDVariableDefinitionSet());
    if (!t->getRelations()->IsInSet(d.getID())) t->getRelations()->Add(d);
  };
  auto store = [&](bool show) {
    t->shareListsAndRelations();  // no pointer to the relations is kept: the stored copy shares them
    DefinitionLockPtr token(dataSet.LockDefinition(*target));
    if (token) StoreObjectInDataSet(&dataSet, token.get(), targetObject.get());
    token.reset();
    if (show) {
      if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, targetObject.get());
    }
  };

  const CDDDefinition* current = t->getcUnitVariable();
  if (!current) {
    t->putUnitVariable(unitDefinition);
    addToRelations(unitDefinition);
    t->putVariableUnit(unitText);
    store(false);
  } else if (current->getID() != unitDefinition.getID()) {
    t->putUnitVariable(unitDefinition);
    if (t->getRelations()) t->getRelations()->Remove(unitDefinition.getID());
    t->putVariableUnit(unitText);
    store(false);
  } else {
    if (unitAvailable) {
      if (access == DD_ACCESS_ONLINE) t->putAvailable(false);
      RecalcToUnit(unitText, t);
    }
    if (target->getID() != unitDefinition.getID()) addToRelations(unitDefinition);
    t->putVariableUnit(unitText);
    store(true);
  }
}

bool CProcessingModel::HasPendingRelations(const CDDDefinition& variable) const {
  return m_PendingRelations && m_PendingRelations->getItem(variable.getID());
}

void CProcessingModel::RunPendingRelations(int32_t access, CDDDefinition* variable) {
  RequireAttached("RunPendingRelations");
  if (!variable || !HasPendingRelations(*variable)) return;
  IDataSet& dataSet = DataSetOf(access);
  const CDDDefinitionSet pending = TakePending(m_PendingRelations.get(), *variable);
  for (const auto& entry : pending) {
    if (entry.second.getKind() != i_ddoKUnitDef) continue;
    CDDDefinition relation(entry.second);
    std::unique_ptr<CDDUnit> unit(GetUnit(access, &relation));
    if (unit) ApplyUnitRelation(dataSet, access, *unit);
  }
}

bool CProcessingModel::ExecuteAttributeDependecies(int32_t access, CDDDefinition* definition) {
  RequireAttached("ExecuteAttributeDependecies");
  CTraceScope trace(*this, "ExecuteAttributeDependecies");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  if (definition) {
    IDataSet& dataSet = DataSetOf(access);  // refused for an access without a data set, filed or not
    const CDDDefinitionSet dependents = CopyOfEntry(m_DependencyLists.get(), definition->getID());
    for (const auto& entry : dependents) {
      if (entry.second.getKind() != i_ddoKUnitDef) continue;
      CDDDefinition relation(entry.second);
      // Calculated again: its unit variable may be another one now.
      dataSet.SetAttributesAvailable(false, &relation);
      std::unique_ptr<CDDUnit> unit(GetUnit(access, &relation));
      if (unit) ApplyUnitRelation(dataSet, access, *unit);
    }
  }
  trace.Line("Out: TRUE = ", true);
  trace.Exit(1);
  return true;
}

// ---- unit conversion ------------------------------------------------------------------------------------------

void CProcessingModel::AddUnitConversion(int32_t code, double factor, double offset, const CStrPP& unitText,
                                         const CStrPP& secondText) {
  m_UnitTable.Add(code, factor, offset, unitText, secondText);
}

double CProcessingModel::ConvertUnitValue(double value, const CStrPP& from, const CStrPP& to) const {
  return m_UnitTable.Convert(value, from, to);
}

void CProcessingModel::RecalcToUnit(const CStrPP& newUnit, CDDObjectVariable* object) {
  RequireAttached("RecalcToUnit");
  CTraceScope trace(*this, "RecalcToUnit");
  trace.Line("In: NewUnit = ", newUnit);
  trace.Line("In: *pObjVariable = ", object);
  if (!object) {
    trace.Exit(1);
    return;
  }

  // The unit table once device methods have filled it, the built-in table before.
  const CStrPP oldUnit = object->getVariableUnit();
  const auto convert = [&](double value, double& result) {
    if (m_UnitTable.InUse()) return m_UnitTable.TryConvert(value, oldUnit, newUnit, result);
    return CBuiltinUnitConverter().TryConvert(value, oldUnit, newUnit, result);
  };

  bool refused = false;
  if (!m_DisableUnitRecalculation) {
    const CDDDefinition* definition = object->getcDefinition();
    if (definition && definition->getKind() == i_ddoKVariableDef) {
      if (CDDVariable* variable = object->CastToVariable()) {
        try {
          const bool isDefault = variable->IsDefaultValue();
          const CDDCommonVariant before(*variable->getValue());
          double result = 0.0;
          CDDCommonVariant converted;
          if (!convert(before.getDouble(), result)) {
            refused = true;
          } else if (SameTypeValue(before, result, converted)) {
            if (isDefault && variable->getTypeInfo()) variable->getTypeInfo()->putDefaultValue(before);
            variable->putValue(converted);
          }
        } catch (...) {
          // A value without a number reading stays as it is.
          kv::IgnoreFailure();
        }
      }
    } else if (CDDArray* array = object->CastToArray()) {
      const CDDDefinition* elementType = array->getcType();
      if (elementType && elementType->getKind() == i_ddoKVariableDef) {
        double probe = 0.0;
        refused = !convert(1.0, probe);
        for (int32_t i = 0; !refused && i < array->getNumberOfElements(); ++i) {
          try {
            const CDDCommonVariant* item = array->getcItem(i);
            if (!item) continue;
            const CDDCommonVariant before(*item);
            double result = 0.0;
            CDDCommonVariant converted;
            if (convert(before.getDouble(), result) && SameTypeValue(before, result, converted))
              array->putItem(i, converted);
          } catch (...) {
            // This element stays as it is; the others are converted.
            kv::IgnoreFailure();
          }
        }
      }
    }
  }
  // A refused conversion keeps the value and its unit together.
  if (!refused) object->putVariableUnit(newUnit);
  trace.Line("Out: NewUnit = ", newUnit);
  trace.Exit(3);
}
