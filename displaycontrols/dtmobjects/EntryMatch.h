#pragma once
// Bringing a list of shown records up to date with a new list of texts, changing as few records
// as possible: records keep texts that are still listed, placeholders take the free ones (near
// where their matched neighbours put them), records of one group share.

#include <cstdint>
#include <string>
#include <vector>

class Variant;

namespace kv::dtm {

struct CDtmEntryInfo {
  uint8_t placeholder = 0;  // may take any free text
  int32_t group = -1;       // records of one group share texts
  uint8_t matched = 0;      // got a text in this run
  uint8_t changed = 0;      // text replaced in this run
  int32_t textIndex = -1;   // position of its text in the text list
  std::string text;
  int32_t present = 0;  // its text occurs in the new list (set, never cleared)
};

// rows: VT_ARRAY|VT_VARIANT table of (text, flag word, kind); rows flagged 4 are skipped, kind 0
// supplies texts, kinds 1 and 2 only mark records present. Returns the number of replaced
// texts, -1 for another value or no records.
int32_t MatchEntryTexts(const Variant& rows, std::vector<CDtmEntryInfo>& records);

}  // namespace kv::dtm
