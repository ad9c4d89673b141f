/*
 * Models one element of a bit-enumerated variable: a value with its texts, an optional method, a
 * variable class and a status class, the last made up of a flag mask and a keyed set of output
 * statuses. Each level owns its parts through unique_ptr and hands copying, comparing, text, XML
 * and binary output down to them. A part may be absent, so code that uses one tests the pointer
 * first. Write and Read of a class must go through the same fields in the same order, since Read
 * takes the values purely by position.
 */
#include "ddmodel/variables/CDDBitEnumerator.h"

#include <istream>
#include <memory>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/VariableRules.h"

namespace {

// XML names of the status types (0..15) and of the two rows only the output lookup uses.
constexpr int32_t kStatusXmlRows = 18;
// The position is the meaning: ToXML uses the row number both to build the lookup key for an
// output and as the index of a flag in the other mask. Moving a row would therefore put a
// different name on existing data.
const char* const kStatusXmlNames[kStatusXmlRows] = {
    "HARDWARE",
    "SOFTWARE",
    "PROCESS",
    "MODE",
    "DATA",
    "MISC",
    "EVENT",
    "STATE",
    "SELF_CORRECTING",
    "CORRECTABLE",
    "UNCORRECTABLE",
    "SUMMARY",
    "DETAIL",
    "MORE",
    "COMM_ERROR",
    "IGNORE_IN_HANDHELD",
    "IGNORE_TEMPORARY_MASTER",
    "BAD",
};

// Equality of optional sub-objects: absent equals only absent.
template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& source) {
  // An absent part stays absent in the copy; a present one is copied into a new object, so the two
  // owners share nothing and can be changed or destroyed independently.
  return source ? std::make_unique<T>(*source) : nullptr;
}

}  // namespace

// ---- CDDOutputStatusClass ----------------------------------------------------------------------

CDDOutputStatusClass::CDDOutputStatusClass() : m_Mode(std::make_unique<CDDBitArray>()) { m_Mode->SetArraySize(2); }

CDDOutputStatusClass::CDDOutputStatusClass(const CDDOutputStatusClass& other)
    : CDDPersistent(other), m_Range(other.m_Range), m_Kind(other.m_Kind), m_Mode(CopyOf(other.m_Mode)) {}

CDDOutputStatusClass::~CDDOutputStatusClass() = default;

CDDOutputStatusClass& CDDOutputStatusClass::operator=(const CDDOutputStatusClass& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Mode, other.m_Mode);
    m_Kind = other.m_Kind;
    m_Range = other.m_Range;
  }
  return *this;
}

// Both end values are allowed. The check comes before the assignment, so a rejected kind leaves
// the old one in place; Read applies the same limits to a number from a stream.
void CDDOutputStatusClass::putKind(enumDDOutputStatusClass kind) {
  if (kind < ddosCDV || kind > ddosCALL) ThrowIndexOutOfRange("COutputStatusClass.Kind");
  m_Kind = kind;
}

// The range check applies to the argument, not to the mask: with no mask, or one too short to hold
// the flag, a valid mode reads as clear.
bool CDDOutputStatusClass::getMode(enumDDOutputStatusClassMode mode) const {
  if (mode < ddosGood || mode > ddosBad) ThrowIndexOutOfRange("CDDOutputStatusClass.Mode");
  return m_Mode && m_Mode->TestAt(mode);
}

void CDDOutputStatusClass::putMode(enumDDOutputStatusClassMode mode, bool b) {
  if (mode < ddosGood || mode > ddosBad) ThrowIndexOutOfRange("CDDOutputStatusClass.Mode");
  // A new CDDBitArray starts with 8 bits, so it is cut to the 2 the constructor uses. Otherwise a
  // mask made here would compare unequal to a constructed one with the same flags, because the bit
  // count is part of the comparison, and would print eight digits.
  if (!m_Mode) {
    m_Mode = std::make_unique<CDDBitArray>();
    m_Mode->SetArraySize(2);
  }
  // The mask may have been replaced through putModeObject or Read and be shorter than needed;
  // SetAt throws on a bit beyond the count. Bits already held are kept.
  m_Mode->GrowTo(mode + 1);
  m_Mode->SetAt(mode, b);
}

