// The transducer block's variables: its standard parameters and its measurement items.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"
#include "devicepackage/items/Vocabularies.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

// The block object code is 3 here, while the physical block uses 1, so the two tables cannot be
// swapped. Both sit in unnamed namespaces, which lets each source file keep its own short table
// names without clashes at link time.
constexpr EnumEntry kTransducerBlockObject[] = {
    {3, "Transducer Block  |de|Transducer Block  |fr|Bloc transducteur  |it|Blocco trasduttore  |es|Bloque transductor"}};
// Has to contain code 1, as this is the default of item 47.
constexpr EnumEntry kPressureClass[] = {{1, "Pressure"}};
// The real classes are 1 to 3; 250 to 253 are reserved codes with the same meanings as in the
// manufacturer list. Item 48 defaults to 252, so it starts as "Unknown" and not as one of the
// three pressure classes.
constexpr EnumEntry kTransducerClasses[] = {{1, "Differential"}, {2, "Absolute"}, {3, "Gage"},   {250, kNotUsed},
                                            {251, "None"},       {252, "Unknown"}, {253, "Special"}};

// Selects from a shared vocabulary instead of listing texts: kUnitCodes supplies the names and
// kPressureUnits the codes that are offered. Items 75 and 85 both use this segment, so a change to
// the selection affects the calibration unit and the measuring unit together.
constexpr EnumSegment kCalibrationUnits[] = {{EnumSource::Codes, kUnitCodes, kPressureUnits}};
// Holds bare codes only. Their texts come from kUnitCodes, so a code added here needs an entry
// there to have a name.
constexpr int32_t kTemperatureUnits[] = {32, 33};
// Built like kCalibrationUnits, but with the two temperature codes as the selection, so item 94
// offers no pressure units.
constexpr EnumSegment kAuxiliaryUnits[] = {{EnumSource::Codes, kUnitCodes, kTemperatureUnits}};
// 65535 is the largest value that fits the two bytes of item 79. It matches only if those bytes
// are taken as unsigned; read as signed they would give -1 and find no entry.
constexpr EnumEntry kSensorTypes[] = {
    {117, "Capacitance"}, {121, "Pressure sensor unknown"}, {124, "Strain gauge"}, {65535, "Unknown"}};
// 65535 means "Other" here but "Unknown" in kSensorTypes, so the two tables must stay separate
// although both items are two bytes wide.
constexpr EnumEntry kTransmitterTypes[] = {
    {107, "Differential Pressure"}, {108, "Gage Pressure"}, {109, "Absolute Pressure"}, {65535, "Other"}};
// Shared by the isolator and the connection materials, where it stands under code 2 in both. An
// edit changes both lists.
constexpr const char k316[] = "316 SST  |de|Edelstahl  |fr|Acier fin  |it|Acciaio inox  |es|Acero inox. 316";
// The longer text that goes with k316 as the third member of an entry. It has the same five
// languages, so keep the tags of the two strings in step.
constexpr const char k316Help[] = "316 Stainless Steel  |de|Edelst. 316, 1.4401  |fr|Acier fin. 316, 1.4401  |it|Acc. "
                                  "inox 316, 1.4401  |es|Acero inox. 316, 1.4401";
// Has no `|de|` part, unlike k316. It is used under code 3 in both material tables.
constexpr const char kHastelloy[] = "Hast-C  |fr|Hast-C  |it|Hastelloy C  |es|Hast-C";
// Item 86 defaults to 5, "Tantalum". The codes jump from 5 to 253, and there is no entry for an
// unknown material, unlike in kConnectionMaterials.
constexpr EnumEntry kIsolatorMaterials[] = {
    {2, k316, k316Help}, {3, kHastelloy, "Hastelloy C"}, {4, "Monel"}, {5, "Tantalum"}, {253, kSpecial}};
// Codes 0 and 3 carry the same text, so "Undefined" cannot be turned back into one code; keep the
// number, not the text, when a value has to be stored. Codes 4 to 6 have no entry. Item 87
// defaults to 1, "Silicone oil".
constexpr EnumEntry kFillFluids[] = {{0, "Undefined"}, {1, "Silicone oil"}, {2, "Inert"},   {3, "Undefined"},
                                     {7, "Neobee"},    {251, "None"},        {252, "Unknown"}, {253, kSpecial}};
