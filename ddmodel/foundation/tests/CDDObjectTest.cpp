/*
 * Checks a base object that carries a definition, two change levels and an attributes flag, and an
 * owning pointer that copies, writes and reads such objects without knowing their class.
 * DefsTestItem adds one integer value and serves as the concrete class. The object tests follow
 * the definition through construction, assignment and streaming, including the state where it is
 * absent. The pointer tests build on that: a read takes the item's signature, finds the creation
 * function registered for it, and lets the new object read itself. A failure on this path leaves
 * the pointer empty.
 */
#include "ddmodel/foundation/CDDObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

}  // namespace

TEST(CDDObjectTest, ConstructorsGiveTheDefinition) {
  // Without arguments the item still gets a definition, with ID -1 and the name unknown. Having no
  // definition is a separate state, reached here through setDefinition(nullptr) or by reading an
  // absent marker.
  const DefsTestItem byKind;
  ASSERT_NE(byKind.getcDefinition(), nullptr);
  EXPECT_EQ(byKind.getcDefinition()->getID(), -1);
  EXPECT_STREQ(byKind.getcDefinition()->getName().ptr(), "unknown");
  EXPECT_EQ(byKind.getcDefinition()->getKind(), i_ddoKMenuDef);
  EXPECT_EQ(byKind.getChangeLevel(), 0);
  EXPECT_EQ(byKind.getLastChangeLevel(), 0);
  EXPECT_FALSE(byKind.getAttributesAvailable());

  const DefsTestItem named(12, "Menu12", 3);
  EXPECT_EQ(named.getcDefinition()->getID(), 12);
  EXPECT_STREQ(named.getcDefinition()->getName().ptr(), "Menu12");
}

TEST(CDDObjectTest, CastsFollowTheDefinitionsKind) {
  DefsTestItem item;
  EXPECT_TRUE(item.HasKind(i_ddoKMenuDef));
  EXPECT_FALSE(item.HasKind(i_ddoKVariableDef));
  // The base answers null for every cast; item classes answer for their own kind.
  CDDObject& base = item;
  EXPECT_EQ(base.CastToVariable(), nullptr);
  EXPECT_EQ(base.CastToMenu(), nullptr);
  EXPECT_EQ(base.CastToArray(), nullptr);
  EXPECT_EQ(base.CastToObjectVariable(), nullptr);
  EXPECT_EQ(base.CastToResponseCodes(), nullptr);

  // The kind is looked up in the current definition, so replacing the definition changes the
  // answer at once. With no definition the answer is false for the kind asked.
  item.putDefinition(CDDDefinition(1, "V", i_ddoKVariableDef));
  EXPECT_TRUE(item.HasKind(i_ddoKVariableDef));
  item.setDefinition(nullptr);
  EXPECT_FALSE(item.HasKind(i_ddoKMenuDef));
}

TEST(CDDObjectTest, BaseAssignmentCopiesLevelsItemAssignmentKeepsThem) {
  DefsTestItem source(5, "Src", 42);
  // The values 7, 6 and true differ from a new item's 0, 0 and false, so a copied field can be
  // told from a kept one.
  source.putChangeLevel(7);
  source.putLastChangeLevel(6);
  source.putAttributesAvailable(true);

  DefsTestItem own(1, "Own", 1);
  CDDDefinition* heldDefinition = own.getDefinition();
  own = source;  // the item class's own assignment
  EXPECT_EQ(own.getValue(), 42);
  EXPECT_EQ(own.getcDefinition()->getID(), 5);
  EXPECT_EQ(own.getDefinition(), heldDefinition);  // assigned in place
  EXPECT_EQ(own.getChangeLevel(), 0);
  EXPECT_EQ(own.getLastChangeLevel(), 0);
  EXPECT_FALSE(own.getAttributesAvailable());

  DefsTestItem base(1, "Base", 1);
  // The cast selects CDDObject's operator. It brings over the definition, levels and flag but
  // knows nothing of the derived value, which therefore stays 1.
  static_cast<CDDObject&>(base) = source;  // the base assignment
  EXPECT_EQ(base.getcDefinition()->getID(), 5);
  EXPECT_EQ(base.getChangeLevel(), 7);
  EXPECT_EQ(base.getLastChangeLevel(), 6);
  EXPECT_TRUE(base.getAttributesAvailable());
  EXPECT_EQ(base.getValue(), 1);  // the item's own fields are not the base's

  // Copy construction takes the levels along, unlike assignment between items, so the copy equals
  // its source in full.
  const DefsTestItem copy(source);
  EXPECT_EQ(copy.getChangeLevel(), 7);
  EXPECT_TRUE(copy == source);
}

