#pragma once
// Test rig of the frame: the harness as a test fixture, with helpers for the log and the fake
// DTM's parameter document.

#include <gtest/gtest.h>

#include <memory>

#include <map>

#include "frame/tests/FrameHarness.h"
#include "platform/xml/XmlDocument.h"

namespace kv::frame::testing {

struct FrameRig : ::testing::Test, FrameHarness {
  void SetUp() override { ASSERT_EQ(RegisterFakeDtm(), S_OK); }
  void TearDown() override { project.reset(); }

  ProjectSettings Settings() { return FakeSettings(); }
  FrameProject& Started(ProjectSettings s) {
    Open(std::move(s));
    const StepResult r = project->CreateNew();
    EXPECT_TRUE(r) << r.message << "\n" << project->Log().Text();
    return *project;
  }
  FrameProject& Started() { return Started(Settings()); }

  // Members of the calls between `from` and the end of the log, in order (notes left out).
  std::vector<std::string> Members(std::size_t from = 0) const {
    std::vector<std::string> out;
    const auto& entries = project->Log().Entries();
    for (std::size_t i = from; i < entries.size(); ++i)
      if (entries[i].direction != LogEntry::Direction::Note) out.push_back(entries[i].member);
    return out;
  }
};

// The byteArray of every Parameter of the fake DTM's parameter document, by DP/V1 address.
inline std::map<std::pair<int32_t, int32_t>, std::string> FakeValues(const std::string& document) {
  std::map<std::pair<int32_t, int32_t>, std::string> out;
  const auto doc = xml::Document::Parse(document);
  if (!doc) return out;
  for (const xml::Element* p : doc->SelectAll("FDT/FakeDtmParameters/Parameter"))
    out[{std::stoi(p->AttributeOr("slot")), std::stoi(p->AttributeOr("index"))}] = p->AttributeOr("byteArray");
  return out;
}

}  // namespace kv::frame::testing
