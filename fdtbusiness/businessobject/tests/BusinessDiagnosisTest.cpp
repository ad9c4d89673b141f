// The offline compare of two real DTMs of one project through the frame's topology (which records
// each DTM obtained and handed back), and Verify by VerifyMode.

#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"
#include "fdtbusiness/businessobject/tests/ModelLookups.h"
#include "fdtbusiness/fdtxml/OfflineCompare.h"

namespace botest {
namespace {

using kv::fdtbusiness::IDiagnosisComponent;

constexpr char kOtherTag[] = "DTM_8";

// Sets a second business object beside the one of the base rig. The tests call Reach before
// AddOther, and the thin wrappers below reduce each member to the answer it gives the frame.
struct BusinessDiagnosis : FrameMembersRig {
  ComPtr<clsFDT12BusinessObject> other;

  // The second DTM of the project, configured, known to the topology by kOtherTag.
  void AddOther() {
    other = kv::MakeCom<clsFDT12BusinessObject>();
    VARIANT_BOOL b = VARIANT_FALSE;
    // The second DTM goes through environment, device type and user before it is added to the
    // topology, so InitCompare finds it configured. An ASSERT that fails here leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(other->Environment(kOtherTag, container.Get(), &b), S_OK);
    ASSERT_EQ(other->InitNew(kv::frame::DeviceTypeDocument(kDevice), &b), S_OK);
    ASSERT_EQ(other->Config(kv::frame::UserInformationDocument(kv::fdt::UserRole::PlanningEngineer, "P", "U"), &b),
              S_OK);
    container->AddDtm(kOtherTag, static_cast<IDtm*>(other.Get()));
  }
  void TearDown() override {
    // The topology gives up the DTM before the last reference of the fixture goes, and the base
    // rig is taken down after both. The container is tested because a test may have ended before
    // it was there.
    if (container) container->RemoveDtm(kOtherTag);
    other = nullptr;
    FrameMembersRig::TearDown();
  }

  IDDContext* OtherContext() {
    ComPtr<IDDContext> context;
    EXPECT_EQ(other->get_ContextObject(context.ReleaseAndGetAddressOf()), S_OK);
    return context.Get();  // the business object keeps it
  }

  // A refusal is not a failed call: the members must return S_OK in either case and say no through
  // the VARIANT_BOOL. The tests can therefore compare a plain bool.
  static bool Call(HRESULT hr, VARIANT_BOOL b) {
    EXPECT_EQ(hr, S_OK);
    return b != VARIANT_FALSE;
  }
  bool InitCompare(const std::string& tag = kOtherTag) {
    VARIANT_BOOL b = VARIANT_FALSE;
    const HRESULT hr = bo->InitCompare(tag, &b);
    return Call(hr, b);
  }
  bool Compare() {
    VARIANT_BOOL b = VARIANT_FALSE;
    const HRESULT hr = bo->Compare(&b);
    return Call(hr, b);
  }
  bool ReleaseCompare() {
    VARIANT_BOOL b = VARIANT_FALSE;
    const HRESULT hr = bo->ReleaseCompare(&b);
    return Call(hr, b);
  }
  bool Verify() {
    VARIANT_BOOL b = VARIANT_FALSE;
    const HRESULT hr = bo->Verify(&b);
    return Call(hr, b);
  }
  // Gathers the texts from the whole log, so messages of earlier calls are included. A test that
  // calls several times must count from the size it saw before.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const kv::frame::LogEntry& entry : log.Entries())
      if (entry.member == "OnErrorMessage" && entry.arguments.size() == 2) out.push_back(entry.arguments[1]);
    return out;
  }

  // Two checked variables that no relation of another one recalculates; the first `illegal` of
  // them get a value outside their enumeration.
  std::vector<std::string> TwoCheckedVariables(int illegal) {
    std::vector<std::string> names = CheckedEnumerations(Context());
    EXPECT_GE(names.size(), 2u);
    // The empty list makes the size check in the calling test fail, and it keeps end() - 2 below
    // from going past the beginning.
    if (names.size() < 2) return {};
    // Keeps the last two names in menu order. With `illegal` at 1, the first of the two gets the
    // bad value and the other stays legal.
    names.erase(names.begin(), names.end() - 2);
    for (int i = 0; i < illegal; ++i) StoreValue(Context(), names[i], Variant(int32_t{12345}));
    return names;
  }

