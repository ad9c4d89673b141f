// The SDKConf.xml reader: the entries it hands over for the grammar's edge cases, malformed and
// missing files, documents that try to make it read or fetch anything outside themselves, and the
// writer's round trip.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdkmanager/SDKConf.h"

namespace {

using kv::sdk::SDKConfEntry;
using kv::sdk::SDKConfHandler;

// Stores a copy of each entry in the order it arrives, so comparing with an expected vector checks
// sequence, count and duplicates at once.
struct Collect final : kv::sdk::SDKConfSink {
  std::vector<SDKConfEntry> entries;
  bool AddModule(const SDKConfEntry& entry) override {
    entries.push_back(entry);
    return true;
  }
};

// Wraps the body in an SDKConf root and parses it from memory. Whatever reached the sink is
// returned even when the result code reports errors; a caller that wants the code passes result.
std::vector<SDKConfEntry> Read(const std::string& body, int* result = nullptr) {
  Collect sink;
  const int r = SDKConfHandler::ParseText("<?xml version=\"1.0\"?><SDKConf>" + body + "</SDKConf>", sink);
  if (result) *result = r;
  return sink.entries;
}

// Leaves the other fields at SDKConfEntry's defaults. Expected entries start from here, so
// comparing whole entries also catches a field the reader set unasked.
SDKConfEntry Module(std::string id) {
  SDKConfEntry e;
  e.id = std::move(id);
  return e;
}

struct Case {
  const char* name;
  std::string body;
  std::vector<SDKConfEntry> expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The braced list copies the entry into the case, so a block can change e between two calls
  // without altering the cases already added.
  auto add = [&](const char* name, std::string body, std::vector<SDKConfEntry> expected) {
    cases.push_back({name, std::move(body), std::move(expected)});
  };
  {
    SDKConfEntry e = Module("M");
    e.progId = "Kv.M";
    e.initialization = "|a=1|";
    e.moduleType = "PrintModule";
    e.launch = kv::sdk::kLaunchStartUp;
    e.printable = e.sdkPrintable = e.importExport = true;
    add("every field", R"(<SDKModule id="M" launch="StartUp"><ProgID value="Kv.M"/><Initialization value="|a=1|"/>
        <ModuleType value="PrintModule"/><IsPrintable value="1"/><IsSDKPrintable value="1"/>
        <UsesImportExport value="1"/></SDKModule>)",
        {e});
  }
  {
    // "startup" matches no launch value, so e is expected with its default launch, whereas
    // "StartUp" in the block above gives kLaunchStartUp.
    SDKConfEntry e = Module("M");
    add("launch is case-sensitive", R"(<SDKModule id="M" launch="startup"/>)", {e});
    e.launch = kv::sdk::kLaunchDelayed;
    add("launch Delayed", R"(<SDKModule id="M" launch="Delayed"/>)", {e});
  }
  {
    SDKConfEntry e = Module("G");
    e.isGui = true;
    e.functionId = 12;
    // None of these GUI elements has a launch attribute, yet OnDemand is expected: the reader sets
    // it for a GUI on its own.
    e.launch = kv::sdk::kLaunchOnDemand;
    add("functionID 12abc", R"(<GUI id="G" functionID="12abc"/>)", {e});
    // Without leading digits the number is 0, whereas "12abc" gave 12. The next case reuses e, so
    // functionID "x" must give 0 too, and the nested UsesImportExport must leave importExport at
    // its default.
    e.functionId = 0;
    add("functionID not a number", R"(<GUI id="G" functionID="abc"/>)", {e});
    add("UsesImportExport outside an SDKModule", R"(<GUI id="G" functionID="x"><UsesImportExport value="1"/></GUI>)",
        {e});
  }
  add("a GUI without id is not handed over", R"(<GUI functionID="3"><ProgID value="P"/></GUI>)", {});
  {
    // Unlike a GUI, an SDKModule without id still reaches the sink, with an empty id. ModuleType
    // "T" survives while ProgID "P" and the printable flag are dropped.
    SDKConfEntry e = Module("");
    e.moduleType = "T";
    add("an SDKModule without id keeps no ProgID or flags", R"(<SDKModule><ProgID value="P"/><IsPrintable value="1"/>
        <ModuleType value="T"/></SDKModule>)",
        {e});
  }
  {
    // Three near misses of "1". The space in " 1" does reach the reader, because an XML parser
    // does not trim the value of an undeclared attribute.
    SDKConfEntry e = Module("M");
    add("flags only for exactly 1", R"(<SDKModule id="M"><IsPrintable value="true"/><IsSDKPrintable value=" 1"/>
        <UsesImportExport value="01"/></SDKModule>)",
        {e});
  }
  {
    // The special ProgID switches apartment on and ThreadModel sets it from its own value, so the
    // later element wins: ProgID then 0 ends in place, 0 then ProgID ends in the apartment.
    SDKConfEntry inPlace = Module("M");
    inPlace.progId = kv::sdk::kApartmentProgId;
    SDKConfEntry apartment = inPlace;
    apartment.apartment = true;
    add("the special ProgID then ThreadModel 0",
        std::string(R"(<SDKModule id="M"><ProgID value=")") + kv::sdk::kApartmentProgId +
            R"("/><ThreadModel value="0"/></SDKModule>)",
        {inPlace});
    add("ThreadModel 0 then the special ProgID",
        std::string(R"(<SDKModule id="M"><ThreadModel value="0"/><ProgID value=")") + kv::sdk::kApartmentProgId +
            R"("/></SDKModule>)",
        {apartment});
    SDKConfEntry threadModel = Module("M");
    threadModel.apartment = true;
    add("ThreadModel 1", R"(<SDKModule id="M"><ThreadModel value="1"/></SDKModule>)", {threadModel});
  }
  {
    // A "Kv.A" left over from the first element would show up in B, which is expected to equal a
    // bare Module("B").
    SDKConfEntry first = Module("A");
    first.progId = "Kv.A";
    add("each element starts cleared", R"(<SDKModule id="A"><ProgID value="Kv.A"/></SDKModule><SDKModule id="B"/>)",
        {first, Module("B")});
  }
  add("duplicates are all handed over (the manager drops them)", R"(<SDKModule id="A"/><SDKModule id="A"/>)",
      {Module("A"), Module("A")});
  {
    // Matching goes by local name, so x:SDKModule counts as SDKModule, and the unknown Group
    // around it does not hide its children.
    SDKConfEntry e = Module("M");
    e.progId = "P";
    add("any depth, prefix ignored",
        R"(<x:Group xmlns:x="urn:kv"><x:SDKModule id="M"><x:ProgID value="P"/></x:SDKModule></x:Group>)", {e});
  }
  return cases;
}

