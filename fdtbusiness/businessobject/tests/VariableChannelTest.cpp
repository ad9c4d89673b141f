// The variable channel on the real transmitter's model, with the business object as its model
// provider: the document by protocol, commands, data type and byte length, protection and range
// channels; and the library's classes creatable by their ProgIDs.

#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/businessobject/tests/ModelLookups.h"
#include "fdtbusiness/fdtxml/OfflineCompare.h"
#include "fdtbusiness/fdtxml/VariableChannel.h"
#include "platform/com/ComCreate.h"
#include "platform/xml/XmlDocument.h"

namespace botest {
namespace {

using kv::fdtbusiness::clsFDT12Channel;
using kv::fdtbusiness::IFDT12Channel;
using kv::fdtbusiness::kProfibusProtocolId;

// Builds variable channels on the business object's component model and checks the XML documents
// they return. The business object is created with the fixture; SetUp then gives it a system tag
// and fetches the context that Channel passes to InitNew. Parameters fetches a channel's document,
// which the tests compare as text or parse and query. The last two tests go without these helpers
// and create their objects directly.
struct VariableChannel : BusinessRig {
  ComPtr<clsFDT12BusinessObject> bo = NewBusinessObject();
  ComPtr<IDDContext> context;

  void SetUp() override {
    BusinessRig::SetUp();
    // The tag holds markup characters on purpose: the descriptor attribute has to come back as the
    // same text after parsing, which needs escaping in the document.
    TestAccess(bo).SetSystemTag("PT<1>&");
    context = bo->ComponentModel();
  }
  // A read or write of -1 means no command for that direction: -1/-1 gives a document with no
  // Command element, 1/-1 gives one and 1/2 gives two.
  ComPtr<clsFDT12Channel> Channel(const std::string& id, const char* variable, int16_t read = -1, int16_t write = -1) {
    auto channel = kv::MakeCom<clsFDT12Channel>();
    EXPECT_EQ(channel->InitNew(id, context.Get(), static_cast<IFdtModelProvider*>(bo.Get()),
                               VariableOf(context.Get(), variable).Get(), read, write),
              S_OK);
    return channel;
  }
  static std::string Parameters(IFdtChannel* channel, const std::string& protocol = kProfibusProtocolId) {
    // The starting text shows up in a comparison if the call reports success without writing its
    // result.
    std::string text = "unset";
    EXPECT_EQ(channel->GetChannelParameters("", protocol, &text), S_OK);
    return text;
  }
};

TEST_F(VariableChannel, OtherProtocolsGetAnEmptyDocument) {
  auto channel = Channel("T101", "phys_tag_desc");
  std::string lower = kProfibusProtocolId;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The protocol id is compared with its case: the lower-case form of the right id counts as
  // another protocol, like a different id or an empty one. The call still succeeds and returns an
  // empty FDT element.
  for (const std::string& protocol : {lower, std::string("036D1497-387B-11D4-86E1-00E0987270B9"), std::string()})
    EXPECT_EQ(Parameters(channel.Get(), protocol), "<FDT/>") << protocol;
  std::string path;
  EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
  EXPECT_EQ(path, "FDT\\T101");
}

TEST_F(VariableChannel, DocumentByVariableCommandsAndProtection) {
  struct Case {
    const char* variable;
    int16_t read, write;
    bool isProtected;
    const char* dataType;
    const char* byteLength;
    std::size_t commands;
    bool enumerated;
  } cases[] = {
      {"phys_tag_desc", -1, -1, true, "ascii", "32", 0, false},
      {"phys_blk_object", 1, -1, false, "byte", "1", 1, true},
      {"phys_blk_object", 1, 2, true, "byte", "1", 2, true},
  };
  for (const Case& c : cases) {
    auto channel = Channel("T<101>", c.variable, c.read, c.write);
    // Protection is lifted only where the case asks for it, so the other cases also prove that a
    // new channel starts out protected.
    if (!c.isProtected) {
      ASSERT_EQ(channel->put_Protected(VARIANT_FALSE), S_OK);
    }
    const std::string text = Parameters(channel.Get());
    // "$(" is legal XML text, so the parser would not complain about one left in the document; it
    // has to be searched for.
    EXPECT_EQ(text.find("$("), std::string::npos) << text;
    std::string error;
    std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text, &error);
    ASSERT_TRUE(document) << error << "\n" << text;
    const kv::xml::Element* element = document->Select("//FDTChannel");
    ASSERT_TRUE(element) << text;
    // The raw id contains '<', which XML forbids inside an attribute value, so an unescaped id
    // would already have failed the parse above.
    EXPECT_EQ(element->AttributeOr("fdt:id"), "T<101>");
    EXPECT_EQ(element->AttributeOr("fdt:tag"), c.variable);
    EXPECT_EQ(element->AttributeOr("fdt:descriptor"), "PT<1>&");
    EXPECT_EQ(element->AttributeOr("protectedByChannelAssignment"), c.isProtected ? "1" : "0");
    EXPECT_EQ(element->AttributeOr("dataType"), c.dataType) << c.variable;
    EXPECT_EQ(element->AttributeOr("byteLength"), c.byteLength) << c.variable;
    const std::vector<const kv::xml::Element*> commands = document->SelectAll("//pb:Command");
    ASSERT_EQ(commands.size(), c.commands);
    // Each command has to carry the id of its own channel, again escaped in the text and plain
    // after parsing.
    for (const kv::xml::Element* command : commands) EXPECT_EQ(command->AttributeOr("pb:channel"), "T<101>");
    EXPECT_EQ(!document->SelectAll("//fdt:EnumeratorEntry").empty(), c.enumerated);
    // These channels were given no range channels, so the Ranges element must be left out
    // altogether.
    EXPECT_FALSE(document->Select("//fdt:Ranges"));
  }
}

TEST_F(VariableChannel, RangeChannels) {
  auto channel = Channel("PV", "phys_tag_desc");
  auto lower = Channel("PV_LOW", "phys_tag_desc");
  auto upper = Channel("PV_HIGH", "phys_tag_desc");
  auto unit = Channel("PV_UNIT", "phys_tag_desc");
  ASSERT_EQ(channel->putref_UnitRange(unit.Get()), S_OK);
  std::string text;
  // A unit without lower and upper range makes the call fail instead of returning a document with
  // gaps.
  EXPECT_NE(channel->GetChannelParameters("", kProfibusProtocolId, &text), S_OK);  // no range channels
  ASSERT_EQ(channel->putref_LowerRange(lower.Get()), S_OK);
  ASSERT_EQ(channel->putref_UpperRange(upper.Get()), S_OK);
  // The unit channel doubles as the alarm code; the references checked below cover only lower
  // range, upper range and unit.
  ASSERT_EQ(channel->putref_AlarmCode(unit.Get()), S_OK);
  text = Parameters(channel.Get());
  std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text);
  ASSERT_TRUE(document) << text;
  const std::pair<const char*, const char*> references[] = {
      {"//fdt:Range/fdt:LowerRange/fdt:ChannelReference", "PV_LOW"},
      {"//fdt:Range/fdt:UpperRange/fdt:ChannelReference", "PV_HIGH"},
      {"//fdt:Range/fdt:Unit/fdt:ChannelReference", "PV_UNIT"}};
  for (const auto& [path, id] : references) {
    const kv::xml::Element* reference = document->Select(path);
    // Stops the test here, since the next line dereferences the element.
    ASSERT_TRUE(reference) << path << "\n" << text;
    EXPECT_EQ(reference->AttributeOr("idref"), id);
  }
}

