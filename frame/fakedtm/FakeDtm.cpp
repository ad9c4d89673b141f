// KvFakeDtm ("KvFakeDtm.FakeDtm"): a small fake DTM, the frame stand-in's test double until the
// real DTM exists. It keeps the FDT states of the lifecycle, works in loop steps as the real one
// does (every request queues a job; each answer of the channel brings the next step), uploads a
// few fixed parameters of the simulated transmitter, downloads one, and persists its values. It
// reads no directory and checks no identity, and it calls itself fake wherever it speaks.

#include <deque>
#include <optional>

#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/loop/MessageLoop.h"
#include "platform/variant/Variant.h"
#include "platform/xml/XmlDocument.h"

namespace {

using namespace kv;
using fdt::DtmState;

// GetClassID and the registration table both use this constant, so a saved class id leads back to
// this class.
constexpr GUID CLSID_FakeDtm = MakeGuid("{F09CA1CF-15F2-4AA1-839F-C5FE196874EB}");
constexpr const char* kSource = "KvFakeDtm";
constexpr const char* kSubDeviceType = "FAKE_PRESSURE_TRANSMITTER";

// The parameters the fake reads: name, DP/V1 address, length. The first is the one it writes.
struct FixedParameter {
  const char* name;
  int32_t slot;
  int32_t index;
  std::size_t length;
};
// The position in this table is also the index into values_ and the place in the stored text.
// Reordering it would give saved values to the wrong parameters, and a new entry makes Restore
// expect one more field.
constexpr FixedParameter kParameters[] = {
    {"tag", 0, 18, 32},                // physical block, relative index 2
    {"manufacturerId", 0, 26, 2},      // physical block, relative index 10
    {"diagnosis", 0, 29, 4},           // physical block, relative index 13
    {"primaryValue", 0, 79, 5},        // transducer block, relative index 19
    {"functionTargetMode", 1, 21, 1},  // function block, relative index 5
};
constexpr std::size_t kParameterCount = std::size(kParameters);

// Leaves the FDT element open: each request adds its own body and the closing tag.
constexpr const char* kStart =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n";

// Two upper-case digits per byte, with no separator: the bytes 10 and 255 give "0AFF".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Takes digits of either case. An odd count or a foreign character gives nullopt, while an empty
// text gives an empty vector, which is how a parameter without a value comes back from storage.
std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto digit = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                    : -1;
    };
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

// Upload, Download and Refresh need a connection, and Step makes one for them when there is none.
// Upload and Download also lock the data set and are the two kinds that CancelAction can stop.
enum class JobKind { Upload, Download, Reconnect, Refresh, ReleaseCommunication, Release };

struct Job {
  JobKind kind;
  std::string invokeId;
  // Download and Reconnect use it as a phase counter instead: Download jumps from 0 to
  // kParameterCount once the write is answered, Reconnect goes 0, 1, 2.
  std::size_t step = 0;  // the next parameter to read
  bool cancelled = false;
  // Set once LockDataSet was granted, so that End unlocks just what this job locked.
  bool locked = false;
  bool failed = false;
};

