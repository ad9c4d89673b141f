// The function document as tables: the user role, the online states, the SDK functions' limits,
// hidden functions and an open modal function; the reader of SDKConf.xml.

#include <map>

#include "fdtbusiness/businessobject/FunctionList.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdtbusiness/tests/BusinessFakes.h"

namespace botest {
namespace {

using kv::fdtbusiness::clsDTMFunction;

// An FDT element with a non-empty operationPhase. GetFunctions lists functions only for such a
// text, so the tests pass this one wherever the operation state is not the point.
constexpr const char* kOperationState = "<FDT operationPhase=\"engineering\"/>";

// One child of DtmFunctions with its attributes by name. The index operator uses at(), so an
// attribute the document lacks throws and fails the test instead of reading as an empty string.
struct Listed {
  std::string element;
  std::map<std::string, std::string> attributes;
  const std::string& operator[](const std::string& name) const { return attributes.at(name); }
};

// Keeps the entries in document order, which the online group test needs to look at neighbours. A
// text that does not parse is reported as a failure with its content; a missing FDT/DtmFunctions
// gives an empty list.
std::vector<Listed> Entries(const std::string& document) {
  std::vector<Listed> list;
  kv::fdtbusiness::clsXml xml;
  EXPECT_TRUE(xml.TryLoad(document)) << xml.LastParseError() << "\n" << document;
  const kv::xml::Element* functions = xml.GetFirstElement("FDT/DtmFunctions");
  if (!functions) return list;
  for (const auto& child : functions->Children()) {
    Listed l{child->Name(), {}};
    for (const auto& a : child->Attributes()) l.attributes[a.name] = a.value;
    list.push_back(std::move(l));
  }
  return list;
}

// Returns the first entry with that functionId, or null. The pointer refers into the list passed
// in, so the caller must keep that list in a variable for as long as it uses the entry.
const Listed* Find(const std::vector<Listed>& list, const std::string& id) {
  for (const Listed& l : list)
    if (l.attributes.count("functionId") && l.attributes.at("functionId") == id) return &l;
  return nullptr;
}

struct FunctionList : BusinessRig {
  ComPtr<clsFDT12BusinessObject> bo = NewBusinessObject();

