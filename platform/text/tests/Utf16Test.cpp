/*
 * Holds the conversions to fixed tables, then to random units for the promise that Keep loses
 * nothing. Valid text runs both ways and under both modes, since the mode matters only for
 * surrogates without a partner. Malformed bytes run only from UTF-8, because U+FFFD does not lead
 * back to the bytes it replaced.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/text/Utf16.h"

namespace {

using kv::Surrogates;

struct Case {
  const char* name;
  std::string utf8;
  std::u16string units;
};

TEST(Utf16, ValidTextConvertsBothWays) {
  const Case cases[] = {
      {"empty", "", u""},
      {"ascii", "Tag 1", u"Tag 1"},
      {"two bytes",
       "\xC2\xB0"
       "C",
       u"\u00B0C"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"ascii runs around others",
       "ab\xC2\xB0"
       "cd\xE2\x82\xAC\xF0\x9F\x98\x80"
       "e\x7F",
       u"ab\u00B0cd\u20AC\U0001F600e\u007F"},
      {"others at both ends", "\xC2\xB0xyz\xE2\x82\xAC", u"\u00B0xyz\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Surrogates s : {Surrogates::Replace, Surrogates::Keep}) {
      EXPECT_EQ(kv::Utf16FromUtf8(c.utf8, s), c.units);
      EXPECT_EQ(kv::Utf8FromUtf16(c.units, s), c.utf8);
    }
  }
}

TEST(Utf16, BytesThatStartNoSequenceBecomeOneReplacementEach) {
  const Case cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"truncated", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate form", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv::Utf16FromUtf8(c.utf8), c.units);
  }
}

TEST(Utf16, UnpairedSurrogatesAreReplacedOrKept) {
  // D800 is a high half followed by b, and DC01 a low half with no high half before it, so neither
  // forms a pair.
  const std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC01)};
  EXPECT_EQ(kv::Utf8FromUtf16(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  const std::string kept = kv::Utf8FromUtf16(lone, Surrogates::Keep);
  EXPECT_EQ(kept,
            "a\xED\xA0\x80"
            "b\xED\xB0\x81");
  EXPECT_EQ(kv::Utf16FromUtf8(kept, Surrogates::Keep), lone);
}

TEST(Utf16, KeepCarriesEveryUnitSequenceThroughUtf8) {
  // The fixed seed repeats the same engine sequence in each run, so that a failure can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> unit(0, 0xFFFF), surrogate(0xD800, 0xDFFF), ascii(0, 0x7F), pick(0, 3);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 8, which covers the empty text and often puts a surrogate first or
    // last.
    std::u16string units(round % 9, u'\0');
    for (char16_t& u : units) {
      const int kind = pick(random);
      // A quarter of the draws are surrogates; drawn from all units alone, only about 1 in 32
      // would be, and pairs would be rare.
      u = static_cast<char16_t>(kind == 0 ? surrogate(random) : kind == 1 ? ascii(random) : unit(random));
    }
    const std::string text = kv::Utf8FromUtf16(units, Surrogates::Keep);
    ASSERT_EQ(kv::Utf16FromUtf8(text, Surrogates::Keep), units);
  }
}

TEST(Utf16, LittleEndianBytes) {
  // The 0xFF already there shows that the units are appended and do not overwrite it.
  std::vector<uint8_t> bytes{0xFF};
  kv::AppendUtf16Le(u"A\u20AC", bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0x41, 0x00, 0xAC, 0x20}));
  EXPECT_EQ(kv::Utf16FromLe(bytes.data() + 1, 4), u"A\u20AC");
  // With three bytes, AC lacks its high byte and is dropped.
  EXPECT_EQ(kv::Utf16FromLe(bytes.data() + 1, 3), u"A");
}

}  // namespace
