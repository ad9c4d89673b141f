#pragma once
// The record formats of the device package's items: one plain aggregate per kind of item, held in
// constant tables under devicepackage/items/ and walked by one routine per kind (KindRoutines.h).
// The records are the package's single description of its items: the catalog, the attribute
// callbacks, the command content lists and the relations all come from them.
//
// Conventions of every record:
// - items are named by item ID (1 to 422; 0 ends a zero-terminated list and means "none");
// - texts are multilingual package texts ("English  |de|German  |fr|..."), passed to the model
//   whole; a null help means that the item sets no help;
// - lists of IDs are short inline arrays ended by the first 0.

#include <cstdint>
#include <optional>
#include <span>

#include "ddmodel/engine/PackageOwedItem.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDType.h"

namespace devicepackage {

constexpr int32_t kLastItemId = 422;
// Every per-item table has one entry per item ID and entry 0, which belongs to no item.
constexpr int32_t kItemTableSize = kLastItemId + 1;

// Class masks of the catalog: bit i stands for the variable class flag i.
constexpr uint32_t kContained = 0x4000;
constexpr uint32_t kContainedDynamic = 0x4200;
constexpr uint32_t kLocal = 0x1000;

// ---- catalog ------------------------------------------------------------------------------------------

// One item of the catalog; type and class mask only for variables.
struct CatalogEntry {
  int32_t id;
  const char* name;
  enumDDObjectKind kind;
  enumDDVariableType type = ddvTUndefined;
  uint32_t classMask = 0;
};

// The 422 items in ID order (entry i - 1 is item i).
std::span<const CatalogEntry> Catalog();
// The entry of an item ID, or null outside 1 to 422.
const CatalogEntry* FindCatalogEntry(int32_t id);

// ---- conditions ---------------------------------------------------------------------------------------

// How a condition compares the current value of its variable with its constant.
enum class Test : uint8_t {
  Equals,   // value == the int constant
  NonZero,  // value && long 1: true when the value differs from 0
};

// A test of another variable's current value, read in the data set being calculated.
struct Condition {
  int32_t item;
  Test test;
  int32_t constant = 0;  // Equals only
};

// ---- variables ----------------------------------------------------------------------------------------

// One enumerator (a bit enumerator: the mask as value). A null help is the empty text.
struct EnumEntry {
  int32_t value;
  const char* text;
  const char* help = nullptr;
};

// Where the enumerators of a segment come from.
enum class EnumSource : uint8_t {
  Entries,   // entries, in order
  Codes,     // codes, in order, each looked up in the vocabulary `entries`
  Choice,    // entries[0] when the condition holds, else entries[1]
  Numbered,  // values first to last, each described "<text> <value>", empty help
};

struct EnumSegment {
  EnumSource source;
  std::span<const EnumEntry> entries = {};
  std::span<const int32_t> codes = {};
  const Condition* condition = nullptr;
  int32_t first = 0;
  int32_t last = -1;
  const char* text = nullptr;
};

enum class DefaultKind : uint8_t { None, Int, Double, Text };

// A type's default value. An enumeration's default set ahead of its enumerators makes its highest
// enumerator index 0; otherwise the index is its largest value (or mask).
struct DefaultValue {
  DefaultKind kind = DefaultKind::None;
  int32_t integer = 0;
  double number = 0.0;
  const char* text = nullptr;
  bool aheadOfEnumerators = false;
};
constexpr DefaultValue IntDefault(int32_t v) { return {DefaultKind::Int, v, 0.0, nullptr, false}; }
constexpr DefaultValue IntDefaultAhead(int32_t v) { return {DefaultKind::Int, v, 0.0, nullptr, true}; }
constexpr DefaultValue DoubleDefault(double v) { return {DefaultKind::Double, 0, v, nullptr, false}; }
constexpr DefaultValue TextDefault(const char* v) { return {DefaultKind::Text, 0, 0.0, v, false}; }

enum class Handling : uint8_t {
  Unchanged,  // the record states no handling: the item keeps what it has
  Read,
  Write,
  ReadWrite,
  Conditional,  // read and write while handlingCondition holds, else read only
};

constexpr int32_t kMaxActions = 2;

// A variable. Type and class flags come from the catalog; the size of a Float is 4 bytes, so its
// records give none. Numeric kinds (Float, Int, Unsigned) get the
// scaling factor 1.0, the formats "%G", "%d" or "%u" and no ranges, or range 0 when it is read
// from other items.
struct VariableRecord {
  int32_t id;
  const char* label;
  const char* help = nullptr;
  int32_t size = 0;
  const char* displayFormat = nullptr;  // replaces the numeric display format
  int32_t rangeMaxItem = 0;             // range 0 read from these items at every calculation
  int32_t rangeMinItem = 0;
  std::span<const EnumEntry> enumerators = {};  // enumerators or bit enumerators, in order
  std::span<const EnumSegment> segments = {};   // instead of `enumerators` where they are composed
  DefaultValue defaultValue = {};
  const char* constantUnit = nullptr;
  Handling handling = Handling::Unchanged;
  const Condition* handlingCondition = nullptr;
  int32_t preWriteActions[kMaxActions] = {};
  int32_t postReadActions[kMaxActions] = {};
  int32_t postEditActions[kMaxActions] = {};
};

// ---- blocks, commands, relations ---------------------------------------------------------------------

// A block (number 1, PROFIBUS block kind).
struct BlockRecord {
  int32_t id;
  enumDDBlockType type;
};

constexpr int32_t kMaxDataItems = 12;

// A command: one transaction, number 0, addressed to a block item and an index relative to the
// block. A read names its reply variables, a write its request variables, in byte order.
struct CommandRecord {
  int32_t id;
  int32_t block;
  int32_t index;
  enumDDCommandOperationType operation;
  int32_t items[kMaxDataItems];
};

constexpr int32_t kMaxRelationMembers = 12;

// A unit relation (unit variable and reread set) or a refresh relation (reread and changed sets).
struct RelationRecord {
  int32_t id;
  int32_t unit;  // 0 for a refresh relation
  int32_t reread[kMaxRelationMembers];
  int32_t changed[kMaxRelationMembers];
};

// ---- menus and methods --------------------------------------------------------------------------------

enum class EntryQualifier : uint8_t {
  Plain,
  ReadOnly,
  Conditional,   // plain while the condition holds, else read-only; one read per entry
  LikePrevious,  // plain or read-only as the test of the conditional entry before it came out
};

struct MenuEntry {
  int32_t item;
  EntryQualifier qualifier = EntryQualifier::Plain;
  const Condition* condition = nullptr;
};

constexpr int32_t kNoStyle = -1;

struct MenuRecord {
  int32_t id;
  enumDDAccessType access;
  const char* label;
  const char* help = nullptr;
  int32_t style = kNoStyle;  // an enumDDMenuStyleType, or kNoStyle: the menu keeps its own
  std::span<const MenuEntry> entries = {};
  int32_t preWriteActions[kMaxActions] = {};
  int32_t postWriteActions[kMaxActions] = {};
};

class MethodRun;
// The statements of a method body (the frame around them is RunMethodBody's).
using MethodStatements = void (*)(MethodRun& run);

struct MethodRecord {
  int32_t id;
  enumDDMethodClass classFlag;
  MethodStatements statements;
  bool saveValuesAtEnd = true;  // the frame calls SaveValues after the statements
};

// ---- what the write actions owe the device ------------------------------------------------------------

// A device variable that the package's write actions change in the device for a while (a block taken
// out of service, an alarm limit switched off): `owed` names it and the local variable that kept the
// value to put back in DTMs saved before the engine kept it itself (marked to be written in the
// offline data set then; such a save is taken over when it loads); `write` is the command that
// writes it; `via` a value the device passes through on its way back.
struct OwedItemRecord {
  PackageOwedItem owed;
  int32_t write;
  std::optional<int32_t> via = std::nullopt;
};

// ---- the tables ---------------------------------------------------------------------------------------

// Every record of a kind, in the tables of devicepackage/items/.
std::span<const std::span<const VariableRecord>> VariableRecordTables();
std::span<const BlockRecord> BlockRecords();
std::span<const CommandRecord> CommandRecords();
std::span<const RelationRecord> RelationRecords();
std::span<const MenuRecord> MenuRecords();
std::span<const MethodRecord> MethodRecords();
// Everything the write actions may owe the device, in the order in which it is put back; the same
// items as the package declares them to the engine (the export GetOwedItems).
std::span<const OwedItemRecord> OwedItemRecords();
std::span<const PackageOwedItem> OwedItems();
// The method that writes everything owed back (the export GetPutBackMethod).
int32_t PutBackMethod();

// The number of IDs before the first 0 of an inline list.
template <size_t N>
constexpr int32_t ListLength(const int32_t (&ids)[N]) {
  int32_t n = 0;
  while (n < static_cast<int32_t>(N) && ids[n] != 0) ++n;
  return n;
}

}  // namespace devicepackage
