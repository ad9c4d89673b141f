#pragma once
// CDDObject: abstract base of every device-description item. It gives the item its identity (a
// CDDDefinition held inside the item, since items are copied on every read and store of the
// engine), two change levels, the AttributesAvailable flag, the common binary form,
// equality, copying and the casts by item kind.
//
// CDDObjectPtr: owning pointer to an item of any class. It is written and read without knowing
// the item's class: the reader creates the class from the signature it reads, through a table
// signature -> creator to which every item class adds itself (CDDObjectClassRegistrar).
//
// Accessor ownership rule of the whole model:
//  - getX / getcX return a held sub-object by pointer into the object (getcX is the const form);
//    plain values are returned by value (strings as copies);
//  - putX takes a const reference and stores a copy (sub-objects by AssignOwnedCopy);
//  - setX takes a pointer and takes ownership of it (the sub-object held before is deleted;
//    null leaves the field empty).
//
// Writing an item class:
//  - derive from CDDObject (directly or through a base); the default constructor calls
//    CDDObject(kind) with the class's own kind;
//  - implement GetObjectCopy (new copy), WriteObject/ReadObject (own fields), getTopObjectType,
//    CompareTo (own fields), getClassType, ToString, ToXML, FromString;
//  - its own operator= calls AssignDefinition(other) and copies its fields; it leaves the
//    change levels and AttributesAvailable of the target as they were (CDDObject::operator=
//    copies them);
//  - override the cast of its own kind: `CDDMenu* CastToMenu() override
//    { return IsOfKind(i_ddoKMenuDef) ? this : nullptr; }`; every other cast answers null;
//  - register it once in its .cpp: `static const CDDObjectClassRegistrar<CDDMenu> s_reg;`.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDVariable;
class CDDCommand;
class CDDMenu;
class CDDEditDisplay;
class CDDMethod;
class CDDRefresh;
class CDDUnit;
class CDDWriteAsOne;
class CDDArray;
class CDDCollection;
class CDDItemArray;
class CDDConnection;
class CDDBlock;
class CDDRecord;
class CDDDomain;
class CDDVariableList;
class CDDProgram;
class CDDTransactionDef;
class CDDResponseCodes;
class CDDObjectVariable;

class CDDObject : public CDDPersistent {
public:
  // No definition.
  CDDObject();
  // A copy of definition.
  explicit CDDObject(const CDDDefinition& definition);
  // A new definition (id, name, kind) with an empty named-parameter list.
  CDDObject(int32_t id, const CStrPP& name, enumDDObjectKind kind);
  // A new definition with id -1, name "unknown" and the kind.
  explicit CDDObject(enumDDObjectKind kind);
  // A copy of the definition; change levels and flag copied.
  CDDObject(const CDDObject& other);
  // Takes the other's definition; change levels and flag copied. The other is left without one.
  CDDObject(CDDObject&& other) noexcept;
  ~CDDObject() override;

  // Copies the definition (into the held one), both change levels and the flag.
  virtual CDDObject& operator=(const CDDObject& other);
  // Always false.
  virtual bool operator<(const CDDObject& other) const;
  // Definitions equal, change levels equal, last change levels equal, flags equal, and
  // CompareTo(other), in that order. Two objects without definition have equal definitions.
  virtual bool operator==(const CDDObject& other) const;
  bool operator!=(const CDDObject& other) const { return !(*this == other); }

  // A new deep copy of the item, owned by the caller.
  virtual CDDObject* GetObjectCopy() const = 0;

  // Casts by the kind of the definition: the item, typed as the class of that kind, when the
  // definition has the kind and the item is of that class; else null. Each item class overrides
  // the cast of its own kind; here every cast answers null.
  virtual CDDVariable* CastToVariable();
  virtual CDDCommand* CastToCommand();
  virtual CDDMenu* CastToMenu();
  virtual CDDEditDisplay* CastToEditDisplay();
  virtual CDDMethod* CastToMethod();
  virtual CDDRefresh* CastToRefresh();
  virtual CDDUnit* CastToUnit();
  virtual CDDWriteAsOne* CastToWriteAsOne();
  virtual CDDArray* CastToArray();
  virtual CDDCollection* CastToCollection();
  virtual CDDItemArray* CastToItemArray();
  virtual CDDConnection* CastToConnection();
  virtual CDDBlock* CastToBlock();
  virtual CDDRecord* CastToRecord();
  virtual CDDDomain* CastToDomain();
  virtual CDDVariableList* CastToVariableList();
  virtual CDDProgram* CastToProgram();
  // Kinds 0 and 8 (variables and arrays).
  virtual CDDObjectVariable* CastToObjectVariable();
  virtual CDDTransactionDef* CastToTransactionDef();
  virtual CDDResponseCodes* CastToResponseCodes();

  // The held definition, a pointer into the item that stays valid for the item's life (null only
  // for an object built or read without one, or after setDefinition(nullptr)).
  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  // Stores a copy (in place).
  void putDefinition(const CDDDefinition& definition);
  // Takes ownership: the item's own definition changes nothing; null leaves the item without
  // definition; any other definition gives the item its contents and is deleted, so the caller
  // must not use it afterwards.
  void setDefinition(CDDDefinition* definition);
  // The definition's kind, id and name; i_ddoKUndefined, 0 and "" for an item without definition.
  enumDDObjectKind getDefinitionKind() const { return m_Definition ? m_Definition->getKind() : i_ddoKUndefined; }
  int32_t getDefinitionID() const { return m_Definition ? m_Definition->getID() : 0; }
  CStrPP getDefinitionName() const { return m_Definition ? m_Definition->getName() : CStrPP(); }
  // Both items have definitions and their ids are equal.
  bool IsSameItem(const CDDObject& other) const {
    return m_Definition && other.m_Definition && m_Definition->getID() == other.m_Definition->getID();
  }

