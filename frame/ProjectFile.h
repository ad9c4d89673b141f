#pragma once
// A frame project file: which DTM, under which tag, and its persisted state, in the form the DTM
// saved it (a property bag, a stream or a storage). Text, one item per line:
//
//   KvFrame project 1
//   dtm "KvFakeDtm.FakeDtm"                   (what the DTM was created from)
//   class {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx} (its class id, as it answered GetClassID)
//   tag "KV_DTM_1"
//   persist bag | stream | storage
//   property "Name" TYPE VALUE                (bag: one line per property, in bag order)
//   stream HEX                                (stream: the bytes)
//   element "Name" HEX                        (storage: one line per stream)
//
// TYPE is the variant type number; VALUE is "-" for Empty and Null, a decimal number, a real in
// C-locale text, True/False, a quoted text (\" \\ \r \n \t \xHH escapes), or for a byte array its
// lower bound and its bytes in hex. Every field is checked on reading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant/Variant.h"

namespace kv::frame {

enum class PersistKind { Bag, Stream, Storage };
const char* PersistKindName(PersistKind kind);
std::optional<PersistKind> PersistKindFromName(std::string_view name);

struct ProjectFile {
  static constexpr std::size_t kMaxSize = 256u << 20;

  std::string dtm;
  std::string classId;
  std::string tag;
  PersistKind kind = PersistKind::Bag;
  std::vector<std::pair<std::string, Variant>> properties;
  std::vector<uint8_t> stream;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> elements;

  // False with error set when a property has a type the file cannot hold.
  bool ToText(std::string& out, std::string& error) const;
  // On failure returns false and sets error to "<origin>:<line>: <reason>".
  static bool Parse(std::string_view text, std::string_view origin, ProjectFile& out, std::string& error);

  static bool Load(const std::string& path, ProjectFile& out, std::string& error);
  // Writes a temporary file beside the target and renames it over the target.
  bool Save(const std::string& path, std::string& error) const;
};

}  // namespace kv::frame
