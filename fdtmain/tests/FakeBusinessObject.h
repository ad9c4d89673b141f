/*
 * Stands in for the business object and the frame so that tests can drive the main object from
 * both sides. FakeBusinessClass owns one FakeBusinessBehaviour, its factory passes that to each
 * object it makes, and the objects read their answers from it and write the journal, the counters
 * and the received bytes back. A test can therefore change answers through `->` while objects are
 * alive. Calls that pass through Record are journalled first and may then throw, before an out
 * value is written. Environment has to come before the PrepareTo calls that raise events, because
 * it supplies the container and the tag.
 */
#pragma once
// Test doubles around the DTM main object, shared with later folders (link KvFdtMainTestSupport):
// - FakeBusinessObject: a business object answering every interface the main object keeps, the
//   persistence interfaces (IPersistStream among them) and a business-only interface, recording each call in a journal,
//   with answers, refusals, exceptions and private data set by its behaviour; once it holds its data
//   (InitNew, or a restore it took) it refuses another restore with E_UNEXPECTED;
// - FakeBusinessClass: registers a ProgID in the current registry and a class object for it in
//   the process, so that the main object creates fakes by ProgID as it would a real business
//   object;
// - FakeFrameContainer: the frame's container with IDtmEvents, recording the events.

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fdtmain/FdtMainInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/com/ComCreate.h"
#include "platform/com/Persist.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

namespace kv::fdtmain::testing {

// An interface that only the business object answers.
struct IFakeBusinessOnly : IUnknown {
  KV_INTERFACE_ID("{B3E1C0A4-6F2D-4E8B-9A71-0C5D2E8F4A16}");
  virtual HRESULT get_Name(std::string* name) = 0;

protected:
  // Protected and non-virtual, so an interface pointer cannot be deleted by mistake; lifetime runs
  // through Release alone.
  ~IFakeBusinessOnly() = default;
};

// What a fake answers, and what happened to it. One behaviour serves every object of its class.
struct FakeBusinessBehaviour {
  // Starts each journal entry and each Text answer. Classes that share a journal need different
  // names, or Count adds their calls together.
  std::string name = "bo";
  std::vector<IID> refused;  // QueryInterface refuses these
  VARIANT_BOOL environmentAnswer = VARIANT_TRUE;
  std::string information;  // GetInformation's document
  // Returned alongside `information`, which is written even when this is a failure code.
  HRESULT informationResult = S_OK;
  // Compared with the string handed to Record, not with the C++ method name: the online Compare
  // throws for "OnlineCompare", not for "Compare".
  std::vector<std::string> throwing;                // members that throw
  std::optional<std::vector<uint8_t>> privateData;  // none: GetPersistentData leaves the variant empty
  HRESULT restoreResult = S_OK;                     // SetPersistentData's answer
  std::vector<uint8_t> exportData;                  // what Export appends
  VARIANT_BOOL importAnswer = VARIANT_TRUE;         // Import's result

  // "name.Member" or "name.Member(arguments)" per call and "name.Destroyed", in order; families
  // may share one journal.
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
  // Only ever goes up, while `alive` drops again in the destructor. Two created with none alive
  // means both objects were made and released.
  int created = 0;
  int alive = 0;
  std::vector<uint8_t> restored;  // the bytes of the last SetPersistentData
  std::vector<uint8_t> imported;  // what Import found after the main object's header

