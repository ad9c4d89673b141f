#pragma once
// The pure arithmetic of the parameter rows: the byte buffer of the date and time kinds, the
// dates built from and taken back into it field by field, the label cleaner, the display-format
// test, the bound texts of range rules, the state bits of a row and the choice of its state tip.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::stdpages {

// The device's octets of a date or time value. The model holds such a value as a Double whose
// eight bytes, in memory order, are the octets; integers of 1 to 8 bytes are stored and read at
// byte offsets, little-endian, the same order both ways.
class ByteBuffer {
public:
  ByteBuffer() = default;
  static ByteBuffer FromDouble(double value);
  double ToDouble() const;
  // Offsets and counts outside the buffer are clipped; reading them gives 0.
  uint64_t Get(int32_t offset, int32_t count) const;
  void Put(int32_t offset, int32_t count, uint64_t value);
  const std::array<uint8_t, 8>& Bytes() const { return bytes_; }

private:
  std::array<uint8_t, 8> bytes_{};
};

// OLE dates (days since 1899-12-30) from the fields of a Date (day, month, year - 1900) or a
// DateAndTime (milliseconds, minute, hour, day | weekday << 5, month, year - 1900); nullopt when
// the fields form no valid date.
std::optional<double> DateFromOctets(const ByteBuffer& octets);
std::optional<double> DateAndTimeFromOctets(const ByteBuffer& octets);
// Writes the fields of an OLE date into the buffer (other bytes stay); false when its year lies
// outside 1900 ... 2155 (the buffer is then unchanged).
bool DateToOctets(double date, ByteBuffer& octets);
bool DateAndTimeToOctets(double date, ByteBuffer& octets);
// The range rule of date editors: the day numbers of 1900-01-01 and 2155-12-31.
std::string DateRangeRule();

// Ampersands of access keys removed: "&&" becomes "&", a single "&" goes; the last character is
// never examined and the character that moved into a removed one's place is skipped.
std::string StripAccessKeys(std::string text);
// Whether a display format asks for the hexadecimal editor ("X" in either case).
bool IsHexFormat(std::string_view displayFormat);
// The text of a range bound: a leading blank for values of 0 and more, "0" before a leading
// decimal point, "." as decimal point.
std::string RangeNumberText(double value);
// "text" cut to 50 characters and " ..." when longer.
std::string ShortenTip(const std::string& text);

// What a refresh of a variable or array row knows about its item and its page.
struct RowFacts {
  bool isArray = false;
  bool writable = true;       // write handling (variables)
  bool dynamicClass = false;  // class code 9
  bool localClass = false;    // class code 12
  bool pageGiven = false;
  bool pageOnline = false;
  bool isChecked = true;
  bool isDefault = false;  // variables
  bool toBeWritten = false;
  bool hasError = false;  // error text or non-zero last response code
  bool available = true;
  bool editDisplayPage = false;
  bool reviewPage = false;
  bool dataSetLocked = false;
};
// The row's new ParamState from its old one: every bit of the mask -976 kept (the error bits,
// the read-only mark of bits 15 and up), the others computed.
int32_t RowState(int32_t oldState, const RowFacts& facts);
inline constexpr int32_t kReadOnlyMark = -32768;
inline constexpr int32_t kStateKeepMask = -976;

// The standard string of a row's state tip: by the input error, else by the first state bit
// that decides; 0 for the response-code branch (brvStateOtherError), which reads the item.
int32_t StateTipId(int32_t paramError, int32_t state);

}  // namespace kv::stdpages
