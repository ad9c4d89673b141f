/*
 * Both classes are delegating wrappers: each holds a counted reference to an inner object and
 * passes calls on with the same arguments, returning the inner HRESULT unchanged. Page code asks
 * RecordingContext for its processing model and gets the RecordingModel, whose overrides for the
 * enter, exit, execute and similar steps go through Note before reaching the inner model. Note
 * appends the call text to a shared list, which a test drains with Take between steps. Part of the
 * model is generated from the interface's member list by macros and part is written by hand; some
 * overrides forward without recording anything.
 */
#pragma once
// A processing model that records the calls a page makes and hands each to the real engine's
// model, and a context that gives it out: "EnterMenuObject(3)", "ExecuteRecordObject(1)",
// "ExitMenu(Tab_s_input)", ... (element calls with their index, item calls with the definition's
// name). `during` runs inside every recorded call, before it is handed on (a test pumps the loop
// there, as the engine does while a device transaction waits).

#include <functional>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "platform/variant/Variant.h"

namespace kv::stdpages::test {

class RecordingModel final : public kv::ComObject<RecordingModel, IDDProcessingModel> {
public:
  // The inner model must not be null, because the forwarders dereference it without a check.
  explicit RecordingModel(kv::ComPtr<IDDProcessingModel> inner) : inner_(std::move(inner)) {}

