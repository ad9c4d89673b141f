/*
 * Serves standard strings, language filtering and printf-style formatting of one value through a
 * COM object that holds no state. The string members delegate to free functions inside Run, which
 * turns exceptions into E_FAIL, while PrintF has its own handler because it also leaves an error
 * record. FormatOneValue does the formatting and takes its value from Converted or UnsignedOf,
 * which supply a fallback when the variant conversion fails. ThreadResourceProvider keeps one
 * instance per thread, made through CreateResourceProvider.
 */
#include "ddmodel/context/ResourceProvider.h"

#include <cmath>

#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "platform/com/ComServer.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

using kv::automation::TextIn;
using kv::automation::TextOut;

namespace {

// The value changed to tag vt, or that tag's empty value when it does not change.
Variant Converted(const Variant& value, VARTYPE vt) {
  Variant out;
  if (SUCCEEDED(VariantChangeType(out, value, vt))) return out;
  Variant empty;
  // An empty variant converts to 0 for VT_I4 and VT_R8 and to an empty string for VT_BSTR, so the
  // accessor the caller applies next finds the tag it expects.
  kv::IgnoreFailed(VariantChangeType(out, empty, vt), "VariantChangeType");
  return out;
}

// A 32-bit unsigned value: the conversion, else the low 32 bits of the truncated value (a
// negative integer or real, or one beyond 32 bits), else 0.
uint32_t UnsignedOf(const Variant& value) {
  Variant out;
  if (SUCCEEDED(VariantChangeType(out, value, VT_UI4))) return out.UI4();
  Variant real;
  if (SUCCEEDED(VariantChangeType(real, value, VT_R8))) {
    const double d = real.R8();
    // The bound stays below 2^63 (about 9.22e18) because casting a NaN, an infinity or a larger
    // double to int64_t is undefined. Going through the signed type keeps the two's complement
    // bits: -2.5 truncates to -2 and gives 4294967294.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18)
      return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
  }
  return 0;
}

class ResourceProvider final : public kv::ComObject<ResourceProvider, IResourceProvider, ISupportErrorInfo> {
public:
  HRESULT LoadStdString(enumStringConstants id, std::string* result) override {
    if (!result) return E_POINTER;
    return Run([&] { *result = TextOut(::LoadStdString(static_cast<uint32_t>(id))); });
  }
  HRESULT LoadObjectErrorCode(int32_t code, std::string* result) override {
    if (!result) return E_POINTER;
    return Run([&] { *result = TextOut(::LoadObjectErrorCode(code)); });
  }
  HRESULT FilterLanguageText(const std::string& source, const std::string& language, std::string* result) override {
    if (!result) return E_POINTER;
    return Run([&] {
      *result = TextOut(::FilterLanguageText(TextIn(source), TextIn(language.empty() ? std::string("en") : language)));
    });
  }
  HRESULT PrintF(const std::string& format, const Variant& value, std::string* result) override {
    if (!result) return E_POINTER;
    // The caller's string is written only on success; a thrown exception and a nullopt both end in
    // the same error record.
    std::optional<std::string> text;
    try {
      text = FormatOneValue(format, value);
    } catch (...) {
      kv::IgnoreFailure();
    }
    if (!text)
      return kv::ReportError(E_FAIL, "KvDdModel.ResourceProvider", "The value cannot be formatted.",
                             IResourceProvider::kIid);
    *result = std::move(*text);
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IResourceProvider::kIid ? S_OK : S_FALSE; }

private:
  template <class Work>
  static HRESULT Run(Work&& work) noexcept {
    try {
      work();
      return S_OK;
    } catch (...) {
      TraceCaughtFailure();
      return E_FAIL;
    }
  }
};

}  // namespace

std::optional<std::string> FormatOneValue(const std::string& format, const Variant& value) {
  if (format.empty()) return std::nullopt;
  std::string fmt = format;
  std::string text;
  // Only the last character selects the conversion, so "%04X" with 255 gives "00FF", while "%d mm"
  // ends in m and gives nullopt.
  switch (fmt.back()) {
    case 'C': fmt.back() = 'c'; [[fallthrough]];
    case 'c':
    case 'd':
    case 'i': text = CheckedFormat(fmt.c_str(), static_cast<int64_t>(Converted(value, VT_I4).I4())); break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': text = CheckedFormat(fmt.c_str(), Converted(value, VT_R8).R8()); break;
    case 'S': fmt.back() = 's'; [[fallthrough]];
    case 's': text = CheckedFormat(fmt.c_str(), Converted(value, VT_BSTR).Bstr()); break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': text = CheckedFormatUnsigned(fmt.c_str(), UnsignedOf(value)); break;
    default: return std::nullopt;
  }
  // An empty result counts as failure, so "%s" with an empty string gives nullopt and PrintF
  // answers E_FAIL.
  if (text.empty()) return std::nullopt;
  return text;
}

HRESULT CreateResourceProvider(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<ResourceProvider>(outer, iid, object);
}

HRESULT ThreadResourceProvider(IResourceProvider*& provider) {
  thread_local kv::ComPtr<IResourceProvider> kept;
  provider = nullptr;
  // After a failed creation kept stays null, so the next call on this thread tries again.
  if (!kept) {
    const HRESULT hr = CreateResourceProvider(nullptr, IResourceProvider::kIid, kept.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) return hr;
  }
  provider = kept.Get();
  return S_OK;
}
