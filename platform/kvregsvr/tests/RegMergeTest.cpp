/*
 * Merges .reg text into a registry and checks the values left behind, the returned status and the
 * error text. The in-process tests seed a kv::Registry, call kv::MergeRegText and read the same
 * object back. The last test starts the kvregsvr program through RunRegsvr instead, so data passes
 * through files: the test writes the input, the child updates the registry file, and a new
 * kv::Registry opened on that file reads the result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kvregsvr/RegMerge.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

// The header ends its lines with CRLF while the bodies passed in use a bare LF, so the parser has
// to accept both in one text.
std::string File(const std::string& body) { return "Windows Registry Editor Version 5.00\r\n\r\n" + body; }

TEST(RegMerge, AddsAndReplacesKeepingWhatTheFileDoesNotName) {
  kv::Registry registry;
  // This value sits in a subkey that the merged text never mentions; it must survive although its
  // parent key is written.
  registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\4862C ProfiBus V01.01", "DLLPATH",
                    kv::RegValue::Sz("/p.so"));
  registry.SetValue(HKEY_LOCAL_MACHINE, kKey, "Family", kv::RegValue::Sz("OLD"));
  std::string error;
  ASSERT_EQ(kv::MergeRegText(registry,
                             File("[HKEY_LOCAL_MACHINE\\" + std::string(kKey) +
                                  "]\n\"Family\"=\"QPB\"\n"
                                  "\"MainLib\"=\"KvFdtBusiness.clsFDT12BusinessObject\"\n\"Level\"=dword:0000003c\n"),
                             "family.reg", error),
            ERROR_SUCCESS)
      << error;
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, kKey, "Family"), "QPB");
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, kKey, "MainLib"), "KvFdtBusiness.clsFDT12BusinessObject");
  // The dword text is hexadecimal: 3c is 3 * 16 + 12 = 60.
  EXPECT_EQ(registry.GetDword(HKEY_LOCAL_MACHINE, kKey, "Level"), 60u);
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\4862C ProfiBus V01.01", "DLLPATH"), "/p.so");
}

TEST(RegMerge, RemovesKeysAndValuesTheFileRemoves) {
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B", "x", kv::RegValue::Sz("1"));
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "y", kv::RegValue::Sz("2"));
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "z", kv::RegValue::Sz("3"));
  std::string error;
  // The minus before the key name removes A together with its subkey B, the only place a value was
  // set. The minus after the equals sign removes just y, so z stays.
  ASSERT_EQ(kv::MergeRegText(registry,
                             File("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\n\"y\"=-\n"),
                             "x.reg", error),
            ERROR_SUCCESS)
      << error;
  EXPECT_FALSE(registry.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"));
  EXPECT_FALSE(registry.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "y"));
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "z"), "3");
}

TEST(RegMerge, AnEmptyFileChangesNothing) {
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "y", kv::RegValue::Sz("2"));
  std::string error;
  // Neither text has the header line, yet both succeed: without any content there is nothing to
  // reject.
  for (const char* text : {"", "; a comment only\n\n"}) {
    EXPECT_EQ(kv::MergeRegText(registry, text, "empty.reg", error), ERROR_SUCCESS) << error;
    EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "y"), "2");
  }
}

TEST(RegMerge, AFileThatDoesNotParseChangesNothingAndNamesItsLine) {
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", "y", kv::RegValue::Sz("2"));
  const std::string before = [&] {
    std::string t;
    registry.Read([&](const kv::RegTree& tree) { t = tree.ToText(); });
    return t;
  }();
  // The first text holds a valid assignment of "3" before its bad line, so a merge that applied
  // lines as it read them would fail the comparison with the earlier snapshot.
  for (const std::string& text :
       {File("[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\n\"y\"=\"3\"\nnonsense\n"), std::string("no header\n")}) {
    std::string error;
    EXPECT_EQ(kv::MergeRegText(registry, text, "bad.reg", error), ERROR_BADDB);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("bad.reg:", 0), 0u) << error;
    std::string after;
    registry.Read([&](const kv::RegTree& tree) { after = tree.ToText(); });
    EXPECT_EQ(after, before);
  }
}

// Runs kvregsvr with an argument list and KV_REGISTRY set to `registry`; its exit status.
int RunRegsvr(const std::string& registry, std::vector<std::string> args) {
  args.insert(args.begin(), KV_REGSVR_PATH);
  std::vector<char*> argv;
  // The pointers refer into the strings of args, which must not be changed or resized from here
  // until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  // An inherited KV_REGISTRY is left out so that the child sees a single entry, the one added
  // below.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("KV_REGISTRY=", 0) != 0) envText.push_back(*e);
  envText.push_back("KV_REGISTRY=" + registry);
  std::vector<char*> envp;
  // Pointers are taken only once envText is complete, because a growing vector may move its
  // strings.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // -1 lies outside the 0 to 255 range of exit statuses, so a failed start, or a child ended by a
  // signal, can't pass for an expected status.
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program: kvregsvr --merge FILE writes into the file that KV_REGISTRY names.
TEST(RegMerge, ProgramMergesIntoTheRegistryFile) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kvregsvr-merge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string reg = (dir / "registry.reg").string(), file = (dir / "family.reg").string();
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the child reads it.
  std::ofstream(file) << File("[HKEY_LOCAL_MACHINE\\" + std::string(kKey) + "]\n\"Family\"=\"QPB\"\n");
  EXPECT_EQ(RunRegsvr(reg, {"--merge", file}), 0);
  kv::Registry registry(reg);
  EXPECT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, kKey, "Family"), "QPB");
  EXPECT_EQ(RunRegsvr(reg, {"--merge", (dir / "missing.reg").string()}), 1);
  // Combining -u with --merge gives status 2, distinct from the 1 for an input file that doesn't
  // exist.
  EXPECT_EQ(RunRegsvr(reg, {"-u", "--merge", file}), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
