/*
 * Builds FDT XML for one model variable by joining strings, with no document object in between.
 * xmlConvertDtmVariable joins the value, unit, range and status fragments; the value fragment
 * branches on the type kind in xmlConvertVariant. The helpers in the unnamed namespace read the
 * model and throw AutomationError when a type or value is absent, and a few members catch that and
 * write a default or empty result instead. The audit-trail members reuse the unit, range and
 * status fragments but first store the value they describe into the variable, so they alter the
 * object they are given. The converter functions defined here keep nothing between calls.
 */
#include "fdtbusiness/fdtxml/XmlConverter.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "fdtbusiness/fdtxml/ModelReads.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kCrLfTab = "\r\n\t";
constexpr const char* kCrLf = "\r\n";
// Index written with a unit whose text is known; xmlConvertUnit writes index 0 with the name
// "unknown" when there is no text.
constexpr int32_t kUnitIndex = 251;

std::string Translate(const std::string& text) { return modStdResources::FilterLanguageText(text); }

// Callers use the result without a check, because a null variable and a variable without a type
// both throw here. The null test has to come before the read.
ComPtr<ICDDType> TypeOf(ICDDVariable* variable) {
  if (!variable) throw AutomationError(E_POINTER, kErrorSource, "no variable");
  ComPtr<ICDDType> type = ReadObject<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  if (!type) throw AutomationError(E_FAIL, kErrorSource, "the variable has no type");
  return type;
}

int32_t VariableKindOf(ICDDVariable* variable) {
  return static_cast<int32_t>(BusinessCalls::KindOf(TypeOf(variable).Get()));
}

// An object without a definition gives the empty text and no error; IsPasswordVariable then finds
// no match in it, and xmlConvertDtmVariable writes an empty name.
std::string IdentifierOf(ICDDObject* object) {
  ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(object, &ICDDObject::get_Definition);
  return definition ? Read<std::string>(definition.Get(), &ICDDDefinition::get_Name) : std::string();
}

// Throws instead of returning null, so callers can chain a read straight onto the result.
// xmlConvertBitVariable relies on the throw to reach its default value.
ComPtr<ICDDCommonVariant> ValueOf(ICDDVariable* variable) {
  ComPtr<ICDDCommonVariant> value = ReadObject<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
  if (!value) throw AutomationError(E_FAIL, kErrorSource, "the variable has no value");
  return value;
}

Variant VariantOf(ICDDCommonVariant* value) {
  Variant v;
  Check(value->get_ValueAsVariant(&v));
  return v;
}

int32_t LongOf(ICDDCommonVariant* value) { return Read<int32_t>(value, &ICDDCommonVariant::get_Long); }

// A constant unit text or a unit variable is enough. True does not promise a text: with a unit
// variable but two empty unit texts, xmlConvertUnit still writes its "unknown" entry.
bool HasUnit(ICDDVariable* variable) {
  if (!Read<std::string>(variable, &ICDDVariable::get_ConstantUnit).empty()) return true;
  return ReadObject<ICDDDefinition>(variable, &ICDDVariable::get_UnitVariable) != nullptr;
}

// The access attributes of fdt:Value, fdt:Unit and fdt:Ranges and the closing ">".
std::string AccessAttributes(ICDDVariable* variable) {
  // Only departures from "readable, not writable" are written, so a read-only variable adds just
  // the closing bracket, and one that is writable but not readable gets readAccess 0 and
  // writeAccess 1. Callers must leave their start tag open, since the bracket that ends it comes
  // from here.
  std::string out;
  const auto handling = [variable](i_enumDDVariableHandlingType which) {
    bool value = false;
    Check(variable->get_Handling(which, &value));
    return value;
  };
  if (!handling(i_ddvhTRead)) out += clsXmlConverter::xmlConvertAttribute("readAccess", Variant("0"));
  if (handling(i_ddvhTWrite)) out += clsXmlConverter::xmlConvertAttribute("writeAccess", Variant("1"));
  return out + ">";
}

// A negative error or response code as the frame numbers it: reduced by 32768.
int32_t StatusIndex(int32_t code) {
  // Zero and positive codes pass unchanged; -5 becomes -32773. The test ahead of the subtraction
  // keeps it inside 32 bits: INT32_MIN + 32768 is the lowest code accepted and gives exactly
  // INT32_MIN.
  if (code >= 0) return code;
  if (code < INT32_MIN + 32768) throw AutomationError(DISP_E_OVERFLOW, kErrorSource, "Overflow");
  return code - 32768;
}

