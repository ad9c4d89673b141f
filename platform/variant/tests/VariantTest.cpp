/*
 * Checks Variant itself (tags, typed reads, copies, moves and reference counts), then SafeArray
 * (bounds, tables, element conversion and packed bytes), then the kv date functions. The first two
 * meet in many tests, since elements go in and out of an array as Variants and a Variant can own
 * an array. The date tests use fixed pairs of calendar fields and day numbers, checked in both
 * directions, with values just outside the range to show where it ends.
 */
#include "platform/variant/Variant.h"
#include "platform/variant/tests/VariantPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The numbers are those of the Windows VARENUM values, so a tag must not be renumbered, even when
// all code here uses the names.
TEST(VariantTest, TagsHaveTheirWindowsNumbers) {
  struct Tag {
    VARTYPE vt;
    int number;
  };
  const Tag tags[] = {{VT_EMPTY, 0},    {VT_NULL, 1}, {VT_I2, 2},    {VT_I4, 3},        {VT_R4, 4},    {VT_R8, 5},
                      {VT_CY, 6},       {VT_DATE, 7}, {VT_BSTR, 8},  {VT_ERROR, 10},    {VT_BOOL, 11}, {VT_VARIANT, 12},
                      {VT_UNKNOWN, 13}, {VT_I1, 16},  {VT_UI1, 17},  {VT_UI2, 18},      {VT_UI4, 19},  {VT_I8, 20},
                      {VT_UI8, 21},     {VT_INT, 22}, {VT_UINT, 23}, {VT_ARRAY, 0x2000}};
  for (const Tag& t : tags) EXPECT_EQ(t.vt, t.number);
  EXPECT_EQ(VARIANT_TRUE, -1);
  EXPECT_EQ(VARIANT_FALSE, 0);
}

TEST(VariantTest, ConstructorsChooseTheTag) {
  struct Case {
    Variant v;
    VARTYPE vt;
  };
  // The argument's C++ type selects the constructor and so the tag. VT_INT, VT_UINT, VT_CY and
  // VT_DATE use C++ types that already stand for VT_I4, VT_UI4, VT_I8 and VT_R8, so they are made
  // by named functions. The null pointer is cast because a bare nullptr would not say which
  // pointer constructor is meant.
  const Case cases[] = {{Variant(), VT_EMPTY},
                        {Variant::Null(), VT_NULL},
                        {Variant(int8_t{1}), VT_I1},
                        {Variant(int16_t{1}), VT_I2},
                        {Variant(int32_t{1}), VT_I4},
                        {Variant(int64_t{1}), VT_I8},
                        {Variant(uint8_t{1}), VT_UI1},
                        {Variant(uint16_t{1}), VT_UI2},
                        {Variant(uint32_t{1}), VT_UI4},
                        {Variant(uint64_t{1}), VT_UI8},
                        {Variant::FromInt(1), VT_INT},
                        {Variant::FromUInt(1), VT_UINT},
                        {Variant(1.0f), VT_R4},
                        {Variant(1.0), VT_R8},
                        {Variant::FromCurrency(1), VT_CY},
                        {Variant::FromDate(1), VT_DATE},
                        {Variant("x"), VT_BSTR},
                        {Variant(std::string("x")), VT_BSTR},
                        {Variant(true), VT_BOOL},
                        {Variant::FromError(E_FAIL), VT_ERROR},
                        {Variant(static_cast<IUnknown*>(nullptr)), VT_UNKNOWN},
                        {Variant(SafeArray(VT_BSTR, 1)), VT_ARRAY | VT_BSTR}};
  for (const Case& c : cases) EXPECT_EQ(c.v.Type(), c.vt);
}

TEST(VariantTest, NullAndEmptyDiffer) {
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_FALSE(Variant().IsNull());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_FALSE(Variant::Null().IsEmpty());
  EXPECT_NE(Variant(int32_t{0}), Variant());  // same value, other tag
  // Equality never converts: both hold 1, but one is VT_I4 and the other VT_INT.
  EXPECT_NE(Variant(int32_t{1}), Variant::FromInt(1));
}

