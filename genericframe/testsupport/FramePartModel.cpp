/*
 * Answers the presentation model's questions from tables that a test fills, and builds the
 * two-dimensional arrays in which menu and enumeration rows are handed over. Apart from
 * GetLanguage, a query first goes through Log, which records it and looks up a scripted failure;
 * on failure it returns before any output is written. Otherwise the query searches its table by id
 * or by a pair of keys. What a miss yields differs by method: some give a default with S_OK,
 * others S_FALSE with or without writing the outputs.
 */
#include "genericframe/testsupport/FramePartModel.h"

namespace kv::gftest {

// The first dimension is the row and the second the column, both counted from 0. The column order
// is label, kind, action, id, menu id, variable id, and readers of the table depend on it. An
// empty list still yields a table, with zero rows, and not an empty Variant.
Variant MenuRows(const std::vector<MenuRow>& rows) {
  SafeArray table(VT_VARIANT, {static_cast<uint32_t>(rows.size()), 0}, {6, 0});
  for (size_t r = 0; r < rows.size(); ++r) {
    const MenuRow& row = rows[r];
    const int32_t i = static_cast<int32_t>(r);
    kv::IgnoreFailed(table.PutElement(i, 0, Variant(row.label)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 1, Variant(row.kind)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 2, Variant(row.action)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 3, Variant(row.id)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 4, Variant(row.menuId)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 5, Variant(row.variableId)), "PutElement");
  }
  return Variant(std::move(table));
}

// The entry ("On", 1) becomes the row ("On", 1, "", ""); the last two columns are filled with
// empty strings so that they hold text and not an empty Variant.
Variant EnumRows(const std::vector<std::pair<std::string, int32_t>>& entries) {
  SafeArray table(VT_VARIANT, {static_cast<uint32_t>(entries.size()), 0}, {4, 0});
  for (size_t r = 0; r < entries.size(); ++r) {
    const int32_t i = static_cast<int32_t>(r);
    kv::IgnoreFailed(table.PutElement(i, 0, Variant(entries[r].first)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 1, Variant(entries[r].second)), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 2, Variant(std::string())), "PutElement");
    kv::IgnoreFailed(table.PutElement(i, 3, Variant(std::string())), "PutElement");
  }
  return Variant(std::move(table));
}

// The failure is looked up by the member name alone, so fail["GetLogo"] = E_FAIL hits that call
// whatever its argument. The callers test the result with FAILED, so a success code such as
// S_FALSE placed in the table changes nothing.
HRESULT FramePartModel::Log(const std::string& member, const std::string& arguments) {
  calls.push_back(member + "(" + arguments + ")");
  const auto it = fail.find(member);
  return it == fail.end() ? S_OK : it->second;
}

HRESULT FramePartModel::GetModuleFeature(const Text& moduleId, const Text& name, OptText* value) {
  if (const HRESULT hr = Log("GetModuleFeature", moduleId + "," + name); FAILED(hr)) return hr;
  auto it = features.find({moduleId, name});
  // An entry for the module itself wins over one for every module. With only ("", "X") in the
  // table, a query for ("m", "X") misses first and then finds that entry. If both miss, the value
  // is reset and the answer is still S_OK, which keeps an absent feature apart from one set to an
  // empty string.
  if (it == features.end()) it = features.find({std::string(), name});
  if (it == features.end())
    value->reset();
  else
    *value = it->second;
  return S_OK;
}

// An unknown label comes back as its own id with S_OK, so a test sees readable text without
// filling the table.
HRESULT FramePartModel::GetGuiLabel(const Text& id, Text* text) {
  if (const HRESULT hr = Log("GetGuiLabel", id); FAILED(hr)) return hr;
  const auto it = guiLabels.find(id);
  *text = it == guiLabels.end() ? id : it->second;
  return S_OK;
}

HRESULT FramePartModel::GetMenubarItems(Variant* items) {
  if (const HRESULT hr = Log("GetMenubarItems", ""); FAILED(hr)) return hr;
  *items = menubar;
  return S_OK;
}

HRESULT FramePartModel::GetModulebarItems(const Text& moduleId, Variant* items) {
  if (const HRESULT hr = Log("GetModulebarItems", moduleId); FAILED(hr)) return hr;
  // An unknown module gets an empty Variant and S_OK; it need not be listed in modules either, as
  // that set is consulted by GetModuleInfo alone.
  const auto it = modulebars.find(moduleId);
  *items = it == modulebars.end() ? Variant() : it->second;
  return S_OK;
}

HRESULT FramePartModel::GetModuleInfo(const Text& moduleId, Text* name, Text* icon, Text* treeIcons, Text* helpFile) {
  if (const HRESULT hr = Log("GetModuleInfo", moduleId); FAILED(hr)) return hr;
  // S_FALSE counts as success for FAILED, and the outputs stay as the caller left them, so a
  // caller has to compare with S_OK before reading them.
  if (!modules.count(moduleId)) return S_FALSE;
  *name = moduleId;
  icon->clear();
  treeIcons->clear();
  helpFile->clear();
  return S_OK;
}

HRESULT FramePartModel::GetParameterType(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                                         kv::guixml::HandlingType* handling) {
  if (const HRESULT hr = Log("GetParameterType", id); FAILED(hr)) return hr;
  // Unlike the header lookups, a miss writes both outputs, with TYPE_UNKNOWN as the type, and
  // reports it through S_FALSE.
  const auto it = parameterTypes.find(id);
  *type = it == parameterTypes.end() ? kv::guixml::TYPE_UNKNOWN : it->second;
  *handling = kv::guixml::kREADWRITE;
  return it == parameterTypes.end() ? S_FALSE : S_OK;
}

