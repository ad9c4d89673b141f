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
    EXPECT_EQ(Object(dtm)->put_MajorVersion(1), S_OK);
    EXPECT_EQ(Object(dtm)->put_MinorVersion(2), S_OK);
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
  EXPECT_EQ(QueryAs<IPropertyBagContents>(bag.Get())->Names(&names), S_OK);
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
  EXPECT_EQ(Object(loaded)->get_MinorVersion(&minor), S_OK);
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

TEST_F(Persistence, APairOfUnitsTravelsAsOneCodePoint) {
  const std::vector<uint8_t> data = {0x00, 0x6C, 0x00, 0x37};
  ASSERT_EQ(EncodeDtmData(data), (std::u16string{0x4104, 0xD801, 0xDC01, 0x0001, 0xFFFF}));
  EXPECT_EQ(PrivateDataOf("\xE4\x84\x84\xF0\x90\x90\x81\x01\xEF\xBF\xBF"), data);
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
  const std::u16string two = EncodeDtmData(std::vector<uint8_t>{0x61, 0x62});
  struct Case {
    const char* what;
    std::string text;
    std::function<void(FakeBusinessBehaviour&)> setUp;
  } cases[] = {
      {"an empty text", "", nullptr},
      {"a header of mode 2", kv::Utf8FromUtf16(std::u16string{ByteForm(2)}), nullptr},
      {"a text cut before its terminator", kv::Utf8FromUtf16(two.substr(0, 3), kv::Surrogates::Keep), nullptr},
      {"a damaged UTF-8 sequence", kv::Utf8FromUtf16(two, kv::Surrogates::Keep).substr(0, 4), nullptr},
      // The data 00 6C 00 37 packs to the units D801 DC01, a pair: written, one four-byte sequence.
      {"a surrogate pair in two three-byte forms", "\xE4\x84\x84\xED\xA0\x81\xED\xB0\x81\x01\xEF\xBF\xBF", nullptr},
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
    EXPECT_EQ(Object(dtm)->put_SubDeviceType(kDevice), S_OK);
    kv::ClearErrorInfo();
    EXPECT_EQ(Object(dtm)->put_InternalDtmData(c.text), E_FAIL);
    const auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, kRestoreFailedMessage);
    EXPECT_EQ(container->events,
              std::vector<std::string>{"OnErrorMessage(T9,Fatal Error initializing a dtm from persistant data.)"});
    // The object is as it was: no business object, its sub device type kept, and InitNew of that
    // type gives it a new one as if nothing had happened.
    EXPECT_EQ(bo->alive, 0);
    EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), kDevice);
    EXPECT_EQ(Text(&CFDT12BO::get_FDTClassName, dtm), "");
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(CallInitNew("Unknown", &b), E_UNEXPECTED);
    EXPECT_EQ(CallInitNew(kDevice, &b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(bo->alive, 1);
  }
}

// A put of InternalDtmData into a DTM that holds its business object's data already (InitNew, or a
// restore) changes nothing: valid data is refused with E_UNEXPECTED and no message, damaged data
// with E_FAIL and the message; the business object stays and answers as before.
TEST_F(Persistence, APutIntoADtmThatHoldsItsDataChangesNothing) {
  const std::string data = kv::Utf8FromUtf16(EncodeDtmData(std::vector<uint8_t>{1, 2}), kv::Surrogates::Keep);
  struct Case {
    const char* what;
    bool loaded;  // started by a restore, else by InitNew
    std::string text;
    HRESULT expected;
  } cases[] = {
      {"valid data after InitNew", false, data, E_UNEXPECTED},
      {"valid data after a restore", true, data, E_UNEXPECTED},
      {"an empty text after InitNew", false, "", E_FAIL},
      {"a damaged text after a restore", true, data.substr(0, 4), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    classes.clear();
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDtmsKey);
    FakeBusinessClass& bo = OneFamily();
    dtm = NewMainObject();
    CallEnvironment("T5");
    if (c.loaded) {
      EXPECT_EQ(Object(dtm)->put_SubDeviceType(kDevice), S_OK);
      ASSERT_EQ(Object(dtm)->put_InternalDtmData(data), S_OK);
    } else {
      ASSERT_EQ(CallInitNew(), S_OK);
    }
    EXPECT_EQ(Object(dtm)->put_MajorVersion(6), S_OK);
    container->events.clear();
    bo->restored.clear();
    kv::ClearErrorInfo();
    EXPECT_EQ(Object(dtm)->put_InternalDtmData(c.text), c.expected);
    const auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, c.expected == E_UNEXPECTED ? kAlreadyInitialisedMessage : kRestoreFailedMessage);
    EXPECT_EQ(error->iid, IFDT12BO::kIid);
    EXPECT_EQ(container->events,
              c.expected == E_UNEXPECTED
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{"OnErrorMessage(T5," + std::string(kRestoreFailedMessage) + ")"});
    EXPECT_TRUE(bo->restored.empty());
    EXPECT_EQ(bo->created, 1);
    EXPECT_EQ(bo->alive, 1);
    EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), kDevice);
    EXPECT_EQ(Text(&CFDT12BO::get_FDTClassName, dtm), kBusinessProgId);
    int32_t major = 0;
    EXPECT_EQ(Object(dtm)->get_MajorVersion(&major), S_OK);
    EXPECT_EQ(major, 6);
    std::string parameters;
    EXPECT_EQ(As<IDtmParameter>()->GetParameters("", &parameters), S_OK);
    EXPECT_EQ(parameters, "bo.GetParameters");
  }
}

