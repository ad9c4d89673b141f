#pragma once
// Support shared by the tests of the item classes: the common helpers, objects read back from
// their binary form, and short ways to make definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"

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
