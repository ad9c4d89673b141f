#pragma once
// The translations of the package's texts. The item records hold each text as the device
// description has it (often English only); the German, French, Italian and Spanish parts live in
// one table per language (devicepackage/texts/<code>.tsv, built into the package) keyed by the
// exact English part, and are merged into a text when an item's attributes are calculated. A part
// the text already carries stays as it is, and the texts listed in KeptTexts() stay without the
// languages named there.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace devicepackage {

// The languages after English, in the order of a package text.
inline constexpr std::string_view kTextLanguages[] = {"de", "fr", "it", "es"};
inline constexpr size_t kTextLanguageCount = std::size(kTextLanguages);

enum class TextField : uint8_t { Label, Help, Description, EnumeratorHelp };

// Where a text stands: the item, the field and, for an enumerator, its value (or mask).
struct TextPlace {
  int32_t item;
  TextField field;
  int32_t value = 0;
};

// A text that goes without some languages: matched by its English part (empty: any text) at the
// items, field and enumerator values given (item 0: any item).
struct KeptText {
  std::string_view english;
  int32_t firstItem;
  int32_t lastItem;
  TextField field;
  int32_t firstValue;
  int32_t lastValue;
  std::string_view missing;  // the language codes the text goes without, e.g. "de" or "de fr it es"
  const char* reason;
};
std::span<const KeptText> KeptTexts();

// The parts of a package text: the English part without its trailing blanks (the key of the
// tables) and each language's part as the text carries it (empty when it has none).
struct TextParts {
  std::string_view english;
  std::string_view parts[kTextLanguageCount];
  size_t firstTag = std::string_view::npos;  // where its first language tag starts (npos: none)
  bool blankBeforeTags = false;              // its tags follow two blanks ("English  |de|...")
};
TextParts SplitText(std::string_view text);

// Whether a kept text's rule takes in the text with this English part at `place`.
bool Matches(const KeptText& kept, std::string_view english, const TextPlace& place);
// Whether the text at `place` goes without `language` by KeptTexts().
bool KeptWithout(std::string_view english, const TextPlace& place, std::string_view language);

// The translation of an English part into language `index` of kTextLanguages (none when the
// table has none).
std::optional<std::string_view> Translation(size_t index, std::string_view english);

// `text` with every language part it lacks taken from the tables, in the order de, fr, it, es,
// unless KeptTexts() keeps the text at `place` without it; a text without an English part, or one
// that gains nothing, comes back as it is. The parts follow the text directly ("Output
// Value|de|Ausgangswert|fr|..."), so that the English part and each language read exactly as
// written; only a text whose own tags follow two blanks gets its further parts after two blanks.
std::string WithTranslations(const char* text, const TextPlace& place);

// The table of language `index` as built into the package: lines "English<TAB>translation".
std::string_view TranslationTableSource(size_t index);

}  // namespace devicepackage
