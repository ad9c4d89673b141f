#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/TraceViewer.h"

namespace {

// Sets the echo for a scope and puts back what it was.
class ScopedEcho {
public:
  explicit ScopedEcho(bool on) : old_(kv::IgnoredFailureEcho()) { kv::SetIgnoredFailureEcho(on); }
  ScopedEcho(const ScopedEcho&) = delete;
  ScopedEcho& operator=(const ScopedEcho&) = delete;
  ~ScopedEcho() { kv::SetIgnoredFailureEcho(old_); }

private:
  bool old_;
};

// Runs work with the registry naming `viewer` (none when null) and gives what reached stderr.
template <class Work>
std::string StderrWith(const char* viewer, Work&& work) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  if (viewer) registry.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz(viewer));
  testing::internal::CaptureStderr();
  work();
  return testing::internal::GetCapturedStderr();
}

TEST(IgnoredFailure, TracesThePlaceAndTheFailureToTheNamedViewer) {
  int line = 0;
  const std::string written = StderrWith("stderr", [&] {
    try {
      throw std::runtime_error("disk gone");
    } catch (...) {
      line = __LINE__ + 1;
      kv::IgnoreFailure();
    }
  });
  EXPECT_NE(written.find("TraceText 0: Ignored failure in "), std::string::npos) << written;
  EXPECT_NE(written.find("(IgnoredFailureTest.cpp:" + std::to_string(line) + "): disk gone"), std::string::npos)
      << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
}

TEST(IgnoredFailure, EchoIsOnByDefaultInBuildsWithAssertions) {
#ifdef NDEBUG
  EXPECT_FALSE(kv::IgnoredFailureEcho());
#else
  EXPECT_TRUE(kv::IgnoredFailureEcho());
#endif
}

TEST(IgnoredFailure, WritesNothingWithoutAViewerAndWithoutEchoAndNeverThrows) {
  const ScopedEcho echo(false);
  const std::string written = StderrWith(nullptr, [] {
    try {
      throw 42;
    } catch (...) {
      kv::IgnoreFailure();
    }
    kv::IgnoreFailure("a refused call");
  });
  EXPECT_EQ(written, "");
  EXPECT_EQ(StderrWith("no such viewer", [] { kv::IgnoreFailure("x"); }), "");
}

TEST(IgnoredFailure, EchoesToStandardErrorWithoutAViewer) {
  const ScopedEcho echo(true);
  int line = 0;
  for (const char* viewer : {static_cast<const char*>(nullptr), "no such viewer"}) {
    const std::string written = StderrWith(viewer, [&] {
      line = __LINE__ + 1;
      kv::IgnoreFailure("a refused call");
    });
    EXPECT_EQ(written.rfind("Ignored failure in ", 0), 0u) << written;
    EXPECT_NE(written.find("(IgnoredFailureTest.cpp:" + std::to_string(line) + "): a refused call\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
  }
}

TEST(IgnoredFailure, NamedViewerGetsTheLineAndThereIsNoEcho) {
  const ScopedEcho echo(true);
  const std::string written = StderrWith("stderr", [] { kv::IgnoreFailure("a refused call"); });
  EXPECT_EQ(written.rfind("TraceText 0: Ignored failure in ", 0), 0u) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line, not echoed again: " << written;
}

TEST(IgnoredFailure, IgnoreFailedTracesAFailedResultAndGivesItBack) {
  const ScopedEcho echo(false);
  struct Case {
    HRESULT hr;
    const char* traced;  // null: nothing is traced
  };
  const Case cases[] = {
      {S_OK, nullptr},
      {S_FALSE, nullptr},
      {0x7FFFFFFF, nullptr},
      {E_FAIL, "Advise failed: 0x80004005"},
      {E_NOINTERFACE, "Advise failed: 0x80004002"},
      {kvMakeHr(0x80000000u), "Advise failed: 0x80000000"},
  };
  for (const Case& c : cases) {
    HRESULT given = 0;
    const std::string written = StderrWith("stderr", [&] { given = kv::IgnoreFailed(c.hr, "Advise"); });
    EXPECT_EQ(given, c.hr);
    if (c.traced) {
      EXPECT_NE(written.find(std::string("IgnoredFailureTest.cpp:")), std::string::npos) << written;
      EXPECT_NE(written.find(std::string("): ") + c.traced + "\n"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written, "") << c.hr;
    }
  }
  // It stands in an expression.
  const std::string written = StderrWith(nullptr, [] { EXPECT_TRUE(FAILED(kv::IgnoreFailed(E_FAIL, "Close"))); });
  EXPECT_EQ(written, "");
}

// Only an HRESULT is taken: a bool or a count given by mistake does not compile.
template <class T>
concept TakenByIgnoreFailed = requires(T result) {
  kv::IgnoreFailed(result, "Call");
};
static_assert(TakenByIgnoreFailed<HRESULT>);
static_assert(!TakenByIgnoreFailed<bool>);
static_assert(!TakenByIgnoreFailed<long long>);
static_assert(!TakenByIgnoreFailed<std::size_t>);

TEST(IgnoredFailure, RunIgnoringFailureTellsWhetherTheWorkRanThrough) {
  bool ran = false;
  std::string written = StderrWith("stderr", [&] { EXPECT_TRUE(kv::RunIgnoringFailure([&] { ran = true; })); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(written, "");
  written = StderrWith("stderr", [] { EXPECT_FALSE(kv::RunIgnoringFailure([] { throw 7; })); });
  EXPECT_NE(written.find("an exception that is no std::exception"), std::string::npos) << written;
  EXPECT_NE(written.find("IgnoredFailureTest.cpp:"), std::string::npos) << written;
}

TEST(IgnoredFailure, LineNamesFunctionFileAndLine) {
  const kv::SourcePlace where = kv::SourcePlace::current();
  const std::string line = kv::IgnoredFailureLine("what", where);
  EXPECT_EQ(line.rfind("Ignored failure in ", 0), 0u);
  EXPECT_NE(line.find(where.function_name()), std::string::npos);
  EXPECT_NE(line.find("(IgnoredFailureTest.cpp:" + std::to_string(where.line()) + "): what"), std::string::npos);
  EXPECT_EQ(line.find('/'), std::string::npos);
}

}  // namespace