std::string FormatDate(DATE date) {
  // VariantToXmlText writes a date as "yyyy-mm-dd".
  return xmlTools::VariantToXmlText(Variant::FromDate(date));
}

// Just these four types count as a number. A limit held as text, as a date, as an array or in
// another integer type is refused, and xmlConvertRange then writes the empty limit element.
bool IsNumericLimit(const Variant& v) {
  const VARTYPE t = v.Type();
  return !v.IsArray() && (t == VT_I2 || t == VT_I4 || t == VT_R4 || t == VT_R8);
}

// The entries of the bit enumerators whose masks the value wholly holds, in the set's order.
std::string SetBitEntries(ICDDBitEnumeratorSet* set, int32_t value) {
  std::string out;
  for (const auto& bit : Elements<ICDDBitEnumerator>(set)) {
    const int32_t mask = Read<int32_t>(bit.Get(), &ICDDBitEnumerator::get_Value);
    // A mask of several bits needs all of them: value 5 holds mask 4, but not mask 6, because 5 &
    // 6 is 4. A mask of 0 matches any value.
    if ((value & mask) != mask) continue;
    out += kCrLfTab;
    out += clsXmlConverter::xmlConvertEnumeratorEntry(mask,
                                                      Read<std::string>(bit.Get(), &ICDDBitEnumerator::get_Description),
                                                      Read<std::string>(bit.Get(), &ICDDBitEnumerator::get_Help));
  }
  return out;
}

// The entries of an enumerator or bit-enumerator set, each after CR LF and a tab, in an element.
template <class Item, class Set>
std::string EntryList(Set* set, const std::string& element) {
  // An empty set still gives the element, with nothing but a CR LF inside.
  // xmlConvertEnumeratorVariable and xmlConvertBitEnumeratorVariable test the count first, so they
  // leave the list out in that case.
  std::string out = "<" + element + ">";
  for (const auto& e : Elements<Item>(set)) {
    out += kCrLfTab;
    out += clsXmlConverter::xmlConvertEnumeratorEntry(Read<int32_t>(e.Get(), &Item::get_Value),
                                                      Read<std::string>(e.Get(), &Item::get_Description),
                                                      Read<std::string>(e.Get(), &Item::get_Help));
  }
  return out + kCrLf + "</" + element + ">";
}

std::string DtmTypeName(int32_t kind) {
  // The type kind is the position in this table, so the order must follow the kind enumeration: 0
  // is "float", 6 is "index", 14 is "date". Positions 11 to 13 are kinds without a name and hold
  // the place of the ones after them.
  static constexpr const char* kNames[] = {"float", "double", "int",         "unsigned", "enumerator",  "bitEnumerator",
                                           "index", "ascii",  "packedAscii", "password", "bitString",   "",
                                           "",      "",       "date",        "time",     "dateAndTime", "duration"};
  // Kinds below 0 or from 18 upwards give the empty text instead of a read past the table.
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kNames))) return {};
  return kNames[kind];
}

// The content goes in as it stands, so it must already be finished, escaped XML.
std::string VariantElement(int32_t kind, const std::string& content) {
  return "<fdt:Variant dataType=\"" + DtmTypeName(kind) + "\">" + content + "</fdt:Variant>";
}

// Leaves the FDT element open; both audit-trail builders append its end tag themselves.
constexpr const char* kAuditHeader =
    "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" "
    "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

