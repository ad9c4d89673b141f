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

// ---- object base --------------------------------------------------------------------------------

// The base of every item interface. GetCopy: a copy of the item in a new wrapper of the source
// wrapper's own interface, which alone keeps the copy alive. The casts give the same object under
// the interface of its kind, or null when the item's kind is another (CastToObjectVariable:
// variables and arrays).
#define KV_ICDDObject_MEMBERS(X)                                               \
  X(Compare, Object)                                                           \
  X(Method, GetCopy, (ICDDObject * *copy))                                     \
  X(FlagGet, AttributesAvailable, getAttributesAvailable)                      \
  X(FlagPut, AttributesAvailable, putAttributesAvailable)                      \
  X(ObjectGet, CastToVariable, ICDDVariable, CastToVariable)                   \
  X(ObjectGet, CastToCommand, ICDDCommand, CastToCommand)                      \
  X(ObjectGet, CastToMenu, ICDDMenu, CastToMenu)                               \
  X(ObjectGet, CastToEditDisplay, ICDDEditDisplay, CastToEditDisplay)          \
  X(ObjectGet, CastToMethod, ICDDMethod, CastToMethod)                         \
  X(ObjectGet, CastToRefresh, ICDDRefresh, CastToRefresh)                      \
  X(ObjectGet, CastToUnit, ICDDUnit, CastToUnit)                               \
  X(ObjectGet, CastToWriteAsOne, ICDDWriteAsOne, CastToWriteAsOne)             \
  X(ObjectGet, CastToArray, ICDDArray, CastToArray)                            \
  X(ObjectGet, CastToCollection, ICDDCollection, CastToCollection)             \
  X(ObjectGet, CastToItemArray, ICDDItemArray, CastToItemArray)                \
  X(ObjectGet, CastToConnection, ICDDConnection, CastToConnection)             \
  X(ObjectGet, CastToBlock, ICDDBlock, CastToBlock)                            \
  X(ObjectGet, CastToRecord, ICDDRecord, CastToRecord)                         \
  X(ObjectGet, CastToDomain, ICDDDomain, CastToDomain)                         \
  X(ObjectGet, CastToVariableList, ICDDVariableList, CastToVariableList)       \
  X(ObjectGet, CastToProgram, ICDDProgram, CastToProgram)                      \
  X(ObjectGet, CastToObjectVariable, ICDDObjectVariable, CastToObjectVariable) \
  X(ObjectGet, CastToTransactionDef, ICDDTransactionDef, CastToTransactionDef) \
  X(ObjectGet, CastToResponseCodes, ICDDResponseCodes, CastToResponseCodes)    \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)
KV_AUTOMATION_INTERFACE(ICDDObject, IUnknown, "{7204C78D-CF27-4D76-A1BC-A3BE9BFAF054}", KV_ICDDObject_MEMBERS)

// ---- values and references ----------------------------------------------------------------------

// A live view of a value held by the model. ValueAsVariant reads and writes it (conversion rules
// in VariantConversion.h: writing keeps the model's kind rules, a Null value stays Null, a value
// that does not convert fails and changes nothing); the typed getters convert by the model's own
// rules and fail where the model refuses.
#define KV_ICDDCommonVariant_MEMBERS(X)                       \
  X(Compare, CommonVariant)                                   \
  X(Method, get_ValueAsVariant, (Variant * value))            \
  X(Method, put_ValueAsVariant, (const Variant& value))       \
  X(ValueGet, VariantType, i_enumVariantType, getVariantType) \
  X(FlagGet, Bool, getBool)                                   \
  X(ValueGet, Byte, uint8_t, getByte)                         \
  X(ValueGet, Int, int32_t, getInt)                           \
  X(ValueGet, Long, int32_t, getLong)                         \
  X(ValueGet, UnsignedLong, uint32_t, getUnsignedLong)        \
  X(ValueGet, Float, float, getFloat)                         \
  X(ValueGet, Double, double, getDouble)                      \
  X(ValueGet, Currency, double, getCurrency)                  \
  X(TextGet, String, getString)
KV_AUTOMATION_INTERFACE(ICDDCommonVariant, IUnknown, "{C2E1740C-8706-49C8-AF06-19A7110A07FB}",
                        KV_ICDDCommonVariant_MEMBERS)

// A value with a name; Value is the view of the value part. Renaming a value that a set holds
// does not re-key it.
#define KV_ICDDNamedVariant_MEMBERS(X) \
  X(Compare, NamedVariant)             \
  X(TextGet, Name, getName)            \
  X(TextPut, Name, putName)            \
  X(Method, get_Value, (ICDDCommonVariant * *value))
KV_AUTOMATION_INTERFACE(ICDDNamedVariant, IUnknown, "{EE072A3A-7801-48F0-AF17-36DB1D647939}",
                        KV_ICDDNamedVariant_MEMBERS)

#define KV_ICDDDefinition_MEMBERS(X)             \
  X(Compare, Definition)                         \
  X(TextGet, Name, getName)                      \
  X(ValueGet, Kind, i_enumDDObjectKind, getKind) \
  X(ValueGet, ID, int32_t, getID)
KV_AUTOMATION_INTERFACE(ICDDDefinition, IUnknown, "{74EEFCA0-4213-4A54-ABB4-3C42289556C5}", KV_ICDDDefinition_MEMBERS)

#define KV_ICDDReference_MEMBERS(X)                       \
  X(Compare, Reference)                                   \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition) \
  X(ObjectGet, ReferencePath, ICDDReferencePath, getReferencePath)
KV_AUTOMATION_INTERFACE(ICDDReference, IUnknown, "{F8DF6E1A-A1A4-4053-BEE3-085A9806B769}", KV_ICDDReference_MEMBERS)

