/*
 * Checks how the container reads the entries of an SDKConf document and a text file from a folder.
 * Input that is missing, empty or malformed must give an empty result and not an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fdtcontainer/SdkConfEntries.h"
#include "fdtcontainer/Support.h"

namespace kv::fdtcontainer {
namespace {

// An entry needs its Modal value of 1 to count. The first entry for 7 fails that, so the search
// goes on to "Calibration", and 8 has no Modal child and gives nothing. Blanks around the id are
// ignored, as the entry for 9 shows.
TEST(ContainerSupport, SdkGuiEntry) {
  const std::string conf = R"(<SDKConf>
    <GUI functionID="7"><Label value="Not modal"/><Modal value="0"/></GUI>
    <GUI functionID="7"><Label value="Calibration"/><Modal value="1"/></GUI>
    <GUI functionID="8"><Label value="No modal child"/></GUI>
    <GUI functionID=" 9 "><Modal value="1"/><Label value="Trimmed"/></GUI>
  </SDKConf>)";
  struct Case {
    int32_t id;
    const char* label;
  } cases[] = {{7, "Calibration"}, {8, ""}, {9, "Trimmed"}, {10, ""}};
  for (const Case& c : cases) EXPECT_EQ(SdkGuiEntryOf(conf, c.id), c.label) << c.id;
  EXPECT_EQ(SdkGuiEntryOf("", 7), "");
  EXPECT_EQ(SdkGuiEntryOf("<SDKConf><GUI functionID='7'>", 7), "");
}

// The first entry with the id decides, so "Kv.Second" is not reached although the ProgID before it
// is empty. The last argument is the bar style for an entry that names none: 1 for function 2,
// while function 3 brings its own 0 in spite of the 2 passed in.
TEST(ContainerSupport, SdkGuiSettings) {
  const std::string conf = R"(<SDKConf>
    <GUI functionID="2"><ProgID value="Kv.Module"/><IsOnline value="1"/></GUI>
    <GUI functionID="3"><ProgID value=""/><RequiresOnline value="0"/><BottomBarStyle value="0"/></GUI>
    <GUI functionID="3"><ProgID value="Kv.Second"/></GUI>
  </SDKConf>)";
  std::optional<SdkGuiSettings> s = SdkGuiSettingsOf(conf, 2, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->progId, "Kv.Module");
  EXPECT_TRUE(s->requiresOnline);
  EXPECT_EQ(s->barStyle, 1);
  s = SdkGuiSettingsOf(conf, 3, 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->progId, "");
  EXPECT_FALSE(s->requiresOnline);
  EXPECT_EQ(s->barStyle, 0);
  EXPECT_FALSE(SdkGuiSettingsOf(conf, 4, 2));
  EXPECT_FALSE(SdkGuiSettingsOf("not xml", 2, 2));
}

TEST(ContainerSupport, ReadTextFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-container-read";
  std::filesystem::create_directories(folder);
  // The explicit length keeps the zero byte, at which a plain literal would end. The stream is a
  // temporary, so the file is written and closed before the next line reads it.
  std::ofstream(folder / "a.txt", std::ios::binary) << std::string("x\0y", 3);
  EXPECT_EQ(ReadTextFile("a.txt", folder.string()), std::string("x\0y", 3));
  EXPECT_EQ(ReadTextFile("missing.txt", folder.string()), "");
  EXPECT_EQ(ReadTextFile("missing.txt", ""), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::fdtcontainer
