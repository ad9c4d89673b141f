#pragma once
// The millisecond tick count of the object model: 32 bits, wrapping at 2^32 like the Windows
// tick count. The availability ageing of variables and arrays and the last-set stamps read it.
// The source can be replaced (tests drive ageing and the wrap-around without waiting).

#include <cstdint>

using DDTickCountSource = uint32_t (*)();

// The current tick count from the installed source.
uint32_t DDGetTickCount();

// Installs a source and returns the one installed before; null restores the default source:
// the tick count of the calling thread's message loop when one is set, else the system's
// monotonic clock in milliseconds, truncated to 32 bits.
DDTickCountSource DDSetTickCountSource(DDTickCountSource source);

// The default source.
uint32_t DDDefaultTickCount();

// Installs a source for a scope and restores the previous one.
class DDScopedTickCountSource {
public:
  explicit DDScopedTickCountSource(DDTickCountSource source) : m_Previous(DDSetTickCountSource(source)) {}
  ~DDScopedTickCountSource() { DDSetTickCountSource(m_Previous); }
  DDScopedTickCountSource(const DDScopedTickCountSource&) = delete;
  DDScopedTickCountSource& operator=(const DDScopedTickCountSource&) = delete;

private:
  DDTickCountSource m_Previous;
};
