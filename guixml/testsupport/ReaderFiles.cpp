/*
 * Makes the XML documents that the reader tests feed in and the folder they are read from. The
 * samples are bodies without a root element, so they have to pass through DescriptionText or
 * LocalizedText before they can be parsed. Both wrappers name their schema by bare file name,
 * which is why ScratchFolder copies the schemas in first and Write then puts the documents beside
 * them.
 */
#include "guixml/testsupport/ReaderFiles.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace kv::guixml::testsupport {

// The body goes in as it is, so it must already be well-formed and escaped. The prefix dn is bound
// to the same namespace as the default one; type values such as xsi:type="dn:pardisdecType" in the
// sample need it to resolve.
std::string DescriptionText(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DUVOVE xmlns=\"urn:kvdtm:guixml:duvove\" xmlns:dn=\"urn:kvdtm:guixml:duvove\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"urn:kvdtm:guixml:duvove duvove.xsd\">\n" +
         body + "\n</DUVOVE>\n";
}

// An empty body gives a root element with no LANG in it, which DescriptionRoundTrip uses as its
// localized file. The prefix dn is not declared here.
std::string LocalizedText(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<LANGUAGE_SUPPORT xmlns=\"urn:kvdtm:guixml:dianavloc\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"urn:kvdtm:guixml:dianavloc dianavloc.xsd\">\n" +
         body + "\n</LANGUAGE_SUPPORT>\n";
}