TEST(VariantTest, TypedReadsCheckTheTag) {
  const Variant v(int32_t{-5});
  EXPECT_EQ(v.I4(), -5);
  // -5 would fit VT_I2, but a typed read does not convert; that takes ChangeType.
  EXPECT_THROW(v.I2(), std::logic_error);
  EXPECT_THROW(v.Bstr(), std::logic_error);
  EXPECT_THROW(v.Array(), std::logic_error);
  EXPECT_EQ(Variant(true).BoolValue(), VARIANT_TRUE);
  EXPECT_EQ(Variant(false).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Variant::FromError(E_FAIL).Error(), E_FAIL);
  EXPECT_EQ(Variant::FromCurrency(-12345).Currency(), -12345);
}

// Counts references so that the test sees what the variant holds.
struct CountedObject : IUnknown {
  // The count starts at 1 for the test's own hold. The object lives on the stack, so Release only
  // counts down and must not delete.
  uint32_t refs = 1;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
};

TEST(VariantTest, UnknownHoldsAReferenceForEachCopy) {
  CountedObject obj;
  {
    Variant a(static_cast<IUnknown*>(&obj));
    EXPECT_EQ(obj.refs, 2u);
    EXPECT_EQ(a.Unknown(), &obj);
    Variant b = a;
    EXPECT_EQ(obj.refs, 3u);
    // The move hands b's reference to c without a further AddRef, so the count stays at 3. b must
    // end up Empty, or both would release the same reference.
    Variant c = std::move(b);
    EXPECT_EQ(obj.refs, 3u);
    EXPECT_TRUE(b.IsEmpty());
    // Assigning a number over the interface has to release the reference c held.
    c = Variant(int32_t{1});
    EXPECT_EQ(obj.refs, 2u);
    a.Clear();
    EXPECT_EQ(obj.refs, 1u);
  }
  // Leaving the block releases nothing more, since a and b are Empty and c holds a number.
  EXPECT_EQ(obj.refs, 1u);
}

