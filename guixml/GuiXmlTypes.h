#pragma once
// The enumerations of the user-interface description reader's interface (their numbers are what
// the store keeps and the interface returns), the data-type texts of the description, and the one
// table of type numbers by which every user interface names a variable's data type.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kv::guixml {

enum ModuleIntegration : int32_t { kTAB = 0, kMENU = 1, kNONE = 2 };
enum AnchorType : int32_t { kNO = 0, kEQTOID = 1, kEQTOHELPTOPIC = 2 };
enum HelpFileType : int32_t { kHELPDTM = 0, kHELPUI = 1 };
enum HandlingType : int32_t { kREADONLY = 0, kREADWRITE = 1, kWRITEONLY = 2, kCONDITIONAL = 3 };
enum MenuType : int32_t { kPOPUP_BEGIN = 0, kPOPUP_END = 1, kMENUITEM = 2, kSEPARATOR = 3 };
enum ToolbarType : int32_t { kTOOLBAR_BUTTON = 0, kTOOLBAR_SEP = 1, kTOOLBAR_CHECK = 2 };
enum ActionType : int32_t {
  kDIALOGBOX = 0,
  kMODULE = 1,
  kFUNCTION = 2,
  kSETLANGUAGE = 3,
  kENUM = 4,
  kFUNCTIONONLINE = 5
};
enum ParType : int32_t {
  PAR_UNKNOWN = 0,
  PAR_META = 1,
  PAR_VARIABLE = 2,
  PAR_METHODE = 3,
  PAR_MODULE = 4,
  PAR_IMAGE = 5,
  PAR_EMPTYELEMENT = 6,
  PAR_HEADLINE = 7
};
enum ControlStyle : int32_t {
  CTRL_UNKNOWN = 0,
  CTRL_VAR_EDIT = 1,
  CTRL_VAR_STATIC = 2,
  CTRL_VAR_RADIO = 3,
  CTRL_VAR_CHECKBOX = 4,
  CTRL_VAR_LIST = 5,
  CTRL_VAR_COMBO = 6,
  CTRL_MET_BUTTON = 7,
  CTRL_EMPTYFIELD = 8,
  CTRL_NEWCOLUMN = 9,
  CTRL_MOD_BUTTON = 10,
  CTRL_VAR_LED = 11,
  CTRL_VAR_HEADLINE = 12
};
enum MenuItem : int32_t { UNKNOWN = 0, ROOTMENU = 1, MENU = 2, VARIABLE = 3, METHOD = 4, MODULE = 5, EDITDISPLAY = 6 };
enum LogoType : int32_t { LOGO_VENDOR = 0, LOGO_DEVICE = 1 };
enum VarType : int32_t {
  TYPE_UNKNOWN,
  TYPE_DD_FLOAT,
  TYPE_DD_DOUBLE,
  TYPE_DD_INT8,
  TYPE_DD_INT16,
  TYPE_DD_INT24,
  TYPE_DD_INT32,
  TYPE_DD_UINT8,
  TYPE_DD_UINT16,
  TYPE_DD_UINT24,
  TYPE_DD_UINT32,
  TYPE_DD_ULONG,
  TYPE_DD_ENUM8,
  TYPE_DD_ENUM16,
  TYPE_DD_ENUM24,
  TYPE_DD_ENUM32,
  TYPE_DD_BIT_ENUM8,
  TYPE_DD_BIT_ENUM16,
  TYPE_DD_BIT_ENUM24,
  TYPE_DD_BIT_ENUM32,
  TYPE_DD_DATE,
  TYPE_DD_TIME,
  TYPE_DD_DATETIME,
  TYPE_DD_TIMEVALUE,
  TYPE_DD_INDEX,
  TYPE_DD_BITSTRING,
  TYPE_DD_VISIBLE_STR,
  TYPE_DD_VISIBLE_STR_PACKED,
  TYPE_DD_BUTTON,
  TYPE_DD_IMAGE,
  TYPE_DD_MODULE,
  TYPE_DD_EMPTYFIELD,
  TYPE_DD_NEWCOLUMN,
  TYPE_DD_NOTUNIQUE,
  TYPE_DD_INT8_FP,
  TYPE_DD_INT16_FP,
  TYPE_DD_INT24_FP,
  TYPE_DD_INT32_FP,
  TYPE_DD_UINT8_FP,
  TYPE_DD_UINT16_FP,
  TYPE_DD_UINT24_FP,
  TYPE_DD_UINT32_FP,
  TYPE_DD_PASSWORD
};
enum ItemType : int32_t {
  ITEM_UNKNOWN = 0,
  ITEM_ROOTMENU = 1,
  ITEM_MENU = 2,
  ITEM_VARIABLE = 3,
  ITEM_METHOD = 4,
  ITEM_MODULE = 5,
  ITEM_EDITDISPLAY = 6,
  ITEM_IMAGE = 7,
  ITEM_NEWCOLUMN = 8
};
enum DisplayType : int32_t { DISPLAY_CUSTOM = 0, DISPLAY_UNKNOWN = 1 };
enum IconID : int32_t {
  ICON_DEFAULT = -1,
  ICON_ROOTMENU = 0,
  ICON_MENU = 1,
  ICON_VARIABLE = 2,
  ICON_METHOD = 3,
  ICON_MODULE = 4,
  ICON_EDITDISPLAY = 5,
  ICON_ROOTMENUEXPANDED = 6,
  ICON_MENUEXPANDED = 7,
  ICON_UNKNOWN = 65535
};
enum Mode : int32_t { MODE_GENERAL = 0, MODE_ONLINE = 1, MODE_OFFLINE = 2 };
enum HeaderVarType : int32_t {
  HEADERVARTYPE_UNDEF = 0,
  HEADERVARTYPE_STATIC = 1,
  HEADERVARTYPE_LED = 2,
  HEADERVARTYPE_LED_HANDLING = 3,
  HEADERVARTYPE_MODULE = 4
};
enum DisplayCondition : int32_t { kDISPLAYALWAYS = 0, kDISPLAYREADONLY = 1, kDISPLAYNOTZERO = 2, kDISPLAYOFFLINE = 3 };
enum VQ_MESSAGES : int32_t {
  WM_DISPLAYMODULE = 1225,
  WM_LANGUAGECHANGED = 1226,
  WM_DISPLAYDIALOG = 1227,
  WM_CALLFUNCTION = 1228,
  WM_VQ_SETFOCUS = 1229,
  WM_VQ_ACCELERATOR = 1230,
  PBM_VQ_SETRANGE = 1231,
  PBM_VQ_SETPOS = 1232,
  PBM_VQ_DELTAPOS = 1233,
  PBM_VQ_SETSTEP = 1234,
  PBM_VQ_STEPIT = 1235,
  WM_SETLANGUAGE = 1236,
  WM_VQ_KILLFOCUS = 1237,
  WM_MENUHEIGHTCHANGED = 1238,
  WM_VQ_SAVELASTACTIVEWND = 1239
};

