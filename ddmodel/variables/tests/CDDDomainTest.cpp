/*
 * Checks how a domain and a program hold, compare, assign and write their sub-objects: handling
 * bits or an argument list, plus response codes. The builders at the top make equal but separate
 * objects on each call, so an expected value shares nothing with the object under test. Exact
 * binary checks join ObjectHead with the bytes of the sub-objects in stream order, and RoundTrip
 * reads an object's own bytes back. A null sub-object is a state of its own: it has its own marker
 * in the stream and is unequal to an empty or default one. The closing tests run both classes
 * through the generic object pointer and their self checks.
 */
#include "ddmodel/variables/CDDDomain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDType.h"

namespace {

template <class T>
T RoundTrip(const T& object) {
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

CDDDefinition DomainDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKDomainDef); }
CDDDefinition ProgramDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKProgramDef); }

// The model-object part of the binary form: signature, version, definition, AttributesAvailable.
std::string ObjectHead(int32_t signature, const CDDDefinition& definition) {
  return Int32Bytes(signature) + Int32Bytes(1) + SerializeToBytes(definition) + Bytes({0});
}

// Inherits the constructors and makes CompareTo callable from the tests; the using declaration is
// what lifts its access to public.
struct DomainProbe : CDDDomain {
  using CDDDomain::CDDDomain;
  using CDDDomain::CompareTo;
};

struct ProgramProbe : CDDProgram {
  using CDDProgram::CDDProgram;
  using CDDProgram::CompareTo;
};

// Returns by value, so two calls give equal specifiers in separate objects. It has one code added,
// which makes it unequal to a default specifier.
CDDResponseCodeSpecifier EmbeddedCodes() {
  CDDResponseCodeSet set;
  CDDResponseCode code(5);
  code.putKind(ddrcTMISC_ERROR);
  code.putDescription("Busy");
  set.Add(code);
  CDDResponseCodeSpecifier specifier;
  specifier.putResponseCodeSet(set);
  return specifier;
}

// One local argument is reused and changed between the adds. The entries can differ only because
// the list keeps its own copy at each Add, and the list also outlives the local.
CDDArgumentList ThreeArguments() {
  CDDArgumentList list;
  CDDArgument argument;
  argument.putVariableDef(CDDDefinition(11, "Var1", i_ddoKVariableDef));
  list.Add(argument);
  argument.putVariableDef(CDDDefinition(13, "Var3", i_ddoKVariableDef));
  list.Add(argument);
  argument.putValue(CDDCommonVariant(100));
  list.Add(argument);
  return list;
}

// ---- CDDDomain ----------------------------------------------------------------------------------

TEST(CDDDomainTest, NewDomainMayBeWrittenAndRead) {
  const CDDDomain domain(DomainDef(1, "Name1"));
  EXPECT_TRUE(domain.getHandling(ddvhTWrite));
  EXPECT_TRUE(domain.getHandling(ddvhTRead));
  ASSERT_NE(domain.getcResponseCodes(), nullptr);
  // The specifier is present from the start and equals a default one; it is not null, which would
  // be written and compared differently.
  EXPECT_EQ(*domain.getcResponseCodes(), CDDResponseCodeSpecifier());
  EXPECT_EQ(domain.ToString(0).str(), "");
  EXPECT_EQ(domain.ToString(1).str(), "DOMAIN{DEFINITION{Name:Name1}}");
  // The definition is printed at the caller's level, while the response codes get one level less.
  // At level 2 the definition therefore shows its Kind and the codes use their level 1 text.
  EXPECT_EQ(domain.ToString(2).str(), "DOMAIN{DEFINITION{Name:Name1, Kind:14}, Handling:11, ResponseCodes:" +
                                          CDDResponseCodeSpecifier().ToString(1).str() + "}");
  EXPECT_EQ(Xml(domain), "<DOMAIN READ = \"1\" WRITE = \"1\">" + Xml(CDDResponseCodeSpecifier()) + "</DOMAIN>");
  // Even without a definition argument the constructor sets the kind, so a default domain is
  // already recognisable as one.
  EXPECT_EQ(CDDDomain().getcDefinition()->getKind(), i_ddoKDomainDef);
}

