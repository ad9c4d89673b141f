/*
 * Answers the user interface's questions about a parsed description, copying records out of a
 * CDDParserXML store as texts, numbers and Variant arrays. Initialize builds and fills the store,
 * and the query methods then look up a record, write the requested outputs through Put and return
 * S_OK, or S_FALSE when there is nothing to give. Exceptions are caught inside the methods that
 * use the store and also become S_FALSE. Apart from the store, calls share the description folder,
 * a cached help file check and the SDK initialization string; GetSDKInitHelp depends on the result
 * GetHelpFilePath left behind.
 */
#include "guixml/GuiXmlModel.h"

#include <fstream>

#include "guixml/DescriptionParser.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::guixml {

// Returns the value of key in a text of key=value entries separated by bars, where a doubled bar
// stands for a literal one. For "A=1|B=x||y" and key "B" the wrapped text is "|A=1|B=x||y|", the
// match "|B=" starts at 4, the value runs from 7 to the lone bar at 11, and the result is "x|y". A
// missing key and an empty value both give an empty string.
std::string InitStringValue(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return {};
  // The added bars let the first and last entries match the same pattern as the others. Since the
  // pattern starts with a bar, key "B" cannot match inside "AB=".
  const std::string w = "|" + std::string(text) + "|";
  const std::string p = "|" + std::string(key) + "=";
  const auto at = w.find(p);
  if (at == std::string::npos) return {};
  const std::size_t start = at + p.size();
  std::size_t end = w.size();
  for (std::size_t i = start; i < w.size();) {
    const auto bar = w.find('|', i);
    if (bar == std::string::npos) break;
    // Two bars in a row belong to the value, so the scan jumps over both; the first lone bar ends
    // the entry.
    if (bar + 1 < w.size() && w[bar + 1] == '|') {
      i = bar + 2;
      continue;
    }
    end = bar;
    break;
  }
  std::string value;
  for (std::size_t i = start; i < end; ++i) {
    value += w[i];
    // The first bar of a pair has just been copied, so the second is skipped.
    if (w[i] == '|' && i + 1 < end && w[i + 1] == '|') ++i;
  }
  return value;
}

