// Keyed set template of the object model (at most one element per key), its
// two storages (ordered by number, hashed by text) and the small base from
// which every concrete set class is made.
#pragma once

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/SmallBlockPool.h"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

// Hash of a text key: over the characters up to the terminating zero, each
// taken as a signed byte, hash = 5 * hash + c in unsigned 32-bit arithmetic.
struct make_hash_id {
  static uint32_t hash(const char* text);
  uint32_t operator()(const CStrPP& key) const { return hash(key.ptr()); }
};

// Key equality of text-keyed sets: byte for byte up to the terminating zero.
struct cmp_ltstr {
  bool operator()(const CStrPP& a, const CStrPP& b) const { return std::strcmp(a.ptr(), b.ptr()) == 0; }
};

namespace kvlists {

// A set's storage (the Storage argument of CDDCommonSet) offers:
//   key_type, iterator, const_iterator (over std::pair<const key_type, T>),
//   T* find(key) [const], void store(key, item) for an absent key (a copy, or the item moved in),
//   void erase(key),
//   void clear(), size(), begin(), end(),
//   void reserve(count) and void append(key, item) for an absent key: after reserve(n), up to n
//   appended pairs iterate in the order they were appended (what Read needs),
//   static WriteKey(ostream&, key), static key_type ReadKey(istream&),
//   kReadKeepsContent (Read adds to the content instead of replacing it),
//   kMinKeyBytes (fewest bytes a key takes in a stream).

// Bucket counts of text-keyed sets; a new set uses 193.
uint32_t NextBucketCount(uint64_t atLeast);
inline constexpr uint32_t kInitialBucketCount = 193;

[[noreturn]] void ThrowDuplicateKey();
[[noreturn]] void ThrowSetSignatureError();
// E_ACCESSDENIED, source "ExtractKey": the set takes keys from the caller only.
[[noreturn]] void ThrowKeyGivenByCaller();

// Storage of a number-keyed set: ascending signed key order. The engine copies sets with every copy
// of an item that holds one (a command's transactions, a menu's items): their nodes come from the
// model's pool.
template <class T>
class NumberKeyStorage {
public:
  using key_type = int32_t;
  using map_type = std::map<int32_t, T, std::less<int32_t>, PoolAllocator<std::pair<const int32_t, T>>>;
  using iterator = typename map_type::iterator;
  using const_iterator = typename map_type::const_iterator;
  static constexpr bool kReadKeepsContent = false;
  static constexpr int64_t kMinKeyBytes = 4;

  T* find(int32_t key) {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
  }
  const T* find(int32_t key) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
  }
  // Stores a copy under a key known to be absent.
  void store(int32_t key, const T& item) { m_map.emplace(key, item); }
  void store(int32_t key, T&& item) { m_map.emplace(key, std::move(item)); }
  void reserve(std::size_t) {}
  void append(int32_t key, T&& item) { m_map.emplace(key, std::move(item)); }
  void erase(int32_t key) { m_map.erase(key); }
  void clear() { m_map.clear(); }
  std::size_t size() const { return m_map.size(); }
  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }

  static void WriteKey(std::ostream& stream, int32_t key) { WriteInt32(stream, key); }
  static int32_t ReadKey(std::istream& stream) { return ReadInt32(stream); }

private:
  map_type m_map;
};

// Storage of a text-keyed set: a table of buckets, each a chain of pairs.
// New pairs go to the head of their chain; the table grows through a fixed
// list of sizes and never shrinks; iteration runs through the buckets in
// ascending order and each chain from its head. This order shows in
// messages, in the binary form and in XML, so it is kept exactly.
// The table is allocated with the first pair: an empty set (most sets of a
// model are) costs no table, and copying it none either.
template <class T>
class TextKeyStorage {
  struct Node {
    std::pair<const CStrPP, T> pair;
    Node* next;
  };

  template <bool Const>
  class Iter {
    using Table = std::conditional_t<Const, const std::vector<Node*>, std::vector<Node*>>;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const CStrPP, T>;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    Iter() = default;
    Iter(Table* table, std::size_t bucket, Node* node) : m_table(table), m_bucket(bucket), m_node(node) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    Iter(const Iter<false>& other) : m_table(other.m_table), m_bucket(other.m_bucket), m_node(other.m_node) {}

