/*
 * Checks the set template with number keys, text keys, drawn keys and keys that only the caller
 * can give. The key maker passed to the template decides what the element-only forms of Add,
 * Insert, Remove and IsInSet use as key. Number-keyed sets iterate in ascending order, while
 * text-keyed ones iterate by hash bucket, so several tests pin down bucket counts and chain order,
 * which the binary form must carry over. Pairs and Keys read a set out in iteration order; Bytes,
 * Le32 and ReadBack write, build and read binary forms.
 */
#include "ddmodel/foundation/CDDCommonSet.h"

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Small element class: a number and a name, written as int32 and string.
struct Item : CDDPersistent {
  // Seen in the binary tests as 0x27, in front of an element's version and body.
  static constexpr enumSignatureClassType ClassType = i_enumDDEnumeratorSign;

  int32_t value = 0;
  CStrPP name;
  bool picky = false;  // comparing with a different value throws, as some tagged values do

  Item() = default;
  Item(int32_t v, const char* n = "") : value(v), name(n) {}

  bool operator==(const Item& o) const {
    // Only the flag of the left operand counts, and equal values never throw; a plain element
    // compared with a picky one just gives false.
    if (picky && value != o.value) throw std::runtime_error("compare");
    return value == o.value && name == o.name;
  }

  CStrPP ToString(int32_t level) const override {
    if (level <= 0) return CStrPP();
    CStrPP text("ITEM{Value:");
    text << value << "}";
    return text;
  }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("Item.FromString"); }
  void ToXML(std::ostream& s) const override { s << "<ITEM>" << value << "</ITEM>"; }
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

protected:
  // The body is the number and then the name, and Read takes them in the same order. An empty name
  // is written as its length 0 with nothing after it.
  void Write(std::ostream& s) const override {
    WriteInt32(s, value);
    name.Serialize(s);
  }
  void Read(std::istream& s) override {
    value = ReadInt32(s);
    name.Deserialize(s);
  }
};

// Takes the key from the element's number, so two elements with the same value collide even if
// their names differ.
struct Item_makeKey {
  static int32_t make_key(const Item& item) { return item.value; }
  int32_t operator()(const Item& item) const { return make_key(item); }
};

// Takes the key from the name; the number plays no part.
struct ItemName_makeKey {
  static CStrPP make_key(const Item& item) { return item.name; }
  CStrPP operator()(const Item& item) const { return make_key(item); }
};

// Draws numbers for text keys, as an automatic-key collection does.
struct ItemCounter_makeKey {
  // Shared by all sets that use this maker, so a test that expects certain keys must reset it
  // first. The first key drawn after a reset is 0, which a text-keyed set stores as "0".
  static inline int32_t counter = 0;
  static int32_t make_key(const Item&) { return counter++; }
  int32_t operator()(const Item& item) const { return make_key(item); }
};

// Number and text keys with an XML wrapper come first; BareSet leaves the wrapper name out and so
// writes its items alone. The caller-key maker serves the sets whose elements offer no key of
// their own.
class NumberSet : public CDDSetClass<Item, int32_t, Item_makeKey, i_enumDDEnumeratorSetSign, "ENUMERATORS"> {};
class TextSet : public CDDSetClass<Item, CStrPP, ItemName_makeKey, i_enumDDNamedVariantSetSign, "NAMED_VARIANTS"> {};
class BareSet : public CDDSetClass<Item, int32_t, Item_makeKey, i_enumDDDefinitionSetSign> {};
class CallerKeySet : public CDDSetClass<Item, int32_t, CDDCallerKey_makeKey<Item>, i_enumDDDefinitionSetSetSign> {};
class CountedSet : public CDDSetClass<Item, CStrPP, ItemCounter_makeKey, i_enumVBCollectionSign> {};
class SetOfSets
    : public CDDSetClass<NumberSet, int32_t, CDDCallerKey_makeKey<NumberSet>, i_enumDDDefinitionSetSetSetSign> {};

