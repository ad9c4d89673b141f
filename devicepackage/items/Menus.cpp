// The menus: the specialist tree and its views, the online dialogs and tab tables, the
// communication-error and GSD menus, the diagnosis header's menu, the standard DTM menus and the
// transfer lists. Entries name their items by ID, in the order the menus show them.

#include "devicepackage/runtime/ItemRecords.h"

namespace devicepackage {
namespace {

// A calibration or scaling entry is editable only while its block is out of service (128).
constexpr Condition kTransducerOutOfService{62, Test::Equals, 128};
// Tests the function block's actual mode (113), not its target mode (112), so a requested mode
// does not satisfy it until 113 itself holds 128. With 16 (MAN) or 8 (AUTO) in 113 the test fails.
constexpr Condition kFunctionOutOfService{113, Test::Equals, 128};
// The simulation entries are editable while the device's simulation jumper is set.
constexpr Condition kSimulationActive{35, Test::NonZero};

constexpr MenuEntry kEntries_Menu_Main_Specialist[] = {{166}, {171}};
// Four of these open dialogs (simulation, block modes, reset, channel) and 198 opens the sensor
// calibration. 167, 197 and 198 are named again in kEntries_DTM_ONLINE_MENU, so a change to one of
// those records shows in both trees.
constexpr MenuEntry kEntries_Menu_S_Device[] = {{196}, {167}, {197}, {198}, {205}};
constexpr MenuEntry kEntries_OnlineDialog_BlockMode[] = {{168}, {169}, {170}};
// The actual mode (20) stands before the target mode (19); the transducer and function block pages
// below keep the same order with 62, 61 and 113, 112.
constexpr MenuEntry kEntries_Page_Phys_Block_Mode[] = {{20}, {19}};
constexpr MenuEntry kEntries_Page_Trans1_Block_Mode[] = {{62}, {61}};
constexpr MenuEntry kEntries_Page_Func1_Block_Mode[] = {{113}, {112}};
constexpr MenuEntry kEntries_Menu_S_View[] = {{172}, {189}, {178}, {184}};
constexpr MenuEntry kEntries_OnlineWindow_display[] = {{173}, {175}, {177}};
// 174 is itself a menu, the bar below, and it lists 120, 127 and 126 again. 127 and 126 are
// read-only here; they are edited on the output signal page (220), and only while the function
// block is out of service.
constexpr MenuEntry kEntries_Page_display_out[] = {
    {174}, {120}, {121}, {127, EntryQualifier::ReadOnly}, {126, EntryQualifier::ReadOnly}};
constexpr MenuEntry kEntries_Bar_out_display[] = {
    {120}, {127, EntryQualifier::ReadOnly}, {126, EntryQualifier::ReadOnly}};
// Built like the output page: first the nested bar (176), then the value entries, then the two
// scale items 123 and 122 as read-only. Their editable entries are on page 216.
constexpr MenuEntry kEntries_Page_display_measure[] = {
    {176}, {81}, {82}, {123, EntryQualifier::ReadOnly}, {122, EntryQualifier::ReadOnly}};
constexpr MenuEntry kEntries_Bar_pv_display[] = {
    {81}, {123, EntryQualifier::ReadOnly}, {122, EntryQualifier::ReadOnly}};
constexpr MenuEntry kEntries_Page_display_aux[] = {{91}, {92}};
constexpr MenuEntry kEntries_OnlineWindow_S_alarm[] = {{179}, {180}, {181}, {182}, {183}};
constexpr MenuEntry kEntries_Page_alarm_sum[] = {{116}, {117}, {118}, {119}};
// The four alarm pages share one pattern, with IDs moving up by 5 from page to page: 138, 143, 148
// and 153 come first. The fourth entry breaks the pattern: it is the page's limit (134, 135, 136
// or 137), read-only here and listed without a qualifier on page 222.
constexpr MenuEntry kEntries_Page_hi_hi_alm[] = {{138}, {139}, {141}, {134, EntryQualifier::ReadOnly}, {142}};
constexpr MenuEntry kEntries_Page_hi_alm[] = {{143}, {144}, {146}, {135, EntryQualifier::ReadOnly}, {147}};
constexpr MenuEntry kEntries_Page_lo_alm[] = {{148}, {149}, {151}, {136, EntryQualifier::ReadOnly}, {152}};
constexpr MenuEntry kEntries_Page_lo_lo_alm[] = {{153}, {154}, {156}, {137, EntryQualifier::ReadOnly}, {157}};
constexpr MenuEntry kEntries_OnlineWindow_diagnosis[] = {{185}, {186}, {187}, {188}};
// 16 and 43 are read-only on this page although the specialist's identification pages (210, 211)
// list them without a qualifier.
constexpr MenuEntry kEntries_Page_diagnosis_general[] = {{16, EntryQualifier::ReadOnly}, {29}, {30}, {31}, {27}, {28},
                                                         {43, EntryQualifier::ReadOnly}, {32}, {34}};
// The three block pages list the same nine positions in each block. An entry's ID is the block's
// own ID plus a fixed offset: with block 2, offset 2 gives 4 and offset 18 gives 20, the actual
// mode. Block 44 gives 46 and 62, block 95 gives 97 and 113. An entry added to one page has its
// counterpart in the others at the same offset.
constexpr MenuEntry kEntries_Page_diagnosis_phys_block[] = {{4}, {5}, {6}, {7}, {8}, {9}, {10}, {15}, {20}};
constexpr MenuEntry kEntries_Page_diagnosis_trans_block[] = {{46}, {47}, {48}, {49}, {50}, {51}, {52}, {57}, {62}};
constexpr MenuEntry kEntries_Page_diagnosis_func_block[] = {{97}, {98}, {99}, {100}, {101}, {102}, {103}, {108}, {113}};
constexpr MenuEntry kEntries_OnlineWindow_yt[] = {{190}};
// The page sets the plain value (191) beside the diagram (192). Both records, and 193 inside the
// diagram, carry the ddmsTUserDefine style.
constexpr MenuEntry kEntries_Page_process_yt[] = {{191}, {192}};
constexpr MenuEntry kEntries_Val_yt[] = {{120, EntryQualifier::ReadOnly}};
// Of these three entries only 193 is a menu in kMenus; 194 and 195 name items of another kind.
constexpr MenuEntry kEntries_OCX_out_display_yt[] = {{194}, {193}, {195}};
// The same three items as kEntries_Bar_out_display, but here 120 is marked read-only as well.
constexpr MenuEntry kEntries_OCX_out_display_1[] = {
    {120, EntryQualifier::ReadOnly}, {127, EntryQualifier::ReadOnly}, {126, EntryQualifier::ReadOnly}};
// Items 160, 159 and 158 appear in three menus with different rights: no qualifier here, read-only
// on tab page 231, and dependent on item 35 in the DTM's simulation menu (395).
constexpr MenuEntry kEntries_OnlineDialog_simulation[] = {{160}, {159}, {158}};
// 39 is a selector that acts at once: its post-edit method copies a non-zero choice to item 38,
// sends the reset command and sets 39 back to 0. 32, the physical block's diagnosis, stands next
// to it.
constexpr MenuEntry kEntries_OnlineDialog_reset[] = {{39}, {32}};
constexpr MenuEntry kEntries_OnlineDialog_sensor_trim[] = {{199}, {201}, {203}};
// Item 75 depends on the transducer block's actual mode (62) being 128. The _OFFLINE list below
// names the same item with no condition, so there it does not depend on any block mode.
constexpr MenuEntry kEntries_Page_cal_unit[] = {{75, EntryQualifier::Conditional, &kTransducerOutOfService}};
constexpr MenuEntry kEntries_Page_cal_unit_OFFLINE[] = {{75}};
// Only the calibration point (73) is tied to the out-of-service mode. 81, the measured value, is
// listed without a condition so that it stands beside the point being set.
constexpr MenuEntry kEntries_Page_cal_point_lo[] = {{73, EntryQualifier::Conditional, &kTransducerOutOfService}, {81}};
constexpr MenuEntry kEntries_Page_cal_point_lo_OFFLINE[] = {{73}, {81}};
// Mirrors the lower calibration page with 72 in place of 73, under the same transducer condition.
constexpr MenuEntry kEntries_Page_cal_point_hi[] = {{72, EntryQualifier::Conditional, &kTransducerOutOfService}, {81}};
constexpr MenuEntry kEntries_Page_cal_point_hi_OFFLINE[] = {{72}, {81}};
// The dialog only wraps page 206. The DTM's online menu names 206 directly and does without this
// extra level.
constexpr MenuEntry kEntries_OnlineDialog_channel[] = {{206}};
constexpr MenuEntry kEntries_Page_channel[] = {{131}};
// The five online tabs. Each has an offline counterpart with the next higher ID (208 and 209, 212
// and 213, up to 228 and 229), and kEntries_DTM_OFFLINE_MENU lists those in the same order.
constexpr MenuEntry kEntries_Table_Main_Specialist[] = {{208}, {212}, {218}, {223}, {228}};
constexpr MenuEntry kEntries_Tab_s_ident[] = {{210}, {211}};
// Identical to the online list: pages 210 and 211 contain no conditional entries, so both tabs can
// share them.
constexpr MenuEntry kEntries_Tab_s_ident_OFFLINE[] = {{210}, {211}};
constexpr MenuEntry kEntries_Tab_s_ident_opunit[] = {{16}, {41}, {42}};
constexpr MenuEntry kEntries_Tab_s_ident_device[] = {{29}, {31}, {27}, {28}, {43}, {15}};
constexpr MenuEntry kEntries_Tab_s_input[] = {{83}, {214}, {216}};
// Offline takes 215 and 217 in place of 214 and 216, because those online pages hold entries that
// depend on the function block's mode. 83 is common to both lists; an entry added to one usually
// belongs in the other.
constexpr MenuEntry kEntries_Tab_s_input_OFFLINE[] = {{83}, {215}, {217}};
// The condition covers 124 alone; 71 and 70 are listed without one. It watches the function block
// (113), not the transducer block used by the calibration pages.
constexpr MenuEntry kEntries_Tab_s_input_measrange[] = {
    {71}, {70}, {124, EntryQualifier::Conditional, &kFunctionOutOfService}};
constexpr MenuEntry kEntries_Tab_s_input_measrange_OFFLINE[] = {{71}, {70}, {124}};
// Each entry names the condition itself, so the two can be reordered or removed without affecting
// each other.
constexpr MenuEntry kEntries_Tab_s_input_measwindow[] = {{123, EntryQualifier::Conditional, &kFunctionOutOfService},
                                                         {122, EntryQualifier::Conditional, &kFunctionOutOfService}};
constexpr MenuEntry kEntries_Tab_s_input_measwindow_OFFLINE[] = {{123}, {122}};
constexpr MenuEntry kEntries_Tab_s_output[] = {{220}, {222}};
// Only the signal page is exchanged (221 for 220). The limits page 222 has no conditional entries
// and serves both tabs.
constexpr MenuEntry kEntries_Tab_s_output_OFFLINE[] = {{221}, {222}};
// 127, 126 and 128 wait for the function block to be out of service; 132 is the one entry on the
// page that does not.
constexpr MenuEntry kEntries_Tab_s_output_signal[] = {{127, EntryQualifier::Conditional, &kFunctionOutOfService},
                                                      {126, EntryQualifier::Conditional, &kFunctionOutOfService},
                                                      {128, EntryQualifier::Conditional, &kFunctionOutOfService},
                                                      {132}};
constexpr MenuEntry kEntries_Tab_s_output_signal_OFFLINE[] = {{127}, {126}, {128}, {132}};
// Runs from the lower alarm limit (137) through the warnings (136, 135) to the upper alarm limit
// (134), the reverse of the order in which the alarm pages 180 to 183 appear; 133 follows them.
constexpr MenuEntry kEntries_Tab_s_output_limits[] = {{137}, {136}, {135}, {134}, {133}};
constexpr MenuEntry kEntries_Tab_s_const[] = {{225}};
constexpr MenuEntry kEntries_Tab_s_const_OFFLINE[] = {{225}};
constexpr MenuEntry kEntries_Tab_s_const_design[] = {{226}, {227}};
// Together with kEntries_Tab_s_const_proc this gives 79, 87, 86, 88, 89, 90, the same run in the
// same order as in kEntries_download_variables.
constexpr MenuEntry kEntries_Tab_s_const_design_sensor[] = {{79}, {87}, {86}, {88}};
constexpr MenuEntry kEntries_Tab_s_const_proc[] = {{89}, {90}};
constexpr MenuEntry kEntries_Tab_s_interface[] = {{230}, {231}};
// Leaves out 231, the simulation page, so offline only the calibration values of page 230 remain.
constexpr MenuEntry kEntries_Tab_s_interface_OFFLINE[] = {{230}};
// Shows both calibration points without letting them be changed here; pages 201 and 203 are where
// they become editable, once the transducer block is out of service.
constexpr MenuEntry kEntries_Tab_s_interface_set[] = {{73, EntryQualifier::ReadOnly}, {72, EntryQualifier::ReadOnly}};
constexpr MenuEntry kEntries_Tab_s_interface_simulate[] = {
    {160, EntryQualifier::ReadOnly}, {159, EntryQualifier::ReadOnly}, {158, EntryQualifier::ReadOnly}};
constexpr MenuEntry kEntries_Table_Main_Maintenance[] = {{233}};
// Uses its own pages 234 and 235 rather than the specialist's 210 and 211. The items and their
// order are the same, but 16 and 43 are read-only for this tree.
constexpr MenuEntry kEntries_Tab_m_ident[] = {{234}, {235}};
constexpr MenuEntry kEntries_Tab_m_ident_opunit[] = {{16, EntryQualifier::ReadOnly}, {41}, {42}};
constexpr MenuEntry kEntries_Tab_m_ident_device[] = {{29}, {31}, {27}, {28}, {43, EntryQualifier::ReadOnly}, {15}};
// A closed run of 26 IDs, 236 to 261. The delay list that follows starts at 263, and 262 is in
// neither of them.
constexpr MenuEntry kEntries_Menu_CommError[] = {{236}, {237}, {238}, {239}, {240}, {241}, {242}, {243}, {244},
                                                 {245}, {246}, {247}, {248}, {249}, {250}, {251}, {252}, {253},
                                                 {254}, {255}, {256}, {257}, {258}, {259}, {260}, {261}};
constexpr MenuEntry kEntries_Menu_CommError_Delay[] = {{263}, {264}};
constexpr MenuEntry kEntries_BRVGSD_channel_module_setup[] = {{418}};
// The value entries of pages 173, 175 and 177 in one flat list, without the bars and without the
// scale items. The trend list (391) keeps just the first of each pair: 120, 81 and 91.
constexpr MenuEntry kEntries_DTM_Observe[] = {{120}, {121}, {81}, {82}, {91}, {92}};
// Reuses whole pages from three places in the specialist tree: the device status (185 to 188), the
// block modes (168 to 170) and the alarm states (179 to 183). Editing one of those page records
// therefore changes this menu too.
constexpr MenuEntry kEntries_DTM_Diagnosis[] = {{185}, {186}, {187}, {188}, {168}, {169},
                                                {170}, {179}, {180}, {181}, {182}, {183}};
constexpr MenuEntry kEntries_DTM_Observe_Trend[] = {{120}, {81}, {91}};
// Must stay in step with the first five entries of kEntries_DTM_ONLINE_MENU: each tab here is the
// offline record of the tab at the same position there.
constexpr MenuEntry kEntries_DTM_OFFLINE_MENU[] = {{209}, {213}, {219}, {224}, {229}};
// After the five tabs come the dialogs for block modes, sensor calibration and reset, then the
// channel page. The simulation dialog 196 is not among them; the DTM has a menu of its own for
// that (395).
constexpr MenuEntry kEntries_DTM_ONLINE_MENU[] = {{208}, {212}, {218}, {223}, {228}, {167}, {198}, {197}, {206}};
// 269 to 271 hold the block modes that method 272 keeps when it takes the blocks out of service.
// Method 273 writes back what is still owed to the device, so with nothing owed it writes nothing.
constexpr MenuEntry kEntries_DTM_test[] = {{269}, {270}, {271}, {273}, {272}};
// Item 35 comes first because the other entries depend on it: at 0 the condition fails, at any
// other value it holds. 159 and 158 name no condition of their own but follow the entry before
// them, so 160 has to stay directly ahead of them.
constexpr MenuEntry kEntries_DTM_Simulation_menu[] = {{35},
                                                      {160, EntryQualifier::Conditional, &kSimulationActive},
                                                      {159, EntryQualifier::LikePrevious},
                                                      {158, EntryQualifier::LikePrevious}};
// Go by the use, not the name: menu 268 takes this list, and its write actions 272 and 273 frame
// the transfer to the device. The alarm limits 134 and 137 stand at the end. Method 267 switches
// them to 3.4E38 and -3.4E38 before the hysteresis is written and marks them to be written again,
// which counts on their turn coming later.
constexpr MenuEntry kEntries_upload_variables[] = {{16},  {41},  {42},  {43},  {88},  {89},  {90},  {124}, {122}, {123},
                                                   {126}, {127}, {128}, {132}, {133}, {135}, {136}, {134}, {137}};
// Taken by menu 397, "read from device". It holds all 19 items of the list above plus 11 that are
// not written by menu 268: 29, 31, 27, 28, 15, 79, 87, 86, 83, 71 and 70. An item added above
// should be added here too, so that it can also be read back.
constexpr MenuEntry kEntries_download_variables[] = {
    {16},  {41},  {42},  {29},  {31},  {27},  {28}, {43}, {15}, {124}, {123}, {122}, {127}, {126}, {128},
    {132}, {137}, {136}, {135}, {134}, {133}, {79}, {87}, {86}, {88},  {89},  {90},  {83},  {71},  {70}};
// 292 is the summary computed by method 293, one bit per block: 1 for a physical block diagnosis,
// 2 and 4 for a transducer or function block not in AUTO. With no diagnosis and both blocks in MAN
// it is 2 + 4 = 6.
constexpr MenuEntry kEntries_Header_diagnosis_menu[] = {{292}};

// Records stand in ascending ID order, and an entry opens a submenu when its ID matches a record
// here. Menus share one ID range with variables and methods, so a new ID must be free among all of
// them. Menu 268 is the one with write actions: 272 takes the blocks out of service before the
// variables are written, and 273 puts back the limits and then the modes. In a label such as
// "Trend" one text serves every language, while "Diagnosis|de|Diagnose" adds a German one.
constexpr MenuRecord kMenus[] = {
    {.id = 165, .access = i_ddmaTOnline, .label = "&Main Menu", .entries = kEntries_Menu_Main_Specialist},
    {.id = 166, .access = i_ddmaTOnline, .label = "&Device", .entries = kEntries_Menu_S_Device},
    {.id = 167, .access = i_ddmaTOnline, .label = "Device Mode", .entries = kEntries_OnlineDialog_BlockMode},
    {.id = 168, .access = i_ddmaTOnline, .label = "Physical Block Mode", .entries = kEntries_Page_Phys_Block_Mode},
    {.id = 169, .access = i_ddmaTOnline, .label = "Transducer Block Mode", .entries = kEntries_Page_Trans1_Block_Mode},
    {.id = 170, .access = i_ddmaTOnline, .label = "AI Block Mode", .entries = kEntries_Page_Func1_Block_Mode},
    {.id = 171, .access = i_ddmaTOnline, .label = "&View", .entries = kEntries_Menu_S_View},
    {.id = 172, .access = i_ddmaTOnline, .label = "&Display", .entries = kEntries_OnlineWindow_display},
    {.id = 173, .access = i_ddmaTOnline, .label = "Output", .entries = kEntries_Page_display_out},
    {.id = 174, .access = i_ddmaTOnline, .label = "Output Value", .entries = kEntries_Bar_out_display},
    {.id = 175, .access = i_ddmaTOnline, .label = "Measured Value", .entries = kEntries_Page_display_measure},
    {.id = 176, .access = i_ddmaTOnline, .label = "Measured Value", .entries = kEntries_Bar_pv_display},
    {.id = 177, .access = i_ddmaTOnline, .label = "Auxiliary Value", .entries = kEntries_Page_display_aux},
    {.id = 178, .access = i_ddmaTOnline, .label = "Alarm States", .entries = kEntries_OnlineWindow_S_alarm},
    {.id = 179, .access = i_ddmaTOnline, .label = "Alarm Summary", .entries = kEntries_Page_alarm_sum},
    {.id = 180, .access = i_ddmaTOnline, .label = "Upper Limit Alarm", .entries = kEntries_Page_hi_hi_alm},
    {.id = 181, .access = i_ddmaTOnline, .label = "Upper Limit Warning", .entries = kEntries_Page_hi_alm},
    {.id = 182, .access = i_ddmaTOnline, .label = "Lower Limit Warning", .entries = kEntries_Page_lo_alm},
    {.id = 183, .access = i_ddmaTOnline, .label = "Lower Limit Alarm", .entries = kEntries_Page_lo_lo_alm},
    {.id = 184, .access = i_ddmaTOnline, .label = "Device Status", .entries = kEntries_OnlineWindow_diagnosis},
    {.id = 185, .access = i_ddmaTOnline, .label = "General", .entries = kEntries_Page_diagnosis_general},
    {.id = 186, .access = i_ddmaTOnline, .label = "Physical Block", .entries = kEntries_Page_diagnosis_phys_block},
    {.id = 187, .access = i_ddmaTOnline, .label = "Transducer Block", .entries = kEntries_Page_diagnosis_trans_block},
    {.id = 188, .access = i_ddmaTOnline, .label = "Function Block", .entries = kEntries_Page_diagnosis_func_block},
    {.id = 189, .access = i_ddmaTOnline, .label = "Y t diagram", .entries = kEntries_OnlineWindow_yt},
    {.id = 190, .access = i_ddmaTOnline, .label = "Y t diagram", .entries = kEntries_Page_process_yt},
    {.id = 191, .access = i_ddmaTOnline, .label = "Output Value", .style = ddmsTUserDefine, .entries = kEntries_Val_yt},
    {.id = 192,
     .access = i_ddmaTOnline,
     .label = "Y t diagram",
     .style = ddmsTUserDefine,
     .entries = kEntries_OCX_out_display_yt},
    {.id = 193,
     .access = i_ddmaTOnline,
     .label = "Output Value",
     .style = ddmsTUserDefine,
     .entries = kEntries_OCX_out_display_1},
    {.id = 196, .access = i_ddmaTOnline, .label = "Simulation", .entries = kEntries_OnlineDialog_simulation},
    {.id = 197,
     .access = i_ddmaTOnline,
     .label = "Master Reset",
     .help = "Commands the field device electronics to reset.",
     .entries = kEntries_OnlineDialog_reset},
    {.id = 198, .access = i_ddmaTOnline, .label = "Sensor Calibration", .entries = kEntries_OnlineDialog_sensor_trim},
    {.id = 199, .access = i_ddmaTOnline, .label = "Calibration Unit", .entries = kEntries_Page_cal_unit},
    {.id = 200, .access = i_ddmaTOffline, .label = "Calibration Unit", .entries = kEntries_Page_cal_unit_OFFLINE},
    {.id = 201, .access = i_ddmaTOnline, .label = "Lower Sensor Calibration", .entries = kEntries_Page_cal_point_lo},
    {.id = 202,
     .access = i_ddmaTOffline,
     .label = "Lower Sensor Calibration",
     .entries = kEntries_Page_cal_point_lo_OFFLINE},
    {.id = 203, .access = i_ddmaTOnline, .label = "Upper Sensor Calibration", .entries = kEntries_Page_cal_point_hi},
    {.id = 204,
     .access = i_ddmaTOffline,
     .label = "Upper Sensor Calibration",
     .entries = kEntries_Page_cal_point_hi_OFFLINE},
    {.id = 205, .access = i_ddmaTOnline, .label = "Channel", .entries = kEntries_OnlineDialog_channel},
    {.id = 206, .access = i_ddmaTOnline, .label = "Channel", .entries = kEntries_Page_channel},
    {.id = 207, .access = i_ddmaTOnline, .label = "Pressure Meter", .entries = kEntries_Table_Main_Specialist},
    {.id = 208, .access = i_ddmaTOnline, .label = "Identification", .entries = kEntries_Tab_s_ident},
    {.id = 209, .access = i_ddmaTOffline, .label = "Identification", .entries = kEntries_Tab_s_ident_OFFLINE},
    {.id = 210, .access = i_ddmaTOnline, .label = "Operation Unit", .entries = kEntries_Tab_s_ident_opunit},
    {.id = 211, .access = i_ddmaTOnline, .label = "Device", .entries = kEntries_Tab_s_ident_device},
    {.id = 212, .access = i_ddmaTOnline, .label = "Input", .entries = kEntries_Tab_s_input},
    {.id = 213, .access = i_ddmaTOffline, .label = "Input", .entries = kEntries_Tab_s_input_OFFLINE},
    {.id = 214, .access = i_ddmaTOnline, .label = "Measuring Limits", .entries = kEntries_Tab_s_input_measrange},
    {.id = 215,
     .access = i_ddmaTOffline,
     .label = "Measuring Limits",
     .entries = kEntries_Tab_s_input_measrange_OFFLINE},
    {.id = 216, .access = i_ddmaTOnline, .label = "Process Value Scale", .entries = kEntries_Tab_s_input_measwindow},
    {.id = 217,
     .access = i_ddmaTOffline,
     .label = "Process Value Scale",
     .entries = kEntries_Tab_s_input_measwindow_OFFLINE},
    {.id = 218, .access = i_ddmaTOnline, .label = "Output", .entries = kEntries_Tab_s_output},
    {.id = 219, .access = i_ddmaTOffline, .label = "Output", .entries = kEntries_Tab_s_output_OFFLINE},
    {.id = 220, .access = i_ddmaTOnline, .label = "Output Signal", .entries = kEntries_Tab_s_output_signal},
    {.id = 221, .access = i_ddmaTOffline, .label = "Output Signal", .entries = kEntries_Tab_s_output_signal_OFFLINE},
    {.id = 222, .access = i_ddmaTOnline, .label = "Output Limits", .entries = kEntries_Tab_s_output_limits},
    {.id = 223, .access = i_ddmaTOnline, .label = "Mechanical Construction", .entries = kEntries_Tab_s_const},
    {.id = 224, .access = i_ddmaTOffline, .label = "Mechanical Construction", .entries = kEntries_Tab_s_const_OFFLINE},
    {.id = 225, .access = i_ddmaTOnline, .label = "Design", .entries = kEntries_Tab_s_const_design},
    {.id = 226, .access = i_ddmaTOnline, .label = "Sensor", .entries = kEntries_Tab_s_const_design_sensor},
    {.id = 227, .access = i_ddmaTOnline, .label = "Process Connection", .entries = kEntries_Tab_s_const_proc},
    {.id = 228, .access = i_ddmaTOnline, .label = "Human Interface", .entries = kEntries_Tab_s_interface},
    {.id = 229, .access = i_ddmaTOffline, .label = "Human Interface", .entries = kEntries_Tab_s_interface_OFFLINE},
    {.id = 230, .access = i_ddmaTOnline, .label = "Sensor Calibration", .entries = kEntries_Tab_s_interface_set},
    {.id = 231, .access = i_ddmaTOnline, .label = "Simulation", .entries = kEntries_Tab_s_interface_simulate},
    {.id = 232, .access = i_ddmaTOnline, .label = "Pressure Meter", .entries = kEntries_Table_Main_Maintenance},
    {.id = 233, .access = i_ddmaTOnline, .label = "Identification", .entries = kEntries_Tab_m_ident},
    {.id = 234, .access = i_ddmaTOnline, .label = "Operation Unit", .entries = kEntries_Tab_m_ident_opunit},
    {.id = 235, .access = i_ddmaTOnline, .label = "Device", .entries = kEntries_Tab_m_ident_device},
    {.id = 265, .access = i_ddmaTOnline, .label = " ", .entries = kEntries_Menu_CommError},
    {.id = 266, .access = i_ddmaTOnline, .label = " ", .entries = kEntries_Menu_CommError_Delay},
    {.id = 268,
     .access = i_ddmaTOnline,
     .label = "&Download Menu",
     .entries = kEntries_upload_variables,
     .preWriteActions = {272},
     .postWriteActions = {273}},
    {.id = 294, .access = i_ddmaTOnline, .label = "", .entries = kEntries_Header_diagnosis_menu},
    {.id = 389, .access = i_ddmaTOnline, .label = "Observe|de|beobachten", .entries = kEntries_DTM_Observe},
    {.id = 390, .access = i_ddmaTOnline, .label = "Diagnosis|de|Diagnose", .entries = kEntries_DTM_Diagnosis},
    {.id = 391, .access = i_ddmaTOnline, .label = "Trend", .entries = kEntries_DTM_Observe_Trend},
    {.id = 392, .access = i_ddmaTOffline, .label = "Offline", .entries = kEntries_DTM_OFFLINE_MENU},
    {.id = 393, .access = i_ddmaTOnline, .label = "Online", .entries = kEntries_DTM_ONLINE_MENU},
    {.id = 394, .access = i_ddmaTOnline, .label = "test", .entries = kEntries_DTM_test},
    {.id = 395, .access = i_ddmaTOnline, .label = "Simulation", .entries = kEntries_DTM_Simulation_menu},
    {.id = 397, .access = i_ddmaTOnline, .label = "read from device", .entries = kEntries_download_variables},
    {.id = 420,
     .access = i_ddmaTOffline,
     .label = "Channel Module Setup",
     .entries = kEntries_BRVGSD_channel_module_setup},
};

}  // namespace

// The span covers a constant array with static lifetime, as do the entry lists and conditions its
// records refer to, so the result stays valid for the whole run.
std::span<const MenuRecord> MenuRecords() { return kMenus; }

}  // namespace devicepackage
