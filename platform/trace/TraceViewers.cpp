// The built-in trace viewers: one line per call, to a file of the user's or to a stream.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

#include "platform/registry/Registry.h"
#include "platform/trace/TraceFolder.h"
#include "platform/trace/TraceViewer.h"

namespace kv {

std::string TraceViewerLine(std::string_view member, const int32_t* number, std::string_view text) {
  std::string line(member);
  if (number) line += " " + std::to_string(*number);
  line += ": ";
  for (const char c : text) {
    switch (c) {
      // The backslash is doubled so that a backslash followed by n in the text stays distinct from
      // an escaped line break.
      case '\\': line += "\\\\"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and be escaped. Bytes from 0x80 up pass unchanged, while 0x1f
        // becomes \x1f.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          static const char kHex[] = "0123456789abcdef";
          line += "\\x";
          line += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
          line += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
          line += c;
        }
    }
  }
  return line;
}

namespace {

// Writes each call as one line through `write`; a failed write fails the call (and so ends the
// link: the tracer drops a viewer that fails).
class LineViewer final : public ComObject<LineViewer, ITraceViewer> {
public:
  using Writer = std::function<bool(const std::string& line)>;
  explicit LineViewer(Writer write) : m_Write(std::move(write)) {}

  HRESULT AddStack(int32_t depth, const std::string& text) override { return Line("AddStack", &depth, text); }
  HRESULT ReleaseStack(int32_t depth, const std::string& text) override { return Line("ReleaseStack", &depth, text); }
  HRESULT TraceStack(int32_t depth, const std::string& text) override { return Line("TraceStack", &depth, text); }
  HRESULT TraceText(int32_t level, const std::string& text) override { return Line("TraceText", &level, text); }
  HRESULT ObjectError(const std::string& text) override { return Line("ObjectError", nullptr, text); }
  HRESULT EvaluationError(const std::string& text) override { return Line("EvaluationError", nullptr, text); }
  HRESULT ResponseCodeError(const std::string& text) override { return Line("ResponseCodeError", nullptr, text); }
  // The built-in viewers change no setting, so they keep no sink (and make no reference cycle).
  HRESULT Connect(ITraceViewerSink* sink) override { return sink ? Line("Connect", nullptr, "") : E_POINTER; }
  HRESULT Disconnect() override { return Line("Disconnect", nullptr, ""); }

private:
  // The one path of all viewer calls. An exception from building the line or from the writer
  // becomes E_FAIL, so none crosses the interface.
  HRESULT Line(std::string_view member, const int32_t* number, std::string_view text) {
    try {
      return m_Write(TraceViewerLine(member, number, text) + "\n") ? S_OK : E_FAIL;
    } catch (...) {
      return E_FAIL;
    }
  }
  Writer m_Write;
};

// An appending file descriptor, closed with the last viewer that writes to it.
struct TraceFile {
  // A negative value means that the open failed and there is nothing to close.
  int fd = -1;
  ~TraceFile() {
    if (fd >= 0) ::close(fd);
  }
  bool Write(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
      // One write may take only part of the text: if 30 of 50 bytes go out, done is 30 and the
      // next round sends the other 20.
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero counts as a failure too, since a round without progress could repeat forever.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

std::string Heading() {
  // Stays an empty string if the local time cannot be had, so the heading is still written,
  // without a time.
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return std::string("# trace of process ") + std::to_string(::getpid()) + " from " + when + "\n";
}

}  // namespace

ComPtr<ITraceViewer> CreateFileTraceViewer(const std::filesystem::path& file) {
  auto out = std::make_shared<TraceFile>();
  // O_APPEND puts each write at the current end, after what earlier viewers left. O_CLOEXEC keeps
  // the descriptor out of programs started by exec, and O_NOFOLLOW makes the open fail if the file
  // itself is a link. The mode 0600 applies only when the file is created here.
  out->fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // On a failed heading the descriptor is closed as `out` goes out of scope.
  if (out->fd < 0 || !out->Write(Heading())) return nullptr;
  // The lambda's share of `out` keeps the descriptor open as long as the viewer lives. It is a
  // shared_ptr because std::function needs a callable that can be copied.
  return ComPtr<ITraceViewer>(new LineViewer([out](const std::string& line) { return out->Write(line); }));
}

ComPtr<ITraceViewer> CreateStreamTraceViewer(std::FILE* stream) {
  if (!stream) return nullptr;
  // fputs stops at a null byte, but TraceViewerLine has escaped those to \x00, so the whole line
  // goes out. Flushing per line makes a write error show in the call that caused it.
  return ComPtr<ITraceViewer>(new LineViewer(
      [stream](const std::string& line) { return std::fputs(line.c_str(), stream) >= 0 && std::fflush(stream) == 0; }));
}

std::string ConfiguredTraceViewerName() {
  constexpr std::size_t kMaxViewerNameBytes = 100;
  try {
    auto name = CurrentRegistry().GetString(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName");
    // A name that is too long is dropped, not cut: 100 bytes are still accepted, 101 give an empty
    // name.
    if (!name || name->size() > kMaxViewerNameBytes) return std::string();
    return *name;
  } catch (const std::exception&) {
    return std::string();  // an unreadable registry names no viewer
  }
}

ComPtr<ITraceViewer> CreateBuiltinTraceViewer(std::string_view name) {
  // Folds only the ASCII letters of `name`, whatever the locale, so `expected` has to be given in
  // lower case.
  auto is = [name](std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != expected[i]) return false;
    }
    return true;
  };
  if (is("stderr")) return CreateStreamTraceViewer(stderr);
  if (is("file")) {
    // Asking for the folder also creates it, so this happens only once the file viewer is really
    // wanted.
    const std::string folder = TraceFolder();
    return folder.empty() ? nullptr : CreateFileTraceViewer(std::filesystem::path(folder) / kTraceFileName);
  }
  return nullptr;
}

}  // namespace kv
