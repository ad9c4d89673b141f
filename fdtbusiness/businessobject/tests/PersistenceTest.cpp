// The business object's persistent data: the bag round trip through the main object's bytes,
// refused bags, OnParameterChanged on the first save only, export and import, and the single
// persisted value.

#include "fdtbusiness/businessobject/PersistData.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"
#include "platform/com/BagBytes.h"
#include "platform/com/ComCreate.h"

namespace botest {
namespace {

struct Persistence : BusinessRig {
  kv::frame::EventLog log{loop};
  ComPtr<kv::frame::FrameContainer> frame = kv::MakeCom<kv::frame::FrameContainer>(loop, log);

  // A new DTM whose model exists already (its first request made it), before InitNew or a restore.
  ComPtr<clsFDT12BusinessObject> WithModel() {
    auto bo = NewBusinessObject();
    EXPECT_TRUE(bo->ComponentModel());
    TestAccess(bo).SetSystemTag("TAG 1");
    TestAccess(bo).SetContainerMember(frame.Get());
    return bo;
  }
  ComPtr<clsFDT12BusinessObject> Configured() {
    auto bo = WithModel();
    EXPECT_EQ(bo->put_FDTDTMState(5), S_OK);
    TestAccess(bo).SetUserRoleMember(3);
    return bo;
  }

  // Both data sets of the model as SerializePersistentData writes them.
  static std::vector<uint8_t> DataSets(clsFDT12BusinessObject* bo) {
    ComPtr<IDDProcessingModel> model;
    EXPECT_EQ(bo->ComponentModel()->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
    Variant data;
    EXPECT_EQ(model->SerializePersistentData(&data), S_OK);
    const auto bytes = data.Array().Bytes();
    return {bytes.begin(), bytes.end()};
  }

  static std::vector<uint8_t> Bytes(clsFDT12BusinessObject* bo) {
    Variant data;
    EXPECT_EQ(bo->GetPersistentData(&data), S_OK);
    EXPECT_EQ(data.Type(), VT_ARRAY | VT_UI1);
    auto bytes = data.Array().Bytes();
    return {bytes.begin(), bytes.end()};
  }

  static ComPtr<IPropertyBag> BagOf(const std::vector<uint8_t>& bytes) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(kv::BagFromBytes(bytes, &bag), S_OK);
    return bag;
  }

  static std::vector<uint8_t> BytesOf(IPropertyBag* bag) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(kv::BagToBytes(bag, &bytes), S_OK);
    return bytes;
  }

