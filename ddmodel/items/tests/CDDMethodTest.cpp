/*
 * Pins down the observable behaviour of methods, their class flags, arguments, parameters and the
 * lists that hold the last two: text, XML and binary forms, comparison, copying and pointer
 * ownership. Tests build an object through its put and set calls, then compare its output with
 * literal strings or with bytes assembled by hand, so a change of layout, spacing or field order
 * fails here. A second line of checks sends objects through bytes into fresh ones and compares
 * with operator==; where equality leaves a field out, that field is asserted on its own. Error
 * cases capture the thrown exception and check its number, and in places its source or
 * description. The XML and byte literals act as a format contract, so edit them just when the
 * stored form is meant to change.
 */
#include "ddmodel/items/CDDMethod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitArray.h"

namespace {

// T needs a default constructor, because the bytes are read into a new object that shares nothing
// with the source. What the caller can conclude is limited by T's operator==: a lost field that
// equality ignores would go unnoticed.
template <class T>
T RoundTrip(const T& object) {
  T fresh;
  DeserializeFromBytes(SerializeToBytes(object), fresh);
  return fresh;
}

// The two helpers differ in the kind alone. That kind matters beyond display, since CastToMethod
// decides by the definition's kind and not by the C++ type.
CDDDefinition MethodDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKMethodDef); }
CDDDefinition VarDef(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableDef); }

// The using-declarations bring the base constructors along and re-export CompareTo as a public
// member, so a test can call it directly whatever access the base gives it.
struct MethodProbe : CDDMethod {
  using CDDMethod::CDDMethod;
  using CDDMethod::CompareTo;
};

CDDArgument ValueArgument(const CDDCommonVariant& value) {
  CDDArgument argument;
  argument.putValue(value);
  return argument;
}

// The argument's tagged value is never set here and stays Null, which the ordering and copy tests
// further down depend on.
CDDArgument VariableArgument(int32_t id, const char* name) {
  CDDArgument argument;
  argument.putVariableDef(VarDef(id, name));
  return argument;
}

// ---- CDDMethodClass -----------------------------------------------------------------------------

TEST(CDDMethodClassTest, NewClassHasNineteenClearFlagsAndAnEmptyXmlElement) {
  CDDMethodClass methodClass;
  // The bound is inclusive because i_ddmCMax is itself a valid flag number, not a count.
  for (int32_t bit = 0; bit <= i_ddmCMax; ++bit) EXPECT_FALSE(methodClass.getClassInfo(bit)) << bit;
  ASSERT_NE(methodClass.getcClassInfoObject(), nullptr);
  EXPECT_EQ(methodClass.getcClassInfoObject()->GetArraySize(), 19);
  EXPECT_EQ(Xml(methodClass), "<METHOD_CLASS></METHOD_CLASS>");
  // Flags print from number 0 on the left in groups of eight, so 19 flags give 8 + 8 + 3 digits.
  // Level 0 yields no text at all.
  EXPECT_EQ(methodClass.ToString(1).str(), "MethodClass{Type:00000000 00000000 000}");
  EXPECT_EQ(methodClass.ToString(0).str(), "");
}

// The flags are put in the order contained, correction, tune, yet come out by flag number, so the
// output does not depend on the order of the calls.
TEST(CDDMethodClassTest, SetFlagsAreWrittenInAscendingOrderWithTheirNames) {
  CDDMethodClass methodClass;
  methodClass.putClassInfo(i_ddmCContained, true);
  methodClass.putClassInfo(i_ddmCCorrection, true);
  methodClass.putClassInfo(i_ddmCTune, true);
  EXPECT_EQ(Xml(methodClass),
            "<METHOD_CLASS><CLASS_TYPES CLASS_TYPE = \"CORRECTION\"/><CLASS_TYPES CLASS_TYPE = \"CONTAINED\"/>"
            "<CLASS_TYPES CLASS_TYPE = \"TUNE\"/></METHOD_CLASS>");
  // Reading positions from the left, correction is flag 0, contained is flag 14 (8 + 6) and tune
  // is flag 18 (16 + 2), the last one.
  EXPECT_EQ(methodClass.ToString(2).str(), "MethodClass{Type:10000000 00000010 001}");
  methodClass.putClassInfo(i_ddmCTune, false);
  EXPECT_FALSE(methodClass.getClassInfo(i_ddmCTune));
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCContained));
}

TEST(CDDMethodClassTest, FlagOutsideTheRangeIsRefused) {
  CDDMethodClass methodClass;
  // The values cover one below the range, the first number past it and one far outside. Both
  // reading and writing must refuse them with the same error number.
  for (int32_t bit : {-1, 19, 1000}) {
    const ECommonException get = CatchModelError([&] { (void)methodClass.getClassInfo(bit); });
    EXPECT_EQ(get.getErrorNumber(), DD_E_INVALIDARG);
    const ECommonException put = CatchModelError([&] { methodClass.putClassInfo(bit, true); });
    EXPECT_EQ(put.getErrorNumber(), DD_E_INVALIDARG);
    EXPECT_EQ(put.getErrorSource().str(), "CDDMethodClass.ClassInfo");
  }
  // The refused puts must leave no trace: the object still equals a new one, so neither a flag nor
  // the array was altered before the range check.
  EXPECT_EQ(methodClass, CDDMethodClass());
}

