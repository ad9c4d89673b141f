#pragma once
// CTraceConnector: the engine's call stack and the link to a trace viewer (platform/trace).
//
// The engine sees it as IBRVTracer, automation clients as IDDTracer and IDDTraceSwitch, the viewer as
// ITraceViewerSink. AttachContext (once per tracer) connects the built-in viewer that the
// registry value ClassName of HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\EDD\Tracer names ("file" or
// "stderr"); any other name, or none, means no viewer. The key is only read.
//
// The stack is kept whether or not a viewer is connected: AddStack opens a level whose text is
// the indent (one "." per open level before it), "[" and the text; TraceStack adds the indent and
// a line to the current level; ReleaseStack closes it; StackInformation gives every level's text,
// each line ended by "\n". Stack calls reach the viewer while the depth is at most the stack depth
// limit (2 at start), free texts up to the trace level (1 at start). The four error reports are
// sent with the stack; object texts go through TraceTextOf, so no password value reaches a viewer.
// A viewer call that fails drops the viewer (its Disconnect is tried first) for good.

#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/TraceViewer.h"

inline constexpr GUID CLSID_CTraceConnector = kv::MakeGuid("{2865B987-0B54-44EE-8632-1CF85BBA7CB8}");

class CTraceConnector final
    : public kv::ComObject<CTraceConnector, ITraceViewerSink, ISupportErrorInfo, IDDTracer, IDDTraceSwitch> {
public:
  // Constructor and destructor live in the library alone: the module's object count must be
  // raised and lowered by the same copy of the code.
  CTraceConnector();

  // The engine-side face (IBRVTracer); it lives as long as this object.
  IBRVTracer* EngineTracer() { return &m_Engine; }

  // Connects `viewer` (its Connect gets this tracer's sink); a viewer that refuses is dropped.
  // Returns whether a viewer is connected afterwards.
  bool ConnectViewer(kv::ComPtr<ITraceViewer> viewer);

  // ITraceViewerSink
  HRESULT get_Option(int32_t* value) override;
  HRESULT put_Option(int32_t value) override;
  HRESULT get_StackDepth(int32_t* value) override;
  HRESULT put_StackDepth(int32_t value) override;
  HRESULT get_TraceLevel(int32_t* value) override;
  HRESULT put_TraceLevel(int32_t value) override;
  HRESULT Disconnect() override;

  // ISupportErrorInfo: ITraceViewerSink and IDDTracer.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // IDDTracer
  HRESULT AddStack(const std::string& text, i_enumHandlerResult* result) override;
  HRESULT TraceStack(const std::string& text, i_enumHandlerResult* result) override;
  HRESULT ReleaseStack(const std::string& text, i_enumHandlerResult* result) override;
  HRESULT TraceText(int32_t level, const std::string& text, i_enumHandlerResult* result) override;
  HRESULT get_TraceInfoLevel(int32_t* level) override;
  HRESULT put_TraceInfoLevel(int32_t level) override;
  HRESULT ObjectError(ICDDObject* object, int32_t itemIndex, const std::string& message,
                      i_enumHandlerResult* result) override;
  HRESULT ResponseCodeError(ICDDTransactionDef* transaction, ICDDResponseCode* responseCode,
                            i_enumHandlerResult* result) override;
  HRESULT EvaluationError(const std::string& message, i_enumHandlerResult* result) override;
  HRESULT RuntimeError(int32_t number, const std::string& source, const std::string& description,
                       i_enumHandlerResult* result) override;
  HRESULT get_StackInformation(std::string* text) override;

  // IDDTraceSwitch (on another thread than its home: true, the text goes there to be judged)
  HRESULT get_ShowsText(int32_t level, bool* shown) override;

private:
  // The engine's operations, on the tracer's state.
  class EngineFace final : public IBRVTracer {
  public:
    explicit EngineFace(CTraceConnector& tracer) : t(tracer) {}
    void AttachContext(IEngineContext* context) override;
    bool QueryDisconnect() override { return true; }
    void Disconnect() override;
    int32_t GetTraceLevel() override { return t.m_TraceLevel; }
    void SetTraceLevel(int32_t level) override { t.m_TraceLevel = level; }
    int32_t AddStack(const CStrPP& text) override;
    int32_t TraceStack(const CStrPP& text) override;
    int32_t ReleaseStack(const CStrPP& text) override;
    int32_t TraceText(int32_t level, const CStrPP& text) override;
    int32_t ObjectError(CDDObject* object, int32_t itemIndex, const CStrPP& message) override;
    int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) override;
    int32_t EvaluationError(const CStrPP& message) override;
    int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) override;
    CStrPP StackInformation() override;
    bool IsConnected() override { return static_cast<bool>(t.m_Viewer); }

  private:
    CTraceConnector& t;
  };

  ~CTraceConnector() override;

  // Releases the viewer (its Disconnect first); nothing while a release runs or none is held.
  void ReleaseViewer();
  // Sends one call to the viewer; a failure (or exception) drops the viewer.
  template <class Call>
  void ToViewer(Call&& call);
  // Whether a trace line of that level reaches a viewer.
  bool ShowsText(int32_t level) const { return m_Viewer && level <= m_TraceLevel; }
  // The stack of the hub's tracer (this one's without a hub).
  std::string ReportStack();
  // Sets the level here and, with a hub, on the hub's tracer.
  void SetLevelEverywhere(int32_t level);

  EngineFace m_Engine;
  int32_t m_TraceLevel = 1;
  int32_t m_Option = 1;
  int32_t m_StackDepthLimit = 2;
  std::vector<std::string> m_Levels;  // text of each open level, outermost first
  IEngineContext* m_Hub = nullptr;
  kv::ComPtr<ITraceViewer> m_Viewer;
  bool m_Disconnecting = false;
  bool m_ViewerTried = false;
  kv::context::CThreadHome m_Home;  // where IDDTracer calls of other threads run
};

// A tracer for callers without a context; the caller deletes it (which releases its viewer).
// Null when it cannot be made.
extern "C" IBRVTracer* GetTracer();
