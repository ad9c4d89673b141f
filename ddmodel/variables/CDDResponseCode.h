#pragma once
// Response codes of commands and value items:
//
//  CDDResponseCode           one code: its number, its kind, a description and a help text
//  CDDResponseCodeSet        codes keyed by their numbers, ascending
//  CDDResponseCodes          the item object of a RESPONSE_CODES item: a named, reusable set
//  CDDResponseCodeSpecifier  the codes of one item: an embedded set, or a reference to a
//                            RESPONSE_CODES item by its definition
//
// The specifier holds at most one of its definition and its set; its kind says which.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

// Kind of a response code (values as the automation type library publishes them).
enum enumDDResponseCodeType : int32_t {
  ddrcTUndefined = -1,
  ddrcTSUCCESS = 0,
  ddrcTDATA_ENTRY_WARNING = 1,
  ddrcTMISC_WARNING = 2,
  ddrcTDATA_ENTRY_ERROR = 3,
  ddrcTMODE_ERROR = 4,
  ddrcTPROCESS_ERROR = 5,
  ddrcTMISC_ERROR = 6,
  ddrcTMax = 6,
};

// How a specifier gives its codes.
enum enumDDResponseCodeSpecifierType : int32_t {
  ddrcsTUndefined = -1,
  ddrcsTEmbedded = 0,
  ddrcsTReference = 1,
  ddrcsTMax = 1,
};

// ---- CDDResponseCode ----------------------------------------------------------------------------
class CDDResponseCode : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDResponseCodeSign;

  // Value 0 (or the given value), kind -1, empty texts.
  CDDResponseCode();
  explicit CDDResponseCode(int32_t value);
  CDDResponseCode(const CDDResponseCode& other);
  ~CDDResponseCode() override;
  CDDResponseCode& operator=(const CDDResponseCode& other);

  // Kinds, values, descriptions and helps equal (texts by CStrPP::strCompare).
  bool operator==(const CDDResponseCode& other) const;
  bool operator!=(const CDDResponseCode& other) const { return !(*this == other); }

  // The value is fixed by the constructor, assignment or reading; it keys the code in a set.
  int32_t getValue() const { return m_Value; }
  enumDDResponseCodeType getKind() const { return m_Kind; }
  // Any value is stored.
  void putKind(enumDDResponseCodeType kind) { m_Kind = kind; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& description) { m_Description = description; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  // Empty at level <= 0; "RESPONSE_CODE{}" at 1; value, description, help and kind from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDResponseCode.FromString".
  void FromString(const CStrPP& text) override;
  // <RESPONSE_CODE INTNUMBER = "v" RESPONSE_CODE_TYPE = "KIND" DESCRIPTION = "…" HELP = "…"/>;
  // the kind word is left out for kinds outside 0..6, HELP when the trimmed help is empty.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints codes on `out`.
  static bool TestObject(std::ostream& out);

  // The XML word of a kind (SUCCESS … MISC_ERROR), empty outside 0..6.
  static const char* KindWord(enumDDResponseCodeType kind);

protected:
  // int32 value, int32 kind, description, help.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Value = 0;
  CStrPP m_Description;
  CStrPP m_Help;
  enumDDResponseCodeType m_Kind = ddrcTUndefined;
};

// Key of a code in a set: its value.
class CDDResponseCode_makeKey {
public:
  static int32_t make_key(const CDDResponseCode& item) { return item.getValue(); }
  int32_t operator()(const CDDResponseCode& item) const { return make_key(item); }
};

// ---- CDDResponseCodeSet -------------------------------------------------------------------------
// XML: <RESPONSE_CODES>, the codes in ascending key order, </RESPONSE_CODES>.
class CDDResponseCodeSet : public CDDSetClass<CDDResponseCode, int32_t, CDDResponseCode_makeKey,
                                              i_enumDDResponseCodeSetSign, "RESPONSE_CODES"> {};

