#pragma once
// Fixture files for the reader's tests: a temporary folder holding the schemas from data/ and
// descriptions and localized files written by the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "guixml/DescriptionParser.h"
#include "guixml/ReaderServices.h"
#include "guixml/testsupport/ReaderFiles.h"

namespace kv::guixml::testing {

inline std::string Description(const std::string& body) { return testsupport::DescriptionText(body); }
inline std::string Localized(const std::string& body) { return testsupport::LocalizedText(body); }

// Notifier that records every message.
struct RecordingNotifier final : IReaderNotifier {
  std::vector<std::pair<std::string, std::string>> messages;
  void ShowMessage(std::string_view text, std::string_view caption) override {
    messages.emplace_back(std::string(text), std::string(caption));
  }
};

class ReaderFixture : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kv_guixml_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const char* schema : {"duvove.xsd", "dianavloc.xsd"})
      std::filesystem::copy_file(std::filesystem::path(KV_GUIXML_DATA_DIR) / schema, dir_ / schema);
    previous_ = SetReaderNotifier(&notifier_);
    Log().clear();
    previousLog_ = SetReaderLog([](std::string_view text) { Log() += text, Log() += '\n'; });
  }
  // What the reader logged in this test (shown when a test fails).
  static std::string& Log() {
    static std::string log;
    return log;
  }
  void TearDown() override {
    SetReaderNotifier(previous_);
    SetReaderLog(previousLog_);
    if (HasFailure()) std::cerr << "reader log:\n" << Log();
    SetValidationForTesting(true);
    std::filesystem::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string Dir() const { return dir_.string(); }

  // Parses a description body (and a localized body, by default an empty language list).
  int Read(CDDParserXML& p, const std::string& body, int32_t function = 20000,
           const std::string& loc = "<LANG ID=\"en\" DEFAULT=\"1\"/>", const std::string& language = "en") {
    return p.Parse(Write("d.xml", Description(body)), Write("l.xml", Localized(loc)), language, function, nullptr);
  }

  std::filesystem::path dir_;
  RecordingNotifier notifier_;
  IReaderNotifier* previous_ = nullptr;
  LogFunction previousLog_ = nullptr;
};

}  // namespace kv::guixml::testing