  // Sets online state, FDT state and user role anew on the same object, so a test can call it
  // repeatedly and compare lists that differ in one input. The role is written straight to the
  // member through TestAccess.
  std::vector<Listed> List(int32_t fdtState, int32_t role, int32_t onlineState = 1) {
    EXPECT_TRUE(bo->ComponentModel());
    bo->SetOnlineState(onlineState);
    EXPECT_EQ(bo->put_FDTDTMState(fdtState), S_OK);
    TestAccess(bo).SetUserRoleMember(role);
    std::string document;
    EXPECT_EQ(bo->GetFunctions(kOperationState, &document), S_OK);
    return Entries(document);
  }
};

TEST_F(FunctionList, RefusedStatesAndOperationStatesGiveAnEmptyText) {
  ASSERT_TRUE(bo->ComponentModel());
  // The starting "x" shows that a refused call clears the text rather than leaving it alone; the
  // result is S_OK either way.
  std::string document = "x";
  for (int32_t state : {0, 1, 2, 3, 9, 11}) {
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    EXPECT_EQ(bo->GetFunctions(kOperationState, &document), S_OK);
    EXPECT_EQ(document, "") << state;
  }
  // State 5 is accepted, so the empty texts below come from the argument alone: empty, no
  // attribute, wrong root element, empty phase, not well-formed. The last call, with a good
  // argument, confirms this.
  ASSERT_EQ(bo->put_FDTDTMState(5), S_OK);
  for (const char* state : {"", "<FDT/>", "<Other operationPhase=\"x\"/>", "<FDT operationPhase=\"\"/>", "<FDT"}) {
    EXPECT_EQ(bo->GetFunctions(state, &document), S_OK);
    EXPECT_EQ(document, "") << state;
  }
  EXPECT_EQ(bo->GetFunctions(kOperationState, &document), S_OK);
  EXPECT_FALSE(document.empty());
}

TEST_F(FunctionList, NoEntryKeepsAPlaceholderAndTheSeparatorAndAboutAreRewritten) {
  std::string document;
  // Called only to put the object into state 5 with role 1. The raw text is fetched again below
  // because the placeholder search needs the unparsed document.
  List(5, 1);
  ASSERT_EQ(bo->GetFunctions(kOperationState, &document), S_OK);
  EXPECT_EQ(document.find("$("), std::string::npos);
  const auto list = Entries(document);
  const Listed* separator = Find(list, "0");
  ASSERT_TRUE(separator);
  EXPECT_EQ((*separator)["separator"], "1");
  EXPECT_EQ((*separator)["hasGUI"], "0");
  const Listed* about = Find(list, "10000");
  ASSERT_TRUE(about);
  EXPECT_EQ((*about)["resizable"], "0");
  EXPECT_EQ((*about)["name"], "About");
  EXPECT_EQ((*about)["enabled"], "1");
  // The package's SDK functions are listed, in file order, before the separator.
  const Listed* sdk = Find(list, "20001");
  ASSERT_TRUE(sdk);
  EXPECT_EQ((*sdk)["label"], "Parameter");
  EXPECT_EQ((*sdk)["enabled"], "1");
}

TEST_F(FunctionList, AnObserverGetsTheWritingFunctionsDisabled) {
  const auto list = List(5, 0);
  for (const char* id : {"4", "20000", "20001", "10001", "10002", "10003", "10004", "10005", "10006"}) {
    const Listed* entry = Find(list, id);
    if (!entry) continue;  // standard entries exist only where the device offers them
    EXPECT_EQ((*entry)["enabled"], "0") << id;
  }
  // The loop skips ids that are not listed, so this makes sure at least function 4 was there and
  // had its disabled flag checked.
  ASSERT_TRUE(Find(list, "4"));
  EXPECT_EQ((*Find(list, "10000"))["enabled"], "1");
  // Same object and states, only the role goes from 0 to 1, so the role alone accounts for the
  // entries being enabled again.
  const auto asOperator = List(5, 1);
  EXPECT_EQ((*Find(asOperator, "4"))["enabled"], "1");
  EXPECT_EQ((*Find(asOperator, "20001"))["enabled"], "1");
}

TEST_F(FunctionList, OnlineStatesDecideTheOnlineFlagAndTheOnlineGroup) {
  struct Case {
    int32_t fdtState;
    int32_t onlineState;
    bool channel;
    const char* sdkOnlineEnabled;  // 20000 requires the device online
    const char* last;              // the online group's last entry, or "" for no group
    const char* lastEnabled;
  };
  // Function 20000 is enabled only for FDT state 10 with online state 1; state 5 with online state
  // 1 leaves it disabled. The online group is absent in both of those rows. With online state 2 or
  // 3, state 10 and a channel, 10009 is listed and enabled; in state 5 without a channel it is
  // listed but disabled. Online state 100 lists 10010 instead.
  const Case cases[] = {
      {5, 1, false, "0", "", ""},        {10, 1, false, "1", "", ""},      {10, 0, false, "0", "10009", "0"},
      {10, 2, true, "0", "10009", "1"},  {10, 3, true, "0", "10009", "1"}, {5, 3, false, "0", "10009", "0"},
      {7, 100, true, "0", "10010", "0"},
  };
  auto channel = kv::MakeCom<businesstest::ScriptedChannel>(loop);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "FDT state " << c.fdtState << ", online state " << c.onlineState);
    // The object is shared by all rows, so the channel is set or cleared each time; otherwise a
    // row without one would inherit it from the row before.
    TestAccess(bo).SetCommunicationMember(c.channel ? channel.Get() : nullptr);
    const auto list = List(c.fdtState, 1, c.onlineState);
    EXPECT_EQ((*Find(list, "20000"))["enabled"], c.sdkOnlineEnabled);
    const Listed* refresh = Find(list, "10010");
    const Listed* reconnect = Find(list, "10009");
    if (std::string(c.last).empty()) {
      EXPECT_FALSE(refresh);
      EXPECT_FALSE(reconnect);
      continue;
    }
    const Listed* last = std::string(c.last) == "10010" ? refresh : reconnect;
    ASSERT_TRUE(last);
    // The group holds either 10010 or 10009, never both.
    EXPECT_FALSE(std::string(c.last) == "10010" ? reconnect : refresh);
    EXPECT_EQ((*last)["enabled"], c.lastEnabled);
    EXPECT_EQ((*last)["hasGUI"], "0");
    EXPECT_EQ((*last)["name"], (*last)["label"]);
    // The group entry precedes it.
    const auto at = std::find_if(list.begin(), list.end(), [&](const Listed& l) { return &l == last; });
    // Guards the step back to at - 1, which would leave the list if the entry were its first.
    ASSERT_NE(at, list.begin());
    EXPECT_EQ((*(at - 1))["name"], "Online Functions");
    EXPECT_EQ((*(at - 1))["separator"], "1");
    EXPECT_EQ((*(at - 1))["enabled"], "0");
  }
}

