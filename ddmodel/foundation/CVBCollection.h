#pragma once
// Containers of tagged values: the keyed collection CVBCollection (values under text keys,
// automatic keys for values added without one), the value list CDDValueList (element values
// of array variables) and the key-ordered value set CDDValueSet.

#include <atomic>
#include <cstdint>
#include <map>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDCommonVariant.h"

// Key maker of CVBCollection: every key it makes is a new number drawn from one counter shared
// by the whole process (0 when the library is loaded, never reset). The value is not looked
// at. The counter is atomic; past the largest 32-bit number it wraps to the smallest.
class CVBCollection_makeKey {
public:
  static std::atomic<int32_t> mCounter;

  // The counter's current value; the counter moves on by one.
  static int32_t make_key(const CDDCommonVariant& value);
  int32_t operator()(const CDDCommonVariant& value) const { return make_key(value); }
};

// Values under text keys. Every operation that takes a value but no key (Add, Insert,
// Remove, Union) draws an automatic key, the decimal text of the key maker's number, so a
// collection filled that way never has two entries under one key. Iteration order is that
// of the text-keyed sets; DDPrintF (TextUtilities.h) takes its values in that order.
class CVBCollection : public CDDSetClass<CDDCommonVariant, CStrPP, CVBCollection_makeKey, i_enumVBCollectionSign> {
public:
  using Base = CDDSetClass<CDDCommonVariant, CStrPP, CVBCollection_makeKey, i_enumVBCollectionSign>;
  using Base::Remove;

  // A plain text names a key (a value would need a CDDCommonVariant).
  void Remove(const char* key) { Base::Remove(CStrPP(key)); }
};

// Ordered list of tagged values; its XML is wrapped in VALUE_LIST.
class CDDValueList : public CDDListClass<CDDCommonVariant, i_enumDDValueListSign, "VALUE_LIST"> {};

namespace kvvalues {

// Order of CDDValueSet keys: the string class's class-wide comparison.
struct StrCompareLess {
  bool operator()(const CStrPP& a, const CStrPP& b) const { return CStrPP::strCompare(a.ptr(), b.ptr()) < 0; }
};

// Storage of a text-keyed set kept in ascending key order. Reading replaces the content.
template <class T>
class OrderedTextKeyStorage {
public:
  using key_type = CStrPP;
  using map_type = std::map<CStrPP, T, StrCompareLess>;
  using iterator = typename map_type::iterator;
  using const_iterator = typename map_type::const_iterator;
  static constexpr bool kReadKeepsContent = false;
  static constexpr int64_t kMinKeyBytes = 4;

  T* find(const CStrPP& key) {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
  }
  const T* find(const CStrPP& key) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
  }
  void store(const CStrPP& key, const T& item) { m_map.emplace(key, item); }
  void store(const CStrPP& key, T&& item) { m_map.emplace(key, std::move(item)); }
  void reserve(std::size_t) {}
  void append(const CStrPP& key, T&& item) { m_map.emplace(key, std::move(item)); }
  void erase(const CStrPP& key) { m_map.erase(key); }
  void clear() { m_map.clear(); }
  std::size_t size() const { return m_map.size(); }
  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }

  static void WriteKey(std::ostream& stream, const CStrPP& key) { key.Serialize(stream); }
  static CStrPP ReadKey(std::istream& stream) {
    CStrPP key;
    key.Deserialize(stream);
    return key;
  }

private:
  map_type m_map;
};

}  // namespace kvvalues

// Tagged values under text keys given by the caller, iterated, printed and written in
// ascending key order (CStrPP::strCompare); Read first discards the content. The class is
// abstract: a user supplies ToXML, getClassType and getClassVersion.
class CDDValueSet : public CDDCommonSet<CDDCommonVariant, CStrPP, CDDCallerKey_makeKey<CDDCommonVariant>,
                                        kvvalues::OrderedTextKeyStorage<CDDCommonVariant>> {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDValueSetSign;
  ~CDDValueSet() override;
};
