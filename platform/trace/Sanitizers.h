#pragma once
// Which run-time checkers the code is compiled for, asked the same way under both compilers:
// GCC defines __SANITIZE_ADDRESS__, clang answers __has_feature(address_sanitizer) (the fuzz
// build). Code that tells AddressSanitizer about memory it manages itself (freed pool blocks,
// fiber stacks and switches) asks KV_ASAN, which is 1 or 0:
//
//   #include "platform/trace/Sanitizers.h"
//   #if KV_ASAN
//   #include <sanitizer/asan_interface.h>
//   #endif

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ASAN 1
#endif
#endif
#ifndef KV_ASAN
#define KV_ASAN 0
#endif
