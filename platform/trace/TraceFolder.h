#pragma once
// The per-user folder that trace and log files go to.

#include <string>

namespace kv {

// $XDG_STATE_HOME/kv, or ~/.local/state/kv when XDG_STATE_HOME is unset, empty or relative.
// The folder (and any missing parent) is created; the kv folder itself is readable by its
// owner only (0700). Empty when it cannot be created or is not a folder the user owns.
std::string TraceFolder();

}  // namespace kv
