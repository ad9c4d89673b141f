/*
 * Models response codes at three levels: a single code with value, kind and texts, an item that
 * owns a set of such codes, and a specifier that either embeds a set or refers to one by
 * definition. The specifier's kind decides which sub-object belongs to it, and its setters change
 * kind and sub-objects together so that the two kinds of content are not held at once. The kind is
 * also written first to the stream and tells Read what follows. A sub-object can be missing after
 * a setter was given null, which the methods here allow for.
 */
#include "ddmodel/variables/CDDResponseCode.h"

#include <ostream>
#include <sstream>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

namespace {

// Needed for its constructor's effect during static initialization, although no code here refers
// to it.
const CDDObjectClassRegistrar<CDDResponseCodes> s_ResponseCodesRegistrar;

// Both absent, or both present and equal.
}  // namespace

// ---- CDDResponseCode ----------------------------------------------------------------------------

CDDResponseCode::CDDResponseCode() = default;

CDDResponseCode::CDDResponseCode(int32_t value) : m_Value(value) {}

CDDResponseCode::CDDResponseCode(const CDDResponseCode& other) = default;

CDDResponseCode::~CDDResponseCode() = default;

CDDResponseCode& CDDResponseCode::operator=(const CDDResponseCode& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Kind = other.m_Kind;
    m_Value = other.m_Value;
    m_Description = other.m_Description;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDResponseCode::operator==(const CDDResponseCode& other) const {
  return m_Kind == other.m_Kind && m_Value == other.m_Value && m_Description == other.m_Description &&
         m_Help == other.m_Help;
}

const char* CDDResponseCode::KindWord(enumDDResponseCodeType kind) {
  // The words are indexed by the numeric kind, so their order must follow the enumeration. A new
  // kind needs a word at its own position, and ddrcTMax must not pass the last entry.
  static const char* const kWords[] = {"SUCCESS",    "DATA_ENTRY_WARNING", "MISC_WARNING", "DATA_ENTRY_ERROR",
                                       "MODE_ERROR", "PROCESS_ERROR",      "MISC_ERROR"};
  // Read casts a stored number to the kind without a check, so values outside the table can arrive
  // here. They give an empty word, never null, and callers may look at the first character
  // directly.
  if (kind < ddrcTSUCCESS || kind > ddrcTMax) {
    return "";
  }
  return kWords[kind];
}

CStrPP CDDResponseCode::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("RESPONSE_CODE{");
  // Level 1 yields just "RESPONSE_CODE{}". The kind is printed as a number here and as a word in
  // the XML: the process error built in TestObject ends with "Kind:5" and appears there as
  // PROCESS_ERROR.
  if (level > 1) {
    text << "Value:" << m_Value << ", Description:" << m_Description << ", Help:" << m_Help
         << ", Kind:" << static_cast<int32_t>(m_Kind);
  }
  text << "}";
  return text;
}

void CDDResponseCode::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDResponseCode.FromString"); }

void CDDResponseCode::ToXML(std::ostream& stream) const {
  stream << "<RESPONSE_CODE INTNUMBER = \"" << m_Value << "\" RESPONSE_CODE_TYPE = ";
  const char* word = KindWord(m_Kind);
  if (*word != '\0') {
    stream << '"' << word << '"';
  }
  ConvertAttribute(stream, CStrPP("DESCRIPTION"), m_Description);
  // Trimmed in a copy because this method must not change the object. HELP is left out when
  // nothing remains after trimming, while DESCRIPTION above is written even when empty.
  CStrPP help(m_Help);
  help.Trim(1);
  if (help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), help);
  }
  stream << "/>";
}

