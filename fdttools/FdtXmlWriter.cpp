/*
 * Turns one device variable into FDT XML by appending tags and attributes to out_ in the order the
 * methods are called. DtmVariable and DocumentVariable each write a whole element and call the
 * smaller writers for value, unit, ranges and status; the kind found in the variable's type
 * chooses the content. Attribute texts pass the language filter and then AppendEscaped, unless the
 * caller turns escaping off. An exception leaves the text written so far in out_, possibly with
 * open tags, so whoever catches it has to cut or drop that text, as Ranges does for a single
 * range.
 */
#include "fdttools/FdtXmlWriter.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdttools {

namespace {

bool ArithmeticKind(int32_t kind) { return kind >= ddvTFloat && kind <= ddvTUnsigned; }

int32_t KindOf(CDDVariable& variable) {
  const CDDType* type = variable.getcTypeInfo();
  return type ? type->getKind() : ddvTUndefined;
}

int32_t ValueAsLong(CDDVariable& variable) {
  const CDDCommonVariant* value = variable.getValue();
  return value ? value->getLong() : 0;
}

[[noreturn]] void ThrowEmpty(const char* element) {
  throw EDDXMLException(kXmlErrorEmptyEnumeration, CStrPP(element), CStrPP("Should be 1 or more"));
}

}  // namespace

// Walks the text by code point and adds to what is already in out. The UTF-8 text "a/é" becomes
// "a&#47;&#233;", as the bytes C3 A9 decode to 233.
void AppendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '/': out += "&#47;"; break;
        case '<': out += "&lt;"; break;
        case '=': out += "&#61;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c < 0x20 ? ' ' : static_cast<char>(c)); break;
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    // A length of 0 marks a byte that does not decode. It is set to 1 below, since i would
    // otherwise stand still and the loop never end; a lone byte E9 gives "&#233;".
    std::size_t len = DecodeUtf8At(text, i, cp);
    if (len == 0) {
      cp = c;  // a byte that is no UTF-8 stands for itself
      len = 1;
    }
    if (cp == 0xFFFE || cp == 0xFFFF)
      out.push_back(' ');  // no XML character
    else
      out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
    i += len;
  }
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

std::string Classification(const std::string& deviceDescription) {
  // The list starts and ends with a blank and has one between all classes, so searching for the
  // word between two blanks finds whole names only: " temp " is not found although temperature is
  // listed.
  static constexpr std::string_view kClasses =
      " flow level pressure temperature valve positioner actuator nc_rc encoder speedDrive hmi analogInput "
      "analogOutput digitalInput digitalOutput electrochemicalAnalyser dtmSpecific ";
  const std::size_t first = deviceDescription.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "dtmSpecific";
  const std::size_t end = deviceDescription.find(' ', first);
  std::string word = deviceDescription.substr(first, end == std::string::npos ? std::string::npos : end - first);
  while (!word.empty() && (word.back() == '\t' || word.back() == '\r' || word.back() == '\n')) word.pop_back();
  // A whole word of the list, compared case-sensitively.
  if (word.empty() || kClasses.find(" " + word + " ") == std::string_view::npos) return "dtmSpecific";
  return word;
}

// The double serves as a container of eight bytes, not as a number. memcpy takes them out in
// memory order, and each kind reads its own layout from them.
std::string TimeText(int32_t kind, double value) {
  uint8_t b[8];
  std::memcpy(b, &value, sizeof b);
  const auto s8 = [&](int k) { return static_cast<int>(static_cast<int8_t>(b[k])); };
  const int32_t number = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
  char text[96];
  switch (kind) {
    // Byte 0 is the day, byte 1 the month and byte 2 the year less 1900: 5, 3 and 124 give
    // "2024-03-05".
    case ddvTDate: std::snprintf(text, sizeof text, "%04d-%02d-%02d", s8(2) + 1900, s8(1), s8(0)); return text;
    // Byte 4 comes first, then bytes 0 to 3 as one number: 7 and 250 give "07,0250" here and
    // "07:0250" for a duration.
    case ddvTTime: std::snprintf(text, sizeof text, "%02d,%04d", s8(4), number); return text;
    case ddvTDuration: std::snprintf(text, sizeof text, "%02d:%04d", s8(4), number); return text;
    case ddvTDateAndTime: {
      static const char* const kWeekdays[] = {"", "mon", "thue", "wed", "thur", "fra", "sat", "sun"};
      // Some fields share a byte, so each is masked: byte 4 holds the day in its low five bits and
      // the weekday in its top three. 0x24 gives day 4 and weekday 1; with 3, 124, 14 and 30 in
      // bytes 5, 6, 3 and 2, and E8 03 in bytes 0 and 1, the text is "04-03-2024 mon 14:30,1000".
      // Three bits cannot index past the eight names, and weekday 0 writes an empty one.
      std::snprintf(text, sizeof text, "%02d-%02d-%04d %s %02d:%02d,%d", b[4] & 0x1F, b[5] & 0x3F, (b[6] & 0x7F) + 1900,
                    kWeekdays[(b[4] >> 5) & 7], b[3] & 0x1F, b[2] & 0x3F, b[0] + 256 * b[1]);
      return text;
    }
    default: return std::string();
  }
}

