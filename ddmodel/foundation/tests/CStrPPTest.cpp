/*
 * Exercises the string class CStrPP through its public calls, from construction and editing to
 * searching, number conversion, the binary stream form and buffer sharing. Many tests walk a table
 * of cases and compare with EXPECT_STREQ, which stops at the first NUL, so length and capacity are
 * checked separately where they matter. Case sensitivity, the upper-case function and the capacity
 * steps are class-wide settings; a test that changes one sets it back before it ends, because
 * later tests in the same process depend on it. The two tests at the end measure what
 * SmallBlockPool keeps, so they trim the pool before they build a string.
 */
#include "ddmodel/foundation/CStrPP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

// Returns the serialized form as a std::string, which can hold NUL bytes, so a test can compare
// the bytes exactly, length field and closing NUL included.
std::string Bytes(const CStrPP& s) {
  std::ostringstream out;
  s.Serialize(out);
  return out.str();
}

// No argument, a null pointer and "" must give the same state. The capacity of 17 is the minimum
// length of 16 plus one byte for the NUL.
TEST(CStrPPTest, EmptyStringsHoldOneNul) {
  const CStrPP a;
  const CStrPP b(static_cast<const char*>(nullptr));
  const CStrPP c("");
  for (const CStrPP* s : {&a, &b, &c}) {
    EXPECT_EQ(s->Len(), 0);
    ASSERT_NE(s->ptr(), nullptr);
    EXPECT_EQ(*s->ptr(), '\0');
    EXPECT_EQ(s->Capacity(), 17);
    // An empty text writes just its four length bytes. No NUL follows them, whereas "ab" takes 4 +
    // 2 + 1 bytes.
    EXPECT_EQ(Bytes(*s), std::string(4, '\0'));
  }
}

// Empty texts share one buffer: a write into one of them must give it a buffer of its own first.
TEST(CStrPPTest, WritingIntoAnEmptyStringChangesNoOtherString) {
  CStrPP a;
  const CStrPP b;
  const CStrPP c(a);
  a[0] = 'x';
  // The length is stored apart from the characters, so overwriting the NUL at position 0 does not
  // make the string longer.
  EXPECT_EQ(a.Len(), 0);
  EXPECT_STREQ(b.ptr(), "");
  EXPECT_STREQ(c.ptr(), "");
  EXPECT_STREQ(CStrPP().ptr(), "");
  CStrPP d("");
  d.putMode(DDStringModeBorrowed);  // a shared empty buffer turns into an own one first
  CStrPP e(d);
  e.AddStr('y');
  EXPECT_STREQ(d.ptr(), "");
  EXPECT_STREQ(e.ptr(), "y");
  EXPECT_STREQ(CStrPP().ptr(), "");
}

// Capacity counts the NUL. Up to 16 characters give 17; beyond that the length is rounded up from
// 16 in steps of 8 and one byte is added. For 100 characters: 84 over the minimum, rounded up to
// 88, so 16 + 88 + 1 = 105.
TEST(CStrPPTest, CapacityGrowsInSteps) {
  struct Case {
    int32_t length;
    int32_t capacity;
  };
  // The lengths sit on both sides of each step: 16 still fits into 17, 17 needs the next step, 24
  // fills 25 exactly and 25 moves on to 33.
  const Case cases[] = {{0, 17}, {1, 17}, {16, 17}, {17, 25}, {24, 25}, {25, 33}, {32, 33}, {33, 41}, {100, 105}};
  for (const auto& c : cases) {
    const CStrPP s(std::string(static_cast<size_t>(c.length), 'x'));
    EXPECT_EQ(s.Len(), c.length);
    EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
  }
}

TEST(CStrPPTest, AppendingReallocatesOnlyWhenFull) {
  // Sixteen characters and the NUL fill the 17 bytes completely, so the next character forces a
  // larger buffer.
  CStrPP s("0123456789abcdef");
  EXPECT_EQ(s.Capacity(), 17);
  const char* before = s.ptr();
  s.AddStr('g');
  EXPECT_EQ(s.Capacity(), 25);
  EXPECT_STREQ(s, "0123456789abcdefg");
  const char* grown = s.ptr();
  s = "a";  // shrinking keeps the buffer
  EXPECT_EQ(s.ptr(), grown);
  EXPECT_EQ(s.Capacity(), 25);
  (void)before;
}

// SetSize and Minimize allocate exactly length + 1 bytes and skip the stepwise rounding: size 5
// gives capacity 6, size 6 gives 7, and a minimized "abc" gives 4.
TEST(CStrPPTest, SetSizeAndMinimize) {
  CStrPP s("abcdefgh");
  EXPECT_EQ(s.SetSize(5), 5);
  EXPECT_STREQ(s, "abcde");
  EXPECT_EQ(s.Capacity(), 6);

  CStrPP r("abc");
  r.SetSize(6);
  EXPECT_EQ(r.Len(), 6);
  EXPECT_EQ(r.Capacity(), 7);
  // Growing keeps the old characters. The comparison names its length because the three new
  // positions have not been filled yet.
  EXPECT_EQ(std::string(r.ptr(), 3), "abc");
  // Three bytes are copied without a NUL. The text still ends correctly because SetSize(6) has
  // already put a NUL at position 6.
  std::memcpy(r.ptr(3), "def", 3);  // the caller fills the rest
  EXPECT_STREQ(r, "abcdef");

  CStrPP m("abc");
  m.Minimize();
  EXPECT_EQ(m.Capacity(), 4);
  EXPECT_STREQ(m, "abc");
}

