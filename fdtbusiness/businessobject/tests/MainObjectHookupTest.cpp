// With the build tree's registry, the DTM main object created by its class id finds the business
// object through the family key's MainLib and hands out its interfaces; the context provider
// gives a configured context on the device package.

#include <dlfcn.h>

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtmain/FdtMainInterfaces.h"
#include "platform/com/ComCreate.h"

namespace botest {
namespace {

using MainObjectHookup = BusinessRig;

TEST_F(MainObjectHookup, TheFamilysMainLibIsTheBusinessObject) {
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, kDtmKey, "MainLib"), "KvFdtBusiness.clsFDT12BusinessObject");
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("KvFdtBusiness.clsFDT12BusinessObject", &clsid), S_OK);
  EXPECT_EQ(clsid, kv::fdtbusiness::kBusinessObjectClassId);
}

TEST_F(MainObjectHookup, MainObjectCreatesTheBusinessObjectAndItsContextHoldsTheDevice) {
  ComPtr<IDtm> dtm;
  ASSERT_EQ(CoCreateInstance(kv::fdtmain::kClassId, nullptr, CLSCTX_INPROC_SERVER, IDtm::kIid,
                             dtm.ReleaseAndGetVoidAddressOf()),
            S_OK);
  {
    ComPtr<IFDT12BO> properties = kv::QueryAs<IFDT12BO>(dtm.Get());
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->put_SubDeviceType(kDevice), S_OK);
    ComPtr<IContextProvider> provider = kv::QueryAs<IContextProvider>(dtm.Get());
    ASSERT_TRUE(provider);
    std::string className;
    EXPECT_EQ(properties->get_FDTClassName(&className), S_OK);
    EXPECT_EQ(className, "KvFdtBusiness.clsFDT12BusinessObject");

    // The device name as InitNew sets it.
    auto* bo = dynamic_cast<clsFDT12BusinessObject*>(provider.Get());
    ASSERT_TRUE(bo);
    TestAccess(bo).SetDeviceName(kDevice);
    ComPtr<IDDContext> context;
    ASSERT_EQ(provider->get_ContextObject(context.ReleaseAndGetAddressOf()), S_OK) << [] {
      auto e = kv::GetErrorInfo();
      return e ? e->description : std::string();
    }();
    ASSERT_TRUE(context);
    EXPECT_TRUE(bo->ModelConfigured());
    ComPtr<IDDStatus> status;
    ASSERT_EQ(context->get_Status(static_cast<i_enumDDAccessType>(1), status.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDDefinitionSet> all;
    ASSERT_EQ(status->get_DefinitionSet(-1, all.ReleaseAndGetAddressOf()), S_OK);
    // The device's items; the engine's own items have negative identifiers.
    int32_t deviceItems = 0;
    for (const auto& definition : kv::fdtbusiness::Elements<ICDDDefinition>(all.Get())) {
      int32_t id = 0;
      ASSERT_EQ(definition->get_ID(&id), S_OK);
      if (id > 0) ++deviceItems;
    }
    EXPECT_EQ(deviceItems, 422);

    // The main object forwards to the business object it keeps.
    std::string information;
    ComPtr<IDtmInformation> info = kv::QueryAs<IDtmInformation>(dtm.Get());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetInformation(&information), S_OK);
    EXPECT_NE(information.find(kDevice), std::string::npos) << information;
  }
  dtm = nullptr;
}

}  // namespace
}  // namespace botest