void CDDResponseCode::Write(std::ostream& stream) const {
  // Value comes before kind, both as 32-bit integers, then the two texts. Read depends on exactly
  // this order.
  WriteInt32(stream, m_Value);
  WriteInt32(stream, m_Kind);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

void CDDResponseCode::Read(std::istream& stream) {
  m_Value = ReadInt32(stream);
  m_Kind = static_cast<enumDDResponseCodeType>(ReadInt32(stream));
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDResponseCode::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDResponseCode ...");
  std::unique_ptr<CDDResponseCode> code1;
  std::unique_ptr<CDDResponseCode> code2;
  std::unique_ptr<CDDResponseCode> code3;
  SelfCheckStep(out, "RC1 = new CDDResponseCode(12)", [&] {
    code1 = std::make_unique<CDDResponseCode>(12);
    code1->putKind(ddrcTPROCESS_ERROR);
    code1->putDescription("Process error|de|Prozessfehler");
    code1->putHelp("Device reports a process error");
  });
  SelfCheckStep(out, "RC2 = new CDDResponseCode(RC1)", [&] { code2 = std::make_unique<CDDResponseCode>(*code1); });
  SelfCheckRequireEqual(*code2 == *code1);
  SelfCheckStep(out, "RC3 = new CDDResponseCode(); *RC3 = *RC1", [&] {
    code3 = std::make_unique<CDDResponseCode>();
    *code3 = *code1;
  });
  SelfCheckRequireEqual(*code3 == *code1);
  CDDResponseCode fresh;
  SelfCheckSerialization(out, *code1, fresh);
  SelfCheckStep(out, "delete RC1, RC2, RC3", [&] {
    code1.reset();
    code2.reset();
    code3.reset();
  });
  return true;
}

// ---- CDDResponseCodes ---------------------------------------------------------------------------

CDDResponseCodes::CDDResponseCodes() : m_Set(std::make_unique<CDDResponseCodeSet>()) {}

CDDResponseCodes::CDDResponseCodes(const CDDDefinition& definition)
    : CDDObject(definition), m_Set(std::make_unique<CDDResponseCodeSet>()) {}

CDDResponseCodes::CDDResponseCodes(const CDDResponseCodes& other) : CDDObject(other) {
  // The base constructor has copied the definition; m_Set is still null at this point and stays so
  // when the source has no set.
  AssignOwnedCopy(m_Set, other.m_Set);
}

CDDResponseCodes::~CDDResponseCodes() = default;

CDDResponseCodes& CDDResponseCodes::operator=(const CDDResponseCodes& other) {
  if (this != &other) {
    // Of the base part, just the definition is assigned, as in CDDRecord.
    AssignDefinition(other);
    AssignOwnedCopy(m_Set, other.m_Set);
  }
  return *this;
}

bool CDDResponseCodes::operator==(const CDDResponseCodes& other) const {
  // The definition takes no part: two items with different definitions and equal sets are equal.
  // CDDRecord, by contrast, compares its definition too.
  return SameOptional(m_Set.get(), other.m_Set.get());
}

bool CDDResponseCodes::operator<(const CDDResponseCodes& /*other*/) const { return true; }

CDDObject* CDDResponseCodes::GetObjectCopy() const { return new CDDResponseCodes(*this); }

CDDResponseCodes* CDDResponseCodes::CastToResponseCodes() { return IsOfKind(i_ddoKResponseCodesDef) ? this : nullptr; }

void CDDResponseCodes::putResponseCodeSet(const CDDResponseCodeSet& set) { AssignOwnedCopy(m_Set, &set); }

void CDDResponseCodes::setResponseCodeSet(CDDResponseCodeSet* set) {
  // Resetting a unique pointer to the object it already holds would delete that object and keep
  // the dangling pointer. Null is accepted and leaves the item without a set.
  if (set != m_Set.get()) {
    m_Set.reset(set);
  }
}

void CDDResponseCodes::AddResponseCode(const CDDResponseCode& code) {
  // The set can be missing after setResponseCodeSet was given null, so it is created on demand
  // before adding.
  if (!m_Set) {
    m_Set = std::make_unique<CDDResponseCodeSet>();
  }
  m_Set->Add(code);
}

// The result belongs to the set and must not be deleted by the caller. It is null when there is no
// set, so it has to be tested before use.
CDDResponseCode* CDDResponseCodes::getResponseCode(int32_t value) { return m_Set ? m_Set->getItem(value) : nullptr; }

const CDDResponseCode* CDDResponseCodes::getcResponseCode(int32_t value) const {
  return m_Set ? m_Set->getcItem(value) : nullptr;
}

int32_t CDDResponseCodes::getCount() const { return m_Set ? m_Set->getCount() : 0; }

// The item adds no text of its own, so the level is passed on without being reduced. Without a set
// the result is empty.
CStrPP CDDResponseCodes::ToString(int32_t level) const { return m_Set ? m_Set->ToString(level) : CStrPP(); }

void CDDResponseCodes::FromString(const CStrPP& /*text*/) {}

void CDDResponseCodes::ToXML(std::ostream& stream) const {
  if (m_Set) {
    m_Set->ToXML(stream);
  }
}

void CDDResponseCodes::WriteObject(std::ostream& stream) const { WriteOptionalObject(stream, m_Set); }

void CDDResponseCodes::ReadObject(std::istream& stream) { ReadOptionalObject(stream, m_Set); }

bool CDDResponseCodes::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // A matching kind alone does not prove the class, hence the cast that follows.
  if (definition == nullptr || definition->getKind() != i_ddoKResponseCodesDef) {
    return false;
  }
  const auto* codes = dynamic_cast<const CDDResponseCodes*>(&other);
  return codes != nullptr && *this == *codes;
}