// The piece functions clamp rather than fail. A count of -1, or one that reaches past the end,
// takes the rest of the text, and a start at or behind the end gives an empty string: Mid(4, 99)
// is "ef", Mid(9, 2) is "". Calling the string with two arguments works like Mid.
TEST(CStrPPTest, Pieces) {
  const CStrPP s("abcdef");
  struct Case {
    CStrPP got;
    const char* expected;
  };
  const Case cases[] = {
      {s.Mid(2, 32767), "cdef"},
      {s.Mid(2, -1), "cdef"},
      {s.Mid(2, 2), "cd"},
      {s.Mid(2), "cdef"},
      {s.Mid(6, 2), ""},
      {s.Mid(9, 2), ""},
      {s.Mid(4, 99), "ef"},
      {s.Left(2), "ab"},
      {s.Left(0), ""},
      {s.Left(99), "abcdef"},
      {s.Right(2), "ef"},
      {s.Right(6), "abcdef"},
      {s.SubStr(1, 3), "bcd"},
      {s.SubStr(5, 9), "f"},
      {s.SubStr(7, 1), ""},
      {s(1, 2), "bc"},
      {s(9, 2), ""},
      {CStrPP(s, 3, 99), "def"},
      {CStrPP("xyz", 1, 1), "y"},
      {CStrPP('-', 3), "---"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.expected);
  // ptr(2) points into the string's own buffer and s(3) takes the text from position 3, so both
  // run to the end of the text.
  EXPECT_STREQ(s.ptr(2), "cdef");
  EXPECT_STREQ(s(3), "def");
}

// A count of 0 means "to the end" for Delete and Replace: Delete(1, 0) leaves "a", and Replace(2,
// 0, "!") gives "ab!". Insert accepts a position equal to the length, which appends, and ignores
// one beyond it. The 20-character insert gives 26 characters, more than the smaller buffers hold,
// so it also covers an insert that reallocates.
TEST(CStrPPTest, InsertDeleteReplace) {
  struct Case {
    const char* start;
    char op;  // i insert, d delete, r replace
    int32_t pos, n;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 'd', 1, 0, "", "a"},
      {"abcdef", 'd', 6, 2, "", "abcdef"},
      {"abcdef", 'd', 1, 2, "", "adef"},
      {"abcdef", 'd', 4, 9, "", "abcd"},
      {"abcdef", 'i', 0, 0, "XY", "XYabcdef"},
      {"abcdef", 'i', 6, 0, "XY", "abcdefXY"},
      {"abcdef", 'i', 7, 0, "XY", "abcdef"},
      {"abcdef", 'i', 3, 0, "0123456789abcdefghij", "abc0123456789abcdefghijdef"},
      {"abcdef", 'r', 1, 2, "XYZ", "aXYZdef"},
      {"abcdef", 'r', 2, 0, "!", "ab!"},
  };
  for (const auto& c : cases) {
    CStrPP s(c.start);
    if (c.op == 'i') s.Insert(c.pos, c.text);
    if (c.op == 'd') s.Delete(c.pos, c.n);
    if (c.op == 'r') s.Replace(c.pos, c.n, c.text);
    EXPECT_STREQ(s, c.expected) << c.op << c.pos;
    // A stale length would not show in the text comparison, so it is checked against strlen as
    // well.
    EXPECT_EQ(s.Len(), static_cast<int32_t>(std::strlen(c.expected)));
  }
}

// The argument is the string's own text, so an operation that moves or frees the buffer before it
// has read the source would corrupt the result.
TEST(CStrPPTest, OperationsOnItself) {
  CStrPP s("ab");
  s += s;
  EXPECT_STREQ(s, "abab");
  // The source is the text as it stood before the call: "a" + "abab" + "bab" gives "aababbab".
  s.Insert(1, s);
  EXPECT_STREQ(s, "aababbab");
  // The first two characters give way to the whole old text: "aababbab" + "babbab".
  s.Replace(0, 2, s);
  EXPECT_STREQ(s, "aababbabbabbab");
  // The source pointer lies inside the buffer that is being assigned. Position 10 of the 14
  // characters starts the tail "bbab".
  s = s.ptr(10);
  EXPECT_STREQ(s, "bbab");
  AssignToItself(s);
  EXPECT_STREQ(s, "bbab");
}

