#include "ddmodel/foundation/SharedText.h"

#include <cstring>

#include "ddmodel/foundation/SmallBlockPool.h"

CSharedText::CSharedText(const CStrPP& text) { *this = text; }

CSharedText& CSharedText::operator=(const CStrPP& text) {
  if (text.Len() == 0) {
    m_Text.reset();
  } else if (!m_Text || m_Text->Len() != text.Len() || std::memcmp(m_Text->ptr(), text.ptr(), text.Len()) != 0) {
    // The same bytes again keep the text held: it is immutable, so nobody can tell. The text and its
    // count take one block of the model's pool: every copy of an item writes the count.
    m_Text = std::allocate_shared<CStrPP>(PoolAllocator<CStrPP>(), text);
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

// ---- CItemTexts ----------------------------------------------------------------------------------

const CSharedText CItemTexts::kNone;

CSharedText& CItemTexts::Writable(Text which) {
  if (!m_Block)
    m_Block = std::allocate_shared<Block>(PoolAllocator<Block>());
  else if (m_Block.use_count() > 1)
    m_Block = std::allocate_shared<Block>(PoolAllocator<Block>(), *m_Block);
  return m_Block->texts[which];
}

void CItemTexts::put(Text which, const CStrPP& text) {
  const CStrPP& held = get(which);
  if (held.Len() == text.Len() && (text.Len() == 0 || std::memcmp(held.ptr(), text.ptr(), text.Len()) == 0)) return;
  Writable(which) = text;
}

void CItemTexts::put(Text which, const CSharedText& text) {
  if ((m_Block ? m_Block->texts[which] : kNone) == text) return;
  Writable(which) = text;
}

bool CItemTexts::operator==(const CItemTexts& other) const {
  if (m_Block == other.m_Block) return true;
  for (int which = 0; which < kCount; ++which) {
    const auto text = static_cast<Text>(which);
    if (!(get(text) == other.get(text))) return false;
  }
  return true;
}

bool CItemTexts::SameAs(const CItemTexts& other) const {
  if (m_Block == other.m_Block) return true;
  for (int which = 0; which < kCount; ++which) {
    const CStrPP& a = get(static_cast<Text>(which));
    const CStrPP& b = other.get(static_cast<Text>(which));
    if (&a != &b && (a.Len() != b.Len() || std::memcmp(a.ptr(), b.ptr(), static_cast<size_t>(a.Len())) != 0))
      return false;
  }
  return true;
}

void CItemTexts::Serialize(Text which, std::ostream& stream) const { get(which).Serialize(stream); }

void CItemTexts::Deserialize(Text which, std::istream& stream) {
  CStrPP text;
  text.Deserialize(stream);
  put(which, text);
}