// A null value means that the value is not known: the display text stays empty and the unit is
// left out, while status flag, ranges and status information are still written from the variable's
// present state.
std::string AuditTrailVariable(ICDDVariable* variable, const Variant* value) {
  std::string out = "<AuditTrailVariable ";
  std::string display;
  if (value) {
    // The store has to come first, because the display string, the error code and the status
    // information below are read back from the variable and must belong to this value.
    Check(ValueOf(variable)->put_ValueAsVariant(*value));
    const int32_t kind = VariableKindOf(variable);
    // Bit enumerators are spelled out from the value passed in. The password test precedes the
    // read of the display string, so a password variable shows the mask.
    if (kind == i_ddvTBitEnumerator)
      display = clsXmlConverter::BitListText(variable, *value);
    else if (IsPasswordVariable(variable))
      display = kPasswordMask;
    else
      display = Translate(Read<std::string>(variable, &ICDDVariable::get_DisplayString));
  }
  out += clsXmlConverter::xmlConvertAttribute("fdt:display", Variant(display));
  // Any code other than 0 gives "error", negative codes included.
  const bool error = Read<int32_t>(variable, &ICDDVariable::get_ErrorCode) != 0;
  out += clsXmlConverter::xmlConvertAttribute("fdt:statusFlag", Variant(error ? "error" : "ok"));
  out += ">";
  if (value && HasUnit(variable)) out += clsXmlConverter::xmlConvertUnit(variable);
  out += clsXmlConverter::xmlConvertRanges(variable);
  out += clsXmlConverter::xmlConvertStatusInformation(variable);
  return out + "</AuditTrailVariable>";
}

}  // namespace

bool IsPasswordVariable(ICDDVariable* variable) {
  const int32_t kind = VariableKindOf(variable);
  if (kind == i_ddvTPassword) return true;
  // The identifier matters for the two ascii kinds alone; an integer variable with "password" in
  // its name is shown with its value.
  if (kind != i_ddvTASCII && kind != i_ddvTPackedASCII) return false;
  std::string name = IdentifierOf(variable);
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can have above 127.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("passwd") != std::string::npos || name.find("password") != std::string::npos;
}

// ---- attributes and simple elements

std::string clsXmlConverter::xmlConvertAttribute(const std::string& name, const Variant& value) {
  // The leading blank lets attributes be chained directly behind an element name or behind one
  // another.
  return " " + name + "=\"" + xmlTools::VariantToXmlText(value) + "\"";
}

// The caller must have escaped the text already, since a quote or an ampersand in it would break
// the document.
std::string clsXmlConverter::xmlConvertAttributeSimple(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + value + "\"";
}

std::string clsXmlConverter::xmlConvertTimeData(DATE date) {
  return "<fdt:TimeData" + xmlConvertAttribute("time", Variant(FormatDate(date))) + "/>";
}

std::string clsXmlConverter::xmlConvertStringData(const std::string& text) {
  // The language filter sees the raw text, and escaping follows inside xmlConvertAttribute. In the
  // other order the filter would work on text with entities in it.
  return "<fdt:StringData" + xmlConvertAttribute("string", Variant(Translate(text))) + "/>";
}

std::string clsXmlConverter::xmlConvertDisplay(const std::string& text) {
  return "<fdt:Display" + xmlConvertAttribute("string", Variant(Translate(text))) + "/>";
}

std::string clsXmlConverter::xmlConvertNumberData(const Variant& number) {
  const std::string text = xmlTools::VariantToXmlText(number);
  // Without a text there is no element at all. xmlConvertVariant passes that emptiness on, and
  // xmlConvertValue then writes the display string instead.
  if (text.empty()) return {};
  return "<fdt:NumberData number=\"" + text + "\"/>";
}

std::string clsXmlConverter::ConvertTypeToString(int32_t kind) { return DtmTypeName(kind); }

// ---- enumerations

std::string clsXmlConverter::xmlConvertEnumeratorEntry(int32_t index, const std::string& name,
                                                       const std::string& descriptor) {
  // The qualified name picks the function of the namespace. Unqualified, the name would find this
  // member and call itself without end.
  return ::kv::fdtbusiness::xmlConvertEnumeratorEntry(index, name, descriptor);
}

std::string clsXmlConverter::xmlConvertVariable(int32_t index, const std::string& name, const std::string& descriptor) {
  return "<fdt:Variable>" + std::string(kCrLfTab) + xmlConvertEnumeratorEntry(index, name, descriptor) +
         "</fdt:Variable>";
}

std::string clsXmlConverter::xmlConvertEnumeratorEntries(ICDDEnumeratorSet* set) {
  return EntryList<ICDDEnumerator>(set, "fdt:EnumeratorEntries");
}

std::string clsXmlConverter::xmlConvertBitEnumeratorEntries(ICDDBitEnumeratorSet* set) {
  return EntryList<ICDDBitEnumerator>(set, "fdt:BitEnumeratorEntries");
}

