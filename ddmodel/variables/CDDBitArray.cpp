/*
 * Packs flags into bytes and keeps the class flags of a variable as one such bit array. GetAt,
 * SetAt and the class flag accessors throw on a bad index, while TestAt answers false for a
 * missing bit, so text and XML output can ask for bits without checking the length. Bit count,
 * byte count and storage size describe the same array and must change together, which SetArraySize
 * and GrowTo see to. An array read from a stream can have another length than the constructor gave
 * it, hence the widening before a class flag is put.
 */
#include "ddmodel/variables/CDDBitArray.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/variables/VariableRules.h"

namespace {

// Indexed by enumDDVariableClassType, so the order must follow the enumerators. A new type needs a
// higher ddvCMax and a name here: a missing initializer would leave a null pointer, which ToXML
// would stream.
const char* const kClassTypeNames[CDDVariableClass::kFlagCount] = {
    "CORRECTION", "COMPUTATION", "INPUT",   "LOCAL_DISPLAY",     "ANALOG_OUTPUT", "FREQUENCY", "DISCRETE",
    "HART",       "DEVICE",      "DYNAMIC", "DIAGNOSTIC",        "SERVICE",       "LOCAL",     "ALARM",
    "CONTAINED",  "OUTPUT",      "OPERATE", "SENSOR_CORRECTION", "TUNE",
};

}  // namespace

// ---- CDDBitArray -------------------------------------------------------------------------------

// The bytes are on the heap exactly when there are more than kInlineBytes of them; the inline
// bytes beyond the size are zero.
CDDBitArray::Bytes::Bytes(const Bytes& other) : m_Size(other.m_Size) {
  if (other.m_Heap != nullptr) {
    m_Heap = new uint8_t[m_Size];
    std::copy_n(other.m_Heap, m_Size, m_Heap);
  } else {
    std::copy_n(other.m_Inline, kInlineBytes, m_Inline);
  }
}

CDDBitArray::Bytes& CDDBitArray::Bytes::operator=(const Bytes& other) {
  if (m_Heap == nullptr && other.m_Heap == nullptr) {
    // Inline on both sides (every handling mask): the bytes are copied over, nothing is made.
    m_Size = other.m_Size;
    std::copy_n(other.m_Inline, kInlineBytes, m_Inline);
  } else if (this != &other) {
    // At least one side is on the heap here. The copy is complete before this object changes, so a
    // throwing allocation leaves it as it was; after the swaps the local copy holds the old block
    // and frees it.
    Bytes copy(other);
    std::swap(m_Size, copy.m_Size);
    std::swap(m_Heap, copy.m_Heap);
    std::swap(m_Inline, copy.m_Inline);
  }
  return *this;
}

void CDDBitArray::Bytes::Assign(size_t n) {
  uint8_t* bytes = n > kInlineBytes ? new uint8_t[n]() : nullptr;  // before the old ones go: new may throw
  delete[] m_Heap;
  m_Heap = bytes;
  std::fill_n(m_Inline, kInlineBytes, uint8_t{0});
  m_Size = n;
}

void CDDBitArray::Bytes::Resize(size_t n) {
  const size_t kept = std::min(n, m_Size);
  if (n > kInlineBytes) {
    // The old bytes are copied while their storage is still intact. That storage may be m_Inline
    // itself, so clearing it or deleting m_Heap any earlier would lose them.
    auto* bytes = new uint8_t[n]();
    std::copy_n(data(), kept, bytes);
    delete[] m_Heap;
    m_Heap = bytes;
    std::fill_n(m_Inline, kInlineBytes, uint8_t{0});
  } else {
    // A local buffer is needed because data() may point at m_Inline or at a heap block about to be
    // deleted. It starts as zeros, so going from 9 bytes to 3 leaves the other five inline bytes
    // zero.
    uint8_t inlineBytes[kInlineBytes] = {};
    std::copy_n(data(), kept, inlineBytes);
    delete[] m_Heap;
    m_Heap = nullptr;
    std::copy_n(inlineBytes, kInlineBytes, m_Inline);
  }
  m_Size = n;
}

CDDBitArray::CDDBitArray() { m_Bytes.Assign(1); }

CDDBitArray::CDDBitArray(const CDDBitArray& other)
    : CDDPersistent(other), m_BitCount(other.m_BitCount), m_ByteCount(other.m_ByteCount), m_Bytes(other.m_Bytes) {}

CDDBitArray::~CDDBitArray() = default;

CDDBitArray& CDDBitArray::operator=(const CDDBitArray& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Bytes = other.m_Bytes;
    m_BitCount = other.m_BitCount;
    m_ByteCount = other.m_ByteCount;
  }
  return *this;
}

int32_t CDDBitArray::ByteCountFor(int32_t bits) {
  // Rounds up: 19 bits give (19 + 7) / 8 = 3 bytes, 16 bits give 2. The sum is formed in 64 bits
  // because adding 7 to a count near the int32_t maximum would overflow.
  return bits <= 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(bits) + 7) / 8);
}

