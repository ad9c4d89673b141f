// The analog-input function block's variables: its standard parameters and its output value.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

constexpr EnumEntry kFunctionBlockObject[] = {
    {2, "Function Block  |de|Function Block  |fr|Bloc fonctionnel  |it|Blocco funzionale  |es|Bloque de función"}};
constexpr EnumEntry kInputClass[] = {{1, "Input"}};
constexpr EnumEntry kAnalogInputClass[] = {{1, "Analog Input"}};
constexpr EnumEntry kLimitAlarmSumBits[] = {{0x0000, "No Alarm"},           {0x0002, "Upper Limit Alarm"},
                                            {0x0004, "Upper Limit Warning"}, {0x0008, "Lower Limit Alarm"},
                                            {0x0010, "Lower Limit Warning"}, {0x0080, "Parameter modification"}};

constexpr VariableRecord kRecords[] = {
    {.id = 96, .label = "Reserved Profile Parameter", .help = kHelpReserved, .size = 1, .handling = Handling::Read},
    {.id = 97, .label = "Block Object", .help = kHelpBlockObject, .size = 1, .enumerators = kFunctionBlockObject,
     .handling = Handling::Read},
    {.id = 98, .label = "Parent Class",
     .help = "Parent Class: Defines the function block parent class (Input, Output,   Control etc.).", .size = 1,
     .enumerators = kInputClass, .handling = Handling::Read},
    {.id = 99, .label = "Class",
     .help = "Class: Defines the function block class (Analog Input, Discrete Input etc.).", .size = 1,
     .enumerators = kAnalogInputClass, .handling = Handling::Read},
    {.id = 100, .label = "DD Reference", .help = kHelpDdReference, .size = 4, .handling = Handling::Read},
    {.id = 101, .label = "DD Revision", .help = kHelpDdRevision, .size = 2, .handling = Handling::Read},
    {.id = 102, .label = "Profile", .help = kHelpProfile, .size = 2, .handling = Handling::Read},
    {.id = 103, .label = "Profile Revision", .help = kHelpProfileRevision, .size = 2, .enumerators = kProfileRevision,
     .handling = Handling::Read},
    {.id = 104, .label = "Execution Time", .help = kHelpExecutionTime, .size = 1, .handling = Handling::Read},
    {.id = 105, .label = "No. of Parameters", .help = kHelpParameterCount, .size = 2, .handling = Handling::Read},
    {.id = 106, .label = "Index of View_1", .help = kHelpViewIndex, .size = 2, .handling = Handling::Read},
    {.id = 107, .label = "Number of View Lists", .help = kHelpViewCount, .size = 1, .handling = Handling::Read},
    {.id = 108, .label = "Static Revision No.", .help = kHelpStaticRevision, .size = 2, .defaultValue = IntDefault(0),
     .handling = Handling::Read},
    {.id = 109, .label = kTagLabel, .help = kHelpTag, .size = 32, .handling = Handling::ReadWrite},
    {.id = 110, .label = "Strategy", .help = kHelpStrategy, .size = 2, .handling = Handling::ReadWrite},
    {.id = 111, .label = "Alert Key", .help = kHelpAlertKey, .size = 1, .handling = Handling::ReadWrite},
    {.id = 112, .label = "Target Mode", .help = kHelpTargetMode, .size = 1, .enumerators = kAutoManOutOfService,
     .handling = Handling::ReadWrite},
    {.id = 113, .label = "Actual Mode", .help = kHelpActualMode, .size = 1, .enumerators = kAutoManOutOfService,
     .defaultValue = IntDefault(128), .handling = Handling::Read},
    {.id = 114, .label = "Permitted Mode", .help = kHelpPermittedMode, .size = 1,
     .enumerators = kAutoManOutOfServiceBits, .handling = Handling::Read},
    {.id = 115, .label = "Normal Mode", .help = kHelpNormalMode, .size = 1, .enumerators = kAutoManOutOfService,
     .handling = Handling::Read},
    {.id = 116, .label = "Current State Alarm Sum", .help = kHelpCurrentAlarm, .size = 2,
     .enumerators = kLimitAlarmSumBits, .handling = Handling::Read},
    {.id = 117, .label = "Unacknowledged State Alarm Sum", .help = kHelpUnacknowledgedAlarm, .size = 2,
     .enumerators = kLimitAlarmSumBits, .handling = Handling::Read},
    {.id = 118, .label = "Unreported State Alarm Sum", .help = kHelpUnreportedAlarm, .size = 2,
     .enumerators = kLimitAlarmSumBits, .handling = Handling::Read},
    {.id = 119, .label = "Disabled State Alarm Sum", .help = kHelpDisabledAlarm, .size = 2,
     .enumerators = kLimitAlarmSumBits, .handling = Handling::Read},
    {.id = 120, .label = "Output Value",
     .help = "Output Value: Process variable (including transfer function and damping   settings). In MAN mode the "
             "output value may be specified by an operator.",
     .handling = Handling::Read, .postReadActions = {293}},
};

}  // namespace

std::span<const VariableRecord> FunctionBlockVariables() { return kRecords; }

}  // namespace devicepackage
