/*
 * Loads a GUI description into tree records and mirrors them in a navigation control. LoadModules
 * adds each module to the control, LoadRootMenus adds its top entries and LoadMenuItems descends
 * through the submenus; the numbers and handles the control gives back become the keys of the
 * shared module and item maps. The description model must be created and the navigation control
 * set before loading. A language change then relabels the existing entries in place, without
 * rebuilding the tree. Failed calls are mostly raised as exceptions by Check and turned back into
 * result codes at the outer methods.
 */
#include "genericframe/PresentationModel.h"

#include <cstdlib>

#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "platform/com/ComCalls.h"
#include "platform/com/ComCreate.h"
#include "platform/text/ReplaceAll.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::gframe {
namespace {

using kv::dtm::ComCallError;
using namespace kv::guixml;

// A failing call on the description model or the navigation control, raised.
struct CallFailure {
  [[noreturn]] static void Raise(HRESULT hr) { throw ComCallError(hr); }
  [[noreturn]] static void RaiseMissing() { throw ComCallError(E_POINTER); }
};
using Calls = kv::ComCalls<CallFailure>;
// Raises on a failing code and hands other codes back, so callers can still tell S_OK from S_FALSE
// after the check.
std::int32_t Check(HRESULT hr) { return Calls::Check(hr); }

// The defaults matter: LoadMenuItems goes on when GetItemInfo fails, and the entry is then
// inserted with an empty label, an unknown icon and an unknown type.
struct ItemInfo {
  std::string label, displayId;
  int32_t conditionalLabel = 0;
  int32_t iconId = ICON_UNKNOWN;
  ItemType type = ITEM_UNKNOWN;
};

}  // namespace

TreeItemVisitor::~TreeItemVisitor() = default;

// Fills a help template in three passes. With ROOT set to /opt, language "en" and help path
// "a.htm", the text "[ENV:ROOT]/[LANGID]/[HELPFILEPATHNAME]" becomes
// "/opt/[LANGID]/[HELPFILEPATHNAME]", then "/opt/en/[HELPFILEPATHNAME]" and finally
// "/opt/en/a.htm".
std::string ExpandHelpTemplate(std::string text, const EnvironmentLookup& environment, const std::string& language,
                               const std::string& helpPath) {
  static const std::string kEnvStart = "[ENV:";
  // Each pass searches from the start again, so a marker inside a substituted value is expanded
  // too. The limit ends the loop when a variable's value contains its own marker.
  for (int expansions = 0; expansions < kMaxEnvironmentExpansions; ++expansions) {
    const std::size_t start = text.find(kEnvStart);
    if (start == std::string::npos) break;
    const std::size_t end = text.find(']', start);
    if (end == std::string::npos) break;
    // For "[ENV:HOME]" at position 0 the bracket closes at 9 and the prefix takes 5 characters, so
    // the name has 9 - 0 - 5 = 4 characters.
    const std::string name = text.substr(start + kEnvStart.size(), end - start - kEnvStart.size());
    // An unset variable, or a missing lookup function, removes the marker and puts nothing in its
    // place.
    const std::optional<std::string> value = environment ? environment(name) : std::nullopt;
    text = text.substr(0, start) + value.value_or("") + text.substr(end + 1);
  }
  // The language goes in before the help path, so a "[LANGID]" that is part of the help path
  // itself stays as it is.
  text = kv::ReplaceAll(text, "[LANGID]", language);
  text = kv::ReplaceAll(text, "[HELPFILEPATHNAME]", helpPath);
  return text;
}

CGuiPresentationModel::CGuiPresentationModel() = default;

// Records go first because their callback objects were handed the raw model pointer through
// SetEntry. The control and the model are let go after them.
CGuiPresentationModel::~CGuiPresentationModel() {
  modules_.clear();
  navigation_.Reset();
  model_.Reset();
}

// Raises E_POINTER while no model exists, so callers outside a try block must be ready for an
// exception rather than a result code.
IGuiXmlModel& CGuiPresentationModel::Model() const {
  if (!model_) throw ComCallError(E_POINTER);
  return *model_;
}

// Also raises after ReleaseItems with access mode 0, which drops the control, until
// SetNavigationCtrl supplies one again.
kv::dtm::INavigationCtrl& CGuiPresentationModel::Navigation() const {
  if (!navigation_) throw ComCallError(E_POINTER);
  return *navigation_;
}

