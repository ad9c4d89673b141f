#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/com/ComBase.h"
#include "platform/registry/Registry.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf16.h"

namespace kv {

namespace {

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

// Eight bytes of s from i on, as one word.
uint64_t Word(std::string_view s, std::size_t i) {
  uint64_t w;
  std::memcpy(&w, s.data() + i, sizeof w);
  return w;
}

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Non-zero when a byte of w is below n (n at most 0x80).
constexpr uint64_t AnyByteBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighBits; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool WordHasControl(uint64_t w) { return (AnyByteBelow(w, 0x20) | AnyByteBelow(w ^ (kOnes * 0x7F), 1)) != 0; }

// Names are checked eight bytes at a time; the last eight bytes, which may overlap the word
// before, end the check. A name shorter than a word is checked byte by byte.
bool HasControl(std::string_view s) {
  if (s.size() < 8) {
    for (unsigned char c : s)
      if (IsControl(c)) return true;
    return false;
  }
  for (std::size_t i = 0; i + 8 < s.size(); i += 8)
    if (WordHasControl(Word(s, i))) return true;
  return WordHasControl(Word(s, s.size() - 8));
}

// The length of the run of ASCII bytes s starts with, found eight bytes at a time.
std::size_t AsciiRun(std::string_view s) {
  std::size_t i = 0;
  while (i + 8 <= s.size() && (Word(s, i) & kHighBits) == 0) i += 8;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool ValidKeyName(std::string_view s) { return !s.empty() && s.size() <= kMaxKeyNameLength && !HasControl(s); }
bool ValidValueName(std::string_view s) { return s.size() <= kMaxValueNameLength && !HasControl(s); }

// Calls visit(segment) for each non-empty segment of "A\B\\C"; stops and returns false at the first
// that visit refuses.
template <class Visit>
bool EachSegment(std::string_view path, Visit&& visit) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (!seg.empty() && !visit(seg)) return false;
    start = end + 1;
  }
  return true;
}

// True when every segment of the path is a valid key name.
bool ValidPath(std::string_view path) { return EachSegment(path, ValidKeyName); }

// Splits "A\B\\C" into {"A","B","C"}; false when a segment is not a valid name.
bool SplitPath(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  return EachSegment(path, [&](std::string_view seg) {
    parts.push_back(seg);
    return ValidKeyName(seg);
  });
}

// ---- UTF-8 <-> UTF-16LE, for the hex(1)/hex(2)/hex(7) forms. Unpaired surrogates become U+FFFD.

// Skips ASCII runs whole and decodes only the other characters.
bool IsUtf8(std::string_view s) {
  char32_t cp = 0;
  std::size_t i = 0;
  while ((i += AsciiRun(s.substr(i))) < s.size()) {
    const std::size_t len = DecodeUtf8At(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void AppendUtf16(std::string_view s, std::vector<uint8_t>& out) { AppendUtf16Le(Utf16FromUtf8(s), out); }

// A string's bytes with one terminating zero unit.
std::vector<uint8_t> StringBytes(std::string_view s) {
  std::vector<uint8_t> b;
  AppendUtf16(s, b);
  b.push_back(0);
  b.push_back(0);
  return b;
}

// The string up to the first terminator; false when a non-zero unit follows it (a NUL inside
// the text, which no string value can hold).
bool StringFromBytes(const std::vector<uint8_t>& b, std::string& text) {
  const std::u16string u = Utf16FromLe(b.data(), b.size());
  const std::size_t n = std::min(u.find(u'\0'), u.size());
  if (u.find_first_not_of(u'\0', n) != std::u16string::npos) return false;
  text = Utf8FromUtf16(std::u16string_view(u).substr(0, n));
  return true;
}

// Each string with its terminator, then one more zero unit.
std::vector<uint8_t> MultiBytes(const std::vector<std::string>& v) {
  std::vector<uint8_t> b;
  for (const std::string& s : v) {
    AppendUtf16(s, b);
    b.push_back(0);
    b.push_back(0);
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

std::vector<std::string> MultiFromBytes(const std::vector<uint8_t>& b) {
  std::u16string u = Utf16FromLe(b.data(), b.size());
  if (!u.empty() && u.back() == 0) u.pop_back();  // the list terminator
  std::vector<std::string> r;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= u.size(); ++i) {
    if (i == u.size() || u[i] == 0) {
      if (i == u.size() && start == i) break;
      r.push_back(Utf8FromUtf16(std::u16string_view(u).substr(start, i - start)));
      start = i + 1;
    }
  }
  return r;
}

// A text that a string value can hold as it is: valid UTF-8 without NUL. Null when it can,
// else why not.
const char* StringProblem(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "string holds a NUL character";
  if (!IsUtf8(text)) return "string is not valid UTF-8";
  return nullptr;
}

// Why the value would not read back as it was set (null when it would).
const char* ValueProblem(const RegValue& v) {
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return StringProblem(v.text);
    case REG_MULTI_SZ:
      for (const std::string& s : v.strings)
        if (const char* problem = StringProblem(s)) return problem;
      return nullptr;
    default: return nullptr;
  }
}

// The value with only the fields its type uses: what the file keeps of it.
RegValue Normalized(RegValue v) {
  RegValue n;
  n.type = v.type;
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: n.text = std::move(v.text); break;
    case REG_DWORD: n.dword = v.dword; break;
    case REG_MULTI_SZ: n.strings = std::move(v.strings); break;
    default: n.bytes = std::move(v.bytes); break;
  }
  return n;
}

}  // namespace

// ------------------------------------------------------------------ RegValue

RegValue RegValue::Sz(std::string s) {
  RegValue v;
  v.type = REG_SZ;
  v.text = std::move(s);
  return v;
}
RegValue RegValue::ExpandSz(std::string s) {
  RegValue v;
  v.type = REG_EXPAND_SZ;
  v.text = std::move(s);
  return v;
}
RegValue RegValue::Dword(uint32_t d) {
  RegValue v;
  v.type = REG_DWORD;
  v.dword = d;
  return v;
}
RegValue RegValue::Binary(std::vector<uint8_t> b) {
  RegValue v;
  v.type = REG_BINARY;
  v.bytes = std::move(b);
  return v;
}
RegValue RegValue::MultiSz(std::vector<std::string> s) {
  RegValue v;
  v.type = REG_MULTI_SZ;
  v.strings = std::move(s);
  return v;
}

// ------------------------------------------------------------------ roots and paths

const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "";
}

namespace {

// True when name folds to `lower` (given in lower case).
bool FoldsTo(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (AsciiLower(name[i]) != lower[i]) return false;
  return true;
}

// The root and the path below it of "ROOT\A\B"; nullopt for an unknown root.
std::optional<std::pair<RegRoot, std::string_view>> SplitRootPath(std::string_view fullPath) {
  const std::size_t sep = fullPath.find('\\');
  const auto root = RegRootFromName(fullPath.substr(0, sep));
  if (!root) return std::nullopt;
  return std::make_pair(*root, sep == std::string_view::npos ? std::string_view() : fullPath.substr(sep + 1));
}

}  // namespace

std::optional<RegRoot> RegRootFromName(std::string_view name) {
  if (FoldsTo(name, "hkey_classes_root") || FoldsTo(name, "hkcr")) return RegRoot::ClassesRoot;
  if (FoldsTo(name, "hkey_current_user") || FoldsTo(name, "hkcu")) return RegRoot::CurrentUser;
  if (FoldsTo(name, "hkey_local_machine") || FoldsTo(name, "hklm")) return RegRoot::LocalMachine;
  return std::nullopt;
}

std::optional<RegPath> ParseRegPath(std::string_view fullPath) {
  if (!fullPath.empty() && fullPath.front() == '\\') fullPath.remove_prefix(1);
  const auto split = SplitRootPath(fullPath);
  if (!split) return std::nullopt;
  return RegPath{split->first, std::string(split->second)};
}

// ------------------------------------------------------------------ tree

// Orders names as their ASCII-folded forms would order byte-wise, without folding copies: a key
// keeps its first spelling, and any spelling that folds alike finds it.
struct FoldedLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) continue;
      const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
      const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

