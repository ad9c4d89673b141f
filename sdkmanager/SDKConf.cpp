/*
 * Reads the module configuration with a Xerces SAX2 reader and writes the same form back as text.
 * Parse and ParseText each build an input source and pass it to ParseSource, which lends a Handler
 * to the thread's cached reader for one parse. The handler fills a single entry from start tags
 * and gives it to the sink at the closing tag, so the sink runs inside the parse and keeps what it
 * got even if the parse fails later. WriteSDKConf shares no state with the reader, but its element
 * order matters to it.
 */
#include "sdkmanager/SDKConf.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/xml/XercesSetup.h"
#include "platform/xml/XmlDocument.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace kv::sdk {
namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// Null becomes an empty string, so a missing attribute and an empty one look the same to the
// handler.
std::string Text(const XMLCh* text) { return text ? Utf8FromUtf16(std::u16string_view(text)) : std::string(); }

// Reports a Xerces failure on standard error: the heading, then the exception's message.
void ReportError(const char* heading, const xc::XMLException& e) {
  std::fprintf(stderr, "%s%s\n", heading, Text(e.getMessage()).c_str());
}

// The value of the attribute name ("" when missing).
std::string Attribute(const xc::Attributes& attributes, const char16_t* name) {
  return Text(attributes.getValue(reinterpret_cast<const XMLCh*>(name)));
}

// One entry is shared by all elements; there is no stack. SDKModule and GUI start tags reset it,
// and the child elements write into whatever entry was begun last, so entry elements must not be
// nested in one another.
class Handler final : public xc::DefaultHandler {
public:
  explicit Handler(SDKConfSink& sink) : m_Sink(sink) {}

  void startElement(const XMLCh* const, const XMLCh* const localName, const XMLCh* const,
                    const xc::Attributes& attributes) override {
    const std::u16string_view name(localName);
    if (name == u"SDKModule") {
      m_Entry = SDKConfEntry{};
      m_InsideModule = true;
      m_Entry.id = Attribute(attributes, u"id");
      m_Entry.launch = LaunchCode(Attribute(attributes, u"launch"));
    } else if (name == u"GUI") {
      m_Entry = SDKConfEntry{};
      m_Entry.isGui = true;
      m_InsideModule = false;
      m_Entry.launch = kLaunchOnDemand;
      m_Entry.id = Attribute(attributes, u"id");
      m_Entry.functionId = LeadingNumber(Attribute(attributes, u"functionID"));
    } else if (name == u"Initialization") {
      m_Entry.initialization = Value(attributes);
    } else if (name == u"ProgID") {
      // Without an id the ProgID is ignored, and so is the apartment flag it may set.
      if (m_Entry.id.empty()) return;
      m_Entry.progId = Value(attributes);
      if (m_Entry.progId == kApartmentProgId) m_Entry.apartment = true;
    } else if (name == u"IsPrintable") {
      if (!m_Entry.id.empty() && Value(attributes) == "1") m_Entry.printable = true;
    } else if (name == u"IsSDKPrintable") {
      if (!m_Entry.id.empty() && Value(attributes) == "1") m_Entry.sdkPrintable = true;
    } else if (name == u"UsesImportExport") {
      // The flag counts for SDKModule entries; inside a GUI element m_InsideModule is false and
      // the element is ignored.
      if (m_InsideModule && !m_Entry.id.empty() && Value(attributes) == "1") m_Entry.importExport = true;
    } else if (name == u"ModuleType") {
      m_Entry.moduleType = Value(attributes);
    } else if (name == u"ThreadModel") {
      // This assigns in both directions, unlike the flags above. A ThreadModel of "0" placed after
      // the ProgID therefore clears what the ProgID set.
      m_Entry.apartment = Value(attributes) == "1";
    }
  }

  void endElement(const XMLCh* const, const XMLCh* const localName, const XMLCh* const) override {
    const std::u16string_view name(localName);
    if (name == u"SDKModule") {
      SDKConfEntry entry = m_Entry;
      entry.isGui = false;
      m_Sink.AddModule(entry);
      m_InsideModule = false;
    } else if (name == u"GUI") {
      m_InsideModule = false;
      // A GUI entry without an id is dropped here, while an SDKModule without one is still handed
      // over.
      if (m_Entry.id.empty()) return;
      SDKConfEntry entry = m_Entry;
      entry.isGui = true;
      m_Sink.AddModule(entry);
    }
  }

  // Warnings, errors and fatal errors are only counted (by the reader).
  void warning(const xc::SAXParseException&) override {}
  void error(const xc::SAXParseException&) override {}
  // DefaultHandler's own version throws. The empty override lets parse return normally, and the
  // failure shows up in the reader's error count instead.
  void fatalError(const xc::SAXParseException&) override {}

private:
  static std::string Value(const xc::Attributes& attributes) { return Attribute(attributes, u"value"); }
  // The comparison is exact, so "startup" or an empty text gives kLaunchOther.
  static int32_t LaunchCode(const std::string& launch) {
    if (launch == "StartUp") return kLaunchStartUp;
    if (launch == "OnDemand") return kLaunchOnDemand;
    if (launch == "Delayed") return kLaunchDelayed;
    return kLaunchOther;
  }

  SDKConfSink& m_Sink;
  SDKConfEntry m_Entry;
  bool m_InsideModule = false;
};

