// The physical block's variables: the filler `dummy_word`, the block's standard parameters, its
// identification and diagnosis.

#include "devicepackage/items/BlockParameterTexts.h"
#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

using namespace blocktexts;

// Code to text pairs for item 4. Where a text holds markers such as `|de|` or `|fr|`, the part
// before the first marker is the English text and each later part belongs to the language tag in
// front of it, so a new translation goes behind its own tag.
constexpr EnumEntry kPhysicalBlockObject[] = {{1, "Physical Block"}};
// Item 5 reads its text from here, and code 1 is the one value listed. The other device classes
// that the item's help mentions have no entry, so a value such as 2 finds no text in this table.
constexpr EnumEntry kTransmitterClass[] = {
    {1, "Transmitter  |de|Meßumformer  |fr|Transmetteur  |it|Trasduttore di misura  |es|Transductor de medida"}};

// Manufacturer codes 1 to 113 are named by their number; then the reserved codes.
constexpr EnumEntry kReservedManufacturers[] = {{250, kNotUsed}, {251, "None"}, {252, "Unknown"}, {253, "Special"}};
// The two empty lists and the null pointer only hold the places of the members ahead of the range,
// because these initialisers are positional. Code 38, the default of item 29, lies within 1 to 113
// and so belongs to the numbered segment, while 252 is found among the reserved entries as
// "Unknown". Codes 114 to 249 belong to neither segment.
constexpr EnumSegment kManufacturers[] = {
    {EnumSource::Numbered, {}, {}, nullptr, 1, 113, "Manufacturer"},
    {EnumSource::Entries, kReservedManufacturers},
};

// Each value is a single bit, so one reading can stand for several messages: 0x6 is 0x2 plus 0x4,
// a mechanics failure together with a hot motor. Items 32 and 33 share the table, so a change here
// alters both the diagnosis and its mask. Bits 0x8000 to 0x40000000 have no entry. The top bit
// needs the cast because 0x80000000 is above the largest int32_t, and braces reject such a
// narrowing; the entry then holds the negative number with the same bit pattern.
constexpr EnumEntry kDiagnosisBits[] = {
    {0x1,
     "Hardware failure electronics.  |de|Hardware-Fehler Elektronik.  |fr|Erreur du matériel, électronique  |it|"
     "Errore elettronica hardware.  |es|Error electrónica del hardware."},
    {0x2, "Hardware failure mechanics."},
    {0x4, "Motor temperature too high."},
    {0x8, "Electronics temperature too high."},
    {0x10, "Memory checksum error."},
    {0x20, "Failure in measurement.", "  |es|Error de medición. "},
    {0x40, "Device not initialized."},
    {0x80, "Selfcalibration failed.", "  |it|Autocompensazione errata.  |es|Error en la autocompensación."},
    {0x100, "Zero point error (limit position)."},
    {0x200, "Power supply failed."},
    {0x400, "Configuration not valid.", "  |es|Configuración no válida. "},
    {0x800, "New start-up (warm startup) carried out.", "  |es|Ejecutado reinicio (arranque en caliente)"},
    {0x1000, "Restart (cold startup) carried out."},
    {0x2000, "Maintenance required."},
    {0x4000, "Characterization invalid."},
    {static_cast<int32_t>(0x80000000u), "More information available."},
};

// The extension bits, highest mask first; the mask's table spells 0x10000 its own way.
constexpr EnumEntry kExtensionHighBits[] = {
    {static_cast<int32_t>(0x80000000u), "OTHER"},
    {0x10000000, "SIMULATE ACTIVE"},
    {0x400000, "MEMORY FAILURE"},
    {0x200000, "LOST STATIC DATA"},
    {0x100000, "LOST NONVOLATILE DATA"},
    {0x40000, "DEVICE NEEDS MAINTENANCE NOW"},
    {0x20000, "POWER-UP"},
};
// Bit 0x10000 sits in a table of its own so that the diagnosis and its mask can share the high and
// low tables and differ in this one row.
constexpr EnumEntry kExtensionOutOfService[] = {{0x10000, "OUT OF SERVICE", "OUT OF SERVICE"}};
constexpr EnumEntry kExtensionMaskOutOfService[] = {{0x10000, "OUT OF SERIVE"}};
// Carries on downwards from 0x10000, with no entries for 0x8000 and 0x400. Both segment lists
// below use this table, so a bit added here shows up in items 34 and 37 alike.
constexpr EnumEntry kExtensionLowBits[] = {
    {0x4000, "SENSOR TRANSDUCER ERROR"},
    {0x2000, "MANUFACTURING BLOCK INTEGRITY ERROR"},
    {0x1000, "HARDWARE/SOFTWARE INCOMPATIBLE"},
    {0x800, "NONVOLATILE MEMORY INTEGRITY ERROR"},
    {0x200, "ROM INTEGRITY ERROR"},
};
// The order of the segments keeps the masks falling from 0x80000000 to 0x200 across the three
// tables. A value of 0x10000800 combines two of them: 0x10000000 from the high bits, "SIMULATE
// ACTIVE", and 0x800 from the low bits, "NONVOLATILE MEMORY INTEGRITY ERROR".
constexpr EnumSegment kExtensionBits[] = {{EnumSource::Entries, kExtensionHighBits},
                                          {EnumSource::Entries, kExtensionOutOfService},
                                          {EnumSource::Entries, kExtensionLowBits}};