FdtXmlWriter::FdtXmlWriter(IEngineContext* hub, std::string language, std::string fileName)
    : hub_(hub), language_(std::move(language)), fileName_(std::move(fileName)) {}

// ---------------------------------------------------------------- attributes

void FdtXmlWriter::TextAttribute(const char* name, const CStrPP& text, bool escape) {
  const CStrPP filtered = FilterLanguageText(text, CStrPP(language_.c_str()));
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  // Escaping has to be off for texts in the XML declaration and in processing instructions, where
  // a parser expands no references: "text/xsl" would reach it as "text&#47;xsl".
  if (escape)
    AppendEscaped(out_, filtered.str());
  else
    out_ += filtered.str();
  out_ += '"';
}

void FdtXmlWriter::NumberAttribute(const char* name, int32_t value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"" + std::to_string(value) + "\"";
}

// ---------------------------------------------------------------- elements

void FdtXmlWriter::EnumeratorEntry(int32_t index, const CStrPP& name, const CStrPP& descriptor) {
  out_ += "<fdt:EnumeratorEntry";
  NumberAttribute("index", index);
  TextAttribute("name", name);
  if (descriptor.Len() > 0) TextAttribute("descriptor", descriptor);
  out_ += "/>";
}

void FdtXmlWriter::StringData(const CStrPP& text) {
  out_ += "<fdt:StringData";
  TextAttribute("string", text);
  out_ += "/>";
}

void FdtXmlWriter::NumberData(const CDDCommonVariant& value) {
  // A number's text is digits, sign, point and exponent; escaping keeps anything else harmless.
  const CStrPP text = value.getString();
  out_ += "<fdt:NumberData number=\"";
  AppendEscaped(out_, text.Len() > 0 ? text.str() : std::string("0"));
  out_ += "\"/>";
}

void FdtXmlWriter::TimeData(CDDVariable& variable) {
  const CDDCommonVariant* value = variable.getValue();
  out_ += "<fdt:TimeData time=\"";
  // A variable without a value is formatted from 0.0, whose bytes are all zero; a date then reads
  // "1900-00-00".
  AppendEscaped(out_, TimeText(KindOf(variable), value ? value->getDouble() : 0.0));
  out_ += "\"/>";
}

void FdtXmlWriter::AccessAttributes(CDDVariable& variable) {
  // Attributes are written only where the variable departs from readable and not writable: a
  // read-only one gets neither, a readable and writable one just writeAccess="1".
  if (!variable.getHandling(ddvhTRead)) TextAttribute("readAccess", CStrPP("0"));
  if (variable.getHandling(ddvhTWrite)) TextAttribute("writeAccess", CStrPP("1"));
}

void FdtXmlWriter::Value(CDDVariable& variable) {
  out_ += "<fdt:Value";
  AccessAttributes(variable);
  out_ += ">";
  VariantElement(variable);
  out_ += "</fdt:Value>";
}

