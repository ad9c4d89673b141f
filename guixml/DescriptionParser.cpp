// Parse and the walk of the description document into the store.

#include "guixml/DescriptionParser.h"

#include <cstdio>
#include <iostream>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "guixml/XercesText.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/xml/XercesSetup.h"

namespace kv::guixml {

namespace {

// Xerces is initialised at the first description read (not while the library is loaded: the
// process's own set-up may be under way on another thread, and is waited for) and terminated when
// the library is unloaded; other users' pairs are counted by Xerces itself.
struct XercesLifetime {
  // Set only after both set-up calls have returned, so the destructor never terminates what was
  // not initialised here.
  bool ok = false;
  // Swallows every exception on purpose. One leaving the constructor would leave the
  // function-local static unbuilt and the next call would try again; this way the first outcome is
  // final for the process.
  XercesLifetime() {
    try {
      // After the process's own set-up, which may be under way on another thread.
      xml::EnsureXercesInitialized();
      // This is the library's own counted initialisation, and the Terminate in the destructor is
      // its counterpart. Removing either one upsets the count for other users in the process.
      xc::XMLPlatformUtils::Initialize();
      ok = true;
    } catch (...) {
      // Without Xerces every description read fails; ok stays false.
      kv::IgnoreFailure();
    }
  }
  // Runs during unload, where an exception leaving a destructor would end the process, hence the
  // catch-all.
  ~XercesLifetime() {
    if (!ok) return;
    try {
      xc::XMLPlatformUtils::Terminate();
    } catch (...) {
      kv::IgnoreFailure();
    }
  }
};
// The static is built on the first call, and the language makes threads that arrive at the same
// time wait until it is finished.
XercesLifetime& XercesInitialization() {
  static XercesLifetime lifetime;
  return lifetime;
}

void ToStandardErrorAndLog(const char* text) {
  std::cerr << text << '\n';
  ReaderLog(text);
}

// Counts the description's errors and warnings; a fatal error is only remembered here and told
// to the user after the parse returned.
class DescriptionErrorHandler final : public xc::ErrorHandler {
public:
  // Errors include the fatal ones, and a single one makes Parse return -1. Warnings are passed on
  // as a count and do not fail the parse.
  int errors = 0, warnings = 0;
  bool failed = false, fatal = false;

  void warning(const xc::SAXParseException&) override { ++warnings; }
  // Returns instead of throwing, so the parser goes on after a recoverable error and later ones
  // are logged and counted in the same run.
  void error(const xc::SAXParseException& e) override {
    char head[64];
    std::snprintf(head, sizeof head, " XMLERROR:  %ld(%ld) : ", static_cast<long>(e.getLineNumber()),
                  static_cast<long>(e.getColumnNumber()));
    ReaderLog(std::string(head) + U8(e.getMessage()) + "\n");
    ++errors;
    failed = true;
  }
  // Also raises the error count, so Parse rejects the document through the same branch as for
  // ordinary errors. The flag merely adds the message to the user.
  void fatalError(const xc::SAXParseException&) override {
    ++errors;
    failed = true;
    fatal = true;
  }
  void resetErrors() override {
    errors = warnings = 0;
    failed = fatal = false;
  }
};

// Visits direct child elements only; text and comments between them are skipped. The result of f
// is ignored, so a "return" in a callback skips just that child, and a caller that wants to end
// the walk needs a flag of its own, as MetaInformation and ToolBar have.
template <class F>
void ForChildren(const xc::DOMNode* node, F&& f) {
  for (const xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
    if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE) f(c, U8(c->getNodeName()));
}

// Finds elements of that name at any depth, in document order. The callback decides whether to go
// on: false ends the whole section, true moves to the next element.
template <class F>
void ForElements(const xc::DOMDocument* doc, const char* name, F&& f) {
  const std::u16string key = X(name);
  const xc::DOMNodeList* list = doc->getElementsByTagName(key.c_str());
  const XMLSize_t n = list ? list->getLength() : 0;
  for (XMLSize_t i = 0; i < n; ++i)
    if (!f(list->item(i))) return;
}

// Keyword texts and the numbers they store; a text that is none of them leaves the field alone.
struct Keyword {
  std::string_view text;
  int32_t value;
};
// The comparison is exact and respects case. Since an unknown text changes nothing, the value the
// field had before the call acts as the default.
template <class T, std::size_t N>
void SetByKeyword(const std::string& text, const Keyword (&table)[N], T& field) {
  for (const Keyword& k : table)
    if (k.text == text) field = static_cast<T>(k.value);
}

constexpr Keyword kDisplayConditions[] = {{"ALWAYS", 0}, {"READONLY", 1}, {"NOTZERO", 2}, {"OFFLINE", 3}};
// "STATIC" also appears in the tables for variable styles and header variables with other numbers,
// so each attribute must be paired with its own table.
constexpr Keyword kStorages[] = {{"STATIC", 1}, {"DYNAMIC", 2}, {"CONSTANT", 3}};
constexpr Keyword kHandlings[] = {
    {"READWRITE", kREADWRITE}, {"READONLY", kREADONLY}, {"WRITEONLY", kWRITEONLY}, {"COND", kCONDITIONAL}};
constexpr Keyword kIntegrations[] = {{"TAB", kTAB}, {"MENU", kMENU}, {"NONE", kNONE}};
constexpr Keyword kVariableStyles[] = {
    {"COMBO", CTRL_VAR_COMBO},   {"LIST", CTRL_VAR_LIST}, {"RADIO", CTRL_VAR_RADIO}, {"CHECKBOX", CTRL_VAR_CHECKBOX},
    {"STATIC", CTRL_VAR_STATIC}, {"EDIT", CTRL_VAR_EDIT}, {"LED", CTRL_VAR_LED}};
constexpr Keyword kHeaderVarTypes[] = {{"STATIC", HEADERVARTYPE_STATIC},
                                       {"LED", HEADERVARTYPE_LED},
                                       {"LED_HANDLING", HEADERVARTYPE_LED_HANDLING},
                                       {"MODULE", HEADERVARTYPE_MODULE}};
// Here "FUNCTION" and "FUNCTIONONLINE" end in the same action type, while the tool bar table below
// keeps them apart.
constexpr Keyword kMenuBarTypes[] = {{"DIALOGBOX", kDIALOGBOX},
                                     {"MODULE", kMODULE},
                                     {"FUNCTION", kFUNCTION},
                                     {"FUNCTIONONLINE", kFUNCTION},
                                     {"SETLANGUAGE", kSETLANGUAGE}};
constexpr Keyword kToolBarActions[] = {
    {"DIALOGBOX", kDIALOGBOX}, {"MODULE", kMODULE}, {"FUNCTION", kFUNCTION}, {"FUNCTIONONLINE", kFUNCTIONONLINE}};
constexpr Keyword kToolBarTypes[] = {
    {"TOOLBAR_BUTTON", kTOOLBAR_BUTTON}, {"TOOLBAR_CHECK", kTOOLBAR_CHECK}, {"TOOLBAR_SEPARATOR", kTOOLBAR_SEP}};
constexpr Keyword kLogoTypes[] = {{"VENDOR", LOGO_VENDOR}, {"DEVICE", LOGO_DEVICE}};

}  // namespace

// ---------------------------------------------------------------- the walk

class DescriptionWalker {
public:
  // Keeps a reference and writes straight into the parser's lists, so records stored before an
  // exception stay there.
  explicit DescriptionWalker(CDDParserXML& p) : p_(p) {}

