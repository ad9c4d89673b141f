// The online diagnosis documents from the library's templates: the device status with and without
// entries, and the three compare answers (the sample tag replaced, the status element left out
// without status information). Every document parses. The online compare on the real device
// model: equal data sets, and a device value that differs (reported only when asked).
#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/OnlineCompare.h"
#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// The returned element belongs to the document kept in holder, so it is valid until holder is
// filled again or goes out of scope. A text that does not parse records a failure with the
// parser's message and gives a null pointer, as does a path without a match; callers test the
// pointer before using it.
const kv::xml::Element* Parsed(const std::string& text, std::optional<kv::xml::Document>& holder, const char* path) {
  std::string error;
  holder = kv::xml::Document::Parse(text, &error);
  EXPECT_TRUE(holder) << error << "\n" << text;
  return holder ? holder->Select(path) : nullptr;
}

constexpr const char* kEntries =
    "<fdt:EnumeratorEntry index=\"1\" name=\"Hardware failure electronics.\"/>"
    "<fdt:EnumeratorEntry index=\"2\" name=\"Hardware failure mechanics.\"/>";

// Each case runs the template through a full parse, so a flag or entry put in the wrong place
// shows up as a missing element and not just as different text.
TEST(OnlineDiagnosisDocuments, DeviceStatusWithAndWithoutEntries) {
  struct Case {
    std::string information;
    std::string flag;
    std::string expectedFlag;
    // An empty flag has to come out as "ok", while a given flag is passed through. The third case
    // has a flag but no entries, which shows that the two inputs do not depend on each other.
    std::size_t entries;
  } cases[] = {{"", "", "ok", 0}, {kEntries, "warning", "warning", 2}, {"", "error", "error", 0}};
  for (const Case& c : cases) {
    const std::string text = DeviceStatusDocument(c.information, c.flag);
    // Placeholders of the templates begin with "$(", so finding none means that each was replaced,
    // also when the value put in was empty.
    EXPECT_EQ(text.find("$("), std::string::npos) << text;
    std::optional<kv::xml::Document> document;
    const kv::xml::Element* status = Parsed(text, document, "//DeviceStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->AttributeOr("fdt:statusFlag"), c.expectedFlag);
    // Empty information must drop the surrounding element too: the first and third case expect 0
    // elements, the second expects 1 holding the 2 entries.
    EXPECT_EQ(document->SelectAll("//fdt:StatusInformation").size(), c.information.empty() ? 0u : 1u);
    EXPECT_EQ(document->SelectAll("//fdt:EnumeratorEntry").size(), c.entries);
  }
}

TEST(OnlineDiagnosisDocuments, CompareAnswers) {
  std::optional<kv::xml::Document> document;
  EXPECT_TRUE(Parsed(CompareEqualDocument(), document, "//CompareResult"));

  // The angle brackets in the tag need escaping in an attribute. Parsing the answer and reading
  // back the same "PT <1>" proves that the replacement escaped them, and the search for the sample
  // tag proves that nothing of the template's example stayed behind.
  const std::string error = CompareComErrorDocument("PT <1>");
  EXPECT_EQ(error.find(kSampleSystemTag), std::string::npos);
  const kv::xml::Element* communication = Parsed(error, document, "//fdt:CommunicationError");
  ASSERT_TRUE(communication);
  EXPECT_EQ(communication->AttributeOr("fdt:tag"), "PT <1>");

  // The raw text is searched here, so even an empty status element would fail the test.
  const std::string without = CompareNotEqualDocument("");
  EXPECT_EQ(without.find("StatusInformation"), std::string::npos) << without;
  EXPECT_TRUE(Parsed(without, document, "//CompareResult"));
  const std::string with = CompareNotEqualDocument(kEntries);
  EXPECT_TRUE(Parsed(with, document, "//CompareResult"));
  EXPECT_EQ(document->SelectAll("//fdt:StatusInformation/fdt:EnumeratorEntry").size(), 2u);
}

}  // namespace

namespace {

// The name is what stands before the opening bracket, with the blanks around it cut off: "  upload
// [Upload] " gives "upload". An entry that starts with the bracket has nothing before it and gives
// an empty name.
TEST(OnlineCompareTest, MenuEntryNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"download_variables", "download_variables"}, {"  upload [Upload] ", "upload"}, {"[x]", ""}, {"", ""}};
  for (const auto& [entry, name] : cases) EXPECT_EQ(MenuEntryName(entry), name) << entry;
}