// Chooses dataType and content first and writes afterwards. An enumeration without its set is kept
// out of its branch, as EnumeratorVariable would throw for it. A kind that matches no branch gives
// an fdt:Variant with neither dataType nor content.
void FdtXmlWriter::VariantElement(CDDVariable& variable) {
  // These tables are indexed by kind, so their order has to follow the enumeration. The numbers
  // use the kind itself, which needs ddvTFloat to be 0; strings and times first subtract the first
  // kind of their group.
  static const char* const kNumberTypes[] = {"float", "double", "int", "unsigned"};
  static const char* const kStringTypes[] = {"ascii", "packedAscii", "password", "bitString"};
  static const char* const kTimeTypes[] = {"date", "time", "dateAndTime", "duration"};
  const int32_t kind = KindOf(variable);
  CDDType* type = variable.getTypeInfo();
  const char* dataType = nullptr;
  enum class Content { None, Number, Enumerator, BitEnumerator, String, Time } content = Content::None;
  if (ArithmeticKind(kind)) {
    dataType = kNumberTypes[kind];
    content = Content::Number;
  } else if (kind == ddvTIndex) {
    dataType = "index";
    content = Content::Number;
  } else if (kind == ddvTEnumerator && type && type->getEnumeratorSet()) {
    dataType = "enumerator";
    content = Content::Enumerator;
  } else if (kind == ddvTBitEnumerator && type && type->getBitEnumeratorSet()) {
    dataType = "bitEnumerator";
    content = Content::BitEnumerator;
  } else if (kind >= ddvTASCII && kind <= ddvTBitString) {
    dataType = kStringTypes[kind - ddvTASCII];
    content = Content::String;
  } else if (kind >= ddvTDate && kind <= ddvTDuration) {
    dataType = kTimeTypes[kind - ddvTDate];
    content = Content::Time;
  }
  out_ += "<fdt:Variant";
  if (dataType) TextAttribute("dataType", CStrPP(dataType));
  out_ += ">";
  switch (content) {
    // Numbers and strings need a variable that has a value; for enumerations and times a missing
    // one counts as 0.
    case Content::Number: NumberData(*variable.getValue()); break;
    case Content::Enumerator: EnumeratorVariable(variable); break;
    case Content::BitEnumerator: BitEnumeratorVariable(variable); break;
    case Content::String: StringData(variable.getValue()->getString()); break;
    case Content::Time: TimeData(variable); break;
    case Content::None: break;
  }
  out_ += "</fdt:Variant>";
}

void FdtXmlWriter::EnumeratorVariable(CDDVariable& variable) {
  out_ += "<fdt:EnumeratorVariable>";
  CDDType* type = variable.getTypeInfo();
  CDDEnumeratorSet* set = type ? type->getEnumeratorSet() : nullptr;
  const int32_t value = ValueAsLong(variable);
  const CDDEnumerator* entry = set ? set->getItem(value) : nullptr;
  if (!entry)
    throw EDDXMLException(kXmlErrorValueNotInEnumeration, CStrPP("<fdt:EnumeratorVariable/>"),
                          CStrPP("Cannot found value in the enumerator"));
  out_ += "<fdt:Variable>";
  EnumeratorEntry(value, entry->getDescription(), entry->getHelp());
  out_ += "</fdt:Variable>";
  if (set->getCount() > 0) EnumeratorEntries(*set);
  out_ += "</fdt:EnumeratorVariable>";
}

template <class Set>
void FdtXmlWriter::Entries(const char* element, const Set& set) {
  if (set.getCount() == 0) ThrowEmpty(("<" + std::string(element) + "/>").c_str());
  out_ += std::string("<") + element + ">";
  for (const auto& [value, entry] : set) EnumeratorEntry(value, entry.getDescription(), entry.getHelp());
  out_ += std::string("</") + element + ">";
}

void FdtXmlWriter::EnumeratorEntries(const CDDEnumeratorSet& set) { Entries("fdt:EnumeratorEntries", set); }

void FdtXmlWriter::BitEnumeratorVariable(CDDVariable& variable) {
  out_ += "<fdt:BitEnumeratorVariable>";
  BitVariable(variable);
  const CDDBitEnumeratorSet* set = variable.getTypeInfo()->getBitEnumeratorSet();
  if (set && set->getCount() > 0) BitEnumeratorEntries(*set);
  out_ += "</fdt:BitEnumeratorVariable>";
}

void FdtXmlWriter::BitVariable(CDDVariable& variable) {
  const int32_t v = ValueAsLong(variable);
  // No bit set means there is nothing to list, which counts as an empty enumeration: the caller
  // gets 4096 instead of an element.
  if (v == 0) ThrowEmpty("<fdt:BitEnumeratorEntries/>");
  out_ += "<fdt:BitVariable>";
  CDDType* type = variable.getTypeInfo();
  // An entry is listed when all bits of its value are set, which also suits entries of several
  // bits: with v = 6 the values 2, 4 and 6 match, but 1 and 3 do not, as 3 & 6 is 2. Bits without
  // an entry are passed over.
  if (const CDDBitEnumeratorSet* set = type ? type->getBitEnumeratorSet() : nullptr)
    for (const auto& [e, entry] : *set)
      if ((e & v) == e) EnumeratorEntry(e, entry.getDescription(), entry.getHelp());
  out_ += "</fdt:BitVariable>";
}

