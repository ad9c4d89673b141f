// The package's exports, the only symbols the shared library shows: the engine binds the first
// five by name, an installer calls the two registration functions.

#include <cstdint>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/foundation/Exceptions.h"
#include "devicepackage/runtime/ItemRecords.h"
#include "devicepackage/runtime/PackageAttributeCalculation.h"
#include "devicepackage/runtime/PackageInformation.h"
#include "devicepackage/runtime/PackageModule.h"

#define KV_PACKAGE_EXPORT __attribute__((visibility("default")))

extern "C" {

// No exception leaves this function: a failure while the object is made is traced and becomes a
// null result, so a caller has to test the pointer before using it.
KV_PACKAGE_EXPORT IBRVAttributeCalculation* GetAttributeCalculation() {
  try {
    return devicepackage::CreateAttributeCalculation();
  } catch (...) {
    TraceCaughtFailure();
    return nullptr;
  }
}

KV_PACKAGE_EXPORT void GetAttributeCalcDataCategory(uint16_t** table, int32_t* count) {
  // Either out pointer may be null and is then skipped, so a caller can ask for the table or for
  // its length alone.
  if (table) *table = devicepackage::DataCategoryTable();
  if (count) *count = devicepackage::kDataCategoryCount;
}

KV_PACKAGE_EXPORT void GetOwedItems(const PackageOwedItem** items, int32_t* count) {
  const std::span<const PackageOwedItem> owed = devicepackage::OwedItems();
  // The pointer is handed out as the span holds it, without a copy, so the records have to outlive
  // the caller's use of them.
  if (items) *items = owed.data();
  if (count) *count = static_cast<int32_t>(owed.size());
}

KV_PACKAGE_EXPORT int32_t GetPutBackMethod() { return devicepackage::PutBackMethod(); }

KV_PACKAGE_EXPORT IPackageInformation* GetInformation() {
  try {
    return devicepackage::CreatePackageInformation();
  } catch (...) {
    TraceCaughtFailure();
    return nullptr;
  }
}

// The HRESULT goes out as a plain 32-bit integer: 0 is S_OK, a failure such as E_FAIL is negative.
KV_PACKAGE_EXPORT std::int32_t DllRegisterServer() { return devicepackage::RegisterPackage(); }

KV_PACKAGE_EXPORT std::int32_t DllUnregisterServer() { return devicepackage::UnregisterPackage(); }

}  // extern "C"
