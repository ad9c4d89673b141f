/*
 * Tests the framing that persistent objects share: a signature, a version, then the fields, with
 * optional sub-objects written in full or as an absent marker. Small classes serve as probes: Leaf
 * counts live instances to expose leaks, Holder owns leaves in two ways, Chain nests itself, and
 * Part counts constructions. The tests run from exact bytes through reading, refusal and
 * truncation to ownership rules for copies and shared defaults. Deserialize starts at the version,
 * so its callers consume the signature first, whereas ReadOptionalObject handles signature and
 * marker itself.
 */
#include "ddmodel/foundation/CDDPersistent.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"

namespace {

// A sub-object with one int32 field.
class Leaf : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDefinitionSign;
  // Goes up in each constructor and down in the destructor. A value above zero after a test means
  // a leak.
  static int live;

  Leaf() { ++live; }
  explicit Leaf(int32_t v) : value(v) { ++live; }
  // The copy constructor has to count too, or destroying copies would push the count below zero.
  Leaf(const Leaf& o) : CDDPersistent(o), value(o.value) { ++live; }
  Leaf& operator=(const Leaf& o) {
    // The base part holds the stream object version, which would not be carried over without this
    // call.
    CDDPersistent::operator=(o);
    value = o.value;
    return *this;
  }
  ~Leaf() override { --live; }

  CStrPP ToString(int32_t level) const override { return level <= 0 ? CStrPP() : CStrPP("LEAF"); }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("Leaf.FromString"); }
  void ToXML(std::ostream& s) const override { s << "<LEAF/>"; }
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
  // Lets the tests see the version recorded by the last write or read. It is 0 before either has
  // happened.
  int32_t version() const { return GetCurrentStreamObjectVersion(); }

  int32_t value = 0;

protected:
  // Only the field is written here. The signature and version in front of it come from Serialize.
  void Write(std::ostream& s) const override { WriteInt32(s, value); }
  void Read(std::istream& s) override { value = ReadInt32(s); }
};
int Leaf::live = 0;

// A holder of a number and two optional leaves: one by raw owning pointer, one by unique_ptr.
class Holder : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDReferenceSign;

  Holder() = default;
  // Both leaves start out null through their member initializers, which matters because
  // AssignOwnedCopy looks at the current pointer to choose between creating and assigning. The
  // copy ends up with leaves of its own, so both holders can delete theirs.
  Holder(const Holder& o) : CDDPersistent(o), number(o.number) {
    AssignOwnedCopy(first, o.first);
    AssignOwnedCopy(second, o.second);
  }
  Holder& operator=(const Holder&) = delete;
  // Only the raw pointer needs deleting, as the unique_ptr frees the second leaf itself.
  ~Holder() override { delete first; }

  CStrPP ToString(int32_t) const override { return CStrPP(); }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("Holder.FromString"); }
  void ToXML(std::ostream&) const override {}
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
  int32_t version() const { return GetCurrentStreamObjectVersion(); }

  int32_t number = 0;
  Leaf* first = nullptr;
  std::unique_ptr<Leaf> second;

protected:
  void Write(std::ostream& s) const override {
    WriteInt32(s, number);
    WriteOptionalObject(s, first);
    WriteOptionalObject(s, second);
  }
  // The order must match Write. The two leaves have the same class, so swapping them would go
  // unnoticed by the signature check.
  void Read(std::istream& s) override {
    number = ReadInt32(s);
    ReadOptionalObject(s, first);
    ReadOptionalObject(s, second);
  }
};

// An object that holds another of its own class: for the nesting limit.
class Chain : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMemberSign;
  CStrPP ToString(int32_t) const override { return CStrPP(); }
  void FromString(const CStrPP&) override {}
  void ToXML(std::ostream&) const override {}
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
  std::unique_ptr<Chain> next;

protected:
  void Write(std::ostream& s) const override { WriteOptionalObject(s, next); }
  // Each object reads the next from inside its own read, so the call depth grows with the chain.
  // That is what the nesting limit has to bound.
  void Read(std::istream& s) override { ReadOptionalObject(s, next); }
};

