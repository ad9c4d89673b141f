#pragma once
// The display controls' trace: printf-style lines written to files ("channels") in the
// per-user trace folder, a scope logger object, and a time source. Everything is gated by
// m_bActiveLog, which is 0 when the library is loaded; nothing in the system sets it, so
// tracing stays off unless a host or a debugging tool does.
//
// Channel 0 is the first channel opened: "gui.log" by a scope logger built while tracing is
// on and no channel exists, or the file of the first initLog. Channel files are plain names
// inside the trace folder (kv::TraceFolder); a name with a path separator or ".." opens
// nothing. Lines are UTF-8, each flushed as it is written.

#include <string>

class Logger {
public:
  static int m_bActiveLog;       // tracing on when nonzero
  static bool m_bHaveFrequency;  // whether the clock frequency has been read
  static double m_clockFreq;     // clock ticks per second
  static double m_clockLast;     // GetTicker() when the library was loaded

  // Scope logger: when tracing is on, opens channel 0 on "gui.log" if no channel exists yet;
  // with owner 0 writes one line, the text (or "msg too long" for 1024 characters or more)
  // followed by "->", to the channel. An owner logger writes nothing and closes every channel
  // when it is destroyed while tracing is on.
  Logger(const std::string& text, int channel, int owner);
  Logger(const Logger&) = default;
  Logger& operator=(const Logger&) = default;
  ~Logger();

  // 0 while tracing is off; otherwise the number of the channel writing to this file, opened
  // (truncated) when no channel has it yet. -1 for a name that is empty, holds a separator or
  // is "..".
  static int initLog(const char* fileName);
  // Formats at most 511 bytes (cut between characters) and writes them to channel 0.
  static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Writes the text and a line end to the channel when tracing is on and the channel exists
  // and is open; otherwise nothing.
  static void LogIt(const std::string& text, int channel);
  // Seconds on the steady clock.
  static double GetTicker();

private:
  int owner_ = 0;
  std::string buffer_;
  int channel_ = 0;
};
