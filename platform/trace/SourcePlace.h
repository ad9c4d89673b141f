#pragma once
// The place in the source that called a function: `SourcePlace where = SourcePlace::current()` as a
// default argument names the caller's file, function and line. std::source_location does the same,
// but the clang of the fuzz build cannot compile libstdc++'s; the compiler built-ins below work in
// both compilers.

namespace kv {

struct SourcePlace {
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                       unsigned line = __builtin_LINE()) noexcept {
    return SourcePlace{file, function, line};
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr const char* function_name() const noexcept { return function; }
  constexpr unsigned line() const noexcept { return lineNumber; }

  const char* file = "";
  const char* function = "";
  unsigned lineNumber = 0;
};

}  // namespace kv
