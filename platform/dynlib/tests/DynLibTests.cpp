/*
 * Tests loading a library by absolute path, binding its functions, and tracing an address back to
 * the library that holds it. The C library already in the process serves as the sample, and
 * LibcPath looks up its file at run time, so no system path is fixed here. The address tests set
 * three loaded objects against each other: the platform library, the C library and the test
 * program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dynlib/DynLib.h"

using kv::DynLib;

namespace {
std::string LibcPath() {
  const auto p = DynLib::PathOf(reinterpret_cast<const void*>(&::strlen));
  return p ? *p : std::string();
}
}  // namespace

TEST(DynLib, LoadsByPathAndBindsFunctions) {
  const std::string libc = LibcPath();
  ASSERT_EQ('/', libc.front()) << libc;
  DynLib lib;
  // Preset so that the empty text after Open proves that success clears an old error.
  std::string error = "stale";
  ASSERT_TRUE(lib.Open(libc, &error)) << error;
  EXPECT_EQ("", error);
  // Bind takes the function type from this variable and cannot check it against the library, so
  // the signature must be right.
  std::size_t (*len)(const char*) = nullptr;
  ASSERT_TRUE(lib.Bind("strlen", len, &error)) << error;
  EXPECT_EQ(5u, len("hello"));
  // The handle moves along, so the library stays loaded under its new owner and is closed only
  // once.
  DynLib moved = std::move(lib);
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(libc, moved.Path());
}

TEST(DynLib, FailuresGiveClearErrors) {
  // The process id keeps test runs at the same time from sharing the file.
  const std::string notALibrary =
      (std::filesystem::temp_directory_path() / ("kvdyn" + std::to_string(::getpid()))).string();
  // The temporary stream closes at the end of the statement, so the text is written before Open
  // reads the file.
  std::ofstream(notALibrary) << "plain text";
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"libc.so.6", "\"libc.so.6\": not an absolute path"},
      {"relative/lib.so", "not an absolute path"},
      {"", "not an absolute path"},
      {"/nonexistent/libnothing.so", "\"/nonexistent/libnothing.so\""},
      {notALibrary, "\"" + notALibrary + "\""},
  };
  for (const auto& c : cases) {
    DynLib lib;
    std::string error;
    EXPECT_FALSE(lib.Open(c.path, &error)) << c.path;
    EXPECT_FALSE(lib.IsOpen());
    // Searches for a part only, because the rest can be the system loader's own wording.
    EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
  }
  std::filesystem::remove(notALibrary);

  DynLib lib;
  std::string error;
  void (*fn)() = nullptr;
  EXPECT_FALSE(lib.Bind("strlen", fn, &error));
  EXPECT_NE(std::string::npos, error.find("no library loaded")) << error;
  ASSERT_TRUE(lib.Open(LibcPath()));
  EXPECT_FALSE(lib.Bind("NoSuchFunctionHere", fn, &error));
  EXPECT_EQ(nullptr, fn);
  EXPECT_NE(std::string::npos, error.find("\"NoSuchFunctionHere\" in \"" + LibcPath() + "\"")) << error;
}

TEST(DynLib, FindsTheLibraryOfAnAddress) {
  const auto own = DynLib::PathOf(reinterpret_cast<const void*>(&DynLib::PathOf));
  ASSERT_TRUE(own.has_value());
  EXPECT_NE(std::string::npos, own->find("libKvPlatform.so")) << *own;
  EXPECT_EQ(std::nullopt, DynLib::PathOf(nullptr));
  // The program itself is named as it was started.
  const auto program = DynLib::PathOf(reinterpret_cast<const void*>(&LibcPath));
  ASSERT_TRUE(program.has_value());
  EXPECT_NE(std::string::npos, program->find("platform_dynlib_tests")) << *program;
}

TEST(DynLib, TellsWhereTheObjectOfAnAddressBegins) {
  const void* platform = DynLib::BaseOf(reinterpret_cast<const void*>(&DynLib::PathOf));
  ASSERT_NE(nullptr, platform);
  // Addresses in one library share its beginning; other objects begin elsewhere.
  EXPECT_EQ(platform, DynLib::BaseOf(reinterpret_cast<const void*>(&DynLib::BaseOf)));
  EXPECT_NE(platform, DynLib::BaseOf(reinterpret_cast<const void*>(&::strlen)));
  EXPECT_NE(platform, DynLib::BaseOf(reinterpret_cast<const void*>(&LibcPath)));
  EXPECT_EQ(nullptr, DynLib::BaseOf(nullptr));
  // Stack memory belongs to no loaded library or program, so the look-up finds nothing.
  int onTheStack = 0;
  EXPECT_EQ(nullptr, DynLib::BaseOf(&onTheStack));
}
