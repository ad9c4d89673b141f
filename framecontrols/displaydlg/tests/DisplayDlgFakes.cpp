/*
 * Implements the scripted side of the dialog tests. Class factories build fake controls, which
 * enter themselves in one shared world; calls routed through Record go to the control's own list,
 * then to the shared log, then to the hook. The model's methods first log the call and look for a
 * scripted failure, and fill their outputs from the test's tables after that. An id missing from a
 * lookup table gets a default answer, so a test scripts just what it cares about.
 */
#include "framecontrols/displaydlg/tests/DisplayDlgFakes.h"

#include <gtest/gtest.h>
#include <QLabel>

#include <algorithm>

#include "platform/gui/WidgetDisposal.h"

namespace kv::fparts::test {

// Built on first use and kept until the process ends, so entries from one test stay visible to the
// next unless they are reset.
FakeWorld& World() {
  static FakeWorld world;
  return world;
}

// Searches from the back because constructors append: if two live controls carry the id "a", the
// one created later is returned. A control has an empty varId until SetVariableInfo, so it cannot
// be found by its id before that. Returns null when nothing matches.
FakeValueCtrl* FakeWorld::Live(const std::string& varId) const {
  for (auto it = live.rbegin(); it != live.rend(); ++it)
    if ((*it)->varId == varId) return *it;
  return nullptr;
}

FakeValueCtrl::FakeValueCtrl(std::string progId) : progId(std::move(progId)), label(new QLabel) {
  label->setFrameShape(QFrame::Box);
  // A QLabel takes no focus by default; this lets the fake take part in tab order.
  label->setFocusPolicy(Qt::TabFocus);
  label->setAutoFillBackground(true);
  World().live.push_back(this);
  ++World().created;
}

FakeValueCtrl::~FakeValueCtrl() {
  auto& live = World().live;
  // The list holds raw pointers, so the control must take itself out before it is gone, or Live
  // would hand out a dangling one. The created counter is not lowered.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  kv::gui::DisposeWidget(label);
}

// Returns S_OK so that a method can record and succeed in one statement. A "LockGUI" on the
// control of variable "a" becomes "LockGUI" in calls and "a.LockGUI" in the shared log.
HRESULT FakeValueCtrl::Record(const std::string& call) {
  calls.push_back(call);
  World().log.push_back(varId + "." + call);
  // An empty std::function throws when called, hence the test. The hook runs inside the caller's
  // call, so it can re-enter the dialog or this control before the caller gets its result.
  if (World().hook) World().hook(*this, call);
  return S_OK;
}

HRESULT FakeValueCtrl::SetVariableInfo(const std::string& id, const std::string&, const std::string&, int32_t,
                                       const std::string&, const std::string&, IUnknown*, IUnknown*, IUnknown*,
                                       int32_t) {
  // Set before recording so that the log line already bears the new id. Calls recorded earlier
  // have an empty prefix, such as ".SetModuleID(m)".
  varId = id;
  const QString shown = QString::fromStdString(id);
  label->setText(shown);
  (void)Record("SetVariableInfo(" + id + ")");
  // Looked up after recording, so a failing call still appears in the log and the hook can still
  // change the outcome. The id is kept on failure too.
  const auto failure = World().failVariableInfo.find(id);
  return failure == World().failVariableInfo.end() ? S_OK : failure->second;
}

HRESULT FakeValueCtrl::GetDimension(int32_t* l, int32_t* v, int32_t* u, int32_t* h) {
  const auto it = World().dimensions.find(varId);
  // A variable without an entry gets the default sizes: 80, 100, 0 and a height of 22.
  const FakeDimension d = it == World().dimensions.end() ? FakeDimension{} : it->second;
  *l = d.label, *v = d.value, *u = d.unit, *h = d.height;
  return S_OK;
}

HRESULT FakeValueCtrl::SetLayout(int32_t l, int32_t v, int32_t u) {
  // The widths are recorded but not applied to the label; a test reads them from the text, for
  // example "SetLayout(80,100,0)".
  return Record("SetLayout(" + std::to_string(l) + "," + std::to_string(v) + "," + std::to_string(u) + ")");
}

HRESULT FakeValueCtrl::GetType(int32_t* p, int32_t* v, int32_t* c) {
  *p = parType, *v = varType, *c = controlType;
  return S_OK;
}

HRESULT FakeValueCtrl::SetType(int32_t p, int32_t v, int32_t c) {
  // Stored before recording, so a hook that calls GetType already sees the new values.
  parType = p, varType = v, controlType = c;
  return Record("SetType(" + std::to_string(p) + "," + std::to_string(v) + "," + std::to_string(c) + ")");
}

HRESULT FakeValueCtrl::SetHandlingType(const Variant& v) {
  // 99 marks a variant that is not a VT_UI4: a VT_I4 holding 1 is recorded as
  // "SetHandlingType(99)", which exposes a caller passing the wrong variant type.
  handling = v.Type() == VT_UI4 ? v.UI4() : 99;
  return Record("SetHandlingType(" + std::to_string(handling) + ")");
}

HRESULT FakeValueCtrl::SetBaseDisplayDlg(IUnknown* dlg) {
  owner = QueryAs<IBaseDisplayDlg>(dlg);
  return Record("SetBaseDisplayDlg");
}

HRESULT FakeValueCtrl::SetDisplayStyle(int32_t style) {
  displayStyle = style;
  // The result is kept in a local so that the marker can be written after the hook returns. If a
  // call-back released this control, that write would hit a dead object, so the caller must hold a
  // reference throughout. The marker goes into calls and not into the shared log.
  const HRESULT hr = Record("SetDisplayStyle(" + std::to_string(style) + ")");
  // Touches the object after the call-backs the hook may have made.
  calls.push_back("after SetDisplayStyle");
  return hr;
}

HRESULT FakeValueCtrl::GetWidget(QWidget** widget) {
  *widget = label.data();
  // The label pointer clears itself when Qt deletes the widget, for instance along with its
  // parent; the caller then gets null and E_UNEXPECTED.
  return label ? S_OK : E_UNEXPECTED;
}

namespace {

// A class entry takes a plain function pointer with no room for extra data, so the kind is a
// template argument and each kind gets its own function.
template <int Kind>
HRESULT CreateFake(IUnknown* outer, REFIID iid, void** ppv) {
  static const char* const kProgIds[] = {"ORVGui.EditDisplayCtrl", "ORVGui.StaticDisplayCtrl",
                                         "ORVGui.EnumDisplayCtrl", "ORVGui.ButtonDisplayCtrl",
                                         "ORVGui.ImageCtrl",       "ORVGui.ModuleCtrl"};
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Holds the object while the requested interface is queried, so the creation reference is not
  // left behind whether or not the query succeeds.
  kv::ComPtr<FakeValueCtrl> made(new FakeValueCtrl(kProgIds[Kind]));
  return made->QueryInterface(iid, ppv);
}

}  // namespace

// The number given to CreateFake must match the position of the entry's ProgID in kProgIds:
// CreateFake<2> builds a control that reports "ORVGui.EnumDisplayCtrl".
std::vector<kv::ComClassInfo> FakeControlClasses() {
  return {
      {kv::MakeGuid("{7d0c4a10-0001-4b8e-9c41-5a2f3e6d7b01}"),
       nullptr,
       "ORVGui.EditDisplayCtrl",
       "fake",
       &CreateFake<0>,
       {}},
      {kv::MakeGuid("{7d0c4a10-0002-4b8e-9c41-5a2f3e6d7b01}"),
       nullptr,
       "ORVGui.StaticDisplayCtrl",
       "fake",
       &CreateFake<1>,
       {}},
      {kv::MakeGuid("{7d0c4a10-0003-4b8e-9c41-5a2f3e6d7b01}"),
       nullptr,
       "ORVGui.EnumDisplayCtrl",
       "fake",
       &CreateFake<2>,
       {}},
      {kv::MakeGuid("{7d0c4a10-0004-4b8e-9c41-5a2f3e6d7b01}"),
       nullptr,
       "ORVGui.ButtonDisplayCtrl",
       "fake",
       &CreateFake<3>,
       {}},
      {kv::MakeGuid("{7d0c4a10-0005-4b8e-9c41-5a2f3e6d7b01}"), nullptr, "ORVGui.ImageCtrl", "fake", &CreateFake<4>, {}},
      {kv::MakeGuid("{7d0c4a10-0006-4b8e-9c41-5a2f3e6d7b01}"),
       nullptr,
       "ORVGui.ModuleCtrl",
       "fake",
       &CreateFake<5>,
       {}},
  };
}

// The call is noted before the failure lookup, so refused calls are listed too. The lookup uses
// the bare member name: an entry for "GetMenuItems" fails that member for any module and menu.
HRESULT DisplayModel::Log(const std::string& member, const std::string& arguments) {
  calls.push_back(member + "(" + arguments + ")");
  const auto it = fail.find(member);
  return it == fail.end() ? S_OK : it->second;
}

HRESULT DisplayModel::GetModuleFeature(const Text& module, const Text& name, OptText* value) {
  // On a scripted failure the outputs stay untouched, here and in the other model methods.
  if (const HRESULT hr = Log("GetModuleFeature", module + "," + name); FAILED(hr)) return hr;
  const auto it = features.find(name);
  // An unknown feature is a success with an empty optional, not an error.
  if (it == features.end())
    value->reset();
  else
    *value = it->second;
  return S_OK;
}

HRESULT DisplayModel::GetMenuItems(const Text& module, const Text& menu, Variant* items) {
  if (const HRESULT hr = Log("GetMenuItems", module + "," + menu); FAILED(hr)) return hr;
  // One row per menu item and two columns, both counted from 0. The menu name is logged but does
  // not select anything, and an empty list gives a table with no rows.
  SafeArray table(VT_VARIANT, {static_cast<uint32_t>(menuItems.size()), 0}, {2, 0});
  for (size_t r = 0; r < menuItems.size(); ++r) {
    EXPECT_EQ(table.PutElement(static_cast<int32_t>(r), 0, Variant(menuItems[r].first)), S_OK);
    EXPECT_EQ(table.PutElement(static_cast<int32_t>(r), 1, Variant(menuItems[r].second)), S_OK);
  }
  *items = Variant(std::move(table));
  return S_OK;
}

HRESULT DisplayModel::GetItemInfo(const Text& module, const Text& menu, const Text& item, Text* label,
                                  int32_t* conditional, int32_t* icon, Text* display, kv::guixml::ItemType* type) {
  if (const HRESULT hr = Log("GetItemInfo", module + "," + menu + "," + item); FAILED(hr)) return hr;
  label->clear();
  *conditional = 0;
  *icon = 2;
  display->clear();
  const auto it = itemTypes.find(item);
  *type = it == itemTypes.end() ? kv::guixml::ITEM_VARIABLE : it->second;
  return S_OK;
}

HRESULT DisplayModel::GetDisplayItems(const Text& module, const Text& display, Text* imagePath, Variant* items,
                                      int32_t* rwroCond) {
  if (const HRESULT hr = Log("GetDisplayItems", module + "," + display); FAILED(hr)) return hr;
  imagePath->clear();
  *rwroCond = rwCondition;
  // Fifteen columns per row. The test's data goes to column 0 (id), 1 (label reference), 6
  // (parameter type) and 7 (style); the others hold the same constants in every row, with the
  // types a reader of the table would meet.
  SafeArray table(VT_VARIANT, {static_cast<uint32_t>(rows.size()), 0}, {15, 0});
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t i = static_cast<int32_t>(r);
    const DisplayRow& row = rows[r];
    EXPECT_EQ(table.PutElement(i, 0, Variant(row.id)), S_OK);
    EXPECT_EQ(table.PutElement(i, 1, Variant(row.labelRef)), S_OK);
    EXPECT_EQ(table.PutElement(i, 2, Variant(std::string())), S_OK);
    EXPECT_EQ(table.PutElement(i, 3, Variant(int32_t{0})), S_OK);
    EXPECT_EQ(table.PutElement(i, 4, Variant(std::string("left"))), S_OK);
    EXPECT_EQ(table.PutElement(i, 5, Variant(std::string())), S_OK);
    EXPECT_EQ(table.PutElement(i, 6, Variant(row.parType)), S_OK);
    EXPECT_EQ(table.PutElement(i, 7, Variant(row.style)), S_OK);
    EXPECT_EQ(table.PutElement(i, 8, Variant(std::string("DejaVu Sans"))), S_OK);
    for (int32_t c = 9; c < 15; ++c) EXPECT_EQ(table.PutElement(i, c, Variant(int32_t{0})), S_OK);
  }
  *items = Variant(std::move(table));
  return S_OK;
}

