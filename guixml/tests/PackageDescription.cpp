/*
 * Builds the two XML texts the GUI reader takes, a description and its localized labels, from the
 * records of the device package and a few tables for the frame around it. PackageModules names the
 * root menus; MenusOf walks down from them, and DeclaredItems collects the variables and methods
 * met on the way. Both public writers use this same walk and the same naming helpers, which keeps
 * references, declarations and labels in step. Package texts can hold several languages in one
 * string, and LanguagePart cuts out the one wanted.
 */
#include "guixml/tests/PackageDescription.h"

#include <map>

#include "devicepackage/runtime/ItemRecords.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "guixml/GuiLabels.h"
#include "guixml/GuiXmlTypes.h"
#include "guixml/testsupport/XmlText.h"

namespace kv::guixml::testing {

using devicepackage::CatalogEntry;
using devicepackage::FindCatalogEntry;
using devicepackage::TextField;
using devicepackage::TextPlace;
using devicepackage::WithTranslations;
using testsupport::Xml;

// Each row gives module ID, function, root menus and icon. The roots must have a menu record and a
// catalog entry, because the writers dereference both unchecked, and a new module ID also needs a
// row in moduleMenus in LanguageTexts.
const std::vector<PackageModule>& PackageModules() {
  static const std::vector<PackageModule> modules = {
      {"Device", 20000, {166}, "module_device.png"},
      {"View", 20000, {171}, "module_view.png"},
      {"Parameter", 20000, {208, 212, 218, 223, 228, 167, 198, 197, 206}, "module_parameter.png"},
      {"OfflineParameter", 20001, {209, 213, 219, 224, 229}, "module_offline.png"},
  };
  return modules;
}

// The y(t) view of the View menu: the generic frame has no trend display.
const std::set<int32_t>& LeftOutItems() {
  // EntriesOf drops these IDs, so they disappear from navigation, display areas and declarations
  // alike.
  static const std::set<int32_t> items = {189};
  return items;
}

// Returns one language's part of a text, or the default part for an empty code. In
// "Language|de|Sprache|fr|Langue" the marks start at 8 and 19, so "de" runs from 12 up to 19 and
// gives "Sprache". A null text gives an empty result.
std::string LanguagePart(const char* text, const std::string& code) {
  if (!text) return {};
  const std::string t(text);
  std::size_t start = 0;
  std::size_t end = std::string::npos;
  // Parts are introduced by "|xx|".
  std::vector<std::pair<std::string, std::size_t>> marks;  // code, start of its text
  // The bound keeps t[i + 3] inside the text. The cast matters because isalpha is undefined for
  // negative values, which the bytes of UTF-8 letters can have as plain char.
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i] == '|' && t[i + 3] == '|' && std::isalpha(static_cast<unsigned char>(t[i + 1])) &&
        std::isalpha(static_cast<unsigned char>(t[i + 2]))) {
      marks.emplace_back(t.substr(i + 1, 2), i);
      // Together with the loop's own increment this steps past the closing bar, so that bar cannot
      // also open the next mark.
      i += 3;
    }
  }
  // The default text ends at the first mark, or is the whole string if there is none.
  if (code.empty()) {
    end = marks.empty() ? t.size() : marks[0].second;
  } else {
    std::size_t k = 0;
    while (k < marks.size() && marks[k].first != code) ++k;
    // A language that is not given yields an empty text, not the default; callers rely on this to
    // decide whether to leave an entry out or fall back.
    if (k == marks.size()) return {};
    // Skips the four characters of the mark itself, "|xx|".
    start = marks[k].second + 4;
    end = k + 1 < marks.size() ? marks[k + 1].second : t.size();
  }
  // Blanks before the next mark are trimmed at the end of the part; leading ones stay.
  std::string part = t.substr(start, end - start);
  while (!part.empty() && part.back() == ' ') part.pop_back();
  return part;
}

// Used for the declaration of a display, the references to it and its label alike, so the three
// agree.
std::string DisplayIdOf(const std::string& menuName) { return "PD_" + menuName; }

