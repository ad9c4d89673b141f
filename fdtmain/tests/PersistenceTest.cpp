// Persistence of the main object: property bag, stream and storage, the restore of the business
// object's private data and its failure.
#include "fdtmain/DtmDataText.h"
#include "fdtmain/tests/MainObjectRig.h"
#include "platform/com/Persist.h"
#include "platform/text/Utf16.h"

namespace {

using namespace kv::fdtmain;
using namespace kv::fdtmain::testing;
using kv::ComPtr;
using kv::QueryAs;

struct Persistence : MainObjectRig {
  // Family "QPB" with ProgID "P" for sub device type "S", the business object holding `data`.
  FakeBusinessClass& SmallFamily(std::vector<uint8_t> data) {
    AddFamily("QPB", "QPB", "P", {"S"});
    FakeBusinessClass& bo = AddClass("P");
    bo->privateData = std::move(data);
    return bo;
  }
  void Start(const std::string& sub) {
    CallEnvironment("T");
    Object(dtm)->put_MajorVersion(1);
    Object(dtm)->put_MinorVersion(2);
    ASSERT_EQ(CallInitNew(sub), S_OK);
  }
  std::vector<uint8_t> SavedStream(const ComPtr<IDtm>& from) {
    const auto stream = kv::CreateMemoryStream();
    EXPECT_EQ(Object(from)->Save(stream.Get(), true), S_OK);
    return kv::StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{});
  }
  std::string Text(HRESULT (CFDT12BO::*get)(std::string*), const ComPtr<IDtm>& from) {
    std::string t = "unset";
    EXPECT_EQ((Object(from)->*get)(&t), S_OK);
    return t;
  }
};

TEST_F(Persistence, StreamBytesAndTheirRoundTrip) {
  FakeBusinessClass& bo = SmallFamily({0x61, 0x62});
  Start("S");
  const std::vector<uint8_t> expected = {
      0x00, 0x03, 0x00, 0x00,                                      // format version 0x0300
      0x03, 0x00, 0x01, 0x00, 0x00, 0x00,                          // MajorVersion, VT_I4
      0x03, 0x00, 0x02, 0x00, 0x00, 0x00,                          // MinorVersion
      0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'P',  0x00, 0x00, 0x00,  // FDTClassName, VT_BSTR
      0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'S',  0x00, 0x00, 0x00,  // SubDeviceType
      0x08, 0x00, 0x0A, 0x00, 0x00, 0x00,                          // InternalDtmData: 4 units and the zero
      0x04, 0x41, 0xC3, 0xC4, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00,
  };
  ASSERT_EQ(SavedStream(dtm), expected);
  EXPECT_EQ(Object(dtm)->IsDirty(), S_OK);  // a save does not clear it

  ComPtr<IDtm> loaded = NewMainObject();
  ASSERT_EQ(Object(loaded)->Load(kv::CreateMemoryStream(expected).Get()), S_OK);
  EXPECT_EQ(bo->created, 2);
  EXPECT_EQ(bo->restored, (std::vector<uint8_t>{0x61, 0x62}));
  EXPECT_EQ(Object(loaded)->IsDirty(), S_FALSE);
  EXPECT_EQ(SavedStream(loaded), expected);
}

TEST_F(Persistence, PropertyBagRoundTrip) {
  FakeBusinessClass& bo = SmallFamily({1, 2, 3});
  Start("S");
  const auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(Object(dtm)->Save(bag.Get(), true, true), S_OK);
  std::vector<std::string> names;
  QueryAs<IPropertyBagContents>(bag.Get())->Names(&names);
  EXPECT_EQ(names, (std::vector<std::string>{"MajorVersion", "MinorVersion", "FDTClassName", "SubDeviceType",
                                             "InternalDtmData"}));
  Variant data;
  ASSERT_EQ(bag->Read("InternalDtmData", data, nullptr), S_OK);
  const std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(data, Variant(kv::Utf8FromUtf16(EncodeDtmData(bytes), kv::Surrogates::Keep)));

  ComPtr<IDtm> loaded = NewMainObject();
  ASSERT_EQ(Object(loaded)->Load(bag.Get(), nullptr), S_OK);
  EXPECT_EQ(bo->restored, (std::vector<uint8_t>{1, 2, 3, 0}));  // odd lengths come back with a padding byte
  EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, loaded), "S");
  int32_t minor = 0;
  Object(loaded)->get_MinorVersion(&minor);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(Object(loaded)->IsDirty(), S_FALSE);
  EXPECT_TRUE(container->events.empty());
}