TEST(CDDObjectTest, EqualityChecksDefinitionLevelsFlagAndFields) {
  const DefsTestItem reference(5, "Item", 3);
  struct Case {
    const char* what;
    void (*change)(DefsTestItem&);
    bool equal;
  };
  // Each row makes a single change call on a fresh copy of the reference, so an unequal result can
  // be traced to that call. Definitions with IDs 5 and 6 still compare equal while both are named
  // Item, so a differing ID alone does not make items unequal.
  const Case cases[] = {
      {"nothing", [](DefsTestItem&) {}, true},
      {"other id, same name", [](DefsTestItem& i) { i.putDefinition(CDDDefinition(6, "Item", i_ddoKMenuDef)); }, true},
      {"other id and name", [](DefsTestItem& i) { i.putDefinition(CDDDefinition(6, "Other", i_ddoKMenuDef)); }, false},
      {"change level", [](DefsTestItem& i) { i.putChangeLevel(1); }, false},
      {"last change level", [](DefsTestItem& i) { i.putLastChangeLevel(1); }, false},
      {"flag", [](DefsTestItem& i) { i.putAttributesAvailable(true); }, false},
      {"own field", [](DefsTestItem& i) { i.putValue(4); }, false},
      {"no definition", [](DefsTestItem& i) { i.setDefinition(nullptr); }, false},
  };
  for (const Case& c : cases) {
    DefsTestItem other(reference);
    c.change(other);
    // Both directions are compared, because a missing definition could be handled on one side of
    // the operator and forgotten on the other.
    EXPECT_EQ(other == reference, c.equal) << c.what;
    EXPECT_EQ(reference == other, c.equal) << c.what;
  }
  // An item must not be less than itself, or the ordering could not be used for sorting or ordered
  // containers.
  EXPECT_FALSE(reference < reference);
}

TEST(CDDObjectTest, BinaryFormAndReadKeepsChangeLevels) {
  DefsTestItem item(5, "X", 0x0A0B);
  item.getDefinition()->setNamedParameters(nullptr);
  item.putAttributesAvailable(true);
  item.putChangeLevel(9);
  // The layout is signature, version 1, the definition with its own frame, one byte for the flag,
  // then the value as an int32. The change level 9 set above has no place in it.
  const std::string expected = Int32Bytes(DefsTestItem::ClassType) + Int32Bytes(1) +
                               SerializeToBytes(*item.getcDefinition()) + Bytes({1}) + Int32Bytes(0x0A0B);
  EXPECT_EQ(SerializeToBytes(item), expected);

  DefsTestItem back;
  // Values other than the default 0 are needed here: 3 and 4 can only survive if the read leaves
  // both levels alone.
  back.putChangeLevel(3);
  back.putLastChangeLevel(4);
  DeserializeFromBytes(expected, back);
  EXPECT_TRUE(*back.getcDefinition() == *item.getcDefinition());
  EXPECT_EQ(back.getcDefinition()->getID(), 5);
  EXPECT_TRUE(back.getAttributesAvailable());
  EXPECT_EQ(back.getValue(), 0x0A0B);
  EXPECT_EQ(back.getChangeLevel(), 3);
  EXPECT_EQ(back.getLastChangeLevel(), 4);
}