// Runs through the four combinations of the two bits. In the text mask the left digit is write and
// the right digit is read, so read-only gives 01, whereas the XML names READ first. A cleared bit
// drops its XML attribute entirely and is not written as 0.
TEST(CDDDomainTest, HandlingBitsShowInMaskAndXml) {
  struct Case {
    bool write;
    bool read;
    const char* mask;
    const char* xmlHead;
  };
  const Case cases[] = {
      {true, true, "11", "<DOMAIN READ = \"1\" WRITE = \"1\">"},
      {false, true, "01", "<DOMAIN READ = \"1\">"},
      {true, false, "10", "<DOMAIN WRITE = \"1\">"},
      {false, false, "00", "<DOMAIN>"},
  };
  for (const Case& c : cases) {
    CDDDomain domain(DomainDef(1, "d"));
    domain.putHandling(ddvhTWrite, c.write);
    domain.putHandling(ddvhTRead, c.read);
    EXPECT_EQ(domain.getHandling(ddvhTWrite), c.write);
    EXPECT_EQ(domain.getHandling(ddvhTRead), c.read);
    // The leading label and the trailing comma are part of the search, so a mask with extra digits
    // would not match.
    EXPECT_NE(domain.ToString(2).str().find(std::string(", Handling:") + c.mask + ","), std::string::npos) << c.mask;
    EXPECT_EQ(Xml(domain).substr(0, std::string(c.xmlHead).size()), c.xmlHead) << c.mask;
    // The case with both bits off matters here: it must come back as an array holding two cleared
    // bits, not as a missing array.
    EXPECT_EQ(RoundTrip(domain), domain) << c.mask;
  }
}

TEST(CDDDomainTest, BinaryFormAndAbsentMarkers) {
  CDDDomain domain(DomainDef(1, "d"));
  domain.putHandling(ddvhTWrite, false);
  // The expected array is built by hand with only the read bit set. It must have two places before
  // SetAt, and it matches the domain because the test cleared write and left read on.
  CDDBitArray handling;
  handling.SetArraySize(2);
  handling.SetAt(ddvhTRead, true);
  EXPECT_EQ(SerializeToBytes(domain), ObjectHead(0x24, DomainDef(1, "d")) + SerializeToBytes(handling) +
                                          SerializeToBytes(CDDResponseCodeSpecifier()));

  // With both sub-objects gone, the stream carries a four-byte marker in each place, in the same
  // order: handling first, then response codes.
  domain.setHandlingObj(nullptr);
  domain.setResponseCodes(nullptr);
  EXPECT_EQ(SerializeToBytes(domain), ObjectHead(0x24, DomainDef(1, "d")) + Int32Bytes(0x1002) + Int32Bytes(0x1054));
  const CDDDomain back = RoundTrip(domain);
  EXPECT_EQ(back.getcResponseCodes(), nullptr);
  // A missing handling array reads as no permission, so the getter has to test the pointer before
  // it looks up the bit.
  EXPECT_FALSE(back.getHandling(ddvhTRead));
  EXPECT_EQ(back, domain);
  // Absent is not the same as default: a new domain has both bits set and a specifier, so the two
  // must differ.
  EXPECT_NE(back, CDDDomain(DomainDef(1, "d")));
  // Without sub-objects the forms still work.
  EXPECT_EQ(Xml(back), "<DOMAIN></DOMAIN>");
  EXPECT_EQ(back.ToString(2).str(), "DOMAIN{DEFINITION{Name:d, Kind:14}, Handling:, ResponseCodes:}");
  // The copy constructor must pass null sub-objects on as null and not follow them.
  const CDDDomain copy(back);
  EXPECT_EQ(copy, back);

  CDDDomain withCodes(DomainDef(1, "d"));
  withCodes.putResponseCodes(EmbeddedCodes());
  EXPECT_EQ(RoundTrip(withCodes), withCodes);
}