// The entry for the current value is chosen in three steps: the enumerator of the value, else the
// enumerator of the default value, else index 0 with the name "unknown". The full list of the set
// follows when the set has entries.
std::string clsXmlConverter::xmlConvertEnumeratorVariable(ICDDVariable* variable) {
  const ComPtr<ICDDEnumeratorSet> set =
      ReadObject<ICDDEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_EnumeratorSet);
  const int32_t value = LongOf(ValueOf(variable).Get());
  // A look-up that fails counts as not found.
  const auto find = [&](int32_t key) -> ComPtr<ICDDEnumerator> {
    ComPtr<ICDDEnumerator> e;
    // A variable without a set is treated like a value that is not in the set, so it ends at the
    // "unknown" entry.
    if (!set || FAILED(set->get_Item(key, e.ReleaseAndGetAddressOf()))) return nullptr;
    return e;
  };
  std::string body;
  if (ComPtr<ICDDEnumerator> e = find(value)) {
    body = xmlConvertVariable(value, Read<std::string>(e.Get(), &ICDDEnumerator::get_Description),
                              Read<std::string>(e.Get(), &ICDDEnumerator::get_Help));
  } else {
    ComPtr<ICDDEnumerator> byDefault;
    int32_t defaultValue = 0;
    // The default value is only a fallback, so a failure to read it must not end the whole
    // fragment.
    try {
      ComPtr<ICDDCommonVariant> d = ReadObject<ICDDCommonVariant>(variable, &ICDDVariable::get_DefaultValue);
      if (d) {
        const int32_t key = LongOf(d.Get());
        Variant asVariant = VariantOf(d.Get());
        // The look-up is limited to keys that fit 16 bits: a default of 40000 counts as no
        // default. The conversion must also succeed, because its result is the index that gets
        // written.
        if (key >= INT16_MIN && key <= INT16_MAX && SUCCEEDED(asVariant.ChangeType(VT_I4))) {
          byDefault = find(key);
          defaultValue = asVariant.I4();
        }
      }
    } catch (const AutomationError&) {
      // Makes a failed read end at the "unknown" entry and not at a half-read default.
      byDefault = nullptr;
    }
    body = kCrLfTab;
    if (byDefault) {
      // The name comes from the default's enumerator, but the descriptor is the help text of the
      // variable; an entry found by the current value uses the enumerator's own help.
      body += xmlConvertVariable(defaultValue, Read<std::string>(byDefault.Get(), &ICDDEnumerator::get_Description),
                                 Read<std::string>(variable, &ICDDVariable::get_Help));
    } else {
      body += xmlConvertVariable(0, "unknown", "undefine");
    }
  }
  if (set && Read<int32_t>(set.Get(), &ICDDEnumeratorSet::get_Count) > 0)
    body += kCrLfTab + xmlConvertEnumeratorEntries(set.Get());
  return "<fdt:EnumeratorVariable>" + body + kCrLf + "</fdt:EnumeratorVariable>";
}

// Tries the current value, then the default value, then settles for an empty element. With masks
// 1, 2 and 4, a value of 5 lists the entries of 1 and 4.
std::string clsXmlConverter::xmlConvertBitVariable(ICDDVariable* variable) {
  const ComPtr<ICDDBitEnumeratorSet> set =
      ReadObject<ICDDBitEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_BitEnumeratorSet);
  // The whole text is put together inside the try, so a failure halfway through the set leaves no
  // partial entries when the default takes over.
  try {
    const int32_t value = LongOf(ValueOf(variable).Get());
    // A value of 0 lists nothing and does not touch the set. Without this case an enumerator with
    // mask 0 would be listed, as it matches any value.
    const std::string entries = value == 0 ? std::string() : SetBitEntries(set.Get(), value);
    return "<fdt:BitVariable>" + entries + kCrLf + "</fdt:BitVariable>";
  } catch (const AutomationError&) {
    kv::IgnoreFailure();
  }
  try {
    ComPtr<ICDDCommonVariant> d = ReadObject<ICDDCommonVariant>(variable, &ICDDVariable::get_DefaultValue);
    if (!d) throw AutomationError(E_FAIL, kErrorSource, "no default value");
    // A default of 0 does go through the set, and no CR LF stands before the end tag, unlike for
    // the current value.
    return "<fdt:BitVariable>" + SetBitEntries(set.Get(), LongOf(d.Get())) + "</fdt:BitVariable>";
  } catch (const AutomationError&) {
    return "<fdt:BitVariable></fdt:BitVariable>";
  }
}

