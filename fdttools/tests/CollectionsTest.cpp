/*
 * Tests the two collections of the FDT tools by calling their COM methods directly on objects made
 * in the test. The first group runs on a fixture that holds a fresh variant collection for each
 * test and covers keys, one-based positions, refused arguments, replacement and enumeration. The
 * last test puts channels into a channel collection and reads them back through both of its
 * interfaces. Several checks compare reference counts, so a temporary interface pointer that
 * outlives its use would change their result.
 */
#include <gtest/gtest.h>

#include "fdttools/Collections.h"
#include "platform/variant/EnumVariant.h"

namespace {

using namespace kv::fdttools;
using kv::ComPtr;
using kv::MakeCom;

// The value COM passes for an omitted optional argument. Add takes it as "no key", and Exists
// answers false for it.
Variant Missing() { return Variant::FromError(DISP_E_PARAMNOTFOUND); }
Variant Text(const char* t) { return Variant(std::string(t)); }

// Reads the enumerator to its end, one element per call, until Next returns something other than
// S_OK. An object without IEnumVARIANT gives an empty vector and no failure of its own, so callers
// must compare the contents or the size.
std::vector<Variant> Enumerated(IUnknown* enumerator) {
  std::vector<Variant> out;
  auto e = kv::QueryAs<IEnumVARIANT>(enumerator);
  Variant v;
  while (e && e->Next(1, &v, nullptr) == S_OK) out.push_back(v);
  return out;
}

struct Collection : ::testing::Test {
  ComPtr<VariantCollection> c = MakeCom<VariantCollection>();
  // A failed lookup is reported here, but the test goes on with the empty variant.
  Variant Item(const Variant& key) {
    Variant v;
    EXPECT_EQ(c->get_Item(key, &v), S_OK);
    return v;
  }
  bool Exists(const Variant& key) {
    VARIANT_BOOL b = 0;
    EXPECT_EQ(c->Exists(key, &b), S_OK);
    return b == VARIANT_TRUE;
  }
};

TEST_F(Collection, KeysAreFoundWithoutRegardToCase) {
  ASSERT_EQ(c->Add(Variant(int32_t(1)), Text("Ch1")), S_OK);
  EXPECT_EQ(Item(Text("CH1")), Variant(int32_t(1)));
  // "ch1" differs from the stored "Ch1" only in case, so it counts as a duplicate and is refused.
  EXPECT_EQ(c->Add(Variant(int32_t(2)), Text("ch1")), E_INVALIDARG);
  // Latin-1 capitals too, but not the multiplication sign.
  ASSERT_EQ(c->Add(Variant(int32_t(3)), Text("\xC3\x84NDERUNG\xC3\x97")), S_OK);
  // C3 84 and C3 A4 are the capital and small A with diaeresis, whose code points lie 0x20 apart.
  EXPECT_EQ(Item(Text("\xC3\xA4nderung\xC3\x97")), Variant(int32_t(3)));
  // The multiplication sign (C3 97) and the division sign (C3 B7) also lie 0x20 apart. Lowering
  // the whole Latin-1 range by a plain offset would make these two keys equal.
  EXPECT_FALSE(Exists(Text("\xC3\xA4nderung\xC3\xB7")));
  // 80 becomes A0 and 9E becomes BE, the two ends of the capital range. 9F, the sharp s, is
  // already a small letter and stays.
  EXPECT_EQ(LowerKey("AI 1 \xC3\x80\xC3\x9E\xC3\x9F"), "ai 1 \xC3\xA0\xC3\xBE\xC3\x9F");
}

TEST_F(Collection, PositionsAreOneBased) {
  ASSERT_EQ(c->Add(Text("x"), Missing()), S_OK);
  EXPECT_EQ(Item(Variant(int32_t(1))), Text("x"));
  EXPECT_EQ(Item(Variant(1.0)), Text("x"));  // any number converts
  EXPECT_TRUE(Exists(Variant(int32_t(1))));
  // With one pair stored, 2 lies past the end and 0 before the start. Exists still succeeds and
  // answers false for both.
  EXPECT_FALSE(Exists(Variant(int32_t(2))));
  EXPECT_FALSE(Exists(Variant(int32_t(0))));
  EXPECT_FALSE(Exists(Missing()));
  EXPECT_FALSE(Exists(Text("x")));  // a pair without key is found by position only
}

TEST_F(Collection, RemoveClosesTheGap) {
  for (const char* k : {"a", "b", "c"}) ASSERT_EQ(c->Add(Text(k), Text(k)), S_OK);
  // Taking out "b" moves "c" from position 3 to position 2.
  ASSERT_EQ(c->Remove(Variant(int32_t(2))), S_OK);
  EXPECT_EQ(Item(Variant(int32_t(2))), Text("c"));
  int32_t n = 0;
  EXPECT_EQ(c->get_Count(&n), S_OK);
  EXPECT_EQ(n, 2);
  // The key went with its pair, so a second removal finds nothing.
  EXPECT_EQ(c->Remove(Text("b")), E_FAIL);
}

TEST_F(Collection, RefusedKeysAndMissingItems) {
  Variant v;
  EXPECT_EQ(c->get_Item(Text("unknown"), &v), E_FAIL);
  EXPECT_FALSE(Exists(Text("unknown")));
  EXPECT_EQ(c->Add(Text("x"), Variant(int32_t(5))), E_INVALIDARG);  // a number is no key
  ASSERT_EQ(c->Add(Text("x"), Variant()), S_OK);                    // an empty key: none
  EXPECT_EQ(c->Add(Text("y"), Variant(int32_t(1))), E_INVALIDARG);  // finds the first pair
  EXPECT_EQ(c->Add(Text("y"), Variant(true)), E_INVALIDARG);
  EXPECT_EQ(c->put_Item(Text("nothing"), Text("z")), E_FAIL);
  // "x" is a value here and not a key, yet the result is E_POINTER and not E_FAIL: the null output
  // pointer is reported ahead of the failed lookup.
  EXPECT_EQ(c->get_Item(Text("x"), nullptr), E_POINTER);
  EXPECT_EQ(c->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(c->Exists(Text("x"), nullptr), E_POINTER);
  EXPECT_EQ(c->get_NewEnum(nullptr), E_POINTER);
}

TEST_F(Collection, PutReplacesAndObjectsAreShared) {
  ComPtr<VariantCollection> object = MakeCom<VariantCollection>();
  ASSERT_EQ(c->Add(Text("v"), Text("k")), S_OK);
  ASSERT_EQ(c->putref_Item(Text("K"), Variant(static_cast<IUnknown*>(static_cast<IVariantCollection*>(object.Get())))),
            S_OK);
  EXPECT_EQ(Item(Text("k")).Unknown(), static_cast<IVariantCollection*>(object.Get()));
  // One reference is held by the local pointer and one by the collection. The variant returned by
  // Item was a temporary and has already released its own.
  EXPECT_EQ(object->RefCount(), 2u);
  // Replacing by position releases the stored object but leaves the key in place, so "k" finds the
  // new value below.
  ASSERT_EQ(c->put_Item(Variant(int32_t(1)), Text("w")), S_OK);
  EXPECT_EQ(object->RefCount(), 1u);
  EXPECT_EQ(Item(Text("k")), Text("w"));
}

TEST_F(Collection, AnEnumeratorKeepsItsSnapshot) {
  for (const char* k : {"a", "b"}) ASSERT_EQ(c->Add(Text(k), Missing()), S_OK);
  ComPtr<IUnknown> e;
  // The enumerator must be made before RemoveAll, as the test shows that it keeps the elements of
  // that moment.
  ASSERT_EQ(c->get_NewEnum(e.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(c->RemoveAll(), S_OK);
  EXPECT_EQ(Enumerated(e.Get()), (std::vector<Variant>{Text("a"), Text("b")}));
  // Starts at -1 so that the zero below can only come from get_Count.
  int32_t n = -1;
  EXPECT_EQ(c->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------- ChannelCollection

class FakeChannel final : public kv::ComObject<FakeChannel, IFdtChannel> {
public:
  // The collection is only expected to store and return the channel, so these methods just report
  // success.
  HRESULT GetChannelParameters(const std::string&, const std::string&, std::string*) override { return S_OK; }
  HRESULT GetChannelPath(std::string* path) override {
    *path = "channel";
    return S_OK;
  }
  HRESULT SetChannelParameters(const std::string&, const std::string&, const std::string&, VARIANT_BOOL*) override {
    return S_OK;
  }
};

TEST(ChannelCollectionTest, ChannelsByKeyAndPositionThroughBothInterfaces) {
  ComPtr<ChannelCollection> channels = MakeCom<ChannelCollection>();
  ComPtr<FakeChannel> ai = MakeCom<FakeChannel>();
  ComPtr<VariantCollection> notAChannel = MakeCom<VariantCollection>();
  ASSERT_EQ(channels->Add(ai.Get(), Text("AI 1")), S_OK);
  // Add takes an object that is no channel. The difference shows only when the item is read,
  // further down.
  ASSERT_EQ(channels->Add(static_cast<IVariantCollection*>(notAChannel.Get()), Missing()), S_OK);
  EXPECT_EQ(channels->Add(ai.Get(), Text("ai 1")), E_INVALIDARG);
  EXPECT_EQ(channels->Add(nullptr, Text("x")), E_POINTER);

  auto view = kv::QueryAs<ChannelCollectionFdtView>(static_cast<IChannelCollection*>(channels.Get()));
  ASSERT_TRUE(view);
  // The text key and position 1 must both lead to the same channel, through the view as well as
  // through the main interface.
  for (const Variant& key : {Text("ai 1"), Variant(int32_t(1))}) {
    ComPtr<IFdtChannel> found;
    ASSERT_EQ(view->get_Item(key, found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IFdtChannel*>(ai.Get()));
    ASSERT_EQ(channels->get_Item(key, found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IFdtChannel*>(ai.Get()));
  }
  // An object without IFdtChannel reads back as no channel, and the call succeeds.
  ComPtr<IFdtChannel> none;
  EXPECT_EQ(view->get_Item(Variant(int32_t(2)), none.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(none);
  EXPECT_EQ(view->get_Item(Text("AI 2"), none.ReleaseAndGetAddressOf()), E_FAIL);
  int32_t n = 0;
  EXPECT_EQ(view->get_Count(&n), S_OK);
  // The object that is no channel is counted and enumerated like the others.
  EXPECT_EQ(n, 2);
  ComPtr<IUnknown> e;
  ASSERT_EQ(view->get_NewEnum(e.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Enumerated(e.Get()).size(), 2u);
  // An enumerator still alive could hold references to the elements and spoil the counts at the
  // end.
  e = nullptr;

  // Both interfaces, IDispatch and IUnknown are the same object.
  auto unknown = kv::QueryAs<IUnknown>(view.Get());
  // COM identity: a query for IUnknown has to give the same pointer from whichever interface it
  // starts.
  EXPECT_EQ(kv::QueryAs<IUnknown>(kv::QueryAs<IChannelCollection>(view.Get()).Get()).Get(), unknown.Get());
  void* dispatch = nullptr;
  ASSERT_EQ(view->QueryInterface(kIidDispatch, &dispatch), S_OK);
  // The raw QueryInterface returned a counted reference. Without this Release the collection would
  // outlive the test's pointers and the final counts would be too high.
  static_cast<IUnknown*>(dispatch)->Release();

  // Releasing the collection releases every channel.
  const uint32_t held = ai->RefCount();
  channels = nullptr;
  EXPECT_EQ(ai->RefCount(), held);  // the view and the unknown still hold the collection
  view = nullptr;
  unknown = nullptr;
  // Only the test's own reference is left, which also shows that the refused second Add of this
  // channel kept none.
  EXPECT_EQ(ai->RefCount(), 1u);
  EXPECT_EQ(notAChannel->RefCount(), 1u);
}

}  // namespace