TEST(CDDObjectTest, AbsentDefinitionRoundTripsAndForeignMarkerIsRefused) {
  DefsTestItem item;
  item.setDefinition(nullptr);
  const std::string bytes = SerializeToBytes(item);
  // Offset 8 is just past the item's signature and version, where the definition would start. The
  // marker there is 0x1000 plus the definition's signature 7.
  EXPECT_EQ(bytes.substr(8, 4), Int32Bytes(0x1007));
  DefsTestItem back;
  DeserializeFromBytes(bytes, back);
  EXPECT_EQ(back.getcDefinition(), nullptr);

  // Only the 4 marker bytes are swapped, for the absent marker of another class. The rest of the
  // stream stays valid, so the refusal must come from the marker itself.
  const std::string foreign = bytes.substr(0, 8) + Int32Bytes(0x1021) + bytes.substr(12);
  try {
    DeserializeFromBytes(foreign, back);
    ADD_FAILURE() << "no exception";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    EXPECT_STREQ(e.getErrorDescription().ptr(), "Deserialize_Object");
  }
}

// Every operation that gives an item its definition, on an item with and without one and from a
// source with and without one: the definition that results lies inside the item and, when the
// item had one, stays at the same address.
TEST(CDDObjectTest, DefinitionStatesAcrossOperations) {
  using Item = std::optional<DefsTestItem>;
  enum Result { kSource, kOwn, kNone };  // the source's definition (or none), the target's own, none
  struct Case {
    const char* what;
    Result result;
    bool sourceMustHave;  // the operation needs a source definition
    bool newObject;       // the operation builds a new item
    void (*apply)(Item& target, const DefsTestItem& source);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  // The target is an optional so that the copy-construct row can build a new item in it.
  const Case cases[] = {
      {"copy-construct", kSource, false, true, [](Item& t, const DefsTestItem& s) { t.emplace(s); }},
      {"copy-assign", kSource, false, false, [](Item& t, const DefsTestItem& s) { *t = s; }},
      {"base assign", kSource, false, false,
       [](Item& t, const DefsTestItem& s) { static_cast<CDDObject&>(*t) = static_cast<const CDDObject&>(s); }},
      {"put", kSource, true, false, [](Item& t, const DefsTestItem& s) { t->putDefinition(*s.getcDefinition()); }},
      {"set new", kSource, true, false,
       [](Item& t, const DefsTestItem& s) { t->setDefinition(new CDDDefinition(*s.getcDefinition())); }},
      {"set own", kOwn, false, false, [](Item& t, const DefsTestItem&) { t->setDefinition(t->getDefinition()); }},
      {"set null", kNone, false, false, [](Item& t, const DefsTestItem&) { t->setDefinition(nullptr); }},
      {"stream", kSource, false, false,
       [](Item& t, const DefsTestItem& s) { DeserializeFromBytes(SerializeToBytes(s), *t); }},
  };
  for (const Case& c : cases) {
    for (const bool sourceHas : {false, true}) {
      // These rows dereference the source's definition, so they can't run without one.
      if (c.sourceMustHave && !sourceHas) continue;
      for (const bool targetHas : {false, true}) {
        DefsTestItem source(7, "Src", 1);
        if (!sourceHas) source.setDefinition(nullptr);
        Item target;
        target.emplace(3, "Own", 2);
        if (!targetHas) target->setDefinition(nullptr);
        const CDDDefinition* before = target->getcDefinition();
        c.apply(target, source);

        const std::string what = std::string(c.what) + (sourceHas ? ", source with" : ", source without") +
                                 (targetHas ? ", target with" : ", target without");
        // The conditional binds last: kOwn asks whether the target had a definition, kSource asks
        // whether the source had one, and kNone falls through to false.
        const bool has = c.result == kOwn ? targetHas : c.result == kSource && sourceHas;
        const CDDDefinition* after = target->getcDefinition();
        // This has to stop the test on failure, because the checks below dereference the
        // definition.
        ASSERT_EQ(after != nullptr, has) << what;
        if (!has) continue;
        EXPECT_EQ(after->getID(), c.result == kOwn ? 3 : 7) << what;
        EXPECT_STREQ(after->getName().ptr(), c.result == kOwn ? "Own" : "Src") << what;
        EXPECT_EQ(target->getDefinitionID(), after->getID()) << what;
        // The definition's address must fall within the item's own bytes, from begin up to but not
        // including begin plus its size. In the row that passes a newly allocated definition, this
        // shows that the item does not simply keep the pointer it was given.
        const auto* begin = reinterpret_cast<const char*>(&*target);
        const auto* at = reinterpret_cast<const char*>(after);
        EXPECT_TRUE(at >= begin && at < begin + sizeof(DefsTestItem)) << what;
        // The address is compared only where the same item lives on, since emplace destroys the
        // old item and its definition.
        if (targetHas && !c.newObject) {
          EXPECT_EQ(after, before) << what;
        }
        // Sharing the source's definition would leave two items tied to one object, so the
        // addresses must differ.
        EXPECT_NE(after, source.getcDefinition()) << what;
      }
    }
  }

  // A definition whose own read fails leaves the item without one.
  const std::string bytes = SerializeToBytes(DefsTestItem(7, "Src", 1));
  DefsTestItem target(3, "Own", 2);
  // The cut at 20 keeps the item's 8-byte frame, the definition's 8-byte frame and 4 bytes of its
  // fields. The failure therefore happens inside the definition's read, after the old one named
  // Own was already given up.
  EXPECT_THROW(DeserializeFromBytes(bytes.substr(0, 20), target), ESerializeException);
  EXPECT_EQ(target.getcDefinition(), nullptr);
}

TEST(CDDObjectTest, ObjectToXmlWrapsTheItem) {
  const DefsTestItem item(1, "Var\"1", 7);
  std::ostringstream out;
  item.ObjectToXML(out);
  // The name is used as an attribute value, so its quote has to be written as a character
  // reference. A bare quote would end the attribute early.
  EXPECT_EQ(out.str(), "<BRVObject IDENTIFIER = \"Var&#34;1\"><TESTITEM>7</TESTITEM></BRVObject>");
}

// ---- CDDObjectPtr ----------------------------------------------------------------------------------

TEST(CDDObjectPtrTest, EmptyPointerWritesNullMarker) {
  const CDDObjectPtr empty;
  // These are three little-endian words: signature 0x47, version 1 and the marker 0x1000. With no
  // object there is no class to name, so the marker has no signature added to it.
  EXPECT_EQ(SerializeToBytes(empty), Bytes({0x47, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0, 0}));
  CDDObjectPtr back(new DefsTestItem(1, "Old", 1));
  DeserializeFromBytes(SerializeToBytes(empty), back);
  EXPECT_EQ(back.getPtr(), nullptr);
}

TEST(CDDObjectPtrTest, ReadsAnItemWithoutKnowingItsClass) {
  auto* item = new DefsTestItem(17, "Menu17", -5);
  item->putAttributesAvailable(true);
  const CDDObjectPtr ptr(item);
  const std::string bytes = SerializeToBytes(ptr);
  // Past the pointer's own 8 bytes comes the item exactly as it writes itself. Its leading
  // signature is what tells the reader which class to create.
  EXPECT_EQ(bytes.substr(8), SerializeToBytes(*item));

  CDDObjectPtr back;
  DeserializeFromBytes(bytes, back);
  ASSERT_NE(back.getPtr(), nullptr);
  // The cast succeeds only if the read created the derived class, not merely some CDDObject.
  const auto* read = dynamic_cast<const DefsTestItem*>(back.getcPtr());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getValue(), -5);
  EXPECT_TRUE(read->getAttributesAvailable());
  EXPECT_TRUE(*read == *item);
  // The key of a pointer is its item's definition ID, here 17.
  EXPECT_EQ(CDDObjectPtr_makeKey::make_key(back), 17);
}