// Keys are turned into text through a stream, so the same helper serves number and text keys. The
// number beside it is the element's value, which need not equal the key.
template <class Set>
std::vector<std::pair<std::string, int32_t>> Pairs(const Set& set) {
  std::vector<std::pair<std::string, int32_t>> out;
  for (auto it = set.getcBegin(); it != set.getcEnd(); ++it) {
    std::ostringstream key;
    key << it->first;
    out.emplace_back(key.str(), it->second.value);
  }
  return out;
}

// For text-keyed sets only, since it asks the key for its character pointer.
template <class Set>
std::vector<std::string> Keys(const Set& set) {
  std::vector<std::string> out;
  for (const auto& pair : set) out.emplace_back(pair.first.ptr());
  return out;
}

// Takes the length from pcount, as the bytes contain zeros.
std::string Bytes(const CDDPersistent& object) {
  CDDOMemoryStream out(4096, 4096);
  object.Serialize(out);
  return std::string(out.str(), static_cast<std::size_t>(out.pcount()));
}

// Low byte first; the cast to unsigned keeps the shifts of negative numbers well defined.
void Le32(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// The object reads its version and content only, so the signature must be taken off the stream and
// checked before.
void ReadBack(CDDPersistent& object, const std::string& bytes) {
  CDDIMemoryStream in(bytes.data(), bytes.size());
  ASSERT_EQ(ReadInt32(in), static_cast<int32_t>(object.getClassType()));
  object.Deserialize(in);
}

void ExpectDuplicateKey(const ECommonException& e) {
  EXPECT_EQ(e.getErrorNumber(), 0x80070057u);
  EXPECT_EQ(e.getErrorSource(), "DDCommonSet.Add");
  EXPECT_EQ(e.getErrorDescription(), "Set Required unique key value!");
}

// Keys compare as signed numbers: -40 comes before -3 and 0, not after 12.
TEST(CDDCommonSet, NumberKeysIterateInAscendingSignedOrder) {
  NumberSet set;
  for (int32_t v : {5, -3, 12, 0, -40}) set.Add(Item(v));
  // Stored under 7 although the maker would give 100, so a lookup by the element itself must fail
  // below.
  set.Add(7, Item(100));  // a key given by the caller
  EXPECT_EQ(Pairs(set), (std::vector<std::pair<std::string, int32_t>>{
                            {"-40", -40}, {"-3", -3}, {"0", 0}, {"5", 5}, {"7", 100}, {"12", 12}}));
  EXPECT_EQ(set.getCount(), 6);
  EXPECT_TRUE(set.IsInSet(7));
  EXPECT_TRUE(set.IsInSet(Item(12)));
  EXPECT_FALSE(set.IsInSet(Item(100)));  // the maker's key 100 is not used
  EXPECT_EQ(set.getcItem(7)->value, 100);
  EXPECT_EQ(set.getItem(8), nullptr);
}

TEST(CDDCommonSet, HoldsCopiesAndHandsOutPointersIntoItself) {
  Item original(4, "four");
  NumberSet set;
  set.Add(original);
  original.name = "changed";
  EXPECT_EQ(set.getcItem(4)->name, "four");

  set.getItem(4)->name = "edited";
  EXPECT_EQ(set.getcItem(4)->name, "edited");

  NumberSet copy(set);
  copy.getItem(4)->name = "copy";
  EXPECT_EQ(set.getcItem(4)->name, "edited");

  NumberSet assigned;
  assigned.Add(Item(1));
  // Assignment replaces the content: the element under key 1 is gone.
  assigned = set;
  EXPECT_EQ(Pairs(assigned), (std::vector<std::pair<std::string, int32_t>>{{"4", 4}}));
}

TEST(CDDCommonSet, DuplicateKeyIsRefusedAndInsertReplaces) {
  NumberSet set;
  set.Add(Item(1, "first"));
  try {
    set.Add(Item(1, "second"));
    ADD_FAILURE() << "duplicate accepted";
  } catch (const ECommonException& e) {
    ExpectDuplicateKey(e);
  }
  try {
    // The key passed in decides: 1 is taken, even though the maker would give 2 for this element.
    set.Add(1, Item(2, "third"));
    ADD_FAILURE() << "duplicate accepted";
  } catch (const ECommonException& e) {
    ExpectDuplicateKey(e);
  }
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_EQ(set.getcItem(1)->name, "first");

  set.Insert(Item(1, "second"));
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_EQ(set.getcItem(1)->name, "second");
  // The argument refers to the very element being replaced, so its content must outlive the
  // removal of the old pair.
  set.Insert(1, *set.getcItem(1));  // from an element of the set itself
  EXPECT_EQ(set.getcItem(1)->name, "second");

  TextSet text;
  text.Add(Item(1, "k"));
  EXPECT_THROW(text.Add(Item(2, "k")), ECommonException);
  // The given key "k" is refused although the element is named "x".
  EXPECT_THROW(text.Add("k", Item(3, "x")), ECommonException);
  EXPECT_EQ(text.getcItem("k")->value, 1);
}

TEST(CDDCommonSet, RemoveByKeyAndByElement) {
  NumberSet set;
  for (int32_t v : {1, 2, 3}) set.Add(Item(v));
  // A plain number is taken as the key, not converted to an element, because the exact match wins.
  set.Remove(2);
  set.Remove(9);         // absent: nothing
  set.Remove(Item(3));   // the maker's key
  set.Remove(Item(42));  // absent: nothing
  EXPECT_EQ(Pairs(set), (std::vector<std::pair<std::string, int32_t>>{{"1", 1}}));

  TextSet text;
  text.Add(Item(1, "a"));
  text.Add(Item(2, "b"));
  text.Remove(CStrPP("a"));
  // Only the name matters for the key: the stored element has value 2, this one 0, and it is
  // removed all the same.
  text.Remove(Item(0, "b"));
  text.Remove(CStrPP("zz"));
  EXPECT_EQ(text.getCount(), 0);
}

TEST(CDDCommonSet, FindItemGivesFirstEqualInIterationOrder) {
  NumberSet set;
  set.Add(9, Item(1, "x"));
  set.Add(3, Item(1, "x"));
  set.Add(5, Item(2, "y"));
  const Item x(1, "x");
  // Both 9 and 3 hold an equal element. The result is 3 because the search follows key order, not
  // the order of adding.
  auto found = set.FindItem(&x);
  ASSERT_NE(found, set.getEnd());
  EXPECT_EQ(found->first, 3);
  const Item absent(7);
  EXPECT_EQ(set.FindItem(&absent), set.getEnd());
  EXPECT_EQ(set.FindItem(nullptr), set.getEnd());
}

TEST(CDDCommonSet, KeysGivenByCallerOnly) {
  CallerKeySet set;
  set.Add(7, Item(1));
  set.Add(3, Item(2));
  EXPECT_EQ(Pairs(set), (std::vector<std::pair<std::string, int32_t>>{{"3", 2}, {"7", 1}}));

  using Op = void (*)(CallerKeySet&);
  // Lambdas without captures convert to plain function pointers, so the four element-only forms
  // fit in one table.
  const Op ops[] = {
      [](CallerKeySet& s) { s.Add(Item(5)); },
      [](CallerKeySet& s) { s.Insert(Item(5)); },
      [](CallerKeySet& s) { s.Remove(Item(1)); },
      [](CallerKeySet& s) { (void)s.IsInSet(Item(1)); },
  };
  for (Op op : ops) {
    try {
      op(set);
      ADD_FAILURE() << "element form accepted";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80070005u);
      EXPECT_EQ(e.getErrorSource(), "ExtractKey");
      EXPECT_EQ(e.getErrorDescription(), "Use function Add(key, value).");
    }
  }
  // A refused call leaves the set as it was.
  EXPECT_EQ(set.getCount(), 2);
}

