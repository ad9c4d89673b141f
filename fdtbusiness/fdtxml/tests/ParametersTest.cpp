// SetParameters on the device package through a real context: the writer's own fragments applied
// unchanged change nothing, edited values arrive, and a refused document changes nothing.
#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/Parameters.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/fdtxml/tests/ParametersOwnerFake.h"
#include "fdtbusiness/fdtxml/tests/TestFiles.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/notify/MessageNotifier.h"
#include "platform/xml/XmlDocument.h"

using namespace kv;
using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// Drives clsParameters in both directions over a real context: Apply reads a document into the
// offline data set, Written makes one from it. Each test gets its own rig and owner, so changed
// values and settings do not carry over to the next test.
class ParametersTest : public ::testing::Test {
protected:
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};

  // Reads the variable afresh from the offline data set on each call, so a value fetched after
  // SetParameters shows what was really stored. A name that cannot be read records a failure and
  // gives a null pointer.
  ComPtr<ICDDVariable> Variable(const char* name) {
    ComPtr<ICDDDefinition> definition = rig.Definition(name);
    EXPECT_TRUE(definition) << name;
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(kOffline)->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDVariable> variable;
    if (object) {
      EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    }
    return variable;
  }
  // Gives the value as text. A variable that is missing or has no value comes back as an empty
  // string, so the result alone does not tell the two apart.
  std::string Value(const char* name) {
    ComPtr<ICDDVariable> variable = Variable(name);
    ComPtr<ICDDCommonVariant> value;
    std::string text;
    if (variable && SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value) {
      EXPECT_EQ(value->get_String(&text), S_OK);
    }
    return text;
  }
  // Tag and variables are inserted as they are. The caller has to escape them: a tag with an
  // ampersand is passed as "pt &amp; 7". Without the bus element the document is still well formed
  // but gets refused.
  static std::string Document(const std::string& tag, const std::string& variables, bool withBus = true) {
    return "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
           "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:storageState=\"transient\" fdt:dataSetState=\"default\">"
           "<DtmDevice fdt:tag=\"" +
           tag + "\">" +
           (withBus ? "<BusInformation><MasterSlaveBus busAddress=\"0\" busMasterConfigurationPart=\"AB01\"/>"
                      "</BusInformation>"
                    : "") +
           "<ExportedVariables><fdt:DtmVariables name=\"PT\">" + variables +
           "</fdt:DtmVariables></ExportedVariables></DtmDevice></FDT>";
  }
  // Uses a new clsParameters for each document and presets the bus part with "old". Afterwards
  // part tells what happened: "AB01" if the document's value was taken over, "old" if the document
  // was refused before that.
  bool Apply(const std::string& document) {
    clsParameters parameters;
    parameters.DDComponents(rig.context.Get());
    parameters.SetBusMasterConfigurationPart("old");
    const bool applied = parameters.SetParameters("ignored", document);
    part = parameters.BusMasterConfigurationPart();
    return applied;
  }

  // GetParameters with the owner's states, the export menu (by name, or none) and the part.
  std::string Written(const char* menuName = nullptr) {
    clsParameters parameters;
    parameters.FDTBusinessObject(&owner);
    parameters.DDComponents(rig.context.Get());
    ComPtr<ICDDMenu> menu;
    if (menuName) {
      EXPECT_EQ(rig.model->get_Menu(kOffline, rig.Definition(menuName).Get(), menu.ReleaseAndGetAddressOf()), S_OK);
    }
    // Without a menu name a null menu is passed, which is the case of a device without an export
    // menu.
    parameters.DDMenu(menu.Get());
    parameters.SetBusMasterConfigurationPart("AB01");
    std::string document = parameters.GetParameters("ignored");
    // Writing a document must leave the bus part as it was set.
    EXPECT_EQ(parameters.BusMasterConfigurationPart(), "AB01");
    return document;
  }
  std::string DeviceName() {
    ComPtr<IDDInformation> information;
    EXPECT_EQ(rig.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    std::string name;
    EXPECT_EQ(information->get_DeviceName(&name), S_OK);
    return name;
  }
  // The setting lies under a key that ends in the device name, so the name is asked from the rig's
  // own context. The value goes into the rig's registry, and its kind is left to the caller
  // because both numbers and strings are tested.
  void SetExportSetting(const kv::RegValue& value) {
    rig.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\" + DeviceName(),
                          "GetExportedVariables", value);
  }

  // The bus part as it stood after the last Apply.
  std::string part;
  fdtxmltest::FakeParametersOwner owner;
};