  // Reads the document section by section in a fixed order. Ten steps of the range of eleven are
  // made here; Parse hands the same sink on to ParseLocFile afterwards. The sink may be null.
  int Walk(const xc::DOMDocument* doc, int32_t functionId, IProgressSink* progress) {
    if (progress) {
      progress->SetRange(0, 11);
      progress->SetStep(1);
    }
    const auto step = [&] {
      if (progress) progress->StepIt();
    };
    step();
    // A label takes only its id from this document, so the callback for children is empty.
    Declarations<LabelledItem>(doc, "LABEL_DEC", "LABEL_ID", p_.labels_, [](const xc::DOMNode*, LabelledItem&) {});
    step();
    Declarations<VariableDeclaration>(doc, "VAR_DEC", "VAR_ID", p_.variables_,
                                      [this](const xc::DOMNode* n, VariableDeclaration& v) { VariableChildren(n, v); });
    step();
    // Has to run before ModuleDecs, which fills in only those modules that this call has created.
    Function(doc, functionId);
    step();
    ModuleDecs(doc);
    step();
    // The comma expression turns a void call into true, so every area in the document is visited.
    ForElements(doc, "HEADER_AREA", [&](const xc::DOMNode* n) { return HeaderArea(n), true; });
    step();
    ForElements(doc, "METAINFORMATION", [&](const xc::DOMNode* n) { return MetaInformation(n), true; });
    step();
    Declarations<MethodDeclaration>(doc, "MET_DEC", "MET_ID", p_.methods_,
                                    [](const xc::DOMNode* n, MethodDeclaration& m) {
                                      ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
                                        std::string h;
                                        if (name == "MODIFIER" && Attr(c, "HANDLING", h))
                                          SetByKeyword(h, kHandlings, m.handling);
                                      });
                                    });
    step();
    Declarations<ImageDeclaration>(doc, "IMAGE_DEC", "IMAGE_ID", p_.images_,
                                   [](const xc::DOMNode* n, ImageDeclaration& d) { ImageChildren(n, d); });
    step();
    ForElements(doc, "MENUBAR", [&](const xc::DOMNode* n) { return MenuBarItems(n, p_.menuBar_), true; });
    step();
    ForElements(doc, "TOOLBAR", [&](const xc::DOMNode* n) { return ToolBar(n), true; });
    return 0;
  }

  // The one pattern of the declaration sections: a missing ID ends the section.
  template <class R, class List, class Children>
  void Declarations(const xc::DOMDocument* doc, const char* section, const char* idName, List& list,
                    Children&& children) {
    ForElements(doc, section, [&](const xc::DOMNode* n) {
      auto record = std::make_unique<R>();
      std::string id;
      // Ends the reading of this section, not just of this element: records stored earlier stay,
      // and later elements are not looked at.
      if (!Attr(n, idName, id)) return false;
      record->SetId(id);
      children(n, *record);
      list.push_back(std::move(record));
      // The list owns the record and the index gets a plain pointer to it. It must be taken from
      // the list, because the local pointer is empty after the move; the record itself does not
      // move when the list grows.
      p_.parameterIndex_.AddRecord(list.back().get());
      return true;
    });
  }

  // Used both for variable declarations and for the overrides of a display item. The text "%COND%"
  // is a marker, not a format: it sets conditionalFormat and leaves format as it was.
  static void GuiFormat(const xc::DOMNode* n, VariableDeclaration& v) {
    std::string text;
    if (Attr(n, "DISPLAY_CONDITION", text)) SetByKeyword(text, kDisplayConditions, v.displayCondition);
    if (Attr(n, "FORMAT_CONTROL", text)) {
      if (text == "%COND%")
        v.conditionalFormat = 1;
      else
        v.format = text;
    }
    if (Attr(n, "ALIGN", text)) v.alignment = text;
  }

  // Serves VAR_DEC and VARIABLE_META alike. The id must be set beforehand, since the branch for
  // childless elements reads it.
  void VariableChildren(const xc::DOMNode* n, VariableDeclaration& v) {
    if (!n->hasChildNodes()) {
      const std::string& id = v.Id();
      // The id needs at least five characters, two underscores first and then a digit: "__12a"
      // qualifies, "__12" is too short and "__ab1" has no digit in third place. This applies only
      // to an element with no child nodes at all, and text counts as a child.
      if (id.size() > 4 && id[0] == '_' && id[1] == '_' && id[2] >= '0' && id[2] <= '9') v.dataType = TYPE_DD_NOTUNIQUE;
      return;
    }
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      std::string text;
      if (name == "GUI_FORMAT") {
        GuiFormat(c, v);
      } else if (name == "DATATYPE") {
        if (Attr(c, "STORAGE", text)) SetByKeyword(text, kStorages, v.storage);
        if (Attr(c, "SIZE_IN_BIT", text)) v.sizeInBits = DecimalValue(text);
        if (Attr(c, "COND", text)) v.conditionalAttribute = DecimalValue(text);
        // Each child node overwrites the type, so the last one decides; without children the type
        // keeps its earlier value.
        for (const xc::DOMNode* t = c->getFirstChild(); t; t = t->getNextSibling())
          v.dataType = VarTypeFromText(U8(t->getNodeValue()));
      } else if (name == "MODIFIER") {
        if (Attr(c, "HANDLING", text)) SetByKeyword(text, kHandlings, v.handling);
      } else if (name == "ENUM_ITEM") {
        std::string item;
        // An item without VALUE is dropped, whereas one without DDSTRING is still added.
        if (Attr(c, "VALUE", text)) {
          Attr(c, "DDSTRING", item);
          v.enumItems.AddItem(text, item);
        }
      } else if (name == "VALUE") {
        if (Attr(c, "SOURCE", text)) {
          // Only a MetaVariable has a source and a value. For a record from VAR_DEC the cast gives
          // null and the element is ignored.
          if (auto* meta = dynamic_cast<MetaVariable*>(&v)) {
            meta->source = text;
            // Only the first child node is read, and an empty element stores an empty value.
            const xc::DOMNode* first = c->getFirstChild();
            meta->value = first ? U8(first->getNodeValue()) : std::string();
          }
        }
      }
    });
  }

  static void ImageChildren(const xc::DOMNode* n, ImageDeclaration& d) {
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      std::string text;
      // The number is the index into images: 0 for regular, 1 for large, 2 for small. With -1 the
      // element is no size and may still be a LINK.
      const int size = name == "REGULAR" ? 0 : name == "LARGE" ? 1 : name == "SMALL" ? 2 : -1;
      if (size >= 0) {
        if (Attr(c, "IREF", text)) d.images[size] = text;
      } else if (name == "LINK") {
        if (Attr(c, "HELPID", text)) d.linkHelpId = DecimalValue(text);
        if (Attr(c, "MENU", text)) d.linkMenu = text;
      }
    });
  }

  // Picks the FUNCTION_ID element whose number equals functionId and creates a Module for each of
  // its references. If none matches, no module is created and functionOnline_ is not touched.
  void Function(const xc::DOMDocument* doc, int32_t functionId) {
    ForElements(doc, "FUNCTION_ID", [&](const xc::DOMNode* n) {
      std::string id;
      if (!Attr(n, "ID", id)) return false;
      if (DecimalValue(id) != functionId) return true;
      p_.functionOnline_ = 1;
      std::string online;
      // An explicit IS_ONLINE decides; without it, function 4 counts as offline and the others as
      // online. So functionId 4 without the attribute ends with 0, functionId 5 with 1, and
      // functionId 4 with a true attribute with 1.
      if (Attr(n, "IS_ONLINE", online)) {
        if (!BooleanText(online)) p_.functionOnline_ = 0;
      } else if (functionId == 4) {
        p_.functionOnline_ = 0;
      }
      ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
        std::string ref;
        if (name != "MODULE" || !Attr(c, "MOD_REF", ref)) return;
        auto module = std::make_unique<Module>();
        module->SetId(ref);
        p_.modules_.push_back(std::move(module));
        p_.parameterIndex_.AddRecord(p_.modules_.back().get());
        // Each module becomes a lookup scope behind the parser's own index, in the order in which
        // the function lists them.
        p_.lookupScopes_.push_back(p_.modules_.back().get());
      });
      // The first match is enough; later elements with the same number are not read.
      return false;
    });
  }

  // When a function lists the same module twice, two Module objects exist and only the first of
  // them receives the declaration.
  Module* FirstModule(const std::string& id) {
    for (auto& m : p_.modules_)
      if (m->Id() == id) return m.get();
    return nullptr;
  }

  void ModuleDecs(const xc::DOMDocument* doc) {
    ForElements(doc, "MODULE_DEC", [&](const xc::DOMNode* n) {
      std::string id, text;
      if (!Attr(n, "MOD_ID", id)) return false;
      Module* m = FirstModule(id);
      // The chosen function does not use this module, so its declaration is skipped and the search
      // goes on, unlike the missing MOD_ID above, which ends it.
      if (!m) return true;
      if (Attr(n, "MOD_ICON", text)) m->icon = text;
      if (Attr(n, "MOD_INITSTRING", text)) m->initString = text;
      if (Attr(n, "MOD_INTEGRATION", text)) SetByKeyword(text, kIntegrations, m->integration);
      ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
        if (name == "NAVIGATION_AREA")
          NavigationArea(c, *m);
        else if (name == "PARDIS_AREA")
          ParDisArea(c, *m);
        else if (name == "LINK2MODULE")
          Attr(c, "FREF", m->externalModule);
        else if (name == "MODULEMENUBAR")
          MenuBarItems(c, m->menuBar);
        else if (name == "FEATURES")
          Features(c, *m);
        else if (name == "HEADER_REF")
          HeaderRef(c, *m);
      });
      return true;
    });
  }

  static void Features(const xc::DOMNode* n, Module& m) {
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      std::string key, value;
      // Both attributes are needed, and a repeated NAME replaces the earlier value.
      if (name == "FEATURE" && Attr(c, "NAME", key) && Attr(c, "VALUE", value)) m.features[key] = value;
    });
  }

  static void HeaderRef(const xc::DOMNode* n, Module& m) {
    std::string online, offline;
    Attr(n, "ONLINE", online);
    Attr(n, "OFFLINE", offline);
    // References already stored survive an element that gives neither. If just one is given, both
    // fields are still written, so ONLINE="h1" alone sets the online reference and empties the
    // offline one.
    if (online.empty() && offline.empty()) return;
    m.onlineHeaderRef = online;
    m.offlineHeaderRef = offline;
  }

  // Menus declared here and entries of the root menu sit side by side: MENU_DEC builds a menu of
  // its own, and a plain MENU adds one entry to the module's root menu.
  static void NavigationArea(const xc::DOMNode* n, Module& m) {
    Attr(n, "NAVIGATION_AREA_IMAGELIST", m.treeImageList);
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      if (name == "MENU_DEC") {
        MenuDec(c, m);
      } else if (name == "MENU") {
        NavigationEntry e;
        // An entry without MENU_REF is appended all the same, but keeps its default type instead
        // of ROOTMENU.
        if (Attr(c, "MENU_REF", e.reference)) e.type = ROOTMENU;
        Attr(c, "PARDIS_REF", e.displayReference);
        Attr(c, "IMAGELIST_INDEX", e.imageListIndex);
        m.rootMenu.entries.push_back(std::move(e));
      }
    });
  }

  static void MenuDec(const xc::DOMNode* n, Module& m) {
    auto menu = std::make_unique<Menu>();
    std::string id;
    // Drops only this menu; the other menus of the area are still read.
    if (!Attr(n, "MENU_ID", id)) return;
    menu->SetId(id);
    bool conditional = false;
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      NavigationEntry e;
      std::string cond;
      if (name == "VARIABLE_NAV") {
        // A variable entry needs both references and is skipped otherwise. The MENU branch below
        // has no such test and keeps an entry even if its references are absent.
        if (!Attr(c, "VAR_REF", e.reference) || !Attr(c, "PARDIS_REF", e.displayReference)) return;
        e.type = VARIABLE;
        Attr(c, "LABEL_REF", e.labelReference);
        Attr(c, "IMAGELIST_INDEX", e.imageListIndex);
        // One conditional variable is enough to mark the whole menu, which is settled after all
        // entries are read.
        if (Attr(c, "COND", cond) && cond == "1") conditional = true;
      } else if (name == "MENU") {
        e.type = MENU;
        Attr(c, "MENU_REF", e.reference);
        Attr(c, "PARDIS_REF", e.displayReference);
        Attr(c, "IMAGELIST_INDEX", e.imageListIndex);
      } else if (name == "METHOD_NAV") {
        if (!Attr(c, "MET_REF", e.reference) || !Attr(c, "PARDIS_REF", e.displayReference)) return;
        e.type = METHOD;
        Attr(c, "IMAGELIST_INDEX", e.imageListIndex);
      } else if (name == "MODULE_NAV") {
        if (!Attr(c, "MOD_REF", e.reference)) return;
        e.type = MODULE;
        Attr(c, "PARDIS_REF", e.displayReference);
        Attr(c, "IMAGELIST_INDEX", e.imageListIndex);
      } else {
        return;
      }
      menu->entries.push_back(std::move(e));
    });
    // An explicit RWRO_COND takes precedence over what the entries say: with RWRO_COND="0" and a
    // variable with COND="1" the condition is "0". Without the attribute it would be "1".
    std::string rwro;
    if (Attr(n, "RWRO_COND", rwro))
      menu->SetRwroCondition(rwro);
    else if (conditional)
      menu->SetRwroCondition("1");
    m.AddMenu(std::move(menu));
  }

  static void ParDisArea(const xc::DOMNode* n, Module& m) {
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      if (name == "PARDIS_DEC") ParDisDec(c, m);
    });
  }

  static void ParDisDec(const xc::DOMNode* n, Module& m) {
    auto d = std::make_unique<Display>();
    std::string id, type;
    // Both attributes are required, and a display that lacks one is dropped without ending the
    // area.
    if (!Attr(n, "PARDIS_ID", id) || !Attr(n, "xsi:type", type)) return;
    d->SetId(id);
    Attr(n, "VALIDITY_ID", d->validityId);
    // Compares the text as written, prefix included; the prefix is not resolved to its namespace.
    if (type == "dn:custompardisdecType") d->displayType = DISPLAY_CUSTOM;
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      DisplayItem item;
      std::string text;
      if (name == "VARIABLE_PARDIS") {
        if (!Attr(c, "VAR_REF", item.reference)) return;
        item.kind = PAR_VARIABLE;
        Attr(c, "LABEL_REF", item.labelReference);
        Attr(c, "LEGEND", item.legend);
        item.controlStyle = CTRL_VAR_EDIT;
        // A missing attribute means an edit field, but an unrecognised one must not. Resetting the
        // style first makes the two differ: no attribute gives CTRL_VAR_EDIT, "LED" gives
        // CTRL_VAR_LED, and a text outside the table gives CTRL_UNKNOWN.
        if (Attr(c, "CONTROLSTYLE", text)) {
          item.controlStyle = CTRL_UNKNOWN;
          SetByKeyword(text, kVariableStyles, item.controlStyle);
        }
        Attr(c, "HELPREF", item.helpReference);
        ForChildren(c, [&](const xc::DOMNode* g, const std::string& gname) {
          if (gname != "GUI_FORMAT") return;
          // A temporary declaration lets GuiFormat be reused. All three fields are copied, so an
          // attribute that is absent brings in the default of a new declaration. The
          // conditionalFormat flag is not carried over to the item.
          VariableDeclaration fresh;
          GuiFormat(g, fresh);
          item.displayCondition = fresh.displayCondition;
          item.alignment = fresh.alignment;
          item.format = fresh.format;
        });
      } else if (name == "IMAGE_PARDIS") {
        if (!Attr(c, "IMAGE_REF", item.reference)) return;
        item.kind = PAR_IMAGE;
      } else if (name == "METHOD_PARDIS") {
        if (!Attr(c, "MET_REF", item.reference)) return;
        item.kind = PAR_METHODE;
        if (Attr(c, "CONTROLSTYLE", text) && text == "BUTTON") item.controlStyle = CTRL_MET_BUTTON;
      } else if (name == "EMPTYFIELD_PARDIS" || name == "NEWCOLUMN_PARDIS") {
        item.kind = PAR_EMPTYELEMENT;
        item.controlStyle = name == "EMPTYFIELD_PARDIS" ? CTRL_EMPTYFIELD : CTRL_NEWCOLUMN;
      } else if (name == "HEADLINE_PARDIS") {
        item.kind = PAR_HEADLINE;
        item.controlStyle = CTRL_VAR_HEADLINE;
        // A headline without a label is still appended, but its font, colours and size are then
        // not read. With one, the label fills both reference fields.
        if (Attr(c, "LABEL_REF", item.reference)) {
          item.labelReference = item.reference;
          Attr(c, "FONTNAME", item.fontName);
          if (Attr(c, "COLOR_NORMAL", text)) item.normalColour = DecimalValue(text);
          if (Attr(c, "COLOR_VISITED", text)) item.visitedColour = DecimalValue(text);
          if (Attr(c, "HEIGHT", text)) item.height = DecimalValue(text);
          if (Attr(c, "WEIGHT", text)) item.weight = DecimalValue(text);
          if (Attr(c, "ITALIC", text)) item.italic = BooleanText(text);
          if (Attr(c, "UNDERLINE", text)) item.underline = BooleanText(text);
        }
      } else if (name == "MODULE_PARDIS") {
        // Module items reuse fields meant for other kinds: labelReference holds the program id,
        // legend the init string and weight the width. Code that reads these fields has to look at
        // kind first.
        if (!Attr(c, "MOD_ID", item.reference) || !Attr(c, "MOD_PROGID", item.labelReference)) return;
        item.kind = PAR_MODULE;
        Attr(c, "MOD_INITSTRING", item.legend);
        if (Attr(c, "WIDTH", text)) item.weight = DecimalValue(text);
        if (Attr(c, "HEIGHT", text)) item.height = DecimalValue(text);
      } else if (name == "HOR_NAV") {
        std::string target, ref;
        if (!Attr(c, "TARGET", target) || !Attr(c, "PARDIS_REF", ref)) return;
        // These elements describe the neighbours of the display. A repeated TARGET replaces the
        // earlier one, and an unknown TARGET changes nothing.
        if (target == "FIRST")
          d->first = ref;
        else if (target == "PREVIOUS")
          d->previous = ref;
        else if (target == "NEXT")
          d->next = ref;
        else if (target == "LAST")
          d->last = ref;
        else if (target == "HOME")
          d->home = ref;
        // Navigation is no display item, so it must leave before the common push at the end.
        return;
      } else {
        return;
      }
      d->items.push_back(std::move(item));
    });
    m.AddDisplay(std::move(d));
  }

  void HeaderArea(const xc::DOMNode* n) {
    std::string use;
    if (!Attr(n, "USE", use)) return;  // an area without "USE" serves no mode
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      // Every child gets a record of its own with the area's USE copied in, because the headers of
      // all areas share one flat list.
      auto h = std::make_unique<HeaderEntry>();
      h->use = use;
      std::string text;
      if (name == "VARIABLE_HEADER") {
        if (!Attr(c, "STYLEGUIDE_MAPPING", h->mapping) || !Attr(c, "VAR_REF", h->reference) || !Attr(c, "ORIGIN", text))
          return;
        // ORIGIN must be present, but its text is not checked further: apart from "META" and
        // "METHODS", everything counts as a variable.
        h->origin = text == "META" ? PAR_META : text == "METHODS" ? PAR_METHODE : PAR_VARIABLE;
        Attr(c, "VAR_STATUS", h->statusId);
        if (Attr(c, "HEADER_VAR_TYPE", text)) SetByKeyword(text, kHeaderVarTypes, h->varType);
        Attr(c, "MOD_ID", h->moduleId);
        Attr(c, "MOD_PROGID", h->moduleProgId);
        Attr(c, "MOD_INITSTRING", h->moduleInitString);
        if (Attr(c, "WIDTH", text)) h->width = DecimalValue(text);
        if (Attr(c, "HEIGHT", text)) h->height = DecimalValue(text);
      } else if (name == "IMAGE_HEADER") {
        // The layout position goes into the same field as the style guide mapping of a variable,
        // so origin tells which of the two it is.
        if (!Attr(c, "LAYOUT_POSITION", h->mapping) || !Attr(c, "IMAGE_REF", h->reference)) return;
        h->origin = PAR_IMAGE;
      } else {
        return;
      }
      p_.headers_.push_back(std::move(h));
    });
  }

  void MetaInformation(const xc::DOMNode* n) {
    // Stands in for a break, which ForChildren does not offer. After a VARIABLE_META without
    // VAR_ID the remaining children, languages and logos included, are skipped; the flag is local,
    // so another METAINFORMATION element starts afresh.
    bool stop = false;
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      if (stop) return;
      if (name == "VARIABLE_META") {
        auto meta = std::make_unique<MetaVariable>();
        std::string id;
        if (!Attr(c, "VAR_ID", id)) {
          stop = true;
          return;
        }
        meta->SetId(id);
        VariableChildren(c, *meta);
        p_.metas_.push_back(std::move(meta));
        p_.parameterIndex_.AddRecord(p_.metas_.back().get());
      } else if (name == "LANGUAGE_SUPPORT") {
        ForChildren(c, [&](const xc::DOMNode* l, const std::string& lname) {
          LanguageEntry e;
          // A language is kept only if both its code and its local name are given.
          if (lname == "LANGUAGE" && Attr(l, "RFC1766ACR", e.code) && Attr(l, "LOCALLABEL", e.localName))
            p_.languages_.push_back(std::move(e));
        });
      } else if (name == "AUX_FILES") {
        ForChildren(c, [&](const xc::DOMNode* l, const std::string& lname) {
          LogoEntry e;
          std::string type;
          if (lname != "LOGO" || !Attr(l, "TYPE", type) || !Attr(l, "HREF", e.reference)) return;
          // A logo with an unknown type is stored too, with the type a new entry has by default.
          SetByKeyword(type, kLogoTypes, e.type);
          p_.logos_.push_back(std::move(e));
        });
      }
    });
  }

  // Flattens the menu tree into one list with markers, for the frame's menu bar as well as for a
  // module's. A popup P containing item A becomes kPOPUP_BEGIN with id P, kMENUITEM with id A,
  // kPOPUP_END, so begin and end markers always pair up unless an exception interrupts the walk.
  void MenuBarItems(const xc::DOMNode* n, std::vector<std::unique_ptr<MenuBarItem>>& target) {
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      std::string text;
      if (name == "MENUBAR_POPUP") {
        auto begin = std::make_unique<MenuBarItem>();
        begin->menuType = kPOPUP_BEGIN;
        if (Attr(c, "MENUBAR_ID", text)) begin->SetId(text);
        target.push_back(std::move(begin));
        // Popup starts and menu items enter the parser's own index, even when the bar belongs to a
        // module. End markers and separators do not.
        p_.parameterIndex_.AddRecord(target.back().get());
        // The recursion appends to the same list, which puts the children between the two markers.
        MenuBarItems(c, target);
        auto end = std::make_unique<MenuBarItem>();
        end->menuType = kPOPUP_END;
        target.push_back(std::move(end));
      } else if (name == "MENUBAR_SEPARATOR") {
        auto sep = std::make_unique<MenuBarItem>();
        sep->menuType = kSEPARATOR;
        target.push_back(std::move(sep));
      } else if (name == "MENUBAR_VARIABLE") {
        std::string menuId, variableId;
        // Adds no entry but changes the one pushed last into an enumeration choice, so its
        // position in the document matters. At the start of an empty list there is nothing to
        // change and the element is ignored.
        if (!target.empty() && Attr(c, "MENUBAR_MENU_ID", menuId) && Attr(c, "MENUBAR_VARIABLE_ID", variableId)) {
          target.back()->menuId = menuId;
          target.back()->variableId = variableId;
          target.back()->actionType = kENUM;
        }
      } else if (name == "MENUBAR_ITEM") {
        auto item = std::make_unique<MenuBarItem>();
        item->menuType = kMENUITEM;
        if (Attr(c, "MENUBAR_ID", text)) item->SetId(text);
        Attr(c, "MENUBAR_ACTION", item->actionText);
        if (Attr(c, "MENUBAR_TYPE", text)) SetByKeyword(text, kMenuBarTypes, item->actionType);
        target.push_back(std::move(item));
        p_.parameterIndex_.AddRecord(target.back().get());
      }
    });
  }

  void ToolBar(const xc::DOMNode* n) {
    Attr(n, "TOOLBAR_IMAGELIST", p_.toolBarImageList_);
    bool stop = false;
    ForChildren(n, [&](const xc::DOMNode* c, const std::string& name) {
      // As in MetaInformation, the flag ends the reading: an item without TOOLBAR_ITEMTYPE stops
      // this tool bar, and the items before it remain.
      if (stop || name != "TOOLBARITEM_DEC") return;
      auto item = std::make_unique<ToolBarItem>();
      std::string text;
      if (!Attr(c, "TOOLBAR_ITEMTYPE", text)) {
        stop = true;
        return;
      }
      SetByKeyword(text, kToolBarTypes, item->itemType);
      if (Attr(c, "TOOLBAR_ACTIONTYPE", text)) SetByKeyword(text, kToolBarActions, item->actionType);
      Attr(c, "TOOLBAR_ACTION", item->actionText);
      if (Attr(c, "TOOLBAR_ID", text)) item->SetId(text);
      if (Attr(c, "TOOLBAR_BITMAPINDEX", text)) item->bitmapIndex = DecimalValue(text);
      // Unlike menu entries, tool bar items are not entered in the parameter index.
      p_.toolBar_.push_back(std::move(item));
    });
  }