TEST_F(Persistence, StorageKeepsTheStreamInContents) {
  FakeBusinessClass& bo = SmallFamily({9});
  Start("S");
  const auto storage = kv::CreateMemoryStorage();
  ASSERT_EQ(Object(dtm)->Save(storage.Get(), true), S_OK);
  ComPtr<IStream> contents;
  ASSERT_EQ(storage->OpenStream("Contents", contents.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(kv::StreamBytes(contents.Get()), SavedStream(dtm));

  ComPtr<IDtm> loaded = NewMainObject();
  ASSERT_EQ(Object(loaded)->Load(storage.Get()), S_OK);
  EXPECT_EQ(bo->restored, (std::vector<uint8_t>{9, 0}));
  EXPECT_EQ(Object(NewMainObject())->Load(kv::CreateMemoryStorage().Get()), STG_E_FILENOTFOUND);
}

TEST_F(Persistence, BinaryPrivateDataSurvivesEveryForm) {
  // Units of every kind, unpaired surrogates among them, travel through UTF-8 texts unchanged.
  std::vector<uint8_t> data(600);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 131 + 7) ^ (i >> 3));
  FakeBusinessClass& bo = SmallFamily(data);
  Start("S");
  const auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(Object(dtm)->Save(bag.Get(), true, true), S_OK);
  ComPtr<IDtm> fromBag = NewMainObject();
  ASSERT_EQ(Object(fromBag)->Load(bag.Get(), nullptr), S_OK);
  EXPECT_EQ(bo->restored, data);
  bo->restored.clear();
  ComPtr<IDtm> fromStream = NewMainObject();
  ASSERT_EQ(Object(fromStream)->Load(kv::CreateMemoryStream(SavedStream(dtm)).Get()), S_OK);
  EXPECT_EQ(bo->restored, data);
}

TEST_F(Persistence, InternalDtmDataWithoutData) {
  EXPECT_EQ(Text(&CFDT12BO::get_InternalDtmData, dtm), "\xE4\x84\x84");  // U+4104, the header alone
  FakeBusinessClass& bo = SmallFamily({});
  bo->privateData.reset();
  Start("S");
  EXPECT_EQ(Text(&CFDT12BO::get_InternalDtmData, dtm), "");  // no byte array: nothing stored
  EXPECT_EQ(Object(dtm)->get_InternalDtmData(nullptr), E_POINTER);
}

