/*
 * Checks where the line of an ignored failure ends up: with the viewer named in the registry, in
 * the echo on standard error, or nowhere. Most tests go through StderrWith, which gives the work a
 * registry of its own and returns what was written to standard error. The echo, the file size
 * limit and the environment belong to the whole process, so scope objects change them and put them
 * back, which keeps one test from affecting the next.
 */
#include <sys/resource.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/TraceViewer.h"
#include "platform/trace/tests/ScopedEnv.h"

namespace {

// Sets the echo for a scope and puts back what it was.
class ScopedEcho {
public:
  // The old setting is read in the initialiser, before the body overwrites it.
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
  // Declared before the scope object, so it is destroyed after it and outlives its use as the
  // current registry.
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  if (viewer) registry.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz(viewer));
  // Capturing starts after the registry is set up, so the result holds only what the work wrote.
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
      // Holds the line of the call below, which the default argument of IgnoreFailure reports. The
      // two lines have to stay next to each other.
      line = __LINE__ + 1;
      kv::IgnoreFailure();
    }
  });
  EXPECT_NE(written.find("TraceText 0: Ignored failure in "), std::string::npos) << written;
  EXPECT_NE(written.find("(IgnoredFailureTest.cpp:" + std::to_string(line) + "): disk gone"), std::string::npos)
      << written;
  // The first line break being the last character means exactly one line. Empty text would pass as
  // well, with npos on both sides, so the checks above are needed too.
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
}

TEST(IgnoredFailure, EchoIsOnByDefaultInBuildsWithAssertions) {
#ifdef NDEBUG
  // Reads the setting without changing it first, so this relies on other tests having restored the
  // default.
  EXPECT_FALSE(kv::IgnoredFailureEcho());
#else
  EXPECT_TRUE(kv::IgnoredFailureEcho());
#endif
}

TEST(IgnoredFailure, WritesNothingWithoutAViewerAndWithoutEchoAndNeverThrows) {
  const ScopedEcho echo(false);
  const std::string written = StderrWith(nullptr, [] {
    try {
      // An int has no what(), so this covers the handling of exceptions outside std::exception.
      throw 42;
    } catch (...) {
      kv::IgnoreFailure();
    }
    kv::IgnoreFailure("a refused call");
  });
  EXPECT_EQ(written, "");
  // A name that matches no built-in viewer behaves like no name at all.
  EXPECT_EQ(StderrWith("no such viewer", [] { kv::IgnoreFailure("x"); }), "");
}

