#pragma once
// Bit enumerations: CDDBitEnumerator describes one bit (mask) of a bit-enumerated type with its
// texts, its method, its functional class and its status class. CDDStatusClass classifies a set
// bit in the device status (status-type flags and output status classes); CDDOutputStatusClass
// classifies it for one kind of output. All are plain persistent values owned by their holder.
//
// Ownership of sub-objects: get/getc return a pointer into the object (null when absent), put
// stores a copy, set takes ownership and deletes the object held before (handing back the very
// pointer already held changes nothing).

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/variables/CDDBitArray.h"

// Status types of a bit (flag index in CDDStatusClass's other bits).
enum enumDDStatusOtherType : int32_t {
  ddsoTHardware = 0,
  ddsoTSoftware = 1,
  ddsoTProcess = 2,
  ddsoTMode = 3,
  ddsoTData = 4,
  ddsoTMisc = 5,
  ddsoTEvent = 6,
  ddsoTState = 7,
  ddsoTSelfCorrecting = 8,
  ddsoTCorrectable = 9,
  ddsoTUncorrectable = 10,
  ddsoTSummary = 11,
  ddsoTDetail = 12,
  ddsoTMore = 13,
  ddsoTCommError = 14,
  ddsoTIgnoreInHandheld = 15,
};

// Kind of output an output status class applies to.
enum enumDDOutputStatusClass : int32_t {
  ddosCDV = 0,
  ddosCTV = 1,
  ddosCAO = 2,
  ddosCALL = 3,
};

enum enumDDOutputStatusReliability : int32_t {
  ddosrAuto = 0,
  ddosrManual = 1,
};

// Mode bits of an output status class.
enum enumDDOutputStatusClassMode : int32_t {
  ddosGood = 0,
  ddosBad = 1,
};

// ---- CDDOutputStatusClass --------------------------------------------------------------------

class CDDOutputStatusClass : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDOutputStatusClassSign;

  // Kind DV, range 0, reliability Auto, both mode bits clear.
  CDDOutputStatusClass();
  // Mode bits, kind and range; the reliability starts as in a new object (Auto).
  CDDOutputStatusClass(const CDDOutputStatusClass& other);
  ~CDDOutputStatusClass() override;
  // Mode bits, kind and range; the target keeps its reliability.
  CDDOutputStatusClass& operator=(const CDDOutputStatusClass& other);

  enumDDOutputStatusClass getKind() const { return m_Kind; }
  // Only 0 .. 3: anything else throws ECommonException E_INVALIDARG, source
  // "COutputStatusClass.Kind", "Index is out of range!", and keeps the kind.
  void putKind(enumDDOutputStatusClass kind);
  int32_t getRange() const { return m_Range; }
  void putRange(int32_t range) { m_Range = range; }
  enumDDOutputStatusReliability getReliability() const { return m_Reliability; }
  void putReliability(enumDDOutputStatusReliability reliability) { m_Reliability = reliability; }

  // Mode bit m. A mode outside Good/Bad throws ECommonException E_INVALIDARG, source
  // "CDDOutputStatusClass.Mode", "Index is out of range!". With the mode bits absent (or not
  // holding m) getMode gives false and putMode makes them.
  bool getMode(enumDDOutputStatusClassMode mode) const;
  void putMode(enumDDOutputStatusClassMode mode, bool b);
  CDDBitArray* getModeObject() { return m_Mode.get(); }
  const CDDBitArray* getcModeObject() const { return m_Mode.get(); }
  void putModeObject(const CDDBitArray& mode);
  void setModeObject(CDDBitArray* mode);

  // Mode bits (both absent, or both present and equal), kind and range; not the reliability.
  bool operator==(const CDDOutputStatusClass& other) const;
  bool operator!=(const CDDOutputStatusClass& other) const { return !(*this == other); }
  // True for any operand (kept as the model has it); never use it to sort.
  bool operator<(const CDDOutputStatusClass& other) const;

  // Empty at level <= 0; "OutputStatusClass{Mode:<mask>}" at 1; ", Kind:<k>, Range:<r>" added from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDOutputStatusClass.FromString".
  void FromString(const CStrPP& text) override;
  // <OUPUT_CODE INITNUMBER = "r" STATUS_MODE = "BAD|GOOD" RELIABILITY = "MANUAL|AUTO"/>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // int32 kind, int32 range, mode bits (framed bit array or marker 0x1002). The reliability is
  // not part of it. A kind outside 0 .. 3 read from a stream throws ESerializeException 0x80005000.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Range = 0;
  enumDDOutputStatusClass m_Kind = ddosCDV;
  enumDDOutputStatusReliability m_Reliability = ddosrAuto;
  std::unique_ptr<CDDBitArray> m_Mode;
};

// Key of an output status class: "I", the kind and the range in decimal ("I22000", "I1-5").
class CDDOutputStatusClass_makeKey {
public:
  static CStrPP make_key(const CDDOutputStatusClass& item);
  CStrPP operator()(const CDDOutputStatusClass& item) const { return make_key(item); }
};

// Output status classes keyed by text; its XML is the elements' XML alone. Elements added
// without a key are keyed by CDDOutputStatusClass_makeKey; CDDStatusClass's XML reads keys that
// are the decimal text of a status type ("0" for hardware), which callers give explicitly.
class CDDOutputStatusClassSet
    : public CDDSetClass<CDDOutputStatusClass, CStrPP, CDDOutputStatusClass_makeKey, i_enumDDOutputStatusClassSetSign> {
};

// ---- CDDStatusClass --------------------------------------------------------------------------

