#pragma once
// The automation interfaces of the object model: ICDD<Name> shows the model object CDD<Name>.
// Each interface is declared from its member list (MemberForms.h), in slot order; the wrapper
// classes implement them from the same lists.
//
// Conventions of every member: S_OK on success, also when an object result is null (a missing
// part); E_FAIL for a null result slot, a null or foreign wrapper argument, a wrapper that may no
// longer touch its object (its loan ended, its container changed) and any error of the model, and
// then the result slot holds no new value. Every object result is a new wrapper (compare objects
// with the CompareToCDD<Name> members, never by pointer); it keeps the model object it shows
// alive as long as it lives (WrapperRegistry.h). Texts are UTF-8, flags bool.
//
// QueryInterface: a wrapper answers IUnknown and its own interface; the wrappers of the item
// interfaces (those derived from ICDDObject) also answer ICDDObject. A wrapper of ICDDObject
// itself never answers a more specific interface: the casts lead there.

#include <cstdint>
#include <string>

#include "ddmodel/automation/AutomationClasses.h"
#include "ddmodel/automation/AutomationEnums.h"
#include "ddmodel/automation/MemberForms.h"
#include "platform/com/ComBase.h"

class Variant;

// Members declared as object results that answer E_NOTIMPL until their interfaces are built.
#define KV_DECLARE_Pending(Prop, Itf, acc) KV_DECLARE_ObjectGet(Prop, Itf, acc)

// ---- object base --------------------------------------------------------------------------------

// The base of every item interface. GetCopy: a copy of the item in a new wrapper of the source
// wrapper's own interface, which alone keeps the copy alive. The casts give the same object under
// the interface of its kind, or null when the item's kind is another (CastToObjectVariable:
// variables and arrays).
#define KV_ICDDObject_MEMBERS(X)                                                  \
  X(Compare, Object)                                                              \
  X(Method, GetCopy, (ICDDObject** copy))                                        \
  X(FlagGet, AttributesAvailable, getAttributesAvailable)                         \
  X(FlagPut, AttributesAvailable, putAttributesAvailable)                         \
  X(Pending, CastToVariable, ICDDVariable, CastToVariable)                        \
  X(Pending, CastToCommand, ICDDCommand, CastToCommand)                           \
  X(Pending, CastToMenu, ICDDMenu, CastToMenu)                                    \
  X(Pending, CastToEditDisplay, ICDDEditDisplay, CastToEditDisplay)               \
  X(Pending, CastToMethod, ICDDMethod, CastToMethod)                              \
  X(Pending, CastToRefresh, ICDDRefresh, CastToRefresh)                           \
  X(Pending, CastToUnit, ICDDUnit, CastToUnit)                                    \
  X(Pending, CastToWriteAsOne, ICDDWriteAsOne, CastToWriteAsOne)                  \
  X(Pending, CastToArray, ICDDArray, CastToArray)                                 \
  X(Pending, CastToCollection, ICDDCollection, CastToCollection)                  \
  X(Pending, CastToItemArray, ICDDItemArray, CastToItemArray)                     \
  X(Pending, CastToConnection, ICDDConnection, CastToConnection)                  \
  X(Pending, CastToBlock, ICDDBlock, CastToBlock)                                 \
  X(Pending, CastToRecord, ICDDRecord, CastToRecord)                              \
  X(Pending, CastToDomain, ICDDDomain, CastToDomain)                              \
  X(Pending, CastToVariableList, ICDDVariableList, CastToVariableList)            \
  X(Pending, CastToProgram, ICDDProgram, CastToProgram)                           \
  X(Pending, CastToObjectVariable, ICDDObjectVariable, CastToObjectVariable)      \
  X(Pending, CastToTransactionDef, ICDDTransactionDef, CastToTransactionDef)      \
  X(Pending, CastToResponseCodes, ICDDResponseCodes, CastToResponseCodes)         \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)
KV_AUTOMATION_INTERFACE(ICDDObject, IUnknown, "{7204C78D-CF27-4D76-A1BC-A3BE9BFAF054}", KV_ICDDObject_MEMBERS)

// ---- values and references ----------------------------------------------------------------------

// A live view of a value held by the model. ValueAsVariant reads and writes it (conversion rules
// in VariantConversion.h: writing keeps the model's kind rules, a Null value stays Null, a value
// that does not convert fails and changes nothing); the typed getters convert by the model's own
// rules and fail where the model refuses.
#define KV_ICDDCommonVariant_MEMBERS(X)                         \
  X(Compare, CommonVariant)                                     \
  X(Method, get_ValueAsVariant, (Variant* value))              \
  X(Method, put_ValueAsVariant, (const Variant& value))         \
  X(ValueGet, VariantType, i_enumVariantType, getVariantType)   \
  X(FlagGet, Bool, getBool)                                     \
  X(ValueGet, Byte, uint8_t, getByte)                           \
  X(ValueGet, Int, int32_t, getInt)                             \
  X(ValueGet, Long, int32_t, getLong)                           \
  X(ValueGet, UnsignedLong, uint32_t, getUnsignedLong)          \
  X(ValueGet, Float, float, getFloat)                           \
  X(ValueGet, Double, double, getDouble)                        \
  X(ValueGet, Currency, double, getCurrency)                    \
  X(TextGet, String, getString)
