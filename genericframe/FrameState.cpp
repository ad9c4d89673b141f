/*
 * Keeps the frame's connection status and write permission and tells the sink about them. Statuses
 * are stored until OnBuilt, which replays a changed one and then opens the direct path. Observed
 * values and lock requests feed the flags behind IsGuiWritable, and the sink hears of write
 * permission when the combined result flips.
 */
#include "genericframe/FrameState.h"

#include "platform/variant/Variant.h"

namespace kv::gframe {

FramePanelSink::~FramePanelSink() = default;

void FrameState::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  busId_ = busId;
  // Only a changed state is marked for replay. The initial state is 2, so a first status of 2
  // before the build is stored but not replayed.
  if (state != connectionState_) {
    connectionState_ = state;
    pendingStatusChange_ = true;
  }
  if (built_) {
    sink_.OnConnectionStatusChange(busId_, connectionState_);
  } else {
    sink_.StoreConnectionStatus(busId_, connectionState_);
  }
}

void FrameState::OnBuilt() {
  // Cleared before the call: a status arriving during the replay is passed on by itself.
  while (pendingStatusChange_) {
    pendingStatusChange_ = false;
    sink_.OnConnectionStatusChange(busId_, connectionState_);
  }
  built_ = true;
}

int32_t FrameState::ObserverNotify(int32_t callbackId, const Variant& value) {
  Variant copy(value);
  if (callbackId == kDisabledFunctionsCallback) {
    const HRESULT hr = copy.ChangeType(VT_BSTR);
    if (SUCCEEDED(hr)) sink_.SetDisabledFunctionIds(copy.Bstr());
    return hr;
  }
  const HRESULT hr = copy.ChangeType(VT_I4);
  if (FAILED(hr)) return hr;
  // Compared again below: user level 3 to 2 sends nothing, 3 to 0 sends SetGuiWritable(false).
  const bool before = IsGuiWritable();
  if (callbackId == kUserLevelCallback)
    userLevel_ = copy.I4();
  else if (callbackId == kDataSetLockCallback)
    dataSetUnlocked_ = copy.I4() == 0;
  if (IsGuiWritable() != before) sink_.SetGuiWritable(IsGuiWritable());
  return hr;
}

void FrameState::Lock(bool lock) {
  // Without lock-all the request is passed on with false and write permission stays as it was.
  if (!lockGuiAll_) {
    if (lock)
      sink_.LockGUI(false);
    else
      sink_.UnlockGUI(false);
    return;
  }
  const bool before = IsGuiWritable();
  guiUnlocked_ = !lock;
  if (lock)
    sink_.LockGUI(true);
  else
    sink_.UnlockGUI(true);
  if (IsGuiWritable() != before) sink_.SetGuiWritable(IsGuiWritable());
}

void FrameState::LockGUI() { Lock(true); }
void FrameState::UnlockGUI() { Lock(false); }

}  // namespace kv::gframe
