/*
 * Checks the simulated device on its own, with no channel or clock: a request document goes into
 * Handle, and the Exchange that comes back holds the answer text and how to deliver it. The first
 * tests cover reading, where a fast reader takes documents in one exact layout and leaves others
 * to the XML parser; both must agree, down to the reason for a failure. Later ones compare whole
 * answers byte for byte, then plan faults and check which request each one hits. Connection,
 * references, memory and fault counts persist in a Transmitter, so the order of Handle calls
 * matters.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "devicesim/Hex.h"
#include "devicesim/RequestReading.h"
#include "devicesim/Transmitter.h"
#include "platform/xml/XmlDocument.h"

namespace kv::devicesim {
namespace {

// The exact bytes count, CR LF included: a document with a bare LF after the prolog no longer
// reads through the fast reader, and answers begin with this same text.
const std::string kStart =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n";

// The DTM's request documents, as its templates write them.
std::string ReadDoc(int slot, int index, const std::string& ref) {
  // Ends without a line break, unlike the other three request builders; the round trip test allows
  // for both endings.
  return kStart + "<ReadRequest slot=\"" + std::to_string(slot) + "\" index=\"" + std::to_string(index) +
         "\" communicationReference=\"" + ref + "\"/>\r\n</FDT>";
}
// Empty hex leaves out the data element altogether. An element with an empty byteArray is a
// different document, which the tests make with Replaced.
std::string WriteDoc(int slot, int index, const std::string& ref, const std::string& hex) {
  return kStart + "<WriteRequest slot=\"" + std::to_string(slot) + "\" index=\"" + std::to_string(index) +
         "\" communicationReference=\"" + ref + "\">\r\n" +
         (hex.empty() ? "" : "<fdt:CommunicationData byteArray=\"" + hex + "\"/>") +
         "\r\n</WriteRequest>\r\n</FDT>\r\n";
}
std::string ConnectDoc(int busAddress) {
  return kStart + "<ConnectRequest api=\"0\" busAddress=\"" + std::to_string(busAddress) + "\"/>\r\n</FDT>\r\n";
}
std::string DisconnectDoc(int busAddress, const std::string& ref) {
  return kStart + "<DisconnectRequest api=\"0\" busAddress=\"" + std::to_string(busAddress) +
         "\" communicationReference=\"" + ref + "\"/>\r\n</FDT>\r\n";
}
std::string Answer(const std::string& body) { return kStart + body + "\r\n</FDT>"; }

const std::string kUnknownError = Answer("<fdt:CommunicationError communicationError=\"unknownError\"/>");
const std::string kInvalidReference =
    Answer("<fdt:CommunicationError communicationError=\"invalidCommunicationReference\"/>");

TEST(Transmitter, ReadsTheRequestsTheDtmWrites) {
  std::string why;
  const auto connect = ParseRequest(ConnectDoc(12), why);
  ASSERT_TRUE(connect) << why;
  EXPECT_EQ(connect->kind, RequestKind::Connect);
  EXPECT_EQ(connect->api, 0);
  EXPECT_EQ(connect->busAddress, 12);
  EXPECT_FALSE(connect->communicationReference);

  const auto read = ParseRequest(ReadDoc(0, 73, "7"), why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->kind, RequestKind::Read);
  EXPECT_EQ(read->slot, 0);
  EXPECT_EQ(read->index, 73);
  EXPECT_EQ(read->communicationReference, "7");

  const auto write = ParseRequest(WriteDoc(1, 16, "7", "01020A"), why);
  ASSERT_TRUE(write) << why;
  EXPECT_EQ(write->kind, RequestKind::Write);
  EXPECT_EQ(write->data, (std::vector<uint8_t>{1, 2, 10}));
  const auto empty = ParseRequest(WriteDoc(1, 16, "7", ""), why);
  ASSERT_TRUE(empty) << why;
  EXPECT_FALSE(empty->data) << "an empty request frame leaves the data element out";

  const auto disconnect = ParseRequest(DisconnectDoc(12, "7"), why);
  ASSERT_TRUE(disconnect) << why;
  EXPECT_EQ(disconnect->kind, RequestKind::Disconnect);
  EXPECT_EQ(disconnect->busAddress, 12);
  EXPECT_EQ(disconnect->communicationReference, "7");

  // Reading what WriteRequest wrote must give an equal request. The empty write matters here,
  // since absent data has to stay absent and not turn into zero bytes.
  for (const auto& r : {*connect, *read, *write, *empty, *disconnect}) {
    const auto again = ParseRequest(WriteRequest(r), why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(*again, r);
  }
}

// ---------------------------------------------------------------- the canonical form

// Text with the one occurrence of `from` replaced (the test fails when there is none).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  // Without a match, at is npos and replace would throw std::out_of_range; the text is returned
  // unchanged instead, after the expectation above has failed.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What ParseRequest answers for a document: the request, or the reason it could not be read.
struct Outcome {
  std::optional<Request> request;
  std::string why;
  // Compares why as well as the request, so two failures are equal only if they give the same
  // reason.
  friend bool operator==(const Outcome&, const Outcome&) = default;
  // GoogleTest prints values through this operator when a comparison fails, so a mismatch shows
  // its fields.
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (!o.request) return out << "fails: " << o.why;
    const Request& r = *o.request;
    out << RequestKindName(r.kind) << " slot " << r.slot << " index " << r.index << " api " << r.api << " bus "
        << r.busAddress << " reference " << r.communicationReference.value_or("(none)");
    return r.data ? out << " data " << ToHex(*r.data) : out;
  }
};
// Each call starts with an empty why, so no reason is left over from an earlier document. This one
// takes the normal entry, ParseRequest; ReadXml goes straight to the XML parser and serves as the
// yardstick.
Outcome Read(std::string_view document) {
  Outcome o;
  o.request = ParseRequest(document, o.why);
  return o;
}
Outcome ReadXml(std::string_view document) {
  Outcome o;
  o.request = detail::ParseRequestXml(document, o.why);
  return o;
}

// Each document is read by the fast reader alone, by the XML parser alone and through
// ParseRequest. To join this list it must also be in WriteRequest's own spelling, since it is
// written back and compared: slot 007 or lower-case hex can be read, but would come back as 7 or
// in capitals.
TEST(TransmitterCanonical, TheDtmsRequestsReadWithoutTheXmlParserAsWithIt) {
  const std::string write = WriteDoc(1, 16, "KVSIM-1", "01020A");
  const std::string docs[] = {
      ConnectDoc(12),
      ConnectDoc(0),
      ReadDoc(0, 73, "KVSIM-1"),
      ReadDoc(254, 254, "a.b_c:d-9Z"),
      ReadDoc(0, 1, ""),
      write,
      WriteDoc(1, 16, "KVSIM-1", ""),
      Replaced(write, "01020A", ""),  // the SDK's form: the data element with no bytes
      WriteDoc(1, 16, "KVSIM-1", std::string(480, 'F')),
      DisconnectDoc(12, "KVSIM-1"),
      WriteRequest({RequestKind::Connect, -1, -1, 0, 126, {}, {}}),
      WriteRequest({RequestKind::Read, 3, 4, -1, -1, "KVSIM-2", {}}),
      WriteRequest({RequestKind::Write, 3, 4, -1, -1, "KVSIM-2", std::vector<uint8_t>{0, 0xFF}}),
      WriteRequest({RequestKind::Write, 3, 4, -1, -1, "KVSIM-2", std::vector<uint8_t>{}}),
      WriteRequest({RequestKind::Write, 3, 4, -1, -1, "KVSIM-2", {}}),
      WriteRequest({RequestKind::Disconnect, -1, -1, 0, 126, "KVSIM-2", {}}),
  };
  for (const std::string& doc : docs) {
    const auto fast = detail::ParseCanonicalRequest(doc);
    ASSERT_TRUE(fast) << doc;
    const Outcome xml = ReadXml(doc);
    ASSERT_TRUE(xml.request) << doc << ": " << xml.why;
    EXPECT_EQ(*fast, *xml.request) << doc;
    EXPECT_EQ(Read(doc), xml) << doc;
    // The DTM ends some documents with CR LF, WriteRequest none.
    EXPECT_EQ(WriteRequest(*fast) + (doc.ends_with(">\r\n") ? "\r\n" : ""), doc);
  }
}

// Documents near the canonical form: those it does not cover go to the XML parser, so every
// one reads exactly as the XML parser reads it, failures and their reasons included.
TEST(TransmitterCanonical, NearCanonicalDocumentsReadAsTheXmlParserReadsThem) {
  const std::string read = ReadDoc(0, 73, "KVSIM-1");
  const std::string write = WriteDoc(1, 16, "KVSIM-1", "0102");
  const std::string connect = ConnectDoc(12);
  // The limits show in pairs: bus address 254 reads and 255 does not, slot 007 reads and 0007 does
  // not, and 480 hex digits (240 bytes) read while 482 do not.
  struct Case {
    std::string document;
    // Not true in this table where readable is false: the fast reader may pass a document on, but
    // it must not accept one that the XML parser rejects.
    bool canonical;  // read without the XML parser
    bool readable;
  } cases[] = {
      {Replaced(read, "KVSIM-1", "KV&amp;SIM"), false, true},
      {Replaced(read, "KVSIM-1", "KV&quot;SIM"), false, true},
      {Replaced(read, "KVSIM-1", "KV\"SIM"), false, false},
      {Replaced(read, "KVSIM-1", "KV<SIM"), false, false},
      {Replaced(read, "KVSIM-1", "KV SIM"), false, true},
      {Replaced(read, "KVSIM-1", "KV\tSIM"), false, true},
      {Replaced(read, "KVSIM-1", "KV\xC3\xA9SIM"), false, true},
      {Replaced(read, "KVSIM-1", "KV&#65;"), false, true},
      {Replaced(read, "<ReadRequest slot", "<ReadRequest  slot"), false, true},
      {Replaced(read, "slot=\"0\"", "slot = \"0\""), false, true},
      {Replaced(read, "\"/>", "\" />"), false, true},
      {Replaced(read, "slot=\"0\" index=\"73\"", "index=\"73\" slot=\"0\""), false, true},
      {Replaced(read, "slot=\"0\"", "slot='0'"), false, true},
      {Replaced(read, "\"/>", "\" extra=\"1\"/>"), false, true},
      {Replaced(read, "slot=\"0\"", "slot=\"0\" slot=\"0\""), false, false},
      {read + "<!-- end -->", false, true},
      {read + "\r\n\r\n", false, true},
      {read + "x", false, false},
      {"\xEF\xBB\xBF" + read, false, true},
      {Replaced(read, "1.0", "1.1"), false, true},
      {Replaced(read, "?>\r\n", "?>\n"), false, true},
      {Replaced(read, "\r\n</FDT>", "\n</FDT>"), false, true},
      {Replaced(read, "</FDT>", "</FDX>"), false, false},
      {read.substr(0, read.size() - 1), false, false},
      {Replaced(read, "\"/>", "\"><x/></ReadRequest>"), false, false},
      {Replaced(read, "slot=\"0\"", "slot=\"255\""), false, false},
      {Replaced(read, "slot=\"0\"", "slot=\"007\""), true, true},
      {Replaced(read, "slot=\"0\"", "slot=\"0007\""), false, false},
      {Replaced(read, "slot=\"0\"", "slot=\"\""), false, false},
      {Replaced(read, "slot=\"0\"", "slot=\"-1\""), false, false},
      {Replaced(read, "slot=\"0\"", "slot=\"&#48;\""), false, true},
      {Replaced(connect, "busAddress=\"12\"", "busAddress=\"254\""), true, true},
      {Replaced(connect, "busAddress=\"12\"", "busAddress=\"255\""), false, false},
      {Replaced(connect, "\"/>", "\" communicationReference=\"r\"/>"), false, true},
      {Replaced(write, "0102", "010"), false, false},
      {Replaced(write, "0102", "01 02"), false, false},
      {Replaced(write, "0102", "01G2"), false, false},
      {Replaced(write, "0102", std::string(480, 'a')), true, true},
      {Replaced(write, "0102", std::string(482, 'a')), false, false},
      {Replaced(write, "<fdt:CommunicationData", "<CommunicationData"), false, false},
      {Replaced(write, "\r\n</WriteRequest>", "<fdt:CommunicationData byteArray=\"01\"/>\r\n</WriteRequest>"), false,
       false},
      {Replaced(write, "\r\n</WriteRequest>", "\r\n<!-- c -->\r\n</WriteRequest>"), false, true},
      {Replaced(write, "\r\n</WriteRequest>", "\n</WriteRequest>"), false, true},
  };
  for (const Case& c : cases) {
    // The fast reader is asked directly, because ParseRequest gives the same result on either path
    // and could not show which one was taken.
    EXPECT_EQ(detail::ParseCanonicalRequest(c.document).has_value(), c.canonical) << c.document;
    const Outcome xml = ReadXml(c.document);
    EXPECT_EQ(xml.request.has_value(), c.readable) << c.document << ": " << xml.why;
    EXPECT_EQ(Read(c.document), xml) << c.document;
  }
}

TEST(Transmitter, TheLogHoldsEachDocumentOnOneLine) {
  Transmitter device;
  device.Handle("\r\n<FDT>\r\r\n<Hello\nx=\"1\"\r/></FDT>\n");
  ASSERT_FALSE(device.Log().empty());
  // The prefix ends in a blank and the leading CR LF gives another, hence the two at the start. CR
  // CR LF still makes one blank, and the lone CR before the slash leaves none.
  EXPECT_EQ(device.Log().front(), ">  <FDT> <Hello x=\"1\"/></FDT> ") << "CR dropped, LF a blank";
  device.Handle(ConnectDoc(1));
  EXPECT_EQ(device.Log().back(),
            "< <?xml version=\"1.0\"?> <FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
            "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"> <ConnectResponse busAddress=\"1\" "
            "communicationReference=\"KVSIM-1\"/> </FDT>");
}

TEST(Transmitter, WithItsLogOffItAnswersAlikeAndNotesNothing) {
  // The order matters: the second read of index 20 returns what the write stored, and the
  // reference used throughout is the one the connect gives out.
  const std::string requests[] = {
      ConnectDoc(1), ReadDoc(0, 26, "KVSIM-1"),  WriteDoc(0, 20, "KVSIM-1", "2A"), ReadDoc(0, 20, "KVSIM-1"),
      "not xml",     DisconnectDoc(1, "KVSIM-1")};
  Transmitter logging;
  Transmitter quiet;
  // Gives the log something to lose. A malformed request opens no connection, so both devices
  // still hand out KVSIM-1 in the loop.
  quiet.Handle("not xml");
  ASSERT_FALSE(quiet.Log().empty());
  quiet.KeepLog(false);
  EXPECT_TRUE(quiet.Log().empty()) << "turning the log off empties it";
  // Comparing answers one by one shows that logging has no effect on the connection or the memory.
  for (const std::string& request : requests) EXPECT_EQ(quiet.Handle(request).answer, logging.Handle(request).answer);
  quiet.Abort("KVSIM-2");
  EXPECT_TRUE(quiet.Log().empty());
  EXPECT_FALSE(logging.Log().empty());
  quiet.KeepLog(true);
  quiet.Handle(ReadDoc(0, 26, "KVSIM-9"));
  EXPECT_EQ(quiet.Log().size(), 3u) << "the request, the refusal and the answer, once the log is on again";
}

TEST(Transmitter, MalformedRequestsGetUnknownErrorAndALogLine) {
  // Required attributes depend on the kind: a connect needs api, a read needs slot and reference,
  // a disconnect needs the reference. Slot text must be one to three plain digits up to 254, so a
  // sign, a blank, 0x1 or 0001 fails. Write data must be an even count of hex digits, in a single
  // prefixed element.
  const std::string cases[] = {
      "",
      "not xml",
      "<FDT>",
      "<NotFDT><ReadRequest slot=\"0\" index=\"1\" communicationReference=\"r\"/></NotFDT>",
      "<FDT/>",
      "<FDT><Hello/></FDT>",
      "<FDT><ReadRequest index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\"0\" index=\"1\"/></FDT>",
      "<FDT><ReadRequest slot=\"-1\" index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\"255\" index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\" 1\" index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\"0x1\" index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\"0001\" index=\"1\" communicationReference=\"r\"/></FDT>",
      "<FDT><ReadRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><x/></ReadRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><fdt:CommunicationData "
      "byteArray=\"ABC\"/></WriteRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><fdt:CommunicationData "
      "byteArray=\"XY\"/></WriteRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" "
      "communicationReference=\"r\"><fdt:CommunicationData/></WriteRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><CommunicationData "
      "byteArray=\"01\"/></WriteRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><fdt:CommunicationData "
      "byteArray=\"01\"/><fdt:CommunicationData byteArray=\"01\"/></WriteRequest></FDT>",
      "<FDT><WriteRequest slot=\"0\" index=\"1\" communicationReference=\"r\"><fdt:CommunicationData byteArray=\"" +
          std::string(482, 'A') + "\"/></WriteRequest></FDT>",
      "<FDT><ConnectRequest busAddress=\"1\"/></FDT>",
      "<FDT><DisconnectRequest api=\"0\" busAddress=\"1\"/></FDT>",
      "<!DOCTYPE FDT [<!ENTITY x \"1\">]><FDT><ConnectRequest api=\"&x;\" busAddress=\"1\"/></FDT>",
  };
  for (const std::string& doc : cases) {
    // A new device per case, so the log starts with this request and the malformed line stands at
    // index 1, before the answer.
    Transmitter device;
    const Exchange ex = device.Handle(doc);
    // No kind could be determined. The answer is unknownError although nothing is connected, so in
    // a malformed document the reference plays no part.
    EXPECT_EQ(ex.kind, RequestKind::Any) << doc;
    EXPECT_EQ(ex.answer, kUnknownError) << doc;
    ASSERT_GE(device.Log().size(), 3u);
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(device.Log()[1].rfind("! malformed request: ", 0), 0u) << device.Log()[1];
  }
}

TEST(Transmitter, AnswersAreByteExact) {
  Transmitter device;
  EXPECT_EQ(device.Handle(ConnectDoc(12)).answer,
            Answer("<ConnectResponse busAddress=\"12\" communicationReference=\"KVSIM-1\"/>"));
  EXPECT_EQ(device.Reference(), "KVSIM-1");
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-1")).answer,
            Answer("<ReadResponse><fdt:CommunicationData byteArray=\"0026\"/></ReadResponse>"));
  EXPECT_EQ(device.Handle(WriteDoc(0, 20, "KVSIM-1", "2A")).answer, Answer("<WriteResponse/>"));
  EXPECT_EQ(device.Handle(ReadDoc(0, 20, "KVSIM-1")).answer,
            Answer("<ReadResponse><fdt:CommunicationData byteArray=\"2A\"/></ReadResponse>"));
  // Error answers keep the element name of their request and carry errorCode in place of data; a
  // bad reference gets a CommunicationError element instead.
  EXPECT_EQ(device.Handle(WriteDoc(0, 20, "KVSIM-1", "")).answer, Answer("<WriteResponse errorCode=\"80B100\"/>"));
  EXPECT_EQ(device.Handle(WriteDoc(0, 26, "KVSIM-1", "0027")).answer, Answer("<WriteResponse errorCode=\"80B600\"/>"));
  EXPECT_EQ(device.Handle(WriteDoc(1, 0, "KVSIM-1", "00")).answer, Answer("<WriteResponse errorCode=\"80B600\"/>"));
  EXPECT_EQ(device.Handle(ReadDoc(0, 36, "KVSIM-1")).answer, Answer("<ReadResponse errorCode=\"80B000\"/>"));
  EXPECT_EQ(device.Handle(ReadDoc(9, 0, "KVSIM-1")).answer, Answer("<ReadResponse errorCode=\"80B200\"/>"));
  EXPECT_EQ(device.Handle(ReadDoc(1, 0, "KVSIM-1")).answer,
            Answer("<ReadResponse><fdt:CommunicationData byteArray=\"000000010001000600010003\"/></ReadResponse>"));
  // KVSIM-2 is the number the next connect will give out, but it is not valid until then. The
  // refused disconnect below leaves the connection open.
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-2")).answer, kInvalidReference);
  EXPECT_EQ(device.Handle(DisconnectDoc(12, "KVSIM-2")).answer, kInvalidReference);
  EXPECT_TRUE(device.Connected());
  const Exchange bye = device.Handle(DisconnectDoc(12, "KVSIM-1"));
  EXPECT_EQ(bye.answer, Answer("<DisconnectResponse/>"));
  EXPECT_TRUE(bye.endsConnection);
  EXPECT_FALSE(device.Connected());
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-1")).answer, kInvalidReference) << "a closed reference";
  // The counter goes on after a disconnect, so the closed KVSIM-1 is not given out again.
  EXPECT_EQ(device.Handle(ConnectDoc(3)).answer,
            Answer("<ConnectResponse busAddress=\"3\" communicationReference=\"KVSIM-2\"/>"));
  // Every request and answer is in the log.
  const auto& log = device.Log();
  EXPECT_EQ(log.front().rfind("> <?xml", 0), 0u);
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("< <?xml") == 0; }),
            log.end());
}

TEST(Transmitter, ContentFaultsChangeTheAnswer) {
  struct Case {
    RequestKind kind;
    FaultAction action;
    // Fault text goes into an attribute and is escaped on the way, as the less-than sign after zz
    // shows.
    const char* text;
    std::string request;
    // MalformedAnswer stops in the middle of an attribute, while StrayCharacter puts a question
    // mark after the first 12 of 24 hex digits and leaves the XML well-formed.
    std::string answer;
  } cases[] = {
      {RequestKind::Read, FaultAction::ErrorCode, "1F", ReadDoc(0, 26, "KVSIM-1"),
       Answer("<ReadResponse errorCode=\"1F\"/>")},
      {RequestKind::Write, FaultAction::ErrorCode, "zz<", WriteDoc(0, 20, "KVSIM-1", "01"),
       Answer("<WriteResponse errorCode=\"zz&lt;\"/>")},
      {RequestKind::Disconnect, FaultAction::ErrorCode, "1", DisconnectDoc(1, "KVSIM-1"),
       Answer("<DisconnectResponse errorCode=\"1\"/>")},
      {RequestKind::Read, FaultAction::CommunicationError, "busy", ReadDoc(0, 26, "KVSIM-1"),
       Answer("<fdt:CommunicationError communicationError=\"busy\"/>")},
      {RequestKind::Any, FaultAction::EmptyAnswer, "", ReadDoc(0, 26, "KVSIM-1"), ""},
      {RequestKind::Read, FaultAction::MalformedAnswer, "", ReadDoc(0, 26, "KVSIM-1"),
       kStart + "<ReadResponse><fdt:CommunicationData byteArray="},
      {RequestKind::Read, FaultAction::StrayCharacter, "", ReadDoc(1, 0, "KVSIM-1"),
       Answer("<ReadResponse><fdt:CommunicationData byteArray=\"000000010001?000600010003\"/></ReadResponse>")},
  };
  for (const Case& c : cases) {
    Transmitter device;
    // Connects before the fault is added: the EmptyAnswer case matches Any and, with occurrence 0
    // hitting each match, would otherwise take the connect's answer.
    device.Handle(ConnectDoc(1));
    device.Faults().Add({c.kind, {}, {}, 0, c.action, c.text});
    EXPECT_EQ(device.Handle(c.request).answer, c.answer);
  }
  // Every communication error the DTM knows, one it does not, and the unprefixed form for connect.
  for (const char* error :
       {"abort", "busy", "invalidCommunicationReference", "noConnection", "noParallelServices", "noPendingRequest",
        "unknownError", "timeout", "dtmSpecific", "notSupportedFeature", "somethingElse"}) {
    Transmitter device;
    device.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::CommunicationError, error});
    // Both faults match each connect, so the order of adding alone decides which one shapes the
    // answer.
    device.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::UnprefixedCommunicationError, error});
    EXPECT_EQ(device.Handle(ConnectDoc(1)).answer,
              Answer("<fdt:CommunicationError communicationError=\"" + std::string(error) + "\"/>"))
        << "the first content fault wins";
    // The first fault has to go, or it would win again and the unprefixed form would not be seen.
    device.Faults().Clear();
    device.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::UnprefixedCommunicationError, error});
    const std::string answer = device.Handle(ConnectDoc(1)).answer;
    EXPECT_EQ(answer, Answer("<CommunicationError communicationError=\"" + std::string(error) + "\"/>"));
    EXPECT_EQ(xml::Document::Parse(answer)->AttributeAt("FDT/CommunicationError/communicationError"), error);
    EXPECT_FALSE(device.Connected());
  }
}

TEST(Transmitter, ConnectFaultsChangeAddressAndReference) {
  // Texts that need escaping, look like a placeholder or are a lone blank: each must come back
  // unchanged from the parsed answer.
  for (const std::string reference : {"r\"1", "<ref>", "$SLOT", "a&b", " "}) {
    Transmitter device;
    device.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::Reference, reference});
    // Acts on the same connect as the fault above: changes to different attributes combine, unlike
    // two faults that each replace the whole answer.
    device.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::OtherBusAddress, "", 99});
    const auto answer = xml::Document::Parse(device.Handle(ConnectDoc(12)).answer);
    ASSERT_TRUE(answer) << reference;
    EXPECT_EQ(answer->AttributeAt("FDT/ConnectResponse/communicationReference"), reference);
    EXPECT_EQ(answer->AttributeAt("FDT/ConnectResponse/busAddress"), "99");
    // The DTM sends the reference back escaped by its document writer; the device knows it.
    Request read{RequestKind::Read, 0, 26, -1, -1, reference, {}};
    EXPECT_EQ(device.Handle(WriteRequest(read)).answer,
              Answer("<ReadResponse><fdt:CommunicationData byteArray=\"0026\"/></ReadResponse>"))
        << reference;
  }
}

TEST(Transmitter, FaultsMatchByKindAddressAndOccurrence) {
  Transmitter device;
  device.Handle(ConnectDoc(1));
  // Occurrence 2 counts only requests that match: the read of index 27 in between is not counted,
  // so the sequence for index 26 is good, E2, good.
  device.Faults().Add({RequestKind::Read, 0, 26, 2, FaultAction::ErrorCode, "E2"});
  // An empty slot matches any slot, and occurrence 0 hits each match, which is why both writes to
  // index 20 fail.
  device.Faults().Add({RequestKind::Write, {}, 20, 0, FaultAction::ErrorCode, "EW"});
  const std::string good = Answer("<ReadResponse><fdt:CommunicationData byteArray=\"0026\"/></ReadResponse>");
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-1")).answer, good);
  EXPECT_NE(device.Handle(ReadDoc(0, 27, "KVSIM-1")).answer, Answer("<ReadResponse errorCode=\"E2\"/>"));
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-1")).answer, Answer("<ReadResponse errorCode=\"E2\"/>"));
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-1")).answer, good) << "only the second";
  EXPECT_EQ(device.Handle(WriteDoc(0, 20, "KVSIM-1", "01")).answer, Answer("<WriteResponse errorCode=\"EW\"/>"));
  EXPECT_EQ(device.Handle(WriteDoc(0, 20, "KVSIM-1", "01")).answer, Answer("<WriteResponse errorCode=\"EW\"/>"));
  EXPECT_EQ(device.GetMemory().Read(0, 20).bytes, std::vector<uint8_t>{0}) << "a refused write stores nothing";
  // Index 21 lies outside the fault's address, so this write goes through.
  EXPECT_EQ(device.Handle(WriteDoc(0, 21, "KVSIM-1", "80")).answer, Answer("<WriteResponse/>"));
}

TEST(Transmitter, DeliveryFaultsAreHandedToTheChannel) {
  Transmitter device;
  device.Handle(ConnectDoc(1));
  // For these faults the device only sets fields of the Exchange; acting on them is the channel's
  // part. Each fault keeps its own count of reads, and refused, failed and unanswered reads count
  // as well.
  device.Faults().Add({RequestKind::Read, {}, {}, 1, FaultAction::Refuse});
  device.Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::FailHresult});
  device.Faults().Add({RequestKind::Read, {}, {}, 3, FaultAction::NoAnswer});
  device.Faults().Add({RequestKind::Read, {}, {}, 4, FaultAction::DuplicateAnswer});
  // Shares occurrence 4 with the line above: delivery faults add up, so one exchange is both
  // duplicated and late by 500.
  device.Faults().Add({RequestKind::Read, {}, {}, 4, FaultAction::LateAnswer, "", 500});
  device.Faults().Add({RequestKind::Read, {}, {}, 5, FaultAction::OtherInvokeId});
  device.Faults().Add({RequestKind::Read, {}, {}, 6, FaultAction::AbortStale});
  const std::string read = ReadDoc(0, 26, "KVSIM-1");
  const Exchange refused = device.Handle(read);
  EXPECT_TRUE(refused.refused);
  EXPECT_TRUE(refused.answer.empty());
  EXPECT_TRUE(device.Handle(read).fails);
  EXPECT_FALSE(device.Handle(read).answered);
  const Exchange late = device.Handle(read);
  EXPECT_TRUE(late.duplicate);
  EXPECT_EQ(late.extraDelay, 500u);
  EXPECT_TRUE(device.Handle(read).otherInvokeId);
  const Exchange abort = device.Handle(read);
  EXPECT_EQ(abort.abortReference, "KVSIM-0") << "no earlier connection: an old-looking reference";
  EXPECT_TRUE(abort.endsConnection);
  EXPECT_FALSE(device.Connected());

  // The abort closed the connection, so a new one is needed, and it is KVSIM-2. Now there is an
  // earlier reference, and the stale abort below names KVSIM-1.
  device.Handle(ConnectDoc(1));
  device.Faults().Clear();
  device.Faults().Add({RequestKind::Read, {}, {}, 1, FaultAction::AbortStale});
  device.Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::AbortCurrent});
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-2")).abortReference, "KVSIM-1");
  // Each abort ends the connection, so each read needs a new connect and the reference goes up by
  // one: KVSIM-3 here, KVSIM-4 next.
  device.Handle(ConnectDoc(1));
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-3")).abortReference, "KVSIM-3");
  device.Handle(ConnectDoc(1));
  // Added after the connect, because Any would match the connect too and abort it.
  device.Faults().Add({RequestKind::Any, {}, {}, 0, FaultAction::AbortEmpty});
  EXPECT_EQ(device.Handle(ReadDoc(0, 26, "KVSIM-4")).abortReference, "");
}

}  // namespace
}  // namespace kv::devicesim
