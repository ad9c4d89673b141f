// The commands: block item, index relative to the block, operation and the variables they carry in
// byte order.

#include "devicepackage/runtime/ItemRecords.h"

namespace devicepackage {
namespace {

constexpr enumDDCommandOperationType R = i_ddcoTRead;
constexpr enumDDCommandOperationType W = i_ddcoTWrite;
// Item ids of the three blocks. They tell the rows apart where the index repeats: index 2 occurs
// under each block and carries variable 16, 58 or 109.
constexpr int32_t kPhysical = 2;
constexpr int32_t kTransducer = 44;
constexpr int32_t kFunction = 95;

// The three groups follow one pattern of twelve rows: indexes 0, 1, 6 and 7 are read, 2 to 5 have
// a read row and a write row with the same variable. The write of index 3 is thus the sixth row in
// each group: 279, 311 and 357. A change to one direction of a pair usually concerns the other
// too.
constexpr CommandRecord kCommands[] = {
    // Physical block.
    {274, kPhysical, 0, R, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {275, kPhysical, 1, R, {15}},
    {276, kPhysical, 2, R, {16}},
    {277, kPhysical, 2, W, {16}},
    {278, kPhysical, 3, R, {17}},
    {279, kPhysical, 3, W, {17}},
    {280, kPhysical, 4, R, {18}},
    {281, kPhysical, 4, W, {18}},
    {282, kPhysical, 5, R, {19}},
    {283, kPhysical, 5, W, {19}},
    {284, kPhysical, 6, R, {20, 21, 22}},
    {285, kPhysical, 7, R, {23, 24, 25, 26}},
    // Transducer block.
    {306, kTransducer, 0, R, {45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56}},
    {307, kTransducer, 1, R, {57}},
    {308, kTransducer, 2, R, {58}},
    {309, kTransducer, 2, W, {58}},
    {310, kTransducer, 3, R, {59}},
    {311, kTransducer, 3, W, {59}},
    {312, kTransducer, 4, R, {60}},
    {313, kTransducer, 4, W, {60}},
    {314, kTransducer, 5, R, {61}},
    {315, kTransducer, 5, W, {61}},
    {316, kTransducer, 6, R, {62, 63, 64}},
    {317, kTransducer, 7, R, {65, 66, 67, 68}},
    // Function block.
    {352, kFunction, 0, R, {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107}},
    {353, kFunction, 1, R, {108}},
    {354, kFunction, 2, R, {109}},
    {355, kFunction, 2, W, {109}},
    {356, kFunction, 3, R, {110}},
    {357, kFunction, 3, W, {110}},
    {358, kFunction, 4, R, {111}},
    {359, kFunction, 4, W, {111}},
    {360, kFunction, 5, R, {112}},
    {361, kFunction, 5, W, {112}},
    {362, kFunction, 6, R, {113, 114, 115}},
    {363, kFunction, 7, R, {116, 117, 118, 119}},
};

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const CommandRecord> CommandRecords() { return kCommands; }

}  // namespace devicepackage
