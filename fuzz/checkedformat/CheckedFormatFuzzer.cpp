// The checked formatter. Input: one byte choosing the value's family (signed, unsigned, double,
// long double, text), eight value bytes, then the format up to a NUL and, for texts, the text
// after it. A format that does not fit the value gives the value's plain text; one that fits and
// has no length modifier gives what the C library gives for that value (hexadecimal floats may
// choose another leading digit and exponent for the same value).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ddmodel/foundation/CheckedFormat.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

enum Family : uint8_t { kSigned, kUnsigned, kDouble, kLongDouble, kText, kFamilyCount };

// The conversion letter of the format's first conversion (0 when there is none) and whether a
// length modifier precedes it.
char Conversion(const std::string& format, bool& modifier) {
  modifier = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t p = i + 1;
    while (p < format.size() && std::strchr("-+ #0123456789.", format[p]) != nullptr) ++p;
    if (p < format.size() && std::strchr("hlqjztLI", format[p]) != nullptr) modifier = true;
    return p < format.size() ? format[p] : 0;
  }
  return 0;
}

// What the C library writes (the formats compared here are plain enough for it).
template <class T>
std::string Native(const std::string& format, T value) {
  std::vector<char> buffer(4096);
  const int n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
  KV_FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) < buffer.size());
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string Plain(double value) { return Native("%g", value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t family = data[0] % kFamilyCount;
  uint64_t bits = 0;
  std::memcpy(&bits, data + 1, sizeof bits);
  const std::string rest(reinterpret_cast<const char*>(data) + 9, size - 9);
  const std::string format = rest.substr(0, rest.find('\0'));
  const std::string tail = format.size() < rest.size() ? rest.substr(format.size() + 1) : std::string();
  const std::string text = tail.substr(0, tail.find('\0'));
  const char* f = format.c_str();
  bool modifier = false;
  const char conversion = Conversion(format, modifier);

  switch (family) {
    case kSigned: {
      const auto value = static_cast<int64_t>(bits);
      const std::string out = CheckedFormat(f, value);
      if (!FormatFitsInteger(f))
        KV_FUZZ_CHECK(out == std::to_string(value));
      else if (!modifier && value >= INT32_MIN && value <= INT32_MAX)
        KV_FUZZ_CHECK(out == Native(format, static_cast<int>(value)));
      break;
    }
    case kUnsigned: {
      const std::string out = CheckedFormatUnsigned(f, bits);
      if (!FormatFitsInteger(f))
        KV_FUZZ_CHECK(out == std::to_string(bits));
      else if (!modifier && bits <= UINT32_MAX && conversion != 'd' && conversion != 'i')
        KV_FUZZ_CHECK(out == Native(format, static_cast<unsigned>(bits)));
      break;
    }
    case kDouble: {
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      const std::string out = CheckedFormat(f, value);
      if (!FormatFitsFloat(f))
        KV_FUZZ_CHECK(out == Plain(value));
      else if (!modifier && conversion != 'a' && conversion != 'A')  // hexadecimal: another exponent is as right
        KV_FUZZ_CHECK(out == Native(format, value));
      break;
    }
    case kLongDouble: {
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      const std::string out = CheckedFormat(f, static_cast<long double>(value));
      if (!FormatFitsFloat(f)) KV_FUZZ_CHECK(out == Plain(value));
      break;
    }
    default: {
      const std::string out = CheckedFormat(f, text.c_str());
      if (!FormatFitsText(f))
        KV_FUZZ_CHECK(out == text);
      else if (!modifier)
        KV_FUZZ_CHECK(out == Native(format, text.c_str()));
      break;
    }
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  struct Seed {
    uint8_t family;
    double number;
    const char* format;
    const char* text;
  };
  // Display and edit formats as device descriptions write them, and some that do not fit.
  const Seed seeds[] = {
      {kSigned, -42, "%5d", ""},     {kSigned, 255, "0x%04X", ""},
      {kSigned, 7, "%lld", ""},      {kUnsigned, 4000000000.0, "%lu", ""},
      {kUnsigned, 9, "%o", ""},      {kDouble, 1.5, "%6.2f bar", ""},
      {kDouble, -1e-5, "%e", ""},    {kDouble, 3.25, "%d", ""},
      {kLongDouble, 2.5, "%Lg", ""}, {kText, 0, "[%-10s]", "PT-100"},
      {kText, 0, "%.3s", "abcdef"},  {kText, 0, "%n", "x"},
      {kSigned, 1, "%% %d %%", ""},  {kDouble, 0, "%1025f", ""},
  };
  std::vector<std::vector<uint8_t>> out;
  for (const Seed& s : seeds) {
    std::vector<uint8_t> seed = {s.family};
    uint64_t bits = 0;
    if (s.family == kDouble || s.family == kLongDouble) {
      std::memcpy(&bits, &s.number, sizeof bits);
    } else if (s.family == kSigned) {
      bits = static_cast<uint64_t>(static_cast<int64_t>(s.number));
    } else {
      bits = static_cast<uint64_t>(s.number);
    }
    const auto* b = reinterpret_cast<const uint8_t*>(&bits);
    seed.insert(seed.end(), b, b + sizeof bits);
    seed.insert(seed.end(), s.format, s.format + std::strlen(s.format));
    seed.push_back(0);
    seed.insert(seed.end(), s.text, s.text + std::strlen(s.text));
    out.push_back(seed);
  }
  return out;
}
