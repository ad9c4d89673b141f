// ComponentModel: the creation and the one-time configuration of the context in their order,
// the hand-over of the system tag, the one failure path, and the DTM settings with fall-backs.

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ApartmentLanguage.h"

namespace botest {
namespace {

using kv::fdtbusiness::AutomationError;

using ComponentModelTest = BusinessRig;

// Drives ComponentModel() against a test registry and judges it by its traces: recorded
// object-model calls, reserved variables read back from the context, and messages caught by the
// notifier. At finds the first position of a recorded call and yields calls.size() when there is
// none, so callers must check the bound before comparing positions. The rig holds the shared state
// (registry, calls, failing, notifier), and a test that reads calls or contextsMade runs
// RecordContexts before the model is created. Registry values are arranged before the first
// ComponentModel() call, since that call reads them.
std::size_t At(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

TEST_F(ComponentModelTest, ConfiguresOnceInOrderAndLaterCallsOnlyHandTheTagOver) {
  RecordContexts();
  auto bo = NewBusinessObject();
  // 1036 is the Windows identifier for French, which is why the order below expects
  // LanguageIdentifier(fr) and the apartment ends in "fr".
  TestAccess(bo).SetLanguageId(1036);
  TestAccess(bo).SetSystemTag("PT 1");
  ComPtr<IDDContext> first = bo->ComponentModel();
  ASSERT_TRUE(first);
  EXPECT_TRUE(bo->ModelConfigured());
  EXPECT_EQ(bo->PackagePath(), *registry.GetString(HKEY_LOCAL_MACHINE, kDeviceKey, "DLLPATH"));
  EXPECT_EQ(bo->CommunicationMode(), 3);
  // Init on the package, then the Part's configuration order.
  const std::vector<std::string> order = {"Init",
                                          "Information",
                                          "DDDTMGUI",
                                          "SDKManager",
                                          "InitProcessingModel",
                                          "LanguageIdentifier(fr)",
                                          "SetMainCommunicationObject",
                                          "Communication"};
  // Only the relative order counts: other calls may stand between two listed ones. Each first
  // occurrence must lie at or after the one before it.
  std::size_t previous = 0;
  for (const std::string& call : order) {
    const std::size_t at = At(calls, call);
    // A call that was never recorded gets the position calls.size(), so this stops the test before
    // a missing step could pass as a late one.
    ASSERT_LT(at, calls.size()) << call;
    EXPECT_GE(at, previous) << call;
    previous = at;
  }
  EXPECT_EQ(kv::ApartmentLanguage(), "fr");
  ASSERT_TRUE(bo->CommWrapper());
  EXPECT_TRUE(bo->JobHandler()->Bound());
  EXPECT_TRUE(bo->XmlConverter());
  // The reserved variables of the configuration.
  EXPECT_EQ(LongOf(first.Get(), "__BRV__DTMOnlineState", 1), 0);
  EXPECT_EQ(LongOf(first.Get(), "__BRV__DTMOnlineState", 0), 0);
  EXPECT_EQ(LongOf(first.Get(), "__BRV__PRIVATEDIALOGENABLED"), 1);
  EXPECT_TRUE(bo->SystemTagHandedOver());

  // The tag was handed over by the first call, so a second one has nothing left to do: same
  // context, no further recorded call, no second context.
  const std::size_t before = calls.size();
  ComPtr<IDDContext> second = bo->ComponentModel();
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(calls.size(), before);
  EXPECT_EQ(contextsMade, 1);
}

TEST_F(ComponentModelTest, UnknownLanguageKeepsTheContextsLanguage) {
  RecordContexts();
  kv::SetApartmentLanguage("de");
  auto bo = NewBusinessObject();  // sets "en"
  // Creating the business object has just switched the apartment to English, so "de" is set again.
  // Otherwise the final check could not tell an untouched language from one that was replaced.
  kv::SetApartmentLanguage("de");
  TestAccess(bo).SetLanguageId(2052);
  ASSERT_TRUE(bo->ComponentModel());
  EXPECT_EQ(kv::ApartmentLanguage(), "de");
  // Matches by prefix, so setting any language at all would be counted, whatever stands in the
  // parentheses.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("LanguageIdentifier", 0) == 0; }),
            0);
}

TEST_F(ComponentModelTest, RegistrySettingsReachTheirVariablesOnlyWhenTheyDiffer) {
  SetDeviceValue("ReconnectRetryNo", kv::RegValue::Dword(4));
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\Settings", "HostGeoId", kv::RegValue::Dword(94));
  auto bo = NewBusinessObject();
  ComPtr<IDDContext> context = bo->ComponentModel();
  EXPECT_EQ(LongOf(context.Get(), "__BRV__RECONNECTRETRYNO"), 4);
  // The host's nation in both data sets.
  EXPECT_EQ(LongOf(context.Get(), "__BRV__HostLocale", 1), 94);
  EXPECT_EQ(LongOf(context.Get(), "__BRV__HostLocale", 0), 94);

  // Missing in both keys: the variable keeps its value.
  auto other = NewBusinessObject();
  // The value goes after the object is created but before its model is. The new context must not
  // show 4, so the setting is read during configuration and not at creation.
  DeleteDeviceValue("ReconnectRetryNo");
  ComPtr<IDDContext> second = other->ComponentModel();
  const int32_t engineDefault = LongOf(second.Get(), "__BRV__RECONNECTRETRYNO");
  EXPECT_NE(engineDefault, -99999);
  EXPECT_NE(engineDefault, 4);
}

TEST_F(ComponentModelTest, DtmSwitchesFallBackFromTheDeviceKeyToTheDtmKeyToTheirDefaults) {
  SetDtmValue("VerifyMode", kv::RegValue::Dword(7));
  SetDtmValue("ShowInvalidVariables", kv::RegValue::Dword(1));
  // A zero that is present is not the same as a missing value: the device key's 0 must beat the
  // DTM key's 1.
  SetDeviceValue("ShowInvalidVariables", kv::RegValue::Dword(0));
  SetDeviceValue("AuditTrailEnabled", kv::RegValue::Sz("1"));
  // This setting tolerates text that is no number, whereas VerifyMode set to "x" makes the whole
  // creation fail in the failure table below.
  SetDeviceValue("CommunicationMode", kv::RegValue::Sz("fast"));
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  const auto& s = bo->DtmSwitches();
  EXPECT_EQ(s.verifyMode, 7);                 // from the DTM key
  EXPECT_FALSE(s.showInvalidVariables);       // the device key wins
  EXPECT_TRUE(s.auditTrailEnabled);           // a text holding a number
  EXPECT_TRUE(s.multipleInstancesEnabled);    // default 1
  EXPECT_FALSE(s.compareShowWrongVariables);  // default 0
  EXPECT_EQ(bo->CommunicationMode(), 3);      // text that is no number keeps 3
}

TEST_F(ComponentModelTest, DllIsUsedWhenDllPathIsEmpty) {
  // Read before DLLPATH is emptied, so that the same loadable package can be offered under DLL.
  const std::string path = *registry.GetString(HKEY_LOCAL_MACHINE, kDeviceKey, "DLLPATH");
  SetDeviceValue("DLLPATH", kv::RegValue::Sz(""));
  SetDeviceValue("DLL", kv::RegValue::Sz(path));
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  EXPECT_EQ(bo->PackagePath(), path);
}

struct FailureCase {
  const char* name;
  std::function<void(BusinessRig&)> arrange;
  std::string device = kDevice;
};

// Every cause, from a missing registry value to a failing configuration step, must end in the same
// exception and the same single message. The cases share the rig, so each starts by restoring the
// registry and clearing the records of the one before.
TEST_F(ComponentModelTest, EachFailureShowsTheMessageRaises80045002AndNeverLeavesAnUnconfiguredContext) {
  const std::vector<FailureCase> cases = {
      {"no DLLPATH", [](BusinessRig& r) { r.DeleteDeviceValue("DLLPATH"); }},
      {"empty DLLPATH and no DLL", [](BusinessRig& r) { r.SetDeviceValue("DLLPATH", kv::RegValue::Sz("")); }},
      {"package does not load",
       [](BusinessRig& r) { r.SetDeviceValue("DLLPATH", kv::RegValue::Sz("/nonexistent/libNoPackage.so")); }},
      {"no device key", [](BusinessRig&) {}, "Unknown Device"},
      {"device name with a separator", [](BusinessRig&) {}, "..\\ORV"},
      {"a switch that is no number", [](BusinessRig& r) { r.SetDeviceValue("VerifyMode", kv::RegValue::Sz("x")); }},
      {"a failing configuration step", [](BusinessRig& r) { r.failing.insert("InitProcessingModel"); }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
    failing.clear();
    calls.clear();
    notifier.messages.clear();
    RecordContexts();
    // Runs after the registry is restored and before the object exists, so the case's damage is
    // what the first model creation meets.
    c.arrange(*this);
    auto bo = NewBusinessObject(c.device);
    try {
      bo->ComponentModel();
      ADD_FAILURE() << "no failure";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80045002u));
      EXPECT_EQ(e.Source(), "clsFDT12BusinessObject");
      EXPECT_EQ(e.Description(), "Component Model: Library " + bo->PackagePath() + " load failed!");
    }
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0].icon, kv::NotifyIcon::Error);
    EXPECT_EQ(notifier.messages[0].title, "DTM Instanciation Error");
    // Compares only the beginning of the text, because what follows "(Error = " may differ from
    // cause to cause.
    EXPECT_EQ(notifier.messages[0].text.rfind(
                  "Component Model: Library " + bo->PackagePath() + " load failed!\n(Error = ", 0),
              0u)
        << notifier.messages[0].text;
    EXPECT_FALSE(bo->HasContext());
    EXPECT_FALSE(bo->ModelConfigured());