// Takes whole words, not single bytes: each argument becomes 4 bytes in the stream.
std::string Bytes(std::initializer_list<int32_t> words) {
  std::ostringstream out;
  for (int32_t w : words) {
    WriteInt32(out, w);
  }
  return out.str();
}

std::string Serialized(const CDDPersistent& object) {
  CDDOMemoryStream out(4096, 4096);
  object.Serialize(out);
  // The length is passed explicitly because the binary form contains zero bytes, which would end a
  // plain C string.
  return std::string(out.str(), static_cast<size_t>(out.pcount()));
}

class PersistentTest : public ::testing::Test {
protected:
  // Runs after the test body, when its local objects are gone, so leaves still counted here were
  // never deleted.
  void TearDown() override { EXPECT_EQ(Leaf::live, 0); }
};

TEST_F(PersistentTest, WritesSignatureVersionFieldsAndAbsentMarkers) {
  Holder h;
  h.number = 5;
  h.first = new Leaf(0x58);
  const std::string expected{0x20, 0,    0, 0, 1, 0, 0, 0, 5,    0, 0, 0,  // holder frame, number
                             0x07, 0,    0, 0, 1, 0, 0, 0, 0x58, 0, 0, 0,  // first leaf, framed
                             0x07, 0x10, 0, 0};                            // no second leaf: 0x1007
  EXPECT_EQ(h.version(), 0);
  EXPECT_EQ(Serialized(h), expected);
  // Writing records the version in the object, although Serialize works on a const reference. The
  // nested leaf records its own in the same pass.
  EXPECT_EQ(h.version(), 1);
  EXPECT_EQ(h.first->version(), 1);
}

TEST_F(PersistentTest, ReadsBackWhatItWrote) {
  Holder h;
  h.number = -7;
  h.second = std::make_unique<Leaf>(99);
  const std::string bytes = Serialized(h);

  CDDIMemoryStream in(bytes.data(), bytes.size());
  // Deserialize expects the stream to stand at the version, so the signature has to be taken off
  // first.
  ASSERT_EQ(ReadClassSignature(in), Holder::ClassType);
  Holder back;
  back.first = new Leaf(1);  // replaced by the read
  back.Deserialize(in);
  EXPECT_EQ(back.number, -7);
  // The stream has an absent marker for the first leaf, so the leaf already held must be deleted
  // and the pointer set to null.
  EXPECT_EQ(back.first, nullptr);
  ASSERT_NE(back.second, nullptr);
  EXPECT_EQ(back.second->value, 99);
  EXPECT_EQ(back.version(), 1);
  EXPECT_EQ(StreamBytesLeft(in), 0);
}

TEST_F(PersistentTest, RefusesNewerVersionBeforeReadingFields) {
  // The words are version 2, the number 5 and two absent markers. There is no signature, since
  // Deserialize does not read one.
  const std::string bytes = Bytes({2, 5, 0x1007, 0x1007});
  CDDIMemoryStream in(bytes.data(), bytes.size());
  Holder h;
  try {
    h.Deserialize(in);
    FAIL() << "no exception";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80005001u);
    EXPECT_STREQ(e.getErrorSource().ptr(), "Deserialize");
    EXPECT_STREQ(e.getErrorDescription().ptr(), "");
  }
  EXPECT_EQ(h.number, 0);
  // Of 16 bytes only the 4 of the version are consumed, which shows that no field was touched
  // before the refusal.
  EXPECT_EQ(StreamBytesLeft(in), 12);
}

TEST_F(PersistentTest, AcceptsOlderOrEqualVersions) {
  for (int32_t version : {1, 0}) {
    const std::string bytes = Bytes({version, 3, 0x1007, 0x1007});
    CDDIMemoryStream in(bytes.data(), bytes.size());
    Holder h;
    h.Deserialize(in);
    EXPECT_EQ(h.number, 3);
    // The object keeps the version found in the stream, not its class version, so 0 stays 0.
    EXPECT_EQ(h.version(), version);
  }
}

// ReadOptionalObject on a holder that already holds an object.
struct OptionalCase {
  const char* name;
  std::string bytes;
  bool holds;      // an object is held after a successful read
  uint32_t error;  // 0: no error expected
  // Null means that the description is not checked.
  const char* description;
  int64_t bytesLeft;  // after the read or the failure
};