// The first argument picks the side: 0 the front, 2 the back, 1 both, and another value such as 7
// leaves the text alone. The character '\0' stands for white space, here blanks and tabs; a
// different character removes just its own repetitions. In the first literals "\t" is a tab, so
// the text proper is "ab".
TEST(CStrPPTest, Trim) {
  struct Case {
    const char* start;
    int where;
    char c;
    const char* expected;
  };
  const Case cases[] = {
      {" \tab  ", 1, '\0', "ab"}, {" \tab  ", 0, '\0', "ab  "}, {" \tab  ", 2, '\0', " \tab"},
      {"**a*", 0, '*', "a*"},     {"**a*", 2, '*', "**a"},      {"**a*", 1, '*', "a"},
      {"  x ", 7, '\0', "  x "},  {"   ", 1, '\0', ""},         {"", 1, '\0', ""},
  };
  for (const auto& c : cases) {
    CStrPP s(c.start);
    EXPECT_STREQ(s.Trim(c.where, c.c), c.expected) << '"' << c.start << "\" " << c.where;
    EXPECT_EQ(s.Len(), static_cast<int32_t>(std::strlen(c.expected)));
  }
}

// Alignment 0 is left, 1 centre and 2 right; another value changes nothing. Centring puts the odd
// blank on the right: "abc" in 8 has 5 spare, 2 before and 3 after. Flag 1 cuts a text that is too
// wide, keeping the aligned side, so "abcd" right-aligned in 2 becomes "cd"; without the flag it
// stays whole. Flag 2 trims blanks first: with flags 3, " abcdef " in 3 gives "abc", while cutting
// before trimming would give "ab".
TEST(CStrPPTest, Justify) {
  struct Case {
    const char* start;
    int align, width, flags;
    const char* expected;
  };
  const Case cases[] = {
      {"abc", 1, 7, 0, "  abc  "}, {"abc", 1, 8, 0, "  abc   "}, {"abc", 0, 5, 0, "abc  "},
      {"abc", 2, 5, 0, "  abc"},   {"abc", 5, 9, 0, "abc"},      {"abcd", 2, 2, 1, "cd"},
      {"abcd", 0, 2, 1, "ab"},     {"abcde", 1, 3, 1, "bcd"},    {"abcd", 0, 2, 0, "abcd"},
      {"  ab ", 2, 4, 2, "  ab"},  {" abcdef ", 0, 3, 3, "abc"},
  };
  for (const auto& c : cases) {
    CStrPP s(c.start);
    EXPECT_STREQ(s.Justify(c.align, c.width, c.flags), c.expected) << c.start << ' ' << c.align << ' ' << c.width;
    EXPECT_EQ(s.Len(), static_cast<int32_t>(std::strlen(c.expected)));
  }
}

// FindFirst and FindLast remember the pattern and the position found, and FindNext and FindPrev go
// on from there. A miss ends the search, so a further call returns -1 again instead of starting
// over.
TEST(CStrPPTest, RememberedSearchForwardAndBack) {
  CStrPP s("aXaXa");
  EXPECT_EQ(s.FindFirst("a"), 0);
  EXPECT_EQ(s.FindNext(), 2);
  EXPECT_EQ(s.FindNext(), 4);
  EXPECT_EQ(s.FindNext(), -1);
  EXPECT_EQ(s.FindNext(), -1);  // the search was reset
  EXPECT_EQ(s.FindLast("a"), 4);
  EXPECT_EQ(s.FindPrev(), 2);
  EXPECT_EQ(s.FindPrev(), 0);
  EXPECT_EQ(s.FindPrev(), -1);
  CStrPP ab("ab");
  EXPECT_EQ(ab.FindLast("ab"), 0);  // position 0 is tested too
  // The pattern is longer than the text, so there is no position at which it could start.
  EXPECT_EQ(ab.FindLast("abc"), -1);
  CStrPP over("aaa");
  EXPECT_EQ(over.FindFirst("aa"), 0);
  // The search moves on by one character, not by the pattern's length; otherwise the match at 1
  // would be skipped.
  EXPECT_EQ(over.FindNext(), 1);  // overlapping occurrences
  EXPECT_EQ(s.FindFirst("zz"), -1);
  // An empty pattern matches at position 0, although Sub and Split treat an empty pattern as not
  // found.
  EXPECT_EQ(s.FindFirst(""), 0);
}

// The remembered search is tied to the string it was started on. Here s goes 0, 2, 4 although
// other is asked for its next match and Index is called in between.
TEST(CStrPPTest, SearchBelongsToOneString) {
  CStrPP s("aXaXa");
  CStrPP other("aaaa");
  EXPECT_EQ(s.FindFirst("a"), 0);
  EXPECT_EQ(other.FindNext(), -1);
  EXPECT_EQ(other.FindPrev(), -1);
  EXPECT_EQ(s.FindNext(), 2);  // undisturbed
  EXPECT_EQ(s.Index("Xa"), 1);
  EXPECT_EQ(s.Index("q"), -1);
  EXPECT_EQ(s.FindNext(), 4);  // Index leaves the search alone
}

