#pragma once
// The main object's tests: an in-memory registry with families, fake business objects by ProgID,
// the frame's container, and a fresh main object.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fdtmain/CFDT12BO.h"
#include "fdtmain/FamilyRegistry.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "platform/com/ComServer.h"
#include "platform/registry/Registry.h"

namespace kv::fdtmain::testing {

inline constexpr const char* kDevice = "4862C ProfiBus V01.01";
inline constexpr const char* kBusinessProgId = "KvFdtMainTest.BusinessObject";

struct MainObjectRig : ::testing::Test {
  Registry registry;
  ScopedRegistry scope{registry};
  ComPtr<FakeFrameContainer> container = MakeCom<FakeFrameContainer>();
  std::vector<std::unique_ptr<FakeBusinessClass>> classes;
  ComPtr<IDtm> dtm = NewMainObject();

  static ComPtr<IDtm> NewMainObject() {
    ComPtr<IDtm> p;
    EXPECT_EQ(CreateComInstance<CFDT12BO>(nullptr, IDtm::kIid, p.ReleaseAndGetVoidAddressOf()), S_OK);
    return p;
  }

  // The object behind an interface pointer, to call its members directly.
  static CFDT12BO* Object(const ComPtr<IDtm>& p) { return static_cast<CFDT12BO*>(p.Get()); }
  CFDT12BO* Object() { return Object(dtm); }

  // A family key below DTMs; a value not given is not written.
  void AddFamily(const std::string& key, std::optional<std::string> family, std::optional<std::string> mainLib,
                 const std::vector<std::string>& subDeviceTypes = {kDevice}) {
    const std::string path = std::string(kDtmsKey) + "\\" + key;
    registry.CreateKey(HKEY_LOCAL_MACHINE, path);
    if (family) registry.SetValue(HKEY_LOCAL_MACHINE, path, "Family", RegValue::Sz(*family));
    if (mainLib) registry.SetValue(HKEY_LOCAL_MACHINE, path, "MainLib", RegValue::Sz(*mainLib));
    for (const std::string& sub : subDeviceTypes) registry.CreateKey(HKEY_LOCAL_MACHINE, path + "\\" + sub);
  }

  FakeBusinessClass& AddClass(const std::string& progId, const std::string& name = "bo") {
    classes.push_back(std::make_unique<FakeBusinessClass>(progId, name));
    return *classes.back();
  }

  // The ORV family with one fake business object under kBusinessProgId.
  FakeBusinessClass& OneFamily() {
    AddFamily("ORV", "QPB", kBusinessProgId);
    return AddClass(kBusinessProgId);
  }

  template <class I>
  ComPtr<I> As() {
    return QueryAs<I>(dtm.Get());
  }
  // IDispatch stands for IFDT12BO and never creates the business object.
  ComPtr<IFDT12BO> Properties() {
    void* p = nullptr;
    EXPECT_EQ(dtm->QueryInterface(kIidDispatch, &p), S_OK);
    ComPtr<IFDT12BO> properties;
    properties.Attach(static_cast<IFDT12BO*>(p));
    return properties;
  }

  VARIANT_BOOL CallEnvironment(const std::string& tag = "TAG") {
    VARIANT_BOOL b = 0;
    EXPECT_EQ(dtm->Environment(tag, container.Get(), &b), S_OK);
    return b;
  }
  HRESULT CallInitNew(const std::string& subDeviceType = kDevice, VARIANT_BOOL* b = nullptr) {
    VARIANT_BOOL local = 0;
    return dtm->InitNew("<FDT><fdt:DtmDeviceType subDeviceType=\"" + subDeviceType + "\"/></FDT>", b ? b : &local);
  }
};

}  // namespace kv::fdtmain::testing
