/*
 * Turns calls on the navigation tree and the label module into log lines, and answers them from
 * scripts that a test fills in beforehand. Many tree calls end in Answer, which logs first and
 * then looks the member up in fail; adding rows and loading an image list from a file also consult
 * refuse. AddModule has to come before any row of that module, because rows are accepted only for
 * module numbers already handed out. Values, units and labels are kept in shown as well, so a test
 * can check the resulting state without parsing the log.
 */
#include "genericframe/testsupport/NavigationFakes.h"

#include "displaycontrols/dtmobjects/VariantTable.h"

namespace kv::gftest {
namespace {
std::string N(int32_t v) { return std::to_string(v); }
// Module and item as they appear inside a log line: Pair(2, 5) gives "2,5".
std::string Pair(int32_t m, int32_t i) { return N(m) + "," + N(i); }
}  // namespace

// A null log is accepted: the line is dropped and the call still gets its answer.
void RecordingNavigationCtrl::Note(const std::string& line) {
  if (log) log->Add(line);
}

// For members that cannot be scripted: fail is not consulted, so the answer is S_OK whatever a
// test has put there.
HRESULT RecordingNavigationCtrl::Log(const std::string& line) {
  Note(line);
  return S_OK;
}

// The line is written before fail is looked up, so a call scripted to fail still shows in the log.
// The key in fail is the bare member name, such as "AddModule", without arguments; a member that
// has no entry answers S_OK.
HRESULT RecordingNavigationCtrl::Answer(const std::string& member, const std::string& line) {
  Note(line);
  auto it = fail.find(member);
  return it != fail.end() ? it->second : S_OK;
}

HRESULT RecordingNavigationCtrl::UpdateMenu(int32_t m, int32_t i, const Variant& items) {
  // Kept before the answer is chosen, so GetLastMenu returns this table even when UpdateMenu is
  // scripted to fail. The log line carries only the row count.
  lastMenu = items;
  return Answer("UpdateMenu", "UpdateMenu(" + Pair(m, i) + "," + N(kv::dtm::TableRows(items)) + " rows)");
}

HRESULT RecordingNavigationCtrl::UpdateVariable(int32_t m, int32_t i, const std::string& value) {
  // The state changes even when fail makes the call answer an error. Only the "value" entry is
  // replaced; a unit or label stored for the same item stays.
  shown[{m, i}]["value"] = value;
  return Answer("UpdateVariable", "UpdateVariable(" + Pair(m, i) + "," + value + ")");
}

// The number is taken and written before fail is consulted, so a scripted failure still uses one
// up: if the first call fails with 0, the next one gets 1. The counter is also the upper bound
// that the row-adding calls check against.
HRESULT RecordingNavigationCtrl::AddModule(const std::string& iconPath, const std::string& label, int32_t imageListId,
                                           const std::string& language, const std::string& moduleId,
                                           int32_t* moduleNumber) {
  *moduleNumber = modules++;
  return Answer("AddModule", "AddModule(" + iconPath + "," + label + "," + N(imageListId) + "," + language + "," +
                                 moduleId + ")=" + N(*moduleNumber));
}

HRESULT RecordingNavigationCtrl::LoadStdImageList(const kv::gui::ResourceModule*, int32_t resourceId, uint32_t mask) {
  // The mask is logged as a signed decimal, so 0x00FF00FF reads 16711935 and 0xFFFFFFFF reads -1.
  return Answer("LoadStdImageList", "LoadStdImageList(" + N(resourceId) + "," + N(static_cast<int32_t>(mask)) + ")");
}

HRESULT RecordingNavigationCtrl::LoadUserImageListFromFile(const std::string& path, uint32_t mask,
                                                           int32_t* imageListId) {
  *imageListId = -1;
  // Uses Note rather than Answer, so an entry in fail has no effect here; only refuse can change
  // the result.
  Note("LoadUserImageListFromFile(" + path + "," + N(static_cast<int32_t>(mask)) + ")");
  // The path takes the place of the item id in the refuse key. A refused load leaves the id at -1,
  // and an accepted one gives 1 however many files are loaded.
  if (refuse.count({"LoadUserImageListFromFile", path})) return S_FALSE;
  *imageListId = 1;
  return S_OK;
}

HRESULT RecordingNavigationCtrl::AddRootMenu(int32_t m, const std::string& id, const std::string& label, int32_t icon,
                                             int32_t type, int32_t* handle) {
  const std::string args = N(m) + "," + id + "," + label + "," + N(icon) + "," + N(type);
  // Valid modules are 0 to modules - 1, so before the first AddModule every row is turned down. A
  // refusal leaves the caller's handle unwritten and takes no number from the module's counter.
  if (refuse.count({"AddRootMenu", id}) || m < 0 || m >= modules) {
    Note("AddRootMenu(" + args + ")=none");
    return S_FALSE;
  }
  *handle = nextHandle_[m]++;
  // By now the handle is written and counted, so a code from fail comes with a valid handle,
  // unlike the S_FALSE of a refusal.
  return Answer("AddRootMenu", "AddRootMenu(" + args + ")=" + N(*handle));
}

// Shares the per-module counter with AddRootMenu: a root in module 0 gets 0, its first child 1 and
// a second root 2, while module 1 starts again at 0. The parent is only logged, not checked
// against the handles given out.
HRESULT RecordingNavigationCtrl::InsertTreeItem(int32_t m, int32_t parent, const std::string& id,
                                                const std::string& label, int32_t icon, int32_t type, int32_t* handle) {
  const std::string args = N(m) + "," + N(parent) + "," + id + "," + label + "," + N(icon) + "," + N(type);
  if (refuse.count({"InsertTreeItem", id}) || m < 0 || m >= modules) {
    Note("InsertTreeItem(" + args + ")=none");
    return S_FALSE;
  }
  *handle = nextHandle_[m]++;
  return Answer("InsertTreeItem", "InsertTreeItem(" + args + ")=" + N(*handle));
}

HRESULT RecordingNavigationCtrl::UpdateVariableUnit(int32_t m, int32_t i, const std::string& unit) {
  shown[{m, i}]["unit"] = unit;
  return Answer("UpdateVariableUnit", "UpdateVariableUnit(" + Pair(m, i) + "," + unit + ")");
}

HRESULT RecordingNavigationCtrl::SelectTreeItem(int32_t m, int32_t i, int32_t forward) {
  return Answer("SelectTreeItem", "SelectTreeItem(" + Pair(m, i) + "," + N(forward) + ")");
}

HRESULT RecordingNavigationCtrl::OnLanguageIDChangeTreeItem(int32_t m, int32_t i, const std::string& label) {
  // Writes the same "label" entry as UpdateLabel, so shown holds whichever came last; the log
  // tells the two calls apart.
  shown[{m, i}]["label"] = label;
  return Answer("OnLanguageIDChangeTreeItem", "OnLanguageIDChangeTreeItem(" + Pair(m, i) + "," + label + ")");
}

HRESULT RecordingNavigationCtrl::UpdateValidity(int32_t m, int32_t i, bool valid) {
  return Answer("UpdateValidity", "UpdateValidity(" + Pair(m, i) + "," + (valid ? "1" : "0") + ")");
}

HRESULT RecordingNavigationCtrl::OnLanguageIDChangeModuleItem(int32_t m, const std::string& label,
                                                              const std::string& language) {
  return Answer("OnLanguageIDChangeModuleItem",
                "OnLanguageIDChangeModuleItem(" + N(m) + "," + label + "," + language + ")");
}

HRESULT RecordingNavigationCtrl::SetConditionalLabels(int32_t m, int32_t i, const Variant& labels) {
  return Answer("SetConditionalLabels",
                "SetConditionalLabels(" + Pair(m, i) + "," + N(kv::dtm::TableRows(labels)) + " rows)");
}

HRESULT RecordingNavigationCtrl::UpdateLabelRef(int32_t m, int32_t i, const Variant& labelRef) {
  return Answer("UpdateLabelRef", "UpdateLabelRef(" + Pair(m, i) + "," + kv::dtm::VariantText(labelRef) + ")");
}

HRESULT RecordingNavigationCtrl::UpdateLabel(int32_t m, int32_t i, const std::string& label) {
  shown[{m, i}]["label"] = label;
  return Answer("UpdateLabel", "UpdateLabel(" + Pair(m, i) + "," + label + ")");
}

HRESULT RecordingNavigationCtrl::UpdateDisplayValidity(int32_t m, int32_t i, bool valid) {
  return Answer("UpdateDisplayValidity", "UpdateDisplayValidity(" + Pair(m, i) + "," + (valid ? "1" : "0") + ")");
}

HRESULT RecordingNavigationCtrl::UpdateIcon(int32_t m, int32_t i, uint16_t icon) {
  return Answer("UpdateIcon", "UpdateIcon(" + Pair(m, i) + "," + N(icon) + ")");
}

HRESULT RecordingNavigationCtrl::UpdateMenuVisibilty(int32_t m, int32_t i, bool visible) {
  // The key for fail has to use exactly this spelling, since it is compared as plain text.
  return Answer("UpdateMenuVisibilty", "UpdateMenuVisibilty(" + Pair(m, i) + "," + (visible ? "1" : "0") + ")");
}

HRESULT FakeLabelModule::RegisterClient(ISDKLabelModuleCB* callback, const std::string& clientName, int32_t* cookie) {
  // One call-back is held at a time, so a second registration replaces the first, though both
  // receive their own cookie.
  client = callback;
  *cookie = next_++;
  if (log) log->Add("Labels.RegisterClient(" + clientName + ")=" + N(*cookie));
  return S_OK;
}

HRESULT FakeLabelModule::UnregisterClient(int32_t cookie) {
  // Releases the held call-back; the cookie is only logged and does not select a client.
  client.Reset();
  if (log) log->Add("Labels.UnregisterClient(" + N(cookie) + ")");
  return S_OK;
}

HRESULT FakeLabelModule::CancelRequest(int32_t cookie) {
  if (log) log->Add("Labels.CancelRequest(" + N(cookie) + ")");
  return S_OK;
}

// Hands out a cookie and sends no label back. A test that wants an answer calls the held client
// itself, using the cookie shown at the end of the log line.
HRESULT FakeLabelModule::RequestLabel(int32_t clientCookie, int32_t mode, const std::string& name,
                                      const std::string& text, const std::string& secondText, int32_t itemHandle,
                                      int32_t* requestCookie, int32_t* extra) {
  *requestCookie = next_++;
  *extra = 0;
  if (log)
    log->Add("Labels.RequestLabel(" + N(clientCookie) + "," + N(mode) + "," + name + "," + text + "," + secondText +
             "," + N(itemHandle) + ")=" + N(*requestCookie));
  return S_OK;
}

}  // namespace kv::gftest