void CDDBitArray::SetArraySize(int32_t n) {
  if (n < 0) n = 0;
  const int32_t bytes = ByteCountFor(n);
  // The allocation comes before the counts: if it throws, they still match the old bytes.
  m_Bytes.Assign(static_cast<size_t>(bytes));
  m_BitCount = n;
  m_ByteCount = bytes;
}

// Bits that come into the count must read as clear. With 19 bits held, 19 % 8 = 3, so byte 2 is
// masked with 0x07, which zeroes bits 19 to 23; Resize adds further bytes as zeros. At a multiple
// of 8 no stray bits exist, and with 0 bits there is no last byte to mask.
void CDDBitArray::GrowTo(int32_t n) {
  if (n <= m_BitCount) return;
  const int32_t bytes = ByteCountFor(n);
  // Bits of the old last byte beyond the old count may hold stray stream content: clear them.
  if (m_BitCount % 8 != 0)
    m_Bytes[static_cast<size_t>(m_ByteCount - 1)] &= static_cast<uint8_t>((1u << (m_BitCount % 8)) - 1);
  m_Bytes.Resize(static_cast<size_t>(bytes));
  m_BitCount = n;
  m_ByteCount = bytes;
}

bool CDDBitArray::TestAt(int32_t i) const {
  if (i < 0 || i >= m_BitCount) return false;
  // Bit 11, for instance, is byte 1 shifted right by 3.
  return (m_Bytes[static_cast<size_t>(i / 8)] >> (i % 8)) & 1u;
}

bool CDDBitArray::GetAt(int32_t i) const {
  if (i < 0 || i >= m_BitCount) ThrowIndexOutOfRange("CDDBitArray.GetAt");
  return TestAt(i);
}

void CDDBitArray::SetAt(int32_t i, bool b) {
  if (i < 0 || i >= m_BitCount) ThrowIndexOutOfRange("CDDBitArray.SetAt");
  uint8_t& byte = m_Bytes[static_cast<size_t>(i / 8)];
  const auto mask = static_cast<uint8_t>(1u << (i % 8));
  if (b)
    byte = static_cast<uint8_t>(byte | mask);
  else
    byte = static_cast<uint8_t>(byte & ~mask);
}

CStrPP CDDBitArray::GetStringMask() const {
  std::string text;
  text.reserve(static_cast<size_t>(m_BitCount) + static_cast<size_t>(m_BitCount / 8));
  for (int32_t i = 0; i < m_BitCount; ++i) {
    if (i > 0 && i % 8 == 0) text.push_back(' ');
    text.push_back(TestAt(i) ? '1' : '0');
  }
  return CStrPP(text);
}

// j counts digits, not characters, so the blanks from GetStringMask are passed over and its text
// can be read back. With 8 bits, "1 0x1" sets bits 0 and 2. A short text leaves the remaining bits
// clear.
void CDDBitArray::SetStringMask(const char* mask) {
  std::fill_n(m_Bytes.data(), m_Bytes.size(), uint8_t{0});
  if (mask == nullptr) return;
  int32_t j = 0;
  for (const char* p = mask; *p != '\0' && j < m_BitCount; ++p) {
    if (*p == '0') {
      ++j;
    } else if (*p == '1') {
      SetAt(j, true);
      ++j;
    }
  }
}

// Goes bit by bit because the unused high bits of the last byte may differ after Read. Arrays of
// different length are unequal even when the extra bits are all clear.
bool CDDBitArray::operator==(const CDDBitArray& other) const {
  if (m_BitCount != other.m_BitCount || m_ByteCount != other.m_ByteCount) return false;
  for (int32_t i = 0; i < m_BitCount; ++i)
    if (TestAt(i) != other.TestAt(i)) return false;
  return true;
}

bool CDDBitArray::SameBytes(const CDDBitArray& other) const {
  return m_BitCount == other.m_BitCount && m_ByteCount == other.m_ByteCount &&
         (m_ByteCount <= 0 || std::memcmp(m_Bytes.data(), other.m_Bytes.data(), static_cast<size_t>(m_ByteCount)) == 0);
}

CStrPP CDDBitArray::ToString(int32_t /*level*/) const {
  CStrPP text("BITARRAY{Mask:");
  text << GetStringMask() << "}";
  return text;
}

void CDDBitArray::FromString(const CStrPP& /*text*/) {}

void CDDBitArray::ToXML(std::ostream& stream) const { stream << GetStringMask().ptr(); }

void CDDBitArray::Write(std::ostream& stream) const {
  WriteInt32(stream, m_BitCount);
  if (m_ByteCount > 0) WriteBytes(stream, m_Bytes.data(), static_cast<size_t>(m_ByteCount));
}