// Answers 0 when a control is now set and 1 when null was passed; this is not an HRESULT.
int32_t CGuiPresentationModel::SetNavigationCtrl(kv::dtm::INavigationCtrl* navigation) {
  navigation_ = navigation;
  return navigation_ ? 0 : 1;
}

HRESULT CGuiPresentationModel::CreateModel(const std::string& directory, const std::string& descriptionFile,
                                           const std::string& localizedFile, const std::string& language,
                                           int32_t functionId, IProgressSink* progress,
                                           const std::string& sdkInitialization) {
  kv::ComPtr<IGuiXmlModel> created;
  const HRESULT made = kv::CreateInstance(kGuiXmlModelProgId, &created);
  if (FAILED(made)) return made;
  if (!created) return E_NOINTERFACE;
  // Stored before Initialize runs, so the model stays set even when a later step here reports
  // failure. Judge success by the result, not by whether a model exists.
  model_ = created;
  const HRESULT init = model_->Initialize(directory, descriptionFile, localizedFile, language, functionId, progress);
  if (FAILED(init)) return E_FAIL;
  // A success code other than S_OK goes to the caller unchanged, and the SDK initialization and
  // help paths are then skipped.
  if (init != S_OK) return init;
  if (FAILED(model_->SetSDKInitialization(sdkInitialization))) return E_FAIL;
  UpdateHelpPaths();
  return S_OK;
}

// Reads and expands both help paths ahead of time, so GetHelpFile needs no model. A failure is
// swallowed and leaves the values not yet reached as they were; it does not fail model creation or
// a language change.
void CGuiPresentationModel::UpdateHelpPaths() {
  try {
    std::string path;
    AnchorType anchor = kEQTOID;
    Check(Model().GetHelpFilePath(kHELPDTM, &path, &anchor));
    dtmHelpAnchor_ = anchor;
    dtmHelpPath_ = ExpandHelpPath(kHELPDTM, path);
    // Cleared so that the first path cannot pass for the second if the call succeeds without
    // writing one.
    path.clear();
    anchor = kEQTOID;
    Check(Model().GetHelpFilePath(kHELPUI, &path, &anchor));
    uiHelpAnchor_ = anchor;
    uiHelpPath_ = ExpandHelpPath(kHELPUI, path);
  } catch (...) {
    kv::IgnoreFailure();
  }
}

// The template from the init string takes the place of the path, which comes back only where the
// template asks for it. Without a template, or for another help type, the path is returned
// unchanged.
std::string CGuiPresentationModel::ExpandHelpPath(int32_t helpType, const std::string& path) {
  if (helpType != kHELPDTM && helpType != kHELPUI) return path;
  std::string templ;
  if (Check(Model().ParseInitString(helpType == kHELPDTM ? "HelpDtmParameter" : "HelpUiParameter", &templ)) != S_OK)
    return path;
  std::string language;
  // The language is asked for only when the template uses it. A success code other than S_OK falls
  // back to "en", while a failing code raises.
  if (templ.find("[LANGID]") != std::string::npos && Check(Model().GetLanguage(&language)) != S_OK) language = "en";
  const EnvironmentLookup environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return ExpandHelpTemplate(templ, environment, language, path);
}