// Variables of different types, among them a string, plain numbers and a bit enumeration, whose
// values are compared before and after a document is applied.
const char* const kNames[] = {"phys_tag_desc", "phys_strategy", "phys_alert_key", "phys_target_mode",
                              "phys_permitted_mode"};

}  // namespace

TEST_F(ParametersTest, TheWritersDocumentAppliedUnchangedChangesNothing) {
  std::string variables;
  std::vector<std::string> before;
  for (const char* name : kNames) {
    ComPtr<ICDDVariable> variable = Variable(name);
    ASSERT_TRUE(variable) << name;
    // The fragment is made before the value is noted, so a change caused by converting the
    // variable would already be part of the value to keep.
    variables += clsXmlConverter::xmlConvertDtmVariable(variable.Get()) + "\r\n";
    before.push_back(Value(name));
  }
  // The device's own tag is passed back as well, since applying a document also writes the tag and
  // a foreign one would count as a change.
  EXPECT_TRUE(Apply(Document(Value("phys_tag_desc"), variables)));
  EXPECT_EQ(part, "AB01");
  for (std::size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(Value(kNames[i]), before[i]) << kNames[i];
}

TEST_F(ParametersTest, EditedValuesArriveAndTheTagIsFitted) {
  // The two entries carry the bits 8 and 16, so the variable has to end up at 8 | 16 = 24.
  const std::string bits =
      "<fdt:DtmVariable name=\"phys_permitted_mode\"><fdt:Value><fdt:Variant dataType=\"bitEnumerator\">"
      "<fdt:BitEnumeratorVariable><fdt:BitVariable>\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(8, "a", "") + "\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(16, "b", "") +
      "</fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  // 40000 is above 32767, the largest signed 16-bit number. The reader hands it over as text and
  // the variable converts it.
  const std::string strategy =
      "<fdt:DtmVariable name=\"phys_strategy\"><fdt:Value><fdt:Variant dataType=\"unsigned\">"
      "<fdt:NumberData number=\"40000\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  ASSERT_TRUE(Apply(Document("pt &amp; 7", bits + strategy)));
  EXPECT_EQ(Value("phys_permitted_mode"), "24");
  EXPECT_EQ(Value("phys_strategy"), "40000") << "applied from the text, not as a 16-bit value";
  // The entity is resolved by the parser, then the tag is put into upper case. Six characters are
  // compared, which is the length of "PT & 7"; whatever the variable holds after them is left
  // open.
  EXPECT_EQ(Value("phys_tag_desc").substr(0, 6), "PT & 7");
}

// A document is applied completely or not at all. Tag, variable and bus part are each checked,
// because a check made too late could leave one of them changed.
TEST_F(ParametersTest, ARefusedDocumentChangesNothing) {
  const std::string strategy =
      "<fdt:DtmVariable name=\"phys_strategy\"><fdt:Value><fdt:Variant dataType=\"unsigned\">"
      "<fdt:NumberData number=\"77\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  // It comes after the valid phys_strategy in the document. If variables were stored one by one
  // while reading, 77 would already be in the data set when the unknown name is met.
  const std::string unknown =
      "<fdt:DtmVariable name=\"no_such_variable\"><fdt:Value><fdt:Variant dataType=\"int\">"
      "<fdt:NumberData number=\"1\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  const std::string tag = Value("phys_tag_desc");
  const std::string before = Value("phys_strategy");
  // Counts the messages instead of showing them. The scope below installs it for the rest of the
  // test, and it is declared before the scope so that it outlives it.
  struct RecordingNotifier final : MessageNotifier {
    int shown = 0;
    void Notify(NotifyIcon, const std::string&, const std::string&) override { ++shown; }
  } notifier;
  ScopedMessageNotifier scope(&notifier);
  const std::string documents[] = {
      Document("NEW", strategy + unknown),  // an unknown name after a known one
      Document("NEW", strategy, false),     // no bus information
  };
  for (const std::string& document : documents) {
    EXPECT_FALSE(Apply(document));
    EXPECT_EQ(part, "old");
    EXPECT_EQ(Value("phys_strategy"), before);
    EXPECT_EQ(Value("phys_tag_desc"), tag);
  }
  // The two documents above parse but are refused for their content, and that happens without a
  // message. The count has to be 0 here for the 1 expected below to belong to the broken document.
  EXPECT_EQ(notifier.shown, 0);
  ::setenv("XDG_STATE_HOME", ::testing::TempDir().c_str(), 1);
  EXPECT_FALSE(Apply("<FDT><DtmDevice>"));
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(notifier.shown, 1) << "a document that does not parse is reported";
}

// ---- GetParameters

TEST_F(ParametersTest, TheWrittenDocumentCarriesStatesDeviceTypeTagAndBus) {
  // Storage state 1 is written as persistent and 0 as transient. The data-set states 2 and 4 both
  // become invalidModified. The blanks between the attributes are part of the expected text, two
  // in the first row and one in the second.
  struct Case {
    int32_t storage;
    int32_t dataSet;
    const char* states;
  } cases[] = {
      {1, 3, "fdt:storageState=\"persistent\"  fdt:dataSetState=\"allDataLoaded\">"},
      {0, 0, "fdt:storageState=\"transient\" fdt:dataSetState=\"default\">"},
      {0, 1, "fdt:dataSetState=\"validModified\">"},
      {0, 2, "fdt:dataSetState=\"invalidModified\">"},
      {0, 4, "fdt:dataSetState=\"invalidModified\">"},
  };
  for (const Case& c : cases) {
    owner.storageState = c.storage;
    owner.dataSetState = c.dataSet;
    const std::string document = Written();
    // Compared at position 0, so nothing may stand before the XML declaration.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
                             "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" ",
                             0),
              0u);
    EXPECT_NE(document.find(c.states), std::string::npos) << c.states;
  }

  // Written with the states the loop left in the owner, storage 0 and data set 4; the checks below
  // do not depend on them.
  const std::string document = Written();
  std::string error;
  const auto doc = kv::xml::Document::Parse(document, &error);
  ASSERT_TRUE(doc) << error << "\n" << document;
  const kv::xml::Element* type = doc->Select("FDT/fdt:DtmDeviceType");
  ASSERT_TRUE(type) << document;
  EXPECT_EQ(type->AttributeOr("subDeviceType"), DeviceName());
  EXPECT_FALSE(type->AttributeOr("deviceTypeInformation").empty());
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory/busCategory"),
            "036D1499-387B-11D4-86E1-00E0987270B9");
  // Only the languages are left for the business object; every other placeholder is filled.
  std::string rest = document;
  // The placeholder is 22 characters long. Were it missing, find would give npos and erase would
  // throw std::out_of_range, so this line also requires that it is there.
  rest.erase(rest.find("$(SUPPORTED_LANGUAGES)"), 22);
  EXPECT_EQ(rest.find("$("), std::string::npos) << document;

  EXPECT_EQ(doc->AttributeAt("FDT/DtmDevice/fdt:tag"), Value("phys_tag_desc"));
  EXPECT_NE(document.find("<BusInformation><MasterSlaveBus busAddress=\"0\" busMasterConfigurationPart=\"AB01\"/>"
                          "</BusInformation>"),
            std::string::npos);
  EXPECT_EQ(document.find("ExportedVariables"), std::string::npos) << "no setting, no exported variables";
  // The two closing tags are 12 and 6 characters long, which makes the 18 taken from the end.
  EXPECT_EQ(document.substr(document.size() - 18), "</DtmDevice></FDT>");
}

