/*
 * Stores a saved DTM as a line-based text file and reads it back. ToText writes a header, the
 * identifying lines, the persist kind and then the data of that kind; Parse reads the same lines
 * strictly, and Load and Save add the file access. ValueText and ReadValue are each other's
 * inverse for property values, with Storable as the gate in front of writing. Reading helpers
 * throw Bad, which Parse catches and turns into an error with origin and line number.
 */
#include "frame/ProjectFile.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicesim/Hex.h"
#include "frame/QuotedText.h"
#include "platform/text/WholeFile.h"

namespace kv::frame {

namespace {

// Compared with the whole first line, so even a carriage return before the line feed makes the
// file unreadable.
constexpr std::string_view kHeader = "KvFrame project 1";

// Carries only the reason; the helpers that throw it do not know the line, which Parse adds when
// it catches it.
struct Bad {
  std::string why;
};

// Indexed by the numeric value of PersistKind, so the order here must follow the enum. The names
// are also what the file and --persist contain.
const char* const kKindNames[] = {"bag", "stream", "storage"};

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// A type listed here needs its case in both ValueText and ReadValue. ValueText treats whatever its
// switch does not name as a byte array, so it must not be called for a type refused here.
bool Storable(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_ERROR:
    case kByteArray: return true;
    default: return false;
  }
}

// The callers pass 9 digits for a float and 17 for a double, enough to read back the identical
// value: the float 0.1 becomes 0.100000001. Fewer digits would alter values with each save and
// load.
std::string RealText(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

std::string ValueText(const Variant& v) {
  switch (v.Type()) {
    case VT_EMPTY:
    case VT_NULL: return "-";
    case VT_I1: return std::to_string(v.I1());
    case VT_I2: return std::to_string(v.I2());
    case VT_I4: return std::to_string(v.I4());
    case VT_I8: return std::to_string(v.I8());
    case VT_UI1: return std::to_string(v.UI1());
    case VT_UI2: return std::to_string(v.UI2());
    case VT_UI4: return std::to_string(v.UI4());
    case VT_UI8: return std::to_string(v.UI8());
    case VT_INT: return std::to_string(v.Int());
    case VT_UINT: return std::to_string(v.UInt());
    case VT_R4: return RealText(v.R4(), 9);
    case VT_R8: return RealText(v.R8(), 17);
    case VT_CY: return std::to_string(v.Currency());
    case VT_DATE: return RealText(v.Date(), 17);
    case VT_BSTR: return QuoteText(v.Bstr());
    case VT_BOOL: return v.Bool() ? "True" : "False";
    case VT_ERROR: return std::to_string(v.Error());
    default: break;
  }
  // A byte array: lower bound, then the bytes.
  const SafeArray& a = v.Array();
  std::vector<uint8_t> bytes;
  bytes.reserve(a.Count());
  for (const Variant& e : a.Elements()) bytes.push_back(e.UI1());
  return std::to_string(a.LowerBound()) + " " + devicesim::ToHex(bytes);
}

// Reads a number that must fill the whole text and fit T, so the property's type sets the range:
// 300 fails for VT_UI1 and passes for VT_I2. A minus sign fails for unsigned types.
template <class T>
T Integer(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw Bad{"\"" + std::string(text) + "\" is not a number of the property's type"};
  return value;
}

template <class T>
T Real(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw Bad{"\"" + std::string(text) + "\" is not a real number"};
  return value;
}

Variant ReadValue(VARTYPE vt, std::string_view text) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      if (text != "-") throw Bad{"an empty or null property has the value -"};
      return vt == VT_NULL ? Variant::Null() : Variant();
    case VT_I1: return Variant(Integer<int8_t>(text));
    case VT_I2: return Variant(Integer<int16_t>(text));
    case VT_I4: return Variant(Integer<int32_t>(text));
    case VT_I8: return Variant(Integer<int64_t>(text));
    case VT_UI1: return Variant(Integer<uint8_t>(text));
    case VT_UI2: return Variant(Integer<uint16_t>(text));
    case VT_UI4: return Variant(Integer<uint32_t>(text));
    case VT_UI8: return Variant(Integer<uint64_t>(text));
    // The named factories are needed where two variant types share one C++ type: a plain int32_t
    // would give VT_I4 here, and likewise int64_t VT_I8 instead of a currency and double VT_R8
    // instead of a date.
    case VT_INT: return Variant::FromInt(Integer<int32_t>(text));
    case VT_UINT: return Variant::FromUInt(Integer<uint32_t>(text));
    case VT_R4: return Variant(Real<float>(text));
    case VT_R8: return Variant(Real<double>(text));
    case VT_CY: return Variant::FromCurrency(Integer<int64_t>(text));
    case VT_DATE: return Variant::FromDate(Real<double>(text));
    case VT_ERROR: return Variant::FromError(Integer<int32_t>(text));
    case VT_BOOL:
      if (text == "True") return Variant(true);
      if (text == "False") return Variant(false);
      throw Bad{"a flag is True or False"};
    case VT_BSTR: {
      std::string_view rest = text;
      const auto s = TakeQuotedText(rest);
      if (!s || !rest.empty()) throw Bad{"a text property needs one quoted text"};
      return Variant(*s);
    }
    case kByteArray: {
      const std::size_t blank = text.find(' ');
      if (blank == std::string_view::npos) throw Bad{"a byte array needs its lower bound and its bytes"};
      const int32_t lower = Integer<int32_t>(text.substr(0, blank));
      std::vector<uint8_t> bytes;
      if (!devicesim::ParseHex(text.substr(blank + 1), bytes)) throw Bad{"the bytes are not pairs of hex digits"};
      // The last index is computed in 64 bits because it can exceed int32_t: a lower bound of
      // 2147483647 leaves room for one byte, while two would end at 2147483648 and are refused.
      // This also keeps the index sum in the loop below from overflowing.
      if (int64_t(lower) + int64_t(bytes.size()) - 1 > INT32_MAX) throw Bad{"the array's bounds are out of range"};
      SafeArray array(VT_UI1, static_cast<uint32_t>(bytes.size()), lower);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        kv::IgnoreFailed(array.PutElement(lower + static_cast<int32_t>(i), Variant(bytes[i])), "PutElement");
      return Variant(std::move(array));
    }
    default: throw Bad{"variant type " + std::to_string(vt) + " cannot be stored"};
  }
}