// A null bit array is a legal state of its own. Flags read as clear and the XML is the same as for
// a new object, but the text form, equality and the bytes tell the two apart.
TEST(CDDMethodClassTest, WithoutBitArrayFlagsReadClearAndPutCreatesOne) {
  CDDMethodClass methodClass;
  methodClass.setClassInfoObject(nullptr);
  EXPECT_FALSE(methodClass.getClassInfo(i_ddmCInput));
  EXPECT_EQ(methodClass.ToString(1).str(), "MethodClass{Type:}");
  EXPECT_EQ(Xml(methodClass), "<METHOD_CLASS></METHOD_CLASS>");
  EXPECT_NE(methodClass, CDDMethodClass());
  // After the signature and version 1, the marker 0x1002 takes the place of the bit array's bytes,
  // so that reading restores a null pointer instead of 19 clear flags.
  EXPECT_EQ(SerializeToBytes(methodClass), Int32Bytes(0x36) + Int32Bytes(1) + Int32Bytes(0x1002));
  const CDDMethodClass back = RoundTrip(methodClass);
  EXPECT_EQ(back.getcClassInfoObject(), nullptr);
  EXPECT_EQ(back, methodClass);

  // Putting a flag has to create the missing array at the full 19 bits, not just wide enough for
  // the flag in question.
  methodClass.putClassInfo(i_ddmCInput, true);
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCInput));
  EXPECT_EQ(methodClass.getcClassInfoObject()->GetArraySize(), 19);
}

TEST(CDDMethodClassTest, ShortBitArrayWidensWhenAFlagIsPut) {
  CDDBitArray bits;
  // With three bits and index 2 set, i_ddmCInput is the last flag that fits. The service flag
  // reads clear at first, and putting it must keep the input flag that was already there.
  bits.SetArraySize(3);
  bits.SetAt(2, true);
  CDDMethodClass methodClass;
  methodClass.putClassInfoObject(bits);
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCInput));
  EXPECT_FALSE(methodClass.getClassInfo(i_ddmCService));
  methodClass.putClassInfo(i_ddmCService, true);
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCService));
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCInput));
}

TEST(CDDMethodClassTest, BinaryFormRoundTripsAndCopiesCompareByMask) {
  CDDMethodClass methodClass;
  methodClass.putClassInfo(i_ddmCDiagnostic, true);
  CDDBitArray expectedBits;
  // The diagnostic flag is number 10. The expected bytes reuse the bit array's own serialization,
  // so this test fixes the frame around the array and not the array's inner format.
  expectedBits.SetArraySize(19);
  expectedBits.SetAt(10, true);
  EXPECT_EQ(SerializeToBytes(methodClass), Int32Bytes(0x36) + Int32Bytes(1) + SerializeToBytes(expectedBits));
  EXPECT_EQ(RoundTrip(methodClass), methodClass);

  CDDMethodClass copy(methodClass);
  EXPECT_EQ(copy, methodClass);
  // Clearing the flag in the copy must leave the original set. If both shared one bit array, they
  // would still compare equal here.
  copy.putClassInfo(i_ddmCDiagnostic, false);
  EXPECT_NE(copy, methodClass);
  copy = methodClass;
  EXPECT_EQ(copy, methodClass);
  EXPECT_FALSE(copy < methodClass);
}

TEST(CDDMethodClassTest, SettingTheHeldBitArrayAgainChangesNothing) {
  CDDMethodClass methodClass;
  methodClass.putClassInfo(i_ddmCAlarm, true);
  auto* held = const_cast<CDDBitArray*>(methodClass.getcClassInfoObject());
  // The setter is handed the pointer it already holds. Releasing the old array before noticing
  // this would leave the object with a dangling pointer, and the flag read below would touch freed
  // memory.
  methodClass.setClassInfoObject(held);
  EXPECT_EQ(methodClass.getcClassInfoObject(), held);
  EXPECT_TRUE(methodClass.getClassInfo(i_ddmCAlarm));
}

// ---- CDDMethod ----------------------------------------------------------------------------------

TEST(CDDMethodTest, DefaultMethod) {
  const CDDMethod method;
  ASSERT_NE(method.getcDefinition(), nullptr);
  EXPECT_EQ(method.getcDefinition()->getKind(), i_ddoKMethodDef);
  EXPECT_TRUE(method.getValidity());
  EXPECT_EQ(method.getAccess(), i_ddmaTOffline);
  EXPECT_EQ(method.getUID(), 0);
  EXPECT_EQ(method.getLabel().str(), "");
  ASSERT_NE(method.getcClass(), nullptr);
  EXPECT_EQ(*method.getcClass(), CDDMethodClass());
  // The match is exact, including the two blanks after the element name. An empty label is still
  // written, unlike an empty help text, which is dropped.
  EXPECT_EQ(Xml(method),
            "<METHOD  LABEL = \"\" VALIDITY = \"1\" ACCESS = \"OFFLINE\"><METHOD_CLASS></METHOD_CLASS></METHOD>");
}

