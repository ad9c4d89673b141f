// The analog-input function block's variables: standard parameters, output value and status, input
// and output scale, limits, limit alarms and simulation.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"
#include "devicepackage/items/Vocabularies.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

// One string holds the text in several languages: the part before the first bar is the default,
// then each language code between bars is followed by its text. The blanks before a bar belong to
// the text in front of it. Code 2 is the single entry, used by the Block Object row 97.
constexpr EnumEntry kFunctionBlockObject[] = {
    {2, "Function Block  |de|Function Block  |fr|Bloc fonctionnel  |it|Blocco funzionale  |es|Bloque de función"}};
// A single entry is enough because the table describes one kind of block, whose parent class is an
// input. Another value read from the device has no text here.
constexpr EnumEntry kInputClass[] = {{1, "Input"}};
// Belongs to row 99 and narrows the parent class of row 98, where the same code 1 reads Input. The
// two tables must stay separate although both hold just the code 1.
constexpr EnumEntry kAnalogInputClass[] = {{1, "Analog Input"}};
// Apart from zero, the codes are single bits, so one value can stand for several conditions at
// once: 0x0006 is 0x0002 plus 0x0004, an upper alarm together with an upper warning. Zero is
// listed to give the state without any bit its own text. The four alarm sums, rows 116 to 119,
// share this table, so a new bit appears in all of them.
constexpr EnumEntry kLimitAlarmSumBits[] = {
    {0x0000, "No Alarm"},          {0x0002, "Upper Limit Alarm"},   {0x0004, "Upper Limit Warning"},
    {0x0008, "Lower Limit Alarm"}, {0x0010, "Lower Limit Warning"}, {0x0080, "Parameter modification"}};

// The input side passes the shared unit table together with a list of codes, so its choice does
// not depend on positions in the table, unlike the output segments below.
constexpr EnumSegment kInputUnits[] = {{EnumSource::Codes, kUnitCodes, kPressureAndPercentUnits}};
// The output offers every unit; the percent position holds 1342 while the variable holds 1342, else 57.
constexpr Condition kOutputUnitIs1342{128, Test::Equals, 1342};
// The three segments cut the unit table without gap or overlap: the entries before the percent
// position, the two at it, and the rest. If the position were 10, they would cover 0 to 9, 10 and
// 11, and 12 onwards. The middle two share one place in the list, so they must stay next to each
// other in kUnitCodes, and kPercentPosition must move with them when entries are inserted before
// them. The condition tests item 128, the variable that uses these segments, so its own value
// decides which of the two is offered.
constexpr EnumSegment kOutputUnits[] = {
    {EnumSource::Entries, std::span<const EnumEntry>(kUnitCodes).first(kPercentPosition)},
    {EnumSource::Choice, std::span<const EnumEntry>(kUnitCodes).subspan(kPercentPosition, 2), {}, &kOutputUnitIs1342},
    {EnumSource::Entries, std::span<const EnumEntry>(kUnitCodes).subspan(kPercentPosition + 2)},
};

// Label of both scales, the input's row 122 and the output's row 126; a change shows in both
// places, and the help texts tell the rows apart.
constexpr const char kUpperValue[] = "Upper Value  |de|Endwert  |fr|Valeur finale  |it|Valore finale  |es|Valor final";
// Used by rows 123 and 127. The output pair 126 and 127 also bounds the four limits: rows 134 to
// 137 name 126 as the item for their maximum and 127 for their minimum, so the permitted range
// follows the output scale.
constexpr const char kLowerValue[] =
    "Lower Value  |de|Anfangswert  |fr|Valeur initiale  |it|Valore iniziale  |es|Valor inicial";

// The three non-zero states share one text, so the display tells whether there is an alarm but not
// which state it is in. Each code is still listed, because 2 and 3 would otherwise have no text.
constexpr EnumEntry kUpperAlarmStates[] = {
    {0, "No Alarm"}, {1, "Upper Limit Alarm"}, {2, "Upper Limit Alarm"}, {3, "Upper Limit Alarm"}};
// Same scheme for the upper warning, row 144. It needs its own table because the text for zero
// speaks of a warning, not an alarm.
constexpr EnumEntry kUpperWarningStates[] = {
    {0, "No Warning"}, {1, "Upper Limit Warning"}, {2, "Upper Limit Warning"}, {3, "Upper Limit Warning"}};
// Used by row 149. The lower side runs warning first and alarm second, the reverse of the upper
// side, and the alarm records in the table below keep that order.
constexpr EnumEntry kLowerWarningStates[] = {
    {0, "No Warning"}, {1, "Lower Limit Warning"}, {2, "Lower Limit Warning"}, {3, "Lower Limit Warning"}};
