#pragma once
// Unit conversion of the engine: the built-in table of engineering units, the rule that finds a
// unit text in it, and the unit table that device methods fill at run time.
//
// Every unit has a factor (units per reference unit of its quantity) and an offset (added in
// reference units before the factor). A value v in unit A becomes, in unit B,
//   (v / factor(A) - offset(A) + offset(B)) * factor(B)
// evaluated in this order. A conversion is refused (the value stays as it is) when either unit is
// unknown, either factor is 0 (a unit that is recognised but never converted), or the two units
// measure different quantities.

#include <cstdint>
#include <map>

#include "ddmodel/foundation/CStrPP.h"

// What a unit measures. Units of different quantities are never converted into each other.
enum class UnitQuantity : int32_t {
  Unknown = 0,
  Temperature,
  Pressure,
  VolumeFlow,
  Velocity,
  Volume,
  Length,
  Time,
  Mass,
  MassFlow,
  Density,
  KinematicViscosity,
  DynamicViscosity,
  Voltage,
  Current,
  Resistance,
  Energy,
  Power,
  Fraction,
  Other,
};

// One row of the built-in table.
struct BuiltinUnitRow {
  int32_t code;  // engineering-unit code; -1 ends the table
  double factor;
  double offset;
  const char* name;
  UnitQuantity quantity;
};

// Number of units in the built-in table (the end row not counted).
inline constexpr int32_t kBuiltinUnitCount = 157;

// The built-in table: kBuiltinUnitCount rows followed by the end row (code -1).
const BuiltinUnitRow* BuiltinUnitTable();
// The row of an engineering-unit code, or null.
const BuiltinUnitRow* FindBuiltinUnitByCode(int32_t code);
// The row a unit text names, or null. The text is upper-cased and compared with the upper-cased
// row names; a leading degree sign "°" reads as "DEG", the exact text "K" as "KELVIN"; a text in
// the form "|xx|name" (a language tag between bars) reaches the name after the tag.
const BuiltinUnitRow* FindBuiltinUnit(const CStrPP& text);

// The conversion formula, without checks.
double ApplyUnitFormula(double value, double fromFactor, double fromOffset, double toFactor, double toOffset);

// Conversion with the built-in table (stateless).
class CBuiltinUnitConverter {
public:
  virtual ~CBuiltinUnitConverter() = default;
  // The value converted from unit `from` to unit `to`; the value unchanged when the conversion
  // is refused or a text is missing.
  double Convert(double value, const CStrPP* from, const CStrPP* to) const;
  // The same; false (result untouched) when the conversion is refused.
  bool TryConvert(double value, const CStrPP& from, const CStrPP& to, double& result) const;
};

// One unit registered at run time.
struct CUnitRecord {
  int32_t code = 0;
  double factor = 0.0;
  double offset = 0.0;
  CStrPP unitText;    // the text under which the record is found
  CStrPP secondText;  // stored only
};

// The unit table of a processing model: records keyed by their exact unit text (byte-wise order),
// and a flag that tells whether any unit was ever registered. Once in use, every conversion of
// the processing model goes through this table, also for units it does not hold.
class CUnitTable {
public:
  // Registers a unit. A unit text already held keeps its first record. Sets the in-use flag in
  // either case.
  void Add(int32_t code, double factor, double offset, const CStrPP& unitText, const CStrPP& secondText);
  bool InUse() const { return m_InUse; }
  int32_t Count() const { return static_cast<int32_t>(m_Records.size()); }
  // The record of the exact unit text (no case folding, no trimming), or null.
  const CUnitRecord* Find(const CStrPP& unitText) const;
  // The value converted between two registered units; unchanged when refused.
  double Convert(double value, const CStrPP& from, const CStrPP& to) const;
  // The same; false (result untouched) when refused. The quantity of a record is that of the
  // built-in row of its code, else of the built-in row its text names; records whose quantity is
  // not known convert with every unit.
  bool TryConvert(double value, const CStrPP& from, const CStrPP& to, double& result) const;
  void Clear() { m_Records.clear(); }

private:
  struct ByteOrder {
    bool operator()(const CStrPP& a, const CStrPP& b) const;
  };
  std::map<CStrPP, CUnitRecord, ByteOrder> m_Records;
  bool m_InUse = false;
};