// One reader per thread, kept across parses (making one costs more than reading a small file).
xc::SAX2XMLReaderImpl& CachedReader() {
  // Must be declared before the reader that allocates from it: thread-local objects are destroyed
  // in reverse order, so the reader goes first.
  thread_local kv::xml::BlockReusingMemoryManager memory;
  thread_local std::unique_ptr<kv::xml::HardenedSax2Reader> cached;
  if (!cached) {
    cached = std::make_unique<kv::xml::HardenedSax2Reader>(std::string(), &memory);
    xc::SAX2XMLReaderImpl& reader = cached->Reader();
    reader.setFeature(xc::XMLUni::fgSAX2CoreValidation, true);
    reader.setFeature(xc::XMLUni::fgXercesDynamic, false);
    // The handler compares local names, which need namespace processing to be filled in.
    reader.setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader.setFeature(xc::XMLUni::fgXercesSchema, true);
    reader.setFeature(xc::XMLUni::fgXercesSchemaFullChecking, false);
    reader.setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
  }
  return cached->Reader();
}

int ParseSource(const xc::InputSource& source, SDKConfSink& sink) {
  try {
    kv::xml::EnsureXercesInitialized();
  } catch (const xc::XMLException& e) {
    ReportError("Error during initialization! :\n", e);
    return kSDKConfNoLibrary;
  }
  try {
    xc::SAX2XMLReaderImpl& reader = CachedReader();
    Handler handler(sink);
    // Declared after the handler and so destroyed before it, also when the parse throws. Without
    // it the cached reader would keep pointers to a dead handler.
    struct Detach {
      xc::SAX2XMLReaderImpl& reader;
      ~Detach() {
        reader.setContentHandler(nullptr);
        reader.setErrorHandler(nullptr);
      }
    } detach{reader};
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    try {
      reader.parse(source);
    } catch (const xc::XMLException& e) {
      ReportError("\nAn error occurred\n  Error: ", e);
      return kSDKConfErrors;
    }
    // Validity errors do not stop the parse, so this can report kSDKConfErrors although the sink
    // received the entries.
    return reader.getErrorCount() > 0 ? kSDKConfErrors : kSDKConfOk;
  } catch (...) {
    kv::IgnoreFailure();
    // Out of memory inside the library, or an entity-expansion limit hit outside the handler.
    return kSDKConfErrors;
  }
}

// The name is written as it stands and must be a valid element name; the value is escaped.
void AppendChild(std::string& out, const char* name, std::string_view value) {
  out += "    <";
  out += name;
  out += " value=\"";
  kv::xml::AppendEscaped(out, value);
  out += "\"/>\n";
}

// Null makes the writer leave the attribute out, and a missing launch attribute reads back as
// kLaunchOther.
const char* LaunchName(int32_t launch) {
  switch (launch) {
    case kLaunchStartUp: return "StartUp";
    case kLaunchOnDemand: return "OnDemand";
    case kLaunchDelayed: return "Delayed";
    default: return nullptr;
  }
}

}  // namespace

int SDKConfHandler::Parse(const std::string& path, SDKConfSink& sink) {
  try {
    // The library must be up before the input source below is built, since Xerces objects allocate
    // through the memory manager that initialization sets up.
    kv::xml::EnsureXercesInitialized();
    const std::u16string wide = Utf16FromUtf8(path);
    const xc::LocalFileInputSource source(reinterpret_cast<const XMLCh*>(wide.c_str()));
    return ParseSource(source, sink);
  } catch (const xc::XMLException& e) {
    ReportError("\nAn error occurred\n  Error: ", e);
    return kSDKConfErrors;
  } catch (...) {
    kv::IgnoreFailure();
    return kSDKConfErrors;
  }
}

int SDKConfHandler::ParseText(std::string_view text, SDKConfSink& sink) {
  try {
    kv::xml::EnsureXercesInitialized();
    // The source refers to the caller's bytes without copying them. That is enough because the
    // parse ends before this method returns.
    const xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "SDKConf.xml");
    return ParseSource(source, sink);
  } catch (...) {
    kv::IgnoreFailure();
    return kSDKConfErrors;
  }
}

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops before the 64-bit value can overflow, yet lets 2147483648 through so that
    // "-2147483648" is read exactly. For "30000000000" the loop ends at 3000000000, and the result
    // is clamped to INT32_MAX.
    if (value > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string WriteSDKConf(const std::vector<SDKConfEntry>& entries) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SDKConf>\n";
  for (const SDKConfEntry& e : entries) {
    out += e.isGui ? "  <GUI id=\"" : "  <SDKModule id=\"";
    kv::xml::AppendEscaped(out, e.id);
    out += '"';
    if (e.isGui) {
      out += " functionID=\"" + std::to_string(e.functionId) + "\"";
    } else if (const char* launch = LaunchName(e.launch)) {
      out += " launch=\"";
      out += launch;
      out += '"';
    }
    out += ">\n";
    if (!e.progId.empty()) AppendChild(out, "ProgID", e.progId);
    // Must follow the ProgID. If the entry has kApartmentProgId and apartment false, the reader
    // sets the flag at the ProgID and this "0" clears it again, so the entry reads back unchanged.
    AppendChild(out, "ThreadModel", e.apartment ? "1" : "0");
    AppendChild(out, "Initialization", e.initialization);
    AppendChild(out, "ModuleType", e.moduleType);
    // These flags are written when set and otherwise left out, because the reader starts each
    // entry with them false.
    if (e.printable) AppendChild(out, "IsPrintable", "1");
    if (e.sdkPrintable) AppendChild(out, "IsSDKPrintable", "1");
    if (e.importExport) AppendChild(out, "UsesImportExport", "1");
    out += e.isGui ? "  </GUI>\n" : "  </SDKModule>\n";
  }
  out += "</SDKConf>\n";
  return out;
}

}  // namespace kv::sdk
