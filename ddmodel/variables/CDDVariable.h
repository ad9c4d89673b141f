#pragma once
// CDDVariable: the VARIABLE item of a device description. A value-bearing item with a type
// (CDDType), read/write handling flags and the current value. The engine, the automation layer and
// the user interfaces read and set a device parameter's value through it, ask whether a value is
// legal for the type, fill an empty value with the type's default and get the text shown for it.
//
// Values of the date and time kinds are a Double whose eight bytes, in memory order, carry the
// device's raw octets (Date: day, month, year - 1900; Time and Duration: int32 number, then one
// byte; DateAndTime: uint16 milliseconds, minutes, hours, day | day of week << 5, month, year - 1900;
// TimeValue: eight octets, of which the first seven display as a DateAndTime).

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDObjectVariable.h"
#include "ddmodel/variables/CDDType.h"

class CDDVariable : public CDDObjectVariable {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariableSign;

  // A definition of kind Variable, a default type, both handling bits set, a Null value.
  CDDVariable();
  explicit CDDVariable(const CDDDefinition& definition);
  // Copies the base part, the value, the type and the handling flags (the fallback default is
  // recomputed on demand, not copied).
  CDDVariable(const CDDVariable& other);
  ~CDDVariable() override;
  CDDVariable& operator=(const CDDVariable& other);
  // Makes this variable what a copy of other would be, change levels and flag included, in place:
  // what both hold alike (shared parts, texts, the definition's storage) is kept, not rebuilt.
  void CopyFrom(const CDDVariable& other);

  // Whether CopyFrom(other) would leave this variable as it is, but for what `leftOut` names (see
  // CDDObjectVariable::HoldsCopyOf; the type counts as alike only when both share it, the value
  // when HoldsSameAs says so). The fallback default is a cache of the type's and takes no part.
  bool HoldsCopyOf(const CDDVariable& other, StateLeftOut leftOut) const;

  // Base parts, value (a comparison that throws counts as "not equal"), types and handling equal.
  bool operator==(const CDDVariable& other) const;
  bool operator!=(const CDDVariable& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDVariable& /*other*/) const { return true; }

  CDDObject* GetObjectCopy() const override { return new CDDVariable(*this); }
  CDDVariable* CastToVariable() override;

  // ---- type ----
  // Copies of a variable share its type until one of them asks for write access (see SharedOwned):
  // the engine copies variables on every read and store.
  CDDType* getTypeInfo();
  const CDDType* getcTypeInfo() const { return m_TypeInfo.get(); }
  void putTypeInfo(const CDDType& type);
  // Takes ownership (null leaves the variable without type: it then behaves as kind Undefined).
  void setTypeInfo(CDDType* type);
  // The type (with its enumerator sets) was filled through the write accessors and the filler
  // keeps no pointer to it: copies of the variable may share it again.
  void shareTypeInfo();
  // Gives the variable the type a new variable of `kind` starts with (CDDType(kind)), one object
  // shared by every variable of the process given it: nobody writes to it, as write access through
  // getTypeInfo first gives the variable a copy of its own.
  void shareNewTypeInfo(enumDDVariableType kind);
  // A type that stays as built is built once: its maker keeps it (typeInfoToShare, after filling it and
  // its enumerator sets; nobody writes to it again) and gives it to every later variable (adoptTypeInfo),
  // which shares it until write access through getTypeInfo gives the variable a copy of its own.
  std::shared_ptr<CDDType> typeInfoToShare();
  void adoptTypeInfo(std::shared_ptr<CDDType> type);
  // A variable of kind Password: its value is a secret that no trace or report shows.
  bool IsPassword() const;

  // ---- handling: bit ddvhTWrite (0) and ddvhTRead (1) ----
  // A bit the array does not hold reads as clear.
  bool getHandling(enumDDVariableHandlingType h) const;
  // A negative h throws ECommonException E_INVALIDARG; a higher bit widens the array.
  void putHandling(enumDDVariableHandlingType h, bool b);
  const CDDBitArray& getcHandlingObj() const { return m_Handling; }

  // ---- value ----
  // The stored value unchanged.
  CDDCommonVariant* getValuePlain() { return &m_Value; }
  const CDDCommonVariant* getcValuePlain() const { return &m_Value; }
  // The stored value; an empty (Null) one is first filled from the default value, converted as
  // the kind requires (a conversion failure passes on the tagged value's exception).
  CDDCommonVariant* getValue();
  const CDDCommonVariant* getcValue() const;
  // Stores a copy and stamps LastSetTime.
  void putValue(const CDDCommonVariant& value);

  // The type's default value when not Null, else its initial value when not Null, else the
  // fallback of the kind (kept by the variable). Points into the type or into the variable.
  CDDCommonVariant* getDefaultValue();
  const CDDCommonVariant* getcDefaultValue() const;
  // True when the stored value is Null or equals the default value.
  bool IsDefaultValue() const;

  // Checks value (or the current value when null) against the variable's type; the kind
  // argument does not change the check. Any exception gives false.
  bool IsLegalValue(const CDDCommonVariant* value = nullptr, enumDDVariableType kind = ddvTUndefined);
  // The conversion the kind requires must succeed, enumerations must hold the value, and the
  // arithmetic kinds must fall into one of the type's ranges. Any exception gives false.
  static bool IsLegalValueAccordingType(const CDDCommonVariant* value, const CDDType* type);

  // Text shown for the current value (see the .cpp for the rules by kind).
  CStrPP getDisplayString();

  // The ageing rule of the base when the variable is read from the device (ddvhTRead set);
  // otherwise always true.
  bool getAvailable() const;
  // What getAvailable answers now, without clearing an expired flag.
  bool PeekAvailable() const;
  // The value as getValue gives it (a Null value filled from the type's default), without filling
  // the variable's own value.
  CDDCommonVariant getFilledValue() const;

  // ---- text and XML forms ----
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDVariable.FromString".
  void FromString(const CStrPP& text) override;
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check on `out`; the second form also writes "variable_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out);
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  enumDDObjectKind getTopObjectType() const override { return i_ddoKVariableDef; }
  // False unless other is a variable (definition of kind Variable); else operator==.
  bool CompareTo(const CDDObject& other) const override;

  // Framed value (49), framed type (50) or marker 0x1032, framed handling bit array (2).
  void WriteObjectVariable(std::ostream& stream) const override;
  void ReadObjectVariable(std::istream& stream) override;
  // Run-time value data: the framed value (49).
  void WriteObjectVariableData(std::ostream& stream) const override;
  void ReadObjectVariableData(std::istream& stream) override;

private:
  static bool TestObjectImpl(std::ostream& out, const CStrPP* folder);
  int32_t Kind() const;
  void FillValue() const;
  const CDDCommonVariant* DefaultValue() const;
  // 0 ordinary, 1 negative infinity, 2 positive infinity, 3 not a number.
  int32_t IsIEEE(const CDDCommonVariant& value) const;

  SharedOwned<CDDType> m_TypeInfo;
  CDDBitArray m_Handling;
  // Fallback default and lazily filled value: computed on demand, also from const accessors.
  mutable CDDCommonVariant m_DefaultValue;
  mutable CDDCommonVariant m_Value;
};