// Works from the caller's object by reference, which stays the caller's. setModeObject below
// instead passes a raw pointer on to TakeOwned along with the owning unique_ptr, so hand it an
// object made with new and do not delete it afterwards.
void CDDOutputStatusClass::putModeObject(const CDDBitArray& mode) { AssignOwnedCopy(m_Mode, &mode); }

void CDDOutputStatusClass::setModeObject(CDDBitArray* mode) { TakeOwned(m_Mode, mode); }

bool CDDOutputStatusClass::operator==(const CDDOutputStatusClass& other) const {
  return SameOptional(m_Mode.get(), other.m_Mode.get()) && m_Kind == other.m_Kind && m_Range == other.m_Range;
}

bool CDDOutputStatusClass::operator<(const CDDOutputStatusClass& /*other*/) const { return true; }

// Detail grows with the level: nothing at 0 or below, the mask at 1, and kind and range as well
// from 2.
CStrPP CDDOutputStatusClass::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("OutputStatusClass{");
  if (m_Mode) text << "Mode:" << m_Mode->GetStringMask();
  if (level > 1) text << ", Kind:" << static_cast<int32_t>(m_Kind) << ", Range:" << m_Range;
  text << "}";
  return text;
}

void CDDOutputStatusClass::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDOutputStatusClass.FromString");
}

void CDDOutputStatusClass::ToXML(std::ostream& stream) const {
  stream << "<OUPUT_CODE";
  ConvertAttribute(stream, "INITNUMBER", m_Range);
  // The ddosBad flag alone decides: BAD if it is set, even together with ddosGood, and GOOD in the
  // remaining cases, including an absent mask or one with both flags clear.
  ConvertAttribute(stream, "STATUS_MODE", CStrPP(m_Mode && m_Mode->TestAt(ddosBad) ? "BAD" : "GOOD"));
  ConvertAttribute(stream, "RELIABILITY", CStrPP(m_Reliability == ddosrManual ? "MANUAL" : "AUTO"));
  stream << "/>";
}

void CDDOutputStatusClass::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Kind);
  WriteInt32(stream, m_Range);
  WriteOptionalObject(stream, m_Mode);
}

void CDDOutputStatusClass::Read(std::istream& stream) {
  const int32_t kind = ReadInt32(stream);
  // Checked while it is still a plain number, before the cast to the enumeration, so a kind
  // outside the limits leaves the object unchanged. A failure further down comes after m_Kind has
  // been replaced.
  if (kind < ddosCDV || kind > ddosCALL) ThrowSerializeError("CDDOutputStatusClass: kind out of range");
  m_Kind = static_cast<enumDDOutputStatusClass>(kind);
  m_Range = ReadInt32(stream);
  ReadOptionalObject(stream, m_Mode);
}

// The key is built from kind and range, so two items that differ just in their mode get the same
// key. The numbers follow the letter directly: kind 2 with range 2000 gives I22000.
CStrPP CDDOutputStatusClass_makeKey::make_key(const CDDOutputStatusClass& item) {
  CStrPP key("I");
  key << static_cast<int32_t>(item.getKind()) << item.getRange();
  return key;
}

bool CDDOutputStatusClass::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDOutputStatusClass ...");
  std::unique_ptr<CDDOutputStatusClass> out1;
  std::unique_ptr<CDDOutputStatusClass> out2;
  std::unique_ptr<CDDOutputStatusClass> out3;
  SelfCheckStep(out, "[Out1 = new CDDOutputStatusClass()]", [&] { out1 = std::make_unique<CDDOutputStatusClass>(); });
  SelfCheckStep(out, "[Out1->putKind(ddosCAO)]", [&] { out1->putKind(ddosCAO); });
  SelfCheckStep(out, "[Out1->putRange(2000)]", [&] { out1->putRange(2000); });
  SelfCheckStep(out, "[Out1->putMode(ddosBad, true)]", [&] { out1->putMode(ddosBad, true); });
  SelfCheckStep(out, "[Out1->putReliability(ddosrManual)]", [&] { out1->putReliability(ddosrManual); });
  SelfCheckStep(out, "[Out2 = new CDDOutputStatusClass(Out1)]",
                [&] { out2 = std::make_unique<CDDOutputStatusClass>(*out1); });
  SelfCheckRequireEqual(*out2 == *out1);
  SelfCheckStep(out, "[Out3 = new CDDOutputStatusClass()]", [&] { out3 = std::make_unique<CDDOutputStatusClass>(); });
  SelfCheckStep(out, "[*Out3 = *Out1]", [&] { *out3 = *out1; });
  SelfCheckRequireEqual(*out3 == *out1);
  out << out1->ToString(2) << "\n";

  // Starts from a default object, whose kind, range and mask differ from what was put into Out1,
  // so the round trip has something to restore.
  CDDOutputStatusClass fresh;
  SelfCheckSerialization(out, *out1, fresh);

  SelfCheckStep(out, "[delete Out3]", [&] { out3.reset(); });
  SelfCheckStep(out, "[delete Out2]", [&] { out2.reset(); });
  SelfCheckStep(out, "[delete Out1]", [&] { out1.reset(); });
  return true;
}

