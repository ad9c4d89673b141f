#pragma once
// CDDEnumerator: one entry of an ENUMERATED type (value, description, help). CDDEnumeratorSet:
// the entries of one enumeration keyed by their values, iterated in ascending value order.

#include <cstdint>
#include <iosfwd>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDEnumerator : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDEnumeratorSign;

  // Value 0, empty texts.
  CDDEnumerator();
  explicit CDDEnumerator(int32_t value);
  CDDEnumerator(const CDDEnumerator& other);
  ~CDDEnumerator() override;
  CDDEnumerator& operator=(const CDDEnumerator& other);

  int32_t getValue() const { return m_Value; }
  void putValue(int32_t value) { m_Value = value; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& text) { m_Description = text; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& text) { m_Help = text; }

  // Description, help (CStrPP::strCompare) and value equal.
  bool operator==(const CDDEnumerator& other) const;
  bool operator!=(const CDDEnumerator& other) const { return !(*this == other); }
  bool operator<(const CDDEnumerator& other) const { return m_Value < other.m_Value; }

  // Empty at level <= 0; "ENUMERATOR{Description:<d>}" at 1; ", Value:<v>, Help:<h>" added from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDEnumerator.FromString".
  void FromString(const CStrPP& text) override;
  // <ENUMERATED_ELEMENT INTNUMBER = "v" LABEL = "d" HELP = "h"/> (HELP only when not empty).
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // int32 value, description, help.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  CStrPP m_Help;
  CStrPP m_Description;
  int32_t m_Value = 0;
};

// Key of an enumerator: its value.
class CDDEnumerator_makeKey {
public:
  static int32_t make_key(const CDDEnumerator& item) { return item.getValue(); }
  int32_t operator()(const CDDEnumerator& item) const { return make_key(item); }
};

class CDDEnumeratorSet
    : public CDDSetClass<CDDEnumerator, int32_t, CDDEnumerator_makeKey, i_enumDDEnumeratorSetSign, "ENUMERATORS"> {};
