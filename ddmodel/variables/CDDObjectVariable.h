#pragma once
// CDDObjectVariable: the abstract base of the value-bearing items, CDDVariable and CDDArray.
// It holds what both have in common: texts, class flags, response codes and the last transfer's
// response code with its error text and code, the six action lists, time-outs, validity,
// relations, editing flags and the availability of the value with its ageing rule.
//
// Two binary forms:
//  - the description form (CDDObject::Write -> WriteObject -> the subclass's WriteObjectVariable);
//  - the run-time record (WriteObjectData / ReadObjectData): the current state of a variable or
//    array, beginning with its int32 class signature. ReadObjectVariableRecord reads one whole.
//
// Availability ageing: a set Available flag expires once more milliseconds than the class's
// window have passed since LastSetTime (DynamicAvailability for class Dynamic, none for class
// Local, StaticAvailability otherwise; a negative window never expires). The tick count comes
// from DDGetTickCount (TickClock.h) and wraps at 2^32 harmlessly.
//
// The accessors are plain (not virtual): through a CDDObjectVariable they reach these
// operations whatever the object's own class.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/SharedOwned.h"
#include "ddmodel/foundation/SharedText.h"

class CDDVariableClass;
class CDDResponseCodeSpecifier;
class CDDResponseCode;
class CDDDefinitionList;
class CDDVariableDefinitionSet;
enum enumDDVariableClassType : int32_t;  // CDDBitArray.h

class CDDObjectVariable : public CDDObject {
public:
  // A new definition of the kind (id -1, name "unknown").
  explicit CDDObjectVariable(enumDDObjectKind kind);
  // A copy of the definition.
  explicit CDDObjectVariable(const CDDDefinition& definition);
  // Deep copy of every field (change levels and flag through CDDObject's copy).
  CDDObjectVariable(const CDDObjectVariable& other);
  ~CDDObjectVariable() override;

  // The definition and every field of this class; change levels and AttributesAvailable of the
  // target stay.
  CDDObjectVariable& operator=(const CDDObjectVariable& other);