TEST(CDDObjectPtrTest, UnknownSignatureIsRefusedAndNothingIsHeld) {
  // The list mixes signatures of other classes, the pointer's own 0x47, an absent marker with a
  // class in it and a negative number. None of them may lead to an object.
  for (int32_t signature : {0x20, 0x07, 0x47, 0x57, 0x101, 0x1007, -1}) {
    CDDObjectPtr ptr(new DefsTestItem(1, "Old", 1));
    const std::string bytes = Int32Bytes(0x47) + Int32Bytes(1) + Int32Bytes(signature) + Int32Bytes(1);
    try {
      DeserializeFromBytes(bytes, ptr);
      ADD_FAILURE() << "accepted " << signature;
    } catch (const ESerializeException&) {
      // This handler stands ahead of the general one so that a stream error is reported as the
      // wrong kind of failure instead of being checked as the expected one.
      ADD_FAILURE() << "a stream error for " << signature;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_UNEXPECTED) << signature;
      EXPECT_STREQ(e.getErrorSource().ptr(), "CDDObjectPtr::Read()");
      EXPECT_STREQ(e.getErrorDescription().ptr(), "The Object has the wrong kind for that action!");
    }
    // The old item is given up even though nothing replaces it, so callers can't count on the
    // previous content after a failed read.
    EXPECT_EQ(ptr.getPtr(), nullptr) << signature;
  }
}

