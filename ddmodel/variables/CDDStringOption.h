#pragma once
// Named values that a variable type carries besides its enumerators:
//  - CDDStringOption: an identifier value with a description and a help text, kept in
//    CDDStringOptionSet under the identifier's text;
//  - CDDDedicatedValue: a particular value of the type with a description and a help text, kept
//    in CDDDedicatedValueSet under the value's level-1 text form.
// The model stores, copies, compares, persists and prints them; it evaluates neither.

#include <cstdint>
#include <iosfwd>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDStringOption : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDStringOptionSign;

  // Ident Integer 0, empty texts.
  CDDStringOption();
  // Ident = ident, empty texts.
  CDDStringOption(CDDCommonVariant ident);
  CDDStringOption(const CDDStringOption& other);
  ~CDDStringOption() override;
  CDDStringOption& operator=(const CDDStringOption& other);

  // Idents equal (tagged-value equality; a comparison that fails counts as "not equal"),
  // descriptions and helps equal texts.
  bool operator==(const CDDStringOption& other) const;
  bool operator!=(const CDDStringOption& other) const { return !(*this == other); }
  // True for any two options. Not an ordering: never use it as a comparator.
  bool operator<(const CDDStringOption& /*other*/) const { return true; }

  CDDCommonVariant* getIdent() { return &m_Ident; }
  const CDDCommonVariant* getIdent() const { return &m_Ident; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& text) { m_Description = text; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& text) { m_Help = text; }

  // Empty at level <= 0; "StringOption{Ident:<ident at level-1>}" at 1; from 2 also
  // ", Description:<d>, Help:<h>".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDStringOption.FromString".
  void FromString(const CStrPP& text) override;
  // <StringOptionS_ELEMENT <ident's value attributes> [DESCRIPTION = "d"] [HELP = "h"]/>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check on `out`; returns true, a failure leaves by an exception.
  static bool TestObject(std::ostream& out);

protected:
  // Framed ident (signature 49), description, help.
  void Write(std::ostream& stream) const override;
  // A signature other than 49 before the ident throws ESerializeException 0x80005000,
  // "CDDStringOption::Deserialize", "CDDStringOption".
  void Read(std::istream& stream) override;

private:
  CStrPP m_Help;
  CStrPP m_Description;
  CDDCommonVariant m_Ident;
};

// Key of a string option: the text of its ident (CDDCommonVariant::getString).
class CDDStringOption_makeKey {
public:
  static CStrPP make_key(const CDDStringOption& item);
  CStrPP operator()(const CDDStringOption& item) const { return make_key(item); }
};

class CDDStringOptionSet : public CDDSetClass<CDDStringOption, CStrPP, CDDStringOption_makeKey,
                                              i_enumDDStringOptionSetSign, "StringOptionS"> {};

class CDDDedicatedValue : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDedicatedValueSign;

  // Value Null, empty texts.
  CDDDedicatedValue();
  // Value = value, empty texts.
  CDDDedicatedValue(const CDDCommonVariant& value);
  CDDDedicatedValue(const CDDDedicatedValue& other);
  ~CDDDedicatedValue() override;
  CDDDedicatedValue& operator=(const CDDDedicatedValue& other);

  // Values equal (a comparison that fails counts as "not equal"), descriptions and helps equal.
  bool operator==(const CDDDedicatedValue& other) const;
  bool operator!=(const CDDDedicatedValue& other) const { return !(*this == other); }

  CDDCommonVariant* getValue() { return &m_Value; }
  const CDDCommonVariant* getValue() const { return &m_Value; }
  void putValue(const CDDCommonVariant& value) { m_Value = value; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& text) { m_Description = text; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& text) { m_Help = text; }

  // Empty at level <= 0; "VARIANTEX{Variant:<value at level 1>}" at 1; from 2
  // "VARIANTEX{Variant: <value>, Description: \"d\", Help: \"h\"}". The value is always at level 1.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDDedicatedValue::FromString", "Not yet implemented.".
  void FromString(const CStrPP& text) override;
  // <VARIANT_EX [Description = "d"] [Help = "h"]></VARIANT_EX>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Framed value (signature 49), description, help.
  void Write(std::ostream& stream) const override;
  // A signature other than 49 before the value throws ESerializeException 0x80005000,
  // "CDDDedicatedValue::Deserialize", "CDDDedicatedValue".
  void Read(std::istream& stream) override;

private:
  CDDCommonVariant m_Value;
  CStrPP m_Description;
  CStrPP m_Help;
};

// Key of a dedicated value: the level-1 text form of its value.
class CDDDedicatedValue_makeKey {
public:
  static CStrPP make_key(const CDDDedicatedValue& item);
  CStrPP operator()(const CDDDedicatedValue& item) const { return make_key(item); }
};

class CDDDedicatedValueSet
    : public CDDSetClass<CDDDedicatedValue, CStrPP, CDDDedicatedValue_makeKey, i_enumDDDedicatedValueSetSign> {};