TEST(CDDDomainTest, PutHandlingOnADomainWithoutHandlingCreatesIt) {
  CDDDomain domain;
  domain.setHandlingObj(nullptr);
  // The array is made on demand with the other bit off. Write therefore stays false here, unlike
  // in a new domain, where both bits start on.
  domain.putHandling(ddvhTRead, true);
  EXPECT_TRUE(domain.getHandling(ddvhTRead));
  EXPECT_FALSE(domain.getHandling(ddvhTWrite));
  // Setter and getter treat a bad index differently: putting at -1 raises DD_E_INVALIDARG, while
  // asking for bit 5 quietly answers false.
  EXPECT_EQ(
      CatchModelError([&] { domain.putHandling(static_cast<enumDDVariableHandlingType>(-1), true); }).getErrorNumber(),
      DD_E_INVALIDARG);
  EXPECT_FALSE(domain.getHandling(static_cast<enumDDVariableHandlingType>(5)));
}

TEST(CDDDomainTest, ReadErrorKeepsTheFieldsReadBefore) {
  CDDDomain source(DomainDef(1, "d"));
  source.putHandling(ddvhTRead, false);
  CDDBitArray writeOnly;
  writeOnly.SetArraySize(2);
  writeOnly.SetAt(ddvhTWrite, true);
  // Header and handling are well formed; the value after them is neither the specifier's start nor
  // its absent marker 0x1054, so reading fails at the last field.
  const std::string bytes = ObjectHead(0x24, DomainDef(1, "d")) + SerializeToBytes(writeOnly) + Int32Bytes(0x55);
  CDDDomain target;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");
  // A failed read does not roll back. The handling already holds the bits from the stream (write
  // on, read off), and the specifier the target started with is gone. Callers must not go on using
  // such a target as if it were unchanged.
  EXPECT_TRUE(target.getHandling(ddvhTWrite));
  EXPECT_FALSE(target.getHandling(ddvhTRead));
  EXPECT_EQ(target.getcResponseCodes(), nullptr);

  std::string newer = SerializeToBytes(source);
  // Offset 4 is the version, just after the four-byte signature. Version 2 is refused with its own
  // error number, apart from the signature error above.
  newer.replace(4, 4, Int32Bytes(2));
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(newer, target); }).getErrorNumber(), DD_E_SERIALIZE_VERSION);
}

TEST(CDDDomainTest, EqualityCompareToAndAssignment) {
  const DomainProbe domain(DomainDef(1, "d"));
  DomainProbe otherHandling(DomainDef(1, "d"));
  otherHandling.putHandling(ddvhTWrite, false);
  EXPECT_FALSE(domain == otherHandling);
  EXPECT_FALSE(domain.CompareTo(otherHandling));
  DomainProbe otherCodes(DomainDef(1, "d"));
  otherCodes.putResponseCodes(EmbeddedCodes());
  EXPECT_FALSE(domain == otherCodes);
  EXPECT_TRUE(domain.CompareTo(DomainProbe(DomainDef(1, "d"))));
  // CompareTo accepts any model object, so it must check the class before it looks at domain
  // fields. A foreign class gives false and raises nothing.
  EXPECT_FALSE(domain.CompareTo(ProgramProbe(ProgramDef(1, "d"))));
  EXPECT_FALSE(domain.CompareTo(DefsTestItem(1, "d", 0)));

  CDDDomain target;
  target.putChangeLevel(3);
  target.putAttributesAvailable(true);
  otherCodes.putChangeLevel(9);
  target = otherCodes;
  // Change level and AttributesAvailable stay out of both assignment and equality: the target
  // keeps level 3 and its flag although the source has level 9, and the two still compare equal.
  EXPECT_EQ(target, otherCodes);
  EXPECT_EQ(target.getChangeLevel(), 3);
  EXPECT_TRUE(target.getAttributesAvailable());
  // Self-assignment must leave the sub-objects intact; freeing the old ones before copying would
  // destroy the source as well.
  target = target;
  EXPECT_EQ(target, otherCodes);

  CDDDomain bare;
  bare.setResponseCodes(nullptr);
  bare.setHandlingObj(nullptr);
  // Assigning from null sub-objects must drop the ones the target holds, otherwise old response
  // codes would survive.
  target = bare;
  EXPECT_EQ(target.getcResponseCodes(), nullptr);
  EXPECT_EQ(target, bare);
}

