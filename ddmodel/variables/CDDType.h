#pragma once
// CDDType: the type of a device variable. Its kind, its size in bytes, the ranges of legal values,
// the scaling factor, the display and edit formats, the default and initial values, and the parts
// that belong to the kind: enumerators, bit enumerators, the item array behind an index, dedicated
// values, string options and the object reference. The type only holds data and keeps its parts
// consistent with its kind (putKind); the variable applies the rules to values.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/SharedOwned.h"

class CDDItemArray;
class CDDEnumeratorSet;
class CDDBitEnumeratorSet;
class CDDStringOptionSet;
class CDDDedicatedValueSet;
class CDDReference;

// Kind of a variable's value.
enum enumDDVariableType : int32_t {
  ddvTUndefined = -1,
  ddvTFloat = 0,
  ddvTDouble = 1,
  ddvTInt = 2,
  ddvTUnsigned = 3,
  ddvTEnumerator = 4,
  ddvTBitEnumerator = 5,
  ddvTIndex = 6,
  ddvTASCII = 7,
  ddvTPackedASCII = 8,
  ddvTPassword = 9,
  ddvTBitString = 10,
  ddvTEUC = 11,
  ddvTOCtet = 12,
  ddvTVisible = 13,
  ddvTDate = 14,
  ddvTTime = 15,
  ddvTDateAndTime = 16,
  ddvTDuration = 17,
  ddvTTimeValue = 18,
  ddvTObjectRef = 19,
  ddvTMax = 19,
};

// Bits of the handling flags of variables and domains.
enum enumDDVariableHandlingType : int32_t {
  ddvhTWrite = 0,  // the item may be written to the device
  ddvhTRead = 1,   // the item is read from the device
};

class CDDType : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDTypeSign;

  // Families of kinds.
  static bool IsArithmeticKind(int32_t kind) { return kind >= ddvTFloat && kind <= ddvTUnsigned; }
  // ASCII ... Visible (7 to 13).
  static bool IsStringKind(int32_t kind) { return kind >= ddvTASCII && kind <= ddvTVisible; }
  // The string kinds that own dedicated values: ASCII, PackedASCII, Password, BitString.
  static bool IsDedicatedStringKind(int32_t kind) { return kind >= ddvTASCII && kind <= ddvTBitString; }

  // Kind Undefined, Size -1, no ranges, scaling 1.0, empty formats, Null default and initial
  // values, MaxEnumIndex 1, no parts but an empty string-option set.
  CDDType();
  // Empty formats, then putKind(kind).
  explicit CDDType(enumDDVariableType kind);
  CDDType(const CDDType& other);
  ~CDDType() override;
  // The target ends in the state the copy constructor gives (parts of other kinds deleted).
  CDDType& operator=(const CDDType& other);

  // Kinds, default and initial values, string options, then the fields of the kind.
  // CheckForExactKind and MaxEnumIndex take no part.
  bool operator==(const CDDType& other) const;
  bool operator!=(const CDDType& other) const { return !(*this == other); }

  // ---- kind and size ----
  enumDDVariableType getKind() const { return m_Kind; }
  // Stores the kind, empties both formats, scaling 1.0, renews the string options and replaces
  // the parts of the kind by empty ones (see the .cpp for the table).
  void putKind(enumDDVariableType kind);
  int32_t getSize() const { return m_Size; }
  void putSize(int32_t size) { m_Size = size; }
  bool getCheckForExactKind() const { return m_CheckForExactKind; }
  void setCheckForExactKind(bool flag) { m_CheckForExactKind = flag; }

  // ---- ranges: entries 0 .. MaxRangeNo, each bound may be absent ----
  int32_t getMaxRangeNo() const { return m_MaxRangeNo; }
  // Deletes every range and makes n + 1 ranges without bounds (n = -1: none). n below -1
  // throws ECommonException E_INVALIDARG ("CDDType.putMaxRangeNo") and changes nothing.
  void putMaxRangeNo(int32_t n);
  // The bound of range i, or null when absent or when i is outside 0 .. MaxRangeNo.
  CDDCommonVariant* getMinValues(int32_t i);
  const CDDCommonVariant* getcMinValues(int32_t i) const;
  CDDCommonVariant* getMaxValues(int32_t i);
  const CDDCommonVariant* getcMaxValues(int32_t i) const;
  // put stores a copy; set takes ownership (null removes the bound). An index outside
  // 0 .. MaxRangeNo throws ECommonException E_INVALIDARG "Index is out of range!" and changes
  // nothing (set still takes and deletes the given value).
  void putMinValues(int32_t i, const CDDCommonVariant& value);
  void setMinValues(int32_t i, CDDCommonVariant* value);
  void putMaxValues(int32_t i, const CDDCommonVariant& value);
  void setMaxValues(int32_t i, CDDCommonVariant* value);
  void putMinMaxValue(int32_t i, const CDDCommonVariant& min, const CDDCommonVariant& max);
  void setMinMaxValue(int32_t i, CDDCommonVariant* min, CDDCommonVariant* max);

  // ---- scaling and formats ----
  double getScalingFactor() const { return m_ScalingFactor; }
  void putScalingFactor(double factor) { m_ScalingFactor = factor; }
  CStrPP getDisplayFormat() const { return m_DisplayFormat; }
  void putDisplayFormat(const CStrPP& format) { m_DisplayFormat = format; }  // unchanged copy
  CStrPP getEditFormat() const { return m_EditFormat; }
  void putEditFormat(const CStrPP& format) { m_EditFormat = format; }

  // ---- default and initial values ----
  CDDCommonVariant* getDefaultValue() { return &m_DefaultValue; }
  const CDDCommonVariant* getcDefaultValue() const { return &m_DefaultValue; }
  // A copy; a String longer than a Size of 0 or more is cut to Size characters.
  void putDefaultValue(const CDDCommonVariant& value);
  CDDCommonVariant* getInitialValue() { return &m_InitialValue; }
  const CDDCommonVariant* getcInitialValue() const { return &m_InitialValue; }
  void putInitialValue(const CDDCommonVariant& value);

  // ---- enumerator index limit (stored, copied and persisted only) ----
  int32_t getMaxEnumIndex() const { return m_MaxEnumIndex; }
  int32_t getMaxBitEnumIndex() const { return m_MaxEnumIndex; }
  void putMaxEnumIndex(int32_t n) { m_MaxEnumIndex = n; }
  void putMaxBitEnumIndex(int32_t n) { m_MaxEnumIndex = n; }

  // ---- parts (put stores a copy, set takes ownership; null leaves the part absent) ----
  CDDItemArray* getArrayObject() { return m_ArrayObject.get(); }
  const CDDItemArray* getcArrayObject() const { return m_ArrayObject.get(); }
  void putArrayObject(const CDDItemArray& array);
  void setArrayObject(CDDItemArray* array);

  // The enumerator and string-option accessors also set Size to 1, except for the string kinds
  // (ASCII ... Visible), whose Size is their text length and stays.
  // Write access: the type gets a set of its own first (copies share sets until then).
  CDDEnumeratorSet* getEnumeratorSet();
  const CDDEnumeratorSet* getcEnumeratorSet() const { return m_EnumeratorSet.get(); }
  void putEnumeratorSet(const CDDEnumeratorSet& set);
  void setEnumeratorSet(CDDEnumeratorSet* set);

  CDDBitEnumeratorSet* getBitEnumeratorSet();
  // The enumerator sets were filled through the write accessors and the filler keeps no pointer
  // to them: copies of the type may share them again.
  void shareEnumeratorSets();
  const CDDBitEnumeratorSet* getcBitEnumeratorSet() const { return m_BitEnumeratorSet.get(); }
  void setBitEnumeratorSet(CDDBitEnumeratorSet* set);

  CDDStringOptionSet* getStringOptionSet();
  const CDDStringOptionSet* getcStringOptionSet() const;
  void putStringOptionSet(const CDDStringOptionSet& set);
  void setStringOptionSet(CDDStringOptionSet* set);

  // Undefined, Enumerator and BitEnumerator have no dedicated values: get answers null, put does
  // nothing, set deletes the set it is given.
  CDDDedicatedValueSet* getDedicatedValues();
  const CDDDedicatedValueSet* getcDedicatedValues() const;
  void putDedicatedValues(const CDDDedicatedValueSet& set);
  void setDedicatedValues(CDDDedicatedValueSet* set);

  // The object reference of the ObjectRef kind (no public setter: reached through persistence,
  // copies, comparison and the text forms).
  const CDDReference* getcReference() const { return m_Reference.get(); }

  // ---- text, XML and binary forms ----
  // Empty at level <= 0; "TYPE{Kind:<k>}" at 1; the fields of the kind from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDType.FromString".
  void FromString(const CStrPP& text) override;
  // <TYPE>, default and initial values, the element of the kind, the string options, </TYPE>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check over the kinds 0 to 14 on `out`; returns true, a failure leaves by an exception.
  static bool TestObject(std::ostream& out);

