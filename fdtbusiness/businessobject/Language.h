#pragma once
// The DTM's user-interface language: the frame's locale identifier checked against the languages
// the device package declares (its data file DtmSupportedLanguages.xml, else German, English and
// French), the two-letter code of a locale, and the fdt:SupportedLanguages element of the
// information and parameter documents. The current language code is one per thread
// (modStdResources), shared by every DTM of the library on that thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComBase.h"

struct IDDContext;
struct IDDInformation;

namespace kv::fdtbusiness::Language {

// The locale identifier of US English, the fall-back language.
inline constexpr int32_t kUsEnglish = 1033;
// The device package's file of supported languages, in its data folder.
inline constexpr const char* kSupportedLanguagesFile = "DtmSupportedLanguages.xml";

// The lower-case two-letter code of a locale identifier; "en" for every identifier not listed.
std::string LanguageCodeFromLocale(int32_t localeId);
// True for the thirteen English locale identifiers.
bool IsEnglishLocale(int32_t localeId);

// The `languageId` of every `LanguageId` element of a supported-languages file, in document order,
// 0 for one that is no whole number (blanks around it allowed); nullopt when the text does not parse.
std::optional<std::vector<int32_t>> ReadDeclaredLanguageIds(std::string_view fileText);

// Whether the package declares the language: the first non-zero `languageId` of a `LanguageId`
// element of the package's file that equals localeId; a file that does not parse declares none;
// without a file (or without information) 1031, 1033 and 1036. Never raises.
bool IsLanguageSupported(IDDInformation* information, int32_t localeId);

// The fdt:SupportedLanguages element: one fdt:LanguageId per usable `LanguageId` element of the
// package's file, in document order; without information, file or a parsable file the default
// element of 1031, 1033 and 1036. Never raises.
std::string GetSupportedLanguagesXml(IDDInformation* information);

// IDtm::SetLanguage for the business object.
//   fdtState: the DTM's FDT state; only Running, Configured and CommunicationSet accept the call.
//   packagePath: the device package's path, empty while it is not known (then *result is True and
//     nothing is stored).
//   componentModel: the configured object-model context (creating it when needed), or null.
//   frameContainer, systemTag: OnFunctionChanged goes to the container's IDtmEvents (errors
//     ignored).
//   languageIdentifier: the business object's locale identifier, updated.
// *result: True when the requested language is in use afterwards. Sets the thread's language
// code and the context's LanguageIdentifier. A failing context write gives its HRESULT.
HRESULT SetLanguage(int32_t localeId, int32_t fdtState, const std::string& packagePath,
                    const std::function<ComPtr<IDDContext>()>& componentModel, IUnknown* frameContainer,
                    const std::string& systemTag, int32_t* languageIdentifier, bool* result) noexcept;

}  // namespace kv::fdtbusiness::Language