// The tables of the type numbers (header-only: every user compiles them in, none links the reader).
namespace detail {
inline constexpr std::array<std::pair<std::string_view, VarType>, 35> kTypeTexts{{
    {"DD_FLOAT", TYPE_DD_FLOAT},
    {"DD_DOUBLE", TYPE_DD_DOUBLE},
    {"DD_INT8", TYPE_DD_INT8},
    {"DD_INT16", TYPE_DD_INT16},
    {"DD_INT24", TYPE_DD_INT24},
    {"DD_INT32", TYPE_DD_INT32},
    {"DD_UINT8", TYPE_DD_UINT8},
    {"DD_UINT16", TYPE_DD_UINT16},
    {"DD_UINT24", TYPE_DD_UINT24},
    {"DD_UINT32", TYPE_DD_UINT32},
    {"DD_ULONG", TYPE_DD_ULONG},
    {"DD_ENUM8", TYPE_DD_ENUM8},
    {"DD_ENUM16", TYPE_DD_ENUM16},
    {"DD_ENUM24", TYPE_DD_ENUM24},
    {"DD_ENUM32", TYPE_DD_ENUM32},
    {"DD_BIT_ENUM8", TYPE_DD_BIT_ENUM8},
    {"DD_BIT_ENUM16", TYPE_DD_BIT_ENUM16},
    {"DD_BIT_ENUM24", TYPE_DD_BIT_ENUM24},
    {"DD_BIT_ENUM32", TYPE_DD_BIT_ENUM32},
    {"DD_DATE", TYPE_DD_DATE},
    {"DD_TIME", TYPE_DD_TIME},
    {"DD_DATETIME", TYPE_DD_DATETIME},
    {"DD_TIMEVALUE", TYPE_DD_TIMEVALUE},
    {"DD_INDEX", TYPE_DD_INDEX},
    {"DD_VISIBLE_STR", TYPE_DD_VISIBLE_STR},
    {"DD_VISIBLE_STR_PACKED", TYPE_DD_VISIBLE_STR_PACKED},
    {"DD_INT8_FP", TYPE_DD_INT8_FP},
    {"DD_INT16_FP", TYPE_DD_INT16_FP},
    {"DD_INT24_FP", TYPE_DD_INT24_FP},
    {"DD_INT32_FP", TYPE_DD_INT32_FP},
    {"DD_UINT8_FP", TYPE_DD_UINT8_FP},
    {"DD_UINT16_FP", TYPE_DD_UINT16_FP},
    {"DD_UINT24_FP", TYPE_DD_UINT24_FP},
    {"DD_UINT32_FP", TYPE_DD_UINT32_FP},
    {"DD_PASSWORD", TYPE_DD_PASSWORD},
}};

// Type kinds of the object model whose number depends on the size: the numbers for 8, 16, 24 and
// any other size in bits.
struct SizedKind {
  int32_t kind;
  std::array<int32_t, 4> bySize;
};
inline constexpr SizedKind kSizedKinds[] = {
    {2, {TYPE_DD_INT8, TYPE_DD_INT16, TYPE_DD_INT24, TYPE_DD_INT32}},
    {3, {TYPE_DD_UINT8, TYPE_DD_UINT16, TYPE_DD_UINT24, TYPE_DD_UINT32}},
    {4, {TYPE_DD_ENUM8, TYPE_DD_ENUM16, TYPE_DD_ENUM24, TYPE_DD_ENUM32}},
    {5, {TYPE_DD_BIT_ENUM8, TYPE_DD_BIT_ENUM16, TYPE_DD_BIT_ENUM24, TYPE_DD_BIT_ENUM32}},
};
// Type kinds with one number whatever their size.
inline constexpr std::pair<int32_t, int32_t> kPlainKinds[] = {
    {0, TYPE_DD_FLOAT},       {1, TYPE_DD_DOUBLE},     {6, TYPE_DD_INDEX}, {7, TYPE_DD_VISIBLE_STR},
    {8, TYPE_DD_VISIBLE_STR}, {10, TYPE_DD_BITSTRING}, {14, TYPE_DD_DATE}, {15, TYPE_DD_TIME},
    {16, TYPE_DD_DATETIME},   {17, TYPE_DD_TIME},
};

}  // namespace detail

