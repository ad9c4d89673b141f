/*
 * Checks the text of a viewer line, the file that the file viewer leaves behind, and the choice of
 * a viewer by name. The file tests work in a temporary folder that the fixture makes afresh and
 * removes, and they read the trace back line by line to compare it with the calls made.
 */
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/trace/TraceFolder.h"
#include "platform/trace/TraceViewer.h"
#include "platform/trace/tests/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

class TraceViewerFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Root = fs::temp_directory_path() / ("kv-trace-test-" + std::to_string(::getpid()));
    fs::remove_all(m_Root);
    fs::create_directories(m_Root);
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

}  // namespace

TEST(TraceViewerLineTest, EscapesSoThatEveryCallIsOneLine) {
  const int32_t depth = 2;
  const int32_t level = -1;
  EXPECT_EQ(kv::TraceViewerLine("AddStack", &depth, "[Read"), "AddStack 2: [Read");
  // The input holds a real line break, carriage return, tab, backslash and the byte 0x01; the
  // expected text spells each as an escape.
  EXPECT_EQ(kv::TraceViewerLine("TraceText", &level, "a\nb\r\tc\\d\x01"), "TraceText -1: a\\nb\\r\\tc\\\\d\\x01");
  EXPECT_EQ(kv::TraceViewerLine("ObjectError", nullptr, "x"), "ObjectError: x");
}

TEST_F(TraceViewerFileTest, FileViewerWritesOneLinePerCallToAUserOnlyFile) {
  const fs::path file = m_Root / "trace.log";
  kv::ComPtr<ITraceViewer> viewer = kv::CreateFileTraceViewer(file);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->AddStack(1, "[ReadVariable"), S_OK);
  EXPECT_EQ(viewer->TraceStack(1, "In: Access = 0"), S_OK);
  EXPECT_EQ(viewer->TraceText(-1, "Runtime Error #5 in S:\nD"), S_OK);
  EXPECT_EQ(viewer->EvaluationError("Evaluation Error: x"), S_OK);
  // Releases the only reference, which closes the file. The lines are there even before that, as
  // the viewer writes without a buffer.
  viewer.Reset();
  const auto lines = Lines(file);
  // One heading and four calls; the line break inside the TraceText text must not add a sixth
  // line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("# trace of process ", 0), 0u);
  EXPECT_EQ(lines[1], "AddStack 1: [ReadVariable");
  EXPECT_EQ(lines[2], "TraceStack 1: In: Access = 0");
  EXPECT_EQ(lines[3], "TraceText -1: Runtime Error #5 in S:\\nD");
  EXPECT_EQ(lines[4], "EvaluationError: Evaluation Error: x");
  // Neither read nor write access for others, whatever the umask took away from the requested
  // mode.
  EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(TraceViewerFileTest, FileViewerRefusesAFolderItCannotWriteTo) {
  // Opening creates the file but not its parent folder, so the result is null.
  EXPECT_FALSE(kv::CreateFileTraceViewer(m_Root / "missing" / "trace.log"));
}

TEST_F(TraceViewerFileTest, BuiltinViewersAreChosenByNameOnly) {
  // Sends the "file" viewer to the test's folder instead of the user's own.
  ScopedEnv state("XDG_STATE_HOME", (m_Root / "state").c_str());
  struct Case {
    const char* name;
    bool made;
  };
  // Case does not matter, but the whole name has to match: "files" fails on its length, and a path
  // or class name is only compared, never loaded.
  for (const Case& c :
       {Case{"file", true}, Case{"FILE", true}, Case{"StdErr", true}, Case{"stderr", true}, Case{"", false},
        Case{"files", false}, Case{"KvTraceViewer.Viewer", false}, Case{"/tmp/evil.so", false}}) {
    EXPECT_EQ(static_cast<bool>(kv::CreateBuiltinTraceViewer(c.name)), c.made) << c.name;
  }
  // The accepted "file" cases created the folder and the trace file on the way.
  EXPECT_TRUE(fs::exists(m_Root / "state" / "kv" / kv::kTraceFileName));
}
