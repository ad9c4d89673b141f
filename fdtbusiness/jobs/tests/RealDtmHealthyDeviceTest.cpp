// The simulated transmitter as it starts (its default image, no fault switched on) is a healthy
// device for the real DTM: after an upload, every variable the device package knows, read again
// through the engine from the transmitter, holds a value the package itself accepts (its type,
// its ranges and its enumerations), no read fails and no read leaves a value waiting to be written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/items/CDDMethod.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "platform/variant/EnumVariant.h"

namespace {

using kv::frame::FrameProject;

struct RealDtmHealthyDevice : kv::realdtm::testing::RealDtmTest {};

template <class Itf, class Get>
bool Flag(Itf* object, Get get) {
  bool value = false;
  return SUCCEEDED((object->*get)(&value)) && value;
}

TEST_F(RealDtmHealthyDevice, EveryVariableOfTheDefaultImageIsOneThePackageAccepts) {
  auto project = std::make_unique<FrameProject>(loop, transmitter, Settings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  kv::ComPtr<IDDContext> context = ContextOf(*project);
  ASSERT_TRUE(context);
  kv::ComPtr<IDDStatus> online;
  ASSERT_EQ(context->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<IDDProcessingModel> model;
  ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDDefinitionSet> set;
  ASSERT_EQ(online->get_DefinitionSet(i_ddoKVariableDef, set.ReleaseAndGetAddressOf()), S_OK);
  const auto definitions = kv::CollectionElements<ICDDDefinition>(set.Get(), [](HRESULT hr) { ASSERT_EQ(hr, S_OK); });
  ASSERT_GT(definitions.size(), 100u);

  std::vector<std::string> rejected;
  int32_t checked = 0;
  for (const kv::ComPtr<ICDDDefinition>& definition : definitions) {
    std::string name;
    (void)definition->get_Name(&name);
    // Read from the transmitter again, not taken from the upload.
    (void)online->SetVariableAvailable(definition.Get(), false);
    kv::ComPtr<ICDDVariable> variable;
    const kv::realdtm::testing::NoNestedDeviceWaits::SynchronousCall synchronous(noNestedDeviceWaits);
    if (FAILED(model->ReadVariable(i_ddmaTOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable) {
      rejected.push_back(name + ": cannot be read");
      continue;
    }
    if (!Flag(variable.Get(), &ICDDVariable::get_Validity)) continue;  // not shown in this state
    ++checked;
    std::string error;
    (void)variable->get_ErrorText(&error);
    std::string shown;
    (void)variable->get_DisplayString(&shown);
    if (!error.empty()) rejected.push_back(name + ": " + error);
    if (!Flag(variable.Get(), &ICDDVariable::get_IsLegalValue)) rejected.push_back(name + " = " + shown);
    // Taken as the device gives it: no conversion after a read leaves it waiting to be written.
    if (Flag(variable.Get(), &ICDDVariable::get_ToBeWritten)) rejected.push_back(name + ": changed by its read");
  }
  EXPECT_GT(checked, 100);
  EXPECT_EQ(rejected, std::vector<std::string>{});
  model = nullptr;
  online = nullptr;
  context = nullptr;
  EndOnlineProject(project);
}

}  // namespace