  // The variables of the upload menu that every VerifyMode checks: enumerated, available, writable
  // and readable, not read-only, neither Local nor Dynamic.
  std::vector<std::string> CheckedEnumerations(IDDContext* context) {
    ComPtr<IDDProcessingModel> model = ModelOf(context);
    ComPtr<ICDDMenuItemList> items;
    EXPECT_EQ(MenuOf(context, "download_variables")->get_MenuItems(items.ReleaseAndGetAddressOf()), S_OK);
    int32_t count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDMenuItem> item;
      ComPtr<ICDDDefinition> itemDefinition;
      ComPtr<ICDDVariable> variable;
      ComPtr<ICDDType> type;
      ComPtr<ICDDVariableClass> variableClass;
      i_enumDDObjectKind kind{};
      i_enumDDVariableType typeKind{};
      // Each flag starts with the value that rejects the item, so a call that succeeds without
      // setting its flag cannot let a variable through.
      bool readOnly = true, write = false, read = false, local = true, dynamic = true, available = false;
      std::string name;
      // The order of this chain matters: each step uses the object the step before it obtained,
      // and the first failure or null stops the evaluation before that object is used.
      if (FAILED(items->get_Item(i, item.ReleaseAndGetAddressOf())) ||
          FAILED(item->get_Definition(itemDefinition.ReleaseAndGetAddressOf())) || !itemDefinition ||
          FAILED(itemDefinition->get_Kind(&kind)) || kind != i_ddoKVariableDef ||
          FAILED(item->get_Qualification(i_ddmiqTReadOnly, &readOnly)) || readOnly ||
          FAILED(model->get_Variable(i_ddmaTOffline, itemDefinition.Get(), variable.ReleaseAndGetAddressOf())) ||
          !variable || FAILED(variable->get_TypeInfo(type.ReleaseAndGetAddressOf())) || !type ||
          FAILED(type->get_Kind(&typeKind)) || typeKind != i_ddvTEnumerator ||
          FAILED(variable->get_Handling(i_ddvhTWrite, &write)) || !write ||
          FAILED(variable->get_Handling(i_ddvhTRead, &read)) || !read ||
          FAILED(variable->get_Class(variableClass.ReleaseAndGetAddressOf())) || !variableClass ||
          FAILED(variableClass->get_ClassInfo(i_ddvCLocal, &local)) || local ||
          FAILED(variableClass->get_ClassInfo(i_ddvCDynamic, &dynamic)) || dynamic ||
          FAILED(variable->get_AvailablePlain(&available)) || !available || FAILED(itemDefinition->get_Name(&name)))
        continue;
      names.push_back(name);
    }
    return names;
  }
};