    reference operator*() const { return m_node->pair; }
    pointer operator->() const { return &m_node->pair; }
    Iter& operator++() {
      m_node = m_node->next;
      if (!m_node) {
        while (++m_bucket < m_table->size()) {
          if ((*m_table)[m_bucket]) {
            m_node = (*m_table)[m_bucket];
            break;
          }
        }
      }
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.m_node == b.m_node; }

  private:
    friend class Iter<!Const>;
    Table* m_table = nullptr;
    std::size_t m_bucket = 0;
    Node* m_node = nullptr;
  };

public:
  using key_type = CStrPP;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  static constexpr bool kReadKeepsContent = true;
  static constexpr int64_t kMinKeyBytes = 4;

  TextKeyStorage() = default;
  // Same number of buckets, same chains in the same order.
  TextKeyStorage(const TextKeyStorage& other) : m_bucketCount(other.m_bucketCount) {
    if (other.m_count > 0) {
      m_buckets.assign(m_bucketCount, nullptr);
      copyChains(other);
    }
  }
  TextKeyStorage& operator=(const TextKeyStorage& other) {
    if (this != &other) {
      TextKeyStorage copy(other);
      swap(copy);
    }
    return *this;
  }
  ~TextKeyStorage() { clear(); }

  void swap(TextKeyStorage& other) noexcept {
    m_buckets.swap(other.m_buckets);
    std::swap(m_bucketCount, other.m_bucketCount);
    std::swap(m_count, other.m_count);
  }

  T* find(const CStrPP& key) {
    Node* n = findNode(key);
    return n ? &n->pair.second : nullptr;
  }
  const T* find(const CStrPP& key) const {
    const Node* n = findNode(key);
    return n ? &n->pair.second : nullptr;
  }

  // Stores a copy under a key known to be absent, growing the table first
  // when the new count would exceed the number of buckets.
  void store(const CStrPP& key, const T& item) { link(std::unique_ptr<Node>(new Node{{key, item}, nullptr})); }
  void store(const CStrPP& key, T&& item) { link(std::unique_ptr<Node>(new Node{{key, std::move(item)}, nullptr})); }

  // Grows the table now as far as `count` pairs would grow it.
  void reserve(std::size_t count) {
    if (count > m_bucketCount) grow(NextBucketCount(count));
  }

  // Stores under a key known to be absent at the tail of its chain. Without growth in between
  // (reserve first), pairs appended to an empty table iterate in the order they were appended.
  void append(const CStrPP& key, T&& item) {
    makeRoomForOneMore();
    Node** tail = &m_buckets[bucketOf(key)];
    while (*tail) tail = &(*tail)->next;
    *tail = new Node{{key, std::move(item)}, nullptr};
    ++m_count;
  }

  void erase(const CStrPP& key) {
    if (m_buckets.empty()) return;
    Node** link = &m_buckets[bucketOf(key)];
    for (; *link; link = &(*link)->next) {
      if (cmp_ltstr()((*link)->pair.first, key)) {
        Node* gone = *link;
        *link = gone->next;
        delete gone;
        --m_count;
        // The table shrinks with the count, so that its size is always the one a set read
        // with this count gets: a removal never changes the order a write -> read keeps.
        const std::size_t fit = m_count > kInitialBucketCount ? NextBucketCount(m_count) : kInitialBucketCount;
        if (fit < m_bucketCount) grow(fit);
        return;
      }
    }
  }

  // Destroys every pair; the table goes back to its initial size, as a fresh set's.
  void clear() {
    for (Node*& head : m_buckets) {
      while (head) {
        Node* next = head->next;
        delete head;
        head = next;
      }
    }
    m_buckets.clear();
    m_bucketCount = kInitialBucketCount;
    m_count = 0;
  }

  std::size_t size() const { return m_count; }
  std::size_t bucket_count() const { return m_bucketCount; }

