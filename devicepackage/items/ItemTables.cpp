// The variable tables of the item files collected; the blocks' and the relations' records.

#include "devicepackage/items/ItemTables.h"

namespace devicepackage {
namespace {

// Hands out the block records, the relation records and the list of variable tables as spans over
// static arrays, which callers may keep without owning.
constexpr BlockRecord kBlocks[] = {
    {2, i_ddbTPhysical},
    {44, i_ddbTTransducer},
    {95, i_ddbTFunction},
};

constexpr RelationRecord kRelations[] = {
    {161, 75, {72, 73, 74}, {}},
    {162, 94, {91}, {}},
    {163, 124, {69, 70, 71, 76, 81, 122, 123, 159}, {}},
    {164, 128, {120, 126, 127, 134, 135, 136, 137, 142, 147, 152, 157, 133}, {}},
    {396, 0, {160, 159, 158}, {34}},
};

}  // namespace

std::span<const std::span<const VariableRecord>> VariableRecordTables() {
  // Static because the returned span points into this array; a plain local would dangle. The four
  // table functions run once, on the first call.
  static const std::span<const VariableRecord> tables[] = {
      PhysicalBlockVariables(),
      TransducerBlockVariables(),
      FunctionBlockVariables(),
      DtmVariables(),
  };
  return tables;
}

std::span<const BlockRecord> BlockRecords() { return kBlocks; }
std::span<const RelationRecord> RelationRecords() { return kRelations; }

}  // namespace devicepackage
