#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ErrorInfo.h"
#include "platform/variant/Variant.h"

namespace {

kv::ComPtr<IResourceProvider> NewProvider() {
  kv::ComPtr<IResourceProvider> provider;
  EXPECT_EQ(CreateResourceProvider(nullptr, IResourceProvider::kIid, provider.ReleaseAndGetVoidAddressOf()), S_OK);
  return provider;
}

}  // namespace

TEST(ResourceProviderTest, PrintFFormatsOneValueByTheFormatsLastLetter) {
  struct Case {
    const char* format;
    Variant value;
    const char* expected;  // null: E_FAIL
  };
  const std::string longResult(300, ' ');
  const Case cases[] = {
      {"%d", Variant(3.7), "4"},          // the variant conversion rounds
      {"%x", Variant(-1.0), "ffffffff"},  // does not convert: low 32 bits of the truncation
      {"%X", Variant(int32_t(255)), "FF"},
      {"0x%04X", Variant(int32_t(10)), "0x000A"},  // a prefix text before the conversion
      {"%5.2f", Variant(int32_t(3)), " 3.00"},
      {"%e", Variant("2.5"), "2.500000e+00"},  // text converted to a double
      {"%s", Variant(int32_t(42)), "42"},
      {"%S", Variant("abc"), "abc"},               // S formats as s
      {"%C", Variant(int32_t(65)), "A"},           // C formats as c
      {"%u", Variant(int32_t(-2)), "4294967294"},  // a negative integer: low 32 bits, as a real's
      {"%X", Variant("-3"), "FFFFFFFD"},           // a text read as a number likewise
      {"%u", Variant("abc"), "0"},                 // no number at all: an empty value
      {"%d", Variant("abc"), "0"},                 // refused by the conversion: an empty value
      {"%n%d", Variant(int32_t(7)), "7"},          // %n refused by the formatter: the plain text
      {"%d%d", Variant(int32_t(7)), "7"},          // two conversions: the plain text
      {"%300d", Variant(int32_t(1)), nullptr},     // filled below: a long result, not cut
      {"", Variant(int32_t(1)), nullptr},          // empty format
      {"%q", Variant(int32_t(1)), nullptr},        // unknown last letter
      {"%n", Variant(int32_t(1)), nullptr},        // n is no conversion letter of its own
      {"%s", Variant(""), nullptr},                // empty result
  };
  auto provider = NewProvider();
  for (const Case& c : cases) {
    std::string result = "untouched";
    const HRESULT hr = provider->PrintF(c.format, c.value, &result);
    if (std::string(c.format) == "%300d") {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(result.size(), 300u);
      EXPECT_EQ(result.back(), '1');
      continue;
    }
    if (c.expected) {
      EXPECT_EQ(hr, S_OK) << c.format;
      EXPECT_EQ(result, c.expected) << c.format;
    } else {
      EXPECT_EQ(hr, E_FAIL) << c.format;
      EXPECT_EQ(result, "untouched") << c.format;
    }
  }
  EXPECT_EQ(provider->PrintF("%d", Variant(int32_t(1)), nullptr), E_POINTER);
}

TEST(ResourceProviderTest, TextsComeFromTheStringTable) {
  auto provider = NewProvider();
  std::string text;
  ASSERT_EQ(provider->LoadStdString(idErrMaskRequ, &text), S_OK);
  EXPECT_EQ(text, "DD Syntax Error: Masked command request byte not completed!");
  ASSERT_EQ(provider->LoadStdString(idErrVarNameNotDefined, &text), S_OK);
  EXPECT_EQ(text, "");
  ASSERT_EQ(provider->LoadObjectErrorCode(-1, &text), S_OK);
  EXPECT_EQ(text, "cyclic evaluation of variable");
  ASSERT_EQ(provider->LoadObjectErrorCode(0, &text), S_OK);
  EXPECT_EQ(text, "Object Error");

  std::string entry;
  ASSERT_EQ(provider->LoadStdString(idCommStatusEntry, &entry), S_OK);
  struct Case {
    const char* language;
    const char* expected;
  };
  for (const Case& c :
       {Case{"de", "Kommunikationsfehler"}, Case{"xx", "Communication error"}, Case{"", "Communication error"}}) {
    ASSERT_EQ(provider->FilterLanguageText(entry, c.language, &text), S_OK);
    EXPECT_EQ(text, c.expected) << c.language;
  }
  EXPECT_EQ(provider->LoadStdString(idSOK, nullptr), E_POINTER);
}

TEST(ResourceProviderTest, AnswersOnlyItsInterface) {
  auto provider = NewProvider();
  EXPECT_TRUE(kv::QueryAs<IResourceProvider>(provider.Get()));
  EXPECT_TRUE(kv::QueryAs<ISupportErrorInfo>(provider.Get()));
  EXPECT_FALSE(kv::QueryAs<IDDTracer>(provider.Get()));
}

TEST(ResourceProviderTest, EachThreadKeepsOneProviderForAllItsCallers) {
  IResourceProvider* first = nullptr;
  IResourceProvider* again = nullptr;
  ASSERT_EQ(ThreadResourceProvider(first), S_OK);
  ASSERT_EQ(ThreadResourceProvider(again), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  std::string text;
  EXPECT_EQ(first->LoadStdString(idErrMaskRequ, &text), S_OK);
  EXPECT_EQ(text, "DD Syntax Error: Masked command request byte not completed!");

  IResourceProvider* other = nullptr;
  HRESULT hr = E_FAIL;
  std::thread thread([&] { hr = ThreadResourceProvider(other); });
  thread.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, first) << "another thread has a provider of its own";
}
