// The outcome of a status code and the status record behind a control's status object.

#include <gtest/gtest.h>

#include "displaycontrols/controlbase/WriteStatus.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::display;

// Only 5 and 6 look at the result flag. Code 1 is a reset with either flag, and -1, 3 and 4 are
// failures even when the flag is true. The neighbours 0, 2, 7 and -2 show that other codes give
// None and are not taken as failures.
TEST(WriteOutcome, ClassifiesEveryCode) {
  struct Case {
    int32_t code;
    bool result;
    WriteOutcome expected;
  };
  const Case cases[] = {
      {1, true, WriteOutcome::Reset},   {1, false, WriteOutcome::Reset},  {-1, true, WriteOutcome::Failed},
      {3, true, WriteOutcome::Failed},  {4, true, WriteOutcome::Failed},  {5, true, WriteOutcome::Written},
      {5, false, WriteOutcome::Failed}, {6, true, WriteOutcome::Written}, {6, false, WriteOutcome::Failed},
      {0, true, WriteOutcome::None},    {2, true, WriteOutcome::None},    {7, true, WriteOutcome::None},
      {-2, false, WriteOutcome::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyWriteStatus(c.code, c.result), c.expected) << c.code << " result " << c.result;
}

// SetValue reduces the value to a boolean: a number is true unless it is zero, so -7 counts as
// true. An empty value and a text that is no boolean become false, and the call still answers
// S_OK.
TEST(WriteStatusRecord, ResultFlagReadsAnyValueAsBoolean) {
  struct Case {
    Variant value;
    bool expected;
  };
  const Case cases[] = {
      {Variant(int16_t{1}), true},  // the DD processing's VT_I2 1
      {Variant(true), true},        // VARIANT_BOOL true
      {Variant(false), false},     {Variant(int32_t{-7}), true},   {Variant(0.0), false},
      {Variant(), false},          {Variant("not a flag"), false},
  };
  for (const Case& c : cases) {
    WriteStatusRecord record;
    EXPECT_EQ(record.SetValue(c.value), S_OK);
    EXPECT_EQ(record.Result(), c.expected) << static_cast<int>(c.value.Type());
    Variant out;
    ASSERT_EQ(record.GetValue(&out), S_OK);
    // The value comes back as VT_BOOL whatever type went in, so the original value is not kept.
    ASSERT_EQ(out.Type(), VT_BOOL);
    EXPECT_EQ(out.Bool(), c.expected);
  }
}

// The flag starts false, so code 5 without a value is a failure. After a true flag the same code
// means written.
TEST(WriteStatusRecord, OutcomeFollowsTheFlagAndResetClearsIt) {
  WriteStatusRecord record;
  EXPECT_EQ(record.PutStatus(5), WriteOutcome::Failed);  // no SetValue yet
  EXPECT_EQ(record.SetValue(Variant(int16_t{1})), S_OK);
  EXPECT_EQ(record.PutStatus(5), WriteOutcome::Written);
  EXPECT_EQ(record.Status(), 5);
  // Code 1 clears the flag as well as reporting a reset. Without that, the 6 that follows would be
  // taken as written on the strength of the previous write's result.
  EXPECT_EQ(record.PutStatus(1), WriteOutcome::Reset);
  EXPECT_FALSE(record.Result());
  EXPECT_EQ(record.PutStatus(6), WriteOutcome::Failed);  // the next write starts without a result
  int32_t code = 0;
  ASSERT_EQ(record.GetStatus(&code), S_OK);
  EXPECT_EQ(code, 6);
}

// Worker data, user data and error text are separate slots that do not disturb each other, and the
// two values come back with the type they were given.
TEST(WriteStatusRecord, KeepsItsValuesAndHandsOutCopies) {
  WriteStatusRecord record;
  EXPECT_EQ(record.PutWorkerData(Variant(int32_t{42})), S_OK);
  EXPECT_EQ(record.PutUserData(Variant("user")), S_OK);
  EXPECT_EQ(record.SetErrorText("device busy"), S_OK);

  Variant worker, user;
  std::string text;
  ASSERT_EQ(record.GetWorkerData(&worker), S_OK);
  ASSERT_EQ(record.GetUserData(&user), S_OK);
  ASSERT_EQ(record.GetErrorText(&text), S_OK);
  EXPECT_EQ(worker, Variant(int32_t{42}));
  EXPECT_EQ(user, Variant("user"));
  EXPECT_EQ(text, "device busy");

  text = "changed";  // a copy: the record keeps its own text
  std::string again;
  EXPECT_EQ(record.GetErrorText(&again), S_OK);
  EXPECT_EQ(again, "device busy");
}

// Each getter checks its out pointer before writing to it. The record is const because reading
// must not change it.
TEST(WriteStatusRecord, NullOutPointersAreRefused) {
  const WriteStatusRecord record;
  EXPECT_EQ(record.GetWorkerData(nullptr), E_POINTER);
  EXPECT_EQ(record.GetStatus(nullptr), E_POINTER);
  EXPECT_EQ(record.GetErrorText(nullptr), E_POINTER);
  EXPECT_EQ(record.GetUserData(nullptr), E_POINTER);
  EXPECT_EQ(record.GetValue(nullptr), E_POINTER);
}

}  // namespace