  // The DTM's saved data with its data sets cut short: they read the online set and fail in the
  // offline one, after a load has begun to change the model.
  static Variant DamagedData(clsFDT12BusinessObject* source) {
    ComPtr<IPropertyBag> bag = BagOf(Bytes(source));
    Variant dataSets;
    EXPECT_EQ(bag->Read("DTMOfflineStatus", dataSets, nullptr), S_OK);
    auto cut = dataSets.Array().Bytes();
    EXPECT_GT(cut.size(), 16u);
    EXPECT_EQ(bag->Write("DTMOfflineStatus", Variant(SafeArray::FromBytes(cut.first(cut.size() - 16)))), S_OK);
    return Variant(SafeArray::FromBytes(BytesOf(bag.Get())));
  }
};

// Channels of the GSD set-up are not held before a load, so a fresh DTM writes no protection key;
// a load holds them and gives each its stored protection, and the next save writes it.
TEST_F(Persistence, ChannelProtectionIsKeptOncePerHeldChannel) {
  auto fresh = Configured();
  const std::vector<uint8_t> bytes = Bytes(fresh.Get());
  std::vector<std::string> names;
  ASSERT_EQ(kv::QueryAs<IPropertyBagContents>(BagOf(bytes).Get())->Names(&names), S_OK);
  for (const std::string& name : names) EXPECT_NE(name.rfind("ChannelProtection-", 0), 0u) << name;

  auto loaded = WithModel();
  ASSERT_EQ(loaded->SetPersistentData(Variant(SafeArray::FromBytes(bytes))), S_OK);
  const auto channels = loaded->HeldChannelProtections();
  ASSERT_EQ(channels.size(), 1u);  // the transmitter's one input channel
  const std::string key = "ChannelProtection-" + channels[0].id;

  ComPtr<IPropertyBag> bag = BagOf(bytes);
  ASSERT_EQ(bag->Write(key, Variant(!channels[0].isProtected)), S_OK);
  auto restored = WithModel();
  ASSERT_EQ(restored->SetPersistentData(Variant(SafeArray::FromBytes(BytesOf(bag.Get())))), S_OK);
  ASSERT_EQ(restored->HeldChannelProtections().size(), 1u);
  EXPECT_EQ(restored->HeldChannelProtections()[0].isProtected, !channels[0].isProtected);

  Variant saved;
  ASSERT_EQ(BagOf(Bytes(restored.Get()))->Read(key, saved, nullptr), S_OK);
  EXPECT_EQ(saved.Bool(), !channels[0].isProtected);
}

TEST_F(Persistence, TheBagHoldsItsKeysInOrderAndRestoresIntoANewObject) {
  auto bo = Configured();
  bo->SetDataSetState(3);
  bo->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{7}));
  TestAccess(bo).SetBusMasterConfigurationPart("0102");
  const std::vector<uint8_t> bytes = Bytes(bo.Get());

  std::vector<std::string> names;
  ASSERT_EQ(kv::QueryAs<IPropertyBagContents>(BagOf(bytes).Get())->Names(&names), S_OK);
  const std::vector<std::string> expected = {"DTMDataVersion",   "DTMDevice",       "PROP_DATASETSTATE",
                                             "DTMOfflineStatus", "BusMasterConfig", "SDKManagerPersistent"};
  EXPECT_EQ(names, expected);

  auto restored = kv::MakeCom<clsFDT12BusinessObject>();
  ASSERT_EQ(restored->SetPersistentData(Variant(SafeArray::FromBytes(bytes))), S_OK);
  EXPECT_EQ(restored->DeviceName(), kDevice);
  EXPECT_EQ(restored->FDTDTMState(), 3);
  EXPECT_EQ(restored->DataSetState(), 3);
  EXPECT_EQ(restored->StorageState(), 1);
  EXPECT_EQ(restored->BusMasterConfigurationPart(), "0102");
  ComPtr<IDDContext> context = restored->ComponentModel();
  EXPECT_EQ(LongOf(context.Get(), "__BRV__RECONNECTRETRYNO"), 7);
  // The restored object saves what the source saves now that its data set is persistent.
  ComPtr<IPropertyBag> first = BagOf(Bytes(bo.Get()));
  ComPtr<IPropertyBag> again = BagOf(Bytes(restored.Get()));
  for (const std::string& name : names) {
    if (name == "DTMOfflineStatus") continue;  // the model's own bytes; its values are checked above
    Variant a, b;
    ASSERT_EQ(first->Read(name, a, nullptr), S_OK);
    ASSERT_EQ(again->Read(name, b, nullptr), S_OK);
    EXPECT_TRUE(a == b) << name;
  }
}

TEST_F(Persistence, OnlyTheFirstSaveOfATransientDataSetTellsTheFrame) {
  auto bo = Configured();
  ASSERT_EQ(bo->StorageState(), 0);
  Bytes(bo.Get());
  EXPECT_EQ(log.Count("OnParameterChanged"), 1u);
  EXPECT_EQ(bo->StorageState(), 1);
  Bytes(bo.Get());
  EXPECT_EQ(log.Count("OnParameterChanged"), 1u);
  bo->SetStorageState(0);  // as a write of a device variable does
  Bytes(bo.Get());
  EXPECT_EQ(log.Count("OnParameterChanged"), 2u);
}

