/*
 * Runs the GUI model against a small description and a matching localized file that SetUp writes
 * into a temporary folder before it creates a fresh model for the test. Most tests call Init
 * first, which has the model read both files, and then compare its queries with the two texts
 * below. Answers come back through out parameters, as plain texts, numbers or Variant tables, and
 * the HRESULT tells S_OK from S_FALSE. Several checks therefore preset an output to see whether a
 * failed query clears it or leaves it alone. The help and language tests also depend on the order
 * of their calls, because the model keeps state between them.
 */
#include "guixml/GuiXmlModel.h"

#include "guixml/DescriptionParser.h"
#include "guixml/tests/Fixture.h"
#include "platform/variant/Variant.h"

namespace kv::guixml {
namespace {

// Description body built around contrasts. Module m is declared in full, while n is merely
// referenced by the function; v has two enumerators and no MODIFIER, while c has a conditional
// handling. Attributes left out, such as the image index of c, matter as much as those given,
// because tests check the resulting defaults.
const char* const kBody =
    "<LABEL_DEC LABEL_ID=\"lab\"/>"
    "<VAR_DEC VAR_ID=\"v\"><DATATYPE>DD_ENUM8</DATATYPE><ENUM_ITEM VALUE=\"1\" DDSTRING=\"one\"/>"
    "<ENUM_ITEM VALUE=\"2\" DDSTRING=\"two\"/></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"c\"><DATATYPE SIZE_IN_BIT=\"8\" COND=\"5\">DD_UINT8</DATATYPE><MODIFIER HANDLING=\"COND\"/>"
    "</VAR_DEC>"
    "<FUNCTION_ID ID=\"20000\" IS_ONLINE=\"TRUE\"><MODULE MOD_REF=\"m\"/><MODULE MOD_REF=\"n\"/></FUNCTION_ID>"
    "<MODULE_DEC MOD_ID=\"m\" MOD_ICON=\"m.png\" MOD_INTEGRATION=\"TAB\" MOD_INITSTRING=\"init\">"
    "<NAVIGATION_AREA NAVIGATION_AREA_IMAGELIST=\"tree.png\"><MENU MENU_REF=\"root\" PARDIS_REF=\"p\"/>"
    "<MENU_DEC MENU_ID=\"root\"><VARIABLE_NAV VAR_REF=\"v\" PARDIS_REF=\"p\" IMAGELIST_INDEX=\"7\"/>"
    "<VARIABLE_NAV VAR_REF=\"c\" PARDIS_REF=\"p\"/></MENU_DEC></NAVIGATION_AREA>"
    "<PARDIS_AREA><PARDIS_DEC PARDIS_ID=\"p\" xsi:type=\"dn:pardisdecType\"><VARIABLE_PARDIS VAR_REF=\"v\"/>"
    "<HEADLINE_PARDIS LABEL_REF=\"lab\" COLOR_NORMAL=\"255\" ITALIC=\"1\"/></PARDIS_DEC></PARDIS_AREA>"
    "<FEATURES><FEATURE NAME=\"empty\" VALUE=\"\"/><FEATURE NAME=\"x\" VALUE=\"1\"/></FEATURES>"
    "<MODULEMENUBAR><MENUBAR_ITEM MENUBAR_ID=\"mb\"/></MODULEMENUBAR><LINK2MODULE FREF=\"ext.so\"/>"
    "</MODULE_DEC>"
    "<HEADER_AREA USE=\"ONLINE\"><VARIABLE_HEADER STYLEGUIDE_MAPPING=\"V0H0\" VAR_REF=\"v\" ORIGIN=\"VARIABLE\""
    " HEADER_VAR_TYPE=\"MODULE\" MOD_ID=\"hm\" MOD_PROGID=\"A.B\" WIDTH=\"30\" HEIGHT=\"40\"/></HEADER_AREA>"
    "<METAINFORMATION><LANGUAGE_SUPPORT><LANGUAGE RFC1766ACR=\"fr\" LOCALLABEL=\"Fran\"/>"
    "<LANGUAGE RFC1766ACR=\"de\" LOCALLABEL=\"Deutsch\"/><LANGUAGE RFC1766ACR=\"en\" LOCALLABEL=\"English\"/>"
    "</LANGUAGE_SUPPORT><AUX_FILES><LOGO TYPE=\"VENDOR\" HREF=\"vendor.png\"/></AUX_FILES></METAINFORMATION>"
    "<MENUBAR><MENUBAR_POPUP MENUBAR_ID=\"pop\"><MENUBAR_ITEM MENUBAR_ID=\"i1\" MENUBAR_TYPE=\"SETLANGUAGE\""
    " MENUBAR_ACTION=\"de\"/><MENUBAR_ITEM MENUBAR_ID=\"i2\"/></MENUBAR_POPUP></MENUBAR>"
    "<TOOLBAR TOOLBAR_IMAGELIST=\"tools.png\"><TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"TOOLBAR_BUTTON\" TOOLBAR_ID=\"i1\""
    " TOOLBAR_BITMAPINDEX=\"2\"/></TOOLBAR>";

// Localized body for the same names. The enumeration of v is labelled 2 before 1 to tell this
// order from the declared one, c has a label bound to a DDSTRING, and German gives nothing but the
// label of v. The UI help file points above the folder on purpose.
const char* const kLoc =
    "<LANG ID=\"en\" DEFAULT=\"1\"><HELPFILE FREF=\"dtm.pdf\" ANCHORS=\"EQTOHELPTOPIC\"/>"
    "<UIHELPFILE FREF=\"../ui.pdf\" ANCHORS=\"EQTOID\"/><SCOPE ID=\"GLOBAL\">"
    "<ID NAME=\"v\"><LABEL>Value</LABEL><ENUM ID=\"2\" LEGEND=\"b\">Two</ENUM><ENUM ID=\"1\">One</ENUM></ID>"
    "<ID NAME=\"c\"><LABEL DDSTRING=\"x\">X</LABEL><TOOLTIP DDSTRING=\"x\">tx</TOOLTIP></ID>"
    "<ID NAME=\"m\"><LABEL>Module M</LABEL></ID><ID NAME=\"i1\"><LABEL>German</LABEL></ID>"
    "<ID NAME=\"lab\"><LABEL>Heading</LABEL></ID></SCOPE></LANG>"
    "<LANG ID=\"de\"><SCOPE ID=\"GLOBAL\"><ID NAME=\"v\"><LABEL>Wert</LABEL></ID></SCOPE></LANG>";

// Records what the model reports while reading. The range starts at -1 so that a SetRange call
// that never came can be told from a real lower bound of 0.
struct Progress final : IProgressSink {
  int low = -1, high = -1, step = 0, steps = 0;
  void SetRange(int32_t l, int32_t h) override { low = l, high = h; }
  void SetStep(int32_t s) override { step = s; }
  void StepIt() override { ++steps; }
};

class GuiXmlModelTest : public testing::ReaderFixture {
protected:
  // The base class must run first: it creates dir_, into which Write puts the files, and installs
  // the notifier. A new model for each test keeps language and help cache from carrying over.
  void SetUp() override {
    ReaderFixture::SetUp();
    Write("d.xml", testing::Description(kBody));
    Write("l.xml", testing::Localized(kLoc));
    model_ = MakeCom<GuiXmlModel>();
  }
  // Reads with function 20000, the one kBody declares as online. The file names are relative to
  // Dir(), which is passed without a trailing separator.
  HRESULT Init(const std::string& language = "en") {
    return model_->Initialize(Dir(), "d.xml", "l.xml", language, 20000, &progress_);
  }
  // Cell (row, column) of a table.
  static Variant Cell(const Variant& table, int32_t row, int32_t column) {
    // EXPECT is used because ASSERT needs a function returning void. After a failed access the
    // test goes on with whatever v holds, so the comparison at the caller normally fails too.
    Variant v;
    EXPECT_EQ(table.Array().GetElement(row, column, v), S_OK);
    return v;
  }
  // Dimension 0 counts the rows and dimension 1 the columns, matching the (row, column) order in
  // Cell.
  static uint32_t Columns(const Variant& table) { return table.Array().DimensionBound(1).count; }

