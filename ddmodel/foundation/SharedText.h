#pragma once
// CSharedText: a text that the copies of an item hold alike (labels, help, units, error texts,
// definition names). The engine copies an item on every read and store, while these texts stay
// as the item's calculation set them: copies share one immutable CStrPP, so that copying the text
// copies a pointer and the copies of an item hold one buffer between them. An empty text holds
// nothing. Setting a text gives the holder a new one; the others keep theirs.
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
  std::shared_ptr<const CStrPP> m_Text;
};