KV_AUTOMATION_INTERFACE(ICDDCommonVariant, IUnknown, "{C2E1740C-8706-49C8-AF06-19A7110A07FB}",
                        KV_ICDDCommonVariant_MEMBERS)

// A value with a name; Value is the view of the value part. Renaming a value that a set holds
// does not re-key it.
#define KV_ICDDNamedVariant_MEMBERS(X)                     \
  X(Compare, NamedVariant)                                 \
  X(TextGet, Name, getName)                                \
  X(TextPut, Name, putName)                                \
  X(Method, get_Value, (ICDDCommonVariant** value))
KV_AUTOMATION_INTERFACE(ICDDNamedVariant, IUnknown, "{EE072A3A-7801-48F0-AF17-36DB1D647939}",
                        KV_ICDDNamedVariant_MEMBERS)

#define KV_ICDDDefinition_MEMBERS(X)                    \
  X(Compare, Definition)                                \
  X(TextGet, Name, getName)                             \
  X(ValueGet, Kind, i_enumDDObjectKind, getKind)        \
  X(ValueGet, ID, int32_t, getID)
KV_AUTOMATION_INTERFACE(ICDDDefinition, IUnknown, "{74EEFCA0-4213-4A54-ABB4-3C42289556C5}", KV_ICDDDefinition_MEMBERS)

#define KV_ICDDReference_MEMBERS(X)                                      \
  X(Compare, Reference)                                                  \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)                \
  X(ObjectGet, ReferencePath, ICDDReferencePath, getReferencePath)
KV_AUTOMATION_INTERFACE(ICDDReference, IUnknown, "{F8DF6E1A-A1A4-4053-BEE3-085A9806B769}", KV_ICDDReference_MEMBERS)

// One link of a reference path; ReferencePath is the next link (null at the last).
#define KV_ICDDReferencePath_MEMBERS(X)                                          \
  X(Compare, ReferencePath)                                                      \
  X(ValueGet, ArrayItemIndex, int32_t, getArrayItemIndex)                        \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)                        \
  X(ObjectGet, ReferencePath, ICDDReferencePath, getReferencePath)               \
  X(ObjectGet, ArrayItemDefinition, ICDDDefinition, getArrayItemDefinition)
KV_AUTOMATION_INTERFACE(ICDDReferencePath, IUnknown, "{C344372D-A634-45C0-925A-34DEEA0549F1}",
                        KV_ICDDReferencePath_MEMBERS)

// An owning pointer to one item; compares equal only to a pointer to the very same item.
#define KV_ICDDObjectPtr_MEMBERS(X) \
  X(Compare, ObjectPtr)             \
  X(ObjectGet, Ptr, ICDDObject, getPtr)
KV_AUTOMATION_INTERFACE(ICDDObjectPtr, IUnknown, "{2562312E-9EA6-4093-8AD7-ACFAD4D0E126}", KV_ICDDObjectPtr_MEMBERS)

// ---- lists and sets -----------------------------------------------------------------------------
// Every list and set has CompareToCDD<Name> and the six members of its kind (MemberForms.h).
// Item gives a view of the stored element, null (S_OK) for a bad position or a missing key;
// Insert stores a copy of the argument's object (a set replaces the element stored under the same
// key); Remove removes the first equal element (lists) or the element under the argument's key
// (sets). _NewEnum enumerates a snapshot of element wrappers (VT_UNKNOWN values) in the
// container's order: by position, ascending number keys, or the text set's hash order.
// Element wrappers answer E_FAIL once their container's elements have changed.

#define KV_CONTAINER_INTERFACE(Name, Kind, Elem, iid) \
  struct ICDD##Name : IUnknown {                      \
    KV_INTERFACE_ID(iid);                             \
    KV_DECLARE_Compare(Name)                          \
    KV_DECLARE_##Kind(Elem)                           \
                                                      \
  protected:                                          \
    ~ICDD##Name() = default;                          \
  };

KV_CONTAINER_INTERFACE(DefinitionList, List, Definition, "{7B29AA21-8BA8-4066-8970-67507D23E4EC}")
KV_CONTAINER_INTERFACE(DefinitionSet, NumberSet, Definition, "{7AB280BF-FBC1-4EC3-A80A-5650069EB7CE}")
KV_CONTAINER_INTERFACE(ObjectSet, NumberSet, ObjectPtr, "{FAAC94FA-99CA-45CC-8C17-21418D452CB8}")
KV_CONTAINER_INTERFACE(VariableDefinitionSet, NumberSet, Definition, "{187382BF-2DDE-4206-A0CC-4D05BA0A395D}")
KV_CONTAINER_INTERFACE(NamedVariantSet, TextSet, NamedVariant, "{F9A0D150-2734-46B4-B246-E8F77DDAF890}")
