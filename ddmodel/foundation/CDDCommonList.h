// Ordered list template of the object model and the small base from which
// every concrete list class is made.
#pragma once

#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/StreamIO.h"
#include "platform/trace/IgnoredFailure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <vector>

// Signature under which elements of class T are stored in a list or set.
// Defaults to T::ClassType; specialise it for an element class without one.
template <class T>
struct CDDElementSignature {
  static constexpr enumSignatureClassType value = T::ClassType;
};

// Name of the XML element that wraps a list or set, usable as a template
// argument: CDDListClass<CDDCommonVariant, i_enumDDValueListSign, "VALUE_LIST">.
// The empty name means "no wrapper: the elements' XML alone".
template <std::size_t N>
struct CDDXmlTag {
  char name[N];
  constexpr CDDXmlTag(const char (&s)[N]) { std::copy_n(s, N, name); }
  constexpr bool empty() const { return N <= 1; }
};

namespace kvlists {

// ESerializeException 0x80005000, source "Deserialize": a list element of another class.
[[noreturn]] void ThrowListSignatureError();

// Fewest bytes a framed element takes in a stream: signature and version.
inline constexpr int64_t kMinFramedElementBytes = 8;

// A stamp never handed out before in this process: the change stamps of lists
// and sets take a new one with every change, so that two states never share one.
uint32_t NextChangeStamp();

// Checks a count read from a stream against what the stream still holds,
// each entry taking at least minBytesPerEntry bytes.
inline void RequireEntries(std::istream& stream, int32_t count, int64_t minBytesPerEntry) {
  if (count < 0) ThrowSerializeError("impossible count");
  RequireBytes(stream, static_cast<int64_t>(count) * minBytesPerEntry, "count");
}

template <std::size_t N>
void WriteOpenTag(std::ostream& stream, const CDDXmlTag<N>& tag) {
  if (!tag.empty()) stream << '<' << tag.name << '>';
}

template <std::size_t N>
void WriteCloseTag(std::ostream& stream, const CDDXmlTag<N>& tag) {
  if (!tag.empty()) stream << "</" << tag.name << '>';
}

}  // namespace kvlists

// An ordered, contiguous sequence of copies of T. Accessors hand out pointers
// into the list, valid until the list next changes; the change stamp tells
// holders of such pointers that it has.
template <class T>
class CDDCommonList : public CDDPersistent {
public:
  using value_type = T;

  CDDCommonList() = default;
  CDDCommonList(const CDDCommonList& other) : CDDPersistent(other), m_items(other.m_items) {}
  CDDCommonList& operator=(const CDDCommonList& other) {
    if (this != &other) {
      CDDPersistent::operator=(other);
      m_items.clear();
      m_items = other.m_items;
      m_changes = kvlists::NextChangeStamp();
    }
    return *this;
  }
  ~CDDCommonList() override = default;

  // Same count and pairwise equal elements, in order.
  bool operator==(const CDDCommonList& other) const {
    if (m_items.size() != other.m_items.size()) return false;
    for (std::size_t i = 0; i < m_items.size(); ++i)
      if (!(m_items[i] == other.m_items[i])) return false;
    return true;
  }
  // Compares counts only; the elements are not looked at. Not a strict
  // weak ordering of lists: never use it to sort or key containers.
  bool operator<(const CDDCommonList& other) const { return m_items.size() < other.m_items.size(); }