void FdtXmlWriter::BitEnumeratorEntries(const CDDBitEnumeratorSet& set) { Entries("fdt:BitEnumeratorEntries", set); }

bool FdtXmlWriter::HasUnit(CDDVariable& variable) {
  return variable.getConstantUnit().Len() > 0 || variable.getUnitVariable() != nullptr;
}

void FdtXmlWriter::Unit(CDDVariable& variable) {
  out_ += "<fdt:Unit ";
  AccessAttributes(variable);
  out_ += ">";
  const CStrPP constant = variable.getConstantUnit();
  if (constant.Len() > 0) {
    out_ += "<fdt:EnumeratorVariable><fdt:Variable>";
    EnumeratorEntry(251, constant, variable.getHelp());
    out_ += "</fdt:Variable></fdt:EnumeratorVariable>";
  } else if (CDDDefinition* unitDefinition = variable.getUnitVariable()) {
    IProcessingModel* model = hub_ ? hub_->GetProcessingModel() : nullptr;
    // Reached only for a unit variable, which is why a writer without an engine can still write
    // constant units.
    if (!model) ThrowEngineNotInitialized("FdtXmlWriter", "Unit");
    std::unique_ptr<CDDVariable> unit(model->ReadVariable(DD_ACCESS_OFFLINE, unitDefinition));
    if (unit)
      EnumeratorVariable(*unit);
    else
      out_ += "<fdt:EnumeratorVariable><fdt:Variable/></fdt:EnumeratorVariable>";
  } else {
    out_ += "<fdt:EnumeratorVariable><fdt:Variable/></fdt:EnumeratorVariable>";
  }
  out_ += "</fdt:Unit>";
}

bool FdtXmlWriter::HasRanges(CDDVariable& variable) {
  const CDDType* type = variable.getcTypeInfo();
  // getMaxRangeNo gives the last index, not a count: 0 means one range and a negative number none.
  return ArithmeticKind(KindOf(variable)) && type && type->getMaxRangeNo() >= 0;
}

void FdtXmlWriter::Ranges(CDDVariable& variable) {
  const CDDType* type = variable.getcTypeInfo();
  const int32_t last = type ? type->getMaxRangeNo() : -1;
  if (last < 0) return;
  out_ += "<fdt:Ranges ";
  AccessAttributes(variable);
  out_ += ">";
  for (int32_t i = 0; i <= last; ++i) {
    // Remembers the length, because Range may fail in the middle of its tags; cutting back to it
    // leaves the earlier ranges whole and fdt:Ranges well formed.
    const std::size_t mark = out_.size();
    try {
      Range(variable, i);
    } catch (...) {
      kv::IgnoreFailure();
      out_.resize(mark);  // the range met the failure: left out, and the ranges end here
      break;
    }
  }
  out_ += "</fdt:Ranges>";
}

void FdtXmlWriter::Range(CDDVariable& variable, int32_t index) {
  CDDType* type = variable.getTypeInfo();
  const bool arithmetic = ArithmeticKind(KindOf(variable));
  out_ += "<fdt:Range>";
  for (const bool lower : {true, false}) {
    const char* element = lower ? "fdt:LowerRange" : "fdt:UpperRange";
    const CDDCommonVariant* bound = !type ? nullptr : lower ? type->getMinValues(index) : type->getMaxValues(index);
    if (bound && arithmetic) {
      out_ += std::string("<") + element + ">";
      NumberData(*bound);
      out_ += std::string("</") + element + ">";
    } else {
      out_ += std::string("<") + element + "/>";
    }
  }
  // The unit is repeated in each range, so a unit variable is read once per range; if that read
  // throws, Ranges drops the range and stops.
  if (HasUnit(variable)) Unit(variable);
  out_ += "</fdt:Range>";
}

const CDDResponseCode* FdtXmlWriter::ErrorResponseCode(CDDVariable& variable) {
  const CDDResponseCodeSpecifier* specifier = variable.getcResponseCodes();
  const CDDResponseCodeSet* set = specifier ? specifier->getcResponseCodeSet() : nullptr;
  return set ? set->getItem(variable.getErrorCode()) : nullptr;
}