// A request method checks the state, queues a job and returns. Post puts Step on the loop, Step
// sends one channel request for the front job, and the handler of its answer records the result
// and brings the next Step, until End reports to the frame. The expected order is Environment,
// InitNew (not after a Load, which comes before Environment), Config and SetCommunication, then
// the requests; on the way out PrepareToReleaseCommunication, ReleaseCommunication and
// PrepareToRelease.
class FakeDtm final
    : public ComObject<FakeDtm, IDtm, IDtmInformation, IDtmOnlineParameter, IDtmParameter, IFdtCommunicationEvents,
                       IPersistPropertyBag, IPersistStreamInit, IPersistStorage, ComVia<IPersist, IPersistStreamInit>> {
public:
  FakeDtm() : values_(kParameterCount) {}

  // ------------------------------------------------------------ IDtm
  HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    // The IDtm methods share one convention: a refused call still returns S_OK and says no through
    // *result, 0 for false and -1 for true. Only a null result pointer is an error code.
    if (!result) return E_POINTER;
    *result = 0;
    if (state_ != DtmState::NewCreated && state_ != DtmState::ExistingCreated) return S_OK;
    // A new DTM must still learn its device type through InitNew. One filled by Load already has
    // it and is Running at once.
    state_ = state_ == DtmState::NewCreated ? DtmState::NewEnabled : DtmState::Running;
    tag_ = systemTag;
    container_ = container;
    events_ = QueryAs<IDtmEvents>(container);
    *result = -1;
    return S_OK;
  }
  HRESULT InitNew(const std::string& deviceType, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    if (state_ != DtmState::NewEnabled) return S_OK;
    state_ = DtmState::Running;
    if (const auto doc = xml::Document::Parse(deviceType))
      subDeviceType_ = doc->AttributeAt("FDT/fdt:DtmDeviceType/subDeviceType");
    if (events_) kv::IgnoreFailed(events_->OnFunctionChanged(tag_), "OnFunctionChanged");
    *result = -1;
    return S_OK;
  }
  HRESULT Config(const std::string& userInformation, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    if (state_ != DtmState::Running) return S_OK;
    const auto doc = xml::Document::Parse(userInformation);
    const xml::Element* user = doc ? doc->Select("//FDTUserInformation") : nullptr;
    if (!user) return S_OK;
    // The role decides later whether DownloadRequest and SetParameters are allowed.
    role_ = fdt::UserRoleFromText(user->AttributeOr("userLevel"));
    state_ = DtmState::Configured;
    if (events_) kv::IgnoreFailed(events_->OnFunctionChanged(tag_), "OnFunctionChanged");
    *result = -1;
    return S_OK;
  }
  HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    if (!communication || state_ != DtmState::Configured) return S_OK;
    channel_ = communication;
    // The channel is held but nothing is connected yet; the first job that needs the device
    // connects.
    state_ = DtmState::CommunicationSet;
    *result = -1;
    return S_OK;
  }
  // The fixed invoke id makes a repeated call harmless: while the job waits, Queue finds the same
  // id and answers true without a second job.
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // CommunicationSet and Online are not accepted, so the frame has to take the channel back
    // before it releases the DTM.
    if (state_ != DtmState::NewEnabled && state_ != DtmState::Configured && state_ != DtmState::Destroyed) return S_OK;
    *result = Queue(JobKind::Release, "PrepareToRelease") ? -1 : 0;
    return S_OK;
  }
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // Accepted without a connection too; the job then ends with its event and sends no request.
    if (state_ != DtmState::Online && state_ != DtmState::CommunicationSet) return S_OK;
    *result = Queue(JobKind::ReleaseCommunication, "PREPARETORELEASECOMMUNICATION") ? -1 : 0;
    return S_OK;
  }
  HRESULT ReleaseCommunication(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // Refused while Online: the job of PrepareToReleaseCommunication has to disconnect first, and
    // its end brings the state back to CommunicationSet.
    if (state_ != DtmState::CommunicationSet) return S_OK;
    channel_ = nullptr;
    state_ = DtmState::Configured;
    *result = -1;
    return S_OK;
  }
  HRESULT PrepareToDelete(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = state_ == DtmState::Configured ? -1 : 0;
    // From Destroyed the way out is PrepareToRelease, which accepts this state.
    if (*result) state_ = DtmState::Destroyed;
    return S_OK;
  }
  HRESULT SetLanguage(int32_t, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = -1;
    return S_OK;
  }
  HRESULT GetFunctions(const std::string& operationState, std::string* result) override {
    if (!result) return E_POINTER;
    result->clear();
    const auto doc = xml::Document::Parse(operationState);
    // A document without an operation phase gets S_OK and an empty text. The function ids in the
    // list below must match those InvokeFunctionRequest compares with.
    if (!doc || doc->Root()->Name() != "FDT" || doc->Root()->AttributeOr("operationPhase").empty()) return S_OK;
    *result =
        "<?xml version=\"1.0\"?><FDT><DtmFunctions>"
        "<Function functionId=\"10009\" name=\"Fake DTM: Reconnect\"/>"
        "<Function functionId=\"10010\" name=\"Fake DTM: Refresh Online Data\"/>"
        "</DtmFunctions></FDT>";
    return S_OK;
  }
  HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // Refused during a connect or disconnect as well, since GoingOnline and GoingOffline are
    // neither of the two states. An unknown function id leaves the result false.
    if (!channel_ || (!Online() && state_ != DtmState::CommunicationSet)) return S_OK;
    const auto doc = xml::Document::Parse(functionCall);
    const std::string id = doc ? doc->AttributeAt("FDT/FDTFunctionCall/func:functionId") : std::string();
    if (id == "10009") *result = Queue(JobKind::Reconnect, invokeId) ? -1 : 0;
    if (id == "10010") *result = Queue(JobKind::Refresh, invokeId) ? -1 : 0;
    return S_OK;
  }
  HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = -1;
    return S_OK;
  }

  // ------------------------------------------------------------ IDtmInformation
  HRESULT GetInformation(std::string* result) override {
    if (!result) return E_POINTER;
    *result = std::string(
                  "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMInformationSchema.xml\" "
                  "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInfo>"
                  "<fdt:VersionInformation name=\"Fake DTM (test double)\" vendor=\"KvFrame\" version=\"1.0\"/>"
                  "<fdt:DtmDeviceTypes><fdt:DtmDeviceType subDeviceType=\"") +
              kSubDeviceType +
              "\"><fdt:VersionInformation name=\"Fake pressure transmitter\"/></fdt:DtmDeviceType>"
              "</fdt:DtmDeviceTypes></DtmInfo></FDT>";
    return S_OK;
  }

  // ------------------------------------------------------------ IDtmOnlineParameter
  HRESULT UploadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = (Online() || state_ == DtmState::CommunicationSet) && Queue(JobKind::Upload, invokeId) ? -1 : 0;
    return S_OK;
  }
  HRESULT DownloadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // The frame gets a message besides the refusal; SetParameters refuses the same role without
    // one.
    if (role_ == fdt::UserRole::Observer) {
      if (events_)
        kv::IgnoreFailed(events_->OnErrorMessage(tag_, "Fake DTM: User role too low to perform this operation."),
                         "OnErrorMessage");
      return S_OK;
    }
    *result = (Online() || state_ == DtmState::CommunicationSet) && Queue(JobKind::Download, invokeId) ? -1 : 0;
    return S_OK;
  }
  HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    // The job is only marked. It may have a request outstanding or hold the lock, so it stays
    // queued until Step finds the mark and lets End clean up. Other kinds of job are left alone
    // even if the id matches.
    for (Job& job : jobs_) {
      if (job.invokeId == invokeId && (job.kind == JobKind::Upload || job.kind == JobKind::Download)) {
        job.cancelled = true;
        *result = -1;
      }
    }
    return S_OK;
  }

  // ------------------------------------------------------------ IDtmParameter
  HRESULT GetParameters(const std::string&, std::string* result) override {
    if (!result) return E_POINTER;
    *result = "<?xml version=\"1.0\"?><FDT><FakeDtmParameters subDeviceType=\"" + xml::Escape(subDeviceType_) + "\">";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      *result += std::string("<Parameter name=\"") + kParameters[i].name + "\" slot=\"" +
                 std::to_string(kParameters[i].slot) + "\" index=\"" + std::to_string(kParameters[i].index) +
                 "\" byteArray=\"" + Hex(values_[i]) + "\"/>";
    }
    *result += "</FakeDtmParameters></FDT>";
    return S_OK;
  }
  HRESULT SetParameters(const std::string&, const std::string& xmlDocument, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    if (role_ == fdt::UserRole::Observer) return S_OK;
    const auto doc = xml::Document::Parse(xmlDocument);
    if (!doc) return S_OK;
    // Changes go into a copy, so one bad Parameter element rejects the document and leaves the
    // present values as they were. Parameters the document doesn't name keep their bytes.
    std::vector<std::vector<uint8_t>> values = values_;
    for (const xml::Element* p : doc->SelectAll("FDT/FakeDtmParameters/Parameter")) {
      const std::size_t i = Find(p->AttributeOr("name"));
      const auto bytes = FromHex(p->AttributeOr("byteArray"));
      // The unknown name is tested first, because i would otherwise index past the table. An empty
      // value is allowed; any other must have the exact length: manufacturerId takes 2 bytes, so
      // "0A1B" passes and "0A" does not.
      if (i == kParameterCount || !bytes || (!bytes->empty() && bytes->size() != kParameters[i].length)) return S_OK;
      values[i] = *bytes;
    }
    values_ = std::move(values);
    dirty_ = true;
    *result = -1;
    return S_OK;
  }

  // ------------------------------------------------------------ IFdtCommunicationEvents
  HRESULT OnAbort(const std::string&) override {
    // With the awaited id gone, an answer that still arrives for the lost connection is ignored by
    // Expected.
    reference_.clear();
    awaited_.clear();
    if (state_ == DtmState::Online) state_ = DtmState::CommunicationSet;
    if (events_) kv::IgnoreFailed(events_->OnOnlineStateChanged(tag_, 0), "OnOnlineStateChanged");
    // Only the front job fails. End posts the next one, and its Step connects again if it needs
    // the device.
    if (!jobs_.empty()) Fail("Fake DTM: the connection was aborted");
    return S_OK;
  }
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override {
    if (!Expected(invokeId)) return S_OK;
    const auto doc = xml::Document::Parse(response);
    const xml::Element* answer = doc ? doc->Select("FDT/ConnectResponse") : nullptr;
    // A usable answer has a communication reference and no errorCode. Otherwise Fail ends the job,
    // and End takes the state from GoingOnline back to CommunicationSet.
    if (!answer || !answer->FindAttribute("communicationReference") || answer->FindAttribute("errorCode")) {
      Fail("Fake DTM: the device could not be connected");
      return S_OK;
    }
    reference_ = answer->AttributeOr("communicationReference");
    // Must be set before Step, which would otherwise see no connection and try to connect.
    state_ = DtmState::Online;
    if (events_) kv::IgnoreFailed(events_->OnOnlineStateChanged(tag_, -1), "OnOnlineStateChanged");
    Step();
    return S_OK;
  }
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string&) override {
    if (!Expected(invokeId)) return S_OK;
    reference_.clear();
    // Step depends on this state: a ReleaseCommunication job now finds nothing to disconnect and
    // ends, and a Reconnect job goes on to connect.
    state_ = DtmState::CommunicationSet;
    if (events_) kv::IgnoreFailed(events_->OnOnlineStateChanged(tag_, 0), "OnOnlineStateChanged");
    Step();
    return S_OK;
  }
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override {
    if (!Expected(invokeId) || jobs_.empty()) return S_OK;
    // Only the front job sends requests, so an expected answer belongs to it, and its kind tells
    // which response element to look in.
    Job& job = jobs_.front();
    const auto doc = xml::Document::Parse(response);
    const std::string code =
        doc ? doc->AttributeAt("FDT/" + std::string(job.kind == JobKind::Download ? "WriteResponse" : "ReadResponse") +
                               "/errorCode")
            : "";
    // Three forms count as an error: a document that doesn't parse, a CommunicationError element,
    // or an errorCode that isn't empty.
    if (!doc || doc->Select("FDT/fdt:CommunicationError") || !code.empty()) {
      Fail("Fake DTM: the device answered with an error");
      return S_OK;
    }
    if (job.kind == JobKind::Download) {
      // Any step other than 0 makes Step end the download; there is one write and no more.
      job.step = kParameterCount;
    } else {
      const auto bytes = FromHex(doc->AttributeAt("FDT/ReadResponse/fdt:CommunicationData/byteArray"));
      if (!bytes) {
        Fail("Fake DTM: the device's answer carries no data");
        return S_OK;
      }
      // Step reads only while job.step is below kParameterCount, so the index is in range. It
      // moves on here, which makes the progress below count finished reads.
      values_[job.step++] = *bytes;
      dirty_ = true;
      // With five parameters the first answer reports 100 * 1 / 5 = 20 percent and the last 100.
      // Refresh reads the same values without reporting progress.
      if (job.kind == JobKind::Upload && events_)
        kv::IgnoreFailed(events_->OnProgress(tag_, "Fake DTM: Read From Device",
                                             static_cast<int16_t>(100 * job.step / kParameterCount), -1),
                         "OnProgress");
    }
    // Posted, not called, so with a message loop this handler returns to the channel before the
    // next request goes out.
    Post();
    return S_OK;
  }

  // ------------------------------------------------------------ persistence
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FakeDtm;
    return S_OK;
  }
  // S_OK means there are changes to save, S_FALSE that there are none.
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
    if (!bag) return E_POINTER;
    // The variants go in as strings because a property bag takes the type passed in as the type
    // wanted. The braces keep the line from being read as function declarations.
    Variant sub(std::string{}), values(std::string{});
    if (FAILED(bag->Read("FakeSubDeviceType", sub, log)) || FAILED(bag->Read("FakeValues", values, log)))
      return ReportError(E_FAIL, kSource, "Fake DTM: the property bag lacks its values.", IPersistPropertyBag::kIid);
    return Restore(sub.Bstr(), values.Bstr());
  }
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool) override {
    if (!bag) return E_POINTER;
    kv::IgnoreFailed(bag->Write("FakeSubDeviceType", Variant(subDeviceType_)), "Write");
    kv::IgnoreFailed(bag->Write("FakeValues", Variant(ValuesText())), "Write");
    kv::IgnoreFailed(bag->Write("FakeVersion", Variant(int32_t(1))), "Write");
    if (clearDirty) dirty_ = false;
    return S_OK;
  }
  // The stream holds three lines: a header with the format number, the sub device type and the
  // values text.
  HRESULT Load(IStream* stream) override {
    const auto bytes = StreamBytes(stream);
    if (!bytes) return E_POINTER;
    const std::string text(bytes->begin(), bytes->end());
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (text.rfind("FakeDtm 1\n", 0) != 0 || second == std::string::npos)
      return ReportError(E_FAIL, kSource, "Fake DTM: the stream is not the fake's.", IPersistStreamInit::kIid);
    // For "FakeDtm 1\nX\n0A;0B\n" the line ends are at 9, 11 and 17, so the pieces are substr(10,
    // 1) = "X" and substr(12, 5) = "0A;0B". If the third line end is missing, the count becomes
    // huge and substr stops at the end of the text.
    const std::size_t third = text.find('\n', second + 1);
    return Restore(text.substr(first + 1, second - first - 1), text.substr(second + 1, third - second - 1));
  }
  HRESULT Save(IStream* stream, bool clearDirty) override {
    if (!stream) return E_POINTER;
    const std::string text = "FakeDtm 1\n" + subDeviceType_ + "\n" + ValuesText() + "\n";
    const HRESULT hr = stream->Write(text.data(), static_cast<uint32_t>(text.size()), nullptr);
    // A failed write leaves the object dirty, so the values still count as unsaved.
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
    return hr;
  }
  HRESULT GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
  HRESULT InitNew(IStorage*) override { return S_OK; }
  HRESULT Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // The storage form is the stream form inside one named stream; Save must use the same name.
    const HRESULT hr = storage->OpenStream("Contents", stream.ReleaseAndGetAddressOf());
    return FAILED(hr) ? hr : Load(stream.Get());
  }
  HRESULT Save(IStorage* storage, bool sameAsLoad) override {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    const HRESULT hr = storage->CreateStream("Contents", true, stream.ReleaseAndGetAddressOf());
    // sameAsLoad takes the place of clearDirty, so saving a copy into another storage leaves the
    // object dirty.
    return FAILED(hr) ? hr : Save(stream.Get(), sameAsLoad);
  }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  // Load and Save keep no storage or stream after they return, so there is nothing to let go of.
  HRESULT HandsOffStorage() override { return S_OK; }

