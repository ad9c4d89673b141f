// The variables that belong to the DTM rather than to a block: the y(t) view's settings, the
// communication-error settings, the kept block modes and alarm limits, the diagnosis header, and the items other
// components find by their reserved names (identity, placeholders, GSD values and channel set-up).

#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

// ---- communication-error settings: one treatment per range of DP-V1 error codes ----

constexpr int32_t kIgnore = 0;
constexpr int32_t kCheck = 1;
// The German part follows the English word directly, so each language reads the word alone.
constexpr EnumEntry kIgnoreOrCheck[] = {{kIgnore, "Ignore|de|Ignorieren"}, {kCheck, "Check|de|Prüfen"}};
constexpr EnumEntry kShowIgnored[] = {{0, "don't show"}, {1, "show"}};

constexpr VariableRecord ErrorRange(int32_t id, const char* label, int32_t treatment) {
  return {.id = id,
          .label = label,
          .help = "",
          .size = 1,
          .enumerators = kIgnoreOrCheck,
          .defaultValue = IntDefaultAhead(treatment)};
}

constexpr VariableRecord Delay(int32_t id, const char* label, const char* help) {
  return {.id = id, .label = label, .help = help, .size = 4, .defaultValue = IntDefault(0), .constantUnit = "ms"};
}

// ---- kept block modes and alarm limits (what the write actions owe the device), the diagnosis header ----

constexpr VariableRecord KeptMode(int32_t id, const char* label) {
  return {.id = id, .label = label, .size = 1, .handling = Handling::ReadWrite};
}
constexpr VariableRecord KeptLimit(int32_t id, const char* label) {
  return {.id = id, .label = label, .handling = Handling::ReadWrite};
}

constexpr EnumEntry kHeaderDiagnosis[] = {
    {0, "OK"},
    {1, "Check Phys.  Block"},
    {2, "Check Trans. Block"},
    {3, "Check Phys.  Block and Trans. Block"},
    {4, "Check AI Block"},
    {5, "Check Phys.  Block and  AI Block"},
    {6, "Check Trans. Block and  AI Block"},
    {7, "Check Phys., Trans. and AI Block"},
};

// ---- identity, GSD values and channel set-up ----

constexpr EnumEntry kIdentNumbers[] = {{18530, "4862 PB"}};
// The help text of the selected set-up holds the module's configuration bytes in hexadecimal.
constexpr EnumEntry kChannelSetups[] = {{1, "AI-OUT", "42840805"}};
// The set-up of slot 1 can be written while the slot is not protected.
constexpr Condition kSlot1Unprotected{419, Test::Equals, 0};

constexpr VariableRecord Gsd(int32_t id, const char* label, int32_t size, DefaultValue value) {
  return {.id = id, .label = label, .size = size, .defaultValue = value};
}

constexpr VariableRecord kDtmRecords[] = {
    {.id = 194, .label = "ProfilID", .size = 2, .defaultValue = IntDefault(0), .handling = Handling::Read},
    {.id = 195,
     .label = "UserSettings",
     .size = 1000,
     .defaultValue = TextDefault(""),
     .handling = Handling::ReadWrite},
    ErrorRange(236, "Error Reserved", kCheck),
    ErrorRange(237, "Read Error", kCheck),
    ErrorRange(238, "Write Error", kCheck),
    ErrorRange(239, "Module Failure", kCheck),
    ErrorRange(240, "Application Reserved", kCheck),
    ErrorRange(241, "Version Conflict", kCheck),
    ErrorRange(242, "Feature Not Supported", kCheck),
    ErrorRange(243, "Application User Specific", kCheck),
    ErrorRange(244, "Invalid Index", kIgnore),
    ErrorRange(245, "Write Length Error", kCheck),
    ErrorRange(246, "Invalid Slot", kIgnore),
    ErrorRange(247, "Type Conflict", kCheck),
    ErrorRange(248, "Invalid Area", kCheck),
    ErrorRange(249, "State Conflict", kIgnore),
    ErrorRange(250, "Access Denied", kCheck),
    ErrorRange(251, "Invalid Range", kCheck),
    ErrorRange(252, "Invalid Parameter", kIgnore),
    ErrorRange(253, "Invalid Type", kCheck),
    ErrorRange(254, "Access User Specific", kCheck),
    ErrorRange(255, "Read Constrain Conflict", kCheck),
    ErrorRange(256, "Write Constrain Conflict", kCheck),
    ErrorRange(257, "Resource Busy", kCheck),
    ErrorRange(258, "Resource Unavailable", kCheck),
    ErrorRange(259, "Resource Reserved", kCheck),
    ErrorRange(260, "Resource User Specific", kCheck),
    ErrorRange(261, "User Specific", kCheck),
    {.id = 262,
     .label = "Ignored Errors",
     .help = "Parameter defines whether ignored errors are displayed.",
     .size = 1,
     .enumerators = kShowIgnored,
     .defaultValue = IntDefaultAhead(1)},
    Delay(263, "Delay Read", "Delay after every Read Command"),
    Delay(264, "Delay Write", "Delay after every Write Command"),
    KeptMode(269, "old Phys mode"),
    KeptMode(270, "old Trans mode"),
    KeptMode(271, "old Func mode"),
    {.id = 292, .label = "Config Check", .help = "", .size = 1, .enumerators = kHeaderDiagnosis},
    {.id = 398, .label = "", .size = 2, .handling = Handling::Read},
    {.id = 400, .label = "", .size = 2, .defaultValue = IntDefault(38)},
    {.id = 401, .label = "", .size = 1},
    {.id = 402, .label = "", .size = 2},
    {.id = 403, .label = "", .size = 4},
    {.id = 404, .label = "", .size = 2, .enumerators = kIdentNumbers},
    Gsd(405, "SIFlag", 1, IntDefault(0)),
    Gsd(406, "Slave Type", 1, IntDefault(0)),
    Gsd(407, "Reserved", 24, TextDefault("000000000000000000000000")),
    Gsd(408, "AddTab", 12, TextDefault("050000000000")),
    Gsd(409, "SlaveUserData", 1, TextDefault("")),
    Gsd(410, "ParamFlags", 1, IntDefault(8)),
    Gsd(411, "WatchDogZeit", 2, IntDefault(0x7401)),
    Gsd(412, "minTsdr", 1, IntDefault(11)),
    Gsd(413, "groupIdent", 1, IntDefault(0)),
    Gsd(414, "userPrm", 3, IntDefault(0)),
    Gsd(415, "identNumber", 2, IntDefault(18530)),
    Gsd(416, "Modular Station", 1, IntDefault(1)),
    Gsd(417, "Max Module", 1, IntDefault(1)),
    {.id = 418,
     .label = "Analog Input 1",
     .size = 1,
     .enumerators = kChannelSetups,
     .defaultValue = IntDefault(1),
     .handling = Handling::Conditional,
     .handlingCondition = &kSlot1Unprotected},
    Gsd(419, "Protection 01", 1, IntDefault(0)),
    KeptLimit(421, "old Upper Limit Alarm"),
    KeptLimit(422, "old Lower Limit Alarm"),
};

}  // namespace

std::span<const VariableRecord> DtmVariables() { return kDtmRecords; }

}  // namespace devicepackage