HRESULT DisplayModel::GetParameterType(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                                       kv::guixml::HandlingType* handling) {
  if (const HRESULT hr = Log("GetParameterType", id); FAILED(hr)) return hr;
  // Rows need no entry in parameters: an id without one is a readable and writable float.
  const auto it = parameters.find(id);
  *type = it == parameters.end() ? kv::guixml::TYPE_DD_FLOAT : it->second.first;
  *handling = it == parameters.end() ? kv::guixml::kREADWRITE : it->second.second;
  return S_OK;
}

// A row ("a", 1, 2) becomes the text "a" in column 0 and the integers 1 and 2 in columns 1 and 2.
Variant MenuItemsExt(const std::vector<std::tuple<std::string, int32_t, int32_t>>& rows) {
  SafeArray table(VT_VARIANT, {static_cast<uint32_t>(rows.size()), 0}, {3, 0});
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t i = static_cast<int32_t>(r);
    EXPECT_EQ(table.PutElement(i, 0, Variant(std::get<0>(rows[r]))), S_OK);
    EXPECT_EQ(table.PutElement(i, 1, Variant(std::get<1>(rows[r]))), S_OK);
    EXPECT_EQ(table.PutElement(i, 2, Variant(std::get<2>(rows[r]))), S_OK);
  }
  return Variant(std::move(table));
}

}  // namespace kv::fparts::test
