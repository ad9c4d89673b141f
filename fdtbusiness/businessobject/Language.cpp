/*
 * Decides which user-interface language a DTM runs in and puts it into effect. SetLanguage checks
 * the DTM's state, looks the requested locale up among the package's declared languages, turns it
 * into a two-letter code, stores that code for the thread and in the object-model context, and
 * then tells the frame that its functions changed. ReadDeclaredLanguages feeds both this check and
 * the XML list of supported languages, so both rest on the same file, which is asked for again at
 * each call.
 */
#include "fdtbusiness/businessobject/Language.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness::Language {

namespace {

// Locale identifiers by language code; a row's list ends at its first 0.
struct LocaleRow {
  std::string_view code;
  // Unused places are zero, so a search for 0 would hit the first row that is not full. The
  // Spanish row fills all 20 places; a longer row needs a larger array.
  std::array<int32_t, 20> ids;
};

// English has no row, because "en" is the answer for whatever is not found here. The regional
// variants of a language lie 1024 apart: 1031, 2055 and 3079 all give "de".
constexpr LocaleRow kLocaleCodes[] = {
    {"af", {1078}},
    {"ar", {1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313, 14337, 15361, 16385}},
    {"az", {1068, 2092}},
    {"be", {1059}},
    {"bg", {1026}},
    {"ca", {1027}},
    {"cs", {1029}},
    {"da", {1030}},
    {"de", {1031, 2055, 3079, 4103, 5127}},
    {"el", {1032}},
    {"es", {1034,  2058,  3082,  4106,  5130,  6154,  7178,  8202,  9226,  10250,
            11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
    {"et", {1051}},
    {"eu", {1069}},
    {"fi", {1035}},
    {"fo", {1080}},
    {"fr", {1036, 2060, 3084, 4108, 5132, 6156}},
    {"gl", {1110}},
    {"gu", {1095}},
    {"hi", {1081}},
    {"hu", {1038}},
    {"hy", {1067}},
    {"in", {1057}},
    {"is", {1039}},
    {"it", {1040, 2064}},
    {"iw", {1037}},
    {"ja", {1041}},
    {"ka", {1079}},
    {"kk", {1087}},
    {"kn", {1099}},
    {"ko", {1042}},
    {"ky", {1088}},
    {"lt", {1063}},
    {"lv", {1062}},
    {"mk", {1071}},
    {"mn", {1104}},
    {"mr", {1102}},
    {"ms", {1086, 2110}},
    {"nl", {1043, 2067}},
    {"no", {1044, 2068}},
    {"pa", {1094}},
    {"po", {1045}},
    {"pt", {1046, 2070}},
    {"ro", {1048}},
    {"ru", {1049}},
    {"sa", {1103}},
    {"sl", {1060}},
    {"sq", {1052}},
    {"sr", {2074, 3098}},
    {"sv", {1053, 2077}},
    {"sw", {1089}},
    {"ta", {1097}},
    {"te", {1098}},
    {"th", {1054}},
    {"tr", {1055}},
    {"tt", {1092}},
    {"uk", {1058}},
    {"ur", {1056}},
    {"uz", {1091, 2115}},
    {"vi", {1066}},
    {"zh", {1028, 2052, 3076, 4100, 5124}},
};

// Needed beside the table because the code "en" is ambiguous: it stands for real English and for a
// locale the table lacks. SetLanguage uses this list to tell the two apart.
constexpr int32_t kEnglishLocales[] = {1033, 2057, 3081,  4105,  5129,  6153, 7177,
                                       8201, 9225, 10249, 11273, 12297, 13321};
// What a package without its own file declares, in this order.
constexpr int32_t kDefaultLanguages[] = {1031, 1033, 1036};

// The package's declared languages: nullopt without a file (or information); an empty list also
// for a file that does not parse. Unusable `languageId` attributes give 0.
struct DeclaredLanguages {
  // Separates a broken file from one that declares nothing: GetSupportedLanguagesXml falls back to
  // the defaults when this is false, while IsLanguageSupported just sees an empty list.
  bool parsed = false;
  std::vector<int32_t> ids;
};

// The number must fill the whole text once the blanks are trimmed: " 1031 " gives 1031, while
// "1031x", "+1031", an empty text and a number too large for 32 bits give 0.
int32_t NumberOr0(const std::string& text) {
  std::string_view digits(text);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

std::optional<DeclaredLanguages> ReadDeclaredLanguages(IDDInformation* information) {
  if (!information) return std::nullopt;
  std::string dataPath;
  if (FAILED(information->get_DataPath(&dataPath)) || dataPath.empty()) return std::nullopt;
  const std::string text = FDT12Utils::ReadTextFile(kSupportedLanguagesFile, dataPath);
  // An empty file counts as no file, so the default languages apply.
  if (text.empty()) return std::nullopt;
  DeclaredLanguages declared;
  if (auto ids = ReadDeclaredLanguageIds(text)) {
    declared.parsed = true;
    declared.ids = std::move(*ids);
  }
  return declared;
}

// Entries of 0 are left out and duplicates stay: {1031, 0, 1036} gives two LanguageId elements.
std::string LanguagesElement(const std::vector<int32_t>& ids) {
  std::string out = "<fdt:SupportedLanguages>";
  for (const int32_t id : ids)
    if (id != 0) out += "<fdt:LanguageId languageId=\"" + std::to_string(id) + "\"/>";
  return out + "</fdt:SupportedLanguages>";
}

bool AcceptsLanguage(int32_t fdtState) {
  using fdt::DtmState;
  const auto state = static_cast<DtmState>(fdtState);
  return state == DtmState::Running || state == DtmState::Configured || state == DtmState::CommunicationSet;
}

// A failed read gives null, which ReadDeclaredLanguages treats like a package without a file.
ComPtr<IDDInformation> InformationOf(IDDContext* context) {
  ComPtr<IDDInformation> information;
  if (FAILED(context->get_Information(information.ReleaseAndGetAddressOf()))) return nullptr;
  return information;
}

// The event is optional: no container, or one without IDtmEvents, is passed over. Clearing the
// error info afterwards keeps a failed event from leaving an error behind a call that itself
// succeeded.
void NotifyFunctionsChanged(IUnknown* frameContainer, const std::string& systemTag) {
  if (!frameContainer) return;
  ComPtr<IDtmEvents> events;
  if (FAILED(frameContainer->QueryInterface(IDtmEvents::kIid, events.ReleaseAndGetVoidAddressOf())) || !events) return;
  kv::IgnoreFailed(events->OnFunctionChanged(systemTag), "OnFunctionChanged");
  ClearErrorInfo();
}

}  // namespace

std::optional<std::vector<int32_t>> ReadDeclaredLanguageIds(std::string_view fileText) {
  clsXml document;
  if (!document.TryLoad(fileText)) return std::nullopt;
  std::vector<int32_t> ids;
  for (const xml::Element* element : document.FindElements("LanguageId"))
    ids.push_back(NumberOr0(clsXml::GetInformationByElement(element, "languageId")));
  return ids;
}

std::string LanguageCodeFromLocale(int32_t localeId) {
  // 0 must not reach the search, where it would match the zero padding of a row.
  if (localeId != 0) {
    for (const LocaleRow& row : kLocaleCodes)
      if (std::find(row.ids.begin(), row.ids.end(), localeId) != row.ids.end()) return std::string(row.code);
  }
  return "en";
}

bool IsEnglishLocale(int32_t localeId) {
  return std::find(std::begin(kEnglishLocales), std::end(kEnglishLocales), localeId) != std::end(kEnglishLocales);
}

bool IsLanguageSupported(IDDInformation* information, int32_t localeId) {
  try {
    const auto declared = ReadDeclaredLanguages(information);
    // The conditional yields a temporary vector in either case; binding it to a const reference
    // keeps it alive to the end of the block.
    const auto& ids =
        declared ? declared->ids : std::vector<int32_t>(std::begin(kDefaultLanguages), std::end(kDefaultLanguages));
    // 0 is turned away because unusable file entries are stored as 0 and would otherwise match it.
    return localeId != 0 && std::find(ids.begin(), ids.end(), localeId) != ids.end();
  } catch (...) {
    // A failure while reading counts as not supported, so SetLanguage goes on with US English.
    kv::IgnoreFailure();
    return false;
  }
}

std::string GetSupportedLanguagesXml(IDDInformation* information) {
  try {
    const auto declared = ReadDeclaredLanguages(information);
    if (declared && declared->parsed) return LanguagesElement(declared->ids);
  } catch (...) {
    kv::IgnoreFailure();
  }
  return LanguagesElement({std::begin(kDefaultLanguages), std::end(kDefaultLanguages)});
}

HRESULT SetLanguage(int32_t localeId, int32_t fdtState, const std::string& packagePath,
                    const std::function<ComPtr<IDDContext>()>& componentModel, IUnknown* frameContainer,
                    const std::string& systemTag, int32_t* languageIdentifier, bool* result) noexcept {
  if (!languageIdentifier || !result) return E_POINTER;
  *result = false;
  if (!AcceptsLanguage(fdtState)) return S_OK;
  return Guarded([&] {
    *result = true;
    if (packagePath.empty()) return S_OK;
    // Without a context the call leaves the thread's code and the identifier alone and still
    // answers True.
    const ComPtr<IDDContext> context = componentModel ? componentModel() : nullptr;
    if (!context) return S_OK;

    *languageIdentifier = localeId;
    // With 1031 declared, the code becomes "de" and the identifier 1031. With 2057 declared, the
    // code is "en" and the identifier stays 2057, since that is an English locale. An undeclared
    // 1040 ends as "en", 1033 and False.
    if (IsLanguageSupported(InformationOf(context.Get()).Get(), localeId)) {
      kv::SetApartmentLanguage(LanguageCodeFromLocale(localeId));
      // A declared language the locale table does not know is shown in US English.
      if (kv::ApartmentLanguage() == "en" && !IsEnglishLocale(localeId)) {
        *languageIdentifier = kUsEnglish;
        *result = false;
      }
    } else {
      *languageIdentifier = kUsEnglish;
      kv::SetApartmentLanguage("en");
      *result = false;
    }
    // The code is read back from the thread, so context and thread agree whichever branch ran. A
    // failed write leaves the block here, before the frame is notified.
    Check(context->put_LanguageIdentifier(kv::ApartmentLanguage()));
    NotifyFunctionsChanged(frameContainer, systemTag);
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness::Language
