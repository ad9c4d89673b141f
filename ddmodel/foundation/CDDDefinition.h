#pragma once
// CDDDefinition: the identity of a device-description item (kind, id, name and a bag of named
// parameters). Items hold one, definition lists and sets name items without holding them, and
// the engine looks items up by id or by name.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/SharedText.h"

class CDDNamedVariantList;

// Kind of a device-description item (values as the automation type library publishes them).
enum enumDDObjectKind : int32_t {
  i_ddoKUndefined = -1,
  i_ddoKVariableDef = 0,
  i_ddoKCommandDef = 1,
  i_ddoKMenuDef = 2,
  i_ddoKEditDisplayDef = 3,
  i_ddoKMethodDef = 4,
  i_ddoKRefreshDef = 5,
  i_ddoKUnitDef = 6,
  i_ddoKWriteAsOneDef = 7,
  i_ddoKArrayDef = 8,
  i_ddoKCollectionDef = 9,
  i_ddoKItemArrayDef = 10,
  i_ddoKConnectionDef = 11,
  i_ddoKBlockDef = 12,
  i_ddoKRecordDef = 13,
  i_ddoKDomainDef = 14,
  i_ddoKVariableListDef = 15,
  i_ddoKProgramDef = 16,
  i_ddoKTransactionDefDef = 17,
  i_ddoKResponseCodesDef = 18,
};

class CDDDefinition : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDefinitionSign;

  // Kind -1, id 0, name "unknown", an empty named-parameter list.
  CDDDefinition();
  CDDDefinition(int32_t id, const CStrPP& name, enumDDObjectKind kind);
  CDDDefinition(const CDDDefinition& other);
  // Takes the other's name and named parameters; the other may then only be destroyed or assigned.
  CDDDefinition(CDDDefinition&& other) noexcept;
  ~CDDDefinition() override;
  // Copies name, kind, id and the named parameters.
  CDDDefinition& operator=(const CDDDefinition& other);
  CDDDefinition& operator=(CDDDefinition&& other) noexcept;

  // Same kind and: kind -1 (undefined definitions are all equal), or equal non-zero ids, or names
  // equal by CStrPP::strCompare. So the model finds an item by its id or by its name.
  bool operator==(const CDDDefinition& other) const;
  bool operator!=(const CDDDefinition& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator; order definitions by getID.
  bool operator<(const CDDDefinition& other) const;

  enumDDObjectKind getKind() const { return m_Kind; }
  int32_t getID() const { return m_ID; }
  CStrPP getName() const { return m_Name.get(); }
  // The name without a copy.
  const CStrPP& getcName() const { return m_Name.get(); }

  // The held list (no copy); null only after setNamedParameters(nullptr) or a read of an absent list.
  CDDNamedVariantList* getNamedParameters();
  const CDDNamedVariantList* getcNamedParameters() const;
  // Stores a copy.
  void putNamedParameters(const CDDNamedVariantList& list);
  // Takes ownership of list (null leaves the field empty).
  void setNamedParameters(CDDNamedVariantList* list);

  // Empty for level <= 0; "DEFINITION{Name:<name>}" at 1; ", Kind:<kind>" added from level 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDDefinition.FromString".
  void FromString(const CStrPP& text) override;
  // <OBJECT_REF idref = "<name>"/> (name escaped).
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints definitions on `out`.
  // Returns true; a failure leaves by an exception.
  static bool TestObject(std::ostream& out);

protected:
  // int32 kind, int32 id, name, named-parameter list (full form or marker 0x1112).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  enumDDObjectKind m_Kind = i_ddoKUndefined;
  CSharedText m_Name;  // definitions are copied everywhere: their copies share the name
  int32_t m_ID = 0;
  DefaultOwned<CDDNamedVariantList> m_NamedParameters;  // default from the constructors
};

// Key of a definition in the definition sets: its id.
class CDDDefinition_makeKey {
public:
  static int32_t make_key(const CDDDefinition& item) { return item.getID(); }
  int32_t operator()(const CDDDefinition& item) const { return make_key(item); }
};
