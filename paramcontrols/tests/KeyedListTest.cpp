/*
 * Exercises a list whose items are reached by a 1-based position or by a case-insensitive key. One
 * test covers keys, generated names and the errors raised for bad access, the other covers where
 * inserted items land and what searching and removing do to positions.
 */
#include <gtest/gtest.h>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/KeyedList.h"

#include <functional>

namespace {

using namespace kv::brv;

// Runs f and returns the number of the BRVError it throws, or 0 if it throws nothing. Exceptions
// of other types pass through and fail the test.
int32_t Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const BRVError& e) {
    return e.Number();
  }
  return 0;
}

TEST(KeyedListTest, KeysAreUniqueCaseInsensitivelyAndNewOnesCountOn) {
  KeyedList<int> items;
  EXPECT_EQ(items.Insert("Parameter1", 10), 1);
  EXPECT_EQ(items.Insert("Action7", 20), 2);
  // Two items are stored, so the search starts at 3. After parameter3 is added the count is 3 and
  // the next proposal is Parameter4.
  EXPECT_EQ(items.UniqueKey("Parameter"), "Parameter3");  // counting on from the number of items
  items.Insert("parameter3", 30);
  EXPECT_EQ(items.UniqueKey("Parameter"), "Parameter4");
  EXPECT_EQ(Raised([&] { items.Insert("PARAMETER1", 40); }), kErrKeyTaken);
  EXPECT_EQ(items.ByKey("ACTION7"), 20);
  EXPECT_EQ(Raised([&] { items.ByKey("Missing"); }), kErrInvalidCall);
  EXPECT_EQ(Raised([&] { items.At(0); }), kErrSubscript);
  EXPECT_EQ(Raised([&] { items.At(4); }), kErrSubscript);
}

TEST(KeyedListTest, InsertionPositions) {
  KeyedList<int> buttons;
  buttons.Insert("Button1", 1);
  buttons.Insert("Button2", 2);
  EXPECT_EQ(buttons.Insert("Button3", 3, 1), 1);  // before the first
  EXPECT_EQ(buttons.At(1), 3);
  EXPECT_EQ(buttons.At(2), 1);
  EXPECT_EQ(buttons.Insert("Button4", 4, 5), 4);  // beyond the end: appended
  // Positions of 0 or below append just as those beyond the end do. The values are now 3, 1, 2, 4,
  // 5, 5, so the search for 5 gives 6.
  EXPECT_EQ(buttons.Insert("Button5", 5, 0), 5);
  EXPECT_EQ(buttons.Insert("Button6", 5, -3), 6);
  EXPECT_EQ(buttons.IndexOf(5), 6);  // the last holding it
  EXPECT_EQ(buttons.IndexOf(99), 0);
  // Removing the first item moves the others down by one, and each keeps its key: value 1 is first
  // again, still under Button1.
  buttons.RemoveAt(1);
  EXPECT_EQ(buttons.At(1), 1);
  EXPECT_EQ(buttons.KeyAt(1), "Button1");
}

}  // namespace