// Each row isolates one rule: an unknown access omits the ACCESS attribute, an empty help omits
// HELP, and validity is written as 1 or 0. The last row checks that a less-than sign in the help
// becomes a numeric character reference.
TEST(CDDMethodTest, XmlFormByAccessValidityAndHelp) {
  struct Case {
    enumDDAccessType access;
    bool validity;
    const char* help;
    const char* expected;
  };
  const Case cases[] = {
      {i_ddmaTOnline, true, "", "<METHOD  LABEL = \"Zero\" VALIDITY = \"1\" ACCESS = \"ONLINE\">"},
      {i_ddmaTOffline, false, "", "<METHOD  LABEL = \"Zero\" VALIDITY = \"0\" ACCESS = \"OFFLINE\">"},
      {i_ddmaTUnknown, true, "", "<METHOD  LABEL = \"Zero\" VALIDITY = \"1\">"},
      {i_ddmaTOnline, true, "a<b",
       "<METHOD  LABEL = \"Zero\" VALIDITY = \"1\" ACCESS = \"ONLINE\" HELP = \"a&#60;b\">"},
  };
  for (const Case& c : cases) {
    CDDMethod method(MethodDef(5, "m"));
    method.putLabel("Zero");
    method.putAccess(c.access);
    method.putValidity(c.validity);
    method.putHelp(c.help);
    // Without a class there is no nested element, so the expected text is just the opening tag of
    // the row plus the closing tag.
    method.setClass(nullptr);
    EXPECT_EQ(Xml(method), std::string(c.expected) + "</METHOD>") << c.expected;
  }
}

// Level 1 shows the definition by name alone; level 2 adds its kind and the method's own fields.
// The access appears at neither level, so two methods that differ in it print alike.
TEST(CDDMethodTest, TextFormByLevel) {
  CDDMethod method(MethodDef(5, "m_trim"));
  method.putLabel("Trim");
  method.putHelp("Help");
  method.putValidity(false);
  method.putUID(77);
  method.getClass()->putClassInfo(i_ddmCCorrection, true);
  EXPECT_EQ(method.ToString(0).str(), "");
  EXPECT_EQ(method.ToString(1).str(), "METHOD{Definition:DEFINITION{Name:m_trim}}");
  EXPECT_EQ(method.ToString(2).str(),
            "METHOD{Definition:DEFINITION{Name:m_trim, Kind:4}, Label:Trim, Help:Help, Validity:0, UID:77, "
            "Class:MethodClass{Type:10000000 00000000 000}}");
  // A null class removes the label and its separator too, instead of leaving an empty entry
  // behind.
  method.setClass(nullptr);
  EXPECT_EQ(method.ToString(2).str(),
            "METHOD{Definition:DEFINITION{Name:m_trim, Kind:4}, Label:Trim, Help:Help, Validity:0, UID:77}");
}

TEST(CDDMethodTest, EqualityIgnoresOnlyTheAccess) {
  CDDMethod base(MethodDef(5, "m"));
  base.putLabel("L");
  base.putHelp("H");
  base.putUID(3);
  // Each change is applied to a new copy of base, so one difference at a time decides the result.
  // The label and help rows change case alone, which makes the comparison case-sensitive.
  const std::pair<const char*, std::function<void(CDDMethod&)>> changes[] = {
      {"label", [](CDDMethod& m) { m.putLabel("l"); }},
      {"help", [](CDDMethod& m) { m.putHelp("h"); }},
      {"validity", [](CDDMethod& m) { m.putValidity(false); }},
      {"uid", [](CDDMethod& m) { m.putUID(4); }},
      {"class", [](CDDMethod& m) { m.getClass()->putClassInfo(i_ddmCHart, true); }},
      {"no class", [](CDDMethod& m) { m.setClass(nullptr); }},
      {"definition", [](CDDMethod& m) { m.putDefinition(MethodDef(6, "n")); }},
  };
  for (const auto& [name, change] : changes) {
    CDDMethod other(base);
    change(other);
    // Both directions are tested because a null class on one side could be handled differently
    // depending on which operand has it.
    EXPECT_FALSE(other == base) << name;
    EXPECT_FALSE(base == other) << name;
  }
  // Access is left out of both equality and order. Tests that must prove it survived a copy or a
  // round trip therefore compare getAccess separately.
  CDDMethod online(base);
  online.putAccess(i_ddmaTOnline);
  EXPECT_TRUE(online == base);
  EXPECT_FALSE(online < base);
}

TEST(CDDMethodTest, BinaryFormFieldOrder) {
  CDDMethod method(MethodDef(9, "m"));
  method.putLabel("L");
  method.putHelp("H");
  method.putValidity(false);
  // Four different byte values make a swapped byte order or a field shifted by a few bytes
  // visible, which a small number would hide.
  method.putUID(0x01020304);
  method.putAccess(i_ddmaTOnline);
  method.setClass(nullptr);
  // The order is signature, version, definition, a single byte, label, help, validity byte, UID,
  // access and class. The closing 0x1036 stands for the absent class, whose own signature is 0x36.
  const std::string expected = Int32Bytes(0x35) + Int32Bytes(1) + SerializeToBytes(MethodDef(9, "m")) + Bytes({0}) +
                               Str("L") + Str("H") + Bytes({0}) + Int32Bytes(0x01020304) + Int32Bytes(0) +
                               Int32Bytes(0x1036);
  EXPECT_EQ(SerializeToBytes(method), expected);
  const CDDMethod back = RoundTrip(method);
  EXPECT_EQ(back.getcClass(), nullptr);
  EXPECT_EQ(back.getAccess(), i_ddmaTOnline);
  EXPECT_FALSE(back.getValidity());
  EXPECT_EQ(back, method);
}