// The hash starts at 0 and for each character becomes five times itself plus the character, in 32
// bits with wrap-around. "Zzvyw" runs through 90, 572, 2978, 15011 and 75174. The literal made of
// \xff and "A" is split in two because the A would otherwise be read as part of the hex escape.
TEST(CDDCommonSet, TextKeyHash) {
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0u},
      {"a", 97u},
      {"A", 65u},
      {"10", 293u},  // 5 * '1' + '0'
      {"02", 290u},
      {"\xff", 0xFFFFFFFFu},  // characters count as signed bytes
      {"\xff"
       "A",
       60u},  // 5 * (-1) + 65
      {"Zzvyw", 75174u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_hash_id::hash(c.text), c.hash) << c.text;
    EXPECT_EQ(make_hash_id()(CStrPP(c.text)), c.hash) << c.text;
  }
  // Despite its name this tests for equality: it is true for equal texts and false for texts that
  // differ in case.
  EXPECT_TRUE(cmp_ltstr()(CStrPP("ab"), CStrPP("ab")));
  EXPECT_FALSE(cmp_ltstr()(CStrPP("ab"), CStrPP("aB")));
}

TEST(CDDCommonSet, TextKeyIterationOrder) {
  // 193 buckets: "0" in 48, "A" in 65, "a" and "02" in 97, "b" in 98, "10" in 100;
  // within a bucket the newest pair comes first.
  struct Step {
    char op;  // 'A' add, 'I' insert, 'R' remove
    const char* key;
  };
  // A bucket is the hash modulo 193: "02" hashes to 290 and lands in 97, which is also the hash of
  // "a". Whichever of the two was added last comes first, also after a removal and a new Add.
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{{'A', "b"}, {'A', "a"}, {'A', "02"}, {'A', "A"}, {'A', "10"}, {'A', "0"}}, {"0", "A", "02", "a", "b", "10"}},
      {{{'A', "02"}, {'A', "a"}}, {"a", "02"}},
      // Insert of a present key puts the new pair at the head of its chain.
      {{{'A', "a"}, {'A', "02"}, {'I', "a"}}, {"a", "02"}},
      {{{'A', "a"}, {'A', "02"}, {'A', "b"}, {'R', "02"}, {'A', "02"}}, {"02", "a", "b"}},
      {{{'A', "a"}, {'A', "A"}}, {"A", "a"}},  // case matters: two keys
  };
  for (const Case& c : cases) {
    TextSet set;
    // Gives the elements of one case different numbers, so they differ in more than their keys.
    int32_t n = 0;
    for (const Step& s : c.steps) {
      if (s.op == 'A')
        set.Add(Item(n++, s.key));
      else if (s.op == 'I')
        set.Insert(Item(n++, s.key));
      else
        set.Remove(CStrPP(s.key));
    }
    EXPECT_EQ(Keys(set), c.expected);
    EXPECT_EQ(Keys(TextSet(set)), c.expected);  // a copy keeps the order
    EXPECT_EQ(set.storage().bucket_count(), 193u);
  }
}