struct RegTree::Node {
  std::map<std::string, std::unique_ptr<Node>, FoldedLess> children;  // by name as first written
  std::map<std::string, RegValue, FoldedLess> values;                 // by name as first written

  std::unique_ptr<Node> Clone() const {
    auto n = std::make_unique<Node>();
    n->values = values;
    for (const auto& [name, c] : children) n->children.emplace(name, c->Clone());
    return n;
  }
};

namespace {
using Node = RegTree::Node;

// Where name is or would go in m, and whether it is there. A file is written sorted, so a new
// name mostly goes last: that is tried first, with one comparison.
template <class Map>
std::pair<typename Map::iterator, bool> Place(Map& m, std::string_view name) {
  const FoldedLess less;
  if (m.empty() || less(std::prev(m.end())->first, name)) return {m.end(), false};
  const auto it = m.lower_bound(name);
  return {it, !less(name, it->first)};
}

Node* ChildOrCreate(Node& n, std::string_view name) {
  auto [it, found] = Place(n.children, name);
  if (!found) it = n.children.emplace_hint(it, std::string(name), std::make_unique<Node>());
  return it->second.get();
}

// The segments of the last path walked from `top`, with their nodes. A path that begins with the
// same segments, byte for byte, reaches the same nodes as long as no key is deleted: a file
// written sorted repeats most of each key's parent path, whose lookups this saves.
struct WalkCache {
  const Node* top = nullptr;
  std::vector<std::pair<std::string_view, Node*>> nodes;
};

const Node* Find(const Node* n, std::string_view path, bool& valid) {
  valid = ValidPath(path);
  if (!valid) return nullptr;
  EachSegment(path, [&](std::string_view seg) {
    auto it = n->children.find(seg);
    n = it == n->children.end() ? nullptr : it->second.get();
    return n != nullptr;
  });
  return n;
}

// Walks down, creating missing keys with the spelling given; creates nothing when a segment is not
// a valid name. With a cache, the path's segments must outlive it.
Node* FindOrCreate(Node* n, std::string_view path, bool& valid, WalkCache* cache = nullptr) {
  valid = ValidPath(path);
  if (!valid) return nullptr;
  if (cache && cache->top != n) {
    cache->top = n;
    cache->nodes.clear();
  }
  std::size_t depth = 0;
  bool cached = cache != nullptr;  // still on the cached path
  EachSegment(path, [&](std::string_view seg) {
    if (cached && depth < cache->nodes.size() && cache->nodes[depth].first == seg) {
      n = cache->nodes[depth].second;
    } else {
      n = ChildOrCreate(*n, seg);
      if (cache) {
        cached = false;
        cache->nodes.resize(depth);
        cache->nodes.emplace_back(seg, n);
      }
    }
    ++depth;
    return true;
  });
  if (cache) cache->nodes.resize(depth);
  return n;
}

// SetValue on a key already found. A value `checked` is known to be storable and normalized.
LSTATUS SetNodeValue(Node& n, std::string_view name, RegValue value, bool checked = false) {
  if (!ValidValueName(name) || (!checked && ValueProblem(value))) return ERROR_INVALID_PARAMETER;
  if (!checked) value = Normalized(std::move(value));
  auto [it, found] = Place(n.values, name);
  if (found)
    it->second = std::move(value);
  else
    n.values.emplace_hint(it, std::string(name), std::move(value));
  return ERROR_SUCCESS;
}
}  // namespace

