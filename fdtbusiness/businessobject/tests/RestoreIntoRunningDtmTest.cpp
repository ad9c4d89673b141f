// A saved DTM restored into the real DTM once it holds its data (loaded, started by InitNew,
// configured, with its channel, online, its channel given back, deleted): the put of
// InternalDtmData and the load of each persisted form (property bag, stream, storage) are refused
// with E_UNEXPECTED and without a message, the DTM's properties, FDT state and parameter document
// stay as they were, and afterwards it still uploads and releases.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtmain/CFDT12BO.h"
#include "frame/FrameProject.h"
#include "frame/ProjectFile.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"

namespace restoretest {
namespace {

using kv::ComPtr;
using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;

// What the frame sees of a DTM: its persisted properties but the private data, its FDT state and
// its parameter document (or why it gave none).
struct Observed {
  int32_t major = 0, minor = 0;
  std::string className, subDeviceType;
  int32_t fdtState = -1;
  std::string parameters;
  bool operator==(const Observed&) const = default;
};

ComPtr<IFDT12BO> PropertiesOf(FrameProject& project) {
  void* p = nullptr;
  EXPECT_EQ(project.Dtm()->QueryInterface(kv::fdtmain::kIidDispatch, &p), S_OK);
  ComPtr<IFDT12BO> properties;
  properties.Attach(static_cast<IFDT12BO*>(p));
  return properties;
}

Observed Observe(FrameProject& project) {
  Observed o;
  const ComPtr<IFDT12BO> properties = PropertiesOf(project);
  EXPECT_EQ(properties->get_MajorVersion(&o.major), S_OK);
  EXPECT_EQ(properties->get_MinorVersion(&o.minor), S_OK);
  EXPECT_EQ(properties->get_FDTClassName(&o.className), S_OK);
  EXPECT_EQ(properties->get_SubDeviceType(&o.subDeviceType), S_OK);
  o.fdtState = kv::realdtm::testing::FdtStateOf(kv::realdtm::testing::ContextOf(project).Get());
  const auto parameters = project.GetParameters();
  o.parameters = parameters ? parameters.document : "refused: " + parameters.message;
  return o;
}

// Loads a saved form into the DTM the project holds, as a frame's IPersist*::Load.
HRESULT LoadInto(FrameProject& project, const ProjectFile& file) {
  IDtm* dtm = project.Dtm();
  switch (file.kind) {
    case PersistKind::Bag: {
      const auto bag = kv::CreateMemoryPropertyBag();
      for (const auto& [name, value] : file.properties) EXPECT_EQ(bag->Write(name, value), S_OK);
      return kv::QueryAs<IPersistPropertyBag>(dtm)->Load(bag.Get(), nullptr);
    }
    case PersistKind::Stream:
      return kv::QueryAs<IPersistStreamInit>(dtm)->Load(kv::CreateMemoryStream(file.stream).Get());
    case PersistKind::Storage: {
      const auto storage = kv::CreateMemoryStorage();
      for (const auto& [name, bytes] : file.elements) {
        ComPtr<IStream> stream;
        EXPECT_EQ(storage->CreateStream(name, true, stream.ReleaseAndGetAddressOf()), S_OK);
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), S_OK);
      }
      return kv::QueryAs<IPersistStorage>(dtm)->Load(storage.Get());
    }
  }
  return E_FAIL;
}

struct RestoreIntoRunningDtm : kv::realdtm::testing::RealDtmTest {};