// Deriving from PersistentTest applies the leaf count check to each case, including those where
// the read throws.
class ReadOptionalObjectTest : public PersistentTest, public ::testing::WithParamInterface<OptionalCase> {};

TEST_P(ReadOptionalObjectTest, RawAndOwningPointers) {
  const OptionalCase& c = GetParam();
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw pointer" : "unique_ptr");
    CDDIMemoryStream in(c.bytes.data(), c.bytes.size());
    // Both holders are filled with the value 1 in each pass though only one is read into. A result
    // of 42 can therefore come only from the stream.
    Leaf* held = new Leaf(1);
    std::unique_ptr<Leaf> owned = std::make_unique<Leaf>(1);
    try {
      if (raw) {
        ReadOptionalObject(in, held);
      } else {
        ReadOptionalObject(in, owned);
      }
      EXPECT_EQ(c.error, 0u);
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), c.error);
      EXPECT_STREQ(e.getErrorSource().ptr(), "Deserialize");
      if (c.description != nullptr) {
        EXPECT_STREQ(e.getErrorDescription().ptr(), c.description);
      }
    }
    // Runs after success and failure alike, since a failed read must leave the holder empty and
    // not with its old leaf.
    const Leaf* result = raw ? held : owned.get();
    EXPECT_EQ(result != nullptr, c.holds);
    if (result != nullptr) {
      EXPECT_EQ(result->value, 42);
    }
    EXPECT_EQ(StreamBytesLeft(in), c.bytesLeft);
    // Deleting null is harmless. This does rely on a failed read setting the raw pointer to null,
    // or the leaf would be deleted twice.
    delete held;
  }
}

// The bytes left show where each read stopped. For otherSignature, 12 bytes less the 4 of the
// signature leave 8; for newerVersion, signature and version are consumed and 4 remain. In
// truncatedField the lone byte of the value is used up as well, leaving 0. The lambda turns the
// case name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOptionalObjectTest,
    ::testing::Values(OptionalCase{"object", Bytes({7, 1, 42, 9}), true, 0, nullptr, 4},
                      OptionalCase{"marker", Bytes({0x1007, 9}), false, 0, nullptr, 4},
                      OptionalCase{"otherMarker", Bytes({0x1021, 9}), false, 0x80005000u, "Deserialize_Object", 4},
                      OptionalCase{"otherSignature", Bytes({0x20, 1, 42}), false, 0x80005000u, "Deserialize_Object", 8},
                      OptionalCase{"nullSignAlone", Bytes({0x1000}), false, 0x80005000u, "Deserialize_Object", 0},
                      OptionalCase{"newerVersion", Bytes({7, 2, 42}), false, 0x80005001u, "", 4},
                      OptionalCase{"truncatedSignature", std::string("\x07\x00", 2), false, 0x80005000u, nullptr, 0},
                      OptionalCase{"truncatedField", Bytes({7, 1}) + std::string("\x2a", 1), false, 0x80005000u,
                                   nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sub-objects that start out default ----

// A sub-object with one int32 field that counts its constructions.
class Part : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDefinitionSign;
  // Counts constructions and never goes down, so an unchanged value proves that no part was made
  // in between.
  static int made;

  Part() { ++made; }
  explicit Part(int32_t v) : value(v) { ++made; }
  Part(const Part& o) : CDDPersistent(o), value(o.value) { ++made; }
  // Assignment builds no object, so it leaves the count alone.
  Part& operator=(const Part& o) = default;
  bool operator==(const Part& o) const { return value == o.value; }

  CStrPP ToString(int32_t) const override { return CStrPP(); }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("Part.FromString"); }
  void ToXML(std::ostream&) const override {}
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  int32_t value = 0;

protected:
  void Write(std::ostream& s) const override { WriteInt32(s, value); }
  void Read(std::istream& s) override { value = ReadInt32(s); }
};
int Part::made = 0;

std::string FormOf(const DefaultOwned<Part>& part) {
  std::ostringstream out;
  WriteOptionalObject(out, part);
  return out.str();
}