namespace {

// Builds a one-dimensional array with one cell for each element, in order. An empty vector gives
// an array of no elements. A cell that cannot be stored is passed over and the rest are still
// written.
Variant List(const std::vector<Variant>& cells) {
  SafeArray a(VT_VARIANT, static_cast<uint32_t>(cells.size()));
  for (std::size_t i = 0; i < cells.size(); ++i)
    kv::IgnoreFailed(a.PutElement(static_cast<int32_t>(i), cells[i]), "PutElement");
  return Variant(std::move(a));
}

// Rows of cells, all of one width, as a table.
Variant Table(const std::vector<std::vector<Variant>>& rows, uint32_t columns) {
  // Rows are the first dimension and columns the second, both counted from 0. A row must not be
  // wider than columns, because the inner loop runs over the row's own length.
  SafeArray a(VT_VARIANT, SafeArray::Bound{static_cast<uint32_t>(rows.size()), 0}, SafeArray::Bound{columns, 0});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      kv::IgnoreFailed(a.PutElement(static_cast<int32_t>(r), static_cast<int32_t>(c), rows[r][c]), "PutElement");
  return Variant(std::move(a));
}

// A help file the description names is looked at only inside the description's folder.
bool InsideFolder(const std::string& name) {
  // Works on the text alone, before the disk is touched. A leading separator or any ".." part is
  // refused, so "docs/../a.pdf" fails although it would resolve to a file in the folder, while
  // "docs/..a.pdf" passes because "..a.pdf" is an ordinary name.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = name.find_first_of("/\\", start);
    const std::string_view part(name.data() + start, (end == std::string::npos ? name.size() : end) - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Opening the file is the test, so one that exists but cannot be opened counts as missing.
bool Readable(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return f.good();
}

// A null out means that the caller does not want this value. Both arguments must deduce the same
// T, which is why callers pass std::string() and not a literal.
template <class T>
void Put(T* out, T value) {
  if (out) *out = std::move(value);
}

}  // namespace

// An empty store exists from the start, so a query made before Initialize finds nothing instead of
// following a null pointer.
GuiXmlModel::GuiXmlModel() : store_(std::make_unique<CDDParserXML>()) {}
// Defined here, where CDDParserXML is a complete type, as deleting the store through its smart
// pointer requires.
GuiXmlModel::~GuiXmlModel() = default;

// S_FALSE is a success code in COM, so for this and the other methods a caller has to compare with
// S_OK; SUCCEEDED does not tell the two apart.
HRESULT GuiXmlModel::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IidOf<IGuiXmlModel>() ? S_OK : S_FALSE; }

// Reads the description and its localized file into a new store. The six negative results of Parse
// all become S_FALSE, and the store then stays in place with whatever had been read.
HRESULT GuiXmlModel::Initialize(const Text& directory, const Text& xmlFile, const Text& localizedFile,
                                const Text& langId, int32_t functionId, IProgressSink* progress) {
  try {
    // The separator follows the style of the directory given: "/opt/dd" becomes "/opt/dd/" and
    // "C:\dd" becomes "C:\dd\". File names are later appended to directory_ directly, so it has to
    // end in one.
    const char separator = directory.find('/') != std::string::npos ? '/' : '\\';
    directory_ = directory;
    if (directory_.empty() || directory_.back() != separator) directory_ += separator;
    xmlFile_ = xmlFile;
    store_ = std::make_unique<CDDParserXML>();  // a second Initialize reads into a fresh store
    return store_->Parse(directory_ + xmlFile, directory_ + localizedFile, langId, functionId, progress) == 0 ? S_OK
                                                                                                              : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;
  }
}

HRESULT GuiXmlModel::GetLanguage(Text* langId) {
  try {
    Put(langId, store_->GetLanguage());
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Changes the language code only; no texts are read again. OnLanguageIDChange is the call that
// also loads the localized file, and it returns early if the code is already the current one.
HRESULT GuiXmlModel::SetLanguage(const Text& langId) {
  try {
    store_->SetLanguage(langId);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetSupportedLanguages(Variant* languages) {
  try {
    std::map<std::string, std::string> map;
    if (store_->GetSupportedLanguages(map) != 0 || !languages) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    // Each row is code and local name. The map sorts them by code, so the order of the description
    // is not kept.
    for (const auto& [code, name] : map) rows.push_back({Variant(code), Variant(name)});
    *languages = Table(rows, 2);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Gives the help file the description names if it can be read, otherwise a default PDF. S_OK says
// that the description names a file, not that the file exists: if it is missing and no default is
// found either, the result is S_OK with an empty path. The call also sets helpFileExists_, which
// GetSDKInitHelp reads.
HRESULT GuiXmlModel::GetHelpFilePath(int32_t helpFileType, Text* path, AnchorType* anchor) {
  try {
    std::string name;
    AnchorType type = kEQTOID;
    store_->GetHelpFilePath(helpFileType, name, type);
    if (helpFileType != kHELPDTM && helpFileType != kHELPUI) name.clear();
    const std::string candidate = name.empty() ? std::string() : directory_ + name;
    // The disk result is kept for one pair of path and language. The language belongs to the key
    // because the default file's name contains it. A file added later is not noticed until either
    // of them changes.
    if (candidate != helpCachePath_ || store_->GetLanguage() != helpCacheLanguage_) {
      helpCachePath_ = candidate;
      helpCacheLanguage_ = store_->GetLanguage();
      helpCacheValid_ = false;
    }
    if (!helpCacheValid_) {
      // The order matters: the name is checked before Readable opens anything, so a name that
      // leads out of the folder is treated like a missing file.
      helpFileExists_ = !candidate.empty() && InsideFolder(name) && Readable(candidate);
      defaultHelpPath_.clear();
      if (!helpFileExists_) {
        const std::string folder = DefaultHelpFolder();
        // The file for the current language is tried before the English one; for "de" that is
        // default_device_help_de.pdf, then default_device_help_en.pdf. An empty folder disables
        // both.
        for (const std::string& file : {folder + "default_device_help_" + store_->GetLanguage() + ".pdf",
                                        folder + "default_device_help_en.pdf"}) {
          if (!folder.empty() && Readable(file)) {
            defaultHelpPath_ = file;
            break;
          }
        }
      }
      helpCacheValid_ = true;
    }
    Put(path, helpFileExists_ ? candidate : defaultHelpPath_);
    // The anchor type describes the file the description names, so a default file is reported with
    // kNO.
    Put(anchor, helpFileExists_ ? type : kNO);
    return name.empty() ? S_FALSE : S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetTabModules(int32_t isTab, Variant* moduleIds) {
  try {
    std::vector<std::vector<Variant>> rows;
    for (const auto& m : store_->Modules())
      if ((m->integration == kTAB) == (isTab != 0))
        rows.push_back({Variant(m->Id()), Variant(int32_t{m->integration})});
    if (rows.empty() || !moduleIds) return S_FALSE;
    *moduleIds = Table(rows, 2);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// An unknown module leaves iconPath untouched, while a known module without an icon sets it to an
// empty OptText; both return S_FALSE.
HRESULT GuiXmlModel::GetModuleIcon(const Text& moduleId, OptText* iconPath) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m) return S_FALSE;
    Put(iconPath, OptText());
    if (m->icon.empty()) return S_FALSE;
    Put(iconPath, OptText(Prefixed(m->icon)));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetModuleRootMenus(const Text& moduleId, Variant* rootMenus) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m || m->rootMenu.entries.empty() || !rootMenus) return S_FALSE;
    std::vector<Variant> refs;
    // Only the references are given; an entry's display reference is available through
    // GetMenuItems for ordinary menus.
    for (const NavigationEntry& e : m->rootMenu.entries) refs.emplace_back(e.reference);
    *rootMenus = List(refs);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetModuleTreeIconList(const Text& moduleId, Text* iconList) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m || m->treeImageList.empty()) return S_FALSE;
    Put(iconList, Prefixed(m->treeImageList));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// S_OK means that the module exists; single texts may still be empty. The help file text is always
// written as empty.
HRESULT GuiXmlModel::GetModuleInfo(const Text& moduleId, Text* name, Text* icon, Text* treeIcons, Text* helpFile) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m) return S_FALSE;
    Put(name, m->Label());
    Put(icon, Prefixed(m->icon));
    Put(treeIcons, Prefixed(m->treeImageList));
    Put(helpFile, std::string());
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetExternModulePath(const Text& moduleId, Text* path) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m || m->externalModule.empty()) return S_FALSE;
    Put(path, Prefixed(m->externalModule));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetMenuItems(const Text& moduleId, const Text& menuId, Variant* items) {
  try {
    const Module* m = store_->FindModule(moduleId);
    // A missing module and a missing menu both end as -1. Testing the sign first protects the
    // access through m and the cast to an unsigned index below.
    const int32_t index = m ? m->FindMenuIndex(menuId) : -1;
    if (index < 0 || !items) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    for (const NavigationEntry& e : m->menus[static_cast<std::size_t>(index)]->entries)
      rows.push_back({Variant(e.reference), Variant(e.displayReference)});
    if (rows.empty()) return S_FALSE;
    *items = Table(rows, 2);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Clears imagePath before any lookup and never fills it. The item table has 15 columns that
// callers read by position, so a change to the row must also change the count passed to Table and
// everything that reads it.
HRESULT GuiXmlModel::GetDisplayItems(const Text& moduleId, const Text& displayId, Text* imagePath, Variant* items,
                                     int32_t* rwroCond) {
  try {
    Put(imagePath, std::string());
    const Module* m = store_->FindModule(moduleId);
    const Display* d = m ? m->FindDisplay(displayId) : nullptr;
    if (!d) return S_FALSE;
    // Written before the test for items, so a display without items still reports its marker
    // although the call returns S_FALSE.
    Put(rwroCond, d->rwroMarker ? 1 : 0);
    if (d->items.empty() || !items) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    for (const DisplayItem& i : d->items) {
      // From 0 the columns are reference, label reference, legend, display condition, format,
      // alignment, kind, control style, font name, the two colours, height, weight, italic and
      // underline. The braces turn enumeration values into plain integers and would reject a
      // narrowing conversion.
      rows.push_back({Variant(i.reference), Variant(i.labelReference), Variant(i.legend),
                      Variant(int32_t{i.displayCondition}), Variant(i.format), Variant(i.alignment),
                      Variant(int32_t{i.kind}), Variant(int32_t{i.controlStyle}), Variant(i.fontName),
                      Variant(i.normalColour), Variant(i.visitedColour), Variant(i.height), Variant(i.weight),
                      Variant(i.italic), Variant(i.underline)});
    }
    *items = Table(rows, 15);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetDisplayInfo(const Text& moduleId, const Text& displayId, Text* label, DisplayType* type,
                                    Text* validId) {
  try {
    const Module* m = store_->FindModule(moduleId);
    const Display* d = m ? m->FindDisplay(displayId) : nullptr;
    if (!d) return S_FALSE;
    Put(label, d->Label());
    Put(type, d->displayType);
    Put(validId, d->validityId);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Targets the display does not define are written as empty texts and the result is still S_OK, so
// a caller tests each one.
HRESULT GuiXmlModel::GetDisplayButtonNav(const Text& moduleId, const Text& displayId, Text* first, Text* prev,
                                         Text* next, Text* last, Text* home) {
  try {
    const Module* m = store_->FindModule(moduleId);
    const Display* d = m ? m->FindDisplay(displayId) : nullptr;
    if (!d) return S_FALSE;
    Put(first, d->first);
    Put(prev, d->previous);
    Put(next, d->next);
    Put(last, d->last);
    Put(home, d->home);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetItemInfo(const Text& moduleId, const Text& parentMenuId, const Text& itemId, Text* label,
                                 int32_t* isConditionalLabel, int32_t* iconId, Text* displayId, ItemType* type) {
  try {
    Module::ItemInfo info;
    int32_t conditional = 0;
    const int result = store_->GetItemInfo(moduleId, parentMenuId, itemId, info, conditional);
    // The type is written before the result is checked, so a caller also receives the type found
    // for an item whose label could not be resolved.
    Put(type, static_cast<ItemType>(info.type));
    if (result != 0) return S_FALSE;
    Put(label, info.label);
    Put(isConditionalLabel, conditional);
    // The icon is held as text; an empty one selects ICON_DEFAULT, since there is no number to
    // read.
    Put(iconId, info.icon.empty() ? int32_t{ICON_DEFAULT} : DecimalValue(info.icon));
    Put(displayId, info.displayId);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// S_FALSE covers a description without any logos. If there are logos but none of this type, the
// call returns S_OK with a list of no elements.
HRESULT GuiXmlModel::GetLogo(LogoType type, Variant* logos) {
  try {
    if (store_->Logos().empty() || !logos) return S_FALSE;
    std::vector<Variant> refs;
    for (const LogoEntry& l : store_->Logos())
      if (l.type == type) refs.emplace_back(Prefixed(l.reference));
    *logos = List(refs);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetMetaVarRef(Variant* refs) {
  try {
    std::vector<std::string> ids;
    if (store_->GetMetaVarRef(ids) != 0 || !refs) return S_FALSE;
    *refs = List(std::vector<Variant>(ids.begin(), ids.end()));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetParameterType(const Text& parameterId, ParType parType, VarType* varType,
                                      HandlingType* handling) {
  try {
    // The caller's values are read as well as written: they seed the query, so fields the store
    // does not set come back unchanged. Both are written back on S_FALSE too, which is how a
    // method's handling reaches the caller.
    VarType t = varType ? *varType : TYPE_UNKNOWN;
    HandlingType h = handling ? *handling : kREADWRITE;
    const int result = store_->GetParameterType(parameterId, parType, t, h);
    Put(varType, t);
    Put(handling, h);
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// The outputs are written whatever the result, so an unknown parameter blanks them. The store's
// result 1, a label reference that was not found, also becomes S_FALSE, but the variable's own
// texts are then in the outputs.
HRESULT GuiXmlModel::GetParameterInfo(const Text& parameterId, const Text& labelRef, const Text& legend,
                                      ParType parType, Text* value, Text* label, int32_t* isConditionalLabel,
                                      Text* toolTip, Text* helpTopic, Text* helpRef) {
  try {
    CDDParserXML::ParameterInfo info;
    const int result = store_->GetParameterInfo(parameterId, labelRef, parType, info);
    Put(value, info.value);
    // The legend goes in front of the label, so "P1" and "Pressure" give "P1 Pressure". With a
    // conditional label the text is blank and only the legend and a space remain.
    Put(label, legend.empty() ? info.label : legend + " " + info.label);
    Put(isConditionalLabel, info.conditionalLabel);
    Put(toolTip, info.toolTip);
    Put(helpTopic, info.helpTopic);
    Put(helpRef, info.helpReference);
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetParameterDatatype(const Text& parameterId, ParType parType, VarType* varType,
                                          int32_t* sizeInBit, int32_t* conditionalAttribute, Text* storage,
                                          Text* handling) {
  try {
    // Unlike GetParameterType, this ignores what the caller's variables held. An unknown parameter
    // yields TYPE_UNKNOWN, zeros, an empty storage text and READONLY.
    VarType t = TYPE_UNKNOWN;
    int32_t size = 0, conditional = 0;
    std::string store, handle;
    const int result = store_->GetParameterDatatype(parameterId, parType, t, size, conditional, store, handle);
    Put(varType, t);
    Put(sizeInBit, size);
    Put(conditionalAttribute, conditional);
    Put(storage, store);
    Put(handling, handle);
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetParameterFormat(const Text& parameterId, ParType parType, Text* format, Text* alignment,
                                        DisplayCondition* displayCondition, Text* style, int32_t* isConditionalFormat) {
  try {
    std::string f, a, s;
    // These defaults are also what the caller receives for an unknown parameter, together with
    // S_FALSE.
    DisplayCondition c = kDISPLAYALWAYS;
    int32_t conditional = 0;
    const int result = store_->GetParameterFormat(parameterId, parType, f, a, c, s, conditional);
    Put(format, f);
    Put(alignment, a);
    Put(displayCondition, c);
    Put(style, s);
    Put(isConditionalFormat, conditional);
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// The parameter kind is not used; the id alone finds the variable.
HRESULT GuiXmlModel::GetParameterEnumItems(const Text& parameterId, ParType, Variant* enumItems) {
  try {
    std::vector<const EnumerationItem*> items;
    // The store reports success for a variable without items, so the empty case needs its own test
    // here.
    if (store_->GetParameterEnumItems(parameterId, items) != 0 || items.empty() || !enumItems) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    for (const EnumerationItem* i : items)
      rows.push_back({Variant(i->Label()), Variant(i->numericValue), Variant(i->Legend()), Variant(i->itemText)});
    *enumItems = Table(rows, 4);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Gives the parameter side of a header entry; GetHeaderCtrlInfo gives the control side of the same
// entry. The label reference is always written as empty.
HRESULT GuiXmlModel::GetHeaderVarRef(Mode mode, const Text& mapping, Text* parId, ParType* origin, Text* labelRef,
                                     Text* statusId, HeaderVarType* varType) {
  try {
    const HeaderEntry* h = nullptr;
    if (store_->GetHeaderVarRef(mode, mapping, h) != 0) return S_FALSE;
    Put(parId, h->reference);
    Put(origin, static_cast<ParType>(h->origin));
    Put(labelRef, std::string());
    Put(statusId, h->statusId);
    Put(varType, h->varType);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetParameterRef(const Text& parameterId, ParType parType, Text* ref) {
  try {
    std::string image;
    // Size 0 asks for the first of the image's three paths. The store refuses any kind but
    // PAR_IMAGE, and the reference is then cleared.
    const int result = store_->GetParameterRef(parameterId, parType, 0, image);
    Put(ref, result == 0 ? Prefixed(image) : std::string());
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

namespace {
// Makes rows of six cells when full is set and of four otherwise. The two callers pass 6 and 4 to
// Table, and these numbers have to stay in step with the cells added here.
std::vector<std::vector<Variant>> MenuBarRows(const std::vector<std::unique_ptr<MenuBarItem>>& items, bool full) {
  std::vector<std::vector<Variant>> rows;
  for (const auto& i : items) {
    std::vector<Variant> row{Variant(i->Label()), Variant(int32_t{i->menuType}), Variant(int32_t{i->actionType}),
                             Variant(i->actionText)};
    if (full) {
      row.emplace_back(i->menuId);
      row.emplace_back(i->variableId);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
}  // namespace

HRESULT GuiXmlModel::GetMenubarItems(Variant* items) {
  try {
    if (store_->MenuBar().empty() || !items) return S_FALSE;
    *items = Table(MenuBarRows(store_->MenuBar(), true), 6);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetExternModule(const Text& moduleId, Text* externModule, Text* label, Text* init) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m) return S_FALSE;
    bool any = false;
    // An empty value leaves the caller's text as it was. A value that is present counts towards
    // S_OK even if its output pointer is null, so the result describes the module and not what was
    // written.
    const auto write = [&](Text* out, const std::string& value) {
      if (value.empty()) return;
      Put(out, value);
      any = true;
    };
    write(externModule, m->externalModule);
    write(label, m->Label());
    write(init, m->initString);
    return any ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetModulebarItems(const Text& moduleId, Variant* items) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m || m->menuBar.empty() || !items) return S_FALSE;
    *items = Table(MenuBarRows(m->menuBar, false), 4);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetToolbarItems(Variant* items) {
  try {
    if (store_->ToolBar().empty() || !items) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    for (const auto& i : store_->ToolBar()) {
      // The first cell is always an empty text and the id comes last; readers of the table rely on
      // these six positions.
      rows.push_back({Variant(std::string()), Variant(int32_t{i->itemType}), Variant(int32_t{i->actionType}),
                      Variant(i->actionText), Variant(i->bitmapIndex), Variant(i->Id())});
    }
    *items = Table(rows, 6);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetToolbarIconsList(Text* path) {
  try {
    if (store_->ToolBarImageList().empty()) {
      // The path is cleared here, whereas GetModuleTreeIconList leaves its output alone when there
      // is no list.
      Put(path, std::string());
      return S_FALSE;
    }
    Put(path, Prefixed(store_->ToolBarImageList()));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::OnLanguageIDChange(const Text& langId, IProgressSink* progress) {
  try {
    if (langId == store_->GetLanguage()) return S_OK;
    // The language has to be set before the read, because ParseLocFile loads the texts for the
    // store's current language.
    store_->SetLanguage(langId);
    if (store_->ParseLocFile(progress) == 0) return S_OK;
    NotifyUser(directory_ + xmlFile_, "Open failed!");
    return S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Supplies the choices behind a label that GetParameterInfo or GetItemInfo reported as conditional
// and left blank. Each row is condition, label and tool tip, in stored order. The id may be that
// of any labelled record in the index, including a label reference.
HRESULT GuiXmlModel::GetConditionalLabelData(const Text& parameterId, Variant* labels) {
  try {
    const LabelledItem* r = store_->FindIndexed(parameterId);
    if (!r || !r->HasConditional() || r->ConditionalLabels().empty() || !labels) return S_FALSE;
    std::vector<std::vector<Variant>> rows;
    for (const ConditionalLabel& c : r->ConditionalLabels())
      rows.push_back({Variant(c.condition), Variant(c.label), Variant(c.toolTip)});
    *labels = Table(rows, 3);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetModuleFeature(const Text& moduleId, const Text& featureName, OptText* value) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m) return S_FALSE;
    const auto it = m->features.find(featureName);
    if (it == m->features.end()) return S_FALSE;
    // A feature that is present but empty clears the output, while an unknown feature leaves it
    // untouched; both return S_FALSE.
    if (it->second.empty()) {
      Put(value, OptText());
      return S_FALSE;
    }
    Put(value, OptText(it->second));
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetFunctionIdIsOnline(int32_t* online) {
  try {
    if (!online) return S_FALSE;
    *online = store_->FunctionOnline();
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetHeaderRefs(const Text& moduleId, OptText* offline, OptText* online) {
  try {
    const Module* m = store_->FindModule(moduleId);
    if (!m) return S_FALSE;
    // Both outputs are cleared first, so a reference the module lacks does not leave an old value
    // behind when the other one is found.
    Put(offline, OptText());
    Put(online, OptText());
    bool any = false;
    if (!m->offlineHeaderRef.empty()) Put(offline, OptText(m->offlineHeaderRef)), any = true;
    if (!m->onlineHeaderRef.empty()) Put(online, OptText(m->onlineHeaderRef)), any = true;
    return any ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Uses the same lookup as GetHeaderVarRef, so mode and mapping must match one entry exactly; on
// S_FALSE no output is written.
HRESULT GuiXmlModel::GetHeaderCtrlInfo(Mode mode, const Text& mapping, Text* id, Text* progId, Text* init,
                                       int32_t* width, int32_t* height) {
  try {
    const HeaderEntry* h = nullptr;
    if (store_->GetHeaderVarRef(mode, mapping, h) != 0) return S_FALSE;
    Put(id, h->moduleId);
    Put(progId, h->moduleProgId);
    Put(init, h->moduleInitString);
    Put(width, h->width);
    Put(height, h->height);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetGuiLabel(const Text& labelId, Text* labelText) {
  try {
    // The frame's own labels have an index apart from the parameters, so an id used in both does
    // not clash.
    const LabelledItem* l = store_->FindGuiLabel(labelId);
    if (!l) return S_FALSE;
    Put(labelText, l->Label());
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Keeps the whole string for ParseInitString and takes the two help entries out once. A new string
// without these keys empties the values of the previous one.
HRESULT GuiXmlModel::SetSDKInitialization(const Text& sdkInitialization) {
  try {
    sdkInit_ = sdkInitialization;
    helpApplication_ = InitStringValue(sdkInit_, "HelpApplication");
    helpParameter_ = InitStringValue(sdkInit_, "HelpParameter");
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

HRESULT GuiXmlModel::GetSDKInitialization(Text* sdkInitialization) {
  try {
    Put(sdkInitialization, sdkInit_);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Returns the help entries only while the last check in GetHelpFilePath found the file named by
// the description, so that call has to come first. Otherwise both texts are empty, still with
// S_OK.
HRESULT GuiXmlModel::GetSDKInitHelp(Text* helpApplication, Text* helpParameter) {
  try {
    Put(helpApplication, helpFileExists_ ? helpApplication_ : std::string());
    Put(helpParameter, helpFileExists_ ? helpParameter_ : std::string());
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

// Searches the stored string on each call. A missing key and an empty value look the same here:
// S_FALSE, with value left unchanged.
HRESULT GuiXmlModel::ParseInitString(const Text& parameter, Text* value) {
  try {
    const std::string v = InitStringValue(sdkInit_, parameter);
    if (v.empty()) return S_FALSE;
    Put(value, v);
    return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;  // memory exhausted
  }
}

}  // namespace kv::guixml
