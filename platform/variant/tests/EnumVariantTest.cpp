/*
 * Checks the enumerator that kv::CreateEnumVariant builds over a vector of values: order, end of
 * sequence, refused arguments, skipping, cloning, object lifetime and interface queries. Several
 * tests take their input from Numbers, where each value equals its position, so an item read back
 * shows where the enumerator stood. The lifetime test uses a COM object of its own, and that
 * object's interface doubles as one the enumerator must not answer.
 */
#include "platform/variant/EnumVariant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ICounted : IUnknown {
  KV_INTERFACE_ID("{5E0B7C1A-2F43-4D4B-9C1E-7A0F3B6D2E11}");
};

class Counted final : public kv::ComObject<Counted, ICounted> {};

std::vector<Variant> Numbers(int32_t n) {
  std::vector<Variant> v;
  for (int32_t i = 0; i < n; ++i) v.emplace_back(i);
  return v;
}

TEST(EnumVariantTest, NextHandsOutTheValuesInOrderAndSFalseAtTheEnd) {
  auto e = kv::CreateEnumVariant(Numbers(3));
  Variant items[2];
  uint32_t fetched = 99;
  EXPECT_EQ(e->Next(2, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0], Variant(int32_t{0}));
  EXPECT_EQ(items[1], Variant(int32_t{1}));
  // One value is left for a request of two, so the call fills one item and says so through both
  // S_FALSE and fetched.
  EXPECT_EQ(e->Next(2, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0], Variant(int32_t{2}));
  EXPECT_EQ(e->Next(1, items, nullptr), S_FALSE);
  EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST(EnumVariantTest, EmptyEnumeratorEndsAtOnce) {
  auto e = kv::CreateEnumVariant({});
  Variant item;
  EXPECT_EQ(e->Next(1, &item, nullptr), S_FALSE);
  EXPECT_TRUE(item.IsEmpty());
}

TEST(EnumVariantTest, ArgumentsAreChecked) {
  auto e = kv::CreateEnumVariant(Numbers(3));
  Variant items[2];
  // The count pointer may be null only for a request of one item, where S_OK or S_FALSE already
  // tells whether it was filled.
  EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);
  uint32_t fetched = 0;
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
  // Nothing was consumed by the refused calls.
  EXPECT_EQ(e->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0], Variant(int32_t{0}));
}

TEST(EnumVariantTest, SkipResetAndClone) {
  auto e = kv::CreateEnumVariant(Numbers(4));
  EXPECT_EQ(e->Skip(2), S_OK);
  kv::ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  Variant item;
  ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item, Variant(int32_t{2}));
  // The clone keeps its own position.
  ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item, Variant(int32_t{2}));
  // Skip(2) and one Next have used three of the four values, so Skip(5) runs out after one and
  // stops at the end.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, &item, nullptr), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item, Variant(int32_t{0}));
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
}

TEST(EnumVariantTest, ObjectsLiveWhileTheSnapshotOrACopyHoldsThem) {
  kv::ComPtr<Counted> object(new Counted());
  kv::ComPtr<IEnumVARIANT> e;
  {
    std::vector<Variant> items;
    items.emplace_back(static_cast<IUnknown*>(static_cast<ICounted*>(object.Get())));
    e = kv::CreateEnumVariant(std::move(items));
  }
  EXPECT_EQ(object->RefCount(), 2u);  // ours and the snapshot's
  Variant item;
  ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item.Type(), VT_UNKNOWN);
  // The third reference belongs to item, which keeps the object alive after the enumerator is
  // gone.
  EXPECT_EQ(object->RefCount(), 3u);
  e.Reset();
  EXPECT_EQ(object->RefCount(), 2u);
  item.Clear();
  EXPECT_EQ(object->RefCount(), 1u);
}

TEST(EnumVariantTest, TheEnumeratorAnswersItsInterfaces) {
  auto e = kv::CreateEnumVariant(Numbers(1));
  EXPECT_TRUE(kv::QueryAs<IUnknown>(e.Get()));
  EXPECT_TRUE(kv::QueryAs<IEnumVARIANT>(e.Get()));
  EXPECT_FALSE(kv::QueryAs<ICounted>(e.Get()));
}

}  // namespace