TEST_F(VariableChannel, RefusesDocumentsAndNeedsItsVariable) {
  // InitNew is not called, so the channel has no variable, and asking for its document has to fail
  // even for the supported protocol.
  auto channel = kv::MakeCom<clsFDT12Channel>();
  std::string text;
  EXPECT_NE(channel->GetChannelParameters("", kProfibusProtocolId, &text), S_OK);
  // Starts as true so that the refusal must be written by the call. The refusal is told through
  // this flag while the call itself returns S_OK.
  VARIANT_BOOL accepted = VARIANT_TRUE;
  EXPECT_EQ(channel->SetChannelParameters("", kProfibusProtocolId, "<FDT><FDTChannel/></FDT>", &accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
}

TEST_F(VariableChannel, TheLibraryClassesAreCreatableByProgId) {
  // The channel's ProgID appears twice because the one class has to answer for both of its
  // interfaces.
  const std::pair<const char*, IID> classes[] = {
      {kv::fdtbusiness::kVariableChannelProgId, IFDT12Channel::kIid},
      {kv::fdtbusiness::kVariableChannelProgId, IFdtChannel::kIid},
      {kv::fdtbusiness::kDiagnosisProgId, kv::fdtbusiness::IDiagnosisComponent::kIid}};
  for (const auto& [progId, iid] : classes) {
    CLSID clsid{};
    // Stops the test on an unknown ProgID, because the creation below needs the class id.
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.ReleaseAndGetVoidAddressOf()), S_OK)
        << progId;
    EXPECT_TRUE(object) << progId;
  }
}

}  // namespace
}  // namespace botest