class RealCompare : public ::testing::Test {
protected:
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};
  std::vector<std::string> messages;

  // Runs one compare over the rig's context and returns the answer document. Without messages the
  // report callback stays unset, which lets a test compare the answers with and without a
  // listener. The callback writes into the fixture's list, so messages of several calls add up
  // until a test clears them.
  std::string Compare(bool withMessages = true, std::function<bool()> releasing = {}) {
    ComPtr<IDDInformation> information;
    EXPECT_EQ(rig.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    OnlineCompareInput input{rig.context.Get(), information.Get(), "PT 1", nullptr, std::move(releasing)};
    if (withMessages) input.report = [&](const std::string& m) { messages.push_back(m); };
    return OnlineCompare(input);
  }
  // The name of the first item of the compare menu ("download_variables") that is a variable.
  std::string FirstVariable() {
    ComPtr<ICDDMenu> menu;
    EXPECT_EQ(
        rig.model->get_Menu(i_ddmaTOnline, rig.Definition("download_variables").Get(), menu.ReleaseAndGetAddressOf()),
        S_OK);
    ComPtr<ICDDMenuItemList> items;
    EXPECT_EQ(menu->get_MenuItems(items.ReleaseAndGetAddressOf()), S_OK);
    int32_t count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    // Items that fail a call, have no definition or are of another kind are passed over. The order
    // of the conditions matters: each pointer is tested before the next call goes through it. A
    // menu without a variable gives an empty name, which the caller has to check.
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDMenuItem> item;
      ComPtr<ICDDDefinition> definition;
      i_enumDDObjectKind kind{};
      std::string name;
      if (SUCCEEDED(items->get_Item(i, item.ReleaseAndGetAddressOf())) && item &&
          SUCCEEDED(item->get_Definition(definition.ReleaseAndGetAddressOf())) && definition &&
          SUCCEEDED(definition->get_Kind(&kind)) && kind == 0 && SUCCEEDED(definition->get_Name(&name)))
        return name;
    }
    return {};
  }
  // Changes the online data set alone, so that it differs from the offline one. The value is put
  // into the object that was read and takes effect in the data set with WriteObject. The
  // assertions leave just this helper when they fail, not the calling test.
  void SetOnline(const std::string& name, const Variant& value) {
    ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
    ComPtr<ICDDObject> object;
    ASSERT_EQ(online->ReadObject(rig.Definition(name.c_str(), i_ddmaTOnline).Get(), object.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
    bool done = false;
    ASSERT_EQ(online->WriteObject(object.Get(), &done), S_OK);
  }
};

TEST_F(RealCompare, UntouchedDataSetsAreEqual) {
  const std::string text = Compare();
  EXPECT_EQ(text, CompareEqualDocument());
  EXPECT_TRUE(messages.empty());
}

// A release of communication asked while the compare reads ends it with the communication-error
// answer before the next item, whatever the items read so far held.
TEST_F(RealCompare, AReleaseAskedMeanwhileEndsTheCompareWithTheCommunicationError) {
  // The callback says yes on call number asked + 1. With asked = 1 the first call sees 0 and says
  // no, the second sees 1 and says yes, and items ends at 2. A higher count would mean that the
  // compare went on asking after the release.
  for (const int asked : {0, 1, 3}) {
    SCOPED_TRACE(asked);
    int items = 0;
    const std::string text = Compare(true, [&] { return items++ >= asked; });
    EXPECT_EQ(text, CompareComErrorDocument("PT 1"));
    EXPECT_EQ(items, asked + 1);
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(RealCompare, ADeviceValueThatDiffersIsReportedOnce) {
  const std::string name = FirstVariable();
  ASSERT_FALSE(name.empty());
  // The test relies on 77 being different from the value the offline data set holds for this
  // variable.
  SetOnline(name, Variant(int32_t{77}));
  const std::string text = Compare();
  std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text);
  ASSERT_TRUE(document) << text;
  EXPECT_EQ(document->Select("//CompareResult")->AttributeOr("result"), "notEqual") << text;
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 matches at the start of the text alone, so this checks the prefix of the
  // message.
  EXPECT_EQ(messages[0].rfind("COMPARE FAILED (", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("VARIABLE " + name), std::string::npos) << messages[0];
  // The list is emptied first, so that the check below speaks for the second compare, which must
  // give the same document without a listener.
  messages.clear();
  EXPECT_EQ(Compare(false), text);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