RegTree::RegTree() {
  for (auto& root : roots_) root = std::make_unique<Node>();
}
RegTree::~RegTree() = default;
RegTree::RegTree(const RegTree& o) {
  for (int i = 0; i < 3; ++i) roots_[i] = o.roots_[i]->Clone();
}
RegTree& RegTree::operator=(const RegTree& o) {
  if (this != &o)
    for (int i = 0; i < 3; ++i) roots_[i] = o.roots_[i]->Clone();
  return *this;
}
RegTree::RegTree(RegTree&& o) noexcept {
  for (int i = 0; i < 3; ++i) roots_[i] = std::move(o.roots_[i]);
  // Leave the source usable.
  for (auto& root : o.roots_) root = std::unique_ptr<Node>(new (std::nothrow) Node);
}
RegTree& RegTree::operator=(RegTree&& o) noexcept {
  if (this != &o)
    for (int i = 0; i < 3; ++i) std::swap(roots_[i], o.roots_[i]);
  return *this;
}

bool RegTree::KeyExists(RegRoot root, std::string_view path) const {
  bool valid = false;
  return Find(roots_[int(root)].get(), path, valid) != nullptr;
}

LSTATUS RegTree::CreateKey(RegRoot root, std::string_view path) {
  bool valid = false;
  FindOrCreate(roots_[int(root)].get(), path, valid);
  return valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

LSTATUS RegTree::DeleteKey(RegRoot root, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, parts)) return ERROR_INVALID_PARAMETER;
  if (parts.empty()) return ERROR_ACCESS_DENIED;
  Node* n = roots_[int(root)].get();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = n->children.find(parts[i]);
    if (it == n->children.end()) return ERROR_FILE_NOT_FOUND;
    n = it->second.get();
  }
  const auto it = n->children.find(parts.back());
  if (it == n->children.end()) return ERROR_FILE_NOT_FOUND;
  n->children.erase(it);
  return ERROR_SUCCESS;
}

