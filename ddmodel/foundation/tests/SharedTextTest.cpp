// The texts a value item's copies share: one block between the copies, a block of its own for the
// copy whose text changes, nothing changed by setting the text held, and the binary form of each.

#include "ddmodel/foundation/SharedText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"

namespace {

constexpr CItemTexts::Text kAll[] = {CItemTexts::kConstantUnit, CItemTexts::kVariableUnit, CItemTexts::kHelp,
                                     CItemTexts::kLabel, CItemTexts::kErrorText};

CItemTexts Filled() {
  CItemTexts texts;
  for (const CItemTexts::Text which : kAll) texts.put(which, CStrPP(("text " + std::to_string(which)).c_str()));
  return texts;
}

// Whether both hold the very same text object, as copies that share their block do.
bool Shared(const CItemTexts& a, const CItemTexts& b, CItemTexts::Text which) { return &a.get(which) == &b.get(which); }

TEST(ItemTexts, ACopyThatChangesATextLeavesTheOthersAsTheyWere) {
  for (const CItemTexts::Text changed : kAll) {
    const CItemTexts original = Filled();
    const CItemTexts other = original;
    CItemTexts copy = original;
    for (const CItemTexts::Text which : kAll) EXPECT_TRUE(Shared(copy, original, which)) << which;

    copy.put(changed, CStrPP(("text " + std::to_string(changed)).c_str()));  // the text it holds
    EXPECT_TRUE(Shared(copy, original, changed)) << changed;

    copy.put(changed, CStrPP("new"));
    EXPECT_EQ(copy.get(changed).str(), "new");
    EXPECT_FALSE(copy == original) << changed;
    for (const CItemTexts::Text which : kAll) {
      EXPECT_EQ(original.get(which).str(), "text " + std::to_string(which)) << changed << " " << which;
      EXPECT_TRUE(Shared(other, original, which)) << changed << " " << which;
      if (which != changed) {
        EXPECT_EQ(copy.get(which).str(), original.get(which).str()) << changed;
      }
    }
    copy.put(changed, CStrPP());
    EXPECT_EQ(copy.get(changed).Len(), 0) << changed;
  }
}

TEST(SharedText, TextsEqualByteForByteShareOneBufferWhereverTheyWereMade) {
  const CSharedText first(CStrPP("trans1_sensor_value"));
  CSharedText again;
  std::thread([&] { again = CStrPP("trans1_sensor_value"); }).join();
  EXPECT_EQ(&again.get(), &first.get());

  const CSharedText other(CStrPP("TRANS1_SENSOR_VALUE"));  // equal to the process's comparison, not byte for byte
  EXPECT_NE(&other.get(), &first.get());
  EXPECT_EQ(other.get().str(), "TRANS1_SENSOR_VALUE");

  // Many texts made and let go of on the way: the table sweeps out what nobody holds, and the
  // texts still held are found and read as they were.
  for (int round = 0; round < 3; ++round) {
    std::vector<CSharedText> passing;
    for (int i = 0; i < 3000; ++i) passing.emplace_back(CStrPP(("passing " + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(&CSharedText(CStrPP("trans1_sensor_value")).get(), &first.get());
  EXPECT_EQ(first.get().str(), "trans1_sensor_value");
  const CSharedText fresh(CStrPP("passing 7"));
  EXPECT_EQ(fresh.get().str(), "passing 7");
}

TEST(ItemTexts, ASharedTextIsHeldItselfAndEqualTextsCompareEqual) {
  const CSharedText label(CStrPP("Pressure"));
  CItemTexts a;
  EXPECT_TRUE(a == CItemTexts());
  a.put(CItemTexts::kLabel, label);
  EXPECT_EQ(&a.get(CItemTexts::kLabel), &label.get());
  EXPECT_EQ(a.get(CItemTexts::kHelp).Len(), 0);

  CItemTexts b;  // the same texts in a block of its own
  b.put(CItemTexts::kLabel, CStrPP("Pressure"));
  EXPECT_TRUE(a == b);
  b.put(CItemTexts::kHelp, CStrPP("help"));
  EXPECT_FALSE(a == b);
  b.put(CItemTexts::kHelp, CSharedText());
  EXPECT_TRUE(a == b);
}

TEST(ItemTexts, EachTextReadsBackFromItsBinaryFormAndAFailedReadKeepsIt) {
  const CItemTexts written = Filled();
  std::stringstream stream;
  for (const CItemTexts::Text which : kAll) written.Serialize(which, stream);
  CItemTexts read;
  for (const CItemTexts::Text which : kAll) read.Deserialize(which, stream);
  EXPECT_TRUE(read == written);

  std::stringstream cut(stream.str().substr(0, 3));
  CItemTexts kept = written;
  EXPECT_THROW(kept.Deserialize(CItemTexts::kLabel, cut), ECommonException);
  EXPECT_TRUE(kept == written);
}

}  // namespace
