#pragma once
// Test support: the round trips of the two readers, shared by the tests and the fuzz targets.
// A document that reads is written back by the store writer and read again; the stores must agree.

#include <string>

#include "guixml/testsupport/ReaderFiles.h"

namespace kv::guixml::testsupport {

struct RoundTripResult {
  bool read = false;   // the first read succeeded (nothing to compare otherwise)
  bool equal = false;  // the second read gave the same store
  std::string first, second;  // the dumps compared
};

// The description text read for function 20000 (with an empty localized file), written back and
// read again (without validation: the writer names no schema).
RoundTripResult DescriptionRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate);
// The localized text read in "en" against the sample description, written back and read again.
RoundTripResult LocalizedRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate);

}  // namespace kv::guixml::testsupport
