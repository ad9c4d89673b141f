#pragma once
// The writer of the FDT parameter and documentation documents (the XML processor's): it appends
// the elements that describe one device variable - its value with data type, enumerations, units,
// ranges and status - straight to a text, without a DOM. Text attributes are reduced to the
// writer's language and escaped: below U+0020 a blank, above U+007F "&#N;" with the code point,
// and " & ' / < = > by character references.
//
// Failures are EDDXMLException (an ECommonException): 4096 for an empty enumeration, 4097 for a
// value its enumeration lacks; engine errors pass through.

#include <cstdint>
#include <string>
#include <string_view>

#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

class IEngineContext;
class CDDCommonVariant;
class CDDVariable;
class CDDEnumeratorSet;
class CDDBitEnumeratorSet;
class CDDResponseCode;

namespace kv::fdttools {

class EDDXMLException : public ECommonException {
public:
  using ECommonException::ECommonException;
};

inline constexpr uint32_t kXmlErrorEmptyEnumeration = 4096;
inline constexpr uint32_t kXmlErrorValueNotInEnumeration = 4097;

// The escaping rule, per code point of a UTF-8 text (a byte that is no UTF-8 stands for itself).
void AppendEscaped(std::string& out, std::string_view text);
std::string EscapeText(std::string_view text);

// The FDT classification of a device description: its first word when that is one of the FDT
// device classes, else "dtmSpecific".
std::string Classification(const std::string& deviceDescription);

// The text of a date or time value (kinds 14 to 17) from the eight bytes of its double.
std::string TimeText(int32_t kind, double value);

class FdtXmlWriter {
public:
  // hub: the engine (used for unit variables); may be null where no unit variable is written.
  FdtXmlWriter(IEngineContext* hub, std::string language, std::string fileName);

  std::string& Text() { return out_; }
  IEngineContext* Hub() const { return hub_; }
  const std::string& Language() const { return language_; }
  const std::string& FileName() const { return fileName_; }

  void Append(std::string_view text) { out_.append(text); }
  // ` name="text"`, reduced to the language and escaped (or not, for the fixed texts).
  void TextAttribute(const char* name, const CStrPP& text, bool escape = true);
  void NumberAttribute(const char* name, int32_t value);

  void EnumeratorEntry(int32_t index, const CStrPP& name, const CStrPP& descriptor);
  void StringData(const CStrPP& text);
  void NumberData(const CDDCommonVariant& value);
  void TimeData(CDDVariable& variable);
  void AccessAttributes(CDDVariable& variable);
  void Value(CDDVariable& variable);
  void VariantElement(CDDVariable& variable);
  void EnumeratorVariable(CDDVariable& variable);
  void EnumeratorEntries(const CDDEnumeratorSet& set);
  void BitEnumeratorVariable(CDDVariable& variable);
  void BitVariable(CDDVariable& variable);
  void BitEnumeratorEntries(const CDDBitEnumeratorSet& set);
  void Unit(CDDVariable& variable);
  // Every range of the type; an exception stops the ranges, the range it met is left out.
  void Ranges(CDDVariable& variable);
  void Range(CDDVariable& variable, int32_t index);
  void StatusInformation(CDDVariable& variable);
  void DtmVariable(CDDVariable& variable);
  void DocumentVariable(CDDVariable& variable);
  // The documentation of a bit-enumerated variable: one entry per bit.
  void BitDocumentVariables(CDDVariable& variable);

  static bool HasUnit(CDDVariable& variable);
  // "ok", "warning", "error" or "invalid".
  static std::string StatusFlag(CDDVariable& variable);

private:
  // The entries of an enumeration or bit enumeration in an element of that name; 4096 when empty.
  template <class Set>
  void Entries(const char* element, const Set& set);
  // The response code of the variable's error code in its set, or null.
  static const CDDResponseCode* ErrorResponseCode(CDDVariable& variable);
  bool HasRanges(CDDVariable& variable);

  IEngineContext* hub_;
  std::string language_;
  std::string fileName_;
  std::string out_;
};

}  // namespace kv::fdttools