// Also refused before anything is loaded: a key or a type WriteProperties does not write, a data-set
// state outside its enumeration.
TEST_F(Persistence, WrongVersionsForeignTruncatedAndPathNamingBagsAreRefused) {
  auto source = Configured();
  const std::vector<uint8_t> good = Bytes(source.Get());
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
  };
  const auto edited = [&](const char* key, std::optional<Variant> value) {
    auto bag = kv::CreateMemoryPropertyBag();
    ComPtr<IPropertyBag> original = BagOf(good);
    std::vector<std::string> names;
    EXPECT_EQ(kv::QueryAs<IPropertyBagContents>(original.Get())->Names(&names), S_OK);
    for (const std::string& name : names) {
      Variant v;
      EXPECT_EQ(original->Read(name, v, nullptr), S_OK);
      if (name != key)
        EXPECT_EQ(bag->Write(name, v), S_OK);
      else if (value) {
        EXPECT_EQ(bag->Write(name, *value), S_OK);
      }
    }
    return BytesOf(bag.Get());
  };
  const Case cases[] = {
      {"version 0.2", [&] { return edited("DTMDataVersion", Variant(0.2)); }},
      {"no version", [&] { return edited("DTMDataVersion", std::nullopt); }},
      {"device naming a path", [&] { return edited("DTMDevice", Variant("..\\..\\x")); }},
      {"a key of another name",
       [&] {
         ComPtr<IPropertyBag> bag = BagOf(good);
         EXPECT_EQ(bag->Write("DTMOfflineStatuz", Variant(int32_t{1})), S_OK);
         return BytesOf(bag.Get());
       }},
      {"a value of another type", [&] { return edited("PROP_DATASETSTATE", Variant(int16_t{3})); }},
      {"a data-set state out of range", [&] { return edited("PROP_DATASETSTATE", Variant(int32_t{5})); }},
      {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 3); }},
      {"foreign",
       [&] {
         return std::vector<uint8_t>{'<', 'x', '/', '>'};
       }},
      {"empty", [&] { return std::vector<uint8_t>{}; }},
  };
  for (const Case& c : cases) {
    auto bo = NewBusinessObject("Other");
    const HRESULT hr = bo->SetPersistentData(Variant(SafeArray::FromBytes(c.make())));
    EXPECT_EQ(hr, E_FAIL) << c.what;
    auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->description, "Failed to load persistent dataset") << c.what;
    EXPECT_EQ(bo->DeviceName(), "Other") << c.what;
    EXPECT_EQ(bo->FDTDTMState(), 1) << c.what;  // still new
    EXPECT_FALSE(bo->HasContext()) << c.what;
  }
  EXPECT_EQ(NewBusinessObject()->SetPersistentData(Variant("text")), E_FAIL);
}

// A DTM takes its data set once, while it is new: in every later state a restore is refused with
// E_UNEXPECTED and changes nothing.
TEST_F(Persistence, ADtmThatHoldsItsDataRefusesAnother) {
  auto source = Configured();
  TestAccess(source).SetBusMasterConfigurationPart("0102");
  const Variant bytes(SafeArray::FromBytes(Bytes(source.Get())));
  for (const int32_t state : {3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    SCOPED_TRACE(state);
    auto bo = WithModel();
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    bo->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{2}));
    const std::string busMaster = bo->BusMasterConfigurationPart();
    const std::vector<uint8_t> before = DataSets(bo.Get());
    kv::ClearErrorInfo();
    EXPECT_EQ(bo->SetPersistentData(bytes), E_UNEXPECTED);
    const auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "The DTM holds its data set already.");
    EXPECT_EQ(bo->FDTDTMState(), state);
    EXPECT_EQ(bo->BusMasterConfigurationPart(), busMaster);
    EXPECT_EQ(DataSets(bo.Get()), before);
  }
  // A new DTM takes it, before its environment and after.
  for (const int32_t state : {1, 2}) {
    auto bo = NewBusinessObject();
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    EXPECT_EQ(bo->SetPersistentData(bytes), S_OK);
    EXPECT_EQ(bo->FDTDTMState(), 3);
    EXPECT_EQ(bo->BusMasterConfigurationPart(), "0102");
  }
}

