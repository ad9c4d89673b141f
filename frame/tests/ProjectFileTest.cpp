/*
 * Pins down the text format in which a frame project is kept and the command line that sets up a
 * run. Quoting comes first, because the project lines carry their texts in that form. Projects
 * then go through ToText and back through Parse, and refused texts are checked by the start of
 * their message, which names the file and the line. Save and Load repeat the round trip through a
 * real file in the temporary folder. The last test parses argument lists into one options object,
 * which it also hands to MakeDevice to see which simulated transmitter comes out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "frame/KvFrameOptions.h"
#include "frame/ProjectFile.h"
#include "frame/QuotedText.h"

namespace kv::frame {
namespace {

// Builds a byte array whose first index is `lower`: three bytes from 3 on sit at the indexes 3, 4
// and 5. An empty vector gives an array without elements.
Variant Bytes(std::vector<uint8_t> bytes, int32_t lower) {
  SafeArray a(VT_UI1, static_cast<uint32_t>(bytes.size()), lower);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(a.PutElement(lower + static_cast<int32_t>(i), Variant(bytes[i])), S_OK);
  return Variant(std::move(a));
}

// The text holds the 256 byte values in order, the zero byte included, so nothing on the way may
// treat it as a zero-terminated string.
TEST(QuotedText, EveryByteReadsBack) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string_view quoted;
  const std::string text = QuoteText(all);
  // TakeQuotedText moves the view past what it has read, which is why the view must be empty
  // afterwards. It points into `text`, so that string has to outlive it.
  quoted = text;
  EXPECT_EQ(TakeQuotedText(quoted), all);
  EXPECT_TRUE(quoted.empty());
  EXPECT_EQ(QuoteText("Read From Device"), "\"Read From Device\"");
  // Quote, backslash, CR, LF and tab get short escapes, and other control bytes and 7F get \x with
  // two hex digits. The bytes C3 A9 pass unchanged, so UTF-8 text stays readable in the file.
  EXPECT_EQ(QuoteText("a\"b\\c\r\n\td\x01\x7F\xC3\xA9"), "\"a\\\"b\\\\c\\r\\n\\td\\x01\\x7F\xC3\xA9\"");
  EXPECT_EQ(QuoteText(""), "\"\"");
  // In order: nothing at all, no opening quote, no closing quote, an unknown escape, one hex digit
  // where two are needed, digits that are not hex, and a raw line break inside the quotes.
  for (const char* bad : {"", "x", "\"open", "\"\\q\"", "\"\\x4\"", "\"\\xZZ\"", "\"a\nb\""}) {
    std::string_view in = bad;
    EXPECT_FALSE(TakeQuotedText(in)) << bad;
    // A refused text leaves the view where it was, so the caller still has the input.
    EXPECT_EQ(in, bad);
  }
}

TEST(ProjectFile, EveryStorableValueRoundTrips) {
  ProjectFile file;
  file.dtm = "KvFakeDtm.FakeDtm";
  file.classId = "{F09CA1CF-15F2-4AA1-839F-C5FE196874EB}";
  file.tag = "Tag \"1\"\n";
  // The values are chosen to break a conversion through a narrower type: 4000000000 does not fit a
  // signed 32-bit number, -1 << 40 needs 64 bits, and 1 << 63 fits only unsigned. 0.1f and 1/3
  // have no exact decimal form, so enough digits must be written to read the same bits back. The
  // byte array starts at index 3, and that bound has to survive too.
  file.properties = {
      {"empty", Variant()},
      {"null", Variant::Null()},
      {"i1", Variant(int8_t(-8))},
      {"i2", Variant(int16_t(-300))},
      {"i4", Variant(int32_t(-70000))},
      {"i8", Variant(int64_t(-1) << 40)},
      {"ui1", Variant(uint8_t(200))},
      {"ui2", Variant(uint16_t(60000))},
      {"ui4", Variant(uint32_t(4000000000u))},
      {"ui8", Variant(uint64_t(1) << 63)},
      {"int", Variant::FromInt(-5)},
      {"uint", Variant::FromUInt(5)},
      {"r4", Variant(0.1f)},
      {"r8", Variant(1.0 / 3.0)},
      {"cy", Variant::FromCurrency(-123456789)},
      {"date", Variant::FromDate(45000.75)},
      {"text", Variant(std::string("a\"b\\c\r\n\x01\xC3\xA4"))},
      {"true", Variant(true)},
      {"false", Variant(false)},
      {"error", Variant::FromError(E_FAIL)},
      {"bytes", Bytes({0, 1, 0xFF}, 3)},
      {"no bytes", Bytes({}, 0)},
  };
  std::string text, error;
  ASSERT_TRUE(file.ToText(text, error)) << error;
  ProjectFile back;
  ASSERT_TRUE(ProjectFile::Parse(text, "f", back, error)) << error << "\n" << text;
  EXPECT_EQ(back.dtm, file.dtm);
  EXPECT_EQ(back.classId, file.classId);
  EXPECT_EQ(back.tag, file.tag);
  // The kind was not set above, so this also shows that a project is a property bag unless told
  // otherwise.
  EXPECT_EQ(back.kind, PersistKind::Bag);
  ASSERT_EQ(back.properties.size(), file.properties.size());
  for (std::size_t i = 0; i < file.properties.size(); ++i) {
    EXPECT_EQ(back.properties[i].first, file.properties[i].first);
    EXPECT_EQ(back.properties[i].second, file.properties[i].second) << file.properties[i].first;
  }

  // `back` still holds what the previous parse left in it, so Parse has to replace old contents,
  // not add to them.
  for (PersistKind kind : {PersistKind::Stream, PersistKind::Storage}) {
    ProjectFile other;
    other.dtm = "D";
    other.tag = "T";
    other.kind = kind;
    other.stream = {1, 2, 3};
    // The element without bytes must come back with its name and an empty content, not vanish.
    other.elements = {{"Contents", {4, 5}}, {"Empty", {}}};
    // A stream project is compared without elements, so the ones set for both kinds are taken out
    // again before it is written.
    if (kind == PersistKind::Stream) other.elements.clear();
    ASSERT_TRUE(other.ToText(text, error));
    ASSERT_TRUE(ProjectFile::Parse(text, "f", back, error)) << error << text;
    EXPECT_EQ(back.kind, kind);
    if (kind == PersistKind::Stream) {
      EXPECT_EQ(back.stream, other.stream);
    }
    EXPECT_EQ(back.elements, other.elements);
  }

  // An interface pointer has no text form. ToText must fail and name the property and its type, 13
  // (VT_UNKNOWN), even when the pointer is null.
  ProjectFile unstorable = file;
  unstorable.properties.emplace_back("object", Variant(static_cast<IUnknown*>(nullptr)));
  EXPECT_FALSE(unstorable.ToText(text, error));
  EXPECT_NE(error.find("\"object\" has the variant type 13"), std::string::npos) << error;
}

TEST(ProjectFile, BadFilesAreRefusedNamingTheLine) {
  // A good head of four lines, so that the line a case appends is reported as p:5.
  const std::string head = "KvFrame project 1\ndtm \"D\"\ntag \"T\"\npersist bag\n";
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "p:0: the file is empty"},
      {"KvFrame project 2\n", "p:1: the first line is not"},
      {"KvFrame project 1\ndtm D\n", "p:2: dtm needs a quoted text"},
      {"KvFrame project 1\ndtm \"D\"\ndtm \"E\"\n", "p:3: unexpected line \"dtm\""},
      {"KvFrame project 1\nclass {nonsense}\n", "p:2: class needs a braced class id"},
      {"KvFrame project 1\npersist folder\n", "p:2: persist is bag, stream or storage"},
      {"KvFrame project 1\ndtm \"D\"\n", "p:0: dtm, tag and persist lines are required"},
      {"KvFrame project 1\ndtm \"D\"\ntag \"T\"\npersist stream\n", "p:0: a stream project needs its stream line"},
      {head + "property \"P\" 3\n", "p:5: property needs a type and a value"},
      {head + "property \"P\" 3 x\n", "p:5: \"x\" is not a number"},
      {head + "property \"P\" 3 99999999999\n", "p:5: \"99999999999\" is not a number"},
      {head + "property \"P\" 17 256\n", "p:5: \"256\" is not a number"},
      {head + "property \"P\" 11 yes\n", "p:5: a flag is True or False"},
      {head + "property \"P\" 8 unquoted\n", "p:5: a text property needs one quoted text"},
      {head + "property \"P\" 8 \"a\" \"b\"\n", "p:5: a text property needs one quoted text"},
      {head + "property \"P\" 13 -\n", "p:5: variant type 13 cannot be stored"},
      {head + "property \"P\" 8209 0 ABC\n", "p:5: the bytes are not pairs of hex digits"},
      {head + "property \"P\" 8209 2147483647 0102\n", "p:5: the array's bounds are out of range"},
      {head + "property \"P\" 0 x\n", "p:5: an empty or null property has the value -"},
      {head + "property \"P\" 5 1.5x\n", "p:5: \"1.5x\" is not a real number"},
      {head + "stream 00\n", "p:5: unexpected line \"stream\""},
      {head + "element \"C\" 00\n", "p:5: unexpected line \"element\""},
      {head + "unknown\n", "p:5: unexpected line \"unknown\""},
      {head + "property \"P\" 3 1 trailing\n", "p:5: \"1 trailing\" is not a number"},
  };
  for (const Case& c : cases) {
    ProjectFile file;
    std::string error;
    EXPECT_FALSE(ProjectFile::Parse(c.text, "p", file, error)) << c.text;
    // rfind with the start position 0 can match at the very beginning alone, which makes it a
    // prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got " << error << "\nwanted " << c.error;
  }
}

// Covers the way through the disk and what remains there: a successful Save may leave no temporary
// file beside the project.
TEST(ProjectFile, SaveReplacesTheFileWhole) {
  const std::string path = ::testing::TempDir() + "kvframe-save.kvp";
  ProjectFile file;
  file.dtm = "D";
  file.tag = "T";
  std::string error;
  ASSERT_TRUE(file.Save(path, error)) << error;
  ProjectFile back;
  ASSERT_TRUE(ProjectFile::Load(path, back, error)) << error;
  EXPECT_EQ(back.dtm, "D");
  for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir()))
    EXPECT_EQ(entry.path().string().find("kvframe-save.kvp.tmp"), std::string::npos);
  // Save does not create a missing folder; it fails with a message.
  EXPECT_FALSE(file.Save("/nonexistent-folder/x.kvp", error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos);
  EXPECT_FALSE(ProjectFile::Load("/nonexistent-folder/x.kvp", back, error));
  EXPECT_EQ(error, "/nonexistent-folder/x.kvp: cannot be read");
}

// Checks the defaults first, then a line that sets many options at once, then the refusals, and
// last the device names.
TEST(KvFrameOptions, TheCommandLineIsReadAndChecked) {
  KvFrameOptions o;
  std::string error;
  ASSERT_TRUE(ParseKvFrameOptions({"upload"}, o, error)) << error;
  EXPECT_EQ(o.command, "upload");
  EXPECT_EQ(o.project.dtm, "KvFdtMainOem.CFDT12BO") << "no silent fallback to the fake";
  EXPECT_EQ(o.project.tag, "KV_DTM_1");
  EXPECT_EQ(o.project.role, fdt::UserRole::PlanningEngineer);

  // The word fake is short for the fake DTM's ProgID. After the command project come the file and
  // then any number of steps, which run in the order given.
  ASSERT_TRUE(ParseKvFrameOptions(
      {"--dtm",      "fake",     "--device", "sim:list14", "--latency", "5",         "--timeout", "900",
       "--role",     "observer", "--tag",    "PT_1",       "--persist", "storage",   "--in-call", "--verbose",
       "--language", "1031",     "project",  "p.kvp",      "upload",    "reconnect", "download"},
      o, error))
      << error;
  EXPECT_EQ(o.project.dtm, "KvFakeDtm.FakeDtm");
  EXPECT_EQ(o.device, "sim:list14");
  EXPECT_EQ(o.project.channel.latency, 5u);
  EXPECT_TRUE(o.project.channel.inCall);
  EXPECT_EQ(o.project.timeoutMs, 900u);
  EXPECT_EQ(o.project.role, fdt::UserRole::Observer);
  EXPECT_EQ(o.project.tag, "PT_1");
  EXPECT_EQ(o.persist, PersistKind::Storage);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.project.language, 1031);
  EXPECT_EQ(o.projectFile, "p.kvp");
  EXPECT_EQ(o.steps, (std::vector<std::string>{"upload", "reconnect", "download"}));

  // Covers a missing command, an unknown one, one word too many, a project without its file, an
  // unknown step, and options whose value is missing or out of range. The role is refused for a
  // name the frame does not know, and 4294967295 is beyond a signed 32-bit number.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"fly"},
      {"upload", "extra"},
      {"project"},
      {"project", "p", "jump"},
      {"--latency", "x", "upload"},
      {"--timeout", "0", "upload"},
      {"--role", "Operator", "upload"},
      {"--persist", "disk", "upload"},
      {"--tag", "", "upload"},
      {"--language", "0", "upload"},
      {"--language", "de", "upload"},
      {"--language", "4294967295", "upload"},
      {"--dtm"},
      {"--what", "upload"},
  };
  for (const auto& args : bad) EXPECT_FALSE(ParseKvFrameOptions(args, o, error)) << (args.empty() ? "" : args[0]);

  // The refused lists went into the same object, so it is parsed once more before a device is made
  // from it.
  ASSERT_TRUE(ParseKvFrameOptions({"--device", "sim:wrong-identity", "info"}, o, error));
  auto device = MakeDevice(o, error);
  ASSERT_TRUE(device);
  // The wrong identity shows in these two bytes of the physical block, the same ones the scenario
  // test pokes into its transmitter.
  EXPECT_EQ(device->GetMemory().Peek(devicesim::BlockType::Physical, 1, 10), (std::vector<uint8_t>{0, 0x27}));
  o.device = "sim:split";
  ASSERT_TRUE(MakeDevice(o, error));
  EXPECT_EQ(MakeDevice(o, error)->GetMemory().Variant(), devicesim::DirectoryVariant::SplitEntries);
  // An unknown kind of device, an unknown simulation and an image that cannot be read each give a
  // null pointer.
  for (const char* d : {"real", "sim:nothing", "sim:image=/nonexistent"}) {
    o.device = d;
    EXPECT_FALSE(MakeDevice(o, error)) << d;
  }
}

}  // namespace
}  // namespace kv::frame
