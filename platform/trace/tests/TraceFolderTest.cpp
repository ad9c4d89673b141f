/*
 * Runs TraceFolder against a temporary root, steering it through XDG_STATE_HOME and HOME, and
 * checks the returned path, the folder's mode and the refusals. The fixture removes the root
 * before and after each test, and ScopedEnv restores the variables.
 */
#include "platform/trace/TraceFolder.h"
#include "platform/trace/tests/ScopedEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class TraceFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("kv-trace-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path root_;
};

TEST_F(TraceFolderTest, UsesXdgStateHomeAndCreatesAUserOnlyFolder) {
  ScopedEnv state("XDG_STATE_HOME", (root_ / "state").string());
  const std::string folder = kv::TraceFolder();
  EXPECT_EQ(folder, (root_ / "state" / "kv").string());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(TraceFolderTest, FallsBackToHomeWhenStateHomeIsUnsetOrRelative) {
  ScopedEnv home("HOME", root_.string());
  // The three values are unset, relative and empty; each has to lead to the folder under HOME.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>{}, std::optional<std::string>{"relative/dir"}, std::optional<std::string>{""}}) {
    ScopedEnv state("XDG_STATE_HOME", value);
    EXPECT_EQ(kv::TraceFolder(), (root_ / ".local" / "state" / "kv").string());
  }
}

TEST_F(TraceFolderTest, NarrowsAnExistingFolderToTheUser) {
  ScopedEnv state("XDG_STATE_HOME", root_.string());
  // The mode is then widened with chmod, since the umask could already have narrowed a newly
  // created folder.
  fs::create_directories(root_ / "kv");
  ::chmod((root_ / "kv").c_str(), 0777);
  EXPECT_EQ(kv::TraceFolder(), (root_ / "kv").string());
  EXPECT_EQ(Mode(root_ / "kv"), 0700u);
}

TEST_F(TraceFolderTest, RefusesAFileOrLinkInPlaceOfTheFolder) {
  ScopedEnv state("XDG_STATE_HOME", root_.string());
  fs::create_directories(root_);
  {
    std::FILE* f = std::fopen((root_ / "kv").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_EQ(kv::TraceFolder(), "");
  fs::remove(root_ / "kv");
  fs::create_directories(root_ / "elsewhere");
  // The link leads to a real folder of the same user, so being a link is the only reason for the
  // refusal.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "kv");
  EXPECT_EQ(kv::TraceFolder(), "");
}

}  // namespace
