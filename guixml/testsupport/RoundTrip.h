#pragma once
// Test support: the round trips of the two readers, shared by the tests and the fuzz targets.
// A document that reads is written back by the store writer and read again; the stores must agree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "guixml/testsupport/ReaderFiles.h"

namespace kv::guixml::testsupport {

struct RoundTripResult {
  bool read = false;          // the first read succeeded (nothing to compare otherwise)
  bool equal = false;         // the second read gave the same store
  std::string first, second;  // the dumps compared
};

// The description text read for function 20000 (with an empty localized file), written back and
// read again (without validation: the writer names no schema).
RoundTripResult DescriptionRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate);
// The localized text read in "en" against the sample description, written back and read again.
RoundTripResult LocalizedRoundTrip(const ScratchFolder& folder, const std::string& text, bool validate);

// A fuzz input for one of the two round trips: validation when it starts with 'V' (the byte is
// not part of the document), else without, so the walk sees whatever the parser accepts. Files go
// to one scratch folder per process (in /dev/shm when there is one).
using RoundTrip = RoundTripResult (*)(const ScratchFolder&, const std::string&, bool);
RoundTripResult FuzzRoundTrip(RoundTrip trip, const uint8_t* data, size_t size);
const ScratchFolder& FuzzFolder();

}  // namespace kv::guixml::testsupport