namespace {

// Null means the ID has no menu record. MenusOf filters on this, so the IDs it returns can be
// dereferenced without a test.
const devicepackage::MenuRecord* MenuOf(int32_t id) {
  for (const auto& m : devicepackage::MenuRecords())
    if (m.id == id) return &m;
  return nullptr;
}

// A declared variable may have no record in these tables; callers must check for null and then
// write it without record details.
const devicepackage::VariableRecord* VariableOf(int32_t id) {
  for (const auto table : devicepackage::VariableRecordTables())
    for (const auto& v : table)
      if (v.id == id) return &v;
  return nullptr;
}

// An ID without a catalog entry counts as undefined and so matches none of the kinds tested for.
enumDDObjectKind KindOf(int32_t id) {
  const CatalogEntry* e = FindCatalogEntry(id);
  return e ? e->kind : i_ddoKUndefined;
}

// The ID must be in the catalog, since the entry is not checked.
std::string NameOf(int32_t id) { return FindCatalogEntry(id)->name; }

// A menu is a page if it holds a variable or a method directly. The same test decides on writing a
// PARDIS_DEC and on referring to it; if the two differed, a reference would lead nowhere.
bool IsPage(const devicepackage::MenuRecord& m) {
  for (const auto& e : m.entries)
    if (KindOf(e.item) == i_ddoKVariableDef || KindOf(e.item) == i_ddoKMethodDef) return true;
  return false;
}

std::vector<devicepackage::MenuEntry> EntriesOf(const devicepackage::MenuRecord& m) {
  std::vector<devicepackage::MenuEntry> out;
  for (const auto& e : m.entries)
    if (!LeftOutItems().count(e.item)) out.push_back(e);
  return out;
}

// The menus below a module's roots, in the order they are met.
std::vector<int32_t> MenusOf(const PackageModule& module) {
  std::vector<int32_t> order;
  std::set<int32_t> seen;
  // The roots go in reversed so that the first one lies on top of the stack: for 208, 212, ... the
  // walk takes 208 and everything below it before 212.
  std::vector<int32_t> stack(module.roots.rbegin(), module.roots.rend());
  while (!stack.empty()) {
    const int32_t id = stack.back();
    stack.pop_back();
    const auto* m = MenuOf(id);
    // Items without a menu record are skipped. The seen set lists a menu once even if several
    // menus lead to it, and ends the walk if menus refer to each other in a circle.
    if (!m || !seen.insert(id).second) continue;
    order.push_back(id);
    const auto entries = EntriesOf(*m);
    // Pushed in reverse for the same reason as the roots, so submenus come out in their declared
    // order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (KindOf(it->item) == i_ddoKMenuDef) stack.push_back(it->item);
  }
  return order;
}

// The enumerators of a variable as (value, text).
std::vector<std::pair<int32_t, const char*>> EnumeratorsOf(const devicepackage::VariableRecord& v) {
  // Plain enumerators come first, then those of the segments in order. The texts are the records'
  // own pointers with all languages still inside; callers cut out the part they need.
  std::vector<std::pair<int32_t, const char*>> out;
  for (const auto& e : v.enumerators) out.emplace_back(e.value, e.text);
  for (const auto& s : v.segments) {
    switch (s.source) {
      case devicepackage::EnumSource::Entries:
        for (const auto& e : s.entries) out.emplace_back(e.value, e.text);
        break;
      // The list of codes sets the order, and entries supply the texts. Codes 3, 1 with entries 1,
      // 2, 3 give 3 and then 1; a code without an entry is dropped.
      case devicepackage::EnumSource::Codes:
        for (int32_t code : s.codes)
          for (const auto& e : s.entries)
            if (e.value == code) out.emplace_back(e.value, e.text);
        break;
      // The first entry stands for the whole choice; an empty one adds nothing.
      case devicepackage::EnumSource::Choice:
        if (!s.entries.empty()) out.emplace_back(s.entries[0].value, s.entries[0].text);
        break;
      case devicepackage::EnumSource::Numbered: break;  // numbered values carry no text of their own
    }
  }
  return out;
}

// A variable of the frame itself, without a package record. The source is written twice, as
// STORAGE and as SOURCE of the value, and the label uses the "|xx|" form that LanguagePart splits.
struct MetaVariable {
  const char* id;
  const char* source;
  const char* value;
  const char* type;
  const char* label;
};
const MetaVariable kMetas[] = {
    {"DeviceName", "STATIC", "Pressure Meter", "DD_VISIBLE_STR", "Device Name|de|Gerätename|fr|Nom de l'appareil"},
    {"DeviceType", "STATIC", "PROFIBUS PA", "DD_VISIBLE_STR", "Device Type|de|Gerätetyp|fr|Type d'appareil"},
    {"SavedDate", "DYNAMIC", "", "DD_DATE", "Saved Date|de|Speicherdatum|fr|Date d'enregistrement"},
    {"SavedTime", "DYNAMIC", "", "DD_TIME", "Saved Time|de|Speicherzeit|fr|Heure d'enregistrement"},
};

// The languages the frame's language menu offers, each under its own name.
struct FrameLanguage {
  // The code serves both as the language's entry in LANGUAGE_SUPPORT and as the action of its menu
  // item; menuId links that item to its label.
  const char* code;
  const char* menuId;
  const char* name;
};
const FrameLanguage kFrameLanguages[] = {
    {"en", "menuLanguageEn", "English"}, {"de", "menuLanguageDe", "Deutsch"}, {"fr", "menuLanguageFr", "Français"}};

// The frame's other labels of the localized file, English first, then German and French.
const char* const kFrameLabels[][2] = {
    {"menuLanguage", "Language|de|Sprache|fr|Langue"},
    {"DeviceLogo", "Device|de|Gerät|fr|Appareil"},
};

// The German and French of the frame's own texts (its GUI labels, whose English the reader holds),
// blanks at either end kept as the English has them.
struct FrameGuiText {
  // The ID has to match one in kBuiltInGuiLabels, because LanguageTexts goes through that list and
  // looks up translations from there.
  const char* id;
  const char* de;
  const char* fr;
};
const FrameGuiText kFrameGuiTexts[] = {
    {"naviColumnHeadLabel", "Bezeichnung", "Libellé"},
    {"naviColumnHeadValue", "Wert", "Valeur"},
    {"naviColumnHeadUnit", "Einheit", "Unité"},
    {"toolInfoRanges", "Bereiche:", "Plages :"},
    {"toolInfoRange", "Bereich:", "Plage :"},
    {"toolInfoRangeTo", "bis ", "jusqu'à "},
    {"toolInfoRangeRest", " Zeichen erlaubt", " caractères autorisés"},
    {"toolInfoPressEnter", "Zum Bestätigen Enter drücken", "Appuyez sur Entrée pour valider"},
    {"toolInfoOutOfRange", "Außerhalb des Bereichs.", "Hors plage."},
    {"toolInfoInvalidCharacter", "Ungültiges Zeichen", "Caractère non valide"},
    {"toolInfoCharactersAllowed", "0..9, A..Z sind erlaubt", "0..9, A..Z sont autorisés"},
    {"toolInfoDateFormat", "Format: TT.MM.JJJJ (Jahr 1900 .. 2155)", "Format : JJ.MM.AAAA (année 1900 .. 2155)"},
    {"toolInfoStateErrorText", "Fehler: ", "Erreur : "},
    {"toolInfoStateErrorCode", "Fehlercode: ", "Code d'erreur : "},
    {"toolBarToggleTree", "Baumansicht ein-/ausblenden", "afficher ou masquer l'arborescence"},
    {"toolBarToggleHeader", "Kopfbereich ein-/ausblenden", "afficher ou masquer l'en-tête"},
    {"toolBarTogglePictures", "Bilder der Anzeige ein-/ausblenden", "afficher ou masquer les images de l'affichage"},
    {"toolBarDtmHelp", "DTM-Hilfe starten", "ouvrir l'aide du DTM"},
    {"toolBarUIHelp", "Hilfe zur Benutzeroberfläche starten", "ouvrir l'aide de l'interface utilisateur"},
    {"navBarGoHome", "Zur Startseite", "Aller à l'accueil"},
    {"navBarGoStart", "zum Anfang", "aller au début"},
    {"navBarGoBack", "einen Schritt zurück", "un pas en arrière"},
    {"navBarGoForward", "einen Schritt vor", "un pas en avant"},
    {"navBarGoLast", "zum letzten Schritt", "aller à la dernière étape"},
    {"navBarCloseButton", "Schließen", "Fermer"},
};

// A GUI label's text in a language: the reader's English for "en", else the table's (empty for a
// language the table does not give).
std::string FrameGuiText(const std::string& id, const std::string& code) {
  // English has to be looked up here first: the table below has no English column and would answer
  // "en" with an empty text.
  for (const auto& [name, english] : kBuiltInGuiLabels)
    if (code == "en" && id == name) return english;
  for (const auto& t : kFrameGuiTexts)
    if (id == t.id) return code == "de" ? t.de : code == "fr" ? t.fr : "";
  return {};
}

// One field of the header area. A null reference means that the name is taken from item through
// NameOf, so a row needs one of the two.
struct Header {
  const char* use;
  const char* mapping;
  const char* origin;
  const char* reference;  // a meta variable or a package variable's name
  int32_t item;           // the package variable, 0 for a meta variable
  int32_t statusItem;
  const char* type;
};
// A measured value is paired with the item holding its status, such as 81 with 82. DeclaredItems
// reads these rows too, so an item added here is also declared.
const Header kHeaders[] = {
    {"GENERAL", "DEVICENAME", "META", "DeviceName", 0, 0, "STATIC"},
    {"GENERAL", "DEVICETYPE", "META", "DeviceType", 0, 0, "STATIC"},
    {"GENERAL", "DEVICETAG1", "VARIABLE", nullptr, 16, 0, "STATIC"},
    {"GENERAL", "DEVICETAG2", "VARIABLE", nullptr, 41, 0, "STATIC"},
    {"ONLINE", "DEVICEMEASUREDVALUE1", "VARIABLE", nullptr, 81, 82, "STATIC"},
    {"ONLINE", "DEVICEMEASUREDVALUE2", "VARIABLE", nullptr, 120, 121, "STATIC"},
    {"ONLINE", "DEVICESTATUS", "VARIABLE", nullptr, 32, 0, "LED"},
    {"OFFLINE", "DEVICESAVEDDATE", "META", "SavedDate", 0, 0, "STATIC"},
    {"OFFLINE", "DEVICESAVEDTIME", "META", "SavedTime", 0, 0, "STATIC"},
};

const char* HandlingText(devicepackage::Handling h) {
  switch (h) {
    case devicepackage::Handling::Read: return "READONLY";
    case devicepackage::Handling::Write: return "WRITEONLY";
    case devicepackage::Handling::ReadWrite: return "READWRITE";
    case devicepackage::Handling::Conditional: return "COND";
    // Null makes the caller leave out the MODIFIER element.
    default: return nullptr;
  }
}

// The variables and methods the description declares, by item ID.
std::set<int32_t> DeclaredItems(enumDDObjectKind kind) {
  // The set removes duplicates and sorts by ID: a variable found on several menus is declared
  // once, and the output order does not depend on the menus.
  std::set<int32_t> items;
  for (const PackageModule& module : PackageModules())
    for (int32_t menu : MenusOf(module))
      for (const auto& e : EntriesOf(*MenuOf(menu)))
        if (KindOf(e.item) == kind) items.insert(e.item);
  // Header variables need not appear on any menu, so they are added here; otherwise their VAR_REF
  // would name an undeclared variable. An item of 0 means there is none.
  if (kind == i_ddoKVariableDef)
    for (const Header& h : kHeaders) {
      if (h.item) items.insert(h.item);
      if (h.statusItem) items.insert(h.statusItem);
    }
  return items;
}

}  // namespace