// One link of a reference path; ReferencePath is the next link (null at the last).
#define KV_ICDDReferencePath_MEMBERS(X)                            \
  X(Compare, ReferencePath)                                        \
  X(ValueGet, ArrayItemIndex, int32_t, getArrayItemIndex)          \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)          \
  X(ObjectGet, ReferencePath, ICDDReferencePath, getReferencePath) \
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
    KV_DECLARE_Compare(Name) KV_DECLARE_##Kind(Elem)  \
                                                      \
        protected : ~ICDD##Name() = default;          \
  };

KV_CONTAINER_INTERFACE(ArgumentList, List, Argument, "{7D5E0FB6-5B38-4363-8E41-9A41069C7C1B}")
KV_CONTAINER_INTERFACE(DataItemList, List, DataItem, "{028A0A3B-599B-41E6-99FA-9C81EEC860C2}")
KV_CONTAINER_INTERFACE(DefinitionList, List, Definition, "{7B29AA21-8BA8-4066-8970-67507D23E4EC}")
KV_CONTAINER_INTERFACE(EditDisplayItemList, List, EditDisplayItem, "{7A2B48B1-5044-4DF0-AADB-60A7E3FE160F}")
KV_CONTAINER_INTERFACE(ElementList, List, Element, "{AEEDED9F-20A7-4E12-9AAC-B2177AEC90AE}")
KV_CONTAINER_INTERFACE(MemberList, List, Member, "{F7393052-CE21-448E-B3C4-45B18D806DF2}")
KV_CONTAINER_INTERFACE(MenuItemList, List, MenuItem, "{FCE142FF-7791-47EF-AC41-9C1C8998D0C7}")
KV_CONTAINER_INTERFACE(ParameterList, List, Parameter, "{BD391BCA-6249-4C17-B916-8685E0462938}")
KV_CONTAINER_INTERFACE(VariableItemList, List, VariableItem, "{97030ACD-58B3-4093-ACC2-486147F7F86B}")
KV_CONTAINER_INTERFACE(BitEnumeratorSet, NumberSet, BitEnumerator, "{BE739421-AB95-41B0-A205-0A726F68C361}")
KV_CONTAINER_INTERFACE(DefinitionSet, NumberSet, Definition, "{7AB280BF-FBC1-4EC3-A80A-5650069EB7CE}")
KV_CONTAINER_INTERFACE(ElementSet, NumberSet, Element, "{B169A0F9-74B9-435E-80C0-9B1995CA3008}")
KV_CONTAINER_INTERFACE(EnumeratorSet, NumberSet, Enumerator, "{AA241E75-64EC-40BC-8A79-2424F3C22054}")
KV_CONTAINER_INTERFACE(ObjectSet, NumberSet, ObjectPtr, "{FAAC94FA-99CA-45CC-8C17-21418D452CB8}")
KV_CONTAINER_INTERFACE(ResponseCodeSet, NumberSet, ResponseCode, "{150AF4B0-7751-4B9E-891D-358312AECCD3}")
KV_CONTAINER_INTERFACE(TransactionSet, NumberSet, Transaction, "{997030AD-13AC-4C8D-9981-F21B80C82702}")
KV_CONTAINER_INTERFACE(VariableDefinitionSet, NumberSet, Definition, "{187382BF-2DDE-4206-A0CC-4D05BA0A395D}")
KV_CONTAINER_INTERFACE(DedicatedValueSet, TextSet, DedicatedValue, "{53F1DFC3-0F11-4CA3-B346-F69812391499}")
KV_CONTAINER_INTERFACE(MemberSet, TextSet, Member, "{A6143D13-FC2A-4A31-B675-2CF39EEEA2BC}")
KV_CONTAINER_INTERFACE(NamedVariantSet, TextSet, NamedVariant, "{F9A0D150-2734-46B4-B246-E8F77DDAF890}")
KV_CONTAINER_INTERFACE(OutputStatusClassSet, TextSet, OutputStatusClass, "{2194244F-9693-41D4-89C3-B873C059D95E}")
KV_CONTAINER_INTERFACE(StringOptionSet, TextSet, StringOption, "{1AB5AADB-D00B-4490-8A79-750B7986AEDA}")
KV_CONTAINER_INTERFACE(TransactionDefSet, TextSet, TransactionDef, "{6E3EEEBE-E616-4D55-AE9D-365D60BFCE98}")

// ---- variables ----------------------------------------------------------------------------------
// The members that variables and arrays share, in the three runs in which each interface has them.

#define KV_OBJECTVARIABLE_STATE(X)                    \
  X(TextGet, ConstantUnit, getConstantUnit)           \
  X(TextGet, VariableUnit, getVariableUnit)           \
  X(TextPut, VariableUnit, putVariableUnit)           \
  X(TextGet, Help, getHelp)                           \
  X(TextGet, Label, getLabel)                         \
  X(ValueGet, ReadTimeOut, int32_t, getReadTimeOut)   \
  X(ValueGet, WriteTimeOut, int32_t, getWriteTimeOut) \
  X(FlagGet, Validity, getValidity)                   \
  X(TextGet, ErrorText, getErrorText)                 \
  X(TextPut, ErrorText, putErrorText)                 \
  X(ValueGet, ErrorCode, int32_t, getErrorCode)       \
  X(ValuePut, ErrorCode, int32_t, putErrorCode)       \
  X(ValueGet, LastSetTime, int32_t, getLastSetTime)   \
  X(FlagGet, IsChecked, getIsChecked)                 \
  X(FlagPut, IsChecked, putIsChecked)                 \
  X(FlagGet, ToBeWritten, getToBeWritten)             \
  X(FlagPut, ToBeWritten, putToBeWritten)             \
  X(FlagGet, ToBeEdited, getToBeEdited)