TEST(CDDObjectPtrTest, DamagedItemIsRefusedAndNothingIsHeld) {
  const std::string bytes = SerializeToBytes(CDDObjectPtr(new DefsTestItem(2, "Item", 3)));
  // The cut at 12 ends after the item's signature, 16 ends after its version with no fields, and
  // the last one lacks a single byte of the final field.
  for (size_t cut : {size_t(12), size_t(16), bytes.size() - 1}) {
    CDDObjectPtr ptr(new DefsTestItem(1, "Old", 1));
    EXPECT_THROW(DeserializeFromBytes(bytes.substr(0, cut), ptr), ESerializeException) << cut;
    EXPECT_EQ(ptr.getPtr(), nullptr) << cut;
  }
}

TEST(CDDObjectPtrTest, RegistrationTable) {
  EXPECT_NE(FindObjectClass(DefsTestItem::ClassType), nullptr);
  // Registering the same function for the same signature again succeeds, so a repeated
  // registration does no harm.
  EXPECT_TRUE(RegisterObjectClass(DefsTestItem::ClassType, &CDDObjectClassRegistrar<DefsTestItem>::Create));
  // Other supplies a second function with the same result but a different address, which is what
  // makes it a conflict for a signature already taken.
  struct Other {
    static CDDObject* Create() { return new DefsTestItem; }
  };
  EXPECT_FALSE(RegisterObjectClass(DefsTestItem::ClassType, &Other::Create));  // taken
  // The refused call must not have displaced the first function.
  EXPECT_EQ(FindObjectClass(DefsTestItem::ClassType), &CDDObjectClassRegistrar<DefsTestItem>::Create);
  // These signatures are refused as such, not because they are taken: the lookup finds nothing
  // under them afterwards either.
  for (int32_t signature : {0, 0x47, 0x100, 0x201, 0x1000, -3}) {
    EXPECT_FALSE(RegisterObjectClass(signature, &Other::Create)) << signature;
    EXPECT_EQ(FindObjectClass(signature), nullptr) << signature;
  }
  EXPECT_FALSE(RegisterObjectClass(0x48, nullptr));
}

