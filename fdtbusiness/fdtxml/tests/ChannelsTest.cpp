// The process channels: template and reference-line parsing, the bit position, the access check,
// protection changes on the real device model, and the channel set-up of the real device package,
// of reference-file variants and of a package without GSD variables.
#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/ChannelModel.h"
#include "fdtbusiness/fdtxml/ChannelSetup.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "fdtbusiness/fdtxml/tests/TestFiles.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/xml/XmlDocument.h"

using namespace kv;
using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// The placeholder stands in two attributes so that a test can see both being replaced. The bit
// length is a text, which lets tests pass one that is no number.
std::string ChannelTemplate(const std::string& id, const std::string& bitLength) {
  return "<?xml version=\"1.0\"?><FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTChannel fdt:id=\"" + id +
         "\" protectedByChannelAssignment=\"0\" bitLength=\"" + bitLength +
         "\" bitPosition=\"$(BITPOSITION)\" note=\"$(BITPOSITION)\"/></FDT>";
}

// A document as the frame would send it back, without placeholders. The protection is free text,
// so refused values such as "yes" can be tried.
std::string FrameDocument(const std::string& protection) {
  return "<FDT><FDTChannel fdt:id=\"AI_OUT\" protectedByChannelAssignment=\"" + protection +
         "\" bitLength=\"40\"/></FDT>";
}

// An absent field is nullopt and not an empty text. Quotes of both sorts and blanks around the
// equals sign are accepted, while an unclosed quote gives nothing. Without an identifier the
// length is not reported either, even though the fifth case has one.
TEST(ChannelTemplateTest, FieldsAsTheTemplateWritesThem) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
    std::optional<std::string> bitLength;
  } cases[] = {
      {R"(<FDTChannel fdt:id="A1" bitLength="16"/>)", "A1", "16"},
      {R"(<FDTChannel fdt:id  =   "A 1"  bitLength = "8"/>)", "A 1", "8"},
      {R"(<FDTChannel fdt:id='B2' bitLength='32'/>)", "B2", "32"},
      {R"(<FDTChannel fdt:id="C3"/>)", "C3", std::nullopt},
      {R"(<FDTChannel bitLength="8"/>)", std::nullopt, std::nullopt},
      {R"(<FDTChannel fdt:id="open/>)", std::nullopt, std::nullopt},
      {R"(<FDTChannel fdt:id)", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ChannelTemplateFields fields = ParseChannelTemplate(c.text);
    EXPECT_EQ(fields.id, c.id) << c.text;
    EXPECT_EQ(fields.bitLength, c.bitLength) << c.text;
  }
}

