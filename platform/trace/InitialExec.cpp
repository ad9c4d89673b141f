/*
 * Defines the two per-thread words, both null until a first lookup fills them.
 */
#include "platform/trace/InitialExec.h"

namespace kv {
KV_INITIAL_EXEC constinit thread_local void* t_smallBlockLists = nullptr;
KV_INITIAL_EXEC constinit thread_local void* t_spareWrapperToken = nullptr;
}  // namespace kv
