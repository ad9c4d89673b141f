#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/TraceViewer.h"

namespace {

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

TEST(IgnoredFailure, WritesNothingWithoutAViewerAndNeverThrows) {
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
