#include "ddmodel/foundation/SharedText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "ddmodel/foundation/SmallBlockPool.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// The same bytes, whatever the process's text comparison says of them (it may ignore case).
bool SameBytes(const CStrPP& a, const CStrPP& b) {
  return &a == &b ||
         (a.Len() == b.Len() && (a.Len() == 0 || std::memcmp(a.ptr(), b.ptr(), static_cast<size_t>(a.Len())) == 0));
}

// One block per distinct text in the whole process. The DTMs of a plant read one device
// description, so their items carry the same labels, units and names: held once, the block a copy
// counts on is the one the DTM served just before fetched, not one of this DTM's own that has gone
// cold since its last cycle. The table holds a count on each text, found by the hash of its bytes;
// the last other holder takes the text out (CSharedText::Release), and a sweep, when the table has
// doubled, takes out what a holder on another thread left behind in a race with a look-up.
class TextTable {
public:
  std::shared_ptr<const CStrPP> Intern(const CStrPP& text) {
    const size_t hash = HashOf(text);
    const std::lock_guard<std::mutex> lock(m_Mutex);
    const auto [first, last] = m_Blocks.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (SameBytes(*it->second, text)) return it->second;
    }
    if (m_Blocks.size() >= m_SweepAt) Sweep();
    std::shared_ptr<const CStrPP> made = std::allocate_shared<CStrPP>(PoolAllocator<CStrPP>(), text);
    m_Blocks.emplace(hash, made);
    return made;
  }

  // Takes the text out when nobody but the table and the caller holds it. Under the lock nobody can
  // take a new count on it: the table hands out none, and the caller's holder is the only other.
  void Forget(const std::shared_ptr<const CStrPP>& text) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (text.use_count() != 2) return;
    const auto [first, last] = m_Blocks.equal_range(HashOf(*text));
    for (auto it = first; it != last; ++it) {
      if (it->second == text) {
        m_Blocks.erase(it);
        return;
      }
    }
  }

private:
  static size_t HashOf(const CStrPP& text) {
    return std::hash<std::string_view>{}(std::string_view(text.ptr(), static_cast<size_t>(text.Len())));
  }
  // Takes out the texts only the table holds; the next sweep comes when the table has doubled.
  void Sweep() {
    for (auto it = m_Blocks.begin(); it != m_Blocks.end();)
      it = it->second.use_count() == 1 ? m_Blocks.erase(it) : ++it;
    m_SweepAt = std::max<size_t>(kFirstSweep, 2 * m_Blocks.size());
  }

  static constexpr size_t kFirstSweep = 1024;
  std::mutex m_Mutex;
  std::unordered_multimap<size_t, std::shared_ptr<const CStrPP>> m_Blocks;
  size_t m_SweepAt = kFirstSweep;
};

TextTable& Texts() {
  // Never destroyed: texts may be let go of by other static objects' destructors.
  static TextTable* table = new TextTable;
  return *table;
}

}  // namespace

void CSharedText::ReleaseLast() noexcept {
  try {
    Texts().Forget(m_Text);
  } catch (...) {
    // The lock failed: the text stays in the table until a sweep finds it unheld.
    kv::IgnoreFailure();
  }
}

CSharedText::CSharedText(const CStrPP& text) { *this = text; }

CSharedText& CSharedText::operator=(const CStrPP& text) {
  if (text.Len() == 0) {
    Release();
  } else if (!m_Text || !SameBytes(*m_Text, text)) {
    // The same bytes again keep the text held: it is immutable, so nobody can tell. The text and its
    // count take one block of the model's pool: every copy of an item writes the count.
    std::shared_ptr<const CStrPP> interned = Texts().Intern(text);
    Release();
    m_Text = std::move(interned);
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
  if (SameBytes(held, text)) return;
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
    if (!SameBytes(a, b)) return false;
  }
  return true;
}

void CItemTexts::Serialize(Text which, std::ostream& stream) const { get(which).Serialize(stream); }

void CItemTexts::Deserialize(Text which, std::istream& stream) {
  CStrPP text;
  text.Deserialize(stream);
  put(which, text);
}