// A saved DTM loaded by bag, stream and storage into the main object in each of its states: a new
// object, or one whose business object has not taken data yet, loads it; one whose business object
// holds its data (InitNew, or a load) refuses with E_UNEXPECTED and no message, and a restore the
// business object refuses fails with E_FAIL. A refused load stores nothing and leaves the business
// object that was there.
TEST_F(Persistence, LoadsIntoEachStateOfTheObject) {
  FakeBusinessClass& bo = OneFamily();
  bo->privateData = std::vector<uint8_t>{1, 2};
  CallEnvironment("T");
  EXPECT_EQ(Object(dtm)->put_MajorVersion(7), S_OK);
  ASSERT_EQ(CallInitNew(), S_OK);
  const auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(Object(dtm)->Save(bag.Get(), true, true), S_OK);
  const std::vector<uint8_t> stream = SavedStream(dtm);

  enum class Form { Bag, Stream, Storage };
  const auto load = [&](Form form) {
    if (form == Form::Bag) return Object(dtm)->Load(bag.Get(), nullptr);
    if (form == Form::Stream) return Object(dtm)->Load(kv::CreateMemoryStream(stream).Get());
    const auto storage = kv::CreateMemoryStorage();
    ComPtr<IStream> contents;
    EXPECT_EQ(storage->CreateStream("Contents", true, contents.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(contents->Write(stream.data(), static_cast<uint32_t>(stream.size()), nullptr), S_OK);
    return Object(dtm)->Load(storage.Get());
  };
  struct State {
    const char* what;
    std::function<void()> arrange;
    HRESULT expected;  // with a business object that takes data
  } states[] = {
      {"new", [] {}, S_OK},
      {"new, with its environment", [&] { CallEnvironment("T"); }, S_OK},
      {"with a business object that holds no data",
       [&] {
         EXPECT_EQ(Object(dtm)->put_SubDeviceType(kDevice), S_OK);
         ASSERT_TRUE(As<IDtmParameter>());
       },
       S_OK},
      {"started by InitNew",
       [&] {
         CallEnvironment("T");
         ASSERT_EQ(CallInitNew(), S_OK);
       },
       E_UNEXPECTED},
      {"loaded", [&] { ASSERT_EQ(load(Form::Stream), S_OK); }, E_UNEXPECTED},
      {"loaded and running",
       [&] {
         ASSERT_EQ(load(Form::Bag), S_OK);
         CallEnvironment("T");
       },
       E_UNEXPECTED},
  };
  for (const Form form : {Form::Bag, Form::Stream, Form::Storage}) {
    for (const HRESULT restoreResult : {S_OK, E_FAIL}) {
      for (const State& state : states) {
        SCOPED_TRACE(std::string(state.what) + ", form " + std::to_string(static_cast<int>(form)) +
                     (restoreResult == S_OK ? "" : ", the restore refused"));
        bo->restoreResult = S_OK;
        dtm = NewMainObject();
        state.arrange();
        bo->restoreResult = restoreResult;
        const int created = bo->created;
        const int alive = bo->alive;
        const std::vector<uint8_t> before = SavedStream(dtm);
        const HRESULT dirty = Object(dtm)->IsDirty();
        container->events.clear();
        bo->restored.clear();
        kv::ClearErrorInfo();
        const HRESULT expected = state.expected == S_OK && restoreResult != S_OK ? E_FAIL : state.expected;
        ASSERT_EQ(load(form), expected);
        if (expected == S_OK) {
          EXPECT_EQ(bo->restored, (std::vector<uint8_t>{1, 2}));
          EXPECT_EQ(SavedStream(dtm), stream);
          EXPECT_EQ(bo->alive, 1);
          continue;
        }
        const auto error = kv::GetErrorInfo();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, expected == E_UNEXPECTED ? kAlreadyInitialisedMessage : kRestoreFailedMessage);
        EXPECT_EQ(bo->alive, alive);  // a business object made for the load went again
        EXPECT_EQ(bo->created, created + (alive == 0 ? 1 : 0));
        EXPECT_EQ(SavedStream(dtm), before);  // every property as it was
        EXPECT_EQ(Object(dtm)->IsDirty(), dirty);
        if (expected == E_UNEXPECTED) {
          EXPECT_TRUE(bo->restored.empty());
          EXPECT_TRUE(container->events.empty());
        }
      }
    }
  }
}

// A frame loads a stored DTM before it hands over its container: the load fails at once with the
// error record, and the frame hears the message with its Environment, which answers False.
TEST_F(Persistence, AFailedLoadIsToldTheFrameWithTheNextEnvironment) {
  FakeBusinessClass& bo = OneFamily();
  bo->restoreResult = E_FAIL;
  const auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("MajorVersion", Variant(int32_t{4})), S_OK);
  EXPECT_EQ(bag->Write("SubDeviceType", Variant(std::string(kDevice))), S_OK);
  EXPECT_EQ(bag->Write("InternalDtmData", Variant(std::string("\xE4\x84\x84"))), S_OK);
  EXPECT_EQ(Object(dtm)->Load(bag.Get(), nullptr), E_FAIL);
  const auto error = kv::GetErrorInfo();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->description, kRestoreFailedMessage);
  EXPECT_EQ(error->iid, IPersistPropertyBag::kIid);
  EXPECT_EQ(bo->Count("SetPersistentData"), 1u);
  EXPECT_EQ(bo->alive, 0);
  EXPECT_EQ(Object(dtm)->IsDirty(), S_OK);
  EXPECT_TRUE(container->events.empty());
  // Nothing of the bag was stored.
  int32_t major = -1;
  EXPECT_EQ(Object(dtm)->get_MajorVersion(&major), S_OK);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), "");

  EXPECT_EQ(CallEnvironment("T3"), VARIANT_FALSE);
  EXPECT_EQ(container->events,
            std::vector<std::string>{"OnErrorMessage(T3,Fatal Error initializing a dtm from persistant data.)"});
  // Told once; the DTM is as new, without business object.
  EXPECT_EQ(CallEnvironment("T3"), VARIANT_TRUE);
  EXPECT_EQ(container->events.size(), 1u);
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(dtm->Config("", &b), E_UNEXPECTED);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(bo->created, 1);
}