TEST(CDDMethodTest, RoundTripKeepsEveryField) {
  CDDMethod method(MethodDef(9, "m"));
  // The label holds several parts divided by bars and must come back as one unchanged string. The
  // negative UID checks that the sign survives as well.
  method.putLabel("Zero trim|de|Nullpunkt");
  method.putUID(-5);
  method.putAccess(i_ddmaTOnline);
  method.putAttributesAvailable(true);
  method.getClass()->putClassInfo(i_ddmCContained, true);
  const CDDMethod back = RoundTrip(method);
  EXPECT_EQ(back, method);
  EXPECT_EQ(back.getAccess(), i_ddmaTOnline);
  EXPECT_TRUE(back.getAttributesAvailable());
  EXPECT_TRUE(back.getcClass()->getClassInfo(i_ddmCContained));
}

TEST(CDDMethodTest, ReadErrors) {
  CDDMethod method(MethodDef(9, "m"));
  std::string bytes = SerializeToBytes(method);
  // The class is the last sub-object: its signature starts 8 (class frame) + 8 (bit array frame)
  // + 4 (bit count) + 3 (bit bytes) before the end.
  const size_t classAt = bytes.size() - 23;
  // Guards the offset worked out above: if the trailing layout changes, the test stops here
  // instead of corrupting some other field and passing or failing for the wrong reason.
  ASSERT_EQ(bytes.substr(classAt, 4), Int32Bytes(0x36));
  std::string wrongClass = bytes;
  wrongClass.replace(classAt, 4, Int32Bytes(0x37));
  CDDMethod target;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrongClass, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object");

  std::string newer = bytes;
  // Offset 4 is the version of the outermost frame, directly after the signature. Raising it from
  // 1 to 2 must be refused as a version error, distinct from a signature error.
  newer.replace(4, 4, Int32Bytes(2));
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(newer, target); }).getErrorNumber(), DD_E_SERIALIZE_VERSION);

  // Dropping a single byte truncates the final bit array. A stream that ends early is reported
  // with the signature error number, so callers cannot tell it from a wrong signature by number.
  const std::string cut = bytes.substr(0, bytes.size() - 1);
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(cut, target); }).getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
}

// Assignment leaves the target's change level at 2 although the source has 7, while GetObjectCopy
// carries the 7 over. The two ways of copying are not interchangeable.
TEST(CDDMethodTest, AssignmentCopiesFieldsButNotChangeLevels) {
  CDDMethod source(MethodDef(9, "m"));
  source.putLabel("L");
  source.putAccess(i_ddmaTOnline);
  source.putChangeLevel(7);
  CDDMethod target;
  target.putChangeLevel(2);
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(target.getAccess(), i_ddmaTOnline);
  EXPECT_EQ(target.getChangeLevel(), 2);

  CDDMethod noClass(source);
  noClass.setClass(nullptr);
  // Assignment must follow the source in both directions: drop the class when the source has none,
  // then create one again when the next source does.
  target = noClass;
  EXPECT_EQ(target.getcClass(), nullptr);
  target = source;
  ASSERT_NE(target.getcClass(), nullptr);

  // The caller owns the object that GetObjectCopy returns, hence the unique_ptr.
  std::unique_ptr<CDDObject> copy(source.GetObjectCopy());
  ASSERT_NE(copy->CastToMethod(), nullptr);
  EXPECT_EQ(*copy->CastToMethod(), source);
  EXPECT_EQ(copy->getChangeLevel(), 7);
}

TEST(CDDMethodTest, SetAccessorsTakeOwnershipAndIgnoreTheHeldPointer) {
  CDDMethod method;
  CDDMethodClass* held = method.getClass();
  held->putClassInfo(i_ddmCTune, true);
  method.setClass(held);
  EXPECT_EQ(method.getClass(), held);
  // The raw object is handed over and never deleted here, because setClass makes the method its
  // owner.
  auto* replacement = new CDDMethodClass();
  method.setClass(replacement);
  EXPECT_EQ(method.getClass(), replacement);
  CDDMethodClass other;
  other.putClassInfo(i_ddmCLocal, true);
  method.putClass(other);
  // putClass copies the contents into the class object already held, so pointers obtained earlier
  // from getClass remain valid. setClass, by contrast, swaps the object itself.
  EXPECT_EQ(method.getClass(), replacement);
  EXPECT_EQ(*method.getcClass(), other);
}

