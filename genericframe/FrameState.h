#pragma once
// The frame control's own state, apart from its widgets: the connection status held until the
// one-time build and replayed once after it, the write permission derived from the observed user
// level, data-set lock and lock requests, and the routing of the three reserved variables.

#include <cstdint>
#include <string>

class Variant;

namespace kv::gframe {

// Callback ids of the reserved variables the frame observes.
inline constexpr int32_t kUserLevelCallback = 0;
inline constexpr int32_t kDataSetLockCallback = 1;
inline constexpr int32_t kDisabledFunctionsCallback = 2;
inline constexpr const char* kUserLevelVariable = "__BRV__FDTUserLevel";
inline constexpr const char* kDataSetLockVariable = "__BRV__DATASETLOCKSTATE";
inline constexpr const char* kDisabledFunctionsVariable = "__BRV__DISABLEDFUNCTIONIDS";

// What the frame passes on to its panel manager.
class FramePanelSink {
public:
  virtual ~FramePanelSink();
  virtual void OnConnectionStatusChange(const std::string& busId, int32_t state) = 0;
  virtual void StoreConnectionStatus(const std::string& busId, int32_t state) = 0;
  virtual void SetGuiWritable(bool writable) = 0;
  virtual void SetDisabledFunctionIds(const std::string& ids) = 0;
  virtual void LockGUI(bool wholeFrame) = 0;
  virtual void UnlockGUI(bool wholeFrame) = 0;
};

class FrameState {
public:
  explicit FrameState(FramePanelSink& sink) : sink_(sink) {}

  // A status before the build is stored; after it, passed on at once.
  void OnConnectionStatusChange(const std::string& busId, int32_t state);
  // The build succeeded: a held status is replayed once, and the frame counts as built.
  void OnBuilt();
  // A reserved variable's value; the conversion's failure is answered and changes nothing.
  int32_t ObserverNotify(int32_t callbackId, const Variant& value);
  void SetLockGuiAll(bool all) { lockGuiAll_ = all; }
  void LockGUI();
  void UnlockGUI();

  bool IsGuiWritable() const { return dataSetUnlocked_ && userLevel_ != 0 && guiUnlocked_; }
  bool Built() const { return built_; }
  bool PendingStatusChange() const { return pendingStatusChange_; }
  const std::string& BusId() const { return busId_; }
  int32_t ConnectionState() const { return connectionState_; }
  bool LockGuiAll() const { return lockGuiAll_; }

private:
  void Lock(bool lock);

  FramePanelSink& sink_;
  bool built_ = false;
  int32_t userLevel_ = 3;
  bool dataSetUnlocked_ = true;
  bool guiUnlocked_ = true;
  std::string busId_;
  int32_t connectionState_ = 2;
  bool pendingStatusChange_ = false;
  bool lockGuiAll_ = false;
};

}  // namespace kv::gframe