  // Kept in call order and growing until Take empties it.
  std::vector<std::string> calls;
  // Receives the same text that was just stored. It may stay empty, in which case recording works
  // without a hook.
  std::function<void(const std::string&)> during;
  // The calls recorded so far (only those whose name starts with one of the prefixes when given),
  // then forgotten.
  std::vector<std::string> Take(std::vector<std::string> prefixes = {"Enter", "Execute", "Exit"}) {
    // An empty prefix list returns nothing yet still clears the log, while an empty string as
    // prefix matches every call.
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      for (const std::string& p : prefixes) {
        // A match at position 0 is a starts-with test: "ExitMenu(A)" matches "Exit", but
        // "RecalcMenuObjects()" matches none of the default prefixes. The break keeps a call from
        // being added twice when two prefixes fit, such as "Exit" and "ExitMenu".
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
      }
    }
    // Calls that matched no prefix are dropped here too, so a second Take with other prefixes
    // cannot recover them.
    calls.clear();
    return out;
  }

// One macro per signature shape in the member list. The method name is both declared and turned
// into text with #name, so the log always shows the real interface name. Note runs before the
// inner call, so a call that then fails is recorded as well. The op argument is accepted only
// because the list supplies it.
#define KV_REC_Item(name, Itf, op)                                          \
  HRESULT name(i_enumDDAccessType a, ICDDDefinition* d, Itf** r) override { \
    Note(#name, Name(d));                                                   \
    return inner_->name(a, d, r);                                           \
  }
#define KV_REC_ItemFlag(name, op)                                           \
  HRESULT name(i_enumDDAccessType a, ICDDDefinition* d, bool* r) override { \
    Note(#name, Name(d));                                                   \
    return inner_->name(a, d, r);                                           \
  }
#define KV_REC_ItemResponse(name, op)                                                           \
  HRESULT name(i_enumDDAccessType a, ICDDDefinition* d, i_enumDDBuiltinResponses* r) override { \
    Note(#name, Name(d));                                                                       \
    return inner_->name(a, d, r);                                                               \
  }
#define KV_REC_Element(name, In, Itf, op)                                  \
  HRESULT name(i_enumDDAccessType a, In* c, int32_t i, Itf** r) override { \
    Note(#name, std::to_string(i));                                        \
    return inner_->name(a, c, i, r);                                       \
  }
// Addressed by a string instead of an index, so that string becomes the logged argument.
#define KV_REC_Member(name, In, op)                                                          \
  HRESULT name(i_enumDDAccessType a, In* c, const std::string& m, ICDDObject** r) override { \
    Note(#name, m);                                                                          \
    return inner_->name(a, c, m, r);                                                         \
  }
#define KV_REC_ElementFlag(name, In, op)                                   \
  HRESULT name(i_enumDDAccessType a, In* c, int32_t i, bool* r) override { \
    Note(#name, std::to_string(i));                                        \
    return inner_->name(a, c, i, r);                                       \
  }
// Only the index is logged; the object passed along with it does not appear in the text.
#define KV_REC_ElementExecute(name, In, op)                                               \
  HRESULT name(i_enumDDAccessType a, In* c, ICDDObject* o, int32_t i, bool* r) override { \
    Note(#name, std::to_string(i));                                                       \
    return inner_->name(a, c, o, i, r);                                                   \
  }
// This form and the next two forward without Note, so they neither show up in calls nor trigger
// the hook.
#define KV_REC_NextTransaction(name, op)                                                                          \
  HRESULT name(i_enumDDAccessType a, ICDDDefinition* d, ICDDTransactionDef* p, ICDDTransactionDef** r) override { \
    return inner_->name(a, d, p, r);                                                                              \
  }
#define KV_REC_ListResponse(name, op)                                                             \
  HRESULT name(i_enumDDAccessType a, ICDDDataItemList* l, i_enumDDBuiltinResponses* r) override { \
    return inner_->name(a, l, r);                                                                 \
  }
#define KV_REC_PairFlag(name, op)                                                              \
  HRESULT name(i_enumDDAccessType a, ICDDDefinition* x, ICDDDefinition* d, bool* r) override { \
    return inner_->name(a, x, d, r);                                                           \
  }
// Expands to nothing, so a list entry of this form gets no override here and needs one written by
// hand below.
#define KV_REC_Method(name, params)
// Pastes the form onto the prefix: KV_REC(ElementFlag, X, In, op) becomes KV_REC_ElementFlag(X,
// In, op). A form with no matching macro above does not compile.
#define KV_REC(form, ...) KV_REC_##form(__VA_ARGS__)
  KV_IDDProcessingModel_MEMBERS(KV_REC)
#undef KV_REC
#undef KV_REC_Item
#undef KV_REC_ItemFlag
#undef KV_REC_ItemResponse
#undef KV_REC_Element
#undef KV_REC_Member
#undef KV_REC_ElementFlag
#undef KV_REC_ElementExecute
#undef KV_REC_NextTransaction
#undef KV_REC_ListResponse
#undef KV_REC_PairFlag
#undef KV_REC_Method

      HRESULT get_Modified(bool* m) override {
    return inner_->get_Modified(m);
  }
  HRESULT put_Modified(bool m) override { return inner_->put_Modified(m); }
  HRESULT SerializePersistentData(Variant* b) override { return inner_->SerializePersistentData(b); }
  HRESULT DeSerializePersistentData(const Variant& b) override { return inner_->DeSerializePersistentData(b); }
  HRESULT get_CollectionMember(i_enumDDAccessType a, ICDDDefinition* d, const std::string& i, ICDDObject** r) override {
    return inner_->get_CollectionMember(a, d, i, r);
  }
  HRESULT FindCommand(i_enumDDAccessType a, int32_t n, ICDDDefinition** r) override {
    return inner_->FindCommand(a, n, r);
  }
  // Not recorded, although the name would fit the "Execute" prefix; the same holds for
  // ExecuteMethod and ExecuteActions. A test cannot use Take to check for them.
  HRESULT ExecuteTransaction(i_enumDDAccessType a, ICDDTransactionDef* t, i_enumDDBuiltinResponses* r) override {
    return inner_->ExecuteTransaction(a, t, r);
  }
  HRESULT AsyncExecuteTransactionStart(i_enumDDAccessType a, ICDDTransactionDef* t,
                                       i_enumDDBuiltinResponses* r) override {
    return inner_->AsyncExecuteTransactionStart(a, t, r);
  }
  HRESULT AsyncExecuteTransactionEnd(i_enumDDAccessType a, ICDDTransactionDef* t,
                                     i_enumDDBuiltinResponses* r) override {
    return inner_->AsyncExecuteTransactionEnd(a, t, r);
  }
  // The keep flag is part of the text: for a definition named A, false gives
  // "ExitEditDisplay(A,drop)".
  HRESULT ExitEditDisplay(i_enumDDAccessType a, ICDDDefinition* d, bool keep, bool* r) override {
    Note("ExitEditDisplay", Name(d) + (keep ? ",keep" : ",drop"));
    return inner_->ExitEditDisplay(a, d, keep, r);
  }
  // Logged with empty parentheses. Take returns it only when asked with a fitting prefix such as
  // "Recalc".
  HRESULT RecalcMenuObjects(i_enumDDAccessType a, ICDDMenu* m, ICDDMenu** r) override {
    Note("RecalcMenuObjects", "");
    return inner_->RecalcMenuObjects(a, m, r);
  }
  HRESULT ExecuteMethod(i_enumDDAccessType a, ICDDDefinition* m, ICDDObject* o, bool abort,
                        i_enumDDBuiltinResponses* r) override {
    return inner_->ExecuteMethod(a, m, o, abort, r);
  }
  HRESULT ExecuteActions(i_enumDDAccessType a, ICDDDefinitionList* l, ICDDObject* o,
                         i_enumDDBuiltinResponses* r) override {
    return inner_->ExecuteActions(a, l, o, r);
  }
  HRESULT WriteVariableValue(i_enumDDAccessType a, ICDDDefinition* d, ICDDCommonVariant* v,
                             i_enumDDBuiltinResponses* r) override {
    return inner_->WriteVariableValue(a, d, v, r);
  }
  HRESULT CheckDataCategory(ICDDDefinition* d, int16_t c, bool* r) override {
    return inner_->CheckDataCategory(d, c, r);
  }
  HRESULT StopUserEdit() override { return inner_->StopUserEdit(); }
  HRESULT StoreLocalValue(i_enumDDAccessType a, ICDDDefinition* d, ICDDCommonVariant* v,
                          i_enumDDBuiltinResponses* r) override {
    return inner_->StoreLocalValue(a, d, v, r);
  }

private:
  static std::string Name(ICDDDefinition* d) {
    std::string name;
    // A null definition gives an empty name, and a failing get_Name is ignored, so recording never
    // stops the call from being forwarded.
    if (d) (void)d->get_Name(&name);
    return name;
  }
  // The text is stored before the hook runs, so the hook already finds it in calls. The hook gets
  // the local string, not the vector element, because it may cause further recorded calls or call
  // Take, either of which could invalidate a reference into the vector. Such nested calls are
  // logged after the outer one.
  void Note(const char* name, const std::string& argument) {
    const std::string call = std::string(name) + "(" + argument + ")";
    calls.push_back(call);
    if (during) during(call);
  }

  kv::ComPtr<IDDProcessingModel> inner_;
};

// The real context with the recording model in place of its own.
class RecordingContext final : public kv::ComObject<RecordingContext, IDDContext> {
public:
  RecordingContext(kv::ComPtr<IDDContext> inner, kv::ComPtr<RecordingModel> model)
      : inner_(std::move(inner)), model_(std::move(model)) {}

  HRESULT Init(const std::string& d) override { return inner_->Init(d); }
  // Acts on the inner context only; model_ stays the one given to the constructor.
  HRESULT InitProcessingModel() override { return inner_->InitProcessingModel(); }
  HRESULT QueryDisconnect(bool* r) override { return inner_->QueryDisconnect(r); }
  HRESULT Disconnect() override { return inner_->Disconnect(); }
  HRESULT SetMainCommunicationObject(IDDCommunication* c) override { return inner_->SetMainCommunicationObject(c); }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** v) override { return inner_->get_TypesFactory(v); }
  // Answered here instead of by the inner context, hence its own null check. The temporary pointer
  // takes a new reference and Detach hands it to the caller, who must release it, while model_
  // keeps its own.
  HRESULT get_ProcessingModel(IDDProcessingModel** v) override {
    if (!v) return E_POINTER;
    *v = kv::ComPtr<IDDProcessingModel>(model_).Detach();
    return S_OK;
  }
  HRESULT get_DDDTMGUI(IDDGUI** v) override { return inner_->get_DDDTMGUI(v); }
  HRESULT get_ErrorHandler(IDDError** v) override { return inner_->get_ErrorHandler(v); }
  HRESULT get_Information(IDDInformation** v) override { return inner_->get_Information(v); }
  HRESULT get_Status(i_enumDDAccessType m, IDDStatus** v) override { return inner_->get_Status(m, v); }
  HRESULT get_Tracer(IDDTracer** v) override { return inner_->get_Tracer(v); }
  HRESULT get_Communication(IDDCommunication** v) override { return inner_->get_Communication(v); }
  HRESULT put_LanguageIdentifier(const std::string& l) override { return inner_->put_LanguageIdentifier(l); }
  HRESULT get_LanguageIdentifier(std::string* l) override { return inner_->get_LanguageIdentifier(l); }
  HRESULT get_SDKManager(ISDK2StdCode** v) override { return inner_->get_SDKManager(v); }

private:
  kv::ComPtr<IDDContext> inner_;
  kv::ComPtr<RecordingModel> model_;
};

}  // namespace kv::stdpages::test
