#pragma once
// CDDBitArray: a small fixed-size set of flags (bit count plus the bits packed into bytes, bit i
// in byte i / 8 at position i mod 8, low bit first). CDDVariableClass: the CLASS attribute of a
// device-description variable, one bit array of 19 flags indexed by enumDDVariableClassType.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDBitArray : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDBitArraySign;

  // 8 clear bits.
  CDDBitArray();
  CDDBitArray(const CDDBitArray& other);
  ~CDDBitArray() override;
  // Takes the other's bit count and bytes.
  CDDBitArray& operator=(const CDDBitArray& other);

  int32_t GetArraySize() const { return m_BitCount; }
  // Discards the bits and makes n clear ones (also when n is the current count); n < 0 gives 0.
  void SetArraySize(int32_t n);
  // Grows to at least n bits, keeping the bits held; never shrinks.
  void GrowTo(int32_t n);

  // Bit i. An index outside 0 .. count-1 throws ECommonException E_INVALIDARG, source
  // "CDDBitArray.GetAt" / "CDDBitArray.SetAt", "Index is out of range!"; nothing changes.
  bool GetAt(int32_t i) const;
  void SetAt(int32_t i, bool b);
  // True when 0 <= i < count and bit i is set (no exception).
  bool TestAt(int32_t i) const;

  // '0'/'1' per bit, bit 0 first, a blank before every bit whose index is a positive multiple of 8.
  CStrPP GetStringMask() const;
  // Clears every bit, then sets bit j for the j-th '0'/'1' digit that is a '1'; other characters
  // are skipped; digits beyond the bit count are ignored. A null text only clears.
  void SetStringMask(const char* mask);

  // Same bit count, same byte count, every bit equal.
  bool operator==(const CDDBitArray& other) const;
  bool operator!=(const CDDBitArray& other) const { return !(*this == other); }
  // Same bit count and the same bytes, with the bits beyond the count that a stream may have left
  // there: the binary forms are equal (which operator== does not promise).
  bool SameBytes(const CDDBitArray& other) const;

  // "BITARRAY{Mask:<mask>}" whatever the level.
  CStrPP ToString(int32_t level) const override;
  // Does nothing.
  void FromString(const CStrPP& text) override;
  // The mask text alone.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

protected:
  // int32 bit count, then the byte count's bytes.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  // The bytes of the bits: up to kInlineBytes (64 bits, which every class and handling mask of an
  // item fits in) inside the array itself, more on the heap. Every item copy copies two masks.
  class Bytes {
  public:
    Bytes() = default;
    Bytes(const Bytes& other);
    Bytes& operator=(const Bytes& other);
    ~Bytes() { delete[] m_Heap; }
    // n zero bytes.
    void Assign(size_t n);
    // n bytes, the first ones kept, the new ones zero.
    void Resize(size_t n);
    size_t size() const { return m_Size; }
    uint8_t* data() { return m_Heap != nullptr ? m_Heap : m_Inline; }
    const uint8_t* data() const { return m_Heap != nullptr ? m_Heap : m_Inline; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }

  private:
    static constexpr size_t kInlineBytes = 8;
    size_t m_Size = 0;
    uint8_t* m_Heap = nullptr;  // null: the bytes are the inline ones
    uint8_t m_Inline[kInlineBytes] = {};
  };

  static int32_t ByteCountFor(int32_t bits);

  int32_t m_BitCount = 8;
  int32_t m_ByteCount = 1;
  Bytes m_Bytes;
};

// Functional classes of a variable (flag index in CDDVariableClass).
enum enumDDVariableClassType : int32_t {
  ddvCCorrection = 0,
  ddvCComputation = 1,
  ddvCInput = 2,
  ddvCLocalDisplay = 3,
  ddvCAnalogOutput = 4,
  ddvCFrequency = 5,
  ddvCDiscrete = 6,
  ddvCHart = 7,
  ddvCDevice = 8,
  ddvCDynamic = 9,
  ddvCDiagnostic = 10,
  ddvCService = 11,
  ddvCLocal = 12,
  ddvCAlarm = 13,
  ddvCContained = 14,
  ddvCOutput = 15,
  ddvCOperate = 16,
  ddvCSensorCorrection = 17,
  ddvCTune = 18,
  ddvCMax = 18,
};

class CDDVariableClass : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariableClassSign;
  static constexpr int32_t kFlagCount = ddvCMax + 1;

  // 19 clear flags.
  CDDVariableClass();
  CDDVariableClass(const CDDVariableClass& other);
  ~CDDVariableClass() override;
  CDDVariableClass& operator=(const CDDVariableClass& other);

  // Flag t. A t outside 0 .. ddvCMax throws ECommonException E_INVALIDARG, source
  // "CDDVariableClass.ClassInfo", "Index is out of range!". A flag that a bit array read from a
  // stream does not hold reads as clear; putting it widens the array to hold it.
  bool getClassInfo(enumDDVariableClassType t) const;
  void putClassInfo(enumDDVariableClassType t, bool b);

  // The bit array itself.
  const CDDBitArray& getcBitArray() const { return m_BitArray; }

  bool operator==(const CDDVariableClass& other) const { return m_BitArray == other.m_BitArray; }
  bool operator!=(const CDDVariableClass& other) const { return !(*this == other); }

  // Empty at level <= 0; otherwise "VariableClass{Type:<mask>}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDVariableClass.FromString".
  void FromString(const CStrPP& text) override;
  // <VARIABLE_CLASS>, one <CLASS_TYPES CLASS_TYPE = "NAME"/> per set flag, </VARIABLE_CLASS>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // XML name of a class type ("CORRECTION" ...), null outside 0 .. ddvCMax.
  static const char* ClassTypeName(int32_t t);

  // Self-check on `out`; returns true, a failure leaves by an exception.
  static bool TestObject(std::ostream& out);

protected:
  // The framed bit array (int32 2, int32 1, body). Reading requires the signature 2
  // (ESerializeException 0x80005000, "CDDVariableClass::Deserialize", "CDDVariableClass::mBitArray").
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  CDDBitArray m_BitArray;
};