// A restore that fails after it began to load (here the data sets, cut short, read the online set
// and fail in the offline one) puts back what it changed: a model it made goes again, a model that
// was there gets its data sets back; the device name, bus master part and FDT state stay. So does
// an import that fails the same way.
TEST_F(Persistence, ARestoreThatFailsPartWayPutsBackWhatItChanged) {
  auto source = Configured();
  source->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{7}));
  TestAccess(source).SetBusMasterConfigurationPart("0102");
  const Variant damaged = DamagedData(source.Get());
  ASSERT_FALSE(HasFailure());

  auto fresh = NewBusinessObject("Other");
  EXPECT_EQ(fresh->SetPersistentData(damaged), E_FAIL);
  EXPECT_FALSE(fresh->HasContext());
  EXPECT_EQ(fresh->DeviceName(), "Other");
  EXPECT_EQ(fresh->FDTDTMState(), 1);
  EXPECT_EQ(fresh->BusMasterConfigurationPart(), "");

  auto withModel = WithModel();
  withModel->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{3}));
  const std::string busMaster = withModel->BusMasterConfigurationPart();
  const auto before = kv::realdtm::testing::OfflineValues(withModel->ComponentModel().Get());
  EXPECT_EQ(withModel->SetPersistentData(damaged), E_FAIL);
  EXPECT_TRUE(withModel->HasContext());
  EXPECT_EQ(kv::realdtm::testing::OfflineValues(withModel->ComponentModel().Get()), before);
  EXPECT_EQ(LongOf(withModel->ComponentModel().Get(), "__BRV__RECONNECTRETRYNO"), 3);
  EXPECT_EQ(withModel->FDTDTMState(), 1);
  EXPECT_EQ(withModel->BusMasterConfigurationPart(), busMaster);
  EXPECT_TRUE(withModel->HeldChannelProtections().empty());

  // An import into a configured DTM that fails the same way gives back the data sets too.
  auto configured = Configured();
  configured->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{4}));
  const auto configuredBefore = kv::realdtm::testing::OfflineValues(configured->ComponentModel().Get());
  ComPtr<IVBIStream> wrapper;
  ASSERT_EQ(kv::CreateInstance(kv::fdttools::kVBIStreamProgId, &wrapper), S_OK);
  const ComPtr<IStream> stream = kv::CreateMemoryStream();
  ASSERT_EQ(wrapper->Write(stream.Get(), damaged), S_OK);
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  VARIANT_BOOL imported = VARIANT_TRUE;
  ASSERT_EQ(configured->Import(stream.Get(), &imported), S_OK);
  EXPECT_EQ(imported, VARIANT_FALSE);
  EXPECT_EQ(kv::realdtm::testing::OfflineValues(configured->ComponentModel().Get()), configuredBefore);
  EXPECT_EQ(LongOf(configured->ComponentModel().Get(), "__BRV__RECONNECTRETRYNO"), 4);
  EXPECT_EQ(configured->FDTDTMState(), 5);

  // Both still take the undamaged data.
  const Variant good(SafeArray::FromBytes(Bytes(source.Get())));
  for (clsFDT12BusinessObject* bo : {fresh.Get(), withModel.Get()}) {
    ASSERT_EQ(bo->SetPersistentData(good), S_OK);
    EXPECT_EQ(LongOf(bo->ComponentModel().Get(), "__BRV__RECONNECTRETRYNO"), 7);
    EXPECT_EQ(bo->DeviceName(), kDevice);
    EXPECT_EQ(bo->BusMasterConfigurationPart(), "0102");
  }
}