  iterator begin() {
    for (std::size_t b = 0; b < m_buckets.size(); ++b)
      if (m_buckets[b]) return iterator(&m_buckets, b, m_buckets[b]);
    return end();
  }
  iterator end() { return iterator(&m_buckets, m_buckets.size(), nullptr); }
  const_iterator begin() const {
    for (std::size_t b = 0; b < m_buckets.size(); ++b)
      if (m_buckets[b]) return const_iterator(&m_buckets, b, m_buckets[b]);
    return end();
  }
  const_iterator end() const { return const_iterator(&m_buckets, m_buckets.size(), nullptr); }

  static void WriteKey(std::ostream& stream, const CStrPP& key) { key.Serialize(stream); }
  static CStrPP ReadKey(std::istream& stream) {
    CStrPP key;
    key.Deserialize(stream);
    return key;
  }

private:
  std::size_t bucketOf(const CStrPP& key) const { return make_hash_id::hash(key.ptr()) % m_bucketCount; }

  // Puts a new pair at the head of its chain.
  void link(std::unique_ptr<Node> node) {
    makeRoomForOneMore();
    std::size_t b = bucketOf(node->pair.first);
    node->next = m_buckets[b];
    m_buckets[b] = node.release();
    ++m_count;
  }

  // The table exists and takes one more pair without exceeding its bucket count.
  void makeRoomForOneMore() {
    if (m_buckets.empty()) m_buckets.assign(m_bucketCount, nullptr);
    if (m_count + 1 > m_bucketCount) grow(NextBucketCount(m_count + 1));
  }

  Node* findNode(const CStrPP& key) const {
    if (m_buckets.empty()) return nullptr;
    for (Node* n = m_buckets[bucketOf(key)]; n; n = n->next)
      if (cmp_ltstr()(n->pair.first, key)) return n;
    return nullptr;
  }

  // Moves the pairs into a table of newCount buckets (more or fewer): old
  // buckets in ascending order, each chain from its head, every pair to the
  // head of its new chain.
  void grow(std::size_t newCount) {
    m_bucketCount = newCount;
    if (m_buckets.empty()) return;  // allocated with the first pair
    std::vector<Node*> fresh(newCount, nullptr);
    for (Node*& head : m_buckets) {
      while (head) {
        Node* n = head;
        head = n->next;
        std::size_t b = make_hash_id::hash(n->pair.first.ptr()) % newCount;
        n->next = fresh[b];
        fresh[b] = n;
      }
    }
    m_buckets.swap(fresh);
  }

  void copyChains(const TextKeyStorage& other) {
    try {
      for (std::size_t b = 0; b < other.m_buckets.size(); ++b) {
        Node** tail = &m_buckets[b];
        for (const Node* n = other.m_buckets[b]; n; n = n->next) {
          *tail = new Node{n->pair, nullptr};
          tail = &(*tail)->next;
          ++m_count;
        }
      }
    } catch (...) {
      clear();
      throw;
    }
  }

  std::vector<Node*> m_buckets;  // empty until the first pair, then m_bucketCount heads
  std::size_t m_bucketCount = kInitialBucketCount;
  std::size_t m_count = 0;
};

// Element equality for searches: a comparison that fails (throws, as the
// tagged value does for some pairs of types) counts as "not equal".
template <class T>
bool ElementsEqual(const T& a, const T& b) {
  try {
    return a == b;
  } catch (...) {
    return false;
  }
}

// Number keys are kept in key order, text keys in the hash table.
template <class K, class T>
using DefaultSetStorage = std::conditional_t<std::is_same_v<K, CStrPP>, TextKeyStorage<T>, NumberKeyStorage<T>>;

}  // namespace kvlists

// Key maker of an element class whose sets take keys from the caller only:
// every attempt to take a key from an element throws.
template <class T>
struct CDDCallerKey_makeKey {
  int32_t operator()(const T& item) const { return make_key(item); }
  static int32_t make_key(const T&) { kvlists::ThrowKeyGivenByCaller(); }
};

// A set of copies of T with at most one element per key K (int32_t: number
// keys in ascending order; CStrPP: text keys in hash order). The key maker M
// gives the key of an element for the operations that take no key.
// Accessors hand out pointers into the set, valid until the set next changes;
// the change stamp tells holders of such pointers that it has.
template <class T, class K, class M, class Storage = kvlists::DefaultSetStorage<K, T>>
class CDDCommonSet : public CDDPersistent {
public:
  using value_type = T;
  using key_type = K;
  using key_maker = M;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;
  static constexpr bool kTextKeyed = std::is_same_v<K, CStrPP>;