// The bits that are set come first, then the full list of the set, so a reader can tell the value
// from the choices.
std::string clsXmlConverter::xmlConvertBitEnumeratorVariable(ICDDVariable* variable) {
  std::string body = xmlConvertBitVariable(variable);
  const ComPtr<ICDDBitEnumeratorSet> set =
      ReadObject<ICDDBitEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_BitEnumeratorSet);
  if (set && Read<int32_t>(set.Get(), &ICDDBitEnumeratorSet::get_Count) > 0)
    body += kCrLfTab + xmlConvertBitEnumeratorEntries(set.Get());
  return "<fdt:BitEnumeratorVariable>" + body + kCrLf + "</fdt:BitEnumeratorVariable>";
}

// ---- unit and ranges

std::string clsXmlConverter::xmlConvertUnit(ICDDVariable* variable) {
  std::string out = "<fdt:Unit " + AccessAttributes(variable);
  // A constant unit wins; the text of the unit variable is asked for only when the constant one is
  // empty.
  std::string unit = Read<std::string>(variable, &ICDDVariable::get_ConstantUnit);
  if (unit.empty()) unit = Read<std::string>(variable, &ICDDVariable::get_VariableUnit);
  out += "<fdt:EnumeratorVariable><fdt:Variable>";
  if (!unit.empty())
    out += xmlConvertEnumeratorEntry(kUnitIndex, unit, "");
  else
    out += "<fdt:EnumeratorEntry index=\"0\" name=\"unknown\" descriptor=\"\"/>";
  out += "</fdt:Variable></fdt:EnumeratorVariable>";
  return out + "</fdt:Unit>";
}

std::string clsXmlConverter::xmlConvertLowerRange(const Variant& limit) {
  return "<fdt:LowerRange>" + xmlConvertNumberData(limit) + "</fdt:LowerRange>";
}

std::string clsXmlConverter::xmlConvertUpperRange(const Variant& limit) {
  return "<fdt:UpperRange>" + xmlConvertNumberData(limit) + "</fdt:UpperRange>";
}

// Both limits share one lambda that takes the getter and the writer as pointers, so minimum and
// maximum are judged alike but independently: with an unreadable minimum and a maximum of 100, the
// lower element is empty and the upper one still carries 100.
std::string clsXmlConverter::xmlConvertRange(ICDDVariable* variable, int16_t range) {
  const ComPtr<ICDDType> type = TypeOf(variable);
  // A limit that is missing, unreadable or no number writes the empty element.
  const auto limit = [&](HRESULT (ICDDType::*getter)(int32_t, ICDDCommonVariant**), const char* empty,
                         std::string (*write)(const Variant&)) -> std::string {
    ComPtr<ICDDCommonVariant> value;
    if (FAILED((type.Get()->*getter)(range, value.ReleaseAndGetAddressOf())) || !value) return empty;
    Variant v;
    if (FAILED(value->get_ValueAsVariant(&v)) || !IsNumericLimit(v)) return empty;
    return write(v);
  };
  std::string out = "<fdt:Range>";
  out += limit(&ICDDType::get_MinValues, "<fdt:LowerRange/>", &xmlConvertLowerRange);
  out += limit(&ICDDType::get_MaxValues, "<fdt:UpperRange/>", &xmlConvertUpperRange);
  if (HasUnit(variable)) out += xmlConvertUnit(variable);
  return out + "</fdt:Range>";
}

std::string clsXmlConverter::xmlConvertRanges(ICDDVariable* variable) {
  try {
    // This is the highest range index and not a count, so the loop includes it: 0 gives one range
    // and 2 gives three. A negative number leaves the element out, and the upper test keeps the
    // cast to int16_t exact.
    const int32_t last = Read<int32_t>(TypeOf(variable).Get(), &ICDDType::get_MaxRangeNo);
    if (last < 0 || last > INT16_MAX) return {};
    std::string out = "<fdt:Ranges " + AccessAttributes(variable);
    for (int32_t i = 0; i <= last; ++i) out += xmlConvertRange(variable, static_cast<int16_t>(i));
    return out + "</fdt:Ranges>";
  } catch (const AutomationError&) {
    // Whatever was built up to the failure is dropped, so no unclosed fdt:Ranges can reach the
    // caller.
    return {};
  }
}

// ---- values

