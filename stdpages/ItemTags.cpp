/*
 * Builds the text tags that name page rows and reads the numbers and kinds back out of them. The
 * builders join an item name, a kind marker and zero-padded numbers, and the readers find those
 * markers again by plain text search, so both sides must keep the same spelling. Row keys are a
 * separate format with the number first, split again at the first caret.
 */
#include "stdpages/ItemTags.h"

#include <cstdio>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"

namespace kv::stdpages {
namespace {

// Negative values are written as "0000", so no minus sign gets into a tag.
std::string Number(int32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", value < 0 ? 0 : value);
  return buffer;
}

int32_t NumberAfter(std::string_view tag, std::string_view marker) {
  const std::size_t at = tag.find(marker);
  if (at == std::string_view::npos) return -1;
  // The four-character window matches the padding: for "A^REC^X0012^I0003" and "^X" it holds
  // "0012", which gives 12. Numbers from 0 to 9999 therefore read back unchanged.
  const std::string_view digits = tag.substr(at + marker.size(), 4);
  int32_t value = 0;
  std::size_t count = 0;
  while (count < digits.size() && digits[count] >= '0' && digits[count] <= '9') {
    value = value * 10 + (digits[count] - '0');
    ++count;
  }
  if (count == 0) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
  return value;
}

}  // namespace

std::string MakeMenuItemTag(std::string_view name, int32_t index) {
  return std::string(name) + "^MenuItem^X" + Number(index);
}
std::string MakeRecordTag(std::string_view name, int32_t index, int32_t subIndex) {
  return std::string(name) + "^REC^X" + Number(index) + "^I" + Number(subIndex);
}
std::string MakeWriteAsOneTag(std::string_view name, int32_t index, int32_t subIndex) {
  return std::string(name) + "^WAO^X" + Number(index) + "^I" + Number(subIndex);
}
std::string MakeEditItemTag(std::string_view name, int32_t index) {
  return std::string(name) + "^EditItem^X" + Number(index);
}
std::string MakeDisplayItemTag(std::string_view name, int32_t index) {
  return std::string(name) + "^DisplayItem^X" + Number(index);
}

int32_t GetTagIndex(std::string_view tag) { return NumberAfter(tag, "^X"); }
int32_t GetTagSubIndex(std::string_view tag) { return NumberAfter(tag, "^I"); }
bool IsRecordTag(std::string_view tag) { return tag.find("^REC") != std::string_view::npos; }
bool IsEditItemTag(std::string_view tag) { return tag.find("^EditItem") != std::string_view::npos; }
bool IsWriteAsOneTag(std::string_view tag) { return tag.find("^WAO") != std::string_view::npos; }

std::string MakeRowKey(int32_t occurrence, std::string_view name) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d^", occurrence < 0 ? 0 : occurrence);
  return buffer + std::string(name);
}

bool ParseRowKey(std::string_view key, int32_t& occurrence, std::string& name) {
  const std::size_t caret = key.find('^');
  // At most nine digits are accepted, so the sum below stays within int32_t (999999999 at most).
  if (caret == 0 || caret == std::string_view::npos || caret > 9) return false;
  int32_t value = 0;
  for (std::size_t i = 0; i < caret; ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    value = value * 10 + (key[i] - '0');
  }
  // Both outputs are written only after the whole number has passed, so a rejected key leaves them
  // untouched. Later carets stay in the name: "02^A^B" gives 2 and "A^B".
  occurrence = value;
  name = std::string(key.substr(caret + 1));
  return true;
}

// The result points into the caller's text and must not outlive it.
std::string_view TagItemName(std::string_view tag) { return tag.substr(0, tag.find('^')); }

}  // namespace kv::stdpages
