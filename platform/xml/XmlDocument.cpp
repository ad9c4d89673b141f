#include "platform/xml/XmlDocument.h"

#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/xml/XercesSetup.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace kv::xml {

namespace xc = XERCES_CPP_NAMESPACE;

// ---------------------------------------------------------------- UTF-16 to UTF-8

namespace {

void AppendUtf16(std::string& out, const XMLCh* s, std::size_t n) { out += Utf8FromUtf16(std::u16string_view(s, n)); }

std::string ToUtf8(const XMLCh* s) { return s ? Utf8FromUtf16(std::u16string_view(s)) : std::string(); }

// ---------------------------------------------------------------- parsing

struct ParseFailure {
  std::string message;
};

class TreeBuilder final : public xc::DefaultHandler {
public:
  std::unique_ptr<Element> root;

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xc::Attributes& attrs) override {
    if (static_cast<int>(stack_.size()) >= Document::kMaxDepth) Fail("elements nested too deep");
    Element* e;
    if (stack_.empty()) {
      root = std::make_unique<Element>(ToUtf8(qname));
      e = root.get();
    } else {
      e = &stack_.back()->AddChild(ToUtf8(qname));
    }
    const XMLSize_t n = attrs.getLength();
    for (XMLSize_t i = 0; i < n; ++i) e->SetAttribute(ToUtf8(attrs.getQName(i)), ToUtf8(attrs.getValue(i)));
    stack_.push_back(e);
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { stack_.pop_back(); }
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (stack_.empty()) return;
    std::string piece;
    AppendUtf16(piece, chars, length);
    stack_.back()->AppendText(piece);
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override { characters(chars, length); }
  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    Fail("document type declarations are not accepted");
  }
  xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    Fail("external entities are not accepted");
  }
  void error(const xc::SAXParseException& e) override { throw e; }
  void fatalError(const xc::SAXParseException& e) override { throw e; }
  void setDocumentLocator(const xc::Locator* const locator) override { locator_ = locator; }

  [[noreturn]] void Fail(const char* why) {
    std::string message;
    if (locator_) {
      message = "line " + std::to_string(locator_->getLineNumber()) + ", column " +
                std::to_string(locator_->getColumnNumber()) + ": ";
    }
    throw ParseFailure{message + why};
  }

  void Reset() {
    root.reset();
    stack_.clear();
    locator_ = nullptr;
  }

private:
  std::vector<Element*> stack_;
  const xc::Locator* locator_ = nullptr;
};

// Watches the XML declaration. A Xerces reader keeps the XML version of its last declaration
// for the next document that has none, so a document after one declared "1.1" would be read by
// the 1.1 rules (DEL and C1 controls refused, NEL a line end); the reader is set back to 1.0
// after any document that did not leave it there for sure.
class DeclarationWatch final : public xc::XMLDocumentHandler {
public:
  bool declaredOtherVersion = false;

  void XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    declaredOtherVersion = ToUtf8(version) != "1.0";
  }
  void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
  void docComment(const XMLCh* const) override {}
  void docPI(const XMLCh* const, const XMLCh* const) override {}
  void endDocument() override {}
  void endElement(const xc::XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {}
  void endEntityReference(const xc::XMLEntityDecl&) override {}
  void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
  void resetDocument() override { declaredOtherVersion = false; }
  void startDocument() override {}
  void startElement(const xc::XMLElementDecl&, const unsigned int, const XMLCh* const,
                    const xc::RefVectorOf<xc::XMLAttr>&, const XMLSize_t, const bool, const bool) override {}
  void startEntityReference(const xc::XMLEntityDecl&) override {}
};

struct Reader {
  // The read buffers of each parse (some hundred KiB) are kept for the next one; declared first,
  // so it outlives the reader.
  BlockReusingMemoryManager memory;
  std::unique_ptr<xc::SAX2XMLReader> reader;
  TreeBuilder builder;
  DeclarationWatch declaration;

  Reader() {
    EnsureXercesInitialized();
    reader.reset(xc::XMLReaderFactory::createXMLReader(&memory));
    Harden(*reader);
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xc::XMLUni::fgXercesSchema, false);
    reader->setContentHandler(&builder);
    reader->setErrorHandler(&builder);
    reader->setLexicalHandler(&builder);
    reader->setEntityResolver(&builder);
    reader->installAdvDocHandler(&declaration);
  }

  // Parses a document (failures throw).
  void Parse(std::string_view text) {
    builder.Reset();
    declaration.declaredOtherVersion = false;
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "document", false);
    reader->parse(source);
  }

  // Sets the reader back to XML 1.0 by reading a document that declares it.
  void ResetVersion() {
    static constexpr std::string_view kVersion10 = "<?xml version=\"1.0\"?><r/>";
    try {
      Parse(kVersion10);
    } catch (...) {
      kv::IgnoreFailure();
    }
    builder.Reset();
  }
};

}  // namespace

