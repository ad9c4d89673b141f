#include "ddmodel/foundation/SharedText.h"

CSharedText::CSharedText(const CStrPP& text) { *this = text; }

CSharedText& CSharedText::operator=(const CStrPP& text) {
  if (text.Len() == 0)
    m_Text.reset();
  else
    m_Text = std::make_shared<const CStrPP>(text);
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
