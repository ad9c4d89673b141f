/*
 * Tests the ComCalls helpers, which call interface getters and hand failures to a policy class.
 * One policy throws a test exception holding the code, so RaisedBy can report what was raised; the
 * other lets failures pass. Gauge is the object called, and its result field decides what its
 * getters return.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComCalls.h"
#include "platform/registry/Registry.h"

namespace {

struct IGauge : IUnknown {
  KV_INTERFACE_ID("{C0CA1150-0000-4000-8000-0000000000C1}");
  virtual HRESULT get_Reading(int32_t channel, int32_t* value) = 0;
  virtual HRESULT get_Next(IGauge** next) = 0;

protected:
  ~IGauge() = default;
};

class Gauge final : public kv::ComObject<Gauge, IGauge> {
public:
  HRESULT result = S_OK;
  kv::ComPtr<IGauge> next;
  // Stores the value even when result is a failure; the lenient test relies on this to see what a
  // failed getter left behind.
  HRESULT get_Reading(int32_t channel, int32_t* value) override {
    *value = channel * 10;
    return result;
  }
  HRESULT get_Next(IGauge** out) override {
    *out = kv::ComPtr<IGauge>(next).Detach();
    return result;
  }
};

struct Raised {
  HRESULT hr;
};
struct Throwing {
  static void Raise(HRESULT hr) { throw Raised{hr}; }
  static void RaiseMissing() { throw Raised{E_POINTER}; }
};
using Calls = kv::ComCalls<Throwing>;
using Lenient = kv::ComCalls<kv::IgnoreFailures>;

// S_OK means that nothing was thrown.
HRESULT RaisedBy(auto&& call) {
  try {
    call();
  } catch (const Raised& r) {
    return r.hr;
  }
  return S_OK;
}

TEST(ComCalls, ReadsGettersAndRaisesFailuresThroughThePolicy) {
  kv::ComPtr<Gauge> gauge = kv::MakeCom<Gauge>();
  gauge->next = kv::MakeCom<Gauge>();
  EXPECT_EQ(Calls::Val<int32_t>(gauge, &IGauge::get_Reading, 4), 40);
  EXPECT_EQ(Calls::Get<IGauge>(gauge, &IGauge::get_Next), gauge->next);
  // S_FALSE is a success code, so it comes back without being raised.
  EXPECT_EQ(Calls::Check(S_FALSE), S_FALSE);

  gauge->result = E_ACCESSDENIED;
  EXPECT_EQ(RaisedBy([&] { Calls::Val<int32_t>(gauge, &IGauge::get_Reading, 1); }), E_ACCESSDENIED);
  EXPECT_EQ(RaisedBy([&] { Calls::Get<IGauge>(gauge.Get(), &IGauge::get_Next); }), E_ACCESSDENIED);
  EXPECT_EQ(RaisedBy([] { Calls::Val<int32_t>(static_cast<IGauge*>(nullptr), &IGauge::get_Reading, 1); }), E_POINTER);
  EXPECT_EQ(RaisedBy([] { Calls::NotNull(kv::ComPtr<IGauge>()); }), E_POINTER);
}

TEST(ComCalls, LenientPolicyGivesEmptyResultsInsteadOfRaising) {
  EXPECT_EQ(Lenient::Val<int32_t>(static_cast<IGauge*>(nullptr), &IGauge::get_Reading, 1), 0);
  EXPECT_EQ(Lenient::Get<IGauge>(static_cast<IGauge*>(nullptr), &IGauge::get_Next), nullptr);
  kv::ComPtr<Gauge> gauge = kv::MakeCom<Gauge>();
  gauge->result = E_FAIL;
  // A failed call passes, and leaves a trace (echoed: the registry names no trace viewer).
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  // The earlier setting is put back below, so that other tests are not affected.
  const bool echo = kv::IgnoredFailureEcho();
  kv::SetIgnoredFailureEcho(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Lenient::Check(E_FAIL), E_FAIL);
  EXPECT_EQ(Lenient::Val<int32_t>(gauge, &IGauge::get_Reading, 2), 20);  // what the getter left
  const std::string traced = ::testing::internal::GetCapturedStderr();
  kv::SetIgnoredFailureEcho(echo);
  const std::string line = "a call whose failure the client lets pass failed: 0x80004005\n";
  EXPECT_NE(traced.find(line), std::string::npos) << traced;
  // Searching on from just past the first match demands a second trace: Check and Val each leave
  // one.
  EXPECT_NE(traced.find(line, traced.find(line) + 1), std::string::npos) << traced;
}

}  // namespace