// The last field decides the direction, so "INPUT, OUTPUT" is no input, and neither is a name
// alone. Blanks, a trailing CR and letter case do not matter. A line whose name is blank gives no
// reference.
TEST(ChannelTemplateTest, ReferenceLines) {
  struct Case {
    const char* line;
    std::optional<std::string> name;
    bool isInput;
  } cases[] = {
      {"AI_OUT, INPUT", "AI_OUT", true},
      {"  AI_OUT  ,  input  \r", "AI_OUT", true},
      {"AI_OUT, float, Input", "AI_OUT", true},
      {"AI_OUT, INPUT, OUTPUT", "AI_OUT", false},
      {"AI_OUT", "AI_OUT", false},
      {"AI_OUT, OUTPUT", "AI_OUT", false},
      {"  , INPUT", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<ChannelReference> reference = ParseChannelReference(c.line);
    // Stops the test before a reference that is not there could be used; lines expected to give
    // none are skipped below.
    ASSERT_EQ(reference.has_value(), c.name.has_value()) << c.line;
    if (!reference) continue;
    EXPECT_EQ(reference->name, *c.name) << c.line;
    EXPECT_EQ(reference->isInput, c.isInput) << c.line;
  }
}

class ChannelFiles : public ::testing::Test {
protected:
  // Belongs to the fixture object, which is new for each test, so templates of one test are not
  // seen by another.
  fdtxmltest::TempFolder folder;
  void Put(const std::string& file, const std::string& content) {
    fdtxmltest::WriteFile(folder.Path() + "/" + file, content);
  }
};

// Identifier and length come from the template, the protection from the last argument, and the
// path is the tag and the identifier joined by a slash.
TEST_F(ChannelFiles, TemplateGivesIdentifierPathAndLength) {
  Put("Channel-A.xml", ChannelTemplate("A1", "16"));
  auto channel = MakeCom<clsFDT12SimpleChannel>();
  EXPECT_TRUE(channel->InitFromTemplate("Channel-A.xml", folder.Path(), "TAG", true, 1, 3, true));
  EXPECT_EQ(channel->ChannelId(), "A1");
  EXPECT_EQ(channel->BitLength(), 16);
  EXPECT_TRUE(channel->ChannelProtected());
  std::string path;
  EXPECT_EQ(channel->GetChannelPath(&path), S_OK);  // no context: no state to check
  EXPECT_EQ(path, "TAG/A1");
}

// Three ways to fall short, with different results: no length answers false but still sets
// identifier and path, a length that is no number throws, and an absent file answers false and
// leaves the channel blank.
TEST_F(ChannelFiles, TemplateWithoutLengthOrWithABadOne) {
  Put("Channel-N.xml", "<FDT><FDTChannel fdt:id=\"N1\"/></FDT>");
  auto channel = MakeCom<clsFDT12SimpleChannel>();
  EXPECT_FALSE(channel->InitFromTemplate("Channel-N.xml", folder.Path(), "TAG", true, 1, 1, false));
  EXPECT_EQ(channel->ChannelId(), "N1");
  EXPECT_EQ(channel->BitLength(), 0);
  std::string path;
  (void)channel->GetChannelPath(&path);
  EXPECT_EQ(path, "TAG/N1");

  Put("Channel-B.xml", ChannelTemplate("B1", "many"));
  auto bad = MakeCom<clsFDT12SimpleChannel>();
  EXPECT_THROW(bad->InitFromTemplate("Channel-B.xml", folder.Path(), "TAG", true, 1, 1, false), AutomationError);

  auto missing = MakeCom<clsFDT12SimpleChannel>();
  EXPECT_FALSE(missing->InitFromTemplate("Channel-none.xml", folder.Path(), "TAG", true, 1, 1, true));
  EXPECT_EQ(missing->ChannelId(), "");
  // The argument asked for protection, so false here shows that an absent template leaves the
  // channel's defaults alone.
  EXPECT_FALSE(missing->ChannelProtected());
}

TEST_F(ChannelFiles, OnlyTheFirstBitPositionReachesTheDocument) {
  Put("Channel-A.xml", ChannelTemplate("A1", "16"));
  auto channel = MakeCom<clsFDT12SimpleChannel>();
  ASSERT_TRUE(channel->InitFromTemplate("Channel-A.xml", folder.Path(), "TAG", true, 1, 1, false));
  // This call replaces both placeholders with 16. The next one finds none left in the text, so 24
  // changes the reported position but not the document.
  channel->SetBitPosition(16);
  channel->SetBitPosition(24);
  EXPECT_EQ(channel->BitPosition(), 24);
  EXPECT_NE(channel->Document().find("bitPosition=\"16\" note=\"16\""), std::string::npos) << channel->Document();
  EXPECT_EQ(channel->Document().find("$(BITPOSITION)"), std::string::npos);
}

// ---- on the real device model

// Writes a whole number into an offline variable of any integer kind (the FDT state is an
// enumerator).
void WholeNumber(IDDContext* context, const std::string& name, int32_t value) {
  // The last argument widens the kinds that may be written. Without it an enumerator is refused,
  // as ASlotVariableOfAnotherKindIsNotWritten shows, and the FDT state could not be set.
  channelmodel::AssignInteger2DDVar(context, name, value, false, {}, channelmodel::IntegerKinds::WholeNumbers);
}

class RealChannels : public ::testing::Test {
protected:
  // Built anew for each test, so states and protections written by one do not carry over.
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};
  fdtxmltest::TempFolder folder;

  void SetState(int32_t state) { WholeNumber(rig.context.Get(), "__BRV__FDTDTMState", state); }
  // An unreadable variable comes out as -999, a value these tests do not expect, so the comparison
  // fails with a clear number.
  int32_t Long(const char* name) { return channelmodel::ReadOfflineLong(rig.context.Get(), name).value_or(-999); }
  // Gives the channel the context, unlike the ChannelFiles tests, so the state check applies and a
  // protection change can reach the slot's variables.
  ComPtr<clsFDT12SimpleChannel> SlotChannel(bool isProtected) {
    fdtxmltest::WriteFile(folder.Path() + "/Channel-AI_OUT.xml", ChannelTemplate("AI_OUT", "40"));
    auto channel = MakeCom<clsFDT12SimpleChannel>();
    channel->SetComponentModel(rig.context.Get());
    EXPECT_TRUE(channel->InitFromTemplate("Channel-AI_OUT.xml", folder.Path(), "PT", true, 1, 1, isProtected));
    return channel;
  }
  // Reads the write handling of the offline set-up variable for slot 1, the flag that a protected
  // channel is expected to clear.
  bool SetupWritable() {
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(kOffline)->ReadObject(rig.Definition("_BRVGSD_ChannelSetup01").Get(),
                                               object.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    // Starts as false, so a failed read cannot pass for a writable variable.
    bool writable = false;
    EXPECT_EQ(variable->get_Handling(i_ddvhTWrite, &writable), S_OK);
    return writable;
  }
};

// States 4, 5, 7, 8 and 10 allow access. In the others the calls still return S_OK; the refusal
// shows in empty texts and a False answer.
TEST_F(RealChannels, AccessFollowsTheFdtState) {
  auto channel = SlotChannel(false);
  struct Case {
    int32_t state;
    bool allowed;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true},  {5, true},
               {6, false}, {7, true},  {8, true},  {9, false}, {10, true}, {11, false}};
  for (const Case& c : cases) {
    SetState(c.state);
    // Makes sure that the state was really written; otherwise the checks below would judge the
    // previous state.
    ASSERT_EQ(Long("__BRV__FDTDTMState"), c.state);
    EXPECT_EQ(ChannelAccessAllowed(rig.context.Get()), c.allowed) << c.state;
    std::string document;
    std::string path;
    EXPECT_EQ(channel->GetChannelParameters("", "", &document), S_OK);
    EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
    EXPECT_EQ(document.empty(), !c.allowed) << c.state;
    EXPECT_EQ(path, c.allowed ? "PT/AI_OUT" : "") << c.state;
    // Starts as True so that a False afterwards must have been written by the call.
    VARIANT_BOOL set = VARIANT_TRUE;
    EXPECT_EQ(channel->SetChannelParameters("", "", FrameDocument("1"), &set), S_OK);
    EXPECT_EQ(set == VARIANT_TRUE, c.allowed) << c.state;
    // In an allowed state the call above has just protected the channel; this puts it back so that
    // the next state starts alike.
    channel->SetChannelProtected(false);
  }
}