TEST(CDDMethodTest, CompareToAndCastsByKind) {
  const MethodProbe method(MethodDef(9, "m"));
  const MethodProbe same(MethodDef(9, "m"));
  EXPECT_TRUE(method.CompareTo(same));
  // This item has the same ID and name as the method, so the false result must come from its being
  // a different sort of object.
  const DefsTestItem other(9, "m", 0);
  EXPECT_FALSE(method.CompareTo(other));
  // The object really is a CDDMethod, but its definition says menu. The cast follows the
  // definition and gives null, so code using CastToMethod must be ready for that.
  CDDMethod wrongKind(CDDDefinition(9, "m", i_ddoKMenuDef));
  EXPECT_EQ(wrongKind.CastToMethod(), nullptr);
  EXPECT_EQ(wrongKind.CastToDomain(), nullptr);
}

TEST(CDDMethodTest, ObjectPointerRecreatesAMethod) {
  CDDMethod method(MethodDef(9, "m"));
  method.putLabel("L");
  CDDObjectPtr pointer(method.GetObjectCopy());
  // Starts empty, so the read must work out from the stream which type to create. The cast below
  // confirms that a method came back, and not just some object with the same fields.
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(pointer), back);
  ASSERT_NE(back.getPtr(), nullptr);
  ASSERT_NE(back.getPtr()->CastToMethod(), nullptr);
  EXPECT_EQ(*back.getPtr()->CastToMethod(), method);
}

// ---- CDDArgument --------------------------------------------------------------------------------

TEST(CDDArgumentTest, NewArgumentIsUnknownAndWritesOnlyItsType) {
  const CDDArgument argument;
  EXPECT_EQ(argument.getType(), i_ddaTUnknown);
  EXPECT_EQ(argument.getcVariableDef(), nullptr);
  EXPECT_EQ(argument.getcValue()->getVariantType(), i_vtNull);
  EXPECT_EQ(argument.ToString(0).str(), "ARGUMENT{unknown}");
  EXPECT_EQ(argument.ToString(3).str(), "ARGUMENT{unknown}");
  EXPECT_EQ(Xml(argument), "<ARGUMENT><VALUE></VALUE></ARGUMENT>");
  // The type is stored as -1 and nothing follows it: neither the value nor the missing variable
  // leaves any bytes for an unknown argument.
  EXPECT_EQ(SerializeToBytes(argument), Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(-1));
  EXPECT_EQ(RoundTrip(argument), argument);
}

// The two setters are not symmetric. Putting a value discards the variable, but putting a variable
// leaves the old value in place, here 100, so check getType before using the value.
TEST(CDDArgumentTest, PutValueDropsTheVariableAndPutVariableKeepsTheValue) {
  CDDArgument argument = VariableArgument(1, "Var1");
  argument.putValue(CDDCommonVariant(100));
  EXPECT_EQ(argument.getType(), i_ddaTValue);
  EXPECT_EQ(argument.getcVariableDef(), nullptr);

  argument.putVariableDef(VarDef(3, "Var3"));
  EXPECT_EQ(argument.getType(), i_ddaTVariable);
  EXPECT_EQ(argument.getcValue()->getInt(), 100);
  ASSERT_NE(argument.getcVariableDef(), nullptr);
  EXPECT_EQ(argument.getcVariableDef()->getName().str(), "Var3");

  // Setting the held pointer again must not free it, whereas a different pointer replaces the old
  // definition and passes into the argument's ownership.
  CDDDefinition* held = argument.getVariableDef();
  argument.setVariableDef(held);
  EXPECT_EQ(argument.getVariableDef(), held);
  argument.setVariableDef(new CDDDefinition(VarDef(4, "Var4")));
  EXPECT_EQ(argument.getcVariableDef()->getID(), 4);
}

TEST(CDDArgumentTest, TextAndXmlForms) {
  EXPECT_EQ(ValueArgument(CDDCommonVariant(100)).ToString(1).str(), "ARGUMENT{Value:100}");
  // Level 0 suppresses the value's text but not a variable's name, as the next check shows.
  EXPECT_EQ(ValueArgument(CDDCommonVariant(100)).ToString(0).str(), "ARGUMENT{Value:}");
  EXPECT_EQ(VariableArgument(1, "Var1").ToString(0).str(), "ARGUMENT{Variable:Var1}");
  CDDArgument noVariable;
  // Setting a null variable still switches the type to variable. A variable argument without a
  // definition is therefore reachable, and the writers, comparison and copying must cope with it.
  noVariable.setVariableDef(nullptr);
  EXPECT_EQ(noVariable.getType(), i_ddaTVariable);
  EXPECT_EQ(noVariable.ToString(1).str(), "ARGUMENT{Variable:}");
  EXPECT_EQ(Xml(noVariable), "<ARGUMENT><VALUE><STRING></STRING></VALUE></ARGUMENT>");

  EXPECT_EQ(Xml(ValueArgument(CDDCommonVariant(100))),
            "<ARGUMENT><VALUE><VALUE><NUMBER>100</NUMBER></VALUE></VALUE></ARGUMENT>");
  EXPECT_EQ(Xml(VariableArgument(1, "a<b&c")), "<ARGUMENT><VALUE><STRING>a&#60;b&#38;c</STRING></VALUE></ARGUMENT>");
}

