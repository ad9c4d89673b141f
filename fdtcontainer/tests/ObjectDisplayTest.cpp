#include <gtest/gtest.h>

#include <QLabel>

#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/automation/tests/FakeItems.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "fdtcontainer/tests/ContainerRig.h"
#include "stdpages/testsupport/RecordingModel.h"

namespace kv::fdtcontainer::test {
namespace {

// A reserved variable as the engine shows it: name, kind, value and display string.
class ShownVariable final : public kv::ComObject<ShownVariable, kv::automationtest::NullVariable,
                                                 kv::ComVia<ICDDObject, kv::automationtest::NullVariable>> {
public:
  ShownVariable(std::string name, Variant value, std::string display = "shown",
                i_enumDDObjectKind kind = i_ddoKVariableDef)
      : definition_(kv::MakeCom<kv::automationtest::FakeDefinition>(std::move(name), kind)),
        value_(kv::MakeCom<kv::automationtest::FakeValue>(std::move(value))),
        display_(std::move(display)) {}
  HRESULT get_Definition(ICDDDefinition** v) override {
    *v = kv::ComPtr<ICDDDefinition>(definition_).Detach();
    return S_OK;
  }
  HRESULT get_CastToVariable(ICDDVariable** v) override {
    *v = kv::ComPtr<ICDDVariable>(static_cast<ICDDVariable*>(this)).Detach();
    return S_OK;
  }
  HRESULT get_Value(ICDDCommonVariant** v) override {
    *v = kv::ComPtr<ICDDCommonVariant>(value_).Detach();
    return S_OK;
  }
  HRESULT get_DisplayString(std::string* v) override {
    *v = display_;
    return S_OK;
  }
  HRESULT get_Available(bool* v) override {
    *v = false;
    return S_OK;
  }

private:
  kv::ComPtr<ICDDDefinition> definition_;
  kv::ComPtr<kv::automationtest::FakeValue> value_;
  std::string display_;
};

HRESULT Show(ContainerRig& rig, const std::string& name, Variant value, const std::string& display = "shown") {
  auto object = kv::MakeCom<ShownVariable>(name, std::move(value), display);
  return kv::QueryAs<IDDGUI>(rig.control.Get())->ShowObject(i_ddmaTOnline, object.Get());
}

struct StatusSeen {
  int32_t icon = -1;
  std::string text, altText;
  double value = -1;
};
StatusSeen Status(GUIContainer& c) {
  StatusSeen s;
  (void)c.StatusBar()->get_StatusIcon(&s.icon);
  (void)c.StatusBar()->get_Text(&s.text);
  (void)c.StatusBar()->get_AltText(&s.altText);
  (void)c.StatusBar()->get_Value(&s.value);
  return s;
}

TEST(ObjectDisplay, OnlineStateToStatusIconAndText) {
  struct Case {
    int32_t function;  // 2 requires online, 4 does not
    int32_t state;
    int32_t icon;
    const char* text;
  } cases[] = {
      {2, 0, 1, "not connected"},          {4, 0, 0, "Offline"},         {4, 20, 1, "not connected"},
      {4, 10, 3, "not connected"},         {4, 100, 3, "not connected"}, {4, 5, 2, "not connected"},
      {4, 65536 + 10, 3, "not connected"},
  };
  for (const Case& c : cases) {
    ContainerRig rig;
    ASSERT_TRUE(rig.Init(c.function));
    Script().log.clear();
    ASSERT_EQ(Show(rig, "__BRV__DTMOnlineState", Variant(c.state), "not connected"), S_OK);
    const StatusSeen s = Status(*rig.container);
    EXPECT_EQ(s.icon, c.icon) << c.state;
    EXPECT_EQ(s.text, c.text) << c.state;
    // The object reaches the page too.
    EXPECT_EQ(Script().Calls("1.ShowObject"), std::vector<std::string>{"1.ShowObject(0)"});
  }
}

TEST(ObjectDisplay, ProgressValueAndTitle) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  GUIContainer& c = *rig.container;
  ASSERT_EQ(Show(rig, "__BRV__DTMOnlineState", Variant(int32_t{10}), "Connected"), S_OK);
  ASSERT_EQ(Show(rig, "__BRV__ProgressValue", Variant(42.5)), S_OK);
  EXPECT_DOUBLE_EQ(Status(c).value, 42.5);
  ASSERT_EQ(Show(rig, "__BRV__ProgressTitle", Variant(std::string("Reading"))), S_OK);
  EXPECT_EQ(Status(c).altText, "Reading");
  ASSERT_EQ(Show(rig, "__BRV__ProgressTitle", Variant(std::string())), S_OK);
  EXPECT_EQ(Status(c).altText, "");
  EXPECT_EQ(Status(c).text, "Connected");
}

TEST(ObjectDisplay, ChannelSetupChangeTellsTheFrameOncePerChannel) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  auto& frame = rig.dtm->frame->calls;
  frame.clear();
  ASSERT_EQ(Show(rig, "_BRVGSD_ChannelSetup07", Variant(int32_t{-16})), S_OK);  // the initial value
  EXPECT_TRUE(frame.empty());
  ASSERT_EQ(Show(rig, "_BRVGSD_ChannelSetup07", Variant(int32_t{3})), S_OK);
  EXPECT_EQ(frame,
            (std::vector<std::string>{"OnChannelFunctionChanged(DTM1,CH1)", "OnChannelFunctionChanged(DTM1,CH2)"}));
  frame.clear();
  ASSERT_EQ(Show(rig, "_BRVGSD_ChannelSetup07", Variant(int32_t{3})), S_OK);  // same value again
  EXPECT_TRUE(frame.empty());
  // Another channel has its own last value.
  ASSERT_EQ(Show(rig, "_BRVGSD_ChannelSetup 8", Variant(int32_t{3})), S_OK);
  EXPECT_EQ(frame.size(), 2u);
  frame.clear();
  // No number, a name of another length: ignored, and ShowObject still succeeds.
  for (const char* name : {"_BRVGSD_ChannelSetupXY", "_BRVGSD_ChannelSetup100", "_BRVGSD_ChannelSetup7"})
    EXPECT_EQ(Show(rig, name, Variant(int32_t{5})), S_OK) << name;
  EXPECT_TRUE(frame.empty());
}

