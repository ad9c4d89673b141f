/*
 * Keeps, compares, prints and serializes references to data items. A reference holds an optional
 * definition and an optional path; each path step holds a start definition, a kind that says which
 * one of member name, element definition or index applies, and an optional next step, so paths
 * form a chain of owned objects. Copying, comparing, writing and reading a reference pass down
 * that chain, and every step switches on its kind to choose the part to handle. Write and Read
 * must agree on field order, because the kind read from the stream decides what is read next.
 */
#include "ddmodel/foundation/CDDReference.h"

#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

// ---- CDDReference ----------------------------------------------------------------------------------

CDDReference::CDDReference() = default;

// The definition is constructed directly in the reference's in-place storage, and the path stays
// null.
CDDReference::CDDReference(const CDDDefinition& definition) : m_Definition(std::in_place, definition) {}

// The path is copied and the definition stays absent, so operator< gives true for such a reference
// on either side until a definition is set.
CDDReference::CDDReference(const CDDReferencePath& path) : m_ReferencePath(std::make_unique<CDDReferencePath>(path)) {}

// Written out because a unique_ptr member cannot be copied: the new reference gets its own
// definition and path, and later changes to one reference do not reach the other.
CDDReference::CDDReference(const CDDReference& other) : CDDPersistent(other) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_ReferencePath, other.m_ReferencePath);
}

CDDReference::~CDDReference() = default;

CDDReference& CDDReference::operator=(const CDDReference& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Definition, other.m_Definition);
    AssignOwnedCopy(m_ReferencePath, other.m_ReferencePath);
  }
  return *this;
}

// Compares definition and path only; state held by the CDDPersistent base takes no part.
bool CDDReference::operator==(const CDDReference& other) const {
  return SameOptional(m_Definition.get(), other.m_Definition.get()) &&
         SameOptional(m_ReferencePath.get(), other.m_ReferencePath.get());
}

bool CDDReference::operator<(const CDDReference& other) const {
  if (!m_Definition || !other.m_Definition) {
    return true;
  }
  // Paths are ignored here: ids 7 and 9 give true, 9 and 7 give false, and two references with id
  // 7 but different paths are each not less than the other.
  return m_Definition->getID() < other.m_Definition->getID();
}

// In this group the put methods copy and leave the argument with the caller, while the set methods
// take over the pointer, so it must be one that can be deleted and the caller must not delete it
// again.
void CDDReference::putDefinition(const CDDDefinition& definition) { AssignOwnedCopy(m_Definition, &definition); }
void CDDReference::setDefinition(CDDDefinition* definition) { TakeOwned(m_Definition, definition); }
void CDDReference::putReferencePath(const CDDReferencePath& path) { AssignOwnedCopy(m_ReferencePath, &path); }
void CDDReference::setReferencePath(CDDReferencePath* path) { TakeOwned(m_ReferencePath, path); }

CStrPP CDDReference::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("REFERENCE{");
  if (m_Definition) {
    text << "Definition:" << m_Definition->ToString(level - 1);
  }
  // The path is left out at level 1 although the definition is still printed. Since each nesting
  // lowers the level by one, the level also limits how many path steps appear: ToString(3) shows
  // the path at level 2 and its next step at level 1, where the chain stops.
  if (level > 1 && m_ReferencePath) {
    text << ", ReferencePath:" << m_ReferencePath->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDReference::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDReference.FromString"); }

void CDDReference::ToXML(std::ostream& stream) const {
  stream << "<REFERENCE>";
  if (m_Definition) {
    m_Definition->ToXML(stream);
  }
  if (m_ReferencePath) {
    m_ReferencePath->ToXML(stream);
  }
  stream << "</REFERENCE>";
}

// Both fields go through the optional-object helper even when absent, so the stream always has two
// entries and Read can take them in the same order.
void CDDReference::Write(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Definition);
  WriteOptionalObject(stream, m_ReferencePath);
}

void CDDReference::Read(std::istream& stream) {
  ReadOptionalObject(stream, m_Definition);
  ReadOptionalObject(stream, m_ReferencePath);
}

// ---- CDDReferencePath ------------------------------------------------------------------------------

CDDReferencePath::CDDReferencePath() : m_Definition(std::make_unique<CDDDefinition>()) {}