HRESULT FramePartModel::GetParameterDatatype(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                                             int32_t* size, int32_t* conditional, Text* storage, Text* handling) {
  if (const HRESULT hr = Log("GetParameterDatatype", id); FAILED(hr)) return hr;
  // Reads the same table as GetParameterType but answers S_OK on a miss, so here TYPE_UNKNOWN is
  // the sole sign of an unknown parameter. Size, condition and handling are the same for every
  // type.
  const auto it = parameterTypes.find(id);
  *type = it == parameterTypes.end() ? kv::guixml::TYPE_UNKNOWN : it->second;
  *size = 8;
  *conditional = 0;
  storage->clear();
  *handling = "RW";
  return S_OK;
}

HRESULT FramePartModel::GetParameterEnumItems(const Text& id, kv::guixml::ParType, Variant* items) {
  if (const HRESULT hr = Log("GetParameterEnumItems", id); FAILED(hr)) return hr;
  const auto it = enumItems.find(id);
  *items = it == enumItems.end() ? Variant() : it->second;
  return S_OK;
}

// Neither logged nor open to a scripted failure.
HRESULT FramePartModel::GetLanguage(Text* language) {
  *language = "en";
  return S_OK;
}

// ---------------------------------------------------------------- header tables

HRESULT FramePartModel::GetHeaderVarRef(kv::guixml::Mode mode, const Text& mapping, Text* id,
                                        kv::guixml::ParType* origin, Text* labelRef, Text* statusId,
                                        kv::guixml::HeaderVarType* kind) {
  // The mode appears in the log as its number: mode 1 with mapping "TAG" gives
  // "GetHeaderVarRef(1,TAG)". The same pair is the table key, so one mapping can have different
  // variables in different modes.
  if (const HRESULT hr = Log("GetHeaderVarRef", std::to_string(mode) + "," + mapping); FAILED(hr)) return hr;
  const auto it = headerVars.find({mode, mapping});
  if (it == headerVars.end()) return S_FALSE;
  *id = it->second.id;
  *origin = it->second.origin;
  *labelRef = it->second.labelRef;
  *statusId = it->second.statusId;
  *kind = it->second.kind;
  return S_OK;
}

// The logo type is logged but does not select anything; the same list answers every type.
HRESULT FramePartModel::GetLogo(kv::guixml::LogoType type, Variant* list) {
  if (const HRESULT hr = Log("GetLogo", std::to_string(type)); FAILED(hr)) return hr;
  *list = logos;
  return S_OK;
}

HRESULT FramePartModel::GetParameterRef(const Text& id, kv::guixml::ParType, Text* ref) {
  if (const HRESULT hr = Log("GetParameterRef", id); FAILED(hr)) return hr;
  // A miss empties the reference and also answers S_FALSE, so a stale value cannot survive in the
  // caller's string.
  const auto it = parameterRefs.find(id);
  *ref = it == parameterRefs.end() ? std::string() : it->second;
  return it == parameterRefs.end() ? S_FALSE : S_OK;
}

HRESULT FramePartModel::GetHeaderCtrlInfo(kv::guixml::Mode mode, const Text& mapping, Text* id, Text* progId,
                                          Text* init, int32_t* width, int32_t* height) {
  if (const HRESULT hr = Log("GetHeaderCtrlInfo", std::to_string(mode) + "," + mapping); FAILED(hr)) return hr;
  const auto it = headerCtrls.find({mode, mapping});
  if (it == headerCtrls.end()) return S_FALSE;
  *id = it->second.id;
  *progId = it->second.progId;
  *init = it->second.init;
  *width = it->second.width;
  *height = it->second.height;
  return S_OK;
}

// The display host's questions.
HRESULT FramePartModel::GetDisplayInfo(const Text& moduleId, const Text& displayId, Text* label,
                                       kv::guixml::DisplayType* type, Text* validId) {
  if (const HRESULT hr = Log("GetDisplayInfo", moduleId + "," + displayId); FAILED(hr)) return hr;
  // Labels and navigation targets are separate tables with the same key, so a display can be known
  // here and still get S_FALSE from GetDisplayButtonNav.
  const auto it = displayLabels.find({moduleId, displayId});
  if (it == displayLabels.end()) return S_FALSE;
  *label = it->second;
  *type = kv::guixml::DISPLAY_CUSTOM;
  validId->clear();
  return S_OK;
}

HRESULT FramePartModel::GetDisplayButtonNav(const Text& moduleId, const Text& displayId, Text* first, Text* prev,
                                            Text* next, Text* last, Text* home) {
  if (const HRESULT hr = Log("GetDisplayButtonNav", moduleId + "," + displayId); FAILED(hr)) return hr;
  const auto it = displayNav.find({moduleId, displayId});
  if (it == displayNav.end()) return S_FALSE;
  *first = it->second.first;
  *prev = it->second.previous;
  *next = it->second.next;
  *last = it->second.last;
  *home = it->second.home;
  return S_OK;
}

HRESULT FramePartModel::GetExternModule(const Text& moduleId, Text* progId, Text* label, Text* init) {
  if (const HRESULT hr = Log("GetExternModule", moduleId); FAILED(hr)) return hr;
  const auto it = externModules.find(moduleId);
  if (it == externModules.end()) return S_FALSE;
  *progId = it->second.progId;
  *label = it->second.label;
  *init = it->second.init;
  return S_OK;
}

}  // namespace kv::gftest