// ---- CDDStatusClass ----------------------------------------------------------------------------

CDDStatusClass::CDDStatusClass()
    : m_Output(std::make_unique<CDDOutputStatusClassSet>()), m_Other(std::make_unique<CDDBitArray>()) {
  // Full width from the start, instead of the 8 bits of a new CDDBitArray. putOther uses the same
  // width when it has to make the mask, which keeps masks from both places comparable.
  m_Other->SetArraySize(kOtherCount);
}

CDDStatusClass::CDDStatusClass(const CDDStatusClass& other)
    : CDDPersistent(other), m_Output(CopyOf(other.m_Output)), m_Other(CopyOf(other.m_Other)) {}

CDDStatusClass::~CDDStatusClass() = default;

CDDStatusClass& CDDStatusClass::operator=(const CDDStatusClass& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Other, other.m_Other);
    AssignOwnedCopy(m_Output, other.m_Output);
  }
  return *this;
}

void CDDStatusClass::putOutput(const CDDOutputStatusClassSet& output) { AssignOwnedCopy(m_Output, &output); }

void CDDStatusClass::setOutput(CDDOutputStatusClassSet* output) { TakeOwned(m_Output, output); }

void CDDStatusClass::putOtherObject(const CDDBitArray& other) { AssignOwnedCopy(m_Other, &other); }

void CDDStatusClass::setOtherObject(CDDBitArray* other) { TakeOwned(m_Other, other); }

// As with the output mode, a valid type reads as clear when the mask is absent or too short; an
// exception is thrown just for a type outside 0 .. kOtherCount - 1.
bool CDDStatusClass::getOther(enumDDStatusOtherType t) const {
  if (t < 0 || t >= kOtherCount) ThrowIndexOutOfRange("CDDStatusClass.Other");
  return m_Other && m_Other->TestAt(t);
}

void CDDStatusClass::putOther(enumDDStatusOtherType t, bool b) {
  if (t < 0 || t >= kOtherCount) ThrowIndexOutOfRange("CDDStatusClass.Other");
  if (!m_Other) {
    m_Other = std::make_unique<CDDBitArray>();
    m_Other->SetArraySize(kOtherCount);
  }
  // Widens a mask that was put or read with fewer bits, so that SetAt finds the bit within the
  // count. Clearing a flag widens it as well.
  m_Other->GrowTo(t + 1);
  m_Other->SetAt(t, b);
}

bool CDDStatusClass::operator==(const CDDStatusClass& other) const {
  return SameOptional(m_Other.get(), other.m_Other.get()) && SameOptional(m_Output.get(), other.m_Output.get());
}

bool CDDStatusClass::operator<(const CDDStatusClass& /*other*/) const { return false; }

// Accepts the two output rows as well, so the valid range is 0 to 17 and thus wider than the types
// existing as flags.
const char* CDDStatusClass::StatusXmlName(int32_t i) {
  return (i < 0 || i >= kStatusXmlRows) ? nullptr : kStatusXmlNames[i];
}

