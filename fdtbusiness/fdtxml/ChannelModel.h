#pragma once
// The channels' access to the offline data set of the device model: variables by name, the
// integer write of a protection flag and the attribute reset of a slot's set-up variable. A
// variable the model lacks is left alone (only traced).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct IDDContext;

namespace kv::fdtbusiness::channelmodel {

using Tracer = std::function<void(const std::string&)>;

// The offline variable's value as 32-bit integer; unset when the model lacks the variable or it
// cannot be read.
std::optional<int32_t> ReadOfflineLong(IDDContext* context, const std::string& name);
// The same through the processing model's ReadVariableValue (the engine's read of the value).
std::optional<int32_t> ReadVariableValueLong(IDDContext* context, const std::string& name);

// Which kinds of variable the integer write accepts: only "int", or also the other kinds that
// hold a whole number (unsigned, enumerator).
enum class IntegerKinds { IntOnly, WholeNumbers };

// Writes value into an offline variable of an accepted kind (any other kind is not written) and,
// with show, shows the variable to the user interfaces. Traces through trace when given.
void AssignInteger2DDVar(IDDContext* context, const std::string& name, int32_t value, bool show, const Tracer& trace,
                         IntegerKinds kinds = IntegerKinds::IntOnly);
// Marks the attributes of the offline variable for a new evaluation; with show, shows it.
void SetAttributesAvailable(IDDContext* context, const std::string& name, bool show, const Tracer& trace);

}  // namespace kv::fdtbusiness::channelmodel
