// The manager's services to modules: the module data block and persistence, the print queue, the
// user message box, error messages, progress and the members that are not implemented.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/loop/MessageLoop.h"
#include "sdkmanager/ModuleDataBlock.h"
#include "sdkmanager/tests/SdkManagerRig.h"

namespace {

using kv::ComPtr;
using kv::sdk::ModuleDataEntry;
using kv::sdktest::CallLog;
using kv::sdktest::RecordingAsyncStatus;
using kv::sdktest::RecordingDtm;
using kv::sdktest::RecordingModule;
using sdkmanagertest::ManagerRig;
using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// Each word becomes four bytes, lowest first, whatever the host's byte order: Le({1, 0}) is 01 00
// 00 00 00 00 00 00.
Bytes Le(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(w >> s));
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Text(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}
Variant BytesVariant(const Bytes& bytes) { return Variant(SafeArray::FromBytes(bytes)); }
// A value that is not an array of bytes gives an empty result, so comparing it with a non-empty
// block reports a mismatch.
Bytes BytesOf(const Variant& value) {
  if (value.Type() != (VT_ARRAY | VT_UI1)) return {};
  auto bytes = value.Array().Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

TEST(ModuleDataBlockTest, WritesByteExactBlocks) {
  EXPECT_EQ(kv::sdk::WriteModuleDataBlock({}), Le({1, 0}));
  const Bytes one = kv::sdk::WriteModuleDataBlock({{"Mod", {0x0A, 0x0B}}});
  // The words are version, entry count, id length L (its zero included) and data length D; the id
  // and the data follow. Here that is 16 + 4 + 2 = 22 bytes.
  EXPECT_EQ(one, Cat({Le({1, 1, 4, 2}), Text("Mod"), Bytes{0x0A, 0x0B}}));
  EXPECT_EQ(one.size(), 22u);
}

TEST(ModuleDataBlockTest, ReadsWhatItWroteAndRefusesFaultyBlocks) {
  const std::vector<ModuleDataEntry> entries{{"A", {1, 2, 3}}, {"Long id", {}}, {"", {9}}};
  std::vector<ModuleDataEntry> read;
  ASSERT_TRUE(kv::sdk::ReadModuleDataBlock(kv::sdk::WriteModuleDataBlock(entries), &read));
  EXPECT_EQ(read, entries);
  // An id ends at its first zero byte.
  ASSERT_TRUE(kv::sdk::ReadModuleDataBlock(Cat({Le({1, 1, 4, 0}), Bytes{'A', 0, 'B', 0}}), &read));
  // The vector still held the three entries of the first read, so this equality also demands that
  // a successful read replaces the old contents.
  EXPECT_EQ(read, (std::vector<ModuleDataEntry>{{"A", {}}}));

  // Each block breaks one rule of the layout. The huge D tests the arithmetic: 2 + 0xFFFFFFFF
  // wraps to 1 in 32 bits, which would seem to fit into the two bytes left.
  struct Case {
    const char* name;
    Bytes block;
  } faulty[] = {
      {"empty", {}},
      {"short header", Bytes{1, 0, 0, 0, 0, 0}},
      {"version 2", Le({2, 0})},
      {"count past the end", Le({1, 1})},
      {"huge count", Le({1, 0xFFFFFFFF, 2, 0, 0})},
      {"L of 0", Cat({Le({1, 1, 0, 1}), Bytes{7}})},
      {"L past the end", Cat({Le({1, 1, 9, 0}), Text("A")})},
      {"D past the end", Cat({Le({1, 1, 2, 5}), Text("A"), Bytes{1, 2}})},
      {"huge D", Cat({Le({1, 1, 2, 0xFFFFFFFF}), Text("A")})},
      {"no zero in the id", Cat({Le({1, 1, 2, 0}), Bytes{'A', 'B'}})},
      {"bytes after the last entry", Cat({Le({1, 1, 2, 0}), Text("A"), Bytes{0}})},
  };
  for (const Case& c : faulty) {
    // The preset entry shows that a refused block leaves the caller's vector as it was, with no
    // half-read entries in it.
    std::vector<ModuleDataEntry> untouched{{"keep", {1}}};
    EXPECT_FALSE(kv::sdk::ReadModuleDataBlock(c.block, &untouched)) << c.name;
    EXPECT_EQ(untouched, (std::vector<ModuleDataEntry>{{"keep", {1}}})) << c.name;
  }
}

using sdkmanagertest::Conf;
// Without importExport the UsesImportExport element is left out altogether. The launch value
// decides whether Initialize creates the module: StartUp modules are made there, OnDemand ones are
// not.
std::string Module(const std::string& letter, const std::string& launch, bool importExport = true) {
  return "<SDKModule id=\"" + letter + "\" launch=\"" + launch + "\"><ProgID value=\"KvSdkTest.Module" + letter +
         "\"/>" + (importExport ? "<UsesImportExport value=\"1\"/>" : "") + "</SDKModule>";
}
// CreateModule reads the script when it makes the module, so this has to run before Initialize
// creates the StartUp modules. The lambda keeps its own copy of the value.
void Holding(const std::string& letter, Variant data) {
  kv::sdktest::SetModuleScript(letter, {nullptr, [=](RecordingModule& m) { m.persistentData = data; }});
}

class ServicesTest : public ::testing::Test {
protected:
  // Asks the created module itself, past the manager's collecting and block writing. Without a
  // created module of that id the result is an error value, which cannot pass for the empty value
  // some tests expect.
  Variant DataOf(const std::string& id) {
    for (const auto& record : rig->manager->Modules())
      if (record.id == id && record.module) {
        Variant data;
        (void)record.module->GetPersistentData(&data);
        return data;
      }
    return Variant::FromError(E_FAIL);
  }
  size_t Handed() { return CountOf(".SetPersistentData"); }
  // Matching the end of an entry serves both uses: ".SetPersistentData" counts the calls of all
  // modules, "D.SetPersistentData" those of one. The tests do not empty the log between steps, so
  // counts are running totals.
  size_t CountOf(const std::string& suffix) {
    size_t n = 0;
    for (const std::string& call : rig->Log()) n += call.size() >= suffix.size() && call.ends_with(suffix);
    return n;
  }

  // The order of declaration matters: members are destroyed in reverse, so the rig goes first,
  // while its loop still exists and is the current one.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  std::unique_ptr<ManagerRig> rig;
};

TEST_F(ServicesTest, GetPersistentDataCollectsTheImportExportModules) {
  rig = std::make_unique<ManagerRig>();
  Variant data;
  EXPECT_EQ(rig->manager->GetPersistentData(nullptr), E_POINTER);
  ASSERT_EQ(rig->manager->GetPersistentData(&data), S_OK);
  EXPECT_EQ(BytesOf(data), Le({1, 0})) << "no module: version and count only";

  // A holds two bytes, B answers a text, C (not created) has nothing stored: skipped.
  rig.reset();  // one rig at a time: each makes its registry the current one
  rig = std::make_unique<ManagerRig>(Conf(Module("A", "StartUp") + Module("B", "StartUp") + Module("C", "OnDemand")));
  Holding("A", BytesVariant({0x0A, 0x0B}));
  Holding("B", Variant("text"));
  ASSERT_TRUE(rig->Initialize());
  ASSERT_EQ(rig->manager->GetPersistentData(&data), S_OK);
  // 8 is VT_BSTR, the type of B's text. One wrong type does not fail the whole collection: B's
  // entry carries this message as its data and A's part stays intact.
  const Bytes error = Text("Error in CSDKManager::GetPersistentData. Wrong variant type: 8. Started=1.");
  // The first words are version 1, two entries and A's lengths: 2 for "A" with its zero, 2 for its
  // data. B's data length counts the zero that Text adds to the message.
  EXPECT_EQ(BytesOf(data),
            Cat({Le({1, 2, 2, 2}), Text("A"), Bytes{0x0A, 0x0B}, Le({2, uint32_t(error.size())}), Text("B"), error}));
}

TEST_F(ServicesTest, SetPersistentDataHandsEachModuleItsPartAndKeepsTheRest) {
  rig = std::make_unique<ManagerRig>(
      Conf(Module("A", "StartUp") + Module("B", "StartUp") + Module("C", "OnDemand") + Module("D", "StartUp", false)));
  ASSERT_TRUE(rig->Initialize());
  // There is one entry for each path: A is created, C is configured but not created, D has no
  // import and export, and X is not in the configuration.
  const Bytes block = kv::sdk::WriteModuleDataBlock({{"A", {1, 2}}, {"C", {3}}, {"D", {4}}, {"X", {5}}});
  ASSERT_EQ(rig->manager->SetPersistentData(BytesVariant(block)), S_OK);
  EXPECT_EQ(BytesOf(DataOf("A")), (Bytes{1, 2}));
  EXPECT_TRUE(DataOf("B").IsEmpty()) << "no entry for B: an empty value";
  EXPECT_EQ(CountOf("D.SetPersistentData"), 0u) << "D takes no part in import and export";
  EXPECT_EQ(Handed(), 2u);

  // C's part is stored and written again; A's comes from the module.
  Variant data;
  ASSERT_EQ(rig->manager->GetPersistentData(&data), S_OK);
  // B's empty value adds no entry, and the parts for D and X are not kept.
  EXPECT_EQ(BytesOf(data), kv::sdk::WriteModuleDataBlock({{"A", {1, 2}}, {"C", {3}}}));

  // An empty value: every created import/export module gets an empty value.
  ASSERT_EQ(rig->manager->SetPersistentData(Variant()), S_OK);
  // This is a running total: two calls from the first block and two more now, for A and B. C still
  // has no object to call.
  EXPECT_EQ(Handed(), 4u);
  EXPECT_TRUE(DataOf("A").IsEmpty());
}

TEST_F(ServicesTest, AFaultyBlockIsRefusedBeforeAnyModuleHearsOfIt) {
  rig = std::make_unique<ManagerRig>(Conf(Module("A", "StartUp")));
  ASSERT_TRUE(rig->Initialize());
  const Bytes good = kv::sdk::WriteModuleDataBlock({{"A", {1}}});
  Bytes truncated = good;
  truncated.pop_back();
  // Two bounds make a two-dimensional array: the elements are bytes, but it is no plain byte
  // sequence. The VT_I4 array below fails by its element type instead.
  SafeArray table(VT_UI1, {1, 0}, {2, 0});
  const Variant faulty[] = {Variant("text"), BytesVariant(Le({2, 0})), BytesVariant(truncated), Variant(table),
                            Variant(SafeArray(VT_I4, 8))};
  for (const Variant& value : faulty) EXPECT_EQ(rig->manager->SetPersistentData(value), E_FAIL);
  // The truncated block names A correctly and lacks just its data byte, yet A must not be called:
  // a block has to be checked to its end before any module gets a part.
  EXPECT_EQ(Handed(), 0u);
}

TEST_F(ServicesTest, PrintRequestsEndWithDocumentationCallNinetyNine) {
  rig = std::make_unique<ManagerRig>();
  auto first = kv::MakeCom<RecordingAsyncStatus>(), second = kv::MakeCom<RecordingAsyncStatus>();
  EXPECT_EQ(rig->manager->FdtPrint("one", first.Get()), S_OK);
  EXPECT_EQ(rig->manager->FdtPrint("two", second.Get()), S_OK);
  EXPECT_EQ(rig->manager->FdtPrint("no sink", nullptr), S_OK);
  // Preset values make any write visible: GetDocumentation and GetFunctions succeed but have to
  // leave both results alone.
  std::string printData = "untouched";
  bool found = true;
  EXPECT_EQ(rig->manager->GetDocumentation(98, &printData, &found), S_OK);
  EXPECT_TRUE(first->calls.empty());
  // Four calls meet three queued requests: each sink must end with exactly one status, the request
  // without a sink must do no harm, and a surplus call still succeeds.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig->manager->GetDocumentation(99, &printData, &found), S_OK);
  EXPECT_EQ(first->calls, (Calls{"putStatus(5)"}));
  EXPECT_EQ(second->calls, (Calls{"putStatus(5)"}));
  EXPECT_EQ(printData, "untouched");
  EXPECT_TRUE(found);
  EXPECT_EQ(rig->manager->GetFunctions(&printData, &found), S_OK);
  EXPECT_EQ(printData, "untouched");
  EXPECT_EQ(rig->manager->Print(), E_NOTIMPL);
  std::string result;
  EXPECT_EQ(rig->manager->InputBox("p", "t", Variant(), 0, 0, "", &result, 0), E_NOTIMPL);
  EXPECT_EQ(rig->manager->InputBox("p", "t", Variant(), 0, 0, "", nullptr, 0), E_POINTER);
}

TEST(UserMessageTest, DocumentTakesEachColumnByItsArgument) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
      "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessage ";
  EXPECT_EQ(kv::sdk::UserMessageDocument("T", "Hello", 2, 0, 0),
            head +
                "messageType=\"messageInformation\" messageButtons=\"buttonsOk\" messageDefault=\"buttonAbort\" "
                "title=\"SDKModule: T\"><TextLine fdt:string=\"Hello\"/></FDTUserMessage> </FDT>");
  // One argument goes into all three columns, since each has its own numbering: 4 means Stop,
  // RetryCancel and Ok. Values outside a column fall back to Information, Ok and Abort, as 8 and
  // -1 show.
  struct Row {
    int32_t argument;
    const char *type, *buttons, *defaultButton;
  } rows[] = {
      {1, "messageExclamation", "buttonsAbortRetryIgnore", "buttonAbort"},
      {2, "messageInformation", "buttonsOk", "buttonRetry"},
      {3, "messageQuestion", "buttonsOkCancel", "buttonIgnore"},
      {4, "messageStop", "buttonsRetryCancel", "buttonOk"},
      {5, "messageInformation", "buttonsYesNo", "buttonCancel"},
      {6, "messageInformation", "buttonsYesNoCancel", "buttonYes"},
      {7, "messageInformation", "buttonsOk", "buttonNo"},
      {8, "messageInformation", "buttonsOk", "buttonAbort"},
      {-1, "messageInformation", "buttonsOk", "buttonAbort"},
  };
  for (const Row& r : rows) {
    const std::string document = kv::sdk::UserMessageDocument("", "", r.argument, r.argument, r.argument);
    EXPECT_NE(document.find(std::string("messageType=\"") + r.type + "\" messageButtons=\"" + r.buttons +
                            "\" messageDefault=\"" + r.defaultButton + "\""),
              std::string::npos)
        << r.argument;
  }
  // Title and text cannot break out of their attributes.
  const std::string escaped = kv::sdk::UserMessageDocument("a\"b<c>", "x&y\" z=\"1", 1, 1, 1);
  EXPECT_NE(escaped.find("title=\"SDKModule: a&quot;b&lt;c&gt;\""), std::string::npos) << escaped;
  // Unescaped, the quote would end the attribute and z would become an attribute of its own. The
  // equals sign is written as a character reference too.
  EXPECT_NE(escaped.find("fdt:string=\"x&amp;y&quot; z&#61;&quot;1\""), std::string::npos) << escaped;
}

// The reply's text is searched for the answers in the order OK, Cancel, Abort, Retry, Ignore, Yes,
// No: the first found gives the answer, whatever the reply's form.
TEST(UserMessageTest, AnswersComeFromTheReplysResultMessage) {
  // The answer numbers match the default-button column above (1 Abort to 7 No), not the search
  // order: OK is searched first but gives 4. 0 means that no known answer was found.
  struct Case {
    std::string reply;
    int32_t answer;
  } cases[] = {
      {R"(<FDT><FDTUserMessage resultMessage="buttonAbort"/></FDT>)", 1},
      {R"(<FDT><FDTUserMessage resultMessage="buttonRetry"/></FDT>)", 2},
      {R"(<FDT><FDTUserMessage resultMessage="buttonIgnore"/></FDT>)", 3},
      {R"(<FDT><FDTUserMessage resultMessage="buttonOk"/></FDT>)", 4},
      {R"(<FDT><FDTUserMessage resultMessage="buttonCancel"/></FDT>)", 5},
      {R"(<?xml version="1.0"?><FDT a="1"><X/><FDTUserMessage resultMessage="buttonYes"/></FDT>)", 6},
      {R"(<FDT resultMessage="buttonNo"/>)", 7},
      {R"(<FDT><FDTUserMessage resultMessage="buttonMaybe"/></FDT>)", 0},
      // Not well-formed: the text still names the answer.
      {R"(<FDT><FDTUserMessage resultMessage="buttonOk")", 4},
      {R"(resultMessage="buttonRetry" <<<)", 2},
      // Several answers: the search order decides, not their place in the reply.
      {R"(<FDT><A resultMessage="buttonYes"/><B resultMessage="buttonOk"/></FDT>)", 4},
      {R"(<FDT><A resultMessage="buttonNo"/><B resultMessage="buttonCancel"/></FDT>)", 5},
      {R"(<FDT><A resultMessage="buttonIgnore"/><B resultMessage="buttonAbort"/></FDT>)", 1},
      {R"(<FDT><FDTUserMessage title='resultMessage="buttonOk"'/></FDT>)", 4},
      // Only the exact text counts.
      {R"(<FDT><FDTUserMessage resultMessage='buttonOk'/></FDT>)", 0},
      {R"(<FDT><FDTUserMessage resultMessage = "buttonOk"/></FDT>)", 0},
      {R"(<FDT><FDTUserMessage resultMessage="buttonok"/></FDT>)", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::sdk::UserMessageAnswer(c.reply), c.answer) << c.reply;
}

TEST_F(ServicesTest, DialogsErrorsAndProgressGoThroughTheDtm) {
  rig = std::make_unique<ManagerRig>();
  int32_t answer = -5;
  EXPECT_EQ(rig->manager->MessageBox("t", "x", 1, 1, 1, nullptr), E_POINTER);
  EXPECT_EQ(rig->manager->MessageBox("t", "x", 1, 1, 1, &answer), S_OK);
  // The preset -5 is overwritten: without a DTM the call succeeds and reports 0 as its answer.
  EXPECT_EQ(answer, 0) << "no DTM";
  bool enabled = true;
  EXPECT_EQ(rig->manager->PrivateDialogEnabled(nullptr), E_POINTER);
  EXPECT_EQ(rig->manager->PrivateDialogEnabled(&enabled), E_FAIL);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(rig->manager->ErrorMessage("s", "m"), S_OK);
  EXPECT_EQ(rig->manager->ProgressBar(0, "t", 5, true), S_OK);

  auto log = std::make_shared<CallLog>();
  auto dtm = kv::MakeCom<RecordingDtm>(log);
  ASSERT_EQ(rig->manager->SetDtm(dtm.Get()), S_OK);
  dtm->userDialogAnswer = R"(<FDT><FDTUserMessage resultMessage="buttonYes"/></FDT>)";
  EXPECT_EQ(rig->manager->MessageBox("t", "x", 2, 0, 0, &answer), S_OK);
  EXPECT_EQ(answer, 6);
  EXPECT_EQ(rig->manager->PrivateDialogEnabled(&enabled), S_OK);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(rig->manager->ErrorMessage("", "broken"), S_OK);
  EXPECT_EQ(rig->manager->ProgressBar(99, "Loading", 40, false), S_OK);
  EXPECT_EQ(log->CallsOf("Dtm.UserDialog"),
            (Calls{"Dtm.UserDialog(" + kv::sdk::UserMessageDocument("t", "x", 2, 0, 0) + ")"}));
  // An empty source still leaves the prefix and the line break before the message. ProgressBar's
  // first argument, 99, does not appear in the DTM's call, and false is logged as 0.
  EXPECT_EQ(log->CallsOf("Dtm.On"), (Calls{"Dtm.OnErrorMessage(SDKModule: \nbroken)", "Dtm.OnProgress(Loading,40,0)"}));
}

}  // namespace
