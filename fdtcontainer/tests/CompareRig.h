#pragma once
// The compare page's test rig: a context on the engine's test package with a fake main
// communication (READ_PRESSURE answers PRESSURE and PRESSURE_UNIT), a recording user interface
// advised at the context, a recording DTM, a virtual loop, and the parameter controls and the
// container library creatable in process.

#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/ComparePage.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/testsupport/ContainerFakes.h"
#include "paramcontrols/Module.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::fdtcontainer::test {

// 1.0 bar (unit code 1137, the data set's default), as READ_PRESSURE's reply.
inline constexpr const char* kPressureReply = "3F 80 00 00 04 71";

// Stores a value into a context's offline data set as it stands, without the engine's checks.
inline void StoreOfflineValue(contexttest::ContextRig& rig, const std::string& name, const Variant& value) {
  kv::ComPtr<IDDStatus> status = rig.Status(i_ddmaTOffline);
  kv::ComPtr<ICDDObject> object;
  ASSERT_EQ(status->ReadObject(rig.Definition(name.c_str()).Get(), object.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
  bool written = false;
  ASSERT_EQ(status->WriteObject(variable.Get(), &written), S_OK);
  ASSERT_TRUE(written);
}

class CompareRig {
public:
  CompareRig()
      : context(KV_TEST_PACKAGE_PATH),
        current_(loop),
        param_(kv::brv::ParamControlClasses()),
        own_(ContainerClasses()) {
    main->frames = {{1, kPressureReply}};
    context.Install(main.Get(), i_brvMCommunicate);
    context.SetOnline();
    kv::ComPtr<IDDGUI> gui;
    EXPECT_EQ(context.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &advise_), S_OK);
    dtm->context = context.context;
  }
  ~CompareRig() {
    page = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    kv::ComPtr<IDDGUI> gui;
    if (SUCCEEDED(context.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
      (void)kv::QueryAs<IDDGUIManage>(gui.Get())->UnAdviseDirect(advise_);
    dtm = nullptr;
  }

  // The page made by ProgID, as the frame makes it.
  ComparePage* Create() {
    EXPECT_EQ(kv::CreateInstance(kProgIdCompare, &page), S_OK);
    auto self = kv::QueryAs<IComparePageSelf>(page.Get());
    return self ? self->Self() : nullptr;
  }
  bool Init(IUnknown* dtmObject, const std::string& invokeId = "INV3") {
    VARIANT_BOOL result = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(page.Get())->Init(invokeId, FunctionCallDocument(3), dtmObject, &result),
              S_OK);
    return result != 0;
  }
  // Created, opened (the question answered yes) and compared with the device.
  ComparePage* Compared() {
    ComparePage* p = Create();
    EXPECT_TRUE(Init(dtm->Unknown()));
    p->CompareWithDevice();
    return p;
  }

  kv::ComPtr<ICDDDefinition> Definition(const std::string& name) { return context.Definition(name.c_str()); }
  Variant Stored(const std::string& name, i_enumDDAccessType access) {
    return contexttest::StoredValue(context.context.Get(), name, access);
  }
  bool ToBeWritten(const std::string& name, i_enumDDAccessType access) {
    bool marked = false;
    EXPECT_EQ(context.Status(access)->GetVariableToBeWritten(Definition(name).Get(), &marked), S_OK);
    return marked;
  }
  // Stores a value into the offline data set as the user's edit does.
  void WriteOffline(const std::string& name, const Variant& value) {
    kv::ComPtr<ICDDVariable> variable;
    ASSERT_EQ(context.model->get_Variable(i_ddmaTOffline, Definition(name).Get(), variable.ReleaseAndGetAddressOf()),
              S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
    kv::ComPtr<ICDDCommonVariant> v;
    ASSERT_EQ(variable->get_Value(v.ReleaseAndGetAddressOf()), S_OK);
    i_enumDDBuiltinResponses response = i_BI_ERROR;
    ASSERT_EQ(context.model->WriteVariableValue(i_ddmaTOffline, Definition(name).Get(), v.Get(), &response), S_OK);
  }
  void StoreOffline(const std::string& name, const Variant& value) { StoreOfflineValue(context, name, value); }
  // The messages the context's user interface was asked to show.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& c : sink->calls)
      if (c.rfind("ShowUserMessage(", 0) == 0) out.push_back(c);
    return out;
  }

  kv::VirtualLoop loop;
  contexttest::ContextRig context;
  kv::ComPtr<contexttest::FakeCommunication> main{new contexttest::FakeCommunication()};
  kv::ComPtr<contexttest::RecordingGUISink> sink{new contexttest::RecordingGUISink()};
  kv::ComPtr<RecordingDtm> dtm{kv::MakeCom<RecordingDtm>()};
  kv::ComPtr<IUnknown> page;

private:
  kv::ScopedCurrentLoop current_;
  kv::stdpages::test::ClassesInProcess param_, own_;
  int32_t advise_ = 0;
};

}  // namespace kv::fdtcontainer::test