// Follows one comparison through its whole life: equal data, one changed value, a refused second
// start, release, and a new start.
TEST_F(BusinessDiagnosis, CompareTwoRealDataSets) {
  SetDeviceValue("CompareShowWrongVariables", kv::RegValue::Dword(1));
  Reach(kv::fdtbusiness::fdtConfigured);
  AddOther();
  ASSERT_TRUE(InitCompare());
  // The other DTM is fetched from the topology once, by InitCompare. Compare then works on what
  // was obtained there.
  EXPECT_EQ(log.Count("GetDtmForSystemTag"), 1u);
  EXPECT_TRUE(Compare());
  EXPECT_TRUE(Errors().empty());

  // The container's compare page reads both sides.
  ComPtr<IDiagnosisComponent> component = kv::QueryAs<IDiagnosisComponent>(bo->DiagnosisComponent());
  ASSERT_TRUE(component);
  ComPtr<IDDContext> first, second, none;
  ComPtr<ICDDMenu> menu;
  ASSERT_EQ(component->get_ComponentModel(0, first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(component->get_ComponentModel(1, second.ReleaseAndGetAddressOf()), S_OK);
  // An index beyond the two sides is answered with S_OK and null, not with an error.
  ASSERT_EQ(component->get_ComponentModel(2, none.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(first && second && !none);
  ASSERT_EQ(component->get_UploadMenu(1, menu.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(menu);

  // A value that differs: reported once, with the variable's name.
  const std::vector<std::string> names = CheckedEnumerations(Context());
  ASSERT_FALSE(names.empty());
  // Both sides are written, since storing a value on one side alone might happen to match the
  // other.
  StoreValue(OtherContext(), names[0], Variant(int32_t{0}));
  StoreValue(Context(), names[0], Variant(int32_t{1}));
  EXPECT_FALSE(Compare());
  EXPECT_EQ(Errors(), (std::vector<std::string>{"COMPARE FAILED (VALUE): VARIABLE " + names[0]}));

  // A second InitCompare is refused and obtains no DTM.
  EXPECT_FALSE(InitCompare());
  EXPECT_EQ(log.Count("GetDtmForSystemTag"), 1u);

  // Releasing hands the DTM back under its tag and drops the component. Compare and a second
  // release are refused from then on, while a new InitCompare is accepted.
  EXPECT_TRUE(ReleaseCompare());
  EXPECT_TRUE(log.Find("ReleaseDtmForSystemTag", 0, {kOtherTag}));
  EXPECT_EQ(bo->DiagnosisComponent(), nullptr);
  EXPECT_FALSE(Compare());
  EXPECT_FALSE(ReleaseCompare());
  EXPECT_TRUE(InitCompare());
}

// The same difference as in the test before, but CompareShowWrongVariables is not set: the result
// is still false, and no message reaches the frame.
TEST_F(BusinessDiagnosis, DifferencesWithoutMessagesWhenNotAsked) {
  Reach(kv::fdtbusiness::fdtConfigured);
  AddOther();
  const std::vector<std::string> names = CheckedEnumerations(Context());
  ASSERT_FALSE(names.empty());
  StoreValue(OtherContext(), names[0], Variant(int32_t{0}));
  StoreValue(Context(), names[0], Variant(int32_t{1}));
  ASSERT_TRUE(InitCompare());
  EXPECT_FALSE(Compare());
  EXPECT_TRUE(Errors().empty());
}

// Drives the diagnosis component directly, because the business object's InitCompare takes just a
// tag and leaves no choice of menus.
TEST_F(BusinessDiagnosis, MenusWithoutCommonItemsDoNotDiffer) {
  Reach(kv::fdtbusiness::fdtConfigured);
  AddOther();
  ComPtr<IDDContext> otherContext;
  ASSERT_EQ(other->get_ContextObject(otherContext.ReleaseAndGetAddressOf()), S_OK);
  const std::vector<std::string> names = CheckedEnumerations(Context());
  ASSERT_FALSE(names.empty());
  StoreValue(OtherContext(), names[0], Variant(int32_t{0}));
  StoreValue(Context(), names[0], Variant(int32_t{1}));
  ComPtr<IDiagnosisComponent> diagnosis;
  ASSERT_EQ(
      kv::fdtbusiness::CreateDiagnosis(nullptr, IDiagnosisComponent::kIid, diagnosis.ReleaseAndGetVoidAddressOf()),
      S_OK);
  // The compare menu against a menu without those variables: the missing items are skipped.
  ASSERT_EQ(
      diagnosis->InitCompare(kOtherTag, Context(), otherContext.Get(), MenuOf(Context(), "download_variables").Get(),
                             MenuOf(otherContext.Get(), "DTM_OFFLINE_MENU").Get()),
      S_OK);
  bool equal = false;
  ASSERT_EQ(diagnosis->Compare(&equal), S_OK);
  // The stored values do differ, so equality can only come from skipping items that the second
  // menu lacks.
  EXPECT_TRUE(equal);
  ASSERT_EQ(diagnosis->ReleaseCompare(), S_OK);
  ComPtr<ICDDMenu> menu;
  ASSERT_EQ(diagnosis->get_UploadMenu(0, menu.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(menu);
  ASSERT_EQ(diagnosis->Compare(&equal), S_OK);
  // The variable still holds true from the call above, so this shows that Compare writes false
  // after the release and does not merely leave its output alone.
  EXPECT_FALSE(equal);
}

TEST_F(BusinessDiagnosis, TheDtmIsHandedBackWhenInitCompareFails) {
  Reach(kv::fdtbusiness::fdtConfigured);
  // A DTM of the project that offers no context.
  auto stranger = kv::MakeCom<contexttest::RecordingGUISink>();
  // The topology can give out this object, but it is no business object. InitCompare therefore
  // fails after the DTM was obtained, which is the point at which it has to be handed back.
  container->AddDtm("STRANGER", static_cast<IDDGUI*>(stranger.Get()));
  EXPECT_FALSE(InitCompare("STRANGER"));
  EXPECT_TRUE(log.Find("GetDtmForSystemTag", 0, {"STRANGER"}));
  EXPECT_TRUE(log.Find("ReleaseDtmForSystemTag", 0, {"STRANGER"}));
  EXPECT_EQ(bo->DiagnosisComponent(), nullptr);
  // TearDown removes only kOtherTag, so this entry is taken out here while the local object still
  // lives.
  container->RemoveDtm("STRANGER");
  // A tag the project does not know obtains nothing to hand back.
  EXPECT_FALSE(InitCompare("NOBODY"));
  EXPECT_FALSE(log.Find("ReleaseDtmForSystemTag", 0, {"NOBODY"}));
}

// The state is checked before the topology is asked: the count of 0 shows that no DTM was obtained
// which would have to be released.
TEST_F(BusinessDiagnosis, RefusedStatesAndRoles) {
  Reach(kv::fdtbusiness::fdtRunning);
  AddOther();
  EXPECT_FALSE(InitCompare());
  EXPECT_FALSE(Verify());
  EXPECT_EQ(log.Count("GetDtmForSystemTag"), 0u);
}

// The state is the one in which InitCompare succeeds elsewhere, so the refusal comes from the role
// passed to Reach.
TEST_F(BusinessDiagnosis, ObserverIsRefused) {
  Reach(kv::fdtbusiness::fdtConfigured, 0);
  AddOther();
  EXPECT_FALSE(InitCompare());
  EXPECT_EQ(log.Count("GetDtmForSystemTag"), 0u);
}

// Modes 0 and 1 both fail on an illegal value, and ShowInvalidVariables decides whether messages
// follow: two bad variables give two messages in mode 1 when it is on, none in mode 0 when it is
// off. Mode 2 succeeds without a message despite two bad variables and the setting being on.
TEST_F(BusinessDiagnosis, VerifyByMode) {
  struct Case {
    int32_t mode;
    int illegal;  // variables given an illegal value
    bool show;
    bool expected;
    std::size_t messages;
  } cases[] = {
      {0, 0, false, true, 0},  {1, 0, false, true, 0}, {1, 1, false, false, 0},
      {0, 2, false, false, 0}, {1, 2, true, false, 2}, {2, 2, true, true, 0},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that no state or stored value carries over from the mode
    // before.
    bo = kv::MakeCom<clsFDT12BusinessObject>();
    SetDeviceValue("VerifyMode", kv::RegValue::Dword(static_cast<uint32_t>(c.mode)));
    SetDeviceValue("ShowInvalidVariables", kv::RegValue::Dword(c.show ? 1 : 0));
    Reach(kv::fdtbusiness::fdtConfigured);
    const std::vector<std::string> names = TwoCheckedVariables(c.illegal);
    ASSERT_EQ(names.size(), 2u);
    // The log runs on across the cases, so the messages of this one start at this index.
    const std::size_t before = Errors().size();
    EXPECT_EQ(Verify(), c.expected) << "mode " << c.mode << " illegal " << c.illegal;
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size() - before, c.messages) << "mode " << c.mode;
    // Messages are expected in the order of the names, which is the order of the menu.
    for (std::size_t i = 0; i < c.messages; ++i) EXPECT_EQ(errors[before + i], "VERIFY FAILED: VARIABLE " + names[i]);
  }
}

TEST_F(BusinessDiagnosis, AVerifyWithoutFrameEventsIsSilentForThatCallOnly) {
  SetDeviceValue("VerifyMode", kv::RegValue::Dword(1));
  SetDeviceValue("ShowInvalidVariables", kv::RegValue::Dword(1));
  Reach(kv::fdtbusiness::fdtConfigured);
  ASSERT_EQ(TwoCheckedVariables(2).size(), 2u);
  // Without a container there is nobody to take the messages, yet the result must still be false.
  // Once it is set again, the next call reports both variables, so the silence does not last
  // beyond the one call.
  TestAccess(bo).SetContainerMember(nullptr);
  EXPECT_FALSE(Verify());
  EXPECT_TRUE(Errors().empty());
  TestAccess(bo).SetContainerMember(container.Get());
  EXPECT_FALSE(Verify());
  EXPECT_EQ(Errors().size(), 2u);
}

}  // namespace
}  // namespace botest