// The default of item 88 is 11, so that entry has to stay. The item can be written, which means
// these entries are also the choices a user can send to the device. Code 251 is not among them.
constexpr EnumEntry kORingMaterials[] = {{10, "PTFE", "PTFE(Teflon)"}, {11, "Viton", "Viton"}, {12, "Buna-N"},
                                         {13, "Ethyl-Prop"},           {252, "Unknown"},        {253, kSpecial}};
// Codes 12 to 25 run without a gap, then come 251 to 253. Item 89 defaults to 251, "None", so no
// connection is assumed until one is read or chosen.
constexpr EnumEntry kConnectionTypes[] = {
    {12, "Conventional"},          {13, "Mirandel"},           {14, "Remote Seal"},         {15, "Level; 3in. 150lbs"},
    {16, "Level; 4in. 150lbs"},    {17, "Level; 3in. 300lbs"}, {18, "Level; 4in. 300lbs"},  {19, "Level; DN80, PN40"},
    {20, "Level; DN100, PN40"},    {21, "Level; DN100, PN10/16"}, {22, "Level; 2in. 150lbs"}, {23, "Level; 2in. 300lbs"},
    {24, "Level; DN50, PN6"},      {25, "Level; DN50, PN40"},  {251, "None"},               {252, "Unknown"},
    {253, kSpecial}};
// Codes 2, 3, 4 and 253 mean the same as in kIsolatorMaterials, but the lists are not
// interchangeable: 5 is missing here, while 0, 24 and 252 exist only here. A value of 5 would
// therefore be "Tantalum" for the isolator and have no text for the connection. Item 90 defaults
// to 252, "Unknown".
constexpr EnumEntry kConnectionMaterials[] = {{0, "Carbon Steel"}, {2, k316, k316Help}, {3, kHastelloy, "Hastelloy C"},
                                              {4, "Monel"},        {24, "Kynar"},         {252, "Unknown"},
                                              {253, kSpecial}};

