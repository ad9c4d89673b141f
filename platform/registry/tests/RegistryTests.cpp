/*
 * Checks a registry modelled on the Windows one at three levels: the in-memory tree, its export
 * text, and the file behind a Registry object. Tree tests set values, turn the tree into text with
 * ToText and parse it back with FromText, so writer and reader are held to the same rules. File
 * tests add what sharing a path brings: several instances or processes, failed edits, corrupt
 * content and changes made outside. The last tests cover the default path, the parsing of full key
 * paths and key handles. Tests that touch the disk work in a temporary folder of their own.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"

using kv::Registry;
using kv::RegTree;
using kv::RegValue;

namespace {

// Owns a new folder for one test and deletes it with all its content at scope end. Declare it
// before the Registry objects that use its files: locals are destroyed in reverse order, so the
// folder then goes last.
class TempDir {
public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kvreg.XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so t holds the real folder name
    // only after this call. A failure aborts the run because a constructor cannot use the ASSERT
    // macros, which return from the function.
    if (!::mkdtemp(t.data())) std::abort();
    path_ = t;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Returns the bytes unchanged, since binary mode does no line end conversion. A file that cannot
// be opened gives an empty string and no error, so a comparison with expected text is what reveals
// a missing file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates and rewrites the file at its path instead of putting a new file in its place, which is
// the case some tests need. The stream is closed on return, so a reader sees the whole text. The
// folder must already exist.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

TEST(RegTree, WritesExportFormat) {
  RegTree t;
  ASSERT_EQ(ERROR_SUCCESS, t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "", RegValue::Sz("default")));
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "Path", RegValue::Sz("C:\\dir \"q\""));
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "Timeout", RegValue::Dword(60));
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "Blob", RegValue::Binary({0x01, 0xab}));
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "Exp", RegValue::ExpandSz("%A%"));
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "Multi", RegValue::MultiSz({"a", "b"}));
  t.CreateKey(HKEY_CLASSES_ROOT, "Kv.Thing");
  // The order comes from sorting, not from the calls above: the key made last is printed first,
  // and the default value leads as @. SOFTWARE gets a section although it was only created on the
  // way to Kv. Strings in hex form are UTF-16 little endian with a terminator, so "%A%" becomes
  // 25,00,41,00,25,00,00,00. The list {"a","b"} ends each string with 00,00 and then adds one more
  // 00,00. Timeout 60 is 0x3c.
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CLASSES_ROOT\\Kv.Thing]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kv]\n"
      "@=\"default\"\n"
      "\"Blob\"=hex:01,ab\n"
      "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
      "\"Path\"=\"C:\\\\dir \\\"q\\\"\"\n"
      "\"Timeout\"=dword:0000003c\n\n",
      t.ToText());
}

TEST(RegTree, RoundTripsEveryValueType) {
  RegValue other;
  other.type = 11;  // a type without a form of its own keeps its bytes
  other.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  // The degree sign literal is split in two because a hex escape takes all hex digits that follow,
  // and would swallow the C. The empty string inside "multi" matters because a reader that stopped
  // at the first empty entry would lose "three". The long entries force wrapped hex lines.
  const std::vector<std::pair<std::string, RegValue>> cases = {
      {"plain", RegValue::Sz("text")},
      {"escapes", RegValue::Sz("a\\b\"c\\\\\"")},
      {"empty", RegValue::Sz("")},
      {"newline", RegValue::Sz("line1\r\nline2")},
      {"utf8", RegValue::Sz("25 \xC2\xB0"
                            "C \xF0\x9F\x98\x80")},
      {"expand", RegValue::ExpandSz("%HOME%/x \xC3\xA4")},
      {"dword0", RegValue::Dword(0)},
      {"dwordmax", RegValue::Dword(0xFFFFFFFFu)},
      {"binary", RegValue::Binary({0x00, 0xff, 0x10})},
      {"binaryempty", RegValue::Binary({})},
      {"binarylong", RegValue::Binary(std::vector<uint8_t>(300, 0x5a))},
      {"multi", RegValue::MultiSz({"one", "", "three \xE2\x82\xAC"})},
      {"multiempty", RegValue::MultiSz({})},
      {"multilong", RegValue::MultiSz(std::vector<std::string>(20, "abcdefgh"))},
      {"other", other},
      {"", RegValue::Sz("the default")},
      {"name \"with\" \\ quotes", RegValue::Dword(7)},
  };
  RegTree t;
  for (const auto& [name, v] : cases) ASSERT_EQ(ERROR_SUCCESS, t.SetValue(HKEY_CURRENT_USER, "A\\B", name, v)) << name;
  RegTree back;
  std::string error;
  const std::string text = t.ToText();
  // The text is added to the failure message because the parser's error names only a line in it.
  ASSERT_TRUE(RegTree::FromText(text, "mem", back, error)) << error << "\n" << text;
  for (const auto& [name, v] : cases) {
    RegValue got;
    ASSERT_EQ(ERROR_SUCCESS, back.GetValue(HKEY_CURRENT_USER, "A\\B", name, got)) << name;
    EXPECT_EQ(v, got) << name;
  }
  // Writing the reread tree must give identical text, so loading and saving a file without a
  // change does not alter it.
  EXPECT_EQ(text, back.ToText());
  // Without wrapping, the 300 byte value alone would need 899 characters: 600 digits and 299
  // commas.
  for (std::istringstream lines(text); !lines.eof();) {
    std::string l;
    std::getline(lines, l);
    EXPECT_LE(l.size(), 80u) << l;  // long hex data is wrapped
  }
}

TEST(RegTree, NamesAreCaseInsensitiveAndKeepFirstSpelling) {
  RegTree t;
  t.SetValue(HKEY_LOCAL_MACHINE, "Software\\Kv", "Level", RegValue::Dword(1));
  // Differs from the line above only in case and data. It must replace the data 1 with 2 and leave
  // both the key and the value under their first spelling.
  t.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\KV", "LEVEL", RegValue::Dword(2));
  std::vector<std::pair<std::string, RegValue>> values;
  ASSERT_EQ(ERROR_SUCCESS, t.Values(HKEY_LOCAL_MACHINE, "software\\kv", values));
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ("Level", values[0].first);
  EXPECT_EQ(2u, values[0].second.dword);
  std::vector<std::string> keys;
  // An empty path means the root itself, so this lists the keys directly below HKEY_LOCAL_MACHINE.
  // A single entry shows that the second spelling made no second key.
  t.SubKeys(HKEY_LOCAL_MACHINE, "", keys);
  EXPECT_EQ(std::vector<std::string>{"Software"}, keys);
}

TEST(RegTree, EnumeratesSortedCaseInsensitively) {
  RegTree t;
  // "_" lies between the upper and the lower case letters: it sorts before letters of either case.
  for (const char* k : {"beta", "Alpha", "gamma", "ALPHA2", "_under", "Beta1"})
    t.CreateKey(HKEY_CLASSES_ROOT, std::string("X\\") + k);
  for (const char* v : {"zed", "Yak", "", "apple"}) t.SetValue(HKEY_CLASSES_ROOT, "X", v, RegValue::Sz(v));
  std::vector<std::string> keys;
  t.SubKeys(HKEY_CLASSES_ROOT, "X", keys);
  // A name that is a prefix of another comes first, so Alpha precedes ALPHA2 whatever the case.
  // Comparing raw bytes would instead give ALPHA2, Alpha, Beta1, _under, beta, gamma.
  EXPECT_EQ((std::vector<std::string>{"_under", "Alpha", "ALPHA2", "beta", "Beta1", "gamma"}), keys);
  std::vector<std::pair<std::string, RegValue>> values;
  t.Values(HKEY_CLASSES_ROOT, "X", values);
  // Has to be an ASSERT, because the lines below index the vector and would read past its end if
  // an entry were missing.
  ASSERT_EQ(4u, values.size());
  EXPECT_EQ("", values[0].first);
  EXPECT_EQ("apple", values[1].first);
  EXPECT_EQ("Yak", values[2].first);
  EXPECT_EQ("zed", values[3].first);
}

TEST(RegTree, MissingKeysValuesAndDeletion) {
  RegTree t;
  // Setting a value creates the missing keys of its path, here A, A\B and A\B\C, which the
  // deletion below relies on.
  t.SetValue(HKEY_LOCAL_MACHINE, "A\\B\\C", "v", RegValue::Dword(1));
  t.SetValue(HKEY_LOCAL_MACHINE, "A", "keep", RegValue::Dword(2));
  RegValue v;
  // A missing key and a missing value give the same code, so a caller cannot tell the two apart
  // from the result. The roots are separate trees as well: the path that exists under
  // HKEY_LOCAL_MACHINE is not found under HKEY_CURRENT_USER.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.GetValue(HKEY_LOCAL_MACHINE, "A\\X", "v", v));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.GetValue(HKEY_LOCAL_MACHINE, "A", "missing", v));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.GetValue(HKEY_CURRENT_USER, "A\\B\\C", "v", v));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.DeleteValue(HKEY_LOCAL_MACHINE, "A", "missing"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.DeleteKey(HKEY_LOCAL_MACHINE, "A\\X"));
  // The empty path stands for the root, which exists but cannot be deleted, hence access denied
  // and not "not found".
  EXPECT_EQ(ERROR_ACCESS_DENIED, t.DeleteKey(HKEY_LOCAL_MACHINE, ""));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, t.CreateKey(HKEY_LOCAL_MACHINE, "bad\nname"));
  EXPECT_EQ(ERROR_SUCCESS, t.DeleteKey(HKEY_LOCAL_MACHINE, "a\\b"));  // recursive
  EXPECT_FALSE(t.KeyExists(HKEY_LOCAL_MACHINE, "A\\B\\C"));
  EXPECT_FALSE(t.KeyExists(HKEY_LOCAL_MACHINE, "A\\B"));
  // Deleting A\B takes everything below it but leaves the parent A and its values in place.
  EXPECT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_LOCAL_MACHINE, "A", "keep", v));
}

TEST(RegTree, ReadsWhatTheRegistryEditorWrites) {
  // Gathers forms that ToText does not produce in these tests: a byte order mark, CRLF line ends,
  // a comment, a value deleted with =- and a key deleted with a leading minus. The value line
  // after the deleted key is accepted and has no effect, unlike a value line before the first key
  // line, which is an error.
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\EDD]\r\n"
      "\"ShowVariableName\"=dword:00000001\r\n"
      "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      "  16,17\r\n"
      "@=\"x\"\r\n"
      "\"Gone\"=\"y\"\r\n"
      "\"Gone\"=-\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
      "\"Ignored\"=\"z\"\r\n";
  RegTree t;
  std::string error;
  ASSERT_TRUE(RegTree::FromText(text, "f.reg", t, error)) << error;
  RegValue v;
  ASSERT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_LOCAL_MACHINE, "software\\brantovaler\\edd", "showvariablename", v));
  EXPECT_EQ(RegValue::Dword(1), v);
  ASSERT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\EDD", "Long", v));
  // The first line holds bytes 00 to 15 hex, which is 22, and the continued line adds 16 and 17. A
  // reader that ignored the trailing backslash would not reach 24.
  EXPECT_EQ(24u, v.bytes.size());
  EXPECT_EQ(0x17, v.bytes.back());
  ASSERT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\EDD", "", v));
  EXPECT_EQ("x", v.text);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.GetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\EDD", "Gone", v));
  EXPECT_FALSE(t.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old"));
}

TEST(RegTree, RefusesMalformedTextNamingTheLine) {
  const std::string header = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n";
  // Some refusals depend on length, not on characters: 123456789 has nine hex digits where a dword
  // has at most eight, 41,00,42 leaves half a UTF-16 unit, and hex(4) with two bytes is too short
  // for a dword. The last case promises a continuation line and then ends.
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"REGEDIT4\n", 1},
      {"Windows Registry Editor Version 5.00\n\"v\"=\"outside a key\"\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\K]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K\n", 2},
      {header + "\"v\"=\"unterminated\n", 3},
      {header + "\"v\"=\"bad \\n escape\"\n", 3},
      {header + "\"v\"=\"x\" trailing\n", 3},
      {header + "\"v\"=dword:123456789\n", 3},
      {header + "\"v\"=dword:xyz\n", 3},
      {header + "\"v\"=hex:1,02\n", 3},
      {header + "\"v\"=hex:01 02\n", 3},
      {header + "\"v\"=hex(2):41,00,42\n", 3},
      {header + "\"v\"=hex(4):01,00\n", 3},
      {header + "\"v\"=hex(zz):01\n", 3},
      {header + "\"v\"=word:1\n", 3},
      {header + "\"v\"\n", 3},
      {header + "v=\"x\"\n", 3},
      {header + "\"\"=\"x\"\n", 3},
      {header + "\"v\"=hex:01,\\\n", 3},
  };
  for (const auto& c : cases) {
    RegTree t;
    // This key is a marker. If parsing filled the output tree before the whole text had proved
    // valid, the marker would be gone or mixed with half the file.
    t.CreateKey(HKEY_CURRENT_USER, "untouched");
    std::string error;
    EXPECT_FALSE(RegTree::FromText(c.text, "/x/registry.reg", t, error)) << c.text;
    // Position 0 means the message must start with path, line and colon, not merely contain them.
    EXPECT_EQ(0u, error.find("/x/registry.reg:" + std::to_string(c.line) + ": ")) << error;
    EXPECT_TRUE(t.KeyExists(HKEY_CURRENT_USER, "untouched"));  // output left alone
  }
}

// A value either reads back from the file exactly as it was set or is refused when it is set:
// a string holding a NUL or bytes that are not UTF-8 would come back cut or altered.
TEST(RegTree, StringsThatCannotReadBackAreRefused) {
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold only "a".
  const std::string nul("a\0b", 3);
  // ED A0 80 encodes a surrogate and C0 80 is an overlong form of NUL; both follow the lead and
  // continuation pattern of UTF-8 and yet are invalid. For a list, one bad entry is enough to
  // refuse the whole value.
  const struct {
    const char* name;
    RegValue value;
  } refused[] = {
      {"sz nul", RegValue::Sz(nul)},
      {"sz only nul", RegValue::Sz(std::string(1, '\0'))},
      {"sz not utf8", RegValue::Sz("caf\xE9")},
      {"sz not utf8 with newline", RegValue::Sz("a\r\n\xFF")},
      {"sz surrogate", RegValue::Sz("\xED\xA0\x80")},
      {"expand nul", RegValue::ExpandSz(nul)},
      {"expand not utf8", RegValue::ExpandSz("\xC0\x80")},
      {"multi nul", RegValue::MultiSz({"ok", nul})},
      {"multi not utf8", RegValue::MultiSz({"\x80"})},
  };
  for (const auto& c : refused) {
    RegTree t;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, t.SetValue(HKEY_CURRENT_USER, "K", "v", c.value)) << c.name;
    RegValue got;
    // Shows that no value was stored. It does not show whether key K was created, since a missing
    // key gives the same code.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, t.GetValue(HKEY_CURRENT_USER, "K", "v", got)) << c.name;
  }
}

// Fields the type does not use are not kept: the value read is the value the file gives back.
TEST(RegTree, KeepsOnlyTheFieldsOfTheType) {
  RegValue mixed = RegValue::Sz("text");
  // Fills the fields that belong to other types while the type stays a plain string. Storing them
  // would make the value in memory differ from the one the text can give back.
  mixed.dword = 5;
  mixed.bytes = {1};
  mixed.strings = {"x"};
  RegTree t;
  ASSERT_EQ(ERROR_SUCCESS, t.SetValue(HKEY_CURRENT_USER, "K", "v", mixed));
  RegValue got;
  ASSERT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_CURRENT_USER, "K", "v", got));
  EXPECT_EQ(RegValue::Sz("text"), got);
  RegTree back;
  std::string error;
  ASSERT_TRUE(RegTree::FromText(t.ToText(), "mem", back, error)) << error;
  RegValue reread;
  ASSERT_EQ(ERROR_SUCCESS, back.GetValue(HKEY_CURRENT_USER, "K", "v", reread));
  EXPECT_EQ(got, reread);
}

TEST(RegTree, RefusesStringsThatCannotReadBackNamingTheLine) {
  const std::string header = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n";
  // The explicit lengths keep the NUL inside the literal. The second one stops after the closing
  // quote, so that case also has no line end. In hex(1) the units are a, NUL, b, NUL: text after
  // the first terminator is what makes it invalid, and hex(2) has the same fault with an empty
  // text in front.
  const struct {
    std::string line;
    const char* reason;
  } cases[] = {
      {std::string("@=\"\0\"\n", 6), "NUL"},
      {std::string("\"v\"=\"a\0b\"\n", 9), "NUL"},
      {"\"v\"=\"caf\xE9\"\n", "UTF-8"},
      {"\"v\"=\"a\rb\xFF\"\n", "UTF-8"},
      {"\"v\"=hex(1):61,00,00,00,62,00,00,00\n", "NUL"},
      {"\"v\"=hex(2):00,00,41,00\n", "NUL"},
  };
  for (const auto& c : cases) {
    RegTree t;
    std::string error;
    EXPECT_FALSE(RegTree::FromText(header + c.line, "reg", t, error)) << c.line;
    EXPECT_EQ(0u, error.find("reg:4: ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
  }
  // Padding after the terminator is no text: it is accepted and dropped.
  RegTree t;
  std::string error;
  // The units are a, the terminator and one further zero. Only zeros follow the terminator, so
  // nothing is lost by dropping them, and the value equals a plain "a".
  ASSERT_TRUE(RegTree::FromText(header + "\"v\"=hex(1):61,00,00,00,00,00\n", "reg", t, error)) << error;
  RegValue v;
  ASSERT_EQ(ERROR_SUCCESS, t.GetValue(HKEY_CURRENT_USER, "K", "v", v));
  EXPECT_EQ(RegValue::Sz("a"), v);
}

// Strings are checked a run of ASCII bytes at a time: a character that is not ASCII is found at
// any place in the run, also right after it and at the end of the text, and the ASCII after it
// is checked too.
TEST(RegTree, ChecksUtf8AtEveryPlaceOfAnAsciiRun) {
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } chars[] = {
      {"two bytes", "\xC3\xA4", true},          {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes", "\xF0\x9F\x98\x80", true}, {"lone continuation", "\x80", false},
      {"byte never in UTF-8", "\xFF", false},   {"overlong", "\xC0\x80", false},
      {"surrogate", "\xED\xA0\x80", false},     {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE2\x82", false},
  };
  for (const auto& c : chars) {
    // Lengths 0 to 17 put the character at each offset of two blocks of eight bytes and just
    // beyond them. With nine characters, three tails and the bad byte on or off, this makes 972
    // combinations.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 9}) {
        // The ASCII after the character is checked as well: a bad byte there is found.
        for (bool badAfter : {false, true}) {
          std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'b');
          // FE does not occur in valid UTF-8, so it must be found even when the character before
          // it was good.
          if (badAfter) text += '\xFE';
          const bool ok = c.ok && !badAfter;
          const std::string label = std::string(c.name) + " after " + std::to_string(before) + " then " +
                                    std::to_string(after) + (badAfter ? " and a bad byte" : "");
          RegTree t;
          EXPECT_EQ(ok ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER,
                    t.SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Sz(text)))
              << label;
          // The same bytes now go through the parser, which must agree with SetValue. They hold no
          // quote, backslash or line end, so they can be placed between quotes without escaping.
          // In the file a closing quote follows the text, so a character cut short meets that
          // quote and not the end of the data.
          RegTree read;
          std::string error;
          EXPECT_EQ(ok, RegTree::FromText(
                            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"" + text + "\"\n",
                            "f", read, error))
              << label;
          RegValue v;
          if (!ok) {
            EXPECT_EQ("f:3: string is not valid UTF-8", error) << label;
          } else {
            EXPECT_EQ(ERROR_SUCCESS, read.GetValue(HKEY_CURRENT_USER, "K", "v", v)) << label;
            EXPECT_EQ(text, v.text) << label;
          }
        }
      }
    }
  }
}

// Names are checked for control characters eight bytes at a time: one is found at any place, and
// only bytes below 0x20 and 0x7F count.
TEST(RegTree, FindsAControlCharacterAtEveryPlaceOfAName) {
  // The lengths lie around the block of eight: shorter, exact, one over, and two blocks plus one.
  // A check that skipped the remaining bytes would fail at 7, 9 or 17.
  for (std::size_t length : {1, 7, 8, 9, 17}) {
    for (std::size_t at = 0; at < length; ++at) {
      // Bytes from 0x80 up must be accepted, even though alone they are not valid UTF-8. They are
      // negative where char is signed, so a signed comparison with 0x20 would wrongly take them
      // for control characters.
      for (int b = 1; b < 256; ++b) {
        std::string name(length, 'n');
        name[at] = static_cast<char>(b);
        if (b == '\\') continue;  // separates key names
        const bool control = b < 0x20 || b == 0x7F;
        RegTree t;
        EXPECT_EQ(control ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS, t.CreateKey(HKEY_CURRENT_USER, "K\\" + name))
            << length << " " << at << " " << b;
        EXPECT_EQ(control ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS,
                  t.SetValue(HKEY_CURRENT_USER, "K", name, RegValue::Dword(1)))
            << length << " " << at << " " << b;
      }
    }
  }
}

// Consecutive key lines share the lookups of their common leading keys; what they reach is the
// same as each path looked up on its own, whatever order, spelling, root or deletion comes between.
TEST(RegTree, KeyLinesReachTheKeysTheirPathsName) {
  // Values 1, 2 and 5 lie below A\B and vanish when it is deleted; 3 stays because it is under the
  // other root, and 4 and 6 because they are outside B. A lookup kept from before the deletion
  // would send 7 to a key that no longer exists. HKCU in the last key line must reach the same key
  // as the long root name.
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\A\\B\\C]\n\"1\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\a\\b\\D]\n\"2\"=dword:00000002\n"      // another spelling: the same keys
      "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"3\"=dword:00000003\n"     // the same path under another root
      "[HKEY_CURRENT_USER\\A]\n\"4\"=dword:00000004\n"            // a shorter path
      "[HKEY_CURRENT_USER\\A\\0]\n\"6\"=dword:00000006\n"         // sorts before B
      "[HKEY_CURRENT_USER\\A\\\\B\\C\\]\n\"5\"=dword:00000005\n"  // empty segments
      "[-HKEY_CURRENT_USER\\A\\B]\n"                              // removes C and D
      "[HKEY_CURRENT_USER\\A\\B\\C]\n\"7\"=dword:00000007\n"      // made again
      "[HKEY_CURRENT_USER\\A\\B\\C\\E]\n\"8\"=dword:00000008\n"
      "[HKCU\\A\\B\\C\\E]\n\"9\"=dword:00000009\n";
  RegTree t;
  std::string error;
  ASSERT_TRUE(RegTree::FromText(text, "f", t, error)) << error;
  // Built with one separate SetValue per value, so it depends on no state carried between key
  // lines. Comparing texts covers keys, spelling, order and data at once.
  RegTree want;
  const struct {
    kv::RegRoot root;
    const char* path;
    const char* name;
  } sets[] = {
      {HKEY_CURRENT_USER, "A", "4"},          {HKEY_CURRENT_USER, "A\\0", "6"},
      {HKEY_CURRENT_USER, "A\\B\\C", "7"},    {HKEY_CURRENT_USER, "A\\B\\C\\E", "8"},
      {HKEY_CURRENT_USER, "A\\B\\C\\E", "9"}, {HKEY_LOCAL_MACHINE, "A\\B\\C", "3"},
  };
  // The name doubles as the number, so "7" is stored as dword 7, matching the lines in the text.
  for (const auto& s : sets)
    want.SetValue(s.root, s.path, s.name, RegValue::Dword(static_cast<uint32_t>(std::stoul(s.name))));
  EXPECT_EQ(want.ToText(), t.ToText());
}

// Names and strings without escapes are read in place; with escapes they are unescaped apart, so
// a name and its data may both hold escapes. Value lines in any order keep the first spelling.
TEST(RegTree, ReadsValueLinesWithAndWithoutEscapes) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\K]\n"
      "\"z\\\"q\\\\\"=\"d\\\\\\\"e\"\n"
      "\"Plain\"=\"text\"\n"
      "\"b\"=\"x\\\\\"\n"
      "\"A\"=\"first\"\n"
      "\"a\"=\"second\"\n"
      "\"PLAIN\"=\"again\"\n";
  RegTree t;
  std::string error;
  ASSERT_TRUE(RegTree::FromText(text, "f", t, error)) << error;
  std::vector<std::pair<std::string, RegValue>> values;
  ASSERT_EQ(ERROR_SUCCESS, t.Values(HKEY_CURRENT_USER, "K", values));
  const std::vector<std::pair<std::string, RegValue>> want = {{"A", RegValue::Sz("second")},
                                                              {"b", RegValue::Sz("x\\")},
                                                              {"Plain", RegValue::Sz("again")},
                                                              {"z\"q\\", RegValue::Sz("d\\\"e")}};
  EXPECT_EQ(want, values);
}

// A change elsewhere rewrites the whole file: a value set before keeps its exact text.
TEST(RegistryFile, AnUnrelatedWriteKeepsEveryValue) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  const RegValue values[] = {RegValue::Sz("line1\r\nline2 \xE2\x82\xAC"), RegValue::ExpandSz("%A% \xC3\xA4"),
                             RegValue::MultiSz({"", "x", ""})};
  {
    Registry r(path);
    int n = 0;
    for (const RegValue& v : values)
      ASSERT_EQ(ERROR_SUCCESS, r.SetValue(HKEY_CURRENT_USER, "K", std::to_string(n++), v));
    // A refused value must not spoil the file: the write after it succeeds, and the fresh instance
    // below still reads the earlier values.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, r.SetValue(HKEY_CURRENT_USER, "K", "nul", RegValue::Sz(std::string("a\0b", 3))));
    ASSERT_EQ(ERROR_SUCCESS, r.SetValue(HKEY_CURRENT_USER, "Other", "x", RegValue::Dword(1)));
  }
  // A new instance holds nothing in memory from the writes above, so the values it returns come
  // from the file.
  Registry again(path);
  int n = 0;
  for (const RegValue& v : values) {
    RegValue got;
    ASSERT_EQ(ERROR_SUCCESS, again.GetValue(HKEY_CURRENT_USER, "K", std::to_string(n++), got));
    EXPECT_EQ(v, got);
  }
}

TEST(RegTree, EmptyTextIsAnEmptyRegistry) {
  RegTree t;
  std::string error;
  // Text that is empty or only white space needs no header line. Any other first line must be the
  // version header, as the REGEDIT4 case shows.
  EXPECT_TRUE(RegTree::FromText("", "f", t, error));
  EXPECT_TRUE(RegTree::FromText("\n  \n", "f", t, error));
}

TEST(RegistryFile, ChangesAreSavedAndSeenByAnotherInstance) {
  TempDir dir;
  const std::string path = dir.File("sub/folder/registry.reg");  // folders are created
  Registry a(path), b(path);
  // Neither file nor folder exists yet; reading then acts as on an empty registry and reports no
  // error.
  EXPECT_EQ(std::nullopt, a.GetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "N"));
  ASSERT_EQ(ERROR_SUCCESS, a.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "N", RegValue::Dword(5)));
  // b was created before the write and is not told of it, so it has to notice the change of the
  // file by itself.
  EXPECT_EQ(5u, b.GetDword(HKEY_LOCAL_MACHINE, "software\\kv", "n"));
  ASSERT_EQ(ERROR_SUCCESS, b.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "S", RegValue::Sz("t")));
  EXPECT_EQ("t", a.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "S"));
  EXPECT_EQ(std::nullopt, a.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "N"));  // wrong type reads as missing
  EXPECT_EQ(std::nullopt, a.GetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", "S"));
  EXPECT_EQ(ERROR_SUCCESS, a.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  EXPECT_FALSE(b.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv"));
  // No temporary files are left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("sub/folder"))) {
    ++files;
    EXPECT_TRUE(e.path().filename() == "registry.reg" || e.path().filename() == "registry.reg.lock") << e.path();
  }
  // The lock file stays next to the data after the last write, so two files are expected and not
  // one.
  EXPECT_EQ(2, files);
}

TEST(RegistryFile, FailedEditChangesNothing) {
  TempDir dir;
  Registry r(dir.File("r.reg"));
  r.SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Dword(1));
  const std::string before = ReadFile(dir.File("r.reg"));
  // The code returned by the callback decides whether the edit is kept and is also what Edit
  // returns. The callback has already set v to 2 when it fails, so that change must be dropped
  // from the instance as well as kept out of the file.
  EXPECT_EQ(ERROR_ACCESS_DENIED, r.Edit([](RegTree& t) {
    t.SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Dword(2));
    return ERROR_ACCESS_DENIED;
  }));
  EXPECT_EQ(1u, r.GetDword(HKEY_CURRENT_USER, "K", "v"));
  EXPECT_EQ(before, ReadFile(dir.File("r.reg")));
}

TEST(RegistryFile, CorruptFileIsRefusedAndNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  const std::string corrupt = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:zz\n";
  WriteFile(path, corrupt);
  Registry r(path);
  RegValue v;
  EXPECT_EQ(ERROR_BADDB, r.GetValue(HKEY_CURRENT_USER, "K", "v", v));
  // Writes must fail like reads. Treating the unreadable file as empty would save a tree with only
  // w in it and destroy what a person could still repair.
  EXPECT_EQ(ERROR_BADDB, r.SetValue(HKEY_CURRENT_USER, "K", "w", RegValue::Dword(1)));
  EXPECT_EQ(ERROR_BADDB, r.DeleteKey(HKEY_CURRENT_USER, "K"));
  EXPECT_NE(std::string::npos, r.LastError().find(path + ":3:")) << r.LastError();
  EXPECT_EQ(corrupt, ReadFile(path));
  // Once mended by hand, the file is read again.
  WriteFile(path, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:0000000a\n");
  EXPECT_EQ(10u, r.GetDword(HKEY_CURRENT_USER, "K", "v"));
  // A successful read clears the old message, so the text describes the latest state and not an
  // earlier failure.
  EXPECT_EQ("", r.LastError());
}

// A reader that has loaded the file serves it without reading it again only while it is the same
// file: one rewritten in place, replaced, removed or brought back is read anew.
TEST(RegistryFile, AReaderSeesEveryChangeOfTheFile) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  const std::string header = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n";
  WriteFile(path, header + "\"v\"=dword:00000001\n");
  Registry reader(path), writer(path);
  EXPECT_EQ(1u, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));
  EXPECT_EQ(1u, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));               // served as loaded
  // The new text is one value longer, so the file differs from the loaded one in size as well as
  // in content.
  WriteFile(path, header + "\"v\"=dword:00000002\n\"w\"=dword:00000003\n");  // in place
  EXPECT_EQ(2u, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));
  ASSERT_EQ(ERROR_SUCCESS, writer.SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Dword(4)));  // replaced
  EXPECT_EQ(4u, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));
  std::filesystem::remove(path);
  EXPECT_EQ(std::nullopt, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));
  // This text has the same length as the first one loaded, yet the value must be 5 and not the 1
  // read back then.
  WriteFile(path, header + "\"v\"=dword:00000005\n");
  EXPECT_EQ(5u, reader.GetDword(HKEY_CURRENT_USER, "K", "v"));
}

// Each write has to read the file, add a value and save the whole again. If two processes did this
// at once without excluding each other, the later save would drop the other's value. The names
// carry process and counter, so no write replaces another and each loss shows in the count.
TEST(RegistryFile, ConcurrentWritersFromTwoProcessesLoseNothing) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // Created after the fork, so the two processes share no object and can coordinate only
      // through the file system. The child leaves through _exit, which skips destructors;
      // otherwise its copy of dir would delete the folder while the other process is still
      // writing.
      Registry r(path);
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        const std::string name = "p" + std::to_string(c) + "_" + std::to_string(i);
        if (r.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", name, RegValue::Sz(std::string(500, 'a' + c))) !=
            ERROR_SUCCESS)
          ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    // Both children must have ended before the file is read, or the count would be taken too
    // early.
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegTree t;
  std::string error;
  // Parses the file directly, without a Registry, so it also shows that the text left on disk is
  // complete and well formed.
  ASSERT_TRUE(RegTree::FromText(ReadFile(path), path, t, error)) << error;
  std::vector<std::pair<std::string, RegValue>> values;
  ASSERT_EQ(ERROR_SUCCESS, t.Values(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", values));
  // Two processes with 40 writes each must leave 80 values.
  EXPECT_EQ(2u * kWrites, values.size());
}

TEST(RegistryFile, DefaultPathFollowsTheEnvironment) {
  const char* keepReg = std::getenv("KV_REGISTRY");
  const char* keepXdg = std::getenv("XDG_CONFIG_HOME");
  // The texts are copied because setenv and unsetenv may invalidate the pointers from getenv.
  // After that the pointers serve only to tell whether a variable was set at all.
  const std::string savedReg = keepReg ? keepReg : "", savedXdg = keepXdg ? keepXdg : "";
  TempDir dir;
  ::setenv("KV_REGISTRY", dir.File("a.reg").c_str(), 1);
  EXPECT_EQ(dir.File("a.reg"), kv::DefaultRegistryPath());
  // No ScopedRegistry is active here, so the current registry is the one at the default path,
  // which the environment has just set.
  kv::CurrentRegistry().SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Dword(3));
  EXPECT_NE(std::string::npos, ReadFile(dir.File("a.reg")).find("\"v\"=dword:00000003"));
  ::unsetenv("KV_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  EXPECT_EQ(dir.File("cfg/kv/registry.reg"), kv::DefaultRegistryPath());
  {
    // A Registry without a path keeps its data in memory. The scope object makes it the current
    // one until the block ends, and being declared after mem it is destroyed first.
    Registry mem;
    kv::ScopedRegistry scope(mem);
    kv::CurrentRegistry().SetValue(HKEY_CURRENT_USER, "K", "v", RegValue::Dword(4));
    EXPECT_EQ(4u, mem.GetDword(HKEY_CURRENT_USER, "K", "v"));
  }
  // The path was valid and yet nothing was written there, so the write inside the scope went to
  // mem alone.
  EXPECT_FALSE(std::filesystem::exists(dir.File("cfg/kv/registry.reg")));
  if (keepReg) ::setenv("KV_REGISTRY", savedReg.c_str(), 1);
  // Needs the else branch because this test has set the variable, which must not stay set for
  // later tests. KV_REGISTRY was already unset above, so it only has to be restored.
  if (keepXdg)
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(RegistryPath, ParsesFullPaths) {
  // The root must match as a whole segment: HKLMX is too long and HKL too short, and neither
  // counts as HKLM. One leading or trailing backslash is tolerated. In rows with ok false, the
  // root and sub fields are only fillers.
  const struct {
    const char* text;
    bool ok;
    kv::RegRoot root;
    const char* sub;
  } cases[] = {
      {"\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB", true, HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB"},
      {"HKEY_CLASSES_ROOT\\CLSID", true, HKEY_CLASSES_ROOT, "CLSID"},
      {"hkcu", true, HKEY_CURRENT_USER, ""},
      {"HkEy_CuRrEnT_uSeR\\A\\b", true, HKEY_CURRENT_USER, "A\\b"},
      {"HKLM\\", true, HKEY_LOCAL_MACHINE, ""},
      {"HKLMX\\x", false, HKEY_LOCAL_MACHINE, ""},
      {"HKL\\x", false, HKEY_LOCAL_MACHINE, ""},
      {"HKEY_CLASSES_ROO\\x", false, HKEY_LOCAL_MACHINE, ""},
      {"HKEY_USERS\\x", false, HKEY_LOCAL_MACHINE, ""},
      {"", false, HKEY_LOCAL_MACHINE, ""},
  };
  for (const auto& c : cases) {
    const auto p = kv::ParseRegPath(c.text);
    ASSERT_EQ(c.ok, p.has_value()) << c.text;
    // Without a result there is nothing to compare, and reading p would be undefined.
    if (!p) continue;
    EXPECT_EQ(c.root, p->root);
    EXPECT_EQ(c.sub, p->subKey);
  }
}

TEST(RegKey, OpenCreateAndKeyDeletedUnderneath) {
  // Declared before the keys, so it outlives them. It is passed to Open and Create explicitly,
  // which keeps the test away from the current registry.
  Registry mem;
  kv::RegKey k;
  // Open does not create a missing key and leaves the handle closed, while Create below makes the
  // whole path.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, k.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", mem));
  EXPECT_FALSE(k.IsOpen());
  ASSERT_EQ(ERROR_SUCCESS, k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv", mem));
  kv::RegKey sub;
  ASSERT_EQ(ERROR_SUCCESS, sub.Create(k, "Sub"));
  EXPECT_EQ(ERROR_SUCCESS, sub.SetDword("Mode", 2));
  uint32_t d = 0;
  std::string s;
  EXPECT_EQ(ERROR_SUCCESS, sub.QueryDword("mode", d));
  EXPECT_EQ(2u, d);
  // Mode exists but is a dword; asking for a string gives the same code as a value that is not
  // there.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, sub.QueryString("Mode", s));
  std::vector<std::string> names;
  EXPECT_EQ(ERROR_SUCCESS, k.SubKeys(names));
  EXPECT_EQ(std::vector<std::string>{"Sub"}, names);
  EXPECT_EQ(ERROR_SUCCESS, k.DeleteSubKeyTree("SUB"));
  // Deleting the tree through k leaves the handle sub in place without its key. A write reports
  // the deletion and does not quietly create the key again, as the last check confirms, while a
  // read reports a plain missing value.
  EXPECT_EQ(ERROR_KEY_DELETED, sub.SetDword("Mode", 3));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, sub.QueryDword("Mode", d));
  EXPECT_FALSE(mem.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\Sub"));
}