#define KV_OBJECTVARIABLE_AVAILABILITY(X)                           \
  X(FlagGet, AvailablePlain, getAvailablePlain)                     \
  X(ValueGet, Availability, int32_t, getAvailability)               \
  X(ValuePut, Availability, int32_t, putAvailability)               \
  X(ValueGet, DynamicAvailability, int32_t, getDynamicAvailability) \
  X(ValueGet, StaticAvailability, int32_t, getStaticAvailability)

#define KV_OBJECTVARIABLE_PARTS(X)                                         \
  X(ObjectGet, Class, ICDDVariableClass, getClass)                         \
  X(ObjectGet, UnitVariable, ICDDDefinition, getUnitVariable)              \
  X(ObjectGet, LastResponseCode, ICDDResponseCode, getLastResponseCode)    \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes) \
  X(ObjectGet, PreEditActions, ICDDDefinitionList, getPreEditActions)      \
  X(ObjectGet, PostEditActions, ICDDDefinitionList, getPostEditActions)    \
  X(ObjectGet, PreReadActions, ICDDDefinitionList, getPreReadActions)      \
  X(ObjectGet, PostReadActions, ICDDDefinitionList, getPostReadActions)    \
  X(ObjectGet, PreWriteActions, ICDDDefinitionList, getPreWriteActions)    \
  X(ObjectGet, PostWriteActions, ICDDDefinitionList, getPostWriteActions)  \
  X(ObjectGet, Relations, ICDDVariableDefinitionSet, getRelations)

// Available: always true without read handling, else the expiring availability. ValueAsVariant
// (put) converts for the kind of the value (filled from the default when empty) and stamps
// LastSetTime (the 32-bit millisecond tick count); a write through the Value view does not.
// IsLegalValue tests the current value against the type; Handling outside its enumeration:
// E_INVALIDARG.
#define KV_ICDDVariable_MEMBERS(X)                                     \
  X(Compare, Variable)                                                 \
  X(FlagGet, Available, getAvailable)                                  \
  X(FlagAt, Handling, i_enumDDVariableHandlingType, 0, 1, getHandling) \
  X(VariantPut, ValueAsVariant, getValue, putValue)                    \
  X(Method, get_IsLegalValue, (bool* value))                           \
  X(FlagGet, IsDefaultValue, IsDefaultValue)                           \
  X(TextGet, DisplayString, getDisplayString)                          \
  KV_OBJECTVARIABLE_STATE(X)                                           \
  KV_OBJECTVARIABLE_AVAILABILITY(X)                                    \
  X(ObjectGet, ValuePlain, ICDDCommonVariant, getValuePlain)           \
  X(ObjectGet, Value, ICDDCommonVariant, getValue)                     \
  X(ObjectGet, DefaultValue, ICDDCommonVariant, getDefaultValue)       \
  X(ObjectGet, TypeInfo, ICDDType, getTypeInfo)                        \
  KV_OBJECTVARIABLE_PARTS(X)
KV_AUTOMATION_INTERFACE(ICDDVariable, ICDDObject, "{4CD0AC84-BCC8-494D-8319-6C520B154E73}", KV_ICDDVariable_MEMBERS)

// Item: the element value at a zero-based index, as a view; outside the values: null.
#define KV_ICDDArray_MEMBERS(X)                                \
  X(Compare, Array)                                            \
  X(ValueGet, NumberOfElements, int32_t, getNumberOfElements)  \
  KV_OBJECTVARIABLE_STATE(X)                                   \
  X(FlagGet, Available, getAvailable)                          \
  X(FlagPut, Available, putAvailable)                          \
  KV_OBJECTVARIABLE_AVAILABILITY(X)                            \
  X(ElementAt, Item, ICDDCommonVariant, getItem, getValueList) \
  X(ObjectGet, Type, ICDDDefinition, getType)                  \
  X(ObjectGet, TypeVariable, ICDDVariable, getTypeVariable)    \
  KV_OBJECTVARIABLE_PARTS(X)
KV_AUTOMATION_INTERFACE(ICDDArray, ICDDObject, "{E629FFA7-7056-404C-9860-CAA2E5B9F317}", KV_ICDDArray_MEMBERS)

// The operations of the common base, whatever the object's own class (Available without the
// read-handling test of ICDDVariable).
#define KV_ICDDObjectVariable_MEMBERS(X)                     \
  X(Compare, ObjectVariable)                                 \
  KV_OBJECTVARIABLE_STATE(X)                                 \
  X(FlagGet, Available, getAvailable)                        \
  X(FlagPut, Available, putAvailable)                        \
  KV_OBJECTVARIABLE_AVAILABILITY(X)                          \
  X(ObjectGet, CastToObject, ICDDObject, CastToObject)       \
  X(ObjectGet, CastToArray, ICDDArray, CastToArray)          \
  X(ObjectGet, CastToVariable, ICDDVariable, CastToVariable) \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)    \
  KV_OBJECTVARIABLE_PARTS(X)
KV_AUTOMATION_INTERFACE(ICDDObjectVariable, IUnknown, "{3DA5C76A-0E5C-4864-BE59-F61CE5F9E7F2}",
                        KV_ICDDObjectVariable_MEMBERS)

// ---- types and status ---------------------------------------------------------------------------

