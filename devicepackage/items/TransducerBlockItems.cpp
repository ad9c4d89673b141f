// The transducer block's variables: its standard parameters.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

constexpr EnumEntry kTransducerBlockObject[] = {
    {3, "Transducer Block  |de|Transducer Block  |fr|Bloc transducteur  |it|Blocco trasduttore  |es|Bloque transductor"}};
constexpr EnumEntry kPressureClass[] = {{1, "Pressure"}};
constexpr EnumEntry kTransducerClasses[] = {{1, "Differential"}, {2, "Absolute"}, {3, "Gage"},   {250, kNotUsed},
                                            {251, "None"},       {252, "Unknown"}, {253, "Special"}};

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
};

}  // namespace

std::span<const VariableRecord> TransducerBlockVariables() { return kRecords; }

}  // namespace devicepackage
