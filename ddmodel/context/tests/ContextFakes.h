#pragma once
// Recording test doubles of the context layer, shared by the context's tests and later folders:
// a user interface on the context's thread (IDDGUI and IDDPrint), one on another thread as the
// broadcaster sees it (IDDGUIMarshal), and a trace viewer.
//
// Each records its calls as texts in `calls` ("StartMenu(0,MAIN_MENU)"; a direct sink names the
// object it got through the wrapper, so the wrapper is checked during the call) and runs `onCall`
// (when set) inside every call, so that a test can re-enter the caller.

#include <functional>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/trace/TraceViewer.h"

namespace contexttest {

// The name of an item wrapper's definition, "<null>" for none, "<failed>" when it refuses.
inline std::string WrappedName(ICDDObject* object) {
  if (!object) return "<null>";
  kv::ComPtr<ICDDDefinition> definition;
  std::string name;
  if (FAILED(object->get_Definition(definition.ReleaseAndGetAddressOf())) || !definition ||
      FAILED(definition->get_Name(&name)))
    return "<failed>";
  return name;
}
inline std::string DefinitionName(ICDDDefinition* definition) {
  std::string name;
  if (!definition) return "<null>";
  return SUCCEEDED(definition->get_Name(&name)) ? name : "<failed>";
}

class RecordingGUISink final : public kv::ComObject<RecordingGUISink, IDDGUI, IDDPrint> {
public:
  std::vector<std::string> calls;
  std::function<void(const std::string& call)> onCall;
  bool queryDisconnectAnswer = true;
  i_enumDDBuiltinResponses messageAnswer = i_BI_SUCCESS;
  // Runs in ShowUserMessage with the input variable (may be null).
  std::function<void(ICDDVariable*)> onMessage;
  // The last object wrapper received (kept past the call).
  kv::ComPtr<IUnknown> lastObject;
  // GetDocumentation appends this text to printData and answers printAnswer.
  std::string printText;
  bool printAnswer = true;
  bool hasPrint = true;

  HRESULT Initialize(IDDContext*) override { return Record("Initialize"); }
  HRESULT QueryDisconnect(bool* result) override {
    *result = queryDisconnectAnswer;
    return Record("QueryDisconnect");
  }
  HRESULT Disconnect(bool* result) override {
    *result = true;
    return Record("Disconnect");
  }
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override { return Object("ShowObject", access, object); }
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override { return Item("StartMenu", access, menu); }
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* o) override {
    return Item("StartEditDisplay", access, o);
  }
  HRESULT LockGUI() override { return Record("LockGUI"); }
  HRESULT UnlockGUI() override { return Record("UnlockGUI"); }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* input, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    lastObject = input;
    if (onMessage) onMessage(input);
    *result = messageAnswer;
    return Record("ShowUserMessage(" + std::to_string(icon) + "," + title + "," + prompt + "," +
                  (input ? WrappedName(input) : "<none>") + "," + help + "," + std::to_string(delay) + ")");
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override {
    lastObject = transaction;
    int32_t number = -99;
    if (transaction) (void)transaction->get_TransNumber(&number);
    return Record("CommunicationSignal(" + std::to_string(signal) + "," + std::to_string(number) + ")");
  }
  HRESULT NotifyConnectionStatusChange(bool online) override {
    return Record(std::string("NotifyConnectionStatusChange(") + (online ? "1" : "0") + ")");
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override { return Record("LanguageIdentifier(" + language + ")"); }
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override {
    return Record("StopEditItem(" + DefinitionName(context) + "," + std::to_string(item) + "," +
                  DefinitionName(itemDefinition) + ")");
  }
  HRESULT put_LockUpdate(bool value) override { return Record(std::string("LockUpdate(") + (value ? "1" : "0") + ")"); }
  HRESULT get_LockUpdate(bool* value) override {
    *value = true;
    return Record("get_LockUpdate");
  }
  HRESULT RefreshView(bool* result) override {
    *result = true;
    return Record("RefreshView");
  }
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* o) override { return Item("StartRecord", access, o); }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* o) override {
    return Item("StartWriteAsOne", access, o);
  }
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* o) override { return Item("UpdateMenu", access, o); }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* o) override {
    return Item("UpdateEditDisplay", access, o);
  }
  HRESULT OnLockDataSet(const std::string& user) override { return Record("OnLockDataSet(" + user + ")"); }
  HRESULT OnUnlockDataSet(const std::string& user) override { return Record("OnUnlockDataSet(" + user + ")"); }
  HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                           bool* result) override {
    *printData += printText;
    *result = printAnswer;
    return Record("GetDocumentation(" + std::to_string(functionId) + "," + printType + ")");
  }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDPrint::kIid && !hasPrint) return E_NOINTERFACE;
    (void)ppv;
    return S_FALSE;
  }

private:
  HRESULT Record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
    return S_OK;
  }
  HRESULT Object(const char* name, i_enumDDAccessType access, ICDDObject* object) {
    lastObject = object;
    return Record(std::string(name) + "(" + std::to_string(access) + "," + WrappedName(object) + ")");
  }
  template <class Itf>
  HRESULT Item(const char* name, i_enumDDAccessType access, Itf* object) {
    lastObject = object;
    kv::ComPtr<ICDDObject> item = kv::QueryAs<ICDDObject>(object);
    return Record(std::string(name) + "(" + std::to_string(access) + "," + WrappedName(item.Get()) + ")");
  }
};

