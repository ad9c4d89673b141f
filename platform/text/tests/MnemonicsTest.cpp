/*
 * Covers doubled ampersands, a single one at the start and one at the end with nothing after it.
 */
#include <gtest/gtest.h>

#include "platform/text/Mnemonics.h"

namespace kv {
namespace {

TEST(Mnemonics, ShownTextsDropMnemonics) {
  EXPECT_EQ(StripMnemonics("Save && Exit"), "Save & Exit");
  EXPECT_EQ(StripMnemonics("&File"), "File");
  EXPECT_EQ(StripMnemonics("A && B && C"), "A & B & C");
  EXPECT_EQ(StripMnemonics("End&"), "End");
}

}  // namespace
}  // namespace kv
