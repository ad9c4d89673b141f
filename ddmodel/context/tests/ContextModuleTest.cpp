/*
 * Registers the module's COM classes in an in-memory registry, creates them by ProgID and reads
 * back what registration wrote. Each test puts a registry of its own in scope before it calls
 * DllRegisterServer, so the keys it checks come from that call. At the end the objects are
 * released first and the classes unregistered after them.
 */
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/CommSimConnector.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/registry/Registry.h"

extern "C" [[nodiscard]] std::int32_t DllRegisterServer();
extern "C" [[nodiscard]] std::int32_t DllUnregisterServer();

TEST(ContextModuleTest, TheResourceProviderIsCreatedByItsProgId) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string key = "CLSID\\" + kv::GuidToString(CLSID_ResourceProvider) + "\\InprocServer32";
  // "Both" lets COM create the object directly in a single-threaded or a multi-threaded apartment.
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key, "ThreadingModel"), std::optional<std::string>("Both"));
  kv::ComPtr<IResourceProvider> provider;
  ASSERT_EQ(kv::CreateInstance("KvDdModel.ResourceProvider", &provider), S_OK);
  std::string text;
  ASSERT_EQ(provider->LoadStdString(idSOK, &text), S_OK);
  EXPECT_EQ(text, "OK");
  provider = nullptr;
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  // CreateInstance found this ProgID above, so its absence now shows that unregistering removed
  // the key.
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, "KvDdModel.ResourceProvider"));
}

TEST(ContextModuleTest, TheMarshallerAndTheConnectorAreRegistered) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string marshaller = "CLSID\\" + kv::GuidToString(CLSID_DDGUIMarshaler);
  // The class key names the ProgID as installed clients spell it; the ProgID keys are single-l.
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, marshaller + "\\ProgID", ""),
            std::optional<std::string>("KvDdModel.DDGUIMarshaller.1"));
  EXPECT_TRUE(registry.KeyExists(HKEY_CLASSES_ROOT, "KvDdModel.DDGUIMarshaler.1"));
  kv::ComPtr<IDDGUIMarshalManage> manage;
  ASSERT_EQ(kv::CreateInstance("KvDdModel.DDGUIMarshaler", &manage), S_OK);
  // The marshaller is a context and a processing model at once: a client that holds one of these
  // interfaces reaches the others through QueryInterface.
  EXPECT_TRUE(kv::QueryAs<IDDGUIMarshal>(manage.Get()));
  EXPECT_TRUE(kv::QueryAs<IDDContext>(manage.Get()));
  EXPECT_TRUE(kv::QueryAs<IDDProcessingModel>(manage.Get()));
  kv::ComPtr<IDDCommunication> connector;
  ASSERT_EQ(kv::CreateInstance("KvDdModel.CommSimConnector", &connector), S_OK);
  // Clients can hold a class id as text, so the value is pinned here; a changed id would cut them
  // off.
  EXPECT_EQ(kv::GuidToString(CLSID_CommSimConnector), "{9F38D66A-FEE0-4882-819D-6B07A45A9088}");
  manage = nullptr;
  connector = nullptr;
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}