bool CDDResponseCodes::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDResponseCodes ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "rescodes_test_xml.xml");
  std::unique_ptr<CDDResponseCodes> codes1;
  std::unique_ptr<CDDResponseCodes> codes2;
  std::unique_ptr<CDDResponseCodes> codes3;
  SelfCheckStep(out, "RCS1 = new CDDResponseCodes(Def)", [&] {
    codes1 = std::make_unique<CDDResponseCodes>(CDDDefinition(1200, "rc_block_codes", i_ddoKResponseCodesDef));
    for (int32_t value = 0; value < 4; ++value) {
      CDDResponseCode code(value);
      // The values 0 to 3 give the kinds 0, 2, 4 and 6, which KindWord turns into SUCCESS,
      // MISC_WARNING, MODE_ERROR and MISC_ERROR.
      code.putKind(static_cast<enumDDResponseCodeType>(value * 2));
      code.putDescription(CStrPP("Code ") + CStrPP(value));
      codes1->AddResponseCode(code);
    }
  });
  SelfCheckStep(out, "RCS2 = new CDDResponseCodes(RCS1)",
                [&] { codes2 = std::make_unique<CDDResponseCodes>(*codes1); });
  SelfCheckRequireEqual(*codes2 == *codes1);
  SelfCheckStep(out, "RCS3 = new CDDResponseCodes(); *RCS3 = *RCS1", [&] {
    codes3 = std::make_unique<CDDResponseCodes>();
    *codes3 = *codes1;
  });
  SelfCheckRequireEqual(*codes3 == *codes1);
  CDDResponseCodes fresh;
  SelfCheckSerialization(out, *codes1, fresh);
  WriteTestXMLDocument(*codes1, fileName);
  SelfCheckStep(out, "delete RCS1, RCS2, RCS3", [&] {
    codes1.reset();
    codes2.reset();
    codes3.reset();
  });
  return true;
}

// ---- CDDResponseCodeSpecifier -------------------------------------------------------------------

CDDResponseCodeSpecifier::CDDResponseCodeSpecifier() = default;

CDDResponseCodeSpecifier::CDDResponseCodeSpecifier(const CDDResponseCodeSpecifier& other)
    : CDDPersistent(other), m_Kind(other.m_Kind) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_Set, other.m_Set);
}

CDDResponseCodeSpecifier::~CDDResponseCodeSpecifier() = default;

CDDResponseCodeSpecifier& CDDResponseCodeSpecifier::operator=(const CDDResponseCodeSpecifier& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Kind = other.m_Kind;
    AssignOwnedCopy(m_Definition, other.m_Definition);
    AssignOwnedCopy(m_Set, other.m_Set);
  }
  return *this;
}

bool CDDResponseCodeSpecifier::operator==(const CDDResponseCodeSpecifier& other) const {
  // The kind must be compared as well: after setDefinition with null a specifier holds no
  // sub-object, just like an undefined one, and the kind is what tells them apart.
  return m_Kind == other.m_Kind && SameOptional(m_Definition.get(), other.m_Definition.get()) &&
         SameOptional(m_Set.get(), other.m_Set.get());
}

void CDDResponseCodeSpecifier::putKind(enumDDResponseCodeSpecifierType kind) {
  // Both sub-objects go first, even when the kind stays the same, so putting the current kind
  // again empties the specifier. The embedded and reference kinds then get a new default
  // sub-object, which callers can fill at once; other kinds hold none.
  m_Definition.reset();
  m_Set.reset();
  m_Kind = kind;
  if (kind == ddrcsTEmbedded) {
    m_Set = std::make_unique<CDDResponseCodeSet>();
  } else if (kind == ddrcsTReference) {
    m_Definition = std::make_unique<CDDDefinition>();
  }
}

void CDDResponseCodeSpecifier::putDefinition(const CDDDefinition& definition) {
  // A copy is made and the set is dropped, so the specifier becomes a reference whatever its kind
  // was before.
  AssignOwnedCopy(m_Definition, &definition);
  m_Set.reset();
  m_Kind = ddrcsTReference;
}

void CDDResponseCodeSpecifier::setDefinition(CDDDefinition* definition) {
  // The pointer already held must not reach reset, which would delete it. Null is kept out of this
  // shortcut: even when no definition is held, it still has to drop the set and switch the kind to
  // reference.
  if (definition != nullptr && definition == m_Definition.get()) {
    return;
  }
  m_Set.reset();
  m_Definition.reset(definition);
  m_Kind = ddrcsTReference;
}

void CDDResponseCodeSpecifier::putResponseCodeSet(const CDDResponseCodeSet& set) {
  AssignOwnedCopy(m_Set, &set);
  m_Definition.reset();
  m_Kind = ddrcsTEmbedded;
}

