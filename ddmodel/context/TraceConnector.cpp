/*
 * Keeps a call stack as indented text and passes trace calls on to at most one viewer. Engine
 * calls land in EngineFace; trace and error calls from automation pass a thread check, have their
 * texts converted and then run the same EngineFace operations, with exceptions turned into E_FAIL.
 * A stack operation works on m_Levels first and then goes through ToViewer, which releases the
 * viewer when a call fails, so the stack goes on without one. Error reports quote the stack of the
 * hub's tracer, or this object's own when there is none.
 */
#include "ddmodel/context/TraceConnector.h"

#include <new>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

using kv::automation::ArgumentModel;
using kv::automation::TextIn;

namespace {

// The exception barrier of the automation members. It is noexcept, so an exception that got past
// the catch would end the process.
template <class Work>
HRESULT RunMember(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

}  // namespace

// EngineFace only stores the reference, so it does not matter that the other members are not yet
// constructed at this point.
CTraceConnector::CTraceConnector() : m_Engine(*this) {}

// The viewer was given this object as its sink, so it is disconnected while the members still
// exist.
CTraceConnector::~CTraceConnector() { ReleaseViewer(); }

bool CTraceConnector::ConnectViewer(kv::ComPtr<ITraceViewer> viewer) {
  // A null viewer changes nothing: a viewer already connected stays, and the answer tells whether
  // there is one.
  if (!viewer) return static_cast<bool>(m_Viewer);
  ReleaseViewer();
  // Stored before Connect because ToViewer sends through m_Viewer. When Connect fails, ToViewer
  // releases the viewer again and the return below yields false.
  m_Viewer = std::move(viewer);
  ToViewer([this](ITraceViewer* v) { return v->Connect(this); });
  return static_cast<bool>(m_Viewer);
}

void CTraceConnector::ReleaseViewer() {
  // A viewer may answer its Disconnect by calling the sink's Disconnect, which comes back here;
  // the flag ends that second pass at once.
  if (m_Disconnecting || !m_Viewer) return;
  m_Disconnecting = true;
  // This reference keeps the viewer alive through its own Disconnect. It goes at the end of the
  // function, after m_Viewer and the flag are settled.
  kv::ComPtr<ITraceViewer> viewer = m_Viewer;
  try {
    kv::IgnoreFailed(viewer->Disconnect(), "Disconnect");
  } catch (...) {
    kv::IgnoreFailure();
  }
  // Reached whether Disconnect succeeded, failed or threw, so a broken viewer is not kept.
  m_Viewer = nullptr;
  m_Disconnecting = false;
}

template <class Call>
void CTraceConnector::ToViewer(Call&& call) {
  if (!m_Viewer) return;
  // The call may lead back to ReleaseViewer through the sink and clear m_Viewer; the local
  // reference keeps the viewer alive until the call has returned.
  kv::ComPtr<ITraceViewer> viewer = m_Viewer;
  HRESULT hr = E_FAIL;
  try {
    hr = call(viewer.Get());
  } catch (...) {
    TraceCaughtFailure();
    hr = E_FAIL;
  }
  // Only failure codes drop the viewer; S_FALSE counts as success.
  if (FAILED(hr)) ReleaseViewer();
}

std::string CTraceConnector::ReportStack() {
  IBRVTracer* hubTracer = m_Hub ? m_Hub->GetTracer() : nullptr;
  // The hub's tracer may be a different object from this one, and then the report shows that
  // tracer's levels and not m_Levels.
  return (hubTracer ? hubTracer : &m_Engine)->StackInformation().str();
}

void CTraceConnector::SetLevelEverywhere(int32_t level) {
  m_TraceLevel = level;
  // If the hub's tracer is this object's own face, SetTraceLevel just stores the same value again,
  // so there is no recursion.
  if (IBRVTracer* hubTracer = m_Hub ? m_Hub->GetTracer() : nullptr) hubTracer->SetTraceLevel(level);
}

// ---- engine face ------------------------------------------------------------------------------------

void CTraceConnector::EngineFace::AttachContext(IEngineContext* context) {
  // The hub is replaced on every call, even when the viewer was tried before. The pointer is not
  // owned, and Disconnect clears it.
  t.m_Hub = context;
  if (t.m_ViewerTried) return;
  // Set before the attempt, so a missing name or a refused connection is not tried again with the
  // next context.
  t.m_ViewerTried = true;
  const std::string name = kv::ConfiguredTraceViewerName();
  if (!name.empty()) t.ConnectViewer(kv::CreateBuiltinTraceViewer(name));
}

// The stack, the levels and m_ViewerTried stay as they are, so a later AttachContext sets a new
// hub but does not create the configured viewer again.
void CTraceConnector::EngineFace::Disconnect() {
  t.ReleaseViewer();
  t.m_Hub = nullptr;
}

int32_t CTraceConnector::EngineFace::AddStack(const CStrPP& text) {
  // Counted before the push. With one level open, the text "B" is stored as ".[B\n" and its depth
  // is 2; the viewer gets depth 2 and "[B", without indent or line end.
  const std::string indent(t.m_Levels.size(), '.');
  t.m_Levels.push_back(indent + "[" + text.str() + "\n");
  const auto depth = static_cast<int32_t>(t.m_Levels.size());
  // With the limit at 2, a third level is kept in m_Levels but not sent.
  if (depth <= t.m_StackDepthLimit)
    t.ToViewer([&](ITraceViewer* v) { return v->AddStack(depth, std::string("[").append(text.str())); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::TraceStack(const CStrPP& text) {
  const auto depth = static_cast<int32_t>(t.m_Levels.size());
  // With two levels open, "x" is added to the inner one as "..x\n". With none open there is no
  // level to hold the line, so it is not stored, but it can still go to the viewer with depth 0.
  if (depth > 0) t.m_Levels.back() += std::string(t.m_Levels.size(), '.') + text.str() + "\n";
  if (depth <= t.m_StackDepthLimit) t.ToViewer([&](ITraceViewer* v) { return v->TraceStack(depth, text.str()); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::ReleaseStack(const CStrPP& text) {
  // Taken before the pop, so a level is closed with the same depth that AddStack reported for it.
  // A release with no level open leaves m_Levels alone and carries depth 0. The text is not
  // compared with that of the level being closed.
  const auto depth = static_cast<int32_t>(t.m_Levels.size());
  if (depth > 0) t.m_Levels.pop_back();
  if (depth <= t.m_StackDepthLimit)
    t.ToViewer([&](ITraceViewer* v) { return v->ReleaseStack(depth, std::string("]").append(text.str())); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::TraceText(int32_t level, const CStrPP& text) {
  // Free texts are not added to m_Levels, so they do not appear in StackInformation.
  if (t.ShowsText(level)) t.ToViewer([&](ITraceViewer* v) { return v->TraceText(level, text.str()); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::ObjectError(CDDObject* object, int32_t /*itemIndex*/, const CStrPP& message) {
  // Without a viewer the costly texts of object and stack are not built. The trace level plays no
  // part in whether the report is sent; it is only handed to TraceTextOf.
  if (!t.m_Viewer) return i_ddhrStandard;
  const std::string text = "Object Error: \n" + message.str() + "\n for Object \n" +
                           TraceTextOf(object, t.m_TraceLevel).str() + "\n Stack Information \n" + t.ReportStack();
  t.ToViewer([&](ITraceViewer* v) { return v->ObjectError(text); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) {
  if (!t.m_Viewer) return i_ddhrStandard;
  // Built outside ToViewer, so an exception raised here goes to the caller and does not cost the
  // viewer its connection.
  const std::string text = "Response Code Error: \n" + TraceTextOf(responseCode, t.m_TraceLevel).str() + "\n in \n" +
                           TraceTextOf(transaction, t.m_TraceLevel).str() + "\n Stack Information \n" + t.ReportStack();
  t.ToViewer([&](ITraceViewer* v) { return v->ResponseCodeError(text); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::EvaluationError(const CStrPP& message) {
  if (!t.m_Viewer) return i_ddhrStandard;
  const std::string text = "Evaluation Error: " + message.str() + "\n Stack Information \n" + t.ReportStack();
  t.ToViewer([&](ITraceViewer* v) { return v->EvaluationError(text); });
  return i_ddhrStandard;
}

int32_t CTraceConnector::EngineFace::RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) {
  if (!t.m_Viewer) return i_ddhrStandard;
  // The cast prints error codes as unsigned numbers: E_FAIL (0x80004005) appears as 2147500037,
  // not as a negative value.
  const std::string text = "Runtime Error #" + std::to_string(static_cast<uint32_t>(number)) + " in " + source.str() +
                           ":\n" + description.str() + "\n Stack Information \n" + t.ReportStack();
  // Goes straight to ToViewer and not through ShowsText, so the report is sent whatever the trace
  // level is.
  t.ToViewer([&](ITraceViewer* v) { return v->TraceText(-1, text); });
  return i_ddhrStandard;
}

CStrPP CTraceConnector::EngineFace::StackInformation() {
  std::string all;
  // Outermost level first: level "A" holding the line "x", with "B" opened inside it, gives
  // "[A\n.x\n.[B\n". With no level open the text is empty.
  for (const std::string& level : t.m_Levels) all += level;
  return CStrPP(all);
}

// ---- ITraceViewerSink -------------------------------------------------------------------------------

namespace {
HRESULT Read(int32_t* out, int32_t value) {
  // A null pointer is answered with E_POINTER before anything is written.
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
}  // namespace

HRESULT CTraceConnector::get_Option(int32_t* value) { return Read(value, m_Option); }

HRESULT CTraceConnector::put_Option(int32_t value) {
  m_Option = value;
  return S_OK;
}

HRESULT CTraceConnector::get_StackDepth(int32_t* value) { return Read(value, m_StackDepthLimit); }

// The value is not checked. At 0 only calls made with no level open reach the viewer, and a
// negative limit stops stack calls to it; m_Levels is kept either way.
HRESULT CTraceConnector::put_StackDepth(int32_t value) {
  m_StackDepthLimit = value;
  return S_OK;
}

HRESULT CTraceConnector::get_TraceLevel(int32_t* value) { return Read(value, m_TraceLevel); }

HRESULT CTraceConnector::put_TraceLevel(int32_t value) {
  // Needs the barrier because the level is also set on the hub's tracer, a call into another
  // object.
  return RunMember([&] {
    SetLevelEverywhere(value);
    return S_OK;
  });
}

// For the viewer's use: it drops the viewer but keeps the hub, unlike EngineFace::Disconnect.
// During a running release it does nothing and still answers S_OK.
HRESULT CTraceConnector::Disconnect() {
  ReleaseViewer();
  return S_OK;
}

HRESULT CTraceConnector::InterfaceSupportsErrorInfo(REFIID iid) {
  // S_FALSE is not a failure code; it is also the answer for IDDTraceSwitch, although the class
  // implements it.
  return iid == ITraceViewerSink::kIid || iid == IDDTracer::kIid ? S_OK : S_FALSE;
}

// ---- IDDTracer --------------------------------------------------------------------------------------

namespace {
template <class Work>
HRESULT HandlerMember(i_enumHandlerResult* result, Work&& work) noexcept {
  if (!result) return E_POINTER;
  return RunMember([&] {
    // Kept in a local first, so *result stays untouched when the work throws and E_FAIL is
    // returned.
    const int32_t answer = work();
    *result = static_cast<i_enumHandlerResult>(answer);
    return S_OK;
  });
}
}  // namespace

HRESULT CTraceConnector::AddStack(const std::string& text, i_enumHandlerResult* result) {
  // Must come before any use of the state: m_Levels and m_Viewer have no lock and rely on the work
  // being done on the home thread.
  KV_AT_HOME(m_Home, IDDTracer, AddStack, text, result);
  return HandlerMember(result, [&] { return m_Engine.AddStack(TextIn(text)); });
}

HRESULT CTraceConnector::TraceStack(const std::string& text, i_enumHandlerResult* result) {
  KV_AT_HOME(m_Home, IDDTracer, TraceStack, text, result);
  return HandlerMember(result, [&] { return m_Engine.TraceStack(TextIn(text)); });
}

HRESULT CTraceConnector::ReleaseStack(const std::string& text, i_enumHandlerResult* result) {
  KV_AT_HOME(m_Home, IDDTracer, ReleaseStack, text, result);
  return HandlerMember(result, [&] { return m_Engine.ReleaseStack(TextIn(text)); });
}

HRESULT CTraceConnector::TraceText(int32_t level, const std::string& text, i_enumHandlerResult* result) {
  KV_AT_HOME(m_Home, IDDTracer, TraceText, level, text, result);
  // A text that is not shown gives the same answer as one that is sent, so the result does not
  // tell the client which happened.
  return HandlerMember(result, [&] {
    // A line that no viewer shows is not converted first.
    return ShowsText(level) ? m_Engine.TraceText(level, TextIn(text)) : static_cast<int32_t>(i_ddhrStandard);
  });
}

HRESULT CTraceConnector::get_ShowsText(int32_t level, bool* shown) {
  // Does not move to the home thread. Elsewhere the || stops at IsHere, so m_Viewer and
  // m_TraceLevel are read only at home. There, with a viewer and trace level 1, level 1 is shown
  // and level 2 is not.
  if (!shown) return E_POINTER;
  *shown = !m_Home.IsHere() || ShowsText(level);
  return S_OK;
}

HRESULT CTraceConnector::get_TraceInfoLevel(int32_t* level) {
  KV_AT_HOME(m_Home, IDDTracer, get_TraceInfoLevel, level);
  return Read(level, m_TraceLevel);
}

HRESULT CTraceConnector::put_TraceInfoLevel(int32_t level) {
  KV_AT_HOME(m_Home, IDDTracer, put_TraceInfoLevel, level);
  return RunMember([&] {
    SetLevelEverywhere(level);
    return S_OK;
  });
}

HRESULT CTraceConnector::ObjectError(ICDDObject* object, int32_t itemIndex, const std::string& message,
                                     i_enumHandlerResult* result) {
  if (!m_Home.IsHere()) return E_NOTIMPL;  // a wrapper cannot cross threads
  // HandlerMember checks this too, but testing it here makes a null result E_POINTER even when the
  // object has no model.
  if (!result) return E_POINTER;
  CDDObject* model = ArgumentModel(object);
  if (!model) return E_FAIL;
  return HandlerMember(result, [&] { return m_Engine.ObjectError(model, itemIndex, TextIn(message)); });
}

HRESULT CTraceConnector::ResponseCodeError(ICDDTransactionDef* transaction, ICDDResponseCode* responseCode,
                                           i_enumHandlerResult* result) {
  // Refused for the same reason as in ObjectError: the arguments are wrappers.
  if (!m_Home.IsHere()) return E_NOTIMPL;
  if (!result) return E_POINTER;
  CDDTransactionDef* modelTransaction = ArgumentModel(transaction);
  CDDResponseCode* modelCode = ArgumentModel(responseCode);
  // Both models are needed, since the report quotes the texts of both.
  if (!modelTransaction || !modelCode) return E_FAIL;
  return HandlerMember(result, [&] { return m_Engine.ResponseCodeError(modelTransaction, modelCode); });
}

HRESULT CTraceConnector::EvaluationError(const std::string& message, i_enumHandlerResult* result) {
  KV_AT_HOME(m_Home, IDDTracer, EvaluationError, message, result);
  return HandlerMember(result, [&] { return m_Engine.EvaluationError(TextIn(message)); });
}

HRESULT CTraceConnector::RuntimeError(int32_t number, const std::string& source, const std::string& description,
                                      i_enumHandlerResult* result) {
  KV_AT_HOME(m_Home, IDDTracer, RuntimeError, number, source, description, result);
  return HandlerMember(result, [&] { return m_Engine.RuntimeError(number, TextIn(source), TextIn(description)); });
}

HRESULT CTraceConnector::get_StackInformation(std::string* text) {
  KV_AT_HOME(m_Home, IDDTracer, get_StackInformation, text);
  if (!text) return E_POINTER;
  // The conversion runs inside the barrier, so an exception in it becomes E_FAIL.
  return RunMember([&] {
    *text = kv::automation::TextOut(m_Engine.StackInformation());
    return S_OK;
  });
}

// ---- GetTracer --------------------------------------------------------------------------------------

namespace {

// Owns a tracer for a caller without a context.
class StandaloneTracer final : public IBRVTracer {
public:
  // m_Face points into the connector, so m_Tracer must stay declared before it and be initialized
  // first.
  StandaloneTracer() : m_Tracer(new CTraceConnector()), m_Face(m_Tracer->EngineTracer()) {}
  // Disconnects explicitly while m_Tracer still holds the connector: a viewer that keeps a
  // reference to its sink could otherwise keep the connector alive.
  ~StandaloneTracer() override { m_Face->Disconnect(); }
  void AttachContext(IEngineContext* context) override { m_Face->AttachContext(context); }
  bool QueryDisconnect() override { return m_Face->QueryDisconnect(); }
  void Disconnect() override { m_Face->Disconnect(); }
  int32_t GetTraceLevel() override { return m_Face->GetTraceLevel(); }
  void SetTraceLevel(int32_t level) override { m_Face->SetTraceLevel(level); }
  int32_t AddStack(const CStrPP& text) override { return m_Face->AddStack(text); }
  int32_t TraceStack(const CStrPP& text) override { return m_Face->TraceStack(text); }
  int32_t ReleaseStack(const CStrPP& text) override { return m_Face->ReleaseStack(text); }
  int32_t TraceText(int32_t level, const CStrPP& text) override { return m_Face->TraceText(level, text); }
  int32_t ObjectError(CDDObject* object, int32_t itemIndex, const CStrPP& message) override {
    return m_Face->ObjectError(object, itemIndex, message);
  }
  int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* code) override {
    return m_Face->ResponseCodeError(transaction, code);
  }
  int32_t EvaluationError(const CStrPP& message) override { return m_Face->EvaluationError(message); }
  int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) override {
    return m_Face->RuntimeError(number, source, description);
  }
  CStrPP StackInformation() override { return m_Face->StackInformation(); }
  bool IsConnected() override { return m_Face->IsConnected(); }

private:
  kv::ComPtr<CTraceConnector> m_Tracer;
  // Not owned; valid as long as m_Tracer holds the connector.
  IBRVTracer* m_Face;
};

}  // namespace

// Exceptions must not leave a function with C linkage, so a failed construction gives null. The
// destructor is virtual, so deleting through IBRVTracer also disconnects the viewer.
extern "C" IBRVTracer* GetTracer() {
  try {
    return new StandaloneTracer();
  } catch (...) {
    TraceCaughtFailure();
    return nullptr;
  }
}