  CDDCommonSet() = default;
  CDDCommonSet(const CDDCommonSet& other) : CDDPersistent(other), m_store(other.m_store), m_maker(other.m_maker) {}
  CDDCommonSet& operator=(const CDDCommonSet& other) {
    if (this != &other) {
      CDDPersistent::operator=(other);
      m_store = other.m_store;
      m_maker = other.m_maker;
      m_changes = kvlists::NextChangeStamp();
    }
    return *this;
  }
  ~CDDCommonSet() override = default;

  // Equal when both hold the same number of elements and every element of
  // either is equal to an element of the other. Keys are not compared; a
  // comparison that fails counts as "not equal".
  bool operator==(const CDDCommonSet& other) const {
    return getCount() == other.getCount() && allFoundIn(other, *this) && allFoundIn(*this, other);
  }

  // Stores a copy (a temporary is moved in) under the key maker's key; a key
  // already present throws E_INVALIDARG and leaves the set unchanged.
  void Add(const T& item) { Add(makeKey(item), item); }
  void Add(T&& item) {
    const K key = makeKey(item);
    Add(key, std::move(item));
  }
  void Add(const K& key, const T& item) {
    if (m_store.find(key)) kvlists::ThrowDuplicateKey();
    m_store.store(key, item);
    m_changes = kvlists::NextChangeStamp();
  }
  void Add(const K& key, T&& item) {
    if (m_store.find(key)) kvlists::ThrowDuplicateKey();
    m_store.store(key, std::move(item));
    m_changes = kvlists::NextChangeStamp();
  }

  // Stores a copy (a temporary is moved in), destroying an element already
  // stored under the key.
  void Insert(const T& item) { Insert(makeKey(item), item); }
  void Insert(T&& item) {
    const K key = makeKey(item);
    Insert(key, std::move(item));
  }
  void Insert(const K& key, const T& item) {
    T copy(item);  // item may live in this set
    m_store.erase(key);
    m_store.store(key, std::move(copy));
    m_changes = kvlists::NextChangeStamp();
  }
  void Insert(const K& key, T&& item) {
    m_store.erase(key);
    m_store.store(key, std::move(item));
    m_changes = kvlists::NextChangeStamp();
  }

  void Remove(const K& key) {
    if (m_store.find(key)) {
      m_store.erase(key);
      m_changes = kvlists::NextChangeStamp();
    }
  }
  void Remove(const T& item) { Remove(makeKey(item)); }

  bool IsInSet(const K& key) const { return m_store.find(key) != nullptr; }
  bool IsInSet(const T& item) const requires(!kTextKeyed) { return IsInSet(makeKey(item)); }

  T* getItem(const K& key) { return m_store.find(key); }
  const T* getItem(const K& key) const { return m_store.find(key); }
  const T* getcItem(const K& key) const { return m_store.find(key); }

  int32_t getCount() const { return static_cast<int32_t>(m_store.size()); }

  // First pair, in iteration order, whose element equals *item (a comparison
  // that fails counts as "not equal").
  iterator FindItem(const T* item) {
    iterator it = m_store.begin();
    for (; item && it != m_store.end(); ++it)
      if (kvlists::ElementsEqual(it->second, *item)) return it;
    return m_store.end();
  }
  const_iterator FindItem(const T* item) const {
    const_iterator it = m_store.begin();
    for (; item && it != m_store.end(); ++it)
      if (kvlists::ElementsEqual(it->second, *item)) return it;
    return m_store.end();
  }

  // Stores a copy of every element of other, in its iteration order, under
  // the key maker's key, replacing what this set holds under that key.
  void Union(const CDDCommonSet& other) requires kTextKeyed {
    if (&other == this) {
      const Storage copy(m_store);  // do not walk what is being changed
      for (const auto& pair : copy) Insert(pair.second);
      return;
    }
    for (const auto& pair : other.m_store) Insert(pair.second);
  }

