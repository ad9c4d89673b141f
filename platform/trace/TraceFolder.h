#pragma once
// The per-user folder for trace and report files.

#include <filesystem>

namespace kv {

// $XDG_STATE_HOME/kv (an absolute $XDG_STATE_HOME only), else $HOME/.local/state/kv. The folder is
// created when missing, readable by its user alone (0700); std::filesystem::filesystem_error when
// it cannot be created or there is no home folder.
std::filesystem::path UserTraceFolder();

}  // namespace kv
