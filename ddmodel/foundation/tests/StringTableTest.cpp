#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/foundation/TextUtilities.h"

namespace {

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
  ASSERT_EQ(table.size(), 244u);
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].id, table[i].id) << "at " << table[i].id;
  }
  for (const StdStringEntry& e : table) {
    ASSERT_NE(e.text, nullptr);
    EXPECT_NE(e.text[0], '\0') << e.id;
    EXPECT_EQ(FindStdString(e.id), e.text);
  }
}

TEST(StringTable, EveryGroupIsComplete) {
  const struct {
    uint32_t first;
    uint32_t last;
  } ranges[] = {
      {100, 101},     {103, 105},     {900, 900},     {1001, 1013},   {1051, 1051},   {1100, 1101},   {1103, 1108},
      {1154, 1162},   {1198, 1213},   {1300, 1305},   {1350, 1365},   {1400, 1402},   {1500, 1517},   {1601, 1618},
      {1700, 1707},   {1716, 1716},   {1732, 1732},   {1764, 1764},   {1800, 1819},   {2000, 2001},   {4000, 4020},
      {5001, 5015},   {11001, 11012}, {11301, 11301}, {21504, 21511}, {21600, 21611}, {22000, 22002}, {27136, 27138},
      {27144, 27145}, {27392, 27401}, {27648, 27651}, {28000, 28004}, {29000, 29000},
  };
  size_t count = 0;
  for (const auto& r : ranges) {
    for (uint32_t id = r.first; id <= r.last; ++id, ++count) {
      EXPECT_NE(FindStdString(id), nullptr) << id;
    }
  }
  EXPECT_EQ(count, GetStdStringTable().size());
  for (uint32_t id : {0u, 102u, 1000u, 1052u, 1102u, 1708u, 27139u, 65535u, 100000u}) {
    EXPECT_EQ(FindStdString(id), nullptr) << id;
  }
}

TEST(StringTable, MultilingualEntriesAreWellFormed) {
  const std::set<std::string> codes = {"de", "fr", "it", "es", "kt"};
  for (const StdStringEntry& e : GetStdStringTable()) {
    const std::vector<std::string> parts = SplitBars(e.text);
    ASSERT_EQ(parts.size() % 2, 1u) << e.id;
    EXPECT_FALSE(parts[0].empty()) << e.id;
    for (size_t i = 1; i < parts.size(); i += 2) {
      EXPECT_TRUE(codes.count(parts[i])) << e.id << " code " << parts[i];
      EXPECT_FALSE(parts[i + 1].empty()) << e.id;
    }
  }
}

// Every entry that carries other languages, whole, as the system quotes it: the English text, then
// "|code|translation" per language, misspellings and line breaks included.
struct MultilingualEntry {
  uint32_t id;
  const char* text;
};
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
  const std::size_t at = text.find("|de|");
  if (at == std::string::npos) return {};
  const std::string german = text.substr(at + 4, text.find('|', at + 4) - (at + 4));
  std::string out;
  for (char c : german) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(StringTable, EveryMultilingualEntryHoldsEachLanguageAsQuoted) {
  std::set<uint32_t> quoted;
  for (const MultilingualEntry& e : kMultilingualEntries) {
    SCOPED_TRACE(e.id);
    quoted.insert(e.id);
    ASSERT_NE(FindStdString(e.id), nullptr);
    EXPECT_STREQ(FindStdString(e.id), e.text);
    // What a German frame gets through the loader and the language filter.
    const std::string german = GermanAsLoaded(e.text);
    EXPECT_FALSE(german.empty());
    EXPECT_EQ(FilterLanguageText(LoadStdString(e.id), CStrPP("de")).str(), german);
  }
  // No entry carries a language part that is not checked above.
  for (const StdStringEntry& e : GetStdStringTable()) {
    if (std::string(e.text).find('|') != std::string::npos) {
      EXPECT_TRUE(quoted.count(e.id)) << e.id;
    }
  }
}

TEST(StringTable, SampleEntries) {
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
      {1611, "Set Devault Values"},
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
  for (const auto& c : cases) {
    ASSERT_NE(FindStdString(c.id), nullptr) << c.id;
    EXPECT_STREQ(FindStdString(c.id), c.text) << c.id;
  }
}

TEST(StringTable, DeviceAnswerIdsFollowClassAndCode) {
  // id = 0x6000 + 256 * error class + error code.
  EXPECT_NE(FindStdString(0x6000 + 256 * 10 + 0), nullptr);  // application, read error
  EXPECT_NE(FindStdString(0x6000 + 256 * 11 + 9), nullptr);  // access, invalid type
  EXPECT_NE(FindStdString(0x6000 + 256 * 12 + 3), nullptr);  // resource unavailable
  EXPECT_STREQ(FindStdString(0x6000 + 256 * 11 + 0), "Response from Device: \"Access Error - Invalid Index");
}

TEST(StringTable, NamedIdsHaveTheirEntries) {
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
  EXPECT_EQ(FindStdString(idErrVarNameNotDefined), nullptr);
  EXPECT_EQ(FindStdString(idErrSynchronizationFailed), nullptr);
}

}  // namespace