void CDDResponseCodeSpecifier::setResponseCodeSet(CDDResponseCodeSet* set) {
  // Mirrors setDefinition: the held pointer changes nothing, while null drops the definition and
  // leaves an embedded kind without a set.
  if (set != nullptr && set == m_Set.get()) {
    return;
  }
  m_Definition.reset();
  m_Set.reset(set);
  m_Kind = ddrcsTEmbedded;
}

CStrPP CDDResponseCodeSpecifier::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("RESPONSE_CODE_SPECIFIER{");
  text << "Kind:" << static_cast<int32_t>(m_Kind);
  // Level 1 shows just the kind. From level 2 the sub-object that is held follows, one level
  // lower.
  if (level > 1) {
    if (m_Definition) {
      text << ", Definition:" << m_Definition->ToString(level - 1);
    }
    if (m_Set) {
      text << ", ResponseCodes:" << m_Set->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDResponseCodeSpecifier::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDResponseCodeSpecifier.FromString");
}

void CDDResponseCodeSpecifier::ToXML(std::ostream& stream) const {
  stream << "<RESPONSE_CODE_SPECIFIER Kind = \"" << static_cast<int32_t>(m_Kind) << "\" RESPONSE_CODE_TYPE = ";
  if (m_Kind == ddrcsTEmbedded && m_Set) {
    m_Set->ToXML(stream);
  } else if (m_Kind == ddrcsTReference && m_Definition) {
    m_Definition->ToXML(stream);
  }
  stream << "/>";
}

// A specifier whose kind names a sub-object it does not hold (after a set… with null) writes an
// empty one in its place, so that what it writes can always be read back.
void CDDResponseCodeSpecifier::Write(std::ostream& stream) const {
  // The kind goes first because Read chooses its branch by it. For a kind that is neither embedded
  // nor reference, this number is the whole record.
  WriteInt32(stream, m_Kind);
  if (m_Kind == ddrcsTEmbedded) {
    if (m_Set) {
      m_Set->Serialize(stream);
    } else {
      // After reading, the other specifier holds an empty set where this one holds none, so the
      // two do not compare equal.
      CDDResponseCodeSet().Serialize(stream);
    }
  } else if (m_Kind == ddrcsTReference) {
    if (m_Definition) {
      m_Definition->Serialize(stream);
    } else {
      CDDDefinition().Serialize(stream);
    }
  }
}

void CDDResponseCodeSpecifier::Read(std::istream& stream) {
  m_Kind = static_cast<enumDDResponseCodeSpecifierType>(ReadInt32(stream));
  // Both are cleared before the branch, so content from an earlier use of this object does not
  // survive beside the new kind.
  m_Definition.reset();
  m_Set.reset();
  if (m_Kind == ddrcsTEmbedded) {
    // The signature that Serialize put in front is consumed here, and Deserialize then continues
    // behind it. Another class at this place is refused before any of its data is read.
    if (ReadClassSignature(stream) != CDDResponseCodeSet::ClassType) {
      ThrowUnexpectedSignature();
    }
    // The set is filled aside and moved in afterwards, so an exception while reading does not
    // leave a half-read set in the specifier.
    auto set = std::make_unique<CDDResponseCodeSet>();
    set->Deserialize(stream);
    m_Set = std::move(set);
  } else if (m_Kind == ddrcsTReference) {
    if (ReadClassSignature(stream) != CDDDefinition::ClassType) {
      ThrowUnexpectedSignature();
    }
    // Built aside for the same reason as the set above.
    auto definition = std::make_unique<CDDDefinition>();
    definition->Deserialize(stream);
    m_Definition = std::move(definition);
  }
}

bool CDDResponseCodeSpecifier::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDResponseCodeSpecifier ...");
  const enumDDResponseCodeSpecifierType kinds[] = {ddrcsTUndefined, ddrcsTEmbedded, ddrcsTReference};
  for (enumDDResponseCodeSpecifierType kind : kinds) {
    // A new specifier for each kind, so nothing carries over from the previous round. The
    // undefined kind checks the form that has no sub-object.
    CDDResponseCodeSpecifier specifier;
    SelfCheckStep(out, "Specifier.putKind(kind)", [&] {
      specifier.putKind(kind);
      if (kind == ddrcsTEmbedded) {
        CDDResponseCode code(3);
        code.putKind(ddrcTMODE_ERROR);
        // The set exists here because putKind has just created it; for the other two kinds this
        // pointer would be null.
        specifier.getResponseCodeSet()->Add(code);
      }
    });
    CDDResponseCodeSpecifier copy(specifier);
    SelfCheckRequireEqual(copy == specifier);
    CDDResponseCodeSpecifier fresh;
    SelfCheckSerialization(out, specifier, fresh);
  }
  return true;
}