  ComPtr<GuiXmlModel> model_;
  Progress progress_;
};

TEST_F(GuiXmlModelTest, InitializeReadsBothFilesWithProgress) {
  ASSERT_EQ(Init(), S_OK);
  // Ten steps of 1 starting at 0 reach 10 in a range that ends at 11, so the range and the number
  // of steps are checked separately.
  EXPECT_EQ(progress_.low, 0);
  EXPECT_EQ(progress_.high, 11);
  EXPECT_EQ(progress_.step, 1);
  EXPECT_EQ(progress_.steps, 10);
  int32_t online = 0;
  EXPECT_EQ(model_->GetFunctionIdIsOnline(&online), S_OK);
  EXPECT_EQ(online, 1);
  // A null output pointer is answered with S_FALSE and not dereferenced.
  EXPECT_EQ(model_->GetFunctionIdIsOnline(nullptr), S_FALSE);
  EXPECT_EQ(model_->InterfaceSupportsErrorInfo(IidOf<IGuiXmlModel>()), S_OK);
  EXPECT_EQ(model_->InterfaceSupportsErrorInfo(IidOf<ISupportErrorInfo>()), S_FALSE);
  // A second Initialize reads into a fresh store: nothing twice.
  ASSERT_EQ(Init(), S_OK);
  // The two modules are m and n, although n has no MODULE_DEC: the reference in FUNCTION_ID is
  // enough to create it. Entries kept from the first read would raise these counts.
  EXPECT_EQ(model_->Store().Modules().size(), 2u);
  EXPECT_EQ(model_->Store().Variables().size(), 2u);
}

TEST_F(GuiXmlModelTest, DirectorySeparatorRule) {
  struct Case {
    std::string directory;
    std::string icon;
  };
  // Pairs a directory with the icon path expected from it. A separator is added only where the
  // directory does not end in one, so the first two rows give the same path with a single slash.
  const Case cases[] = {{Dir(), Dir() + "/m.png"},
                        {Dir() + "/", Dir() + "/m.png"},
                        {"C:\\dtm", "C:\\dtm\\m.png"},
                        {"C:\\dtm\\", "C:\\dtm\\m.png"},
                        {"", "\\m.png"}};
  for (const Case& c : cases) {
    ComPtr<GuiXmlModel> m(new GuiXmlModel());
    // A forward slash marks the rows that name the real test folder. The other three are checked
    // for the S_FALSE of Initialize, since no files can be read there.
    const bool folder = c.directory.find('/') != std::string::npos;
    EXPECT_EQ(m->Initialize(c.directory, "d.xml", "l.xml", "en", 20000, nullptr), folder ? S_OK : S_FALSE)
        << c.directory;
    if (!folder) continue;  // not a folder here: nothing read
    OptText icon;
    ASSERT_EQ(m->GetModuleIcon("m", &icon), S_OK) << c.directory;
    EXPECT_EQ(icon, c.icon);
  }
}

TEST_F(GuiXmlModelTest, LanguagesAndTheirChange) {
  ASSERT_EQ(Init(), S_OK);
  Variant languages;
  ASSERT_EQ(model_->GetSupportedLanguages(&languages), S_OK);
  ASSERT_EQ(languages.Array().Count(), 3u);
  EXPECT_EQ(Columns(languages), 2u);
  // Rows come sorted by language code, not in file order: kBody lists fr, de, en and the table
  // gives de, en, fr. Column 0 is the code and column 1 the local name, so cell (2, 1) is "Fran".
  EXPECT_EQ(Cell(languages, 0, 0), Variant("de"));
  EXPECT_EQ(Cell(languages, 1, 0), Variant("en"));
  EXPECT_EQ(Cell(languages, 2, 1), Variant("Fran"));

  Text label;
  int32_t conditional = 0;
  Text tip, topic, ref, value;
  ASSERT_EQ(model_->GetParameterInfo("v", "", "", PAR_VARIABLE, &value, &label, &conditional, &tip, &topic, &ref),
            S_OK);
  EXPECT_EQ(label, "Value");
  ASSERT_EQ(model_->OnLanguageIDChange("de", nullptr), S_OK);
  // The third argument is put before the label with a blank between them: "Legend" and "Wert" give
  // "Legend Wert".
  EXPECT_EQ(model_->GetParameterInfo("v", "", "Legend", PAR_VARIABLE, &value, &label, &conditional, &tip, &topic, &ref),
            S_OK);
  EXPECT_EQ(label, "Legend Wert");
  // SetLanguage does not read; a change to the same code afterwards does nothing.
  EXPECT_EQ(model_->SetLanguage("en"), S_OK);
  EXPECT_EQ(model_->OnLanguageIDChange("en", nullptr), S_OK);
  EXPECT_EQ(model_->GetParameterInfo("v", "", "", PAR_VARIABLE, &value, &label, &conditional, &tip, &topic, &ref),
            S_OK);
  // Still the German label. SetLanguage stored "en" without reading, so the change to "en" found
  // the same code and left the labels as read for "de".
  EXPECT_EQ(label, "Wert");
  Text code;
  EXPECT_EQ(model_->GetLanguage(&code), S_OK);
  EXPECT_EQ(code, "en");
  // A failing read tells the user once.
  std::filesystem::remove(dir_ / "l.xml");
  // "fr" differs from the stored "en", so this change does read, and it fails because the
  // localized file is gone.
  EXPECT_EQ(model_->OnLanguageIDChange("fr", nullptr), S_FALSE);
  ASSERT_EQ(notifier_.messages.size(), 1u);
  // The message names the description file although the missing one is l.xml; the caption carries
  // the reason.
  EXPECT_EQ(notifier_.messages[0].first, Dir() + "/d.xml");
  EXPECT_EQ(notifier_.messages[0].second, "Open failed!");
}

TEST_F(GuiXmlModelTest, HelpFilesWithCacheAndDefault) {
  // The trailing slash is needed because the expected paths are formed by appending the file name
  // directly. The folder must also exist before Write, since an ofstream does not create folders.
  const std::string defaults = Dir() + "/defaults/";
  std::filesystem::create_directories(defaults);
  Write("defaults/default_device_help_en.pdf", "x");
  SetDefaultHelpFolder(defaults);
  ASSERT_EQ(model_->SetSDKInitialization("HelpApplication=viewer|HelpParameter=-p"), S_OK);
  ASSERT_EQ(Init(), S_OK);
  Text app, param;
  EXPECT_EQ(model_->GetSDKInitHelp(&app, &param), S_OK);
  EXPECT_EQ(app, "viewer") << "before any help lookup";

  Text path;
  AnchorType anchor = kEQTOID;
  // Described but missing: the default, anchor kNO, still S_OK.
  EXPECT_EQ(model_->GetHelpFilePath(kHELPDTM, &path, &anchor), S_OK);
  EXPECT_EQ(path, defaults + "default_device_help_en.pdf");
  EXPECT_EQ(anchor, kNO);
  // Once a lookup has fallen back to the default file, the configured help application is reported
  // as empty. It comes back when a later lookup finds the described file, as the "-p" further down
  // shows.
  EXPECT_EQ(model_->GetSDKInitHelp(&app, &param), S_OK);
  EXPECT_EQ(app, "");
  // Cached: the file appearing now is not seen for the same type and language.
  Write("dtm.pdf", "pdf");
  EXPECT_EQ(model_->GetHelpFilePath(kHELPDTM, &path, &anchor), S_OK);
  EXPECT_EQ(anchor, kNO);
  // Another key fills the cache again: the UI help file lies outside the folder and counts as missing.
  EXPECT_EQ(model_->GetHelpFilePath(kHELPUI, &path, &anchor), S_OK);
  EXPECT_EQ(path, defaults + "default_device_help_en.pdf");
  // The cache holds one entry. The UI lookup replaced the DTM entry, so this call looks at the
  // disk again and now finds dtm.pdf with the anchor from the localized file.
  EXPECT_EQ(model_->GetHelpFilePath(kHELPDTM, &path, &anchor), S_OK);
  EXPECT_EQ(path, Dir() + "/dtm.pdf");
  EXPECT_EQ(anchor, kEQTOHELPTOPIC);
  EXPECT_EQ(model_->GetSDKInitHelp(&app, &param), S_OK);
  EXPECT_EQ(param, "-p");
  // Type 2: S_FALSE, kNO and the default.
  EXPECT_EQ(model_->GetHelpFilePath(2, &path, &anchor), S_FALSE);
  EXPECT_EQ(anchor, kNO);
  EXPECT_EQ(path, defaults + "default_device_help_en.pdf");
  // The default folder is set through a free function and outlives the model, so it is reset here
  // to keep it out of later tests.
  SetDefaultHelpFolder({});
}

TEST_F(GuiXmlModelTest, InitStringOfTheSdk) {
  Text value = "untouched";
  // Before an init string has been set, a key is simply not found.
  EXPECT_EQ(model_->ParseInitString("a", &value), S_FALSE);
  EXPECT_EQ(model_->SetSDKInitialization("a=1|b=x||y|c=3"), S_OK);
  EXPECT_EQ(model_->ParseInitString("b", &value), S_OK);
  // A doubled bar stands for one bar inside a value, so "b=x||y" gives "x|y" and does not end at
  // the first bar.
  EXPECT_EQ(value, "x|y");
  value = "untouched";
  EXPECT_EQ(model_->ParseInitString("d", &value), S_FALSE);
  EXPECT_EQ(value, "untouched");
  Text all;
  EXPECT_EQ(model_->GetSDKInitialization(&all), S_OK);
  // The whole string is returned as it was set, doubled bars included; they are resolved when a
  // single value is asked for.
  EXPECT_EQ(all, "a=1|b=x||y|c=3");
}

TEST_F(GuiXmlModelTest, ModuleQueries) {
  ASSERT_EQ(Init(), S_OK);
  Variant tabs;
  // Argument 1 yields the one module with TAB integration, which is m. With 0 the first row is n,
  // whose integration is kNONE because nothing declares it.
  ASSERT_EQ(model_->GetTabModules(1, &tabs), S_OK);
  EXPECT_EQ(tabs.Array().Count(), 1u);
  ASSERT_EQ(model_->GetTabModules(0, &tabs), S_OK);
  EXPECT_EQ(Cell(tabs, 0, 0), Variant("n"));
  EXPECT_EQ(Cell(tabs, 0, 1), Variant(int32_t{kNONE}));
  Text name, iconText = "x", tree = "x", help = "x";
  ASSERT_EQ(model_->GetModuleInfo("n", &name, &iconText, &tree, &help), S_OK);
  EXPECT_EQ(iconText, "") << "an empty reference is not prefixed";
  ASSERT_EQ(model_->GetModuleInfo("m", &name, &iconText, &tree, &help), S_OK);
  EXPECT_EQ(tree, Dir() + "/tree.png");
  OptText icon = "untouched";
  // Two failures are told apart by the output: a known module without an icon sets it to NULL,
  // whereas an unknown module leaves the caller's value as it was.
  EXPECT_EQ(model_->GetModuleIcon("n", &icon), S_FALSE);
  EXPECT_FALSE(icon.has_value()) << "set to NULL";
  icon = "untouched";
  EXPECT_EQ(model_->GetModuleIcon("zz", &icon), S_FALSE);
  EXPECT_EQ(icon, "untouched");
  Text ext, label, init;
  EXPECT_EQ(model_->GetExternModule("m", &ext, &label, &init), S_OK);
  // GetExternModule returns the reference as written, here "ext.so"; GetExternModulePath puts the
  // directory in front of it.
  EXPECT_EQ(ext, "ext.so");
  EXPECT_EQ(label, "Module M");
  EXPECT_EQ(init, "init");
  EXPECT_EQ(model_->GetExternModulePath("m", &ext), S_OK);
  EXPECT_EQ(ext, Dir() + "/ext.so");
  OptText feature = "untouched";
  // An empty VALUE counts as no feature: the result is S_FALSE and NULL, the same as for the
  // header references that m lacks.
  EXPECT_EQ(model_->GetModuleFeature("m", "empty", &feature), S_FALSE);
  EXPECT_FALSE(feature.has_value());
  EXPECT_EQ(model_->GetModuleFeature("m", "x", &feature), S_OK);
  EXPECT_EQ(feature, "1");
  OptText off = "u", on = "u";
  EXPECT_EQ(model_->GetHeaderRefs("m", &off, &on), S_FALSE);
  EXPECT_FALSE(off.has_value());

  Text displayId;
  int32_t iconId = 0, conditional = 0;
  ItemType type = ITEM_UNKNOWN;
  ASSERT_EQ(model_->GetItemInfo("m", "root", "v", &label, &conditional, &iconId, &displayId, &type), S_OK);
  EXPECT_EQ(iconId, 7);
  EXPECT_EQ(type, ITEM_VARIABLE);
  EXPECT_EQ(label, "Value");
  ASSERT_EQ(model_->GetItemInfo("m", "root", "c", &label, &conditional, &iconId, &displayId, &type), S_OK);
  // Without IMAGELIST_INDEX the default icon is reported. The label of c is bound to a DDSTRING,
  // so the text stays empty and the conditional flag tells the caller to ask
  // GetConditionalLabelData.
  EXPECT_EQ(iconId, ICON_DEFAULT);
  EXPECT_EQ(conditional, 1);
  EXPECT_EQ(label, "");
}

TEST_F(GuiXmlModelTest, TablesHaveTheirColumns) {
  ASSERT_EQ(Init(), S_OK);
  Variant t;
  Text image = "x";
  int32_t rwro = -1;
  ASSERT_EQ(model_->GetDisplayItems("m", "p", &image, &t, &rwro), S_OK);
  EXPECT_EQ(image, "");
  EXPECT_EQ(rwro, 0);
  EXPECT_EQ(t.Type(), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(Columns(t), 15u);
  // Rows follow the display's order, v first and the headline second. No CONTROLSTYLE is given for
  // v, which leads to the edit control.
  EXPECT_EQ(Cell(t, 0, 7), Variant(int32_t{CTRL_VAR_EDIT}));
  EXPECT_EQ(Cell(t, 1, 0), Variant("lab"));
  // Column 9 carries COLOR_NORMAL and column 13 ITALIC from the headline. Columns 10 and 14 show
  // what values that were not given look like: -1 and false.
  EXPECT_EQ(Cell(t, 1, 9), Variant(int32_t{255}));
  EXPECT_EQ(Cell(t, 1, 10), Variant(int32_t{-1}));
  EXPECT_EQ(Cell(t, 1, 13), Variant(true));
  EXPECT_EQ(Cell(t, 1, 14), Variant(false));

  ASSERT_EQ(model_->GetMenubarItems(&t), S_OK);
  EXPECT_EQ(Columns(t), 6u);
  // Three elements give four rows, because a popup adds a closing row after its items: pop, i1,
  // i2, end.
  EXPECT_EQ(t.Array().Count(), 4u);
  EXPECT_EQ(Cell(t, 1, 0), Variant("German"));
  EXPECT_EQ(Cell(t, 1, 2), Variant(int32_t{kSETLANGUAGE}));
  EXPECT_EQ(Cell(t, 3, 1), Variant(int32_t{kPOPUP_END}));
  ASSERT_EQ(model_->GetModulebarItems("m", &t), S_OK);
  EXPECT_EQ(Columns(t), 4u);
  ASSERT_EQ(model_->GetToolbarItems(&t), S_OK);
  EXPECT_EQ(Columns(t), 6u);
  EXPECT_EQ(Cell(t, 0, 0), Variant("")) << "tool-bar items get no label";
  EXPECT_EQ(Cell(t, 0, 4), Variant(int32_t{2}));
  ASSERT_EQ(model_->GetParameterEnumItems("v", PAR_VARIABLE, &t), S_OK);
  EXPECT_EQ(Columns(t), 4u);
  EXPECT_EQ(Cell(t, 0, 0), Variant("Two")) << "in the order the localized file labels them";
  EXPECT_EQ(Cell(t, 0, 1), Variant(int32_t{2}));
  // Columns of an enumerator row are label, value, legend and the DDSTRING. The first three come
  // from the localized entry for value 2, the last matches the description.
  EXPECT_EQ(Cell(t, 0, 2), Variant("b"));
  EXPECT_EQ(Cell(t, 0, 3), Variant("two"));
  ASSERT_EQ(model_->GetConditionalLabelData("c", &t), S_OK);
  EXPECT_EQ(Columns(t), 3u);
  EXPECT_EQ(Cell(t, 0, 2), Variant("tx"));
  Variant untouched("keep");
  EXPECT_EQ(model_->GetConditionalLabelData("v", &untouched), S_FALSE);
  EXPECT_EQ(untouched, Variant("keep"));
  ASSERT_EQ(model_->GetMenuItems("m", "root", &t), S_OK);
  EXPECT_EQ(Columns(t), 2u);
  EXPECT_EQ(model_->GetMenuItems("m", "nope", &untouched), S_FALSE);
  Variant logos;
  ASSERT_EQ(model_->GetLogo(LOGO_DEVICE, &logos), S_OK);
  // A logo type that the description does not give is no failure: the call returns S_OK with an
  // empty table.
  EXPECT_EQ(logos.Array().Count(), 0u);
  ASSERT_EQ(model_->GetLogo(LOGO_VENDOR, &logos), S_OK);
  Variant first;
  EXPECT_EQ(logos.Array().GetElement(0, first), S_OK);
  EXPECT_EQ(first, Variant(Dir() + "/vendor.png"));
  Text tools;
  EXPECT_EQ(model_->GetToolbarIconsList(&tools), S_OK);
  EXPECT_EQ(tools, Dir() + "/tools.png");
}

TEST_F(GuiXmlModelTest, ParameterAndHeaderQueries) {
  ASSERT_EQ(Init(), S_OK);
  VarType type = TYPE_UNKNOWN;
  int32_t size = -1, cond = -1;
  Text storage = "keep", handling = "keep";
  // S_FALSE does not mean that nothing was filled in: type, size and condition of c are valid, and
  // the handling text alone is empty.
  EXPECT_EQ(model_->GetParameterDatatype("c", PAR_VARIABLE, &type, &size, &cond, &storage, &handling), S_FALSE);
  EXPECT_EQ(type, TYPE_DD_UINT8);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(cond, 5);
  EXPECT_EQ(handling, "") << "a conditional handling gives no text";
  EXPECT_EQ(model_->GetParameterDatatype("zz", PAR_VARIABLE, &type, &size, &cond, &storage, &handling), S_FALSE);
  // An unknown variable is reported as READONLY, while v, which exists but has no MODIFIER, comes
  // out as kREADWRITE below.
  EXPECT_EQ(handling, "READONLY");
  HandlingType h = kREADONLY;
  EXPECT_EQ(model_->GetParameterType("v", PAR_VARIABLE, &type, &h), S_OK);
  EXPECT_EQ(type, TYPE_DD_ENUM8);
  EXPECT_EQ(h, kREADWRITE);
  Text id, progId, init;
  int32_t width = 0, height = 0;
  EXPECT_EQ(model_->GetHeaderCtrlInfo(MODE_ONLINE, "V0H0", &id, &progId, &init, &width, &height), S_OK);
  EXPECT_EQ(progId, "A.B");
  EXPECT_EQ(width, 30);
  // The same position is asked for in another mode. kBody has a header area for ONLINE alone, so
  // GENERAL finds nothing.
  EXPECT_EQ(model_->GetHeaderCtrlInfo(MODE_GENERAL, "V0H0", &id, &progId, &init, &width, &height), S_FALSE);
  ParType origin = PAR_UNKNOWN;
  HeaderVarType varType = HEADERVARTYPE_UNDEF;
  Text par, labelRef, status;
  EXPECT_EQ(model_->GetHeaderVarRef(static_cast<Mode>(7), "V0H0", &par, &origin, &labelRef, &status, &varType),
            S_FALSE);
  EXPECT_EQ(model_->GetHeaderVarRef(MODE_ONLINE, "V0H0", &par, &origin, &labelRef, &status, &varType), S_OK);
  EXPECT_EQ(varType, HEADERVARTYPE_MODULE);
  Text label;
  EXPECT_EQ(model_->GetGuiLabel("navBarCloseButton", &label), S_OK);
  // The localized file gives no such label, so this is the reader's built-in English text.
  EXPECT_EQ(label, "Close");
  label = "keep";
  EXPECT_EQ(model_->GetGuiLabel("nothing", &label), S_FALSE);
  EXPECT_EQ(label, "keep");
}

}  // namespace
}  // namespace kv::guixml
