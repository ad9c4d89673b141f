#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/registry/Registry.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

TEST(ContextModuleTest, TheResourceProviderIsCreatedByItsProgId) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string key = "CLSID\\" + kv::GuidToString(CLSID_ResourceProvider) + "\\InprocServer32";
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key, "ThreadingModel"), std::optional<std::string>("Both"));
  kv::ComPtr<IResourceProvider> provider;
  ASSERT_EQ(kv::CreateInstance("KvDdModel.ResourceProvider", &provider), S_OK);
  std::string text;
  ASSERT_EQ(provider->LoadStdString(idSOK, &text), S_OK);
  EXPECT_EQ(text, "OK");
  provider = nullptr;
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, "KvDdModel.ResourceProvider"));
}
