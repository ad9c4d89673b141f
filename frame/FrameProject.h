#pragma once
// The frame's hold on one DTM instance: it creates the DTM by ProgID or class id, gives it its
// environment (the FrameContainer) and the simulated transmitter's channel, drives FDT requests
// to their end events, persists and restores it, and releases it. Every call it makes goes into
// the event log beside the DTM's calls. Waits run nested on the message loop and end at the
// time-out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devicesim/SimChannel.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"
#include "frame/ProjectFile.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/loop/MessageLoop.h"

namespace kv::frame {

struct ProjectSettings {
  std::string dtm = "KvFdtMainOem.CFDT12BO";  // ProgID or braced class id
  std::string tag = "KV_DTM_1";
  fdt::UserRole role = fdt::UserRole::PlanningEngineer;
  std::string projectName = "KvFrameProject";
  std::string userName = "kvframe";
  std::string subDeviceType;  // empty: the device type of the DTM's information document
  uint32_t timeoutMs = 0;     // 0: twice the registry's Timeout
  int32_t language = 0;       // the frame's language (Windows language id), set at the start; 0: none
  devicesim::ChannelOptions channel;
  ContainerSettings container;
};

enum class Outcome { Ok, Failed, TimedOut };

struct StepResult {
  Outcome outcome = Outcome::Ok;
  std::string message;   // why it failed
  std::string document;  // the document a step returns
  explicit operator bool() const { return outcome == Outcome::Ok; }
};

class FrameProject {
public:
  // The loop must outlive the project.
  FrameProject(MessageLoop& loop, std::shared_ptr<devicesim::Transmitter> device, ProjectSettings settings = {});
  ~FrameProject();
  FrameProject(const FrameProject&) = delete;
  FrameProject& operator=(const FrameProject&) = delete;

  // The whole start of a new DTM: Create, Environment, InitNew, Config, SetCommunication and, with
  // a language in the settings, SetLanguage.
  StepResult CreateNew();
  // The whole start of a stored DTM: Create (from the file's class id), load, Environment,
  // Config, SetCommunication and the language as for CreateNew.
  StepResult Open(const ProjectFile& file);

  // The single steps.
  StepResult Create(const std::string& progIdOrClassId);
  StepResult Environment();
  StepResult InitNew();
  StepResult Config();
  StepResult SetCommunication();
  StepResult SetLanguage(int32_t languageId);

  // Online requests, each waited for to its end event.
  StepResult Upload();
  StepResult Download();
  // Starts an upload without waiting; the invoke id for Cancel and the end event.
  StepResult StartUpload(std::string& invokeId);
  StepResult Cancel(const std::string& invokeId);
  // InvokeFunctionRequest of 10009 or 10010 (any id), waited for OnInvokedFunctionFinished.
  StepResult Invoke(int32_t functionId);
  // PrepareToReleaseCommunication, its end event, then ReleaseCommunication.
  StepResult ReleaseCommunication();
  StepResult PrepareToDelete();

  StepResult GetParameters();
  StepResult SetParameters(const std::string& document);
  StepResult GetFunctions();
  StepResult GetInformation();

  StepResult Save(PersistKind kind, ProjectFile& out);
  // Where the DTM is saved when it asks for it (IFdtContainer::SaveRequest, served later on the
  // loop); without a target such a request saves nothing.
  void SetSaveTarget(std::string path, PersistKind kind);
  // PrepareToRelease, its end event (at most the time-out), then every reference released, the
  // channel closed and unused libraries unloaded.
  StepResult Teardown();

  // Waits, dispatching the loop, until done answers true about the log or the time-out passes.
  bool RunUntil(const std::function<bool(const EventLog&)>& done, uint32_t timeoutMs);
  // The time-out of every wait: the setting, else twice the registry's HKLM\SOFTWARE\Brantovaler\PB
  // "Timeout" (60000 ms when missing).
  uint32_t Timeout() const;

  EventLog& Log() { return log_; }
  FrameContainer& Container() { return *container_; }
  devicesim::SimChannel* Channel() { return channel_.Get(); }
  devicesim::Transmitter& Device() { return *device_; }
  IDtm* Dtm() { return dtm_.Get(); }
  const ProjectSettings& Settings() const { return settings_; }

private:
  // A call to the DTM: Begin logs it before it is made, Finish adds its result and judges it (a
  // failure HRESULT or False is a refusal).
  std::size_t Begin(const char* iface, const char* member, std::vector<std::string> raw = {},
                    std::vector<std::string> printed = {});
  StepResult Finish(std::size_t entry, HRESULT hr, const VARIANT_BOOL* flag, const std::string* text = nullptr);
  StepResult WaitFor(const char* member, const std::string& firstArgument, std::size_t from, const char* what);
  StepResult Start(const char* member, const std::string& invokeId, const std::string& parameterPath);
  StepResult CallSetLanguage(int32_t languageId, HRESULT& hr);
  // The settings' language at the end of a start. A DTM that does not offer it answers False and
  // goes on in its own language, and so does the start; only a failure fails it.
  StepResult ApplyLanguage();

  MessageLoop& loop_;
  std::shared_ptr<devicesim::Transmitter> device_;
  ProjectSettings settings_;
  EventLog log_;
  LogNotifier notifier_{log_};  // the DTM's messages to a person, for the project's lifetime
  ComPtr<FrameContainer> container_;
  ComPtr<devicesim::SimChannel> channel_;
  ComPtr<IDtm> dtm_;
  std::string created_;  // what the DTM was created from
  std::string savePath_;
  PersistKind saveKind_ = PersistKind::Bag;
};

}  // namespace kv::frame