// The setting decides whether the element is written, the menu decides what goes into it.
TEST_F(ParametersTest, ExportedVariablesFollowTheSettingAndTheMenu) {
  // A setting of 0 switches the export off even though a menu is given.
  SetExportSetting(kv::RegValue::Dword(0));
  EXPECT_EQ(Written("Page_Phys_Block_Mode").find("ExportedVariables"), std::string::npos);
  // The string "1" counts as on, just like the number 1. With no menu the element is still
  // written, but without content.
  SetExportSetting(kv::RegValue::Sz("1"));
  EXPECT_NE(Written().find("<ExportedVariables></ExportedVariables>"), std::string::npos) << "no menu: empty";

  SetExportSetting(kv::RegValue::Dword(1));
  const std::string document = Written("Page_Phys_Block_Mode");
  const auto doc = kv::xml::Document::Parse(document);
  ASSERT_TRUE(doc) << document;
  // The full path is selected, so the variables must lie inside a DtmVariables group and not
  // directly under ExportedVariables.
  const auto variables = doc->SelectAll("FDT/DtmDevice/ExportedVariables/fdt:DtmVariables/fdt:DtmVariable");
  ASSERT_FALSE(variables.empty()) << document;
  EXPECT_NE(document.find("</fdt:DtmVariable>\r\n"), std::string::npos);
}