// The template says "0" and the channel is protected, so the "1" in the answer must come from the
// channel and not from the template.
TEST_F(RealChannels, GetChannelParametersStampsTheProtection) {
  SetState(5);
  auto channel = SlotChannel(true);
  std::string text;
  ASSERT_EQ(channel->GetChannelParameters("", "", &text), S_OK);
  std::optional<xml::Document> document = xml::Document::Parse(text);
  ASSERT_TRUE(document) << text;
  EXPECT_EQ(document->Select("//FDTChannel")->AttributeOr("protectedByChannelAssignment"), "1");
  EXPECT_EQ(document->Select("//FDTChannel")->AttributeOr("fdt:id"), "AI_OUT");
  // The stamp goes into the returned text alone; the stored document keeps the "0" of the
  // template.
  EXPECT_NE(channel->Document().find("protectedByChannelAssignment=\"0\""), std::string::npos);
}

// One accepted document has three effects: the slot's protection variable becomes 1, the set-up
// variable loses its write access, and the frame's text replaces the stored one. Going back to 0
// undoes the first two.
TEST_F(RealChannels, ProtectionChangeWritesTheSlotAndLocksItsSetup) {
  SetState(5);
  auto channel = SlotChannel(false);
  // Fixes the starting point, so the 1 found later is the work of the call.
  ASSERT_EQ(Long("_BRVGSD_ChannelProtectionSlot01"), 0);
  EXPECT_TRUE(SetupWritable());
  VARIANT_BOOL set = VARIANT_FALSE;
  ASSERT_EQ(channel->SetChannelParameters("", "", FrameDocument("1"), &set), S_OK);
  EXPECT_EQ(set, VARIANT_TRUE);
  EXPECT_TRUE(channel->ChannelProtected());
  EXPECT_EQ(Long("_BRVGSD_ChannelProtectionSlot01"), 1);
  EXPECT_FALSE(SetupWritable());
  EXPECT_EQ(channel->Document(), FrameDocument("1"));

  // Blanks around the digit are accepted as well.
  ASSERT_EQ(channel->SetChannelParameters("", "", FrameDocument(" 0 "), &set), S_OK);
  EXPECT_EQ(set, VARIANT_TRUE);
  EXPECT_EQ(Long("_BRVGSD_ChannelProtectionSlot01"), 0);
  EXPECT_TRUE(SetupWritable());
}

