#pragma once
// Support for the tests of definitions, named values, the object base and the collections:
// byte helpers over the memory streams, and a small item class that stands for the item classes
// of the model (own fields, own assignment, own comparison), registered in the signature table
// under a signature no item class of the model writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <ostream>

#include <initializer_list>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"

// Assigns an object to itself through a second name: a test of self-assignment says so, and no
// compiler takes it for a typo (clang's -Wself-assign-overloaded).
template <class T>
void AssignToItself(T& object) {
  T& same = object;
  object = same;
}

// Runs action, expects an exception of type E (ECommonException or derived) with the number, source
// and description (a null source or description is not checked).
template <class E, class Action>
void ExpectError(Action&& action, uint32_t number, const char* source, const char* description) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(e.getErrorNumber(), number);
    if (source != nullptr) {
      EXPECT_STREQ(e.getErrorSource().ptr(), source);
    }
    if (description != nullptr) {
      EXPECT_STREQ(e.getErrorDescription().ptr(), description);
    }
  }
}

// The full binary form (signature, version, fields) of an object.
inline std::string SerializeToBytes(const CDDPersistent& object) {
  CDDOMemoryStream stream(4096, 4096);
  object.Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

// Reads the signature and then Deserialize; fails the test when the signature differs.
template <class T>
void DeserializeFromBytes(const std::string& bytes, T& object) {
  CDDIMemoryStream stream(bytes.data(), bytes.size());
  const int32_t signature = ReadInt32(stream);
  if (signature != static_cast<int32_t>(object.getClassType())) {
    ThrowSerializeError("test: unexpected signature");
  }
  object.Deserialize(stream);
}

// Bytes from a list of values 0..255.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Little-endian int32.
inline std::string Int32Bytes(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return Bytes({int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)});
}

class DefsTestItem : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariableListItemSign;

  DefsTestItem() : CDDObject(i_ddoKMenuDef) {}
  DefsTestItem(int32_t id, const CStrPP& name, int32_t value) : CDDObject(id, name, i_ddoKMenuDef), m_Value(value) {}
  DefsTestItem(const DefsTestItem& other) = default;
  // The item class's own assignment: definition and fields, not the change levels and flag.
  DefsTestItem& operator=(const DefsTestItem& other) {
    if (this != &other) {
      AssignDefinition(other);
      m_Value = other.m_Value;
    }
    return *this;
  }

  CDDObject* GetObjectCopy() const override { return new DefsTestItem(*this); }
  int32_t getValue() const { return m_Value; }
  void putValue(int32_t value) { m_Value = value; }
  bool HasKind(enumDDObjectKind kind) const { return IsOfKind(kind); }

  CStrPP ToString(int32_t level) const override {
    if (level <= 0) return CStrPP();
    CStrPP text("TESTITEM{Definition:");
    if (getcDefinition() != nullptr) text << getcDefinition()->ToString(level - 1);
    text << "}";
    return text;
  }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("DefsTestItem.FromString"); }
  void ToXML(std::ostream& stream) const override { stream << "<TESTITEM>" << m_Value << "</TESTITEM>"; }
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

protected:
  void WriteObject(std::ostream& stream) const override { WriteInt32(stream, m_Value); }
  void ReadObject(std::istream& stream) override { m_Value = ReadInt32(stream); }
  enumDDObjectKind getTopObjectType() const override { return i_ddoKMenuDef; }
  bool CompareTo(const CDDObject& other) const override {
    const auto* item = dynamic_cast<const DefsTestItem*>(&other);
    return item != nullptr && item->m_Value == m_Value;
  }

private:
  int32_t m_Value = 0;
};

inline const CDDObjectClassRegistrar<DefsTestItem> kDefsTestItemRegistrar;
