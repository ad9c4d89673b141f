// The package's texts in the five languages, read through the engine as a page shows them: every
// label, help, enumerator description and enumerator help carries German, French, Italian and
// Spanish unless the package keeps it without (KeptTexts, each with its reason); the translation
// tables keep every placeholder and line break of the English and name only texts of the package.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "platform/text/Trim.h"

namespace {

using namespace devicepackage;

struct PackageText {
  TextPlace place;
  std::string text;
};

const char* FieldName(TextField field) {
  switch (field) {
    case TextField::Label: return "label";
    case TextField::Help: return "help";
    case TextField::Description: return "description";
    case TextField::EnumeratorHelp: return "enumerator help";
  }
  return "?";
}

std::string Where(const TextPlace& place) {
  std::string where = std::string(FindCatalogEntry(place.item)->name) + " " + FieldName(place.field);
  if (place.field == TextField::Description || place.field == TextField::EnumeratorHelp) {
    where += " " + std::to_string(place.value);
  }
  return where;
}

class PackageTexts : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }

  template <class Set>
  void AddEnumerators(int32_t item, Set* set, std::vector<PackageText>& out) {
    if (!set) return;
    for (auto& entry : *set) {
      out.push_back({{item, TextField::Description, entry.first}, entry.second.getDescription().str()});
      out.push_back({{item, TextField::EnumeratorHelp, entry.first}, entry.second.getHelp().str()});
    }
  }

  // Every text of every variable and menu as the engine hands the item out in the offline data
  // set; the output unit also while it holds 1342, the code that it offers only then.
  std::vector<PackageText> Collect() {
    std::vector<PackageText> out;
    for (const CatalogEntry& entry : Catalog()) {
      if (entry.kind == i_ddoKVariableDef) {
        auto variable = engine.Get<CDDVariable>(DD_ACCESS_OFFLINE, entry.id, &IProcessingModel::GetVariable);
        EXPECT_TRUE(variable) << entry.name;
        if (!variable) continue;
        out.push_back({{entry.id, TextField::Label}, variable->getLabel().str()});
        out.push_back({{entry.id, TextField::Help}, variable->getHelp().str()});
        AddEnumerators(entry.id, variable->getTypeInfo()->getEnumeratorSet(), out);
        AddEnumerators(entry.id, variable->getTypeInfo()->getBitEnumeratorSet(), out);
      } else if (entry.kind == i_ddoKMenuDef) {
        auto menu = engine.Get<CDDMenu>(DD_ACCESS_OFFLINE, entry.id, &IProcessingModel::GetMenu);
        EXPECT_TRUE(menu) << entry.name;
        if (!menu) continue;
        out.push_back({{entry.id, TextField::Label}, menu->getLabel().str()});
        out.push_back({{entry.id, TextField::Help}, menu->getHelp().str()});
      }
    }
    engine.SetValue(DD_ACCESS_OFFLINE, 128, CDDCommonVariant(static_cast<int>(1342)));
    std::unique_ptr<CDDDefinition> unit = engine.Definition(128);
    engine.DataSet(DD_ACCESS_OFFLINE).SetAttributesAvailable(false, unit.get());
    auto variable = engine.Get<CDDVariable>(DD_ACCESS_OFFLINE, 128, &IProcessingModel::GetVariable);
    if (const CDDEnumerator* percent = variable->getTypeInfo()->getEnumeratorSet()->getcItem(1342)) {
      out.push_back({{128, TextField::Description, 1342}, percent->getDescription().str()});
      out.push_back({{128, TextField::EnumeratorHelp, 1342}, percent->getHelp().str()});
    } else {
      ADD_FAILURE() << "the output unit offers no 1342 while it holds it";
    }
    return out;
  }

  packagetest::PackageEngine<> engine;
};

