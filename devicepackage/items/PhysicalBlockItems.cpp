// The physical block's variables: the filler `dummy_word` and the block's standard parameters.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

constexpr EnumEntry kPhysicalBlockObject[] = {{1, "Physical Block"}};
constexpr EnumEntry kTransmitterClass[] = {
    {1, "Transmitter  |de|Meßumformer  |fr|Transmetteur  |it|Trasduttore di misura  |es|Transductor de medida"}};

constexpr VariableRecord kRecords[] = {
    {.id = 1, .label = "", .size = 2, .handling = Handling::Read},
    {.id = 3, .label = "Reserved Profile Parameter", .help = kHelpReserved, .size = 1, .enumerators = kNotUsedEntry,
     .handling = Handling::Read},
    {.id = 4, .label = "Block Object", .help = kHelpBlockObject, .size = 1, .enumerators = kPhysicalBlockObject,
     .handling = Handling::Read},
    {.id = 5, .label = "Parent Class",
     .help = "Parent Class: Defines the physical block parent class (Transmitter,   Actuator, Controller etc.).",
     .size = 1, .enumerators = kTransmitterClass, .handling = Handling::Read},
    {.id = 6, .label = "Class", .help = "Class: Defines the physical block class (Device type).", .size = 1,
     .enumerators = kNotUsedEntry, .handling = Handling::Read},
    {.id = 7, .label = "DD Reference", .help = kHelpDdReference, .size = 4, .handling = Handling::Read},
    {.id = 8, .label = "DD Revision", .help = kHelpDdRevision, .size = 2, .handling = Handling::Read},
    {.id = 9, .label = "Profile", .help = kHelpProfile, .size = 2, .handling = Handling::Read},
    {.id = 10, .label = "Profile Revision", .help = kHelpProfileRevision, .size = 2, .enumerators = kProfileRevision,
     .handling = Handling::Read},
    {.id = 11, .label = "Execution Time", .help = kHelpExecutionTime, .size = 1, .handling = Handling::Read},
    {.id = 12, .label = "No. of Parameters", .help = kHelpParameterCount, .size = 2, .handling = Handling::Read},
    {.id = 13, .label = "Index of View_1", .help = kHelpViewIndex, .size = 2, .handling = Handling::Read},
    {.id = 14, .label = "Number of View Lists", .help = kHelpViewCount, .size = 1, .handling = Handling::Read},
    {.id = 15, .label = "Static Revision No.", .help = kHelpStaticRevision, .size = 2, .defaultValue = IntDefault(0),
     .handling = Handling::Read},
    {.id = 16, .label = kTagLabel, .help = kHelpTag, .size = 32, .defaultValue = TextDefault(""),
     .handling = Handling::ReadWrite},
    {.id = 17, .label = "Strategy", .help = kHelpStrategy, .size = 2, .handling = Handling::ReadWrite},
    {.id = 18, .label = "Alert Key", .help = kHelpAlertKey, .size = 1, .handling = Handling::ReadWrite},
    {.id = 19, .label = "Target Mode", .help = kHelpTargetMode, .size = 1, .enumerators = kAutoOutOfService,
     .defaultValue = IntDefaultAhead(8), .handling = Handling::ReadWrite},
    {.id = 20, .label = "Actual Mode", .help = kHelpActualMode, .size = 1, .enumerators = kAutoOutOfService,
     .defaultValue = IntDefault(128), .handling = Handling::Read},
    {.id = 21, .label = "Permitted Mode", .help = kHelpPermittedMode, .size = 1, .enumerators = kAuto,
     .handling = Handling::Read},
    {.id = 22, .label = "Normal Mode", .help = kHelpNormalMode, .size = 1, .enumerators = kAuto,
     .handling = Handling::Read},
    {.id = 23, .label = "Current State Alarm Sum", .help = kHelpCurrentAlarm, .size = 2, .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 24, .label = "Unacknowledged State Alarm Sum", .help = kHelpUnacknowledgedAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 25, .label = "Unreported State Alarm Sum", .help = kHelpUnreportedAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 26, .label = "Disabled State Alarm Sum", .help = kHelpDisabledAlarm, .size = 2,
     .enumerators = kAlarmSumBits, .handling = Handling::Read},
    {.id = 27, .label = "Software Revision",
     .help = "This revision corresponds to the software or firmware that is embedded   in the Field Device.", .size = 16,
     .defaultValue = TextDefault("1"), .handling = Handling::Read},
    {.id = 28, .label = "Hardware Revision",
     .help = "Revision that corresponds to the electronics hardware of the Field Device.", .size = 16,
     .defaultValue = TextDefault("1"), .handling = Handling::Read},
};

}  // namespace

std::span<const VariableRecord> PhysicalBlockVariables() { return kRecords; }

}  // namespace devicepackage