class RecordingMarshalSink final : public kv::ComObject<RecordingMarshalSink, IDDGUIMarshal> {
public:
  std::vector<std::string> calls;
  std::function<void(const std::string& call)> onCall;
  bool queryDisconnectAnswer = true;
  i_enumDDBuiltinResponses messageAnswer = i_BI_SUCCESS;
  // Runs in ShowUserMessage with the variable's blob, which it may change.
  std::function<void(DDBlob*)> onMessage;
  // The blobs of the last call, in argument order.
  std::vector<DDBlob> lastBlobs;

  HRESULT QueryGUIDisconnect(bool* result) override {
    *result = queryDisconnectAnswer;
    return Record("QueryGUIDisconnect");
  }
  HRESULT GUIDisconnect(bool* result) override {
    *result = true;
    return Record("GUIDisconnect");
  }
  HRESULT ShowObject(i_enumDDAccessType access, const DDBlob& b) override { return Blob("ShowObject", access, b); }
  HRESULT StartMenu(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartMenu", access, b); }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          DDBlob* variable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    lastBlobs = {variable ? *variable : DDBlob()};
    if (onMessage) onMessage(variable);
    *result = messageAnswer;
    return Record("ShowUserMessage(" + std::to_string(icon) + "," + title + "," + prompt + "," + help + "," +
                  std::to_string(delay) + ")");
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& b) override {
    return Blob("CommunicationSignal", signal, b);
  }
  HRESULT StartEditDisplay(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartEditDisplay", access, b); }
  HRESULT StartRecord(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartRecord", access, b); }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartWriteAsOne", access, b); }
  HRESULT UpdateMenu(i_enumDDAccessType access, const DDBlob& b) override { return Blob("UpdateMenu", access, b); }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, const DDBlob& b) override {
    return Blob("UpdateEditDisplay", access, b);
  }
  HRESULT LockGUI() override { return Record("LockGUI"); }
  HRESULT UnlockGUI() override { return Record("UnlockGUI"); }
  HRESULT NotifyConnectionStatusChange(bool online) override {
    return Record(std::string("NotifyConnectionStatusChange(") + (online ? "1" : "0") + ")");
  }
  HRESULT put_GUILanguageIdentifier(const std::string& language) override {
    return Record("GUILanguageIdentifier(" + language + ")");
  }
  HRESULT StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) override {
    lastBlobs = {context, itemDefinition};
    return Record("StopEditItem(" + std::to_string(item) + ")");
  }
  HRESULT put_LockUpdate(bool value) override { return Record(std::string("LockUpdate(") + (value ? "1" : "0") + ")"); }
  HRESULT get_LockUpdate(bool* value) override {
    *value = true;
    return Record("get_LockUpdate");
  }
  HRESULT RefreshView(bool* result) override {
    *result = true;
    return Record("RefreshView");
  }
  HRESULT OnLockDataSet(const std::string& user) override { return Record("OnLockDataSet(" + user + ")"); }
  HRESULT OnUnlockDataSet(const std::string& user) override { return Record("OnUnlockDataSet(" + user + ")"); }

private:
  HRESULT Record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
    return S_OK;
  }
  HRESULT Blob(const char* name, int32_t number, const DDBlob& blob) {
    lastBlobs = {blob};
    return Record(std::string(name) + "(" + std::to_string(number) + ")");
  }
};

// Records every viewer call as "<member>[ <number>]: <text>" (the text unescaped). A call whose
// member name is in `failOn` fails (E_FAIL). With keepSink the sink of Connect is kept until
// Disconnect (a reference cycle that the tracer's release of its viewer ends).
class RecordingTraceViewer final : public kv::ComObject<RecordingTraceViewer, ITraceViewer> {
public:
  std::vector<std::string> lines;
  std::vector<std::string> failOn;
  bool keepSink = false;
  kv::ComPtr<ITraceViewerSink> sink;

  HRESULT AddStack(int32_t depth, const std::string& text) override { return Line("AddStack", &depth, text); }
  HRESULT ReleaseStack(int32_t depth, const std::string& text) override { return Line("ReleaseStack", &depth, text); }
  HRESULT TraceStack(int32_t depth, const std::string& text) override { return Line("TraceStack", &depth, text); }
  HRESULT TraceText(int32_t level, const std::string& text) override { return Line("TraceText", &level, text); }
  HRESULT ObjectError(const std::string& text) override { return Line("ObjectError", nullptr, text); }
  HRESULT EvaluationError(const std::string& text) override { return Line("EvaluationError", nullptr, text); }
  HRESULT ResponseCodeError(const std::string& text) override { return Line("ResponseCodeError", nullptr, text); }
  HRESULT Connect(ITraceViewerSink* s) override {
    if (keepSink) sink = s;
    return Line("Connect", nullptr, "");
  }
  HRESULT Disconnect() override {
    sink = nullptr;
    return Line("Disconnect", nullptr, "");
  }

private:
  HRESULT Line(const char* member, const int32_t* number, const std::string& text) {
    lines.push_back(std::string(member) + (number ? " " + std::to_string(*number) : std::string()) + ": " + text);
    for (const std::string& f : failOn)
      if (f == member) return E_FAIL;
    return S_OK;
  }
};

}  // namespace contexttest