  iterator getBegin() { return m_store.begin(); }
  iterator getEnd() { return m_store.end(); }
  const_iterator getBegin() const { return m_store.begin(); }
  const_iterator getEnd() const { return m_store.end(); }
  const_iterator getcBegin() const { return m_store.begin(); }
  const_iterator getcEnd() const { return m_store.end(); }
  iterator begin() { return m_store.begin(); }
  iterator end() { return m_store.end(); }
  const_iterator begin() const { return m_store.begin(); }
  const_iterator end() const { return m_store.end(); }

  // Every element's XML in iteration order; the second argument has no effect.
  virtual void SetToXML(std::ostream& stream, int32_t /*unused*/ = 1) const {
    for (const auto& pair : m_store) pair.second.ToXML(stream);
  }

  // "SET{Count:n}"; from level 2 the elements at level-1 as well (keys not shown).
  CStrPP ToString(int32_t level) const override {
    if (level <= 0) return CStrPP();
    CStrPP text("SET{Count:");
    text << getCount();
    if (level > 1 && getCount() != 0) {
      text << ", Items:map{";
      bool first = true;
      for (const auto& pair : m_store) {
        if (!first) text << ", ";
        first = false;
        text << pair.second.ToString(level - 1);
      }
      text << "}";
    }
    text << "}";
    return text;
  }

  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("CDDCommonSet.FromString"); }

  // The key the key maker gives for item.
  K makeKey(const T& item) const { return K(m_maker(item)); }

  const Storage& storage() const { return m_store; }

  // The stamp of the elements' present state (see CDDCommonList); the address
  // stays valid for the life of the set.
  const uint32_t* getChangeStamp() const { return &m_changes; }

protected:
  // Count, then per element in iteration order its key and the framed element.
  void Write(std::ostream& stream) const override {
    WriteInt32(stream, getCount());
    for (const auto& pair : m_store) {
      Storage::WriteKey(stream, pair.first);
      pair.second.Serialize(stream);
    }
  }

  // A number-keyed set first discards its content, a text-keyed set adds
  // to it. A key already present throws E_INVALIDARG; on failure the
  // elements read before it stay in the set. A set read afresh iterates in
  // the order it was written (as a copy of the written set does), so that
  // writing it again gives the same bytes.
  void Read(std::istream& stream) override {
    m_changes = kvlists::NextChangeStamp();
    if (!Storage::kReadKeepsContent) m_store.clear();
    const int32_t count = ReadInt32(stream);
    kvlists::RequireEntries(stream, count, Storage::kMinKeyBytes + kvlists::kMinFramedElementBytes);
    m_store.reserve(m_store.size() + static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const K key = Storage::ReadKey(stream);
      T item;
      if (ReadInt32(stream) != static_cast<int32_t>(CDDElementSignature<T>::value)) kvlists::ThrowSetSignatureError();
      item.Deserialize(stream);
      if (m_store.find(key)) kvlists::ThrowDuplicateKey();
      m_store.append(key, std::move(item));
    }
  }

  Storage m_store;

private:
  static bool allFoundIn(const CDDCommonSet& from, const CDDCommonSet& in) {
    for (const auto& wanted : from.m_store) {
      bool found = false;
      for (const auto& have : in.m_store) {
        if (kvlists::ElementsEqual(wanted.second, have.second)) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }

  [[no_unique_address]] M m_maker{};
  uint32_t m_changes = kvlists::NextChangeStamp();
};

// A concrete set class: signature Sign, XML wrapper Tag (none when empty).
//   class CDDNamedVariantSet
//       : public CDDSetClass<CDDNamedVariant, CStrPP, CDDNamedVariant_makeKey, i_enumDDNamedVariantSetSign,
//       "NAMED_VARIANTS"> {};
template <class T, class K, class M, enumSignatureClassType Sign, CDDXmlTag Tag = "">
class CDDSetClass : public CDDCommonSet<T, K, M> {
public:
  static constexpr enumSignatureClassType ClassType = Sign;

  void ToXML(std::ostream& stream) const override {
    kvlists::WriteOpenTag(stream, Tag);
    this->SetToXML(stream, 1);
    kvlists::WriteCloseTag(stream, Tag);
  }

  enumSignatureClassType getClassType() const override { return Sign; }
  int32_t getClassVersion() const override { return 1; }
};