TEST(CDDCommonSet, TextKeyTableGrowsAndReversesChains) {
  // "a" and "Zzvyw" share bucket 97 with 193 and with 389 buckets.
  TextSet set;
  // "Zzvyw" hashes to 75174, which is 193 * 389 + 97, so it stays in bucket 97 with either table
  // size, as "a" does.
  set.Add(Item(0, "a"));
  set.Add(Item(1, "Zzvyw"));
  // Index of the key in iteration order; only the relative order of two keys matters here.
  auto position = [&set](const char* key) {
    std::vector<std::string> keys = Keys(set);
    return std::find(keys.begin(), keys.end(), key) - keys.begin();
  };
  EXPECT_LT(position("Zzvyw"), position("a"));
  // 191 more keys bring the set to 193 elements, one per bucket on average, which the first table
  // still holds without growing.
  for (int i = 0; i < 191; ++i) {
    CStrPP key("f");
    key << i;
    set.Add(Item(i + 2, key.ptr()));
  }
  EXPECT_EQ(set.getCount(), 193);
  EXPECT_EQ(set.storage().bucket_count(), 193u);
  set.Add(Item(500, "last"));  // the 194th element
  // The table grows when there would be more elements than buckets.
  EXPECT_EQ(set.storage().bucket_count(), 389u);
  EXPECT_LT(position("a"), position("Zzvyw"));  // moved head first into new heads

  // A copy takes over the bucket count as well as the order; both together decide how later pairs
  // are arranged.
  const TextSet copy(set);
  EXPECT_EQ(copy.storage().bucket_count(), 389u);
  EXPECT_EQ(Keys(copy), Keys(set));
  set.Remove(CStrPP("last"));
  EXPECT_EQ(set.storage().bucket_count(), 193u);  // back to the table a read of 193 pairs makes
  // The result is the next size at or above the request. No listed size reaches 4294967295, so the
  // largest one is given instead.
  EXPECT_EQ(kvlists::NextBucketCount(390), 769u);
  EXPECT_EQ(kvlists::NextBucketCount(4294967295u), 4294967291u);
}

