/*
 * Registers the tools library, checks the registry entries of its four classes and creates one
 * object of each through its ProgID, then unregisters it again. The test follows the path of a COM
 * client: ProgID to class id, class id to object, object to the expected interface.
 */
#include <gtest/gtest.h>

#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComCreate.h"
#include "platform/registry/Registry.h"

// The library's exported entry points, declared by hand. C linkage is needed for the names to
// match the exports.
extern "C" [[nodiscard]] std::int32_t DllRegisterServer();
extern "C" [[nodiscard]] std::int32_t DllUnregisterServer();

namespace {

TEST(ToolsRegistration, FourClassesCreatableByProgId) {
  // Declared before the scope that refers to it, so it is destroyed after it.
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  struct Case {
    const char* progId;
    CLSID clsid;
    const char* description;
    IID iid;
  } cases[] = {
      {"KvFdtTools.ChannelCollection", kv::fdttools::kChannelCollectionClassId, "ChannelCollection Class",
       IChannelCollection::kIid},
      {"KvFdtTools.VariantCollection", kv::fdttools::kVariantCollectionClassId, "VariantCollection Class",
       IVariantCollection::kIid},
      {"KvFdtTools.VBIStream", kv::fdttools::kVBIStreamClassId, "VBIStream Class", IVBIStream::kIid},
      {"KvFdtTools.BRVPBXMLProcessor", kv::fdttools::kXmlProcessorClassId, "BRVPBXMLProcessor Class",
       IBRVPBXMLProcessor::kIid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progId);
    const std::string key = "CLSID\\" + kv::GuidToString(c.clsid);
    EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key, ""), c.description);
    EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The ProgID without a version points to the current one, which ends in ".1".
    EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, std::string(c.progId) + "\\CurVer", ""),
              std::string(c.progId) + ".1");
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(c.progId, &found), S_OK);
    EXPECT_EQ(found, c.clsid);
    void* p = nullptr;
    // Asking for the class's own interface makes creation fail if the object does not offer it.
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, c.iid, &p), S_OK);
    // Creation returned a counted reference, given back here so that no object is alive when the
    // library is freed at the end.
    static_cast<IUnknown*>(p)->Release();
  }
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, "KvFdtTools.VBIStream"));
  CoFreeUnusedLibraries();
}

}  // namespace