class CDDStatusClass : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDStatusClassSign;
  static constexpr int32_t kOtherCount = 16;

  // An empty output set and 16 clear status-type flags.
  CDDStatusClass();
  CDDStatusClass(const CDDStatusClass& other);
  ~CDDStatusClass() override;
  CDDStatusClass& operator=(const CDDStatusClass& other);

  CDDOutputStatusClassSet* getOutput() { return m_Output.get(); }
  const CDDOutputStatusClassSet* getcOutput() const { return m_Output.get(); }
  void putOutput(const CDDOutputStatusClassSet& output);
  void setOutput(CDDOutputStatusClassSet* output);

  CDDBitArray* getOtherObject() { return m_Other.get(); }
  const CDDBitArray* getcOtherObject() const { return m_Other.get(); }
  void putOtherObject(const CDDBitArray& other);
  void setOtherObject(CDDBitArray* other);

  // Status-type flag t. A t outside 0 .. 15 throws ECommonException E_INVALIDARG, source
  // "CDDStatusClass.Other", "Index is out of range!". With the other bits absent (or not
  // holding t) getOther gives false and putOther makes them hold it.
  bool getOther(enumDDStatusOtherType t) const;
  void putOther(enumDDStatusOtherType t, bool b);

  // Other bits equal, then output sets equal (absent equals only absent).
  bool operator==(const CDDStatusClass& other) const;
  bool operator!=(const CDDStatusClass& other) const { return !(*this == other); }
  // False for any operand.
  bool operator<(const CDDStatusClass& other) const;

  // Empty at level <= 0; "STATUSCLASS{}" at 1; from 2 "STATUSCLASS{Other:<mask>, Output:<set>}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDStatusClass.FromString".
  void FromString(const CStrPP& text) override;
  // <BIT_STATUSES>: for XML-name rows 0..17 whose decimal text is a key of the output set a
  // <BIT_STATUS STATUS_CLASS = "NAME"> holding that output status class; then an empty
  // <BIT_STATUS STATUS_CLASS = "NAME"/> per set flag; </BIT_STATUSES>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // XML name of row i (0..15 the status types, 16 "IGNORE_TEMPORARY_MASTER", 17 "BAD"); null outside.
  static const char* StatusXmlName(int32_t i);

  static bool TestObject(std::ostream& out);

protected:
  // Other bits (framed or marker 0x1002), output set (framed or marker 0x1207).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDOutputStatusClassSet> m_Output;
  std::unique_ptr<CDDBitArray> m_Other;
};

// ---- CDDBitEnumerator ------------------------------------------------------------------------

class CDDBitEnumerator : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDBitEnumeratorSign;

  // Value 0 (or the given value), empty texts, an empty method definition, a default status
  // class and a default variable class.
  CDDBitEnumerator();
  explicit CDDBitEnumerator(int32_t value);
  CDDBitEnumerator(const CDDBitEnumerator& other);
  ~CDDBitEnumerator() override;
  CDDBitEnumerator& operator=(const CDDBitEnumerator& other);

  int32_t getValue() const { return m_Value; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& text) { m_Description = text; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& text) { m_Help = text; }

  CDDDefinition* getMethod() { return m_Method.get(); }
  const CDDDefinition* getcMethod() const { return m_Method.get(); }
  void putMethod(const CDDDefinition& method);
  void setMethod(CDDDefinition* method);

  CDDStatusClass* getStatusClass() { return m_StatusClass.get(); }
  const CDDStatusClass* getcStatusClass() const { return m_StatusClass.get(); }
  void putStatusClass(const CDDStatusClass& statusClass);
  void setStatusClass(CDDStatusClass* statusClass);

  CDDVariableClass* getVariableClass() { return m_VariableClass.get(); }
  const CDDVariableClass* getcVariableClass() const { return m_VariableClass.get(); }
  void putVariableClass(const CDDVariableClass& variableClass);
  void setVariableClass(CDDVariableClass* variableClass);

  // Method, status class, variable class (absent equals only absent), help, description, value.
  bool operator==(const CDDBitEnumerator& other) const;
  bool operator!=(const CDDBitEnumerator& other) const { return !(*this == other); }
  // Values compared as signed numbers.
  bool operator<(const CDDBitEnumerator& other) const { return m_Value < other.m_Value; }

  // Empty at level <= 0; "BITENUMERATOR{Description:<d>}" at 1; from 2 also value, help, class,
  // status and method (sub-objects at level - 1, empty when absent).
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDBitEnumerator.FromString".
  void FromString(const CStrPP& text) override;
  // <BIT_ENUMERATED_ELEMENT INTNUMBER LABEL [HELP] METHOD_REF> variable class, status class
  // </BIT_ENUMERATED_ELEMENT>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // int32 value, description, help, method (or 0x1007), variable class (or 0x1006),
  // status class (or 0x1005).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Value = 0;
  CStrPP m_Description;
  CStrPP m_Help;
  std::unique_ptr<CDDDefinition> m_Method;
  std::unique_ptr<CDDStatusClass> m_StatusClass;
  std::unique_ptr<CDDVariableClass> m_VariableClass;
};

// Key of a bit enumerator: its value.
class CDDBitEnumerator_makeKey {
public:
  static int32_t make_key(const CDDBitEnumerator& item) { return item.getValue(); }
  int32_t operator()(const CDDBitEnumerator& item) const { return make_key(item); }
};

class CDDBitEnumeratorSet : public CDDSetClass<CDDBitEnumerator, int32_t, CDDBitEnumerator_makeKey,
                                               i_enumDDBitEnumeratorSetSign, "BIT_ENUMERATORS"> {};