TEST(CDDDomainTest, SetAccessorsIgnoreTheHeldPointer) {
  CDDDomain domain;
  CDDResponseCodeSpecifier* held = domain.getResponseCodes();
  // Handing back the pointer already held must change nothing. A setter that freed its old object
  // first would leave the domain with a dangling pointer.
  domain.setResponseCodes(held);
  EXPECT_EQ(domain.getResponseCodes(), held);
  domain.putResponseCodes(EmbeddedCodes());
  // The put accessor copies into the existing specifier, so a pointer fetched earlier stays valid
  // and sees the new codes. The set accessor swaps the object itself.
  EXPECT_EQ(domain.getResponseCodes(), held);
  EXPECT_EQ(*domain.getcResponseCodes(), EmbeddedCodes());
  auto* handling = new CDDBitArray();
  handling->SetArraySize(2);
  domain.setHandlingObj(handling);
  // The domain owns the array after the first call, so the repeated call must neither free it nor
  // take it twice.
  domain.setHandlingObj(handling);
  EXPECT_FALSE(domain.getHandling(ddvhTRead));
}

// ---- CDDProgram ---------------------------------------------------------------------------------

TEST(CDDProgramTest, NewProgramHasNoArguments) {
  // A new program has response codes but a null argument list, and the stream holds marker 0x1109
  // in the list's place. After reading, the list must still be null and not an empty list.
  const CDDProgram program(ProgramDef(1, "Test1"));
  EXPECT_EQ(program.getcArguments(), nullptr);
  EXPECT_EQ(SerializeToBytes(program), ObjectHead(0x38, ProgramDef(1, "Test1")) + Int32Bytes(0x1109) +
                                           SerializeToBytes(CDDResponseCodeSpecifier()));
  const CDDProgram back = RoundTrip(program);
  EXPECT_EQ(back.getcArguments(), nullptr);
  EXPECT_EQ(back, program);
  // The program wraps its codes in a RESPONSE_CODES element, while a domain writes the specifier's
  // XML directly.
  EXPECT_EQ(Xml(program),
            "<PROGRAM><RESPONSE_CODES>" + Xml(CDDResponseCodeSpecifier()) + "</RESPONSE_CODES></PROGRAM>");
}

TEST(CDDProgramTest, TextFormByLevel) {
  CDDProgram program(ProgramDef(1, "Test1"));
  const std::string codes1 = CDDResponseCodeSpecifier().ToString(1).str();
  // Unlike a domain, which gives an empty text at level 0, a program still prints its outer frame.
  EXPECT_EQ(program.ToString(0).str(), "PROGRAM{Definition:}");
  EXPECT_EQ(program.ToString(1).str(), "PROGRAM{Definition:DEFINITION{Name:Test1}, ResponseCodes:}");
  EXPECT_EQ(program.ToString(2).str(),
            "PROGRAM{Definition:DEFINITION{Name:Test1, Kind:16}, ResponseCodes:" + codes1 + "}");
  // An empty list is enough to make the Arguments label appear; with a null list the label is left
  // out. At level 1 the list itself gets level 0 and prints nothing after the label.
  program.putArguments(CDDArgumentList());
  EXPECT_EQ(program.ToString(1).str(), "PROGRAM{Definition:DEFINITION{Name:Test1}, Arguments:, ResponseCodes:}");
  EXPECT_EQ(program.ToString(2).str(),
            "PROGRAM{Definition:DEFINITION{Name:Test1, Kind:16}, Arguments:LIST{Count:0}, "
            "ResponseCodes:" +
                codes1 + "}");
  program.setResponseCodes(nullptr);
  // Null codes and codes printed at level 0 look the same, so the level 1 text cannot tell them
  // apart.
  EXPECT_EQ(program.ToString(1).str(), "PROGRAM{Definition:DEFINITION{Name:Test1}, Arguments:, ResponseCodes:}");
}