  // Duplicates in `refused` do no harm, since one match is enough.
  bool Refuses(REFIID iid) const { return std::find(refused.begin(), refused.end(), iid) != refused.end(); }
  // Journal entries of this fake that start with "name.member".
  std::size_t Count(const std::string& member) const {
    // The character after the prefix must be the end or '('. Without that check "PrepareToRelease"
    // would also count "bo.PrepareToReleaseCommunication". A call that threw is counted too, as
    // its entry is written before the throw.
    const std::string prefix = name + "." + member;
    return static_cast<std::size_t>(std::count_if(journal->begin(), journal->end(), [&](const std::string& e) {
      return e.compare(0, prefix.size(), prefix) == 0 && (e.size() == prefix.size() || e[prefix.size()] == '(');
    }));
  }
};

// Several bases declare methods of the same name (InitNew, Load, Save, Compare), so the overrides
// differ only in their parameters. Changing a signature can leave one interface's method without
// an override.
class FakeBusinessObject final
    : public ComObject<FakeBusinessObject, IDtm, IDtmActiveXInformation, IDtmChannel, IDtmDiagnosis, IDtmDocumentation,
                       IDtmImportExport, IDtmInformation, IDtmOnlineDiagnosis, IDtmOnlineParameter, IDtmParameter,
                       IInternalFDT12Util, IFdtEvents, IFdtCommunicationEvents, IPersistPropertyBag, IPersistStreamInit,
                       IPersistStorage, IPersistStream, IFakeBusinessOnly> {
public:
  // Counts the object before anything is queried from it, so an object whose first QueryInterface
  // is refused still shows up in `created`.
  explicit FakeBusinessObject(std::shared_ptr<FakeBusinessBehaviour> behaviour) : b_(std::move(behaviour)) {
    ++b_->created;
    ++b_->alive;
  }

  // IDtm
  HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    // Comes first, so an Environment set to throw leaves the earlier tag and container in place.
    Record("Environment", systemTag);
    tag_ = systemTag;
    container_ = container;
    // Only the flag follows the behaviour; the HRESULT is S_OK even when the answer is False.
    if (result) *result = b_->environmentAnswer;
    return S_OK;
  }
  HRESULT InitNew(const std::string& deviceType, VARIANT_BOOL* result) override {
    const HRESULT hr = Flag("InitNew", result, deviceType);
    // Reached only if Flag did not throw. An InitNew that throws leaves the object without data,
    // and a later SetPersistentData is still taken.
    holdsData_ = true;
    return hr;
  }
  HRESULT Config(const std::string& userInformation, VARIANT_BOOL* result) override {
    return Flag("Config", result, userInformation);
  }
  HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL* result) override {
    return Flag("SetCommunication", result);
  }
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
    const HRESULT hr = Flag("PrepareToRelease", result);
    // The event is raised before this call returns, so a container that answers IDtmEvents has it
    // recorded by the time the caller sees the result. The tag is the one Environment stored.
    if (auto events = QueryAs<IDtmEvents>(container_.Get()))
      kv::IgnoreFailed(events->OnPreparedToRelease(tag_), "OnPreparedToRelease");
    return hr;
  }
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
    const HRESULT hr = Flag("PrepareToReleaseCommunication", result);
    // Same order as in PrepareToRelease: result first, then the event, then the return.
    if (auto events = QueryAs<IDtmEvents>(container_.Get()))
      kv::IgnoreFailed(events->OnPreparedToReleaseCommunication(tag_), "OnPreparedToReleaseCommunication");
    return hr;
  }
  HRESULT ReleaseCommunication(VARIANT_BOOL* result) override { return Flag("ReleaseCommunication", result); }
  HRESULT PrepareToDelete(VARIANT_BOOL* result) override { return Flag("PrepareToDelete", result); }
  HRESULT SetLanguage(int32_t languageId, VARIANT_BOOL* result) override {
    return Flag("SetLanguage", result, std::to_string(languageId));
  }
  HRESULT GetFunctions(const std::string& operationState, std::string* result) override {
    return Text("GetFunctions", result, operationState);
  }
  HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                VARIANT_BOOL* result) override {
    return Flag("InvokeFunctionRequest", result, invokeId + "," + functionCall);
  }
  HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    // VARIANT_TRUE is -1, so enabling the dialog is journalled as "PrivateDialogEnabled(-1)" and
    // disabling it as "PrivateDialogEnabled(0)".
    return Flag("PrivateDialogEnabled", result, std::to_string(enabled));
  }
  // IDtmActiveXInformation
  HRESULT GetActiveXGuid(const std::string& functionCall, std::string* result) override {
    return Text("GetActiveXGuid", result, functionCall);
  }
  HRESULT GetActiveXProgId(const std::string& functionCall, std::string* result) override {
    return Text("GetActiveXProgId", result, functionCall);
  }
  // IDtmChannel
  HRESULT GetChannels(ChannelCollectionFdtView** channels) override {
    Record("GetChannels");
    // Written explicitly, so the caller does not keep an old pointer beside S_OK.
    if (channels) *channels = nullptr;
    return S_OK;
  }
  // IDtmDiagnosis
  HRESULT Verify(VARIANT_BOOL* result) override { return Flag("Verify", result); }
  HRESULT InitCompare(const std::string& systemTag, VARIANT_BOOL* result) override {
    return Flag("InitCompare", result, systemTag);
  }
  // Shares its C++ name with the IDtmOnlineDiagnosis method, which is journalled as
  // "OnlineCompare" so that the journal, Count and `throwing` can tell the two apart.
  HRESULT Compare(VARIANT_BOOL* result) override { return Flag("Compare", result); }
  HRESULT ReleaseCompare(VARIANT_BOOL* result) override { return Flag("ReleaseCompare", result); }
  // IDtmDocumentation
  HRESULT GetDocumentation(const std::string& functionCall, std::string* result) override {
    return Text("GetDocumentation", result, functionCall);
  }
  // IDtmImportExport
  HRESULT Import(IStream* stream, VARIANT_BOOL* result) override {
    Record("Import");
    // Starts afresh with each import, so `imported` holds the last one only. Reading begins at the
    // stream's current position and runs to the end; if the main object read too much or too
    // little of its header, the bytes here would be shifted.
    b_->imported.clear();
    uint8_t byte = 0;
    uint32_t got = 0;
    while (SUCCEEDED(stream->Read(&byte, 1, &got)) && got == 1) b_->imported.push_back(byte);
    // Set after the stream is read to its end, so `imported` is filled even when the import is
    // answered with False.
    if (result) *result = b_->importAnswer;
    return S_OK;
  }
  HRESULT Export(IStream* stream, VARIANT_BOOL* result) override {
    // The bytes go to the stream's current position, behind whatever the main object wrote before
    // the call.
    Record("Export");
    kv::IgnoreFailed(stream->Write(b_->exportData.data(), static_cast<uint32_t>(b_->exportData.size()), nullptr),
                     "Write");
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  }
  // IDtmInformation
  HRESULT GetInformation(std::string* result) override {
    Record("GetInformation");
    // Written whatever `informationResult` says, so a test can check what becomes of a text that
    // comes with a failure.
    if (result) *result = b_->information;
    return b_->informationResult;
  }
  // IDtmOnlineDiagnosis
  HRESULT Compare(std::string* result) override { return Text("OnlineCompare", result); }
  HRESULT GetDeviceStatus(std::string* result) override { return Text("GetDeviceStatus", result); }
  // IDtmOnlineParameter
  HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) override {
    return Flag("CancelAction", result, invokeId);
  }
  HRESULT DownloadRequest(const std::string& invokeId, const std::string& parameterPath,
                          VARIANT_BOOL* result) override {
    return Flag("DownloadRequest", result, invokeId + "," + parameterPath);
  }
  HRESULT UploadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) override {
    return Flag("UploadRequest", result, invokeId + "," + parameterPath);
  }
  // IDtmParameter
  HRESULT GetParameters(const std::string& parameterPath, std::string* result) override {
    return Text("GetParameters", result, parameterPath);
  }
  HRESULT SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                        VARIANT_BOOL* result) override {
    return Flag("SetParameters", result, parameterPath + "," + xmlDocument);
  }
  // IInternalFDT12Util
  HRESULT GetPersistentData(Variant* buffer) override {
    Record("GetPersistentData");
    // No data and empty data differ: without `privateData` the caller's variant is not touched,
    // while an empty vector yields a byte array without elements.
    if (!b_->privateData) return S_OK;
    // A VT_UI1 array is the same form that SetPersistentData reads, so bytes handed out here can
    // be handed back to another fake unchanged.
    SafeArray bytes(VT_UI1, static_cast<uint32_t>(b_->privateData->size()), 0);
    for (std::size_t i = 0; i < b_->privateData->size(); ++i)
      kv::IgnoreFailed(bytes.PutElement(static_cast<int32_t>(i), Variant((*b_->privateData)[i])), "PutElement");
    *buffer = Variant(std::move(bytes));
    return S_OK;
  }
  // Like the real one, takes data once, while it holds none (before InitNew or a restore).
  HRESULT SetPersistentData(const Variant& buffer) override {
    Record("SetPersistentData");
    // Checked before `restored` is cleared, so a refused second restore keeps the bytes of the
    // first one. The attempt itself is already in the journal.
    if (holdsData_) return E_UNEXPECTED;
    // A variant of another type leaves `restored` empty but is still answered with
    // `restoreResult`.
    b_->restored.clear();
    if (buffer.Type() == (VT_ARRAY | VT_UI1))
      for (const Variant& e : buffer.Array().Elements()) b_->restored.push_back(e.UI1());
    // Exactly S_OK counts as taken. With a failure, or with S_FALSE, the bytes stay visible in
    // `restored`, yet the object still holds no data and accepts another try.
    holdsData_ = b_->restoreResult == S_OK;
    return b_->restoreResult;
  }
  HRESULT PrepareForcedDestruction() override {
    Record("PrepareForcedDestruction");
    return S_OK;
  }
  // IFdtEvents
  HRESULT OnChildParameterChanged(const std::string& systemTag) override {
    return Event("OnChildParameterChanged", systemTag);
  }
  HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) override {
    return Event("OnParameterChanged", systemTag + "," + parameter);
  }
  HRESULT OnLockDataSet(const std::string& systemTag, const std::string& userName) override {
    return Event("OnLockDataSet", systemTag + "," + userName);
  }
  HRESULT OnUnlockDataSet(const std::string& systemTag, const std::string& userName, VARIANT_BOOL* result) override {
    return Flag("OnUnlockDataSet", result, systemTag + "," + userName);
  }
  // IFdtCommunicationEvents
  HRESULT OnAbort(const std::string& reference) override { return Event("OnAbort", reference); }
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override {
    return Event("OnConnectResponse", invokeId + "," + response);
  }
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) override {
    return Event("OnDisconnectResponse", invokeId + "," + response);
  }
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override {
    return Event("OnTransactionResponse", invokeId + "," + response);
  }
  // The persistence interfaces, which the main object answers itself (IPersistStream never).
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    // None of the persistence methods from here on goes through Record, so calls to them leave no
    // trace in the journal.
    return S_OK;
  }
  // S_FALSE is the COM answer for "not changed since the last save".
  HRESULT IsDirty() override { return S_FALSE; }
  // Unlike InitNew with a device type, this overload does not set `holdsData_`, so a restore is
  // still possible after it.
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT Save(IPropertyBag*, bool, bool) override { return E_NOTIMPL; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, bool) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
  HRESULT InitNew(IStorage*) override { return E_NOTIMPL; }
  HRESULT Load(IStorage*) override { return E_NOTIMPL; }
  HRESULT Save(IStorage*, bool) override { return E_NOTIMPL; }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }
  // IFakeBusinessOnly
  HRESULT get_Name(std::string* name) override {
    *name = b_->name;
    return S_OK;
  }

