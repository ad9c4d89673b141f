#pragma once
// Item tags: the control name of every row the page builder makes, which ties the row to its
// item and its position in the page's menu or edit display:
//   name ^MenuItem ^X index                    a menu entry
//   name ^REC ^X entry ^I member               a record member (name: the record's)
//   name ^WAO ^X variable ^I editItem          a write-as-one member (note the inner index first)
//   name ^EditItem ^X index                    an edit item
//   name ^DisplayItem ^X index                 a display item
// Numbers are written with at least four digits. Row keys find a row again after its page was
// rebuilt: the occurrence number of the row among the rows of the same definition ("00"), "^"
// and the definition's name.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::stdpages {

std::string MakeMenuItemTag(std::string_view name, int32_t index);
std::string MakeRecordTag(std::string_view name, int32_t index, int32_t subIndex);
std::string MakeWriteAsOneTag(std::string_view name, int32_t index, int32_t subIndex);
std::string MakeEditItemTag(std::string_view name, int32_t index);
std::string MakeDisplayItemTag(std::string_view name, int32_t index);

// The number after the first "^X" (GetTagIndex) or "^I" (GetTagSubIndex): at most four digits,
// read up to the first character that is no digit; -1 when the marker is missing. Raises the
// run time's type mismatch (13) when no digit follows the marker.
int32_t GetTagIndex(std::string_view tag);
int32_t GetTagSubIndex(std::string_view tag);
bool IsRecordTag(std::string_view tag);
bool IsEditItemTag(std::string_view tag);
bool IsWriteAsOneTag(std::string_view tag);

std::string MakeRowKey(int32_t occurrence, std::string_view name);
// The parts of a key; false for a text that MakeRowKey did not make.
bool ParseRowKey(std::string_view key, int32_t& occurrence, std::string& name);
// The part of a row's control name before its first "^" (the whole name when it has none).
std::string_view TagItemName(std::string_view tag);

}  // namespace kv::stdpages