TEST(CDDProgramTest, XmlWritesArgumentsOnlyWhenThereAreAny) {
  CDDProgram program(ProgramDef(1, "Test1"));
  program.putArguments(CDDArgumentList());
  // XML treats an empty list like a null one and writes no element, so the difference kept by the
  // text and binary forms is lost here.
  EXPECT_EQ(Xml(program).find("<ARGUMENTS>"), std::string::npos);
  program.putArguments(ThreeArguments());
  EXPECT_EQ(Xml(program), "<PROGRAM>" + Xml(ThreeArguments()) + "<RESPONSE_CODES>" + Xml(CDDResponseCodeSpecifier()) +
                              "</RESPONSE_CODES></PROGRAM>");
  program.setResponseCodes(nullptr);
  // The RESPONSE_CODES tags are written even when the codes are null; only their content goes
  // away.
  EXPECT_EQ(Xml(program), "<PROGRAM>" + Xml(ThreeArguments()) + "<RESPONSE_CODES></RESPONSE_CODES></PROGRAM>");
}

TEST(CDDProgramTest, BinaryRoundTripWithArgumentsAndAbsentMarkers) {
  CDDProgram program(ProgramDef(1, "Test1"));
  program.putArguments(ThreeArguments());
  program.putResponseCodes(EmbeddedCodes());
  EXPECT_EQ(SerializeToBytes(program), ObjectHead(0x38, ProgramDef(1, "Test1")) + SerializeToBytes(ThreeArguments()) +
                                           SerializeToBytes(EmbeddedCodes()));
  const CDDProgram back = RoundTrip(program);
  ASSERT_NE(back.getcArguments(), nullptr);
  EXPECT_EQ(*back.getcArguments(), ThreeArguments());
  EXPECT_EQ(back, program);

  program.setResponseCodes(nullptr);
  // Response codes come last in the stream, so their absent marker is the final four bytes.
  EXPECT_EQ(SerializeToBytes(program).substr(SerializeToBytes(program).size() - 4), Int32Bytes(0x1054));
  EXPECT_EQ(RoundTrip(program), program);

  // The value 0x107 is neither the list's start nor its absent marker, so the read stops at the
  // arguments.
  const std::string wrongArguments = ObjectHead(0x38, ProgramDef(1, "Test1")) + Int32Bytes(0x107);
  CDDProgram target;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrongArguments, target); });
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");
}

TEST(CDDProgramTest, EqualityOrderAndCompareTo) {
  CDDProgram base(ProgramDef(3, "p"));
  base.putArguments(ThreeArguments());
  CDDProgram noArguments(ProgramDef(3, "p"));
  CDDProgram emptyArguments(ProgramDef(3, "p"));
  emptyArguments.putArguments(CDDArgumentList());
  CDDProgram otherArgument(base);
  CDDArgument argument;
  argument.putValue(CDDCommonVariant(400));
  // Changes the list in place through the pointer. This leaves base alone only because the copy
  // constructor made a separate list; with a shared list both programs would change and the loop
  // below would find them equal.
  otherArgument.getArguments()->putItem(1, argument);
  CDDProgram otherCodes(base);
  otherCodes.putResponseCodes(EmbeddedCodes());
  CDDProgram noCodes(base);
  noCodes.setResponseCodes(nullptr);
  CDDProgram otherDefinition(base);
  otherDefinition.putDefinition(ProgramDef(4, "q"));
  // Each variant differs from base in one sub-object or in the definition. Comparing in both
  // directions puts the null on the left as well as on the right, so neither side may be followed
  // unchecked.
  for (const CDDProgram* other :
       {&noArguments, &emptyArguments, &otherArgument, &otherCodes, &noCodes, &otherDefinition}) {
    EXPECT_FALSE(base == *other) << other->ToString(2).str();
    EXPECT_FALSE(*other == base) << other->ToString(2).str();
  }
  EXPECT_TRUE(base == CDDProgram(base));
  EXPECT_TRUE(noCodes == CDDProgram(noCodes));

  const CDDProgram three(ProgramDef(3, "a"));
  const CDDProgram five(ProgramDef(5, "b"));
  // The order runs downwards: the definition with id 5 sorts before the one with id 3.
  EXPECT_TRUE(five < three);
  EXPECT_FALSE(three < five);
  EXPECT_FALSE(three < three);
  CDDProgram noDefinition;
  noDefinition.setDefinition(nullptr);
  // A program without a definition is neither less nor greater than another, and the comparison
  // must not follow the null pointer.
  EXPECT_FALSE(noDefinition < three);
  EXPECT_FALSE(three < noDefinition);

  const ProgramProbe probe(ProgramDef(3, "p"));
  EXPECT_TRUE(probe.CompareTo(ProgramProbe(ProgramDef(3, "p"))));
  EXPECT_FALSE(probe.CompareTo(DomainProbe(DomainDef(3, "p"))));
}

