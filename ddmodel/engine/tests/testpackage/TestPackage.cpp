// The test package's catalog, information object and exports.

#include <cstdint>

#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/tests/testpackage/TestPackageInternal.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace testpackage {
namespace {

// The order is binding: FindItem uses ID minus 1 as the index, so ID 1 is answered from
// kCatalog[0], and an entry out of place would return the wrong name and kind. The array has the
// fixed size kLastItemId, so an entry too many does not compile, while one too few leaves a zeroed
// entry at the end.
const ItemInfo kCatalog[kLastItemId] = {
    {kPressure, "PRESSURE", i_ddoKVariableDef},
    {kPressureUnit, "PRESSURE_UNIT", i_ddoKVariableDef},
    {kDamping, "DAMPING", i_ddoKVariableDef},
    {kTag, "TAG", i_ddoKVariableDef},
    {kCounter, "COUNTER", i_ddoKVariableDef},
    {kRunLog, "RUN_LOG", i_ddoKVariableDef},
    {kRangeLow, "RANGE_LOW", i_ddoKVariableDef},
    {kRangeHigh, "RANGE_HIGH", i_ddoKVariableDef},
    {kScaleElement, "SCALE_ELEMENT", i_ddoKVariableDef},
    {kScaleArray, "SCALE_ARRAY", i_ddoKArrayDef},
    {kRangeRecord, "RANGE_RECORD", i_ddoKRecordDef},
    {kReadPressure, "READ_PRESSURE", i_ddoKCommandDef},
    {kWriteTag, "WRITE_TAG", i_ddoKCommandDef},
    {kReadRange, "READ_RANGE", i_ddoKCommandDef},
    {kMainMenu, "MAIN_MENU", i_ddoKMenuDef},
    {kEditRange, "EDIT_RANGE", i_ddoKEditDisplayDef},
    {kWriteRange, "WRITE_RANGE", i_ddoKWriteAsOneDef},
    {kPressureUnitRelation, "PRESSURE_UNIT_RELATION", i_ddoKUnitDef},
    {kDampingRefresh, "DAMPING_REFRESH", i_ddoKRefreshDef},
    {kAppendA, "APPEND_A", i_ddoKMethodDef},
    {kAppendB, "APPEND_B", i_ddoKMethodDef},
    {kAbortMethod, "ABORT_METHOD", i_ddoKMethodDef},
    {kNoteObject, "NOTE_OBJECT", i_ddoKMethodDef},
    {kOnlineMethod, "ONLINE_METHOD", i_ddoKMethodDef},
    {kInvalidMethod, "INVALID_METHOD", i_ddoKMethodDef},
    {kIncrementCounter, "INCREMENT_COUNTER", i_ddoKMethodDef},
    {kScaleProgram, "SCALE_PROGRAM", i_ddoKProgramDef},
};

// Static storage, because GetAttributeCalcDataCategory hands out a pointer to it. The items not
// filled in there keep category 0.
uint16_t g_DataCategories[kDataCategoryCount] = {};
// Raised by NoteCreated and lowered by NoteReleased. The count is right as long as each object of
// the package calls both exactly once.
int32_t g_LiveObjects = 0;
TestPackageReleaseHook g_ReleaseHook = nullptr;

// Answers with constants and counts itself among the live objects. The base class has a virtual
// destructor, so deleting it through an IPackageInformation pointer also reports the release.
class TestPackageInformation : public IPackageInformation {
public:
  TestPackageInformation() { NoteCreated(); }
  ~TestPackageInformation() override { NoteReleased("information"); }