LSTATUS RegTree::SubKeys(RegRoot root, std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  bool valid = false;
  const Node* n = Find(roots_[int(root)].get(), path, valid);
  if (!valid) return ERROR_INVALID_PARAMETER;
  if (!n) return ERROR_FILE_NOT_FOUND;
  for (const auto& [name, c] : n->children) names.push_back(name);
  return ERROR_SUCCESS;
}

LSTATUS RegTree::SetValue(RegRoot root, std::string_view path, std::string_view name, RegValue value) {
  // A refused value creates no key.
  if (!ValidValueName(name) || ValueProblem(value)) return ERROR_INVALID_PARAMETER;
  bool valid = false;
  Node* n = FindOrCreate(roots_[int(root)].get(), path, valid);
  if (!valid) return ERROR_INVALID_PARAMETER;
  return SetNodeValue(*n, name, std::move(value));
}

LSTATUS RegTree::GetValue(RegRoot root, std::string_view path, std::string_view name, RegValue& value) const {
  bool valid = false;
  const Node* n = Find(roots_[int(root)].get(), path, valid);
  if (!valid) return ERROR_INVALID_PARAMETER;
  if (!n) return ERROR_FILE_NOT_FOUND;
  auto it = n->values.find(name);
  if (it == n->values.end()) return ERROR_FILE_NOT_FOUND;
  value = it->second;
  return ERROR_SUCCESS;
}

LSTATUS RegTree::DeleteValue(RegRoot root, std::string_view path, std::string_view name) {
  bool valid = false;
  Node* n = const_cast<Node*>(Find(roots_[int(root)].get(), path, valid));
  if (!valid) return ERROR_INVALID_PARAMETER;
  if (!n) return ERROR_FILE_NOT_FOUND;
  const auto it = n->values.find(name);
  if (it == n->values.end()) return ERROR_FILE_NOT_FOUND;
  n->values.erase(it);
  return ERROR_SUCCESS;
}

LSTATUS RegTree::Values(RegRoot root, std::string_view path,
                        std::vector<std::pair<std::string, RegValue>>& values) const {
  values.clear();
  bool valid = false;
  const Node* n = Find(roots_[int(root)].get(), path, valid);
  if (!valid) return ERROR_INVALID_PARAMETER;
  if (!n) return ERROR_FILE_NOT_FOUND;
  for (const auto& [name, v] : n->values) values.emplace_back(name, v);
  return ERROR_SUCCESS;
}

// ------------------------------------------------------------------ writer

namespace {

std::string Quoted(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') r += '\\';
    r += c;
  }
  r += '"';
  return r;
}

// "hex:01,02,..." wrapped as the registry editor wraps long data.
void WriteHex(std::string& out, std::size_t lineStart, const std::string& prefix, const std::vector<uint8_t>& b) {
  out += prefix;
  char buf[4];
  for (std::size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    out += buf;
    if (i + 1 < b.size()) {
      out += ',';
      if (out.size() - lineStart > 76) {
        out += "\\\n  ";
        lineStart = out.size() - 2;
      }
    }
  }
}

void WriteValue(std::string& out, const std::string& name, const RegValue& v) {
  const std::size_t lineStart = out.size();
  out += name.empty() ? std::string("@") : Quoted(name);
  out += '=';
  char buf[16];
  switch (v.type) {
    case REG_SZ:
      if (v.text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
        out += Quoted(v.text);
      else
        WriteHex(out, lineStart, "hex(1):", StringBytes(v.text));
      break;
    case REG_EXPAND_SZ: WriteHex(out, lineStart, "hex(2):", StringBytes(v.text)); break;
    case REG_DWORD:
      std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
      out += buf;
      break;
    case REG_BINARY: WriteHex(out, lineStart, "hex:", v.bytes); break;
    case REG_MULTI_SZ: WriteHex(out, lineStart, "hex(7):", MultiBytes(v.strings)); break;
    default:
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      WriteHex(out, lineStart, buf, v.bytes);
      break;
  }
  out += '\n';
}

void WriteNode(std::string& out, const std::string& path, const Node& n, bool isRoot) {
  if (!isRoot || !n.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [name, v] : n.values) WriteValue(out, name, v);
    out += '\n';
  }
  for (const auto& [name, c] : n.children) WriteNode(out, path + "\\" + name, *c, false);
}

}  // namespace

