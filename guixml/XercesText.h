#pragma once
// Text at the Xerces boundary of the reader (sources only; includes Xerces): UTF-8 inside,
// XMLCh only where Xerces takes or gives it.

#include <string>
#include <string_view>

#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include "platform/text/Utf16.h"

namespace kv::guixml {

namespace xc = XERCES_CPP_NAMESPACE;

inline std::string U8(const XMLCh* s) { return s ? Utf8FromUtf16(std::u16string_view(s)) : std::string(); }
inline std::u16string X(std::string_view s) { return Utf16FromUtf8(s); }

// The attribute's value when the node has it.
inline bool Attr(const xc::DOMNode* node, const char* name, std::string& out) {
  const xc::DOMNamedNodeMap* attrs = node->getAttributes();
  if (!attrs) return false;
  const std::u16string key = X(name);
  const xc::DOMNode* a = attrs->getNamedItem(key.c_str());
  if (!a) return false;
  out = U8(a->getNodeValue());
  return true;
}

// The SAX2 attribute by qualified name, empty text when absent.
inline std::string SaxAttr(const xc::Attributes& attrs, const char* name) {
  const std::u16string key = X(name);
  return U8(attrs.getValue(key.c_str()));
}

}  // namespace kv::guixml
