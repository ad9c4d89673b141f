// The shared modules: error texts, registry reading, file, path, text and number helpers, the
// language filter, the byte stream and the XML helpers.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/KeyedList.h"
#include "fdtbusiness/shared/Process.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::fdtbusiness;

// Each table row pairs an error number and a detail with the full text expected. An empty detail
// leaves the blank before it at the end of the text, the 0x80041003 text takes the detail twice,
// and fixed texts such as 0x80041004 drop it. 0x80004005 stands for a number without a text of its
// own, which falls back to "Unbekannter Fehler".
TEST(WendrakeErrorTest, RaisesTheNumberWithTheGermanText) {
  struct Case {
    // Unsigned because these numbers lie above 0x7FFFFFFF. They are cast to int32_t for RaiseError
    // and back again for the comparison.
    uint32_t number;
    std::string detail;
    std::string description;
  } cases[] = {
      {0x80041000u, "", "Ungültiger Downloadparameter "},
      {0x80041001u, "X", "Ungültiger Uploadparameter X"},
      {0x80041002u, "PT", "Der Gerätetyp \"PT\" wird vom Treiber %s nicht unterstützt"},
      {0x80041003u, "UI", "Der Benutzerinterfacetyp \"UI\" wird vom Treiber UI nicht unterstützt"},
      {0x80041004u, "ignored", "Benutzer Abbruch!"},
      {0x80045002u, "Timeout", "Kommunikation fehlgeschlagen (Timeout)"},
      {0x80045003u, "ignored", "Kommunikations TIMEOUT"},
      {0x80004005u, "lost", "Unbekannter Fehler"},
  };
  for (const Case& c : cases) {
    try {
      RaiseError(static_cast<int32_t>(c.number), c.detail);
      // Reached only if RaiseError returns. It must throw for every number, the unlisted one
      // included.
      FAIL() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(static_cast<uint32_t>(e.Number()), c.number);
      EXPECT_EQ(e.Source(), "Wendrake Intern");
      EXPECT_EQ(e.Description(), c.description);
    }
  }
  // At an interface method the error becomes the HRESULT and the error record.
  kv::ClearErrorInfo();
  // The lambda only throws, so its return type has to be written out; deduction would give void
  // instead of HRESULT.
  EXPECT_EQ(static_cast<uint32_t>(Guarded([]() -> HRESULT { RaiseError(kErrUserAbort); })), 0x80041004u);
  const auto record = kv::GetErrorInfo();
  // ASSERT rather than EXPECT, since the next lines dereference the record.
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "Wendrake Intern");
  EXPECT_EQ(record->description, "Benutzer Abbruch!");
}