protected:
  ~FakeBusinessObject() override {
    // Updates the behaviour the object shares with its class, which is why `b_` is held by
    // shared_ptr: the object may be released after its FakeBusinessClass is gone.
    --b_->alive;
    // Written straight to the journal rather than through Record, which may throw; an exception
    // leaving a destructor would end the process.
    b_->journal->push_back(b_->name + ".Destroyed");
  }
  // Reads the list at query time, so a change to `refused` also affects objects that already
  // exist, though not pointers already handed out. S_FALSE leaves the out pointer alone and the
  // lookup to ComObject.
  HRESULT OnQueryInterface(REFIID iid, void**) override { return b_->Refuses(iid) ? E_NOINTERFACE : S_FALSE; }

private:
  void Record(const std::string& member, const std::string& arguments = {}) {
    // Empty arguments drop the brackets: SetLanguage with 1031 gives "bo.SetLanguage(1031)",
    // GetParameters with an empty path gives just "bo.GetParameters". Two joined arguments keep
    // their comma, as in "bo.DownloadRequest(i,)".
    b_->journal->push_back(b_->name + "." + member + (arguments.empty() ? "" : "(" + arguments + ")"));
    // Comes after the entry is written, so a test can see that a throwing member was reached.
    if (std::find(b_->throwing.begin(), b_->throwing.end(), member) != b_->throwing.end())
      throw std::runtime_error(b_->name + "." + member + " fails");
  }
  HRESULT Flag(const std::string& member, VARIANT_BOOL* result, const std::string& arguments = {}) {
    // If this throws, `*result` keeps the caller's value, so whatever the frame then finds in its
    // flag came from the main object.
    Record(member, arguments);
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  }
  // Writes "name.member" so that a test sees the business object answered.
  HRESULT Text(const std::string& member, std::string* result, const std::string& arguments = {}) {
    Record(member, arguments);
    if (result) *result = b_->name + "." + member;
    return S_OK;
  }
  // For notifications that have no out parameter; the journal entry and a possible throw are their
  // only effects.
  HRESULT Event(const std::string& member, const std::string& arguments) {
    Record(member, arguments);
    return S_OK;
  }

  std::shared_ptr<FakeBusinessBehaviour> b_;
  // Keeps a reference to the container from Environment until the next Environment call or the end
  // of this object.
  ComPtr<IFdtContainer> container_;
  std::string tag_;
  bool holdsData_ = false;  // after InitNew or a restore it took
};