  int32_t EDDType() const override { return 1; }
  int32_t ManufacturerID() const override { return 0x2A; }
  int32_t ManufacturerIconID() const override { return 0; }
  int32_t ManufacturerLogoID() const override { return 0; }
  CStrPP ManufacturerName() const override { return CStrPP("KvTest"); }
  int32_t DeviceID() const override { return 0x4711; }
  int32_t DeviceIconID() const override { return 0; }
  int32_t DeviceIconImage() const override { return 0; }
  CStrPP DeviceName() const override { return CStrPP(kDeviceName); }
  CStrPP DeviceDescription() const override { return CStrPP("Pressure"); }
  int32_t DeviceVersion() const override { return 1; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  // Entry 0 gives the name of the menu in the catalog, so the two spellings have to stay the same.
  // Other IDs give an empty string.
  CStrPP StandardMenuEntry(int32_t menuId) const override { return menuId == 0 ? CStrPP("MAIN_MENU") : CStrPP(); }
  CStrPP AdditionalMenuEntryList() const override { return CStrPP(); }
  CStrPP AdditionalMenuEntry(const CStrPP& /*name*/) const override { return CStrPP(); }
  CStrPP StandardAttributeName(int32_t nameId) const override {
    return nameId == 2 ? CStrPP(kTagAttributeName) : CStrPP();
  }
  CStrPP DataPath() const override { return CStrPP(); }
  CStrPP ServerName() const override { return CStrPP(); }
  CStrPP CompilerVersion() const override { return CStrPP("1.0"); }
  CStrPP ProductVersion() const override { return CStrPP("1.0"); }
  CStrPP DDLVersion() const override { return CStrPP("1.0"); }
  CStrPP TechnicalDescription() const override { return CStrPP("Test package of the engine"); }
  CStrPP CompilationTime() const override { return CStrPP("2000-01-01 00:00:00"); }
};

}  // namespace

const ItemInfo* Catalog() { return kCatalog; }

// IDs below 1 or above kLastItemId give null instead of reading outside the array.
const ItemInfo* FindItem(int32_t id) { return id >= 1 && id <= kLastItemId ? &kCatalog[id - 1] : nullptr; }

// The caller owns the object, which counts as live until it is deleted.
IPackageInformation* CreateInformation() { return new TestPackageInformation(); }

int32_t LiveObjectCount() { return g_LiveObjects; }

void NoteCreated() { ++g_LiveObjects; }

// The count goes down before the hook is called, so the hook hears how many objects are left: with
// two alive, the first release reports 1 and the second 0.
void NoteReleased(const char* what) {
  --g_LiveObjects;
  if (g_ReleaseHook) {
    g_ReleaseHook(what, g_LiveObjects);
  }
}

// Never returns. The error carries DD_E_FAIL, the package as its source and the given text as its
// description.
void ThrowPackageError(const char* text) { throw ECommonException(DD_E_FAIL, CStrPP("KvTestPackage"), CStrPP(text)); }

}  // namespace testpackage

// Keeps the functions visible to a loader even when the library is built with hidden symbols.
// Together with extern "C" they can be looked up by their plain names.
#define KV_TEST_PACKAGE_EXPORT __attribute__((visibility("default")))

extern "C" {

KV_TEST_PACKAGE_EXPORT IPackageInformation* GetInformation() { return testpackage::CreateInformation(); }

KV_TEST_PACKAGE_EXPORT IBRVAttributeCalculation* GetAttributeCalculation() { return testpackage::CreateCalculation(); }

// Both out parameters are optional, and a null one is skipped. The two entries are written on each
// call before the pointer is handed out, so the caller does not see a table without them.
KV_TEST_PACKAGE_EXPORT void GetAttributeCalcDataCategory(uint16_t** table, int32_t* count) {
  using namespace testpackage;
  g_DataCategories[kCounter] = 1;
  g_DataCategories[kTag] = 2;
  if (table) {
    *table = g_DataCategories;
  }
  if (count) {
    *count = kDataCategoryCount;
  }
}

// Holds one hook at a time: a new one replaces the last, and null turns the reports off.
KV_TEST_PACKAGE_EXPORT void TestPackageSetReleaseHook(TestPackageReleaseHook hook) {
  testpackage::g_ReleaseHook = hook;
}

}  // extern "C"