std::string RegTree::ToText() const {
  std::string out = kHeader;
  out += "\n\n";
  // Roots in the order the registry editor shows them.
  for (int i = 0; i < 3; ++i) WriteNode(out, RegRootName(static_cast<RegRoot>(i)), *roots_[i], true);
  return out;
}

// ------------------------------------------------------------------ reader

namespace {

struct Parser {
  Node* const* roots = nullptr;  // the tree's roots, by RegRoot
  std::string_view origin;
  std::size_t line = 0;
  std::string error;
  WalkCache walk;      // over the key lines, whose paths point into the text
  std::string joined;  // hex data continued over lines

  bool Fail(const std::string& why) {
    error = std::string(origin) + ":" + std::to_string(line) + ": " + why;
    return false;
  }

  // Reads a quoted string at s[pos] (pos at the opening quote); pos ends after the closing quote.
  // The text is a view into s, or into out when it holds escapes.
  bool ReadQuoted(std::string_view s, std::size_t& pos, std::string& out, std::string_view& text) {
    ++pos;
    const std::size_t close = s.find('"', pos);
    if (close != std::string_view::npos && s.substr(pos, close - pos).find('\\') == std::string_view::npos) {
      text = s.substr(pos, close - pos);
      pos = close + 1;
      return true;
    }
    out.clear();
    while (pos < s.size()) {
      const char c = s[pos++];
      if (c == '"') {
        text = out;
        return true;
      }
      if (c == '\\') {
        if (pos >= s.size()) break;
        const char e = s[pos++];
        if (e != '\\' && e != '"') return Fail(std::string("unknown escape \\") + e);
        out += e;
      } else {
        out += c;
      }
    }
    return Fail("missing closing quote");
  }

  bool ReadHexBytes(std::string_view s, std::vector<uint8_t>& out) {
    out.clear();
    std::size_t i = 0;
    auto skipBlank = [&] {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    skipBlank();
    if (i == s.size()) return true;
    while (true) {
      skipBlank();
      if (i + 2 > s.size()) return Fail("malformed hex data");
      const int hi = detail::HexDigit(s[i]), lo = detail::HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return Fail("malformed hex data");
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 2;
      skipBlank();
      if (i == s.size()) return true;
      if (s[i] != ',') return Fail("malformed hex data");
      ++i;
      skipBlank();
      if (i == s.size()) return true;  // a trailing comma is tolerated
    }
  }

  // Sets checked when v is known to be storable (see SetNodeValue).
  bool ReadData(std::string_view d, RegValue& v, bool& remove, bool& checked) {
    remove = false;
    checked = false;
    if (d == "-") {
      remove = true;
      return true;
    }
    if (!d.empty() && d.front() == '"') {
      std::size_t pos = 0;
      std::string unescaped;
      std::string_view text;
      if (!ReadQuoted(d, pos, unescaped, text)) return false;
      if (d.find_first_not_of(" \t", pos) != std::string_view::npos) return Fail("unexpected text after string");
      if (const char* problem = StringProblem(text)) return Fail(problem);
      v = RegValue::Sz(std::string(text));
      checked = true;
      return true;
    }
    if (d.substr(0, 6) == "dword:") {
      std::string_view h = d.substr(6);
      if (h.empty() || h.size() > 8) return Fail("malformed dword");
      uint32_t x = 0;
      for (char c : h) {
        const int dv = detail::HexDigit(c);
        if (dv < 0) return Fail("malformed dword");
        x = x * 16 + static_cast<uint32_t>(dv);
      }
      v = RegValue::Dword(x);
      return true;
    }
    uint32_t type = REG_BINARY;
    std::string_view rest;
    if (d.substr(0, 4) == "hex:") {
      rest = d.substr(4);
    } else if (d.substr(0, 4) == "hex(") {
      const std::size_t close = d.find("):");
      if (close == std::string_view::npos || close == 4 || close > 12) return Fail("malformed value type");
      type = 0;
      for (char c : d.substr(4, close - 4)) {
        const int dv = detail::HexDigit(c);
        if (dv < 0) return Fail("malformed value type");
        type = type * 16 + static_cast<uint32_t>(dv);
      }
      rest = d.substr(close + 2);
    } else {
      return Fail("unknown value data");
    }
    std::vector<uint8_t> bytes;
    if (!ReadHexBytes(rest, bytes)) return false;
    v = RegValue();
    v.type = type;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        if (bytes.size() % 2) return Fail("string data of odd length");
        if (!StringFromBytes(bytes, v.text)) return Fail("string holds a NUL character");
        break;
      case REG_MULTI_SZ:
        if (bytes.size() % 2) return Fail("string data of odd length");
        v.strings = MultiFromBytes(bytes);
        break;
      case REG_DWORD:
        if (bytes.size() != 4) return Fail("dword data must be 4 bytes");
        v.dword = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
        break;
      default: v.bytes = std::move(bytes); break;
    }
    return true;
  }