TEST(ObjectDisplay, PageErrorsReachTheCaller) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  Script().showObjectHr = E_FAIL;
  EXPECT_EQ(Show(rig, "anything", Variant(int32_t{1})), E_FAIL);
}

TEST(ObjectDisplay, ChannelNumberOfNames) {
  EXPECT_EQ(ChannelOfSetupName("_BRVGSD_ChannelSetup07"), 7);
  EXPECT_EQ(ChannelOfSetupName("_BRVGSD_ChannelSetup 9"), 9);
  EXPECT_EQ(ChannelOfSetupName("_BRVGSD_ChannelSetup-1"), -1);
  EXPECT_EQ(ChannelOfSetupName("_BRVGSD_ChannelSetup  "), -1);
  EXPECT_EQ(ChannelOfSetupName("_BRVGSD_ChannelSetup7"), std::nullopt);
  EXPECT_EQ(ChannelOfSetupName("_brvgsd_ChannelSetup07"), std::nullopt);
}

TEST(ObjectDisplay, IndicatorSteps) {
  IndicatorState s;
  // At most every 250 ms; a wrapped tick count steps at once.
  EXPECT_EQ(ActivityStep(s, Activity::ShownObject, 2, 1000, false).manTop, -38);
  EXPECT_FALSE(ActivityStep(s, Activity::ShownObject, 2, 1200, false).manTop);
  EXPECT_EQ(ActivityStep(s, Activity::ShownObject, 2, 1251, false).manTop, -76);
  EXPECT_EQ(ActivityStep(s, Activity::ShownObject, 2, 5, false).manTop, -114);
  // Small bar: right column while refreshes are pending.
  IndicatorPictures p = ActivityStep(s, Activity::ShownObject, 1, 2000, true);
  EXPECT_EQ(p.smallLeft, -16);
  EXPECT_EQ(p.smallTop, -16 * 4);
  p = ActivityStep(s, Activity::RefreshIdle, 1, 2000, true);
  EXPECT_EQ(p.smallLeft, 0);
  EXPECT_EQ(p.smallTop, -16 * 4);
  p = ActivityStep(s, Activity::RefreshStart, 2, 0, true);
  EXPECT_EQ(p.radarTop, -38);
  EXPECT_FALSE(ActivityStep(s, Activity::RefreshIdle, 2, 0, true).smallLeft);
}