// Full round trip: the document written from the data set is applied to the same data set. Here
// the variables come from the menu, not from a list in the test.
TEST_F(ParametersTest, TheWrittenDocumentAppliedUnchangedChangesNothing) {
  SetExportSetting(kv::RegValue::Dword(1));
  // A variable without value is read through the processing model, which gives it its default in
  // the offline data set (phys_target_mode): the values after writing are the ones to keep.
  const std::string document = Written("Page_Phys_Block_Mode");
  std::vector<std::string> before;
  for (const char* name : kNames) before.push_back(Value(name));
  EXPECT_TRUE(Apply(document)) << document;
  EXPECT_EQ(part, "AB01");
  for (std::size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(Value(kNames[i]), before[i]) << kNames[i];
  // Comparing the whole text also covers variables that are in the menu but not in kNames.
  EXPECT_EQ(Written("Page_Phys_Block_Mode"), document) << "writing changed nothing either";
}

// An error raised by the owner has to reach the caller instead of ending in a document with wrong
// states. A missing owner is reported by the same exception type.
TEST_F(ParametersTest, AnOwnerThatFailsEndsTheDocument) {
  owner.failing = true;
  clsParameters parameters;
  parameters.FDTBusinessObject(&owner);
  parameters.DDComponents(rig.context.Get());
  EXPECT_THROW(parameters.GetParameters(""), AutomationError);
  clsParameters withoutOwner;
  withoutOwner.DDComponents(rig.context.Get());
  EXPECT_THROW(withoutOwner.GetParameters(""), AutomationError);
  EXPECT_EQ(withoutOwner.x(), nullptr);
}

// The device-type entry reads the package's data folder: an empty Device.ico gives the library's
// own icon, a present one its path; the ident data stands for the device-type information.
TEST(ParametersDataFolder, IconAndDeviceTypeTextComeFromThePackagesDataFolder) {
  // Works on a copy of the package, so the files put into its data folder do not touch the package
  // that the other tests load.
  fdtxmltest::PackageCopy copy(packagetest::PackageLibraryPath(), "Pressure");
  copy.Put("Device.ico", "");
  copy.Put("identdata.dat", "ID <7>");
  contexttest::ContextRig rig{copy.Path()};
  fdtxmltest::FakeParametersOwner owner;
  // Makes a new clsParameters for each document over the same context, so the second call finds
  // the data folder as it is then and not as an earlier object saw it.
  const auto write = [&] {
    clsParameters parameters;
    parameters.FDTBusinessObject(&owner);
    parameters.DDComponents(rig.context.Get());
    return parameters.GetParameters("");
  };
  std::string document = write();
  auto doc = kv::xml::Document::Parse(document);
  ASSERT_TRUE(doc) << document;
  // The icon file exists but has no content, which must count as having none.
  const std::string icon = doc->AttributeAt("FDT/fdt:DtmDeviceType/fdt:DeviceIcon/path");
  EXPECT_NE(icon.find("/KvFdtBusiness/DevIcon.ico"), std::string::npos) << icon;
  // The angle brackets in the ident data come back unchanged after parsing, so they were escaped
  // on writing.
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/deviceTypeInformation"), "ID <7>");

  // The same file with content is now used itself, and its path in the data folder is written in
  // place of the library's icon.
  copy.Put("Device.ico", "icon");
  document = write();
  doc = kv::xml::Document::Parse(document);
  ASSERT_TRUE(doc) << document;
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/fdt:DeviceIcon/path"), copy.DataPath() + "/Device.ico");
}
