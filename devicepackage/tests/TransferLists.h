#pragma once
// The package's transfer lists against a scripted device, as the job handler will run them, for
// the end-to-end tests and the benchmark:
// - ScriptDevice gives the fake device a value for every parameter the package reads;
// - Upload reads each variable of the Upload list (the menu `download_variables`) through the
//   engine's asynchronous read, as the upload job starts them one after another;
// - Download runs the Download list's (`upload_variables`) pre-write actions with the menu as their
//   object, writes each entry online with the value the online data set holds, then runs the
//   post-write actions.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDMenu.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/tests/PackageTestEngine.h"

namespace packagetest {

constexpr int32_t kUploadList = 397;    // download_variables: read from the device
constexpr int32_t kDownloadList = 268;  // upload_variables: written to it

// Every value of the scripted device that a test relies on; the other readable parameters get a
// value by their kind.
inline const std::map<int32_t, CDDCommonVariant>& DeviceOverrides() {
  static const std::map<int32_t, CDDCommonVariant> values = {
      {19, CDDCommonVariant(8)},        // phys_target_mode AUTO
      {20, CDDCommonVariant(8)},        // phys_actual_mode AUTO
      {61, CDDCommonVariant(8)},        // trans1_target_mode
      {62, CDDCommonVariant(8)},        // trans1_actual_mode
      {112, CDDCommonVariant(8)},       // func1_target_mode
      {113, CDDCommonVariant(8)},       // func1_actual_mode
      {29, CDDCommonVariant(38)},       // phys_manufacturer_id
      {32, CDDCommonVariant(0L)},       // phys_diagnosis
      {34, CDDCommonVariant(0L)},       // phys_diagnosis_extension
      {35, CDDCommonVariant(0L)},       // phys_diagnosis_extension_sim
      {120, CDDCommonVariant(42.5f)},   // func1_out_value
      {122, CDDCommonVariant(10.0f)},   // func1_pv_upper_range_value
      {123, CDDCommonVariant(0.0f)},    // func1_pv_lower_range_value
      {124, CDDCommonVariant(7)},       // func1_pv_unit
      {126, CDDCommonVariant(100.0f)},  // func1_out_upper_range_value
      {127, CDDCommonVariant(0.0f)},    // func1_out_lower_range_value
      {128, CDDCommonVariant(1342)},    // func1_out_unit: the device's own percent code
      {132, CDDCommonVariant(2.0f)},    // func1_pv_ftime
      {133, CDDCommonVariant(0.5f)},    // func1_alarm_hys
      {134, CDDCommonVariant(90.0f)},   // func1_hi_hi_lim
      {135, CDDCommonVariant(80.0f)},   // func1_hi_lim
      {136, CDDCommonVariant(20.0f)},   // func1_lo_lim
      {137, CDDCommonVariant(10.0f)},   // func1_lo_lo_lim
      {398, CDDCommonVariant(38)},      // __BRV__phys_device_man_id
  };
  return values;
}

// A device value for every variable that a read command carries: the overrides, else by kind (a
// text of the variable's own size, the first enumerator, 1, or an index-like float).
inline std::map<int32_t, CDDCommonVariant> DeviceState() {
  using namespace devicepackage;
  std::map<int32_t, CDDCommonVariant> state = DeviceOverrides();
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      const CatalogEntry* entry = FindCatalogEntry(record.id);
      if (!(entry->classMask & kContained) || state.count(record.id)) continue;
      switch (entry->type) {
        case ddvTASCII: {
          std::string text = "Dev" + std::to_string(record.id);
          state[record.id] = CDDCommonVariant(text.substr(0, static_cast<size_t>(record.size)).c_str());
          break;
        }
        case ddvTEnumerator: {
          bool first = true;
          ForEachEnumerator(
              record, [](const Condition&) { return false; },
              [&](int32_t value, const char*, const char*) {
                if (first) state[record.id] = CDDCommonVariant(static_cast<int>(value));
                first = false;
              });
          break;
        }
        case ddvTBitEnumerator: state[record.id] = CDDCommonVariant(0L); break;
        case ddvTFloat: state[record.id] = CDDCommonVariant(static_cast<float>(record.id) / 4.0f); break;
        case ddvTInt:
        case ddvTUnsigned: state[record.id] = CDDCommonVariant(1); break;
        default: break;  // time stamps keep the engine's value
      }
    }
  }
  return state;
}

// The bit pattern of a value taken as a single-precision float.
inline uint32_t FloatBits(const CDDCommonVariant& value) {
  const float f = value.getFloat();
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The IDs of a list's entries as the engine's menu of the online data set holds them.
template <class Engine>
std::vector<int32_t> ListEntries(Engine& engine, int32_t list) {
  std::unique_ptr<CDDMenu> menu = engine.template Get<CDDMenu>(DD_ACCESS_ONLINE, list, &IProcessingModel::GetMenu);
  std::vector<int32_t> ids;
  for (CDDMenuItem& item : *menu->getMenuItems()) ids.push_back(item.getcDefinition()->getID());
  return ids;
}

// Reads every entry of the Upload list; the results of the asynchronous starts, in order.
template <class Engine>
std::vector<int32_t> Upload(Engine& engine) {
  engine.bridge.endAtOnce = true;
  std::vector<int32_t> results;
  for (int32_t id : ListEntries(engine, kUploadList)) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, DD_ACCESS_ONLINE);
    results.push_back(engine.model->AsyncReadVariable(DD_ACCESS_ONLINE, definition.get()));
  }
  return results;
}

// Writes the Download list between its actions: the actions' results and then each write's.
template <class Engine>
std::vector<int32_t> Download(Engine& engine) {
  std::unique_ptr<CDDMenu> menu =
      engine.template Get<CDDMenu>(DD_ACCESS_ONLINE, kDownloadList, &IProcessingModel::GetMenu);
  std::vector<int32_t> results;
  results.push_back(engine.model->ExecuteActions(DD_ACCESS_ONLINE, menu->getPreWriteActions(), menu.get()));
  for (CDDMenuItem& item : *menu->getMenuItems()) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(item.getcDefinition()->getID(), DD_ACCESS_ONLINE);
    std::unique_ptr<CDDVariable> held = engine.Stored(DD_ACCESS_ONLINE, *definition);
    const CDDCommonVariant value(*held->getValue());
    results.push_back(engine.model->WriteVariableValue(DD_ACCESS_ONLINE, definition.get(), value));
  }
  results.push_back(engine.model->ExecuteActions(DD_ACCESS_ONLINE, menu->getPostWriteActions(), menu.get()));
  return results;
}

}  // namespace packagetest
