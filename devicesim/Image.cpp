/*
 * Reads the text description of a simulated device, its blocks and their parameter bytes, into an
 * Image and writes it back as text. Parse takes one line at a time: Tokenize cuts it, then
 * ParseBlock or ParseParameter checks the tokens and appends to a local Image, with AppendValue
 * encoding the values. These helpers report a problem by throwing LineError, which Parse turns
 * into a message with origin and line number. Block lines must come before parameter lines,
 * because a parameter is checked against its block.
 */
#include "devicesim/Image.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "devicesim/Hex.h"
#include "platform/text/WholeFile.h"

namespace kv::devicesim {

// A value outside the enumeration also reaches the last return, so the result is never null.
const char* BlockTypeName(BlockType type) {
  switch (type) {
    case BlockType::Transducer: return "Transducer";
    case BlockType::Function: return "Function";
    case BlockType::Physical: break;
  }
  return "Physical";
}

// Compares with BlockTypeName over kBlockTypes, so the spelling is kept in one place; upper and
// lower case matter.
std::optional<BlockType> BlockTypeFromName(std::string_view name) {
  for (BlockType t : kBlockTypes)
    if (name == BlockTypeName(t)) return t;
  return std::nullopt;
}

// The pointer refers into `blocks` and becomes invalid when that vector grows. ParseParameter can
// hold it because it adds no block.
const BlockLayout* Image::FindBlock(BlockType type, int32_t number) const {
  for (const BlockLayout& b : blocks)
    if (b.type == type && b.number == number) return &b;
  return nullptr;
}

namespace {

// Carries the reason without a position; Parse catches it and adds the line number.
struct LineError {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason) { throw LineError{std::move(reason)}; }

// Splits a line into tokens at blanks and tabs; a token holding a double quote runs to the
// closing quote (with \" and \\ inside). A "#" outside quotes ends the line.
std::vector<std::string_view> Tokenize(std::string_view line) {
  // The tokens are views into `line`, with quotes and backslashes still in them, so the text must
  // outlive them. AppendValue removes the escapes later.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#') break;
    const std::size_t begin = i;
    bool quoted = false;
    while (i < line.size()) {
      const char d = line[i];
      if (quoted) {
        // Steps over the escaped character, so that \" does not close the text. A backslash at the
        // very end of the line has nothing to skip and leads to the error for a missing closing
        // quote.
        if (d == '\\' && i + 1 < line.size()) {
          i += 2;
          continue;
        }
        if (d == '"') quoted = false;
        ++i;
        continue;
      }
      // A "#" ends a token even without a blank before it: u8:5#x gives u8:5, and the outer loop
      // then drops the rest.
      if (d == ' ' || d == '\t' || d == '#') break;
      if (d == '"') quoted = true;
      ++i;
    }
    if (quoted) Fail("a text has no closing quote");
    tokens.push_back(line.substr(begin, i - begin));
  }
  return tokens;
}

// A whole number in decimal or with 0x in hex, within [lo, hi].
int64_t Number(std::string_view text, int64_t lo, int64_t hi, std::string_view what) {
  // Sign and 0x are taken off by hand, since from_chars accepts neither for an unsigned value in
  // base 16. For "-0x80" this leaves "80" in base 16, value 128 and result -128, the lower limit
  // of i8.
  std::string_view digits = text;
  int base = 10;
  bool negative = false;
  if (!digits.empty() && digits.front() == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    Fail(std::string(what) + " \"" + std::string(text) + "\" is not a number");
  // Must come before the conversion to int64_t, which could not hold a larger value; it also keeps
  // the negation from overflowing.
  if (value > uint64_t(std::numeric_limits<int64_t>::max()))
    Fail(std::string(what) + " " + std::string(text) + " is out of range");
  const int64_t v = negative ? -int64_t(value) : int64_t(value);
  if (v < lo || v > hi)
    Fail(std::string(what) + " " + std::string(text) + " is outside " + std::to_string(lo) + " to " +
         std::to_string(hi));
  return v;
}

// Most significant byte first; bits above `bytes` are dropped. A negative number arrives as its
// two's complement, so -2 in two bytes gives FF FE.
void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Appends the bytes of one VALUE token.
void AppendValue(std::string_view token, std::vector<uint8_t>& out) {
  // Splits at the first colon alone, as a text value has a second one and may hold more inside its
  // quotes.
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) Fail("value \"" + std::string(token) + "\" has no kind (u8:, text:, hex: ...)");
  const std::string_view kind = token.substr(0, colon);
  const std::string_view rest = token.substr(colon + 1);
  struct IntKind {
    const char* name;
    int bytes;
    int64_t lo, hi;
  };
  static constexpr IntKind kInts[] = {
      {"u8", 1, 0, 0xFF},     {"u16", 2, 0, 0xFFFF},       {"u32", 4, 0, 0xFFFFFFFFLL},
      {"i8", 1, -0x80, 0x7F}, {"i16", 2, -0x8000, 0x7FFF}, {"i32", 4, -0x80000000LL, 0x7FFFFFFF},
  };
  for (const IntKind& k : kInts) {
    if (kind == k.name) {
      PutBigEndian(out, static_cast<uint64_t>(Number(rest, k.lo, k.hi, k.name)), k.bytes);
      return;
    }
  }
  if (kind == "f32") {
    float f = 0;
    // from_chars also accepts "inf" and "nan", hence the test with isfinite. The end pointer must
    // reach the end of the token, so trailing characters are refused. 1.0 becomes 3F 80 00 00.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), f, std::chars_format::general);
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || !std::isfinite(f))
      Fail("f32 \"" + std::string(rest) + "\" is not a finite number");
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutBigEndian(out, bits, 4);
    return;
  }
  if (kind == "hex") {
    std::vector<uint8_t> bytes;
    if (rest.empty() || !ParseHex(rest, bytes)) Fail("hex \"" + std::string(rest) + "\" is not pairs of hex digits");
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  if (kind == "text") {
    const std::size_t colon2 = rest.find(':');
    if (colon2 == std::string_view::npos) Fail("text needs a length: text:N:\"...\"");
    const auto size = static_cast<std::size_t>(Number(rest.substr(0, colon2), 1, kMaxDataBytes, "text length"));
    std::string_view quoted = rest.substr(colon2 + 1);
    // The length test keeps a single quote from passing as both the opening and the closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') Fail("text needs a quoted value");
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\\') {
        if (i + 1 >= quoted.size() || (quoted[i + 1] != '"' && quoted[i + 1] != '\\'))
          Fail("only \\\" and \\\\ may be escaped in a text");
        text.push_back(quoted[++i]);
      } else if (quoted[i] == '"') {
        Fail("a quote inside a text must be escaped");
      } else {
        text.push_back(quoted[i]);
      }
    }
    // The length is counted in bytes after the escapes are resolved. A shorter text is filled with
    // blanks: text:4:"AB" gives 41 42 20 20.
    if (text.size() > size)
      Fail("text of " + std::to_string(text.size()) + " bytes does not fit " + std::to_string(size));
    text.resize(size, ' ');
    out.insert(out.end(), text.begin(), text.end());
    return;
  }
  Fail("unknown value kind \"" + std::string(kind) + "\"");
}

