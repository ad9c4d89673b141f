#pragma once
// The container's test rig: a context on the device package seen through SdkContext, a virtual
// loop, the parameter controls, the standard controls, the container library and the fake
// controls creatable in process, a recording DTM, and the container in a shown window.

#include <filesystem>
#include <fstream>
#include <string>

#include <QWidget>

#include <gtest/gtest.h>

#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/testsupport/ContainerFakes.h"
#include "paramcontrols/Module.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/Module.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::fdtcontainer::test {

inline std::string FunctionCall(int32_t id) { return FunctionCallDocument(id); }

class ContainerRig {
public:
  ContainerRig()
      : context(KV_DEVICE_PACKAGE_PATH),
        current_(loop),
        param_(kv::brv::ParamControlClasses()),
        std_(kv::stdpages::StdControlClasses()),
        own_(ContainerClasses()),
        fakes_(FakeControlClasses()) {
    Script().Reset();
    kv::gui::test::ResetFakes();
    sdkContext = kv::MakeCom<SdkContext>(context.context);
    dtm = kv::MakeCom<RecordingDtm>();
    dtm->context = sdkContext;
    window.setGeometry(0, 0, 800, 600);
    window.show();
  }
  ~ContainerRig() {
    Destroy();
    sdkContext = nullptr;
    dtm = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // Creates the container (by ProgID, as the frame does) in the window.
  GUIContainer* Create() {
    EXPECT_EQ(kv::CreateInstance(kProgIdGUIContainer, &control), S_OK);
    auto self = kv::QueryAs<IGUIContainerSelf>(control.Get());
    container = self ? self->Self() : nullptr;
    if (container) {
      container->Root()->setGeometry(0, 0, 800, 560);
      container->Root()->show();
    }
    return container;
  }
  bool Init(int32_t functionId, const std::string& invokeId = "INV1") {
    if (!container) Create();
    VARIANT_BOOL result = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(control.Get())
                  ->Init(invokeId, FunctionCall(functionId), dtm->Unknown(), &result),
              S_OK);
    return result != 0;
  }
  bool PrepareToRelease() {
    VARIANT_BOOL result = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(control.Get())->PrepareToRelease(&result), S_OK);
    return result != 0;
  }
  void Destroy() {
    container = nullptr;
    control = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  // A data folder with this SDKConf.xml for the context's information.
  void UseSdkConf(const std::string& xml) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kv-container-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "SDKConf.xml", std::ios::binary) << xml;
    sdkContext->dataFolder = folder.string();
  }
  std::string DeviceName() {
    kv::ComPtr<IDDInformation> information;
    std::string name;
    if (SUCCEEDED(context.context->get_Information(information.ReleaseAndGetAddressOf())) && information)
      (void)information->get_DeviceName(&name);
    return name;
  }
  void SetDeviceValue(const std::string& name, kv::RegValue value) {
    context.registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\" + DeviceName(), name,
                              std::move(value));
  }

  kv::VirtualLoop loop;  // outlives the context, which may hold the container until it goes
  contexttest::ContextRig context;
  QWidget window;
  kv::ComPtr<SdkContext> sdkContext;
  kv::ComPtr<RecordingDtm> dtm;
  kv::ComPtr<IUnknown> control;
  GUIContainer* container = nullptr;

private:
  kv::ScopedCurrentLoop current_;
  kv::stdpages::test::ClassesInProcess param_, std_, own_, fakes_;
};

}  // namespace kv::fdtcontainer::test
