#include "ddmodel/foundation/TextUtilities.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/foundation/StringTable.h"

namespace {

// Longest text read from the string table.
constexpr size_t kMaxStdStringLength = 32767;

constexpr std::string_view kEnglish = "en";

// Every lone line feed and every lone carriage return becomes a carriage return plus line
// feed; existing pairs stay as they are.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

CStrPP ToCStrPP(const std::string& s) { return CStrPP(s); }

// The language code that a numeric code stands for; "00" stays as written (nullptr),
// any other number becomes two blanks, which no language matches.
const char* NumericLanguageCode(int number) {
  switch (number) {
    case 0: return nullptr;
    case 1: return "en";
    case 33: return "fr";
    case 34: return "es";
    case 39: return "it";
    case 49: return "de";
    default: return "  ";
  }
}

// Rewrites the numeric codes of a multilingual text into their two-letter codes.
void ConvertNumericCodes(std::string& text) {
  size_t bar = text.find('|');
  while (bar != std::string::npos && text.size() - bar - 1 >= 3) {
    if (std::isdigit(static_cast<unsigned char>(text[bar + 1]))) {
      int number = 0;
      for (size_t i = bar + 1; i <= bar + 3 && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
      }
      if (const char* code = NumericLanguageCode(number)) {
        text[bar + 1] = code[0];
        text[bar + 2] = code[1];
      }
      text[bar + 3] = '|';
      bar = text.find('|', bar + 4);
    } else {
      // Skip the code and its translation.
      const size_t afterCode = text.find('|', bar + 1);
      if (afterCode == std::string::npos) {
        break;
      }
      bar = text.find('|', afterCode + 1);
    }
  }
}

// The translation for language (compared on its first two characters), or false.
bool FindTranslation(const std::string& text, std::string_view language, std::string& translation) {
  const std::string lang(language);
  size_t bar = text.find('|');
  while (bar != std::string::npos) {
    const size_t afterCode = text.find('|', bar + 1);
    if (afterCode == std::string::npos) {
      return false;  // a code without a translation
    }
    if (std::strncmp(text.c_str() + bar + 1, lang.c_str(), 2) == 0) {
      const size_t end = text.find('|', afterCode + 1);
      translation = text.substr(afterCode + 1, end == std::string::npos ? std::string::npos : end - afterCode - 1);
      return true;
    }
    bar = text.find('|', afterCode + 1);
  }
  return false;
}

// Position that a placeholder's index selects. A leading number counts from 0 (0 or less:
// the first value); a name ending in a number counts from 1 ("s1" the first, "s2" the
// second); any other name selects the first value. Numbers are clamped, never overflow.
int64_t PlaceholderPosition(std::string_view index) {
  static constexpr int64_t kLimit = INT32_MAX;
  auto parseDigits = [](std::string_view digits) {
    int64_t n = 0;
    for (char c : digits) {
      n = std::min<int64_t>(n * 10 + (c - '0'), kLimit);
    }
    return n;
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

  // Leading number: blanks, an optional sign, digits.
  size_t i = 0;
  while (i < index.size() && std::isspace(static_cast<unsigned char>(index[i]))) {
    ++i;
  }
  bool negative = false;
  if (i < index.size() && (index[i] == '+' || index[i] == '-')) {
    negative = index[i] == '-';
    ++i;
  }
  size_t digitsEnd = i;
  while (digitsEnd < index.size() && isDigit(index[digitsEnd])) {
    ++digitsEnd;
  }
  if (digitsEnd > i) {
    const int64_t n = parseDigits(index.substr(i, digitsEnd - i));
    return negative ? 0 : n;
  }

  // A name: its trailing number, counted from 1.
  size_t start = index.size();
  while (start > 0 && isDigit(index[start - 1])) {
    --start;
  }
  if (start == index.size()) {
    return 0;
  }
  const int64_t n = parseDigits(index.substr(start));
  return n > 0 ? n - 1 : 0;
}

}  // namespace

CStrPP LoadStdString(uint32_t id) {
  const char* text = FindStdString(id);
  if (text == nullptr) {
    return CStrPP();
  }
  std::string_view view(text);
  if (view.size() > kMaxStdStringLength) {
    view = view.substr(0, kMaxStdStringLength);
  }
  return ToCStrPP(NormalizeLineBreaks(view));
}

CStrPP LoadObjectErrorCode(int32_t code) {
  const int64_t id = static_cast<int64_t>(code) + 1200;
  if (id < 0 || id > UINT16_MAX) {
    return CStrPP();
  }
  return LoadStdString(static_cast<uint32_t>(id));
}

CStrPP FilterLanguageText(const CStrPP& text, const CStrPP& language) {
  std::string work = text.str();
  const size_t firstBar = work.find('|');
  if (firstBar == std::string::npos) {
    return ToCStrPP(NormalizeLineBreaks(work));
  }
  ConvertNumericCodes(work);

  std::string result;
  if (CStrPP::strCompare(language.ptr(), kEnglish.data()) == 0) {
    // English asked for by name: the default part.
    result = work.substr(0, firstBar);
  } else if (!FindTranslation(work, language.ptr(), result) && !FindTranslation(work, kEnglish, result)) {
    result = work.substr(0, firstBar);
  }
  return ToCStrPP(NormalizeLineBreaks(result));
}

CStrPP DDFormatString(const CStrPP& format, const CDDCommonVariant& value) {
  if (value.IsPointer()) {
    return value.ToString(1);
  }
  const char* f = format.ptr();
  std::string text;
  switch (value.getVariantType()) {
    case i_vtBoolean: text = CheckedFormat(f, static_cast<int64_t>(value.getBool() ? 1 : 0)); break;
    case i_vtInteger:
    case i_vtUnsignedInteger: text = CheckedFormat(f, static_cast<int64_t>(value.getInt())); break;
    case i_vtLong: text = CheckedFormat(f, static_cast<int64_t>(value.getLong())); break;
    case i_vtFloat: text = CheckedFormat(f, static_cast<double>(value.getFloat())); break;
    case i_vtDouble: text = CheckedFormat(f, value.getDouble()); break;
    case i_vtCurrency: text = CheckedFormat(f, static_cast<double>(value.getCurrency())); break;
    case i_vtDateTime: text = CheckedFormat(f, static_cast<int64_t>(value.getDateTime())); break;
    case i_vtString:
    case i_vtByte: text = CheckedFormat(f, value.getString().ptr()); break;
    case i_vtUnsignedLong: text = CheckedFormatUnsigned(f, value.getUnsignedLong()); break;
    default: return value.ToString(1);  // Null: no number to format
  }
  return ToCStrPP(text);
}

CStrPP DDPrintF(const CStrPP& format, const CVBCollection& values) {
  std::string_view rest(format.ptr(), static_cast<size_t>(format.Len()));
  if (rest.find('%') == std::string_view::npos) {
    return format;
  }
  std::string result;
  while (true) {
    const size_t percent = rest.find('%');
    if (percent == std::string_view::npos) {
      result += rest;
      break;
    }
    result += rest.substr(0, percent);
    rest.remove_prefix(percent + 1);

    // A '%' that starts no placeholder is dropped, and the rest is taken as it stands.
    const size_t close = rest.find('}');
    if (close == std::string_view::npos) {
      result += rest;
      break;
    }
    const std::string_view spec = rest.substr(0, close);
    const size_t open = spec.find('{');
    if (open == std::string_view::npos) {
      result += rest;
      break;
    }
    const std::string_view conversion = spec.substr(0, open);
    const std::string_view index = spec.substr(open + 1);
    rest.remove_prefix(close + 1);

    const int64_t position = PlaceholderPosition(index);
    if (position < values.getCount()) {
      auto it = values.getcBegin();
      for (int64_t i = 0; i < position; ++i) {
        ++it;
      }
      const CDDCommonVariant& value = it->second;
      if (!conversion.empty()) {
        const std::string fmt = "%" + std::string(conversion);
        result += DDFormatString(CStrPP(fmt), value).ptr();
      } else {
        result += value.ToString(1).ptr();
      }
    } else {
      result += "%{BAD_VALUE<";
      result += index;
      result += ">}";
    }
  }
  return ToCStrPP(result);
}

CStrPP DDPrintF(const CStrPP& format, const CDDCommonVariant& value) {
  CVBCollection values;
  values.Add(CStrPP("0"), value);
  return DDPrintF(format, values);
}