// Used by row 154, the state in the last of the four alarm records.
constexpr EnumEntry kLowerAlarmStates[] = {
    {0, "No Alarm"}, {1, "Lower Limit Alarm"}, {2, "Lower Limit Alarm"}, {3, "Lower Limit Alarm"}};
// The limit-alarm time stamps are the 8-byte time values a device of this profile sends, so that
// each alarm record is read as its 16 bytes: unacknowledged 1, state 1, stamp 8, subcode 2, value 4.
constexpr const char kHelpTimeStamp[] =
    "The time of day when a change in limit state was detected that was   unreported.";

// Writable while the diagnosis extension has any bit set (the device's simulation jumper guards it).
constexpr Condition kDiagnosisExtensionSet{34, Test::NonZero};
// Texts for row 160. That row shares its condition with the simulation status 158 and the
// simulation value 159, so the three become writable together.
constexpr EnumEntry kSimulationModes[] = {{0, "Disabled"}, {1, "Enabled"}, {2, "Simulation is fully activated"}};

// The rows in front of the shared block header. Their ids 96 to 99 must end right before 100, the
// first id handed to BlockHeaderRows. Command 352 carries them first and in this order, one byte
// each, so a changed size would shift the variables behind them.
constexpr VariableRecord kFbBeforeHeader[] = {
    {.id = 96, .label = "Reserved Profile Parameter", .help = kHelpReserved, .size = 1, .handling = Handling::Read},
    {.id = 97,
     .label = "Block Object",
     .help = kHelpBlockObject,
     .size = 1,
     .enumerators = kFunctionBlockObject,
     .handling = Handling::Read},
    {.id = 98,
     .label = "Parent Class",
     .help = "Parent Class: Defines the function block parent class (Input, Output,   Control etc.).",
     .size = 1,
     .enumerators = kInputClass,
     .handling = Handling::Read},
    {.id = 99,
     .label = "Class",
     .help = "Class: Defines the function block class (Analog Input, Discrete Input etc.).",
     .size = 1,
     .enumerators = kAnalogInputClass,
     .handling = Handling::Read},
};
// Continues at 109, after the header's ids. Designated initializers must follow the order in which
// VariableRecord declares its fields, so a field added to a row has to go in its proper place.
// Rows without a size take the record's default; in the alarm records that is the 4-byte value: 1
// + 1 + 8 + 2 + 4 = 16 for rows 138 to 142. Id 129 is absent because it is an action, which row
// 128 runs before writing and after reading; 267 and 293 are named as actions in the same way.
constexpr VariableRecord kFbAfterHeader[] = {
    {.id = 109, .label = kTagLabel, .help = kHelpTag, .size = 32, .handling = Handling::ReadWrite},
    {.id = 110, .label = "Strategy", .help = kHelpStrategy, .size = 2, .handling = Handling::ReadWrite},
    {.id = 111, .label = "Alert Key", .help = kHelpAlertKey, .size = 1, .handling = Handling::ReadWrite},
    {.id = 112,
     .label = "Target Mode",
     .help = kHelpTargetMode,
     .size = 1,
     .enumerators = kAutoManOutOfService,
     .handling = Handling::ReadWrite},
    {.id = 113,
     .label = "Actual Mode",
     .help = kHelpActualMode,
     .size = 1,
     .enumerators = kAutoManOutOfService,
     .defaultValue = IntDefault(128),
     .handling = Handling::Read},
    {.id = 114,
     .label = "Permitted Mode",
     .help = kHelpPermittedMode,
     .size = 1,
     .enumerators = kAutoManOutOfServiceBits,
     .handling = Handling::Read},
    {.id = 115,
     .label = "Normal Mode",
     .help = kHelpNormalMode,
     .size = 1,
     .enumerators = kAutoManOutOfService,
     .handling = Handling::Read},
    {.id = 116,
     .label = "Current State Alarm Sum",
     .help = kHelpCurrentAlarm,
     .size = 2,
     .enumerators = kLimitAlarmSumBits,
     .handling = Handling::Read},
    {.id = 117,
     .label = "Unacknowledged State Alarm Sum",
     .help = kHelpUnacknowledgedAlarm,
     .size = 2,
     .enumerators = kLimitAlarmSumBits,
     .handling = Handling::Read},
    {.id = 118,
     .label = "Unreported State Alarm Sum",
     .help = kHelpUnreportedAlarm,
     .size = 2,
     .enumerators = kLimitAlarmSumBits,
     .handling = Handling::Read},
    {.id = 119,
     .label = "Disabled State Alarm Sum",
     .help = kHelpDisabledAlarm,
     .size = 2,
     .enumerators = kLimitAlarmSumBits,
     .handling = Handling::Read},
    {.id = 120,
     .label = "Output Value",
     .help = "Output Value: Process variable (including transfer function and damping   settings). In MAN mode the "
             "output value may be specified by an operator.",
     .handling = Handling::Read,
     .postReadActions = {293}},
    {.id = 121,
     .label = "Status (Output)",
     .help = kHelpStatus,
     .size = 1,
     .enumerators = kStatusCodes,
     .handling = Handling::Read},
    {.id = 122,
     .label = kUpperValue,
     .help = "Defines the operational upper range value of the input value (100%)   in engineering units.",
     .handling = Handling::ReadWrite},
    {.id = 123,
     .label = kLowerValue,
     .help = "Defines the operational lower range value of the input value (0%)   in engineering units.",
     .handling = Handling::ReadWrite},
    {.id = 124,
     .label = "Unit (Input)",
     .help = "The engineering unit of the input value.",
     .size = 2,
     .segments = kInputUnits,
     .defaultValue = IntDefaultAhead(1),
     .handling = Handling::ReadWrite},
    {.id = 125,
     .label = "Decimal Point",
     .help = kHelpDecimalPoint,
     .size = 1,
     .enumerators = kDecimalPoints,
     .handling = Handling::ReadWrite},
    {.id = 126,
     .label = kUpperValue,
     .help = "Upper Value (Output Signal Range): Upper range value of the process   variable (100%) in engineering "
             "units.",
     .defaultValue = DoubleDefault(100.0),
     .handling = Handling::ReadWrite},
    {.id = 127,
     .label = kLowerValue,
     .help = "Lower Value (Output Signal Range): Lower range value of the process   variable (0%) in engineering "
             "units.",
     .defaultValue = DoubleDefault(0.0),
     .handling = Handling::ReadWrite},
    {.id = 128,
     .label = "Unit (Output)",
     .help = "The engineering unit that the output value is reported in.",
     .size = 2,
     .segments = kOutputUnits,
     .defaultValue = IntDefaultAhead(57),
     .handling = Handling::ReadWrite,
     .preWriteActions = {129},
     .postReadActions = {129}},
    {.id = 130,
     .label = "Decimal Point",
     .help = kHelpDecimalPoint,
     .size = 1,
     .enumerators = kDecimalPoints,
     .handling = Handling::ReadWrite},
    {.id = 131,
     .label = "Channel",
     .help = "The number of the hardware channel that is connected to this function   block. It defines the "
             "associated transducer block.",
     .size = 2,
     .handling = Handling::ReadWrite},
    {.id = 132,
     .label = "Filter Time Const",
     .help = "This parameter contains the time constant for the rise time of the   output up to a value of 63.21% "
             "resulting from a jump at the filter   input. The engineering unit of this parameter is always seconds.",
     .defaultValue = DoubleDefault(1.0),
     .constantUnit = "s",
     .handling = Handling::ReadWrite},
    {.id = 133,
     .label = "Limit Hysteresis",
     .help = "Hysteresis expressed in the engineering units of the output value   scale.",
     .defaultValue = DoubleDefault(0.0),
     .handling = Handling::ReadWrite,
     .preWriteActions = {267}},
    {.id = 134,
     .label = "Upper Limit Alarm",
     .help = "The setting for the upper alarm limit in engineering units",
     .rangeMaxItem = 126,
     .rangeMinItem = 127,
     .defaultValue = DoubleDefault(100.0),
     .handling = Handling::ReadWrite},
    {.id = 135,
     .label = "Upper Limit Warning",
     .help = "The setting for the upper warning limit in engineering units",
     .rangeMaxItem = 126,
     .rangeMinItem = 127,
     .defaultValue = DoubleDefault(90.0),
     .handling = Handling::ReadWrite},
    {.id = 136,
     .label = "Lower Limit Warning",
     .help = "The setting for the lower warning limit in engineering units",
     .rangeMaxItem = 126,
     .rangeMinItem = 127,
     .defaultValue = DoubleDefault(10.0),
     .handling = Handling::ReadWrite},
    {.id = 137,
     .label = "Lower Limit Alarm",
     .help = "The setting for the lower alarm limit in engineering units",
     .rangeMaxItem = 126,
     .rangeMinItem = 127,
     .defaultValue = DoubleDefault(0.0),
     .handling = Handling::ReadWrite},
    // The four limit-alarm records: unacknowledged, state, time stamp, subcode, value.
    {.id = 138, .label = "Unacknowledged Alarms", .help = " ", .size = 1, .handling = Handling::Read},
    {.id = 139,
     .label = "Status",
     .help = "Status: The status for the upper alarm.",
     .size = 1,
     .enumerators = kUpperAlarmStates,
     .handling = Handling::Read},
    {.id = 140, .label = "Time Stamp", .help = kHelpTimeStamp, .size = 8, .handling = Handling::Read},
    {.id = 141,
     .label = "Cause",
     .help = "Cause: The cause of the upper alarm.",
     .size = 2,
     .handling = Handling::Read},
    {.id = 142,
     .label = "Alarm Output Value",
     .help = "Alarm Output Value: The output value at the time of the upper alarm",
     .handling = Handling::Read},
    {.id = 143, .label = "Unacknowledged Warnings", .help = " ", .size = 1, .handling = Handling::Read},
    {.id = 144,
     .label = "Status",
     .help = "Status: The status for upper warning.",
     .size = 1,
     .enumerators = kUpperWarningStates,
     .handling = Handling::Read},
    {.id = 145, .label = "Time Stamp", .help = kHelpTimeStamp, .size = 8, .handling = Handling::Read},
    {.id = 146,
     .label = "Cause",
     .help = "Cause: The cause of the upper warning.",
     .size = 2,
     .handling = Handling::Read},
    {.id = 147,
     .label = "Warning Output Value",
     .help = "Warning Output Value: The output value at the time of the upper warning",
     .handling = Handling::Read},
    {.id = 148, .label = "Unacknowledged Warnings", .help = " ", .size = 1, .handling = Handling::Read},
    {.id = 149,
     .label = "Status",
     .help = "Status: The status for lower warning.",
     .size = 1,
     .enumerators = kLowerWarningStates,
     .handling = Handling::Read},
    {.id = 150, .label = "Time Stamp", .help = kHelpTimeStamp, .size = 8, .handling = Handling::Read},
    {.id = 151,
     .label = "Cause",
     .help = "Cause: The cause of the lower warning.",
     .size = 2,
     .handling = Handling::Read},
    {.id = 152,
     .label = "Warning Output Value",
     .help = "Warning Output Value: The output value at the time of the lower warning",
     .handling = Handling::Read},
    {.id = 153, .label = "Unacknowledged Alarms", .help = " ", .size = 1, .handling = Handling::Read},
    {.id = 154,
     .label = "Status",
     .help = "Status: The status for the lower alarm.",
     .size = 1,
     .enumerators = kLowerAlarmStates,
     .handling = Handling::Read},
    {.id = 155, .label = "Time Stamp", .help = kHelpTimeStamp, .size = 8, .handling = Handling::Read},
    {.id = 156,
     .label = "Cause",
     .help = "Cause: The cause of the lower alarm.",
     .size = 2,
     .handling = Handling::Read},
    {.id = 157,
     .label = "Alarm Output Value",
     .help = "Alarm Output Value: The output value at the time of the lower alarm",
     .handling = Handling::Read},
    // Simulation.
    {.id = 158,
     .label = "Status (Simulation Value)",
     .help = kHelpStatus,
     .size = 1,
     .enumerators = kStatusCodes,
     .handling = Handling::Conditional,
     .handlingCondition = &kDiagnosisExtensionSet},
    {.id = 159,
     .label = "Simulation Value",
     .help = "Simulation Value: Instead of the transmitter output value, the simulation   value is used as the input "
             "to the function block.",
     .defaultValue = DoubleDefault(0.0),
     .handling = Handling::Conditional,
     .handlingCondition = &kDiagnosisExtensionSet},
    {.id = 160,
     .label = "Simulation",
     .help = "Enable or disable of the Simulation",
     .size = 1,
     .enumerators = kSimulationModes,
     .handling = Handling::Conditional,
     .handlingCondition = &kDiagnosisExtensionSet},
};
// Joins the three parts into one table in id order while compiling. Plain arrays cannot be passed
// by value, so to_array first turns them into std::array objects. The header receives its first
// id, 100, and has the ids up to 108 for itself, since the rows after it begin at 109; a longer
// header would collide with them. The copied rows still point to the conditions defined above,
// which therefore have to stay at namespace scope.
constexpr auto kFbRecords =
    JoinRows(std::to_array(kFbBeforeHeader), BlockHeaderRows(100), std::to_array(kFbAfterHeader));

}  // namespace

// The joined table is a constant with static lifetime, so the span stays valid for the whole run
// and its length follows the rows without a separate count.
std::span<const VariableRecord> FunctionBlockVariables() { return kFbRecords; }

}  // namespace devicepackage