// Level 1 gives the bare "STATUSCLASS{}"; the mask and outputs need level 2 or more. The outputs
// are asked for one level less, so a caller passing 2 gets them at level 1.
CStrPP CDDStatusClass::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("STATUSCLASS{");
  if (level > 1) {
    if (m_Other) text << "Other:" << m_Other->GetStringMask();
    if (m_Output) text << ", Output:" << m_Output->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDStatusClass::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDStatusClass.FromString"); }

// Writes outputs first, then flags, each in row order. A status type with both an output and a set
// flag gets two BIT_STATUS elements of the same name: one wrapping the output, one empty.
void CDDStatusClass::ToXML(std::ostream& stream) const {
  stream << "<BIT_STATUSES>";
  if (m_Output) {
    for (int32_t i = 0; i < kStatusXmlRows; ++i) {
      // Looks up each known row instead of walking the set, so the order of the elements does not
      // depend on the order of insertion, and an output stored under a key that matches no row is
      // not written.
      const CDDOutputStatusClass* output = m_Output->getcItem(CStrPP(i));
      if (output == nullptr) continue;
      stream << "<BIT_STATUS";
      ConvertAttribute(stream, "STATUS_CLASS", CStrPP(kStatusXmlNames[i]));
      stream << ">";
      output->ToXML(stream);
      stream << "</BIT_STATUS>";
    }
  }
  // Indexes the name table by flag, so kOtherCount must not exceed kStatusXmlRows.
  for (int32_t t = 0; t < kOtherCount; ++t) {
    if (m_Other && m_Other->TestAt(t)) {
      stream << "<BIT_STATUS";
      ConvertAttribute(stream, "STATUS_CLASS", CStrPP(kStatusXmlNames[t]));
      stream << "/>";
    }
  }
  stream << "</BIT_STATUSES>";
}

// The mask goes first and the outputs second, the reverse of the constructor's order. Read depends
// on this sequence, so a change here needs the same change there and makes streams already written
// unreadable.
void CDDStatusClass::Write(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Other);
  WriteOptionalObject(stream, m_Output);
}

void CDDStatusClass::Read(std::istream& stream) {
  ReadOptionalObject(stream, m_Other);
  ReadOptionalObject(stream, m_Output);
}

bool CDDStatusClass::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDStatusClass ...");
  std::unique_ptr<CDDStatusClass> status1;
  std::unique_ptr<CDDStatusClass> status2;
  std::unique_ptr<CDDStatusClass> status3;
  SelfCheckStep(out, "[Status1 = new CDDStatusClass()]", [&] { status1 = std::make_unique<CDDStatusClass>(); });
  SelfCheckStep(out, "[Status1->putOther(ddsoTHardware, true)]", [&] { status1->putOther(ddsoTHardware, true); });
  SelfCheckStep(out, "[Status1->putOther(ddsoTIgnoreInHandheld, true)]",
                [&] { status1->putOther(ddsoTIgnoreInHandheld, true); });
  // The output is a local that is gone when the step ends. The later copy, comparison and round
  // trip all rely on the set still holding the added item.
  SelfCheckStep(out, "[Status1->getOutput()->Add(\"0\", Out)]", [&] {
    CDDOutputStatusClass output;
    output.putKind(ddosCAO);
    output.putRange(1);
    status1->getOutput()->Add(CStrPP("0"), output);
  });
  SelfCheckStep(out, "[Status2 = new CDDStatusClass(Status1)]",
                [&] { status2 = std::make_unique<CDDStatusClass>(*status1); });
  SelfCheckRequireEqual(*status2 == *status1);
  SelfCheckStep(out, "[Status3 = new CDDStatusClass()]", [&] { status3 = std::make_unique<CDDStatusClass>(); });
  SelfCheckStep(out, "[*Status3 = *Status1]", [&] { *status3 = *status1; });
  SelfCheckRequireEqual(*status3 == *status1);
  out << status1->ToString(2) << "\n";

  CDDStatusClass fresh;
  SelfCheckSerialization(out, *status1, fresh);

  SelfCheckStep(out, "[delete Status3]", [&] { status3.reset(); });
  SelfCheckStep(out, "[delete Status2]", [&] { status2.reset(); });
  SelfCheckStep(out, "[delete Status1]", [&] { status1.reset(); });
  return true;
}

// ---- CDDBitEnumerator --------------------------------------------------------------------------

CDDBitEnumerator::CDDBitEnumerator() : CDDBitEnumerator(0) {}

