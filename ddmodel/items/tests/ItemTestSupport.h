#pragma once
// Support shared by the tests of the item classes: the XML text and binary forms of objects,
// catching and checking the model's errors, and short ways to make definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

// The XML an object writes.
inline std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

// The binary form of a string.
inline std::string Str(const char* text) {
  CDDOMemoryStream stream(64, 64);
  CStrPP(text).Serialize(stream);
  return std::string(stream.str(), stream.pcount());
}

// The model error the action throws; fails the test when it throws none.
template <class Action>
ECommonException CatchModelError(Action&& action) {
  try {
    action();
  } catch (const ECommonException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return ECommonException();
}

inline void ExpectError(const ECommonException& e, uint32_t number, const char* source, const char* text) {
  EXPECT_EQ(e.getErrorNumber(), number);
  EXPECT_EQ(e.getErrorSource().str(), source);
  EXPECT_EQ(e.getErrorDescription().str(), text);
}

// A fresh object read back from the binary form of `object`.
template <class T>
std::unique_ptr<T> RoundTrip(const T& object) {
  auto fresh = std::make_unique<T>();
  DeserializeFromBytes(SerializeToBytes(object), *fresh);
  return fresh;
}

inline const char* const kWrongKind = "The Object has the wrong kind for that action!";

inline CDDDefinition Def(int32_t id, const char* name, enumDDObjectKind kind) { return CDDDefinition(id, name, kind); }
inline CDDDefinition VarDef(int32_t id, const char* name) { return Def(id, name, i_ddoKVariableDef); }
inline CDDDefinition MethodDef(int32_t id, const char* name) { return Def(id, name, i_ddoKMethodDef); }