// The table of an empty text-keyed set is made with its first pair: until then the set reports,
// copies and iterates as an empty set of 193 buckets, and fills in the order a new set does.
TEST(CDDCommonSet, EmptyTextSetHasNoTableUntilItsFirstPair) {
  const TextSet empty;
  const TextSet copy(empty);
  EXPECT_EQ(copy.storage().bucket_count(), 193u);
  EXPECT_TRUE(copy.begin() == copy.end());
  // A lookup without a table must answer null and not touch a bucket.
  EXPECT_EQ(copy.getcItem("a"), nullptr);
  EXPECT_EQ(Bytes(copy), Bytes(TextSet()));

  TextSet filled(copy);
  TextSet fresh;
  for (TextSet* set : {&filled, &fresh}) {
    set->Remove(CStrPP("a"));  // nothing to remove: no table needed either
    for (const char* key : {"b", "a", "02"}) set->Add(Item(1, key));
  }
  EXPECT_EQ(Keys(filled), Keys(fresh));
  // "02" and "a" share bucket 97 and "02" was added last, so it comes first; "b" follows in 98.
  EXPECT_EQ(Keys(filled), (std::vector<std::string>{"02", "a", "b"}));
}

// A temporary is moved in, and stored exactly as its copy would be.
TEST(CDDCommonSet, TemporariesAreStoredAsCopiesAre) {
  NumberSet moved;
  NumberSet copied;
  const Item three(3, "three");
  // The temporary takes the moving form of Add and the named constant below takes the copying
  // form; the results must not differ.
  moved.Add(Item(3, "three"));
  copied.Add(three);
  moved.Insert(Item(4, "four"));
  copied.Insert(Item(4, "four"));
  EXPECT_TRUE(moved == copied);
  EXPECT_EQ(Bytes(moved), Bytes(copied));
  try {
    // The duplicate check applies to temporaries too, and the stored element keeps its name.
    moved.Add(Item(3, "again"));
    ADD_FAILURE() << "duplicate key accepted";
  } catch (const ECommonException& e) {
    ExpectDuplicateKey(e);
  }
  EXPECT_EQ(moved.getcItem(3)->name.str(), "three");
}

TEST(CDDCommonSet, UnionStoresUnderMakerKeysAndReplaces) {
  TextSet mine;
  mine.Add(Item(1, "a"));
  mine.Add(Item(2, "b"));
  TextSet other;
  other.Add("x", Item(20, "b"));  // stored under a key that differs from its name
  other.Add("y", Item(30, "c"));
  // The key "x" is not carried over. The maker gives "b" again, so value 20 replaces 2, and "c" is
  // added: three elements in all.
  mine.Union(other);
  EXPECT_EQ(mine.getCount(), 3);
  EXPECT_EQ(mine.getcItem("b")->value, 20);
  EXPECT_EQ(mine.getcItem("c")->value, 30);
  EXPECT_FALSE(mine.IsInSet(CStrPP("x")));

  // Elements are replaced while the same set is being walked, so the walk must not lose its place
  // or its source.
  mine.Union(mine);  // with itself: same content
  EXPECT_EQ(mine.getCount(), 3);
  EXPECT_EQ(mine.getcItem("a")->value, 1);

  // A maker that draws numbers gives every element a new key.
  CountedSet counted;
  ItemCounter_makeKey::counter = 0;
  counted.Add(Item(1));
  counted.Add(Item(2));
  CountedSet more;
  // The key is given, so no number is drawn; the counter stays at 2 and Union then stores this
  // element under "2".
  more.Add("q", Item(3));
  counted.Union(more);
  EXPECT_EQ(counted.getcItem("0")->value, 1);
  EXPECT_EQ(counted.getcItem("1")->value, 2);
  EXPECT_EQ(counted.getcItem("2")->value, 3);
}

