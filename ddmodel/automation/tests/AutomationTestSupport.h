#pragma once
// Shared helpers of the automation tests: a registry per test, owned wrappers of new model
// objects, model objects that report their deletion, and a foreign implementation of an
// interface (an object that is not a wrapper of the library).

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/CDDDefinition.h"

namespace automationtest {

// A model object of class T that counts its deletion.
template <class T>
class Tracked : public T {
public:
  using T::T;
  explicit Tracked(int* deleted) : m_Deleted(deleted) {}
  ~Tracked() override {
    if (m_Deleted) ++*m_Deleted;
  }

private:
  int* m_Deleted = nullptr;
};

class AutomationTest : public ::testing::Test {
public:
  // A new wrapper of `object`, which the registry owns from now on.
  template <class Itf, class T>
  kv::ComPtr<Itf> Own(T* object) {
    kv::ComPtr<Itf> wrapper = kv::automation::Wrap<Itf>(object, kv::automation::WrapperLink{registry, object, nullptr});
    EXPECT_TRUE(wrapper);
    return wrapper;
  }

  kv::ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
};

// The result of a getter that takes only its result slot, expecting S_OK.
template <class Out, class Obj, class Getter>
Out Get(Obj* object, Getter getter) {
  Out value{};
  EXPECT_EQ((object->*getter)(&value), S_OK);
  return value;
}

// An interface result of a getter, expecting S_OK.
template <class Itf, class Obj, class Getter>
kv::ComPtr<Itf> GetObject(Obj* object, Getter getter) {
  kv::ComPtr<Itf> result;
  EXPECT_EQ((object->*getter)(result.ReleaseAndGetAddressOf()), S_OK);
  return result;
}

// Whether the object answers QueryInterface for Itf (with the same pointer when it does).
template <class Itf, class Obj>
bool Answers(Obj* object) {
  kv::ComPtr<Itf> result;
  const HRESULT hr = object->QueryInterface(Itf::kIid, result.ReleaseAndGetVoidAddressOf());
  return hr == S_OK && result;
}

// An ICDDDefinition that is not a wrapper of the library.
class ForeignDefinition final : public kv::ComObject<ForeignDefinition, ICDDDefinition> {
public:
  HRESULT CompareToCDDDefinition(ICDDDefinition*, bool* result) override {
    *result = true;
    return S_OK;
  }
  HRESULT get_Name(std::string* value) override {
    *value = "FOREIGN";
    return S_OK;
  }
  HRESULT get_Kind(i_enumDDObjectKind* value) override {
    *value = i_ddoKVariableDef;
    return S_OK;
  }
  HRESULT get_ID(int32_t* value) override {
    *value = 1;
    return S_OK;
  }
};

}  // namespace automationtest