  bool getAttributesAvailable() const { return m_AttributesAvailable; }
  void putAttributesAvailable(bool available) { m_AttributesAvailable = available; }
  int32_t getChangeLevel() const { return m_ChangeLevel; }
  void putChangeLevel(int32_t level) { m_ChangeLevel = level; }
  int32_t getLastChangeLevel() const { return m_LastChangeLevel; }
  void putLastChangeLevel(int32_t level) { m_LastChangeLevel = level; }

  // <BRVObject IDENTIFIER = "<definition name>">, the item's ToXML, </BRVObject>.
  void ObjectToXML(std::ostream& stream) const;

protected:
  // Definition (full form or marker 0x1007), one byte AttributesAvailable, then WriteObject.
  // The change levels are neither written nor read.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

  // The item class's own fields.
  virtual void WriteObject(std::ostream& stream) const = 0;
  virtual void ReadObject(std::istream& stream) = 0;
  // The kind the class's constructor gives its definition.
  virtual enumDDObjectKind getTopObjectType() const = 0;
  // Compares the item class's own fields (other is of the same class when the definitions match;
  // implementations check with dynamic_cast).
  virtual bool CompareTo(const CDDObject& other) const = 0;

  // True when the item has a definition of kind `kind`.
  bool IsOfKind(enumDDObjectKind kind) const;
  // The part of an item class's own operator= that touches the base: the definition only.
  void AssignDefinition(const CDDObject& other);
  // What the copy constructor copies of the base besides the definition: both change levels, the
  // flag and the stream version. With the class's own operator=, an item becomes a copy in place.
  void AssignObjectState(const CDDObject& other);
  // The definition's binary form: its full form or the marker 0x1007. A failed read leaves the
  // item without definition.
  void WriteDefinition(std::ostream& stream) const;
  void ReadDefinition(std::istream& stream);

private:
  InlineOwned<CDDDefinition> m_Definition;
  int32_t m_ChangeLevel = 0;
  int32_t m_LastChangeLevel = 0;
  bool m_AttributesAvailable = false;
};

// ---- Table signature -> item class, used by CDDObjectPtr::Read ------------------------------------
using CDDObjectCreator = CDDObject* (*)();

// Adds an item class to the table. Returns false (and changes nothing) when the signature is not
// an item signature (below 0x100 and not 0x47) or is already taken by another creator.
bool RegisterObjectClass(int32_t signature, CDDObjectCreator creator);
// The creator of a signature, or null.
CDDObjectCreator FindObjectClass(int32_t signature);

// A static object of this type adds T (default-constructible, T::ClassType) to the table.
template <class T>
struct CDDObjectClassRegistrar {
  CDDObjectClassRegistrar() { RegisterObjectClass(T::ClassType, &Create); }
  static CDDObject* Create() { return new T(); }
};

// ---- CDDObjectPtr ----------------------------------------------------------------------------------
class CDDObjectPtr : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDObjectPtrSign;

  CDDObjectPtr() = default;
  // Takes ownership of object (no copy).
  explicit CDDObjectPtr(CDDObject* object);
  // Holds a copy of the source's item (GetObjectCopy), nothing when it holds nothing.
  CDDObjectPtr(const CDDObjectPtr& other);
  CDDObjectPtr(CDDObjectPtr&& other) noexcept;
  ~CDDObjectPtr() override;

  // Deletes the held item and holds a copy of the source's item (or nothing).
  virtual CDDObjectPtr& operator=(const CDDObjectPtr& other);
  CDDObjectPtr& operator=(CDDObjectPtr&& other) noexcept;
  // Identity: both hold the very same item object (two empty pointers are equal).
  virtual bool operator==(const CDDObjectPtr& other) const;
  bool operator!=(const CDDObjectPtr& other) const { return !(*this == other); }

  CDDObject* getPtr() { return m_Object.get(); }
  const CDDObject* getcPtr() const { return m_Object.get(); }
  // Deletes the held item and takes ownership of object.
  void Attach(CDDObject* object);
  // Gives up the held item; the caller owns it.
  CDDObject* Detach();

  // "OBJECT_PTR{Name:<name of the held item's definition>}" at every level (empty name when
  // nothing or no definition is held).
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "void CDDObjectPtr::FromString(const String& Text)".
  void FromString(const CStrPP& text) override;
  // <ID>name</ID> (name escaped; empty when nothing is held).
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

protected:
  // The held item's full form, or 0x1000 when nothing is held.
  void Write(std::ostream& stream) const override;
  // Reads a signature: 0x1000 nothing; a registered item signature creates that class and reads
  // it; any other signature throws ECommonException E_UNEXPECTED, source "CDDObjectPtr::Read()",
  // "The Object has the wrong kind for that action!". Nothing is held after a failure.
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDObject> m_Object;
};

// Key of an object pointer in CDDObjectSet: the id of the held item's definition. An empty
// pointer or an item without definition has no key: ECommonException E_INVALIDARG.
class CDDObjectPtr_makeKey {
public:
  static int32_t make_key(const CDDObjectPtr& item);
  int32_t operator()(const CDDObjectPtr& item) const { return make_key(item); }
};