TEST(CDDCommonSet, EqualityComparesElementsBothWays) {
  const Item x(1, "x"), y(2, "y");
  struct Case {
    std::vector<Item> left, right;
    bool equal;
  };
  // The check has to run in both directions: both elements of {x, x} occur in {x, y}, so only the
  // search for y shows the difference.
  const Case cases[] = {
      {{x, y}, {y, x}, true},   // keys and order do not matter
      {{x, y}, {x, x}, false},  // y missing on the right
      {{x, x}, {x, y}, false},  // y missing on the left
      {{x}, {x, x}, false},     // counts differ
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    NumberSet left, right;
    int32_t key = 0;
    for (const Item& i : c.left) left.Add(key++, i);
    // The keys on the two sides never coincide, so equality can rest only on the elements.
    key = 100;
    for (const Item& i : c.right) right.Add(key++, i);
    EXPECT_EQ(left == right, c.equal);
    EXPECT_EQ(right == left, c.equal);
  }
}

TEST(CDDCommonSet, FailingComparisonCountsAsNotEqual) {
  Item x(1, "x");
  Item picky(2, "p");
  picky.picky = true;
  NumberSet a, b;
  a.Add(1, picky);
  a.Add(2, x);
  b.Add(7, x);
  b.Add(9, picky);
  // The picky element throws when it is compared with x. That pair counts as no match and the
  // search goes on to the next element, where it succeeds.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == a);
  // Key 1 holds the picky element and is passed over. The list's FindFirst differs here: there a
  // throwing comparison ends the search.
  auto found = a.FindItem(&x);
  ASSERT_NE(found, a.getEnd());
  EXPECT_EQ(found->first, 2);
}

TEST(CDDCommonSet, TextFormByLevel) {
  NumberSet five;
  for (int32_t v = 1; v <= 5; ++v) five.Add(Item(v));
  EXPECT_EQ(five.ToString(0), "");
  EXPECT_EQ(five.ToString(1), "SET{Count:5}");
  NumberSet two;
  two.Add(Item(2));
  two.Add(Item(1));
  // The items follow key order, not the order of adding, and the keys themselves are not shown.
  EXPECT_EQ(two.ToString(2), "SET{Count:2, Items:map{ITEM{Value:1}, ITEM{Value:2}}}");
  EXPECT_EQ(TextSet().ToString(3), "SET{Count:0}");

  try {
    two.FromString("x");
    ADD_FAILURE() << "FromString did not throw";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80004001u);
    EXPECT_EQ(e.getErrorSource(), "CDDCommonSet.FromString");
    EXPECT_EQ(e.getErrorDescription(), "Method not yet implemented!");
  }
}