// Writes at most one entry, by priority: an invalid variable, then its error code, then the last
// response code.
void FdtXmlWriter::StatusInformation(CDDVariable& variable) {
  const auto entry = [&](int32_t index, const CStrPP& name, const CStrPP& descriptor) {
    out_ += "<fdt:StatusInformation>";
    EnumeratorEntry(index, name, descriptor);
    out_ += "</fdt:StatusInformation>";
  };
  if (!variable.getValidity()) {
    entry(0, CStrPP("invalid"), CStrPP());
    return;
  }
  if (const int32_t code = variable.getErrorCode(); code != 0) {
    const CDDResponseCode* rc = ErrorResponseCode(variable);
    // An error code its set does not explain gives no entry, while StatusFlag still reports
    // "error" for it.
    if (!rc) return;
    const bool warning = rc->getKind() == ddrcTDATA_ENTRY_WARNING || rc->getKind() == ddrcTMISC_WARNING;
    entry(code < 0 ? (code | 0x8000) : code, CStrPP(warning ? "Warning" : "Error"), variable.getErrorText());
    return;
  }
  if (const CDDResponseCode* last = variable.getcLastResponseCode(); last && last->getValue() != 0)
    entry(last->getValue(), last->getDescription(), last->getHelp());
}

std::string FdtXmlWriter::StatusFlag(CDDVariable& variable) {
  if (!variable.getValidity()) return "invalid";
  if (variable.getErrorCode() != 0) {
    const CDDResponseCode* rc = ErrorResponseCode(variable);
    return rc && (rc->getKind() == ddrcTDATA_ENTRY_WARNING || rc->getKind() == ddrcTMISC_WARNING) ? "warning" : "error";
  }
  return variable.IsLegalValue() ? "ok" : "invalid";
}

void FdtXmlWriter::DtmVariable(CDDVariable& variable) {
  out_ += "<fdt:DtmVariable";
  const CDDDefinition* definition = variable.getDefinition();
  TextAttribute("name", definition ? definition->getName() : CStrPP());
  out_ += ">";
  Value(variable);
  if (HasUnit(variable)) Unit(variable);
  if (HasRanges(variable)) Ranges(variable);
  StatusInformation(variable);
  out_ += "</fdt:DtmVariable>";
}

void FdtXmlWriter::DocumentVariable(CDDVariable& variable) {
  out_ += "<DocumentVariable";
  TextAttribute("fdt:name", variable.getLabel());
  if (const CStrPP help = variable.getHelp(); help.Len() > 0) TextAttribute("fdt:descriptor", help);
  // The value appears as display text and not as an fdt:Value, so the enumeration errors of
  // VariantElement do not arise for it.
  TextAttribute("fdt:display", variable.getDisplayString());
  TextAttribute("fdt:statusFlag", CStrPP(StatusFlag(variable).c_str()));
  out_ += ">";
  if (HasUnit(variable)) Unit(variable);
  if (HasRanges(variable)) Ranges(variable);
  StatusInformation(variable);
  out_ += "</DocumentVariable>";
}

void FdtXmlWriter::BitDocumentVariables(CDDVariable& variable) {
  out_ += "<DocumentVariables";
  TextAttribute("fdt:name", variable.getLabel());
  if (const CStrPP help = variable.getHelp(); help.Len() > 0) TextAttribute("fdt:descriptor", help);
  out_ += ">";
  const int32_t v = ValueAsLong(variable);
  CDDType* type = variable.getTypeInfo();
  if (const CDDBitEnumeratorSet* set = type ? type->getBitEnumeratorSet() : nullptr) {
    for (const auto& [e, entry] : *set) {
      // Same test as in BitVariable, but entries that are off are listed too, with display 0; a
      // value of 0 therefore lists the whole set instead of throwing.
      const bool on = (e & v) == e;
      const CDDStatusClass* status = entry.getcStatusClass();
      // An error needs both the entry's bits set and a status class with at least one of these
      // five marks; an entry that is off stays "ok".
      const bool error =
          on && status &&
          (status->getOther(ddsoTHardware) || status->getOther(ddsoTSoftware) || status->getOther(ddsoTProcess) ||
           status->getOther(ddsoTData) || status->getOther(ddsoTCommError));
      out_ += "<DocumentVariable";
      TextAttribute("fdt:name", entry.getDescription());
      TextAttribute("fdt:descriptor", entry.getHelp());
      TextAttribute("fdt:display", CStrPP(on ? "1" : "0"));
      TextAttribute("fdt:statusFlag", CStrPP(error ? "error" : "ok"));
      out_ += "></DocumentVariable>";
    }
  }
  out_ += "</DocumentVariables>";
}

}  // namespace kv::fdttools