TEST(CDDProgramTest, AssignmentFollowsTheSourcesSubObjects) {
  CDDProgram source(ProgramDef(3, "p"));
  source.putArguments(ThreeArguments());
  source.putChangeLevel(4);
  CDDProgram target;
  target.putChangeLevel(1);
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(target.getChangeLevel(), 1);
  CDDArgumentList* held = target.getArguments();
  target = source;
  // When both sides have arguments, assignment copies into the target's existing list, so pointers
  // to that list stay valid.
  EXPECT_EQ(target.getArguments(), held);

  const CDDProgram bare;
  // A null list in the source removes the target's list, so the pointer stored in held may no
  // longer be used after this line. It gets a new list below.
  target = bare;
  EXPECT_EQ(target.getcArguments(), nullptr);
  EXPECT_EQ(target, bare);

  target.setArguments(held = new CDDArgumentList(ThreeArguments()));
  target.setArguments(held);
  EXPECT_EQ(target.getArguments(), held);
  // The caller owns the returned copy, hence the unique_ptr.
  std::unique_ptr<CDDObject> copy(target.GetObjectCopy());
  ASSERT_NE(copy->CastToProgram(), nullptr);
  EXPECT_EQ(*copy->CastToProgram(), target);
}

// ---- both ---------------------------------------------------------------------------------------

TEST(CDDDomainProgramTest, ObjectPointerRecreatesBothClasses) {
  CDDDomain domain(DomainDef(1, "d"));
  domain.putHandling(ddvhTWrite, false);
  CDDProgram program(ProgramDef(2, "p"));
  program.putArguments(ThreeArguments());
  for (const CDDObject* item : {static_cast<const CDDObject*>(&domain), static_cast<const CDDObject*>(&program)}) {
    CDDObjectPtr pointer(item->GetObjectCopy());
    // The target pointer starts without an object, so the read has to choose the class from the
    // stream and create it.
    CDDObjectPtr back;
    DeserializeFromBytes(SerializeToBytes(pointer), back);
    ASSERT_NE(back.getPtr(), nullptr);
    EXPECT_EQ(back.getPtr()->getClassType(), item->getClassType());
    EXPECT_TRUE(*back.getPtr() == *item);
  }
  CDDObjectPtr domainPtr(domain.GetObjectCopy());
  EXPECT_NE(domainPtr.getPtr()->CastToDomain(), nullptr);
  // The cast helpers answer null for another class, so callers can use them as a type test.
  EXPECT_EQ(domainPtr.getPtr()->CastToProgram(), nullptr);
}

TEST(CDDDomainProgramTest, FromStringIsNotImplemented) {
  CDDDomain domain;
  CDDProgram program;
  const std::pair<CDDPersistent*, const char*> cases[] = {
      {&domain, "CDDDomain.FromString"},
      {&program, "CDDProgram.FromString"},
  };
  for (const auto& [object, source] : cases) {
    // The init capture gives the structured binding an ordinary name, since before C++20 a lambda
    // may not capture such a binding directly.
    const ECommonException e = CatchModelError([persistent = object] { persistent->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(e.getErrorSource().str(), source);
  }
}

TEST(CDDDomainProgramTest, SelfChecksPass) {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "domain_test";
  // The folder has to exist before the self checks run, as they place their XML files in it.
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  EXPECT_TRUE(CDDDomain::TestObject(out, CStrPP(folder.string().c_str())));
  EXPECT_TRUE(CDDProgram::TestObject(out, CStrPP(folder.string().c_str())));
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "Domain_test_xml.xml"));
  EXPECT_TRUE(std::filesystem::exists(folder / "program_test_xml.xml"));
}

}  // namespace
