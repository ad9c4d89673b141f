#pragma once
// What the job handler asks of the DTM's communication wrapper, as one small face: the DTM online
// state, the connection-check state, whether an SDK client holds exclusive communication, the
// depth of the wrapper's synchronous waits, and the lock against connecting on demand.
// WrapperJobFace serves it from CDDCommWrapper.

#include <cstdint>

#include "platform/com/ComBase.h"

struct IDDContext;

namespace kv::fdtbusiness {

class CDDCommWrapper;

class IJobCommunication {
public:
  virtual ~IJobCommunication() = default;
  // The value of __BRV__DTMOnlineState in the online data set.
  virtual int32_t DTMOnlineState() = 0;
  virtual int32_t ConnectionCheckState() = 0;
  virtual bool IsExclusiveCommunication() = 0;
  virtual int32_t CommunicationLoopDepth() = 0;
  virtual void SetConnectionLocked(bool locked) = 0;
};

// The value of __BRV__DTMOnlineState in the context's online data set (0 when it cannot be read).
int32_t ReadDtmOnlineState(IDDContext* context);

// The face served by the DTM's communication wrapper.
class WrapperJobFace final : public IJobCommunication {
public:
  explicit WrapperJobFace(CDDCommWrapper* wrapper);
  ~WrapperJobFace() override;
  int32_t DTMOnlineState() override;
  int32_t ConnectionCheckState() override;
  bool IsExclusiveCommunication() override;
  int32_t CommunicationLoopDepth() override;
  void SetConnectionLocked(bool locked) override;

private:
  ComPtr<CDDCommWrapper> wrapper_;
};

}  // namespace kv::fdtbusiness
