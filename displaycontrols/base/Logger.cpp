/*
 * Writes trace lines to files held in one process-wide channel list, where a channel's number is
 * its index in that list. Scope loggers and Log both end in LogIt, which drops a line when tracing
 * is off or its channel is missing or not open. Log does not open a channel itself, so a scope
 * logger or initLog has to come first. Destroying an owner logger empties the list, after which
 * earlier channel numbers no longer hold.
 */
#include "displaycontrols/base/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/text/CharacterCount.h"
#include "platform/trace/TraceFolder.h"

int Logger::m_bActiveLog = 0;
bool Logger::m_bHaveFrequency = false;
double Logger::m_clockFreq = 0;
// This call also fills m_clockFreq and sets m_bHaveFrequency, which hold constant initial values
// before it runs.
double Logger::m_clockLast = Logger::GetTicker();

namespace {

constexpr const char* kDefaultFile = "gui.log";
constexpr std::size_t kMaxScopeText = 1024;  // characters
constexpr std::size_t kMaxLogBytes = 511;

struct Channel {
  std::string name;
  std::ofstream stream;
};

std::vector<std::unique_ptr<Channel>>& Channels() {
  // Allocated once and not deleted, so destructors that run at exit, such as that of
  // g_libraryOwner, can still reach the list.
  static auto* channels = new std::vector<std::unique_ptr<Channel>>;
  return *channels;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

int OpenChannel(const std::string& name) {
  auto channel = std::make_unique<Channel>();
  channel->name = name;
  if (const std::string folder = kv::TraceFolder(); !folder.empty())
    channel->stream.open(folder + "/" + name, std::ios::out | std::ios::trunc | std::ios::binary);
  // The channel is added even if its file did not open; it keeps its number and LogIt skips it.
  Channels().push_back(std::move(channel));
  return int(Channels().size()) - 1;
}

// The longest prefix of at most max bytes that does not split a UTF-8 character.
std::size_t CutBetweenCharacters(const char* s, std::size_t length, std::size_t max) {
  if (length <= max) return length;
  // s[cut] is the first byte dropped. With max 511 and a three-byte character at 510 to 512, byte
  // 511 is a continuation byte, so the cut moves back to 510.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// Built at load while tracing is off, so it stays inert unless tracing was switched on.
const Logger g_libraryOwner("", 0, 1);

}  // namespace

Logger::Logger(const std::string& text, int channel, int owner) {
  if (!m_bActiveLog) return;
  if (Channels().empty()) OpenChannel(kDefaultFile);
  owner_ = owner;
  channel_ = channel;
  if (owner == 0) {
    buffer_ = kv::CharacterCount(text) >= kMaxScopeText ? "msg too long" : text;
    LogIt(buffer_ + "->", channel_);
  }
}

Logger::~Logger() {
  // owner_ stays 0 in a logger built while tracing was off, so that one closes nothing even if
  // tracing is on by now.
  if (m_bActiveLog && owner_) Channels().clear();
}

int Logger::initLog(const char* fileName) {
  if (!m_bActiveLog) return 0;
  const std::string name = fileName ? fileName : "";
  if (!IsPlainName(name)) return -1;
  auto& channels = Channels();
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (channels[i]->name == name) return int(i);
  return OpenChannel(name);
}

void Logger::Log(const char* format, ...) {
  if (!m_bActiveLog || !format) return;
  char buffer[kMaxLogBytes * 4 + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text would have had, which can exceed the buffer, so it
  // is capped at the 2044 bytes really stored.
  const std::size_t length = std::min<std::size_t>(std::size_t(n), sizeof buffer - 1);
  LogIt(std::string(buffer, CutBetweenCharacters(buffer, length, kMaxLogBytes)), 0);
}

void Logger::LogIt(const std::string& text, int channel) {
  if (!m_bActiveLog) return;
  auto& channels = Channels();
  if (channel < 0 || std::size_t(channel) >= channels.size()) return;
  std::ofstream& stream = channels[std::size_t(channel)]->stream;
  if (!stream.is_open()) return;
  stream << text << "\r\n";
  stream.flush();
}

double Logger::GetTicker() {
  if (!m_bHaveFrequency) {
    m_clockFreq = double(std::chrono::steady_clock::period::den) / double(std::chrono::steady_clock::period::num);
    m_bHaveFrequency = true;
  }
  return double(std::chrono::steady_clock::now().time_since_epoch().count()) / m_clockFreq;
}