// The values are views: a write through them changes the type and every variable using it.
// MinValues and MaxValues: the bounds of range 0 ... MaxRangeNo; null for a missing bound and
// for an index outside the ranges.
#define KV_ICDDType_MEMBERS(X)                                              \
  X(Compare, Type)                                                          \
  X(ValueGet, Size, int32_t, getSize)                                       \
  X(ValueGet, MaxRangeNo, int32_t, getMaxRangeNo)                           \
  X(ValueGet, ScalingFactor, double, getScalingFactor)                      \
  X(TextGet, DisplayFormat, getDisplayFormat)                               \
  X(ValueGet, Kind, i_enumDDVariableType, getKind)                          \
  X(ObjectGet, BitEnumeratorSet, ICDDBitEnumeratorSet, getBitEnumeratorSet) \
  X(ObjectGet, EnumeratorSet, ICDDEnumeratorSet, getEnumeratorSet)          \
  X(ObjectGet, StringOptionSet, ICDDStringOptionSet, getStringOptionSet)    \
  X(ObjectGet, InitialValue, ICDDCommonVariant, getInitialValue)            \
  X(ObjectGet, DedicatedValues, ICDDDedicatedValueSet, getDedicatedValues)  \
  X(ObjectGet, DefaultValue, ICDDCommonVariant, getDefaultValue)            \
  X(ObjectAt, MinValues, ICDDCommonVariant, getMinValues)                   \
  X(ObjectAt, MaxValues, ICDDCommonVariant, getMaxValues)                   \
  X(ObjectGet, ArrayObject, ICDDItemArray, getArrayObject)
KV_AUTOMATION_INTERFACE(ICDDType, IUnknown, "{4D0707C3-6CB0-45AB-82EE-699EDB9F6533}", KV_ICDDType_MEMBERS)

#define KV_ICDDSubType_MEMBERS(X)                \
  X(Compare, SubType)                            \
  X(ValueGet, Kind, i_enumDDObjectKind, getKind) \
  X(ObjectGet, SubType, ICDDSubType, getSubType)
KV_AUTOMATION_INTERFACE(ICDDSubType, IUnknown, "{D6A3CE7A-552A-49AB-BD1B-84232A9B78AF}", KV_ICDDSubType_MEMBERS)

#define KV_ICDDEnumerator_MEMBERS(X)      \
  X(Compare, Enumerator)                  \
  X(ValueGet, Value, int32_t, getValue)   \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)
KV_AUTOMATION_INTERFACE(ICDDEnumerator, IUnknown, "{22531BC1-58AD-4D5B-85D1-05EE25091A40}", KV_ICDDEnumerator_MEMBERS)

#define KV_ICDDBitEnumerator_MEMBERS(X)                      \
  X(Compare, BitEnumerator)                                  \
  X(TextGet, Description, getDescription)                    \
  X(TextGet, Help, getHelp)                                  \
  X(ValueGet, Value, int32_t, getValue)                      \
  X(ObjectGet, Method, ICDDDefinition, getMethod)            \
  X(ObjectGet, StatusClass, ICDDStatusClass, getStatusClass) \
  X(ObjectGet, VariableClass, ICDDVariableClass, getVariableClass)
KV_AUTOMATION_INTERFACE(ICDDBitEnumerator, IUnknown, "{905AC686-2D4C-4BB3-8575-450166F73D78}",
                        KV_ICDDBitEnumerator_MEMBERS)

#define KV_ICDDStringOption_MEMBERS(X)    \
  X(Compare, StringOption)                \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)               \
  X(ObjectGet, Ident, ICDDCommonVariant, getIdent)
KV_AUTOMATION_INTERFACE(ICDDStringOption, IUnknown, "{3F9EB7A5-E0E6-4D40-9CCC-29C571C1B279}",
                        KV_ICDDStringOption_MEMBERS)

// ValueAsVariant (put) converts for the kind of the value held now and stores a copy.
#define KV_ICDDDedicatedValue_MEMBERS(X)            \
  X(Compare, DedicatedValue)                        \
  X(VariantPut, ValueAsVariant, getValue, putValue) \
  X(TextGet, Description, getDescription)           \
  X(TextGet, Help, getHelp)                         \
  X(ObjectGet, Value, ICDDCommonVariant, getValue)
KV_AUTOMATION_INTERFACE(ICDDDedicatedValue, IUnknown, "{CE0B3EF9-C966-45E4-A0AB-637220FF9552}",
                        KV_ICDDDedicatedValue_MEMBERS)

// other: the flag of a status type as the number 1 or 0 (i_ddsoTIgnoreInHandheld reads the bit
// beyond the counted ones); outside the enumeration E_INVALIDARG.
#define KV_ICDDStatusClass_MEMBERS(X)                               \
  X(Compare, StatusClass)                                           \
  X(BitAt, other, i_enumDDStatusOtherType, 0, i_ddsoTMax, getOther) \
  X(ObjectGet, Output, ICDDOutputStatusClassSet, getOutput)         \
  X(ObjectGet, OtherObject, ICDDBitArray, getOtherObject)
KV_AUTOMATION_INTERFACE(ICDDStatusClass, IUnknown, "{8046DFE2-D08D-4370-BE48-B61DBBB70089}", KV_ICDDStatusClass_MEMBERS)

// Mode: the flag of a mode as the number 1 or 0; outside Good and Bad E_INVALIDARG.
#define KV_ICDDOutputStatusClass_MEMBERS(X)                                 \
  X(Compare, OutputStatusClass)                                             \
  X(BitAt, Mode, i_enumDDOutputStatusClassMode, 0, i_ddosMMax, getMode)     \
  X(ValueGet, Reliability, i_enumDDOutputStatusReliability, getReliability) \
  X(ValueGet, Range, int32_t, getRange)                                     \
  X(ValueGet, Kind, i_enumDDOutputStatusClass, getKind)
KV_AUTOMATION_INTERFACE(ICDDOutputStatusClass, IUnknown, "{9E0B24E0-25D7-487F-90D9-E5819AC9860D}",
                        KV_ICDDOutputStatusClass_MEMBERS)