// Creates the three owned parts at once, so on a new object the getters can be followed by a call
// straight away, as TestObject does. That does not hold for good: a copy of an element with an
// absent part lacks it too.
CDDBitEnumerator::CDDBitEnumerator(int32_t value)
    : m_Value(value),
      m_Method(std::make_unique<CDDDefinition>()),
      m_StatusClass(std::make_unique<CDDStatusClass>()),
      m_VariableClass(std::make_unique<CDDVariableClass>()) {}

CDDBitEnumerator::CDDBitEnumerator(const CDDBitEnumerator& other)
    : CDDPersistent(other),
      m_Value(other.m_Value),
      m_Description(other.m_Description),
      m_Help(other.m_Help),
      m_Method(CopyOf(other.m_Method)),
      m_StatusClass(CopyOf(other.m_StatusClass)),
      m_VariableClass(CopyOf(other.m_VariableClass)) {}

CDDBitEnumerator::~CDDBitEnumerator() = default;

// The self-assignment test keeps the owned parts from being replaced by copies of themselves while
// they are the source.
CDDBitEnumerator& CDDBitEnumerator::operator=(const CDDBitEnumerator& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Method, other.m_Method);
    AssignOwnedCopy(m_StatusClass, other.m_StatusClass);
    AssignOwnedCopy(m_VariableClass, other.m_VariableClass);
    m_Help = other.m_Help;
    m_Description = other.m_Description;
    m_Value = other.m_Value;
  }
  return *this;
}

// The three put/set pairs follow one pattern. put takes a reference and leaves the argument with
// the caller; set passes the raw pointer to TakeOwned with the owning unique_ptr, so the object
// must come from new and must not be deleted by the caller.
void CDDBitEnumerator::putMethod(const CDDDefinition& method) { AssignOwnedCopy(m_Method, &method); }
void CDDBitEnumerator::setMethod(CDDDefinition* method) { TakeOwned(m_Method, method); }

void CDDBitEnumerator::putStatusClass(const CDDStatusClass& statusClass) {
  AssignOwnedCopy(m_StatusClass, &statusClass);
}
void CDDBitEnumerator::setStatusClass(CDDStatusClass* statusClass) { TakeOwned(m_StatusClass, statusClass); }

void CDDBitEnumerator::putVariableClass(const CDDVariableClass& variableClass) {
  AssignOwnedCopy(m_VariableClass, &variableClass);
}
void CDDBitEnumerator::setVariableClass(CDDVariableClass* variableClass) { TakeOwned(m_VariableClass, variableClass); }

// The cheap value test comes last; the order affects just the time taken, as all six conditions
// must hold. Class flags are compared with their bit count, so a 12-bit class array differs from a
// 19-bit one with the same flags set.
bool CDDBitEnumerator::operator==(const CDDBitEnumerator& other) const {
  return SameOptional(m_Method.get(), other.m_Method.get()) &&
         SameOptional(m_StatusClass.get(), other.m_StatusClass.get()) &&
         SameOptional(m_VariableClass.get(), other.m_VariableClass.get()) &&
         CStrPP::strCompare(m_Help.ptr(), other.m_Help.ptr()) == 0 &&
         CStrPP::strCompare(m_Description.ptr(), other.m_Description.ptr()) == 0 && m_Value == other.m_Value;
}