// Only the part that belongs to the kind is copied; the rest keep their defaults. A path given
// member "Value" and then index 2 has kind 3, so its copy has index 2 and an empty member name.
CDDReferencePath::CDDReferencePath(const CDDReferencePath& other) : CDDPersistent(other), m_Kind(other.m_Kind) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_ReferencePath, other.m_ReferencePath);
  switch (m_Kind) {
    case i_ddrpKCollectionMember: m_CollectionMember = other.m_CollectionMember; break;
    case i_ddrpKArrayRefByDefinition: AssignOwnedCopy(m_ArrayItemDefinition, other.m_ArrayItemDefinition); break;
    case i_ddrpKArrayRefByIndex: m_ArrayItemIndex = other.m_ArrayItemIndex; break;
    default: break;
  }
}

CDDReferencePath::~CDDReferencePath() = default;

CDDReferencePath& CDDReferencePath::operator=(const CDDReferencePath& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Definition, other.m_Definition);
    AssignOwnedCopy(m_ReferencePath, other.m_ReferencePath);
    m_Kind = other.m_Kind;
    // Unlike a newly constructed copy, the target may still hold a part from its earlier kind.
    // Kinds 1 and 3 therefore drop the old element definition, while an old member name or index
    // stays behind, ignored by comparison and output under the new kind.
    switch (m_Kind) {
      case i_ddrpKCollectionMember:
        m_CollectionMember = other.m_CollectionMember;
        m_ArrayItemDefinition.reset();
        break;
      case i_ddrpKArrayRefByDefinition: AssignOwnedCopy(m_ArrayItemDefinition, other.m_ArrayItemDefinition); break;
      case i_ddrpKArrayRefByIndex:
        m_ArrayItemIndex = other.m_ArrayItemIndex;
        m_ArrayItemDefinition.reset();
        break;
      default: break;
    }
  }
  return *this;
}

bool CDDReferencePath::operator==(const CDDReferencePath& other) const {
  if (!SameOptional(m_Definition.get(), other.m_Definition.get()) ||
      !SameOptional(m_ReferencePath.get(), other.m_ReferencePath.get()) || m_Kind != other.m_Kind) {
    return false;
  }
  // The kinds are known to be equal here, so one switch serves both sides. Leftover parts of other
  // kinds do not count: two steps with index 2 match even if their unused member names differ.
  switch (m_Kind) {
    case i_ddrpKCollectionMember:
      return CStrPP::strCompare(m_CollectionMember.ptr(), other.m_CollectionMember.ptr()) == 0;
    case i_ddrpKArrayRefByDefinition:
      return SameOptional(m_ArrayItemDefinition.get(), other.m_ArrayItemDefinition.get());
    case i_ddrpKArrayRefByIndex: return m_ArrayItemIndex == other.m_ArrayItemIndex;
    default: return true;
  }
}

bool CDDReferencePath::operator<(const CDDReferencePath& /*other*/) const { return true; }

void CDDReferencePath::putDefinition(const CDDDefinition& definition) { AssignOwnedCopy(m_Definition, &definition); }
void CDDReferencePath::setDefinition(CDDDefinition* definition) { TakeOwned(m_Definition, definition); }

void CDDReferencePath::putReferencePath(const CDDReferencePath& path) {
  bool aliases = false;
  // Looks for the argument by address, not by content, in the whole chain starting at this step.
  // With A -> B -> C, A.putReferencePath(C) finds C at the third step; replacing B would destroy C
  // while it is the source. Copying first leaves A -> copy of C.
  for (const CDDReferencePath* step = this; step != nullptr; step = step->m_ReferencePath.get()) {
    aliases = aliases || step == &path;
  }
  if (!aliases) {
    AssignOwnedCopy(m_ReferencePath, &path);
    return;
  }
  // The source is this path or one of its steps: copy it whole before replacing the held step.
  auto copy = std::make_unique<CDDReferencePath>(path);
  m_ReferencePath = std::move(copy);
}

void CDDReferencePath::setReferencePath(CDDReferencePath* path) {
  // Follows the chain of the new path before ownership moves, which is why the caller still owns
  // it when this throws. If A already contains B, B.setReferencePath(A) meets B at the second step
  // and is refused. A null path skips the loop.
  for (const CDDReferencePath* step = path; step != nullptr; step = step->m_ReferencePath.get()) {
    if (step == this) {
      throw ECommonException(DD_E_INVALIDARG, "CDDReferencePath::setReferencePath",
                             "A reference path cannot contain itself.");
    }
  }
  TakeOwned(m_ReferencePath, path);
}