// The class object through which COM creates fakes. It holds the shared behaviour itself, so
// creation does not depend on the FakeBusinessClass object.
class FakeBusinessFactory final : public ComObject<FakeBusinessFactory, IClassFactory> {
public:
  explicit FakeBusinessFactory(std::shared_ptr<FakeBusinessBehaviour> behaviour) : b_(std::move(behaviour)) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Comes after `*ppv` is cleared, so a caller that asks for aggregation gets a null pointer
    // with the error.
    if (outer) return CLASS_E_NOAGGREGATION;
    // Holds the object across the query. If `iid` is refused, releasing this pointer destroys the
    // fake again: `created` has gone up, `alive` is back where it was, and the journal ends with
    // "bo.Destroyed".
    ComPtr<FakeBusinessObject> object(new FakeBusinessObject(b_));
    return object->QueryInterface(iid, ppv);
  }
  HRESULT LockServer(bool) override { return S_OK; }

private:
  std::shared_ptr<FakeBusinessBehaviour> b_;
};

// A fake business object class under `progId` in the current registry and in the process, for as
// long as this lives.
class FakeBusinessClass {
public:
  explicit FakeBusinessClass(std::string progId, std::string name = "bo")
      : progId_(std::move(progId)), clsid_(NewGuid()), behaviour_(std::make_shared<FakeBusinessBehaviour>()) {
    // The body uses the members, not the parameters: `progId` has already been moved from in the
    // initialiser list.
    behaviour_->name = std::move(name);
    const std::string id = GuidToString(clsid_);
    // The two entries cover both directions, ProgID to CLSID and CLSID to ProgID. The CLSID is new
    // for each instance, so two classes never share a class object.
    CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, progId_ + "\\CLSID", "", RegValue::Sz(id));
    CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\ProgID", "", RegValue::Sz(progId_));
    // The local pointer goes at the end of the constructor; from then on the registration keeps
    // the factory alive.
    ComPtr<FakeBusinessFactory> factory(new FakeBusinessFactory(behaviour_));
    kv::IgnoreFailed(CoRegisterClassObject(clsid_, factory.Get(), &cookie_), "CoRegisterClassObject");
  }
  ~FakeBusinessClass() { kv::IgnoreFailed(CoRevokeClassObject(cookie_), "CoRevokeClassObject"); }
  // A copy would carry the same cookie, and its destructor would revoke the registration a second
  // time.
  FakeBusinessClass(const FakeBusinessClass&) = delete;
  FakeBusinessClass& operator=(const FakeBusinessClass&) = delete;

  const std::string& ProgId() const { return progId_; }
  const CLSID& ClassId() const { return clsid_; }
  // Gives the behaviour all objects of this class share, so a change here reaches those already
  // created as well as later ones.
  FakeBusinessBehaviour& Behaviour() { return *behaviour_; }
  FakeBusinessBehaviour* operator->() { return behaviour_.get(); }

