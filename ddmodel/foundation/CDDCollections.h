#pragma once
// Collections of item definitions and of model objects.
//
//  CDDDefinitionList        ordered definitions (action lists, item and parameter lists)
//  CDDDefinitionSet         definitions keyed by id; XML: the definitions alone
//  CDDVariableDefinitionSet the same set under its own signature; XML in <REFERENCE_LIST>
//  CDDDefinitionSetSet      definition sets under keys the caller gives
//  CDDDefinitionSetSetSet   sets of those, under keys the caller gives
//  CDDObjectSet             object pointers keyed by the id of the held item's definition
//
// The two "set of sets" classes take keys from the caller only: the forms of Add, Insert, Remove
// and IsInSet that take an element throw ECommonException E_ACCESSDENIED, source "ExtractKey",
// "Use function Add(key, value).", before the set is touched.

#include <cstdint>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"

class CDDDefinitionList : public CDDListClass<CDDDefinition, i_enumDDDefinitionListSign, "REFERENCE_LIST"> {};

class CDDDefinitionSet : public CDDSetClass<CDDDefinition, int32_t, CDDDefinition_makeKey, i_enumDDDefinitionSetSign> {
};

class CDDVariableDefinitionSet : public CDDSetClass<CDDDefinition, int32_t, CDDDefinition_makeKey,
                                                    i_enumDDVariableDefinitionSetSign, "REFERENCE_LIST"> {};

class CDDDefinitionSetSet : public CDDSetClass<CDDDefinitionSet, int32_t, CDDCallerKey_makeKey<CDDDefinitionSet>,
                                               i_enumDDDefinitionSetSetSign> {};

class CDDDefinitionSetSetSet
    : public CDDSetClass<CDDDefinitionSetSet, int32_t, CDDCallerKey_makeKey<CDDDefinitionSetSet>,
                         i_enumDDDefinitionSetSetSetSign> {};

class CDDObjectSet : public CDDSetClass<CDDObjectPtr, int32_t, CDDObjectPtr_makeKey, i_enumDDObjectSetSign, "OBJECTS"> {
};
