// The package's seven methods: their records and bodies. A body holds the statements between the
// frame's start and end (RunMethodBody); it names every variable and command through the item's
// definition, by the item IDs below.

#include <array>
#include <cstdint>
#include <iterator>

#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "devicepackage/runtime/ItemRecords.h"
#include "devicepackage/runtime/MethodFrame.h"

namespace devicepackage {
namespace {

// The items the bodies name.
enum Item : int32_t {
  phys_target_mode = 19,
  phys_actual_mode = 20,
  phys_diagnosis = 32,
  phys_factory_reset = 38,
  phys_factory_reset_local = 39,
  trans1_target_mode = 61,
  trans1_actual_mode = 62,
  func1_target_mode = 112,
  func1_actual_mode = 113,
  func1_hi_hi_lim = 134,
  func1_lo_lo_lim = 137,
  current_device_mode_phys = 269,
  current_device_mode_trans = 270,
  current_device_mode_func = 271,
  meth_set_device_back_to_old_mode = 273,
  write_phys_target_mode = 283,
  read_phys_mode = 284,
  read_phys_diagnosis = 291,
  Header_diagnosis = 292,
  write_phys_factory_reset = 299,
  write_trans1_target_mode = 315,
  read_trans1_mode = 316,
  write_func1_target_mode = 361,
  read_func1_mode = 362,
  read_func1_hi_hi_lim = 375,
  write_func1_hi_hi_lim = 376,
  read_func1_lo_lo_lim = 381,
  write_func1_lo_lo_lim = 382,
  kept_func1_hi_hi_lim = 421,
  kept_func1_lo_lo_lim = 422,
};

// Block modes.
constexpr int32_t kOutOfService = 128;
constexpr int32_t kManual = 16;
constexpr int32_t kAutoMode = 8;

// The diagnosis extension's "SIMULATE ACTIVE" bit.
constexpr uint32_t kSimulateActive = 0x10000000u;
// Output unit codes: the device's own percent code and the one the description offers for it.
constexpr int32_t kDevicePercent = 1342;
constexpr int32_t kPercent = 57;
// The alarm limits that switch the device's limit alarms off while the hysteresis is written
// (the floats nearest to +-3.4E38, not the largest float).
constexpr float kLimitOff = 3.4E38f;

// Post-read action of phys_diagnosis_extension_sim: the extension word becomes the simulation
// jumper flag, every other bit dropped.
void MethodBody_sim_active_check(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  const uint32_t word = static_cast<uint32_t>(library.Lgetval());
  library.Lsetval(static_cast<int32_t>(word & kSimulateActive));
}

// Post-edit action of phys_factory_reset_local: a chosen reset goes to the device at once, and
// the selector returns to "(Choose a Reset)".
void MethodBody_qx_trigger_reset(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  const int32_t choice = library.LongValue(run.Name(phys_factory_reset_local));
  if (choice != 0) {
    library.AssignLong(run.Name(phys_factory_reset), choice);
    run.WriteCommand(write_phys_factory_reset);
    library.AssignLong(run.Name(phys_factory_reset_local), 0);
  }
}

// Pre-write and post-read action of func1_out_unit: the device's percent code becomes the
// description's.
void MethodBody_METH_ADJUST_INDEX(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  const int32_t value = library.Igetval();
  if (value == kDevicePercent) {
    library.Isetval(kPercent);
    library.SaveValues();
  }
}

// What the write actions change in the device for a while, in the order in which it is put back:
// the alarm limits while the blocks are still out of service, then the blocks (the function block
// passes through MAN).
constexpr OwedItemRecord kHiHiLimit{{kept_func1_hi_hi_lim, func1_hi_hi_lim}, write_func1_hi_hi_lim};
constexpr OwedItemRecord kLoLoLimit{{kept_func1_lo_lo_lim, func1_lo_lo_lim}, write_func1_lo_lo_lim};
constexpr OwedItemRecord kPhysMode{{current_device_mode_phys, phys_target_mode}, write_phys_target_mode};
constexpr OwedItemRecord kTransMode{{current_device_mode_trans, trans1_target_mode}, write_trans1_target_mode};
constexpr OwedItemRecord kFuncMode{{current_device_mode_func, func1_target_mode}, write_func1_target_mode, kManual};
constexpr OwedItemRecord kOwedItems[] = {kHiHiLimit, kLoLoLimit, kPhysMode, kTransMode, kFuncMode};

constexpr auto kOwedPairs = [] {
  std::array<PackageOwedItem, std::size(kOwedItems)> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = kOwedItems[i].owed;
  return pairs;
}();

// One alarm limit switched off for the hysteresis write, and the command that reads it.
struct LimitOff {
  const OwedItemRecord& limit;
  int32_t read;
  float off;
};
constexpr LimitOff kLimitsOff[] = {{kHiHiLimit, read_func1_hi_hi_lim, kLimitOff},
                                   {kLoLoLimit, read_func1_lo_lo_lim, -kLimitOff}};

// Switches one alarm limit off in the device; false when a command failed. The device is owed the
// limit it held from before the write goes out until a write of the limit reaches it (the
// download's own, or the put-back of meth_set_device_back_to_old_mode); a limit still owed from an
// earlier download keeps what it is owed, not the switched-off value the device holds now. The data
// set gives the limit back the value it held (the one a download writes later), also after a
// failure, and the limit stays marked to be written, also when the run stops: the device holds or
// may hold the switched-off one.
bool SwitchLimitOff(MethodRun& run, const LimitOff& preset) {
  IBRVBuiltinLibrary& library = run.Library();
  const CStrPP name = run.Name(preset.limit.owed.device);
  const float kept = static_cast<float>(library.FloatValueAlt(name));
  std::optional<CDDCommonVariant> owed = run.Owed(preset.limit);
  if (!owed) {
    owed = run.ReadFromDevice(preset.read, preset.limit.owed.device);
    library.AssignFloatAlt(name, kept);
    if (!owed) return false;
  }
  // A limit the device cannot be given back (NaN) is not switched off.
  const bool written = run.WriteForAWhile(preset.limit, *owed, CDDCommonVariant(preset.off));
  library.AssignFloatAlt(name, kept);
  if (!written) return false;
  run.MarkToBeWritten(preset.limit.owed.device);
  return !library.GetStopFlag();
}

// Pre-write action of func1_alarm_hys: the device's alarm limits are switched off before the
// hysteresis is written (SwitchLimitOff). After a failed command no further limit is switched off;
// what the device may hold then stays owed and is put back by the download's post-write actions or
// first on the next connection.
void MethodBody_method_preset_alarm(MethodRun& run) {
  for (const LimitOff& preset : kLimitsOff) {
    if (SwitchLimitOff(run, preset)) continue;
    if (run.StopRequested()) run.Stop();
    return;
  }
}

// One block: its mode as owed, and where the device reports its actual mode.
struct BlockMode {
  const OwedItemRecord& mode;
  int32_t actual;
};
constexpr BlockMode kBlockModes[] = {
    {kPhysMode, phys_actual_mode}, {kTransMode, trans1_actual_mode}, {kFuncMode, func1_actual_mode}};

// Keeps the three blocks' modes and takes every block not yet out of service out of it. Each
// block's mode is owed to the device (kept with the DTM's data) from just before its out-of-service
// write until a write of its mode reaches the device; a block still owed its mode from a download
// that could not put it back keeps that mode, not the out-of-service mode the device may have been
// left in.
void MethodBody_meth_set_device_in_OOS(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  run.ReadCommand(read_phys_mode);
  run.ReadCommand(read_trans1_mode);
  run.ReadCommand(read_func1_mode);
  int32_t actual[std::size(kBlockModes)];
  CDDCommonVariant kept[std::size(kBlockModes)];
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i) {
    actual[i] = library.IntValueAlt(run.Name(kBlockModes[i].actual));
    kept[i] = run.Owed(kBlockModes[i].mode).value_or(CDDCommonVariant(static_cast<long>(actual[i])));
  }
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i)
    library.AssignIntAlt(run.Name(kBlockModes[i].mode.owed.kept), static_cast<int32_t>(kept[i].getLong()));
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i) {
    const OwedItemRecord& mode = kBlockModes[i].mode;
    if (actual[i] == kOutOfService) {
      run.Owe(mode, kept[i]);
    } else {
      run.WriteForAWhile(mode, kept[i], CDDCommonVariant(static_cast<long>(kOutOfService)));
      run.CheckStop();
    }
  }
}