TEST(CDDCommonSet, XmlFormWithAndWithoutWrapper) {
  NumberSet numbers;
  numbers.Add(Item(2));
  numbers.Add(Item(1));
  BareSet bare;
  bare.Add(Item(3));
  struct Case {
    const CDDPersistent* set;
    const char* expected;
  };
  const NumberSet emptyNumbers;
  const BareSet emptyBare;
  const Case cases[] = {
      {&numbers, "<ENUMERATORS><ITEM>1</ITEM><ITEM>2</ITEM></ENUMERATORS>"},
      {&emptyNumbers, "<ENUMERATORS></ENUMERATORS>"},
      {&bare, "<ITEM>3</ITEM>"},
      {&emptyBare, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    c.set->ToXML(out);
    EXPECT_EQ(out.str(), c.expected);
  }
}

// A pair is stored as its key followed by the complete element with signature, version and body,
// so keys given by the caller survive the round trip.
TEST(CDDCommonSet, NumberKeyedBinaryFormAndRoundTrip) {
  NumberSet set;
  set.Add(9, Item(1));  // keys given by the caller, unlike the maker's
  set.Add(-2, Item(5));

  std::string expected;
  Le32(expected, 0x204);
  Le32(expected, 1);
  Le32(expected, 2);
  // The pairs are expected in ascending key order, -2 before 9, although 9 was added first.
  for (auto [key, value] : {std::pair{-2, 5}, std::pair{9, 1}}) {
    Le32(expected, key);
    Le32(expected, 0x27);
    Le32(expected, 1);
    Le32(expected, value);
    Le32(expected, 0);
  }
  EXPECT_EQ(Bytes(set), expected);

  NumberSet back;
  back.Add(Item(77));  // reading discards the old content
  ReadBack(back, expected);
  EXPECT_EQ(Pairs(back), Pairs(set));
}

// A set that once held more pairs than the initial table and then lost most of them, or all of
// them and was filled again, writes what reads back in the same order.
TEST(CDDCommonSet, TextKeyedRoundTripAfterRemovalsKeepsIterationOrder) {
  struct Case {
    const char* name;
    int added;
    bool clearFirst;
    // Indexes divisible by this number stay. With 300 added and 6 here, 50 remain, fewer than the
    // initial 193 buckets, although the table had grown on the way.
    int keepEvery;
  };
  for (const Case& c : {Case{"shrunk by removals", 300, false, 6}, Case{"emptied and filled again", 300, true, 1},
                        Case{"removals within one table", 150, false, 2}, Case{"grown twice", 900, false, 3}}) {
    TextSet set;
    for (int i = 0; i < c.added; ++i) set.Add(Item(i, ("k" + std::to_string(i)).c_str()));
    if (c.clearFirst) {
      for (int i = 0; i < c.added; ++i) set.Remove(CStrPP(("k" + std::to_string(i)).c_str()));
      // The refill has only 50 pairs, after a table that once held 300.
      for (int i = 0; i < 50; ++i) set.Add(Item(i, ("k" + std::to_string(i)).c_str()));
    } else {
      for (int i = 0; i < c.added; ++i)
        if (i % c.keepEvery != 0) set.Remove(CStrPP(("k" + std::to_string(i)).c_str()));
    }
    const std::string bytes = Bytes(set);
    TextSet back;
    ReadBack(back, bytes);
    EXPECT_EQ(Keys(back), Keys(set)) << c.name;
    // Writing the set that was read must give the same bytes again, so repeated saving does not
    // reorder the pairs.
    EXPECT_EQ(Bytes(back), bytes) << c.name;
  }
}

TEST(CDDCommonSet, TextKeyedRoundTripKeepsIterationOrder) {
  TextSet set;
  for (const char* key : {"b", "a", "02", "A", "10", "0"})
    set.Add(Item(static_cast<int32_t>(std::string(key).size()), key));
  // "other" hashes to 87094 and falls into bucket 51, between "0" in 48 and "A" in 65. Its key
  // differs from its name, so reading has to use the stored key and not the maker.
  set.Add("other", Item(9, "not the key"));
  const std::string bytes = Bytes(set);

  std::string start;
  Le32(start, 0x212);
  Le32(start, 1);
  Le32(start, 7);
  Le32(start, 1);  // first key "0": length 1, the character and its zero
  start += std::string("0\0", 2);
  EXPECT_EQ(bytes.substr(0, start.size()), start);

  // The pairs come back in the written order, also those sharing a bucket ("02" and "a"), so
  // that the set read writes the same bytes again.
  TextSet back;
  ReadBack(back, bytes);
  // Reading keeps "02" before "a". Adding the pairs in this order with Add would turn the two
  // round, since Add puts the newest first.
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"0", "other", "A", "02", "a", "b", "10"}));
  EXPECT_EQ(Keys(back), Keys(set));
  EXPECT_EQ(Bytes(back), bytes);
  for (const auto& pair : set)
    EXPECT_TRUE(back.getcItem(pair.first) && *back.getcItem(pair.first) == pair.second) << pair.first;
  EXPECT_TRUE(back == set);

  // Reading into a set that holds entries adds to them and refuses the first key present.
  TextSet partial;
  partial.Add(Item(0, "zz"));
  partial.Add(Item(0, "a"));
  try {
    ReadBack(partial, bytes);
    ADD_FAILURE() << "duplicate read accepted";
  } catch (const ECommonException& e) {
    ExpectDuplicateKey(e);
  }
  // Pairs read go behind those already in a bucket, so "02" follows the old "a". The read then
  // stops at the stream's own "a", and "b" and "10" never arrive.
  EXPECT_EQ(Keys(partial), (std::vector<std::string>{"0", "other", "A", "a", "02", "zz"}));
  // The old element stays: the stream's "a" carries the value 1.
  EXPECT_EQ(partial.getcItem("a")->value, 0);
}