TEST(DefaultOwnedTest, ReadsAndWritesAsABuiltOneWithoutMakingOne) {
  // Asking for the shared instance first gets its construction over with, so that it does not show
  // up as a difference from the count taken next.
  DefaultOwned<Part>::DefaultInstance();
  const int before = Part::made;
  DefaultOwned<Part> a(DefaultOwned<Part>::kDefault);
  DefaultOwned<Part> b;
  AssignOwnedCopy(b, a);  // a copy of a default stays default
  EXPECT_EQ(Part::made, before);
  // A default counts as present in a test for presence, even though the holder has no object of
  // its own.
  EXPECT_TRUE(a && b.IsDefault());
  // Access through a const view reads the shared instance. Non-const access would give the holder
  // its own part, as happens further down.
  EXPECT_EQ(std::as_const(a)->value, 0);
  DefaultOwned<Part> held;
  held = std::make_unique<Part>();
  EXPECT_EQ(FormOf(a), FormOf(held));  // the same bytes as a held default part
  EXPECT_TRUE(SameOptional(std::as_const(a).get(), std::as_const(held).get()));

  // Changing it gives the holder a part of its own; the shared default stays untouched.
  a->value = 7;
  EXPECT_FALSE(a.IsDefault());
  EXPECT_EQ(std::as_const(b)->value, 0);
  EXPECT_EQ(DefaultOwned<Part>::DefaultInstance().value, 0);
}

TEST(DefaultOwnedTest, KeepsTheRulesOfOwnedSubObjects) {
  DefaultOwned<Part> target(DefaultOwned<Part>::kDefault);
  // Asking for a non-const pointer is enough to turn the default into a held part, even before
  // anything is changed.
  Part* own = target.get();  // held from now on
  own->value = 5;
  const DefaultOwned<Part> source(DefaultOwned<Part>::kDefault);
  // The source is a default, yet the target does not go back to being one. Its part takes the
  // value 0 in place of 5 and stays at the same address, so own remains valid.
  AssignOwnedCopy(target, source);  // assigned in place: the held part keeps its identity
  EXPECT_EQ(target.get(), own);
  EXPECT_EQ(own->value, 0);

  // Taking over the object already held must not delete it first, or the pointer would dangle.
  TakeOwned(target, own);  // the very object held: nothing changes
  EXPECT_EQ(target.get(), own);
  AssignOwnedCopy(target, static_cast<const Part*>(nullptr));
  EXPECT_FALSE(target);  // absent, not default
  EXPECT_EQ(FormOf(target), Bytes({0x1000 + Part::ClassType}));

  // Reading: an absent marker leaves it absent, a full form holds a part of its own.
  std::istringstream absent(Bytes({0x1000 + Part::ClassType}));
  DefaultOwned<Part> read(DefaultOwned<Part>::kDefault);
  ReadOptionalObject(absent, read);
  EXPECT_FALSE(read);
  std::istringstream full(Serialized(Part(9)));
  // The holder is absent at this point, so the read has to create a part before filling it.
  ReadOptionalObject(full, read);
  ASSERT_TRUE(read.Holds());
  EXPECT_EQ(std::as_const(read)->value, 9);
}

// Each level adds its signature and version, 8 bytes, and the next object begins where the fields
// would be. One absent marker closes the innermost object, so the depth equals the number of
// frames.
TEST_F(PersistentTest, NestingDepthIsBounded) {
  // A chain of 100 objects reads; one of 1000 is refused without exhausting the stack.
  const auto chain = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) {
      bytes += Bytes({Chain::ClassType, 1});
    }
    return bytes + Bytes({AbsentObjectMarker(Chain::ClassType)});
  };
  {
    const std::string bytes = chain(100);
    CDDIMemoryStream in(bytes.data(), bytes.size());
    std::unique_ptr<Chain> head;
    ReadOptionalObject(in, head);
    int depth = 0;
    for (const Chain* c = head.get(); c != nullptr; c = c->next.get()) {
      ++depth;
    }
    EXPECT_EQ(depth, 100);
    // Unlink iteratively so that destruction does not recurse 100 deep needlessly.
    while (head) {
      // The move releases the next link before the old head is deleted, so each node is destroyed
      // without a tail.
      head = std::move(head->next);
    }
  }
  {
    const std::string bytes = chain(1000);
    CDDIMemoryStream in(bytes.data(), bytes.size());
    std::unique_ptr<Chain> head;
    try {
      ReadOptionalObject(in, head);
      FAIL() << "no exception";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
    }
    // The objects already built before the limit was hit must be gone too, with no partial chain
    // left in the holder.
    EXPECT_EQ(head, nullptr);
  }
  // The depth count is released after a failure: a short chain still reads.
  const std::string bytes = chain(3);
  CDDIMemoryStream in(bytes.data(), bytes.size());
  std::unique_ptr<Chain> head;
  EXPECT_NO_THROW(ReadOptionalObject(in, head));
}

