/*
 * Tests creation of objects from a real shared library, from registration to unloading. The
 * fixture gives each test a temporary registry file, and the kvregsvr program, run as a child
 * process, writes the test library's classes into it. The tests then create objects in this
 * process through the registry and watch whether the library is mapped. Others cover failures,
 * class objects registered within the process, and categories. Loaded libraries belong to the
 * whole process, so objects must be released before CoFreeUnusedLibraries can unload their
 * library, and TearDown calls it after each test.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/tests/server/TestCounter.h"
#include "platform/registry/Registry.h"

extern char** environ;

using kv::ComPtr;

namespace {

std::string RealPath(const char* p) {
  char buf[PATH_MAX];
  // Falls back to the path as given when it cannot be resolved, for instance because the file does
  // not exist.
  return ::realpath(p, buf) ? buf : p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets its own registry file through KV_REGISTRY.
class ComCreation : public ::testing::Test {
protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "kvcom.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string; t holds the real
    // name afterwards.
    ASSERT_NE(nullptr, ::mkdtemp(t.data()));
    dir_ = t;
    registry_ = dir_ + "/registry.reg";
    // Copied into a string, because the setenv that follows may invalidate the pointer from
    // getenv. Left empty when the variable was unset, so that TearDown can unset it again.
    if (const char* old = std::getenv("KV_REGISTRY")) saved_ = old;
    ::setenv("KV_REGISTRY", registry_.c_str(), 1);
    server_ = RealPath(KV_TEST_SERVER_PATH);
  }
  void TearDown() override {
    // Unloads what the test left unused while its registry file and directory still exist.
    CoFreeUnusedLibraries();
    if (saved_)
      ::setenv("KV_REGISTRY", saved_->c_str(), 1);
    else
      ::unsetenv("KV_REGISTRY");
    std::filesystem::remove_all(dir_);
  }

  // Runs kvregsvr with an argument list and this test's registry; returns its exit status.
  int RunRegsvr(std::vector<std::string> args) {
    args.insert(args.begin(), KV_REGSVR_PATH);
    std::vector<char*> argv;
    // argv points into the strings of args, which must not change or go away until the spawn
    // below.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("KV_REGISTRY=", 0) != 0) envText.push_back(*e);
    envText.push_back("KV_REGISTRY=" + registry_);
    std::vector<char*> envp;
    // The pointers are taken only once envText is complete, since a push_back could move the
    // strings.
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_ + "/regsvr.log";
    // Both outputs append to one log, so messages from several runs in a test are all kept.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child that did not start or did not exit normally; it cannot be mistaken for
    // an exit status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string RegsvrLog() { return ReadFile(dir_ + "/regsvr.log"); }

  bool ServerMapped() {
    // With RTLD_NOLOAD dlopen gives a handle only when the library is already loaded. That handle
    // counts as a reference, so without the dlclose the probe itself would keep the library
    // mapped.
    void* h = ::dlopen(server_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }

  std::string dir_, registry_, server_;
  std::optional<std::string> saved_;
};

}  // namespace

TEST_F(ComCreation, RegisteredLibraryIsCreatedByProgIdUsedAndUnloaded) {
  ASSERT_EQ(0, RunRegsvr({KV_TEST_SERVER_PATH})) << RegsvrLog();
  // Registration ran in the child process, so nothing has been loaded here yet.
  ASSERT_FALSE(ServerMapped());

  kv::Registry& reg = kv::CurrentRegistry();
  const std::string clsKey = "CLSID\\" + kv::GuidToString(CLSID_TestCounter);
  EXPECT_EQ(server_, reg.GetString(HKEY_CLASSES_ROOT, clsKey + "\\InprocServer32", ""));
  EXPECT_EQ("Apartment", reg.GetString(HKEY_CLASSES_ROOT, clsKey + "\\InprocServer32", "ThreadingModel"));
  EXPECT_EQ("KvTest.Counter.1", reg.GetString(HKEY_CLASSES_ROOT, clsKey + "\\ProgID", ""));
  EXPECT_EQ("KvTest.Counter", reg.GetString(HKEY_CLASSES_ROOT, clsKey + "\\VersionIndependentProgID", ""));
  EXPECT_EQ("KvTest.Counter.1", reg.GetString(HKEY_CLASSES_ROOT, "KvTest.Counter\\CurVer", ""));
  EXPECT_EQ("Test counter", reg.GetString(HKEY_CLASSES_ROOT, "KvTest.Counter.1", ""));

  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID("kvtest.counter.1", &clsid));  // names compare case-insensitively
  EXPECT_EQ(CLSID_TestCounter, clsid);
  std::string progId;
  EXPECT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestOther, &progId));
  EXPECT_EQ("KvTest.Other.1", progId);
  // The library also registers CLSID_TestOther, which is not in this category.
  EXPECT_EQ((std::vector<CLSID>{CLSID_TestCounter}), kv::ClassesOfCategory(CATID_TestCategory));

  {
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(S_OK, kv::CreateInstance("KvTest.Counter", &counter));
    ASSERT_TRUE(counter);
    EXPECT_TRUE(ServerMapped());
    EXPECT_EQ((std::vector<std::string>{server_}), kv::LoadedComLibraries());
    EXPECT_EQ(1, counter->Increment());
    int32_t total = 0;
    EXPECT_EQ(S_OK, counter->Add(4, &total));
    EXPECT_EQ(5, total);
    // Cleared first, so that the record read below must come from the failing Add.
    kv::ClearErrorInfo();
    EXPECT_EQ(E_INVALIDARG, counter->Add(-1, &total));
    const auto err = kv::GetErrorInfo();
    ASSERT_TRUE(err);
    EXPECT_EQ("step must not be negative", err->description);
    auto support = counter.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(ITestCounter::kIid));

    // A second object from the same library shares the loaded library.
    ComPtr<ITestCounter> other;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestOther, nullptr, CLSCTX_ALL, ITestCounter::kIid,
                                     other.ReleaseAndGetVoidAddressOf()));
    EXPECT_EQ(1u, kv::LoadedComLibraries().size());

    // Objects alive: the library stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerMapped());
    EXPECT_EQ(1u, kv::LoadedComLibraries().size());
    // The counter went to 1, then to 5 by adding 4; reaching 6 now shows that the refused Add(-1)
    // changed nothing.
    EXPECT_EQ(6, counter->Increment());
  }
  // The block above has ended and released its objects, so this call can unload the library.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(kv::LoadedComLibraries().empty());
  EXPECT_FALSE(ServerMapped());

  ASSERT_EQ(0, RunRegsvr({"-u", KV_TEST_SERVER_PATH})) << RegsvrLog();
  EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, clsKey));
  EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, "KvTest.Counter"));
  EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, "KvTest.Counter.1"));
  EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, "KvTest.Other.1"));
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID("KvTest.Counter", &clsid));
  ComPtr<ITestCounter> gone;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, kv::CreateInstance(CLSID_TestCounter, &gone));
  EXPECT_TRUE(kv::ClassesOfCategory(CATID_TestCategory).empty());
}

TEST_F(ComCreation, LockServerKeepsTheLibraryLoaded) {
  ASSERT_EQ(0, RunRegsvr({KV_TEST_SERVER_PATH})) << RegsvrLog();
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, IClassFactory::kIid,
                                     factory.ReleaseAndGetVoidAddressOf()));
    ComPtr<ITestCounter> c;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(factory.Get(), ITestCounter::kIid, c.ReleaseAndGetVoidAddressOf()));
    // The lock outlasts this factory pointer, which is released at the end of the block.
    EXPECT_EQ(S_OK, factory->LockServer(true));
  }
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerMapped());  // locked, although no object is alive
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, IClassFactory::kIid,
                                     factory.ReleaseAndGetVoidAddressOf()));
    // The unlock goes through a factory fetched anew, so the lock must be counted for the library
    // and not for one factory pointer.
    EXPECT_EQ(S_OK, factory->LockServer(false));
  }
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerMapped());
}

TEST_F(ComCreation, FailuresAreReported) {
  // Nothing registered.
  CLSID clsid{};
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID("KvTest.Counter", &clsid));
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString("{not a guid}", &clsid));
  std::string progId;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(CLSID_TestCounter, &progId));
  // A pointer that is not null to begin with shows that a failed creation sets it to null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IUnknown::kIid, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_NE(std::nullopt, kv::GetErrorInfo());

  // Registered, but the library path is relative, missing, or not a deliverable.
  const std::string key = "CLSID\\" + kv::GuidToString(CLSID_TestCounter) + "\\InprocServer32";
  kv::Registry& reg = kv::CurrentRegistry();
  const struct {
    std::string path;
    HRESULT hr;
  } cases[] = {
      {"libkv_com_test_server.so", CO_E_DLLNOTFOUND},
      {dir_ + "/missing.so", CO_E_DLLNOTFOUND},
      {RealPath(KV_REGSVR_PATH), CO_E_DLLNOTFOUND},  // a program, not a library
  };
  // Each round overwrites the library path of the same class. The record is cleared before the
  // call and must then name the path just tried.
  for (const auto& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS, reg.SetValue(HKEY_CLASSES_ROOT, key, "", kv::RegValue::Sz(c.path)));
    kv::ClearErrorInfo();
    EXPECT_EQ(c.hr, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IUnknown::kIid, &p)) << c.path;
    const auto err = kv::GetErrorInfo();
    ASSERT_TRUE(err);
    EXPECT_NE(std::string::npos, err->description.find(c.path)) << err->description;
  }
  EXPECT_TRUE(kv::LoadedComLibraries().empty());

  // An out-of-process context only.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid, &p));
}

TEST_F(ComCreation, RegsvrReportsFailuresAndLeavesACorruptRegistryAlone) {
  // Exit status 2 answers a call without arguments, 1 a library that could not be registered.
  EXPECT_EQ(2, RunRegsvr({}));
  EXPECT_EQ(1, RunRegsvr({dir_ + "/missing.so"}));
  EXPECT_NE(std::string::npos, RegsvrLog().find("missing.so"));
  const std::string corrupt = "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE]\n";
  std::ofstream(registry_) << corrupt;
  EXPECT_EQ(1, RunRegsvr({KV_TEST_SERVER_PATH}));
  // The unknown root key is on the second line of the file, and the message must give the file and
  // that line.
  EXPECT_NE(std::string::npos, RegsvrLog().find(registry_ + ":2:")) << RegsvrLog();
  EXPECT_EQ(corrupt, ReadFile(registry_));
}

TEST_F(ComCreation, UnregisterLeavesAProgIdTakenOverByAnotherClass) {
  ASSERT_EQ(0, RunRegsvr({KV_TEST_SERVER_PATH})) << RegsvrLog();
  const GUID newer = kv::NewGuid();
  // Points the version-independent name at another class, as if a newer one had taken it over.
  kv::CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, "KvTest.Counter\\CLSID", "",
                                 kv::RegValue::Sz(kv::GuidToString(newer)));
  ASSERT_EQ(0, RunRegsvr({"-u", KV_TEST_SERVER_PATH})) << RegsvrLog();
  CLSID clsid{};
  // Unregistering must leave this name, since it no longer leads to the library's class.
  // "KvTest.Counter.1" still did, so it is gone.
  EXPECT_EQ(S_OK, CLSIDFromProgID("KvTest.Counter", &clsid));
  EXPECT_EQ(newer, clsid);
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID("KvTest.Counter.1", &clsid));
}

namespace {
struct IPlain : IUnknown {
  KV_INTERFACE_ID("{A1000000-0000-0000-0000-0000000000A1}");
  virtual int Value() = 0;
};
class Plain : public kv::ComObject<Plain, IPlain> {
public:
  int Value() override { return 9; }
};
// A factory living in the test program, so a class can be created with no library or registry
// entry.
class PlainFactory : public kv::ComObject<PlainFactory, IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    return kv::CreateComInstance<Plain>(outer, iid, ppv);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};
}  // namespace

TEST_F(ComCreation, ClassObjectsRegisteredInTheProcessComeFirst) {
  const CLSID id = kv::NewGuid();
  uint32_t cookie = 0;
  auto factory = kv::MakeCom<PlainFactory>();
  ASSERT_EQ(S_OK, CoRegisterClassObject(id, factory->GetUnknown(), &cookie));
  ComPtr<IPlain> p;
  ASSERT_EQ(S_OK, kv::CreateInstance(id, &p));
  EXPECT_EQ(9, p->Value());
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  // A cookie can be used once; the second attempt finds nothing to revoke.
  EXPECT_EQ(E_INVALIDARG, CoRevokeClassObject(cookie));
  // Only the local pointer still holds the factory: the registration has given up its reference,
  // and the living Plain object holds none.
  EXPECT_EQ(1u, factory->RefCount());
  EXPECT_EQ(REGDB_E_CLASSNOTREG, kv::CreateInstance(id, &p));
}

TEST_F(ComCreation, CategoriesListTheirClasses) {
  const CATID cat = kv::NewGuid();
  const CLSID a = kv::MakeGuid("{00000001-0000-0000-0000-000000000000}");
  const CLSID b = kv::MakeGuid("{00000002-0000-0000-0000-000000000000}");
  EXPECT_EQ(S_OK, kv::RegisterCategory(cat, "Test category"));
  EXPECT_EQ(S_OK, kv::RegisterClassCategories(b, std::vector<CATID>{cat}));
  EXPECT_EQ(S_OK, kv::RegisterClassCategories(a, std::vector<CATID>{cat, kv::NewGuid()}));
  // b was registered before a, yet a is listed first, so the order does not follow registration.
  EXPECT_EQ((std::vector<CLSID>{a, b}), kv::ClassesOfCategory(cat));
  EXPECT_EQ(S_OK, kv::UnregisterClassCategories(a, std::vector<CATID>{cat}));
  // Removing a from this category leaves b listed.
  EXPECT_EQ((std::vector<CLSID>{b}), kv::ClassesOfCategory(cat));
  EXPECT_EQ("Test category", kv::CurrentRegistry().GetString(HKEY_CLASSES_ROOT,
                                                             "Component Categories\\" + kv::GuidToString(cat), "409"));
}
