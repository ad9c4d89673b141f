// A shared library with known exports, loaded by path by the engine's tests: plain C functions
// and a device-package style GetInformation.

#include "ddmodel/engine/IPackageInformation.h"

namespace {

int s_calls = 0;
void (*s_observer)(const char* event) = nullptr;

class TestPackageInformation : public IPackageInformation {
public:
  TestPackageInformation() { Tell("created"); }
  ~TestPackageInformation() override { Tell("deleted"); }
  int32_t EDDType() const override { return 1; }
  int32_t ManufacturerID() const override { return 38; }
  int32_t ManufacturerIconID() const override { return 0; }
  int32_t ManufacturerLogoID() const override { return 0; }
  CStrPP ManufacturerName() const override { return CStrPP("Test"); }
  int32_t DeviceID() const override { return 0x4862; }
  int32_t DeviceIconID() const override { return 0; }
  int32_t DeviceIconImage() const override { return 0; }
  CStrPP DeviceName() const override { return CStrPP("Engine Test Device"); }
  CStrPP DeviceDescription() const override { return CStrPP(); }
  int32_t DeviceVersion() const override { return 1; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  CStrPP StandardMenuEntry(int32_t) const override { return CStrPP(); }
  CStrPP AdditionalMenuEntryList() const override { return CStrPP(); }
  CStrPP AdditionalMenuEntry(const CStrPP&) const override { return CStrPP(); }
  CStrPP StandardAttributeName(int32_t) const override { return CStrPP(); }
  CStrPP DataPath() const override { return CStrPP(); }
  CStrPP ServerName() const override { return CStrPP(); }
  CStrPP CompilerVersion() const override { return CStrPP(); }
  CStrPP ProductVersion() const override { return CStrPP(); }
  CStrPP DDLVersion() const override { return CStrPP(); }
  CStrPP TechnicalDescription() const override { return CStrPP(); }
  CStrPP CompilationTime() const override { return CStrPP(); }

private:
  static void Tell(const char* event) {
    if (s_observer) s_observer(event);
  }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KvEngineTestAnswer() { return 42; }

// Counts its calls, so that a test can tell whether two bindings reached the same loaded copy.
__attribute__((visibility("default"))) int KvEngineTestCount() { return ++s_calls; }

// The observer hears "created" and "deleted" of every information object.
__attribute__((visibility("default"))) void KvEngineTestSetObserver(void (*observer)(const char*)) {
  s_observer = observer;
}

__attribute__((visibility("default"))) IPackageInformation* GetInformation() { return new TestPackageInformation(); }

}  // extern "C"