TEST(IgnoredFailure, EchoesToStandardErrorWithoutAViewer) {
  const ScopedEcho echo(true);
  int line = 0;
  // The cast gives both elements the type const char*; with a bare nullptr the list's type could
  // not be deduced.
  for (const char* viewer : {static_cast<const char*>(nullptr), "no such viewer"}) {
    const std::string written = StderrWith(viewer, [&] {
      line = __LINE__ + 1;
      kv::IgnoreFailure("a refused call");
    });
    // The echoed line starts directly with the message, while a viewer's line has "TraceText 0: "
    // in front.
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

// Files of the process may grow no further than `bytes` for a scope: a write beyond fails (EFBIG)
// instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
  // The signal is ignored before the limit is lowered; otherwise a write past the limit could end
  // the process.
  explicit ScopedFileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
    rlimit limited = old_;
    // Only the soft limit changes. A lowered hard limit could not be raised again without
    // privileges.
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    // Restored after the limit, so that no write can meet the low limit with the old signal
    // handling back in place.
    std::signal(SIGXFSZ, signal_);
  }

private:
  rlimit old_{};
  void (*signal_)(int);
};

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IgnoredFailure, AViewerThatFailsIsDroppedAndItsLinesFallBackToTheEcho) {
  namespace fs = std::filesystem;
  const ScopedEcho echo(true);
  const fs::path state = fs::temp_directory_path() / ("kv-ignored-failure-" + std::to_string(::getpid()));
  fs::remove_all(state);
  // The path is absolute, as TraceFolder ignores a relative one; the file viewer thus writes below
  // this test's own folder.
  const ScopedEnv home("XDG_STATE_HOME", state.string());
  const fs::path file = state / "kv" / kv::kTraceFileName;
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  registry.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz("file"));

  testing::internal::CaptureStderr();
  kv::IgnoreFailure("first");  // the file viewer takes it
  // The trace file is filled to a size it may not pass: the viewer's next write fails.
  std::ofstream(file, std::ios::app) << std::string(4096, '#') << '\n';
  {
    // The limit equals the present size, so not one more byte fits. It also applies to the
    // temporary file in which gtest captures standard error; the 4096 filler bytes keep the limit
    // well above the few echoed lines.
    const ScopedFileSizeLimit limit(static_cast<rlim_t>(fs::file_size(file)));
    kv::IgnoreFailure("second");
  }
  kv::IgnoreFailure("third");  // the viewer stays dropped while the registry names the same one
  const std::string echoed = testing::internal::GetCapturedStderr();
  const std::string traced = FileText(file);

  EXPECT_NE(traced.find("TraceText 0: Ignored failure in "), std::string::npos) << traced;
  EXPECT_NE(traced.find("): first\n"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("): second"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("): third"), std::string::npos) << traced;
  EXPECT_EQ(echoed.find("): first"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.rfind("Ignored failure in ", 0), 0u) << echoed;
  // The line of "third" follows "second" directly, so the failed viewer call left nothing else in
  // the echo.
  EXPECT_NE(echoed.find("): second\nIgnored failure in "), std::string::npos) << echoed;
  // The position is the text's length less that of the searched part, so "third" ends the output
  // and is echoed once.
  EXPECT_EQ(echoed.find("): third\n"), echoed.size() - std::string("): third\n").size()) << echoed;

  // Another name makes a viewer again.
  registry.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz("stderr"));
  testing::internal::CaptureStderr();
  kv::IgnoreFailure("fourth");
  const std::string renamed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(renamed.rfind("TraceText 0: Ignored failure in ", 0), 0u) << renamed;
  fs::remove_all(state);
}

TEST(IgnoredFailure, IgnoreFailedTracesAFailedResultAndGivesItBack) {
  const ScopedEcho echo(false);
  struct Case {
    HRESULT hr;
    const char* traced;  // null: nothing is traced
  };
  // The top bit decides: 0x7FFFFFFF is the largest success code and 0x80000000 the lowest failure
  // code, so both sides of the border are covered.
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

// Only an HRESULT is taken: a bool, a count or a plain number given by mistake does not compile.
template <class T>
concept TakenByIgnoreFailed = requires(T result) {
  // A requires expression only asks whether the call would compile and never runs it, so the
  // assertions below are settled at compile time.
  kv::IgnoreFailed(result, "Call");
};
static_assert(TakenByIgnoreFailed<HRESULT>);
static_assert(!TakenByIgnoreFailed<bool>);
static_assert(!TakenByIgnoreFailed<std::int32_t>);
static_assert(!TakenByIgnoreFailed<long long>);
static_assert(!TakenByIgnoreFailed<std::size_t>);

TEST(IgnoredFailure, RunIgnoringFailureTellsWhetherTheWorkRanThrough) {
  bool ran = false;
  // A viewer is named here, so the empty output shows that work without a failure is not traced.
  std::string written = StderrWith("stderr", [&] { EXPECT_TRUE(kv::RunIgnoringFailure([&] { ran = true; })); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(written, "");
  written = StderrWith("stderr", [] { EXPECT_FALSE(kv::RunIgnoringFailure([] { throw 7; })); });
  EXPECT_NE(written.find("an exception that is no std::exception"), std::string::npos) << written;
  // The place is that of the RunIgnoringFailure call, because the template hands its own `where`
  // on. Without that, the line would name the header that holds the catch block.
  EXPECT_NE(written.find("IgnoredFailureTest.cpp:"), std::string::npos) << written;
}

TEST(IgnoredFailure, LineNamesFunctionFileAndLine) {
  const kv::SourcePlace where = kv::SourcePlace::current();
  const std::string line = kv::IgnoredFailureLine("what", where);
  EXPECT_EQ(line.rfind("Ignored failure in ", 0), 0u);
  EXPECT_NE(line.find(where.function_name()), std::string::npos);
  EXPECT_NE(line.find("(IgnoredFailureTest.cpp:" + std::to_string(where.line()) + "): what"), std::string::npos);
  // The compiler may give the file with its folders, as in
  // platform/trace/tests/IgnoredFailureTest.cpp; no slash of it may reach the line.
  EXPECT_EQ(line.find('/'), std::string::npos);
}

}  // namespace