private:
  std::string progId_;
  CLSID clsid_;
  std::shared_ptr<FakeBusinessBehaviour> behaviour_;
  uint32_t cookie_ = 0;
};

// The frame's container; answers IDtmEvents unless `withEvents` is false, and records the events
// as "Member(systemTag[,text])".
class FakeFrameContainer final : public ComObject<FakeFrameContainer, IFdtContainer, IDtmEvents> {
public:
  // Read at each query, so it must be set before the main object or a fake asks for IDtmEvents; a
  // pointer obtained earlier goes on working.
  bool withEvents = true;
  // Holds the IFdtContainer requests as well as the events, in call order; a test that compares
  // the whole vector has to allow for both.
  std::vector<std::string> events;

  // IFdtContainer
  HRESULT SaveRequest(const std::string& tag, VARIANT_BOOL* result) override {
    return Answer("SaveRequest", tag, result);
  }
  HRESULT LockDataSet(const std::string& tag, VARIANT_BOOL* result) override {
    return Answer("LockDataSet", tag, result);
  }
  HRESULT UnlockDataSet(const std::string& tag, VARIANT_BOOL* result) override {
    return Answer("UnlockDataSet", tag, result);
  }
  HRESULT GetXmlSchemaPath(std::string* result) override {
    *result = "/schemas";
    // Not recorded in `events`, so asking for the path does not disturb a comparison of them.
    return S_OK;
  }
  // IDtmEvents
  HRESULT OnErrorMessage(const std::string& tag, const std::string& message) override {
    // The one event whose text is kept, for example "OnErrorMessage(tag,message)". The others
    // record a single tag or id and drop their remaining arguments.
    return Note("OnErrorMessage", tag + "," + message);
  }
  HRESULT OnProgress(const std::string& tag, const std::string&, int16_t, VARIANT_BOOL) override {
    return Note("OnProgress", tag);
  }
  HRESULT OnUploadFinished(const std::string& id, VARIANT_BOOL) override { return Note("OnUploadFinished", id); }
  HRESULT OnDownloadFinished(const std::string& id, VARIANT_BOOL) override { return Note("OnDownloadFinished", id); }
  HRESULT OnFunctionChanged(const std::string& tag) override { return Note("OnFunctionChanged", tag); }
  HRESULT OnOnlineStateChanged(const std::string& tag, VARIANT_BOOL) override {
    return Note("OnOnlineStateChanged", tag);
  }
  HRESULT OnPreparedToRelease(const std::string& tag) override { return Note("OnPreparedToRelease", tag); }
  HRESULT OnPreparedToReleaseCommunication(const std::string& tag) override {
    return Note("OnPreparedToReleaseCommunication", tag);
  }
  HRESULT OnInvokedFunctionFinished(const std::string& id, VARIANT_BOOL) override {
    return Note("OnInvokedFunctionFinished", id);
  }
  HRESULT OnParameterChanged(const std::string& tag, const std::string&) override {
    return Note("OnParameterChanged", tag);
  }
  HRESULT OnApplicationClosed(const std::string& id) override { return Note("OnApplicationClosed", id); }
  HRESULT OnChannelFunctionChanged(const std::string& tag, const std::string&) override {
    return Note("OnChannelFunctionChanged", tag);
  }
  HRESULT OnPrint(const std::string& tag, const std::string&) override { return Note("OnPrint", tag); }

protected:
  HRESULT OnQueryInterface(REFIID iid, void**) override {
    // Only IDtmEvents can be switched off; the container itself still answers IFdtContainer, like
    // a frame that takes no events.
    return !withEvents && iid == IDtmEvents::kIid ? E_NOINTERFACE : S_FALSE;
  }

private:
  HRESULT Answer(const std::string& member, const std::string& tag, VARIANT_BOOL* result) {
    // Each request is granted: the flag becomes True whatever the tag, and a tag locked twice is
    // not noticed.
    events.push_back(member + "(" + tag + ")");
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Note(const std::string& member, const std::string& text) {
    events.push_back(member + "(" + text + ")");
    return S_OK;
  }
};

}  // namespace kv::fdtmain::testing