    // Through IContextProvider the failure is a failed call, never a context.
    IDDContext* raw = nullptr;
    // The cause is still in place here, so the call fails again. It returns as HRESULT the number
    // that ComponentModel() throws, and the out pointer stays null.
    EXPECT_EQ(bo->get_ContextObject(&raw), static_cast<HRESULT>(0x80045002u));
    EXPECT_EQ(raw, nullptr);

    // Mended, the next call repeats the whole creation and configures the model.
    if (c.device != kDevice) continue;
    ASSERT_TRUE(kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
    RecordContexts();
    failing.clear();
    // A path that was found is kept even if its package fails to load, so this object cannot
    // recover. In the two cases without a path, PackagePath() is still empty and the restored
    // value is read.
    if (bo->PackagePath() == "/nonexistent/libNoPackage.so") continue;  // the path is read once
    ComPtr<IDDContext> context = bo->ComponentModel();
    ASSERT_TRUE(context);
    EXPECT_TRUE(bo->ModelConfigured());
    EXPECT_EQ(LongOf(context.Get(), "__BRV__DTMOnlineState"), 0);
  }
}

// Configuration and tag hand-over are separate steps. Without a tag the model is made but the job
// handler stays unbound; a later ComponentModel() call that finds a tag hands it over and binds
// the handler.
TEST_F(ComponentModelTest, AnEmptySystemTagIsHandedOverByTheFirstCallThatFindsOne) {
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  EXPECT_FALSE(bo->SystemTagHandedOver());
  EXPECT_FALSE(bo->JobHandler()->Bound());
  TestAccess(bo).SetSystemTag("PT 2");
  ASSERT_TRUE(bo->ComponentModel());
  EXPECT_TRUE(bo->SystemTagHandedOver());
  EXPECT_TRUE(bo->JobHandler()->Bound());
}

TEST_F(ComponentModelTest, GetInformationOpensAnIndependentContextOrNothing) {
  auto bo = NewBusinessObject();
  const std::string path = *registry.GetString(HKEY_LOCAL_MACHINE, kDeviceKey, "DLLPATH");
  ComPtr<IDDContext> other = bo->GetInformation(path);
  ASSERT_TRUE(other);
  // The context belongs to the caller, who disconnects it; the business object still has none of
  // its own.
  EXPECT_FALSE(bo->HasContext());
  (void)other->Disconnect();
  // A package that does not load gives a null context here, where ComponentModel() would throw and
  // show a message.
  EXPECT_FALSE(bo->GetInformation("/nonexistent/libNoPackage.so"));
}

}  // namespace
}  // namespace botest