private:
  bool Online() const { return state_ == DtmState::Online; }

  static std::size_t Find(const std::string& name) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
      if (name == kParameters[i].name) return i;
    // The count stands for "not found"; callers must compare before they index.
    return kParameterCount;
  }

  // One field per parameter in table order, empty where there is no value: a tag of one byte 0x41
  // and nothing else gives "41;;;;".
  std::string ValuesText() const {
    std::string text;
    for (std::size_t i = 0; i < kParameterCount; ++i) text += (i ? ";" : "") + Hex(values_[i]);
    return text;
  }

  HRESULT Restore(const std::string& sub, const std::string& text) {
    // Collected apart from the members, so damaged text leaves the object as it was.
    std::vector<std::vector<uint8_t>> values;
    std::size_t start = 0;
    while (values.size() < kParameterCount) {
      // The last field has no semicolon after it, so the end of the text closes it. In "41;;;;"
      // the fields start at 0, 3, 4, 5 and 6; the last start equals the size, which substr still
      // allows.
      const std::size_t end = std::min(text.find(';', start), text.size());
      const auto bytes = FromHex(text.substr(start, end - start));
      if (!bytes) break;
      values.push_back(*bytes);
      start = end + 1;
    }
    if (values.size() != kParameterCount)
      return ReportError(E_FAIL, kSource, "Fake DTM: the stored values are damaged.", IPersist::kIid);
    values_ = std::move(values);
    subDeviceType_ = sub;
    // Lets Environment go straight to Running, so a Load has to come before it.
    state_ = DtmState::ExistingCreated;
    dirty_ = false;
    return S_OK;
  }

  // ------------------------------------------------------------ jobs
  bool Queue(JobKind kind, const std::string& invokeId) {
    // An id that is already queued counts as accepted but adds no second job.
    for (const Job& j : jobs_)
      if (j.invokeId == invokeId) return true;
    jobs_.push_back({kind, invokeId});
    // Only a job that finds the queue empty starts the pump; End starts the ones behind it.
    if (jobs_.size() == 1) Post();
    return true;
  }

  // The next step runs later on the loop, as the real DTM's job pump does.
  void Post() {
    MessageLoop* loop = MessageLoop::Current();
    // The posted call holds a reference, so the object lives until it has run even if the frame
    // lets go first. Without a loop the step runs at once, inside the caller.
    ComPtr<FakeDtm> self(this);
    if (loop)
      loop->Post([self] { self->Step(); });
    else
      Step();
  }

  bool Expected(const std::string& invokeId) {
    if (awaited_.empty() || invokeId != awaited_) return false;
    // Each id is used up by its first answer, so a repeated answer does nothing.
    awaited_.clear();
    return true;
  }

  // Each channel request gets an id of its own, separate from the frame's invoke id. On false the
  // job has already been failed and removed, so callers have nothing to undo.
  bool Send(const char* what, const std::string& document) {
    // Set before the call, so that an answer given from inside the request is recognised.
    awaited_ = NewGuidText();
    VARIANT_BOOL taken = 0;
    HRESULT hr = E_FAIL;
    if (channel_) {
      if (std::string(what) == "connect") {
        hr = channel_->ConnectRequest(this, awaited_, std::string(fdt::kProtocolProfibusDpV1), document, &taken);
      } else if (std::string(what) == "disconnect") {
        hr = channel_->DisconnectRequest(awaited_, document, &taken);
      } else {
        hr = channel_->TransactionRequest(awaited_, document, &taken);
      }
    }
    if (FAILED(hr) || !taken) {
      awaited_.clear();
      Fail(std::string("Fake DTM: the channel refused the ") + what + " request");
      return false;
    }
    return true;
  }

  void Connect() {
    // Set before sending, so that End can tell a failed connect and go back to CommunicationSet.
    state_ = DtmState::GoingOnline;
    Send("connect", std::string(kStart) + "<ConnectRequest api=\"0\" busAddress=\"0\"/>\r\n</FDT>\r\n");
  }
  void Disconnect() {
    state_ = DtmState::GoingOffline;
    Send("disconnect", std::string(kStart) + "<DisconnectRequest api=\"0\" busAddress=\"0\" communicationReference=\"" +
                           xml::Escape(reference_) + "\"/>\r\n</FDT>\r\n");
  }
  void Read(std::size_t i) {
    Send("read", std::string(kStart) + "<ReadRequest slot=\"" + std::to_string(kParameters[i].slot) + "\" index=\"" +
                     std::to_string(kParameters[i].index) + "\" communicationReference=\"" + xml::Escape(reference_) +
                     "\"/>\r\n</FDT>");
  }
  void Write(std::size_t i) {
    // Works on a copy, so the padding doesn't reach the stored value. A tag of 4 bytes is sent
    // with 28 spaces after it, since the parameter is 32 long; a longer value is cut.
    std::vector<uint8_t> bytes = values_[i];
    bytes.resize(kParameters[i].length, ' ');
    Send("write", std::string(kStart) + "<WriteRequest slot=\"" + std::to_string(kParameters[i].slot) + "\" index=\"" +
                      std::to_string(kParameters[i].index) + "\" communicationReference=\"" + xml::Escape(reference_) +
                      "\">\r\n<fdt:CommunicationData byteArray=\"" + Hex(bytes) +
                      "\"/>\r\n</WriteRequest>\r\n</FDT>\r\n");
  }

  // Runs the front job one step further; each request's answer brings the next step.
  void Step() {
    // One request at a time: a surplus posted step finds an answer outstanding and returns without
    // sending twice.
    if (jobs_.empty() || !awaited_.empty()) return;
    // The reference is dead once a request has been refused, since Send then removes the job
    // through Fail and End. Change the job before sending, and return right after.
    Job& job = jobs_.front();
    // Tested before the lock, so a job cancelled while it waited never locks the data set.
    if (job.cancelled) {
      End(false, true);
      return;
    }
    const bool online = job.kind == JobKind::Upload || job.kind == JobKind::Download || job.kind == JobKind::Refresh;
    // Taken once per job and before connecting, so a locked data set fails the job without opening
    // a connection.
    if ((job.kind == JobKind::Upload || job.kind == JobKind::Download) && !job.locked) {
      VARIANT_BOOL granted = 0;
      const auto container = QueryAs<IFdtContainer>(container_.Get());
      if (!container || FAILED(container->LockDataSet(tag_, &granted)) || !granted) {
        Fail("Fake DTM: the data set is locked");
        return;
      }
      job.locked = true;
    }
    if (online && !Online()) {
      Connect();
      return;
    }
    switch (job.kind) {
      case JobKind::Upload:
      case JobKind::Refresh:
        // Five steps read one parameter each, and the sixth finds step at 5 and ends the job.
        if (job.step < kParameterCount)
          Read(job.step);
        else
          End(true, false);
        return;
      case JobKind::Download:
        if (job.step == 0)
          Write(0);
        else
          End(true, false);
        return;
      case JobKind::Reconnect:
        if (job.step == 0) {
          // If there is a connection, the disconnect's answer brings the next Step, which connects
          // in phase 1. If there is none, control falls through and connects at once. Phase 2,
          // after the connect's answer, ends the job.
          job.step = 1;
          if (Online()) {
            Disconnect();
            return;
          }
        }
        if (job.step == 1) {
          job.step = 2;
          Connect();
          return;
        }
        End(true, false);
        return;
      case JobKind::ReleaseCommunication:
        if (Online())
          Disconnect();
        else
          End(true, false);
        return;
      case JobKind::Release: End(true, false); return;
    }
  }

  void Fail(const std::string& message) {
    awaited_.clear();
    // With no job there is nobody to report to, so the message is dropped.
    if (jobs_.empty()) return;
    if (events_) kv::IgnoreFailed(events_->OnErrorMessage(tag_, message), "OnErrorMessage");
    jobs_.front().failed = true;
    End(false, false);
  }

  // Reports the front job's end to the frame and starts the next one.
  void End(bool success, bool cancelled) {
    // A copy, because the job is needed below after it has left the queue.
    Job job = jobs_.front();
    jobs_.pop_front();
    // Reached when the connect failed or was aborted; later requests are accepted again from
    // CommunicationSet.
    if (state_ == DtmState::GoingOnline) state_ = DtmState::CommunicationSet;
    ComPtr<IDtmEvents> events = events_;
    switch (job.kind) {
      case JobKind::Upload:
        // A cancelled upload gets no finished event, but its progress display is still reset.
        if (events && !cancelled)
          kv::IgnoreFailed(events->OnUploadFinished(job.invokeId, success ? -1 : 0), "OnUploadFinished");
        if (events) kv::IgnoreFailed(events->OnProgress(tag_, "", 0, 0), "OnProgress");
        break;
      case JobKind::Download:
        if (events && !cancelled)
          kv::IgnoreFailed(events->OnDownloadFinished(job.invokeId, success ? -1 : 0), "OnDownloadFinished");
        break;
      case JobKind::Reconnect:
      case JobKind::Refresh:
        if (events) kv::IgnoreFailed(events->OnInvokedFunctionFinished(job.invokeId, -1), "OnInvokedFunctionFinished");
        break;
      case JobKind::ReleaseCommunication:
        if (events)
          kv::IgnoreFailed(events->OnPreparedToReleaseCommunication(tag_), "OnPreparedToReleaseCommunication");
        break;
      case JobKind::Release: {
        // The frame is asked to save while the container is still held and before the state
        // becomes Zombie.
        if (dirty_) {
          VARIANT_BOOL saved = 0;
          if (const auto container = QueryAs<IFdtContainer>(container_.Get()))
            kv::IgnoreFailed(container->SaveRequest(tag_, &saved), "SaveRequest");
        }
        state_ = DtmState::Zombie;
        if (events) kv::IgnoreFailed(events->OnPreparedToRelease(tag_), "OnPreparedToRelease");
        // Jobs still waiting are dropped without a report. The references to channel and frame go
        // last, after the event, and the early return skips the unlock and the next Post.
        jobs_.clear();
        channel_ = nullptr;
        container_ = nullptr;
        events_ = nullptr;
        return;
      }
    }
    // Done on success, failure and cancelling alike, so the lock can't outlive its job.
    if (job.locked) {
      VARIANT_BOOL unlocked = 0;
      if (const auto container = QueryAs<IFdtContainer>(container_.Get()))
        kv::IgnoreFailed(container->UnlockDataSet(tag_, &unlocked), "UnlockDataSet");
    }
    if (!jobs_.empty()) Post();
  }

  DtmState state_ = DtmState::NewCreated;
  // The lowest role until Config names another, so SetParameters is refused before that.
  fdt::UserRole role_ = fdt::UserRole::Observer;
  std::string tag_;
  std::string subDeviceType_;
  ComPtr<IFdtContainer> container_;
  ComPtr<IDtmEvents> events_;
  ComPtr<IFdtCommunication> channel_;
  // Given by the channel's connect answer and sent back in each read, write and disconnect;
  // cleared when the connection ends.
  std::string reference_;
  // The id of the one outstanding channel request, or empty when none is.
  std::string awaited_;
  std::deque<Job> jobs_;
  // Parallel to kParameters; an entry is empty until it is read, set or loaded.
  std::vector<std::vector<uint8_t>> values_;
  bool dirty_ = false;
};

// The versioned and the plain program id both lead to the same class, and the categories list it
// as a DTM, a device DTM and one for Profibus.
const ComClassInfo kClasses[] = {
    {CLSID_FakeDtm,
     "KvFakeDtm.FakeDtm.1",
     "KvFakeDtm.FakeDtm",
     "Fake DTM (the frame stand-in's test double)",
     &CreateComInstance<FakeDtm>,
     {fdt::kCategoryDtm, fdt::kCategoryDtmDevice, fdt::kCategoryProfibusBus}},
};

}  // namespace

KV_COM_SERVER(kClasses)