TEST_F(PackageTexts, EveryTextReadsInEachLanguageUnlessKeptWithoutIt) {
  const std::vector<PackageText> texts = Collect();
  ASSERT_GT(texts.size(), 2800u);
  std::set<std::string> lacking[kTextLanguageCount];
  std::vector<bool> keptUsed(KeptTexts().size(), false);
  for (const PackageText& t : texts) {
    const TextParts parts = SplitText(t.text);
    if (parts.english.empty()) continue;  // nothing to translate (empty, blank or quoted without English)
    SCOPED_TRACE(Where(t.place) + ": " + t.text);
    EXPECT_EQ(kv::Trim(FilterLanguageText(CStrPP(t.text.c_str()), CStrPP("en")).str()), parts.english);
    for (size_t k = 0; k < KeptTexts().size(); ++k) {
      keptUsed[k] = keptUsed[k] || Matches(KeptTexts()[k], parts.english, t.place);
    }
    for (size_t i = 0; i < kTextLanguageCount; ++i) {
      const std::string language(kTextLanguages[i]);
      const bool kept = KeptWithout(parts.english, t.place, language);
      const std::string shown = FilterLanguageText(CStrPP(t.text.c_str()), CStrPP(language.c_str())).str();
      if (parts.parts[i].empty()) {
        if (!kept) lacking[i].insert(std::string(parts.english));
        EXPECT_EQ(kv::Trim(shown), kv::Trim(parts.english)) << language;  // the English part stands in
      } else {
        EXPECT_FALSE(kept) << language << ": a text kept without this language carries it";
        EXPECT_EQ(shown, std::string(parts.parts[i])) << language;
        EXPECT_FALSE(kv::Trim(shown).empty()) << language;
      }
    }
  }
  for (size_t i = 0; i < kTextLanguageCount; ++i) {
    std::string list;
    for (const std::string& english : lacking[i]) list += "\n  " + english;
    EXPECT_TRUE(lacking[i].empty()) << lacking[i].size() << " English texts lack their " << kTextLanguages[i]
                                    << " part:" << list;
  }
  for (size_t k = 0; k < KeptTexts().size(); ++k) {
    EXPECT_TRUE(keptUsed[k]) << "no text matches the kept text " << k << " (" << KeptTexts()[k].reason << ")";
  }
}

// The placeholders of a text: printf-style conversions ("%d", "%5.2f", "%s"), the engine's indexed
// ones ("%{0}", "%5.2f{1}") and the line breaks, in order.
std::vector<std::string> Placeholders(std::string_view text) {
  static const std::regex placeholder(
      R"(%[-+#0]*[0-9]*(\.[0-9]+)?([diouxXeEfgGcsp](\{[^}]*\})?|\{[^}]*\})|\r\n|\n|\r)");
  std::vector<std::string> found;
  const std::string whole(text);
  for (auto it = std::sregex_iterator(whole.begin(), whole.end(), placeholder); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// Whether the bytes are well-formed UTF-8.
bool WellFormed(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(PlaceholderScan, FindsConversionsIndexedPlaceholdersAndLineBreaks) {
  const struct {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"Value %d of %5.2f{1}", {"%d", "%5.2f{1}"}},
      {"%{0} changed\r\nnow %s", {"%{0}", "\r\n", "%s"}},
      {"up to 63.21% resulting (0%) in %", {}},
      {"% Stm Qual", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Placeholders(c.text), c.found) << c.text;
}

// Every line of every table: an English part and a translation, each once, well-formed UTF-8, the
// translation neither empty nor with a tab, and holding the English part's placeholders and line
// breaks in their order; and every English part is a text the package holds, untranslated there.
TEST_F(PackageTexts, TablesKeepPlaceholdersAndNameOnlyTextsOfThePackage) {
  std::set<std::string> english;
  for (const PackageText& t : Collect()) english.insert(std::string(SplitText(t.text).english));
  for (size_t i = 0; i < kTextLanguageCount; ++i) {
    SCOPED_TRACE(std::string(kTextLanguages[i]));
    std::set<std::string> seen;
    std::istringstream lines{std::string(TranslationTableSource(i))};
    size_t entries = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.front() == '#') continue;
      SCOPED_TRACE(line);
      ++entries;
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos);
      const std::string key = line.substr(0, tab);
      const std::string translation = line.substr(tab + 1);
      EXPECT_TRUE(WellFormed(line));
      EXPECT_TRUE(seen.insert(key).second) << "English part twice";
      EXPECT_EQ(kv::Trim(key), key);
      EXPECT_FALSE(kv::Trim(translation).empty());
      EXPECT_EQ(translation.find('\t'), std::string::npos);
      EXPECT_EQ(translation.find('|'), std::string::npos);
      EXPECT_EQ(Placeholders(translation), Placeholders(key));
      EXPECT_TRUE(english.count(key)) << "no text of the package has this English part";
      EXPECT_EQ(Translation(i, key), std::optional<std::string_view>(translation));
    }
    EXPECT_GT(entries, 600u);
  }
}