// The data type a "DATATYPE" text names; TYPE_UNKNOWN for any other text (exact comparison).
constexpr VarType VarTypeFromText(std::string_view text) {
  for (const auto& [t, type] : detail::kTypeTexts)
    if (t == text) return type;
  return TYPE_UNKNOWN;
}

// The "DATATYPE" text of a data type; empty for the types no text gives.
constexpr std::string_view VarTypeText(VarType type) {
  for (const auto& [t, ty] : detail::kTypeTexts)
    if (ty == type) return t;
  return {};
}

// The type number of a model variable, from its type kind (the value of the object model's
// enumDDVariableType: 0 float, 1 double, 2 int, 3 unsigned, 4 enumerator, 5 bit enumerator,
// 6 index, 7 ASCII, 8 packed ASCII, 10 bit string, 14 date, 15 time, 16 date and time, 17 duration)
// and its size in bits. Every other kind gives 0; 11 and 23 never come out, nor any code above 26.
constexpr int32_t VarTypeOf(int32_t typeKind, int32_t sizeInBits) {
  for (const detail::SizedKind& k : detail::kSizedKinds) {
    if (k.kind != typeKind) continue;
    switch (sizeInBits) {
      case 8: return k.bySize[0];
      case 16: return k.bySize[1];
      case 24: return k.bySize[2];
      default: return k.bySize[3];
    }
  }
  for (const auto& [kind, number] : detail::kPlainKinds)
    if (kind == typeKind) return number;
  return 0;
}

}  // namespace kv::guixml