TEST(SDKConfTest, EntriesOfTheGrammarsEdgeCases) {
  for (const Case& c : Cases()) {
    // Names the case in a failure message, since all cases share the one assertion below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.body), c.expected);
  }
}

// The unquoted id=C breaks well-formedness and ends the parse. A and B were handed over while
// reading, so they stay. WrittenEntriesReadBackEqual gets the same code for a well-formed
// document, so it is the entry list that shows where reading stopped.
TEST(SDKConfTest, AMalformedFileKeepsTheEntriesBeforeItsFault) {
  int result = -1;
  const std::vector<SDKConfEntry> entries = Read(R"(<SDKModule id="A"/><SDKModule id="B"/><SDKModule id=C/>)", &result);
  EXPECT_EQ(entries, (std::vector<SDKConfEntry>{Module("A"), Module("B")}));
  EXPECT_EQ(result, kv::sdk::kSDKConfErrors);
}

TEST(SDKConfTest, AMissingFileGivesNoEntries) {
  Collect sink;
  EXPECT_EQ(SDKConfHandler::Parse("/nonexistent/kv/SDKConf.xml", sink), kv::sdk::kSDKConfErrors);
  EXPECT_TRUE(sink.entries.empty());
}

// A listening socket on the loopback: a fetch would connect to it.
class Listener {
public:
  Listener() {
    m_Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port stays 0 and bind picks a free port; getsockname then tells which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_Socket, 4);
    // In and out: getsockname reads it as the buffer's size and writes back the address length.
    socklen_t size = sizeof address;
    ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_Port = ntohs(address.sin_port);
    ::fcntl(m_Socket, F_SETFL, O_NONBLOCK);
  }
  ~Listener() { ::close(m_Socket); }
  int Port() const { return m_Port; }
  // The socket is non-blocking, so accept fails at once when nobody has connected. The kernel
  // queues connections up to the backlog by itself, so one made during a parse is still found
  // afterwards.
  bool Connected() {
    const int client = ::accept(m_Socket, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

private:
  int m_Socket = -1;
  int m_Port = 0;
};

TEST(SDKConfTest, NothingOutsideTheDocumentIsReadOrFetched) {
  // The process id keeps test processes running side by side out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv-sdkconf-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Read, the DTD would make every SDKModule a StartUp module; the entity would add a module.
  std::ofstream(folder / "defaults.dtd") << "<!ATTLIST SDKModule launch CDATA \"StartUp\">\n";
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before any parse could open it.
  std::ofstream(folder / "inject.xml") << "<SDKModule id=\"Injected\"/>";
  // Must exist before the attempts are built, because their URLs contain its port.
  Listener listener;
  const std::string http = "http://127.0.0.1:" + std::to_string(listener.Port());

  struct Attempt {
    const char* name;
    std::string text;
  } attempts[] = {
      {"external DTD", "<?xml version=\"1.0\"?><!DOCTYPE SDKConf SYSTEM \"" + (folder / "defaults.dtd").string() +
                           "\"><SDKConf><SDKModule id=\"A\"/></SDKConf>"},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE SDKConf [<!ENTITY inject SYSTEM \"" +
                              (folder / "inject.xml").string() +
                              "\">]><SDKConf><SDKModule id=\"A\"/>&inject;</SDKConf>"},
      {"http DTD", "<?xml version=\"1.0\"?><!DOCTYPE SDKConf SYSTEM \"" + http +
                       "/x.dtd\"><SDKConf><SDKModule id=\"A\"/></SDKConf>"},
      {"http schema",
       "<?xml version=\"1.0\"?><SDKConf xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:noNamespaceSchemaLocation=\"" +
           http + "/SDKConf.xsd\"><SDKModule id=\"A\"/></SDKConf>"},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.name);
    Collect sink;
    (void)SDKConfHandler::ParseText(attempt.text, sink);
    // Refused: the document's own entry at most (a document whose DTD cannot be read ends there).
    EXPECT_LE(sink.entries.size(), 1u);
    // Whole-entry equality catches both leaks: defaults.dtd would change A's launch, and
    // inject.xml would bring an entry with another id.
    for (const SDKConfEntry& e : sink.entries) EXPECT_EQ(e, Module("A"));
    EXPECT_FALSE(listener.Connected());
  }
  std::filesystem::remove_all(folder);
}

