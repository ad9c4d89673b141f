#pragma once
// The engine's own items, present in every device: the reserved "__BRV__" variables that hold the
// DTM's state around the device, the "_BRVGSD_" variables that carry values of the device's GSD
// file, the communication menu and the method that refreshes the online data set.
//
// Each item has a system number n (1 to 39, not every number used); its definition has the
// identifier -n. All items are rows of one table, which StandardAttributeCalculation walks to
// create them and to fill their attributes.

#include <cstdint>
#include <span>

class CDDObject;
class CStrPP;
class StandardAttributeCalculation;

// Tables indexed by system number have this many entries (entry 0 is never used).
constexpr int32_t kSystemItemTableSize = 40;

// System numbers that other parts of the engine name.
enum enumSystemItemNumber : int32_t {
  sysDynAvailability = 1,
  sysStaticAvailability = 2,
  sysBusAddress = 3,
  sysCommunicationMenu = 4,
  sysProgressValue = 5,
  sysProgressTitle = 6,
  sysProgressSubtitle = 7,
  sysDTMOnlineState = 8,
  sysRefreshOnConnect = 9,
  sysFDTDTMState = 20,
  sysDataSetLockState = 21,
  sysStorageState = 32,
  sysDataSetState = 33,
  sysMethodRefreshDataSet = 39,
};

// The attribute routine of a system item: fills the attributes of `object` (an item object of the
// item) and returns it. Called by the standard calculation through its table of routines.
using SystemAttributeRoutine = CDDObject* (*)(StandardAttributeCalculation& calculation, int32_t access,
                                              CDDObject* object);

// "Not set" for the numeric attributes of a row: the type keeps what its kind gives it.
constexpr int32_t kSystemKeep = INT32_MIN;

// A text of a row: a string-table entry (stringId > 0), a literal, or nothing (both empty).
struct SystemText {
  int32_t stringId = 0;
  const char* literal = nullptr;
  bool IsSet() const { return stringId > 0 || literal != nullptr; }
};

struct SystemEnumerator {
  int32_t value;
  SystemText description;
};

// One system item. The fields after `kind` describe a variable; menu and method rows carry their
// own routine instead.
struct SystemItem {
  int32_t number = 0;
  const char* name = nullptr;
  int32_t kind = 0;  // enumDDObjectKind: variable 0, menu 2, method 4

  // ---- variables ----
  int32_t type = 0;  // enumDDVariableType
  int32_t size = kSystemKeep;
  int32_t maxEnumIndex = kSystemKeep;
  SystemText label;
  SystemText help;
  // The default value: none, an integer, or a text.
  enum class Default { None, Integer, Text } defaultKind = Default::None;
  int32_t defaultInteger = 0;
  const char* defaultText = nullptr;
  // Display and edit format (both the same), or none.
  const char* format = nullptr;
  // Scaling factor 1.0 is stored explicitly.
  bool unitScaling = false;
  // kSystemKeep: ranges untouched; -1: no ranges; 0: one range rangeMin .. rangeMax.
  int32_t maxRangeNo = kSystemKeep;
  int32_t rangeMin = 0;
  int32_t rangeMax = 0;
  std::span<const SystemEnumerator> enumerators;
  // Write handling only while the calculation's availability read-only flag is clear.
  bool writeUnlessAvailabilityReadOnly = false;

  // ---- menu and method: their routine; null for variables (the shared variable routine) ----
  SystemAttributeRoutine routine = nullptr;
};

// Every system item, in the order in which the standard calculation creates them: the variables
// 9, 8, 1, 2, 3, 5, 6, 7, 13 to 38, then the menu 4 and the method 39.
std::span<const SystemItem> GetSystemItems();

// The row of a system number, or null when the number names no item (0, 10 to 12, beyond 39,
// negative numbers).
const SystemItem* FindSystemItem(int32_t number);

// The attribute routine of a row: the row's own, or the shared routine of system variables.
SystemAttributeRoutine GetSystemAttributeRoutine(const SystemItem& item);

// A row text as stored in an item: the string-table text (multilingual, unfiltered) or the literal.
CStrPP SystemTextValue(const SystemText& text);

// The smallest size in bytes (1 to 4) whose signed range holds every enumerator value and the
// integer default of an Enumerator row.
int32_t SystemEnumeratorSizeNeeded(const SystemItem& item);
