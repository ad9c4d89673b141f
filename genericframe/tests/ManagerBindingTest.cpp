// A tree item's value bound through the SDK manager's real observer manager on the device
// package: the value that the engine shows reaches the navigation control.

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "genericframe/FrameCallbacks.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "platform/com/ComCreate.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/ObserverManager.h"

namespace {

// The manager's two observer members over the real observer manager: identifiers by the item's
// definition id (the manager's own identifier class), object observers from the observer manager.
class ObserverManagerFace final : public kv::sdktest::SdkManagerStub<ObserverManagerFace> {
public:
  ObserverManagerFace(contexttest::ContextRig& rig, kv::sdk::CBRVObserverManager* observers)
      : rig_(rig), observers_(observers) {}
  HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) override {
    kv::ComPtr<ICDDDefinition> definition = rig_.Definition(name.c_str());
    int32_t handle = 0;
    if (!definition || FAILED(definition->get_ID(&handle))) return E_FAIL;
    auto made = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
    (void)made->put_ObjectHandle(handle);
    (void)made->put_AccessType(offline);
    *id = made.Detach();
    return S_OK;
  }
  HRESULT GetObjectObserver(ISDKDDObjectID* id, ISDKObjectObserver** observer) override {
    return observers_->GetObjectObserver(id, observer);
  }

private:
  contexttest::ContextRig& rig_;
  kv::sdk::CBRVObserverManager* observers_;
};

TEST(ManagerBinding, AShownValueReachesTheTree) {
  contexttest::ContextRig rig(KV_DEVICE_PACKAGE_PATH);
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scope(loop);
  kv::ComPtr<kv::sdk::CBRVObserverManager> observers = kv::sdk::CBRVObserverManager::Create();
  ASSERT_EQ(observers->SetContext(rig.context.Get(), nullptr), 0);
  auto manager = kv::MakeCom<ObserverManagerFace>(rig, observers.Get());

  kv::gftest::FrameClasses classes;
  auto log = std::make_shared<kv::gftest::CallLog>();
  auto nav = kv::MakeCom<kv::gftest::RecordingNavigationCtrl>(log);
  kv::ComPtr<kv::gframe::IVQUnitCallback> unit;  // shows the text it gets as it is
  ASSERT_EQ(kv::CreateInstance(kv::gframe::kUnitCallbackProgId, &unit), S_OK);
  EXPECT_EQ(unit->SetEntry(0, 4), S_OK);
  EXPECT_EQ(unit->SetNavCtrlPtr(nav.Get()), S_OK);
  kv::dtm::CTreeDtmObject value(1);
  ASSERT_EQ(value.AttachObserver("trans1_primary_value", manager.Get(),
                                 kv::QueryAs<ISDKObserverCallback>(unit.Get()).Get(), kv::dtm::kAccessOffline),
            S_OK);
  EXPECT_EQ(value.ActivateAccess(kv::dtm::kAccessOffline), S_OK);
  loop.RunPending();
  loop.AdvanceTime(250);

  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition("trans1_primary_value").Get(),
                                    variable.ReleaseAndGetAddressOf()),
            S_OK);
  kv::ComPtr<ICDDCommonVariant> current;
  ASSERT_EQ(variable->get_Value(current.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(current->put_ValueAsVariant(Variant(42.5f)), S_OK);
  ASSERT_EQ(observers->ShowObject(i_ddmaTOffline, variable.Get()), S_OK);
  ASSERT_FALSE(log->CallsOf("UpdateVariableUnit").empty());
  EXPECT_EQ(log->CallsOf("UpdateVariableUnit").back(), "UpdateVariableUnit(0,4,42.5)");

  EXPECT_EQ(value.DetachObservers(), S_OK);
  EXPECT_EQ(unit->SetNavCtrlPtr(nullptr), S_FALSE);  // no navigation control any more
  observers->Shutdown();
}

}  // namespace
