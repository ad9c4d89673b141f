#pragma once
// Test rig of the frame: an in-memory registry with the fake DTM registered, the virtual loop as
// the thread's loop, the simulated transmitter and a project on them.

#include <gtest/gtest.h>

#include <memory>

#include "devicesim/SimulatorService.h"
#include "frame/FrameProject.h"
#include "frame/KvFrameOptions.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/xml/XmlDocument.h"

extern "C" HRESULT DllRegisterServer();

namespace kv::frame::testing {

struct FrameRig : ::testing::Test {
  Registry registry;
  ScopedRegistry scopedRegistry{registry};
  VirtualLoop loop;
  ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<devicesim::Transmitter> device = std::make_shared<devicesim::Transmitter>();
  std::unique_ptr<FrameProject> project;

  void SetUp() override { ASSERT_EQ(DllRegisterServer(), S_OK); }
  void TearDown() override { project.reset(); }

  ProjectSettings Settings() {
    ProjectSettings s;
    s.dtm = kFakeDtmProgId;
    s.channel.latency = 20;
    return s;
  }
  FrameProject& Open(ProjectSettings s) {
    project = std::make_unique<FrameProject>(loop, device, std::move(s));
    return *project;
  }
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