void CDDReferencePath::putCollectionMember(const CStrPP& member) {
  // The name is stored before the kind changes, so if the assignment throws, the step keeps its
  // previous kind.
  m_CollectionMember = member;
  m_Kind = i_ddrpKCollectionMember;
}

void CDDReferencePath::putArrayItemDefinition(const CDDDefinition& definition) {
  m_Kind = i_ddrpKArrayRefByDefinition;
  AssignOwnedCopy(m_ArrayItemDefinition, &definition);
}

void CDDReferencePath::setArrayItemDefinition(CDDDefinition* definition) {
  m_Kind = i_ddrpKArrayRefByDefinition;
  TakeOwned(m_ArrayItemDefinition, definition);
}

void CDDReferencePath::putArrayItemIndex(int32_t index) {
  m_Kind = i_ddrpKArrayRefByIndex;
  m_ArrayItemIndex = index;
}

// The kind and its member, element or index are not part of this text, so steps that differ only
// there print alike; ToXML does show them.
CStrPP CDDReferencePath::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("REFERENCEPATH{");
  if (m_Definition) {
    text << "Definition:" << m_Definition->ToString(level - 1);
  }
  if (level > 1 && m_ReferencePath) {
    text << ", ReferencePath:" << m_ReferencePath->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDReferencePath::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDReferencePath.FromString"); }

// An index step 2 on "Array8" followed by member "Value" of "Record9" gives
// <REFERENCE_PATH>Array8::2<REFERENCE_PATH>Record9::Value</REFERENCE_PATH></REFERENCE_PATH>. Kind
// 0 adds no "::".
void CDDReferencePath::ToXML(std::ostream& stream) const {
  stream << "<REFERENCE_PATH>";
  if (m_Definition) {
    WriteXMLText(stream, m_Definition->getName());
  }
  switch (m_Kind) {
    case i_ddrpKCollectionMember:
      stream << "::";
      WriteXMLText(stream, m_CollectionMember);
      break;
    case i_ddrpKArrayRefByDefinition:
      stream << "::";
      // A kind 2 step may have no element definition; the "::" is then written with nothing after
      // it.
      if (m_ArrayItemDefinition) {
        WriteXMLText(stream, m_ArrayItemDefinition->getName());
      }
      break;
    case i_ddrpKArrayRefByIndex: stream << "::" << m_ArrayItemIndex; break;
    default: break;
  }
  if (m_ReferencePath) {
    m_ReferencePath->ToXML(stream);
  }
  stream << "</REFERENCE_PATH>";
}

void CDDReferencePath::Write(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Definition);
  WriteOptionalObject(stream, m_ReferencePath);
  // The kind comes before its part because Read needs it to know what follows. The nested path has
  // already been written whole, including its own kind and part, so the innermost step's kind is
  // the first in the stream.
  WriteInt32(stream, m_Kind);
  switch (m_Kind) {
    case i_ddrpKCollectionMember: m_CollectionMember.Serialize(stream); break;
    case i_ddrpKArrayRefByDefinition: WriteOptionalObject(stream, m_ArrayItemDefinition); break;
    case i_ddrpKArrayRefByIndex: WriteInt32(stream, m_ArrayItemIndex); break;
    default: break;
  }
}

void CDDReferencePath::Read(std::istream& stream) {
  ReadOptionalObject(stream, m_Definition);
  ReadOptionalObject(stream, m_ReferencePath);
  const int32_t kind = ReadInt32(stream);
  // Checked before the cast, so m_Kind never takes a value outside the enum from a stream; the
  // definition and nested path have been read by then. The test relies on the kinds being
  // contiguous: a new kind needs this bound moved and a case in both copy operations, operator==,
  // ToXML, Write and Read.
  if (kind < i_ddrpKValue || kind > i_ddrpKArrayRefByIndex) {
    ThrowSerializeError("impossible reference path kind");
  }
  m_Kind = static_cast<enumDDReferencePathKind>(kind);
  switch (m_Kind) {
    case i_ddrpKCollectionMember: m_CollectionMember.Deserialize(stream); break;
    case i_ddrpKArrayRefByDefinition: ReadOptionalObject(stream, m_ArrayItemDefinition); break;
    case i_ddrpKArrayRefByIndex: m_ArrayItemIndex = ReadInt32(stream); break;
    default: break;
  }
}

