/*
 * Stands in for the two sides a display control talks to: the presentation model it asks and the
 * owner it reports to. A test fills the model's maps and fields, runs the control, and then checks
 * the outcome or the recorded call strings. The model answers from those tables or, if told to,
 * with a failure code. The two recorders write a line for nearly every call, in the order of
 * arrival, and answer S_OK without doing any work. The call strings are compared as text, so
 * changing their form changes what the tests must expect.
 */
#pragma once
// Doubles for the value display controls' tests: a presentation model answering the calls the
// controls make from tables the test fills, and an owner that records its calls.

#include <map>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "guixml/IGuiXmlModel.h"
#include "guixml/testsupport/UnimplementedGuiModel.h"
#include "platform/variant/Variant.h"

namespace kv::display::test {

using kv::guixml::OptText;
using kv::guixml::Text;

// The answers for one parameter, spread over several model calls: texts, data type, format and
// enumeration rows. The defaults describe a writable 32-bit float with empty texts, so a test sets
// only the fields it is about.
struct FakeParameter {
  std::string value, label, toolTip, helpTopic, helpRef;
  // Handed out as the conditional flag of GetParameterInfo. The label rows themselves come from
  // the model's conditionalLabels map, so a test that sets one usually needs the other.
  int32_t conditionalLabel = 0;
  kv::guixml::VarType varType = kv::guixml::TYPE_DD_FLOAT;
  int32_t sizeInBits = 32;
  std::string storage, handling;
  std::string format;
  int32_t conditionalFormat = 0;
  // What the enumeration and edit controls read besides.
  int32_t conditionalAttribute = 0;  // 1 or 2: the valid-items kind of an enumeration
  kv::guixml::HandlingType handlingType = kv::guixml::kREADWRITE;
  Variant enumItems;  // rows of (text, value, second text, third text)
};

// Every member it does not serve answers E_NOTIMPL; `failWith` makes the served ones fail.
class FakeGuiModel final : public kv::guixml::test::UnimplementedGuiModel<FakeGuiModel> {
public:
  std::map<std::string, std::string> guiLabels;
  std::map<std::string, FakeParameter> parameters;
  std::map<std::string, Variant> conditionalLabels;
  // Checked after the call is recorded and before anything is written: a failing call still
  // appears in calls, and its out parameters keep their old content. GetLanguage, GetParameterRef
  // and GetModuleFeature do not look at it.
  HRESULT failWith = S_OK;
  // GetHelpFilePath, GetSDKInitHelp and GetModuleFeature leave no entry here, so a test cannot
  // count those calls.
  std::vector<std::string> calls;

  HRESULT GetGuiLabel(const Text& id, Text* text) override {
    calls.push_back("GetGuiLabel(" + id + ")");
    if (failWith != S_OK) return failWith;
    // Uses find, so a lookup does not add the label. An unknown label gives an empty text with
    // S_FALSE, which still passes a SUCCEEDED check; a caller must compare with S_OK to notice it.
    const auto it = guiLabels.find(id);
    *text = it == guiLabels.end() ? std::string() : it->second;
    return it == guiLabels.end() ? S_FALSE : S_OK;
  }
  HRESULT GetParameterInfo(const Text& id, const Text&, const Text&, kv::guixml::ParType, Text* value, Text* label,
                           int32_t* conditional, Text* toolTip, Text* helpTopic, Text* helpRef) override {
    calls.push_back("GetParameterInfo(" + id + ")");
    if (failWith != S_OK) return failWith;
    // The index operator creates a missing entry, so an id the test never filled answers S_OK with
    // the defaults, not an error. It also means that the size of the map grows with the calls.
    const FakeParameter p = parameters[id];
    *value = p.value;
    *label = p.label;
    *conditional = p.conditionalLabel;
    *toolTip = p.toolTip;
    *helpTopic = p.helpTopic;
    *helpRef = p.helpRef;
    return S_OK;
  }
  // An id that was not filled is reported as a 32-bit float, which can hide a misspelt id in a
  // test.
  HRESULT GetParameterDatatype(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type, int32_t* size,
                               int32_t* conditionalAttribute, Text* storage, Text* handling) override {
    calls.push_back("GetParameterDatatype(" + id + ")");
    if (failWith != S_OK) return failWith;
    const FakeParameter p = parameters[id];
    *type = p.varType;
    *size = p.sizeInBits;
    *conditionalAttribute = p.conditionalAttribute;
    *storage = p.storage;
    *handling = p.handling;
    return S_OK;
  }
  // An id without rows gives an empty Variant and S_OK, so a caller has to test the value and not
  // only the result.
  HRESULT GetConditionalLabelData(const Text& id, Variant* labels) override {
    calls.push_back("GetConditionalLabelData(" + id + ")");
    if (failWith != S_OK) return failWith;
    *labels = conditionalLabels[id];
    return S_OK;
  }