// The literals are joined with nothing between them, so a line that continues a tag must start
// with a blank. Several entries are odd on purpose to the reader: function 20000 lists module "m"
// twice, function 20001 names "o", which has no MODULE_DEC, variable "v" has two items of value 2
// with different DDSTRINGs and one of value "-3x", and one MENU has no attributes. The localized
// sample refers to ids declared here, so rename them in both.
const char* const kSampleDescriptionBody =
    "<LABEL_DEC LABEL_ID=\"lab\"/><LABEL_DEC LABEL_ID=\"v\"/>"
    "<VAR_DEC VAR_ID=\"v\"><GUI_FORMAT DISPLAY_CONDITION=\"OFFLINE\" FORMAT_CONTROL=\"%.2f\" ALIGN=\"right\"/>"
    "<DATATYPE STORAGE=\"STATIC\" SIZE_IN_BIT=\"8\" COND=\"1\">DD_ENUM8</DATATYPE><MODIFIER HANDLING=\"COND\"/>"
    "<ENUM_ITEM VALUE=\"1\" DDSTRING=\"one\"/><ENUM_ITEM VALUE=\"2\" DDSTRING=\"two\"/>"
    "<ENUM_ITEM VALUE=\"2\" DDSTRING=\"again\"/><ENUM_ITEM VALUE=\"-3x\"/></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"__1ab\"/><VAR_DEC VAR_ID=\"f\"><GUI_FORMAT FORMAT_CONTROL=\"%COND%\"/>"
    "<DATATYPE>DD_FLOAT</DATATYPE></VAR_DEC>"
    "<FUNCTION_ID ID=\"20000\" IS_ONLINE=\"TRUE\"><MODULE MOD_REF=\"m\"/><MODULE MOD_REF=\"n\"/>"
    "<MODULE MOD_REF=\"m\"/></FUNCTION_ID><FUNCTION_ID ID=\"20001\" IS_ONLINE=\"FALSE\"><MODULE MOD_REF=\"o\"/>"
    "</FUNCTION_ID>"
    "<MODULE_DEC MOD_ID=\"m\" MOD_ICON=\"m.png\" MOD_INTEGRATION=\"TAB\" MOD_INITSTRING=\"a=1|b=2\">"
    "<NAVIGATION_AREA NAVIGATION_AREA_IMAGELIST=\"tree.png\"><MENU MENU_REF=\"root\" PARDIS_REF=\"p\""
    " IMAGELIST_INDEX=\"0\"/><MENU/>"
    "<MENU_DEC MENU_ID=\"root\"><VARIABLE_NAV VAR_REF=\"v\" PARDIS_REF=\"p\" IMAGELIST_INDEX=\"2\" COND=\"1\""
    " LABEL_REF=\"lab\"/><METHOD_NAV MET_REF=\"go\" PARDIS_REF=\"p\"/><MODULE_NAV MOD_REF=\"n\"/>"
    "<MENU MENU_REF=\"sub\" PARDIS_REF=\"q\"/></MENU_DEC><MENU_DEC MENU_ID=\"sub\" RWRO_COND=\"0\">"
    "<VARIABLE_NAV VAR_REF=\"f\" PARDIS_REF=\"q\"/></MENU_DEC></NAVIGATION_AREA>"
    "<PARDIS_AREA><PARDIS_DEC PARDIS_ID=\"p\" VALIDITY_ID=\"f\" xsi:type=\"dn:custompardisdecType\">"
    "<VARIABLE_PARDIS VAR_REF=\"v\" LABEL_REF=\"lab\" LEGEND=\"L\" CONTROLSTYLE=\"COMBO\" HELPREF=\"h\">"
    "<GUI_FORMAT ALIGN=\"left\"/></VARIABLE_PARDIS><IMAGE_PARDIS IMAGE_REF=\"img\"/>"
    "<METHOD_PARDIS MET_REF=\"go\" CONTROLSTYLE=\"BUTTON\"/><EMPTYFIELD_PARDIS/><NEWCOLUMN_PARDIS/>"
    "<HEADLINE_PARDIS LABEL_REF=\"lab\" FONTNAME=\"Sans\" COLOR_NORMAL=\"255\" COLOR_VISITED=\"65280\""
    " HEIGHT=\"12\" WEIGHT=\"700\" ITALIC=\"1\" UNDERLINE=\"FALSE\"/>"
    "<MODULE_PARDIS MOD_ID=\"x\" MOD_PROGID=\"A.B\" MOD_INITSTRING=\"k=v\" WIDTH=\"10\" HEIGHT=\"20\"/>"
    "<HOR_NAV TARGET=\"NEXT\" PARDIS_REF=\"q\"/><HOR_NAV TARGET=\"HOME\" PARDIS_REF=\"p\"/></PARDIS_DEC>"
    "<PARDIS_DEC PARDIS_ID=\"q\" xsi:type=\"dn:pardisdecType\"><VARIABLE_PARDIS VAR_REF=\"f\"/></PARDIS_DEC>"
    "</PARDIS_AREA><LINK2MODULE FREF=\"ext.so\"/>"
    "<MODULEMENUBAR><MENUBAR_ITEM MENUBAR_ID=\"mm\" MENUBAR_TYPE=\"DIALOGBOX\" MENUBAR_ACTION=\"d\"/>"
    "</MODULEMENUBAR><FEATURES><FEATURE NAME=\"HeaderBackgroundColor\" VALUE=\"16777215\"/></FEATURES>"
    "<HEADER_REF ONLINE=\"on\" OFFLINE=\"off\"/></MODULE_DEC>"
    "<MODULE_DEC MOD_ID=\"n\" MOD_INTEGRATION=\"MENU\"/>"
    "<HEADER_AREA USE=\"GENERAL\"><VARIABLE_HEADER STYLEGUIDE_MAPPING=\"DEVICENAME\" VAR_REF=\"name\""
    " ORIGIN=\"META\" HEADER_VAR_TYPE=\"STATIC\"/><IMAGE_HEADER LAYOUT_POSITION=\"LEFT\" IMAGE_REF=\"img\"/>"
    "</HEADER_AREA><HEADER_AREA USE=\"ONLINE\"><VARIABLE_HEADER STYLEGUIDE_MAPPING=\"V0H1\" VAR_REF=\"v\""
    " ORIGIN=\"VARIABLE\" VAR_STATUS=\"f\" HEADER_VAR_TYPE=\"MODULE\" MOD_ID=\"hm\" MOD_PROGID=\"H.M\""
    " MOD_INITSTRING=\"i\" WIDTH=\"5\" HEIGHT=\"6\"/></HEADER_AREA>"
    "<METAINFORMATION><VARIABLE_META VAR_ID=\"name\"><DATATYPE>DD_VISIBLE_STR</DATATYPE>"
    "<VALUE SOURCE=\"STATIC\">Meter &amp; more</VALUE></VARIABLE_META>"
    "<LANGUAGE_SUPPORT><LANGUAGE RFC1766ACR=\"en\" LOCALLABEL=\"English\"/>"
    "<LANGUAGE RFC1766ACR=\"de\" LOCALLABEL=\"Deutsch\"/></LANGUAGE_SUPPORT>"
    "<AUX_FILES><LOGO TYPE=\"VENDOR\" HREF=\"v.png\"/><LOGO TYPE=\"DEVICE\" HREF=\"d.png\"/></AUX_FILES>"
    "</METAINFORMATION>"
    "<MET_DEC MET_ID=\"go\"><MODIFIER HANDLING=\"WRITEONLY\"/></MET_DEC>"
    "<IMAGE_DEC IMAGE_ID=\"img\"><REGULAR IREF=\"r.png\"/><LARGE IREF=\"l.png\"/><SMALL IREF=\"s.png\"/>"
    "<LINK HELPID=\"7\" MENU=\"root\"/></IMAGE_DEC>"
    "<MENUBAR><MENUBAR_POPUP MENUBAR_ID=\"pop\"><MENUBAR_VARIABLE MENUBAR_MENU_ID=\"a\" MENUBAR_VARIABLE_ID=\"v\"/>"
    "<MENUBAR_ITEM MENUBAR_ID=\"en\" MENUBAR_TYPE=\"SETLANGUAGE\" MENUBAR_ACTION=\"en\"/><MENUBAR_SEPARATOR/>"
    "<MENUBAR_POPUP MENUBAR_ID=\"inner\"><MENUBAR_ITEM MENUBAR_ID=\"fn\" MENUBAR_TYPE=\"FUNCTIONONLINE\"/>"
    "</MENUBAR_POPUP></MENUBAR_POPUP></MENUBAR>"
    "<TOOLBAR TOOLBAR_IMAGELIST=\"t.png\"><TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"TOOLBAR_CHECK\""
    " TOOLBAR_ACTIONTYPE=\"MODULE\" TOOLBAR_ACTION=\"m\" TOOLBAR_ID=\"t1\" TOOLBAR_BITMAPINDEX=\"3\"/>"
    "<TOOLBARITEM_DEC TOOLBAR_ITEMTYPE=\"TOOLBAR_SEPARATOR\"/></TOOLBAR>";

