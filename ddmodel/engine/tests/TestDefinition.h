#pragma once
// A definition as the engine's tests write one: its id, name and kind (a variable unless named).

#include <cstdint>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"

inline CDDDefinition Def(int32_t id, const char* name, enumDDObjectKind kind = i_ddoKVariableDef) {
  return CDDDefinition(id, CStrPP(name), kind);
}
