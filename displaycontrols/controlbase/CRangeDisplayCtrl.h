#pragma once
// The base of the value controls that check a value against its variable: the limits of the
// variable's type, the valid ranges delivered through IBaseRange::SetRange, and the test of
// whether a value text is valid for the variable.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"

namespace kv::display {

// How a variable type's texts are checked.
enum class ValueCategory { Real, Signed, Unsigned, Date, Text, AlwaysValid };
ValueCategory CategoryOf(int32_t varType);

// Digit-group separators removed from the integer part (the user's separators).
void StripDigitGroups(std::string& text);
// Sign, digits, one decimal point and one exponent with its own sign; "" passes.
bool NumberSyntax(const std::string& text);
// d.m.y, m/d/y or m-d-y with a year from 1900 to 2155 and a day the month has.
bool IsValidDate(const std::string& text);

struct DateParts {
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
};
// The date of a text by the rule of IsValidDate; false for anything it refuses.
bool ParseDate(const std::string& text, DateParts* date);
// A number text in the user's form: the syntax above, then the whole text (blanks around it
// allowed) read as one number; 0 only from a text that starts with "0" (after a sign).
bool ParseRealText(const std::string& text, double* value);

class CRangeDisplayCtrl : public CBaseDisplayCtrl {
public:
  static constexpr uint32_t kMaxTextLength = 8192;

  // Fills the type limits of the variable type (other types change nothing).
  void SetTypeLimits(int32_t varType);
  // Replaces the list of the variable's category by the (minimum, maximum) pairs of an array;
  // marks the ranges as delivered in every case. False when nothing changed: the same ranges
  // again for the same type and limits (observers deliver the ranges with every update).
  bool SetRanges(const Variant& ranges);
  // Whether the text is a valid value of the variable object's type.
  bool IsValid(const std::string& text, uint32_t maxLength) const;

  CDisplayVariable& Variable() { return variable_; }
  const CDisplayVariable& Variable() const { return variable_; }
  bool RangesDelivered() const { return rangesDelivered_; }

  // The delivered ranges of each category (empty: no range restricts) and the type limits.
  bool InRealRanges(double value) const;
  bool InSignedRanges(int32_t value) const;
  bool InUnsignedRanges(uint32_t value) const;
  const std::vector<std::pair<double, double>>& RealRanges() const { return realRanges_; }
  const std::vector<std::pair<int32_t, int32_t>>& SignedRanges() const { return signedRanges_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& UnsignedRanges() const { return unsignedRanges_; }
  std::pair<double, double> RealLimits() const { return {realMin_, realMax_}; }
  std::pair<int32_t, int32_t> SignedLimits() const { return {signedMin_, signedMax_}; }
  std::pair<uint32_t, uint32_t> UnsignedLimits() const { return {unsignedMin_, unsignedMax_}; }

protected:
  std::vector<std::pair<double, double>> realRanges_;
  std::vector<std::pair<int32_t, int32_t>> signedRanges_;
  std::vector<std::pair<uint32_t, uint32_t>> unsignedRanges_;
  CDisplayVariable variable_;
  uint32_t maxTextLength_ = kMaxTextLength;
  bool flagA_ = false;  // used by the controls
  bool flagB_ = false;
  bool rangesDelivered_ = false;
  // What the lists were last made from (type -1: nothing yet, or the limits changed since).
  Variant appliedRanges_;
  int32_t appliedRangesType_ = -1;
  uint32_t appliedRangesTextLength_ = 0;

  double realMin_ = 0, realMax_ = 0;
  int32_t signedMin_ = 0, signedMax_ = 0;
  uint32_t unsignedMin_ = 0, unsignedMax_ = 0;

private:
  bool ValidReal(const std::string& text) const;
  bool ValidSigned(const std::string& text) const;
  bool ValidUnsigned(const std::string& text) const;
  bool ValidText(const std::string& text, uint32_t maxLength) const;
};

}  // namespace kv::display
