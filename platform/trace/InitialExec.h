#pragma once
// KV_INITIAL_EXEC marks a thread-local variable for the initial-exec TLS model: it is reached at a
// fixed offset from the thread pointer, not through a call of __tls_get_addr on every access. A
// library with such a variable has all its thread-local data in the static TLS block, which a
// library loaded later (dlopen) gets only from a small reserve: only this platform library, which
// every program links, marks its variables (and is compiled with -ftls-model=initial-exec, which
// also covers those it does not mark and the guards of thread-locals built on first use). A library
// loaded later keeps a pointer to its own data in a word of the platform's instead
// (t_smallBlockLists). The words are constinit, so that another library's access is a plain load,
// without a look for an initialisation function first.
#if defined(__GNUC__)
#define KV_INITIAL_EXEC [[gnu::tls_model("initial-exec")]]
#else
#define KV_INITIAL_EXEC
#endif

namespace kv {
// The thread's lists of the model's small-block pool once found (null before): reached without a
// call of __tls_get_addr on every allocation and free.
KV_INITIAL_EXEC extern constinit thread_local void* t_smallBlockLists;
// The thread's spare token of the model's wrapper loans once found (null before), for the same
// reason: a loan is taken for each object shown to the user interfaces.
KV_INITIAL_EXEC extern constinit thread_local void* t_spareWrapperToken;

// The thread's `own` thread-local, found through one of the words above (`word`) after the first
// look. The caller names its own thread-local, which a later-loaded library reaches through
// __tls_get_addr only this once:
//
//   thread_local Lists t_lists;
//   Lists& lists = kv::FoundThroughWord(kv::t_smallBlockLists, t_lists);
template <class T>
T& FoundThroughWord(void*& word, T& own) {
  void* found = word;
  if (found == nullptr) [[unlikely]] {
    found = &own;
    word = found;
  }
  return *static_cast<T*>(found);
}
}  // namespace kv
