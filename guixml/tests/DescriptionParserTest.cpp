/*
 * Feeds small XML texts to the parser and checks the store it builds, including the return codes
 * and the messages to the user. The description is read first and creates the variables, menus,
 * modules and displays; the localized file is then laid over them and fills in labels, tool tips
 * and help files. Tests of the walk itself turn validation off, so that documents the schema
 * refuses still reach it. The tests of refused documents depend on validation being on.
 */
#include "guixml/DescriptionParser.h"

#include "guixml/tests/Fixture.h"

namespace kv::guixml {
namespace {

using testing::ReaderFixture;

class DescriptionParserTest : public ReaderFixture {};

// The walk's own rules for what the schema refuses (missing attributes) are read with validation
// off, as the fuzzers do.
class DescriptionWalkTest : public ReaderFixture {
protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    SetValidationForTesting(false);
  }
};

// Uses at(), so a store shorter than expected throws instead of reading past the end. The pointer
// is borrowed from the parser and must not outlive it.
const VariableDeclaration* Var(const CDDParserXML& p, std::size_t i) { return p.Variables().at(i).get(); }

TEST_F(DescriptionWalkTest, VariableDeclarations) {
  CDDParserXML p;
  ASSERT_EQ(
      Read(p,
           "<VAR_DEC VAR_ID=\"__1ab\"/>"
           "<VAR_DEC VAR_ID=\"__1a\"/>"
           "<VAR_DEC VAR_ID=\"_x1ab\"/>"
           "<VAR_DEC VAR_ID=\"__1cd\"> </VAR_DEC>"
           "<VAR_DEC VAR_ID=\"t1\"><DATATYPE STORAGE=\"DYNAMIC\" SIZE_IN_BIT=\"16\" COND=\"2\">DD_INT16</DATATYPE>"
           "<MODIFIER HANDLING=\"READONLY\"/><GUI_FORMAT DISPLAY_CONDITION=\"NOTZERO\" FORMAT_CONTROL=\"%COND%\""
           " ALIGN=\"right\"/></VAR_DEC>"
           "<VAR_DEC VAR_ID=\"t2\"><DATATYPE>dd_int16</DATATYPE></VAR_DEC>"
           "<VAR_DEC VAR_ID=\"t3\"><DATATYPE>DD_INT16<!--c--></DATATYPE></VAR_DEC>"
           "<VAR_DEC VAR_ID=\"e\"><ENUM_ITEM VALUE=\"0x1F\" DDSTRING=\"hex\"/><ENUM_ITEM VALUE=\"  5\"/>"
           "<ENUM_ITEM DDSTRING=\"no value\"/><MODIFIER HANDLING=\"bogus\"/></VAR_DEC>"
           "<VAR_DEC VAR_ID=\"a\"/><VAR_DEC/><VAR_DEC VAR_ID=\"never\"/>"),
      0);
  // Nine are the four ids beginning with an underscore, then t1, t2, t3, e and a. The element
  // without an id comes next and stops the reading, so "never" is not stored.
  ASSERT_EQ(p.Variables().size(), 9u) << "a VAR_DEC without VAR_ID ends the section";
  // The id alone gives this type: two underscores and three more characters with no child nodes.
  // The next three differ in one point each: "__1a" is one character short, "_x1ab" has a single
  // underscore, and "__1cd" has a blank text as a child.
  EXPECT_EQ(Var(p, 0)->dataType, TYPE_DD_NOTUNIQUE);
  EXPECT_EQ(Var(p, 1)->dataType, TYPE_UNKNOWN);
  EXPECT_EQ(Var(p, 2)->dataType, TYPE_UNKNOWN);
  EXPECT_EQ(Var(p, 3)->dataType, TYPE_UNKNOWN);
  const VariableDeclaration& t1 = *Var(p, 4);
  EXPECT_EQ(t1.dataType, TYPE_DD_INT16);
  EXPECT_EQ(t1.storage, 2);
  EXPECT_EQ(t1.sizeInBits, 16);
  EXPECT_EQ(t1.conditionalAttribute, 2);
  EXPECT_EQ(t1.handling, kREADONLY);
  EXPECT_EQ(t1.displayCondition, kDISPLAYNOTZERO);
  // "%COND%" is not kept as a format. It leaves the format empty and sets the conditional flag
  // instead.
  EXPECT_EQ(t1.format, "");
  EXPECT_EQ(t1.conditionalFormat, 1);
  EXPECT_EQ(t1.alignment, "right");
  // Type names are compared with their case, so "dd_int16" is not known.
  EXPECT_EQ(Var(p, 5)->dataType, TYPE_UNKNOWN);
  EXPECT_EQ(Var(p, 6)->dataType, TYPE_UNKNOWN) << "the last child node decides";
  const auto& items = Var(p, 7)->enumItems.Items();
  // Three items are written and two are kept, as the one without a VALUE is dropped.
  ASSERT_EQ(items.size(), 2u);
  // Values are read as decimal digits: "0x1F" stops at the x and gives 0, while the blanks in
  // front of "  5" are skipped.
  EXPECT_EQ(items[0]->numericValue, 0);
  EXPECT_EQ(items[0]->itemText, "hex");
  EXPECT_EQ(items[1]->numericValue, 5);
  // An unknown HANDLING falls back to read and write.
  EXPECT_EQ(Var(p, 7)->handling, kREADWRITE);
}

TEST_F(DescriptionWalkTest, FunctionSelectsModules) {
  struct Case {
    const char* functions;
    int32_t function;
    int32_t online;
    std::size_t modules;
  };
  // Ids are compared as numbers, so "0042" is function 42. "fAlSe" in any case and "0" mean
  // offline, but "no" counts as online. Without IS_ONLINE, function 4 is offline and function 5
  // online. A function that the document does not declare, as in the last row, reads as online
  // with no modules.
  const Case cases[] = {
      {"<FUNCTION_ID ID=\"0042\"><MODULE MOD_REF=\"m\"/></FUNCTION_ID>", 42, 1, 1},
      {"<FUNCTION_ID ID=\"42\" IS_ONLINE=\"fAlSe\"><MODULE MOD_REF=\"m\"/></FUNCTION_ID>", 42, 0, 1},
      {"<FUNCTION_ID ID=\"42\" IS_ONLINE=\"0\"/>", 42, 0, 0},
      {"<FUNCTION_ID ID=\"42\" IS_ONLINE=\"no\"/>", 42, 1, 0},
      {"<FUNCTION_ID ID=\"4\"/>", 4, 0, 0},
      {"<FUNCTION_ID ID=\"5\"/>", 5, 1, 0},
      {"<FUNCTION_ID ID=\"1\"><MODULE MOD_REF=\"a\"/><MODULE/><MODULE MOD_REF=\"b\"/></FUNCTION_ID>"
       "<FUNCTION_ID ID=\"1\"><MODULE MOD_REF=\"c\"/></FUNCTION_ID>",
       1, 1, 2},
      {"<FUNCTION_ID ID=\"2\"><MODULE MOD_REF=\"a\"/></FUNCTION_ID>", 3, 1, 0},
  };
  for (const Case& c : cases) {
    CDDParserXML p;
    ASSERT_EQ(Read(p, c.functions, c.function), 0) << c.functions;
    EXPECT_EQ(p.FunctionOnline(), c.online) << c.functions;
    EXPECT_EQ(p.Modules().size(), c.modules) << c.functions;
  }
}

// One module with a sample of each part the walk reads, together with near misses that it has to
// ignore. The module "other" stands first and is not named by the function, so taking the wrong
// one would show in the icon and in feature "f".
const char* const kModule =
    "<FUNCTION_ID ID=\"20000\"><MODULE MOD_REF=\"m\"/></FUNCTION_ID>"
    "<MODULE_DEC MOD_ID=\"other\" MOD_ICON=\"x.png\"><FEATURES><FEATURE NAME=\"f\" VALUE=\"other\"/></FEATURES>"
    "</MODULE_DEC>"
    "<MODULE_DEC MOD_ID=\"m\" MOD_ICON=\"m.png\" MOD_INTEGRATION=\"TAB\">"
    "<NAVIGATION_AREA NAVIGATION_AREA_IMAGELIST=\"tree.png\">"
    "<MENU MENU_REF=\"root\" PARDIS_REF=\"p1\" IMAGELIST_INDEX=\"7\"/><MENU/>"
    "<MENU_DEC MENU_ID=\"root\"><VARIABLE_NAV VAR_REF=\"v1\" PARDIS_REF=\"p1\"/>"
    "<VARIABLE_NAV VAR_REF=\"v2\" PARDIS_REF=\"p2\" COND=\"1\" LABEL_REF=\"lab\"/>"
    "<METHOD_NAV MET_REF=\"nope\"/><MODULE_NAV MOD_REF=\"m\"/><MENU MENU_REF=\"sub\"/></MENU_DEC>"
    "<MENU_DEC MENU_ID=\"sub\" RWRO_COND=\"01\"><VARIABLE_NAV VAR_REF=\"v3\" PARDIS_REF=\"p3\" COND=\"1\"/></MENU_DEC>"
    "<MENU_DEC MENU_ID=\"plain\"><VARIABLE_NAV VAR_REF=\"v3\" PARDIS_REF=\"p3\" COND=\"2\"/></MENU_DEC>"
    "</NAVIGATION_AREA>"
    "<PARDIS_AREA>"
    "<PARDIS_DEC PARDIS_ID=\"p1\" xsi:type=\"dn:custompardisdecType\" VALIDITY_ID=\"val\">"
    "<VARIABLE_PARDIS VAR_REF=\"v1\"/><VARIABLE_PARDIS VAR_REF=\"v2\" CONTROLSTYLE=\"edit\">"
    "<GUI_FORMAT ALIGN=\"left\"/><GUI_FORMAT FORMAT_CONTROL=\"%.2f\"/></VARIABLE_PARDIS>"
    "<HEADLINE_PARDIS LABEL_REF=\"h\" WEIGHT=\"700\" ITALIC=\"false\" UNDERLINE=\"yes\"/>"
    "<HEADLINE_PARDIS FONTNAME=\"Sans\"/>"
    "<MODULE_PARDIS MOD_ID=\"x\"/><MODULE_PARDIS MOD_ID=\"x\" MOD_PROGID=\"A.B\" WIDTH=\"10\" HEIGHT=\"20\"/>"
    "<METHOD_PARDIS MET_REF=\"go\" CONTROLSTYLE=\"BUTTON\"/><EMPTYFIELD_PARDIS/><NEWCOLUMN_PARDIS/>"
    "<HOR_NAV TARGET=\"NEXT\" PARDIS_REF=\"p2\"/><HOR_NAV TARGET=\"next\" PARDIS_REF=\"p9\"/>"
    "</PARDIS_DEC>"
    "<PARDIS_DEC PARDIS_ID=\"p2\" xsi:type=\"dn:pardisdecType\"/>"
    "<PARDIS_DEC PARDIS_ID=\"p3\" xsi:type=\"dn:pardisdecType\"/>"
    "</PARDIS_AREA>"
    "<FEATURES><FEATURE NAME=\"f\" VALUE=\"1\"/><FEATURE NAME=\"f\" VALUE=\"2\"/><FEATURE NAME=\"g\"/></FEATURES>"
    "<HEADER_REF ONLINE=\"on\"/><LINK2MODULE FREF=\"ext.dll\"/>"
    "<MODULEMENUBAR><MENUBAR_ITEM MENUBAR_ID=\"mi\" MENUBAR_TYPE=\"MODULE\"/></MODULEMENUBAR>"
    "</MODULE_DEC>";

TEST_F(DescriptionWalkTest, ModulesNavigationAndDisplays) {
  CDDParserXML p;
  ASSERT_EQ(Read(p, kModule), 0);
  ASSERT_EQ(p.Modules().size(), 1u);
  const Module& m = *p.Modules()[0];
  EXPECT_EQ(m.icon, "m.png");
  EXPECT_EQ(m.integration, kTAB);
  EXPECT_EQ(m.treeImageList, "tree.png");
  // The second MENU has no MENU_REF. It still takes a place in the list, with the type UNKNOWN.
  ASSERT_EQ(m.rootMenu.entries.size(), 2u);
  EXPECT_EQ(m.rootMenu.entries[0].type, ROOTMENU);
  EXPECT_EQ(m.rootMenu.entries[1].type, UNKNOWN);
  ASSERT_EQ(m.menus.size(), 3u);
  const Menu& root = *m.menus[0];
  ASSERT_EQ(root.entries.size(), 4u) << "a METHOD_NAV without PARDIS_REF adds nothing";
  EXPECT_EQ(root.entries[2].type, MODULE);
  EXPECT_EQ(root.entries[2].displayReference, "");
  EXPECT_EQ(root.entries[3].type, MENU);
  EXPECT_EQ(root.rwroCondition, "1") << "a conditional variable entry makes the condition 1";
  // A written RWRO_COND is kept as it stands, even though this menu also has a variable entry with
  // COND 1. In the third menu COND is 2, which does not set the condition.
  EXPECT_EQ(m.menus[1]->rwroCondition, "01");
  EXPECT_EQ(m.menus[2]->rwroCondition, "");
  ASSERT_EQ(m.displays.size(), 3u);
  const Display& d = *m.displays[0];
  EXPECT_EQ(d.displayType, DISPLAY_CUSTOM);
  // Of the two types used here, only the custom one is told apart; the plain "dn:pardisdecType"
  // reads as unknown.
  EXPECT_EQ(m.displays[1]->displayType, DISPLAY_UNKNOWN);
  EXPECT_EQ(d.validityId, "val");
  // TARGET is compared with its case: "NEXT" sets p2, and the later "next" with p9 changes
  // nothing.
  EXPECT_EQ(d.next, "p2");
  EXPECT_TRUE(d.rwroMarker) << "menu root has condition 1 and names p1";
  // Marking goes from the menu through its entries to their displays. Menu root has the condition
  // "1" and names p1 and p2; p3 is named only by menus whose conditions are "01" and empty.
  EXPECT_TRUE(m.displays[1]->rwroMarker);
  EXPECT_FALSE(m.displays[2]->rwroMarker) << "condition \"01\" marks nothing";
  // Eight are two variables, two headlines, one module, one method, the empty field and the new
  // column. The MODULE_PARDIS without MOD_PROGID is dropped, and HOR_NAV is no item.
  ASSERT_EQ(d.items.size(), 8u);
  // A variable without CONTROLSTYLE becomes an edit field, whereas a style that is given but not
  // known, here "edit" in small letters, stays unknown.
  EXPECT_EQ(d.items[0].controlStyle, CTRL_VAR_EDIT);
  EXPECT_EQ(d.items[1].controlStyle, CTRL_UNKNOWN);
  EXPECT_EQ(d.items[1].format, "%.2f");
  // The second GUI_FORMAT replaces the first as a whole, so the alignment "left" is gone although
  // the second does not mention it.
  EXPECT_EQ(d.items[1].alignment, "");
  EXPECT_EQ(d.items[2].kind, PAR_HEADLINE);
  EXPECT_EQ(d.items[2].weight, 700);
  EXPECT_EQ(d.items[2].height, 0);
  EXPECT_FALSE(d.items[2].italic);
  EXPECT_TRUE(d.items[2].underline);
  // This headline has no LABEL_REF. It keeps its place among the items, but its FONTNAME is not
  // taken over.
  EXPECT_EQ(d.items[3].fontName, "");
  EXPECT_EQ(d.items[4].kind, PAR_MODULE);
  // Module items reuse fields of the headline: the program id is in labelReference and WIDTH in
  // weight. Code that reads these fields has to look at kind first.
  EXPECT_EQ(d.items[4].labelReference, "A.B");
  EXPECT_EQ(d.items[4].weight, 10);
  EXPECT_EQ(d.items[4].height, 20);
  EXPECT_EQ(d.items[5].controlStyle, CTRL_MET_BUTTON);
  EXPECT_EQ(d.items[6].controlStyle, CTRL_EMPTYFIELD);
  EXPECT_EQ(d.items[7].controlStyle, CTRL_NEWCOLUMN);
  // A feature given twice keeps its last value, and one without a VALUE gets no entry at all.
  EXPECT_EQ(m.features.at("f"), "2");
  EXPECT_EQ(m.features.count("g"), 0u);
  EXPECT_EQ(m.onlineHeaderRef, "on");
  EXPECT_EQ(m.offlineHeaderRef, "");
  EXPECT_EQ(m.externalModule, "ext.dll");
  ASSERT_EQ(m.menuBar.size(), 1u);
  EXPECT_EQ(m.menuBar[0]->actionType, kMODULE);

  // Item lookups of the module.
  Module::ItemInfo info;
  info.type = VARIABLE;
  // The result tells about the parent, not the item: 0 for a known menu even if the item is
  // missing, -1 for an unknown menu, and the number of menus when no parent is named and the item
  // is not found. Callers have to look at info to learn whether the item was there.
  EXPECT_EQ(m.ItemLookup("root", "missing", info), 0);
  EXPECT_EQ(info.type, VARIABLE) << "untouched when the parent has no such entry";
  EXPECT_EQ(m.ItemLookup("", "missing", info), 3) << "the number of menus";
  EXPECT_EQ(m.ItemLookup("nomenu", "v1", info), -1);
  EXPECT_EQ(m.ItemLookup("root", "sub", info), 0);
  EXPECT_EQ(info.type, MENU);
}

TEST_F(DescriptionWalkTest, HeaderMetaBarsAndImages) {
  CDDParserXML p;
  ASSERT_EQ(
      Read(p,
           "<HEADER_AREA USE=\"GENERAL\"><VARIABLE_HEADER STYLEGUIDE_MAPPING=\"DEVICENAME\" VAR_REF=\"n\""
           " ORIGIN=\"META\" HEADER_VAR_TYPE=\"STATIC\"/><VARIABLE_HEADER STYLEGUIDE_MAPPING=\"X\" VAR_REF=\"x\""
           " ORIGIN=\"other\"/><VARIABLE_HEADER VAR_REF=\"y\" ORIGIN=\"META\"/>"
           "<IMAGE_HEADER LAYOUT_POSITION=\"LEFT\" IMAGE_REF=\"logo\"/></HEADER_AREA>"
           "<METAINFORMATION><VARIABLE_META VAR_ID=\"n\"><DATATYPE>DD_VISIBLE_STR</DATATYPE>"
           "<VALUE SOURCE=\"STATIC\">Meter</VALUE></VARIABLE_META>"
           "<LANGUAGE_SUPPORT><LANGUAGE RFC1766ACR=\"fr\" LOCALLABEL=\"F\"/><LANGUAGE RFC1766ACR=\"de\""
           " LOCALLABEL=\"D\"/><LANGUAGE RFC1766ACR=\"de\" LOCALLABEL=\"D2\"/></LANGUAGE_SUPPORT>"
           "<AUX_FILES><LOGO TYPE=\"VENDOR\" HREF=\"v.png\"/><LOGO TYPE=\"OTHER\" HREF=\"o.png\"/></AUX_FILES>"
           "</METAINFORMATION>"
           "<IMAGE_DEC IMAGE_ID=\"logo\"><LARGE IREF=\"a.png\"/><LARGE IREF=\"b.png\"/>"
           "<LINK HELPID=\"12\" MENU=\"mm\"/></IMAGE_DEC>"
           "<MENUBAR><MENUBAR_POPUP MENUBAR_ID=\"p\"><MENUBAR_ITEM MENUBAR_ID=\"a\" MENUBAR_TYPE=\"FUNCTIONONLINE\"/>"
           "<MENUBAR_SEPARATOR/></MENUBAR_POPUP><MENUBAR_VARIABLE MENUBAR_MENU_ID=\"mm\" MENUBAR_VARIABLE_ID=\"vv\"/>"
           "<MENUBAR_ITEM MENUBAR_ID=\"b\"/></MENUBAR>"
           "<TOOLBAR TOOLBAR_IMAGELIST=\"t1.png\"><TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"TOOLBAR_SEPARATOR\"/>"
           "<TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"other\" TOOLBAR_ACTIONTYPE=\"FUNCTIONONLINE\""
           " TOOLBAR_BITMAPINDEX=\"3\"/></TOOLBAR>"
           "<TOOLBAR TOOLBAR_IMAGELIST=\"t2.png\"><TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"TOOLBAR_CHECK\"/></TOOLBAR>"),
      0);
  // Three of the four headers are kept, as the one without STYLEGUIDE_MAPPING is dropped. An
  // ORIGIN that is not known counts as a plain variable.
  ASSERT_EQ(p.HeaderEntries().size(), 3u);
  EXPECT_EQ(p.HeaderEntries()[0]->origin, PAR_META);
  EXPECT_EQ(p.HeaderEntries()[0]->varType, HEADERVARTYPE_STATIC);
  EXPECT_EQ(p.HeaderEntries()[1]->origin, PAR_VARIABLE);
  EXPECT_EQ(p.HeaderEntries()[2]->origin, PAR_IMAGE);
  ASSERT_EQ(p.MetaVariables().size(), 1u);
  EXPECT_EQ(p.MetaVariables()[0]->value, "Meter");
  EXPECT_EQ(p.MetaVariables()[0]->source, "STATIC");
  // The second "de" is kept too; the list does not remove duplicates.
  EXPECT_EQ(p.Languages().size(), 3u);
  ASSERT_EQ(p.Logos().size(), 2u);
  // A logo of unknown type stays in the list with type -1, so the positions of the others do not
  // move.
  EXPECT_EQ(p.Logos()[1].type, -1);
  EXPECT_EQ(p.Images()[0]->images[1], "b.png");
  EXPECT_EQ(p.Images()[0]->linkHelpId, 12);
  const auto& bar = p.MenuBar();
  // The popup takes two places, its begin and its end, with its children between them.
  // MENUBAR_VARIABLE adds no entry of its own but changes the one before it, which here is the end
  // of the popup.
  ASSERT_EQ(bar.size(), 5u);
  const MenuType types[] = {kPOPUP_BEGIN, kMENUITEM, kSEPARATOR, kPOPUP_END, kMENUITEM};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(bar[i]->menuType, types[i]);
  // The same text "FUNCTIONONLINE" reads as kFUNCTION in the menu bar and as kFUNCTIONONLINE in
  // the tool bar below.
  EXPECT_EQ(bar[1]->actionType, kFUNCTION);
  EXPECT_EQ(bar[3]->actionType, kENUM) << "the variable applies to the popup end";
  EXPECT_EQ(bar[3]->variableId, "vv");
  for (const char* id : {"p", "a", "b"}) EXPECT_NE(p.FindIndexed(id), nullptr) << id;
  // Items of several tool bars are joined, 2 and 1 giving 3, but there is one image list and the
  // last one read replaces it.
  ASSERT_EQ(p.ToolBar().size(), 3u);
  EXPECT_EQ(p.ToolBar()[0]->itemType, kTOOLBAR_SEP);
  // An item type that is not known becomes a button.
  EXPECT_EQ(p.ToolBar()[1]->itemType, kTOOLBAR_BUTTON);
  EXPECT_EQ(p.ToolBar()[1]->actionType, kFUNCTIONONLINE);
  EXPECT_EQ(p.ToolBar()[1]->bitmapIndex, 3);
  EXPECT_EQ(p.ToolBar()[2]->itemType, kTOOLBAR_CHECK);
  EXPECT_EQ(p.ToolBarImageList(), "t2.png");
}

TEST_F(DescriptionParserTest, UnsafeOrBrokenDocumentsAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  // A schema that would accept anything, outside the description's folder.
  const std::string outside = (std::filesystem::path(Dir()).parent_path() / "kv_guixml_lax.xsd").string();
  // The temporary stream closes at the end of the statement, so the schema is complete on disk
  // before the parser could look for it.
  std::ofstream(outside) << "<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                            "<xs:element name=\"DUVOVE\"/></xs:schema>";
  // A missing, refused or outside schema and broken XML give -1, while a document type gives -4,
  // even in the row where its entity is not used. Since the lax schema would accept the document,
  // -1 in those rows shows that it was not applied.
  const Case cases[] = {
      {"no schema", "<?xml version=\"1.0\"?><DUVOVE/>", -1},
      {"web schema",
       "<?xml version=\"1.0\"?><DUVOVE xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
       " xsi:noNamespaceSchemaLocation=\"http://127.0.0.1:9/lax.xsd\"/>",
       -1},
      {"schema outside",
       "<?xml version=\"1.0\"?><DUVOVE xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
       " xsi:noNamespaceSchemaLocation=\"../kv_guixml_lax.xsd\"/>",
       -1},
      {"absolute schema",
       "<?xml version=\"1.0\"?><DUVOVE xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
       " xsi:noNamespaceSchemaLocation=\"" +
           outside + "\"/>",
       -1},
      {"document type", "<?xml version=\"1.0\"?><!DOCTYPE DUVOVE [<!ENTITY e \"x\">]><DUVOVE/>", -4},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE DUVOVE [<!ENTITY e SYSTEM \"/etc/passwd\">]><DUVOVE>&e;</DUVOVE>", -4},
      {"not well-formed", "<DUVOVE>", -1},
  };
  for (const Case& c : cases) {
    notifier_.messages.clear();
    CDDParserXML p;
    EXPECT_EQ(p.Parse(Write("bad.xml", c.text), Write("l.xml", testing::Localized("")), "en", 1, nullptr), c.result)
        << c.name;
    // A refused document must leave nothing behind that a caller could take for a description.
    EXPECT_TRUE(p.Variables().empty() && p.Modules().empty()) << c.name;
  }
  // The schema lies beside the fixture's folder, not in it, so the test removes it itself.
  std::filesystem::remove(outside);
  // The web and outside schemas were refused, not fetched.
  CDDParserXML p;
  // Reads the row "schema outside" once more for the count of refused references, as the parsers
  // of the loop are gone. The return code was checked there.
  p.Parse(Write("bad.xml", cases[2].text), Write("l.xml", testing::Localized("")), "en", 1, nullptr);
  EXPECT_GE(p.RefusedReferences(), 1);
}

TEST_F(DescriptionParserTest, FatalErrorIsToldOnceAfterTheParse) {
  CDDParserXML p;
  // B closes an element that A opened, which is a fatal error and not one of validation.
  EXPECT_EQ(
      p.Parse(Write("bad.xml", "<DUVOVE><A></B></DUVOVE>"), Write("l.xml", testing::Localized("")), "en", 1, nullptr),
      -1);
  ASSERT_EQ(notifier_.messages.size(), 1u);
  EXPECT_EQ(notifier_.messages[0].first, "FATAL ERROR found parsing DUVOVE XML file!");
  EXPECT_EQ(notifier_.messages[0].second, "XML Reader");
  // The counters start again at every parse: a good document after a bad one reads.
  notifier_.messages.clear();
  CDDParserXML q;
  EXPECT_EQ(Read(q, "<LABEL_DEC LABEL_ID=\"a\"/>"), 0);
  EXPECT_EQ(q.DescriptionErrors(), 0);
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(DescriptionParserTest, ValidationErrorGivesMinusOneAndAnEmptyStore) {
  CDDParserXML p;
  // The second label lacks its LABEL_ID. One such error discards the store, the valid label "a"
  // included.
  EXPECT_EQ(Read(p, "<LABEL_DEC LABEL_ID=\"a\"/><LABEL_DEC/>"), -1);
  EXPECT_EQ(p.DescriptionErrors(), 1);
  EXPECT_TRUE(p.Labels().empty());
  // A missing localized file leaves the whole description read.
  CDDParserXML q;
  // The result -6 means that the description was read and only its texts are missing. The store is
  // therefore kept here, unlike after the validation error above.
  EXPECT_EQ(q.Parse(Write("d.xml", testing::Description("<LABEL_DEC LABEL_ID=\"a\"/>")), Dir() + "/missing.xml", "en",
                    1, nullptr),
            -6);
  EXPECT_EQ(q.Labels().size(), 1u);
}

// ---------------------------------------------------------------- localized file

const char* const kTexts =
    "<VAR_DEC VAR_ID=\"v\"><DATATYPE>DD_ENUM8</DATATYPE><ENUM_ITEM VALUE=\"1\" DDSTRING=\"one\"/>"
    "<ENUM_ITEM VALUE=\"2\" DDSTRING=\"two\"/><ENUM_ITEM VALUE=\"3\" DDSTRING=\"three\"/></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"w\"><DATATYPE>DD_FLOAT</DATATYPE></VAR_DEC>"
    "<FUNCTION_ID ID=\"20000\"><MODULE MOD_REF=\"m\"/></FUNCTION_ID>"
    "<MODULE_DEC MOD_ID=\"m\"><NAVIGATION_AREA><MENU_DEC MENU_ID=\"menu\"/><MENU_DEC MENU_ID=\"w\"/>"
    "</NAVIGATION_AREA></MODULE_DEC>";

// Builds one language section; attrs goes into the tag as it is, so it has to bring its own
// quotes.
std::string Lang(const char* attrs, const char* body) { return std::string("<LANG ") + attrs + ">" + body + "</LANG>"; }

TEST_F(DescriptionParserTest, LanguagesOverlayInDocumentOrder) {
  const std::string en = Lang("ID=\"en\" DEFAULT=\"1\"",
                              "<SCOPE ID=\"GLOBAL\"><ID NAME=\"v\"><LABEL>Value</LABEL><TOOLTIP>tip</TOOLTIP></ID>"
                              "<ID NAME=\"w\"><LABEL>Width</LABEL></ID></SCOPE>");
  const std::string de = Lang("ID=\"de\"", "<SCOPE ID=\"GLOBAL\"><ID NAME=\"v\"><LABEL>Wert</LABEL></ID></SCOPE>");
  struct Case {
    std::string file;
    const char* language;
    const char* v;
    const char* w;
  };
  // Both the default section and the chosen language are applied, in the order of the file. With
  // the default first, "de" overwrites v and w keeps "Width"; with the default last, "Value"
  // overwrites "Wert" again. If neither section applies, as in the last row, the labels stay
  // empty.
  const Case cases[] = {
      {en + de, "de", "Wert", "Width"},
      {en + de, "fr", "Value", "Width"},
      {de + en, "de", "Value", "Width"},
      {de, "fr", "", ""},
  };
  for (const Case& c : cases) {
    CDDParserXML p;
    ASSERT_EQ(Read(p, kTexts, 20000, c.file, c.language), 0);
    EXPECT_EQ(p.FindIndexed("v")->Label(), c.v) << c.language;
    EXPECT_EQ(p.FindIndexed("w")->Label(), c.w) << c.language;
  }
}

TEST_F(DescriptionParserTest, ScopesConditionsEnumerationsAndGuiLabels) {
  const std::string file = Lang(
      "ID=\"en\" DEFAULT=\"1\"",
      "<HELPFILE FREF=\"dtm.pdf\" ANCHORS=\"NO\"/><UIHELPFILE FREF=\"ui.pdf\" ANCHORS=\"weird\"/>"
      "<SCOPE ID=\"GLOBAL\"><ID NAME=\"v\"><LABEL DDSTRING=\"C\">first</LABEL><LABEL DDSTRING=\"C\">second</LABEL>"
      "<TOOLTIP DDSTRING=\"D\">tip</TOOLTIP>"
      "<ENUM ID=\"3\" LEGEND=\"L3\">Three</ENUM><ENUM ID=\"1\">One</ENUM><ENUM ID=\"2\" DDSTRING=\"two\">Two</ENUM>"
      "</ID><ID NAME=\"menu\"><LABEL>via lookup scopes</LABEL></ID></SCOPE>"
      "<SCOPE ID=\"nomodule\"><ID NAME=\"v\"><LABEL>skipped</LABEL></ID></SCOPE>"
      "<SCOPE ID=\"m\"><ID NAME=\"w\"><LABEL>menu w</LABEL></ID></SCOPE>"
      "<SCOPE ID=\"SDKSTDGUI\"><ID NAME=\"navBarGoHome\"><LABEL>Start</LABEL></ID>"
      "<ID NAME=\"myLabel\"><LABEL>Mine</LABEL></ID></SCOPE>");
  CDDParserXML p;
  ASSERT_EQ(Read(p, kTexts, 20000, file), 0);
  const auto* v = dynamic_cast<const VariableDeclaration*>(p.FindIndexed("v"));
  ASSERT_NE(v, nullptr);
  // Both labels of v carry a DDSTRING, so they go to the conditional labels and the plain label
  // stays empty.
  EXPECT_EQ(v->Label(), "");
  EXPECT_TRUE(v->HasConditional());
  // Entries are kept by DDSTRING: the second label for "C" replaces the first, and the tool tip
  // for "D" makes an entry of its own with an empty label.
  ASSERT_EQ(v->ConditionalLabels().size(), 2u);
  EXPECT_EQ(v->ConditionalLabels()[0].label, "second");
  EXPECT_EQ(v->ConditionalLabels()[1].toolTip, "tip");
  EXPECT_EQ(v->ConditionalLabels()[1].label, "");
  const auto ordered = v->enumItems.OrderedCopy();
  // The order is that of the ENUM elements in the localized file, 3, 1, 2, and not that of the
  // values or of the description.
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0]->Id(), "3");
  EXPECT_EQ(ordered[0]->Legend(), "L3");
  EXPECT_EQ(ordered[1]->Id(), "1");
  EXPECT_EQ(ordered[2]->Label(), "Two");
  EXPECT_EQ(p.Modules()[0]->menus[0]->Label(), "via lookup scopes");
  // The name w belongs to a variable and to a menu of module m. The scope "m" labels the menu
  // alone, so the variable's label stays empty.
  EXPECT_EQ(p.Modules()[0]->menus[1]->Label(), "menu w");
  EXPECT_EQ(p.FindIndexed("w")->Label(), "");
  EXPECT_EQ(p.FindGuiLabel("navBarGoHome")->Label(), "Start");
  EXPECT_EQ(p.FindGuiLabel("myLabel")->Label(), "Mine");
  // The file does not mention this label, so it keeps its built-in text with the blank at the end.
  EXPECT_EQ(p.FindGuiLabel("toolInfoRangeTo")->Label(), "up to ");
  EXPECT_EQ(p.GuiLabels().size(), 26u);
  EXPECT_EQ(p.HelpFile(), "dtm.pdf");
  EXPECT_EQ(p.HelpAnchor(), kNO);
  // The anchor setting "weird" is not known and falls back to kEQTOID.
  EXPECT_EQ(p.UiHelpAnchor(), kEQTOID);

  // A second read in a language that says nothing about the GUI labels keeps them; the enumeration
  // order numbers go on from where they were.
  p.SetLanguage("de");
  // Only the localized file is read again. The description's objects stay in place, so v may still
  // be used below.
  ASSERT_EQ(p.ParseLocFile(nullptr), 0);
  EXPECT_EQ(p.FindGuiLabel("navBarGoHome")->Label(), "Start");
  // The same count as before shows that "myLabel" was found again and not added a second time.
  EXPECT_EQ(p.GuiLabels().size(), 26u);
  // The default section is applied for "de" as well and numbers the three enumeration texts anew.
  // The first pass used up 0 to 2, so the first item now has 3 and the order among them is
  // unchanged.
  EXPECT_EQ(v->enumItems.OrderedCopy()[0]->LabelOrderNumber(), 3);
}

}  // namespace
}  // namespace kv::guixml
