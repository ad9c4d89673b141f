#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ddmodel/foundation/StringTable.h"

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
      {1354, "to many chanracters"},
      {1611, "Set Devault Values"},
      {1800, "Progress|fr|Progrès|de|Vortschritt"},
      {11008, "Runtime Erro|de|Laufzeitfehler"},
      {11010, "Response Code Error|de|Kommunikationsfehler"},
      {11012, "WARNING: Parametrisation is not  possible because \"%TITLE\" is openned."},
      {21603,
       "The connected device does not match with associated DTM!\nThe \"DEVICE_ID\" is not correct.\n"
       "DTM(expected): {EXPECTED}\nDevice(read): {READED}\nConnection to device could not be established."},
      {27137, "Response from Device:\"Application Error - Write Error"},
      {27397, "Response from Device: \"Access Error - Sate Conflict"},
      {29000, "Please close the function \"%TITLE%\" first."},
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