// The parts get level - 1, and they differ in what they show there. At level 2 the variable class
// prints its mask, while the status class prints just "STATUSCLASS{}"; its flags appear from level
// 3.
CStrPP CDDBitEnumerator::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("BITENUMERATOR{Description:");
  text << m_Description;
  if (level > 1) {
    text << ", Value:" << m_Value << ", Help:" << m_Help;
    text << ", Class:";
    if (m_VariableClass) text << m_VariableClass->ToString(level - 1);
    text << ", Status:";
    if (m_StatusClass) text << m_StatusClass->ToString(level - 1);
    text << ", Method:";
    if (m_Method) text << m_Method->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDBitEnumerator::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDBitEnumerator.FromString"); }

void CDDBitEnumerator::ToXML(std::ostream& stream) const {
  stream << "<BIT_ENUMERATED_ELEMENT";
  ConvertAttribute(stream, "INTNUMBER", m_Value);
  ConvertAttribute(stream, "LABEL", m_Description);
  // Left out when empty, unlike LABEL, which is written even for an empty description.
  if (m_Help.Len() > 0) ConvertAttribute(stream, "HELP", m_Help);
  // The method goes out as a reference by name, not as an element of its own. The attribute is put
  // together by hand here, so the name has to pass through XMLEscape, or a quote in it would end
  // the value early. The test is for the object, not the name: a new element already holds a
  // default CDDDefinition and so gets the attribute.
  if (m_Method) stream << " METHOD_REF = \"" << XMLEscape(m_Method->getName()) << "\"";
  stream << ">";
  // Child elements, so they must follow the ">" that closes the start tag. The variable class
  // comes before the status class.
  if (m_VariableClass) m_VariableClass->ToXML(stream);
  if (m_StatusClass) m_StatusClass->ToXML(stream);
  stream << "</BIT_ENUMERATED_ELEMENT>";
}

// The variable class goes before the status class, although the constructors set them up the other
// way round; Read follows the order used here.
void CDDBitEnumerator::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Value);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_Method);
  WriteOptionalObject(stream, m_VariableClass);
  WriteOptionalObject(stream, m_StatusClass);
}

// Fills the members directly, one after the other. If the stream fails partway, those already read
// keep their new values and the rest their old ones, so an object should not be used further after
// an exception.
void CDDBitEnumerator::Read(std::istream& stream) {
  m_Value = ReadInt32(stream);
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_Method);
  ReadOptionalObject(stream, m_VariableClass);
  ReadOptionalObject(stream, m_StatusClass);
}

bool CDDBitEnumerator::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDBitEnumerator ...");
  std::unique_ptr<CDDBitEnumerator> bit1;
  std::unique_ptr<CDDBitEnumerator> bit2;
  std::unique_ptr<CDDBitEnumerator> bit3;
  SelfCheckStep(out, "[Bit1 = new CDDBitEnumerator(4)]", [&] { bit1 = std::make_unique<CDDBitEnumerator>(4); });
  SelfCheckStep(out, "[Bit1->putDescription(\"Sensor failure\")]", [&] { bit1->putDescription("Sensor failure"); });
  SelfCheckStep(out, "[Bit1->putHelp(\"The sensor does not answer\")]",
                [&] { bit1->putHelp("The sensor does not answer"); });
  SelfCheckStep(out, "[Bit1->putMethod(CDDDefinition(12, \"reset_sensor\", i_ddoKMethodDef))]",
                [&] { bit1->putMethod(CDDDefinition(12, "reset_sensor", i_ddoKMethodDef)); });
  SelfCheckStep(out, "[Bit1->getStatusClass()->putOther(ddsoTHardware, true)]",
                [&] { bit1->getStatusClass()->putOther(ddsoTHardware, true); });
  SelfCheckStep(out, "[Bit1->getVariableClass()->putClassInfo(ddvCDiagnostic, true)]",
                [&] { bit1->getVariableClass()->putClassInfo(ddvCDiagnostic, true); });
  SelfCheckStep(out, "[Bit2 = new CDDBitEnumerator(Bit1)]", [&] { bit2 = std::make_unique<CDDBitEnumerator>(*bit1); });
  SelfCheckRequireEqual(*bit2 == *bit1);
  SelfCheckStep(out, "[Bit3 = new CDDBitEnumerator()]", [&] { bit3 = std::make_unique<CDDBitEnumerator>(); });
  SelfCheckStep(out, "[*Bit3 = *Bit1]", [&] { *bit3 = *bit1; });
  SelfCheckRequireEqual(*bit3 == *bit1);
  // At level 2, with class flag 10 set, the class part reads VariableClass{Type:00000000 00100000
  // 000}. The hardware flag set above does not show, because the status class is printed at level
  // 1.
  out << bit1->ToString(2) << "\n";

  // Built with value 0 and empty texts, so the value 4, both texts and the method can come just
  // from the stream.
  CDDBitEnumerator fresh;
  SelfCheckSerialization(out, *bit1, fresh);

  SelfCheckStep(out, "[delete Bit3]", [&] { bit3.reset(); });
  SelfCheckStep(out, "[delete Bit2]", [&] { bit2.reset(); });
  SelfCheckStep(out, "[delete Bit1]", [&] { bit1.reset(); });
  return true;
}