// A refused load changes nothing, also what it sets late. A DTM without its model makes it for the
// saved device, which reads that device's settings (here its verify mode); refused, the model goes
// and with it those settings, the device name, the bus master part and the FDT state. A load into
// a DTM that holds its channels leaves their protection as it was.
TEST_F(Persistence, ARefusedLoadChangesNothingAlsoWhatItSetsLate) {
  SetDeviceValue("VerifyMode", kv::RegValue::Dword(7));
  auto source = Configured();
  TestAccess(source).SetBusMasterConfigurationPart("0102");
  const Variant damaged = DamagedData(source.Get());
  ASSERT_FALSE(HasFailure());

  auto fresh = NewBusinessObject("Other");
  const clsFDT12BusinessObject::Switches switches = fresh->DtmSwitches();
  ASSERT_NE(switches.verifyMode, 7);
  EXPECT_EQ(fresh->SetPersistentData(damaged), E_FAIL);
  EXPECT_FALSE(fresh->HasContext());
  EXPECT_EQ(fresh->DtmSwitches().verifyMode, switches.verifyMode);
  EXPECT_EQ(fresh->DtmSwitches().auditTrailEnabled, switches.auditTrailEnabled);
  EXPECT_EQ(fresh->DeviceName(), "Other");
  EXPECT_EQ(fresh->BusMasterConfigurationPart(), "");
  EXPECT_EQ(fresh->FDTDTMState(), 1);
  EXPECT_TRUE(fresh->HeldChannelProtections().empty());

  // A DTM that holds its channels (a load held them) refuses an import of damaged data that would
  // change their protection: the protection stays.
  auto holding = WithModel();
  ASSERT_EQ(holding->SetPersistentData(Variant(SafeArray::FromBytes(Bytes(source.Get())))), S_OK);
  ASSERT_EQ(holding->put_FDTDTMState(5), S_OK);
  TestAccess(holding).SetUserRoleMember(3);
  const auto channels = holding->HeldChannelProtections();
  ASSERT_EQ(channels.size(), 1u);
  const auto cut = damaged.Array().Bytes();
  ComPtr<IPropertyBag> flipped = BagOf({cut.begin(), cut.end()});
  ASSERT_EQ(flipped->Write("ChannelProtection-" + channels[0].id, Variant(!channels[0].isProtected)), S_OK);
  ComPtr<IVBIStream> wrapper;
  ASSERT_EQ(kv::CreateInstance(kv::fdttools::kVBIStreamProgId, &wrapper), S_OK);
  const ComPtr<IStream> stream = kv::CreateMemoryStream();
  ASSERT_EQ(wrapper->Write(stream.Get(), Variant(SafeArray::FromBytes(BytesOf(flipped.Get())))), S_OK);
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  VARIANT_BOOL imported = VARIANT_TRUE;
  ASSERT_EQ(holding->Import(stream.Get(), &imported), S_OK);
  EXPECT_EQ(imported, VARIANT_FALSE);
  ASSERT_EQ(holding->HeldChannelProtections().size(), 1u);
  EXPECT_EQ(holding->HeldChannelProtections()[0].isProtected, channels[0].isProtected);

  // The undamaged data is taken, with the settings of the saved device.
  ASSERT_EQ(fresh->SetPersistentData(Variant(SafeArray::FromBytes(Bytes(source.Get())))), S_OK);
  EXPECT_EQ(fresh->DtmSwitches().verifyMode, 7);
  EXPECT_EQ(fresh->DeviceName(), kDevice);
  EXPECT_EQ(fresh->BusMasterConfigurationPart(), "0102");
}

TEST_F(Persistence, MissingOptionalKeysTakeTheirDefaults) {
  auto source = Configured();
  source->SetDataSetState(3);
  TestAccess(source).SetBusMasterConfigurationPart("0102");
  ComPtr<IPropertyBag> full = BagOf(Bytes(source.Get()));
  auto bag = kv::CreateMemoryPropertyBag();
  Variant version;
  ASSERT_EQ(full->Read("DTMDataVersion", version, nullptr), S_OK);
  EXPECT_EQ(bag->Write("DTMDataVersion", version), S_OK);
  auto bo = NewBusinessObject();
  ASSERT_EQ(bo->SetPersistentData(Variant(SafeArray::FromBytes(BytesOf(bag.Get())))), S_OK);
  EXPECT_EQ(bo->DeviceName(), kDevice);
  EXPECT_EQ(bo->DataSetState(), 1);
  EXPECT_EQ(bo->BusMasterConfigurationPart(), "");
  int32_t storage = 0;
  EXPECT_EQ(bo->get_StorageState(&storage), S_OK);
  EXPECT_EQ(storage, 1);
  EXPECT_EQ(bo->PrepareForcedDestruction(), S_OK);
  EXPECT_EQ(bo->FDTDTMState(), 3);
}