#define KV_ICDDVariableClass_MEMBERS(X) \
  X(Compare, VariableClass)             \
  X(FlagAt, ClassInfo, i_enumDDVariableClassType, 0, i_ddvCMax, getClassInfo)
KV_AUTOMATION_INTERFACE(ICDDVariableClass, IUnknown, "{D636F93F-FA37-4B31-9C90-C4F789D847C7}",
                        KV_ICDDVariableClass_MEMBERS)

// At: bit `index` as "1" or "0", the digits of StringMask; outside 0 ... ArraySize - 1 E_INVALIDARG.
#define KV_ICDDBitArray_MEMBERS(X)              \
  X(Compare, BitArray)                          \
  X(ValueGet, ArraySize, int32_t, GetArraySize) \
  X(TextGet, StringMask, GetStringMask)         \
  X(Method, get_At, (int32_t index, std::string * value))
KV_AUTOMATION_INTERFACE(ICDDBitArray, IUnknown, "{A744D408-70F6-4E47-9F2B-170D7C23215A}", KV_ICDDBitArray_MEMBERS)

// ---- aggregates ---------------------------------------------------------------------------------

#define KV_ICDDRecord_MEMBERS(X)                    \
  X(Compare, Record)                                \
  X(TextGet, Label, getLabel)                       \
  X(TextGet, Help, getHelp)                         \
  X(ObjectGet, Members, ICDDMemberList, getMembers) \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes)
KV_AUTOMATION_INTERFACE(ICDDRecord, ICDDObject, "{6FC63D34-21E8-4771-92DE-B26469995E59}", KV_ICDDRecord_MEMBERS)

#define KV_ICDDCollection_MEMBERS(X)                       \
  X(Compare, Collection)                                   \
  X(TextGet, Label, getLabel)                              \
  X(TextGet, Help, getHelp)                                \
  X(ValueGet, ItemsType, i_enumDDObjectKind, getItemsType) \
  X(ObjectGet, MemberSet, ICDDMemberSet, getMemberSet)     \
  X(ObjectGet, SubType, ICDDSubType, getSubType)
KV_AUTOMATION_INTERFACE(ICDDCollection, ICDDObject, "{9AE1B95C-F02A-4706-9EA2-9D6326248280}", KV_ICDDCollection_MEMBERS)

// Item: the element whose number is the argument (by key, not by position), or null.
#define KV_ICDDItemArray_MEMBERS(X)                       \
  X(Compare, ItemArray)                                   \
  X(TextGet, Label, getLabel)                             \
  X(TextGet, Help, getHelp)                               \
  X(ValueGet, Count, int32_t, getCount)                   \
  X(ObjectGet, ElementSet, ICDDElementSet, getElementSet) \
  X(ElementAt, Item, ICDDElement, getItem, getElementSet)
KV_AUTOMATION_INTERFACE(ICDDItemArray, ICDDObject, "{CACCE2BD-F8F3-4682-A835-0684ACD8F663}", KV_ICDDItemArray_MEMBERS)

#define KV_ICDDVariableList_MEMBERS(X)             \
  X(Compare, VariableList)                         \
  X(ObjectGet, Members, ICDDMemberSet, getMembers) \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes)
KV_AUTOMATION_INTERFACE(ICDDVariableList, ICDDObject, "{9D88F80A-C301-4DBA-A3A6-A1BFDC6D621B}",
                        KV_ICDDVariableList_MEMBERS)

#define KV_ICDDMember_MEMBERS(X)                          \
  X(Compare, Member)                                      \
  X(TextGet, Ident, getIdent)                             \
  X(TextGet, Description, getDescription)                 \
  X(TextGet, Help, getHelp)                               \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition) \
  X(ObjectGet, Variable, ICDDVariable, getVariable)
KV_AUTOMATION_INTERFACE(ICDDMember, IUnknown, "{187C9BE4-C26D-4BDE-8B04-1667E70DA69E}", KV_ICDDMember_MEMBERS)

#define KV_ICDDElement_MEMBERS(X)         \
  X(Compare, Element)                     \
  X(ValueGet, Value, int32_t, getValue)   \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)               \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)
KV_AUTOMATION_INTERFACE(ICDDElement, IUnknown, "{07803D70-8F9B-4E36-B276-98648810C8C5}", KV_ICDDElement_MEMBERS)

// Variable (put) copies the argument's variable into the item's own: wrappers of the item's
// variable keep showing it, now with the copied content; wrappers of its parts taken before the
// put answer E_FAIL (a part may be gone).
#define KV_ICDDVariableItem_MEMBERS(X)                    \
  X(Compare, VariableItem)                                \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition) \
  X(Method, get_Variable, (ICDDVariable * *value))        \
  X(ArgumentPut, Variable, ICDDVariable, putVariable)
KV_AUTOMATION_INTERFACE(ICDDVariableItem, IUnknown, "{F73C0DFC-1557-49E2-A2DA-5EC14B1D5E01}",
                        KV_ICDDVariableItem_MEMBERS)

// ---- commands and communication -----------------------------------------------------------------

// Block and Slot fail with E_FAIL unless the address kind is block or slot respectively.
#define KV_ICDDCommand_MEMBERS(X)                                          \
  X(Compare, Command)                                                      \
  X(ValueGet, Operation, i_enumDDCommandOperationType, getOperation)       \
  X(ValueGet, Number, int32_t, getNumber)                                  \
  X(TextGet, Module, getModule)                                            \
  X(ValueGet, AddressKind, i_enumDDCommandClassType, getAddressKind)       \
  X(ObjectGet, TransactionSet, ICDDTransactionSet, getTransactionSet)      \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes) \
  X(ObjectGet, Connection, ICDDDefinition, getConnection)                  \
  X(ObjectGet, Block, ICDDBlock, getBlock)                                 \
  X(ObjectGet, Slot, ICDDSlot, getSlot)                                    \
  X(ObjectGet, Index, ICDDIndex, getIndex)