std::optional<Document> Document::Parse(std::string_view text, std::string* error) {
  const auto fail = [&](std::string message) -> std::optional<Document> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (text.size() > kMaxTextSize) return fail("document larger than 16 MiB");
  if (text.empty()) return fail("line 1, column 1: empty document");
  // One reader per thread, kept across documents (failed ones included): making a reader costs far
  // more than a parse. The parser resets itself at the start of every parse except for the XML
  // version, which the guard below sets back.
  thread_local std::unique_ptr<Reader> cached;
  if (!cached) {
    try {
      cached = std::make_unique<Reader>();
    } catch (...) {
      return fail("the XML parser failed");
    }
  }
  // Whatever the document declared or how far it got, the next one starts from XML 1.0.
  struct VersionGuard {
    Reader& reader;
    bool clean = false;
    ~VersionGuard() {
      if (!clean || reader.declaration.declaredOtherVersion) reader.ResetVersion();
    }
  } guard{*cached};
  try {
    cached->Parse(text);
    guard.clean = true;
  } catch (const ParseFailure& f) {
    return fail(f.message);
  } catch (const xc::SAXParseException& e) {
    return fail("line " + std::to_string(e.getLineNumber()) + ", column " + std::to_string(e.getColumnNumber()) + ": " +
                ToUtf8(e.getMessage()));
  } catch (const xc::XMLException& e) {
    return fail(ToUtf8(e.getMessage()));
  } catch (const xc::SAXException& e) {
    return fail(ToUtf8(e.getMessage()));
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("the XML parser failed");
  }
  if (!cached->builder.root) return fail("no root element");
  Document doc(std::move(cached->builder.root));
  cached->builder.Reset();
  return doc;
}

// ---------------------------------------------------------------- element

const std::string* Element::FindAttribute(std::string_view name) const {
  for (const Attribute& a : attributes_)
    if (a.name == name) return &a.value;
  return nullptr;
}

std::string Element::AttributeOr(std::string_view name, std::string_view fallback) const {
  const std::string* v = FindAttribute(name);
  return v ? *v : std::string(fallback);
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
  for (Attribute& a : attributes_) {
    if (a.name == name) {
      a.value = value;
      return;
    }
  }
  attributes_.push_back({std::string(name), std::string(value)});
}

Element& Element::AddChild(std::string name) {
  children_.push_back(std::make_unique<Element>(std::move(name)));
  return *children_.back();
}

const Element* Element::Child(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

namespace {

struct Step {
  std::string_view name;
  bool descendant;  // any depth below, not only a child
};

// Splits "a/b//c" into steps; a leading "//" makes the first step a descendant step. False for
// an empty step.
bool SplitPath(std::string_view path, std::vector<Step>& steps) {
  bool descendant = false;
  if (path.substr(0, 2) == "//") {
    descendant = true;
    path.remove_prefix(2);
  } else if (path.substr(0, 1) == "/") {
    path.remove_prefix(1);
  }
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (name.empty()) return false;
    steps.push_back({name, descendant});
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
    descendant = false;
    if (!path.empty() && path.front() == '/') {
      descendant = true;
      path.remove_prefix(1);
    }
  }
}

// A step's name test: the qualified name exactly as written, or "*" for any element.
bool NameMatches(const Element& candidate, std::string_view name) { return name == "*" || candidate.Name() == name; }

bool IsSelfStep(const Step& step) { return step.name == "." && !step.descendant; }

// Collects, in document order, the elements below `from` that the steps from `index` on lead to.
// Stops at the first match when `first` is set.
void Walk(const Element& from, const std::vector<Step>& steps, std::size_t index, bool first,
          std::vector<const Element*>& out);

// Applies the steps from `index` on with `context` as the context node: "." keeps it.
void Continue(const Element& context, const std::vector<Step>& steps, std::size_t index, bool first,
              std::vector<const Element*>& out) {
  while (index < steps.size() && IsSelfStep(steps[index])) ++index;
  if (index == steps.size())
    out.push_back(&context);
  else
    Walk(context, steps, index, first, out);
}

void MatchStep(const Element& candidate, const std::vector<Step>& steps, std::size_t index, bool first,
               std::vector<const Element*>& out) {
  // "//." is every element below the context, like "//*".
  const std::string_view name = steps[index].name == "." ? std::string_view("*") : steps[index].name;
  if (NameMatches(candidate, name)) Continue(candidate, steps, index + 1, first, out);
}

void Walk(const Element& from, const std::vector<Step>& steps, std::size_t index, bool first,
          std::vector<const Element*>& out) {
  for (const auto& child : from.Children()) {
    if (first && !out.empty()) return;
    MatchStep(*child, steps, index, first, out);
    if (steps[index].descendant) Walk(*child, steps, index, first, out);
  }
}

void CollectInOrder(const Element& from, const std::unordered_set<const Element*>& found,
                    std::vector<const Element*>& out) {
  if (found.count(&from)) out.push_back(&from);
  for (const auto& child : from.Children()) CollectInOrder(*child, found, out);
}

std::vector<const Element*> SelectFrom(const Element* root, bool fromDocument, std::string_view path, bool first) {
  std::vector<const Element*> out;
  std::vector<Step> steps;
  if (!root || !SplitPath(path, steps)) return out;
  // Stopping at the first match finds the first in document order only for plain name steps;
  // a wildcard or self step can match an ancestor and a later sibling before the descendants.
  const bool firstOnly = first;
  if (path.find_first_of("*.") != std::string_view::npos) first = false;
  if (fromDocument) {
    // The document node has one child, the root element; "." steps keep the document.
    std::size_t index = 0;
    while (index < steps.size() && IsSelfStep(steps[index])) ++index;
    if (index == steps.size()) return out;  // the document itself is no element
    MatchStep(*root, steps, index, first, out);
    if (steps[index].descendant && !(first && !out.empty())) Walk(*root, steps, index, first, out);
  } else {
    Continue(*root, steps, 0, first, out);
  }
  if (out.size() > 1) {
    // Wildcard and nested descendant steps can reach elements out of document order, and one
    // element on two roads: list each once, in document order.
    std::unordered_set<const Element*> found(out.begin(), out.end());
    out.clear();
    CollectInOrder(*root, found, out);
    if (firstOnly) out.resize(1);
  }
  return out;
}

}  // namespace

