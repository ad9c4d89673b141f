#pragma once
// Test support: writes a description store back as a description and a localized file, and dumps
// a store as canonical text, so that fixtures are made from stores and a round trip (read, write,
// read again) can be compared.

#include <string>

#include "guixml/DescriptionParser.h"

namespace kv::guixml::testsupport {

// The description of the store's records for the function (no schema named: read it with
// validation off, or add a schema with `schemaAttributes`, e.g. the namespace and location).
std::string WriteDescription(const CDDParserXML& store, int32_t functionId, const std::string& rootAttributes = {});
// One default language holding every text that the store's records carry.
std::string WriteLocalizedFile(const CDDParserXML& store, const std::string& rootAttributes = {});

// Every field the description gives, one line per record.
std::string DumpDescription(const CDDParserXML& store);
// Every text the localized file gives to the records reachable by ID.
std::string DumpTexts(const CDDParserXML& store);

}  // namespace kv::guixml::testsupport