  // Definitions, ResponseCodes, LastResponseCode, Class, ErrorText, ErrorCode, ConstantUnit,
  // VariableUnit, UnitVariable, Help, Label, the six action lists, ReadTimeOut, WriteTimeOut,
  // Validity, Available (stored flag), Availability, DynamicAvailability, StaticAvailability,
  // LastSetTime, ToBeWritten, IsChecked, ToBeEdited. Sub-objects: both absent or both equal.
  // Relations and change levels take no part.
  bool operator==(const CDDObjectVariable& other) const;
  bool operator!=(const CDDObjectVariable& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator; order items by definition id.
  bool operator<(const CDDObjectVariable& other) const;

  // What a comparison of the copied state (HoldsCopyOf) leaves out: the fields a data set gives
  // every value item it stores (its availability times) and a Local one (Available, LastSetTime).
  struct StateLeftOut {
    bool availabilityTimes = false;  // DynamicAvailability and StaticAvailability
    bool available = false;          // the stored Available flag and LastSetTime
  };
  // Whether becoming a copy of other (the definition, change levels, flag and every field this class
  // copies) would leave this item as it is, but for what `leftOut` names. Decided in place and on the
  // safe side: a sub-object counts as alike only when both hold the same one (shared, or both the
  // default), a definition when kind, id, name and named parameters are alike, texts byte for byte.
  bool HoldsCopyOf(const CDDObjectVariable& other, StateLeftOut leftOut) const;

  // This item when its definition has kind Variable (0) or Array (8). CastToVariable and
  // CastToArray are overridden by CDDVariable and CDDArray, each for its own kind.
  CDDObjectVariable* CastToObjectVariable() override;
  virtual CDDObject* CastToObject();

  // Throws E_NOTIMPL, source "CDDObjectVariable.FromString".
  void FromString(const CStrPP& text) override;

  // ---- owned sub-objects: get/getc into the object, put stores a copy, set takes ownership
  //      (the pointer already held changes nothing; null leaves the field empty) ----
  CDDVariableClass* getClass();
  const CDDVariableClass* getcClass() const;
  void putClass(const CDDVariableClass& value);
  void setClass(CDDVariableClass* value);
  // The class was filled through getClass and the filler keeps no pointer to it: copies of the
  // item may share it again (see SharedOwned; the engine copies items on every read and store).
  void shareClass();
  // A class that stays as set is set once: its maker keeps it (classToShare, after setting it; nobody
  // writes to it again) and gives it to later items (adoptClass), which share it until write access
  // through getClass gives the item a copy of its own.
  std::shared_ptr<CDDVariableClass> classToShare();
  void adoptClass(std::shared_ptr<CDDVariableClass> variableClass);
  // The action lists and relations were filled through their getters or set, and nobody keeps a
  // pointer to them: copies of the item may share them again.
  void shareListsAndRelations();
  // Whether the class has the flag (false without class), e.g. HasClass(ddvCLocal).
  bool HasClass(enumDDVariableClassType type) const;

  CDDDefinition* getUnitVariable() { return m_UnitVariable.get(); }
  const CDDDefinition* getcUnitVariable() const { return m_UnitVariable.get(); }
  void putUnitVariable(const CDDDefinition& value);
  // Held in place, as the item's own definition is (CDDObject::setDefinition).
  void setUnitVariable(CDDDefinition* value);

  CDDResponseCodeSpecifier* getResponseCodes();
  const CDDResponseCodeSpecifier* getcResponseCodes() const;
  void putResponseCodes(const CDDResponseCodeSpecifier& value);
  void setResponseCodes(CDDResponseCodeSpecifier* value);

  // put/set also take a code of kind DATA_ENTRY_ERROR (3) or above as the last error:
  // ErrorText becomes its description and ErrorCode its value. Lower kinds leave both.
  CDDResponseCode* getLastResponseCode();
  const CDDResponseCode* getcLastResponseCode() const;
  void putLastResponseCode(const CDDResponseCode& value);
  void setLastResponseCode(CDDResponseCode* value);

  CDDDefinitionList* getPreEditActions();
  const CDDDefinitionList* getcPreEditActions() const;
  void putPreEditActions(const CDDDefinitionList& value);
  void setPreEditActions(CDDDefinitionList* value);
  CDDDefinitionList* getPostEditActions();
  const CDDDefinitionList* getcPostEditActions() const;
  void putPostEditActions(const CDDDefinitionList& value);
  void setPostEditActions(CDDDefinitionList* value);
  CDDDefinitionList* getPreReadActions();
  const CDDDefinitionList* getcPreReadActions() const;
  void putPreReadActions(const CDDDefinitionList& value);
  void setPreReadActions(CDDDefinitionList* value);
  CDDDefinitionList* getPostReadActions();
  const CDDDefinitionList* getcPostReadActions() const;
  void putPostReadActions(const CDDDefinitionList& value);
  void setPostReadActions(CDDDefinitionList* value);
  CDDDefinitionList* getPreWriteActions();
  const CDDDefinitionList* getcPreWriteActions() const;
  void putPreWriteActions(const CDDDefinitionList& value);
  void setPreWriteActions(CDDDefinitionList* value);
  CDDDefinitionList* getPostWriteActions();
  const CDDDefinitionList* getcPostWriteActions() const;
  void putPostWriteActions(const CDDDefinitionList& value);
  void setPostWriteActions(CDDDefinitionList* value);

  CDDVariableDefinitionSet* getRelations();
  const CDDVariableDefinitionSet* getcRelations() const;
  void putRelations(const CDDVariableDefinitionSet& value);
  void setRelations(CDDVariableDefinitionSet* value);

  // ---- texts (copies in, copies out) ----
  // The overloads with a CSharedText share its text (one made once and given to many items).
  CStrPP getConstantUnit() const { return m_Texts.get(CItemTexts::kConstantUnit); }
  void putConstantUnit(const CStrPP& value) { m_Texts.put(CItemTexts::kConstantUnit, value); }
  void putConstantUnit(const CSharedText& value) { m_Texts.put(CItemTexts::kConstantUnit, value); }
  CStrPP getVariableUnit() const { return m_Texts.get(CItemTexts::kVariableUnit); }
  void putVariableUnit(const CStrPP& value) { m_Texts.put(CItemTexts::kVariableUnit, value); }
  CStrPP getHelp() const { return m_Texts.get(CItemTexts::kHelp); }
  void putHelp(const CStrPP& value) { m_Texts.put(CItemTexts::kHelp, value); }
  void putHelp(const CSharedText& value) { m_Texts.put(CItemTexts::kHelp, value); }
  CStrPP getLabel() const { return m_Texts.get(CItemTexts::kLabel); }
  void putLabel(const CStrPP& value) { m_Texts.put(CItemTexts::kLabel, value); }
  void putLabel(const CSharedText& value) { m_Texts.put(CItemTexts::kLabel, value); }
  CStrPP getErrorText() const { return m_Texts.get(CItemTexts::kErrorText); }
  void putErrorText(const CStrPP& value) { m_Texts.put(CItemTexts::kErrorText, value); }

  // ---- plain values ----
  int32_t getReadTimeOut() const { return m_ReadTimeOut; }
  void putReadTimeOut(int32_t value) { m_ReadTimeOut = value; }
  int32_t getWriteTimeOut() const { return m_WriteTimeOut; }
  void putWriteTimeOut(int32_t value) { m_WriteTimeOut = value; }
  bool getValidity() const { return m_Validity; }
  void putValidity(bool value) { m_Validity = value; }
  int32_t getErrorCode() const { return m_ErrorCode; }
  void putErrorCode(int32_t value) { m_ErrorCode = value; }
  uint32_t getLastSetTime() const { return m_LastSetTime; }
  void putLastSetTime(uint32_t value) { m_LastSetTime = value; }
  bool getIsChecked() const { return m_IsChecked; }
  void putIsChecked(bool value) { m_IsChecked = value; }
  bool getToBeWritten() const { return m_ToBeWritten; }
  void putToBeWritten(bool value) { m_ToBeWritten = value; }
  bool getToBeEdited() const { return m_ToBeEdited; }
  void putToBeEdited(bool value) { m_ToBeEdited = value; }
  int32_t getAvailability() const { return m_Availability; }
  void putAvailability(int32_t value) { m_Availability = value; }
  int32_t getDynamicAvailability() const { return m_DynamicAvailability; }
  void putDynamicAvailability(int32_t value) { m_DynamicAvailability = value; }
  int32_t getStaticAvailability() const { return m_StaticAvailability; }
  void putStaticAvailability(int32_t value) { m_StaticAvailability = value; }

  // ---- availability ----
  // The stored flag after the ageing rule; an expired flag is cleared (and stays cleared until
  // it is set again).
  bool getAvailable() const;
  // What getAvailable answers now, without clearing an expired flag.
  bool PeekAvailable() const;
  // Stores the flag; setting it stamps LastSetTime with the current tick count.
  void putAvailable(bool available);
  // The stored flag, no ageing, no stamp.
  bool getAvailablePlain() const { return m_Available; }
  void putAvailablePlain(bool available) { m_Available = available; }
  // Stamps LastSetTime with the current tick count (the subclasses' value setters use it).
  void StampLastSetTime();

  // ---- run-time record ----
  // int32 getClassType(), the subclass's value data, the definition (or 0x1007), the unit
  // variable (or 0x1007), uint8 Available (stored flag), uint8 ToBeWritten, int32 ErrorCode,
  // uint32 LastSetTime.
  virtual void WriteObjectData(std::ostream& stream) const;
  // Reads what follows the class signature: the value data, replaces definition and unit
  // variable, and sets Available (stored flag), ToBeWritten, ErrorCode and LastSetTime.
  virtual void ReadObjectData(std::istream& stream);

protected:
  // Description form: the fields of this class in their fixed order, then WriteObjectVariable.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  // operator== applied to other as a value-bearing item (false for any other item).
  bool CompareTo(const CDDObject& other) const override;

  // The subclass's part of the description form and of the run-time record.
  virtual void WriteObjectVariable(std::ostream& stream) const = 0;
  virtual void ReadObjectVariable(std::istream& stream) = 0;
  virtual void WriteObjectVariableData(std::ostream& stream) const = 0;
  virtual void ReadObjectVariableData(std::istream& stream) = 0;

private:
  // The fields of this class (not the base part).
  void CopyFields(const CDDObjectVariable& other);
  void TakeLastError();

  // Starts as the one shared empty class; copies share it until one of them writes.
  SharedOwned<CDDVariableClass> m_Class;
  InlineOwned<CDDDefinition> m_UnitVariable;  // copied with every read and store: held in place
  // Sub-objects that start out default without allocating (see DefaultOwned and SharedOwned). The
  // action lists and relations, once built, are shared by the copies the engine makes.
  DefaultOwned<CDDResponseCodeSpecifier> m_ResponseCodes;  // default from the constructors on
  DefaultOwned<CDDResponseCode> m_LastResponseCode;        // default from the constructors on
  SharedDefaultOwned<CDDDefinitionList> m_PreEditActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDDefinitionList> m_PostEditActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDDefinitionList> m_PreReadActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDDefinitionList> m_PostReadActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDDefinitionList> m_PreWriteActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDDefinitionList> m_PostWriteActions{SharedDefaultOwned<CDDDefinitionList>::kDefault};
  SharedDefaultOwned<CDDVariableDefinitionSet> m_Relations{SharedDefaultOwned<CDDVariableDefinitionSet>::kDefault};
  // The unit texts, help, label and error text, one block that the copies of an item share.
  CItemTexts m_Texts;
  int32_t m_ReadTimeOut = -1;
  int32_t m_WriteTimeOut = -1;
  bool m_Validity = true;
  int32_t m_ErrorCode = 0;
  bool m_IsChecked = true;
  bool m_ToBeWritten = false;
  bool m_ToBeEdited = false;
  mutable bool m_Available = false;  // the ageing rule clears it when it expires
  int32_t m_Availability = -1;
  int32_t m_DynamicAvailability = -1;
  int32_t m_StaticAvailability = -1;
  uint32_t m_LastSetTime = 0;
};

// Reads one run-time record: the int32 class signature (23 a variable, 1 an array), a new
// empty object of that class, then its ReadObjectData. Any other signature throws
// ESerializeException 0x80005000 "Deserialize" / "Deserialize_Object". The caller owns the
// object; nothing is returned when reading fails.
std::unique_ptr<CDDObjectVariable> ReadObjectVariableRecord(std::istream& stream);