// Ids run from 45 to 94 without a gap, and the header rows are written out in place as 49 to 57,
// so a plain array is enough and nothing has to be joined. Each status item follows its value
// directly: 76 and 77, 81 and 82, 91 and 92. Rows such as 69 to 74 give no size and rely on the
// default in VariableRecord; the defaults among them are floating-point numbers. Coded items state
// their size of one or two bytes, which must be wide enough for the highest code in their table:
// 65535 needs two, 253 fits in one.
constexpr VariableRecord kRecords[] = {
    {.id = 45, .label = "Reserved Profile Parameter", .help = kHelpReserved, .size = 1, .handling = Handling::Read},
    {.id = 46, .label = "Block Object", .help = kHelpBlockObject, .size = 1, .enumerators = kTransducerBlockObject,
     .handling = Handling::Read},
    {.id = 47, .label = "Parent Class",
     .help = "Parent Class: Defines the transducer block parent class (Pressure,   Temperature, Flow etc.).",
     .size = 1, .enumerators = kPressureClass, .defaultValue = IntDefaultAhead(1), .handling = Handling::Read},
    {.id = 48, .label = "Class", .help = "Class: Defines the transducer block class (Differential, Absolute, Gage).",
     .size = 1, .enumerators = kTransducerClasses, .defaultValue = IntDefaultAhead(252), .handling = Handling::Read},
    {.id = 49, .label = "DD Reference", .help = kHelpDdReference, .size = 4, .handling = Handling::Read},
    {.id = 50, .label = "DD Revision", .help = kHelpDdRevision, .size = 2, .handling = Handling::Read},
    {.id = 51, .label = "Profile", .help = kHelpProfile, .size = 2, .handling = Handling::Read},
    {.id = 52, .label = "Profile Revision", .help = kHelpProfileRevision, .size = 2, .enumerators = kProfileRevision,
     .handling = Handling::Read},
    {.id = 53, .label = "Execution Time", .help = kHelpExecutionTime, .size = 1, .handling = Handling::Read},
    {.id = 54, .label = "No. of Parameters", .help = kHelpParameterCount, .size = 2, .handling = Handling::Read},
    {.id = 55, .label = "Index of View_1", .help = kHelpViewIndex, .size = 2, .handling = Handling::Read},
    {.id = 56, .label = "Number of View Lists", .help = kHelpViewCount, .size = 1, .handling = Handling::Read},
    {.id = 57, .label = "Static Revision No.", .help = kHelpStaticRevision, .size = 2, .defaultValue = IntDefault(0),
     .handling = Handling::Read},
    {.id = 58, .label = kTagLabel, .help = kHelpTag, .size = 32, .handling = Handling::ReadWrite},
    {.id = 59, .label = "Strategy", .help = kHelpStrategy, .size = 2, .handling = Handling::ReadWrite},
    {.id = 60, .label = "Alert Key", .help = kHelpAlertKey, .size = 1, .handling = Handling::ReadWrite},
    {.id = 61, .label = "Target Mode", .help = kHelpTargetMode, .size = 1, .enumerators = kAutoOutOfService,
     .handling = Handling::ReadWrite},
    {.id = 62, .label = "Actual Mode", .help = kHelpActualMode, .size = 1, .enumerators = kAutoOutOfService,
     .defaultValue = IntDefault(128), .handling = Handling::Read},
    {.id = 63, .label = "Permitted Mode", .help = kHelpPermittedMode, .size = 1, .enumerators = kAutoOutOfServiceBits,
     .handling = Handling::Read},
    {.id = 64, .label = "Normal Mode", .help = kHelpNormalMode, .size = 1, .enumerators = kAuto,
     .handling = Handling::Read},
    {.id = 65, .label = "Current State Alarm Sum", .help = kHelpCurrentAlarm, .size = 2, .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 66, .label = "Unacknowledged State Alarm Sum", .help = kHelpUnacknowledgedAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 67, .label = "Unreported State Alarm Sum", .help = kHelpUnreportedAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 68, .label = "Disabled State Alarm Sum", .help = kHelpDisabledAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 69, .label = "Pressure Raw Value", .help = "The raw process pressure value in engineering units.",
     .handling = Handling::Read},
    {.id = 70, .label = "Upper Value Max",
     .help = "Defines the maximum usable value for the measuring range (sensor).", .defaultValue = DoubleDefault(0.0),
     .handling = Handling::Read},
    {.id = 71, .label = "Lower Value Min",
     .help = "Defines the minimum usable value for the measuring range (sensor).", .defaultValue = DoubleDefault(0.0),
     .handling = Handling::Read},
    {.id = 72, .label = "Upper Calibration Point", .help = "The maximum adjustment of the sensor.",
     .defaultValue = DoubleDefault(0.0), .handling = Handling::ReadWrite},
    {.id = 73, .label = "Lower Calibration Point", .help = "The minimum adjustment of the sensor.",
     .defaultValue = DoubleDefault(0.0), .handling = Handling::ReadWrite},
    {.id = 74, .label = "Calibration Span Min",
     .help = "Defines the smallest allowable difference between the upper and lower   calibration points.",
     .handling = Handling::Write},
    {.id = 75, .label = "Calibration Unit", .help = "Defines the engineering unit for the calibration values",
     .size = 2, .segments = kCalibrationUnits, .handling = Handling::ReadWrite},
    {.id = 76, .label = "Pressure Trimmed Value", .help = "The trimmed process value in engineering units.",
     .handling = Handling::Read},
    {.id = 77, .label = "Status (Pressure Trimmed Value)", .help = kHelpStatus, .size = 1,
     .enumerators = kStatusCodes, .handling = Handling::Read},
    {.id = 78, .label = "Decimal Point", .help = kHelpDecimalPoint, .size = 1, .enumerators = kDecimalPoints,
     .handling = Handling::ReadWrite},
    {.id = 79, .label = "Sensor Type",
     .help = "Sensor Type: Type of measurement application this Field Device is   intended to be used with (Diff, "
             "Gage, Absolute, Liquidlevel).",
     .size = 2, .enumerators = kSensorTypes, .handling = Handling::Read},
    {.id = 80, .label = "Sensor Serial Number", .help = "Number that uniquely identifies the sensor.", .size = 4,
     .displayFormat = "8u", .handling = Handling::Read},
    {.id = 81, .label = "Measured Value  |de|Meßwert  |fr|Valeur de mesure  |it|Valore di misura  |es|Valor medido",
     .help = "Measured Value: The measured, corrected and trimmed pressure value   at the transmitter output. The "
             "measured value is processed further   in the function block.",
     .handling = Handling::Read},
    {.id = 82,
     .label = "Status (Measured Value)  |de|Status (Meßwert)  |fr|Etat (valeur de mesure)  |it|Stato (valore di "
              "misura)  |es|Status (valor medido)",
     .help = kHelpStatus, .size = 1, .enumerators = kStatusCodes, .handling = Handling::Read},
    {.id = 83, .label = "Transmitter Type",
     .help = "Type of measurement application this Field Device is intended to   be used with (Diff, Gage, Absolute, "
             "Liquid level).",
     .size = 2, .enumerators = kTransmitterTypes, .handling = Handling::Read},
    {.id = 84, .label = "Decimal Point", .help = kHelpDecimalPoint, .size = 1, .enumerators = kDecimalPoints,
     .handling = Handling::ReadWrite},
    {.id = 85, .label = "Unit",
     .help = "Measuring Range Unit: The engineering unit of the pressure transmitter   after a possible signal "
             "characterization (e.g. SQRT).",
     .size = 2, .segments = kCalibrationUnits, .defaultValue = IntDefaultAhead(1), .handling = Handling::Read},
    {.id = 86, .label = "Isolator Material", .help = "Wetted material part of measuring cell.", .size = 2,
     .enumerators = kIsolatorMaterials, .defaultValue = IntDefaultAhead(5), .handling = Handling::Read},
    {.id = 87, .label = "Module Fill Fluid", .help = "Fluid with which the sensor module is filled.", .size = 2,
     .enumerators = kFillFluids, .defaultValue = IntDefaultAhead(1), .handling = Handling::Read},
    {.id = 88, .label = "O Ring Material",
     .help = "O-Ring Material: The material of the seal between the sensor module   and the process connection.",
     .size = 2, .enumerators = kORingMaterials, .defaultValue = IntDefaultAhead(11), .handling = Handling::ReadWrite},
    {.id = 89, .label = "Process Connection Type",
     .help = "Hardware, adjacent to the sensor, that physically connects the process   to the sensor.", .size = 2,
     .enumerators = kConnectionTypes, .defaultValue = IntDefaultAhead(251), .handling = Handling::ReadWrite},
    {.id = 90, .label = "Process Connection Material", .help = "The material of wetted material parts.", .size = 2,
     .enumerators = kConnectionMaterials, .defaultValue = IntDefaultAhead(252), .handling = Handling::ReadWrite},
    {.id = 91, .label = "Auxiliary Value",
     .help = "This parameter contains the auxiliary values used within the transducer.   It could be an auxiliary "
             "value to indicate the sensor temperature   used for measurement compensation.",
     .handling = Handling::Read},
    {.id = 92, .label = "Status (Auxiliary Value)", .help = kHelpStatus, .size = 1, .enumerators = kStatusCodes,
     .handling = Handling::Read},
    {.id = 93, .label = "Number of Auxiliary Variables",
     .help = "This parameter contains the number of auxiliary variables.", .size = 2, .handling = Handling::Read},
    {.id = 94,
     .label = "Unit (Auxiliary Variable)  |de|Einheit (Hilfswert)  |fr|Unité (valeur auxiliaire)  |it|Unità (valore "
              "ausiliario)  |es|Unidad (variable auxiliar)",
     .help = "The engineering unit of the auxiliary variable.", .size = 2, .segments = kAuxiliaryUnits,
     .handling = Handling::ReadWrite},
};

}  // namespace

// Returns a view of kRecords and takes the length from the array type, so an added row is included
// without a count to update. The rows are constant and live as long as the program, so callers can
// keep the span but cannot change a record through it. Rows come in the order of the array, by
// rising id.
std::span<const VariableRecord> TransducerBlockVariables() { return kRecords; }

}  // namespace devicepackage
