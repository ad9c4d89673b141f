/*
 * Reads a document, dumps the store, writes the store out as XML, reads that and compares the
 * second dump with the first. The other input stays fixed: an empty localized file for
 * descriptions, the sample description for localized texts. FuzzRoundTrip turns raw bytes into a
 * call of either trip.
 */
#include "guixml/testsupport/RoundTrip.h"

#include <cstdio>
#include <filesystem>

#include "guixml/DescriptionParser.h"
#include "guixml/ReaderServices.h"
#include "guixml/testsupport/StoreWriter.h"

namespace kv::guixml::testsupport {

namespace {
constexpr int32_t kFunction = 20000;
}  // namespace

RoundTripResult DescriptionRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate) {
  RoundTripResult r;
  const std::string loc = folder.Write("l.xml", LocalizedText(""));
  SetValidationForTesting(validate);
  CDDParserXML read;
  const int code = read.Parse(folder.Write("d.xml", text), loc, "en", kFunction, nullptr);
  // The switch is set outside the parser object and outlasts this call, so it goes back to true
  // before the early return.
  SetValidationForTesting(true);
  if (code != 0) return r;
  r.read = true;
  r.first = DumpDescription(read);
  SetValidationForTesting(false);
  CDDParserXML again;
  again.Parse(folder.Write("d2.xml", WriteDescription(read, kFunction)), loc, "en", kFunction, nullptr);
  SetValidationForTesting(true);
  r.second = DumpDescription(again);
  r.equal = r.first == r.second;
  return r;
}

RoundTripResult LocalizedRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate) {
  RoundTripResult r;
  const std::string description = folder.Write("d.xml", DescriptionText(kSampleDescriptionBody));
  SetValidationForTesting(validate);
  CDDParserXML read;
  const int code = read.Parse(description, folder.Write("l.xml", text), "en", kFunction, nullptr);
  SetValidationForTesting(true);
  if (code != 0) return r;
  r.read = true;
  r.first = DumpTexts(read);
  SetValidationForTesting(false);
  CDDParserXML again;
  again.Parse(description, folder.Write("l2.xml", WriteLocalizedFile(read)), "en", kFunction, nullptr);
  SetValidationForTesting(true);
  r.second = DumpTexts(again);
  r.equal = r.first == r.second;
  return r;
}

const ScratchFolder& FuzzFolder() {
  // Built on the first call and kept until the process exits; later inputs overwrite the same few
  // files.
  static const ScratchFolder folder(KV_GUIXML_DATA_DIR, std::filesystem::exists("/dev/shm") ? "/dev/shm" : "");
  return folder;
}

RoundTripResult FuzzRoundTrip(RoundTrip trip, const uint8_t* data, size_t size) {
  // The size is tested first, so empty input never reads data[0]. "V<a/>" becomes "<a/>" with
  // validation, "<a/>" stays whole without it.
  const bool validate = size > 0 && data[0] == 'V';
  const std::string text(reinterpret_cast<const char*>(data) + (validate ? 1 : 0), size - (validate ? 1 : 0));
  RoundTripResult r = trip(FuzzFolder(), text, validate);
  if (r.read && !r.equal) std::fprintf(stderr, "first:\n%s\nagain:\n%s\n", r.first.c_str(), r.second.c_str());
  return r;
}

}  // namespace kv::guixml::testsupport