// Has the same masks in the same order as kExtensionBits, so a bit in item 37 tells whether the
// same bit of item 34 is supported.
constexpr EnumSegment kExtensionMaskBits[] = {{EnumSource::Entries, kExtensionHighBits},
                                              {EnumSource::Entries, kExtensionMaskOutOfService},
                                              {EnumSource::Entries, kExtensionLowBits}};

// "Yes" is the "SIMULATE ACTIVE" bit left in its place, not shifted down to 1, which is why item
// 35 is four bytes wide. The value has to be cut down to this one bit before it is looked up:
// 0x10000800 matches neither entry, but masked with 0x10000000 it gives "Yes".
constexpr EnumEntry kSimulationJumper[] = {{0, "No"}, {0x10000000, "Yes"}};
// The codes are not consecutive: 2 and 3 have no entry. Item 38, which uses this table, can only
// be written, so there is no value to read back and show.
constexpr EnumEntry kResets[] = {{1, "Restart with Defaults"}, {4, "Restart processor"}};
// Adds a prompt under code 0 to the choices of kResets. Item 39 starts at 0, so no reset is
// preselected. Codes 1 and 4 must keep the same meaning in both tables, or a choice made in item
// 39 would name a different reset from the one in item 38.
constexpr EnumEntry kLocalResets[] = {{0, "(Choose a Reset)"}, {1, "Restart with Defaults"}, {4, "Restart processor"}};
// Shared by items 38 and 39, which also have the same label; only the id and the handling tell the
// two apart.
constexpr const char kHelpFactoryReset[] = "Command for setting device for default value.";