TEST_F(PersistentTest, AssignOwnedCopyCases) {
  struct Case {
    const char* name;
    bool holderHas;
    bool sourceHas;
  } cases[] = {{"noneFromNone", false, false},
               {"deleteWhenSourceEmpty", true, false},
               {"copyIntoEmpty", false, true},
               {"assignInPlace", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leaf source(42);
    for (bool raw : {true, false}) {
      Leaf* held = c.holderHas ? new Leaf(1) : nullptr;
      std::unique_ptr<Leaf> owned(c.holderHas ? new Leaf(1) : nullptr);
      // Remembered so that the last case can tell assignment in place from a replacement.
      const Leaf* before = raw ? held : owned.get();
      const Leaf* src = c.sourceHas ? &source : nullptr;
      if (raw) {
        AssignOwnedCopy(held, src);
      } else {
        AssignOwnedCopy(owned, src);
      }
      const Leaf* after = raw ? held : owned.get();
      if (!c.sourceHas) {
        EXPECT_EQ(after, nullptr);
      } else {
        ASSERT_NE(after, nullptr);
        // The holder must own a copy. Keeping the address of source, a local object, would lead to
        // deleting it.
        EXPECT_NE(after, &source);
        EXPECT_EQ(after->value, 42);
        if (c.holderHas) {
          EXPECT_EQ(after, before);  // the held object keeps its identity
        }
      }
      delete held;
    }
  }
  // Assigning an object from itself leaves it alone.
  Leaf* held = new Leaf(7);
  // Source and target are the same object here, so deleting before copying would read freed
  // memory.
  AssignOwnedCopy(held, static_cast<const Leaf*>(held));
  EXPECT_EQ(held->value, 7);
  delete held;
}

TEST_F(PersistentTest, CopiesCarryTheStreamObjectVersion) {
  Leaf a(3);
  // Called only for its effect on a: writing sets the recorded version from 0 to 1, and the bytes
  // are dropped.
  Serialized(a);
  Leaf b(a);
  Leaf c;
  c = a;
  EXPECT_EQ(b.version(), 1);
  EXPECT_EQ(c.version(), 1);
}

TEST_F(PersistentTest, FromStringIsNotImplemented) {
  Leaf leaf;
  try {
    leaf.FromString("x");
    FAIL() << "no exception";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80004001u);
    EXPECT_STREQ(e.getErrorSource().ptr(), "Leaf.FromString");
    EXPECT_STREQ(e.getErrorDescription().ptr(), "Method not yet implemented!");
  }
}

TEST(SignatureTable, GroupsAndMarkers) {
  // A marker is 0x1000 plus the class signature, so 7 gives 0x1007 and 0x112 gives 0x1112. The
  // reader can tell from it which class is absent.
  EXPECT_EQ(AbsentObjectMarker(i_enumDDDefinitionSign), 0x1007);
  EXPECT_EQ(AbsentObjectMarker(i_enumDDReferencePathSign), 0x1021);
  EXPECT_EQ(AbsentObjectMarker(i_enumDDNamedVariantListSign), 0x1112);
  EXPECT_EQ(i_enumNullSign, 4096);
  // Signatures take 4 bytes in the stream, the same width as the enum checked here.
  EXPECT_EQ(sizeof(enumSignatureClassType), 4u);
}

}  // namespace
