#pragma once
// CDDNamedVariant: a tagged value that carries a name. CDDNamedVariantList is the ordered
// named-parameter list of every item definition; CDDNamedVariantSet looks values up by name.
//
// The binary form of a named value is that of the tagged value under its own signature (81): the
// name is not part of it. A list therefore reads its values back named "unknown"; a set carries
// each value's key (its name) and gives every value it reads that name back.

#include <cstdint>
#include <iosfwd>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDNamedVariant : public CDDCommonVariant {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDNamedVariantSign;

  // Null value named "unknown".
  CDDNamedVariant();
  CDDNamedVariant(const CStrPP& name, const CDDCommonVariant& value);
  CDDNamedVariant(const CStrPP& name, int value);
  CDDNamedVariant(const CStrPP& name, unsigned int value);  // UnsignedInteger
  CDDNamedVariant(const CStrPP& name, long value);
  CDDNamedVariant(const CStrPP& name, unsigned long value);
  CDDNamedVariant(const CStrPP& name, bool value);
  CDDNamedVariant(const CStrPP& name, char value);
  CDDNamedVariant(const CStrPP& name, float value);
  CDDNamedVariant(const CStrPP& name, CDDDateTime value);
  CDDNamedVariant(const CStrPP& name, double value);
  CDDNamedVariant(const CStrPP& name, long double value);
  CDDNamedVariant(const CStrPP& name, const CStrPP& value);
  CDDNamedVariant(const CStrPP& name, const char* value);
  // A Boolean: true when pointer is not null.
  CDDNamedVariant(const CStrPP& name, const void* pointer);
  CDDNamedVariant(const CDDNamedVariant& other);
  CDDNamedVariant(CDDNamedVariant&& other) noexcept;
  ~CDDNamedVariant() override;

  // Value and name.
  CDDNamedVariant& operator=(const CDDNamedVariant& other);
  CDDNamedVariant& operator=(CDDNamedVariant&& other) noexcept;
  // Assigning a plain value keeps the name.
  using CDDCommonVariant::operator=;

  // The other's value equals this value (tagged-value equality, other on the left; it may
  // throw as that does) and the names are equal by CStrPP::strCompare.
  bool operator==(const CDDNamedVariant& other) const;
  bool operator!=(const CDDNamedVariant& other) const { return !(*this == other); }

  CStrPP getName() const { return m_Name; }
  CStrPP getcName() const { return m_Name; }
  void putName(const CStrPP& name) { m_Name = name; }

  // Empty for level < 0; otherwise "NamedVariant{Name:<name>, Value:<value at the same level>}".
  CStrPP ToString(int32_t level) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }

private:
  CStrPP m_Name;
};

// Key of a named value in CDDNamedVariantSet: its name.
class CDDNamedVariant_makeKey {
public:
  CStrPP make_key(const CDDNamedVariant& item) const { return item.getName(); }
  CStrPP operator()(const CDDNamedVariant& item) const { return make_key(item); }
};

// Ordered list of named values (the named parameters of a definition).
class CDDNamedVariantList : public CDDListClass<CDDNamedVariant, i_enumDDNamedVariantListSign, "LIST_ELEMENTS"> {};

// Named values keyed by their names (byte for byte: case matters).
class CDDNamedVariantSet : public CDDSetClass<CDDNamedVariant, CStrPP, CDDNamedVariant_makeKey,
                                              i_enumDDNamedVariantSetSign, "NAMED_VARIANTS"> {
protected:
  // Reads as every text-keyed set does; each value read is named by the key it was stored under.
  void Read(std::istream& stream) override;
};
