// The window library's versioned entry: kvframe and the library refuse each other's run when their
// interface versions differ, before any object crosses.
#include <gtest/gtest.h>

#include <string>

#include "frame/window/FrameWindowEntry.h"

// Both exports are declared here with C linkage, so the test links against the library's unmangled
// names.
extern "C" FrameWindowVersionEntry KvFrameWindowInterfaceVersion;
extern "C" FrameWindowEntry KvFrameWindowRun;

namespace kv::frame::testing {
namespace {

TEST(WindowEntry, TheLibraryReportsTheVersionItWasBuiltWith) {
  EXPECT_EQ(KvFrameWindowInterfaceVersion(), kFrameWindowInterfaceVersion);
}

TEST(WindowEntry, VersionsMatchOnlyWhenEqual) {
  struct Case {
    int library;
    int program;
    bool match;
  };
  // Only equality counts: a library at 2 with a program at 1 is refused just like 1 with 2, so a
  // newer side never stands in for an older one.
  const Case cases[] = {{1, 1, true}, {7, 7, true}, {2, 1, false}, {1, 2, false}, {0, 1, false}};
  for (const Case& c : cases) {
    // The marker text shows whether the string was written: a match must leave it as it was, a
    // mismatch must replace it.
    std::string error = "untouched";
    EXPECT_EQ(FrameWindowVersionsMatch(c.library, c.program, &error), c.match) << c.library << " " << c.program;
    if (c.match) {
      EXPECT_EQ(error, "untouched");
    } else {
      EXPECT_EQ(error, "the window library has interface version " + std::to_string(c.library) +
                           ", this kvframe needs version " + std::to_string(c.program) +
                           ": build kvframe and the window library together");
    }
  }
  // The error pointer is optional; with null the answer is still given, just without a text.
  EXPECT_FALSE(FrameWindowVersionsMatch(2, 1, nullptr));
}

TEST(WindowEntry, TheEntryRefusesARunOfAnotherVersionWithAMessage) {
  const FrameWindowRun run;
  // One version above and one below the library's own, so neither a newer nor an older caller gets
  // in.
  for (int version : {kFrameWindowInterfaceVersion + 1, kFrameWindowInterfaceVersion - 1}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(KvFrameWindowRun(version, &run), 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, since stderr may hold more around this part, such
    // as the advice to build both together.
    EXPECT_NE(
        said.find("kvframe: the window library has interface version " + std::to_string(kFrameWindowInterfaceVersion) +
                  ", this kvframe needs version " + std::to_string(version)),
        std::string::npos)
        << said;
  }
}

}  // namespace
}  // namespace kv::frame::testing