KV_AUTOMATION_INTERFACE(ICDDCommand, ICDDObject, "{CD8C0670-9165-4E65-AB77-029EB0220775}", KV_ICDDCommand_MEMBERS)

#define KV_ICDDBlock_MEMBERS(X)                                         \
  X(Compare, Block)                                                     \
  X(ValueGet, Type, i_enumDDBlockType, getType)                         \
  X(ValueGet, Number, int32_t, getNumber)                               \
  X(ValueGet, BlockKind, i_enumDDBlockKind, getBlockKind)               \
  X(TextGet, Help, getHelp)                                             \
  X(TextGet, Label, getLabel)                                           \
  X(ObjectGet, Characteristics, ICDDDefinitionList, getCharacteristics) \
  X(ObjectGet, Parameters, ICDDParameterList, getParameters)            \
  X(ObjectGet, ItemList, ICDDDefinitionList, getItemList)               \
  X(ObjectGet, ParameterLists, ICDDDefinitionList, getParameterLists)
KV_AUTOMATION_INTERFACE(ICDDBlock, ICDDObject, "{D82D7EF0-DD31-45EE-8BFA-9B24DFD310CA}", KV_ICDDBlock_MEMBERS)

#define KV_ICDDConnection_MEMBERS(X) \
  X(Compare, Connection)             \
  X(ObjectGet, AppInstances, ICDDArgumentList, getAppInstances)
KV_AUTOMATION_INTERFACE(ICDDConnection, ICDDObject, "{E7E79060-CAFC-42D7-B863-581A1420F665}", KV_ICDDConnection_MEMBERS)

// The status fields are how a communication object reports a transaction's outcome. Command:
// the same object as a command (an item wrapper; not reachable through QueryInterface).
#define KV_ICDDTransactionDef_MEMBERS(X)                                             \
  X(Compare, TransactionDef)                                                         \
  X(ValueGet, CommunicationResult, i_enumDDBuiltinResponses, getCommunicationResult) \
  X(ValuePut, CommunicationResult, i_enumDDBuiltinResponses, putCommunicationResult) \
  X(ValueGet, CommandResponseCode, int32_t, getCommandResponseCode)                  \
  X(ValuePut, CommandResponseCode, int32_t, putCommandResponseCode)                  \
  X(ValueGet, DeviceStatus, int32_t, getDeviceStatus)                                \
  X(ValuePut, DeviceStatus, int32_t, putDeviceStatus)                                \
  X(ValueGet, CommunicationStatus, int32_t, getCommunicationStatus)                  \
  X(ValuePut, CommunicationStatus, int32_t, putCommunicationStatus)                  \
  X(ValueGet, TransNumber, int32_t, getTransNumber)                                  \
  X(Method, get_Command, (ICDDCommand * *value))                                     \
  X(ObjectGet, ResponseCodesObjects, ICDDObjectSet, getResponseCodesObjects)
KV_AUTOMATION_INTERFACE(ICDDTransactionDef, IUnknown, "{FDACBF99-387B-4DC2-B152-A2469BDAAC7F}",
                        KV_ICDDTransactionDef_MEMBERS)

#define KV_ICDDTransaction_MEMBERS(X)                 \
  X(Compare, Transaction)                             \
  X(ValueGet, TNo, int32_t, getTNo)                   \
  X(ObjectGet, Request, ICDDDataItemList, getRequest) \
  X(ObjectGet, Reply, ICDDDataItemList, getReply)     \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes)
KV_AUTOMATION_INTERFACE(ICDDTransaction, IUnknown, "{EE1CEC05-402D-4280-9F0A-912ABBB26E41}", KV_ICDDTransaction_MEMBERS)

// ReferencedObject: the item the reference resolves to, as an ICDDObject whatever its class.
#define KV_ICDDDataItem_MEMBERS(X)                                 \
  X(Compare, DataItem)                                             \
  X(ValueGet, Kind, i_enumDDDataItemType, getKind)                 \
  X(FlagGet, Index, getIndex)                                      \
  X(FlagPut, Index, putIndex)                                      \
  X(FlagGet, Info, getInfo)                                        \
  X(FlagPut, Info, putInfo)                                        \
  X(ValueGet, Mask, int32_t, getMask)                              \
  X(ObjectGet, ConstantValue, ICDDCommonVariant, getConstantValue) \
  X(ObjectGet, Reference, ICDDReference, getReference)             \
  X(ObjectGet, ReferencedObject, ICDDObject, getReferencedObject)
KV_AUTOMATION_INTERFACE(ICDDDataItem, IUnknown, "{2ED4154A-F46E-4CE8-ACEC-80FEF9AD9FDD}", KV_ICDDDataItem_MEMBERS)

// Variable: null unless the type is i_ddiTName.
#define KV_ICDDSlot_MEMBERS(X)                      \
  X(Compare, Slot)                                  \
  X(ValueGet, Type, i_enumDDSlotIndexType, getType) \
  X(ValueGet, Number, int32_t, getNumber)           \
  X(ObjectGet, Variable, ICDDDefinition, getVariable)
KV_AUTOMATION_INTERFACE(ICDDSlot, IUnknown, "{E2E0706A-EE5B-476D-9936-458731285881}", KV_ICDDSlot_MEMBERS)