BlockType TypeOf(std::string_view token) {
  const auto t = BlockTypeFromName(token);
  if (!t) Fail("unknown block type \"" + std::string(token) + "\" (Physical, Transducer or Function)");
  return *t;
}

std::string BlockName(BlockType type, int32_t number) {
  return std::string(BlockTypeName(type)) + " " + std::to_string(number);
}

void ParseBlock(const std::vector<std::string_view>& t, Image& image) {
  if (t.size() != 9 || t[3] != "slot" || t[5] != "start" || t[7] != "parameters")
    Fail("expected: block TYPE NUMBER slot SLOT start INDEX parameters COUNT");
  if (!image.parameters.empty()) Fail("blocks come before the parameters");
  BlockLayout b;
  b.type = TypeOf(t[1]);
  b.number = static_cast<int32_t>(Number(t[2], 1, 255, "block number"));
  b.slot = static_cast<int32_t>(Number(t[4], 0, kMaxSlot, "slot"));
  b.start = static_cast<int32_t>(Number(t[6], 0, kMaxIndex, "start index"));
  // The upper limit depends on `start`, so the block's last index, start + count, stays within
  // kMaxIndex.
  b.count = static_cast<int32_t>(Number(t[8], 0, kMaxIndex - b.start, "parameter count"));
  if (image.FindBlock(b.type, b.number)) Fail(BlockName(b.type, b.number) + " is named twice");
  // The directory lists the blocks of a type by number, so they run from 1 without a gap.
  int32_t ofType = 0;
  // Counts the blocks of this type read so far; the new one must have the next number. Transducer
  // 2 as the first transducer fails, because 1 is expected.
  for (const BlockLayout& o : image.blocks) ofType += o.type == b.type ? 1 : 0;
  if (b.number != ofType + 1) Fail(BlockName(b.type, b.number) + " comes before " + BlockName(b.type, ofType + 1));
  if (b.slot == kDirectorySlot && b.start <= kDirectoryLastIndex)
    Fail("the block overlaps the directory (slot 1, index 0 to " + std::to_string(kDirectoryLastIndex) + ")");
  for (const BlockLayout& o : image.blocks) {
    // Both ends belong to a block, as relative indexes run from 0 to count. A block with start 20
    // and count 5 takes 20 to 25, so the next one in that slot can begin at 26.
    if (o.slot == b.slot && b.start <= o.start + o.count && o.start <= b.start + b.count)
      Fail("the block overlaps " + BlockName(o.type, o.number));
  }
  image.blocks.push_back(b);
}