TEST(CDDArgumentTest, BinaryRoundTrips) {
  CDDArgument absentVariable;
  absentVariable.setVariableDef(nullptr);
  const CDDArgument cases[] = {
      ValueArgument(CDDCommonVariant(-7)),
      ValueArgument(CDDCommonVariant("text")),
      ValueArgument(CDDCommonVariant(2.5)),
      VariableArgument(12, "Var12"),
      absentVariable,
      CDDArgument(),
  };
  for (const CDDArgument& argument : cases) {
    const CDDArgument back = RoundTrip(argument);
    // The type is compared separately so that a mix-up of the tags is reported as such, not merely
    // as unequal arguments.
    EXPECT_EQ(back.getType(), argument.getType());
    EXPECT_EQ(back, argument) << argument.ToString(1).str();
  }
  // The integer after the version selects what follows: 0 for a value, 1 for a variable
  // definition. An absent variable keeps tag 1 and writes the marker 0x1007 in place of the
  // definition.
  EXPECT_EQ(SerializeToBytes(absentVariable), Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x1007));
  EXPECT_EQ(SerializeToBytes(VariableArgument(12, "Var12")),
            Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(1) + SerializeToBytes(VarDef(12, "Var12")));
  EXPECT_EQ(SerializeToBytes(ValueArgument(CDDCommonVariant(-7))),
            Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(0) + SerializeToBytes(CDDCommonVariant(-7)));
}

TEST(CDDArgumentTest, ReadingReplacesTheVariableAndChecksSignatures) {
  // The target starts as a variable argument so that reading a value into it has something to
  // remove. A reader that only filled in fields would leave the old definition behind.
  CDDArgument target = VariableArgument(1, "Var1");
  DeserializeFromBytes(SerializeToBytes(ValueArgument(CDDCommonVariant(5))), target);
  EXPECT_EQ(target.getType(), i_ddaTValue);
  EXPECT_EQ(target.getcVariableDef(), nullptr);

  const std::string wrongValue = Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0x32) + Int32Bytes(1);
  const ECommonException valueError = CatchModelError([&] { DeserializeFromBytes(wrongValue, target); });
  EXPECT_EQ(valueError.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(valueError.getErrorDescription().str(), "CDDCommonVariant");

  // The tag announces a variable, but 0x17 is accepted neither as a definition's signature nor as
  // the absent marker, so the read fails in the shared sub-object code named by the description.
  const std::string wrongVariable = Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x17);
  const ECommonException variableError = CatchModelError([&] { DeserializeFromBytes(wrongVariable, target); });
  EXPECT_EQ(variableError.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(variableError.getErrorDescription().str(), "Deserialize_Object");

  // The stream ends right after the type tag. Running out of data where the value should begin
  // gives the signature error again.
  const std::string cut = Int32Bytes(3) + Int32Bytes(1) + Int32Bytes(0);
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(cut, target); }).getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
}

TEST(CDDArgumentTest, EqualityAndOrder) {
  // less: 1 true, 0 false, -1 the tagged value refuses the comparison (a Null right operand).
  struct Case {
    CDDArgument a;
    CDDArgument b;
    bool equal;
    int less;
  };
  CDDArgument noVariable;
  noVariable.setVariableDef(nullptr);
  const Case cases[] = {
      {ValueArgument(CDDCommonVariant(1)), ValueArgument(CDDCommonVariant(1)), true, 0},
      {ValueArgument(CDDCommonVariant(1)), ValueArgument(CDDCommonVariant(2)), false, 1},
      {ValueArgument(CDDCommonVariant(1)), VariableArgument(1, "v"), false, -1},
      {VariableArgument(1, "v"), ValueArgument(CDDCommonVariant(1)), false, 0},
      {VariableArgument(1, "v"), VariableArgument(1, "v"), true, 0},
      {VariableArgument(1, "v"), VariableArgument(2, "w"), false, 1},
      {VariableArgument(2, "w"), VariableArgument(1, "v"), false, 0},
      {noVariable, VariableArgument(1, "v"), false, 1},
      {noVariable, noVariable, true, 0},
      {CDDArgument(), CDDArgument(), true, 0},
  };
  for (const Case& c : cases) {
    const std::string what = c.a.ToString(1).str() + " vs " + c.b.ToString(1).str();
    EXPECT_EQ(c.a == c.b, c.equal) << what;
    if (c.less < 0) {
      EXPECT_THROW((void)(c.a < c.b), EVariantException) << what;
    } else {
      EXPECT_EQ(c.a < c.b, c.less == 1) << what;
    }
  }
}

TEST(CDDArgumentTest, CopiesTakeWhatTheTypeNeeds) {
  const CDDArgument variable = VariableArgument(3, "Var3");
  CDDArgument copy(variable);
  EXPECT_EQ(copy, variable);
  EXPECT_EQ(copy.getcValue()->getVariantType(), i_vtNull);

  CDDArgument target = ValueArgument(CDDCommonVariant(8));
  // Assigning a variable takes over the type and the definition but leaves the target's value at
  // 8. Equality still holds, so the value plays no part in comparing two variable arguments.
  target = variable;
  EXPECT_EQ(target.getType(), i_ddaTVariable);
  EXPECT_EQ(target, variable);
  EXPECT_EQ(target.getcValue()->getInt(), 8);  // what the type does not take stays

  target = ValueArgument(CDDCommonVariant(9));
  EXPECT_EQ(target.getcVariableDef(), nullptr);
  EXPECT_EQ(target.getcValue()->getInt(), 9);
  // Self-assignment must not release or reset the data it is about to copy.
  target = target;
  EXPECT_EQ(target.getcValue()->getInt(), 9);
}

