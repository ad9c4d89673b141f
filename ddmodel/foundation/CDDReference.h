#pragma once
// CDDReference names an item and, optionally, a path into it. CDDReferencePath is one step of
// such a path (the whole item, a collection member by name, an array element by definition or by
// index) and may continue with a nested path. Commands use them to say which variable or element
// a request or reply byte belongs to.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDReferencePath;

// What one step of a reference path selects.
enum enumDDReferencePathKind : int32_t {
  i_ddrpKValue = 0,                 // the item itself
  i_ddrpKCollectionMember = 1,      // a collection member by name
  i_ddrpKArrayRefByDefinition = 2,  // an array element by its definition
  i_ddrpKArrayRefByIndex = 3,       // an array element by its index
};

class CDDReference : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDReferenceSign;

  // No definition, no path.
  CDDReference();
  explicit CDDReference(const CDDDefinition& definition);
  explicit CDDReference(const CDDReferencePath& path);
  CDDReference(const CDDReference& other);
  ~CDDReference() override;
  CDDReference& operator=(const CDDReference& other);

  // Definitions both absent, the same object or equal; the same for the paths.
  bool operator==(const CDDReference& other) const;
  bool operator!=(const CDDReference& other) const { return !(*this == other); }
  // True when either has no definition, else by id. Not an ordering: never use it as a
  // comparator; order references by their definitions' ids.
  bool operator<(const CDDReference& other) const;

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  void putDefinition(const CDDDefinition& definition);
  // Held in place: a definition other than the reference's own gives its contents and is deleted;
  // null leaves the reference without one.
  void setDefinition(CDDDefinition* definition);

  CDDReferencePath* getReferencePath() { return m_ReferencePath.get(); }
  const CDDReferencePath* getcReferencePath() const { return m_ReferencePath.get(); }
  void putReferencePath(const CDDReferencePath& path);
  void setReferencePath(CDDReferencePath* path);

  // Empty for level <= 0; "REFERENCE{", "Definition:" and its text at level - 1 when present,
  // from level 2 ", ReferencePath:" and the path's text at level - 1 when present, "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDReference.FromString".
  void FromString(const CStrPP& text) override;
  // <REFERENCE>, the definition's and the path's XML when present, </REFERENCE>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Definition (full form or 0x1007), path (full form or 0x1021).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  InlineOwned<CDDDefinition> m_Definition;  // references are copied with every command: held in place
  std::unique_ptr<CDDReferencePath> m_ReferencePath;
};

class CDDReferencePath : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDReferencePathSign;

  // Kind 0, a new default start definition, no nested path, empty member name, no array item
  // definition, index 0.
  CDDReferencePath();
  // Copies definition, nested path, kind and the part of the kind.
  CDDReferencePath(const CDDReferencePath& other);
  ~CDDReferencePath() override;
  // Definition, nested path and kind; then kind 1: member name (array item definition deleted);
  // kind 2: array item definition; kind 3: index (array item definition deleted).
  CDDReferencePath& operator=(const CDDReferencePath& other);

  // Start definitions and nested paths match (both absent, the same object, or equal), kinds are
  // equal, and the part of the kind is equal (member names by CStrPP::strCompare).
  bool operator==(const CDDReferencePath& other) const;
  bool operator!=(const CDDReferencePath& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDReferencePath& other) const;

  enumDDReferencePathKind getPathKind() const { return m_Kind; }

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  void putDefinition(const CDDDefinition& definition);
  void setDefinition(CDDDefinition* definition);

  CDDReferencePath* getReferencePath() { return m_ReferencePath.get(); }
  const CDDReferencePath* getcReferencePath() const { return m_ReferencePath.get(); }
  void putReferencePath(const CDDReferencePath& path);
  // Takes ownership; a path that would contain this path (a cycle) is refused with
  // ECommonException E_INVALIDARG and left to the caller.
  void setReferencePath(CDDReferencePath* path);

  // Setting one kind's part does not clear the others; only the current kind's part is written,
  // compared and shown.
  CStrPP getCollectionMember() const { return m_CollectionMember; }
  void putCollectionMember(const CStrPP& member);  // kind 1

  CDDDefinition* getArrayItemDefinition() { return m_ArrayItemDefinition.get(); }
  const CDDDefinition* getcArrayItemDefinition() const { return m_ArrayItemDefinition.get(); }
  void putArrayItemDefinition(const CDDDefinition& definition);  // kind 2
  void setArrayItemDefinition(CDDDefinition* definition);        // kind 2

  int32_t getArrayItemIndex() const { return m_ArrayItemIndex; }
  void putArrayItemIndex(int32_t index);  // kind 3

  // Empty for level <= 0; "REFERENCEPATH{", "Definition:" and its text at level - 1 when present,
  // from level 2 ", ReferencePath:" and the nested path's text at level - 1 when present, "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDReferencePath.FromString".
  void FromString(const CStrPP& text) override;
  // <REFERENCE_PATH>start name[::member | ::element name | ::index]nested path</REFERENCE_PATH>
  // (texts escaped; nothing for an absent start definition).
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Start definition (or 0x1007), nested path (or 0x1021), int32 kind, then kind 1: member name;
  // kind 2: element definition (or 0x1007); kind 3: int32 index. Reading refuses a kind outside
  // 0..3; the nesting depth is bounded by the reader's depth limit.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  enumDDReferencePathKind m_Kind = i_ddrpKValue;
  std::unique_ptr<CDDDefinition> m_Definition;
  std::unique_ptr<CDDReferencePath> m_ReferencePath;
  CStrPP m_CollectionMember;
  std::unique_ptr<CDDDefinition> m_ArrayItemDefinition;
  int32_t m_ArrayItemIndex = 0;
};