const Element* Element::Select(std::string_view path) const {
  const auto found = SelectFrom(this, false, path, true);
  return found.empty() ? nullptr : found.front();
}

std::vector<const Element*> Element::SelectAll(std::string_view path) const {
  return SelectFrom(this, false, path, false);
}

void Element::WriteTo(std::string& out) const {
  out.push_back('<');
  out.append(name_);
  for (const Attribute& a : attributes_) {
    out.push_back(' ');
    out.append(a.name);
    out.append("=\"");
    AppendEscaped(out, a.value);
    out.push_back('"');
  }
  if (children_.empty() && text_.empty()) {
    out.append("/>");
    return;
  }
  out.push_back('>');
  AppendEscaped(out, text_);
  for (const auto& c : children_) c->WriteTo(out);
  out.append("</");
  out.append(name_);
  out.push_back('>');
}

std::string Element::ToText() const {
  std::string out;
  WriteTo(out);
  return out;
}

bool operator==(const Element& a, const Element& b) {
  if (a.name_ != b.name_ || a.attributes_ != b.attributes_ || a.text_ != b.text_ ||
      a.children_.size() != b.children_.size())
    return false;
  for (std::size_t i = 0; i < a.children_.size(); ++i)
    if (!(*a.children_[i] == *b.children_[i])) return false;
  return true;
}

// ---------------------------------------------------------------- document

const Element* Document::Select(std::string_view path) const {
  const auto found = SelectFrom(root_.get(), true, path, true);
  return found.empty() ? nullptr : found.front();
}

std::vector<const Element*> Document::SelectAll(std::string_view path) const {
  return SelectFrom(root_.get(), true, path, false);
}

std::string Document::AttributeAt(std::string_view elementPathAndAttribute) const {
  const std::size_t slash = elementPathAndAttribute.rfind('/');
  if (slash == std::string_view::npos) return {};
  const Element* e = Select(elementPathAndAttribute.substr(0, slash));
  return e ? e->AttributeOr(elementPathAndAttribute.substr(slash + 1)) : std::string();
}

std::string Document::ToText() const {
  std::string out = "<?xml version=\"1.0\"?>";
  if (root_) root_->WriteTo(out);
  return out;
}

bool operator==(const Document& a, const Document& b) {
  if (!a.root_ || !b.root_) return !a.root_ && !b.root_;
  return *a.root_ == *b.root_;
}

// ---------------------------------------------------------------- escaping

void AppendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&':
        out.append("&amp;");
        ++i;
        continue;
      case '<':
        out.append("&lt;");
        ++i;
        continue;
      case '>':
        out.append("&gt;");
        ++i;
        continue;
      case '"':
        out.append("&quot;");
        ++i;
        continue;
      case '\'':
        out.append("&apos;");
        ++i;
        continue;
      case '\t':
        out.append("&#9;");
        ++i;
        continue;
      case '\n':
        out.append("&#10;");
        ++i;
        continue;
      case '\r':
        out.append("&#13;");
        ++i;
        continue;
      default: break;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8At(text, i, cp);
    const bool xmlChar = len != 0 && cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF;
    if (xmlChar)
      out.append(text.substr(i, len));
    else
      out.push_back('?');
    i += len == 0 ? 1 : len;
  }
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

}  // namespace kv::xml
