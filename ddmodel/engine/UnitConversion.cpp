// The built-in unit table, the unit-text rule and the run-time unit table.

#include "ddmodel/engine/UnitConversion.h"

#include <cstring>
#include <string>

namespace {

using Q = UnitQuantity;

// Factors are units per reference unit of the quantity; offsets are added in reference units.
// References: degC, Pa, Cum/s, m/s, Cum, m, s, kg, kg/s, kg/Cum, V, mA, ohm, Wh (energy), W
// (power). A factor of 0 marks a unit that is recognised but never converted.
constexpr BuiltinUnitRow kBuiltinUnits[kBuiltinUnitCount + 1] = {
    // Temperature, reference degC.
    {32, 1.0, 0.0, "degC", Q::Temperature},
    {33, 1.8, 17.77777777778, "degF", Q::Temperature},
    // degR = (degC + 273.15) * 1.8: the same offset as Kelvin, the factor of degF.
    {34, 1.8, 273.15, "degR", Q::Temperature},
    {35, 1.0, 273.15, "Kelvin", Q::Temperature},
    // Pressure, reference Pa.
    {1, 0.0040186465, 0.0, "inH2O", Q::Pressure},
    {2, 0.0002953, 0.0, "inHg", Q::Pressure},
    {3, 0.00033488, 0.0, "ftH2O", Q::Pressure},
    {4, 0.10207, 0.0, "mmH2O", Q::Pressure},
    {5, 0.0075006168, 0.0, "mmHg", Q::Pressure},
    {6, 0.0001450377, 0.0, "psi", Q::Pressure},
    {7, 1.0e-5, 0.0, "bar", Q::Pressure},
    {8, 0.01, 0.0, "mbar", Q::Pressure},
    {9, 0.0101971621, 0.0, "g/Sqcm", Q::Pressure},
    {10, 1.01972e-5, 0.0, "kg/Sqcm", Q::Pressure},
    {11, 1.0, 0.0, "Pa", Q::Pressure},
    {12, 0.001, 0.0, "kPa", Q::Pressure},
    {13, 0.0075006168, 0.0, "torr", Q::Pressure},
    {14, 9.8692e-6, 0.0, "atm", Q::Pressure},
    {237, 1.0e-6, 0.0, "MPa", Q::Pressure},
    {238, 0.0040147461, 0.0, "inH2O @4DegC", Q::Pressure},
    {239, 0.10197455094, 0.0, "mmH2O @4DegC", Q::Pressure},
    // Volume flow, reference Cum/s.
    {15, 2118.88, 0.0, "Cuft/min", Q::VolumeFlow},
    {16, 15850.32315, 0.0, "gal/min", Q::VolumeFlow},
    {17, 60000.0, 0.0, "L/min", Q::VolumeFlow},
    {18, 13198.14909, 0.0, "Impgal/min", Q::VolumeFlow},
    {19, 3600.0, 0.0, "Cum/h", Q::VolumeFlow},
    {22, 264.1720525, 0.0, "gal/s", Q::VolumeFlow},
    // MMgal/d: million gallons per day = gal/s 264.1720525 * 86400 s/d / 1000000.
    {23, 264.1720525 * 86400.0 / 1.0e6, 0.0, "MMgal/d", Q::VolumeFlow},
    {24, 1000.0, 0.0, "L/s", Q::VolumeFlow},
    {25, 86.4, 0.0, "ML/d", Q::VolumeFlow},
    {26, 35.31466673, 0.0, "Cuft/s", Q::VolumeFlow},
    // Cuft/d = Cuft/s 35.31466673 * 86400 s/d.
    {27, 35.31466673 * 86400.0, 0.0, "Cuft/d", Q::VolumeFlow},
    {28, 1.0, 0.0, "Cum/s", Q::VolumeFlow},
    {29, 86400.0, 0.0, "Cum/d", Q::VolumeFlow},
    {30, 791888.9457, 0.0, "Impgal/h", Q::VolumeFlow},
    {31, 19005334.7, 0.0, "Impgal/d", Q::VolumeFlow},
    {121, 3600.0, 0.0, "NmlCum/h", Q::VolumeFlow},
    {122, 3600000.0, 0.0, "NmlL/h", Q::VolumeFlow},
    {123, 2118.88, 0.0, "StdCuft/min", Q::VolumeFlow},
    {130, 127132.8, 0.0, "Cuft/h", Q::VolumeFlow},
    {131, 60.0, 0.0, "Cum/min", Q::VolumeFlow},
    {132, 6.28981077381, 0.0, "bbl/s", Q::VolumeFlow},
    {133, 377.3886464286, 0.0, "bbl/min", Q::VolumeFlow},
    {134, 22643.31878095, 0.0, "bbl/h", Q::VolumeFlow},
    {135, 543439.6507143, 0.0, "bbl/d", Q::VolumeFlow},
    {136, 951019.3888, 0.0, "gal/h", Q::VolumeFlow},
    {137, 219.9691516, 0.0, "Impgal/s", Q::VolumeFlow},
    {138, 3600000.0, 0.0, "L/h", Q::VolumeFlow},
    {235, 22824465.33, 0.0, "gal/d", Q::VolumeFlow},
    // Velocity, reference m/s.
    {20, 3.280839895, 0.0, "ft/s", Q::Velocity},
    {21, 1.0, 0.0, "m/s", Q::Velocity},
    {120, 3600.0, 0.0, "m/h", Q::Velocity},
    {161, 39.37007874, 0.0, "in/s", Q::Velocity},
    // Volume, reference Cum.
    {40, 264.1720524, 0.0, "gal", Q::Volume},
    {41, 1000.0, 0.0, "L", Q::Volume},
    {42, 219.9691515, 0.0, "Impgal", Q::Volume},
    {43, 1.0, 0.0, "Cum", Q::Volume},
    {46, 8.648489387, 0.0, "bbl", Q::Volume},
    {110, 28.37759187, 0.0, "bush", Q::Volume},
    {111, 1.307950619, 0.0, "Cuyd", Q::Volume},
    {112, 35.31566, 0.0, "Cuft", Q::Volume},
    {113, 61023.74409, 0.0, "Cuin", Q::Volume},
    {124, 8.38665, 0.0, "bbl(liq)", Q::Volume},
    {166, 1.0, 0.0, "NmlCum", Q::Volume},
    {167, 1000.0, 0.0, "NmlL", Q::Volume},
    {168, 35.31566, 0.0, "StdCuft", Q::Volume},
    {236, 10.0, 0.0, "hL", Q::Volume},
    // Length, reference m.
    {44, 3.280839895, 0.0, "ft", Q::Length},
    {45, 1.0, 0.0, "m", Q::Length},
    {47, 39.37007874, 0.0, "in", Q::Length},
    {48, 100.0, 0.0, "cm", Q::Length},
    {49, 1000.0, 0.0, "mm", Q::Length},
    // Time, reference s.
    {50, 0.016666667, 0.0, "min", Q::Time},
    {51, 1.0, 0.0, "s", Q::Time},
    {52, 0.0002777778, 0.0, "h", Q::Time},
    {53, 1.157407e-5, 0.0, "d", Q::Time},
    // Mass, reference kg.
    {60, 1000.0, 0.0, "g", Q::Mass},
    {61, 1.0, 0.0, "kg", Q::Mass},
    {62, 0.001, 0.0, "MetTon", Q::Mass},
    {63, 2.20462262, 0.0, "lb", Q::Mass},
    {64, 0.001102311, 0.0, "STon", Q::Mass},
    {65, 0.000984207, 0.0, "LTon", Q::Mass},
    {125, 35.27396195, 0.0, "ounce", Q::Mass},
    // Mass flow, reference kg/s.
    {70, 1000.0, 0.0, "g/s", Q::MassFlow},
    {71, 60000.0, 0.0, "g/min", Q::MassFlow},
    {72, 3600000.0, 0.0, "g/h", Q::MassFlow},
    {73, 1.0, 0.0, "kg/s", Q::MassFlow},
    {74, 60.0, 0.0, "kg/min", Q::MassFlow},
    {75, 3600.0, 0.0, "kg/h", Q::MassFlow},
    {76, 86400.0, 0.0, "kg/d", Q::MassFlow},
    {77, 0.06, 0.0, "MetTon/min", Q::MassFlow},
    {78, 3.6, 0.0, "MetTon/h", Q::MassFlow},
    {79, 86.4, 0.0, "MetTon/d", Q::MassFlow},
    {80, 2.20462262, 0.0, "lb/s", Q::MassFlow},
    {81, 132.2773572, 0.0, "lb/min", Q::MassFlow},
    {82, 7936.641432, 0.0, "lb/h", Q::MassFlow},
    {83, 190479.3944, 0.0, "lb/d", Q::MassFlow},
    {84, 0.06613866, 0.0, "STon/min", Q::MassFlow},
    {85, 3.9683196, 0.0, "STon/h", Q::MassFlow},
    {86, 95.2396704, 0.0, "STon/d", Q::MassFlow},
    {87, 3.5431452, 0.0, "LTon/h", Q::MassFlow},
    {88, 85.0354848, 0.0, "LTon/d", Q::MassFlow},
    // Density and concentration scales, reference kg/Cum.
    {90, 0.0, 0.0, "SGU", Q::Density},
    {91, 0.001, 0.0, "g/Cucm", Q::Density},
    {92, 1.0, 0.0, "kg/Cum", Q::Density},
    {93, 0.008345404, 0.0, "lb/gal", Q::Density},
    {94, 0.062427961, 0.0, "lb/Cuft", Q::Density},
    {95, 0.001, 0.0, "g/mL", Q::Density},
    {96, 0.001, 0.0, "kg/L", Q::Density},
    {97, 1.0, 0.0, "g/L", Q::Density},
    {98, 3.6127e-5, 0.0, "lb/Cuin", Q::Density},
    {99, 0.0008427772, 0.0, "STon/Cuyd", Q::Density},
    {100, 0.0, 0.0, "degTwad", Q::Density},
    {102, 0.0, 0.0, "degBaum hv", Q::Density},
    {103, 0.0, 0.0, "degBaum lt", Q::Density},
    {104, 0.0, 0.0, "degAPI", Q::Density},
    // Viscosity: kinematic and dynamic viscosity are different quantities.
    {54, 1.0, 0.0, "cSt", Q::KinematicViscosity},
    {55, 1.0, 0.0, "cP", Q::DynamicViscosity},
    // Electrical, references V, mA and ohm.
    {36, 1000.0, 0.0, "mV", Q::Voltage},
    {58, 1.0, 0.0, "V", Q::Voltage},
    {39, 1.0, 0.0, "mA", Q::Current},
    {37, 1.0, 0.0, "ohm", Q::Resistance},
    {163, 0.001, 0.0, "kO", Q::Resistance},
    // Energy, reference Wh (kWh 0.001, MJ 0.0036, Btu 3.412141633).
    // datherm: one decatherm is 1000000 Btu, so Btu 3.412141633 / 1000000.
    {89, 3.412141633 / 1.0e6, 0.0, "datherm", Q::Energy},
    {126, 2655.223737, 0.0, "ft lbf", Q::Energy},
    {128, 0.001, 0.0, "kWh", Q::Energy},
    {164, 0.0036, 0.0, "MJ", Q::Energy},
    {165, 3.412141633, 0.0, "Btu", Q::Energy},
    {162, 0.0008598452, 0.0, "Mcal", Q::Energy},
    // Power, reference W.
    {127, 0.001, 0.0, "kW", Q::Power},
    {129, 0.001341022, 0.0, "hp", Q::Power},
    {140, 0.0008598452, 0.0, "Mcal/h", Q::Power},
    {141, 0.0036, 0.0, "MJ/h", Q::Power},
    {142, 3.41443, 0.0, "Btu/h", Q::Power},
    // Other units.
    {38, 0.0, 0.0, "Hz", Q::Other},
    {56, 0.0, 0.0, "uMho", Q::Other},
    {57, 0.0, 0.0, "%", Q::Other},
    {59, 0.0, 0.0, "pH", Q::Other},
    {66, 0.0, 0.0, "mS/cm", Q::Other},
    {67, 0.0, 0.0, "uS/cm", Q::Other},
    {101, 0.0, 0.0, "degBrix", Q::Other},
    {105, 0.0, 0.0, "% sol-wt", Q::Other},
    {106, 0.0, 0.0, "% sol-vol", Q::Other},
    {107, 0.0, 0.0, "degBall", Q::Other},
    {108, 0.0, 0.0, "proof/vol", Q::Other},
    {109, 0.0, 0.0, "proof/mass", Q::Other},
    {139, 1.0, 0.0, "ppm", Q::Fraction},
    {169, 1000.0, 0.0, "ppb", Q::Fraction},
    {150, 0.0, 0.0, "% Stm Qual", Q::Other},
    {151, 0.0, 0.0, "ft.in16", Q::Other},
    {152, 0.0, 0.0, "Cuft/lb", Q::Other},
    {153, 0.0, 0.0, "pF", Q::Other},
    {160, 0.0, 0.0, "% plato", Q::Other},
    {250, 0.0, 0.0, "not_used", Q::Other},
    {251, 0.0, 0.0, "none", Q::Other},
    {252, 0.0, 0.0, "unknown", Q::Other},
    {253, 0.0, 0.0, "special", Q::Other},
    // End row.
    {-1, 0.0, 0.0, "", Q::Unknown},
};

// Every row up to the end row is a real unit; the end row comes exactly after the last one.
constexpr bool TableComplete() {
  for (int32_t i = 0; i < kBuiltinUnitCount; ++i) {
    if (kBuiltinUnits[i].code <= 0 || kBuiltinUnits[i].name[0] == '\0') return false;
  }
  return kBuiltinUnits[kBuiltinUnitCount].code == -1;
}
static_assert(TableComplete(), "the built-in unit table must hold exactly kBuiltinUnitCount units");

// The degree sign in UTF-8.
constexpr char kDegreeSign[] = "\xC2\xB0";

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimWhite(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsWhite(text[start])) ++start;
  while (end > start && IsWhite(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// The first row whose upper-cased name equals the candidate.
const BuiltinUnitRow* FindRowByUpperName(const std::string& candidate) {
  for (const BuiltinUnitRow* row = kBuiltinUnits; row->code != -1; ++row) {
    if (UpperAscii(row->name) == candidate) return row;
  }
  return nullptr;
}

// The upper-cased working copy of a unit text: a leading degree sign reads as "DEG", the exact
// text "K" as "KELVIN".
std::string WorkingCopy(const std::string& text) {
  if (text.empty()) return text;
  const size_t signLength = sizeof(kDegreeSign) - 1;
  if (text.compare(0, signLength, kDegreeSign) == 0) return "DEG" + UpperAscii(text.substr(signLength));
  if (text == "K") return "KELVIN";
  return UpperAscii(text);
}

// Tries the pieces of the working copy one after another. A piece ends at a bar; the empty piece
// before a leading bar and a two-letter language tag with its closing bar are passed over, so
// that "|en|mbar" reaches "MBAR".
const BuiltinUnitRow* FindRowByCandidates(const std::string& copy) {
  std::string rest = copy;
  do {
    std::string candidate;
    const size_t p = rest.find('|');
    if (p == std::string::npos) {
      candidate = rest;
      rest.clear();
    } else {
      candidate = rest.substr(0, p);
      rest = rest.substr(p + 1);
      if (!rest.empty() && rest[0] == '0') {
        // A piece beginning with 0 loses that character and the next two.
        rest = rest.size() > 3 ? rest.substr(3) : std::string();
      } else {
        // The next bar is searched from the position after the first bar's, in the new rest.
        const size_t q = rest.find('|', p + 1 <= rest.size() ? p + 1 : rest.size());
        if (q != std::string::npos && q > 0) rest = rest.substr(q + 1);
      }
    }
    if (const BuiltinUnitRow* row = FindRowByUpperName(TrimWhite(candidate))) return row;
  } while (!rest.empty());
  return nullptr;
}

// Whether two units with these rows (either may be unknown) may be converted into each other.
bool Convertible(double fromFactor, double toFactor, UnitQuantity fromQuantity, UnitQuantity toQuantity) {
  if (fromFactor == 0.0 || toFactor == 0.0) return false;
  if (fromQuantity == UnitQuantity::Unknown || toQuantity == UnitQuantity::Unknown) return true;
  return fromQuantity == toQuantity;
}

}  // namespace

const BuiltinUnitRow* BuiltinUnitTable() { return kBuiltinUnits; }

const BuiltinUnitRow* FindBuiltinUnitByCode(int32_t code) {
  if (code == -1) return nullptr;
  for (const BuiltinUnitRow* row = kBuiltinUnits; row->code != -1; ++row) {
    if (row->code == code) return row;
  }
  return nullptr;
}

const BuiltinUnitRow* FindBuiltinUnit(const CStrPP& text) {
  const std::string copy = WorkingCopy(text.str());
  if (copy.empty()) return nullptr;
  return FindRowByCandidates(copy);
}

double ApplyUnitFormula(double value, double fromFactor, double fromOffset, double toFactor, double toOffset) {
  return (value / fromFactor - fromOffset + toOffset) * toFactor;
}

// ---- CBuiltinUnitConverter ------------------------------------------------------------------------------

double CBuiltinUnitConverter::Convert(double value, const CStrPP* from, const CStrPP* to) const {
  double result = value;
  if (from && to) TryConvert(value, *from, *to, result);
  return result;
}

bool CBuiltinUnitConverter::TryConvert(double value, const CStrPP& from, const CStrPP& to, double& result) const {
  const BuiltinUnitRow* source = FindBuiltinUnit(from);
  if (!source) return false;
  const BuiltinUnitRow* target = FindBuiltinUnit(to);
  if (!target) return false;
  if (!Convertible(source->factor, target->factor, source->quantity, target->quantity)) return false;
  result = ApplyUnitFormula(value, source->factor, source->offset, target->factor, target->offset);
  return true;
}

// ---- CUnitTable -----------------------------------------------------------------------------------------

bool CUnitTable::ByteOrder::operator()(const CStrPP& a, const CStrPP& b) const {
  return std::strcmp(a.ptr(), b.ptr()) < 0;
}

void CUnitTable::Add(int32_t code, double factor, double offset, const CStrPP& unitText, const CStrPP& secondText) {
  m_InUse = true;
  if (m_Records.find(unitText) != m_Records.end()) return;  // the first record stays
  CUnitRecord record;
  record.code = code;
  record.factor = factor;
  record.offset = offset;
  record.unitText = unitText;
  record.secondText = secondText;
  m_Records.emplace(CStrPP(unitText), record);
}

const CUnitRecord* CUnitTable::Find(const CStrPP& unitText) const {
  const auto it = m_Records.find(unitText);
  return it == m_Records.end() ? nullptr : &it->second;
}

double CUnitTable::Convert(double value, const CStrPP& from, const CStrPP& to) const {
  double result = value;
  TryConvert(value, from, to, result);
  return result;
}

namespace {

UnitQuantity QuantityOf(const CUnitRecord& record) {
  if (const BuiltinUnitRow* row = FindBuiltinUnitByCode(record.code)) return row->quantity;
  if (const BuiltinUnitRow* row = FindBuiltinUnit(record.unitText)) return row->quantity;
  return UnitQuantity::Unknown;
}

}  // namespace

bool CUnitTable::TryConvert(double value, const CStrPP& from, const CStrPP& to, double& result) const {
  const CUnitRecord* source = Find(from);
  const CUnitRecord* target = Find(to);
  if (!source || !target) return false;
  if (!Convertible(source->factor, target->factor, QuantityOf(*source), QuantityOf(*target))) return false;
  result = ApplyUnitFormula(value, source->factor, source->offset, target->factor, target->offset);
  return true;
}