// The channel starts protected, so a refused document that was taken as "0" would show. The five
// texts are one without the channel element, one that is no XML, two with a protection that is no
// digit, and one without the attribute.
TEST_F(RealChannels, ARefusedDocumentKeepsDocumentAndProtection) {
  SetState(5);
  auto channel = SlotChannel(true);
  const std::string before = channel->Document();
  for (const std::string& refused : {std::string("<FDT><Other/></FDT>"), std::string("not xml"), FrameDocument("yes"),
                                     FrameDocument(""), std::string("<FDT><FDTChannel fdt:id=\"AI_OUT\"/></FDT>")}) {
    VARIANT_BOOL set = VARIANT_TRUE;
    EXPECT_EQ(channel->SetChannelParameters("", "", refused, &set), S_OK) << refused;
    EXPECT_EQ(set, VARIANT_FALSE) << refused;
    EXPECT_EQ(channel->Document(), before) << refused;
    EXPECT_TRUE(channel->ChannelProtected()) << refused;
  }
  // After the refusals the channel still answers with a document.
  std::string text;
  EXPECT_EQ(channel->GetChannelParameters("", "", &text), S_OK);
  EXPECT_FALSE(text.empty());
}

TEST_F(RealChannels, ASlotVariableOfAnotherKindIsNotWritten) {
  // The set-up variable is an enumerator: the integer write leaves it alone.
  ASSERT_EQ(Long("_BRVGSD_ChannelSetup01"), 1);
  std::vector<std::string> traces;
  // No kinds are named here, so the default choice applies, and that one does not include
  // enumerators.
  channelmodel::AssignInteger2DDVar(rig.context.Get(), "_BRVGSD_ChannelSetup01", 7, false,
                                    [&](const std::string& t) { traces.push_back(t); });
  EXPECT_EQ(Long("_BRVGSD_ChannelSetup01"), 1);
  // A variable of the wrong kind leaves two traces and an unknown name, further down, just one.
  // The assertion also guards the index on the next line.
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], "AssignInteger2DDVar (wrong var type) VarName=_BRVGSD_ChannelSetup01, value= 7");
  traces.clear();
  channelmodel::AssignInteger2DDVar(rig.context.Get(), "_NoSuchVariable", 1, false,
                                    [&](const std::string& t) { traces.push_back(t); });
  EXPECT_EQ(traces, std::vector<std::string>{"AssignInteger2DDVar VarName=_NoSuchVariable, value= 1"});
}