TEST(CDDObjectPtrTest, CopiesAreIndependentAndIdentityDecidesEquality) {
  CDDObjectPtr a(new DefsTestItem(1, "A", 1));
  CDDObjectPtr b(new DefsTestItem(2, "B", 2));
  // The assignment clones the item, replacing B, so each pointer goes on owning an object of its
  // own.
  b = a;
  ASSERT_NE(b.getPtr(), nullptr);
  EXPECT_NE(b.getPtr(), a.getPtr());
  EXPECT_TRUE(*b.getPtr() == *a.getPtr());
  // Pointers compare by the address they hold, so two equal items in different objects are
  // unequal. Two empty pointers are equal because both hold null.
  EXPECT_FALSE(b == a);
  EXPECT_TRUE(a == a);
  EXPECT_TRUE(CDDObjectPtr() == CDDObjectPtr());

  // Changing the original shows that the copy is deep: b's value stays 1 while a's becomes 10.
  static_cast<DefsTestItem*>(a.getPtr())->putValue(10);
  EXPECT_EQ(static_cast<DefsTestItem*>(b.getPtr())->getValue(), 1);

  const CDDObjectPtr c(a);
  EXPECT_NE(c.getcPtr(), a.getcPtr());
  b = CDDObjectPtr();
  EXPECT_EQ(b.getPtr(), nullptr);
  // Assigning to itself while empty must cope with having nothing to clone.
  AssignToItself(b);
  EXPECT_EQ(b.getPtr(), nullptr);
}

TEST(CDDObjectPtrTest, AttachAndDetach) {
  CDDObjectPtr ptr;
  auto* first = new DefsTestItem(1, "First", 1);
  ptr.Attach(first);
  EXPECT_EQ(ptr.getPtr(), first);
  ptr.Attach(first);  // the held item itself: kept
  EXPECT_EQ(ptr.getPtr(), first);
  ptr.Attach(new DefsTestItem(2, "Second", 2));  // deletes the first
  std::unique_ptr<CDDObject> detached;
  {
    // The inner scope ends the pointer's life before the item is examined. Detach hands ownership
    // to the unique_ptr, so the item outlives the pointer and is deleted once.
    CDDObjectPtr scoped(new DefsTestItem(3, "Third", 3));
    detached.reset(scoped.Detach());
    EXPECT_EQ(scoped.getPtr(), nullptr);
  }
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->getcDefinition()->getID(), 3);
}

TEST(CDDObjectPtrTest, TextXmlKeyAndFromString) {
  const CDDObjectPtr ptr(new DefsTestItem(4, "a<b", 1));
  // The level has no influence on this form, not even a negative one, for which other classes give
  // empty text.
  for (int32_t level : {-1, 0, 1, 5}) {
    EXPECT_STREQ(ptr.ToString(level).ptr(), "OBJECT_PTR{Name:a<b}") << level;
  }
  // The XML form escapes the name, while the text form above shows it as it is.
  EXPECT_EQ(Xml(ptr), "<ID>a&#60;b</ID>");
  EXPECT_STREQ(CDDObjectPtr().ToString(1).ptr(), "OBJECT_PTR{Name:}");
  EXPECT_EQ(Xml(CDDObjectPtr()), "<ID></ID>");
  EXPECT_EQ(CDDObjectPtr_makeKey()(ptr), 4);

  CDDObjectPtr empty;
  CDDObjectPtr withoutDefinition(new DefsTestItem);
  withoutDefinition.getPtr()->setDefinition(nullptr);
  // There are two ways to have no key: no item at all, or an item without a definition. The loop
  // goes over addresses so that the pointers themselves are tested and not clones.
  for (const CDDObjectPtr* keyless : {&empty, &withoutDefinition}) {
    try {
      CDDObjectPtr_makeKey::make_key(*keyless);
      ADD_FAILURE() << "key of an object without definition";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
    }
  }

  CDDObjectPtr p;
  try {
    p.FromString("x");
    ADD_FAILURE() << "no exception";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_STREQ(e.getErrorSource().ptr(), "void CDDObjectPtr::FromString(const String& Text)");
  }
}
