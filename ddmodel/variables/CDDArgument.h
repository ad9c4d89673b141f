#pragma once
// Arguments of programs, connections and methods:
//
//  CDDArgument       one argument: a constant value or a reference to a variable
//  CDDArgumentList   arguments in order (XML: <ARGUMENTS>)

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

// What an argument holds.
enum enumDDArgumentType : int32_t {
  i_ddaTUnknown = -1,
  i_ddaTValue = 0,     // a constant value
  i_ddaTVariable = 1,  // a reference to a variable
};

// ---- CDDArgument --------------------------------------------------------------------------------
class CDDArgument : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDArgumentSign;

  // Type unknown, a Null value, no variable.
  CDDArgument();
  // The type; a value argument takes the value, a variable argument a copy of the variable.
  CDDArgument(const CDDArgument& other);
  ~CDDArgument() override;
  // Takes the type and drops the variable held; then as the copy constructor. What the type does
  // not take stays as it was.
  CDDArgument& operator=(const CDDArgument& other);

  // Same type and: values not different (the tagged value's operator!=, which may throw for
  // values it cannot compare), or variables both absent or equal; other types are equal.
  bool operator==(const CDDArgument& other) const;
  bool operator!=(const CDDArgument& other) const { return !(*this == other); }
  // By this argument's type: values by the tagged value's operator<, variables by their ids (an
  // absent variable before a present one); false for other types.
  bool operator<(const CDDArgument& other) const;

  enumDDArgumentType getType() const { return m_Type; }

  // The value inside the argument, whatever the type (never null).
  CDDCommonVariant* getValue() { return &m_Value; }
  const CDDCommonVariant* getcValue() const { return &m_Value; }
  // Stores a copy of the value, makes the argument a value argument and drops the variable.
  void putValue(const CDDCommonVariant& value);

  // The variable, whatever the type (null when absent).
  CDDDefinition* getVariableDef() { return m_Variable.get(); }
  const CDDDefinition* getcVariableDef() const { return m_Variable.get(); }
  // Stores a copy and makes the argument a variable argument; the value stays.
  void putVariableDef(const CDDDefinition& variable);
  // Takes ownership (the pointer already held is kept, not deleted) and makes the argument a
  // variable argument; null leaves it a variable argument without variable.
  void setVariableDef(CDDDefinition* variable);

  // At every level: "ARGUMENT{Value:<value at level - 1>}", "ARGUMENT{Variable:<name>}" or
  // "ARGUMENT{unknown}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "void CDDArgument::FromString(const String& Text)".
  void FromString(const CStrPP& text) override;
  // <ARGUMENT><VALUE>, the value's ValueToXML or <STRING>name</STRING>, </VALUE></ARGUMENT>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // int32 type; a value argument then its value in full form (signature 0x31), a variable
  // argument its variable in full form or 0x1007; other types nothing.
  void Write(std::ostream& stream) const override;
  // A value whose leading int32 is not 0x31 throws ESerializeException 0x80005000, source
  // "Deserialize", "CDDCommonVariant".
  void Read(std::istream& stream) override;

private:
  CDDCommonVariant m_Value;
  std::unique_ptr<CDDDefinition> m_Variable;
  enumDDArgumentType m_Type = i_ddaTUnknown;
};

// The arguments of a program item, the application instances of a connection.
class CDDArgumentList : public CDDListClass<CDDArgument, i_enumDDArgumentListSign, "ARGUMENTS"> {};