private:
  CDDParserXML& p_;
};

// ---------------------------------------------------------------- the parser

namespace {

// Validation against the schema the description names (unless a test turned it off), namespaces,
// full schema checking, the error handler and the resolver that hands out local schemas only.
void ConfigureParser(xml::HardenedDomParser& parser, DescriptionErrorHandler& errors,
                     xml::LocalSchemaResolver& resolver) {
  // One switch drives the validation scheme, schema processing and full checking, so they cannot
  // disagree. The settings are made anew for each parse because the parser is reused and the
  // switch may have changed.
  const bool validate = ValidationOn();
  parser.setValidationScheme(validate ? xc::XercesDOMParser::Val_Always : xc::XercesDOMParser::Val_Never);
  // Stays on without validation too; schema processing in Xerces depends on it.
  parser.setDoNamespaces(true);
  parser.setDoSchema(validate);
  parser.setValidationSchemaFullChecking(validate);
  parser.setErrorHandler(&errors);
  parser.setXMLEntityResolver(&resolver);
}

}  // namespace

CDDParserXML::CDDParserXML() = default;
CDDParserXML::~CDDParserXML() = default;

// Accepts both kinds of slash and keeps the last one in the result: "dd/x.xml" gives "dd/", and a
// bare "x.xml" gives ".". It reads descriptionPath_, so Parse must set that before building the
// resolver.
std::string CDDParserXML::DescriptionDirectory() const {
  const auto slash = descriptionPath_.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : descriptionPath_.substr(0, slash + 1);
}

