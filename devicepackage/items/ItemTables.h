#pragma once
// The record tables of the item files, collected by ItemTables.cpp.

#include <span>

#include "devicepackage/runtime/ItemRecords.h"

namespace devicepackage {

std::span<const VariableRecord> PhysicalBlockVariables();
std::span<const VariableRecord> TransducerBlockVariables();
std::span<const VariableRecord> FunctionBlockVariables();
std::span<const VariableRecord> DtmVariables();

}  // namespace devicepackage
