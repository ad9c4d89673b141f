// The package's seven methods: their records and bodies. A body holds the statements between the
// frame's start and end (RunMethodBody); it names every variable and command through the item's
// definition, by the item IDs below.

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
  write_phys_target_mode = 283,
  read_phys_mode = 284,
  read_phys_diagnosis = 291,
  Header_diagnosis = 292,
  write_phys_factory_reset = 299,
  write_trans1_target_mode = 315,
  read_trans1_mode = 316,
  write_func1_target_mode = 361,
  read_func1_mode = 362,
  write_func1_hi_hi_lim = 376,
  write_func1_lo_lo_lim = 382,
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

// Writes `preset` to the device as the limit, then gives the data set the kept limit back. The
// kept value returns also when the write failed, so that the preset never stays in the data set
// to be written later as a real limit. Whether the write failed; a failed write may still have
// reached the device, so the limit stays marked to be written.
bool PresetFailed(MethodRun& run, int32_t limit, int32_t write, float preset) {
  IBRVBuiltinLibrary& library = run.Library();
  const float kept = static_cast<float>(library.FloatValueAlt(run.Name(limit)));
  const bool failedBefore = library.GetStopFlag();
  library.AssignFloatAlt(run.Name(limit), preset);
  library.WriteCommand(run.Name(write));
  const bool failed = failedBefore || library.GetStopFlag();
  library.AssignFloatAlt(run.Name(limit), kept);
  if (failed) run.MarkToBeWritten(limit);
  return failed;
}

// Pre-write action of func1_alarm_hys: the device's alarm limits are switched off before the
// hysteresis is written. When the lower limit cannot be switched off, the upper one, already off
// in the device, is written back at once instead of being left off; both stay marked to be written,
// as the outcome of the failed writes is not known.
void MethodBody_method_preset_alarm(MethodRun& run) {
  if (PresetFailed(run, func1_hi_hi_lim, write_func1_hi_hi_lim, kLimitOff) && run.StopRequested()) run.Stop();
  if (PresetFailed(run, func1_lo_lo_lim, write_func1_lo_lo_lim, -kLimitOff) && run.StopRequested()) {
    run.Library().WriteCommand(run.Name(write_func1_hi_hi_lim));
    run.MarkToBeWritten(func1_hi_hi_lim);
    run.Stop();
  }
}

void WriteTargetMode(MethodRun& run, int32_t target, int32_t write, int32_t mode) {
  run.Library().AssignIntAlt(run.Name(target), mode);
  run.WriteCommand(write);
}

// One block's mode items, in the order the blocks are taken out of service and put back.
struct BlockModeItems {
  int32_t kept;  // the mode to put back, marked to be written while it is owed to the device
  int32_t target;
  int32_t write;
  int32_t actual;
};
constexpr BlockModeItems kBlockModes[] = {
    {current_device_mode_phys, phys_target_mode, write_phys_target_mode, phys_actual_mode},
    {current_device_mode_trans, trans1_target_mode, write_trans1_target_mode, trans1_actual_mode},
    {current_device_mode_func, func1_target_mode, write_func1_target_mode, func1_actual_mode},
};
constexpr std::size_t kFunctionBlock = 2;

// Keeps the three blocks' modes and takes every block not yet out of service out of it. Each
// block's mode to put back is owed to the device (kept with the DTM's data) from just before its
// out-of-service write until meth_set_device_back_to_old_mode has put it back; a block still owed
// its mode from a download that could not put it back keeps that mode, not the out-of-service
// mode the device may have been left in.
void MethodBody_meth_set_device_in_OOS(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  run.ReadCommand(read_phys_mode);
  run.ReadCommand(read_trans1_mode);
  run.ReadCommand(read_func1_mode);
  int32_t actual[std::size(kBlockModes)];
  int32_t kept[std::size(kBlockModes)];
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i)
    actual[i] = library.IntValueAlt(run.Name(kBlockModes[i].actual));
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i) {
    kept[i] = run.Owed(kBlockModes[i].kept).value_or(actual[i]);
    library.AssignIntAlt(run.Name(kBlockModes[i].kept), kept[i]);
  }
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i) {
    const BlockModeItems& block = kBlockModes[i];
    run.Owe(block.kept, kept[i]);
    if (actual[i] != kOutOfService) WriteTargetMode(run, block.target, block.write, kOutOfService);
  }
}

// Writes the owed mode back as target mode to every block that is owed one; the function block
// passes through MAN. A block is settled once its mode is back, so a run that stops leaves owed
// exactly the blocks it did not put back. A block owed nothing is not written.
void MethodBody_meth_set_device_back_to_old_mode(MethodRun& run) {
  IBRVBuiltinLibrary& library = run.Library();
  for (std::size_t i = 0; i < std::size(kBlockModes); ++i) {
    const BlockModeItems& block = kBlockModes[i];
    const std::optional<int32_t> owed = run.Owed(block.kept);
    if (!owed) continue;
    if (i == kFunctionBlock) WriteTargetMode(run, block.target, block.write, kManual);
    WriteTargetMode(run, block.target, block.write, *owed);
    // In an abort run a failed write goes on to the next block; its block stays owed.
    if (!library.GetStopFlag()) run.Settle(block.kept);
  }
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
    {273, i_ddmCContained, &MethodBody_meth_set_device_back_to_old_mode},
    {293, i_ddmCContained, &MethodBody_calculate_Header_LED},
};

}  // namespace

std::span<const MethodRecord> MethodRecords() { return kMethods; }

}  // namespace devicepackage