TEST(SDKConfTest, WrittenEntriesReadBackEqual) {
  std::vector<SDKConfEntry> entries;
  // Ampersand, angle brackets and quotes would break the attribute if the writer did not escape
  // them.
  SDKConfEntry a = Module("A & <B> \"quoted\"");
  a.progId = kv::sdk::kApartmentProgId;  // with ThreadModel 0 after it: in place
  // An XML parser turns a literal tab, line feed or carriage return in an attribute value into a
  // space, so these survive only if written as character references.
  a.initialization = "|x=1|\ttab\nline\r|";
  a.moduleType = "PrintModule";
  a.launch = kv::sdk::kLaunchStartUp;
  a.printable = a.importExport = true;
  entries.push_back(a);
  SDKConfEntry empty = Module("");
  // Apartment has to come back true even though the id is empty, a case in which the ProgID and
  // the flags are not kept.
  empty.apartment = true;
  entries.push_back(empty);
  SDKConfEntry gui = Module("G\u00e4");
  gui.isGui = true;
  gui.functionId = -20001;
  gui.launch = kv::sdk::kLaunchOnDemand;
  // importExport stays unset here: the reader ignores UsesImportExport outside an SDKModule, so it
  // could not come back from a GUI.
  gui.sdkPrintable = true;
  gui.progId = "ORVGui.VQGenericDtmGui";
  entries.push_back(gui);

  Collect sink;
  EXPECT_EQ(SDKConfHandler::ParseText(kv::sdk::WriteSDKConf(entries), sink), kv::sdk::kSDKConfErrors)
      << "validation without a grammar counts errors";
  EXPECT_EQ(sink.entries, entries);
}

// Every text field keeps the characters XML can carry; one it cannot carry (a control character
// other than tab, line feed and carriage return, or a byte that is not UTF-8) comes back as "?"
// instead of making the whole document unreadable.
TEST(SDKConfTest, WrittenTextsReadBackWithWhatXmlCannotCarryReplaced) {
  // The explicit length 5 keeps the text after the embedded NUL, where a plain literal would end
  // at "nul". "\x7F" passes because XML 1.0 allows it, and the lone lead byte "\xC3" becomes a
  // single "?".
  const struct {
    std::string written, read;
  } cases[] = {
      {"it's", "it's"},      {"a<b>&c\"d", "a<b>&c\"d"},          {"'&apos;'", "'&apos;'"},
      {"bell\x07", "bell?"}, {std::string("nul\0x", 5), "nul?x"}, {"\x1F\x7F", "?\x7F"},
      {"cut\xC3", "cut?"},
  };
  for (const auto& c : cases) {
    SDKConfEntry module = Module(c.written);
    module.progId = module.initialization = module.moduleType = c.written;
    // The same texts go through both element kinds, SDKModule and GUI.
    SDKConfEntry gui = module;
    gui.isGui = true;
    gui.launch = kv::sdk::kLaunchOnDemand;
    Collect sink;
    SDKConfHandler::ParseText(kv::sdk::WriteSDKConf({module, gui}), sink);
    // Stops the test here if the document was unreadable; with no entries the loop below would
    // check nothing and pass.
    ASSERT_EQ(sink.entries.size(), 2u) << c.read;
    for (const SDKConfEntry& e : sink.entries) {
      EXPECT_EQ(e.id, c.read);
      EXPECT_EQ(e.progId, c.read);
      EXPECT_EQ(e.initialization, c.read);
      EXPECT_EQ(e.moduleType, c.read);
    }
  }
}

TEST(SDKConfTest, LeadingNumber) {
  // Leading blanks and one sign are accepted and reading ends at the first non-digit. Values
  // outside 32 bits are clamped: 99999999999 exceeds 2147483647 and gives INT32_MAX.
  const std::pair<const char*, int32_t> cases[] = {{"12abc", 12},
                                                   {"abc", 0},
                                                   {"", 0},
                                                   {"  -7", -7},
                                                   {"+5x", 5},
                                                   {"99999999999", INT32_MAX},
                                                   {"-99999999999", INT32_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(kv::sdk::LeadingNumber(text), value) << text;
}

}  // namespace
