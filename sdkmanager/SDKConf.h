#pragma once
// SDKConf.xml, the per-DTM list of SDK modules and user-interface functions: the manager's reader
// (SAX2, reacting to SDKModule and GUI elements at any depth by local name) and a writer of the
// same grammar. The reader hands every complete entry to a sink in document order; a malformed
// document stops at its first fatal error with the entries before it handed over.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::sdk {

// Launch codes of an SDKModule element: "StartUp" 3, "OnDemand" 2, "Delayed" 1, anything else 0.
enum SDKLaunch : int32_t { kLaunchOther = 0, kLaunchDelayed = 1, kLaunchOnDemand = 2, kLaunchStartUp = 3 };

// The ProgID that makes a module live on the module apartment thread whatever its ThreadModel says
// before it.
inline constexpr char kApartmentProgId[] = "Morvenn.DtmSdk.SdkVornikProxy";

// One SDKModule or GUI element as the reader completes it.
struct SDKConfEntry {
  bool isGui = false;
  std::string id, progId, initialization, moduleType;
  int32_t functionId = 0;
  int32_t launch = kLaunchOther;
  bool printable = false, sdkPrintable = false, importExport = false, apartment = false;
  friend bool operator==(const SDKConfEntry&, const SDKConfEntry&) = default;
};

class SDKConfSink {
public:
  // True when the entry was taken (the reader does not look).
  virtual bool AddModule(const SDKConfEntry& entry) = 0;

protected:
  ~SDKConfSink() = default;
};

// Results of Parse: 0 no error counted, 4 errors counted or an XML exception ended the parse, 1 the
// XML library could not be initialised. Texts of exceptions go to the standard error stream.
inline constexpr int kSDKConfOk = 0;
inline constexpr int kSDKConfErrors = 4;
inline constexpr int kSDKConfNoLibrary = 1;

class SDKConfHandler {
public:
  // Reads the file at path (a local file; nothing else is ever opened).
  static int Parse(const std::string& path, SDKConfSink& sink);
  // Reads a document held in memory (same rules).
  static int ParseText(std::string_view text, SDKConfSink& sink);
};

// The decimal number at the start of text as the reader takes functionID: leading blanks, a sign,
// digits; anything else ends it ("12abc" is 12, "abc" 0); clamped to 32 bits.
int32_t LeadingNumber(std::string_view text);

// Writes entries as an SDKConf document that reads back as the same entries (GUI launch codes
// excepted, which the reader always sets to 2): each entry one element below the document element
// SDKConf, with every field it carries; texts escaped so that attribute values keep every character
// XML can carry. A control character other than tab, line feed and carriage return, and a byte
// that is not UTF-8, cannot be carried: each is written as "?".
std::string WriteSDKConf(const std::vector<SDKConfEntry>& entries);

}  // namespace kv::sdk
