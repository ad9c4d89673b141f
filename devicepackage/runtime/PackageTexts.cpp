// The translation tables of the package's texts and their merge into the item texts.

#include "devicepackage/runtime/PackageTexts.h"

#include <array>
#include <climits>
#include <unordered_map>

namespace devicepackage {
namespace {

// Paired with INT32_MAX as the upper end this takes in the whole int32_t range, negative values
// included, such as an enumerator mask with bit 31 set.
constexpr int32_t kAnyValue = INT32_MIN;
// The codes are searched for as substrings. The blanks between them keep the end of one code and
// the start of the next from reading as a third.
constexpr std::string_view kAll = "de fr it es";

// Texts the device description gives fewer languages than the four, or none; each with the reason.
constexpr KeptText kKeptTexts[] = {
    {"AUTO", 0, 0, TextField::Description, kAnyValue, INT32_MAX, kAll, "block mode code, a plain text"},
    {"MAN", 0, 0, TextField::Description, kAnyValue, INT32_MAX, kAll, "block mode code, a plain text"},
    {"2.0", 0, 0, TextField::Description, kAnyValue, INT32_MAX, kAll, "profile revision number, a plain text"},
    {"TAG", 0, 0, TextField::Label, kAnyValue, INT32_MAX, "de", "the TAG label of each block has no German part"},
    {"", 29, 29, TextField::Description, 1, 113, kAll, "firm names, one plain name each"},
    {"", 34, 35, TextField::Description, kAnyValue, INT32_MAX, kAll, "diagnosis extension bits: English only"},
    {"", 34, 34, TextField::EnumeratorHelp, kAnyValue, INT32_MAX, kAll, "diagnosis extension bits: English only"},
    {"", 37, 37, TextField::Description, kAnyValue, INT32_MAX, kAll, "diagnosis extension bits: English only"},
    {"", 35, 35, TextField::Label, kAnyValue, INT32_MAX, kAll, "simulation jumper: label English only"},
    {"", 35, 35, TextField::Help, kAnyValue, INT32_MAX, kAll, "simulation jumper: help English only"},
    {"", 38, 39, TextField::Description, kAnyValue, INT32_MAX, kAll, "factory reset choices: English only"},
    {"", 78, 78, TextField::Description, kAnyValue, INT32_MAX, kAll, "decimal point digits: English only"},
    {"", 84, 84, TextField::Description, kAnyValue, INT32_MAX, kAll, "decimal point digits: English only"},
    {"", 125, 125, TextField::Description, kAnyValue, INT32_MAX, kAll,
     "decimal point digits: read the same in every language, as those of items 78, 84 and 130"},
    {"", 130, 130, TextField::Description, kAnyValue, INT32_MAX, kAll, "decimal point digits: no language tags"},
    {"", 79, 79, TextField::Description, kAnyValue, INT32_MAX, kAll, "sensor types: English only"},
    {"", 83, 83, TextField::Description, kAnyValue, INT32_MAX, kAll, "measuring applications: English only"},
    {"Hast-C", 86, 90, TextField::Description, 3, 3, "de", "Hastelloy C: no German part"},
    {"Hastelloy C", 86, 90, TextField::EnumeratorHelp, 3, 3, "de", "Hastelloy C: no German part"},
    {"", 87, 87, TextField::Description, 0, 7, kAll, "fill fluids: English only"},
    {"", 87, 87, TextField::Description, 251, 251, kAll, "fill fluids: English only"},
    {"", 88, 88, TextField::Description, 10, 12, kAll, "O-ring materials: English only"},
    {"Ethyl-Prop", 88, 88, TextField::Description, 13, 13, "de", "O-ring material: no German part"},
    {"", 89, 89, TextField::Description, 0, 25, kAll, "process connection types: English only"},
    {"", 90, 90, TextField::Description, 0, 0, kAll, "process connection material: English only"},
    {"", 90, 90, TextField::Description, 24, 24, kAll, "process connection material: English only"},
    {"K", 0, 0, TextField::Description, 35, 35, kAll, "unit symbol K: one text for all languages"},
    {"Impgal/min", 0, 0, TextField::Description, 18, 18, "de", "unit symbol of code 18: no German part"},
    {"Simulation is fully activated", 160, 160, TextField::Description, 2, 2, kAll, "no language tags"},
    {"", 167, 170, TextField::Label, kAnyValue, INT32_MAX, kAll, "block mode pages: no language tags"},
    {"", 194, 195, TextField::Label, kAnyValue, INT32_MAX, kAll, "y(t) view variables: no language tags"},
    {"Calibration Unit", 199, 200, TextField::Label, kAnyValue, INT32_MAX, kAll, "dialog page: no language tags"},
    {"Channel", 205, 206, TextField::Label, kAnyValue, INT32_MAX, kAll, "dialog page: no language tags"},
    {"", 236, 261, TextField::Label, kAnyValue, INT32_MAX, "de", "communication error ranges: no German part"},
    {"", 269, 271, TextField::Label, kAnyValue, INT32_MAX, kAll, "kept block modes: no language tags"},
    {"", 292, 292, TextField::Label, kAnyValue, INT32_MAX, kAll, "diagnosis header: no language tags"},
    {"", 292, 292, TextField::Description, kAnyValue, INT32_MAX, kAll, "diagnosis header: no language tags"},
    {"Observe", 389, 389, TextField::Label, kAnyValue, INT32_MAX, "fr it es", "view label as it stands: German only"},
    {"Diagnosis", 390, 390, TextField::Label, kAnyValue, INT32_MAX, "fr it es", "view label as it stands: German only"},
    {"", 391, 395, TextField::Label, kAnyValue, INT32_MAX, kAll, "views: no language tags"},
    {"", 397, 397, TextField::Label, kAnyValue, INT32_MAX, kAll, "upload list: no language tags"},
    {"", 404, 420, TextField::Label, kAnyValue, INT32_MAX, kAll, "identity and GSD items: plain texts"},
    {"", 404, 420, TextField::Description, kAnyValue, INT32_MAX, kAll, "identity and GSD items: plain texts"},
    {"", 404, 420, TextField::EnumeratorHelp, kAnyValue, INT32_MAX, kAll, "GSD configuration bytes"},
};

// Both ends belong to the range, so a rule for a single item gives the same number twice, as in
// 29, 29.
bool Within(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

using Table = std::unordered_map<std::string_view, std::string_view>;

// The four tables, read once from the built-in sources: "English<TAB>translation" per line; empty
// lines and lines starting with '#' are skipped.
const std::array<Table, kTextLanguageCount>& Tables() {
  // Built once on the first call. The maps hold views into the source text, not copies, so that
  // text must stay in memory as long as the tables do.
  static const std::array<Table, kTextLanguageCount> tables = [] {
    std::array<Table, kTextLanguageCount> made;
    for (size_t i = 0; i < kTextLanguageCount; ++i) {
      std::string_view rest = TranslationTableSource(i);
      while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline, and then `end` is npos. Without this case, npos + 1
        // would wrap to 0 and the loop would read the same text for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // With Windows line ends the carriage return would otherwise become the last character of
        // the translation.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        // An English text that starts with '#' can't be a key, since its line is skipped here as a
        // comment.
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
        // emplace keeps an existing entry, so of two lines with the same English text the first
        // one counts. The cut is at the first tab, and a further tab stays in the translation.
        made[i].emplace(line.substr(0, tab), line.substr(tab + 1));
      }
    }
    return made;
  }();
  return tables;
}

// The position of the next language tag ("|xx|" with a known code) from `from` on.
size_t NextTag(std::string_view text, size_t from, size_t* language) {
  // A bar that opens no known tag is passed by one character only. In "a||de|b" the bar at 1
  // fails, and the bar at 2 is still found as the start of "|de|".
  for (size_t bar = text.find('|', from); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
    // The length is tested first, so that text[bar + 3] is never read past the end. A tag that
    // closes the text, as in "OK|de|", still passes and has an empty part.
    if (bar + 3 >= text.size() || text[bar + 3] != '|') continue;
    for (size_t i = 0; i < kTextLanguageCount; ++i) {
      // A code outside kTextLanguages, such as "|en|", is no tag and stays ordinary text.
      if (text.substr(bar + 1, 2) == kTextLanguages[i]) {
        *language = i;
        return bar;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::span<const KeptText> KeptTexts() { return kKeptTexts; }

// The parts are views, so `text` must outlive them. "Output  |de|Ausgang" gives the English
// "Output", firstTag 8, blankBeforeTags true and the German part "Ausgang", which starts at 8 + 4
// = 12.
TextParts SplitText(std::string_view text) {
  TextParts parts;
  size_t language = 0;
  size_t tag = NextTag(text, 0, &language);
  if (tag == std::string_view::npos) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Without a tag, firstTag stays npos and blankBeforeTags stays false, even where trailing
    // blanks were cut off.
    parts.english = text;
    return parts;
  }
  parts.firstTag = tag;
  std::string_view english = text.substr(0, tag);
  // Taken before the blanks are trimmed, since the trimmed text no longer shows them. One blank is
  // enough to set it.
  parts.blankBeforeTags = !english.empty() && english.back() == ' ';
  while (!english.empty() && english.back() == ' ') english.remove_suffix(1);
  parts.english = english;
  while (tag != std::string_view::npos) {
    size_t nextLanguage = 0;
    // A tag is four characters long, two bars and a two-letter code. Starting behind it keeps its
    // closing bar from being taken for the opening bar of the next tag.
    const size_t next = NextTag(text, tag + 4, &nextLanguage);
    // The part runs to the next tag or to the end, and blanks before the next tag stay in it. If a
    // language occurs twice, the later part replaces the earlier one.
    parts.parts[language] =
        text.substr(tag + 4, next == std::string_view::npos ? std::string_view::npos : next - tag - 4);
    tag = next;
    language = nextLanguage;
  }
  return parts;
}

bool Matches(const KeptText& kept, std::string_view english, const TextPlace& place) {
  // Field, English part, item and value must all fit. The rule for "Hast-C" with items 86 to 90
  // and value 3 takes in item 88 with value 3, but not with value 4.
  return kept.field == place.field && (kept.english.empty() || kept.english == english) &&
         (kept.firstItem == 0 || Within(place.item, kept.firstItem, kept.lastItem)) &&
         Within(place.value, kept.firstValue, kept.lastValue);
}

bool KeptWithout(std::string_view english, const TextPlace& place, std::string_view language) {
  // A rule that matches without naming the language doesn't end the search. For a "TAG" label at
  // item 405, asked for "fr", the TAG rule names only "de", and the later rule for items 404 to
  // 420 gives true.
  for (const KeptText& kept : kKeptTexts) {
    if (Matches(kept, english, place) && kept.missing.find(language) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string_view> Translation(size_t index, std::string_view english) {
  const Table& table = Tables()[index];
  // The key is compared exactly, case and inner blanks included. `index` must be below
  // kTextLanguageCount.
  if (auto found = table.find(english); found != table.end()) return found->second;
  return std::nullopt;
}

std::string WithTranslations(const char* text, const TextPlace& place) {
  if (!text) return {};
  const std::string_view whole(text);
  const TextParts parts = SplitText(whole);
  // Without an English part there is no key to look up, so a text such as "  |es|Error" comes back
  // unchanged.
  if (parts.english.find_first_not_of(' ') == std::string_view::npos) return std::string(whole);

  // Every language the text lacks and a table has, unless the text is kept without it.
  std::optional<std::string_view> added[kTextLanguageCount];
  bool any = false;
  for (size_t i = 0; i < kTextLanguageCount; ++i) {
    // An empty part counts as lacking, whether its tag is absent or stands there with nothing
    // behind it.
    if (!parts.parts[i].empty() || KeptWithout(parts.english, place, kTextLanguages[i])) continue;
    added[i] = Translation(i, parts.english);
    any = any || added[i].has_value();
  }
  // Returning the original here, rather than the merged form, keeps the order and spacing of its
  // tags, which the rebuilding below could change.
  if (!any) return std::string(whole);

  // The parts in the order de, fr, it, es, each right after the one before, or after two blanks
  // where the text's own tags follow its English part so. A part the text has stays as it stands.
  std::string merged(whole.substr(0, parts.firstTag));
  // Rebuilds all tags from the first one on. "Output|fr|Sortie" with "Ausgang" in the German table
  // alone becomes "Output|de|Ausgang|fr|Sortie".
  for (size_t i = 0; i < kTextLanguageCount; ++i) {
    // `added` is filled only for a language whose own part is empty, so a table entry can't
    // replace a part the text brought along.
    const std::string_view part = added[i] ? *added[i] : parts.parts[i];
    if (!added[i] && part.empty()) continue;
    // A part taken from the text often still ends in its two blanks, and the test keeps them from
    // being doubled. A part from a table usually has none and gets them here.
    if (parts.blankBeforeTags && !merged.ends_with("  ")) merged += "  ";
    merged += '|';
    merged += kTextLanguages[i];
    merged += '|';
    merged += part;
  }
  return merged;
}

}  // namespace devicepackage
