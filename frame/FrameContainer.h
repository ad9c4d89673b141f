#pragma once
// The frame's one container object: it answers every frame interface a DTM asks for (IDtmEvents,
// IFdtContainer, IDtmDialog, IFdtTopology, bulk data, IFdtActiveX, audit trail) and writes each
// call, with its arguments and the tick, into the event log.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "frame/EventLog.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"

namespace kv::frame {

struct ContainerSettings {
  // The folder of the FDT XML schemas that GetXmlSchemaPath answers.
  std::string schemaPath = "data/fdt/schemas";
  // Bulk data: the project's folder (empty: a per-user folder); each DTM instance gets a
  // sub-folder named after its tag.
  std::string projectFolder;
  // Empty: the data set is free to lock. Otherwise another user (this name) holds it and every
  // LockDataSet is refused.
  std::string lockHeldBy;
  // Answers of IFdtActiveX and the audit trail.
  bool openControlAnswer = true;
  bool closeControlAnswer = true;
  bool auditStartAnswer = true;
  bool auditEndAnswer = true;
};

class FrameContainer final : public ComObject<FrameContainer, IDtmEvents, IFdtContainer, IDtmDialog, IFdtTopology,
                                              IFdtBulkData, IFdtActiveX, IFdtAuditTrail> {
public:
  // The loop and the log must outlive the container.
  FrameContainer(MessageLoop& loop, EventLog& log, ContainerSettings settings = {});
  ~FrameContainer() override;

  ContainerSettings& Settings() { return settings_; }
  // Called, posted on the loop (never inside the DTM's call), for each SaveRequest.
  void SetSaveHandler(std::function<void(const std::string& systemTag)> handler) { onSave_ = std::move(handler); }
  // Answers for IDtmDialog::UserDialog, used in order; when none is left, the default answer.
  std::deque<std::string>& DialogAnswers() { return dialogAnswers_; }
  // The project's DTMs by tag, for IFdtTopology.
  void AddDtm(const std::string& tag, IUnknown* dtm);
  void RemoveDtm(const std::string& tag);
  bool DataSetLocked() const { return locked_; }

  // The default answer to a user-message document: FDTUserMessage with resultMessage "buttonOk",
  // holding a copy of the question's first fdt:Variant element.
  static std::string DefaultDialogAnswer(const std::string& question);

  // IDtmEvents
  HRESULT OnErrorMessage(const std::string& systemTag, const std::string& message) override;
  HRESULT OnProgress(const std::string& systemTag, const std::string& title, int16_t percent,
                     VARIANT_BOOL show) override;
  HRESULT OnUploadFinished(const std::string& invokeId, VARIANT_BOOL success) override;
  HRESULT OnDownloadFinished(const std::string& invokeId, VARIANT_BOOL success) override;
  HRESULT OnFunctionChanged(const std::string& systemTag) override;
  HRESULT OnOnlineStateChanged(const std::string& systemTag, VARIANT_BOOL online) override;
  HRESULT OnPreparedToRelease(const std::string& systemTag) override;
  HRESULT OnPreparedToReleaseCommunication(const std::string& systemTag) override;
  HRESULT OnInvokedFunctionFinished(const std::string& invokeId, VARIANT_BOOL success) override;
  HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) override;
  HRESULT OnApplicationClosed(const std::string& invokeId) override;
  HRESULT OnChannelFunctionChanged(const std::string& systemTag, const std::string& channelPath) override;
  HRESULT OnPrint(const std::string& systemTag, const std::string& functionCall) override;
  // IFdtContainer
  HRESULT SaveRequest(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT LockDataSet(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT UnlockDataSet(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT GetXmlSchemaPath(std::string* result) override;
  // IDtmDialog
  HRESULT UserDialog(const std::string& systemTag, const std::string& userMessage, std::string* answer) override;
  // IFdtTopology
  HRESULT GetDtmForSystemTag(const std::string& systemTag, IUnknown** dtm) override;
  HRESULT ReleaseDtmForSystemTag(const std::string& systemTag, VARIANT_BOOL* result) override;
  // Bulk data
  HRESULT GetProjectRelatedPath(const std::string& systemTag, std::string* path) override;
  HRESULT GetInstanceRelatedPath(const std::string& systemTag, std::string* path) override;
  // IFdtActiveX
  HRESULT OpenActiveXControlRequest(const std::string& systemTag, const std::string& functionCall,
                                    VARIANT_BOOL* result) override;
  HRESULT CloseActiveXControlRequest(const std::string& invokeId, VARIANT_BOOL* result) override;
  // Audit trail
  HRESULT StartTransaction(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT AuditTrailEvent(const std::string& systemTag, const std::string& document) override;
  HRESULT EndTransaction(const std::string& systemTag, VARIANT_BOOL* result) override;

private:
  struct Alive;
  // Each argument a pair of the text as given and as printed (moved into the log).
  template <class... Args>
  HRESULT Event(const char* iface, const char* member, Args&&... args);
  HRESULT Answer(const char* iface, const char* member, std::vector<std::pair<std::string, std::string>> args,
                 bool answer, VARIANT_BOOL* result);
  std::string ProjectFolder() const;
  HRESULT Folder(const char* member, const std::string& tag, const std::string& folder, std::string* path);

  MessageLoop& loop_;
  EventLog& log_;
  ContainerSettings settings_;
  std::function<void(const std::string&)> onSave_;
  std::deque<std::string> dialogAnswers_;
  std::map<std::string, ComPtr<IUnknown>> dtms_;
  bool locked_ = false;
  std::shared_ptr<Alive> alive_;
};

}  // namespace kv::frame
