// A small deliverable library: two classes, one in a component category.
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/tests/server/TestCounter.h"

namespace {

class TestCounter : public kv::ComObject<TestCounter, ITestCounter, ISupportErrorInfo> {
public:
  int32_t Increment() override { return ++count_; }
  HRESULT Add(int32_t step, int32_t* total) override {
    if (!total) return E_POINTER;
    // Runs before any change, so a refused step leaves both the count and the caller's total as
    // they were. The null check above comes first and leaves no error record.
    if (step < 0)
      return kv::ReportError(E_INVALIDARG, "KvTest.Counter", "step must not be negative", ITestCounter::kIid);
    count_ += step;
    *total = count_;
    return S_OK;
  }
  // S_OK promises callers that failures through ITestCounter come with an error record.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == ITestCounter::kIid ? S_OK : S_FALSE; }

private:
  int32_t count_ = 0;
};

// Both class ids create the same TestCounter; the second has no category.
const kv::ComClassInfo kClasses[] = {
    {CLSID_TestCounter,
     "KvTest.Counter.1",
     "KvTest.Counter",
     "Test counter",
     &kv::CreateComInstance<TestCounter>,
     {CATID_TestCategory}},
    {CLSID_TestOther, "KvTest.Other.1", nullptr, "Test other", &kv::CreateComInstance<TestCounter>, {}},
};

}  // namespace

KV_COM_SERVER(kClasses)