#define KV_ICDDIndex_MEMBERS(X)           \
  X(Compare, Index)                       \
  X(ValueGet, Number, int32_t, getNumber) \
  X(ObjectGet, Variable, ICDDDefinition, getVariable)
KV_AUTOMATION_INTERFACE(ICDDIndex, IUnknown, "{1C0C5AAC-1B77-4A93-A81B-3CF939D852A3}", KV_ICDDIndex_MEMBERS)

#define KV_ICDDResponseCode_MEMBERS(X)    \
  X(Compare, ResponseCode)                \
  X(ValueGet, Value, int32_t, getValue)   \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)               \
  X(ValueGet, Kind, i_enumDDResponseCodeType, getKind)
KV_AUTOMATION_INTERFACE(ICDDResponseCode, IUnknown, "{AA337A9C-BFF6-46AF-89E6-0EEBEDEED975}",
                        KV_ICDDResponseCode_MEMBERS)

// ResponseCode: the code whose value is the argument (by key), or null.
#define KV_ICDDResponseCodes_MEMBERS(X)                                  \
  X(Compare, ResponseCodes)                                              \
  X(ValueGet, Count, int32_t, getCount)                                  \
  X(ObjectGet, ResponseCodeSet, ICDDResponseCodeSet, getResponseCodeSet) \
  X(ElementAt, ResponseCode, ICDDResponseCode, getResponseCode, getResponseCodeSet)
KV_AUTOMATION_INTERFACE(ICDDResponseCodes, IUnknown, "{DD810C4B-3E23-4D13-927D-FA1359E3FD3B}",
                        KV_ICDDResponseCodes_MEMBERS)

#define KV_ICDDResponseCodeSpecifier_MEMBERS(X)                 \
  X(Compare, ResponseCodeSpecifier)                             \
  X(ValueGet, Kind, i_enumDDResponseCodeSpecifierType, getKind) \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)       \
  X(ObjectGet, ResponseCodeSet, ICDDResponseCodeSet, getResponseCodeSet)
KV_AUTOMATION_INTERFACE(ICDDResponseCodeSpecifier, IUnknown, "{66C8FE63-5C54-4C33-BD5B-28375480E78E}",
                        KV_ICDDResponseCodeSpecifier_MEMBERS)

// ---- user-interface items -----------------------------------------------------------------------

#define KV_ICDDMenu_MEMBERS(X)                                            \
  X(Compare, Menu)                                                        \
  X(TextGet, Label, getLabel)                                             \
  X(TextGet, Help, getHelp)                                               \
  X(FlagGet, Review, getReview)                                           \
  X(ValueGet, Access, i_enumDDAccessType, getAccess)                      \
  X(ValueGet, Style, i_enumDDMenuStyleType, getStyle)                     \
  X(FlagGet, Validity, getValidity)                                       \
  X(ObjectGet, MenuItems, ICDDMenuItemList, getMenuItems)                 \
  X(ObjectGet, PreReadActions, ICDDDefinitionList, getPreReadActions)     \
  X(ObjectGet, PostReadActions, ICDDDefinitionList, getPostReadActions)   \
  X(ObjectGet, PreWriteActions, ICDDDefinitionList, getPreWriteActions)   \
  X(ObjectGet, PostWriteActions, ICDDDefinitionList, getPostWriteActions) \
  X(ObjectGet, PreEditActions, ICDDDefinitionList, getPreEditActions)     \
  X(ObjectGet, PostEditActions, ICDDDefinitionList, getPostEditActions)
KV_AUTOMATION_INTERFACE(ICDDMenu, ICDDObject, "{71D8977D-991A-43C9-912D-913AD60A941E}", KV_ICDDMenu_MEMBERS)

// Definition (put) stores a copy and then fails for a kind other than variable, menu, edit
// display, method, array and record (the copy stays). Object (put) stores a copy of the
// argument's item; one whose definition differs from the item's defined one fails and changes
// nothing. Wrappers of a replaced object answer E_FAIL.
#define KV_ICDDMenuItem_MEMBERS(X)                                                              \
  X(Compare, MenuItem)                                                                          \
  X(FlagAt, Qualification, i_enumDDMenuItemQualificationType, 0, i_ddmiqTMax, getQualification) \
  X(TextGet, Help, getHelp)                                                                     \
  X(TextGet, Description, getDescription)                                                       \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)                                       \
  X(ArgumentPut, Definition, ICDDDefinition, putDefinition)                                     \
  X(HeldGet, Object, ICDDObject, getObject, getObjectChangeCounter)                             \
  X(ArgumentPut, Object, ICDDObject, putObject)                                                 \
  X(ObjectGet, QualificationObject, ICDDBitArray, getQualificationObject)
KV_AUTOMATION_INTERFACE(ICDDMenuItem, IUnknown, "{0306113D-A722-4328-97FC-BB202AFD6025}", KV_ICDDMenuItem_MEMBERS)

#define KV_ICDDEditDisplay_MEMBERS(X)                                  \
  X(Compare, EditDisplay)                                              \
  X(TextGet, Label, getLabel)                                          \
  X(ObjectGet, DisplayItems, ICDDEditDisplayItemList, getDisplayItems) \
  X(ObjectGet, EditItems, ICDDEditDisplayItemList, getEditItems)       \
  X(ObjectGet, PreEditActions, ICDDDefinitionList, getPreEditActions)  \
  X(ObjectGet, PostEditActions, ICDDDefinitionList, getPostEditActions)
KV_AUTOMATION_INTERFACE(ICDDEditDisplay, ICDDObject, "{89B0DD83-71FA-4BD9-BD64-7A5D61235865}",
                        KV_ICDDEditDisplay_MEMBERS)