HRESULT CGuiPresentationModel::LoadModules(ISDKManager* manager, const std::string& language) {
  // Holds a reference for the whole load, so the manager cannot go away during the nested calls.
  kv::ComPtr<ISDKManager> held(manager);
  HRESULT result = S_OK;
  try {
    Variant modules;
    result = Check(Model().GetTabModules(1, &modules));
    if (result == S_OK && modules.Type() == (VT_ARRAY | VT_VARIANT)) {
      const int32_t rows = kv::dtm::TableRows(modules);
      for (int32_t i = 0; i < rows; ++i) {
        Variant cell;
        if (!kv::dtm::TableCell(modules, i, 0, &cell)) {
          result = DISP_E_BADINDEX;
          continue;
        }
        // Each readable row starts again from S_OK, so the value returned reflects the later rows
        // rather than the first error.
        result = S_OK;
        if (cell.Type() != VT_BSTR) continue;
        CGuiModuleInfo info(cell.Bstr());
        const std::string& id = info.moduleId;
        // Each of these calls may fail on its own; the row goes on and the result keeps its value.
        std::optional<std::string> icon;
        HRESULT hr = Model().GetModuleIcon(id, &icon);
        if (SUCCEEDED(hr)) result = hr;
        if (hr == S_OK) info.iconPath = icon.value_or("");
        std::string bitmap;
        // A module with its own icon list has it loaded from file and otherwise gets the control's
        // standard list. If the chosen load does not give S_OK, the list id becomes 0 and the
        // module is still added.
        hr = Model().GetModuleTreeIconList(id, &bitmap);
        if (SUCCEEDED(hr)) result = hr;
        if (hr == S_OK) {
          info.treeIconPath = bitmap;
          if (Navigation().LoadUserImageListFromFile(bitmap, info.maskColour, &info.imageListId) != S_OK)
            info.imageListId = 0;
        } else if (Navigation().LoadStdImageList(resources_, 254, 0x808000) != S_OK) {
          info.imageListId = 0;
        }
        std::string name, unused1, unused2, unused3;
        hr = Model().GetModuleInfo(id, &name, &unused1, &unused2, &unused3);
        if (SUCCEEDED(hr)) result = hr;
        if (hr == S_OK) info.name = name;
        int32_t number = -1;
        // A module the control did not add has no number to be kept under.
        if (FAILED(Navigation().AddModule(info.iconPath, info.name, info.imageListId, language, id, &number)) ||
            number < 0)
          continue;
        // The module must be in the map before its menus are loaded, because LoadRootMenus finds
        // it by this number and returns E_FAIL otherwise.
        modules_.insert_or_assign(number, info);
        if (!FAILED(result)) result = LoadRootMenus(number, manager);
      }
    }
    // Selection waits until the modules are loaded and goes to the first root entry that got a
    // handle. The active module is set before the call, so anything the control triggers while
    // selecting already sees it.
    if (!FAILED(result) && !modules_.empty() && firstRootModule_ >= 0 && firstRootItem_ >= 0) {
      activeModule_ = firstRootModule_;
      Check(Navigation().SelectTreeItem(firstRootModule_, firstRootItem_, 0));
    }
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
  return result;
}

// Each root entry has its own try block, so one bad entry does not stop the rest. If the second of
// three raises, the result becomes E_FAIL and the third then replaces it with its own code.
HRESULT CGuiPresentationModel::LoadRootMenus(int32_t moduleNumber, ISDKManager* manager) {
  kv::ComPtr<ISDKManager> held(manager);
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return E_FAIL;
  const std::string moduleId = module->second.moduleId;
  Variant menus;
  HRESULT result = Check(Model().GetModuleRootMenus(moduleId, &menus));
  if (result != S_OK || menus.Type() != (VT_ARRAY | VT_VARIANT) || menus.Array().Dimensions() != 1) return result;
  const SafeArray& array = menus.Array();
  for (uint32_t i = 0; i < array.Count(); ++i) {
    try {
      Variant element;
      // The array need not start at zero: with a lower bound of 1, the first pass reads index 1
      // while the stored row index is still 0.
      Check(array.GetElement(array.LowerBound() + static_cast<int32_t>(i), element));
      const std::string itemId = kv::dtm::VariantText(element);
      ItemInfo info;
      Check(Model().GetItemInfo(moduleId, "", itemId, &info.label, &info.conditionalLabel, &info.iconId,
                                &info.displayId, &info.type));
      // A parent handle of -1 marks a root entry; RelabelAll looks for a parent only from 0
      // upwards.
      CGuiTreeItem record(itemId, -1);
      record.iconId = info.iconId;
      record.displayNav = CGuiDisplayNav(info.displayId);
      record.rowIndex = static_cast<int32_t>(i);
      record.SetType(info.type);
      int32_t handle = -1;
      Check(Navigation().AddRootMenu(moduleNumber, itemId, info.label, record.iconId, record.type, &handle));
      if (handle < 0) continue;  // no tree item for this row: nothing to keep
      record.conditionalLabel = info.conditionalLabel != 0;
      kv::IgnoreFailed(SetConditionalLabels(itemId, moduleNumber, handle), "SetConditionalLabels");
      // Must come before LoadMenuItems, which looks the parent up by handle and returns S_FALSE
      // without loading when it is not there.
      AddItem(moduleNumber, handle, record);
      if (firstRootModule_ < 0 && firstRootItem_ < 0) {
        firstRootModule_ = moduleNumber;
        firstRootItem_ = handle;
      }
      result = LoadMenuItems(moduleNumber, handle, manager);
    } catch (...) {
      kv::IgnoreFailure();
      result = E_FAIL;
    }
  }
  // Expanding comes last, when the root entries and their children are in the control.
  if (!FAILED(result)) Check(Navigation().ExpandRoot(moduleNumber));
  return result;
}

// Adds the rows below one parent and calls itself for submenus, so a branch is complete before the
// next sibling is added. An unknown module or parent gives S_FALSE and adds nothing.
HRESULT CGuiPresentationModel::LoadMenuItems(int32_t moduleNumber, int32_t parentHandle, ISDKManager* manager) {
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return S_FALSE;
  auto parent = module->second.items.find(parentHandle);
  if (parent == module->second.items.end()) return S_FALSE;
  // The ids are copied because AddItem and the nested calls insert into the same item map. Nothing
  // below uses the two iterators again, and the parent is looked up afresh at the end.
  const std::string moduleId = module->second.moduleId;
  const std::string parentId = parent->second.itemId;
  Variant items;
  const HRESULT got = Model().GetMenuItems(moduleId, parentId, &items);
  if (FAILED(got)) return E_FAIL;
  if (got != S_OK || items.Type() != (VT_ARRAY | VT_VARIANT)) return got;

  HRESULT result = S_OK;
  try {
    std::vector<CGuiNumberedChild> children;
    const int32_t rows = kv::dtm::TableRows(items);
    for (int32_t i = 0; i < rows; ++i) {
      ItemInfo info;
      std::string itemId;
      int32_t handle = -1;  // a row that gets no tree item keeps -1
      Variant cell;
      if (kv::dtm::TableCell(items, i, 0, &cell)) {
        itemId = kv::dtm::VariantText(cell);
        kv::IgnoreFailed(Model().GetItemInfo(moduleId, parentId, itemId, &info.label, &info.conditionalLabel,
                                             &info.iconId, &info.displayId, &info.type),
                         "GetItemInfo");
      }
      // Column 0 carries the item id and column 1 the display id, which replaces the one from
      // GetItemInfo. A row without column 1 gets no tree entry.
      if (kv::dtm::TableCell(items, i, 1, &cell)) {
        info.displayId = kv::dtm::VariantText(cell);
        CGuiTreeItem record(itemId, parentHandle);
        record.iconId = info.iconId;
        record.displayNav = CGuiDisplayNav(info.displayId);
        record.rowIndex = i;
        record.SetType(info.type);
        std::string displayLabel, validityId;
        DisplayType displayType = DISPLAY_CUSTOM;
        // The validity id and the conditional attribute are extras: if either call fails, the
        // record keeps its default and is still inserted.
        if (SUCCEEDED(Model().GetDisplayInfo(moduleId, info.displayId, &displayLabel, &displayType, &validityId)))
          record.displayValidityId = validityId;
        VarType varType = TYPE_UNKNOWN;
        int32_t sizeInBits = 0, conditionalAttribute = 0;
        std::string storage, handling;
        if (SUCCEEDED(Model().GetParameterDatatype(itemId, PAR_VARIABLE, &varType, &sizeInBits, &conditionalAttribute,
                                                   &storage, &handling)))
          record.conditionalAttribute = conditionalAttribute;
        const HRESULT inserted = Navigation().InsertTreeItem(moduleNumber, parentHandle, itemId, info.label,
                                                             record.iconId, record.type, &handle);
        // The row is left without a record and loading goes on with the next one.
        if (FAILED(inserted)) {
          result = E_FAIL;
          handle = -1;
        } else if (handle >= 0) {
          record.conditionalLabel = info.conditionalLabel != 0;
          Check(SetConditionalLabels(itemId, moduleNumber, handle));
          AddItem(moduleNumber, handle, record);
          if (record.type == ITEM_VARIABLE) {
            // Dashes stand in the value and unit columns until a later update writes over them.
            Check(Navigation().UpdateVariable(moduleNumber, handle, "-----"));
            Check(Navigation().UpdateVariableUnit(moduleNumber, handle, "---"));
          }
          if (record.type == ITEM_MENU) result = LoadMenuItems(moduleNumber, handle, manager);
        }
      }
      // Added for each row, even one without a tree entry, so that the position in the list equals
      // the row index. If row 1 of three is not inserted, its place holds handle -1 and row 2 is
      // still found at index 2.
      children.push_back(CGuiNumberedChild::Make(itemId, moduleNumber, handle));
    }
    bool numbered = false;
    for (const CGuiNumberedChild& c : children) numbered = numbered || c.numbered;
    // The list is kept only when at least one row is numbered; RelabelAll takes its absence to
    // mean ordinary items.
    if (numbered) {
      CGuiTreeItem* owner = nullptr;
      if (GetItem(moduleNumber, parentHandle, &owner) == S_OK) owner->numberedChildren = std::move(children);
    }
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
  return result;
}

// Keeps the record and both lookup indexes in step. When ids repeat, the item index points to the
// latest entry, whereas emplace does not overwrite an earlier entry for the same display id.
void CGuiPresentationModel::AddItem(int32_t moduleNumber, int32_t itemHandle, const CGuiTreeItem& record) {
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return;
  CGuiModuleInfo& m = module->second;
  m.items.insert_or_assign(itemHandle, record);
  m.itemIdIndex[record.itemId] = itemHandle;
  m.displayIdIndex.emplace(record.displayNav.displayId, itemHandle);
}

// Gives a pointer into the stored map, valid until the record is removed, for instance by
// ReleaseItems with access mode 0. On E_POINTER the caller's pointer is left untouched.
HRESULT CGuiPresentationModel::GetItem(int32_t moduleNumber, int32_t itemHandle, CGuiTreeItem** record) {
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return E_POINTER;
  auto item = module->second.items.find(itemHandle);
  if (item == module->second.items.end()) return E_POINTER;
  *record = &item->second;
  return S_OK;
}

// Gives the caller a record of its own, which outlasts removal of the stored one; changes to it do
// not reach the tree.
HRESULT CGuiPresentationModel::GetItemCopy(int32_t moduleNumber, int32_t itemHandle, CGuiTreeItem* record) {
  CGuiTreeItem* stored = nullptr;
  const HRESULT hr = GetItem(moduleNumber, itemHandle, &stored);
  if (hr == S_OK) *record = *stored;
  return hr;
}

// An unknown module gives S_FALSE, which is a success code, so compare with S_OK instead of using
// SUCCEEDED.
HRESULT CGuiPresentationModel::GetModuleId(int32_t moduleNumber, std::string* moduleId) {
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return S_FALSE;
  *moduleId = module->second.moduleId;
  return S_OK;
}

HRESULT CGuiPresentationModel::GetActiveItem(CGuiTreeItem* record) {
  return GetItemCopy(activeModule_, activeItem_, record);
}

// Answers -1 for an unknown module as well as for a display without an entry.
int32_t CGuiPresentationModel::FindItemByDisplay(int32_t moduleNumber, int32_t /*unused*/,
                                                 const std::string& displayId) {
  auto module = modules_.find(moduleNumber);
  if (module == modules_.end()) return -1;
  auto found = module->second.displayIdIndex.find(displayId);
  return found == module->second.displayIdIndex.end() ? -1 : found->second;
}

// Stores the pair without checking that it exists; an unknown pair shows up as E_POINTER in
// GetActiveItem. The return value is S_FALSE on each call, and the optional result receives 1.
HRESULT CGuiPresentationModel::SetActiveItem(int32_t moduleNumber, int32_t itemHandle, int32_t* result) {
  activeModule_ = moduleNumber;
  activeItem_ = itemHandle;
  if (result) *result = 1;
  return S_FALSE;
}

HRESULT CGuiPresentationModel::OnLanguageIDChange(const std::string& language, IProgressSink* progress) {
  if (!model_) return E_FAIL;
  // The model switches first because the help paths and labels read afterwards come from it. An
  // error while relabelling is swallowed, so the result tells only how the model's own switch
  // went.
  const HRESULT hr = model_->OnLanguageIDChange(language, progress);
  if (FAILED(hr)) return E_FAIL;
  UpdateHelpPaths();
  try {
    RelabelAll(language);
  } catch (...) {
    kv::IgnoreFailure();
  }
  return hr;
}

// Handles and records stay the same and only texts are renewed. A failure raised by Check ends the
// whole pass, leaving later entries with their old texts.
void CGuiPresentationModel::RelabelAll(const std::string& language) {
  for (auto& [number, module] : modules_) {
    std::string name, unused1, unused2, unused3;
    kv::IgnoreFailed(Model().GetModuleInfo(module.moduleId, &name, &unused1, &unused2, &unused3), "GetModuleInfo");
    Check(Navigation().OnLanguageIDChangeModuleItem(number, name, language));
    for (auto& [handle, item] : module.items) {
      ItemInfo info;
      const CGuiTreeItem* parent = nullptr;
      if (item.parentHandle >= 0) {
        auto p = module.items.find(item.parentHandle);
        if (p != module.items.end()) parent = &p->second;
      }
      // A numbered child takes its label from GetParameterInfo, other entries from GetItemInfo.
      // The bounds test is needed because root entries also have a row index but no parent list to
      // use it on.
      const CGuiNumberedChild* row = nullptr;
      if (parent && parent->numberedChildren && item.rowIndex >= 0 &&
          item.rowIndex < static_cast<int32_t>(parent->numberedChildren->size()) &&
          (*parent->numberedChildren)[static_cast<std::size_t>(item.rowIndex)].numbered)
        row = &(*parent->numberedChildren)[static_cast<std::size_t>(item.rowIndex)];
      HRESULT hr;
      if (row) {
        std::string value, tip, topic, reference;
        hr = Model().GetParameterInfo(row->itemId, "", "", PAR_VARIABLE, &value, &info.label, &info.conditionalLabel,
                                      &tip, &topic, &reference);
      } else {
        hr = Model().GetItemInfo(module.moduleId, parent ? parent->itemId : "", item.itemId, &info.label,
                                 &info.conditionalLabel, &info.iconId, &info.displayId, &info.type);
      }
      if (!FAILED(hr)) {
        // Conditional labels are set again only if the item had them at load and the new
        // information still asks for them.
        if (info.conditionalLabel != 0 && item.conditionalLabel)
          Check(SetConditionalLabels(item.itemId, number, handle));
        Check(Navigation().OnLanguageIDChangeTreeItem(number, handle, info.label));
      }
      if (item.value.callback)
        kv::IgnoreFailed(item.value.callback->SetEntry(item.itemId, item.type, number, handle, model_.Get()),
                         "SetEntry");
      // The argument is the access mode, as in ResumeItems: observers are suspended for mode 1,
      // then resumed for mode 0 and mode 1 in turn.
      item.SuspendObservers(1);
      item.ResumeObservers(0);
      item.ResumeObservers(1);
    }
  }
}

// For another help type the path is left untouched and the anchor type becomes 1, so callers
// should initialize the path.
void CGuiPresentationModel::GetHelpFile(int32_t helpType, std::string* path, int32_t* anchorType) const {
  if (helpType == kHELPDTM) {
    *path = dtmHelpPath_;
    *anchorType = dtmHelpAnchor_;
  } else if (helpType == kHELPUI) {
    *path = uiHelpPath_;
    *anchorType = uiHelpAnchor_;
  } else {
    *anchorType = 1;
  }
}

// Writes only when the init string holds an entry, so the caller can put a default in the argument
// first. Without a model it returns quietly instead of raising.
void CGuiPresentationModel::GetHelpApplication(int32_t helpType, std::string* application) {
  if ((helpType != kHELPDTM && helpType != kHELPUI) || !model_) return;
  std::string value;
  if (model_->ParseInitString(helpType == kHELPDTM ? "HelpDtmApplication" : "HelpUiApplication", &value) == S_OK)
    *application = value;
}

// Having no model or no label data counts as success. A refusal by the control leaves as an
// exception, not as a return value.
HRESULT CGuiPresentationModel::SetConditionalLabels(const std::string& itemId, int32_t moduleNumber,
                                                    int32_t itemHandle) {
  if (!model_) return S_OK;
  Variant labels;
  if (model_->GetConditionalLabelData(itemId, &labels) == S_OK)
    Check(Navigation().SetConditionalLabels(moduleNumber, itemHandle, labels));
  return S_OK;
}

// Observers are released before the records are destroyed. Mode 0 is the full teardown, which also
// drops the control but keeps the description model; other modes keep the records for ResumeItems.
void CGuiPresentationModel::ReleaseItems(int32_t accessMode) {
  for (auto& [number, module] : modules_)
    for (auto& [handle, item] : module.items) item.ReleaseObservers(accessMode);
  if (accessMode != 0) return;
  modules_.clear();
  navigation_.Reset();
}

void CGuiPresentationModel::ResumeItems(int32_t accessMode) {
  for (auto& [number, module] : modules_)
    for (auto& [handle, item] : module.items) item.ResumeObservers(accessMode);
}

// Visits only module entries and passes the stored record itself. A visitor must not add or remove
// modules or items, as both maps are being walked.
void CGuiPresentationModel::VisitModuleItems(int32_t /*accessMode*/, TreeItemVisitor& visitor, int64_t a, int64_t b) {
  for (auto& [number, module] : modules_)
    for (auto& [handle, item] : module.items)
      if (item.type == ITEM_MODULE) visitor.VisitTreeItem(item, a, b);
}

}  // namespace kv::gframe