// The merge: a text without tags gains each language right behind it; a part a text has stays; tags
// that follow two blanks are continued so; a kept text stays without what it is kept without; a text
// without an English part, and one that no table knows, stay as they are.
TEST(PackageTextMerge, AddsWhatATextLacksAndKeepsWhatItHasOrIsKeptWithout) {
  auto parts = [](std::string_view english, std::string_view separator, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < kTextLanguageCount; ++i) {
      out +=
          std::string(separator) + "|" + std::string(kTextLanguages[i]) + "|" + std::string(*Translation(i, english));
    }
    return out;
  };
  const struct {
    const char* text;
    TextPlace place;
    std::string merged;
  } cases[] = {
      {"Output Value", {120, TextField::Label}, "Output Value" + parts("Output Value", "")},
      {"Output Value  |de|Mine", {120, TextField::Label}, "Output Value  |de|Mine" + parts("Output Value", "  ", 1)},
      {"Ignore|de|Ignorieren", {236, TextField::Description, 0}, "Ignore|de|Ignorieren" + parts("Ignore", "", 1)},
      {"Diagnosis Mask ", {33, TextField::Label}, "Diagnosis Mask " + parts("Diagnosis Mask", "")},
      {"Read Error", {237, TextField::Label}, "Read Error" + parts("Read Error", "", 1)},
      {"Channel", {205, TextField::Label}, "Channel"},
      {"Channel", {131, TextField::Label}, "Channel" + parts("Channel", "")},
      {"Unknown", {79, TextField::Description, 65535}, "Unknown"},
      {"TAG  |fr|Repère de l'appareil  |it|TAG  |es|TAG",
       {16, TextField::Label},
       "TAG  |fr|Repère de l'appareil  |it|TAG  |es|TAG"},
      {"  |es|Error de medición. ", {32, TextField::EnumeratorHelp, 0x20}, "  |es|Error de medición. "},
      {"No table knows this", {120, TextField::Help}, "No table knows this"},
      {"", {120, TextField::Help}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithTranslations(c.text, c.place), c.merged) << c.text;
  EXPECT_EQ(WithTranslations(nullptr, {120, TextField::Help}), "");
}

// The merge leaves what every text reads in English exactly as the package's record has it.
TEST(PackageTextMerge, EveryRecordTextReadsInEnglishAsItDidBefore) {
  size_t merged = 0;
  auto expectSameEnglish = [&](const char* text, const TextPlace& place) {
    if (!text) return;
    const std::string withTranslations = WithTranslations(text, place);
    merged += withTranslations != text;
    EXPECT_EQ(FilterLanguageText(CStrPP(withTranslations.c_str()), CStrPP("en")).str(),
              FilterLanguageText(CStrPP(text), CStrPP("en")).str())
        << Where(place) << ": " << text;
  };
  for (const auto& table : VariableRecordTables()) {
    for (const VariableRecord& r : table) {
      expectSameEnglish(r.label, {r.id, TextField::Label});
      expectSameEnglish(r.help, {r.id, TextField::Help});
      for (bool choice : {false, true}) {
        ForEachEnumerator(
            r, [choice](const Condition&) { return choice; },
            [&](int32_t value, const char* text, const char* help) {
              expectSameEnglish(text, {r.id, TextField::Description, value});
              expectSameEnglish(help, {r.id, TextField::EnumeratorHelp, value});
            });
      }
    }
  }
  for (const MenuRecord& r : MenuRecords()) {
    expectSameEnglish(r.label, {r.id, TextField::Label});
    expectSameEnglish(r.help, {r.id, TextField::Help});
  }
  EXPECT_GT(merged, 1400u);
}

}  // namespace