void ParseParameter(const std::vector<std::string_view>& t, Image& image) {
  if (t.size() < 6) Fail("expected: param TYPE NUMBER RELATIVE-INDEX ACCESS VALUE...");
  ParameterImage p;
  p.type = TypeOf(t[1]);
  p.number = static_cast<int32_t>(Number(t[2], 1, 255, "block number"));
  const BlockLayout* block = image.FindBlock(p.type, p.number);
  if (!block) Fail(BlockName(p.type, p.number) + " has no block line");
  // Includes `count` itself, since relative index 0 comes in addition to the counted parameters.
  p.relativeIndex = static_cast<int32_t>(Number(t[3], 0, block->count, "relative index"));
  if (t[4] == "rw")
    p.writable = true;
  else if (t[4] != "r")
    Fail("access \"" + std::string(t[4]) + "\" is neither r nor rw");
  // Several values are joined without padding: u8:1 u16:2 gives 01 00 02. The size is checked
  // after each one, so the error comes at the first value that goes beyond the limit.
  for (std::size_t i = 5; i < t.size(); ++i) {
    AppendValue(t[i], p.bytes);
    if (p.bytes.size() > kMaxDataBytes) Fail("a parameter holds at most " + std::to_string(kMaxDataBytes) + " bytes");
  }
  for (const ParameterImage& o : image.parameters) {
    if (o.type == p.type && o.number == p.number && o.relativeIndex == p.relativeIndex)
      Fail("relative index " + std::to_string(p.relativeIndex) + " of " + BlockName(p.type, p.number) +
           " is given twice");
  }
  image.parameters.push_back(std::move(p));
}

}  // namespace

bool Image::Parse(std::string_view text, std::string_view origin, Image& out, std::string& error) {
  // Filled in place of `out`, which therefore keeps its old content when a line fails.
  Image image;
  int line = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    ++line;
    // Without a further newline find returns npos, and the minimum turns that into the end of the
    // text, so a last line needs no newline. A carriage return before the newline is removed
    // below.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view content = text.substr(pos, end - pos);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    // The try block spans one line, so the line number is known when a helper throws. The first
    // error ends the parse.
    try {
      if (content.find('\0') != std::string_view::npos) Fail("the line holds a zero byte");
      const auto tokens = Tokenize(content);
      if (!tokens.empty()) {
        if (tokens[0] == "block")
          ParseBlock(tokens, image);
        else if (tokens[0] == "param")
          ParseParameter(tokens, image);
        else
          Fail("unknown line \"" + std::string(tokens[0]) + "\" (block or param)");
      }
    } catch (const LineError& e) {
      error = std::string(origin) + ":" + std::to_string(line) + ": " + e.reason;
      return false;
    }
    if (end == text.size()) break;
    pos = end + 1;
  }
  out = std::move(image);
  return true;
}

bool Image::Load(const std::string& path, Image& out, std::string& error) {
  const std::optional<std::string> text = kv::ReadWholeFile(path);
  if (!text) {
    error = path + ": cannot be read";
    return false;
  }
  return Parse(*text, path, out, error);
}

std::string Image::ToText() const {
  std::string out;
  for (const BlockLayout& b : blocks) {
    out += "block " + BlockName(b.type, b.number) + " slot " + std::to_string(b.slot) + " start " +
           std::to_string(b.start) + " parameters " + std::to_string(b.count) + "\n";
  }
  for (const ParameterImage& p : parameters) {
    // Values are written as plain bytes because their kinds are not kept: u16:258 comes back as
    // hex:0102. Parse reads this to the same bytes, and the blocks stand first, as it demands.
    out += "param " + BlockName(p.type, p.number) + " " + std::to_string(p.relativeIndex) +
           (p.writable ? " rw hex:" : " r hex:") + ToHex(p.bytes) + "\n";
  }
  return out;
}

const Image& DefaultImage() {
  // Parsed at the first call and then shared until the program ends. If the initializer throws,
  // the image stays uninitialized and the next call tries again.
  static const Image image = [] {
    Image parsed;
    std::string error;
    if (!Image::Parse(DefaultImageText(), "data/devicesim/transmitter.txt", parsed, error)) {
      // The built-in text is checked by the tests; a broken one must not pass silently.
      throw std::logic_error(error);
    }
    return parsed;
  }();
  return image;
}

}  // namespace kv::devicesim
