/*
 * Holds the table of standard strings to its layout: ids strictly ascending, and each text made of
 * English followed by "|code|translation" pairs. The expectations sit in constant tables: the
 * languages carried per id, full quoted texts, and the ids exempt from German and French.
 * SplitBars and CodesOf take a raw entry apart for comparison with them, while other checks look
 * at what LoadStdString and FilterLanguageText deliver. The tests lean on shared counts: a new
 * entry changes the total of 254, the id ranges and, unless exempt, the 211 readable ones.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/foundation/TextUtilities.h"

namespace {

// Starts with one empty part, so n bars give n + 1 parts and an empty text gives one. Empty parts
// are kept: "a||b" becomes "a", "" and "b". Even indexes therefore hold texts and odd indexes hold
// language codes.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '|') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

TEST(StringTable, IdsAscendOnceEach) {
  const auto table = GetStdStringTable();
  // The total is fixed: an entry added or dropped fails here until the number follows.
  ASSERT_EQ(table.size(), 254u);
  // Starting at 1 lets each entry be compared with the one before it. Strictly less also rules out
  // a duplicate id.
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].id, table[i].id) << "at " << table[i].id;
  }
  for (const StdStringEntry& e : table) {
    ASSERT_NE(e.text, nullptr);
    EXPECT_NE(e.text[0], '\0') << e.id;
    // Both sides are character pointers, so this compares addresses: the lookup has to hand out
    // the table's own text, not a copy of it.
    EXPECT_EQ(FindStdString(e.id), e.text);
  }
}

TEST(StringTable, EveryGroupIsComplete) {
  const struct {
    // Both ends belong to the range, so {900, 900} is a single id.
    uint32_t first;
    uint32_t last;
  } ranges[] = {
      {100, 101},     {103, 105},     {900, 900},     {1001, 1013},   {1051, 1051},   {1100, 1101},   {1103, 1108},
      {1154, 1162},   {1198, 1213},   {1300, 1305},   {1350, 1365},   {1400, 1402},   {1500, 1517},   {1601, 1618},
      {1700, 1707},   {1716, 1716},   {1732, 1732},   {1764, 1764},   {1800, 1819},   {2000, 2001},   {4000, 4020},
      {5001, 5015},   {11001, 11012}, {11301, 11301}, {21504, 21511}, {21600, 21611}, {22000, 22002}, {27136, 27138},
      {27144, 27145}, {27392, 27401}, {27648, 27651}, {28000, 28004}, {29000, 29000}, {29100, 29109},
  };
  size_t count = 0;
  for (const auto& r : ranges) {
    for (uint32_t id = r.first; id <= r.last; ++id, ++count) {
      EXPECT_NE(FindStdString(id), nullptr) << id;
    }
  }
  // The ranges add up to 254 ids. As ids do not repeat, finding each of them and matching the
  // table's size together show that no entry lies outside the ranges.
  EXPECT_EQ(count, GetStdStringTable().size());
  // Ids below the first range, above the last and in gaps, such as 102 between 101 and 103, must
  // give null and not a neighbouring entry.
  for (uint32_t id : {0u, 102u, 1000u, 1052u, 1102u, 1708u, 27139u, 65535u, 100000u}) {
    EXPECT_EQ(FindStdString(id), nullptr) << id;
  }
}

TEST(StringTable, MultilingualEntriesAreWellFormed) {
  const std::set<std::string> codes = {"de", "fr", "it", "es", "kt"};
  for (const StdStringEntry& e : GetStdStringTable()) {
    const std::vector<std::string> parts = SplitBars(e.text);
    // An odd count means the English text plus whole pairs: "Action|fr|Action|de|Aktion" gives 5
    // parts. This has to be an assertion, since the loop below reads parts[i + 1] without a
    // further check.
    ASSERT_EQ(parts.size() % 2, 1u) << e.id;
    EXPECT_FALSE(parts[0].empty()) << e.id;
    for (size_t i = 1; i < parts.size(); i += 2) {
      EXPECT_TRUE(codes.count(parts[i])) << e.id << " code " << parts[i];
      EXPECT_FALSE(parts[i + 1].empty()) << e.id;
    }
  }
}

// The languages the library's table gives an entry, in their order, and whether their wording is our
// own. The romanized Japanese part (kt) stands only where its wording is known. German and French
// follow these where the library gives none (our wording, docs/texts.md).
struct EntryLanguages {
  uint32_t id;
  // Codes separated by one space, in the order of the entry's parts. They are compared as one
  // string, so "fr de" and "de fr" are different expectations.
  const char* carried;
  // Used for one check: an id marked here must not appear among the quoted texts below.
  bool ours;
};
// An id without a row is expected to carry nothing from the library, so unless it is exempt its
// entry must hold exactly "de fr". A row whose id is not in the string table fails the order test.
const EntryLanguages kEntryLanguages[] = {
    {900, "de fr it es", false},
    {1051, "de", false},
    {1100, "de fr it es", false},
    {1101, "fr de", true},
    {1103, "fr de", true},
    {1104, "fr de", true},
    {1105, "fr de", true},
    {1106, "fr de", true},
    {1107, "fr de", true},
    {1108, "de", true},
    {1154, "fr de kt", false},
    {1155, "fr de", true},
    {1156, "fr de", true},
    {1157, "fr de", true},
    {1158, "fr de", true},
    {1159, "fr de", true},
    {1160, "fr de", true},
    {1161, "fr de", true},
    {1162, "fr de", true},
    {1300, "de", false},
    {1301, "de", false},
    {1302, "de", false},
    {1303, "de", false},
    {1304, "de", false},
    {1305, "de", false},
    {1350, "de", false},
    {1351, "de", false},
    {1352, "de", false},
    {1353, "de", false},
    {1354, "de", false},
    {1355, "de", false},
    {1356, "de", false},
    {1357, "de", false},
    {1358, "de", false},
    {1361, "de", false},
    {1363, "de", false},
    {1364, "de", false},
    {1365, "de", true},
    {1400, "de", true},
    {1401, "de", true},
    {1402, "de", true},
    {1500, "de", false},
    {1501, "de", true},
    {1502, "de", true},
    {1503, "de", true},
    {1504, "de", false},
    {1505, "de", false},
    {1506, "de", true},
    {1507, "fr de", true},
    {1508, "fr de", true},
    {1509, "fr de", true},
    {1510, "fr de", true},
    {1511, "fr de", true},
    {1512, "de", true},
    {1513, "de", false},
    {1516, "de", true},
    {1601, "de", false},
    {1602, "de", false},
    {1603, "de", true},
    {1604, "de", true},
    {1605, "de", true},
    {1606, "de", true},
    {1607, "de", true},
    {1608, "de", true},
    {1609, "de", true},
    {1610, "de", true},
    {1611, "de", true},
    {1612, "de", true},
    {1613, "de", true},
    {1614, "de", true},
    {1615, "de", false},
    {1616, "de", false},
    {1617, "de", false},
    {1618, "de", false},
    {1700, "fr de kt", false},
    {1702, "fr de", true},
    {1703, "fr de", true},
    {1704, "fr de", true},
    {1705, "fr de", true},
    {1706, "fr de", true},
    {1707, "fr de", true},
    {1716, "fr de", true},
    {1732, "de", true},
    {1764, "de", true},
    {1800, "fr de", false},
    {1801, "fr de", false},
    {1802, "fr de", false},
    {1803, "de", true},
    {1804, "fr de", true},
    {1806, "fr de", true},
    {1807, "de", false},
    {1810, "de", true},
    {2000, "de", true},
    {2001, "de", true},
    {4003, "de", false},
    {4004, "de", false},
    {4005, "de", false},
    {4006, "de", false},
    {4007, "de", false},
    {4008, "de", false},
    {4009, "de", false},
    {4010, "de", false},
    {4011, "de", false},
    {4012, "de", false},
    {4013, "de", false},
    {4014, "de", false},
    {4015, "de", false},
    {4016, "de", true},
    {4017, "de", false},
    {4019, "de", false},
    {4020, "de", false},
    {5006, "de", true},
    {5009, "de", true},
    {5010, "de", false},
    {5011, "de", false},
    {5015, "de", false},
    {11001, "de fr it es", false},
    {11002, "de fr it es", false},
    {11003, "de fr it es", true},
    {11005, "de fr it es", false},
    {11006, "de fr it es", true},
    {11007, "de", false},
    {11008, "de", false},
    {11009, "de", false},
    {11010, "de", false},
    {11011, "de", false},
    {11012, "de", false},
    {11301, "de", true},
    {21504, "de fr", false},
    {21505, "de fr", true},
    {21506, "de fr", true},
    {21507, "de fr", true},
    {21508, "de fr", true},
    {21509, "de fr", true},
    {21510, "de fr", true},
    {21511, "de fr", true},
    {21601, "de", false},
    {21603, "de", false},
    {21605, "de", false},
    {21607, "de", false},
    {21609, "de", false},
    {21611, "de", false},
    {28004, "de", true},
    {29000, "de", false},
    {29100, "de fr", true},
    {29101, "de fr", true},
    {29102, "de fr", true},
    {29103, "de fr", true},
    {29104, "de fr", true},
    {29105, "de fr", true},
    {29106, "de fr", true},
    {29107, "de fr", true},
    {29108, "de fr", true},
    {29109, "de fr", true},
};

const EntryLanguages& LanguagesOf(uint32_t id) {
  // Static, because the caller receives a reference that must stay valid after the return. Its
  // empty list of codes stands for an id without a row.
  static const EntryLanguages none{0, "", false};
  for (const EntryLanguages& e : kEntryLanguages)
    if (e.id == id) return e;
  return none;
}

// Every entry that carries other languages, whole, as the system quotes it: the English text, then
// "|code|translation" per language, misspellings and line breaks included.
struct MultilingualEntry {
  uint32_t id;
  const char* text;
};
// Each text is compared byte for byte with the start of the table's entry, and its German part
// must not be empty. Correcting a spelling or a double space on one side alone breaks the match.
const MultilingualEntry kMultilingualEntries[] = {
    {900, "Process Aborted|de|Vorgang abgebrochen|fr|Processus abandonné|it|Processo terminato|es|Proceso anulado"},
    {1051, "Cannot establish a connection|de|Die Verbindung konnte nicht aufgebaut werden"},
    {1100,
     "Communication error|de|Kommunikationsfehler|fr|Erreur de communication|it|Errore di comunicazione|es|Error de "
     "comunicaciones"},
    {1154, "Hardware Device Status|fr|Etats matériels|de|Geräte Status|kt|ha-dowhea debaisu sute-tasu"},
    {1300, "value changed by user|de|Der Wert wurde geändert"},
    {1301, "has to be edited|de|Eingabe erforderlich"},
    {1302, "dynamic value|de|Der Wert ist dynamisch"},
    {1303, "value is read only|de|Der Wert ist gesperrt"},
    {1304, "click the icon or press <F1>|de|Klicken Sie das Icon oder drücken Sie F1, um mehr Hilfe zu erhalten."},
    {1305, "initial value|de|Initialisierungswert"},
    {1350, "specific error|de|Unbekannter Fehler"},
    {1351, "data type error|de|Datentypfehler"},
    {1352, "syntax error|de|Syntaxfehler"},
    {1353, "range check failed|de|Bereichsverletzung"},
    {1354, "to many chanracters|de|Zeichenkette zu lang"},
    {1355, "string contains a non legal character|de|Ungültige Zeichen in der Zeichenkette"},
    {1356, "Action|de|Aktion"},
    {1357, "Parameter|de|Parameter"},
    {1358, "Value|de|Wert"},
    {1361, "Description|de|Beschreibung"},
    {1363, "Cancel Method|de|Abbruch Methode"},
    {1364, "Error|de|Fehler"},
    {1500, "Communication|de|Kommunikation"},
    {1504, "Status Information|de|Zustandsinformation"},
    {1505, "Simulation|de|Simulation"},
    {1513, "Process Trend|de|Trenddarstellung"},
    {1601, "Refresh Time (dynamic)|de|Aktualisierungsintervall (dynamisch)"},
    {1602,
     "timer interval for refresh of dynamic variables|de|Zeitintervall für die Aktualisierung dynamischer Variablen"},
    {1615, "Refresh Time (static)|de|Aktualisierungsintervall (static)"},
    {1616,
     "timer interval for refresh of static variables|de|Zeitintervall für die Aktualisierung statischer Variablen"},
    {1617, "Bus Address|de|Bus-Adresse"},
    {1618, "defines the communication address for the device|de|entspricht der Bus-Addresse des Geräts"},
    {1700, "Data Response Codes|fr|Réponses liées aux paramètres|de|Antwort-Codes|kt|de-ta outou ko-do"},
    {1800, "Progress|fr|Progrès|de|Vortschritt"},
    {1801, "Action|fr|Action|de|Aktion"},
    {1802, "Step|fr|Étape|de|Schritt"},
    {1807, "Online Mode|de|Online Modus"},
    {4003, "Online Parameterize|de|Online-Parametrierung"},
    {4004, "Online Compare|de|Online-Vergleich"},
    {4005, "Offline Parameterize|de|Offline-Parametrierung"},
    {4006, "Offline Compare|de|Offline-Vergleich"},
    {4007, "Observe|de|Beobachtung"},
    {4008, "Management|de|Management"},
    {4009, "Force|de|Simulation"},
    {4010, "Diagnosis|de|Diagnose"},
    {4011, "Configuration|de|Konfiguration"},
    {4012, "Audit Trail|de|Audit Trail"},
    {4013, "Asset Management|de|Asset Management"},
    {4014, "Adjust Set Value|de|Abgleich"},
    {4015, "About|de|Über"},
    {4017, "Reset|de|Zurücksetzen"},
    {4019, "Device Status|de|Geräte Status"},
    {4020, "Lock/Unlock|de|Sperren/Freigeben"},
    {5010, "Read From Device|de|Lesen vom Gerät"},
    {5011, "Write To Device|de|Schreiben zum Gerät"},
    {5015, "Download was aborted.|de|Download wurde nicht durchgeführt."},
    {11001, "Syntax error|de|Syntaxfehler|fr|Erreur de syntaxe|it|Errore di sintassi|es|Error de sintaxis"},
    {11002,
     "Syntax error in DDL declaration|de|Syntaxfehler in DDL-Deklaration|fr|Erreur de syntaxe dans la déclaration "
     "DDL|it|Errore di sintassi nella dichiarazione DDL|es|Error de sintaxis en la declaración DDL"},
    {11005, "Message|de|Nachricht|fr|Message|it|Messaggio|es|Mensaje"},
    {11007, "DD - Evaluation Error|de|DD - Evaluierungsfehler"},
    {11008, "Runtime Erro|de|Laufzeitfehler"},
    {11009, "DD-Object Error|de|DD-Objektfehler"},
    {11010, "Response Code Error|de|Kommunikationsfehler"},
    {11011, "Response Code Warning|de|Warnung"},
    {11012,
     "WARNING: Parametrisation is not  possible because \"%TITLE\" is openned.|de|ACHTUNG: Parametrierung nicht "
     "möglich während \"%TITLE\" geöffnet ist."},
    {21504, "Device|de|Geräte|fr|Appareil"},
    {21601,
     "The connected device does not match with associated DTM!\nThe \"MANUFACTURER_ID\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"MANUFACTURER_ID\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nDie Verbindung zum Gerät konnte nicht hergestellt werden."},
    {21603,
     "The connected device does not match with associated DTM!\nThe \"DEVICE_ID\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"DEVICE_ID\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nDie Verbindung zum Gerät konnte nicht hergestellt werden."},
    {21605,
     "The connected device does not match with associated DTM!\nThe \"DEVICE_IDENT_NUMBER\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"DEVICE_IDENT_NUMBER\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nDie Verbindung zum Gerät konnte nicht hergestellt werden."},
    {21607,
     "The connected device does not match with associated DTM!\nThe \"SOFTWARE_REVISION\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nDo you want to establish connection to device?|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"SOFTWARE_REVISION\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nMöchten Sie Verbindung zum Gerät aufbauen."},
    // An empty line before the last German line.
    {21609,
     "The connected device does not match with associated DTM!\nThe \"HARDWARE_REVISION\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nDo you want to establish connection to device?|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"HARDWARE_REVISION\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\n\nMöchten Sie Verbindung zum Gerät aufbauen."},
    {21611,
     "The connected device does not match with associated DTM!\nThe \"PROFILE_REV\" is not correct.\n"
     "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established.|de|"
     "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"PROFILE_REV\" is nicht korrekt.\n"
     "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nDie Verbindung zum Gerät konnte nicht hergestellt werden."},
    {29000, "Please close the function \"%TITLE%\" first.|de|Bitte zuerst Funktion \"%TITLE%\" schließen."},
};

// The part after "|de|" up to the next bar, with each line break as the loader hands it out (CR LF).
std::string GermanAsLoaded(const std::string& text) {
  // The bars on both sides keep the search from hitting "de" inside a word. A text without German
  // gives an empty string.
  const std::size_t at = text.find("|de|");
  if (at == std::string::npos) return {};
  // The 4 skips "|de|" itself. For id 900 the next bar stands before "fr", which leaves "Vorgang
  // abgebrochen". When German comes last, find returns npos and the length becomes a huge number,
  // which substr cuts down to the end of the text.
  const std::string german = text.substr(at + 4, text.find('|', at + 4) - (at + 4));
  std::string out;
  // The quoted texts hold bare line feeds, while the loader delivers pairs. Without this step the
  // multi-line entries 21601 to 21611 would not match the loaded text.
  for (char c : german) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Words that read the same in a translation as in English.
const std::set<std::string> kSameInTranslation = {"Action",        "Asset Management", "Audit Trail", "Communication",
                                                  "Configuration", "Description",      "Management",  "Message",
                                                  "normal",        "Offline",          "OK",          "Online",
                                                  "Parameter",     "Simulation",       "Status",      "Trend",
                                                  "Version"};

// The entries that keep the library's languages alone, without German or French of ours, each with
// its reason (docs/texts.md).
constexpr char kClassName[] = "a component class name: a name, read in traces only";
// Clients take each of these as the one English text (1010 "DD Syntax Error: Masked command request
// byte not completed!"); the author of the device description reads them in its English keywords.
constexpr char kDescriptionError[] = "a syntax error of the device description, for its author";
// The connection's failure message hands these on with all their language parts: the title alone to
// the frame, title and prompt to a message box that shows the prompt as it is.
// The object errors (LoadObjectErrorCode: 1200 + code, -2 to 13): clients take each as the one English
// text ("cyclic evaluation of variable", "Object Error").
constexpr char kObjectError[] = "an object error text, taken as the one English text";
constexpr char kWholeToFrame[] = "handed on whole, with the languages the frame and the message box get";
constexpr char kTraced[] = "written to the trace only";
constexpr char kSame[] = "reads the same in German and French";
// A row has two effects: its ids need neither German nor French, and they must in fact have no
// French. German alone is allowed, as in 1051, which the library itself translates. Ids in a range
// are also required to exist, apart from 102, so a range must not be stretched over other gaps.
const struct {
  uint32_t first, last;
  // Printed with the failure when an id of the row turns out to carry French.
  const char* why;
} kUntranslated[] = {
    {100, 100, "the library's name"},
    {101, 105, kClassName},
    {1001, 1013, kDescriptionError},
    {1051, 1051, kWholeToFrame},
    {1198, 1213, kObjectError},
    {1360, 1360, kSame},
    {1362, 1362, kSame},
    {1505, 1505, kSame},
    {1514, 1514, kSame},
    {5007, 5007, kSame},
    {5004, 5004, kWholeToFrame},
    {5012, 5013, kTraced},
};

// Both ends of a range count. The answer for 102 is true although it has no entry, which does no
// harm because the callers pass ids taken from entries.
bool Untranslated(uint32_t id) {
  for (const auto& e : kUntranslated)
    if (e.first <= id && id <= e.last) return true;
  return false;
}

// Collects the odd-numbered parts, joined by single spaces in the order they stand:
// "Progress|fr|Progrès|de|Vortschritt" gives "fr de". A text in English alone gives an empty
// string.
std::string CodesOf(const std::string& text) {
  const std::vector<std::string> parts = SplitBars(text);
  std::string codes;
  for (size_t i = 1; i < parts.size(); i += 2) codes += (codes.empty() ? "" : " ") + parts[i];
  return codes;
}

TEST(StringTable, EveryMultilingualEntryHoldsEachLanguageAsQuoted) {
  std::set<uint32_t> quoted;
  for (const MultilingualEntry& e : kMultilingualEntries) {
    // Adds the id to the message of a failure inside this round, as the comparisons below do not
    // print it.
    SCOPED_TRACE(e.id);
    quoted.insert(e.id);
    ASSERT_NE(FindStdString(e.id), nullptr);
    // The quoted parts stand first, unchanged; only a language the quote lacks follows them.
    const std::string entry = FindStdString(e.id);
    // An entry shorter than the quote also fails here, because substr then returns less than the
    // quote. Stopping matters: on the next line a start position beyond the end of the entry would
    // throw std::out_of_range.
    ASSERT_EQ(entry.substr(0, std::string(e.text).size()), e.text);
    const std::string added = entry.substr(std::string(e.text).size());
    // German is in each quote already, so French is the one language that can follow.
    EXPECT_TRUE(added.empty() || added.starts_with("|fr|")) << added;
    // Compares two conditions: French is added exactly when the quote lacks it and the id is not
    // exempt. 1300 quotes German alone, so French must follow; 900 already quotes French and 1051
    // is exempt, so nothing may follow.
    EXPECT_EQ(CodesOf(e.text).find("fr") == std::string::npos && !Untranslated(e.id), !added.empty());
    // What a German frame gets through the loader and the language filter.
    const std::string german = GermanAsLoaded(e.text);
    EXPECT_FALSE(german.empty());
    // Runs the entry through the same two steps as a client would: load, then filter by code. The
    // result must be the German part alone, without bars or codes and without the French that may
    // follow it.
    EXPECT_EQ(FilterLanguageText(LoadStdString(e.id), CStrPP("de")).str(), german);
  }
  // Our own wording never stands in for a text quoted above.
  for (const EntryLanguages& e : kEntryLanguages) {
    if (e.ours) {
      EXPECT_FALSE(quoted.count(e.id)) << e.id;
    }
  }
}

TEST(StringTable, EveryEntryCarriesItsLanguagesInOrder) {
  std::set<uint32_t> listed;
  // Checks the rows themselves first. A row with a mistyped id would otherwise go unnoticed, since
  // the loop below visits the ids of the string table and would not meet it.
  for (const EntryLanguages& e : kEntryLanguages) {
    listed.insert(e.id);
    ASSERT_NE(FindStdString(e.id), nullptr) << e.id;
  }
  for (const StdStringEntry& e : GetStdStringTable()) {
    SCOPED_TRACE(e.id);
    // The library's languages in its order, then German and French where it gives none.
    std::string expected = listed.count(e.id) ? std::string(LanguagesOf(e.id).carried) : std::string();
    if (!Untranslated(e.id)) {
      for (const char* code : {"de", "fr"}) {
        // The spaces around both strings make the code match as a whole word, also at either end.
        // Traced: 1300 has "de" and becomes "de fr"; 1800 has "fr de" and stays; 4000 has no row
        // and becomes "de fr"; 1051 is exempt and keeps "de".
        if ((" " + expected + " ").find(std::string(" ") + code + " ") == std::string::npos)
          expected += (expected.empty() ? "" : " ") + std::string(code);
      }
    }
    // One string comparison covers missing codes, surplus codes and a wrong order.
    EXPECT_EQ(CodesOf(e.text), expected);
  }
}

// What the DTM's information document declares besides English: every entry a person reads has both.
TEST(StringTable, EveryReadableEntryReadsGermanAndFrench) {
  size_t readable = 0;
  for (const StdStringEntry& e : GetStdStringTable()) {
    SCOPED_TRACE(e.id);
    const std::string entry = LoadStdString(e.id).str();
    // Filtered by "en" and not cut at the first bar, so that English and the translations below
    // have passed through the same loader and filter.
    const std::string english = FilterLanguageText(CStrPP(entry), CStrPP("en")).str();
    for (const char* code : {"de", "fr", "it", "es"}) {
      // Taken from the raw entry, so the filter's result is judged against what the table really
      // holds.
      const bool carried = (" " + CodesOf(e.text) + " ").find(std::string(" ") + code + " ") != std::string::npos;
      // The std::string on one side is needed: comparing two character pointers would compare
      // addresses. Italian and Spanish are optional, so their absence is no failure here.
      if (code == std::string("de") || code == std::string("fr")) {
        EXPECT_TRUE(carried || Untranslated(e.id)) << code;
      }
      if (!carried) continue;
      const std::string text = FilterLanguageText(CStrPP(entry), CStrPP(code)).str();
      EXPECT_FALSE(text.empty()) << code;
      // A translation equal to the English text is accepted for listed words alone. For the rest
      // the inequality shows that the filter picked the other language, and that no English text
      // was left standing as a translation.
      if (!kSameInTranslation.count(english)) {
        EXPECT_NE(text, english) << code;
      }
    }
    readable += Untranslated(e.id) ? 0 : 1;
  }
  // 254 entries less the 43 exempt ones. The ranges in kUntranslated span 44 ids, but 102 among
  // them has no entry. Changing either table moves this number.
  EXPECT_EQ(readable, 211u);
  // Each listed entry lacks French, or it would not need its reason.
  for (const auto& e : kUntranslated) {
    for (uint32_t id = e.first; id <= e.last; ++id) {
      if (id == 102) continue;  // no entry
      ASSERT_NE(FindStdString(id), nullptr) << id;
      // French is the deciding language, because an exempt entry may carry German from the
      // library. An id that gains French has to leave kUntranslated, and the count above then
      // rises by one.
      EXPECT_EQ(CodesOf(FindStdString(id)).find("fr"), std::string::npos) << id << ": " << e.why;
    }
  }
}

// The placeholders of a text in their order: %{s1}, %TITLE%, {EXPECTED}, %1, %s and the like.
std::vector<std::string> Placeholders(const std::string& text) {
  // The alternatives differ in their first two characters, so at most one fits at a given place
  // and their order does not matter. The optional closing percent sign takes both %TITLE and
  // %TITLE%, and keeps them distinct in the result. Static, so the pattern is built once and not
  // for each text.
  static const std::regex pattern(R"(%\{[^}]*\}|%[A-Z_]+%?|\{[A-Z_]+\}|%[0-9]+|%[a-z])");
  std::vector<std::string> out;
  // Matches come from left to right without overlap, which gives the order of the result: the text
  // of 1008 yields "%{s2}" and then "%{s1}".
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// Counts lines that hold at least one character. An empty line adds nothing, and neither does a
// line break at the start or the end. This lets 21609 pass: its German text has an extra empty
// line, yet both languages count 5.
size_t TextLines(const std::string& text) {
  size_t lines = 0;
  bool inLine = false;
  for (char c : text) {
    if (c == '\n') {
      inLine = false;
    } else if (!inLine) {
      // Marks the first character of a line, so that the characters after it do not count again.
      inLine = true;
      ++lines;
    }
  }
  return lines;
}

TEST(StringTable, TranslationsKeepTheEnglishPlaceholdersAndLines) {
  for (const StdStringEntry& e : GetStdStringTable()) {
    SCOPED_TRACE(e.id);
    const std::vector<std::string> parts = SplitBars(e.text);
    const std::string& english = parts[0];
    // Stops before a code without a translation, so parts[i + 1] is valid even for an entry with
    // an even number of parts. That layout error is reported by the well-formedness test.
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
      SCOPED_TRACE(parts[i]);
      const std::string& translation = parts[i + 1];
      // The lists are compared in order and with repeats, so a translation must not drop, rename
      // or swap placeholders, even where its word order would suggest it.
      EXPECT_EQ(Placeholders(translation), Placeholders(english));
      EXPECT_EQ(TextLines(translation), TextLines(english));
      // This works on the raw parts and so covers each code, including "kt", which the readability
      // test leaves out.
      if (translation == english) {
        EXPECT_TRUE(kSameInTranslation.count(english));
      }
    }
  }
}

TEST(StringTable, SampleEntries) {
  // A selection by kind: plain English entries, entries with placeholders, several languages, and
  // line breaks. The texts are matched as they are spelled, so a corrected spelling in the table
  // has to be made here as well.
  const struct {
    uint32_t id;
    const char* text;
  } cases[] = {
      {100, "KvDdModel"},
      {900, "Process Aborted|de|Vorgang abgebrochen|fr|Processus abandonné|it|Processo terminato|es|Proceso anulado"},
      {1002, "DD Syntax Error: Variable \"%{s}\" has the wrong type!"},
      {1008, "DD Syntax Error: Status \"%{s2}\" in status variable \"%{s1}\" not found!"},
      {1202, "impossibe to communicate with device"},
      {1354, "to many chanracters|de|Zeichenkette zu lang"},
      {1611, "Set Devault Values|de|Standardwerte setzen"},
      {1800, "Progress|fr|Progrès|de|Vortschritt"},
      {11008, "Runtime Erro|de|Laufzeitfehler"},
      {11010, "Response Code Error|de|Kommunikationsfehler"},
      {11012,
       "WARNING: Parametrisation is not  possible because \"%TITLE\" is openned.|de|ACHTUNG: Parametrierung nicht "
       "möglich während \"%TITLE\" geöffnet ist."},
      {21603,
       "The connected device does not match with associated DTM!\nThe \"DEVICE_ID\" is not correct.\n"
       "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established.|de|"
       "Das angeschlossene Gerät passt nicht zu dem zugeordneten DTM!\nDie \"DEVICE_ID\" is nicht korrekt.\n"
       "DTM(erwartet): {EXPECTED}\nGeräte(gelesen): {READED}\nDie Verbindung zum Gerät konnte nicht hergestellt "
       "werden."},
      {27137, "Response from Device:\"Application Error - Write Error"},
      {27397, "Response from Device: \"Access Error - Sate Conflict"},
      {29000, "Please close the function \"%TITLE%\" first.|de|Bitte zuerst Funktion \"%TITLE%\" schließen."},
  };
  // The English text and the library's own translations stand as they are; our French may follow.
  for (const auto& c : cases) {
    ASSERT_NE(FindStdString(c.id), nullptr) << c.id;
    const std::string entry = FindStdString(c.id);
    // The added bar lets new language parts follow but not more text in the last part:
    // "KvDdModel2" would fail against "KvDdModel", while "KvDdModel|de|..." would pass.
    EXPECT_TRUE(entry == c.text || entry.starts_with(std::string(c.text) + "|")) << c.id << ": " << entry;
  }
}

// 0x6000 is 24576. Class 10 with code 0 gives 27136, class 11 with code 9 gives 27401, and class
// 12 with code 3 gives 27651. These are the first or last ids of their ranges, so a shifted block
// of entries shows up here.
TEST(StringTable, DeviceAnswerIdsFollowClassAndCode) {
  // id = 0x6000 + 256 * error class + error code.
  EXPECT_NE(FindStdString(0x6000 + 256 * 10 + 0), nullptr);  // application, read error
  EXPECT_NE(FindStdString(0x6000 + 256 * 11 + 9), nullptr);  // access, invalid type
  EXPECT_NE(FindStdString(0x6000 + 256 * 12 + 3), nullptr);  // resource unavailable
  // Gives 27392, the first id of class 11. The text is checked too, as a lookup that succeeds does
  // not prove that the code belongs to this message. Filtering removes the translations, which may
  // change freely.
  EXPECT_EQ(FilterLanguageText(LoadStdString(0x6000 + 256 * 11 + 0), CStrPP("en")).str(),
            "Response from Device: \"Access Error - Invalid Index");
}

TEST(StringTable, NamedIdsHaveTheirEntries) {
  // Ties the enumerators to their numbers. Inserting one into the enumeration without an explicit
  // value could shift the others, and the ids would then lead to different texts.
  const struct {
    enumStringConstants id;
    int32_t value;
  } cases[] = {
      {idStrAbort, 900},         {idErrWrongContext, 1001},
      {idErrCommandResp, 1007},  {idCommStatusEntry, 1100},
      {idDDErrorCodes, 1200},    {idResponseCodeEntry, 1700},
      {idTitleEvalError, 11007}, {idSDKCheckXMLFile, 11301},
      {idModalFunction, 29000},  {idErrCommunicationAborted, 28004},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(c.id), c.value);
    EXPECT_NE(FindStdString(static_cast<uint32_t>(c.id)), nullptr) << c.value;
  }
  // An enumerator need not have an entry. For these two the lookup gives null, so code that uses
  // them cannot count on a text.
  EXPECT_EQ(FindStdString(idErrVarNameNotDefined), nullptr);
  EXPECT_EQ(FindStdString(idErrSynchronizationFailed), nullptr);
}

}  // namespace