// Bags that are refused before anything is stored or created: without the private data a saved
// DTM can never run again; a value that does not convert to its property's type is damage.
TEST_F(Persistence, BagsThatAreRefusedChangeNothing) {
  FakeBusinessClass& bo = OneFamily();
  const std::string data = kv::Utf8FromUtf16(EncodeDtmData(std::vector<uint8_t>{1, 2}), kv::Surrogates::Keep);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Variant>> values;
  } cases[] = {
      {"no InternalDtmData", {{"SubDeviceType", Variant(std::string(kDevice))}, {"MajorVersion", Variant(3)}}},
      {"a MajorVersion that is no number",
       {{"MajorVersion", Variant(std::string("x"))}, {"InternalDtmData", Variant(data)}}},
      {"an empty bag", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dtm = NewMainObject();
    const auto bag = kv::CreateMemoryPropertyBag();
    for (const auto& [name, value] : c.values) EXPECT_EQ(bag->Write(name, value), S_OK);
    EXPECT_EQ(Object(dtm)->Load(bag.Get(), nullptr), E_FAIL);
    const auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, kRestoreFailedMessage);
    int32_t major = -1;
    EXPECT_EQ(Object(dtm)->get_MajorVersion(&major), S_OK);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(bo->created, 0);
  }
  // Nor of an object that already runs: the frame hears of it, the business object stays.
  dtm = NewMainObject();
  CallEnvironment("T4");
  ASSERT_EQ(CallInitNew(), S_OK);
  container->events.clear();
  EXPECT_EQ(Object(dtm)->Load(kv::CreateMemoryPropertyBag().Get(), nullptr), E_FAIL);
  EXPECT_EQ(bo->alive, 1);
  EXPECT_EQ(Text(&CFDT12BO::get_SubDeviceType, dtm), kDevice);
  EXPECT_EQ(container->events,
            std::vector<std::string>{"OnErrorMessage(T4,Fatal Error initializing a dtm from persistant data.)"});
  // Values of other types that convert are taken.
  dtm = NewMainObject();
  container->events.clear();
  const auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("SubDeviceType", Variant(std::string(kDevice))), S_OK);
  EXPECT_EQ(bag->Write("MajorVersion", Variant(std::string("12"))), S_OK);
  EXPECT_EQ(bag->Write("InternalDtmData", Variant(data)), S_OK);
  ASSERT_EQ(Object(dtm)->Load(bag.Get(), nullptr), S_OK);
  int32_t major = 0;
  EXPECT_EQ(Object(dtm)->get_MajorVersion(&major), S_OK);
  EXPECT_EQ(major, 12);
  EXPECT_EQ(bo->restored, (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(container->events.empty());
}

// A stream of the five tagged values, changed by `edit` before it is read.
std::vector<uint8_t> StreamWith(const std::function<void(std::vector<uint8_t>&)>& edit) {
  std::vector<uint8_t> b = {0x00, 0x03, 0x00, 0x00,                                 // version
                            0x03, 0x00, 0x07, 0x00, 0x00, 0x00,                     // MajorVersion 7
                            0x03, 0x00, 0x08, 0x00, 0x00, 0x00,                     // MinorVersion 8
                            0x08, 0x00, 0x00, 0x00, 0x00, 0x00,                     // FDTClassName (null)
                            0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'X',  0,    0, 0,   // SubDeviceType "X"
                            0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x41, 0, 0};  // InternalDtmData U+4104
  if (edit) edit(b);
  return b;
}

TEST_F(Persistence, StreamsThatAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
  } cases[] = {
      {"version 0x0301", [](auto& b) { b[0] = 0x01; }},
      {"a version cut short", [](auto& b) { b.resize(3); }},
      {"a foreign tag", [](auto& b) { b[4] = 0x05; }},
      {"a tag cut short", [](auto& b) { b.resize(11); }},
      {"a number cut short", [](auto& b) { b.resize(14); }},
      {"an odd text count", [](auto& b) { b[24] = 0x03; }},
      {"a text count beyond the stream", [](auto& b) { b[27] = 0x10; }},
      {"a text cut short", [](auto& b) { b.resize(30); }},
      {"a text where a number belongs", [](auto& b) { b[10] = 0x08; }},
      {"a text without its terminator", [](auto& b) { b[30] = 0x20; }},
      {"a text with a zero inside",
       [](auto& b) {
         b[24] = 0x08;
         b.insert(b.begin() + 32, {'Y', 0, 0, 0});
       }},
      {"the private data cut short", [](auto& b) { b.resize(b.size() - 2); }},
      {"no private data", [](auto& b) { b[34] = 0x00, b.resize(38); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dtm = NewMainObject();
    EXPECT_EQ(Object(dtm)->Load(kv::CreateMemoryStream(StreamWith(c.edit)).Get()), E_FAIL);
    const auto error = kv::GetErrorInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, kRestoreFailedMessage);
    int32_t major = -1;
    EXPECT_EQ(Object(dtm)->get_MajorVersion(&major), S_OK);
    EXPECT_EQ(major, 0);  // nothing is stored before every value is read
    EXPECT_EQ(Object(dtm)->IsDirty(), S_OK);
  }
  // Lower versions, and a number where a text belongs, are read (the number as its text).
  FakeBusinessClass& bo = AddClass("0");
  dtm = NewMainObject();
  ASSERT_EQ(Object(dtm)->Load(kv::CreateMemoryStream(StreamWith([](auto& b) {
                                b[1] = 0x02;
                                b[16] = 0x03;  // FDTClassName as the number 0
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
