// SetParameters on the device package through a real context: the writer's own fragments applied
// unchanged change nothing, edited values arrive, and a refused document changes nothing.
#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/MessageNotifier.h"
#include "fdtbusiness/fdtxml/Parameters.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

constexpr auto kOffline = static_cast<i_enumDDAccessType>(1);

class ParametersTest : public ::testing::Test {
protected:
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};

  ComPtr<ICDDVariable> Variable(const char* name) {
    ComPtr<ICDDDefinition> definition = rig.Definition(name);
    EXPECT_TRUE(definition) << name;
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(kOffline)->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDVariable> variable;
    if (object) EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    return variable;
  }
  std::string Value(const char* name) {
    ComPtr<ICDDVariable> variable = Variable(name);
    ComPtr<ICDDCommonVariant> value;
    std::string text;
    if (variable && SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
      EXPECT_EQ(value->get_String(&text), S_OK);
    return text;
  }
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
  bool Apply(const std::string& document) {
    clsParameters parameters;
    parameters.DDComponents(rig.context.Get());
    parameters.SetBusMasterConfigurationPart("old");
    const bool applied = parameters.SetParameters("ignored", document);
    part = parameters.BusMasterConfigurationPart();
    return applied;
  }

  std::string part;
};

const char* const kNames[] = {"phys_tag_desc", "phys_strategy", "phys_alert_key", "phys_target_mode",
                              "phys_permitted_mode"};

}  // namespace

TEST_F(ParametersTest, TheWritersDocumentAppliedUnchangedChangesNothing) {
  std::string variables;
  std::vector<std::string> before;
  for (const char* name : kNames) {
    ComPtr<ICDDVariable> variable = Variable(name);
    ASSERT_TRUE(variable) << name;
    variables += clsXmlConverter::xmlConvertDtmVariable(variable.Get()) + "\r\n";
    before.push_back(Value(name));
  }
  EXPECT_TRUE(Apply(Document(Value("phys_tag_desc"), variables)));
  EXPECT_EQ(part, "AB01");
  for (std::size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(Value(kNames[i]), before[i]) << kNames[i];
}

TEST_F(ParametersTest, EditedValuesArriveAndTheTagIsFitted) {
  const std::string bits =
      "<fdt:DtmVariable name=\"phys_permitted_mode\"><fdt:Value><fdt:Variant dataType=\"bitEnumerator\">"
      "<fdt:BitEnumeratorVariable><fdt:BitVariable>\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(8, "a", "") + "\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(16, "b", "") +
      "</fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  const std::string strategy =
      "<fdt:DtmVariable name=\"phys_strategy\"><fdt:Value><fdt:Variant dataType=\"unsigned\">"
      "<fdt:NumberData number=\"40000\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  ASSERT_TRUE(Apply(Document("pt &amp; 7", bits + strategy)));
  EXPECT_EQ(Value("phys_permitted_mode"), "24");
  EXPECT_EQ(Value("phys_strategy"), "40000") << "applied from the text, not as a 16-bit value";
  EXPECT_EQ(Value("phys_tag_desc").substr(0, 6), "PT & 7");
}

TEST_F(ParametersTest, ARefusedDocumentChangesNothing) {
  const std::string strategy =
      "<fdt:DtmVariable name=\"phys_strategy\"><fdt:Value><fdt:Variant dataType=\"unsigned\">"
      "<fdt:NumberData number=\"77\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  const std::string unknown =
      "<fdt:DtmVariable name=\"no_such_variable\"><fdt:Value><fdt:Variant dataType=\"int\">"
      "<fdt:NumberData number=\"1\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>";
  const std::string tag = Value("phys_tag_desc");
  const std::string before = Value("phys_strategy");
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
  EXPECT_EQ(notifier.shown, 0);
  ::setenv("XDG_STATE_HOME", ::testing::TempDir().c_str(), 1);
  EXPECT_FALSE(Apply("<FDT><DtmDevice>"));
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(notifier.shown, 1) << "a document that does not parse is reported";
}