void CDDBitArray::Read(std::istream& stream) {
  int32_t count = ReadInt32(stream);
  if (count < 0) count = 0;
  // Called while the old bits are still in place and before SetArraySize allocates memory for a
  // count taken from the stream.
  RequireBytes(stream, ByteCountFor(count), "CDDBitArray");
  SetArraySize(count);
  // The last byte is kept as it came, with any bits beyond the count; SameBytes sees them and
  // GrowTo clears them.
  if (m_ByteCount > 0) ReadBytes(stream, m_Bytes.data(), static_cast<size_t>(m_ByteCount));
}

// ---- CDDVariableClass --------------------------------------------------------------------------

CDDVariableClass::CDDVariableClass() { m_BitArray.SetArraySize(kFlagCount); }

CDDVariableClass::CDDVariableClass(const CDDVariableClass& other) = default;

CDDVariableClass::~CDDVariableClass() = default;

CDDVariableClass& CDDVariableClass::operator=(const CDDVariableClass& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_BitArray = other.m_BitArray;
  }
  return *this;
}

bool CDDVariableClass::getClassInfo(enumDDVariableClassType t) const {
  if (t < 0 || t > ddvCMax) ThrowIndexOutOfRange("CDDVariableClass.ClassInfo");
  return m_BitArray.TestAt(t);
}

void CDDVariableClass::putClassInfo(enumDDVariableClassType t, bool b) {
  if (t < 0 || t > ddvCMax) ThrowIndexOutOfRange("CDDVariableClass.ClassInfo");
  // Makes the SetAt below valid for a short array: with 8 bits from a stream, putting ddvCService
  // (11) grows it to 12. This happens for b = false too, and the new length counts in operator==.
  m_BitArray.GrowTo(t + 1);
  m_BitArray.SetAt(t, b);
}

const char* CDDVariableClass::ClassTypeName(int32_t t) { return (t < 0 || t > ddvCMax) ? nullptr : kClassTypeNames[t]; }

CStrPP CDDVariableClass::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("VariableClass{Type:");
  text << m_BitArray.GetStringMask() << "}";
  return text;
}

void CDDVariableClass::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDVariableClass.FromString"); }

void CDDVariableClass::ToXML(std::ostream& stream) const {
  stream << "<VARIABLE_CLASS>";
  // Runs over the named types, not the array length: bits missing from a short array count as
  // clear, and bits past ddvCMax have no name to write.
  for (int32_t t = 0; t <= ddvCMax; ++t)
    if (m_BitArray.TestAt(t)) stream << "<CLASS_TYPES CLASS_TYPE = \"" << kClassTypeNames[t] << "\"/>";
  stream << "</VARIABLE_CLASS>";
}

void CDDVariableClass::Write(std::ostream& stream) const { m_BitArray.Serialize(stream); }

void CDDVariableClass::Read(std::istream& stream) {
  // Checked before Deserialize, so on a wrong signature m_BitArray still has its old content.
  if (ReadClassSignature(stream) != CDDBitArray::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "CDDVariableClass::Deserialize", "CDDVariableClass::mBitArray");
  m_BitArray.Deserialize(stream);
}

bool CDDVariableClass::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDVariableClass ...");
  std::unique_ptr<CDDVariableClass> class1;
  std::unique_ptr<CDDVariableClass> class2;
  std::unique_ptr<CDDVariableClass> class3;
  SelfCheckStep(out, "[Class1 = new CDDVariableClass()]", [&] { class1 = std::make_unique<CDDVariableClass>(); });
  SelfCheckStep(out, "[Class1->putClassInfo(ddvCCorrection, true)]",
                [&] { class1->putClassInfo(ddvCCorrection, true); });
  SelfCheckStep(out, "[Class1->putClassInfo(ddvCComputation, false)]",
                [&] { class1->putClassInfo(ddvCComputation, false); });
  SelfCheckStep(out, "[Class1->putClassInfo(ddvCInput, true)]", [&] { class1->putClassInfo(ddvCInput, true); });
  SelfCheckStep(out, "[Class1->putClassInfo(ddvCService, true)]", [&] { class1->putClassInfo(ddvCService, true); });
  SelfCheckStep(out, "[Class2 = new CDDVariableClass(Class1)]",
                [&] { class2 = std::make_unique<CDDVariableClass>(*class1); });
  SelfCheckRequireEqual(*class2 == *class1);
  SelfCheckStep(out, "[Class3 = new CDDVariableClass()]", [&] { class3 = std::make_unique<CDDVariableClass>(); });
  SelfCheckStep(out, "[*Class3 = *Class1]", [&] { *class3 = *class1; });
  SelfCheckRequireEqual(*class3 == *class1);
  // With flags 0, 2 and 11 set this prints VariableClass{Type:10100000 00010000 000}.
  out << class1->ToString(2) << "\n";

  CDDVariableClass fresh;
  SelfCheckSerialization(out, *class1, fresh);

  SelfCheckStep(out, "[delete Class3]", [&] { class3.reset(); });
  SelfCheckStep(out, "[delete Class2]", [&] { class2.reset(); });
  SelfCheckStep(out, "[delete Class1]", [&] { class1.reset(); });
  return true;
}
