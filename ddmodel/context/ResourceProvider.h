#pragma once
// The resource provider: the library's string table and one-value formatting for automation
// clients ("KvDdModel.ResourceProvider"; no state, usable from any thread).

#include <optional>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"

class Variant;

inline constexpr GUID CLSID_ResourceProvider = kv::MakeGuid("{77AECBAD-4D51-4BBA-A250-293A884E6D2B}");

// Formats one value with a printf-style format. The format's last character picks the value's
// conversion: c C d i a 32-bit integer (through the variant conversion: 3.7 gives 4); e E f g G a
// double; s S text; o u x X a 32-bit unsigned integer (a real that does not convert is truncated
// and its low 32 bits taken: -1.0 gives ffffffff). A value the conversion refuses formats as 0 (or
// the empty text). C and S format as c and s. The format then goes through the checked formatter
// (ddmodel/foundation/CheckedFormat.h): one conversion that fits, no "%n", no width beyond its
// limit; any other format gives the converted value's plain text. No length limit.
// Nullopt for an empty format, another last character, or an empty result.
std::optional<std::string> FormatOneValue(const std::string& format, const Variant& value);

// A new resource provider, for the module's class factory and for tests.
HRESULT CreateResourceProvider(IUnknown* outer, REFIID iid, void** object);

// The calling thread's resource provider, made on first use and kept for the thread's life: the one
// that every library of the process uses on that thread for its standard strings and language
// filter. `provider` is the thread's (no reference of the caller's); when the provider cannot be
// made it is null and the creation's failure is returned.
HRESULT ThreadResourceProvider(IResourceProvider*& provider);
