#pragma once
// Test support of the built-in library tests: an engine of two real data sets, a processing model
// that reads from them and records method runs, the recording fakes of the user-interface sink and
// the tracer, and an in-memory registry for the trace settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDType.h"
#include "platform/registry/Registry.h"

// The id of the method the tests run the built-ins in.
inline constexpr int32_t kRunning = 20;

// Reads like the data-set tests' model; answers GetMethod with a method of a given label and
// records every ExecuteMethod.
class BuiltinTestModel : public DataSetTestModel {
public:
  struct Run {
    std::string method;
    std::string object;  // name of the object's definition, "" without object
    bool isAbort;
  };
  std::vector<Run> runs;
  std::string methodLabel;     // label of every method GetMethod answers
  std::string throwingMethod;  // ExecuteMethod of this method throws

  CDDMethod* GetMethod(int32_t, CDDDefinition* definition) override {
    auto* method = new CDDMethod(*definition);
    method->putLabel(CStrPP(methodLabel.c_str()));
    return method;
  }
  int32_t ExecuteMethod(int32_t, CDDDefinition* method, CDDObject* object, bool isAbort) override {
    runs.push_back({method->getName().str(), FakeObjectName(object), isAbort});
    if (method->getName().str() == throwingMethod) throw ECommonException(DD_E_FAIL, CStrPP("test"), CStrPP("failed"));
    return BI_SUCCESS;
  }
};

// The in-memory registry comes first: the data sets are built and attached while it is in place.
struct BuiltinRegistry {
  kv::Registry registry;
  kv::ScopedRegistry scopedRegistry{registry};
};

struct BuiltinEngine : BuiltinRegistry, DataSetPairOf<BuiltinTestModel> {
  // Adds a copy of the item to both data sets.
  void Add(CDDObject& item) {
    online.AddNewObject(&item);
    offline.AddNewObject(&item);
  }
  // The stored variable of that id in the data set of the access type (owned by the caller).
  std::unique_ptr<CDDVariable> Stored(int32_t access, int32_t id) {
    std::unique_ptr<CDDDefinition> d(Of(access).DefinitionById(id));
    if (!d) return nullptr;
    std::unique_ptr<CDDObject> o(Of(access).ReadObject(*d));
    if (!o || !o->CastToVariable()) return nullptr;
    return std::unique_ptr<CDDVariable>(static_cast<CDDVariable*>(o.release()));
  }
  void SetTraceSettings(uint32_t level, uint32_t infoLevel) {
    kv::RegKey key;
    key.Create(HKEY_LOCAL_MACHINE, kDebugTracerKey, registry);
    key.SetDword("TraceLevel", level);
    key.SetDword("TraceInfoLevel", infoLevel);
  }
};

// A variable of the given type kind and value.
inline CDDVariable MakeTypedVariable(int32_t id, const char* name, enumDDVariableType kind,
                                     const CDDCommonVariant& value) {
  CDDVariable v(CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
  v.setTypeInfo(new CDDType(kind));
  v.putValue(value);
  return v;
}

inline CDDDefinition MethodDefinition(int32_t id, const char* name) {
  return CDDDefinition(id, CStrPP(name), i_ddoKMethodDef);
}