// ---- CDDResponseCodes ---------------------------------------------------------------------------
class CDDResponseCodes : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDResponseCodesSign;

  // No definition, an empty set.
  CDDResponseCodes();
  // A copy of the definition, an empty set.
  explicit CDDResponseCodes(const CDDDefinition& definition);
  // The CDDObject part (definition, change levels, flag) and the set.
  CDDResponseCodes(const CDDResponseCodes& other);
  ~CDDResponseCodes() override;
  // The definition and the set; change levels and flag of the target stay.
  CDDResponseCodes& operator=(const CDDResponseCodes& other);

  // The sets are equal; the definitions are not compared.
  bool operator==(const CDDResponseCodes& other) const;
  bool operator!=(const CDDResponseCodes& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator; order items by definition id.
  bool operator<(const CDDResponseCodes& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDResponseCodes* CastToResponseCodes() override;

  // The held set (null only after setResponseCodeSet(nullptr) or reading its absent marker).
  CDDResponseCodeSet* getResponseCodeSet() { return m_Set.get(); }
  const CDDResponseCodeSet* getcResponseCodeSet() const { return m_Set.get(); }
  void putResponseCodeSet(const CDDResponseCodeSet& set);
  // Takes ownership; the pointer already held changes nothing.
  void setResponseCodeSet(CDDResponseCodeSet* set);

  // Adds a copy under the code's value (a set is created when none is held); a value already
  // present throws E_INVALIDARG "Set Required unique key value!" and keeps the set unchanged.
  void AddResponseCode(const CDDResponseCode& code);
  // The code of that value, null when absent or when no set is held.
  CDDResponseCode* getResponseCode(int32_t value);
  const CDDResponseCode* getcResponseCode(int32_t value) const;
  // Number of codes (0 without a set).
  int32_t getCount() const;

  // The set's text at the same level (empty without a set).
  CStrPP ToString(int32_t level) const override;
  // Does nothing.
  void FromString(const CStrPP& text) override;
  // The set's XML (nothing without a set).
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "rescodes_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // The set in full form, or the marker 0x1203.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKResponseCodesDef; }
  // False unless other's definition has kind 18 and other is a CDDResponseCodes; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDResponseCodeSet> m_Set;
};

// ---- CDDResponseCodeSpecifier -------------------------------------------------------------------
class CDDResponseCodeSpecifier : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDResponseCodeSpecifierSign;

  // Kind -1, neither definition nor set.
  CDDResponseCodeSpecifier();
  CDDResponseCodeSpecifier(const CDDResponseCodeSpecifier& other);
  ~CDDResponseCodeSpecifier() override;
  CDDResponseCodeSpecifier& operator=(const CDDResponseCodeSpecifier& other);

  // Equal kinds; definitions both absent or both equal; sets both absent or both equal.
  bool operator==(const CDDResponseCodeSpecifier& other) const;
  bool operator!=(const CDDResponseCodeSpecifier& other) const { return !(*this == other); }

  enumDDResponseCodeSpecifierType getKind() const { return m_Kind; }
  // Releases definition and set and stores the kind; Embedded then holds a new empty set,
  // Reference a new default definition, any other kind neither.
  void putKind(enumDDResponseCodeSpecifierType kind);

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  // Releases the set, stores a copy of the definition, kind Reference.
  void putDefinition(const CDDDefinition& definition);
  // Releases definition and set, kind Reference, takes ownership. The pointer already held
  // changes nothing.
  void setDefinition(CDDDefinition* definition);

  CDDResponseCodeSet* getResponseCodeSet() { return m_Set.get(); }
  const CDDResponseCodeSet* getcResponseCodeSet() const { return m_Set.get(); }
  // Releases the definition, stores a copy of the set, kind Embedded.
  void putResponseCodeSet(const CDDResponseCodeSet& set);
  // Releases definition and set, kind Embedded, takes ownership. The pointer already held
  // changes nothing.
  void setResponseCodeSet(CDDResponseCodeSet* set);

  // Empty at level <= 0; "RESPONSE_CODE_SPECIFIER{Kind:k}" at 1; the definition or the set
  // at level - 1 from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDResponseCodeSpecifier.FromString".
  void FromString(const CStrPP& text) override;
  // <RESPONSE_CODE_SPECIFIER Kind = "k" RESPONSE_CODE_TYPE = , the set's or the definition's
  // XML, />.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check of the three kinds: copies, compares and round-trips specifiers on `out`.
  static bool TestObject(std::ostream& out);

protected:
  // int32 kind, then the set (kind 0) or the definition (kind 1) in full form.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  enumDDResponseCodeSpecifierType m_Kind = ddrcsTUndefined;
  std::unique_ptr<CDDDefinition> m_Definition;
  std::unique_ptr<CDDResponseCodeSet> m_Set;
};