// Object (put) as for ICDDMenuItem.
#define KV_ICDDEditDisplayItem_MEMBERS(X)                           \
  X(Compare, EditDisplayItem)                                       \
  X(TextGet, Description, getDescription)                           \
  X(TextGet, Help, getHelp)                                         \
  X(ObjectGet, Definition, ICDDDefinition, getDefinition)           \
  X(HeldGet, Object, ICDDObject, getObject, getObjectChangeCounter) \
  X(ArgumentPut, Object, ICDDObject, putObject)
KV_AUTOMATION_INTERFACE(ICDDEditDisplayItem, IUnknown, "{814DEA3A-6D5B-4742-B556-366BB324717A}",
                        KV_ICDDEditDisplayItem_MEMBERS)

#define KV_ICDDMethod_MEMBERS(X)    \
  X(Compare, Method)                \
  X(TextGet, Label, getLabel)       \
  X(TextGet, Help, getHelp)         \
  X(FlagGet, Validity, getValidity) \
  X(ValueGet, UID, int32_t, getUID) \
  X(ObjectGet, Class, ICDDMethodClass, getClass)
KV_AUTOMATION_INTERFACE(ICDDMethod, ICDDObject, "{67756374-D4B5-4D43-B3F5-F6B1C1D50E5B}", KV_ICDDMethod_MEMBERS)

// ClassInfo: the flag of a method class as the number 1 or 0; outside the enumeration E_INVALIDARG.
#define KV_ICDDMethodClass_MEMBERS(X) \
  X(Compare, MethodClass)             \
  X(BitAt, ClassInfo, i_enumDDMethodClass, 0, 18, getClassInfo)
KV_AUTOMATION_INTERFACE(ICDDMethodClass, IUnknown, "{0EA8DD16-742F-4AC8-A9A4-629D577F06DB}", KV_ICDDMethodClass_MEMBERS)

#define KV_ICDDParameter_MEMBERS(X)       \
  X(Compare, Parameter)                   \
  X(TextGet, Name, getName)               \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)               \
  X(ObjectGet, Item, ICDDDefinition, getItem)
KV_AUTOMATION_INTERFACE(ICDDParameter, IUnknown, "{D577576A-BC20-41B7-B041-398D61D0ADF8}", KV_ICDDParameter_MEMBERS)

// Value: a view of the argument's value (no address leaves the library).
#define KV_ICDDArgument_MEMBERS(X)                 \
  X(Compare, Argument)                             \
  X(ObjectGet, Value, ICDDCommonVariant, getValue) \
  X(ValueGet, Type, i_enumDDArgumentType, getType) \
  X(ObjectGet, VariableDef, ICDDDefinition, getVariableDef)
KV_AUTOMATION_INTERFACE(ICDDArgument, IUnknown, "{85D73B50-E14F-4C0D-94C2-04655583815E}", KV_ICDDArgument_MEMBERS)

#define KV_ICDDRefresh_MEMBERS(X)                            \
  X(Compare, Refresh)                                        \
  X(ObjectGet, Reread, ICDDVariableDefinitionSet, getReread) \
  X(ObjectGet, Changed, ICDDVariableDefinitionSet, getChanged)
KV_AUTOMATION_INTERFACE(ICDDRefresh, IUnknown, "{E5B92650-332F-42E4-B9BE-D083770FE2B5}", KV_ICDDRefresh_MEMBERS)

#define KV_ICDDUnit_MEMBERS(X)                               \
  X(Compare, Unit)                                           \
  X(ObjectGet, Unit, ICDDDefinition, getUnit)                \
  X(ObjectGet, Reread, ICDDVariableDefinitionSet, getReread) \
  X(ObjectGet, Modified, ICDDVariableDefinitionSet, getModified)
KV_AUTOMATION_INTERFACE(ICDDUnit, ICDDObject, "{DC41D8DC-C779-4326-9AC2-BCF636FECEB1}", KV_ICDDUnit_MEMBERS)

#define KV_ICDDWriteAsOne_MEMBERS(X)      \
  X(Compare, WriteAsOne)                  \
  X(FlagGet, InProgress, getInProgress)   \
  X(FlagPut, InProgress, putInProgress)   \
  X(FlagGet, IsComplete, getIsComplete)   \
  X(FlagPut, IsComplete, putIsComplete)   \
  X(TextGet, Description, getDescription) \
  X(TextGet, Help, getHelp)               \
  X(ObjectGet, Modified, ICDDVariableItemList, getModified)
KV_AUTOMATION_INTERFACE(ICDDWriteAsOne, ICDDObject, "{BB07441F-C7D0-4957-AA83-553997FDEC50}", KV_ICDDWriteAsOne_MEMBERS)

// ---- domains and programs -----------------------------------------------------------------------

// Handling outside its enumeration: E_INVALIDARG.
#define KV_ICDDDomain_MEMBERS(X)                                       \
  X(Compare, Domain)                                                   \
  X(FlagAt, Handling, i_enumDDVariableHandlingType, 0, 1, getHandling) \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes)
KV_AUTOMATION_INTERFACE(ICDDDomain, ICDDObject, "{2485AEE3-5117-47FB-BCF9-84E7CFEE3E08}", KV_ICDDDomain_MEMBERS)

#define KV_ICDDProgram_MEMBERS(X)                                          \
  X(Compare, Program)                                                      \
  X(ObjectGet, ResponseCodes, ICDDResponseCodeSpecifier, getResponseCodes) \
  X(ObjectGet, Arguments, ICDDArgumentList, getArguments)
KV_AUTOMATION_INTERFACE(ICDDProgram, ICDDObject, "{1E2C6FD4-7DFE-4D2C-9C5E-9E40CB48D2A2}", KV_ICDDProgram_MEMBERS)
