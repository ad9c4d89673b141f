/*
 * Turns a description store back into two XML documents and prints the same store as two plain
 * text dumps. The writers walk the store's lists and feed one Xml builder, whose stack of open
 * elements is the state the helpers share: each helper must leave the stack as it found it, and
 * attributes must be added before any text or child closes the start tag. WriteDescription carries
 * structure and references, while WriteLocalizedFile carries labels, tooltips and help topics
 * grouped in scopes. The dumps read the store through a string stream and quote strings with Q.
 * Where an ID repeats, texts go out only for the record that a lookup of that ID returns.
 */
#include "guixml/testsupport/StoreWriter.h"

#include "guixml/testsupport/XmlText.h"

#include <cstdio>
#include <sstream>

namespace kv::guixml::testsupport {

namespace {

// Indexed directly by the numeric value of the display condition, so the order of the texts must
// follow the enumeration. Used for variables and for display items alike.
const char* const kConditions[] = {"ALWAYS", "READONLY", "NOTZERO", "OFFLINE"};
// Entry 0 stands for no storage attribute: Variable tests the range 1 to 3 before it indexes here,
// so the empty text is never written.
const char* const kStorages[] = {"", "STATIC", "DYNAMIC", "CONSTANT"};
// Shared by the MODIFIER element of variables and of methods, so a change here alters both.
const char* const kHandlings[] = {"READONLY", "READWRITE", "WRITEONLY", "COND"};
const char* const kIntegrations[] = {"TAB", "MENU", "NONE"};

// Names the styles a variable can take on a display. Other styles become OTHER; Module_ picks the
// texts for methods and empty elements itself, since they don't go through this function.
const char* StyleText(ControlStyle s) {
  switch (s) {
    case CTRL_VAR_COMBO: return "COMBO";
    case CTRL_VAR_LIST: return "LIST";
    case CTRL_VAR_RADIO: return "RADIO";
    case CTRL_VAR_CHECKBOX: return "CHECKBOX";
    case CTRL_VAR_STATIC: return "STATIC";
    case CTRL_VAR_EDIT: return "EDIT";
    case CTRL_VAR_LED: return "LED";
    default: return "OTHER";
  }
}

// Writes one variable under the element name the caller gives: VAR_DEC for ordinary variables,
// VARIABLE_META for those in METAINFORMATION. A MetaVariable is recognised by its dynamic type,
// not by the element name.
void Variable(Xml& x, const char* element, const VariableDeclaration& v) {
  x.Open(element).A("VAR_ID", v.Id());
  // A variable of this type is written with its ID alone, so the element closes here without
  // format, data type or modifier.
  if (v.dataType == TYPE_DD_NOTUNIQUE) {
    x.End();
    return;
  }
  x.Open("GUI_FORMAT")
      .A("DISPLAY_CONDITION", kConditions[v.displayCondition])
      .A("FORMAT_CONTROL", v.format)
      .A("ALIGN", v.alignment)
      .End();
  // The conditional flag has no attribute of its own; it is carried by a second GUI_FORMAT whose
  // format text is %COND%.
  if (v.conditionalFormat) x.Open("GUI_FORMAT").A("FORMAT_CONTROL", "%COND%").End();
  x.Open("DATATYPE");
  // Storage 2 gives STORAGE="DYNAMIC"; 0 or a value outside the table leaves the attribute out.
  if (v.storage > 0 && v.storage < 4) x.A("STORAGE", kStorages[v.storage]);
  x.A("SIZE_IN_BIT", v.sizeInBits).A("COND", v.conditionalAttribute);
  // The type name is character data, and Text closes the start tag, so it has to follow the
  // attributes above. An unknown type leaves DATATYPE without text.
  if (v.dataType != TYPE_UNKNOWN) x.Text(std::string(VarTypeText(v.dataType)));
  x.End();
  x.Open("MODIFIER").A("HANDLING", kHandlings[v.handling]).End();
  for (const auto& e : v.enumItems.Items()) x.Open("ENUM_ITEM").A("VALUE", e->Id()).A("DDSTRING", e->itemText).End();
  // VALUE appears only for a MetaVariable that has a source or a value. With a source and no value
  // the element carries just the SOURCE attribute.
  if (const auto* m = dynamic_cast<const MetaVariable*>(&v); m && (!m->source.empty() || !m->value.empty())) {
    x.Open("VALUE").A("SOURCE", m->source);
    if (!m->value.empty()) x.Text(m->value);
    x.End();
  }
  x.End();
}

// Rebuilds nested popups from a flat list: a begin item opens an element and leaves it open, the
// items after it become its children, and the end item closes it. Begin and end must therefore
// balance within the list, because End closes whatever element is on top of the stack. The caller
// opens and closes the surrounding element.
void MenuBar(Xml& x, const std::vector<std::unique_ptr<MenuBarItem>>& items) {
  for (const auto& i : items) {
    switch (i->menuType) {
      case kPOPUP_BEGIN: x.Open("MENUBAR_POPUP").A("MENUBAR_ID", i->Id()); break;
      case kPOPUP_END: x.End(); break;
      case kSEPARATOR: x.Open("MENUBAR_SEPARATOR").End(); break;
      case kMENUITEM: {
        x.Open("MENUBAR_ITEM").A("MENUBAR_ID", i->Id()).A("MENUBAR_ACTION", i->actionText);
        const char* types[] = {"DIALOGBOX", "MODULE", "FUNCTION", "SETLANGUAGE"};
        // Action type 1 gives MENUBAR_TYPE="MODULE"; a type outside 0 to 3 has no text in the
        // table, so the attribute is left out.
        if (i->actionType >= 0 && i->actionType < 4) x.A("MENUBAR_TYPE", types[i->actionType]);
        x.End();
        break;
      }
    }
    // Runs after the switch for every kind of item. A popup begin is still open here, so the
    // reference becomes its child; a menu item is already closed, so the reference follows it as a
    // sibling.
    if (i->actionType == kENUM || !i->menuId.empty() || !i->variableId.empty())
      x.Open("MENUBAR_VARIABLE").A("MENUBAR_MENU_ID", i->menuId).A("MENUBAR_VARIABLE_ID", i->variableId).End();
  }
}

// Writes one MODULE_DEC with its parts in a fixed order: navigation, displays, external link, menu
// bar, features and header references. Items refer to other records by ID only; their texts go to
// the localized file.
void Module_(Xml& x, const Module& m) {
  x.Open("MODULE_DEC")
      .A("MOD_ID", m.Id())
      .A("MOD_ICON", m.icon)
      .A("MOD_INITSTRING", m.initString)
      .A("MOD_INTEGRATION", kIntegrations[m.integration]);
  x.Open("NAVIGATION_AREA").A("NAVIGATION_AREA_IMAGELIST", m.treeImageList);
  // The root menu has no MENU_DEC of its own: its entries stand directly in NAVIGATION_AREA, ahead
  // of the declared menus.
  for (const NavigationEntry& e : m.rootMenu.entries) {
    x.Open("MENU");
    // An entry of another type keeps its display reference and image index but gets no MENU_REF.
    if (e.type == ROOTMENU) x.A("MENU_REF", e.reference);
    x.A("PARDIS_REF", e.displayReference).A("IMAGELIST_INDEX", e.imageListIndex).End();
  }
  for (const auto& menu : m.menus) {
    x.Open("MENU_DEC").A("MENU_ID", menu->Id()).A("RWRO_COND", menu->rwroCondition);
    for (const NavigationEntry& e : menu->entries) {
      // Each case picks the element and its own reference, and leaves the start tag open so that
      // the two attributes common to all entries can be added once after the switch.
      switch (e.type) {
        case VARIABLE: x.Open("VARIABLE_NAV").A("VAR_REF", e.reference).A("LABEL_REF", e.labelReference); break;
        case METHOD: x.Open("METHOD_NAV").A("MET_REF", e.reference); break;
        case MODULE: x.Open("MODULE_NAV").A("MOD_REF", e.reference); break;
        default: x.Open("MENU").A("MENU_REF", e.reference); break;
      }
      x.A("PARDIS_REF", e.displayReference).A("IMAGELIST_INDEX", e.imageListIndex).End();
    }
    x.End();
  }
  x.End();
  x.Open("PARDIS_AREA");
  for (const auto& d : m.displays) {
    // The xsi prefix is declared on the root by WriteDescription. The dn prefix inside the value
    // is not, so a reader that resolves it needs the binding passed in through rootAttributes.
    x.Open("PARDIS_DEC")
        .A("PARDIS_ID", d->Id())
        .A("VALIDITY_ID", d->validityId)
        .A("xsi:type", d->displayType == DISPLAY_CUSTOM ? "dn:custompardisdecType" : "dn:pardisdecType");
    for (const DisplayItem& i : d->items) {
      switch (i.kind) {
        case PAR_VARIABLE:
          // The format is a child element here, so VARIABLE_PARDIS stays open until GUI_FORMAT has
          // been closed.
          x.Open("VARIABLE_PARDIS")
              .A("VAR_REF", i.reference)
              .A("LABEL_REF", i.labelReference)
              .A("LEGEND", i.legend)
              .A("CONTROLSTYLE", StyleText(i.controlStyle))
              .A("HELPREF", i.helpReference);
          x.Open("GUI_FORMAT")
              .A("DISPLAY_CONDITION", kConditions[i.displayCondition])
              .A("FORMAT_CONTROL", i.format)
              .A("ALIGN", i.alignment)
              .End();
          x.End();
          break;
        case PAR_IMAGE: x.Open("IMAGE_PARDIS").A("IMAGE_REF", i.reference).End(); break;
        case PAR_METHODE:
          x.Open("METHOD_PARDIS")
              .A("MET_REF", i.reference)
              .A("CONTROLSTYLE", i.controlStyle == CTRL_MET_BUTTON ? "BUTTON" : "OTHER")
              .End();
          break;
        case PAR_EMPTYELEMENT:
          // One item kind covers two elements, and the control style decides: CTRL_EMPTYFIELD
          // gives an empty field, any other style a new column.
          x.Open(i.controlStyle == CTRL_EMPTYFIELD ? "EMPTYFIELD_PARDIS" : "NEWCOLUMN_PARDIS").End();
          break;
        case PAR_HEADLINE:
          // A headline keeps the ID of its label in the general reference field, not in
          // labelReference.
          x.Open("HEADLINE_PARDIS")
              .A("LABEL_REF", i.reference)
              .A("FONTNAME", i.fontName)
              .A("COLOR_NORMAL", i.normalColour)
              .A("COLOR_VISITED", i.visitedColour)
              .A("HEIGHT", i.height)
              .A("WEIGHT", i.weight)
              .A("ITALIC", i.italic ? "1" : "0")
              .A("UNDERLINE", i.underline ? "1" : "0")
              .End();
          break;
        case PAR_MODULE:
          // Modules reuse fields that other kinds fill differently: labelReference holds the
          // program ID, legend the init string and weight the width. DumpDescription prints these
          // fields under no name, so keep the mapping in mind when comparing.
          x.Open("MODULE_PARDIS")
              .A("MOD_ID", i.reference)
              .A("MOD_PROGID", i.labelReference)
              .A("MOD_INITSTRING", i.legend)
              .A("WIDTH", i.weight)
              .A("HEIGHT", i.height)
              .End();
          break;
        default: break;
      }
    }
    // Pairs each target name with a pointer to the display's own string, so nothing is copied. A
    // target with an empty reference gets no HOR_NAV, and a display with only `next` set gets
    // exactly one.
    const std::pair<const char*, const std::string*> targets[] = {
        {"FIRST", &d->first}, {"PREVIOUS", &d->previous}, {"NEXT", &d->next}, {"LAST", &d->last}, {"HOME", &d->home}};
    for (const auto& [target, ref] : targets)
      if (!ref->empty()) x.Open("HOR_NAV").A("TARGET", target).A("PARDIS_REF", *ref).End();
    x.End();
  }
  x.End();
  // Written even when the module has no external module; FREF is then empty.
  x.Open("LINK2MODULE").A("FREF", m.externalModule).End();
  x.Open("MODULEMENUBAR");
  MenuBar(x, m.menuBar);
  x.End();
  x.Open("FEATURES");
  for (const auto& [name, value] : m.features) x.Open("FEATURE").A("NAME", name).A("VALUE", value).End();
  x.End();
  // One of the two references is enough for the element; the other is then written as an empty
  // attribute.
  if (!m.onlineHeaderRef.empty() || !m.offlineHeaderRef.empty())
    x.Open("HEADER_REF").A("ONLINE", m.onlineHeaderRef).A("OFFLINE", m.offlineHeaderRef).End();
  x.End();
}

}  // namespace

// The root element stays open through the whole function, and Str closes it at the end. Records go
// out list by list, in the order the store holds them.
std::string WriteDescription(const CDDParserXML& s, int32_t functionId, const std::string& rootAttributes) {
  Xml x;
  // Raw adds text without escaping, since this is a ready-made attribute and Esc would turn its
  // quotes into references. rootAttributes must likewise be well-formed attribute text.
  x.Open("DUVOVE").Raw("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
  if (!rootAttributes.empty()) x.Raw(rootAttributes);
  // Only the ID is declared here; the label's text comes from WriteLocalizedFile.
  for (const auto& l : s.Labels()) x.Open("LABEL_DEC").A("LABEL_ID", l->Id()).End();
  for (const auto& v : s.Variables()) Variable(x, "VAR_DEC", *v);
  x.Open("FUNCTION_ID").A("ID", functionId).A("IS_ONLINE", s.FunctionOnline() ? "TRUE" : "FALSE");
  // Each module in the list is referenced, including one that repeats an ID.
  for (const auto& m : s.Modules()) x.Open("MODULE").A("MOD_REF", m->Id()).End();
  x.End();
  // A module is declared only if looking up its ID gives this same object. Two modules with the
  // same ID thus lead to two references above but a single MODULE_DEC.
  for (const auto& m : s.Modules())
    if (s.FindModule(m->Id()) == m.get()) Module_(x, *m);
  // Each entry gets a HEADER_AREA of its own with one child, an image or a variable, even when
  // several entries have the same use.
  for (const auto& h : s.HeaderEntries()) {
    x.Open("HEADER_AREA").A("USE", h->use);
    if (h->origin == PAR_IMAGE) {
      x.Open("IMAGE_HEADER").A("LAYOUT_POSITION", h->mapping).A("IMAGE_REF", h->reference).End();
    } else {
      const char* types[] = {"UNDEF", "STATIC", "LED", "LED_HANDLING", "MODULE"};
      x.Open("VARIABLE_HEADER")
          .A("STYLEGUIDE_MAPPING", h->mapping)
          .A("VAR_REF", h->reference)
          .A("ORIGIN", h->origin == PAR_META      ? "META"
                       : h->origin == PAR_METHODE ? "METHODS"
                                                  : "VARIABLE")
          .A("VAR_STATUS", h->statusId)
          .A("HEADER_VAR_TYPE", types[h->varType])
          .A("MOD_ID", h->moduleId)
          .A("MOD_PROGID", h->moduleProgId)
          .A("MOD_INITSTRING", h->moduleInitString)
          .A("WIDTH", h->width)
          .A("HEIGHT", h->height)
          .End();
    }
    x.End();
  }
  // Meta variables, languages and auxiliary files are all children of this element, so it is
  // closed only after AUX_FILES.
  x.Open("METAINFORMATION");
  for (const auto& m : s.MetaVariables()) Variable(x, "VARIABLE_META", *m);
  x.Open("LANGUAGE_SUPPORT");
  for (const LanguageEntry& l : s.Languages())
    x.Open("LANGUAGE").A("RFC1766ACR", l.code).A("LOCALLABEL", l.localName).End();
  x.End();
  x.Open("AUX_FILES");
  for (const LogoEntry& l : s.Logos())
    x.Open("LOGO")
        .A("TYPE", l.type == LOGO_VENDOR   ? "VENDOR"
                   : l.type == LOGO_DEVICE ? "DEVICE"
                                           : "OTHER")
        .A("HREF", l.reference)
        .End();
  x.End();
  x.End();
  // The first End closes MODIFIER and the second MET_DEC, because the chained Open nests the
  // modifier in the method.
  for (const auto& m : s.Methods())
    x.Open("MET_DEC").A("MET_ID", m->Id()).Open("MODIFIER").A("HANDLING", kHandlings[m->handling]).End().End();
  for (const auto& i : s.Images()) {
    x.Open("IMAGE_DEC").A("IMAGE_ID", i->Id());
    // The position in the images array fixes the size: 0 regular, 1 large, 2 small. The three
    // elements are written even for empty references.
    x.Open("REGULAR").A("IREF", i->images[0]).End();
    x.Open("LARGE").A("IREF", i->images[1]).End();
    x.Open("SMALL").A("IREF", i->images[2]).End();
    x.Open("LINK").A("HELPID", i->linkHelpId).A("MENU", i->linkMenu).End();
    x.End();
  }
  x.Open("MENUBAR");
  MenuBar(x, s.MenuBar());
  x.End();
  x.Open("TOOLBAR").A("TOOLBAR_IMAGELIST", s.ToolBarImageList());
  for (const auto& t : s.ToolBar()) {
    const char* types[] = {"TOOLBAR_BUTTON", "TOOLBAR_SEPARATOR", "TOOLBAR_CHECK"};
    // Positions 3 and 4 have no name but hold the place, so that 5 gives FUNCTIONONLINE. An item
    // with type 3 or 4 gets an empty attribute, and one outside 0 to 5 gets none.
    const char* actions[] = {"DIALOGBOX", "MODULE", "FUNCTION", "", "", "FUNCTIONONLINE"};
    x.Open("TOOLBARITEM_DEC").A("TOOLBAR_ITEMTYPE", types[t->itemType]);
    if (t->actionType >= 0 && t->actionType <= 5) x.A("TOOLBAR_ACTIONTYPE", actions[t->actionType]);
    x.A("TOOLBAR_ACTION", t->actionText).A("TOOLBAR_ID", t->Id()).A("TOOLBAR_BITMAPINDEX", t->bitmapIndex).End();
  }
  return x.Str();
}

namespace {

// The texts of one record; an item of a variable's enumeration is written when its ID (and item
// text) find it.
void Texts(Xml& x, const LabelledItem& r) {
  // The plain label, tooltip and help topic are written even when empty, so an empty text is
  // stated in the file rather than left out.
  x.Open("ID").A("NAME", r.Id());
  x.Open("LABEL").Text(r.Label()).End();
  x.Open("TOOLTIP").Text(r.ToolTip()).End();
  x.Open("HELPTOPIC").Text(r.HelpTopic()).End();
  // Conditional texts reuse the LABEL and TOOLTIP elements; the DDSTRING attribute is what tells
  // them from the plain ones above.
  for (const ConditionalLabel& c : r.ConditionalLabels()) {
    x.Open("LABEL").A("DDSTRING", c.condition).Text(c.label).End();
    x.Open("TOOLTIP").A("DDSTRING", c.condition).Text(c.toolTip).End();
  }
  if (const auto* v = dynamic_cast<const VariableDeclaration*>(&r)) {
    for (const EnumerationItem* e : v->enumItems.OrderedCopy()) {
      // Items can share an ID and differ in item text, so an item that has one is looked up by
      // both.
      const bool byText = !e->itemText.empty();
      const IdentifiedObject* found =
          byText ? v->enumItems.FindRecordByIdAndItemText(e->Id(), e->itemText) : v->enumItems.FindRecord(e->Id());
      // An item hidden behind another with the same key is skipped, as the file could not address
      // it separately.
      if (found != e || e->Id().empty()) continue;
      x.Open("ENUM").A("ID", e->Id()).A("LEGEND", e->Legend());
      if (byText) x.A("DDSTRING", e->itemText);
      x.Text(e->Label()).End();
    }
  }
  x.End();
}

// Records reachable by ID in a scope: the first of each ID.
template <class List, class Find>
void ScopeTexts(Xml& x, const List& list, Find&& find) {
  // Comparing addresses, not IDs, keeps a second record with the same ID from being written and
  // then read back onto the first.
  for (const auto& r : list)
    if (!r->Id().empty() && find(r->Id()) == r.get()) Texts(x, *r);
}

}  // namespace

// Builds a single LANG element, marked as default, with the help files first, then the global
// scope, the GUI labels, and one scope for each module's menus and displays.
std::string WriteLocalizedFile(const CDDParserXML& s, const std::string& rootAttributes) {
  Xml x;
  x.Open("LANGUAGE_SUPPORT");
  if (!rootAttributes.empty()) x.Raw(rootAttributes);
  x.Open("LANG").A("ID", s.GetLanguage()).A("DEFAULT", "1");
  // Anchor modes other than kNO and kEQTOID are written as EQTOHELPTOPIC, here and for the UI help
  // file.
  x.Open("HELPFILE")
      .A("FREF", s.HelpFile())
      .A("ANCHORS", s.HelpAnchor() == kNO       ? "NO"
                    : s.HelpAnchor() == kEQTOID ? "EQTOID"
                                                : "EQTOHELPTOPIC")
      .End();
  x.Open("UIHELPFILE")
      .A("FREF", s.UiHelpFile())
      .A("ANCHORS", s.UiHelpAnchor() == kNO       ? "NO"
                    : s.UiHelpAnchor() == kEQTOID ? "EQTOID"
                                                  : "EQTOHELPTOPIC")
      .End();
  x.Open("SCOPE").A("ID", "GLOBAL");
  // The seven lists below share this one lookup. If a label and a variable have the same ID, at
  // most one of them is the record found, so the global scope doesn't hold that ID twice.
  const auto indexed = [&](const std::string& id) { return s.FindIndexed(id); };
  ScopeTexts(x, s.Labels(), indexed);
  ScopeTexts(x, s.Variables(), indexed);
  ScopeTexts(x, s.Modules(), indexed);
  ScopeTexts(x, s.MetaVariables(), indexed);
  ScopeTexts(x, s.Methods(), indexed);
  ScopeTexts(x, s.Images(), indexed);
  ScopeTexts(x, s.MenuBar(), indexed);
  x.End();
  x.Open("SCOPE").A("ID", "SDKSTDGUI");
  // GUI labels have their own scope and lookup, so their IDs may coincide with global ones.
  ScopeTexts(x, s.GuiLabels(), [&](const std::string& id) { return s.FindGuiLabel(id); });
  x.End();
  for (const auto& m : s.Modules()) {
    // The scope is named by the module's ID, so a module without one, or one that the lookup
    // doesn't return, gets no scope.
    if (m->Id().empty() || s.FindModule(m->Id()) != m.get()) continue;
    x.Open("SCOPE").A("ID", m->Id());
    // Menus and displays of a module are looked up together. The cast brings the result to the
    // type that carries texts, and gives null if the record isn't of that type, so nothing
    // matches.
    const auto own = [&](const std::string& id) { return dynamic_cast<const LabelledItem*>(m->FindRecord(id)); };
    ScopeTexts(x, m->menus, own);
    ScopeTexts(x, m->displays, own);
    x.End();
  }
  // Closes LANG and LANGUAGE_SUPPORT, which are still open here.
  return x.Str();
}

namespace {

// Quotes a string so that it stays on one line and different strings never print alike: control
// characters, quotes and backslashes become hex escapes, so a tab gives \x09 and a quote \x22.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable.
std::string Q(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c < 0x20 || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Prints enumerations as numbers, which also covers values the XML tables have no text for. The
// caller writes the leading word, and the line ends here.
void DumpVariable(std::ostringstream& o, const VariableDeclaration& v) {
  o << Q(v.Id()) << " cond " << v.displayCondition << " handling " << v.handling << " storage " << v.storage << " type "
    << v.dataType << " format " << Q(v.format) << " align " << Q(v.alignment) << " size " << v.sizeInBits << " c "
    << v.conditionalAttribute << " condfmt " << v.conditionalFormat;
  for (const auto& e : v.enumItems.Items())
    o << " enum " << Q(e->Id()) << ' ' << e->numericValue << ' ' << Q(e->itemText);
  // Printed for each MetaVariable, even when both are empty and Variable would write no VALUE
  // element.
  if (const auto* m = dynamic_cast<const MetaVariable*>(&v))
    o << " source " << Q(m->source) << " value " << Q(m->value);
  o << '\n';
}

void DumpMenuBar(std::ostringstream& o, const std::vector<std::unique_ptr<MenuBarItem>>& items) {
  for (const auto& i : items)
    o << "  bar " << Q(i->Id()) << ' ' << i->menuType << ' ' << i->actionType << ' ' << Q(i->actionText) << ' '
      << Q(i->menuId) << ' ' << Q(i->variableId) << '\n';
}

// Used for root menu entries and menu entries alike; the line before them in the dump shows which
// they belong to.
void DumpEntry(std::ostringstream& o, const NavigationEntry& e) {
  o << "    entry " << e.type << ' ' << Q(e.reference) << ' ' << Q(e.labelReference) << ' ' << Q(e.displayReference)
    << ' ' << Q(e.imageListIndex) << '\n';
}

}  // namespace

// Prints records in list order without looking up their IDs, so order and duplicates count in a
// comparison. A module with a repeated ID appears here although WriteDescription declares only one
// of them.
std::string DumpDescription(const CDDParserXML& s) {
  std::ostringstream o;
  o << "online " << s.FunctionOnline() << " toolbar images " << Q(s.ToolBarImageList()) << '\n';
  for (const auto& l : s.Labels()) o << "label " << Q(l->Id()) << '\n';
  // The comma operator puts the prefix into the stream before DumpVariable adds the rest of the
  // line.
  for (const auto& v : s.Variables()) o << "var ", DumpVariable(o, *v);
  for (const auto& v : s.MetaVariables()) o << "meta ", DumpVariable(o, *v);
  for (const auto& m : s.Methods()) o << "method " << Q(m->Id()) << ' ' << m->handling << '\n';
  for (const auto& i : s.Images())
    o << "image " << Q(i->Id()) << ' ' << Q(i->images[0]) << ' ' << Q(i->images[1]) << ' ' << Q(i->images[2]) << ' '
      << Q(i->linkMenu) << ' ' << i->linkHelpId << '\n';
  for (const auto& m : s.Modules()) {
    o << "module " << Q(m->Id()) << " icon " << Q(m->icon) << " init " << Q(m->initString) << " integration "
      << m->integration << " tree " << Q(m->treeImageList) << " extern " << Q(m->externalModule) << " headers "
      << Q(m->offlineHeaderRef) << ' ' << Q(m->onlineHeaderRef) << '\n';
    for (const NavigationEntry& e : m->rootMenu.entries) DumpEntry(o, e);
    for (const auto& menu : m->menus) {
      // rwroFlag, like rwroMarker of the displays below, isn't written as an attribute by
      // WriteDescription; only the condition text is.
      o << "  menu " << Q(menu->Id()) << ' ' << Q(menu->rwroCondition) << ' ' << menu->rwroFlag << '\n';
      for (const NavigationEntry& e : menu->entries) DumpEntry(o, e);
    }
    for (const auto& d : m->displays) {
      o << "  display " << Q(d->Id()) << ' ' << d->displayType << ' ' << Q(d->validityId) << ' ' << d->rwroMarker << ' '
        << Q(d->first) << Q(d->previous) << Q(d->next) << Q(d->last) << Q(d->home) << '\n';
      // All fields are printed whatever the kind, so a value left in a field that the kind doesn't
      // use shows up as a difference too.
      for (const DisplayItem& i : d->items)
        o << "    item " << i.kind << ' ' << Q(i.reference) << Q(i.labelReference) << Q(i.legend) << ' '
          << i.displayCondition << Q(i.alignment) << Q(i.format) << Q(i.helpReference) << Q(i.fontName) << ' '
          << i.normalColour << ' ' << i.visitedColour << ' ' << i.height << ' ' << i.weight << ' ' << i.italic
          << i.underline << ' ' << i.controlStyle << '\n';
    }
    DumpMenuBar(o, m->menuBar);
    for (const auto& [k, v] : m->features) o << "  feature " << Q(k) << ' ' << Q(v) << '\n';
  }
  for (const auto& h : s.HeaderEntries())
    o << "header " << Q(h->use) << Q(h->mapping) << Q(h->reference) << Q(h->statusId) << ' ' << h->origin << ' '
      << h->varType << Q(h->moduleId) << Q(h->moduleProgId) << Q(h->moduleInitString) << ' ' << h->width << ' '
      << h->height << '\n';
  for (const LanguageEntry& l : s.Languages()) o << "language " << Q(l.code) << Q(l.localName) << '\n';
  for (const LogoEntry& l : s.Logos()) o << "logo " << l.type << Q(l.reference) << '\n';
  DumpMenuBar(o, s.MenuBar());
  for (const auto& t : s.ToolBar())
    o << "tool " << Q(t->Id()) << ' ' << t->itemType << ' ' << t->actionType << ' ' << t->bitmapIndex
      << Q(t->actionText) << '\n';
  return o.str();
}

namespace {
// Lists enumeration items without the lookup that Texts applies, so an item skipped in the
// localized file still appears here with the texts it has in the store.
void DumpTextsOf(std::ostringstream& o, const LabelledItem& r) {
  o << Q(r.Id()) << Q(r.Label()) << Q(r.ToolTip()) << Q(r.HelpTopic()) << ' ' << r.HasConditional() << '\n';
  for (const ConditionalLabel& c : r.ConditionalLabels())
    o << "  if " << Q(c.condition) << Q(c.label) << Q(c.toolTip) << '\n';
  if (const auto* v = dynamic_cast<const VariableDeclaration*>(&r))
    for (const EnumerationItem* e : v->enumItems.OrderedCopy())
      o << "  enum " << Q(e->Id()) << Q(e->Label()) << Q(e->Legend()) << '\n';
}
// Applies the same address test as ScopeTexts, so the records dumped are those that
// WriteLocalizedFile writes.
template <class List, class Find>
void DumpScope(std::ostringstream& o, const List& list, Find&& find) {
  for (const auto& r : list)
    if (!r->Id().empty() && find(r->Id()) == r.get()) DumpTextsOf(o, *r);
}
}  // namespace

// Visits the scopes in the same order as WriteLocalizedFile, but without scope headings. The
// language itself isn't printed, so two stores that differ only in it give the same dump.
std::string DumpTexts(const CDDParserXML& s) {
  std::ostringstream o;
  o << "help " << Q(s.HelpFile()) << s.HelpAnchor() << Q(s.UiHelpFile()) << s.UiHelpAnchor() << '\n';
  const auto indexed = [&](const std::string& id) { return s.FindIndexed(id); };
  DumpScope(o, s.Labels(), indexed);
  DumpScope(o, s.Variables(), indexed);
  DumpScope(o, s.Modules(), indexed);
  DumpScope(o, s.MetaVariables(), indexed);
  DumpScope(o, s.Methods(), indexed);
  DumpScope(o, s.Images(), indexed);
  DumpScope(o, s.MenuBar(), indexed);
  DumpScope(o, s.GuiLabels(), [&](const std::string& id) { return s.FindGuiLabel(id); });
  for (const auto& m : s.Modules()) {
    if (m->Id().empty() || s.FindModule(m->Id()) != m.get()) continue;
    const auto own = [&](const std::string& id) { return dynamic_cast<const LabelledItem*>(m->FindRecord(id)); };
    DumpScope(o, m->menus, own);
    DumpScope(o, m->displays, own);
  }
  return o.str();
}

}  // namespace kv::guixml::testsupport