// Writes back everything the device is owed (kOwedItems, in order): the package's put-back method
// (GetPutBackMethod). A write the device takes settles its item, so a run that stops at a failed
// write leaves owed exactly what it did not put back. A limit still owed after its put-back leaves
// every block out of service, in an abort run too, where the plant sees that the device does not
// measure, rather than measuring with an alarm switched off. In an abort run a failed write of a
// block's mode goes on to the next block, which stays owed. An item owed nothing is not written.
void MethodBody_meth_set_device_back_to_old_mode(MethodRun& run) {
  for (const LimitOff& preset : kLimitsOff) run.PutBack(preset.limit);
  for (const LimitOff& preset : kLimitsOff)
    if (run.Owed(preset.limit)) return;
  for (const BlockMode& block : kBlockModes) run.PutBack(block.mode);
}

// Post-read action of func1_out_value: one bit per block that needs attention (1 a physical block
// diagnosis, 2 a transducer block, 4 a function block not in AUTO).
void MethodBody_calculate_Header_LED(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  run.ReadCommand(read_phys_diagnosis);
  const int32_t diagnosis = library.LongValueAlt(run.Name(phys_diagnosis));
  run.ReadCommand(read_trans1_mode);
  const int32_t trans = library.IntValueAlt(run.Name(trans1_actual_mode));
  run.ReadCommand(read_func1_mode);
  const int32_t func = library.IntValueAlt(run.Name(func1_actual_mode));
  int32_t summary = diagnosis != 0 ? 1 : 0;
  if (trans != kAutoMode) summary += 2;
  if (func != kAutoMode) summary += 4;
  library.AssignIntAlt(run.Name(Header_diagnosis), summary);
}

constexpr MethodRecord kMethods[] = {
    {36, i_ddmCContained, &MethodBody_sim_active_check},
    {40, i_ddmCContained, &MethodBody_qx_trigger_reset},
    {129, i_ddmCContained, &MethodBody_METH_ADJUST_INDEX, false},  // saves only what it changed
    {267, i_ddmCInput, &MethodBody_method_preset_alarm},
    {272, i_ddmCContained, &MethodBody_meth_set_device_in_OOS},
    {meth_set_device_back_to_old_mode, i_ddmCContained, &MethodBody_meth_set_device_back_to_old_mode},
    {293, i_ddmCContained, &MethodBody_calculate_Header_LED},
};

}  // namespace

std::span<const MethodRecord> MethodRecords() { return kMethods; }
std::span<const OwedItemRecord> OwedItemRecords() { return kOwedItems; }
std::span<const PackageOwedItem> OwedItems() { return kOwedPairs; }
int32_t PutBackMethod() { return meth_set_device_back_to_old_mode; }

}  // namespace devicepackage