// ---- the channel set-up

struct ChannelRow {
  std::string key;
  std::string id;
  bool isInput;
  int32_t bitPosition;
  int32_t slot;
  bool isProtected;
};

// Reads the collection by its indexes, which count from 1. A simple channel fills the whole row;
// another channel that offers its protection gives identifier and protection, with zeros for
// position and slot.
std::vector<ChannelRow> Rows(IChannelCollection* collection) {
  std::vector<ChannelRow> rows;
  int32_t count = 0;
  EXPECT_EQ(collection->get_Count(&count), S_OK);
  for (int32_t i = 1; i <= count; ++i) {
    ComPtr<IFdtChannel> item;
    EXPECT_EQ(collection->get_Item(Variant(i), item.ReleaseAndGetAddressOf()), S_OK);
    const auto self = kv::QueryAs<ISimpleChannelSelf>(item.Get());
    const auto protection = kv::QueryAs<IChannelProtection>(item.Get());
    // The interface query may come back empty, as it does for a channel of another class, so it is
    // tested before the call.
    if (clsFDT12SimpleChannel* channel = self ? self->SimpleChannel() : nullptr)
      rows.push_back({channel->ChannelId(), channel->ChannelId(), channel->IsInputChannel(), channel->BitPosition(),
                      channel->SlotIndex(), channel->ChannelProtected()});
    else if (protection)
      rows.push_back({protection->ChannelId(), protection->ChannelId(), false, 0, 0, protection->ChannelProtected()});
  }
  return rows;
}

TEST_F(RealChannels, TheDevicePackageGivesItsModuleChannel) {
  SetState(5);
  // The templates folder passed here is empty, so the channel found cannot come from it.
  const ChannelSetup setup = ReadChannelConfiguration(rig.context.Get(), "PT", folder.Path());
  ASSERT_TRUE(setup.collection);
  EXPECT_FALSE(setup.dummy);
  const std::vector<ChannelRow> rows = Rows(setup.collection.Get());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "AI_OUT");
  EXPECT_TRUE(rows[0].isInput);
  EXPECT_EQ(rows[0].bitPosition, 0);
  EXPECT_EQ(rows[0].slot, 1);
  ComPtr<IFdtChannel> channel;
  // The key is given in small letters on purpose: the look-up by identifier ignores case.
  ASSERT_EQ(setup.collection->get_Item(Variant(std::string("ai_out")), channel.ReleaseAndGetAddressOf()), S_OK);
  std::string text;
  ASSERT_EQ(channel->GetChannelParameters("", "", &text), S_OK);
  std::optional<xml::Document> document = xml::Document::Parse(text);
  ASSERT_TRUE(document) << text;
  EXPECT_EQ(document->Select("//FDTChannel")->AttributeOr("bitLength"), "40");
  EXPECT_EQ(document->Select("//FDTChannel")->AttributeOr("bitPosition"), "0");
  std::string path;
  EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
  EXPECT_EQ(path, "PT/AI_OUT");
}

// The real package in a folder of the test's own, so that its data folder holds the test's files.
class ChannelSetupFiles : public ::testing::Test {
protected:
  // Must stay ahead of the rig, whose initialiser takes the path of this copy. Members are
  // destroyed in reverse order, so the rig goes before the folder it works on.
  fdtxmltest::PackageCopy package{packagetest::PackageLibraryPath(), "PackageCopy"};
  std::unique_ptr<contexttest::ContextRig> rig = std::make_unique<contexttest::ContextRig>(package.Path());
  fdtxmltest::TempFolder templates;

  // The name becomes part of the file name and is what a reference line uses; the identifier
  // stands inside the document and is what the rows show. The two can differ.
  void Template(const std::string& name, const std::string& id, int bits) {
    package.Put("Channel-" + name + ".xml", ChannelTemplate(id, std::to_string(bits)));
  }
  std::vector<ChannelRow> Read() {
    // Kept in the fixture so that a test can look at the dummy flag after the rows have been read.
    setup = ReadChannelConfiguration(rig->context.Get(), "PT", templates.Path());
    return Rows(setup.collection.Get());
  }
  ChannelSetup setup;
};

