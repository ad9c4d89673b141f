#pragma once
// A deliverable of scriptable SDK modules for tests (KvSdkTestModules). Its classes
// "KvSdkTest.ModuleA", "KvSdkTest.ModuleB" and "KvSdkTest.ModuleC" make recording modules
// (kv::sdktest::RecordingModule) named "A", "B" and "C" that log into one shared log;
// "KvSdkTest.NotAModule" makes an object without ISDKModule. A test links the library, registers
// the classes in its registry and scripts the modules before they are created.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/tests/SdkFakes.h"

namespace kv::sdktest {

struct ModuleScript {
  // Runs on the creating thread before the module is made; a failure refuses the creation.
  std::function<HRESULT()> onCreate;
  // Sets up the module just made (answers, call-backs).
  std::function<void(RecordingModule& module)> configure;
};

// Scripts by the module's name ("A", "B", "C"); cleared by ResetTestModules.
[[gnu::visibility("default")]] void SetModuleScript(const std::string& name, ModuleScript script);
// Forgets every script and empties the log and the creation records.
[[gnu::visibility("default")]] void ResetTestModules();
// The log every test module writes into.
[[gnu::visibility("default")]] std::shared_ptr<CallLog> TestModuleLog();
// The thread each creation ran on, in order, with the module's name.
[[gnu::visibility("default")]] std::vector<std::pair<std::string, std::thread::id>> TestModuleCreations();
// Writes the classes into the current registry.
[[gnu::visibility("default")]] HRESULT RegisterTestModules();
// Objects of the deliverable still alive.
[[gnu::visibility("default")]] int32_t LiveTestModuleObjects();

}  // namespace kv::sdktest
