#pragma once
// CSharedText: a text that the copies of an item hold alike (labels, help, units, error texts,
// definition names). The engine copies an item on every read and store, while these texts stay
// as the item's calculation set them: copies share one immutable CStrPP, so that copying the text
// copies a pointer and the copies of an item hold one buffer between them. Texts equal byte for
// byte share one buffer in the whole process, whoever made them: the DTMs of one device type hold
// their labels and names once. An empty text holds nothing. Setting a text gives the holder
// another one; the others keep theirs.
//
// The shared text is always made inside this library (the members that make one are not inline):
// a device package that sets a label must not own the code that later frees it, since the engine
// keeps its items after the package is unloaded.

#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CStrPP.h"

class CSharedText {
public:
  CSharedText() = default;
  explicit CSharedText(const CStrPP& text);
  CSharedText(const CSharedText&) = default;
  CSharedText(CSharedText&&) noexcept = default;
  CSharedText& operator=(const CSharedText& other) {
    if (m_Text != other.m_Text) {
      Release();
      m_Text = other.m_Text;
    }
    return *this;
  }
  CSharedText& operator=(CSharedText&& other) noexcept {
    if (this != &other) {
      Release();
      m_Text = std::move(other.m_Text);
    }
    return *this;
  }
  ~CSharedText() { Release(); }
  CSharedText& operator=(const CStrPP& text);

  // The text (the shared empty text when none is held).
  const CStrPP& get() const { return m_Text ? *m_Text : Empty(); }

  bool operator==(const CSharedText& other) const { return m_Text == other.m_Text || get() == other.get(); }
  bool operator!=(const CSharedText& other) const { return !(*this == other); }

  // The text's binary form (CStrPP's).
  void Serialize(std::ostream& stream) const;
  // Reads a text in CStrPP's binary form; on failure the held text stays.
  void Deserialize(std::istream& stream);

private:
  static const CStrPP& Empty();
  // Lets go of the text; the last holder also takes it out of the process's table (beside this
  // holder's count there is the table's), so that its block goes back to the pool at once.
  void Release() noexcept {
    if (m_Text && m_Text.use_count() <= 2) ReleaseLast();
    m_Text.reset();
  }
  void ReleaseLast() noexcept;
  std::shared_ptr<const CStrPP> m_Text;
};

// CItemTexts: the texts of a value item (its constant and variable unit, help, label and error
// text) as one block that the item's copies share, so that a copy takes one count instead of one
// per text. Setting a text that differs first gives the holder a block of its own, unless nobody
// else holds its block; setting the text it holds changes nothing. The blocks are made only inside
// this library, as the shared texts are.
class CItemTexts {
public:
  enum Text { kConstantUnit, kVariableUnit, kHelp, kLabel, kErrorText, kCount };

  // The text (the empty text when none is held).
  const CStrPP& get(Text which) const { return (m_Block ? m_Block->texts[which] : kNone).get(); }
  void put(Text which, const CStrPP& text);
  // Shares the text (one made once and given to many items).
  void put(Text which, const CSharedText& text);

  bool operator==(const CItemTexts& other) const;
  // Every text alike byte for byte (operator== compares texts as the process's text comparison
  // does, which may ignore case).
  bool SameAs(const CItemTexts& other) const;

  // One text's binary form (CStrPP's); reading keeps the held text on failure.
  void Serialize(Text which, std::ostream& stream) const;
  void Deserialize(Text which, std::istream& stream);

private:
  struct Block {
    CSharedText texts[kCount];
  };
  static const CSharedText kNone;
  // The text in a block that nobody else holds.
  CSharedText& Writable(Text which);

  std::shared_ptr<Block> m_Block;  // null: every text empty
};
