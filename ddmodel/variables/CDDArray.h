#pragma once
// CDDArray: the ARRAY item (kind 8). A value-bearing item whose value is a list of element values
// of one type: Type names the variable the elements are built like, TypeVariable is an optional
// template variable. Its run-time record carries exactly the element values.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/variables/CDDObjectVariable.h"

class CDDCommonVariant;
class CDDValueList;
class CDDVariable;

class CDDArray : public CDDObjectVariable {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDArraySign;

  // A new definition of kind Array (id -1, name "unknown"), no elements, an empty Type
  // definition, no template variable.
  CDDArray();
  // A copy of the definition; otherwise as above.
  explicit CDDArray(const CDDDefinition& definition);
  // Deep copy.
  CDDArray(const CDDArray& other);
  ~CDDArray() override;
  // The value-bearing part, then value list, Type and template variable (absent in the source:
  // deleted here). Change levels and flag of the target stay.
  CDDArray& operator=(const CDDArray& other);

  // The very same object; else the value-bearing parts, template variables, value lists and Type
  // definitions (sub-objects both absent or equal).
  bool operator==(const CDDArray& other) const;
  bool operator!=(const CDDArray& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDArray& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDArray* CastToArray() override;

  // ---- elements ----
  // Number of element values (0 without a value list).
  int32_t getNumberOfElements() const;
  // Equal to the count: nothing changes. Otherwise a new list of n Null values replaces the
  // held one (empty for n <= 0): the earlier values are lost.
  void putNumberOfElements(int32_t n);
  // Element i, null for an index outside 0 .. count - 1.
  CDDCommonVariant* getItem(int32_t i);
  const CDDCommonVariant* getcItem(int32_t i) const;
  // Stores a copy of value as element i; an index outside 0 .. count - 1 changes nothing.
  void putItem(int32_t i, const CDDCommonVariant& value);

  // The element values themselves.
  CDDValueList* getValueList() { return m_ValueList.get(); }
  const CDDValueList* getcValueList() const { return m_ValueList.get(); }
  void putValueList(const CDDValueList& list);
  // Takes ownership; the pointer already held changes nothing.
  void setValueList(CDDValueList* list);

  // ---- element type ----
  CDDDefinition* getType() { return m_Type.get(); }
  const CDDDefinition* getcType() const { return m_Type.get(); }
  void putType(const CDDDefinition& type);
  // Takes ownership; the pointer already held changes nothing.
  void setType(CDDDefinition* type);

  CDDVariable* getTypeVariable() { return m_TypeVariable.get(); }
  const CDDVariable* getcTypeVariable() const { return m_TypeVariable.get(); }
  void putTypeVariable(const CDDVariable& variable);
  // Takes ownership; the pointer already held changes nothing; null leaves the array without.
  void setTypeVariable(CDDVariable* variable);

  // Empty at level <= 0; "ARRAY{Definition:" + definition at the same level; from level 2
  // ", Label:", ", Help:", ", TypeReference: " + Type name, ", ValueList:" and ", ResponseCodes:"
  // (when held, at level - 1); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDArray.FromString".
  void FromString(const CStrPP& text) override;
  // <ARRAY LABEL = "…" [HELP = "…"] NUMBER_OF_ELEMENTS = "n" VARIABLE_REF = "…">, the value
  // list, the response codes, </ARRAY>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  enumDDObjectKind getTopObjectType() const override { return i_ddoKArrayDef; }
  // False unless other's definition has kind Array and other is a CDDArray; then ==.
  bool CompareTo(const CDDObject& other) const override;

  // Type (full form or 0x1007), value list (full form or 0x1100), then the template variable as
  // an object pointer: int32 0x47, int32 1, the variable's full form or int32 0x1000.
  void WriteObjectVariable(std::ostream& stream) const override;
  void ReadObjectVariable(std::istream& stream) override;
  // The value list (full form or 0x1100).
  void WriteObjectVariableData(std::ostream& stream) const override;
  void ReadObjectVariableData(std::istream& stream) override;

private:
  std::unique_ptr<CDDValueList> m_ValueList;
  std::unique_ptr<CDDDefinition> m_Type;
  std::unique_ptr<CDDVariable> m_TypeVariable;
};
