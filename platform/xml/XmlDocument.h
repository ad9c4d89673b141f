#pragma once
// A small XML document: parse a text into a tree of elements (names exactly as written, prefixes
// included: namespaces are not processed), find elements by child and descendant steps, read and
// set attributes, and write the tree back as text with every value escaped.
//
// Parsing is safe for outside text: document type declarations (and so every entity but the five
// predefined ones and character references) are refused, nothing is ever fetched, the nesting
// depth and the size are bounded.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xml {

struct Attribute {
  std::string name;
  std::string value;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

class Element {
public:
  explicit Element(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  const std::vector<Attribute>& Attributes() const { return attributes_; }
  // The value of the attribute with exactly that name; null when missing.
  const std::string* FindAttribute(std::string_view name) const;
  // Its value, or empty text when missing.
  std::string AttributeOr(std::string_view name, std::string_view fallback = {}) const;
  // Replaces the value or appends the attribute.
  void SetAttribute(std::string_view name, std::string_view value);

  const std::vector<std::unique_ptr<Element>>& Children() const { return children_; }
  Element& AddChild(std::string name);
  // Character data directly inside the element, pieces joined, as written (entities resolved).
  const std::string& Text() const { return text_; }
  void AppendText(std::string_view text) { text_.append(text); }

  // The first child with exactly that name; null when none.
  const Element* Child(std::string_view name) const;
  // The first element that a path leads to from this element: steps separated by "/" (a child)
  // or "//" (a descendant at any depth), e.g. "ReadResponse/fdt:CommunicationData" or
  // "//FDTChannel"; a step "*" matches any element, a step "." keeps the element it stands on
  // (".", ".//MasterSlaveBus", "*/GUI"). Null when none.
  const Element* Select(std::string_view path) const;
  // Every element the path leads to, in document order.
  std::vector<const Element*> SelectAll(std::string_view path) const;

  // The element as text: start tag with attributes in order, text, children, end tag
  // (an element without content is written as an empty-element tag).
  std::string ToText() const;
  void WriteTo(std::string& out) const;

  friend bool operator==(const Element& a, const Element& b);

private:
  std::string name_;
  std::vector<Attribute> attributes_;
  std::vector<std::unique_ptr<Element>> children_;
  std::string text_;
};

class Document {
public:
  static constexpr std::size_t kMaxTextSize = 16u << 20;
  static constexpr int kMaxDepth = 256;

  Document() = default;
  explicit Document(std::unique_ptr<Element> root) : root_(std::move(root)) {}

  // Parses a whole document (UTF-8 unless its declaration names another encoding). On failure
  // returns nullopt and, when error is given, sets it to "line L, column C: reason".
  static std::optional<Document> Parse(std::string_view text, std::string* error = nullptr);

  const Element* Root() const { return root_.get(); }
  Element* Root() { return root_.get(); }
  // A path from the document: its first step names the root element ("FDT/ReadRequest"), or
  // it starts with "//" to search the whole tree ("//FDTUserInformation").
  const Element* Select(std::string_view path) const;
  std::vector<const Element*> SelectAll(std::string_view path) const;
  // The attribute that a path and a last step name ("FDT/ReadResponse/errorCode"): the value, or
  // empty text when the element or the attribute is missing.
  std::string AttributeAt(std::string_view elementPathAndAttribute) const;

  // The XML declaration, then the root element.
  std::string ToText() const;

  friend bool operator==(const Document& a, const Document& b);

private:
  std::unique_ptr<Element> root_;
};

// Starts the XML parser's one-time set-up of the process (some milliseconds) on a thread of its
// own, for a caller that will parse soon and has other work to do first; the first parse then
// waits for it, or does it itself when the set-up failed or no thread could be started. Only the
// first call of a process does anything.
void PrepareInBackground();
// Waits until the set-up PrepareInBackground started has ended (at once when none is under way):
// for its caller's teardown, so that the thread never runs on into the process's exit.
void FinishPreparation();

// Text made safe for an attribute value or character data: & < > " ' as entity references, tab,
// line feed and carriage return as character references (so that they survive attribute
// normalisation); control characters that XML cannot carry and bytes that are not UTF-8 become
// "?", so the result is always well-formed.
std::string Escape(std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace kv::xml
