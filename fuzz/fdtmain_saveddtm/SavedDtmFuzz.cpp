// A saved DTM loaded into the real package's model: the main object, the business object and the
// device package as the build tree registered them, driven by the frame stand-in on the virtual
// loop. The first input byte chooses the form: even, the rest is the main object's stream; odd,
// the rest is the business object's private data, in a property bag beside the device's sub
// device type. A load with S_OK must give a DTM that takes Environment and Config; its stream,
// saved, loads and configures again with the same parameter document, and from then on every load
// and save gives the same bytes. (The first load may still change the bytes, not the values: a
// channel's protection, handed back from the bag, writes its variable, so a value never set becomes
// 0; so a third load is made only when the second changed the bytes.) A refused load leaves the
// error record and the new DTM as it was, without business object. Every input is loaded into a
// DTM that runs too (configured; every 64th input also online, after an upload): refused, it leaves
// the properties and the parameter document as they were, and the DTM still uploads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicesim/Memory.h"
#include "fdtmain/CFDT12BO.h"
#include "fdtmain/DtmDataText.h"
#include "frame/FrameProject.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/common/RealDtmSetting.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/text/Utf16.h"

namespace {

using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;

kv::frame::ProjectSettings Settings() {
  kv::frame::ProjectSettings s;  // the real main object by its ProgID
  s.timeoutMs = 20000;
  return s;
}

// One transmitter for every project, and one configured DTM that stays for the whole run, so that
// the device package it loaded stays loaded between inputs.
struct Setting : kv::fuzzing::RealDtmSetting {
  std::shared_ptr<kv::devicesim::Transmitter> device = std::make_shared<kv::devicesim::Transmitter>();
  std::unique_ptr<FrameProject> anchor = std::make_unique<FrameProject>(loop, device, Settings());
  std::string parameters;  // the anchor's parameter document
  uint64_t loads = 0;      // into the anchor
  Setting() {
    KV_FUZZ_CHECK(anchor->CreateNew());
    KV_FUZZ_CHECK(anchor->ReleaseCommunication());
  }
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

// Loads a saved form into the DTM, as a frame's IPersist*::Load.
HRESULT LoadInto(IDtm* dtm, const ProjectFile& saved) {
  if (saved.kind == PersistKind::Stream)
    return kv::QueryAs<IPersistStreamInit>(dtm)->Load(kv::CreateMemoryStream(saved.stream).Get());
  const auto bag = kv::CreateMemoryPropertyBag();
  for (const auto& [name, value] : saved.properties) kv::IgnoreFailed(bag->Write(name, value), "Write");
  return kv::QueryAs<IPersistPropertyBag>(dtm)->Load(bag.Get(), nullptr);
}

// The DTM's parameter document, asked directly: the anchor's log would keep every copy.
std::string ParametersOf(FrameProject& project) {
  std::string document;
  KV_FUZZ_CHECK(kv::QueryAs<IDtmParameter>(project.Dtm())->GetParameters("", &document) == S_OK);
  KV_FUZZ_CHECK(!document.empty());
  return document;
}

// The main object's properties but its private data.
struct Properties {
  int32_t major = 0, minor = 0;
  std::string className, subDeviceType;
  bool operator==(const Properties&) const = default;
};
Properties PropertiesOf(IDtm* dtm) {
  auto* object = static_cast<kv::fdtmain::CFDT12BO*>(dtm);
  Properties p;
  KV_FUZZ_CHECK(object->get_MajorVersion(&p.major) == S_OK && object->get_MinorVersion(&p.minor) == S_OK);
  KV_FUZZ_CHECK(object->get_FDTClassName(&p.className) == S_OK);
  KV_FUZZ_CHECK(object->get_SubDeviceType(&p.subDeviceType) == S_OK);
  return p;
}

// The saved form loaded into the anchor: refused, and the DTM as it was.
void Refused(FrameProject& anchor, const ProjectFile& saved, const std::string& parameters) {
  const Properties before = PropertiesOf(anchor.Dtm());
  KV_FUZZ_CHECK(FAILED(LoadInto(anchor.Dtm(), saved)));
  KV_FUZZ_CHECK(PropertiesOf(anchor.Dtm()) == before);
  KV_FUZZ_CHECK(ParametersOf(anchor) == parameters);
}

// The saved form loaded into the anchor, which runs (configured); every 64th input also while it
// is online, after an upload, which must still succeed. The anchor gives its channel back each time,
// so that it ends the run as it started.
void RefusedByTheRunningDtm(const ProjectFile& saved) {
  Setting& setting = TheSetting();
  FrameProject& anchor = *setting.anchor;
  if (setting.parameters.empty()) setting.parameters = ParametersOf(anchor);
  Refused(anchor, saved, setting.parameters);
  if (++setting.loads % 64 != 0) return;
  KV_FUZZ_CHECK(anchor.SetCommunication());
  KV_FUZZ_CHECK(anchor.Upload());
  Refused(anchor, saved, ParametersOf(anchor));
  KV_FUZZ_CHECK(anchor.ReleaseCommunication());
  setting.parameters = ParametersOf(anchor);
}

struct Loaded {
  std::string parameters;      // the parameter document of the configured DTM
  std::vector<uint8_t> saved;  // its stream
};

// Loads the saved form into a new DTM, gives it Environment and Config, and saves its stream;
// nullopt when the load is refused.
std::optional<Loaded> LoadConfigureSave(const ProjectFile& saved) {
  Setting& setting = TheSetting();
  FrameProject project(setting.loop, setting.device, Settings());
  KV_FUZZ_CHECK(project.Create(project.Settings().dtm));
  kv::ClearErrorInfo();
  const HRESULT hr = LoadInto(project.Dtm(), saved);
  if (FAILED(hr)) {
    const auto error = kv::GetErrorInfo();
    KV_FUZZ_CHECK(error && error->description == kv::fdtmain::kRestoreFailedMessage);
    KV_FUZZ_CHECK(PropertiesOf(project.Dtm()) == Properties{});  // as new: no business object to run
    KV_FUZZ_CHECK(!project.Environment());
    (void)project.Teardown();
    return std::nullopt;
  }
  KV_FUZZ_CHECK(hr == S_OK);
  KV_FUZZ_CHECK(project.Environment());
  KV_FUZZ_CHECK(project.Config());
  const auto parameters = project.GetParameters();
  KV_FUZZ_CHECK(parameters);
  ProjectFile again;
  KV_FUZZ_CHECK(project.Save(PersistKind::Stream, again));
  KV_FUZZ_CHECK(project.Teardown());
  return Loaded{parameters.document, again.stream};
}

ProjectFile StreamOf(const std::vector<uint8_t>& bytes) {
  ProjectFile saved;
  saved.kind = PersistKind::Stream;
  saved.stream = bytes;
  return saved;
}

ProjectFile FromInput(const uint8_t* data, size_t size) {
  ProjectFile saved;
  const std::vector<uint8_t> rest(data + 1, data + size);
  if ((data[0] & 1) == 0) return StreamOf(rest);
  saved.kind = PersistKind::Bag;
  saved.properties = {
      {"SubDeviceType", Variant(std::string(kv::fuzzing::kRealDevice))},
      {"InternalDtmData", Variant(kv::Utf8FromUtf16(kv::fdtmain::EncodeDtmData(rest), kv::Surrogates::Keep))},
  };
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  TheSetting();
  const ProjectFile input = FromInput(data, size);
  RefusedByTheRunningDtm(input);
  const auto first = LoadConfigureSave(input);
  if (!first) return 0;
  const auto second = LoadConfigureSave(StreamOf(first->saved));
  KV_FUZZ_CHECK(second.has_value());
  KV_FUZZ_CHECK(second->parameters == first->parameters);
  if (second->saved == first->saved) return 0;
  const auto third = LoadConfigureSave(StreamOf(second->saved));
  KV_FUZZ_CHECK(third.has_value());
  KV_FUZZ_CHECK(third->saved == second->saved);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  Setting& setting = TheSetting();
  ProjectFile first;
  KV_FUZZ_CHECK(setting.anchor->Save(PersistKind::Stream, first));
  // The configured DTM as a frame saves it once it was loaded (from then on its bytes stay).
  FrameProject project(setting.loop, setting.device, Settings());
  KV_FUZZ_CHECK(project.Open(first));
  ProjectFile stream, bag;
  KV_FUZZ_CHECK(project.Save(PersistKind::Stream, stream));
  KV_FUZZ_CHECK(project.Save(PersistKind::Bag, bag));
  std::vector<uint8_t> streamSeed = {0};
  streamSeed.insert(streamSeed.end(), stream.stream.begin(), stream.stream.end());
  std::vector<uint8_t> privateSeed = {1};
  for (const auto& [name, value] : bag.properties) {
    if (name != "InternalDtmData") continue;
    const auto bytes = kv::fdtmain::PrivateDataOf(value.Bstr());
    KV_FUZZ_CHECK(bytes.has_value());
    privateSeed.insert(privateSeed.end(), bytes->begin(), bytes->end());
  }
  // DTMs saved while they owe the device something (the record of what is owed): a download whose
  // function block could not be put back (its write of MAN refused), and one whose connection ended
  // at the write of the real upper limit (both alarm limits owed, the upper one +inf as the device
  // held it).
  const auto owingSeed = [&](int32_t index, kv::devicesim::FaultAction action, const char* code, bool infinite) {
    std::vector<uint8_t> seed = {0};
    FrameProject online(setting.loop, setting.device, Settings());
    KV_FUZZ_CHECK(online.CreateNew());
    KV_FUZZ_CHECK(online.Upload());
    kv::devicesim::Memory& memory = setting.device->GetMemory();
    const std::vector<uint8_t> held =
        memory.Peek(kv::devicesim::BlockType::Function, 1, 21).value_or(std::vector<uint8_t>(4));
    std::vector<uint8_t> inf = held;
    inf[0] = 0x7F, inf[1] = 0x80, inf[2] = 0x00, inf[3] = 0x00;
    if (infinite) KV_FUZZ_CHECK(memory.Poke(kv::devicesim::BlockType::Function, 1, 21, inf));
    setting.device->Faults().Add({kv::devicesim::RequestKind::Write, 1, index, 2, action, code, 0});
    (void)online.Download();
    setting.device->Faults().Clear();
    KV_FUZZ_CHECK(memory.Poke(kv::devicesim::BlockType::Function, 1, 21, held));
    KV_FUZZ_CHECK(online.ReleaseCommunication());
    ProjectFile owing;
    KV_FUZZ_CHECK(online.Save(PersistKind::Stream, owing));
    KV_FUZZ_CHECK(online.Teardown());
    seed.insert(seed.end(), owing.stream.begin(), owing.stream.end());
    return seed;
  };
  return {streamSeed, privateSeed, owingSeed(21, kv::devicesim::FaultAction::ErrorCode, "B00000", false),
          owingSeed(16 + 21, kv::devicesim::FaultAction::AbortCurrent, "", true)};
}