std::string clsXmlConverter::xmlConvertVariant(ICDDVariable* variable) {
  // An empty result means that there is no variant element for this variable. Callers treat it
  // differently: xmlConvertValue falls back to the display string, while xmlConvertSubstituteValue
  // raises an error.
  const int32_t kind = VariableKindOf(variable);
  switch (kind) {
    case i_ddvTASCII:
    case i_ddvTPackedASCII:
    case i_ddvTPassword:
    case i_ddvTBitString: {
      // A password never leaves the device in clear.
      const std::string text = IsPasswordVariable(variable)
                                   ? std::string(kPasswordMask)
                                   : Read<std::string>(ValueOf(variable).Get(), &ICDDCommonVariant::get_String);
      return VariantElement(kind, xmlConvertStringData(text));
    }
    case i_ddvTFloat:
    case i_ddvTDouble:
    case i_ddvTInt:
    case i_ddvTUnsigned:
    case i_ddvTIndex: {
      const std::string number = xmlConvertNumberData(VariantOf(ValueOf(variable).Get()));
      return number.empty() ? std::string() : VariantElement(kind, number);
    }
    case i_ddvTDate:
    case i_ddvTTime:
    case i_ddvTDateAndTime:
    case i_ddvTDuration: {
      Variant date = VariantOf(ValueOf(variable).Get());
      // The conversion changes the local copy, not the variable. A value that is no date ends in
      // an error here, whereas a number without text gives the empty result.
      if (FAILED(date.ChangeType(VT_DATE))) throw AutomationError(DISP_E_TYPEMISMATCH, kErrorSource, "Type mismatch");
      return VariantElement(kind, xmlConvertTimeData(date.Date()));
    }
    case i_ddvTEnumerator: {
      const ComPtr<ICDDEnumeratorSet> set =
          ReadObject<ICDDEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_EnumeratorSet);
      return set ? VariantElement(kind, xmlConvertEnumeratorVariable(variable)) : std::string();
    }
    case i_ddvTBitEnumerator: {
      const ComPtr<ICDDBitEnumeratorSet> set =
          ReadObject<ICDDBitEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_BitEnumeratorSet);
      return set ? VariantElement(kind, xmlConvertBitEnumeratorVariable(variable)) : std::string();
    }
    default: return {};
  }
}

std::string clsXmlConverter::xmlConvertValue(ICDDVariable* variable) {
  std::string out = "<fdt:Value " + AccessAttributes(variable);
  std::string value = xmlConvertVariant(variable);
  // Reached by kinds without a variant, by numbers without text and by enumerators without a set.
  // Password variables do not get here, because their variant is never empty.
  if (value.empty()) value = xmlConvertDisplay(Read<std::string>(variable, &ICDDVariable::get_DisplayString));
  return out + value + "</fdt:Value>";
}

// The first of three sources wins: failed validity, then the error code, then the last response
// code. With none of them the result is empty and the element is left out.
std::string clsXmlConverter::xmlConvertStatusInformation(ICDDVariable* variable) {
  int32_t index = 0;
  std::string name;
  std::string descriptor;
  if (!Read<bool>(variable, &ICDDVariable::get_Validity)) {
    name = "Invalid";
  } else if (const int32_t code = Read<int32_t>(variable, &ICDDVariable::get_ErrorCode); code != 0) {
    // The reduced number goes into the document, but the look-up below needs the code as the model
    // has it. Code -5 is looked up as -5 and written as index -32773.
    index = StatusIndex(code);
    // The kind of the code in the variable's response codes; a failed look-up finds nothing.
    ComPtr<ICDDResponseCode> found = FindResponseCode(variable, code);
    i_enumDDResponseCodeType kind = i_ddrcTUndefined;
    // A response code whose kind cannot be read is dropped. The name then stays empty, while index
    // and error text are still written.
    if (found && FAILED(found->get_Kind(&kind))) found = nullptr;
    if (found) {
      // Two kinds count as warnings and the others as errors: code 8 of a warning kind is named
      // "Warning8", otherwise "Error8".
      const bool warning = kind == i_ddrcTDATA_ENTRY_WARNING || kind == i_ddrcTMISC_WARNING;
      name = (warning ? "Warning" : "Error") + std::to_string(index);
    }
    descriptor = Read<std::string>(variable, &ICDDVariable::get_ErrorText);
  } else {
    // Asked only when the variable is valid and without an error code. The kind is not looked at
    // here, so the name begins with "Error" whatever it is.
    const ComPtr<ICDDResponseCode> last = ReadObject<ICDDResponseCode>(variable, &ICDDVariable::get_LastResponseCode);
    const int32_t value = last ? Read<int32_t>(last.Get(), &ICDDResponseCode::get_Value) : 0;
    if (value == 0) return {};
    index = StatusIndex(value);
    name = "Error" + std::to_string(index);
    descriptor = Read<std::string>(last.Get(), &ICDDResponseCode::get_Description);
  }
  return "<fdt:StatusInformation>" + xmlConvertEnumeratorEntry(index, name, descriptor) + "</fdt:StatusInformation>";
}

