#pragma once
// clsXmlConverter: one model variable (ICDDVariable) as the fragments of the FDT data-type
// schema - values by type kind, enumerations, bit enumerations, units, ranges, status
// information, fdt:DtmVariable - and the two audit-trail documents. Fragments are built by
// concatenation, blanks, CR LF and tabs exactly where the frame's readers expect them; multilingual
// texts are reduced to the current language, outside texts escaped.
//
// Failures of the model end a member with an AutomationError carrying the model's error, except
// where a member tolerates them (ranges, enumerator look-ups, the status look-up).

#include <cstdint>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

// The texts of a password variable wherever a value would show: kind password, or ascii and
// packed ascii whose identifier holds "passwd" or "password" (any case).
inline constexpr const char* kPasswordMask = "********";
bool IsPasswordVariable(ICDDVariable* variable);

class clsXmlConverter {
public:
  // The object-model context; kept only.
  void ComponentModel(IUnknown* context) { context_ = context; }
  IUnknown* Context() const { return context_.Get(); }

  // ' name="text"' with the value's text escaped; the simple form writes the text unchanged.
  static std::string xmlConvertAttribute(const std::string& name, const Variant& value);
  static std::string xmlConvertAttributeSimple(const std::string& name, const std::string& value);
  static std::string xmlConvertTimeData(DATE date);
  static std::string xmlConvertStringData(const std::string& text);
  static std::string xmlConvertDisplay(const std::string& text);
  static std::string xmlConvertEnumeratorEntry(int32_t index, const std::string& name, const std::string& descriptor);
  static std::string xmlConvertEnumeratorEntries(ICDDEnumeratorSet* set);
  static std::string xmlConvertBitEnumeratorEntries(ICDDBitEnumeratorSet* set);
  static std::string xmlConvertVariable(int32_t index, const std::string& name, const std::string& descriptor);
  static std::string xmlConvertBitVariable(ICDDVariable* variable);
  static std::string xmlConvertBitEnumeratorVariable(ICDDVariable* variable);
  static std::string xmlConvertEnumeratorVariable(ICDDVariable* variable);
  // Fails with E_FAIL when the variable has no value element.
  static std::string xmlConvertSubstituteValue(ICDDVariable* variable);
  static std::string xmlConvertUnit(ICDDVariable* variable);
  static std::string xmlConvertLowerRange(const Variant& limit);
  static std::string xmlConvertUpperRange(const Variant& limit);
  static std::string xmlConvertRange(ICDDVariable* variable, int16_t range);
  // Never fails: any failure gives the empty text.
  static std::string xmlConvertRanges(ICDDVariable* variable);
  static std::string xmlConvertNumberData(const Variant& number);
  static std::string xmlConvertVariant(ICDDVariable* variable);
  static std::string xmlConvertValue(ICDDVariable* variable);
  static std::string xmlConvertDtmVariable(ICDDVariable* variable);
  static std::string xmlConvertStatusInformation(ICDDVariable* variable);
  // The dataType name of a type kind; empty for kinds without one.
  static std::string ConvertTypeToString(int32_t kind);

  // The audit-trail document of a changed variable. The new value (and the old one, when given)
  // is stored into the variable on the way, so callers pass a copy.
  static std::string xmlAUTAuditTrailVariableEvents(ICDDVariable* variable, const std::string& label,
                                                    const Variant& newValue, const Variant* oldValue = nullptr);
  static std::string xmlAUTAuditTrailFunctionEvents(const std::string& text);
  // "Low:on | High:off | Fault:on": each bit enumerator's description and whether the value has
  // all of its bits.
  static std::string BitListText(ICDDVariable* variable, const Variant& value);

private:
  ComPtr<IUnknown> context_;
};

}  // namespace kv::fdtbusiness