TEST_F(ChannelSetupFiles, SlotFileBeforeModuleFileAndBitPositionsPerDirection) {
  Template("I16", "I16", 16);
  Template("I8", "I8", 8);
  Template("I32", "I32", 32);
  Template("O8", "O8", 8);
  Template("O4", "O4", 4);
  package.Put("ChannelRefs-Module01.xml", "I16, INPUT\n");
  package.Put("ChannelRefs-S01M01.xml",
              "I16 , input\r\nO8, float, OUTPUT\r\n\r\nI8,x, Input\nO4\n , INPUT\nI32,INPUT\n");
  const std::vector<ChannelRow> rows = Read();
  // The module file has one line and the slot file five usable ones, so five rows show that the
  // slot file was taken. The empty line and the one without a name add nothing.
  ASSERT_EQ(rows.size(), 5u);
  // Inputs and outputs count their bits separately: I16 starts at 0, I8 at 16 and I32 at 16 + 8 =
  // 24, while O8 starts at 0 and O4 at 8.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"I16", 0}, {"O8", 0}, {"I8", 16}, {"O4", 8}, {"I32", 24}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].first);
    EXPECT_EQ(rows[i].bitPosition, expected[i].second) << rows[i].id;
  }
  EXPECT_TRUE(rows[0].isInput);
  EXPECT_FALSE(rows[1].isInput);
  // The line for O4 names no direction, which makes it an output.
  EXPECT_FALSE(rows[3].isInput);
}

// "same" repeats "SAME", as identifiers are compared without case, and two names hold a path
// separator. These three lines are passed over and reading goes on to the last one.
TEST_F(ChannelSetupFiles, DuplicatesAndUnsafeNamesAreSkippedAndLaterLinesRead) {
  Template("A", "SAME", 8);
  Template("B", "same", 8);
  Template("C", "C", 8);
  package.Put("ChannelRefs-Module01.xml", "A, INPUT\nB, INPUT\n../C, INPUT\nsub/C, INPUT\nC, INPUT\n");
  const std::vector<ChannelRow> rows = Read();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "SAME");
  EXPECT_EQ(rows[1].id, "C");
  // Only the 8 bits of the first channel lie before this one. Had the skipped duplicate been
  // counted, the position would be 16.
  EXPECT_EQ(rows[1].bitPosition, 8);
}

// Unlike a skipped line, a length that is no number ends the reading of the file: the channel
// before it stays and the one after it is not reached.
TEST_F(ChannelSetupFiles, ABadBitLengthEndsThatFile) {
  Template("A", "A", 8);
  package.Put("Channel-Bad.xml", ChannelTemplate("Bad", "eight"));
  Template("C", "C", 8);
  package.Put("ChannelRefs-Module01.xml", "A, INPUT\nBad, INPUT\nC, INPUT\n");
  const std::vector<ChannelRow> rows = Read();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "A");
}

TEST_F(ChannelSetupFiles, MissingSlotVariableIsReportedAndOtherSlotsRead) {
  Template("A", "A", 8);
  package.Put("ChannelRefs-Module01.xml", "A, INPUT\n");
  // Set before the set-up is read, so that the new channel has to take its protection from the
  // slot's variable.
  WholeNumber(rig->context.Get(), "_BRVGSD_ChannelProtectionSlot01", 1);
  ComPtr<IDDGUI> gui;
  ASSERT_EQ(rig->context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  auto sink = MakeCom<contexttest::RecordingGUISink>();
  int32_t adviseId = 0;
  // The sink must be registered before the set-up is read, because the message is sent during that
  // read.
  ASSERT_EQ(QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &adviseId), S_OK);
  // Announces a second slot for which the package has no set-up variable.
  WholeNumber(rig->context.Get(), "_BRVGSD_MaxModule", 2);
  ASSERT_EQ(channelmodel::ReadOfflineLong(rig->context.Get(), "_BRVGSD_MaxModule"), 2);
  const std::vector<ChannelRow> rows = Read();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].isProtected);
  const std::string message =
      "ShowUserMessage(16,Channel Module Error,Channel Variable not exists: "
      "_BRVGSD_ChannelSetup02,<none>,,-1)";
  // Searches the recorded calls for the exact text, so other messages before or after it do not
  // disturb the test.
  EXPECT_NE(std::find(sink->calls.begin(), sink->calls.end(), message), sink->calls.end());
  (void)QueryAs<IDDGUIManage>(gui.Get())->UnAdviseDirect(adviseId);
}

