// The DTM's language: the locale tables, the package's declared languages (a copy of the device
// package whose data folder the test fills) and SetLanguage on a real context.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/businessobject/Language.h"
#include "fdtbusiness/fdtxml/tests/TestFiles.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/fdt/FdtTypes.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// The expected answer when the package has no language file, when the file does not parse and when
// there is no package information.
constexpr const char* kDefaultElement =
    "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1031\"/><fdt:LanguageId languageId=\"1033\"/>"
    "<fdt:LanguageId languageId=\"1036\"/></fdt:SupportedLanguages>";

// Declares the fdt prefix so that a case can use prefixed elements and still be well-formed.
std::string File(const std::string& elements) {
  return "<?xml version=\"1.0\"?><DtmSupportedLanguages xmlns:fdt=\"x\">" + elements + "</DtmSupportedLanguages>";
}

// A context on a copy of the device package; the file, when given, lies in its data folder.
class PackageWithLanguages {
public:
  // The file has to be in the copy before the context is created on it. Without a value nothing is
  // written.
  explicit PackageWithLanguages(const std::optional<std::string>& file) {
    if (file) copy_.Put(Language::kSupportedLanguagesFile, *file);
    rig_ = std::make_unique<contexttest::ContextRig>(copy_.Path());
  }
  IDDContext* Context() const { return rig_->context.Get(); }
  ComPtr<IDDInformation> Information() const {
    ComPtr<IDDInformation> information;
    EXPECT_EQ(Context()->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    return information;
  }

private:
  // Declared before the rig, so it is destroyed after it and the package copy outlives the context
  // that uses it.
  fdtxmltest::PackageCopy copy_{packagetest::PackageLibraryPath(), "Pressure"};
  std::unique_ptr<contexttest::ContextRig> rig_;
};

class LanguageTest : public ::testing::Test {
protected:
  // SetLanguage changes the apartment's language, which outlasts a single test. Resetting it keeps
  // the tests independent of their order; the last one expects "en".
  ~LanguageTest() override { kv::SetApartmentLanguage("en"); }
};

}  // namespace

TEST_F(LanguageTest, LanguageCodeFromLocale) {
  // Locales of one primary language share a code: 1031 (0x0407), 2055 (0x0807) and 5127 (0x1407)
  // all have 7 in the low ten bits. Those bits alone do not decide, though: 3098 (0x0C1A) gives
  // "sr", while 1050 (0x041A) has the same low bits and falls back to "en", as do 0, -1 and 99999.
  const std::pair<int32_t, const char*> cases[] = {
      {1031, "de"}, {2055, "de"}, {5127, "de"}, {1033, "en"},  {2057, "en"},  {1036, "fr"}, {6156, "fr"},
      {1045, "po"}, {1037, "iw"}, {1057, "in"}, {20490, "es"}, {16385, "ar"}, {5124, "zh"}, {3098, "sr"},
      {2115, "uz"}, {1050, "en"}, {0, "en"},    {-1, "en"},    {99999, "en"}};
  for (const auto& [locale, code] : cases) EXPECT_EQ(Language::LanguageCodeFromLocale(locale), code) << locale;
}

TEST_F(LanguageTest, EnglishLocales) {
  // These run from 0x0409 to 0x3409 in steps of 0x400. The next step, 14345 (0x3809), is not
  // accepted, and neither is 1050, although its language code falls back to "en".
  for (int32_t locale : {1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273, 12297, 13321})
    EXPECT_TRUE(Language::IsEnglishLocale(locale)) << locale;
  for (int32_t locale : {0, 1031, 1050, 14345}) EXPECT_FALSE(Language::IsEnglishLocale(locale)) << locale;
}

TEST_F(LanguageTest, SupportedLanguagesElementAndSupport) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    const char* element;
    std::vector<int32_t> supported, unsupported;
  };
  // A file that parses replaces the defaults entirely, so 1031 is unsupported once only 2057 and
  // 1045 are declared. LanguageId is found at any depth, but not with a prefix; a file with only
  // prefixed ones yields an empty element, not the default. Identifiers that are missing, zero or
  // not numeric are skipped. For a file that does not parse the two functions differ: the element
  // is the default, yet no language counts as supported.
  const Case cases[] = {
      {"no file", std::nullopt, kDefaultElement, {1031, 1033, 1036}, {1040, 2057, 0}},
      {"declared languages",
       File("<LanguageId languageId=\"2057\"/><Other languageId=\"1040\"/><x><LanguageId languageId=\"1045\"/></x>"),
       "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"2057\"/><fdt:LanguageId languageId=\"1045\"/>"
       "</fdt:SupportedLanguages>",
       {2057, 1045},
       {1031, 1040}},
      {"unusable identifiers skipped",
       File("<LanguageId languageId=\"abc\"/><LanguageId/><LanguageId languageId=\"0\"/>"
            "<LanguageId languageId=\"1036\" other=\"1\"/>"),
       "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1036\"/></fdt:SupportedLanguages>",
       {1036},
       {0, 1031}},
      {"prefixed elements only",
       File("<fdt:LanguageId languageId=\"1031\"/>"),
       "<fdt:SupportedLanguages></fdt:SupportedLanguages>",
       {},
       {1031, 1033}},
      {"does not parse",
       std::string("<DtmSupportedLanguages><LanguageId languageId=\"1031\">"),
       kDefaultElement,
       {},
       {1031, 1033, 1036}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageWithLanguages package(c.file);
    EXPECT_EQ(Language::GetSupportedLanguagesXml(package.Information().Get()), c.element);
    for (int32_t id : c.supported) EXPECT_TRUE(Language::IsLanguageSupported(package.Information().Get(), id)) << id;
    for (int32_t id : c.unsupported) EXPECT_FALSE(Language::IsLanguageSupported(package.Information().Get(), id)) << id;
  }
  // No package information is treated like a package without the file.
  EXPECT_EQ(Language::GetSupportedLanguagesXml(nullptr), kDefaultElement);
  EXPECT_TRUE(Language::IsLanguageSupported(nullptr, 1036));
  EXPECT_FALSE(Language::IsLanguageSupported(nullptr, 1040));
}