// Writes the description section by section: variables, functions, modules, headers, meta
// information, methods, image, menu bar and tool bar. An element stays open until its End, so
// attributes have to be added before any child is opened.
std::string PackageDescriptionText() {
  Xml x("1.0", Xml::Layout::Indented);
  x.Open("DUVOVE")
      .Raw("xmlns=\"urn:kvdtm:guixml:duvove\" xmlns:dn=\"urn:kvdtm:guixml:duvove\"")
      .Raw("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"")
      .Raw("xsi:schemaLocation=\"urn:kvdtm:guixml:duvove duvove.xsd\"");
  for (int32_t id : DeclaredItems(i_ddoKVariableDef)) {
    const CatalogEntry& c = *FindCatalogEntry(id);
    const auto* v = VariableOf(id);
    // Float and double get fixed sizes of 4 and 8 bytes whatever the record says, and also without
    // a record. For other types a missing record means size 0.
    int32_t bytes = v ? v->size : 0;
    if (c.type == ddvTFloat) bytes = 4;
    if (c.type == ddvTDouble) bytes = 8;
    // Sizes are held in bytes but VarTypeOf wants bits, so a float passes 32, the same number that
    // SIZE_IN_BIT receives below.
    const auto type = static_cast<VarType>(VarTypeOf(c.type, bytes * 8));
    x.Open("VAR_DEC").A("VAR_ID", c.name);
    if (v && v->displayFormat) x.Open("GUI_FORMAT").A("FORMAT_CONTROL", v->displayFormat).End();
    x.Open("DATATYPE").A("STORAGE", (c.classMask & 0x200) ? "DYNAMIC" : "STATIC").A("SIZE_IN_BIT", bytes * 8);
    x.Text(std::string(VarTypeText(type))).End();
    if (v && HandlingText(v->handling)) x.Open("MODIFIER").A("HANDLING", HandlingText(v->handling)).End();
    // DDSTRING takes the default-language text. The localized file repeats the same string in its
    // ENUM entries, so both must cut it the same way.
    if (v)
      for (const auto& [value, text] : EnumeratorsOf(*v))
        x.Open("ENUM_ITEM").A("VALUE", value).A("DDSTRING", LanguagePart(text, "")).End();
    x.End();
  }
  // A module is referenced under the function it belongs to. A module with another function number
  // would be declared below but referenced by neither of these two.
  for (int32_t function : {20000, 20001}) {
    x.Open("FUNCTION_ID").A("ID", function).A("IS_ONLINE", function == 20000 ? "TRUE" : "FALSE");
    for (const PackageModule& m : PackageModules())
      if (m.function == function) x.Open("MODULE").A("MOD_REF", m.id).End();
    x.End();
  }
  for (const PackageModule& module : PackageModules()) {
    x.Open("MODULE_DEC").A("MOD_ID", module.id).A("MOD_ICON", module.icon).A("MOD_INTEGRATION", "TAB");
    x.Open("NAVIGATION_AREA").A("NAVIGATION_AREA_IMAGELIST", "tree_icons.png");
    for (int32_t root : module.roots) {
      // The root refers to a display only if it is a page itself; a menu that merely groups
      // submenus has none.
      x.Open("MENU").A("MENU_REF", NameOf(root));
      if (IsPage(*MenuOf(root))) x.A("PARDIS_REF", DisplayIdOf(NameOf(root)));
      x.End();
    }
    // One list serves both the navigation and the display area, so the displays declared below
    // belong to the menus written here.
    const auto menus = MenusOf(module);
    for (int32_t id : menus) {
      const auto& menu = *MenuOf(id);
      const std::string display = DisplayIdOf(NameOf(id));
      x.Open("MENU_DEC").A("MENU_ID", NameOf(id));
      for (const auto& e : EntriesOf(menu)) {
        // Variables and methods point to the display of the menu that holds them, whereas a
        // submenu points to its own. Anything that is neither variable nor method is written as a
        // menu.
        switch (KindOf(e.item)) {
          case i_ddoKVariableDef:
            x.Open("VARIABLE_NAV")
                .A("VAR_REF", NameOf(e.item))
                .A("PARDIS_REF", display)
                .A("IMAGELIST_INDEX", ICON_VARIABLE);
            break;
          case i_ddoKMethodDef:
            x.Open("METHOD_NAV")
                .A("MET_REF", NameOf(e.item))
                .A("PARDIS_REF", display)
                .A("IMAGELIST_INDEX", ICON_METHOD);
            break;
          default:
            x.Open("MENU").A("MENU_REF", NameOf(e.item)).A("IMAGELIST_INDEX", ICON_MENU);
            // MenuOf is tested first because an entry of another kind may have no menu record.
            if (MenuOf(e.item) && IsPage(*MenuOf(e.item))) x.A("PARDIS_REF", DisplayIdOf(NameOf(e.item)));
            break;
        }
        // Closes the element that whichever case above left open.
        x.End();
      }
      x.End();
    }
    x.End();
    x.Open("PARDIS_AREA");
    for (int32_t id : menus) {
      const auto& menu = *MenuOf(id);
      // The same condition under which PARDIS_REF was written above.
      if (!IsPage(menu)) continue;
      x.Open("PARDIS_DEC").A("PARDIS_ID", DisplayIdOf(NameOf(id))).A("xsi:type", "dn:pardisdecType");
      for (const auto& e : EntriesOf(menu)) {
        if (KindOf(e.item) == i_ddoKVariableDef) {
          const auto* v = VariableOf(e.item);
          const bool enumerated = v && !EnumeratorsOf(*v).empty();
          // Read-only wins over the enumeration: such an entry is STATIC even if it has
          // enumerators. An editable variable becomes COMBO when it has named values and EDIT
          // otherwise, which includes one without a record.
          const char* style = e.qualifier == devicepackage::EntryQualifier::ReadOnly ? "STATIC"
                              : enumerated                                           ? "COMBO"
                                                                                     : "EDIT";
          x.Open("VARIABLE_PARDIS").A("VAR_REF", NameOf(e.item)).A("CONTROLSTYLE", style).End();
        } else if (KindOf(e.item) == i_ddoKMethodDef) {
          x.Open("METHOD_PARDIS").A("MET_REF", NameOf(e.item)).A("CONTROLSTYLE", "BUTTON").End();
        }
      }
      x.End();
    }
    x.End();
    x.End();
  }
  for (const char* use : {"GENERAL", "ONLINE", "OFFLINE"}) {
    x.Open("HEADER_AREA").A("USE", use);
    for (const Header& h : kHeaders) {
      // Converted to std::string so that the characters are compared; comparing the two pointers
      // would test addresses.
      if (std::string(h.use) != use) continue;
      x.Open("VARIABLE_HEADER")
          .A("STYLEGUIDE_MAPPING", h.mapping)
          .A("VAR_REF", h.reference ? std::string(h.reference) : NameOf(h.item))
          .A("ORIGIN", h.origin)
          .A("HEADER_VAR_TYPE", h.type);
      if (h.statusItem) x.A("VAR_STATUS", NameOf(h.statusItem));
      x.End();
    }
    // The device picture belongs to the general header alone. Its IMAGE_REF has to match the
    // IMAGE_DEC written further down.
    if (std::string(use) == "GENERAL")
      x.Open("IMAGE_HEADER").A("LAYOUT_POSITION", "LEFT").A("IMAGE_REF", "DeviceLogo").End();
    x.End();
  }
  x.Open("METAINFORMATION");
  for (const MetaVariable& m : kMetas) {
    x.Open("VARIABLE_META").A("VAR_ID", m.id);
    x.Open("DATATYPE").A("STORAGE", m.source).Text(m.type).End();
    x.Open("MODIFIER").A("HANDLING", "READONLY").End();
    x.Open("VALUE").A("SOURCE", m.source).Text(m.value).End();
    x.End();
  }
  x.Open("LANGUAGE_SUPPORT");
  for (const FrameLanguage& l : kFrameLanguages)
    x.Open("LANGUAGE").A("RFC1766ACR", l.code).A("LOCALLABEL", l.name).End();
  x.End();
  x.Open("AUX_FILES");
  x.Open("LOGO").A("TYPE", "VENDOR").A("HREF", "vendor_logo.png").End();
  x.Open("LOGO").A("TYPE", "DEVICE").A("HREF", "device_logo.png").End();
  x.End();
  x.End();
  // Takes the same set of methods as the menus use, so a METHOD_NAV or METHOD_PARDIS finds its
  // declaration here.
  for (int32_t id : DeclaredItems(i_ddoKMethodDef)) x.Open("MET_DEC").A("MET_ID", NameOf(id)).End();
  x.Open("IMAGE_DEC").A("IMAGE_ID", "DeviceLogo");
  x.Open("REGULAR").A("IREF", "device_logo.png").End();
  x.Open("LARGE").A("IREF", "device_logo.png").End();
  x.End();
  x.Open("MENUBAR");
  x.Open("MENUBAR_POPUP").A("MENUBAR_ID", "menuLanguage");
  // Choosing an item switches to the language in MENUBAR_ACTION, whose code matches the LANGUAGE
  // entries above.
  for (const FrameLanguage& l : kFrameLanguages)
    x.Open("MENUBAR_ITEM").A("MENUBAR_ID", l.menuId).A("MENUBAR_TYPE", "SETLANGUAGE").A("MENUBAR_ACTION", l.code).End();
  x.End();
  x.End();
  x.Open("TOOLBAR").A("TOOLBAR_IMAGELIST", "toolbar.png");
  x.Open("TOOLBARITEM_DEC")
      .A("TOOLBAR_ITEMTYPE", "TOOLBAR_BUTTON")
      .A("TOOLBAR_ACTIONTYPE", "FUNCTIONONLINE")
      .A("TOOLBAR_ACTION", "20000")
      .A("TOOLBAR_ID", "toolOnlineParameter")
      .A("TOOLBAR_BITMAPINDEX", 0)
      .End();
  x.End();
  return x.Str();
}

namespace {

// One language's texts: the English default holds every label, another language only the texts
// that the package gives in it, its translations included (as the model calculates them).
void LanguageTexts(Xml& x, const std::string& code) {
  // Adds the package's translations for this place to the text before cutting out one language.
  // English is the default part, so it is asked for with an empty code. LanguagePart copies the
  // characters, so the temporary string may end with the statement.
  const auto text = [&](const char* t, const TextPlace& place) {
    return LanguagePart(t ? WithTranslations(t, place).c_str() : nullptr, code == "en" ? "" : code);
  };
  // Writes an ID element only if there is a label or a tooltip, which lets callers pass empty
  // texts for whatever a language does not give.
  const auto id = [&](const std::string& name, const std::string& label, const std::string& tip = {}) {
    if (label.empty() && tip.empty()) return;
    x.Open("ID").A("NAME", name);
    if (!label.empty()) x.Open("LABEL").Text(label).End();
    if (!tip.empty()) x.Open("TOOLTIP").Text(tip).End();
    x.End();
  };
  x.Open("SCOPE").A("ID", "GLOBAL");
  for (int32_t item : DeclaredItems(i_ddoKVariableDef)) {
    const auto* v = VariableOf(item);
    // Without a record there is neither label nor help text to write.
    if (!v) continue;
    const std::string label = text(v->label, {item, TextField::Label});
    const std::string tip = text(v->help, {item, TextField::Help});
    // A language that gives any enumeration text gives all of them (its own or the default's), in
    // declaration order, so that the enumeration keeps its order in every language.
    const auto enums = EnumeratorsOf(*v);
    bool anyEnum = false;
    // If German gave a text for value 2 but not for 1, anyEnum would be true and both would be
    // written, value 1 with the default text.
    for (const auto& [value, t] : enums) anyEnum = anyEnum || !text(t, {item, TextField::Description, value}).empty();
    if (label.empty() && tip.empty() && !anyEnum) continue;
    x.Open("ID").A("NAME", NameOf(item));
    if (!label.empty()) x.Open("LABEL").Text(label).End();
    if (!tip.empty()) x.Open("TOOLTIP").Text(tip).End();
    for (const auto& [value, t] : enums) {
      if (!anyEnum) break;
      const std::string own = text(t, {item, TextField::Description, value});
      // DDSTRING keeps the default-language text in every language, as in the description; the
      // element's content alone is translated.
      x.Open("ENUM")
          .A("ID", std::to_string(value))
          .A("DDSTRING", LanguagePart(t, ""))
          .Text(own.empty() ? LanguagePart(t, "") : own)
          .End();
    }
    x.End();
  }
  // Methods are labelled with their own name, in English alone; the empty label makes id write
  // nothing for other languages.
  for (int32_t item : DeclaredItems(i_ddoKMethodDef)) id(NameOf(item), code == "en" ? NameOf(item) : std::string());
  const std::string part = code == "en" ? "" : code;
  for (const MetaVariable& m : kMetas) id(m.id, LanguagePart(m.label, part));
  for (const auto& [name, label] : kFrameLabels) id(name, LanguagePart(label, part));
  // Language names read the same in every language, so the default language gives them once.
  if (code == "en")
    for (const FrameLanguage& l : kFrameLanguages) id(l.menuId, l.name);
  // The menu whose label names the module. For Device and View it is the root itself, while the
  // two parameter modules use menus 393 and 392, which are not among their roots.
  const std::map<std::string, int32_t> moduleMenus = {
      {"Device", 166}, {"View", 171}, {"Parameter", 393}, {"OfflineParameter", 392}};
  for (const PackageModule& m : PackageModules()) {
    // Throws std::out_of_range for a module without a row in the map above.
    const int32_t menu = moduleMenus.at(m.id);
    id(m.id, text(MenuOf(menu)->label, {menu, TextField::Label}));
  }
  x.End();
  // The frame's own texts: every language that gives one, English for the others (a language read
  // after another keeps the labels it does not give).
  x.Open("SCOPE").A("ID", "SDKSTDGUI");
  for (const auto& [name, english] : kBuiltInGuiLabels) {
    // Empty where the table gives nothing for this language; the English text is then written in
    // its place.
    const std::string own = FrameGuiText(name, code);
    id(name, own.empty() ? english : own);
  }
  x.End();
  for (const PackageModule& module : PackageModules()) {
    x.Open("SCOPE").A("ID", module.id);
    for (int32_t menu : MenusOf(module)) {
      // Menu labels sit in the scope of their module, so a menu reached from two modules is
      // written in both.
      const std::string label = text(MenuOf(menu)->label, {menu, TextField::Label});
      id(NameOf(menu), label, text(MenuOf(menu)->help, {menu, TextField::Help}));
      // A page's display has an ID of its own and gets the menu's label again, without the
      // tooltip.
      if (IsPage(*MenuOf(menu))) id(DisplayIdOf(NameOf(menu)), label);
    }
    x.End();
  }
}

}  // namespace

// Writes English first and marks it as the default, then the package's own text languages. These
// come from kTextLanguages, not from the language menu's table, so a language without frame
// translations still gets English GUI labels through LanguageTexts.
std::string PackageLocalizedText() {
  Xml x("1.0", Xml::Layout::TagBreaks);
  x.Open("LANGUAGE_SUPPORT")
      .Raw("xmlns=\"urn:kvdtm:guixml:dianavloc\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"")
      .Raw("xsi:schemaLocation=\"urn:kvdtm:guixml:dianavloc dianavloc.xsd\"");
  x.Open("LANG").A("ID", "en").A("DEFAULT", "1");
  LanguageTexts(x, "en");
  x.End();
  for (const std::string_view code : devicepackage::kTextLanguages) {
    x.Open("LANG").A("ID", std::string(code));
    LanguageTexts(x, std::string(code));
    x.End();
  }
  return x.Str();
}

}  // namespace kv::guixml::testing
