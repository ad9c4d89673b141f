/*
 * Reports a document that failed to parse as a file and as a notifier message.
 * ReportXmlParseFailure builds a file stem from the local time, writes the report, then puts the
 * returned path into the message, so the file comes first. File and message each mask the text on
 * their own. When no file can be written the path is empty and the message still goes out.
 */
#include "fdtbusiness/shared/XmlParseReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/notify/MessageNotifier.h"
#include "platform/trace/TraceFolder.h"

namespace kv::fdtbusiness {

namespace {

constexpr std::string_view kPasswordMask = "********";
// Bounds the search for a free name: the plain stem, then _2 up to _1000.
constexpr int kMaxReportNames = 1000;

struct ParsePlace {
  long line = 0;
  long column = 0;
  std::string reason;
};

ParsePlace SplitParseError(const std::string& parseError) {
  ParsePlace place;
  int consumed = 0;
  if (std::sscanf(parseError.c_str(), "line %ld, column %ld: %n", &place.line, &place.column, &consumed) == 2 &&
      consumed > 0) {
    place.reason = parseError.substr(static_cast<std::size_t>(consumed));
  } else {
    place.reason = parseError;
  }
  return place;
}

// The source line at the error, as the parser saw it (at most 200 characters).
std::string SourceLine(std::string_view text, long line) {
  if (line < 1) return {};
  std::size_t start = 0;
  for (long l = 1; l < line; ++l) {
    const std::size_t next = text.find('\n', start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  std::size_t end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(start, std::min<std::size_t>(end - start, 200)));
}

// write may take only part of the bytes, so the rest is offered again; a result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string ParseReportStem(const std::tm& local) {
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0: 5 July 2021, 14:05:09 gives 210705_140509.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return std::string("KvFdtBusiness_Err_") + stamp;
}

std::string MaskPasswordValues(std::string_view text) {
  std::string out(text);
  std::size_t from = 0;
  while (true) {
    const std::size_t mark = out.find("dataType=\"password\"", from);
    if (mark == std::string::npos) return out;
    // The search starts at the tag's "<" so that a string attribute written before dataType is
    // found as well.
    const std::size_t tagStart = out.rfind('<', mark);
    std::size_t tagEnd = out.find('>', mark);
    if (tagEnd == std::string::npos) tagEnd = out.size();
    std::size_t at = tagStart == std::string::npos ? 0 : tagStart;
    while (true) {
      const std::size_t name = out.find("string=", at);
      if (name == std::string::npos || name >= tagEnd) break;
      // Skips names that merely end in "string", such as "substring=".
      const bool wholeName =
          name == 0 || out[name - 1] == ' ' || out[name - 1] == '\t' || out[name - 1] == '\n' || out[name - 1] == '\r';
      const std::size_t quote = name + 7;
      if (!wholeName || quote >= out.size() || (out[quote] != '"' && out[quote] != '\'')) {
        at = name + 7;
        continue;
      }
      std::size_t close = out.find(out[quote], quote + 1);
      // Without a closing quote, everything to the end of the text is masked.
      if (close == std::string::npos) close = out.size();
      out.replace(quote + 1, close - quote - 1, kPasswordMask);
      // The mask may be longer or shorter than the value, so the old tag end no longer holds.
      tagEnd = out.find('>', mark);
      if (tagEnd == std::string::npos) tagEnd = out.size();
      at = quote + 1 + kPasswordMask.size();
    }
    from = mark + 1;
  }
}

std::string WriteParseReport(std::string_view text, const std::string& folder, const std::string& stem) {
  if (folder.empty()) return {};
  const std::string masked = MaskPasswordValues(text) + "\r\n";
  for (int n = 1; n <= kMaxReportNames; ++n) {
    const std::string path = folder + "/" + stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".XML";
    // O_EXCL makes the test for a taken name and the creation one step, so an existing report is
    // not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      // Only a taken name is worth another try; other errors end the search.
      if (errno == EEXIST) continue;
      return {};
    }
    const bool written = WriteAll(fd, masked);
    ::close(fd);
    return written ? path : std::string();
  }
  return {};
}

std::string ParseFailureMessage(std::string_view text, const std::string& parseError, const std::string& reportPath) {
  const ParsePlace place = SplitParseError(parseError);
  // Masking precedes picking the line, because a tag can span lines and its dataType may stand on
  // another one.
  const std::string masked = MaskPasswordValues(text);
  std::string message = "XML Parser Error\r\n\r\n\r\n";
  message += "Error: 80004005\r\n";
  message += "Desc: " + place.reason + "\r\n";
  message += "near:" + SourceLine(masked, place.line) + "\r\n";
  message += "line:" + std::to_string(place.line) + "\r\n";
  message += "linepos:" + std::to_string(place.column) + "\r\n";
  message += "File: ";  // loaded from text: no URL
  message += "More info in: " + reportPath;
  return message;
}

void ReportXmlParseFailure(std::string_view text, const std::string& parseError) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string path = WriteParseReport(text, TraceFolder(), ParseReportStem(local));
  NotifyMessage(NotifyIcon::Information, "KvFdtBusiness", ParseFailureMessage(text, parseError, path));
}

}  // namespace kv::fdtbusiness
