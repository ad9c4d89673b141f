/*
 * Exercises the COM layer: object identity and reference counts, ComPtr ownership, GUID text, the
 * per-thread error record and the HRESULT type. The object tests share Sample, which accepts,
 * refuses and forwards interface requests, so one object shows each outcome. Sample reports its
 * destruction through a caller's bool, and the count is read between steps, so a lost or surplus
 * reference shows up near the step that caused it. Rules about which conversions HRESULT allows
 * are static_asserts and break the build instead of a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/com/ErrorInfo.h"

using kv::ComPtr;

namespace {

struct IAlpha : IUnknown {
  static constexpr GUID kIid = kv::MakeGuid("{A1000000-0000-0000-0000-000000000001}");
  virtual int Alpha() = 0;
};
struct IBeta : IUnknown {
  static constexpr GUID kIid = kv::MakeGuid("{A1000000-0000-0000-0000-000000000002}");
  virtual int Beta() = 0;
};
struct IGamma : IUnknown {
  static constexpr GUID kIid = kv::MakeGuid("{A1000000-0000-0000-0000-000000000003}");
};
// Not among Sample's bases, so a request for it can succeed only through Sample's
// OnQueryInterface.
struct IForwarded : IUnknown {
  static constexpr GUID kIid = kv::MakeGuid("{A1000000-0000-0000-0000-000000000004}");
  virtual int Inner() = 0;
};

// A complete object with its own reference count: references gained by forwarding are counted here
// and not on the Sample that owns it.
class InnerObject : public kv::ComObject<InnerObject, IForwarded> {
public:
  int Inner() override { return 42; }
};

// Answers IAlpha and IBeta from the list, refuses IGamma although it derives
// from it, and forwards IForwarded to an inner object.
class Sample : public kv::ComObject<Sample, IAlpha, IBeta, IGamma> {
public:
  // The flag is borrowed and must outlive the object. Creating the inner object here is why one
  // Sample raises the module's object count by two.
  explicit Sample(bool* destroyed = nullptr) : destroyed_(destroyed), inner_(kv::MakeCom<InnerObject>()) {}
  ~Sample() override {
    if (destroyed_) *destroyed_ = true;
  }
  int Alpha() override { return 1; }
  int Beta() override { return 2; }

protected:
  // Consulted ahead of the interface list, which is how IGamma can be refused although it is
  // listed. A success or failure from here is the final answer; S_FALSE means undecided and lets
  // the list decide.
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IGamma::kIid) return E_NOINTERFACE;
    if (iid == IForwarded::kIid) return inner_->QueryInterface(iid, ppv);
    return S_FALSE;
  }

private:
  bool* destroyed_;
  ComPtr<InnerObject> inner_;
};

// Reads the count without a getter: with two references, AddRef makes three and Release returns
// two. The object must already be held by someone, since at zero this Release would destroy it.
template <class T>
uint32_t Count(T* p) {
  p->AddRef();
  return p->Release();
}

}  // namespace

TEST(ComObject, QueryInterfaceAnswersRefusesAndForwards) {
  bool destroyed = false;
  // Only the difference from this baseline is checked, so objects still alive elsewhere in the
  // process do not disturb the test.
  const int32_t before = kv::ModuleObjectCount();
  {
    // A new object starts with no references; the ComPtr adds the first, hence the count of 1
    // below.
    ComPtr<Sample> s(new Sample(&destroyed));
    EXPECT_EQ(before + 2, kv::ModuleObjectCount());  // Sample and its inner object
    EXPECT_EQ(1u, s->RefCount());

    struct Case {
      const char* what;
      GUID iid;
      HRESULT hr;
      uint32_t countAfter;  // the sample's count while the answer is held
    } cases[] = {
        {"listed", IAlpha::kIid, S_OK, 2},
        {"second listed", IBeta::kIid, S_OK, 2},
        {"IUnknown", IUnknown::kIid, S_OK, 2},
        {"refused by the class", IGamma::kIid, E_NOINTERFACE, 1},
        {"unknown", kv::MakeGuid("{A1000000-0000-0000-0000-0000000000FF}"), E_NOINTERFACE, 1},
        {"forwarded", IForwarded::kIid, S_OK, 1},
    };
    for (const Case& c : cases) {
      // A non-null start value, so the null check for refusals proves that QueryInterface cleared
      // the pointer itself.
      void* p = reinterpret_cast<void*>(1);
      EXPECT_EQ(c.hr, s->GetUnknown()->QueryInterface(c.iid, &p)) << c.what;
      // The forwarded case stays at 1 because the reference it hands out belongs to the inner
      // object.
      EXPECT_EQ(c.countAfter, s->RefCount()) << c.what;
      if (SUCCEEDED(c.hr)) {
        ASSERT_NE(nullptr, p) << c.what;
        // Gives back the reference that a successful query added; without it the count of 1
        // expected at the end of each round would drift upwards.
        static_cast<IUnknown*>(p)->Release();
      } else {
        EXPECT_EQ(nullptr, p) << c.what;
      }
      EXPECT_EQ(1u, s->RefCount()) << c.what;
    }
    EXPECT_EQ(E_POINTER, s->GetUnknown()->QueryInterface(IAlpha::kIid, nullptr));

    // Every interface gives the same IUnknown: object identity.
    ComPtr<IAlpha> a = s.As<IAlpha>();
    ComPtr<IBeta> b = s.As<IBeta>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(1, a->Alpha());
    EXPECT_EQ(2, b->Beta());
    EXPECT_EQ(a.As<IUnknown>().Get(), b.As<IUnknown>().Get());
    EXPECT_EQ(42, s.As<IForwarded>()->Inner());
    // The three are s, a and b. The pointers used for the identity check and for Inner() were
    // temporaries, gone at the end of their statements.
    EXPECT_EQ(3u, s->RefCount());
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(before, kv::ModuleObjectCount());
}

TEST(ComObject, QueryAsGivesTheInterfaceOrNullWhenRefusedOrGivenNull) {
  ComPtr<Sample> s(new Sample());
  ComPtr<IAlpha> alpha = kv::QueryAs<IAlpha>(s->GetUnknown());
  ASSERT_TRUE(alpha);
  EXPECT_EQ(1, alpha->Alpha());
  EXPECT_EQ(2u, s->RefCount());
  // Dropped first, so that the count of 1 after the refusal below can only mean that the refusal
  // added nothing.
  alpha.Reset();
  EXPECT_FALSE(kv::QueryAs<IGamma>(s->GetUnknown()));
  EXPECT_EQ(1u, s->RefCount()) << "a refusal holds no reference";
  EXPECT_FALSE(kv::QueryAs<IAlpha>(nullptr));
}

TEST(ComPtr, CountsReferences) {
  bool destroyed = false;
  // raw owns nothing and is valid only while a pointer below holds the object. The count runs 1
  // for a, 2 with copy, still 2 after the move, 3 with out, 3 through Attach and Detach, and 1
  // once detached is released and moved is cleared.
  Sample* raw = new Sample(&destroyed);
  {
    ComPtr<IAlpha> a(raw);  // takes its own reference
    EXPECT_EQ(1u, Count(raw));
    ComPtr<IAlpha> copy = a;
    EXPECT_EQ(2u, Count(raw));
    ComPtr<IAlpha> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(2u, Count(raw));
    IAlpha* out = nullptr;
    EXPECT_EQ(S_OK, moved.CopyTo(&out));
    EXPECT_EQ(3u, Count(raw));
    ComPtr<IAlpha> attached;
    attached.Attach(out);  // adopts without adding
    EXPECT_EQ(3u, Count(raw));
    // Detach gives up ownership without releasing, so the explicit Release that follows pays back
    // the reference taken by CopyTo.
    IAlpha* detached = attached.Detach();
    EXPECT_EQ(3u, Count(raw));
    detached->Release();
    moved = nullptr;
    EXPECT_EQ(1u, Count(raw));
    ComPtr<IBeta> none;
    // Asking an empty pointer is reported as an error and does not call through null.
    EXPECT_EQ(E_POINTER, ComPtr<IAlpha>().As(&none));
    ComPtr<IGamma> gamma;
    EXPECT_EQ(E_NOINTERFACE, a.As(&gamma));
    EXPECT_FALSE(gamma);
    EXPECT_EQ(1u, Count(raw));
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

// Only the exact braced form parses. The refused texts lack a brace, have a space outside, a
// hyphen one place late, a digit beyond F or a plus sign for a hyphen. Lower-case digits are
// accepted but printed in upper case.
TEST(Guid, ParsesAndPrintsTheBracedForm) {
  const struct {
    const char* text;
    bool ok;
    const char* printed;
  } cases[] = {
      {"{00000000-0000-0000-C000-000000000046}", true, "{00000000-0000-0000-C000-000000000046}"},
      {"{2865b987-0b54-44ee-8632-1cf85bba7cb8}", true, "{2865B987-0B54-44EE-8632-1CF85BBA7CB8}"},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", true, "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"2865B987-0B54-44EE-8632-1CF85BBA7CB8", false, ""},
      {"{2865B987-0B54-44EE-8632-1CF85BBA7CB8", false, ""},
      {"{2865B987-0B54-44EE-8632-1CF85BBA7CB8} ", false, ""},
      {" {2865B987-0B54-44EE-8632-1CF85BBA7CB8}", false, ""},
      {"{2865B987-0B54-44EE-86321-CF85BBA7CB8}", false, ""},
      {"{2865B987-0B54-44EE-8632-1CF85BBA7CBG}", false, ""},
      {"{2865B987+0B54-44EE-8632-1CF85BBA7CB8}", false, ""},
      {"{}", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const auto g = kv::GuidFromString(c.text);
    ASSERT_EQ(c.ok, g.has_value()) << c.text;
    if (g) {
      EXPECT_EQ(c.printed, kv::GuidToString(*g));
    }
  }
  // Parsed at compile time. The first three groups become numbers, while the last two fill Data4
  // in text order, from 0x86 to 0xB8.
  constexpr GUID k = kv::MakeGuid("{2865B987-0B54-44EE-8632-1CF85BBA7CB8}");
  static_assert(k.Data1 == 0x2865B987u && k.Data2 == 0x0B54 && k.Data3 == 0x44EE && k.Data4[0] == 0x86 &&
                k.Data4[7] == 0xB8);
  EXPECT_TRUE(GUID_NULL < k);
  EXPECT_FALSE(k < k);
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
  std::unordered_set<GUID> seen;
  for (int i = 0; i < 1000; ++i) {
    const GUID g = kv::NewGuid();
    // The top four bits of Data3 hold the version, 4. The top two bits of Data4[0] hold the
    // variant, binary 10, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(0x4000, g.Data3 & 0xF000);
    EXPECT_EQ(0x80, g.Data4[0] & 0xC0);
    EXPECT_TRUE(seen.insert(g).second);
    // Compares a GUID with an optional, so a text that fails to parse fails here as well as one
    // that gives another value.
    EXPECT_EQ(g, kv::GuidFromString(kv::GuidToString(g)));
  }
}

TEST(Guid, NewGuidTextIsTheBracelessUpperCaseForm) {
  const std::string text = kv::NewGuidText();
  ASSERT_EQ(36u, text.size());
  const auto g = kv::GuidFromString("{" + text + "}");
  ASSERT_TRUE(g);
  // Printing gives upper case, so equality also proves that NewGuidText used no lower-case digit.
  EXPECT_EQ("{" + text + "}", kv::GuidToString(*g));
  EXPECT_NE(text, kv::NewGuidText());
}

TEST(ErrorInfo, RecordIsPerThreadAndTakenOnce) {
  // The test's thread may still carry a record from earlier work, which would spoil the first
  // check.
  kv::ClearErrorInfo();
  EXPECT_FALSE(kv::GetErrorInfo());
  EXPECT_EQ(E_INVALIDARG, kv::ReportError(E_INVALIDARG, "Source", "what went wrong", IAlpha::kIid));
  // Runs while this thread's record is set, so an empty result shows that records are not shared
  // between threads.
  std::thread([] { EXPECT_FALSE(kv::PeekErrorInfo()); }).join();
  // Peeking leaves the record in place for the GetErrorInfo below, which takes it; the last check
  // therefore finds none.
  ASSERT_TRUE(kv::PeekErrorInfo());
  const auto r = kv::GetErrorInfo();
  ASSERT_TRUE(r);
  EXPECT_EQ("Source", r->source);
  EXPECT_EQ("what went wrong", r->description);
  EXPECT_EQ(IAlpha::kIid, r->iid);
  EXPECT_FALSE(kv::GetErrorInfo());
}

TEST(HResult, CodesHaveTheirWindowsValues) {
  const struct {
    HRESULT hr;
    uint32_t value;
  } cases[] = {
      {S_OK, 0},
      {S_FALSE, 1},
      {E_FAIL, 0x80004005u},
      {E_NOTIMPL, 0x80004001u},
      {E_INVALIDARG, 0x80070057u},
      {E_UNEXPECTED, 0x8000FFFFu},
      {E_ACCESSDENIED, 0x80070005u},
      {E_POINTER, 0x80004003u},
      {E_NOINTERFACE, 0x80004002u},
      {E_OUTOFMEMORY, 0x8007000Eu},
      {CLASS_E_CLASSNOTAVAILABLE, 0x80040111u},
      {REGDB_E_CLASSNOTREG, 0x80040154u},
      {DISP_E_TYPEMISMATCH, 0x80020005u},
      {DISP_E_OVERFLOW, 0x8002000Au},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, static_cast<uint32_t>(c.hr));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_FALSE(FAILED(S_OK));
}

// An HRESULT is a class only for [[nodiscard]]: it is stored as the 4 bytes of its int32_t, starts
// as S_OK, and compares, switches (through its number) and converts as the number, but never to or
// from bool, which would take a failure for true.
static_assert(!std::is_same_v<HRESULT, int32_t> && std::is_trivially_copyable_v<HRESULT>);
// Convertible covers implicit use and constructible explicit casts. Both need checking, because
// the allowed conversion to int32_t could otherwise continue on to bool.
static_assert(!std::is_convertible_v<HRESULT, bool> && !std::is_constructible_v<bool, HRESULT>);
static_assert(!std::is_convertible_v<bool, HRESULT> && !std::is_constructible_v<HRESULT, bool>);
static_assert(std::is_convertible_v<HRESULT, int32_t> && std::is_convertible_v<int32_t, HRESULT>);
static_assert(HRESULT() == S_OK && E_FAIL < 0 && E_FAIL != S_OK);

TEST(HResult, HoldsTheBytesOfItsNumberAndActsAsIt) {
  const HRESULT failed = E_FAIL;
  unsigned char bytes[sizeof(HRESULT)];
  std::memcpy(bytes, &failed, sizeof bytes);
  // 0x80004005 with its lowest byte first, as a little-endian machine stores it.
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + sizeof bytes),
            (std::vector<unsigned char>{0x05, 0x40, 0x00, 0x80}));
  HRESULT read;
  EXPECT_EQ(read, S_OK);
  std::memcpy(&read, bytes, sizeof bytes);
  EXPECT_EQ(read, E_FAIL);
  EXPECT_TRUE(read == static_cast<int32_t>(0x80004005u));
  EXPECT_FALSE(read == 0);
  const auto named = [](HRESULT hr) {
    switch (static_cast<int32_t>(hr)) {
      case S_OK: return "S_OK";
      case E_FAIL: return "E_FAIL";
      default: return "other";
    }
  };
  EXPECT_STREQ(named(S_OK), "S_OK");
  EXPECT_STREQ(named(read), "E_FAIL");
  EXPECT_STREQ(named(S_FALSE), "other");
  EXPECT_EQ(std::to_string(S_FALSE), "1");
}
