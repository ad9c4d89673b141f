#pragma once
// One routine per kind of item: each fills the model object of one item from the item's record,
// in the order of the package's attribute callbacks, and returns the same object. What a routine
// reads of other items it reads through the engine in the data set of `access`. A routine catches
// nothing: a model or engine error leaves it after its temporaries are freed, and the object keeps
// what was already set (its attributes are then not marked available).

#include <cstdint>

#include "devicepackage/runtime/ItemRecords.h"

class CDDBlock;
class CDDCommand;
class CDDMenu;
class CDDMethod;
class CDDObject;
class CDDRefresh;
class CDDUnit;
class CDDVariable;
class CDDCommonVariant;

namespace devicepackage {

class PackageAttributeCalculation;

CDDVariable* FillVariable(PackageAttributeCalculation& package, const VariableRecord& record, int32_t access,
                          CDDVariable* variable);
CDDBlock* FillBlock(const BlockRecord& record, CDDBlock* block);
CDDCommand* FillCommand(PackageAttributeCalculation& package, const CommandRecord& record, int32_t access,
                        CDDCommand* command);
CDDMenu* FillMenu(PackageAttributeCalculation& package, const MenuRecord& record, int32_t access, CDDMenu* menu);
CDDMethod* FillMethod(PackageAttributeCalculation& package, const MethodRecord& record, int32_t access,
                      CDDMethod* method);
CDDUnit* FillUnit(PackageAttributeCalculation& package, const RelationRecord& record, CDDUnit* unit);
CDDRefresh* FillRefresh(PackageAttributeCalculation& package, const RelationRecord& record, CDDRefresh* refresh);

// Whether a condition holds for the value of its variable in the data set of `access` (one read
// through the engine per call).
bool ConditionHolds(PackageAttributeCalculation& package, const Condition& condition, int32_t access);

// The enumerators a record offers, as the variable routine adds them (conditions decided by `holds`).
// For tests and invariants: calls `visit(value, text, help)` for each in order.
template <class Holds, class Visit>
void ForEachEnumerator(const VariableRecord& record, Holds&& holds, Visit&& visit);

}  // namespace devicepackage

#include "devicepackage/runtime/KindRoutinesInline.h"