  // Element at index; outside 0 .. count-1 throws std::out_of_range("vector").
  const T* operator[](int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) throw std::out_of_range("vector");
    return &m_items[static_cast<std::size_t>(index)];
  }

  // Inserts a copy of item. pos (counting from 1) wins over index (counting
  // from 0); -1 stands for "not given" in both; with neither the copy is
  // appended. A place outside the list appends too, so nothing is lost.
  void Add(const T& item, int32_t pos = -1, int32_t index = -1) {
    int32_t at = -1;
    if (pos != -1)
      at = pos - 1;
    else if (index != -1)
      at = index;
    if (at < 0 || at >= getCount())
      m_items.push_back(item);
    else
      m_items.insert(m_items.begin() + at, item);
    m_changes = kvlists::NextChangeStamp();
  }

  // Removes the element at index; an index outside the list does nothing.
  void Remove(int32_t index) {
    if (index < 0 || index >= getCount()) return;
    m_items.erase(m_items.begin() + index);
    m_changes = kvlists::NextChangeStamp();
  }
  // Removes the first element equal to item, if any.
  void Remove(const T& item) {
    int32_t at = FindFirst(item, -1);
    if (at >= 0) Remove(at);
  }

  int32_t getCount() const { return static_cast<int32_t>(m_items.size()); }

  // Shrinks (destroying the tail) or grows with default-constructed
  // elements. A negative count changes nothing.
  void resize(int32_t n) {
    if (n < 0) return;
    m_items.resize(static_cast<std::size_t>(n));
    m_changes = kvlists::NextChangeStamp();
  }

  T* getItem(int32_t index) { return inRange(index) ? &m_items[static_cast<std::size_t>(index)] : nullptr; }
  const T* getItem(int32_t index) const { return getcItem(index); }
  const T* getcItem(int32_t index) const {
    return inRange(index) ? &m_items[static_cast<std::size_t>(index)] : nullptr;
  }
  // Assigns item to the element at index; an index outside the list does nothing.
  void putItem(int32_t index, const T& item) {
    if (inRange(index)) {
      m_items[static_cast<std::size_t>(index)] = item;
      m_changes = kvlists::NextChangeStamp();
    }
  }

  // The stamp of the elements' present state: it changes with every change of
  // the elements (added, removed, replaced, resized, assigned, read), and no
  // other list or set ever has the same one. The address stays valid for the
  // life of the list.
  const uint32_t* getChangeStamp() const { return &m_changes; }

  // Index of the first element at or after start (-1: from 0) equal to
  // item; -1 when none, or when a comparison throws.
  int32_t FindFirst(const T& item, int32_t start = -1) const {
    if (start == -1) start = 0;
    if (start < 0) return -1;
    try {
      for (std::size_t i = static_cast<std::size_t>(start); i < m_items.size(); ++i)
        if (m_items[i] == item) return static_cast<int32_t>(i);
    } catch (...) {
      // Callers expect -1 for elements that cannot be compared, never the comparison's failure.
      kv::IgnoreFailure();
    }
    return -1;
  }

  T* getBegin() { return m_items.data(); }
  T* getEnd() { return m_items.data() + m_items.size(); }
  const T* getBegin() const { return m_items.data(); }
  const T* getEnd() const { return m_items.data() + m_items.size(); }
  const T* getcBegin() const { return m_items.data(); }
  const T* getcEnd() const { return m_items.data() + m_items.size(); }
  T* begin() { return getBegin(); }
  T* end() { return getEnd(); }
  const T* begin() const { return getcBegin(); }
  const T* end() const { return getcEnd(); }

  // Every element's XML, in order.
  virtual void ListToXML(std::ostream& stream) const {
    for (const T& item : m_items) item.ToXML(stream);
  }

  // "LIST{Count:n}"; from level 2 the elements at level-1 as well.
  CStrPP ToString(int32_t level) const override {
    if (level <= 0) return CStrPP();
    CStrPP text("LIST{Count:");
    text << getCount();
    if (level > 1 && !m_items.empty()) {
      text << ", Items:vector{";
      bool first = true;
      for (const T& item : m_items) {
        if (!first) text << ", ";
        first = false;
        text << item.ToString(level - 1);
      }
      text << "}";
    }
    text << "}";
    return text;
  }

  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("CDDCommonList.FromString"); }

protected:
  // Count, then every element framed (signature, version, body).
  void Write(std::ostream& stream) const override {
    WriteInt32(stream, getCount());
    for (const T& item : m_items) item.Serialize(stream);
  }

  // Replaces the content by the elements read; on failure the elements
  // read before it stay in the list.
  void Read(std::istream& stream) override {
    m_items.clear();
    m_changes = kvlists::NextChangeStamp();
    const int32_t count = ReadInt32(stream);
    kvlists::RequireEntries(stream, count, kvlists::kMinFramedElementBytes);
    for (int32_t i = 0; i < count; ++i) {
      T item;
      if (ReadInt32(stream) != static_cast<int32_t>(CDDElementSignature<T>::value)) kvlists::ThrowListSignatureError();
      item.Deserialize(stream);
      m_items.push_back(item);
    }
  }

private:
  bool inRange(int32_t index) const { return index >= 0 && index < getCount(); }

  std::vector<T, PoolAllocator<T>> m_items;  // copied with every copy of its item: from the model's pool
  uint32_t m_changes = kvlists::NextChangeStamp();
};

// A concrete list class: signature Sign, XML wrapper Tag (none when empty).
//   class CDDValueList : public CDDListClass<CDDCommonVariant, i_enumDDValueListSign, "VALUE_LIST"> {};
template <class T, enumSignatureClassType Sign, CDDXmlTag Tag = "">
class CDDListClass : public CDDCommonList<T> {
public:
  static constexpr enumSignatureClassType ClassType = Sign;

  void ToXML(std::ostream& stream) const override {
    kvlists::WriteOpenTag(stream, Tag);
    this->ListToXML(stream);
    kvlists::WriteCloseTag(stream, Tag);
  }

  enumSignatureClassType getClassType() const override { return Sign; }
  int32_t getClassVersion() const override { return 1; }
};