// Splits "keyword rest" at the first blank.
std::pair<std::string_view, std::string_view> Keyword(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// Takes the quoted text off the front of rest and leaves what follows it, including the blank, for
// the caller to check.
std::string Quoted(std::string_view& rest, const char* what) {
  auto s = TakeQuotedText(rest);
  if (!s) throw Bad{std::string(what) + " needs a quoted text"};
  return std::move(*s);
}

void ExpectEnd(std::string_view rest) {
  if (!rest.empty()) throw Bad{"unexpected \"" + std::string(rest) + "\" at the end of the line"};
}

std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  if (!devicesim::ParseHex(hex, bytes)) throw Bad{"the bytes are not pairs of hex digits"};
  return bytes;
}

}  // namespace

const char* PersistKindName(PersistKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::optional<PersistKind> PersistKindFromName(std::string_view name) {
  for (int i = 0; i < 3; ++i)
    if (name == kKindNames[i]) return static_cast<PersistKind>(i);
  return std::nullopt;
}

// The order matters to Parse, which accepts data lines only after persist. Properties and elements
// are written whenever present but read only under their own kind, so the object must hold data of
// its kind alone. On failure out keeps the lines written so far.
bool ProjectFile::ToText(std::string& out, std::string& error) const {
  out = std::string(kHeader) + "\n";
  out += "dtm " + QuoteText(dtm) + "\n";
  if (!classId.empty()) out += "class " + classId + "\n";
  out += "tag " + QuoteText(tag) + "\n";
  out += std::string("persist ") + PersistKindName(kind) + "\n";
  for (const auto& [name, value] : properties) {
    if (!Storable(value.Type())) {
      error = "the property " + QuoteText(name) + " has the variant type " + std::to_string(value.Type()) +
              ", which a project file cannot hold";
      return false;
    }
    // The type goes in as its decimal number, since the value's text alone does not tell it: a
    // true flag ends in 11 True, and a byte array has type 8209.
    out += "property " + QuoteText(name) + " " + std::to_string(value.Type()) + " " + ValueText(value) + "\n";
  }
  // Written even when the stream is empty, because Parse requires the line for this kind.
  if (kind == PersistKind::Stream) out += "stream " + devicesim::ToHex(stream) + "\n";
  for (const auto& [name, bytes] : elements) out += "element " + QuoteText(name) + " " + devicesim::ToHex(bytes) + "\n";
  return true;
}

// Builds a local project and moves it to out only at the end, so a failure leaves out unchanged.
// Each keyword is accepted only in its state; repeated, misplaced, unknown and blank lines all
// fall through to the last branch and fail.
bool ProjectFile::Parse(std::string_view text, std::string_view origin, ProjectFile& out, std::string& error) {
  ProjectFile file;
  bool sawDtm = false, sawTag = false, sawPersist = false, sawStream = false;
  int line = 0;
  std::size_t pos = 0;
  try {
    if (text.size() > kMaxSize) throw Bad{"the file is larger than 256 MiB"};
    while (pos < text.size()) {
      ++line;
      // A last line without a line feed ends at the text's size; pos then passes the size and the
      // loop stops.
      const std::size_t end = std::min(text.find('\n', pos), text.size());
      const std::string_view content = text.substr(pos, end - pos);
      pos = end + 1;
      if (line == 1) {
        if (content != kHeader) throw Bad{"the first line is not \"KvFrame project 1\""};
        continue;
      }
      auto [keyword, rest] = Keyword(content);
      if (keyword == "dtm" && !sawDtm) {
        file.dtm = Quoted(rest, "dtm");
        sawDtm = true;
      } else if (keyword == "class" && file.classId.empty()) {
        if (!GuidFromString(rest)) throw Bad{"class needs a braced class id"};
        file.classId = std::string(rest);
        rest = {};
      } else if (keyword == "tag" && !sawTag) {
        file.tag = Quoted(rest, "tag");
        sawTag = true;
      } else if (keyword == "persist" && !sawPersist) {
        const auto kind = PersistKindFromName(rest);
        if (!kind) throw Bad{"persist is bag, stream or storage"};
        file.kind = *kind;
        sawPersist = true;
        rest = {};
      } else if (keyword == "property" && sawPersist && file.kind == PersistKind::Bag) {
        // The quoted name comes off first because it may contain blanks; only then can the next
        // blank separate type from value. Repeated names are not refused: entries keep the order
        // of the file.
        std::string name = Quoted(rest, "property");
        if (rest.empty() || rest.front() != ' ') throw Bad{"property needs a type and a value"};
        rest.remove_prefix(1);
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) throw Bad{"property needs a type and a value"};
        const VARTYPE vt = Integer<VARTYPE>(rest.substr(0, blank));
        file.properties.emplace_back(std::move(name), ReadValue(vt, rest.substr(blank + 1)));
        rest = {};
      } else if (keyword == "stream" && sawPersist && file.kind == PersistKind::Stream && !sawStream) {
        file.stream = Bytes(rest);
        sawStream = true;
        rest = {};
      } else if (keyword == "element" && sawPersist && file.kind == PersistKind::Storage) {
        std::string name = Quoted(rest, "element");
        if (rest.empty() || rest.front() != ' ') throw Bad{"element needs its bytes"};
        file.elements.emplace_back(std::move(name), Bytes(rest.substr(1)));
        rest = {};
      } else {
        throw Bad{"unexpected line \"" + std::string(keyword) + "\" (out of order, repeated or unknown)"};
      }
      // Branches that used up the line have emptied rest; after dtm and tag it still holds
      // whatever followed the quoted text, which fails here.
      ExpectEnd(rest);
    }
    if (line == 0) throw Bad{"the file is empty"};
    if (!sawDtm || !sawTag || !sawPersist) {
      line = 0;
      throw Bad{"dtm, tag and persist lines are required"};
    }
    if (file.kind == PersistKind::Stream && !sawStream) {
      line = 0;
      throw Bad{"a stream project needs its stream line"};
    }
  } catch (const Bad& b) {
    error = std::string(origin) + ":" + std::to_string(line) + ": " + b.why;
    return false;
  }
  out = std::move(file);
  return true;
}

bool ProjectFile::Load(const std::string& path, ProjectFile& out, std::string& error) {
  const std::optional<std::string> text = kv::ReadWholeFile(path);
  if (!text) {
    error = path + ": cannot be read";
    return false;
  }
  return Parse(*text, path, out, error);
}

bool ProjectFile::Save(const std::string& path, std::string& error) const {
  std::string text;
  if (!ToText(text, error)) return false;
  // The text goes to a temporary file beside the target, which keeps the rename on one file
  // system, where it replaces the old project in a single step. Until then a failed save leaves
  // the old file as it was. The process id keeps two processes from sharing a temporary file.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the test brings out write errors still hidden in the buffer. The enclosing
    // block closes the file before it is renamed.
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      error = path + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    error = path + ": cannot be written (" + ec.message() + ")";
    return false;
  }
  return true;
}

}  // namespace kv::frame