std::string clsXmlConverter::xmlConvertDtmVariable(ICDDVariable* variable) {
  std::string out = "<fdt:DtmVariable" + xmlConvertAttribute("name", Variant(IdentifierOf(variable))) + ">";
  out += xmlConvertValue(variable);
  if (HasUnit(variable)) out += xmlConvertUnit(variable);
  out += xmlConvertRanges(variable);
  out += xmlConvertStatusInformation(variable);
  return out + "</fdt:DtmVariable>";
}

std::string clsXmlConverter::xmlConvertSubstituteValue(ICDDVariable* variable) {
  const std::string value = xmlConvertVariant(variable);
  // There is no fallback to the display string here: an enumerator without a set, for example,
  // ends in this error.
  if (value.empty()) RaiseError(E_FAIL, "SubstituteValue not defined for VARIABLE " + IdentifierOf(variable));
  return "<fdt:SubstituteValue>" + std::string(kCrLfTab) + value + "</fdt:SubstituteValue>";
}

// ---- audit trail

std::string clsXmlConverter::BitListText(ICDDVariable* variable, const Variant& value) {
  // The conversion works in place, so it runs on a copy and the caller's value keeps its type.
  Variant number = value;
  if (FAILED(number.ChangeType(VT_I4))) throw AutomationError(DISP_E_TYPEMISMATCH, kErrorSource, "Type mismatch");
  const int32_t bits = number.I4();
  const ComPtr<ICDDBitEnumeratorSet> set =
      ReadObject<ICDDBitEnumeratorSet>(TypeOf(variable).Get(), &ICDDType::get_BitEnumeratorSet);
  std::string out;
  // Bits that are off are listed too. Value 5 with masks 1, 2 and 4 reads on, off, on; a mask of 6
  // would be off, since 5 has only one of its two bits.
  for (const auto& bit : Elements<ICDDBitEnumerator>(set.Get())) {
    const int32_t mask = Read<int32_t>(bit.Get(), &ICDDBitEnumerator::get_Value);
    if (!out.empty()) out += " | ";
    out += Translate(Read<std::string>(bit.Get(), &ICDDBitEnumerator::get_Description));
    out += (bits & mask) == mask ? ":on" : ":off";
  }
  return out;
}

std::string clsXmlConverter::xmlAUTAuditTrailVariableEvents(ICDDVariable* variable, const std::string& label,
                                                            const Variant& newValue, const Variant* oldValue) {
  std::string out = std::string(kAuditHeader) + "<AuditTrailEvent>";
  out += "<AuditTrailVariableEvent";
  out += xmlConvertAttribute("fdt:name", Variant(label.empty() ? IdentifierOf(variable) : label));
  out += xmlConvertAttribute("fdt:descriptor", Variant("Device"));
  out += ">";
  // The order matters beyond the layout: both calls store their value into the variable, so
  // rendering the old one first leaves the variable with the new value at the end.
  out += "<ChangedFrom>" + AuditTrailVariable(variable, oldValue) + "</ChangedFrom>";
  out += "<ChangedTo>" + AuditTrailVariable(variable, &newValue) + "</ChangedTo>";
  return out + "</AuditTrailVariableEvent></AuditTrailEvent></FDT>";
}

// Needs no variable. The text is escaped as an attribute but not put through the language filter.
std::string clsXmlConverter::xmlAUTAuditTrailFunctionEvents(const std::string& text) {
  return std::string(kAuditHeader) + "<AuditTrailEvent><AuditTrailFunctionEvent" +
         xmlConvertAttribute("fdt:display", Variant(text)) + "/></AuditTrailEvent></FDT>";
}

}  // namespace kv::fdtbusiness
