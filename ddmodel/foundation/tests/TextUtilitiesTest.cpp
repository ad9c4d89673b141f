/*
 * Runs the text helpers against tables of inputs and expected results: picking one language out of
 * a bar-separated text, loading messages by number, and filling format strings with variant
 * values. Results arrive as CStrPP and pass through S before they are compared. The helpers also
 * meet in chains: LoadStdString gives an entry with its language parts, FilterLanguageText cuts
 * one part out of it, and DDPrintF fills the placeholders of a loaded text. Placeholders pick
 * values by their position in a collection's iteration order, so Values builds collections whose
 * order is known beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/TextUtilities.h"

namespace {

// Turns the result into a std::string, so that EXPECT_EQ compares characters and prints both texts
// when they differ.
std::string S(const CStrPP& s) { return s.str(); }

// ---- FilterLanguageText --------------------------------------------------------------------------

struct FilterCase {
  // A default part, then pairs of language code and translation, with bars between them.
  const char* text;
  const char* language;
  const char* expected;
};

TEST(FilterLanguageText, PicksThePartOfTheLanguage) {
  // In "Yes|de|Ja|fr|Oui" the part before the first bar is the default and the rest reads as the
  // pairs de/Ja and fr/Oui, so "fr" gives "Oui" and "it" falls back to "Yes". A code with no
  // translation after it, as in "Yes|de", makes no pair. An empty translation does count:
  // "A|fr||de|C" gives the empty text for "fr", not "A". The number 01 acts as an English pair,
  // which is why "fr" gets "Yeah" from it.
  const FilterCase cases[] = {
      {"Yes|de|Ja|fr|Oui", "fr", "Oui"},
      {"Yes|de|Ja|fr|Oui", "de", "Ja"},
      {"Yes|de|Ja|fr|Oui", "it", "Yes"},
      {"Yes|de|Ja|fr|Oui", "en", "Yes"},
      // An explicit English pair wins over the default part for a missing language...
      {"Yes|de|Ja|en|Yeah", "it", "Yeah"},
      // ...while English asked for by name takes the default part.
      {"Yes|de|Ja|en|Yeah", "en", "Yes"},
      // Numeric codes.
      {"Yes|49|Ja", "de", "Ja"},
      {"Yes|01|Yeah", "fr", "Yeah"},
      {"Yes|33|Oui|39|Si", "it", "Si"},
      {"Yes|34|Si", "es", "Si"},
      {"Yes|77|Ja", "de", "Yes"},  // an unknown number matches no language
      {"Yes|de|Ja|49|Jawohl", "de", "Ja"},
      // Only the first two characters of the language count.
      {"Yes|de|Ja", "deu", "Ja"},
      // No bars, malformed texts, empty texts.
      {"Yes", "de", "Yes"},
      {"Yes|de", "fr", "Yes"},
      {"Yes|de", "de", "Yes"},
      {"Yes|", "de", "Yes"},
      {"", "de", ""},
      {"|de|Ja", "fr", ""},
      {"Yes|de|Ja", "", "Yes"},
      // The translation ends at the next bar or at the end.
      {"A|fr|B|de|C", "fr", "B"},
      {"A|fr||de|C", "fr", ""},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(S(FilterLanguageText(c.text, c.language)), c.expected)
        << "text '" << c.text << "' language '" << c.language << "'";
  }
}

TEST(FilterLanguageText, NormalisesLineBreaks) {
  // A carriage return and line feed count as one break only in that order. So "\n\r" is two
  // breaks, and "\r\r\n\n" is three: a lone return, a pair, a lone line feed. The last row shows
  // that the selected translation is normalised too, not just a text without bars.
  const FilterCase cases[] = {
      {"a\nb", "en", "a\r\nb"},
      {"a\r\nb", "en", "a\r\nb"},
      {"a\rb", "en", "a\r\nb"},
      {"a\r", "en", "a\r\n"},
      {"\n\r", "en", "\r\n\r\n"},
      {"\r\r\n\n", "en", "\r\n\r\n\r\n"},
      {"One\nTwo|de|Eins\nZwei", "de", "Eins\r\nZwei"},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(S(FilterLanguageText(c.text, c.language)), c.expected);
  }
}

TEST(FilterLanguageText, LeavesItsArgumentsAlone) {
  // Uses a numeric code on purpose: matching 49 with "de" needs a translation between the two
  // forms, and that must not show up in the caller's strings.
  const CStrPP text("Yes|49|Ja");
  const CStrPP language("de");
  EXPECT_EQ(S(FilterLanguageText(text, language)), "Ja");
  EXPECT_EQ(S(text), "Yes|49|Ja");
  EXPECT_EQ(S(language), "de");
}

// ---- LoadStdString, LoadObjectErrorCode ------------------------------------------------------------

TEST(LoadStdString, GivesTheWholeEntry) {
  // The entry comes back unfiltered: bars, language codes, quotes and placeholders such as %{s1}
  // are still in it. Callers filter or fill it afterwards.
  EXPECT_EQ(S(LoadStdString(1010)), "DD Syntax Error: Masked command request byte not completed!");
  EXPECT_EQ(S(LoadStdString(900)),
            "Process Aborted|de|Vorgang abgebrochen|fr|Processus abandonné|it|Processo terminato|es|Proceso anulado");
  EXPECT_EQ(S(LoadStdString(1007)), "DD Syntax Error: Response code \"%{s1}\" for command \"%{s2}\" not found!");
  EXPECT_EQ(S(LoadStdString(21600)),
            "Wrong \"MANUFACTURER_ID\"|de|Falsche \"MANUFACTURER_ID\"|fr|Valeur \"MANUFACTURER_ID\" incorrecte");
}

TEST(LoadStdString, UnknownIdsGiveTheEmptyText) {
  // Besides gaps between used numbers, the list has 65535, the largest 16-bit number, and 70000,
  // which does not fit in 16 bits. An unknown number is no error, just an empty text.
  for (uint32_t id : {0u, 1000u, 1052u, 1102u, 65535u, 70000u}) {
    EXPECT_EQ(S(LoadStdString(id)), "") << id;
  }
}

TEST(LoadStdString, LineBreaksBecomeCarriageReturnLineFeed) {
  const std::string text = S(LoadStdString(21601));
  // rfind with start position 0 can match only at the front, so a result of 0 means that the text
  // begins with this string.
  EXPECT_EQ(text.rfind("The connected device does not match with associated DTM!\r\nThe \"MANUFACTURER_ID\"", 0), 0u);
  // The first line feed must be the second half of the first pair. A text without breaks fails
  // here as well, because npos + 1 wraps to 0 while the left side stays npos.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
  // The check above covers the first break alone; this loop covers the later ones.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r');
    }
  }
}

// Chains loading and filtering. An unknown language, an empty one and one the entry lacks all end
// at the default part, as with 1101 and "kt".
TEST(LoadStdString, EntriesFilteredForALanguage) {
  const struct {
    uint32_t id;
    const char* language;
    const char* expected;
  } cases[] = {
      {1100, "de", "Kommunikationsfehler"},
      {1100, "xx", "Communication error"},
      {1100, "", "Communication error"},
      {900, "fr", "Processus abandonné"},
      {900, "es", "Proceso anulado"},
      {1154, "kt", "ha-dowhea debaisu sute-tasu"},
      {1202, "de", "impossibe to communicate with device"},  // English only
      {1101, "de", "Pufferüberlauf"},
      {1101, "kt", "Buffer overflow"},  // no kt part
      {11005, "it", "Messaggio"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(FilterLanguageText(LoadStdString(c.id), c.language)), c.expected) << c.id << " " << c.language;
  }
}

// The rows 13 and 14 mark the upper edge of the known codes: 13 still has a text, 14 has none.
// Negative codes are valid too, so the sign alone does not make a code unknown. The two extreme
// values must also give the empty text.
TEST(LoadObjectErrorCode, GivesTheTextOfTheCode) {
  const struct {
    int32_t code;
    const char* expected;
  } cases[] = {
      {-2, "cyclic evaluation of command"},
      {-1, "cyclic evaluation of variable"},
      {0, "Object Error"},
      {2, "impossibe to communicate with device"},
      {7, "unknown menu item"},
      {13, "variable cannot be currently edited"},
      {14, ""},
      {-1201, ""},
      {INT32_MAX, ""},
      {INT32_MIN, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(LoadObjectErrorCode(c.code)), c.expected) << c.code;
  }
}

// ---- DDFormatString --------------------------------------------------------------------------------

struct FormatCase {
  const char* format;
  // The C++ type given to the constructor fixes the kind of the variant, and the kind decides
  // which conversions fit. That is why the rows cast their numbers.
  CDDCommonVariant value;
  const char* expected;
};

TEST(DDFormatString, FormatsWithAFittingConversion) {
  // Width counts the sign: "%05d" pads -42 to the five characters "-0042". The value 7.25 is exact
  // in binary and lies halfway between 7.2 and 7.3, so rounding to even gives "7.2". The largest
  // 32-bit number prints as 4294967295 from an unsigned long, but as -1 from an unsigned int.
  const FormatCase cases[] = {
      {"%d", CDDCommonVariant(42), "42"},
      {"%05d", CDDCommonVariant(static_cast<long>(-42)), "-0042"},
      {"%4.1f", CDDCommonVariant(3.14159), " 3.1"},
      {"%.2f", CDDCommonVariant(2.5f), "2.50"},
      {"%.1f", CDDCommonVariant(static_cast<long double>(7.25)), "7.2"},
      {"%s!", CDDCommonVariant("abc"), "abc!"},
      {"[%-4s]", CDDCommonVariant('x'), "[x   ]"},
      {"%x", CDDCommonVariant(static_cast<unsigned long>(255)), "ff"},
      {"%u", CDDCommonVariant(static_cast<unsigned long>(4294967295u)), "4294967295"},
      {"%d", CDDCommonVariant(true), "1"},
      {"%d", CDDCommonVariant(false), "0"},
      {"%d", CDDCommonVariant(CDDDateTime{86400}), "86400"},
      {"%d", CDDCommonVariant(4294967295u), "-1"},  // UnsignedInteger counts as signed
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(S(DDFormatString(c.format, c.value)), c.expected) << c.format;
  }
}

TEST(DDFormatString, GivesThePlainTextForAConversionThatDoesNotFit) {
  // These formats would make printf read or write something that was not passed: "%s" would take
  // 42 for an address, "%n" would store through it, "%*d" and "%d %d" need a second argument. The
  // value's plain text replaces the whole format, literal characters included, so "no conversion"
  // gives "4". A null variant has the plain text "NULL".
  const FormatCase cases[] = {
      {"%s", CDDCommonVariant(42), "42"},     {"%d", CDDCommonVariant("abc"), "abc"},
      {"%f", CDDCommonVariant("1.5"), "1.5"}, {"%n", CDDCommonVariant(42), "42"},
      {"%d %d", CDDCommonVariant(4), "4"},    {"%*d", CDDCommonVariant(4), "4"},
      {"%99999d", CDDCommonVariant(4), "4"},  {"no conversion", CDDCommonVariant(4), "4"},
      {"", CDDCommonVariant("x"), "x"},       {"%d", CDDCommonVariant(), "NULL"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(S(DDFormatString(c.format, c.value)), c.expected) << c.format;
  }
}

TEST(DDFormatString, KeepsLongTextsWhole) {
  // 2000 characters plus the terminator would not fit in a small fixed buffer, so a cut-off result
  // would show here.
  const std::string longText(2000, 'a');
  EXPECT_EQ(S(DDFormatString("%s", CDDCommonVariant(longText.c_str()))), longText);
}

TEST(DDFormatString, ShowsAByPointerValueWithoutReadingIt) {
  // Must outlive the variant, which is built from its address. The expected text is "pointer" and
  // not "5".
  const int32_t storage = 5;
  EXPECT_EQ(S(DDFormatString("%d", CDDCommonVariant(&storage))), "pointer");
}

// ---- DDPrintF ---------------------------------------------------------------------------------------

// Values under the keys "s1", "s2", "s3": these lie in consecutive buckets of a new
// collection, so the iteration order is the order of the keys.
CVBCollection Values(const std::vector<CDDCommonVariant>& values) {
  CVBCollection collection;
  int n = 1;
  for (const CDDCommonVariant& v : values) {
    // The counter starts at 1 and goes up after use, giving s1, s2 and so on in the order of the
    // vector.
    collection.Add(CStrPP("s") + CStrPP(n++), v);
  }
  return collection;
}

struct PrintCase {
  const char* format;
  // Plain numbers in the rows convert to variants implicitly; texts and bools are wrapped
  // explicitly.
  std::vector<CDDCommonVariant> values;
  const char* expected;
};

TEST(DDPrintF, FillsPlaceholders) {
  // A bare number is an index from 0, while a name counts from 1: with the values 1 and 2, both
  // "%{1}" and "%{s2}" give "2". A conversion may stand between the percent sign and the brace, so
  // "%5.2f{1}" prints 2.0 five characters wide as " 2.00". An index past the end keeps its
  // original spelling inside BAD_VALUE, and the rest of the text is still filled. Without a
  // closing brace just the percent sign goes, so "%{0" becomes "{0".
  const PrintCase cases[] = {
      {"Value %{0} of %{1}", {7, 9}, "Value 7 of 9"},
      {"%{1}%{0}%{1}", {CDDCommonVariant("a"), CDDCommonVariant("b")}, "bab"},
      {"%4.1f{0}", {3.14159}, " 3.1"},
      {"x=%5.2f{1}!", {CDDCommonVariant("a"), 2.0}, "x= 2.00!"},
      {"%{0}", {CDDCommonVariant(true)}, "true"},
      // Names: a trailing number counts from 1, no number selects the first.
      {"%{s}", {1, 2}, "1"},
      {"%{s1}", {1, 2}, "1"},
      {"%{s2}", {1, 2}, "2"},
      {"%{name}", {1, 2}, "1"},
      {"%{s0}", {1, 2}, "1"},
      // Indexes of 0 or less take the first value.
      {"%{-3}", {1, 2}, "1"},
      {"%{ 1}", {1, 2}, "2"},
      // Bad indexes.
      {"%{5}", {1}, "%{BAD_VALUE<5>}"},
      {"%{1}", {1}, "%{BAD_VALUE<1>}"},
      {"%{s3}", {1, 2}, "%{BAD_VALUE<s3>}"},
      {"%{0}", {}, "%{BAD_VALUE<0>}"},
      {"%{99999999999999999999}", {1}, "%{BAD_VALUE<99999999999999999999>}"},
      {"a %{9} b %{0}", {1}, "a %{BAD_VALUE<9>} b 1"},
      // A conversion that does not fit gives the value's plain text.
      {"%d{0}", {CDDCommonVariant("text")}, "text"},
      {"%n{0}", {7}, "7"},
      // Percent signs that start no placeholder are dropped.
      {"100% sure", {1}, "100 sure"},
      {"a%b}c", {1}, "ab}c"},
      {"%{0", {1}, "{0"},
      // Nothing to fill.
      {"plain text", {1}, "plain text"},
      {"", {1}, ""},
  };
  for (const PrintCase& c : cases) {
    EXPECT_EQ(S(DDPrintF(c.format, Values(c.values))), c.expected) << c.format;
  }
}

TEST(DDPrintF, MessageWithTwoNamedValues) {
  CVBCollection values;
  values.Add("s1", CDDCommonVariant(12));
  values.Add("s2", CDDCommonVariant("CMD_3"));
  // The placeholders s1 and s2 match the keys by name here, but they are resolved by the number at
  // their end, which selects the first and second value.
  EXPECT_EQ(S(DDPrintF(LoadStdString(1007), values)),
            "DD Syntax Error: Response code \"12\" for command \"CMD_3\" not found!");
}

TEST(DDPrintF, TakesValuesInTheCollectionsIterationOrder) {
  // "10" lies in bucket 100, "9" in bucket 57: "9" comes first.
  CVBCollection values;
  // Added first on purpose: if insertion order counted, the result would be "ten nine".
  values.Add("10", CDDCommonVariant("ten"));
  values.Add("9", CDDCommonVariant("nine"));
  EXPECT_EQ(S(DDPrintF("%{0} %{1}", values)), "nine ten");
}

TEST(DDPrintF, OneValue) {
  EXPECT_EQ(S(DDPrintF("DD Syntax Error: Command \"%{s}\" not found!", CDDCommonVariant(5))),
            "DD Syntax Error: Command \"5\" not found!");
  EXPECT_EQ(S(DDPrintF("%6.3f{0}", CDDCommonVariant(1.5))), " 1.500");
  // A single value behaves like a collection with one entry: index 0 exists and index 1 is already
  // out of range.
  EXPECT_EQ(S(DDPrintF("%{1}", CDDCommonVariant(1))), "%{BAD_VALUE<1>}");
}

TEST(DDPrintF, DrawsNoAutomaticKeys) {
  // The counter is static and shared by the whole process, so the test compares it with its
  // earlier value instead of a fixed number. Both overloads are called, because the one that takes
  // a single value gets no key from its caller.
  const int32_t before = CVBCollection_makeKey::mCounter.load();
  DDPrintF("%{0}", CDDCommonVariant(1));
  DDPrintF("%{0}", Values({1, 2}));
  EXPECT_EQ(CVBCollection_makeKey::mCounter.load(), before);
}

}  // namespace