TEST(CDDArgumentTest, ByPointerValueKeepsTheTaggedValueBehaviour) {
  int32_t storage = 42;
  // The cast selects the by-pointer form of the value. The argument and its copies then hold the
  // address of storage itself, so the variable must outlive them all.
  CDDArgument argument = ValueArgument(CDDCommonVariant(static_cast<const int*>(&storage)));
  EXPECT_TRUE(argument.getcValue()->IsPointer());
  EXPECT_EQ(argument.getcValue()->getcPointer(), &storage);
  const CDDArgument copy(argument);
  EXPECT_EQ(copy.getcValue()->getcPointer(), &storage);
  EXPECT_EQ(copy, argument);
  EXPECT_EQ(argument.ToString(1).str(), "ARGUMENT{Value:pointer}");
  // The address never travels: read back, the value has none.
  const CDDArgument back = RoundTrip(argument);
  // The value still counts as a pointer after reading, but with a null address, so IsPointer alone
  // does not mean there is something to dereference.
  EXPECT_TRUE(back.getcValue()->IsPointer());
  EXPECT_EQ(back.getcValue()->getcPointer(), nullptr);
}

// ---- CDDParameter -------------------------------------------------------------------------------

CDDParameter FullParameter() {
  CDDParameter parameter;
  parameter.putName("PV_SCALE");
  parameter.putDescription("Scale");
  parameter.putHelp("Range");
  // The item's name differs from the parameter's in case, which lets the XML check prove that NAME
  // comes from the parameter and idref from the item.
  parameter.putItem(CDDDefinition(301, "pv_scale", i_ddoKRecordDef));
  return parameter;
}

TEST(CDDParameterTest, DefaultAndFullForms) {
  const CDDParameter parameter;
  EXPECT_EQ(parameter.getName().str(), "unknown");
  EXPECT_EQ(parameter.getcItem(), nullptr);
  EXPECT_EQ(Xml(parameter), "<PARAMETER NAME = \"unknown\"/>");
  EXPECT_EQ(parameter.ToString(1).str(), "PARAMETER{Name:unknown}");
  // The text form shows empty description and help at level 2, whereas the XML leaves them out. An
  // absent item is omitted from both.
  EXPECT_EQ(parameter.ToString(2).str(), "PARAMETER{Name:unknown, Description:, Help:}");
  EXPECT_EQ(parameter.ToString(0).str(), "");

  const CDDParameter full = FullParameter();
  EXPECT_EQ(Xml(full),
            "<PARAMETER NAME = \"PV_SCALE\" idref = \"pv_scale\" HELP = \"Range\" DESCRIPTION = \"Scale\"/>");
  // The item prints by name without its kind, so it is rendered one level below the parameter. A
  // method at level 2 shows its definition's kind as well.
  EXPECT_EQ(full.ToString(2).str(),
            "PARAMETER{Name:PV_SCALE, Description:Scale, Help:Range, Item:DEFINITION{Name:pv_scale}}");
}

TEST(CDDParameterTest, BinaryFormAndRoundTrip) {
  const CDDParameter parameter;
  EXPECT_EQ(SerializeToBytes(parameter),
            Int32Bytes(0x37) + Int32Bytes(1) + Str("unknown") + Str("") + Str("") + Int32Bytes(0x1007));
  EXPECT_EQ(RoundTrip(parameter), parameter);
  const CDDParameter full = FullParameter();
  EXPECT_EQ(RoundTrip(full), full);

  CDDParameter target = FullParameter();
  // Reading a parameter without an item into a filled one has to delete the old item, otherwise
  // the stale reference would survive the load.
  DeserializeFromBytes(SerializeToBytes(parameter), target);
  EXPECT_EQ(target.getcItem(), nullptr);
  EXPECT_EQ(target, parameter);
}

TEST(CDDParameterTest, EqualityAssignmentAndItemOwnership) {
  const CDDParameter full = FullParameter();
  const std::pair<const char*, std::function<void(CDDParameter&)>> changes[] = {
      {"name", [](CDDParameter& p) { p.putName("pv_scale"); }},
      {"description", [](CDDParameter& p) { p.putDescription("x"); }},
      {"help", [](CDDParameter& p) { p.putHelp("x"); }},
      {"item", [](CDDParameter& p) { p.putItem(CDDDefinition(302, "other", i_ddoKRecordDef)); }},
      {"no item", [](CDDParameter& p) { p.setItem(nullptr); }},
  };
  for (const auto& [name, change] : changes) {
    CDDParameter other(full);
    EXPECT_EQ(other, full) << name;
    change(other);
    EXPECT_NE(other, full) << name;
  }
  CDDParameter target = FullParameter();
  target = CDDParameter();
  EXPECT_EQ(target.getcItem(), nullptr);
  EXPECT_EQ(target, CDDParameter());

  CDDDefinition* held = target.getItem();
  target.putItem(CDDDefinition(1, "a", i_ddoKVariableDef));
  // The pointer must be fetched again, because the target had no item before and putItem has just
  // created one.
  held = target.getItem();
  target.setItem(held);
  EXPECT_EQ(target.getItem(), held);
  EXPECT_EQ(CDDParameter_makeKey::make_key(full).str(), "PV_SCALE");
}

