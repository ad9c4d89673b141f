/*
 * Checks that an error's number, source and description survive construction, throwing, catching
 * and copying. The serialize and variant errors can both be handled as ECommonException, yet a
 * serialize handler does not take a variant error. Numbers are compared with literals, so a
 * changed error constant fails here even when the throwing code uses the same constant.
 */
#include "ddmodel/foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

TEST(ExceptionsTest, DefaultConstructedIsEmpty) {
  const ECommonException e;
  EXPECT_EQ(e.getErrorNumber(), 0u);
  EXPECT_STREQ(e.getErrorSource(), "");
  EXPECT_STREQ(e.getErrorDescription(), "");
  const ESerializeException s;
  EXPECT_EQ(s.getErrorNumber(), 0u);
  const EVariantException v;
  EXPECT_STREQ(v.getErrorDescription(), "");
}

TEST(ExceptionsTest, ConstructorTakesNumberSourceDescription) {
  const ECommonException e(DD_E_INVALIDARG, "DDCommonSet.Add", "Set Required unique key value!");
  EXPECT_EQ(e.getErrorNumber(), 0x80070057u);
  EXPECT_STREQ(e.getErrorSource(), "DDCommonSet.Add");
  EXPECT_STREQ(e.getErrorDescription(), "Set Required unique key value!");
}

TEST(ExceptionsTest, EveryKindIsCaughtAsCommonException) {
  // The lambdas capture nothing, so they convert to plain function pointers and each row can throw
  // its own type.
  struct Case {
    void (*thrower)();
    uint32_t number;
    const char* source;
    const char* description;
  };
  const Case cases[] = {
      {[] { throw ECommonException(DD_E_NOTIMPL, "CDDDefinition.FromString", "Method not yet implemented!"); },
       0x80004001u, "CDDDefinition.FromString", "Method not yet implemented!"},
      {[] { throw ESerializeException(DD_E_SERIALIZE_VERSION, "Deserialize", ""); }, 0x80005001u, "Deserialize", ""},
      {[] { throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "Deserialize", "Deserialize_Object"); }, 0x80005000u,
       "Deserialize", "Deserialize_Object"},
      {[] {
         throw EVariantException(DD_E_VARIANT_CONVERSION, "Variant::operator string()",
                                 "Cannot convert type into string");
       },
       0xFFFF0002u, "Variant::operator string()", "Cannot convert type into string"},
  };
  for (const auto& c : cases) {
    try {
      c.thrower();
      // Reached only when the thrower returns; without it a row that throws nothing would pass
      // unnoticed.
      ADD_FAILURE() << "nothing thrown";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), c.number);
      EXPECT_STREQ(e.getErrorSource(), c.source);
      EXPECT_STREQ(e.getErrorDescription(), c.description);
    }
  }
}

TEST(ExceptionsTest, DerivedKindsStayDistinct) {
  EXPECT_THROW(throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "Deserialize", "x"), ESerializeException);
  // Handlers are tried in order, so the serialize handler comes first: if it could match a variant
  // error, it would take it and report the failure.
  try {
    throw EVariantException(DD_E_VARIANT_POINTER, "s", "d");
  } catch (const ESerializeException&) {
    ADD_FAILURE() << "a variant error caught as a serialize error";
  } catch (const EVariantException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0xFFFF0000u);
  }
}

TEST(ExceptionsTest, CopyAndAssignCopyAllFields) {
  ESerializeException a(DD_E_SERIALIZE_VERSION, "Deserialize", "text");
  ESerializeException b;
  // The target was default-constructed with empty fields, so the values checked below can only
  // have come from the assignment.
  b = a;
  const ESerializeException c(a);
  a.getErrorSource() = "changed";  // copies are independent
  // The list holds pointers so that the loop checks b and c themselves and makes no further
  // copies.
  for (const ESerializeException* e : std::initializer_list<const ESerializeException*>{&b, &c}) {
    EXPECT_EQ(e->getErrorNumber(), 0x80005001u);
    EXPECT_STREQ(e->getErrorSource(), "Deserialize");
    EXPECT_STREQ(e->getErrorDescription(), "text");
  }
}

}  // namespace