TEST_F(RestoreIntoRunningDtm, IsRefusedInEveryStateAndTheDtmGoesOn) {
  // One configured DTM, saved in the three forms; its private data as the frame's text.
  std::map<PersistKind, ProjectFile> saved;
  {
    FrameProject project(loop, transmitter, Settings());
    ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
    ASSERT_TRUE(project.ReleaseCommunication());
    for (const PersistKind kind : {PersistKind::Bag, PersistKind::Stream, PersistKind::Storage})
      ASSERT_TRUE(project.Save(kind, saved[kind])) << project.Log().Text();
    ASSERT_TRUE(project.Teardown());
  }
  std::string privateData;
  for (const auto& [name, value] : saved[PersistKind::Bag].properties)
    if (name == "InternalDtmData") privateData = value.Bstr();
  ASSERT_FALSE(privateData.empty());

  using Step = std::function<void(FrameProject&)>;
  const auto step = [](kv::frame::StepResult (FrameProject::*member)()) {
    return [member](FrameProject& p) { ASSERT_TRUE((p.*member)()) << p.Log().Text(); };
  };
  const auto steps = [](std::vector<Step> all) {
    return [all = std::move(all)](FrameProject& p) {
      for (const Step& s : all) s(p);
    };
  };
  const auto created = [](FrameProject& p) { ASSERT_TRUE(p.Create(p.Settings().dtm)); };
  const auto loaded = [&](PersistKind kind) {
    return [&saved, kind](FrameProject& p) { ASSERT_EQ(LoadInto(p, saved.at(kind)), S_OK); };
  };
  const Step environment = step(&FrameProject::Environment), initNew = step(&FrameProject::InitNew),
             config = step(&FrameProject::Config), communication = step(&FrameProject::SetCommunication),
             upload = step(&FrameProject::Upload), release = step(&FrameProject::ReleaseCommunication),
             createNew = step(&FrameProject::CreateNew), remove = step(&FrameProject::PrepareToDelete);
  struct State {
    const char* what;
    Step reach;
    Step toCommunication;  // none: the DTM cannot upload any more
  } states[] = {
      {"loaded, before its environment", steps({created, loaded(PersistKind::Stream)}),
       steps({environment, config, communication})},
      {"started by InitNew", steps({created, environment, initNew}), steps({config, communication})},
      {"loaded and running", steps({created, loaded(PersistKind::Bag), environment}), steps({config, communication})},
      {"configured", steps({created, environment, initNew, config}), communication},
      {"with its channel", createNew, [](FrameProject&) {}},
      {"online", steps({createNew, upload}), [](FrameProject&) {}},
      {"its channel given back", steps({createNew, upload, release}), communication},
      {"deleted", steps({createNew, release, remove}), nullptr},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    FrameProject project(loop, transmitter, Settings());
    const auto& log = project.Log();
    state.reach(project);
    if (HasFatalFailure()) return;
    const Observed before = Observe(project);
    const std::size_t from = log.Size();
    const std::pair<const char*, std::function<HRESULT()>> restores[] = {
        {"put of InternalDtmData", [&] { return PropertiesOf(project)->put_InternalDtmData(privateData); }},
        {"bag", [&] { return LoadInto(project, saved.at(PersistKind::Bag)); }},
        {"stream", [&] { return LoadInto(project, saved.at(PersistKind::Stream)); }},
        {"storage", [&] { return LoadInto(project, saved.at(PersistKind::Storage)); }},
    };
    for (const auto& [form, restore] : restores) {
      SCOPED_TRACE(form);
      kv::ClearErrorInfo();
      EXPECT_EQ(restore(), E_UNEXPECTED);
      const auto error = kv::GetErrorInfo();
      ASSERT_TRUE(error);
      EXPECT_EQ(error->description, kv::fdtmain::kAlreadyInitialisedMessage);
      EXPECT_EQ(Observe(project), before);
    }
    EXPECT_FALSE(log.Find("OnErrorMessage", from)) << log.Text(from);
    if (state.toCommunication) {
      state.toCommunication(project);
      const auto uploaded = project.Upload();
      EXPECT_TRUE(uploaded) << uploaded.message << "\n" << log.Text(from);
    }
    EXPECT_TRUE(project.Teardown()) << log.Text(from);
  }
}

}  // namespace
}  // namespace restoretest