TEST(CStrPPTest, SearchSurvivesChangesAndDestruction) {
  CStrPP s("abcabcabc");
  EXPECT_EQ(s.FindLast("abc"), 6);
  s = "ab";  // shorter than the remembered position
  // The remembered position 6 lies outside the new two-character text, so both directions must
  // report a miss without reading there.
  EXPECT_EQ(s.FindPrev(), -1);
  EXPECT_EQ(s.FindNext(), -1);

  auto* gone = new CStrPP("xx");
  EXPECT_EQ(gone->FindFirst("x"), 0);
  delete gone;
  CStrPP fresh("xxxx");  // may reuse the address of the deleted string
  // A search that outlived the deleted string and was looked up by address would find "x" at
  // position 1 here.
  EXPECT_EQ(fresh.FindNext(), -1);
}

// A count of 0 or below replaces each occurrence, and the return value is the number replaced. The
// search goes on behind the inserted text: "a" replaced by "xa" in "aaa" gives "xaxaxa" and 3,
// where rescanning the insertion would not end. An empty pattern replaces nothing, and a null
// replacement deletes the match.
TEST(CStrPPTest, Substitute) {
  struct Case {
    const char* start;
    const char* pattern;
    const char* replacement;
    int32_t count;
    const char* expected;
    int32_t done;
  };
  const Case cases[] = {
      {"aaa", "a", "xa", 0, "xaxaxa", 3}, {"aaa", "a", "b", 2, "bba", 2},       {"abcabc", "bc", "", -1, "aa", 2},
      {"ab", "abc", "x", 0, "ab", 0},     {"hello", "l", "LL", 1, "heLLlo", 1}, {"abc", "", "x", 0, "abc", 0},
      {"abc", "b", nullptr, 0, "ac", 1},
  };
  for (const auto& c : cases) {
    CStrPP s(c.start);
    EXPECT_EQ(s.Sub(c.pattern, c.replacement, c.count), c.done) << c.start;
    EXPECT_STREQ(s, c.expected);
  }
}

// The result has one part more than there are separators, empty parts included. Without a
// separator in the text the count is 0 and no array is made, so a caller has to treat "abc" as
// unsplit itself. Matches do not overlap: "aaa" split at "aa" gives "" and "a".
TEST(CStrPPTest, Split) {
  struct Case {
    const char* start;
    const char* separator;
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}}, {"abc", ",", {}},         {"", ",", {}},   {"a,", ",", {"a", ""}},
      {"a::b", "::", {"a", "b"}},           {"aaa", "aa", {"", "a"}}, {"abc", "", {}},
  };
  for (const auto& c : cases) {
    CStrPP* parts = nullptr;
    // The split string is a temporary that is gone after this statement, so the parts must keep
    // their text without it.
    const int32_t n = CStrPP(c.start).Split(parts, c.separator);
    ASSERT_EQ(n, static_cast<int32_t>(c.parts.size())) << c.start;
    if (n == 0) {
      EXPECT_EQ(parts, nullptr);
      continue;
    }
    for (int32_t i = 0; i < n; ++i) EXPECT_STREQ(parts[i], c.parts[static_cast<size_t>(i)]) << c.start << i;
    // The array belongs to the caller and is released with delete[].
    delete[] parts;
  }
}

// Repeating by 0 empties the string. Reading an index at or past the length gives '\0', both for
// 3, where the NUL stands, and for 99, which is outside the buffer.
TEST(CStrPPTest, RepeatAndIndexing) {
  CStrPP s("ab");
  s *= 3;
  EXPECT_STREQ(s, "ababab");
  EXPECT_EQ(s.Len(), 6);
  s *= 0;
  EXPECT_STREQ(s, "");
  CStrPP t("abc");
  EXPECT_EQ(t[99], '\0');
  EXPECT_EQ(t[3], '\0');
  EXPECT_EQ(t[size_t(1)], 'b');
  t[1] = 'X';
  EXPECT_STREQ(t, "aXc");
  // The conversion to char and the * operator both give the first character, which for an empty
  // string is its NUL.
  EXPECT_EQ(static_cast<char>(t), 'a');
  EXPECT_EQ(*t, 'a');
  EXPECT_EQ(*CStrPP(), '\0');
}

