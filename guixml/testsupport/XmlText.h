#pragma once
// Test support: XML text written element by element, every text escaped for XML 1.1 (which
// carries every character but NUL as a reference).

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kv::guixml::testsupport {

// Escapes for XML 1.1, which carries every character but NUL as a reference.
inline std::string Esc(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#x%X;", c);
          out += ref;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // C1 controls and the line separators are references too (XML 1.1 would normalise them).
  std::string done;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      char ref[10];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned char>(out[i + 1]));
      done += ref;
      ++i;
    } else if (c == 0xE2 && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(out[i + 2]) == 0xA8)) {
      done += "&#x2028;";
      i += 2;
    } else {
      done += out[i];
    }
  }
  return done;
}

class Xml {
public:
  enum class Layout {
    Compact,    // one line
    Indented,   // whitespace text between elements (for documents whose readers skip it)
    TagBreaks,  // line breaks inside tags only, so no character data is added
  };
  explicit Xml(const char* version = "1.1", Layout layout = Layout::Compact) : version_(version), layout_(layout) {}

  Xml& Open(const char* name) {
    if (!stack_.empty()) stack_.back().hasChildren = true;
    Close(true);
    if (layout_ == Layout::Indented && !stack_.empty()) s_ << '\n' << Indent(stack_.size());
    s_ << '<' << name;
    open_ = true;
    stack_.push_back({name, false});
    return *this;
  }
  Xml& A(const char* name, const std::string& value) {
    s_ << ' ' << name << "=\"" << Esc(value) << '"';
    return *this;
  }
  Xml& A(const char* name, int32_t value) { return A(name, std::to_string(value)); }
  Xml& Raw(const std::string& text) {
    s_ << ' ' << text;
    return *this;
  }
  Xml& Text(const std::string& text) {
    Close(false);
    s_ << Esc(text);
    return *this;
  }
  Xml& End() {
    const Frame f = stack_.back();
    stack_.pop_back();
    if (open_) {
      s_ << "/>";
      open_ = false;
      return *this;
    }
    if (f.hasChildren && layout_ == Layout::Indented) s_ << '\n' << Indent(stack_.size());
    s_ << "</" << f.name;
    if (f.hasChildren && layout_ == Layout::TagBreaks) s_ << '\n' << Indent(stack_.size());
    s_ << '>';
    return *this;
  }
  std::string Str() {
    while (!stack_.empty()) End();
    return std::string("<?xml version=\"") + version_ + "\" encoding=\"UTF-8\"?>\n" + s_.str() + "\n";
  }

private:
  struct Frame {
    const char* name;
    bool hasChildren;
  };
  static std::string Indent(std::size_t depth) { return std::string(2 * depth, ' '); }
  void Close(bool beforeChild) {
    if (!open_) return;
    if (beforeChild && layout_ == Layout::TagBreaks) s_ << '\n' << Indent(stack_.size());
    s_ << '>';
    open_ = false;
  }
  std::ostringstream s_;
  std::vector<Frame> stack_;
  bool open_ = false;
  const char* version_;
  Layout layout_;
};

}  // namespace kv::guixml::testsupport