TEST_F(FunctionList, SdkFunctionsOutsideTheRangeOrWithoutLabelAreLeftOutAndHostHiddenOnesDisabled) {
  ASSERT_TRUE(bo->ComponentModel());
  auto record = [](int32_t id, std::string label, bool online = false) {
    clsDTMFunction f;
    f.FunctionID = id;
    f.FuncLabel = std::move(label);
    f.RequiresOnline = online;
    return f;
  };
  // The accepted range is 20000 to 23000 with both ends included, so 19999 and 23001 drop out, and
  // 22000 drops out for its empty label. "First|de|Erste" is listed as "First", the part before
  // the first bar. "Last <&>" must be escaped in the document to come back unchanged after
  // parsing.
  TestAccess(bo).SetSdkFunctionList({record(19999, "Low"), record(20000, "First|de|Erste"), record(23000, "Last <&>"),
                                     record(23001, "High"), record(22000, ""), record(21200, "Host")});
  const auto list = List(5, 1);
  EXPECT_FALSE(Find(list, "19999"));
  EXPECT_FALSE(Find(list, "23001"));
  EXPECT_FALSE(Find(list, "22000"));
  ASSERT_TRUE(Find(list, "20000"));
  EXPECT_EQ((*Find(list, "20000"))["name"], "First");
  EXPECT_EQ((*Find(list, "23000"))["label"], "Last <&>");
  // A function hidden by the host stays in the list, marked hidden and disabled, unlike the ones
  // left out above.
  const Listed* hidden = Find(list, "21200");
  ASSERT_TRUE(hidden);
  EXPECT_EQ((*hidden)["hidden"], "1");
  EXPECT_EQ((*hidden)["enabled"], "0");
}

TEST_F(FunctionList, AnOpenModalFunctionDisablesEveryBlockableEntry) {
  TestAccess(bo).SetActiveModalFunction(20001);
  // In state 10 with online state 1 even function 20000 would be enabled, so the open modal
  // function is what disables the entries here.
  const auto list = List(10, 1);
  for (const Listed& entry : list) {
    if (entry["name"] == "Online Functions") continue;
    EXPECT_EQ(entry["enabled"], "0") << entry["functionId"] << " " << entry["name"];
  }
  EXPECT_TRUE(bo->IsFunctionBlocked(4));
  // Zero means that no modal function is open, and the block on other functions ends at once.
  TestAccess(bo).SetActiveModalFunction(0);
  EXPECT_FALSE(bo->IsFunctionBlocked(4));
}