  // GetLanguage answers languageResult and, on S_OK, language.
  HRESULT languageResult = E_NOTIMPL;
  // Used only when languageResult is S_OK. Setting the language alone changes nothing, since the
  // default result is E_NOTIMPL.
  std::string language;
  HRESULT GetLanguage(Text* langId) override {
    calls.push_back("GetLanguage");
    // With any other result, success codes included, the caller's text is left untouched.
    if (languageResult == S_OK) *langId = language;
    return languageResult;
  }
  // The path and the anchor mode together make up the answer of GetHelpFilePath. With the defaults
  // the model has a help file but asks for no anchor.
  std::string helpPath = "/help/dtm.html";
  kv::guixml::AnchorType anchor = kv::guixml::kNO;
  // Both are empty by default, which leaves the choice of program and the form of the argument to
  // the code that builds the help command.
  std::string helpApplication, helpTemplate;
  HRESULT GetHelpFilePath(int32_t, Text* path, kv::guixml::AnchorType* anchorType) override {
    if (failWith != S_OK) return failWith;
    *path = helpPath;
    *anchorType = anchor;
    return S_OK;
  }
  // Gives the same type as GetParameterDatatype but takes the access from handlingType, not from
  // the handling text. The two fields are independent, so a test that makes a parameter read-only
  // must set the one its control reads.
  HRESULT GetParameterType(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                           kv::guixml::HandlingType* handling) override {
    calls.push_back("GetParameterType(" + id + ")");
    if (failWith != S_OK) return failWith;
    const FakeParameter p = parameters[id];
    *type = p.varType;
    *handling = p.handlingType;
    return S_OK;
  }
  HRESULT GetParameterFormat(const Text& id, kv::guixml::ParType, Text* format, Text* alignment,
                             kv::guixml::DisplayCondition* condition, Text* style, int32_t* conditional) override {
    calls.push_back("GetParameterFormat(" + id + ")");
    if (failWith != S_OK) return failWith;
    const FakeParameter p = parameters[id];
    *format = p.format;
    // Alignment and style are always empty and the condition is always "display"; only the format
    // and its conditional flag come from the table.
    alignment->clear();
    *condition = kv::guixml::kDISPLAYALWAYS;
    style->clear();
    *conditional = p.conditionalFormat;
    return S_OK;
  }
  // Hands out the rows as the test stored them, with no check of their form.
  HRESULT GetParameterEnumItems(const Text& id, kv::guixml::ParType, Variant* items) override {
    calls.push_back("GetParameterEnumItems(" + id + ")");
    if (failWith != S_OK) return failWith;
    *items = parameters[id].enumItems;
    return S_OK;
  }
  // Picture references by parameter id; an unknown id answers E_NOTIMPL.
  std::map<std::string, std::string> parameterRefs;
  HRESULT GetParameterRef(const Text& id, kv::guixml::ParType, Text* ref) override {
    calls.push_back("GetParameterRef(" + id + ")");
    // Unlike the parameter table, this lookup does not create entries, so an unknown id stays
    // unknown on later calls.
    const auto it = parameterRefs.find(id);
    if (it == parameterRefs.end()) return E_NOTIMPL;
    *ref = it->second;
    return S_OK;
  }
  std::map<std::string, std::string> features;  // by feature name, for every module
  // The module is ignored, so a feature holds for all of them. A missing feature is not an error:
  // the answer is S_OK with no value, which differs from a feature set to an empty text.
  HRESULT GetModuleFeature(const Text&, const Text& name, OptText* value) override {
    const auto it = features.find(name);
    if (it == features.end())
      value->reset();
    else
      *value = it->second;
    return S_OK;
  }
  // Supplies the program and the argument template that BuildHelpCommand combines with the path
  // from GetHelpFilePath.
  HRESULT GetSDKInitHelp(Text* application, Text* parameterTemplate) override {
    if (failWith != S_OK) return failWith;
    *application = helpApplication;
    *parameterTemplate = helpTemplate;
    return S_OK;
  }
};

// A display control that records the calls of its owners and callback objects, by name with
// their main argument.
class RecordingDisplayCtrl final
    : public kv::ComObject<RecordingDisplayCtrl, IBaseDisplayCtrl, IBaseRange, IBaseAttributes> {
public:
  // Holds the member name and, for most text and Variant arguments, the value in brackets, as in
  // "SetUnit(bar)". Calls without brackets took arguments that are not recorded.
  std::vector<std::string> calls;
  // State, not a record: SetIsDeviceStatus stores it and GetIsDeviceStatus returns it, and neither
  // adds to calls.
  int32_t isDeviceStatus = 0;

  // Only the variable id is kept; the other texts and the three objects are dropped, so no
  // references to them are held.
  HRESULT SetVariableInfo(const std::string& varId, const std::string&, const std::string&, int32_t, const std::string&,
                          const std::string&, IUnknown*, IUnknown*, IUnknown*, int32_t) override {
    return Add("SetVariableInfo(" + varId + ")");
  }
  // The out parameters are not written, here and in CalculateLayout, GetType and GetSize, although
  // the answer is S_OK. A caller reads back whatever it put there, so it should set its variables
  // first.
  HRESULT GetDimension(int32_t*, int32_t*, int32_t*, int32_t*) override { return Add("GetDimension"); }
  HRESULT SetLayout(int32_t, int32_t, int32_t) override { return Add("SetLayout"); }
  HRESULT CalculateLayout(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) override {
    return Add("CalculateLayout");
  }
  HRESULT SetLabel(const std::string& t) override { return Add("SetLabel(" + t + ")"); }
  HRESULT SetText(const std::string& t) override { return Add("SetText(" + t + ")"); }
  HRESULT SetState(const Variant& v) override { return Add("SetState(" + Text(v) + ")"); }
  HRESULT GetType(int32_t*, int32_t*, int32_t*) override { return Add("GetType"); }
  HRESULT GetSize(int32_t*, int32_t*) override { return Add("GetSize"); }
  HRESULT SetSize(int32_t, int32_t) override { return Add("SetSize"); }
  HRESULT SetType(int32_t, int32_t, int32_t) override { return Add("SetType"); }
  HRESULT Disconnect() override { return Add("Disconnect"); }
  HRESULT SetUnit(const std::string& u) override { return Add("SetUnit(" + u + ")"); }
  HRESULT EnableObservers(int32_t) override { return Add("EnableObservers"); }
  HRESULT SetDDMenuID(IUnknown*, const std::string& m, int32_t) override { return Add("SetDDMenuID(" + m + ")"); }
  HRESULT SetIsDeviceStatus(int32_t v) override {
    isDeviceStatus = v;
    return S_OK;
  }
  HRESULT Display() override { return Add("Display"); }
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink*) override { return Add("SetCmdHandler"); }
  HRESULT OnLanguageIDChange(IUnknown*) override { return Add("OnLanguageIDChange"); }
  HRESULT SetHandlingType(const Variant& v) override { return Add("SetHandlingType(" + Text(v) + ")"); }
  HRESULT GetIsDeviceStatus(int32_t* v) override {
    *v = isDeviceStatus;
    return S_OK;
  }
  HRESULT SetBaseDisplayDlg(IUnknown*) override { return Add("SetBaseDisplayDlg"); }
  HRESULT SetFormat(const std::string& f) override { return Add("SetFormat(" + f + ")"); }
  HRESULT SetLabelRef(const std::string& r) override { return Add("SetLabelRef(" + r + ")"); }
  HRESULT SetHandlingByDisplay() override { return Add("SetHandlingByDisplay"); }
  HRESULT SetDisplayConfirmation(bool) override { return Add("SetDisplayConfirmation"); }
  // Answers S_OK without setting the window, so the caller's pointer must be initialised before
  // the call.
  HRESULT GetPossibleCursorWindow(QWidget**) override { return Add("GetPossibleCursorWindow"); }
  HRESULT SetDisplayStyle(int32_t) override { return Add("SetDisplayStyle"); }
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override {
    return Add("SetFontInfo");
  }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return Add("OnConnectionStatusChange"); }
  HRESULT SetFunctionID(int32_t) override { return Add("SetFunctionID"); }
  HRESULT SetValidity(int32_t v) override { return Add("SetValidity(" + std::to_string(v) + ")"); }
  // Records the observer id and the value together, separated by a comma without a blank: id 3
  // with the value 5 gives "SetTransparentObserver(3,5)".
  HRESULT SetTransparentObserver(int32_t id, const Variant& v) override {
    return Add("SetTransparentObserver(" + std::to_string(id) + "," + Text(v) + ")");
  }
  HRESULT SetModuleID(const std::string&) override { return Add("SetModuleID"); }
  HRESULT LockGUI() override { return Add("LockGUI"); }
  HRESULT UnlockGUI() override { return Add("UnlockGUI"); }
  HRESULT SetRange(const Variant& v) override { return Add("SetRange(" + Text(v) + ")"); }
  HRESULT SetValidEnumItems(const Variant& v) override { return Add("SetValidEnumItems(" + Text(v) + ")"); }
  HRESULT SetExtValidEnumItems(const Variant& v) override { return Add("SetExtValidEnumItems(" + Text(v) + ")"); }

  // A value as text ("?" when it has none).
  static std::string Text(const Variant& v) {
    Variant t;
    // An array, for example, has no text form and is recorded as "?". Such entries show that a
    // call came, not what it carried.
    if (FAILED(VariantChangeType(t, v, VT_BSTR))) return "?";
    return t.Bstr();
  }

