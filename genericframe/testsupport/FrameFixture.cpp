/*
 * Holds the description and the localized texts as string constants and writes both as files into
 * a scratch folder when a fixture object is built. The constructor first passes each body through
 * the reader's test helper, which turns it into a document the reader can open. The two constants
 * are tied together by ids, so a row is named in the first and gets its text in the second. Tests
 * count on the exact order, handles and missing entries, so a change to either constant shows up
 * in their expected calls.
 */
#include "genericframe/testsupport/FrameFixture.h"

namespace kv::gftest {

// Adjacent literals join without a separator, so each piece must end where the next may begin.
// Function 20000 lists modA before modB, which fixes their module numbers 0 and 1. Handles follow
// the order of the navigation entries. modB deliberately names neither an icon nor an image list,
// which leads to the empty icon path and the standard list. CNT is declared but appears in no
// menu, so it gets no row.
const char* const kFrameDescriptionBody =
    "<LABEL_DEC LABEL_ID=\"lab\"/>"
    "<VAR_DEC VAR_ID=\"PV\"><GUI_FORMAT FORMAT_CONTROL=\".2f\"/><DATATYPE>DD_FLOAT</DATATYPE></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"MODE\"><DATATYPE COND=\"2\">DD_ENUM8</DATATYPE><ENUM_ITEM VALUE=\"1\" DDSTRING=\"one\"/>"
    "<ENUM_ITEM VALUE=\"2\" DDSTRING=\"two\"/></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"CNT\"><GUI_FORMAT FORMAT_CONTROL=\"04X\"/><DATATYPE>DD_UINT16</DATATYPE></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"__1PV\"><DATATYPE>DD_FLOAT</DATATYPE></VAR_DEC>"
    "<VAR_DEC VAR_ID=\"__2PV\"><DATATYPE>DD_FLOAT</DATATYPE></VAR_DEC>"
    "<FUNCTION_ID ID=\"20000\" IS_ONLINE=\"TRUE\"><MODULE MOD_REF=\"modA\"/><MODULE MOD_REF=\"modB\"/></FUNCTION_ID>"
    "<MODULE_DEC MOD_ID=\"modA\" MOD_ICON=\"a.png\" MOD_INTEGRATION=\"TAB\">"
    "<NAVIGATION_AREA NAVIGATION_AREA_IMAGELIST=\"tree.bmp\"><MENU MENU_REF=\"rootA\" PARDIS_REF=\"pA\"/>"
    "<MENU_DEC MENU_ID=\"rootA\"><VARIABLE_NAV VAR_REF=\"PV\" PARDIS_REF=\"pA\" COND=\"1\" LABEL_REF=\"lab\"/>"
    "<VARIABLE_NAV VAR_REF=\"MODE\" PARDIS_REF=\"pA\"/><MENU MENU_REF=\"subA\" PARDIS_REF=\"pB\"/></MENU_DEC>"
    "<MENU_DEC MENU_ID=\"subA\"><VARIABLE_NAV VAR_REF=\"__1PV\" PARDIS_REF=\"pB\"/>"
    "<VARIABLE_NAV VAR_REF=\"__2PV\" PARDIS_REF=\"pB\"/></MENU_DEC></NAVIGATION_AREA>"
    "<PARDIS_AREA><PARDIS_DEC PARDIS_ID=\"pA\" VALIDITY_ID=\"PV\" xsi:type=\"dn:custompardisdecType\">"
    "<VARIABLE_PARDIS VAR_REF=\"PV\"/></PARDIS_DEC>"
    "<PARDIS_DEC PARDIS_ID=\"pB\" xsi:type=\"dn:pardisdecType\"><VARIABLE_PARDIS VAR_REF=\"__1PV\"/></PARDIS_DEC>"
    "</PARDIS_AREA></MODULE_DEC>"
    "<MODULE_DEC MOD_ID=\"modB\" MOD_INTEGRATION=\"TAB\"><NAVIGATION_AREA><MENU MENU_REF=\"rootB\" PARDIS_REF=\"pC\"/>"
    "<MENU_DEC MENU_ID=\"rootB\"><METHOD_NAV MET_REF=\"go\" PARDIS_REF=\"pC\"/></MENU_DEC></NAVIGATION_AREA>"
    "<PARDIS_AREA><PARDIS_DEC PARDIS_ID=\"pC\" xsi:type=\"dn:pardisdecType\"><METHOD_PARDIS MET_REF=\"go\"/>"
    "</PARDIS_DEC></PARDIS_AREA></MODULE_DEC>"
    "<METAINFORMATION><LANGUAGE_SUPPORT><LANGUAGE RFC1766ACR=\"en\" LOCALLABEL=\"English\"/>"
    "<LANGUAGE RFC1766ACR=\"de\" LOCALLABEL=\"Deutsch\"/></LANGUAGE_SUPPORT></METAINFORMATION>"
    "<MET_DEC MET_ID=\"go\"><MODIFIER HANDLING=\"WRITEONLY\"/></MET_DEC>";

// English is the default and labels every item of the two trees. German covers only PV, modA,
// rootA and __1PV, so that a switch to "de" also shows what happens to items without a German
// text. Adding a German label for lab or modB would change the relabelling test.
const char* const kFrameLocalizedBody =
    "<LANG ID=\"en\" DEFAULT=\"1\"><HELPFILE FREF=\"dtm.pdf\" ANCHORS=\"EQTOHELPTOPIC\"/>"
    "<UIHELPFILE FREF=\"ui.pdf\" ANCHORS=\"NO\"/><SCOPE ID=\"GLOBAL\">"
    "<ID NAME=\"PV\"><LABEL>Pressure</LABEL><LABEL DDSTRING=\"c1\">Conditional</LABEL></ID>"
    "<ID NAME=\"MODE\"><LABEL>Mode</LABEL><ENUM ID=\"1\">One</ENUM><ENUM ID=\"2\">Two</ENUM></ID>"
    "<ID NAME=\"__1PV\"><LABEL>First</LABEL></ID><ID NAME=\"__2PV\"><LABEL>Second</LABEL></ID>"
    "<ID NAME=\"modA\"><LABEL>Module A</LABEL></ID><ID NAME=\"modB\"><LABEL>Module B</LABEL></ID>"
    "<ID NAME=\"rootA\"><LABEL>Root A</LABEL></ID><ID NAME=\"subA\"><LABEL>Sub A</LABEL></ID>"
    "<ID NAME=\"rootB\"><LABEL>Root B</LABEL></ID><ID NAME=\"go\"><LABEL>Go</LABEL></ID>"
    "<ID NAME=\"lab\"><LABEL>Heading</LABEL></ID></SCOPE></LANG>"
    "<LANG ID=\"de\"><SCOPE ID=\"GLOBAL\"><ID NAME=\"PV\"><LABEL>Druck</LABEL></ID>"
    "<ID NAME=\"modA\"><LABEL>Modul A</LABEL></ID><ID NAME=\"rootA\"><LABEL>Wurzel A</LABEL></ID>"
    "<ID NAME=\"__1PV\"><LABEL>Erster</LABEL></ID></SCOPE></LANG>";

// The folder must exist, with the schemas from the data directory, before the files are written.
// Every object has a folder of its own, so tests do not see each other's files.
FrameFixtureFiles::FrameFixtureFiles() : folder_(KV_GUIXML_DATA_DIR) {
  folder_.Write(kDescription, kv::guixml::testsupport::DescriptionText(kFrameDescriptionBody));
  folder_.Write(kLocalized, kv::guixml::testsupport::LocalizedText(kFrameLocalizedBody));
}

}  // namespace kv::gftest
