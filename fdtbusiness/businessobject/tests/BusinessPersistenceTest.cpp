// The business object's persistence interfaces: they share its identity, save its property bag
// into a caller's bag or a stream, and a new object loads it back; a cut stream is refused.

#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"
#include "platform/com/Persist.h"

namespace {

using namespace botest;
using namespace kv::fdtbusiness;

struct BusinessPersistenceTest : FrameMembersRig {
  // Picks one of the object's interface bases, so that QueryAs starts from a plain interface
  // pointer.
  static IDtm* Dtm(const ComPtr<clsFDT12BusinessObject>& object) { return object.Get(); }
};

TEST_F(BusinessPersistenceTest, AnswersTheInterfacesWithItsOwnIdentity) {
  // COM identity is defined on IUnknown only: whichever interface it is asked through, the pointer
  // must be the same. Pointers of other interfaces may differ and cannot be compared.
  const kv::ComPtr<IUnknown> self = kv::QueryAs<IUnknown>(Dtm(bo));
  for (const IID& iid : {IPersist::kIid, IPersistPropertyBag::kIid, IPersistStreamInit::kIid, IPersistStream::kIid}) {
    kv::ComPtr<IUnknown> persistence;
    ASSERT_EQ(bo->QueryInterface(iid, persistence.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(kv::QueryAs<IUnknown>(persistence.Get()).Get(), self.Get());
    // The way back has to work too: from a persistence interface the caller must reach IDtm again.
    EXPECT_TRUE(kv::QueryAs<IDtm>(persistence.Get()));
  }
  CLSID clsid{};
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(Dtm(bo))->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kBusinessObjectClassId);
}

TEST_F(BusinessPersistenceTest, BagAndStreamCarryTheDeviceIntoANewObject) {
  Reach(fdtConfigured);
  const kv::ComPtr<IPropertyBag> bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(Dtm(bo))->Save(bag.Get(), true, true), S_OK);
  Variant device;
  ASSERT_EQ(bag->Read("DTMDevice", device, nullptr), S_OK);
  EXPECT_EQ(device, Variant(std::string(kDevice)));

  const kv::ComPtr<IStream> stream = kv::CreateMemoryStream();
  ASSERT_EQ(kv::QueryAs<IPersistStreamInit>(Dtm(bo))->Save(stream.Get(), true), S_OK);
  uint64_t sizeMax = 0;
  ASSERT_EQ(kv::QueryAs<IPersistStreamInit>(Dtm(bo))->GetSizeMax(&sizeMax), S_OK);
  const std::vector<uint8_t> bytes = *kv::StreamBytes(stream.Get());
  // The interface promises just an upper bound, but here the size must match the saved bytes
  // exactly.
  EXPECT_EQ(sizeMax, bytes.size());

  for (const bool fromStream : {false, true}) {
    // Made without a device name, so whatever the object knows of the device comes from the loaded
    // data.
    auto loaded = kv::MakeCom<clsFDT12BusinessObject>();
    // The stream pass reads from a new stream over the saved bytes, because the one used for
    // saving stands behind its last written byte.
    const HRESULT hr = fromStream
                           ? kv::QueryAs<IPersistStreamInit>(Dtm(loaded))->Load(kv::CreateMemoryStream(bytes).Get())
                           : kv::QueryAs<IPersistPropertyBag>(Dtm(loaded))->Load(bag.Get(), nullptr);
    EXPECT_EQ(hr, S_OK) << fromStream;
    // The state is not carried over: the data was saved in fdtConfigured, yet the new object
    // starts in fdtExistingCreated.
    EXPECT_EQ(loaded->FDTDTMState(), fdtExistingCreated) << fromStream;
  }
}

TEST_F(BusinessPersistenceTest, ACutOrOversizedStreamIsRefused) {
  Reach(fdtConfigured);
  const kv::ComPtr<IStream> stream = kv::CreateMemoryStream();
  ASSERT_EQ(kv::QueryAs<IPersistStreamInit>(Dtm(bo))->Save(stream.Get(), true), S_OK);
  const std::vector<uint8_t> bytes = *kv::StreamBytes(stream.Get());
  // The third input lacks just the last byte of a good save, so even the smallest cut has to be
  // noticed.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {0x10, 0x00},
      {bytes.begin(), bytes.end() - 1},
      {0xFF, 0xFF, 0xFF, 0xFF, 0x00},
  };
  for (const auto& input : bad) {
    // A new object for each input keeps one refused load from influencing the next. The size in
    // the message tells which input failed.
    auto loaded = kv::MakeCom<clsFDT12BusinessObject>();
    EXPECT_TRUE(FAILED(kv::QueryAs<IPersistStreamInit>(Dtm(loaded))->Load(kv::CreateMemoryStream(input).Get())))
        << input.size();
  }
}

// The main object pads odd-sized private data with one byte on its way through its text form.
TEST_F(BusinessPersistenceTest, PrivateDataLoadsWithOnePaddingByteButNotWithTwo) {
  Reach(fdtConfigured);
  Variant data;
  ASSERT_EQ(bo->GetPersistentData(&data), S_OK);
  // The span only views the array held by `data`; the next line copies it, so that padding can be
  // added.
  const auto span = data.Array().Bytes();
  const std::vector<uint8_t> bytes(span.begin(), span.end());
  // If 101 bytes were saved, 101 and 102 bytes load and 103 are refused.
  for (const auto& [padding, loads] : std::vector<std::pair<std::size_t, bool>>{{0, true}, {1, true}, {2, false}}) {
    std::vector<uint8_t> padded = bytes;
    padded.insert(padded.end(), padding, 0x00);
    auto loaded = kv::MakeCom<clsFDT12BusinessObject>();
    // Just S_OK counts as loaded; another success code would be taken as a refusal.
    EXPECT_EQ(loaded->SetPersistentData(Variant(SafeArray::FromBytes(padded))) == S_OK, loads) << padding;
  }
}

}  // namespace