  bool Parse(std::string_view text, RegTree& tree) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0;
    bool haveHeader = false;
    bool haveKey = false;
    bool skipKey = false;  // inside a "[-...]" section
    RegRoot root = RegRoot::LocalMachine;
    std::string_view keyPath;
    Node* key = nullptr;  // the current section's key, found once for all its values
    auto nextLine = [&](std::string_view& l) {
      if (pos >= text.size()) return false;
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      l = text.substr(pos, end - pos);
      pos = end + 1;
      ++line;
      while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
      return true;
    };
    std::string_view l;
    std::string nameBuf;  // a value name with escapes, unescaped
    while (nextLine(l)) {
      std::string_view t = l;
      while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
      if (t.empty() || t.front() == ';') continue;
      if (!haveHeader) {
        if (t != kHeader) return Fail("not a registry file (missing \"" + std::string(kHeader) + "\")");
        haveHeader = true;
        continue;
      }
      if (t.front() == '[') {
        if (t.back() != ']') return Fail("malformed key line");
        std::string_view p = t.substr(1, t.size() - 2);
        const bool remove = !p.empty() && p.front() == '-';
        if (remove) p.remove_prefix(1);
        const auto rp = SplitRootPath(p);
        if (!rp || (!p.empty() && p.front() == '\\')) return Fail("unknown registry root in [" + std::string(p) + "]");
        root = rp->first;
        keyPath = rp->second;
        if (remove) {
          walk = {};  // its nodes may be gone
          const LSTATUS st = tree.DeleteKey(root, keyPath);
          if (st == ERROR_INVALID_PARAMETER || st == ERROR_ACCESS_DENIED) return Fail("invalid key path");
          skipKey = true;
        } else {
          bool valid = false;
          key = FindOrCreate(roots[int(root)], keyPath, valid, &walk);
          if (!valid) return Fail("invalid key path");
          skipKey = false;
        }
        haveKey = true;
        continue;
      }
      // A value line.
      if (!haveKey) return Fail("value outside a key");
      const std::size_t startLine = line;
      std::string_view name;
      std::size_t i = 0;
      if (t.front() == '@') {
        i = 1;
      } else if (t.front() == '"') {
        if (!ReadQuoted(t, i, nameBuf, name)) return false;
        if (name.empty()) return Fail("empty value name (use @ for the default value)");
      } else {
        return Fail("malformed line");
      }
      while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
      if (i >= t.size() || t[i] != '=') return Fail("missing '='");
      ++i;
      while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
      std::string_view data = t.substr(i);
      // Hex data continues on the next line after a trailing backslash.
      if (data.substr(0, 3) == "hex" && data.back() == '\\') {
        joined.assign(data);
        while (!joined.empty() && joined.back() == '\\') {
          joined.pop_back();
          std::string_view more;
          if (!nextLine(more)) return Fail("hex data continues past the end of the file");
          while (!more.empty() && (more.front() == ' ' || more.front() == '\t')) more.remove_prefix(1);
          joined += more;
        }
        data = joined;
      }
      RegValue v;
      bool remove = false;
      bool checked = false;
      if (!ReadData(data, v, remove, checked)) {
        if (line != startLine) error += " (value starting on line " + std::to_string(startLine) + ")";
        return false;
      }
      if (skipKey) continue;
      const LSTATUS st =
          remove ? tree.DeleteValue(root, keyPath, name) : SetNodeValue(*key, name, std::move(v), checked);
      if (st == ERROR_INVALID_PARAMETER) return Fail("invalid value name");
    }
    return true;
  }
};

}  // namespace

bool RegTree::FromText(std::string_view text, std::string_view origin, RegTree& out, std::string& error) {
  RegTree tree;
  Node* const roots[3] = {tree.roots_[0].get(), tree.roots_[1].get(), tree.roots_[2].get()};
  Parser p;
  p.roots = roots;
  p.origin = origin;
  if (!p.Parse(text, tree)) {
    error = p.error;
    return false;
  }
  out = std::move(tree);
  error.clear();
  return true;
}

}  // namespace kv