// Variable "v" has a plain label and a second one under DDSTRING "c1", and its ENUM entries come
// as 2, 2, 1, the repeated 2 told apart by "again" as in the description. Texts for "p" and "sub"
// sit in scope "m", the id of their module, while scope "none" matches no module and gives "v"
// another label. German has texts for "v" alone.
const char* const kSampleLocalizedBody =
    "<LANG ID=\"en\" DEFAULT=\"1\"><HELPFILE FREF=\"dtm.pdf\" ANCHORS=\"EQTOHELPTOPIC\"/>"
    "<UIHELPFILE FREF=\"ui.pdf\" ANCHORS=\"NO\"/><SCOPE ID=\"GLOBAL\">"
    "<ID NAME=\"v\"><LABEL>Value</LABEL><TOOLTIP>The value</TOOLTIP><HELPTOPIC>topic</HELPTOPIC>"
    "<LABEL DDSTRING=\"c1\">Conditional</LABEL><TOOLTIP DDSTRING=\"c1\">tip</TOOLTIP>"
    "<ENUM ID=\"2\" LEGEND=\"b\">Two</ENUM><ENUM ID=\"2\" DDSTRING=\"again\">Again</ENUM><ENUM ID=\"1\">One</ENUM></ID>"
    "<ID NAME=\"m\"><LABEL>Module M</LABEL></ID><ID NAME=\"go\"><LABEL>Go</LABEL></ID>"
    "<ID NAME=\"root\"><LABEL>Root via scopes</LABEL></ID><ID NAME=\"pop\"><LABEL>Popup</LABEL></ID>"
    "<ID NAME=\"lab\"><LABEL>Heading</LABEL></ID><ID NAME=\"name\"><LABEL>Name</LABEL></ID></SCOPE>"
    "<SCOPE ID=\"m\"><ID NAME=\"p\"><LABEL>Page P</LABEL></ID><ID NAME=\"sub\"><LABEL>Sub</LABEL></ID></SCOPE>"
    "<SCOPE ID=\"SDKSTDGUI\"><ID NAME=\"navBarGoHome\"><LABEL>Home</LABEL></ID>"
    "<ID NAME=\"extra\"><LABEL>Extra</LABEL></ID></SCOPE><SCOPE ID=\"none\"><ID NAME=\"v\"><LABEL>x</LABEL></ID>"
    "</SCOPE></LANG>"
    "<LANG ID=\"de\"><SCOPE ID=\"GLOBAL\"><ID NAME=\"v\"><LABEL>Wert</LABEL><ENUM ID=\"1\">Eins</ENUM></ID>"
    "</SCOPE></LANG>";

namespace {
// Atomic, so that folders made at the same time in several threads get different numbers.
std::atomic<int> g_counter{0};
}

ScratchFolder::ScratchFolder(const std::string& schemaFolder, const std::string& base) {
  namespace fs = std::filesystem;
  const fs::path root = base.empty() ? fs::temp_directory_path() : fs::path(base);
  // The process id separates test processes running side by side, the counter the folders within
  // one: the third folder of process 4711 is kv_guixml_4711_2.
  path_ = (root / ("kv_guixml_" + std::to_string(::getpid()) + "_" + std::to_string(g_counter++))).string();
  // Process ids come round again, so a run that ended without its destructors may have left this
  // name behind. copy_file below fails on an existing target, hence the removal first.
  fs::remove_all(path_);
  fs::create_directories(path_);
  // These names must match the ones in the schemaLocation of the two wrappers. A schema that
  // cannot be copied throws here.
  for (const char* schema : {"duvove.xsd", "dianavloc.xsd"})
    fs::copy_file(fs::path(schemaFolder) / schema, fs::path(path_) / schema);
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a failure instead of throwing, and an exception leaving
  // a destructor would end the process.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
  const std::string path = path_ + "/" + name;
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the caller gets the path. A file of the same name is replaced.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

}  // namespace kv::guixml::testsupport