// ---- lists --------------------------------------------------------------------------------------

TEST(CDDArgumentListTest, XmlBinaryAndOrder) {
  CDDArgumentList list;
  EXPECT_EQ(Xml(list), "<ARGUMENTS></ARGUMENTS>");
  list.Add(VariableArgument(1, "Var1"));
  list.Add(ValueArgument(CDDCommonVariant(100)));
  EXPECT_EQ(Xml(list), "<ARGUMENTS>" + Xml(*list.getcItem(0)) + Xml(*list.getcItem(1)) + "</ARGUMENTS>");
  // A list is its signature, version and element count followed by the elements back to back, each
  // with its own full frame and no separators.
  EXPECT_EQ(SerializeToBytes(list), Int32Bytes(0x109) + Int32Bytes(1) + Int32Bytes(2) +
                                        SerializeToBytes(*list.getcItem(0)) + SerializeToBytes(*list.getcItem(1)));
  EXPECT_EQ(RoundTrip(list), list);
  EXPECT_EQ(list.getClassType(), i_enumDDArgumentListSign);
  // The search compares by content, since the argument passed is a new object, and returns a
  // zero-based index.
  EXPECT_EQ(list.FindFirst(ValueArgument(CDDCommonVariant(100))), 1);
  // One past the end gives null instead of an exception, so callers must test the result.
  EXPECT_EQ(list.getItem(2), nullptr);
  CDDArgumentList shorter;
  shorter.Add(VariableArgument(1, "Var1"));
  // A list that is a prefix of another sorts before it.
  EXPECT_TRUE(shorter < list);
  EXPECT_FALSE(list < shorter);
}

TEST(CDDParameterListTest, ReadChecksElementSignaturesAndCounts) {
  CDDParameterList list;
  list.Add(FullParameter());
  list.Add(CDDParameter());
  EXPECT_EQ(Xml(list), "<PARAMETER_LIST>" + Xml(FullParameter()) + Xml(CDDParameter()) + "</PARAMETER_LIST>");
  EXPECT_EQ(RoundTrip(list), list);

  std::string bytes = SerializeToBytes(list);
  // The list header takes 12 bytes: signature, version and count at 4 bytes each. Adding the size
  // of the first element gives the start of the second.
  const size_t second = 12 + SerializeToBytes(FullParameter()).size();
  ASSERT_EQ(bytes.substr(second, 4), Int32Bytes(0x37));
  bytes.replace(second, 4, Int32Bytes(3));
  CDDParameterList target;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, target); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "CDDCommonList::Read(istream& stream)");
  // The first parameter was read before the bad signature turned up and stays in the list. A
  // failed read is not rolled back, so the target holds partial contents.
  EXPECT_EQ(target.getCount(), 1);

  // The count claims 2147483647 elements but none follow. The read must fail at the first missing
  // element, and reserving room for the whole count beforehand could exhaust memory instead.
  const std::string huge = Int32Bytes(0x102) + Int32Bytes(1) + Int32Bytes(0x7FFFFFFF);
  EXPECT_EQ(CatchModelError([&] { DeserializeFromBytes(huge, target); }).getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
}

// ---- common ------------------------------------------------------------------------------------

TEST(CDDMethodFamilyTest, FromStringIsNotImplemented) {
  CDDMethod method;
  CDDMethodClass methodClass;
  CDDArgument argument;
  CDDParameter parameter;
  CDDArgumentList arguments;
  CDDParameterList parameters;
  // Both list types report the common list base as the source, and the argument gives a full
  // signature where the others use a short dotted name. The strings are compared exactly.
  const std::pair<CDDPersistent*, const char*> cases[] = {
      {&method, "CDDMethod.FromString"},
      {&methodClass, "CDDMethodClass.FromString"},
      {&argument, "void CDDArgument::FromString(const String& Text)"},
      {&parameter, "CDDParameter.FromString"},
      {&arguments, "CDDCommonList.FromString"},
      {&parameters, "CDDCommonList.FromString"},
  };
  for (const auto& [object, source] : cases) {
    // The init-capture copies the pointer into a named variable, because C++17 does not allow a
    // lambda to capture a structured binding directly.
    const ECommonException e = CatchModelError([persistent = object] { persistent->FromString("x"); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(e.getErrorSource().str(), source);
    EXPECT_EQ(e.getErrorDescription().str(), "Method not yet implemented!");
  }
}

TEST(CDDMethodFamilyTest, SelfChecksPass) {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "method_test";
  // The folder has to exist before the method's self-check is given its path to write to. An
  // already existing one is not an error.
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  EXPECT_TRUE(CDDMethodClass::TestObject(out));
  EXPECT_TRUE(CDDArgument::TestObject(out));
  EXPECT_TRUE(CDDParameter::TestObject(out));
  EXPECT_TRUE(CDDMethod::TestObject(out, CStrPP(folder.string().c_str())));
  // The return values alone are not relied on: the collected output is searched too, so a
  // self-check that prints an error yet returns true still fails.
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "method_test_xml.xml"));
}

}  // namespace