private:
  // Takes the string by value and moves it into the list, so the temporaries built by the callers
  // are not copied.
  HRESULT Add(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
};

// An owner that records RestoreFocus and the callbacks of the static callback objects.
class RecordingDisplayDlg final : public kv::ComObject<RecordingDisplayDlg, IBaseDisplayDlg> {
public:
  std::vector<std::string> calls;
  // One entry for each RestoreFocus call, in the same order as those entries in calls. The windows
  // are not owned and may be gone by the time a test looks, so the pointers are good for comparing
  // only.
  std::vector<QWidget*> focusWindows;

  // The variable id comes first, then the value as text, so a test can tell which control reported
  // when several share one owner.
  HRESULT SetValidity(const std::string& varId, const Variant& v) override {
    calls.push_back("SetValidity(" + varId + "," + RecordingDisplayCtrl::Text(v) + ")");
    return S_OK;
  }
  HRESULT UpdateMenuItems(const Variant&) override {
    calls.push_back("UpdateMenuItems");
    return S_OK;
  }
  HRESULT SetHandling(const std::string& varId, const Variant& v) override {
    calls.push_back("SetHandling(" + varId + "," + RecordingDisplayCtrl::Text(v) + ")");
    return S_OK;
  }
  HRESULT LayoutDisplay() override {
    calls.push_back("LayoutDisplay");
    return S_OK;
  }
  // The window is kept apart from the call string because an address has no stable text to compare
  // with.
  HRESULT RestoreFocus(QWidget* window) override {
    calls.push_back("RestoreFocus");
    focusWindows.push_back(window);
    return S_OK;
  }
  HRESULT SetMenuItemsExt(const Variant&) override {
    calls.push_back("SetMenuItemsExt");
    return S_OK;
  }
  // Both numbers are recorded, the type before the index, so swapped arguments show up in the
  // string.
  HRESULT SetType(int32_t varType, int32_t index) override {
    calls.push_back("SetType(" + std::to_string(varType) + "," + std::to_string(index) + ")");
    return S_OK;
  }
};

}  // namespace kv::display::test