// Builds one reference with both fields set, then checks copy construction, assignment into an
// empty reference and a serialization round trip. No path returns false, so a mismatch has to
// surface through the SelfCheck helpers.
bool CDDReference::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDReference ...");
  std::unique_ptr<CDDReference> ref1;
  std::unique_ptr<CDDReference> ref2;
  std::unique_ptr<CDDReference> ref3;
  SelfCheckStep(out, "[Ref1 = new CDDReference(CDDDefinition(7, \"Var7\", i_ddoKVariableDef))]",
                [&] { ref1 = std::make_unique<CDDReference>(CDDDefinition(7, "Var7", i_ddoKVariableDef)); });
  SelfCheckStep(out, "[Ref1->putReferencePath(Path)]", [&] {
    CDDReferencePath path;
    path.putDefinition(CDDDefinition(7, "Var7", i_ddoKVariableDef));
    path.putCollectionMember("Member1");
    ref1->putReferencePath(path);
  });
  SelfCheckStep(out, "[Ref2 = new CDDReference(Ref1)]", [&] { ref2 = std::make_unique<CDDReference>(*ref1); });
  SelfCheckRequireEqual(*ref2 == *ref1);
  SelfCheckStep(out, "[Ref3 = new CDDReference()]", [&] { ref3 = std::make_unique<CDDReference>(); });
  SelfCheckStep(out, "[*Ref3 = *Ref1]", [&] { *ref3 = *ref1; });
  SelfCheckRequireEqual(*ref3 == *ref1);
  out << ref1->ToString(3) << "\n";

  CDDReference fresh;
  SelfCheckSerialization(out, *ref1, fresh);

  SelfCheckStep(out, "[delete Ref3]", [&] { ref3.reset(); });
  SelfCheckStep(out, "[delete Ref2]", [&] { ref2.reset(); });
  SelfCheckStep(out, "[delete Ref1]", [&] { ref1.reset(); });
  return true;
}

bool CDDReferencePath::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDReferencePath ...");
  std::unique_ptr<CDDReferencePath> path1;
  std::unique_ptr<CDDReferencePath> path2;
  std::unique_ptr<CDDReferencePath> path3;
  SelfCheckStep(out, "[Path1 = new CDDReferencePath()]", [&] { path1 = std::make_unique<CDDReferencePath>(); });
  SelfCheckStep(out, "[Path1->putDefinition(Array)]",
                [&] { path1->putDefinition(CDDDefinition(8, "Array8", i_ddoKArrayDef)); });
  SelfCheckStep(out, "[Path1->putArrayItemIndex(2)]", [&] { path1->putArrayItemIndex(2); });
  // Nesting a member step under an index step makes the copies, comparisons and serialization
  // below recurse and use two different kinds.
  SelfCheckStep(out, "[Path1->putReferencePath(Member)]", [&] {
    CDDReferencePath member;
    member.putDefinition(CDDDefinition(9, "Record9", i_ddoKRecordDef));
    member.putCollectionMember("Value");
    path1->putReferencePath(member);
  });
  SelfCheckStep(out, "[Path2 = new CDDReferencePath(Path1)]",
                [&] { path2 = std::make_unique<CDDReferencePath>(*path1); });
  SelfCheckRequireEqual(*path2 == *path1);
  SelfCheckStep(out, "[Path3 = new CDDReferencePath()]", [&] { path3 = std::make_unique<CDDReferencePath>(); });
  SelfCheckStep(out, "[*Path3 = *Path1]", [&] { *path3 = *path1; });
  SelfCheckRequireEqual(*path3 == *path1);
  out << path1->ToString(3) << "\n";

  // Starts as kind 0 with a default definition, so the kind, index and nested step must all come
  // from the stream.
  CDDReferencePath fresh;
  SelfCheckSerialization(out, *path1, fresh);

  SelfCheckStep(out, "[delete Path3]", [&] { path3.reset(); });
  SelfCheckStep(out, "[delete Path2]", [&] { path2.reset(); });
  SelfCheckStep(out, "[delete Path1]", [&] { path1.reset(); });
  return true;
}