TEST(RegUtilTest, DeviceKeyFirstThenCommonKeyThenDefault) {
  kv::Registry registry;
  // The RegUtil calls below take no registry argument, so this scope is what leads them to the
  // local one filled here.
  kv::ScopedRegistry scope(registry);
  const std::string common = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
  registry.SetValue(kv::RegRoot::LocalMachine, common, "Both", kv::RegValue::Dword(1));
  registry.SetValue(kv::RegRoot::LocalMachine, common + "\\Dev", "Both", kv::RegValue::Dword(2));
  registry.SetValue(kv::RegRoot::LocalMachine, common, "CommonOnly", kv::RegValue::Sz("c"));
  // "Both" holds 2 under the device key and 1 under the common key, so 2 shows that the device key
  // wins. The 9 passed as default may come back only when both keys lack the value.
  EXPECT_EQ(RegUtil::ReadDeviceValue("Dev", "Both", Variant(int32_t{9})), Variant(int32_t{2}));
  EXPECT_EQ(RegUtil::ReadDeviceValue("Dev", "CommonOnly", Variant(int32_t{9})), Variant("c"));
  // A device key that does not exist at all is treated like one without the value, and the common
  // key answers.
  EXPECT_EQ(RegUtil::ReadDeviceValue("Missing", "Both", Variant(int32_t{9})), Variant(int32_t{1}));
  EXPECT_EQ(RegUtil::ReadDeviceValue("Dev", "Nowhere", Variant(int32_t{9})), Variant(int32_t{9}));
  // The two readers report a missing value differently: GetKeyValue gives Empty, ReadEmulatorValue
  // gives Null. Callers have to test for the right one.
  EXPECT_TRUE(RegUtil::GetKeyValue(RegUtil::kDtmKey, "Nowhere").IsEmpty());
  EXPECT_TRUE(RegUtil::ReadEmulatorValue("mode").IsNull());
  registry.SetValue(kv::RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB\\Emulator", "mode", kv::RegValue::Dword(1));
  EXPECT_EQ(RegUtil::ReadEmulatorValue("mode"), Variant(int32_t{1}));
}

// Bad input gives -1 instead of an exception, and an empty text counts as 0. Valid results end at
// 7FFFFFFF, so -1 can't be mistaken for a number: 80000000 is already refused. Nine digits are
// refused even when the value is small, as in 000000001, and so is a leading blank.
TEST(UtilitiesTest, HexToLongIsTolerant) {
  const std::pair<const char*, int32_t> cases[] = {{"1F", 31},        {"1f", 31}, {"7FFFFFFF", 2147483647},
                                                   {"80000000", -1},  {"G", -1},  {"", 0},
                                                   {"000000001", -1}, {" 1", -1}, {"0", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(FDT12Utils::HexToLong(text), value) << text;
}

// The 32 bits are read as unsigned, which adds 4294967296 to a negative value: -294967296 becomes
// 4000000000.
TEST(UtilitiesTest, UnsignedToString) {
  const std::pair<int32_t, const char*> cases[] = {{0, "0"},
                                                   {2147483647, "2147483647"},
                                                   {-1, "4294967295"},
                                                   {-294967296, "4000000000"},
                                                   {INT32_MIN, "2147483648"},
                                                   {-1294967295, "3000000001"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(ResourceUtil::UnsignedToString(value), text);
}

TEST(UtilitiesTest, AppendNumberWritesWhatToStringWrites) {
  // INT32_MIN is the edge case, as its positive counterpart doesn't fit in int32_t. The "n=" in
  // front shows that the text is extended, not overwritten.
  for (const int32_t value : {0, 7, -7, 2147483647, INT32_MIN}) {
    std::string text = "n=";
    STRING_UTIL::AppendNumber(text, value);
    EXPECT_EQ(text, "n=" + std::to_string(value));
  }
}

// Jobs and command records are kept by invoke identifier: a key stands once, items keep the order
// of adding, and a removed key is gone (also when the key given is the removed item's own text).
TEST(KeyedListTest, KeysStandOnceInTheOrderOfAdding) {
  KeyedList<std::string> list;
  const auto item = [](const char* text) { return std::make_shared<std::string>(text); };
  EXPECT_TRUE(list.Add("{B}", item("b")));
  EXPECT_TRUE(list.Add("{A}", item("a")));
  EXPECT_TRUE(list.Add("{C}", item("c")));
  // A refused Add leaves the first item in place, so the lookup below still finds "a".
  EXPECT_FALSE(list.Add("{A}", item("again")));
  EXPECT_EQ(*list.Find("{A}"), "a");
  // Keys are compared case-sensitively.
  EXPECT_EQ(list.Find("{a}"), nullptr);
  EXPECT_EQ(*list.First(), "b");
  std::string key = "{B}";
  EXPECT_EQ(*list.Remove(key), "b");
  EXPECT_EQ(list.Remove(key), nullptr);
  EXPECT_FALSE(list.Contains("{B}"));
  // Once removed, a key may be used again, but its item goes to the end and doesn't regain its old
  // place: b, a, c becomes a, c, b2.
  EXPECT_TRUE(list.Add("{B}", item("b2")));
  std::vector<std::string> order;
  for (const auto& entry : list.Snapshot()) order.push_back(*entry);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b2"}));
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(list.Add("{" + std::to_string(i) + "}", item("n")));
  // Three items were left before the loop, and it adds 1000 with new keys.
  EXPECT_EQ(list.Count(), 1003u);
  EXPECT_EQ(*list.Find("{999}"), "n");
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Find("{A}"), nullptr);
}

// Items keyed by a text they hold themselves share the one key space with items keyed by a given
// text; the list keeps no copy of that text and still finds, refuses and removes by it.
TEST(KeyedListTest, ItemsKeyedByTheirOwnText) {
  struct Job {
    std::string id;
  };
  KeyedList<Job> list;
  const auto job = [](std::string id) { return std::make_shared<Job>(Job{std::move(id)}); };
  const std::string longId = "{4F2A9C1E-7B3D-4E8A-9C61-0D5B2E7F13A4}";
  EXPECT_TRUE(list.AddKeyedBy(&Job::id, job(longId)));
  // Filed under "{S}" although its own id is "given", so the key of such an item can't be derived
  // from the item.
  EXPECT_TRUE(list.Add("{S}", job("given")));
  // The clash is tested in both directions: an item's own text against a given key here, a given
  // key against an item's own text in the next line.
  EXPECT_FALSE(list.AddKeyedBy(&Job::id, job("{S}")));
  EXPECT_FALSE(list.Add(longId, job("again")));
  // These ids all begin with longId, so only a comparison of the whole text keeps them apart.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(list.AddKeyedBy(&Job::id, job(longId + std::to_string(i))));
  // The temporary copy has the same characters at another address, so the lookup must go by
  // content.
  EXPECT_EQ(list.Find(std::string(longId))->id, longId);
  EXPECT_EQ(list.Find(longId + "999")->id, longId + "999");
  EXPECT_EQ(list.First()->id, longId);
  // The returned pointer keeps the item alive after removal, so its id can still be read.
  EXPECT_EQ(list.Remove(std::string(longId))->id, longId);
  EXPECT_FALSE(list.Contains(longId));
  EXPECT_EQ(list.First()->id, "given");
  EXPECT_TRUE(list.AddKeyedBy(&Job::id, job(longId)));
  EXPECT_EQ(list.Snapshot().back()->id, longId);
}

TEST(UtilitiesTest, ReplaceAllAndFillTemplateMakeOnePass) {
  EXPECT_EQ(STRING_UTIL::ReplaceAll("a-b-c", "-", "+"), "a+b+c");
  EXPECT_EQ(STRING_UTIL::ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // never searches the replacement
  EXPECT_EQ(STRING_UTIL::ReplaceAll("abc", "", "x"), "abc");
  // Longer than 65535 characters, the most a 16-bit length could count.
  const std::string long_text(70000, 'x');
  EXPECT_EQ(STRING_UTIL::ReplaceAll(long_text + "y", "y", "z"), long_text + "z");
  // The "$B" put in for "$A" stays as it is. Replacing one name after the other would give
  // "<b|b>".
  EXPECT_EQ(STRING_UTIL::FillTemplate("<$A|$B>", {{"$A", "$B"}, {"$B", "b"}}), "<$B|b>");
}

TEST(UtilitiesTest, PathsSplitAtEitherSeparator) {
  EXPECT_EQ(FileUtil::GetFileName("C:\\a/b\\c.txt"), "c.txt");
  EXPECT_EQ(FileUtil::GetFileName("dir/sub/file"), "file");
  EXPECT_EQ(FileUtil::GetFileName("name"), "name");
  // The folder keeps its closing separator, so folder and file name joined give the path again.
  // Without a separator the folder is empty.
  EXPECT_EQ(FileUtil::GetFolder("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(FileUtil::GetFolder("/usr/lib/x.so"), "/usr/lib/");
  EXPECT_EQ(FileUtil::GetFolder("name"), "");
}

TEST(UtilitiesTest, FilesAreOnlyRead) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv_business_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path empty = folder / "empty.dat";
  std::ofstream(empty).close();
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read below.
  std::ofstream(folder / "identdata.dat") << "ident";
  std::ofstream(folder / "fdtpb_command7.xml") << "<x/>";
  // A file of zero length counts as not existing.
  EXPECT_FALSE(FileUtil::FileExists(empty.string()));
  EXPECT_TRUE(std::filesystem::exists(empty));  // left alone
  EXPECT_FALSE(FileUtil::FileExists((folder / "missing").string()));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_EQ(FileUtil::ReadIdentData(folder.string()), "ident");
  EXPECT_EQ(FDT12Utils::ReadTextFile("fdtpb_command7.xml", folder.string()), "<x/>");
  EXPECT_EQ(FDT12Utils::ReadTextFile("missing.xml", folder.string()), "");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.xml"));
  // The pattern contains the folder, but only the bare file name comes back.
  EXPECT_EQ(FileUtil::FindFileName((folder / "fdtpb_command*.xml").string()), "fdtpb_command7.xml");
  EXPECT_EQ(FileUtil::FindFileName((folder / "*.none").string()), "");
  EXPECT_EQ(FDT12Utils::ReadTextFile("missing.xml"), "");
  // The checks above are all EXPECTs, which don't leave the test on failure, so the folder is
  // still removed then.
  std::filesystem::remove_all(folder);
}

TEST(UtilitiesTest, NewGuidStringHasTheRegistryForm) {
  const std::string bare = API32Helper::NewGuidString(false);
  const std::string braced = API32Helper::NewGuidString(true);
  // 32 hex digits and 4 hyphens make 36; the braces add 2.
  EXPECT_EQ(bare.size(), 36u);
  EXPECT_EQ(braced.size(), 38u);
  EXPECT_EQ(braced.front(), '{');
  EXPECT_NE(bare, API32Helper::NewGuidString(false));
}

TEST(StdResourcesTest, TextsInTheThreadsLanguage) {
  EXPECT_EQ(modStdResources::GetStdString(28000), "Transaction Request Failed");
  kv::SetApartmentLanguage("de");
  // The text before the first bar is the default, followed by a language and its text. With "en",
  // which has no entry here, the default is used.
  EXPECT_EQ(modStdResources::FilterLanguageText("Pressure|de|Druck"), "Druck");
  kv::SetApartmentLanguage("en");
  EXPECT_EQ(modStdResources::FilterLanguageText("Pressure|de|Druck"), "Pressure");
  const std::pair<const char*, const char*> cases[] = {
      {"  Parameter [Page.Control] ", "Parameter"}, {" Trend ", "Trend"}, {"[x]", ""}, {"", ""}};
  for (const auto& [text, stripped] : cases) EXPECT_EQ(modStdResources::StripBracketSuffix(text), stripped);
}

TEST(ProcessTest, TheExecutableOfTheThreadsProcess) {
  const std::string name = Process::GetProcessExeName(Process::CurrentThreadId());
  EXPECT_EQ(name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  // Thread ids that match no thread give an empty name, not an error. 999999999 lies above the
  // highest id Linux assigns.
  EXPECT_EQ(Process::GetProcessExeName(0), "");
  EXPECT_EQ(Process::GetProcessExeName(999999999), "");
  EXPECT_EQ(Process::GetPlatform(), 3);
}

TEST(ByteStreamTest, NumbersAndHexText) {
  ByteStream stream;
  // Blanks between bytes are optional and both letter cases are read, while output is always upper
  // case with single blanks.
  ASSERT_TRUE(stream.SetHexString("01 02 0a0B ff"));
  EXPECT_EQ(stream.Count(), 5u);
  EXPECT_EQ(stream.HexString(), "01 02 0A 0B FF");
  EXPECT_EQ(stream.HexString(1, 2), "02 0A");
  // The first byte is the most significant: 02 0A reads as 0x020A.
  EXPECT_EQ(stream.Value(1, 2), 0x020Au);
  // Two bytes from offset 4 would need offset 5, but the stream ends at 4. The result is nullopt,
  // not a shortened number.
  EXPECT_EQ(stream.Value(4, 2), std::nullopt);
  EXPECT_FALSE(stream.SetHexString("0"));
  EXPECT_FALSE(stream.SetHexString("0g"));
  // The texts refused above, a half byte and a non-hex digit, left the earlier five bytes
  // untouched.
  EXPECT_EQ(stream.Count(), 5u);
  ByteStream code;
  // Writing to an empty stream extends it to the four bytes needed.
  code.SetValue(0, 4, 0xFFFFFFFEu);
  EXPECT_EQ(code.HexString(0, 4), "FF FF FF FE");
}

TEST(XmlTest, ReadsAttributesByPath) {
  clsXml xml;
  xml.SetXmlStream(
      "<FDT><ReadResponse errorCode=\"1F\"><fdt:CommunicationData byteArray=\"0102\"/></ReadResponse></FDT>");
  // The last step of the path names an attribute, the ones before it elements. Slash and backslash
  // both separate, and a path that leads nowhere gives an empty text.
  EXPECT_EQ(xml.GetInformation("FDT/ReadResponse/errorCode"), "1F");
  EXPECT_EQ(xml.GetInformation("FDT/ReadResponse\\errorCode"), "1F");
  EXPECT_EQ(xml.GetInformation("FDT/WriteResponse/errorCode"), "");
  // Here every step is an element. The prefix "fdt:" is matched as part of the name, as the
  // document declares no namespace for it.
  const kv::xml::Element* data = xml.GetFirstElement("FDT/ReadResponse/fdt:CommunicationData");
  ASSERT_NE(data, nullptr);
  // Given an element, the path starts there instead of at the root.
  EXPECT_EQ(xml.GetInformation("/byteArray", data), "0102");
  EXPECT_THROW(xml.SetXmlStream("<FDT>"), AutomationError);
}

TEST(XmlTest, ValuesAsAttributeText) {
  // Infinity and uint32_t, like Empty and Null, give an empty text. 0.1f is written in float
  // precision, not as the longer double value, and a byte gets a leading blank. In date 36526.75
  // the whole part counts days from 1899-12-30 and the .75, 18:00, is dropped. In texts a tab
  // becomes a blank, CR and LF stay, and the UTF-8 pair C3 A9 becomes the single code point 233.
  const std::pair<Variant, std::string> cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(int32_t{-5}), "-5"},
      {Variant(int16_t{7}), "7"},
      {Variant(1.5), "1.5"},
      {Variant(0.1f), "0.1"},
      {Variant(std::numeric_limits<double>::infinity()), ""},
      {Variant(true), "True"},
      {Variant(uint8_t{5}), " 5"},
      {Variant::FromDate(36526.75), "2000-01-01"},
      {Variant("a<b>\"c\"&'d'/=\r\n\t\xC3\xA9"), "a&lt;b&gt;&quot;c&quot;&amp;&apos;d&apos;&#47;&#61;\r\n &#233;"},
      {Variant(uint32_t{5}), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(xmlTools::VariantToXmlText(value), text);
}

TEST(XmlTest, EnumeratorEntry) {
  // The index is written unsigned, so -1 becomes 4294967295, and an empty descriptor leaves its
  // attribute out. The name passes through the language filter, so "Fault" is expected only while
  // the thread's language isn't "de".
  EXPECT_EQ(xmlConvertEnumeratorEntry(-1, "Fault|de|Fehler", ""),
            "<fdt:EnumeratorEntry index=\"4294967295\" name=\"Fault\"/>");
  EXPECT_EQ(xmlConvertEnumeratorEntry(4, "A&B", "help"),
            "<fdt:EnumeratorEntry index=\"4\" name=\"A&amp;B\" descriptor=\"help\"/>");
}

}  // namespace
