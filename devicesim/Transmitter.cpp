/*
 * Turns the text of one request into an Exchange that says what to send back and how. Handle
 * parses the request, collects the matching faults and, unless one refuses, fails or aborts it,
 * lets Answer build the reply from memory. Parsing first tries the exact text that WriteRequest
 * produces and falls back to a full XML read. The connection is nothing but reference_: a connect
 * sets it, reads, writes and disconnects must quote it, and Close clears it while keeping the old
 * value for stale aborts.
 */
#include "devicesim/Transmitter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>

#include "devicesim/Hex.h"
#include "devicesim/RequestReading.h"
#include "platform/xml/XmlDocument.h"

namespace kv::devicesim {

namespace {

// Shared by the answers, WriteRequest and the canonical reader, which compares it byte for byte. A
// request with any other spacing or attribute order is read through the XML path instead.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

// Thrown while a request's XML is picked apart and caught in ParseRequestXml, which hands the text
// on as its why.
struct Bad {
  std::string why;
};

// A decimal number from 0 to 254 in one to three digits (leading zeros allowed).
std::optional<int32_t> SmallValue(std::string_view text) {
  uint32_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // Reading into an unsigned type refuses a sign, and the end check refuses trailing text such as
  // "12x". The length limit turns away "0007" although its value would fit.
  if (text.empty() || text.size() > 3 || ec != std::errc() || end != last || value > 254) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t SmallNumber(const xml::Element& e, const char* name) {
  const std::string* text = e.FindAttribute(name);
  if (!text) throw Bad{e.Name() + " has no " + name};
  const std::optional<int32_t> value = SmallValue(*text);
  if (!value) throw Bad{std::string(name) + " \"" + *text + "\" is not a number from 0 to 254"};
  return *value;
}

std::string Reference(const xml::Element& e) {
  const std::string* text = e.FindAttribute("communicationReference");
  if (!text) throw Bad{e.Name() + " has no communicationReference"};
  return *text;
}

// A log line: the prefix and the text on one line, carriage returns dropped, each line feed a
// blank; built in one piece, as every request and answer is logged.
std::string LogLine(std::string_view prefix, std::string_view text) {
  std::string out;
  out.reserve(prefix.size() + text.size());
  out.append(prefix);
  for (;;) {
    // On the last line find gives npos and substr then takes all that is left, so one path serves
    // every line. The prefix "> " with "a", CR LF, "b" becomes "> a b".
    const std::size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    for (std::size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r')) {
      out.append(line.substr(0, cr));
      line.remove_prefix(cr + 1);
    }
    out.append(line);
    if (lineEnd == std::string_view::npos) return out;
    out.push_back(' ');
    text.remove_prefix(lineEnd + 1);
  }
}

// The answer document around a body given in pieces, in one piece.
std::string AnswerOf(std::initializer_list<std::string_view> body) {
  constexpr std::string_view kTail = "\r\n</FDT>";
  // The 2 is the CR LF between the head and the body; with it the reserve is exact and the appends
  // do not reallocate.
  std::size_t size = kHead.size() + 2 + kTail.size();
  for (std::string_view part : body) size += part.size();
  std::string out;
  out.reserve(size);
  out.append(kHead).append("\r\n");
  for (std::string_view part : body) out.append(part);
  out.append(kTail);
  return out;
}

// ---------------------------------------------------------------- the canonical form

// Takes literal off the front of rest.
bool Take(std::string_view& rest, std::string_view literal) {
  // A rest shorter than the literal simply compares unequal. On failure rest is left as it was, so
  // a caller can try another literal.
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// Takes an attribute value off the front of rest, up to (not including) its closing quote, when
// every character of it is one `allowed` accepts.
template <typename Allowed>
std::optional<std::string_view> TakeValue(std::string_view& rest, Allowed allowed) {
  const std::size_t end = rest.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = rest.substr(0, end);
  if (!std::all_of(value.begin(), value.end(), allowed)) return std::nullopt;
  // The closing quote stays in rest, which is why the literals that follow a value begin with a
  // quote. An empty value passes the character test; for numbers SmallValue refuses it afterwards.
  rest.remove_prefix(end);
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AnyChar(char) { return true; }
// Characters that stand for themselves in an attribute value and that XML reads back unchanged.
bool IsPlainReferenceChar(char c) {
  // An ampersand is not accepted, so a reference with an escaped character goes to the XML reader,
  // which decodes it.
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.' || c == ':';
}

std::optional<int32_t> TakeNumber(std::string_view& rest) {
  const auto digits = TakeValue(rest, IsDigit);
  return digits ? SmallValue(*digits) : std::nullopt;
}

// One request line of the canonical form: its start up to the first number, the text between
// the two numbers and the fields they go to; a reference and, for a write, data follow.
struct CanonicalLine {
  RequestKind kind;
  std::string_view start;
  std::string_view between;
  // Member pointers let one reader fill api and busAddress for connects and disconnects, and slot
  // and index for reads and writes.
  int32_t Request::*first;
  int32_t Request::*second;
  bool referenced;
};

// No start is a prefix of another, so at most one line fits a request and the order here does not
// matter. These texts have to follow WriteRequest; where they differ, requests still parse but
// take the slower path.
constexpr CanonicalLine kCanonicalLines[] = {
    {RequestKind::Connect, "<ConnectRequest api=\"", "\" busAddress=\"", &Request::api, &Request::busAddress, false},
    {RequestKind::Disconnect, "<DisconnectRequest api=\"", "\" busAddress=\"", &Request::api, &Request::busAddress,
     true},
    {RequestKind::Read, "<ReadRequest slot=\"", "\" index=\"", &Request::slot, &Request::index, true},
    {RequestKind::Write, "<WriteRequest slot=\"", "\" index=\"", &Request::slot, &Request::index, true},
};

// The rest of a request line after its start, when it is the whole of line; else nullopt.
std::optional<Request> ReadCanonicalLine(std::string_view line, const CanonicalLine& shape) {
  // Fields that the shape does not name keep their -1 or stay unset, as in ParseRequestXml. A read
  // continuing with 3, the index text, 17 and a reference gives slot 3 and index 17.
  Request r;
  r.kind = shape.kind;
  const auto first = TakeNumber(line);
  if (!first || !Take(line, shape.between)) return std::nullopt;
  const auto second = TakeNumber(line);
  if (!second) return std::nullopt;
  r.*shape.first = *first;
  r.*shape.second = *second;
  if (shape.referenced) {
    if (!Take(line, "\" communicationReference=\"")) return std::nullopt;
    const auto reference = TakeValue(line, IsPlainReferenceChar);
    if (!reference) return std::nullopt;
    r.communicationReference = std::string(*reference);
  }
  if (shape.kind != RequestKind::Write) {
    if (!Take(line, "\"/>")) return std::nullopt;
  } else {
    if (!Take(line, "\">\r\n")) return std::nullopt;
    if (Take(line, "<fdt:CommunicationData byteArray=\"")) {
      const auto hex = TakeValue(line, AnyChar);  // ParseHex refuses all but hex digits
      std::vector<uint8_t> bytes;
      // The length is tested before decoding: two digits a byte, so at most 480 for 240 bytes.
      // Longer data falls through to the XML path, which gives the reason for refusing it.
      if (!hex || hex->size() > 2 * kMaxDataBytes || !ParseHex(*hex, bytes) || !Take(line, "\"/>")) return std::nullopt;
      r.data = std::move(bytes);
    }
    // A write without data still has both line ends, the one after its start tag and this one,
    // with nothing between them.
    if (!Take(line, "\r\n</WriteRequest>")) return std::nullopt;
  }
  // Leftover text means the document holds more than this one request, so it is not the canonical
  // form.
  if (!line.empty()) return std::nullopt;
  return r;
}

// Upper-case hex without a prefix or leading zeros: 0xB0 becomes "B0". Eight digits and the
// terminator fit the buffer.
std::string CodeText(uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", code);
  return buffer;
}

const char* ResponseName(RequestKind kind) {
  switch (kind) {
    case RequestKind::Connect: return "ConnectResponse";
    case RequestKind::Read: return "ReadResponse";
    case RequestKind::Write: return "WriteResponse";
    case RequestKind::Disconnect: return "DisconnectResponse";
    case RequestKind::Any: break;
  }
  return "ReadResponse";
}

// The error text may come from a fault, hence the escaping. Without the prefix the element is no
// longer in the fdt namespace.
std::string CommunicationErrorBody(std::string_view error, bool prefixed = true) {
  return std::string(prefixed ? "<fdt:CommunicationError" : "<CommunicationError") + " communicationError=\"" +
         xml::Escape(error) + "\"/>";
}

// The actions that replace the whole answer. Each one listed here needs its case in Answer's first
// switch, or it has no effect there; the remaining actions are handled in Handle or further down
// in Answer.
bool IsContent(FaultAction a) {
  return a == FaultAction::ErrorCode || a == FaultAction::CommunicationError ||
         a == FaultAction::UnprefixedCommunicationError || a == FaultAction::EmptyAnswer ||
         a == FaultAction::MalformedAnswer;
}

}  // namespace

const char* RequestKindName(RequestKind kind) {
  switch (kind) {
    case RequestKind::Connect: return "connect";
    case RequestKind::Read: return "read";
    case RequestKind::Write: return "write";
    case RequestKind::Disconnect: return "disconnect";
    case RequestKind::Any: break;
  }
  return "any";
}

// Changes the plan's counters, so call it once per request. A malformed request comes in as Any
// without an address and meets only faults that name neither kind, slot nor index.
std::vector<Fault> FaultPlan::Match(RequestKind kind, std::optional<int32_t> slot, std::optional<int32_t> index) {
  std::vector<Fault> out;
  for (Entry& e : entries_) {
    const Fault& f = e.fault;
    if (f.kind != RequestKind::Any && f.kind != kind) continue;
    if (f.slot && (!slot || *f.slot != *slot)) continue;
    if (f.index && (!index || *f.index != *index)) continue;
    // Counted after the filters: a fault for slot 1 with occurrence 2 fires on the second request
    // that matches it, whatever came in between. Occurrence 0 fires on each match.
    ++e.seen;
    if (f.occurrence == 0 || f.occurrence == e.seen) out.push_back(f);
  }
  return out;
}

namespace detail {

std::optional<Request> ParseCanonicalRequest(std::string_view document) {
  // A document over the XML reader's size limit is left to that reader, so this shortcut does not
  // widen what is accepted.
  if (document.size() > xml::Document::kMaxTextSize) return std::nullopt;
  std::string_view rest = document;
  if (!Take(rest, kHead) || !Take(rest, "\r\n")) return std::nullopt;
  constexpr std::string_view kLineEnd = "\r\n";
  constexpr std::string_view kEnd = "\r\n</FDT>";
  if (rest.ends_with(kLineEnd)) rest.remove_suffix(kLineEnd.size());  // the DTM ends some with a line end
  // The optional last line end has to be gone by now, or this test would fail on a document that
  // is otherwise canonical.
  if (!rest.ends_with(kEnd)) return std::nullopt;
  rest.remove_suffix(kEnd.size());
  // Take has removed the start, so the reader begins at the first number. Once a start matches,
  // its result is final and no other shape is tried.
  for (const CanonicalLine& shape : kCanonicalLines)
    if (Take(rest, shape.start)) return ReadCanonicalLine(rest, shape);
  return std::nullopt;
}

std::optional<Request> ParseRequestXml(std::string_view document, std::string& why) {
  std::string error;
  const auto doc = xml::Document::Parse(document, &error);
  if (!doc) {
    why = "not XML: " + error;
    return std::nullopt;
  }
  try {
    const xml::Element* root = doc->Root();
    if (root->Name() != "FDT") throw Bad{"the root is " + root->Name() + ", not FDT"};
    if (root->Children().empty()) throw Bad{"FDT holds no request"};
    // Only the first element under FDT is read; elements after it are ignored.
    const xml::Element& e = *root->Children().front();
    Request r;
    if (e.Name() == "ConnectRequest") {
      r.kind = RequestKind::Connect;
      r.api = SmallNumber(e, "api");
      r.busAddress = SmallNumber(e, "busAddress");
    } else if (e.Name() == "DisconnectRequest") {
      r.kind = RequestKind::Disconnect;
      r.api = SmallNumber(e, "api");
      r.busAddress = SmallNumber(e, "busAddress");
      r.communicationReference = Reference(e);
    } else if (e.Name() == "ReadRequest" || e.Name() == "WriteRequest") {
      r.kind = e.Name() == "ReadRequest" ? RequestKind::Read : RequestKind::Write;
      r.slot = SmallNumber(e, "slot");
      r.index = SmallNumber(e, "index");
      r.communicationReference = Reference(e);
      if (r.kind == RequestKind::Read && !e.Children().empty()) throw Bad{"a ReadRequest carries no data"};
      if (r.kind == RequestKind::Write) {
        // With no child, data stays unset and Answer passes the memory an empty byte list.
        if (e.Children().size() > 1) throw Bad{"a WriteRequest carries one fdt:CommunicationData at most"};
        if (e.Children().size() == 1) {
          const xml::Element& data = *e.Children().front();
          if (data.Name() != "fdt:CommunicationData") throw Bad{"unexpected " + data.Name() + " in a WriteRequest"};
          const std::string* hex = data.FindAttribute("byteArray");
          if (!hex) throw Bad{"fdt:CommunicationData has no byteArray"};
          std::vector<uint8_t> bytes;
          if (!ParseHex(*hex, bytes)) throw Bad{"byteArray is not pairs of hex digits"};
          if (bytes.size() > kMaxDataBytes) throw Bad{"byteArray holds more than 240 bytes"};
          r.data = std::move(bytes);
        }
      }
    } else {
      throw Bad{"unknown request " + e.Name()};
    }
    return r;
  } catch (const Bad& b) {
    why = b.why;
    return std::nullopt;
  }
}

}  // namespace detail

// A nullopt from the canonical reader means only that the text has another form, not that it is
// wrong. The XML read decides that, and it alone sets why.
std::optional<Request> ParseRequest(std::string_view document, std::string& why) {
  if (auto request = detail::ParseCanonicalRequest(document)) return request;
  return detail::ParseRequestXml(document, why);
}

std::string AnswerDocument(std::string_view body) { return AnswerOf({body}); }

std::string WriteRequest(const Request& r) {
  const std::string ref = xml::Escape(r.communicationReference.value_or(""));
  std::string line;
  switch (r.kind) {
    case RequestKind::Connect:
      line =
          "<ConnectRequest api=\"" + std::to_string(r.api) + "\" busAddress=\"" + std::to_string(r.busAddress) + "\"/>";
      break;
    case RequestKind::Disconnect:
      line = "<DisconnectRequest api=\"" + std::to_string(r.api) + "\" busAddress=\"" + std::to_string(r.busAddress) +
             "\" communicationReference=\"" + ref + "\"/>";
      break;
    case RequestKind::Read:
      line = "<ReadRequest slot=\"" + std::to_string(r.slot) + "\" index=\"" + std::to_string(r.index) +
             "\" communicationReference=\"" + ref + "\"/>";
      break;
    case RequestKind::Write:
      line = "<WriteRequest slot=\"" + std::to_string(r.slot) + "\" index=\"" + std::to_string(r.index) +
             "\" communicationReference=\"" + ref + "\">\r\n";
      if (r.data) line += "<fdt:CommunicationData byteArray=\"" + ToHex(*r.data) + "\"/>";
      line += "\r\n</WriteRequest>";
      break;
    // Any has no element of its own, so the body line stays empty and ParseRequest refuses the
    // document.
    case RequestKind::Any: break;
  }
  return AnswerDocument(line);
}

Transmitter::Transmitter(Image image, DirectoryVariant variant) : memory_(std::move(image), variant) {}

void Transmitter::KeepLog(bool keep) {
  keepLog_ = keep;
  if (!keep) log_.clear();
}

void Transmitter::Note(std::string line) {
  if (!keepLog_) return;
  // Half the log goes at once, so erasing happens once in 10000 lines rather than on each new one.
  // Once the limit has been reached, the log holds between 10001 and 20000 lines.
  if (log_.size() >= kLogLimit) log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
  log_.push_back(std::move(line));
}

void Transmitter::Close() {
  // The test keeps the last real reference when Close runs with no connection open; without it a
  // second Close would overwrite it with an empty string and AbortStale would lose it.
  if (!reference_.empty()) previousReference_ = reference_;
  reference_.clear();
}

// The reference given is only noted in the log; whatever connection is open ends.
void Transmitter::Abort(std::string_view reference) {
  Note("! connection aborted by the channel (reference \"" + std::string(reference) + "\")");
  Close();
}

Exchange Transmitter::Handle(std::string_view request) {
  // Note tests keepLog_ too, but testing it here saves building the line when the log is off.
  if (keepLog_) Note(LogLine("> ", request));
  Exchange ex;
  std::string why;
  const auto parsed = ParseRequest(request, why);
  std::vector<Fault> faults;
  if (!parsed) {
    Note("! malformed request: " + why);
    faults = faults_.Match(RequestKind::Any, std::nullopt, std::nullopt);
  } else {
    ex.kind = parsed->kind;
    // Connects and disconnects pass no address, so a fault bound to a slot or index skips them.
    const bool addressed = parsed->kind == RequestKind::Read || parsed->kind == RequestKind::Write;
    faults = faults_.Match(parsed->kind, addressed ? std::optional(parsed->slot) : std::nullopt,
                           addressed ? std::optional(parsed->index) : std::nullopt);
  }
  // Faults combine: the flags add up, and late answers of 100 and 50 give a delay of 150, with
  // negative numbers counted as 0. Of several aborts the last sets the reference. Actions that
  // change the answer's content fall to the default and are applied in Answer.
  for (const Fault& f : faults) {
    switch (f.action) {
      case FaultAction::Refuse: ex.refused = true; break;
      case FaultAction::FailHresult: ex.fails = true; break;
      case FaultAction::NoAnswer: ex.answered = false; break;
      case FaultAction::DuplicateAnswer: ex.duplicate = true; break;
      case FaultAction::LateAnswer: ex.extraDelay += static_cast<uint32_t>(std::max(0, f.number)); break;
      case FaultAction::OtherInvokeId: ex.otherInvokeId = true; break;
      case FaultAction::AbortCurrent: ex.abortReference = reference_; break;
      case FaultAction::AbortEmpty: ex.abortReference = std::string(); break;
      case FaultAction::AbortStale:
        // Before any connection has closed there is no stale reference. KVSIM-0 stands in, since
        // the numbering of connections starts at 1.
        ex.abortReference = previousReference_.empty() ? std::string("KVSIM-0") : previousReference_;
        break;
      default: break;
    }
    Note(std::string("! fault ") + std::to_string(static_cast<int>(f.action)) + " on the " + RequestKindName(ex.kind) +
         " request");
  }
  // Returning before the abort and the answer leaves connection and memory untouched, even when
  // another fault also matched.
  if (ex.refused || ex.fails) return ex;  // the request never reaches the device
  // The optional is tested, not its text, so an abort with an empty reference counts too.
  // AbortCurrent copied reference_ in the loop above, before Close clears it.
  if (ex.abortReference) {
    Note("! the device aborts the connection");
    Close();
    ex.endsConnection = true;
    return ex;
  }
  if (!parsed) {
    // An unreadable request is still answered. Faults that replace the content do not apply here,
    // as Answer is not called.
    ex.answer = AnswerDocument(CommunicationErrorBody("unknownError"));
  } else {
    // Runs even when NoAnswer has cleared answered: a write then changes the memory although its
    // answer never comes.
    ex.answer = Answer(*parsed, faults, ex);
  }
  if (keepLog_) Note(LogLine("< ", ex.answer));
  return ex;
}

std::string Transmitter::Answer(const Request& r, const std::vector<Fault>& faults, Exchange& ex) {
  const std::string response = ResponseName(r.kind);
  // Comes before any work on the device, so a faulted write stores nothing, a faulted connect
  // opens nothing and a faulted disconnect leaves the connection open. The first content fault in
  // the plan's order wins.
  for (const Fault& f : faults) {
    if (!IsContent(f.action)) continue;
    switch (f.action) {
      case FaultAction::ErrorCode:
        return AnswerDocument("<" + response + " errorCode=\"" + xml::Escape(f.text) + "\"/>");
      case FaultAction::CommunicationError: return AnswerDocument(CommunicationErrorBody(f.text));
      case FaultAction::UnprefixedCommunicationError: return AnswerDocument(CommunicationErrorBody(f.text, false));
      case FaultAction::EmptyAnswer: return std::string();
      case FaultAction::MalformedAnswer:
        // Cut off inside the start tag, before the attribute's value, so the text is not
        // well-formed XML.
        return std::string(kHead) + "\r\n<" + response + "><fdt:CommunicationData byteArray=";
      default: break;
    }
  }

  if (r.kind == RequestKind::Connect) {
    // The number advances even when a fault supplies the reference, so the next connect without
    // such a fault gets a fresh one.
    std::string reference = "KVSIM-" + std::to_string(++connections_);
    int32_t busAddress = r.busAddress;
    for (const Fault& f : faults) {
      if (f.action == FaultAction::Reference) reference = f.text;
      if (f.action == FaultAction::OtherBusAddress) busAddress = f.number;
    }
    // A connect while another connection is open replaces it. Closing first moves KVSIM-1 to
    // previousReference_ before KVSIM-2 takes its place.
    Close();
    reference_ = reference;
    Note("! connected as \"" + reference + "\"");
    return AnswerDocument("<ConnectResponse busAddress=\"" + std::to_string(busAddress) +
                          "\" communicationReference=\"" + xml::Escape(reference) + "\"/>");
  }

  // The empty test is needed: with no connection open, a request quoting an empty reference would
  // otherwise compare equal. A request without a reference is unequal to any.
  if (reference_.empty() || r.communicationReference != reference_) {
    Note("! reference \"" + r.communicationReference.value_or("") + "\" is not an open connection");
    return AnswerDocument(CommunicationErrorBody("invalidCommunicationReference"));
  }

  switch (r.kind) {
    case RequestKind::Read: {
      const ReadResult result = memory_.Read(r.slot, r.index);
      if (result.errorCode != 0)
        return AnswerDocument("<ReadResponse errorCode=\"" + CodeText(result.errorCode) + "\"/>");
      std::string hex = ToHex(result.bytes);
      const bool stray = std::any_of(faults.begin(), faults.end(),
                                     [](const Fault& f) { return f.action == FaultAction::StrayCharacter; });
      // Put in the middle of the digits: the bytes 0A 1B become "0A?1B", which is no longer valid
      // hex. With no bytes the text is just the question mark.
      if (stray) hex.insert(hex.size() / 2, "?");
      // Passed in pieces so that the data is copied straight into the document without joining a
      // body first.
      return AnswerOf({"<ReadResponse><fdt:CommunicationData byteArray=\"", hex, "\"/></ReadResponse>"});
    }
    case RequestKind::Write: {
      const std::vector<uint8_t> none;
      const uint32_t code = memory_.Write(r.slot, r.index, r.data ? *r.data : none);
      if (code != 0) return AnswerDocument("<WriteResponse errorCode=\"" + CodeText(code) + "\"/>");
      return AnswerDocument("<WriteResponse/>");
    }
    case RequestKind::Disconnect:
      Close();
      // Tells the deliverer that the connection is over once this answer is out.
      ex.endsConnection = true;
      return AnswerDocument("<DisconnectResponse/>");
    // Connect has returned above and a parsed request is never Any, so this only completes the
    // switch.
    default: return AnswerDocument(CommunicationErrorBody("unknownError"));
  }
}

}  // namespace kv::devicesim
