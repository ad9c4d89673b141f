#include "stdpages/ValueForms.h"

#include <cmath>
#include <cstring>

#include "paramcontrols/BRVTypes.h"
#include "platform/variant/Variant.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::stdpages {

ByteBuffer ByteBuffer::FromDouble(double value) {
  ByteBuffer buffer;
  std::memcpy(buffer.bytes_.data(), &value, sizeof value);
  return buffer;
}

double ByteBuffer::ToDouble() const {
  double value = 0;
  std::memcpy(&value, bytes_.data(), sizeof value);
  return value;
}

uint64_t ByteBuffer::Get(int32_t offset, int32_t count) const {
  uint64_t value = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t at = offset + i;
    value <<= 8;
    if (at >= 0 && at < 8) value |= bytes_[static_cast<std::size_t>(at)];
  }
  return value;
}

void ByteBuffer::Put(int32_t offset, int32_t count, uint64_t value) {
  for (int32_t i = 0; i < count; ++i, value >>= 8) {
    const int32_t at = offset + i;
    if (at >= 0 && at < 8) bytes_[static_cast<std::size_t>(at)] = static_cast<uint8_t>(value & 0xFF);
  }
}

std::optional<double> DateFromOctets(const ByteBuffer& octets) {
  kv::DateTimeParts parts;
  parts.day = static_cast<int32_t>(octets.Get(0, 1));
  parts.month = static_cast<int32_t>(octets.Get(1, 1));
  parts.year = static_cast<int32_t>(octets.Get(2, 1)) + 1900;
  DATE date = 0;
  if (!kv::DateFromParts(parts, date)) return std::nullopt;
  return date;
}

std::optional<double> DateAndTimeFromOctets(const ByteBuffer& octets) {
  kv::DateTimeParts parts;
  const auto milliseconds = static_cast<int32_t>(octets.Get(0, 2));
  parts.second = static_cast<int32_t>(std::lround(milliseconds / 1000.0));
  parts.minute = static_cast<int32_t>(octets.Get(2, 1));
  parts.hour = static_cast<int32_t>(octets.Get(3, 1));
  parts.day = static_cast<int32_t>(octets.Get(4, 1) & 31);
  parts.month = static_cast<int32_t>(octets.Get(5, 1));
  parts.year = static_cast<int32_t>(octets.Get(6, 1)) + 1900;
  int32_t carry = 0;
  if (parts.second >= 60) {  // 59.5 s and more round into the next minute
    carry = parts.second - 59;
    parts.second = 59;
  }
  DATE date = 0;
  if (!kv::DateFromParts(parts, date)) return std::nullopt;
  return date + carry / 86400.0;
}

namespace {
bool PartsInRange(double date, kv::DateTimeParts& parts) {
  return std::isfinite(date) && kv::PartsFromDate(date, parts) && parts.year >= 1900 && parts.year <= 2155;
}
// Weekday of an OLE date counted from Sunday = 1 (day 0, 1899-12-30, was a Saturday).
int32_t Weekday(double date) {
  const auto days = static_cast<int64_t>(std::floor(date));
  return static_cast<int32_t>(((days + 6) % 7 + 7) % 7) + 1;
}
}  // namespace

bool DateToOctets(double date, ByteBuffer& octets) {
  kv::DateTimeParts parts;
  if (!PartsInRange(date, parts)) return false;
  octets.Put(0, 1, static_cast<uint64_t>(parts.day));
  octets.Put(1, 1, static_cast<uint64_t>(parts.month));
  octets.Put(2, 1, static_cast<uint64_t>(parts.year - 1900));
  return true;
}

bool DateAndTimeToOctets(double date, ByteBuffer& octets) {
  kv::DateTimeParts parts;
  if (!PartsInRange(date, parts)) return false;
  octets.Put(0, 2, static_cast<uint64_t>(parts.second) * 1000);
  octets.Put(2, 1, static_cast<uint64_t>(parts.minute));
  octets.Put(3, 1, static_cast<uint64_t>(parts.hour));
  octets.Put(4, 1, static_cast<uint64_t>(parts.day | (Weekday(date) << 5)));
  octets.Put(5, 1, static_cast<uint64_t>(parts.month));
  octets.Put(6, 1, static_cast<uint64_t>(parts.year - 1900));
  return true;
}

std::string DateRangeRule() { return "2..93503"; }

std::string StripAccessKeys(std::string text) {
  // Positions count from 1 as the loop this mirrors does: i runs while i < length.
  std::size_t i = 1;
  while (i < text.size()) {
    if (text[i - 1] == '&') {
      text.erase(i - 1, 1);
      if (i - 1 < text.size() && text[i - 1] == '&') ++i;
    }
    ++i;
  }
  return text;
}

bool IsHexFormat(std::string_view displayFormat) {
  return displayFormat.find('X') != std::string_view::npos || displayFormat.find('x') != std::string_view::npos;
}

std::string RangeNumberText(double value) {
  std::string s = kv::vbrt::DefaultText(Variant(value)).value_or("0");
  if (!s.empty() && s[0] != '-') s = " " + s;
  if (s.rfind(" .", 0) == 0) s = " 0" + s.substr(1);
  if (s.rfind("-.", 0) == 0) s = "-0" + s.substr(1);
  return s;
}

std::string ShortenTip(const std::string& text) {
  if (text.size() <= 50) return text;
  std::size_t cut = 50;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return text.substr(0, cut) + " ...";
}

int32_t RowState(int32_t oldState, const RowFacts& f) {
  int32_t state = oldState & kStateKeepMask;
  if (f.isArray && f.toBeWritten) state |= brvStateChanged;
  if (f.dynamicClass) {
    state |= brvStateDynamic;
    if (f.pageGiven && !f.pageOnline) state |= brvStateDynOffline;
  }
  if (!f.isChecked) state |= brvStateNeeded;
  if (!f.isArray && f.isDefault) state |= brvStateInitValue;
  if (f.toBeWritten) {
    state |= brvStateDataDirty;
  } else if (f.hasError) {
    state |= brvStateOtherError;
  }
  if (!f.isArray && !f.writable) state |= brvStateReadOnly;
  if (!f.editDisplayPage && !f.available && !f.toBeWritten && !f.dynamicClass && !f.localClass) state |= brvStateNeeded;
  if (f.reviewPage || (state & kReadOnlyMark) != 0 || f.dataSetLocked) state |= brvStateReadOnly;
  return state;
}

int32_t StateTipId(int32_t paramError, int32_t state) {
  switch (paramError) {
    case brvErrorUnknown: return 1350;
    case brvErrorTypeMismatch: return 1351;
    case brvErrorSyntax: return 1352;
    case brvErrorRange: return 1353;
    case brvErrorLength: return 1354;
    case brvErrorCharSet: return 1355;
    default: break;
  }
  if (state & brvStateOtherError) return 0;
  if (state & brvStateNeeded) return 1301;
  if (state & brvStateChanged) return 1300;
  if (state & brvStateDynamic) return 1302;
  if (state & brvStateInitValue) return 1305;
  if (state & brvStateReadOnly) return 1303;
  return 1304;
}

}  // namespace kv::stdpages
