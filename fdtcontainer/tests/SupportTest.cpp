#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fdtcontainer/Support.h"

namespace kv::fdtcontainer {
namespace {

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

TEST(ContainerSupport, ReadTextFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-container-read";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.txt", std::ios::binary) << std::string("x\0y", 3);
  EXPECT_EQ(ReadTextFile("a.txt", folder.string()), std::string("x\0y", 3));
  EXPECT_EQ(ReadTextFile("missing.txt", folder.string()), "");
  EXPECT_EQ(ReadTextFile("missing.txt", ""), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::fdtcontainer