TEST_F(FunctionList, AnOpenFunctionIsBlockedOnlyWithoutMultipleInstances) {
  SetDeviceValue("EnableMultipleInstances", kv::RegValue::Dword(0));
  ASSERT_TRUE(bo->ComponentModel());
  // Marks 20001 as open. With multiple instances off this blocks that id alone; 20000 stays
  // available.
  bo->DisableFunction(20001);
  EXPECT_TRUE(bo->IsFunctionBlocked(20001));
  EXPECT_FALSE(bo->IsFunctionBlocked(20000));
  const auto list = List(5, 1);
  EXPECT_EQ((*Find(list, "20001"))["enabled"], "0");

  // A second object, so that neither the function marked open above nor the earlier setting
  // carries over. The new value is written before its ComponentModel() call.
  auto other = NewBusinessObject();
  SetDeviceValue("EnableMultipleInstances", kv::RegValue::Dword(1));
  ASSERT_TRUE(other->ComponentModel());
  other->DisableFunction(20001);
  EXPECT_FALSE(other->IsFunctionBlocked(20001));
}

TEST_F(FunctionList, LoadSdkFunctionsReadsThePackagesFileAndWaitsForPackageInformation) {
  auto fresh = NewBusinessObject("no such device");
  EXPECT_ANY_THROW(fresh->LoadSdkFunctions());
  // After a failed load the list is null, not empty, so callers can tell "not loaded" from "no
  // functions".
  EXPECT_EQ(fresh->SdkFunctionList(), nullptr);

  bo->LoadSdkFunctions();
  ASSERT_NE(bo->SdkFunctionList(), nullptr);
  ASSERT_EQ(bo->SdkFunctionList()->size(), 2u);
  const clsDTMFunction& first = bo->SdkFunctionList()->front();
  EXPECT_EQ(first.FunctionID, 20000);
  EXPECT_EQ(first.ID, "GenericSpecialist");
  EXPECT_TRUE(first.RequiresOnline);
  EXPECT_FALSE(first.Printable);
  EXPECT_EQ(bo->DisabledFunctionsText(), "");
}

TEST(SdkConfReader, FlagsReadLeadingDigitsAndRepeatedIdentifiersAreDropped) {
  // Flags take the leading number and are true when it is not zero: " 12x" gives 12 and true,
  // "true" has no digits and gives false, "00" gives false. Of the two entries with 20005 the
  // first wins. "x" as functionID becomes 0 and the entry is kept. The GUI below Deep is not a
  // direct child and is not read, which leaves two entries.
  const auto list = kv::fdtbusiness::ReadSdkFunctions(
      "<SDKConf><GUI id=\"a\" functionID=\"20005\"><Label value=\"A\"/><IsPrintable value=\" 12x\"/>"
      "<RequiresOnline value=\"true\"/><Modal value=\"1\"/><Other value=\"1\"/></GUI>"
      "<GUI id=\"b\" functionID=\"20005\"><Label value=\"B\"/></GUI>"
      "<GUI id=\"c\" functionID=\"x\"><Modal value=\"00\"/></GUI><Deep><GUI functionID=\"1\"/></Deep></SDKConf>");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ID, "a");
  EXPECT_EQ(list[0].FuncLabel, "A");
  EXPECT_TRUE(list[0].Printable);
  EXPECT_FALSE(list[0].RequiresOnline);
  EXPECT_TRUE(list[0].Modal);
  // No element sets this flag, so it shows the default, which is true.
  EXPECT_TRUE(list[0].Resizable);
  EXPECT_EQ(list[1].ID, "c");
  EXPECT_EQ(list[1].FunctionID, 0);
  EXPECT_FALSE(list[1].Modal);
  // Text that is broken or empty gives an empty list and does not throw.
  EXPECT_TRUE(kv::fdtbusiness::ReadSdkFunctions("<SDKConf").empty());
  EXPECT_TRUE(kv::fdtbusiness::ReadSdkFunctions("").empty());
}

TEST(FunctionCall, TheDocumentIsKeptByteForByte) {
  // Compared as text rather than parsed, so attribute order and the space before the closing
  // bracket count too. Only the id in func:functionId comes from the argument.
  EXPECT_EQ(kv::fdtbusiness::FunctionCallDocument(20001),
            "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
            "xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
            "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" ><FDTFunctionCall func:functionId=\"20001\"/></FDT>");
}

}  // namespace
}  // namespace botest