TEST_F(LanguageTest, SetLanguageChoosesTheLanguageOrFallsBackToUsEnglish) {
  struct Case {
    std::optional<std::string> file;
    int32_t locale;
    bool result;
    int32_t identifier;
    const char* code;
  };
  // Success needs both a declared language and a known code. 1050 is declared but has no code of
  // its own, so it ends at 1033 with false. The broken file refuses even 1033: the identifier is
  // the same as requested, but the result is still false.
  const Case cases[] = {
      {std::nullopt, 1031, true, 1031, "de"},
      {std::nullopt, 1036, true, 1036, "fr"},
      {std::nullopt, 1040, false, 1033, "en"},
      {File("<LanguageId languageId=\"1050\"/>"), 1050, false, 1033, "en"},  // declared but unknown
      {File("<LanguageId languageId=\"2057\"/>"), 2057, true, 2057, "en"},
      {File("<LanguageId languageId=\"1045\"/>"), 1045, true, 1045, "po"},
      {File("<LanguageId languageId=\"1045\"/>"), 1031, false, 1033, "en"},
      {std::string("<broken"), 1033, false, 1033, "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Starts from a language that most rows do not expect, so a call that left it alone would
    // show.
    kv::SetApartmentLanguage("fr");
    PackageWithLanguages package(c.file);
    auto frame = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
    int32_t identifier = 0;
    // Starts as the opposite of the expected value, so the call has to write it.
    bool result = !c.result;
    EXPECT_EQ(Language::SetLanguage(
                  c.locale, static_cast<int32_t>(kv::fdt::DtmState::Configured), "/the/package.so",
                  [&] { return ComPtr<IDDContext>(package.Context()); }, static_cast<IFdtContainer*>(frame.Get()),
                  "PT<1>", &identifier, &result),
              S_OK);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(identifier, c.identifier);
    EXPECT_EQ(kv::ApartmentLanguage(), c.code);
    std::string modelLanguage;
    // The language must agree in three places: the returned identifier, the apartment and the
    // model's context, also after a fallback.
    EXPECT_EQ(package.Context()->get_LanguageIdentifier(&modelLanguage), S_OK);
    EXPECT_EQ(modelLanguage, c.code);
    // The container is told exactly once, whether the language was accepted or replaced by the
    // fallback.
    EXPECT_EQ(frame->events, std::vector<std::string>{"OnFunctionChanged(PT<1>)"});
  }
}

TEST_F(LanguageTest, SetLanguageInOtherStatesOrWithoutPackageChangesNothing) {
  int32_t identifier = 1036;
  bool result = true;
  int calls = 0;
  const auto componentModel = [&] {
    ++calls;
    return ComPtr<IDDContext>();
  };
  // The path is given here, so the state alone causes the refusal, and the component model is not
  // asked for.
  for (auto state : {kv::fdt::DtmState::NewEnabled, kv::fdt::DtmState::Online, kv::fdt::DtmState::Zombie}) {
    EXPECT_EQ(Language::SetLanguage(1031, static_cast<int32_t>(state), "/p.so", componentModel, nullptr, "",
                                    &identifier, &result),
              S_OK);
    EXPECT_FALSE(result);
  }
  // These states allow the change, but with an empty path there is nothing to apply it to: the
  // answer is true without a context being requested.
  for (auto state : {kv::fdt::DtmState::Running, kv::fdt::DtmState::CommunicationSet}) {
    result = false;
    EXPECT_EQ(
        Language::SetLanguage(1031, static_cast<int32_t>(state), "", componentModel, nullptr, "", &identifier, &result),
        S_OK);
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(calls, 0);
  // A known package whose context cannot be made: True, nothing stored.
  EXPECT_EQ(Language::SetLanguage(1040, static_cast<int32_t>(kv::fdt::DtmState::Configured), "/p.so", componentModel,
                                  nullptr, "", &identifier, &result),
            S_OK);
  EXPECT_TRUE(result);
  // This time the callback did run and returned null. The identifier stays at 1036 although 1040
  // was asked for.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(identifier, 1036);
  EXPECT_EQ(kv::ApartmentLanguage(), "en");
}