protected:
  // Kind, CheckForExactKind, the fields of the kind, string options, default and initial values.
  void Write(std::ostream& stream) const override;
  // Reads Kind and applies putKind, then the rest; what was read before a failure stays.
  void Read(std::istream& stream) override;

private:
  void ClearRanges();
  bool RangeIndexValid(int32_t i) const { return i >= 0 && i <= m_MaxRangeNo; }
  void RequireRangeIndex(int32_t i, const char* source) const;
  void SizeForSetAccessor();
  CDDCommonVariant CutToSize(const CDDCommonVariant& value) const;
  void CopyFrom(const CDDType& other);

  bool m_CheckForExactKind = false;
  enumDDVariableType m_Kind = ddvTUndefined;
  int32_t m_Size = -1;
  int32_t m_MaxRangeNo = -1;
  std::vector<std::unique_ptr<CDDCommonVariant>> m_MinValues;
  std::vector<std::unique_ptr<CDDCommonVariant>> m_MaxValues;
  double m_ScalingFactor = 1.0;
  CStrPP m_DisplayFormat;
  CStrPP m_EditFormat;
  CDDCommonVariant m_DefaultValue;
  CDDCommonVariant m_InitialValue;
  std::unique_ptr<CDDReference> m_Reference;
  int32_t m_MaxEnumIndex = 1;
  std::unique_ptr<CDDItemArray> m_ArrayObject;
  // Enumerator sets are large and stay as built: copies of a type share them (see SharedOwned).
  SharedOwned<CDDEnumeratorSet> m_EnumeratorSet;
  SharedOwned<CDDBitEnumeratorSet> m_BitEnumeratorSet;
  // Sets that start out default without allocating (see DefaultOwned).
  DefaultOwned<CDDStringOptionSet> m_StringOptionSet;
  DefaultOwned<CDDDedicatedValueSet> m_DedicatedValues;
};
