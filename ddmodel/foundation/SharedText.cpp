#include "ddmodel/foundation/SharedText.h"

#include <cstring>

CSharedText::CSharedText(const CStrPP& text) { *this = text; }

CSharedText& CSharedText::operator=(const CStrPP& text) {
  if (text.Len() == 0) {
    m_Text.reset();
  } else if (!m_Text || m_Text->Len() != text.Len() || std::memcmp(m_Text->ptr(), text.ptr(), text.Len()) != 0) {
    // The same bytes again keep the text held: it is immutable, so nobody can tell.
    m_Text = std::make_shared<const CStrPP>(text);
  }
  return *this;
}

const CStrPP& CSharedText::Empty() {
  static const CStrPP empty;
  return empty;
}

void CSharedText::Serialize(std::ostream& stream) const { get().Serialize(stream); }

void CSharedText::Deserialize(std::istream& stream) {
  CStrPP text;
  text.Deserialize(stream);
  *this = text;
}