// A Variant owns its array through a pointer, so a copy has to duplicate the array itself;
// otherwise the 9 stored through b would also appear in a.
TEST(VariantTest, CopiedArrayIsIndependent) {
  Variant a(SafeArray(VT_I4, 2));
  Variant b = a;
  ASSERT_EQ(b.Array().PutElement(1, Variant(int32_t{9})), S_OK);
  EXPECT_NE(a, b);
  Variant out;
  ASSERT_EQ(a.Array().GetElement(1, out), S_OK);
  EXPECT_EQ(out, Variant(int32_t{0}));
  a = b;
  EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------- SafeArray

TEST(SafeArrayTest, BoundsAndIndexes) {
  struct Case {
    int32_t lower;
    uint32_t count;
    int32_t upper;
  };
  // upper is lower + count - 1, so three elements from -1 end at 1, and the empty array from 5 has
  // the upper bound 4, below its lower bound.
  const Case cases[] = {{0, 3, 2},
                        {-1, 3, 1},
                        {1, 1, 1},
                        {5, 0, 4},
                        {std::numeric_limits<int32_t>::min(), 2, std::numeric_limits<int32_t>::min() + 1}};
  for (const Case& c : cases) {
    SafeArray a(VT_I4, c.count, c.lower);
    EXPECT_EQ(a.LowerBound(), c.lower);
    EXPECT_EQ(a.UpperBound(), c.upper);
    EXPECT_EQ(a.Count(), c.count);
    Variant v;
    if (c.count > 0) {
      EXPECT_EQ(a.PutElement(c.lower, Variant(int32_t{7})), S_OK);
      EXPECT_EQ(a.PutElement(c.upper, Variant(int32_t{8})), S_OK);
      EXPECT_EQ(a.GetElement(c.upper, v), S_OK);
      EXPECT_EQ(v, Variant(int32_t{8}));
    }
    v = Variant("unchanged");
    // The smallest int32_t has no predecessor, so lower - 1 would overflow; the last case skips
    // the check below the bound.
    if (c.lower > std::numeric_limits<int32_t>::min()) {
      EXPECT_EQ(a.GetElement(c.lower - 1, v), DISP_E_BADINDEX);
      EXPECT_EQ(a.PutElement(c.lower - 1, Variant(int32_t{1})), DISP_E_BADINDEX);
    }
    // For the empty array this index is 5, its own lower bound, which must be refused too because
    // there is no element.
    EXPECT_EQ(a.GetElement(c.upper + 1, v), DISP_E_BADINDEX);
    EXPECT_EQ(a.PutElement(c.upper + 1, Variant(int32_t{1})), DISP_E_BADINDEX);
    EXPECT_EQ(v, Variant("unchanged"));
  }
}

TEST(SafeArrayTest, TableIsAddressedByRowAndColumn) {
  // Three rows counted from 0 and two columns counted from 1. Element (r, c) receives r * 10 + c,
  // so (2, 1) reads 21 and (0, 2) reads 2, and swapped indexes would show up.
  SafeArray t(VT_VARIANT, SafeArray::Bound{3, 0}, SafeArray::Bound{2, 1});
  EXPECT_EQ(t.Dimensions(), 2u);
  EXPECT_EQ(t.Count(), 3u);
  EXPECT_EQ(t.DimensionBound(1).count, 2u);
  EXPECT_EQ(t.DimensionBound(1).lowerBound, 1);
  EXPECT_EQ(t.DimensionBound(2).count, 0u);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 1; c <= 2; ++c) ASSERT_EQ(t.PutElement(r, c, Variant(r * 10 + c)), S_OK);
  Variant v;
  ASSERT_EQ(t.GetElement(2, 1, v), S_OK);
  EXPECT_EQ(v, Variant(int32_t{21}));
  ASSERT_EQ(t.GetElement(0, 2, v), S_OK);
  EXPECT_EQ(v, Variant(int32_t{2}));
  EXPECT_EQ(t.Elements().size(), 6u);
  // Outside either bound, and the one-index forms on a table.
  const int32_t bad[][2] = {{3, 1}, {-1, 1}, {0, 0}, {0, 3}};
  // Row and column each need their own check. Stored row by row, (0, 3) would land on slot 0 * 2 +
  // 2 = 2, which exists but belongs to (1, 1).
  for (const auto& b : bad) {
    EXPECT_EQ(t.GetElement(b[0], b[1], v), DISP_E_BADINDEX);
    EXPECT_EQ(t.PutElement(b[0], b[1], Variant(1)), DISP_E_BADINDEX);
  }
  EXPECT_EQ(t.GetElement(0, v), DISP_E_BADINDEX);
  EXPECT_EQ(t.PutElement(0, Variant(1)), DISP_E_BADINDEX);
  // A list answers no (row, column) address; a copy keeps the shape.
  SafeArray list(VT_VARIANT, 6);
  EXPECT_EQ(list.Dimensions(), 1u);
  EXPECT_EQ(list.GetElement(0, 0, v), DISP_E_BADINDEX);
  // Both hold six Empty elements, but a list of 6 is not a table of 6 x 1: the shape takes part in
  // equality.
  EXPECT_FALSE(list == SafeArray(VT_VARIANT, SafeArray::Bound{6, 0}, SafeArray::Bound{1, 0}));
  Variant held(t);
  EXPECT_EQ(held.Array(), t);
  EXPECT_EQ(held.Type(), VT_ARRAY | VT_VARIANT);
  // Two rows starting at the largest int32_t would need a row index one past it, so the
  // constructor refuses the bound, not a later access.
  EXPECT_THROW(SafeArray(VT_I4, SafeArray::Bound{2, std::numeric_limits<int32_t>::max()}, SafeArray::Bound{1, 0}),
               std::invalid_argument);
}