// Ids go up to 6 here and resume at 16 in kPbAfterHeader, which leaves 7 to 15 for the shared
// header rows; id 2 has no row. The designated initialisers must follow the order in which
// VariableRecord declares its members, and a member that is left out keeps its default.
constexpr VariableRecord kPbBeforeHeader[] = {
    {.id = 1, .label = "", .size = 2, .handling = Handling::Read},
    {.id = 3,
     .label = "Reserved Profile Parameter",
     .help = kHelpReserved,
     .size = 1,
     .enumerators = kNotUsedEntry,
     .handling = Handling::Read},
    {.id = 4,
     .label = "Block Object",
     .help = kHelpBlockObject,
     .size = 1,
     .enumerators = kPhysicalBlockObject,
     .handling = Handling::Read},
    {.id = 5,
     .label = "Parent Class",
     .help = "Parent Class: Defines the physical block parent class (Transmitter,   Actuator, Controller etc.).",
     .size = 1,
     .enumerators = kTransmitterClass,
     .handling = Handling::Read},
    {.id = 6,
     .label = "Class",
     .help = "Class: Defines the physical block class (Device type).",
     .size = 1,
     .enumerators = kNotUsedEntry,
     .handling = Handling::Read},
};
// Ids 36 and 40 have no row because they are named as actions: 36 runs after item 35 is read, 40
// after item 39 is edited. Reusing either number for a variable would make it ambiguous. Sizes are
// in bytes, so the four bytes of the diagnosis items just hold bit 0x80000000. The installation
// date is kept as text, and its default of eight characters fills the size of 8 completely, so a
// four-digit year would not fit.
constexpr VariableRecord kPbAfterHeader[] = {
    {.id = 16,
     .label = kTagLabel,
     .help = kHelpTag,
     .size = 32,
     .defaultValue = TextDefault(""),
     .handling = Handling::ReadWrite},
    {.id = 17, .label = "Strategy", .help = kHelpStrategy, .size = 2, .handling = Handling::ReadWrite},
    {.id = 18, .label = "Alert Key", .help = kHelpAlertKey, .size = 1, .handling = Handling::ReadWrite},
    {.id = 19,
     .label = "Target Mode",
     .help = kHelpTargetMode,
     .size = 1,
     .enumerators = kAutoOutOfService,
     .defaultValue = IntDefaultAhead(8),
     .handling = Handling::ReadWrite},
    {.id = 20,
     .label = "Actual Mode",
     .help = kHelpActualMode,
     .size = 1,
     .enumerators = kAutoOutOfService,
     .defaultValue = IntDefault(128),
     .handling = Handling::Read},
    {.id = 21,
     .label = "Permitted Mode",
     .help = kHelpPermittedMode,
     .size = 1,
     .enumerators = kAuto,
     .handling = Handling::Read},
    {.id = 22,
     .label = "Normal Mode",
     .help = kHelpNormalMode,
     .size = 1,
     .enumerators = kAuto,
     .handling = Handling::Read},
    {.id = 23,
     .label = "Current State Alarm Sum",
     .help = kHelpCurrentAlarm,
     .size = 2,
     .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 24,
     .label = "Unacknowledged State Alarm Sum",
     .help = kHelpUnacknowledgedAlarm,
     .size = 2,
     .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 25,
     .label = "Unreported State Alarm Sum",
     .help = kHelpUnreportedAlarm,
     .size = 2,
     .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 26,
     .label = "Disabled State Alarm Sum",
     .help = kHelpDisabledAlarm,
     .size = 2,
     .enumerators = kAlarmSumBits,
     .handling = Handling::Read},
    {.id = 27,
     .label = "Software Revision",
     .help = "This revision corresponds to the software or firmware that is embedded   in the Field Device.",
     .size = 16,
     .defaultValue = TextDefault("1"),
     .handling = Handling::Read},
    {.id = 28,
     .label = "Hardware Revision",
     .help = "Revision that corresponds to the electronics hardware of the Field Device.",
     .size = 16,
     .defaultValue = TextDefault("1"),
     .handling = Handling::Read},
    {.id = 29,
     .label = "Manufacturer",
     .help = "References a specific manufacturer, which is usually a company name,   that is responsible for the "
             "manufacture of this Field Device.",
     .size = 2,
     .segments = kManufacturers,
     .defaultValue = IntDefaultAhead(38),
     .handling = Handling::Read},
    {.id = 30,
     .label = "Device ID",
     .help = "Uniquely identifies the Field Device when combined with the Manufacturer   Identification and Device "
             "Type. Therefore, this variable cannot be   modified by the Host user.",
     .size = 16,
     .handling = Handling::Read},
    {.id = 31,
     .label = "Device Serial Num",
     .help = "Uniquely identifies the Field Device. Therefore, this variable cannot   be modified by the Host.",
     .size = 16,
     .handling = Handling::Read},
    {.id = 32,
     .label =
         "Diagnosis  |de|Diagnose  |fr|Diagnostic de l'appareil   |it|Stato del dispositivo  |es|Estado del aparato",
     .help = "Detailed status information about the field device's operating condition.   Health of device (not "
             "process).",
     .size = 4,
     .enumerators = kDiagnosisBits,
     .handling = Handling::Read},
    {.id = 33,
     .label = "Diagnosis Mask ",
     .help = "Diagnosis Mask: Definition of supported Diagnosis information bits.   0 = not supported, 1 = supported.",
     .size = 4,
     .enumerators = kDiagnosisBits,
     .handling = Handling::Read},
    {.id = 34,
     .label = "Diagnosis Extension",
     .help = "additional manufacturer-specific information of the device, coded   bit-by-bit. More than one message "
             "possible at once.",
     .size = 4,
     .segments = kExtensionBits,
     .handling = Handling::Read},
    {.id = 35,
     .label = "'Simulate'-Jumper active",
     .help = "This Information is extracted from the Diagnosis Extension of the Physical Block",
     .size = 4,
     .enumerators = kSimulationJumper,
     .handling = Handling::Read,
     .postReadActions = {36}},
    {.id = 37,
     .label = "Extended Diagnosis Mask",
     .help = "Definition of supported Diagnosis extension bits.",
     .size = 4,
     .segments = kExtensionMaskBits,
     .handling = Handling::Read},
    {.id = 38,
     .label = "Factory Reset",
     .help = kHelpFactoryReset,
     .size = 2,
     .enumerators = kResets,
     .handling = Handling::Write},
    {.id = 39,
     .label = "Factory Reset",
     .help = kHelpFactoryReset,
     .size = 2,
     .enumerators = kLocalResets,
     .defaultValue = IntDefault(0),
     .handling = Handling::ReadWrite,
     .postEditActions = {40}},
    {.id = 41,
     .label = "Descriptor",
     .help = "Text that is associated with the Field Device. This text can be used   by the user in any way. There is "
             "no specific recommended use.",
     .size = 32,
     .defaultValue = TextDefault(""),
     .handling = Handling::ReadWrite},
    {.id = 42,
     .label = "Message",
     .help = "Text that is associated with the Field Device. This text can be used   by the user in any way. There is "
             "no recommended use.",
     .size = 32,
     .defaultValue = TextDefault(""),
     .handling = Handling::ReadWrite},
    {.id = 43,
     .label = "Installation Date",
     .help = "Date, on which the device was installed.",
     .size = 8,
     .defaultValue = TextDefault("01.10.99"),
     .handling = Handling::ReadWrite},
};
// Joins the three parts in id order: 1 to 6, the header rows starting at 7, then 16 onwards. The
// argument 7 has to follow the last id of the first part; a different start would leave a gap or
// collide with the neighbouring rows. std::to_array makes the row count part of the type, so the
// total length can be worked out at compile time.
constexpr auto kPbRecords = JoinRows(std::to_array(kPbBeforeHeader), BlockHeaderRows(7), std::to_array(kPbAfterHeader));

}  // namespace

// Hands out a view of the constant table, not a copy. The table has static storage, so the span
// stays valid for the whole run and the caller has nothing to free. As the table is built at
// compile time, the call also works during the start-up of other static objects.
std::span<const VariableRecord> PhysicalBlockVariables() { return kPbRecords; }

}  // namespace devicepackage