TEST_F(Persistence, FailedRestores) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(FakeBusinessBehaviour&)> setUp;
  } cases[] = {
      {"an empty text", "", nullptr},
      {"a header of mode 2", kv::Utf8FromUtf16(std::u16string{ByteForm(2)}), nullptr},
      {"the business object refuses the data", "\xE4\x84\x84",
       [](FakeBusinessBehaviour& b) { b.restoreResult = S_FALSE; }},
      {"the business object throws", "\xE4\x84\x84",
       [](FakeBusinessBehaviour& b) { b.throwing = {"SetPersistentData"}; }},
      {"no IInternalFDT12Util", "\xE4\x84\x84",
       [](FakeBusinessBehaviour& b) { b.refused = {IInternalFDT12Util::kIid}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
    classes.clear();
    container->events.clear();
    FakeBusinessClass& bo = OneFamily();
    if (c.setUp) c.setUp(bo.Behaviour());
    dtm = NewMainObject();
    CallEnvironment("T9");
    Object(dtm)->put_SubDeviceType(kDevice);
    EXPECT_EQ(Object(dtm)->put_InternalDtmData(c.text), S_OK);
    EXPECT_EQ(container->events,
              std::vector<std::string>{"OnErrorMessage(T9,Fatal Error initializing a dtm from persistant data.)"});
    EXPECT_EQ(bo->alive, 0);
    EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), "");
    EXPECT_EQ(Text(&CFDT12BO::get_FDTClassName, dtm), "");
    // Without business object InitNew and Config now answer S_OK.
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(CallInitNew("Unknown", &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(dtm->Config("", &b), S_OK);
  }
  // Without a family there is no business object to restore into; no container: no message.
  registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
  container->events.clear();
  dtm = NewMainObject();
  EXPECT_EQ(Object(dtm)->put_InternalDtmData("\xE4\x84\x84"), S_OK);
  EXPECT_TRUE(container->events.empty());
}

TEST_F(Persistence, ALoadWhoseRestoreFailsStillSucceeds) {
  FakeBusinessClass& bo = OneFamily();
  bo->restoreResult = E_FAIL;
  const auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("SubDeviceType", Variant(std::string(kDevice)));
  bag->Write("InternalDtmData", Variant(std::string("\xE4\x84\x84")));
  EXPECT_EQ(Object(dtm)->Load(bag.Get(), nullptr), S_OK);
  EXPECT_EQ(bo->Count("SetPersistentData"), 1u);
  EXPECT_EQ(bo->alive, 0);
  EXPECT_EQ(Object(dtm)->IsDirty(), S_FALSE);
}

TEST_F(Persistence, ABagWithoutPrivateDataLeavesTheCreationForLater) {
  FakeBusinessClass& bo = OneFamily();
  const auto bag = kv::CreateMemoryPropertyBag();
  bag->Write("SubDeviceType", Variant(std::string(kDevice)));
  bag->Write("MajorVersion", Variant(std::string("12")));  // converted by the put
  ASSERT_EQ(Object(dtm)->Load(bag.Get(), nullptr), S_OK);
  EXPECT_EQ(bo->created, 0);
  int32_t major = 0;
  Object(dtm)->get_MajorVersion(&major);
  EXPECT_EQ(major, 12);
  EXPECT_TRUE(As<IDtmParameter>());
  EXPECT_EQ(bo->created, 1);
  EXPECT_EQ(bo->Count("SetPersistentData"), 0u);
  EXPECT_TRUE(container->events.empty());
}

// A stream of the five tagged values, changed by `edit` before it is read.
std::vector<uint8_t> StreamWith(const std::function<void(std::vector<uint8_t>&)>& edit) {
  std::vector<uint8_t> b = {0x00, 0x03, 0x00, 0x00,                            // version
                            0x03, 0x00, 0x07, 0x00, 0x00, 0x00,                // MajorVersion 7
                            0x03, 0x00, 0x08, 0x00, 0x00, 0x00,                // MinorVersion 8
                            0x08, 0x00, 0x00, 0x00, 0x00, 0x00,                // FDTClassName (null)
                            0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'X', 0, 0, 0,  // SubDeviceType "X"
                            0x08, 0x00, 0x00, 0x00, 0x00, 0x00};               // InternalDtmData (null)
  if (edit) edit(b);
  return b;
}

TEST_F(Persistence, StreamsThatAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    int32_t major;  // what MajorVersion holds afterwards
  } cases[] = {
      {"version 0x0301", [](auto& b) { b[0] = 0x01; }, 0},
      {"a version cut short", [](auto& b) { b.resize(3); }, 0},
      {"a foreign tag", [](auto& b) { b[4] = 0x05; }, 0},
      {"a tag cut short", [](auto& b) { b.resize(11); }, 7},
      {"a number cut short", [](auto& b) { b.resize(14); }, 7},
      {"an odd text count", [](auto& b) { b[24] = 0x03; }, 7},
      {"a text count beyond the stream", [](auto& b) { b[27] = 0x10; }, 7},
      {"a text cut short", [](auto& b) { b.resize(30); }, 7},
      {"a text where a number belongs", [](auto& b) { b[10] = 0x08; }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dtm = NewMainObject();
    EXPECT_EQ(Object(dtm)->Load(kv::CreateMemoryStream(StreamWith(c.edit)).Get()), E_FAIL);
    int32_t major = -1;
    Object(dtm)->get_MajorVersion(&major);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(Object(dtm)->IsDirty(), S_OK);
  }
  // Lower versions, and a number where a text belongs, are read (the number as its text).
  FakeBusinessClass& bo = AddClass("0");
  dtm = NewMainObject();
  ASSERT_EQ(Object(dtm)->Load(kv::CreateMemoryStream(StreamWith([](auto& b) {
                                b[1] = 0x02;
                                b[16] = 0x03;  // FDTClassName as the number 0
                                b.resize(b.size() - 4);
                                b.insert(b.end(), {0x04, 0x00, 0x00, 0x00, 0x04, 0x41, 0x00, 0x00});  // U+4104
                              })).Get()),
            S_OK);
  EXPECT_EQ(Text(&CFDT12BO::get_FDTClassName, dtm), "0");
  EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), "X");
  EXPECT_EQ(bo->restored, std::vector<uint8_t>{});
  EXPECT_EQ(bo->alive, 1);
}

TEST_F(Persistence, ClassIdAndTheRest) {
  CLSID clsid{};
  EXPECT_EQ(Object(dtm)->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kClassId);
  EXPECT_EQ(Object(dtm)->IsDirty(), S_OK);
  uint64_t size = 0;
  EXPECT_EQ(Object(dtm)->GetSizeMax(&size), E_NOTIMPL);
  EXPECT_EQ(Object(dtm)->SaveCompleted(nullptr), S_OK);
  EXPECT_EQ(Object(dtm)->HandsOffStorage(), S_OK);
}

}  // namespace