TEST(CStrPPTest, NumbersToText) {
  struct Case {
    CStrPP got;
    const char* expected;
  };
  const Case cases[] = {
      {CStrPP(0), "0"},
      {CStrPP(-1), "-1"},
      {CStrPP(INT32_MIN), "-2147483648"},
      {CStrPP(INT32_MAX), "2147483647"},
      {CStrPP(4294967295u), "4294967295"},
      {CStrPP(LLONG_MIN), "-9223372036854775808"},
      {CStrPP(1.5), "1.5"},
      {CStrPP(2.25), "2.25"},
      {CStrPP(1234.5678), "1235"},
      {CStrPP(3.14159, "%.2f"), "3.14"},
      {CStrPP(1.0, "%d"), "1"},  // a format that does not fit a float: plain text
      {CStrPP(2.5, "%f%n"), "2.5"},
      {CStrPP(1e300, "%f").Len() == 308 ? CStrPP("long") : CStrPP("cut"), "long"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.expected);

  CStrPP s;
  s = 1.5;
  EXPECT_STREQ(s, "1.5");
  CStrPP formatted(0.125, "%.1f");
  s = 2.25;  // a given format is not remembered
  EXPECT_STREQ(s, "2.25");
  // Written as a subtraction because 2147483648 does not fit an int; the negated literal would
  // have a wider type and pick a different assignment.
  s = -2147483647 - 1;
  EXPECT_STREQ(s, "-2147483648");
  // A char is taken as text, not as its numeric code.
  s = 'q';
  EXPECT_STREQ(s, "q");
  s = "n=";
  // The << operator appends to the string and can be chained. Numbers are converted to text, while
  // ' ' and " " go in as they are.
  s << 5 << ' ' << 2.5f << " " << 7u << CStrPP("!");
  EXPECT_STREQ(s, "n=5 2.5 7!");
}

// Value stores the number in its argument and also returns it. It skips leading white space, reads
// as far as the text forms a number and ignores the rest, so " 42abc" is 42. Values out of range
// stop at the nearest limit instead of wrapping.
TEST(CStrPPTest, TextToNumbers) {
  struct IntCase {
    const char* text;
    int expected;
  };
  const IntCase ints[] = {{" 42abc", 42},
                          {"-2147483648", INT32_MIN},
                          {"2147483647", INT32_MAX},
                          {"99999999999", INT32_MAX},
                          {"-99999999999", INT32_MIN},
                          {"abc", 0},
                          {"+7", 7},
                          {"- 5", 0},
                          {"\t-12", -12}};
  for (const auto& c : ints) {
    // Starting at 99 shows that v is overwritten even when the text holds no number: "abc" must
    // turn it into 0.
    int v = 99;
    EXPECT_EQ(CStrPP(c.text).Value(v), c.expected) << c.text;
    EXPECT_EQ(v, c.expected);
  }
  struct UnsignedCase {
    const char* text;
    unsigned expected;
  };
  // 4294967296 must stop at the maximum; wrapping would give 0. A text of "-1" gives the maximum
  // too.
  const UnsignedCase unsigneds[] = {
      {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"-1", 4294967295u}, {"12x", 12u}};
  for (const auto& c : unsigneds) {
    unsigned v = 0;
    EXPECT_EQ(CStrPP(c.text).Value(v), c.expected) << c.text;
  }
  struct DoubleCase {
    const char* text;
    double expected;
  };
  // The decimal separator is a point, so "3,5" ends at the comma and gives 3.
  const DoubleCase doubles[] = {{" 1.5e3x", 1500.0}, {"-0.25", -0.25}, {".5", 0.5}, {"abc", 0.0}, {"3,5", 3.0}};
  for (const auto& c : doubles) {
    double v = 99;
    EXPECT_EQ(CStrPP(c.text).Value(v), c.expected) << c.text;
  }
  float f = 0;
  EXPECT_EQ(CStrPP("2.5").Value(f), 2.5f);
  long long big = 0;
  EXPECT_EQ(CStrPP("-9223372036854775808").Value(big), LLONG_MIN);
}

// Turns 'a' into '@', which the default conversion would not do, so the result shows which
// function was used.
int Shout(int c) { return c == 'a' ? '@' : std::toupper(c); }

// Bytes beyond ASCII stay as they are: the two bytes after "abc1" are one UTF-8 character, and
// changing either would break it.
TEST(CStrPPTest, CaseConversion) {
  CStrPP s("aBc1\xC3\xA4");
  EXPECT_STREQ(s.toUpper(), "ABC1\xC3\xA4");
  EXPECT_STREQ(s.toLower(), "abc1\xC3\xA4");
  CStrPP::SetToUpper(Shout);
  EXPECT_STREQ(CStrPP("abc").toUpper(), "@BC");
  // A null function brings back the default conversion, which later tests need.
  CStrPP::SetToUpper(nullptr);
  EXPECT_STREQ(CStrPP("abc").toUpper(), "ABC");
}

TEST(CStrPPTest, ComparisonsUseTheClassWideCompare) {
  const CStrPP a("abc");
  const CStrPP b("abd");
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE("abc" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a <= "abc");
  EXPECT_TRUE(b > "abc");
  EXPECT_TRUE("abe" >= b);
  // A null pointer compares as an empty text: unequal to "abc" but equal to an empty string.
  EXPECT_FALSE(a == static_cast<const char*>(nullptr));
  EXPECT_TRUE(CStrPP() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(CStrPP("ABC") == a);
  CStrPP::SetCaseSensitivity(0);
  EXPECT_TRUE(CStrPP("ABC") == a);
  EXPECT_EQ(CStrPP::strCompare("ABC", "abc"), 0);
  EXPECT_LT(CStrPP::strCompare("ABC", "abd"), 0);
  // Set back for the tests that follow. The EXPECT checks above do not leave the test when they
  // fail, so this line is still reached.
  CStrPP::SetCaseSensitivity(1);
  EXPECT_FALSE(CStrPP("ABC") == a);
}

// The same rule as in CapacityGrowsInSteps with other numbers. With minimum 4 and step 2, "abc"
// gets 4 + 1 = 5, and the seven characters of "abcdefg" round up to 8, plus 1 is 9.
TEST(CStrPPTest, ClassWideCapacitySettings) {
  CStrPP::SetMinLength(4);
  CStrPP::SetIncLength(2);
  // A step of 0 could not lead from the minimum to a longer length, so the call leaves the step at
  // 2.
  CStrPP::SetIncLength(0);  // refused
  EXPECT_EQ(CStrPP::GetIncLength(), 2);
  EXPECT_EQ(CStrPP("abc").Capacity(), 5);
  EXPECT_EQ(CStrPP("abcdefg").Capacity(), 9);
  CStrPP::SetMinLength(16);
  CStrPP::SetIncLength(8);
  // Shows that the original minimum is in force again for later tests.
  EXPECT_EQ(CStrPP("abc").Capacity(), 17);
}

TEST(CStrPPTest, Concatenation) {
  const CStrPP s("mid");
  // A typed variable makes the calls below pick the const char* overloads with a null value.
  const char* none = nullptr;
  struct Case {
    CStrPP got;
    const char* expected;
  };
  const Case cases[] = {
      {"pre-" + s, "pre-mid"}, {s + "-post", "mid-post"}, {s + s, "midmid"},
      {none + s, "mid"},       {s + none, "mid"},         {CStrPP() + "", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.expected);
  EXPECT_STREQ(s, "mid");
  CStrPP t("keep");
  t.AddStr(none);  // a null text appends nothing
  t += none;
  EXPECT_STREQ(t, "keep");
}

// The form is a four-byte length, low byte first, then the text and a NUL. The literal is split
// because the hex escape would otherwise take in the letters "ab" as further digits.
TEST(CStrPPTest, BinaryForm) {
  EXPECT_EQ(Bytes(CStrPP("ab")), std::string("\x02\x00\x00\x00"
                                             "ab\x00",
                                             7));
  const char* texts[] = {"", "a", "0123456789abcdefXYZ", "gr\xC3\xBC\xC3\x9F"};
  for (const char* text : texts) {
    std::stringstream stream;
    CStrPP(text).Serialize(stream);
    CStrPP back("old content");
    back.Deserialize(stream);
    EXPECT_STREQ(back, text);
    // Reading must use up the closing NUL as well; a byte left over would shift whatever is read
    // next from the same stream.
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
  }
}

// The length says how many bytes to take from the stream, not how long the text becomes: three
// bytes "a", NUL, "b" and the closing NUL are read, and the text is "a". The length -1 is accepted
// as empty with no NUL behind it.
TEST(CStrPPTest, BinaryFormTakesTextBeforeFirstNul) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {std::string("\x03\x00\x00\x00"
                   "a\0b\0",
                   8),
       "a"},
      {std::string("\xFF\xFF\xFF\xFF", 4), ""},  // negative length: empty
      {std::string("\x00\x00\x00\x00", 4), ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    // Starts with content, so that reading an empty text has to replace it.
    CStrPP s("x");
    s.Deserialize(in);
    EXPECT_STREQ(s, c.expected);
  }
}

// Each failure leaves the target as it was, so the text may be taken over only after the stream
// has delivered it whole, closing NUL included. The length 0x7FFFFFFE is refused as such, while
// 0x01000000 (16777216) is a possible length and fails because the data runs out. With just two
// bytes the length itself cannot be read, hence the description without the "string:" prefix.
TEST(CStrPPTest, BinaryFormRefusesTruncatedAndImpossibleInput) {
  struct Case {
    std::string bytes;
    const char* description;
  };
  const Case cases[] = {
      {std::string("\x05\x00\x00\x00"
                   "abc",
                   7),
       "string: stream ends early"},
      {std::string("\x02\x00\x00\x00"
                   "ab",
                   6),
       "string: stream ends early"},  // NUL missing
      {std::string("\xFE\xFF\xFF\x7F"
                   "abc",
                   7),
       "string: impossible length"},
      {std::string("\x00\x00\x00\x01"
                   "abc",
                   7),
       "string: stream ends early"},
      {std::string("\x02\x00", 2), "stream ends early"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    CStrPP s("unchanged");
    try {
      s.Deserialize(in);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.description;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
      EXPECT_STREQ(e.getErrorSource(), "Deserialize");
      EXPECT_STREQ(e.getErrorDescription(), c.description);
    }
    EXPECT_STREQ(s, "unchanged");
  }
}

TEST(CStrPPTest, TextAndXmlOutput) {
  std::ostringstream text;
  text << CStrPP("a<b") << '|';
  EXPECT_EQ(text.str(), "a<b|");
  std::ostringstream xml;
  // ToXML puts the text in double quotes and returns the stream, so output can be chained.
  CStrPP("a<b").ToXML(xml) << '|';
  EXPECT_EQ(xml.str(), "\"a<b\"|");
}

// Copy stores a new array in its argument and returns the same pointer. The caller owns it and
// releases it with delete[].
TEST(CStrPPTest, CopyHandsOutANewBlock) {
  const CStrPP s("abc");
  char* out = nullptr;
  EXPECT_EQ(s.Copy(out), out);
  EXPECT_STREQ(out, "abc");
  EXPECT_NE(out, s.ptr());
  delete[] out;
}

TEST(CStrPPTest, BorrowedStringsShareUntilChanged) {
  CStrPP s("hello");
  s.putMode(DDStringModeBorrowed);
  EXPECT_EQ(s.getMode(), DDStringModeBorrowed);
  CStrPP t(s);
  CStrPP u;
  u = s;
  // Copying a borrowed string, by constructor or assignment, takes over the same block, so the
  // addresses are equal.
  EXPECT_EQ(t.ptr(), s.ptr());
  EXPECT_EQ(u.ptr(), s.ptr());
  EXPECT_EQ(t.getMode(), DDStringModeBorrowed);

  t.Insert(0, "x");  // a change gives a private copy first
  EXPECT_EQ(t.getMode(), DDStringModeOwned);
  EXPECT_STREQ(t, "xhello");
  EXPECT_STREQ(s, "hello");

  s.AddStr("!");
  EXPECT_EQ(s.getMode(), DDStringModeOwned);
  EXPECT_STREQ(s, "hello!");
  EXPECT_STREQ(u, "hello");  // still the shared block, kept alive by u

  u.putMode(DDStringModeOwned);
  // Going back to owned makes a copy of exactly the needed size: 5 characters and the NUL, not the
  // usual minimum of 17.
  EXPECT_EQ(u.Capacity(), 6);
  EXPECT_STREQ(u, "hello");
}

// The block is made by s and still used by kept after s is destroyed, so its release must depend
// on the last user and not on the string that made it.
TEST(CStrPPTest, BorrowedBlockOutlivesItsFirstOwner) {
  CStrPP kept;
  {
    CStrPP s("shared text");
    s.putMode(DDStringModeBorrowed);
    kept = s;
  }
  EXPECT_STREQ(kept, "shared text");
  // Trim changes the text and so works on a private copy. It takes 's' off both ends, but the text
  // ends in 't', so just the first letter goes.
  kept.Trim(1, 's');
  EXPECT_STREQ(kept, "hared text");
}

TEST(CStrPPTest, MovedFromStringStaysUsable) {
  CStrPP a("text");
  CStrPP b(std::move(a));
  EXPECT_STREQ(b, "text");
  a = "again";  // NOLINT: reuse after move is allowed
  EXPECT_STREQ(a, "again");
  CStrPP c;
  c = std::move(b);
  EXPECT_STREQ(c, "text");
  b += "x";
  EXPECT_STREQ(b, "x");
}

// Short texts live in the string itself, longer ones on the heap: every operation keeps the text
// when it crosses between the two, also on itself, and moves carry short texts along.
TEST(CStrPPTest, TextsCrossingBetweenTheStringAndTheHeap) {
  // A std::string grows alongside as the reference. Sixty characters pass the point where the text
  // leaves the string itself, and the assertion stops at the first length that differs.
  std::string expected;
  CStrPP grown;
  for (int i = 0; i < 60; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    grown += CStrPP(c, 1);
    expected += c;
    ASSERT_EQ(grown.str(), expected) << i;
  }

  CStrPP doubled("0123456789");
  doubled += doubled;  // 20: still short
  doubled += doubled;  // 40: to the heap, reading its own old buffer
  EXPECT_EQ(doubled.str(), "0123456789012345678901234567890123456789");
  CStrPP inserted("abcdefghijkl");
  // 12 + 12 = 24 characters still fit with their NUL into 25 bytes. The second insert makes 48 and
  // has to move to the heap while it reads from the old buffer.
  inserted.Insert(6, inserted);
  EXPECT_EQ(inserted.str(), "abcdefabcdefghijklghijkl");
  inserted.Insert(0, inserted);
  EXPECT_EQ(inserted.str(), "abcdefabcdefghijklghijklabcdefabcdefghijklghijkl");
  CStrPP shifted("0123456789abcdef");
  shifted = shifted.ptr(4);  // from its own small buffer
  EXPECT_EQ(shifted.str(), "456789abcdef");

  CStrPP sized("short");
  sized.SetSize(40);
  EXPECT_EQ(std::string(sized.ptr(), 5), "short");
  // The range runs from position 5 up to and including the closing NUL at 40; ptr(41) is the end
  // mark and is not read.
  EXPECT_TRUE(std::all_of(sized.ptr(5), sized.ptr(41), [](char c) { return c == '\0'; }));
  CStrPP shrunk("a text that is longer than the small buffer");
  shrunk.Delete(6, 100);
  // After the cut six characters remain, and Minimize brings them from the long buffer down to 7
  // bytes.
  shrunk.Minimize();
  EXPECT_EQ(shrunk.str(), "a text");
  EXPECT_EQ(shrunk.Capacity(), 7);

  for (const char* text : {"", "short", "a text that is longer than the small buffer"}) {
    SCOPED_TRACE(text);
    CStrPP a(text);
    CStrPP b(std::move(a));
    EXPECT_STREQ(b, text);
    EXPECT_STREQ(a, "");  // NOLINT: a moved-from string is empty
    CStrPP c("other");
    c = std::move(b);
    EXPECT_STREQ(c, text);
    // Growing relocates the strings. A short string whose pointer still aimed at the buffer in its
    // old place would show a wrong text here.
    std::vector<CStrPP> many;
    for (int i = 0; i < 20; ++i) many.emplace_back(c);  // moved along as the vector grows
    for (const CStrPP& each : many) EXPECT_STREQ(each, text);
    c.putMode(DDStringModeBorrowed);
    CStrPP shared(c);
    c = "changed";
    EXPECT_STREQ(shared, text);
  }
}

}  // namespace

// A text too long for the string takes a block of the model's pool, up to the pool's largest block,
// and gives it back to the pool's list of its own size when it lets go. A block given back under a
// wrong size would be handed out again for a larger text.
TEST(CStrPPTest, LongerTextsTakeTheirBufferFromThePoolUnderTheirOwnSize) {
  struct Case {
    const char* name;
    // Builds the string only when called, so the pool can be emptied before and measured after the
    // string's lifetime.
    std::function<CStrPP()> make;
  };
  const std::string hundred(100, 'h');
  const Case cases[] = {
      {"short", [] { return CStrPP("short"); }},
      {"longer", [&] { return CStrPP(hundred.c_str()); }},
      {"largest pooled", [] { return CStrPP('p', 1010); }},
      {"beyond the pool", [] { return CStrPP('q', 1020); }},
      {"grown by appending",
       [&] {
         // Grows from 5 to 125 characters through several buffers, which go back to the pool under
         // different sizes.
         CStrPP s("start");
         for (int i = 0; i < 12; ++i) s += "0123456789";
         return s;
       }},
      {"sized",
       [] {
         CStrPP s("a");
         s.SetSize(300);
         return s;
       }},
      {"reserved then shrunk",
       [&] {
         CStrPP s(hundred.c_str());
         // A count of 0 cuts to the end and leaves 40 characters, which Minimize moves into a
         // block of 41 bytes. Giving that back under the old capacity would put it on the wrong
         // list.
         s.Delete(40, 0);
         s.Minimize();
         return s;
       }},
      {"filled",
       [] {
         CStrPP s;
         s = 'f';
         s *= 77;
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the pool, so that the bytes kept afterwards come from this case alone.
    SmallBlockPool::Trim();
    const char* buffer = nullptr;
    std::size_t capacity = 0;
    {
      const CStrPP s = c.make();
      // After the inner block the address is just compared, not read through, because the string
      // that held the buffer is gone.
      buffer = s.ptr();
      capacity = static_cast<std::size_t>(s.Capacity());
    }
    // Up to 25 bytes live inside the string, and above the largest pooled size the pool keeps
    // nothing; both must leave the kept bytes at 0.
    const bool pooled = capacity > 25 && capacity <= SmallBlockPool::kLargestPooled;
    // Rounds the capacity up to a multiple of the grain, the size under which the block is kept.
    // With a grain of 16, for example, 105 would become 112.
    const std::size_t lastClass =
        (capacity + SmallBlockPool::kGrain - 1) / SmallBlockPool::kGrain * SmallBlockPool::kGrain;
    if (!pooled) {
      EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
      continue;
    }
    // At least, not exactly: a string that grew or shrank has also given back its earlier buffers.
    EXPECT_GE(SmallBlockPool::KeptBytes(), lastClass);
    void* again = SmallBlockPool::Allocate(capacity);  // the last block of its size given back
    EXPECT_EQ(again, buffer);
    // The size must be the one used for Allocate, because it selects the list the block returns
    // to.
    SmallBlockPool::Free(again, capacity);
  }
  SmallBlockPool::Trim();
}

// A borrowed text's block goes back to the pool once, when its last borrower lets go.
TEST(CStrPPTest, ABorrowedLongerTextGoesBackToThePoolWithItsLastBorrower) {
  SmallBlockPool::Trim();
  const std::string text(60, 'b');
  const char* buffer = nullptr;
  std::size_t capacity = 0;
  {
    CStrPP kept;
    {
      CStrPP s(text.c_str());
      s.putMode(DDStringModeBorrowed);
      kept = s;
      buffer = s.ptr();
      capacity = static_cast<std::size_t>(s.Capacity());
    }
    // The first borrower is gone but kept still holds the block, so nothing may have reached the
    // pool yet.
    EXPECT_EQ(SmallBlockPool::KeptBytes(), 0u);
    EXPECT_EQ(kept.ptr(), buffer);
  }
  // With kept gone too, the block is in the pool, and a request of the same size gets that very
  // address.
  void* again = SmallBlockPool::Allocate(capacity);
  EXPECT_EQ(again, buffer);
  SmallBlockPool::Free(again, capacity);
  SmallBlockPool::Trim();

  // A short borrowed text moves out of the string into a block of its own.
  CStrPP shortText("tiny");
  shortText.putMode(DDStringModeBorrowed);
  const CStrPP copy(shortText);
  EXPECT_EQ(copy.ptr(), shortText.ptr());
  EXPECT_STREQ(copy, "tiny");
}
