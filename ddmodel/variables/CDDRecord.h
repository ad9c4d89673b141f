#pragma once
// Records and their members.
//
//  CDDMember       one named member: the definition of the item it refers to, its member name
//                  (Ident), description, help and, at run time, a copy of the referred variable
//  CDDMemberList   members in order (XML: <MEMBER_LIST>)
//  CDDMemberSet    members keyed by member name (XML: <MEMBERS>)
//  CDDRecord       the RECORD item (kind 13): label, help, member list and response codes
//
// A member's variable is run-time state: it is copied with the member but takes no part in
// equality and is never written to or read from a stream. The engine hands every member a fresh
// copy of the variable its definition names (setVariable).

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDVariable;
class CDDResponseCodeSpecifier;

// ---- CDDMember ----------------------------------------------------------------------------------
class CDDMember : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMemberSign;

  // Empty member name, empty texts, the default definition, no variable.
  CDDMember();
  // The member name.
  explicit CDDMember(const CStrPP& ident);
  // Copies definition, texts and the variable (a new copy of it).
  CDDMember(const CDDMember& other);
  ~CDDMember() override;
  // Definition and variable as owned optional sub-objects (absent in the source: deleted here),
  // then the texts.
  CDDMember& operator=(const CDDMember& other);

  // Definitions (both absent or equal), Ident, Description, Help. The variable takes no part.
  bool operator==(const CDDMember& other) const;
  bool operator!=(const CDDMember& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDMember& other) const;

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  // Replaces the held definition by a copy.
  void putDefinition(const CDDDefinition& definition);
  // Takes ownership; the pointer already held changes nothing; null leaves the member without.
  void setDefinition(CDDDefinition* definition);

  CStrPP getIdent() const { return m_Ident; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& description) { m_Description = description; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  // The variable attached during processing, null when there is none.
  CDDVariable* getVariable() { return m_Variable.get(); }
  const CDDVariable* getcVariable() const { return m_Variable.get(); }
  // Takes ownership of variable. A member without a variable takes it; a member with one takes it
  // only when both variables' definitions are equal (the old one is deleted). A variable that is
  // refused is deleted: the caller has handed it over either way. Null releases the held variable;
  // the pointer already held changes nothing.
  void setVariable(CDDVariable* variable);
  // A member without a variable stores a copy; a member whose variable has an equal definition
  // assigns the argument into it; otherwise nothing changes.
  void putVariable(const CDDVariable& variable);

  // Empty at level <= 0; "MEMBER{Definition:" + definition at level - 1; from level 2
  // ", Ident:", ", Description:", ", Help:"; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDMember.FromString".
  void FromString(const CStrPP& text) override;
  // <MEMBERS_ELEMENT NAME = "definition name" id = "ident" [DESCRIPTION = "…"] [HELP = "…"]/>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Ident, definition (full form or 0x1007), description, help. The variable is not written.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDDefinition> m_Definition;
  CStrPP m_Help;
  CStrPP m_Description;
  CStrPP m_Ident;
  std::unique_ptr<CDDVariable> m_Variable;
};

// Key of a member in a member set: its member name.
class CDDMember_makeKey {
public:
  static CStrPP make_key(const CDDMember& item) { return item.getIdent(); }
  CStrPP operator()(const CDDMember& item) const { return make_key(item); }
};

class CDDMemberList : public CDDListClass<CDDMember, i_enumDDMemberListSign, "MEMBER_LIST"> {};

class CDDMemberSet : public CDDSetClass<CDDMember, CStrPP, CDDMember_makeKey, i_enumDDMemberSetSign, "MEMBERS"> {};

// ---- What a record and a variable list show alike ------------------------------------------------
// Both hold a label, a help text, members and response codes.

// <element LABEL = "…" [HELP = "…"]>, the members, the response codes (each when present),
// </element>.
void MemberGroupToXML(std::ostream& stream, const char* element, const CStrPP& label, const CStrPP& help,
                      const CDDPersistent* members, const CDDPersistent* codes);
// ", Members:" and codesTag, each followed by its object at level - 1 when present.
void AppendMemberGroupText(CStrPP& text, int32_t level, const CDDPersistent* members, const char* codesTag,
                           const CDDPersistent* codes);

// ---- CDDRecord ----------------------------------------------------------------------------------
class CDDRecord : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDRecordSign;

  // A new definition of kind Record (id -1, name "unknown"), an empty member list, a default
  // response code specifier.
  CDDRecord();
  // A copy of the definition, an empty member list, a default specifier.
  explicit CDDRecord(const CDDDefinition& definition);
  CDDRecord(const CDDRecord& other);
  ~CDDRecord() override;
  // Definition, members, response codes, label and help; change levels and flag of the target
  // stay.
  CDDRecord& operator=(const CDDRecord& other);

  // Members, definition, label, help, response codes (sub-objects both absent or equal).
  bool operator==(const CDDRecord& other) const;
  bool operator!=(const CDDRecord& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDRecord& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDRecord* CastToRecord() override;

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  CDDMemberList* getMembers() { return m_Members.get(); }
  const CDDMemberList* getcMembers() const { return m_Members.get(); }
  void putMembers(const CDDMemberList& members);
  // Takes ownership; the pointer already held changes nothing.
  void setMembers(CDDMemberList* members);

  CDDResponseCodeSpecifier* getResponseCodes() { return m_ResponseCodes.get(); }
  const CDDResponseCodeSpecifier* getcResponseCodes() const { return m_ResponseCodes.get(); }
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  // Takes ownership; the pointer already held changes nothing.
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  // Empty at level <= 0; "RECORD{Definition:" + definition at the same level; from level 2
  // ", Label:", ", Help:", ", Members:" and ", ResponseCodes:" (sub-objects at level - 1); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDRecord.FromString".
  void FromString(const CStrPP& text) override;
  // <RECORD LABEL = "…" [HELP = "…"]>, the member list, the response codes, </RECORD>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "record_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, help, member list (full form or 0x1111), specifier (full form or 0x1054).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKRecordDef; }
  // False unless other's definition has kind Record and other is a CDDRecord; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  CStrPP m_Help;
  CStrPP m_Label;
  std::unique_ptr<CDDMemberList> m_Members;
  std::unique_ptr<CDDResponseCodeSpecifier> m_ResponseCodes;
};