TEST_F(Persistence, ExportAndImportMoveTheDataSetOnlyWhenConfiguredAndNotObserving) {
  auto bo = Configured();
  bo->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{9}));
  ComPtr<IStream> stream = kv::CreateMemoryStream();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(bo->Export(stream.Get(), &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);

  auto target = Configured();
  ASSERT_EQ(target->ComponentModel() != nullptr, true);
  target->SetReservedVariable("__BRV__RECONNECTRETRYNO", Variant(int32_t{2}));
  struct Case {
    int32_t state;
    int32_t role;
    bool accepted;
  };
  for (const Case c : {Case{7, 3, false}, Case{5, 0, false}, Case{5, 1, true}}) {
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(target->put_FDTDTMState(c.state), S_OK);
    TestAccess(target).SetUserRoleMember(c.role);
    ASSERT_EQ(target->Import(stream.Get(), &ok), S_OK);
    EXPECT_EQ(ok != VARIANT_FALSE, c.accepted) << c.state << "/" << c.role;
    EXPECT_EQ(LongOf(target->ComponentModel().Get(), "__BRV__RECONNECTRETRYNO"), c.accepted ? 9 : 2);
  }
  ComPtr<IStream> unused = kv::CreateMemoryStream();
  TestAccess(bo).SetUserRoleMember(0);
  ASSERT_EQ(bo->Export(unused.Get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  uint64_t size = 1;
  ASSERT_EQ(unused->GetSize(&size), S_OK);
  EXPECT_EQ(size, 0u);
}

TEST_F(Persistence, ImportRefusesForeignStreamsAndOtherDevices) {
  auto bo = Configured();
  ComPtr<IStream> stream = kv::CreateMemoryStream();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(bo->Export(stream.Get(), &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);

  auto other = Configured();
  TestAccess(other).SetDeviceName("Another device");
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(other->Import(stream.Get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(other->DeviceName(), "Another device");

  ComPtr<IStream> foreign = kv::CreateMemoryStream(std::vector<uint8_t>{'n', 'o', ' ', 'b', 'a', 'g'});
  ASSERT_EQ(bo->Import(foreign.Get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST(PersistData, ValuesRoundTripAndReferencesStayOutOfBytes) {
  kv::fdtbusiness::clsFDT12PersistData data;
  data.SetName("Gain");
  data.Setdata(Variant(2.5));
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(data.WriteProperties(bag.Get()), S_OK);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(kv::BagToBytes(bag.Get(), &bytes), S_OK);
  ComPtr<IPropertyBag> back;
  ASSERT_EQ(kv::BagFromBytes(bytes, &back), S_OK);
  kv::fdtbusiness::clsFDT12PersistData read;
  ASSERT_EQ(read.ReadProperties(back.Get()), S_OK);
  EXPECT_EQ(read.Name(), "Gain");
  EXPECT_TRUE(read.data() == Variant(2.5));

  data.Setdata(Variant(static_cast<IUnknown*>(bag.Get())));
  auto withObject = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(data.WriteProperties(withObject.Get()), S_OK);
  EXPECT_EQ(kv::BagToBytes(withObject.Get(), &bytes), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(read.ReadProperties(withObject.Get()), S_OK);
  EXPECT_EQ(read.data().Unknown(), static_cast<IUnknown*>(bag.Get()));

  EXPECT_EQ(read.ReadProperties(kv::CreateMemoryPropertyBag().Get()), E_INVALIDARG);
  EXPECT_EQ(read.Name(), "Gain");
}

}  // namespace
}  // namespace botest
