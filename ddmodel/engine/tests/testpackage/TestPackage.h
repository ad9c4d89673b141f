#pragma once
// A small device package for the engine's tests. It is built twice from the same sources: as an
// object library linked into the engine tests (use the factories below in process) and as the
// shared library libKvTestPackage.so, which the engine loads by path and enters through the
// exports GetInformation, GetAttributeCalculation and GetAttributeCalcDataCategory.
//
// Items (ids counted from 1; every item name is unique):
//   variables     PRESSURE (Float, unit relation PRESSURE_UNIT_RELATION), PRESSURE_UNIT
//                 (Enumerator), DAMPING (Float; refresh relation DAMPING_REFRESH rereads
//                 PRESSURE when it changes), TAG (ASCII), COUNTER (Unsigned), RUN_LOG (ASCII,
//                 class Local: the methods' trace), RANGE_LOW, RANGE_HIGH (Float), SCALE_ELEMENT
//   array         SCALE_ARRAY (4 x SCALE_ELEMENT)
//   record        RANGE_RECORD (members LOW -> RANGE_LOW, HIGH -> RANGE_HIGH)
//   commands      READ_PRESSURE (number 1, read; reply PRESSURE, PRESSURE_UNIT), WRITE_TAG
//                 (number 2, write; request TAG), READ_RANGE (number 3, read; reply RANGE_LOW,
//                 RANGE_HIGH)
//   menu          MAIN_MENU (PRESSURE, PRESSURE_UNIT, TAG, APPEND_A)
//   edit display  EDIT_RANGE (edit RANGE_LOW, RANGE_HIGH; display PRESSURE)
//   write-as-one  WRITE_RANGE (RANGE_LOW, RANGE_HIGH)
//   methods       see MethodTag below; each appends its tag to RUN_LOG of the data set it runs on
//   program       SCALE_PROGRAM
//
// Action lists of the variables (method names in order):
//   PRESSURE      pre-read APPEND_A; post-read APPEND_B; pre-write APPEND_A, APPEND_B;
//                 post-write APPEND_A, ABORT_METHOD, APPEND_B
//   TAG           pre-write APPEND_B; post-write APPEND_A
//   RANGE_LOW, RANGE_HIGH  post-read NOTE_OBJECT
//   SCALE_ARRAY   post-read APPEND_B
// Attribute dependency: a change of PRESSURE_UNIT re-evaluates PRESSURE.

#include <cstdint>

class IBRVAttributeCalculation;
class IPackageInformation;

namespace testpackage {

enum ItemId : int32_t {
  kPressure = 1,
  kPressureUnit = 2,
  kDamping = 3,
  kTag = 4,
  kCounter = 5,
  kRunLog = 6,
  kRangeLow = 7,
  kRangeHigh = 8,
  kScaleElement = 9,
  kScaleArray = 10,
  kRangeRecord = 11,
  kReadPressure = 12,
  kWriteTag = 13,
  kReadRange = 14,
  kMainMenu = 15,
  kEditRange = 16,
  kWriteRange = 17,
  kPressureUnitRelation = 18,
  kDampingRefresh = 19,
  kAppendA = 20,           // appends "A"
  kAppendB = 21,           // appends "B"
  kAbortMethod = 22,       // appends "X" and answers BI_ABORT
  kNoteObject = 23,        // appends the name of the object it runs for and ";" ("-;" for none)
  kOnlineMethod = 24,      // access Online; appends "O"
  kInvalidMethod = 25,     // never valid; appends "I" if it ever runs
  kIncrementCounter = 26,  // adds 1 to COUNTER and appends "+"; "!" instead when run as an abort method
  kScaleProgram = 27,
  kLastItemId = 27,
};

// One catalog entry.
struct ItemInfo {
  int32_t id;
  const char* name;
  int32_t kind;  // enumDDObjectKind
};

// The catalog in id order (kLastItemId entries).
const ItemInfo* Catalog();
// The entry of an id, or null.
const ItemInfo* FindItem(int32_t id);

// Values the information object answers.
inline constexpr const char kDeviceName[] = "KvTest Transmitter V01.00";
inline constexpr const char kTagAttributeName[] = "TAG";
// The data-category table: kLastItemId + 1 entries; COUNTER has 1, TAG 2, every other entry 0.
inline constexpr int32_t kDataCategoryCount = kLastItemId + 1;

// In-process factories: the objects the exports hand out (the caller owns them).
IPackageInformation* CreateInformation();
IBRVAttributeCalculation* CreateCalculation();

// The package's objects (information and calculation) alive at this moment.
int32_t LiveObjectCount();

}  // namespace testpackage

// The shared library exports, with C linkage, GetInformation, GetAttributeCalculation and
// GetAttributeCalcDataCategory (the signatures of IPackageInformation.h), and
//   void TestPackageSetReleaseHook(void (*hook)(const char* what, int32_t liveObjects))
// which makes the package call `hook` with "information" or "calculation" and the number of its
// objects still alive whenever one of them is destroyed (null: nobody), so that a test can see
// that they go before the package is unloaded. They are not declared here: the object-model
// library has a function of the same name as one of them.
using TestPackageReleaseHook = void (*)(const char* what, int32_t liveObjects);
using TestPackageSetReleaseHookFunc = void (*)(TestPackageReleaseHook hook);