TEST(SafeArrayTest, ElementsStartEmptyAndTakeTheElementType) {
  SafeArray a(VT_BSTR, 2, 1);
  Variant v;
  ASSERT_EQ(a.GetElement(1, v), S_OK);
  EXPECT_EQ(v, Variant(""));
  EXPECT_EQ(a.PutElement(2, Variant(1.5)), S_OK);  // stored converted
  ASSERT_EQ(a.GetElement(2, v), S_OK);
  EXPECT_EQ(v, Variant("1.5"));

  // A refused store leaves the element alone: "x" is no number and 70000 is above the VT_I2
  // maximum of 32767, so the initial 0 is still there.
  SafeArray n(VT_I2, 1);
  EXPECT_EQ(n.PutElement(0, Variant("x")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(n.PutElement(0, Variant(int32_t{70000})), DISP_E_OVERFLOW);
  ASSERT_EQ(n.GetElement(0, v), S_OK);
  EXPECT_EQ(v, Variant(int16_t{0}));

  // Elements of a VT_VARIANT array keep the tag they are given, so Null is stored as Null, where a
  // VT_I2 array would refuse it.
  SafeArray any(VT_VARIANT, 2);
  ASSERT_EQ(any.GetElement(0, v), S_OK);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(any.PutElement(1, Variant::Null()), S_OK);
  ASSERT_EQ(any.GetElement(1, v), S_OK);
  EXPECT_TRUE(v.IsNull());
}

TEST(SafeArrayTest, RefusesBadElementTypesAndBounds) {
  EXPECT_THROW(SafeArray(VT_EMPTY, 1), std::invalid_argument);
  EXPECT_THROW(SafeArray(VT_NULL, 1), std::invalid_argument);
  EXPECT_THROW(SafeArray(VT_ARRAY | VT_I4, 1), std::invalid_argument);
  EXPECT_THROW(SafeArray(9, 1), std::invalid_argument);
  // Two elements from the largest int32_t would need an index past it. One element is allowed, as
  // its upper bound equals the lower bound.
  EXPECT_THROW(SafeArray(VT_I4, 2, std::numeric_limits<int32_t>::max()), std::invalid_argument);
  EXPECT_NO_THROW(SafeArray(VT_I4, 1, std::numeric_limits<int32_t>::max()));
}

// ---------------------------------------------------------------- dates

TEST(SafeArrayTest, ByteArraysKeepTheirBytesPacked) {
  const std::vector<uint8_t> bytes{0x00, 0x7F, 0xFF};
  // With the lower bound 1, indexes run from 1 to 3 while Bytes() and Elements() count from 0, so
  // index 2 is Bytes()[1].
  SafeArray array = SafeArray::FromBytes(bytes, 1);
  EXPECT_EQ(array.ElementType(), VT_UI1);
  EXPECT_EQ(array.Count(), 3u);
  EXPECT_EQ(array.UpperBound(), 3);
  EXPECT_EQ(std::vector<uint8_t>(array.Bytes().begin(), array.Bytes().end()), bytes);
  Variant element;
  ASSERT_EQ(array.GetElement(3, element), S_OK);
  EXPECT_EQ(element, Variant(uint8_t(0xFF)));
  EXPECT_EQ(array.PutElement(2, Variant(int32_t(300))), DISP_E_OVERFLOW);
  EXPECT_EQ(array.Bytes()[1], 0x7F);  // unchanged by the refused value
  // Packed storage still converts on the way in: the text "17" becomes the byte 17, as 300 was
  // refused above for exceeding 255.
  EXPECT_EQ(array.PutElement(2, Variant("17")), S_OK);
  EXPECT_EQ(array.Bytes()[1], 17);
  EXPECT_EQ(array.PutElement(4, Variant(uint8_t(1))), DISP_E_BADINDEX);
  ASSERT_EQ(array.Elements().size(), 3u);
  EXPECT_EQ(array.Elements()[1], Variant(uint8_t(17)));
  SafeArray same(VT_UI1, 3, 1);
  // Type, count and lower bound agree, but the new array holds zeros, so equality has to compare
  // the packed bytes too.
  EXPECT_FALSE(same == array);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(same.PutElement(i, array.Elements()[static_cast<size_t>(i - 1)]), S_OK);
  EXPECT_TRUE(same == array);
  EXPECT_TRUE(SafeArray(VT_I4, 2).Bytes().empty());
  const Variant held(std::move(array));
  EXPECT_EQ(held.Type(), VT_ARRAY | VT_UI1);
  // Copying the Variant must carry the packed bytes along, since a VT_UI1 array does not keep its
  // data in the element vector.
  EXPECT_EQ(Variant(held).Array().Bytes().size(), 3u);
}

TEST(DateTest, PartsAndDatesConvertBothWays) {
  struct Case {
    kv::DateTimeParts parts;
    DATE date;
  };
  // Day numbers count from 1899-12-30, so -1.0 and -1.25 fall on the same day, at 00:00 and 06:00.
  // The last two rows lie on the first and the last day of the supported range.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},        {{1900, 1, 1, 6, 0, 0}, 2.25},
      {{1899, 12, 29, 6, 0, 0}, -1.25},  // before the epoch the time still counts forward
      {{1899, 12, 29, 0, 0, 0}, -1.0},       {{2000, 1, 1, 0, 0, 0}, 36526.0},
      {{2024, 2, 29, 18, 0, 0}, 45351.75},   {{100, 1, 1, 0, 0, 0}, -657434.0},
      {{9999, 12, 31, 12, 0, 0}, 2958465.5},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so an output left unwritten is noticed.
    DATE d = 12345;
    ASSERT_TRUE(kv::DateFromParts(c.parts, d)) << c.date;
    EXPECT_DOUBLE_EQ(d, c.date);
    kv::DateTimeParts p;
    ASSERT_TRUE(kv::PartsFromDate(c.date, p)) << c.date;
    EXPECT_EQ(p, c.parts) << c.date;
  }
}

TEST(DateTest, RoundsToTheSecondAndRefusesInvalidDates) {
  kv::DateTimeParts p;
  ASSERT_TRUE(kv::PartsFromDate(0.9999999999, p));  // rounds up into the next day
  EXPECT_EQ(p, (kv::DateTimeParts{1899, 12, 31, 0, 0, 0}));
  // 59.6 seconds round to 60, which must carry into the minute: the result is 00:01:00 and not
  // 00:00:60.
  ASSERT_TRUE(kv::PartsFromDate(1.0 + 59.6 / 86400, p));
  EXPECT_EQ(p, (kv::DateTimeParts{1899, 12, 31, 0, 1, 0}));

  // -657435 is the day before 0100-01-01 and 2958466 the day after 9999-12-31, each one day
  // outside the range.
  const DATE badDates[] = {std::nan(""), std::numeric_limits<double>::infinity(), -657435.0, 2958466.0};
  for (DATE d : badDates) EXPECT_FALSE(kv::PartsFromDate(d, p)) << d;

  // Each row has one field out of range, and none is carried into the next field: 24:00:00 is
  // refused, not read as the following midnight. 1900 has no 29 February because it is divisible
  // by 100 but not by 400, while 2000, tested below, has one.
  const kv::DateTimeParts badParts[] = {{99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2023, 2, 29, 0, 0, 0},
                                        {1900, 2, 29, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},  {2024, 1, 32, 0, 0, 0},
                                        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},
                                        {2024, 1, 1, -1, 0, 0}};
  DATE d = 0;
  for (const auto& bp : badParts) EXPECT_FALSE(kv::DateFromParts(bp, d)) << bp.year << "-" << bp.month << "-" << bp.day;
  const kv::DateTimeParts leap{2000, 2, 29, 0, 0, 0};
  EXPECT_TRUE(kv::DateFromParts(leap, d));
}

TEST(DateTest, TextFormIsInvariant) {
  std::string text;
  ASSERT_TRUE(kv::DateToText(45351.75, text));
  EXPECT_EQ(text, "2024-02-29 18:00:00");
  ASSERT_TRUE(kv::DateToText(-657434.0, text));
  // The year is padded to four digits, so year 100 is written "0100".
  EXPECT_EQ(text, "0100-01-01 00:00:00");
  EXPECT_FALSE(kv::DateToText(std::nan(""), text));
  DATE d = 0;
  EXPECT_TRUE(kv::DateFromText("2024-2-9 7:05:00", d));  // short fields are read too
  EXPECT_FALSE(kv::DateFromText("2024-02-29T18:00:00", d));
  // The time is either complete or absent: a date alone is accepted, hours and minutes without
  // seconds are not.
  EXPECT_FALSE(kv::DateFromText("2024-02-29 18:00", d));
  EXPECT_FALSE(kv::DateFromText("2024-02-29 18:00:00 x", d));
  // A two-digit year is refused and not completed to 2024.
  EXPECT_FALSE(kv::DateFromText("24-02-29", d));
}

}  // namespace