// ---- the refresh cycle on the real context, online through a fake main communication -------------

class RefreshRig : public ContainerRig {
public:
  RefreshRig() {
    communication = kv::MakeCom<contexttest::FakeCommunication>();
    communication->recordCalls = false;
    context.Install(communication.Get(), i_brvMCommunicate);
    context.SetOnline();
    recording = kv::MakeCom<kv::stdpages::test::RecordingModel>(context.model);
    sdkContext->model = recording;
  }
  // The first variables of the offline data set that the package reads with a command.
  std::vector<kv::ComPtr<ICDDDefinition>> Variables(std::size_t count) {
    std::vector<kv::ComPtr<ICDDDefinition>> out;
    kv::ComPtr<ICDDDefinitionSet> all;
    EXPECT_EQ(context.Status(i_ddmaTOnline)->get_DefinitionSet(i_ddoKVariableDef, all.ReleaseAndGetAddressOf()), S_OK);
    for (auto& d : kv::CollectionElements<ICDDDefinition>(all.Get(), [](HRESULT) {})) {
      std::string name;
      (void)d->get_Name(&name);
      if (name.rfind("__", 0) == 0) continue;
      i_enumDDBuiltinResponses r = i_BI_ERROR;
      kv::ComPtr<ICDDTransactionDef> t;
      if (FAILED(context.model->FindReadCommand(i_ddmaTOnline, d.Get(), nullptr, t.ReleaseAndGetAddressOf())) || !t)
        continue;
      (void)r;
      out.push_back(d);
      if (out.size() == count) break;
    }
    return out;
  }
  // Puts the variable's object into the online data set, not available, set at the current time.
  void SeedOnline(ICDDDefinition* d) {
    kv::ComPtr<ICDDVariable> variable;
    ASSERT_EQ(context.model->ReadVariable(i_ddmaTOffline, d, variable.ReleaseAndGetAddressOf()), S_OK);
    Variant value;
    kv::ComPtr<ICDDCommonVariant> current;
    ASSERT_EQ(variable->get_Value(current.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(current->get_ValueAsVariant(&value), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);  // stamps the set time
    bool done = false;
    kv::ComPtr<ICDDObject> object = kv::QueryAs<ICDDObject>(variable.Get());
    ASSERT_EQ(context.Status(i_ddmaTOnline)->WriteObject(object.Get(), &done), S_OK);
    ASSERT_EQ(context.Status(i_ddmaTOnline)->SetVariableAvailable(d, false), S_OK);
  }
  std::vector<std::string> Reads() { return recording->Take({"AsyncReadVariable"}); }
  // Three variables on the page, seeded online at distinct set times (the last is the oldest, then
  // the first, then the second), and the container initialised with them; empty when that failed.
  std::vector<kv::ComPtr<ICDDDefinition>> InitWithThreeSeeded() {
    std::vector<kv::ComPtr<ICDDDefinition>> vars = Variables(3);
    if (vars.size() != 3u) return {};
    Script().collect = [vars](ICDDDefinitionSet* set) {
      for (auto& d : vars) (void)set->Insert(d.Get());
    };
    for (int i : {2, 0, 1}) {
      loop.AdvanceTime(100);
      SeedOnline(vars[i].Get());
    }
    if (!Init(2)) return {};
    return vars;
  }
  static std::string Name(ICDDDefinition* d) {
    std::string n;
    (void)d->get_Name(&n);
    return n;
  }
  kv::ComPtr<contexttest::FakeCommunication> communication;
  kv::ComPtr<kv::stdpages::test::RecordingModel> recording;
};

TEST(RefreshCycle, FillsReadsOldestFirstAndGoesIdleBySignal) {
  RefreshRig rig;
  const auto vars = rig.InitWithThreeSeeded();
  ASSERT_EQ(vars.size(), 3u);
  GUIContainer& c = *rig.container;
  kv::ComPtr<IDDStatus> online = rig.context.Status(i_ddmaTOnline);
  c.RefreshTriggerTick();  // fills from the page
  int32_t count = 0;
  ASSERT_EQ(c.RefreshSet()->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  EXPECT_FALSE(c.RefreshIdle());
  c.AsynchronizerTick();  // not idle yet: nothing read
  EXPECT_TRUE(rig.Reads().empty());
  c.RefreshTriggerTick();  // countdown at 0: the type-4 signal marks the cycle idle
  EXPECT_TRUE(c.RefreshIdle());
  c.AsynchronizerTick();
  const std::vector<std::string> first = rig.Reads();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(c.RefreshIdle());
  EXPECT_EQ(c.RefreshCountdown(), 20);
  ASSERT_NE(c.RefreshDefinition(), nullptr);
  EXPECT_EQ(first[0], "AsyncReadVariable(" + RefreshRig::Name(vars[2].Get()) + ")");
  EXPECT_EQ(RefreshRig::Name(c.RefreshDefinition()), RefreshRig::Name(vars[2].Get()));
  // While a read is outstanding no other starts; the trigger counts down.
  c.AsynchronizerTick();
  EXPECT_TRUE(rig.Reads().empty());
  c.RefreshTriggerTick();
  EXPECT_EQ(c.RefreshCountdown(), 19);
  // Without an answer the countdown runs out and the trigger's own signal frees the cycle.
  for (int i = 0; i < 19; ++i) c.RefreshTriggerTick();
  EXPECT_EQ(c.RefreshCountdown(), 0);
  EXPECT_FALSE(c.RefreshIdle());
  c.RefreshTriggerTick();
  EXPECT_EQ(c.RefreshDefinition(), nullptr);
  EXPECT_TRUE(c.RefreshIdle());
  // The read's answer makes the variable available; the engine's signal ends the wait.
  ASSERT_EQ(online->SetVariableAvailable(vars[2].Get(), true), S_OK);
  ASSERT_EQ(kv::QueryAs<IDDGUI>(rig.control.Get())->CommunicationSignal(i_csFinished, nullptr), S_OK);
  EXPECT_TRUE(c.RefreshIdle());
  // The engine refuses a second read while the first transaction still waits: the variable whose
  // start failed leaves the set, so it cannot block the cycle.
  c.AsynchronizerTick();
  EXPECT_EQ(rig.Reads(), std::vector<std::string>{"AsyncReadVariable(" + RefreshRig::Name(vars[0].Get()) + ")"});
  ASSERT_EQ(c.RefreshSet()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(c.RefreshIdle());
  EXPECT_EQ(c.RefreshDefinition(), nullptr);
}

// The cycle's named states follow the moves of its one type: waiting until a finished signal finds
// no read outstanding, armed until the asynchronizer starts a read, reading until the read's answer
// (or the end of the countdown) and a finished signal end the wait.
TEST(RefreshCycle, StatesFollowEveryMove) {
  using State = RefreshCycle::State;
  RefreshRig rig;
  const auto vars = rig.InitWithThreeSeeded();
  ASSERT_EQ(vars.size(), 3u);
  GUIContainer& c = *rig.container;
  kv::ComPtr<IDDGUI> gui = kv::QueryAs<IDDGUI>(rig.control.Get());
  EXPECT_EQ(c.RefreshState(), State::Waiting);
  c.RefreshTriggerTick();  // fills the set; still no read may start
  EXPECT_EQ(c.RefreshState(), State::Waiting);
  c.AsynchronizerTick();
  EXPECT_EQ(c.RefreshState(), State::Waiting);
  EXPECT_TRUE(rig.Reads().empty());
  c.RefreshTriggerTick();  // countdown 0: the trigger's finished signal arms the cycle
  EXPECT_EQ(c.RefreshState(), State::Armed);
  c.AsynchronizerTick();
  EXPECT_EQ(c.RefreshState(), State::Reading);
  EXPECT_EQ(c.RefreshCountdown(), RefreshCycle::kReadTicks);
  ASSERT_EQ(rig.Reads().size(), 1u);
  // Neither a finished signal while the item is not yet available nor the trigger's ticks end it.
  ASSERT_EQ(gui->CommunicationSignal(i_csFinished, nullptr), S_OK);
  c.RefreshTriggerTick();
  c.RefreshTriggerTick();
  EXPECT_EQ(c.RefreshState(), State::Reading);
  EXPECT_EQ(c.RefreshCountdown(), RefreshCycle::kReadTicks - 2);
  // The answer makes the variable available: the engine's signal ends the wait at once.
  ASSERT_NE(c.RefreshDefinition(), nullptr);
  ASSERT_EQ(rig.context.Status(i_ddmaTOnline)->SetVariableAvailable(c.RefreshDefinition(), true), S_OK);
  ASSERT_EQ(gui->CommunicationSignal(i_csFinished, nullptr), S_OK);
  EXPECT_EQ(c.RefreshState(), State::Armed);
  EXPECT_EQ(c.RefreshDefinition(), nullptr);
  EXPECT_EQ(c.RefreshCountdown(), 0);
}

TEST(RefreshCycle, OfflineReadsNothingAndDoesNotRefill) {
  RefreshRig rig;
  const auto vars = rig.Variables(1);
  ASSERT_EQ(vars.size(), 1u);
  Script().collect = [&](ICDDDefinitionSet* set) { (void)set->Insert(vars[0].Get()); };
  rig.communication->online = false;
  ASSERT_TRUE(rig.Init(4));
  GUIContainer& c = *rig.container;
  bool online = true;
  (void)rig.context.Communication()->IsOnline(&online);
  if (online) GTEST_SKIP() << "the bridge reports online without its main communication";
  Script().log.clear();
  c.RefreshTriggerTick();
  EXPECT_TRUE(Script().Calls("1.CollectRefreshData").empty());
  int32_t count = -1;
  ASSERT_EQ(c.RefreshSet()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  c.RefreshTriggerTick();
  c.AsynchronizerTick();
  EXPECT_TRUE(rig.Reads().empty());
}

TEST(RefreshCycle, NoReadDuringNestedDispatch) {
  RefreshRig rig;
  const auto vars = rig.Variables(1);
  ASSERT_EQ(vars.size(), 1u);
  Script().collect = [&](ICDDDefinitionSet* set) { (void)set->Insert(vars[0].Get()); };
  rig.SeedOnline(vars[0].Get());
  ASSERT_TRUE(rig.Init(2));
  GUIContainer& c = *rig.container;
  c.RefreshTriggerTick();
  c.RefreshTriggerTick();
  ASSERT_TRUE(c.RefreshIdle());
  std::size_t readsInside = 99;
  rig.loop.Post([&] {
    c.AsynchronizerTick();  // dispatched by a wait: no read
    readsInside = rig.Reads().size();
  });
  rig.loop.ProcessPending();
  EXPECT_EQ(readsInside, 0u);
  EXPECT_TRUE(c.RefreshIdle());
  c.AsynchronizerTick();  // at depth 0 the read starts
  EXPECT_EQ(rig.Reads().size(), 1u);
}

}  // namespace
}  // namespace kv::fdtcontainer::test