// Reads the description, walks it into the lists, completes the menus and then reads the localized
// file. Returns 0 on success, -1 for errors in the document, -2 for an XMLException, -3 for a
// DOMException, -4 for other exceptions, -5 for a non-zero result of the walk and -6 if the
// localized file fails.
int CDDParserXML::Parse(const std::string& descriptionPath, const std::string& localizedPath,
                        const std::string& language, int32_t functionId, IProgressSink* progress) {
  ReaderLog("Parsing file : " + descriptionPath);
  ReaderLog("Language : " + language);
  if (language != language_) language_ = language;
  if (!XercesInitialization().ok) std::cerr << "CDDParserXML: s_XercesInitialization(!Successful) failed!" << '\n';
  descriptionPath_ = descriptionPath;
  localizedPath_ = localizedPath;
  functionId_ = functionId;
  // Drops the module scopes of an earlier parse and puts the parser's own index first; the walk
  // appends the modules behind it.
  lookupScopes_.assign(1, &parameterIndex_);

  int result = 0;
  {
    // The resolver and the error handler live outside the try block, because their counts are read
    // after it even when the parse threw.
    xml::LocalSchemaResolver resolver(DescriptionDirectory());
    DescriptionErrorHandler errors;
    try {
      // One parser per thread, kept across parses: making one costs far more than a small parse.
      thread_local xml::BlockReusingMemoryManager memory;
      // Declared after the memory manager on purpose: thread-local objects are destroyed in
      // reverse order, so the parser goes before the memory it was built on.
      thread_local std::unique_ptr<xml::HardenedDomParser> cached;
      if (!cached) cached = std::make_unique<xml::HardenedDomParser>(&memory);
      xml::HardenedDomParser& parser = *cached;
      // The cached parser outlives this call, but the handler and resolver are locals of it. The
      // guard detaches them on every way out, exceptions included, and gives back the document. No
      // DOM node may be used after this block, which is why the walk copies its texts into
      // strings.
      struct Release {
        xml::HardenedDomParser& p;
        ~Release() {
          p.setErrorHandler(nullptr);
          p.setXMLEntityResolver(nullptr);
          p.resetDocumentPool();
        }
      } release{parser};
      ConfigureParser(parser, errors, resolver);
      const std::u16string path = X(descriptionPath);
      parser.parse(xc::LocalFileInputSource(path.c_str()));
      // A document with even one error is not walked, so nothing from it enters the lists.
      if (errors.errors > 0) {
        char head[64];
        std::snprintf(head, sizeof head, "%d", errors.errors);
        ReaderLog(std::string(head) + " error(s) found while parsing file:\n " + descriptionPath);
        result = -1;
      } else if (const xc::DOMDocument* doc = parser.getDocument()) {
        if (DescriptionWalker(*this).Walk(doc, functionId, progress) != 0) {
          ToStandardErrorAndLog("CDDParserXML: ParseDocument(parser.getDocument()) failed!");
          result = -5;
        }
      }
    } catch (const xc::XMLException&) {
      ToStandardErrorAndLog("CDDParserXML: XMLException");
      result = -2;
    } catch (const xc::DOMException&) {
      ToStandardErrorAndLog("CDDParserXML: DOM_DOMException");
      result = -3;
    } catch (...) {
      // Catches what the two handlers above do not, such as the Xerces OutOfMemoryException, which
      // is not derived from XMLException.
      ToStandardErrorAndLog("CDDParserXML: ... Exception");
      result = -4;
    }
    // Recorded for every outcome, so the counts and refused references are available after a
    // failure as well.
    descriptionErrors_ = errors.errors;
    descriptionWarnings_ = errors.warnings;
    refusedReferences_ = resolver.Refusals();
    if (errors.fatal) NotifyUser("FATAL ERROR found parsing DUVOVE XML file!", "XML Reader");
  }
  if (result != 0) return result;
  // Waits until the walk is over, so that every module has all its menus and displays, and is
  // skipped if the description failed.
  for (const auto& m : modules_) m->CompleteMenus();
  // Whatever non-zero code the localized file gives, the caller sees -6.
  return ParseLocFile(progress) == 0 ? 0 : -6;
}

}  // namespace kv::guixml