// A package that has the GSD variables but no slots gives an empty collection and no dummy
// channel, unlike one without those variables.
TEST_F(ChannelSetupFiles, NoSlotsGiveAnEmptyCollection) {
  WholeNumber(rig->context.Get(), "_BRVGSD_MaxModule", 0);
  EXPECT_TRUE(Read().empty());
  EXPECT_FALSE(setup.dummy);
}

// The engine's test package has no GSD variables: the dummy channel.
TEST(DummyChannelTest, APackageWithoutGsdVariablesGivesTheDummyChannel) {
  contexttest::ContextRig rig{KV_TEST_PACKAGE_PATH};
  // One of the states that allow access; in a state without access the texts below would be empty.
  WholeNumber(rig.context.Get(), "__BRV__FDTDTMState", 7);
  fdtxmltest::TempFolder templates;
  fdtxmltest::WriteFile(templates.Path() + "/DummyChannel.xml",
                        "<FDT><FDTChannel fdt:id=\"DUMMY_CHANNEL_ID\" protectedByChannelAssignment=\"$(PROTECTED)\" "
                        "bitLength=\"0\"/></FDT>");
  const ChannelSetup setup = ReadChannelConfiguration(rig.context.Get(), "PT", templates.Path());
  EXPECT_TRUE(setup.dummy);
  const std::vector<ChannelRow> rows = Rows(setup.collection.Get());
  ASSERT_EQ(rows.size(), 1u);
  ComPtr<IFdtChannel> channel;
  ASSERT_EQ(setup.collection->get_Item(Variant(std::string("DUMMY_CHANNEL_ID")), channel.ReleaseAndGetAddressOf()),
            S_OK);
  std::string text;
  std::string path;
  EXPECT_EQ(channel->GetChannelParameters("", "", &text), S_OK);
  EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
  EXPECT_EQ(path, "PT/DUMMY_CHANNEL_ID");
  // The template had a placeholder here, so the "0" was filled in from the protection.
  EXPECT_NE(text.find("protectedByChannelAssignment=\"0\""), std::string::npos) << text;

  // The frame's document comes back unchanged; a refused one changes nothing.
  const std::string frame =
      "<FDT><FDTChannel fdt:id=\"DUMMY_CHANNEL_ID\" protectedByChannelAssignment=\"1\" bitLength=\"0\"/></FDT>";
  VARIANT_BOOL set = VARIANT_FALSE;
  EXPECT_EQ(channel->SetChannelParameters("", "", frame, &set), S_OK);
  EXPECT_EQ(set, VARIANT_TRUE);
  EXPECT_EQ(channelmodel::ReadOfflineLong(rig.context.Get(), kDummyProtectionVariable), 1);
  // The flag still holds True from the accepted document, so the False that follows comes from
  // this call.
  EXPECT_EQ(channel->SetChannelParameters("", "", "<FDT/>", &set), S_OK);
  EXPECT_EQ(set, VARIANT_FALSE);
  EXPECT_EQ(channel->GetChannelParameters("", "", &text), S_OK);
  // The text is returned character for character, which shows both that the frame's document is
  // kept as sent and that the refused one did not replace it.
  EXPECT_EQ(text, frame);
}

}  // namespace
