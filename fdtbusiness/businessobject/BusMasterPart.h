#pragma once
// The bus master configuration part: the slave parameter set a PROFIBUS DP master keeps for the
// device (station flags, slave type, DP-V1 octets, parameter data, module configuration,
// additional table, slave user data) as one hexadecimal text, built from the GSD variables
// (`_BRVGSD_...`, offline data set) and parsed back into them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"

class Variant;
struct IDDContext;

namespace kv::fdtbusiness {

// What the part needs of the device model: the GSD variables of the offline data set.
class GsdVariables {
public:
  virtual ~GsdVariables() = default;

  struct Shape {
    int32_t kind = -1;  // i_enumDDVariableType: 2 integer, 7 ascii
    int32_t size = 0;   // byte size of the type
  };
  // The variable's type; nullopt when the model has no item of that name.
  virtual std::optional<Shape> Find(const std::string& name) = 0;
  // The current value as a 32-bit number or as text. Failures raise AutomationError.
  virtual int32_t LongValue(const std::string& name) = 0;
  virtual std::string TextValue(const std::string& name) = 0;
  // The help text of the enumerator that the variable's value selects; raises when none.
  virtual std::string SelectedEnumeratorHelp(const std::string& name) = 0;
  // Stores the value and writes it through the processing model.
  virtual void Write(const std::string& name, const Variant& value) = 0;
  // A critical message to the user (the model's user-interface broadcaster).
  virtual void ShowCriticalMessage(const std::string& title, const std::string& text) = 0;
};

// The GSD variables of an object-model context (offline data set).
std::unique_ptr<GsdVariables> MakeContextGsdVariables(IDDContext* context);

namespace BusMasterPart {

// The part built from the variables; empty when the station flags give no text. Raises
// AutomationError (E_INVALIDARG for a number that does not fit its byte count; the model's error
// for a missing `_BRVGSD_MaxModule` or a slot value that is no enumerator). A missing slot
// variable is shown as "Channel Module Error" and skipped.
std::string Build(GsdVariables& variables);

// Writes the variables the part carries (not the module slots). A blank-only text changes
// nothing. Raises AutomationError E_INVALIDARG, before anything is written, for a text that is not
// an even number of hexadecimal digits (either case), whose length fields do not fit it, or whose
// text field does not fit its integer variable.
void Parse(GsdVariables& variables, std::string_view part);

// The value's hexadecimal text (upper case) left-padded with "0" to 2 * byteCount digits; a
// negative value in two's complement of byteCount bytes. E_INVALIDARG when it does not fit.
std::string ToHexBytes(int32_t value, int32_t byteCount);

}  // namespace BusMasterPart

// For the business object: the part built from the context's variables into *part. On failure
// *part is empty, the failure is traced to the context's tracer and its HRESULT returned (with the
// thread's error record).
HRESULT BuildBusMasterConfigurationPart(IDDContext* context, std::string* part) noexcept;
// The part parsed into the context's variables; S_OK, or the failure's HRESULT (E_INVALIDARG for
// a refused text, nothing written then) with the thread's error record.
HRESULT ParseBusMasterConfigurationPart(IDDContext* context, const std::string& part) noexcept;

}  // namespace kv::fdtbusiness