// A set read afresh iterates as the written set did, whatever its size: the table grows to its
// final size before the pairs are stored.
TEST(CDDCommonSet, TextKeyedReadKeepsOrderAcrossGrowth) {
  // The sizes are a small set, a full first table, the first size that needs 389 buckets, and one
  // beyond that.
  for (int32_t count : {2, 193, 194, 400}) {
    TextSet set;
    for (int32_t i = 0; i < count; ++i) {
      CStrPP key("k");
      key << i;
      set.Add(Item(i, key.ptr()));
    }
    const std::string bytes = Bytes(set);
    TextSet back;
    ReadBack(back, bytes);
    EXPECT_EQ(back.storage().bucket_count(), set.storage().bucket_count()) << count;
    EXPECT_EQ(Keys(back), Keys(set)) << count;
    EXPECT_EQ(Bytes(back), bytes) << count;
  }
}

TEST(CDDCommonSet, SetOfSetsRoundTrip) {
  NumberSet inner;
  inner.Add(Item(4));
  SetOfSets outer;
  outer.Add(7, inner);
  // An empty inner set is a full entry of its own and must come back as one, not disappear.
  outer.Add(3, NumberSet());
  SetOfSets back;
  ReadBack(back, Bytes(outer));
  EXPECT_TRUE(back == outer);
  ASSERT_NE(back.getcItem(7), nullptr);
  EXPECT_TRUE(*back.getcItem(7) == inner);
  EXPECT_EQ(back.getcItem(3)->getCount(), 0);
}

TEST(CDDCommonSet, DamagedStreamsAreRefused) {
  NumberSet set;
  set.Add(Item(1));
  set.Add(Item(2));
  // This is 52 bytes: 12 for signature, version and count, then 4 for the key and 16 for the
  // element, twice. Cutting two bytes ends inside the last name length; cutting at 14 ends inside
  // the first key.
  const std::string good = Bytes(set);

  std::string duplicate;
  Le32(duplicate, 0x204);
  Le32(duplicate, 1);
  Le32(duplicate, 2);
  // Both pairs carry key 4 with different values, so the second one has to be refused like a
  // duplicate Add.
  for (int i = 0; i < 2; ++i) {
    Le32(duplicate, 4);
    Le32(duplicate, 0x27);
    Le32(duplicate, 1);
    Le32(duplicate, i);
    Le32(duplicate, 0);
  }
  std::string wrongSignature = good;
  // Offset 16 is 12 bytes of header plus the first key. It holds the low byte of the signature, so
  // 0x27 turns into 0x31.
  wrongSignature[16] = 0x31;  // first element's signature
  std::string hugeCount;
  Le32(hugeCount, 0x204);
  Le32(hugeCount, 1);
  // A huge count with a single key behind it: the read has to fail at the end of the data.
  Le32(hugeCount, 0x40000000);
  Le32(hugeCount, 1);
  std::string negativeCount;
  Le32(negativeCount, 0x204);
  Le32(negativeCount, 1);
  Le32(negativeCount, -5);

  const struct {
    std::string bytes;
    uint32_t number;
    const char* description;  // null: any
  } cases[] = {
      {good.substr(0, good.size() - 2), 0x80005000u, nullptr},
      {good.substr(0, 14), 0x80005000u, nullptr},
      {hugeCount, 0x80005000u, nullptr},
      {negativeCount, 0x80005000u, nullptr},
      {wrongSignature, 0x80005000u, "CDDCommonSet::Read(istream& stream)"},
      {duplicate, 0x80070057u, "Set Required unique key value!"},
  };
  for (const auto& c : cases) {
    NumberSet back;
    try {
      ReadBack(back, c.bytes);
      // Reached only if the read did not throw, in which case the count check below still runs.
      ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
    } catch (const ECommonException& e) {
      // A repeated key reports the same error number as Add does, while broken or cut data reports
      // the serialize error.
      EXPECT_EQ(e.getErrorNumber(), c.number);
      if (c.description) {
        EXPECT_EQ(e.getErrorDescription(), c.description);
      }
    }
    // At most the first pair was complete before the error, and it may remain in the set.
    EXPECT_LE(back.getCount(), 1);
  }
}

}  // namespace
