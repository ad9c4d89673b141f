/*
 * Converts integers, floating-point values and byte blocks to and from a little-endian stream form
 * that does not depend on the host's byte order. Scalars pass through one pair of shift-based
 * templates, signed and floating-point ones as the unsigned integer of the same width. Short input
 * to a scalar read ends in ThrowSerializeError, while the writers leave the stream's state for the
 * caller to check. For blocks whose length comes from outside, the length is tested against a
 * limit and against what the stream can still deliver before memory is taken.
 */
#include "ddmodel/foundation/StreamIO.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"

namespace {

// U must be unsigned. Shifting takes the lowest byte first on any host: uint16_t 0x1234 goes out
// as 34 12.
template <typename U>
void WriteLE(std::ostream& s, U v) {
  unsigned char bytes[sizeof(U)];
  for (size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  s.write(reinterpret_cast<const char*>(bytes), sizeof(U));
}

template <typename U>
U ReadLE(std::istream& s) {
  unsigned char bytes[sizeof(U)];
  ReadBytes(s, bytes, sizeof(U));
  U v = 0;
  // The byte is widened to U before the shift: as a plain int it could not be shifted by the 56
  // bits the last byte of a uint64_t needs.
  for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | static_cast<U>(static_cast<U>(bytes[i]) << (8 * i)));
  return v;
}

// A null or empty `what` gives the cause alone; "label" gives "label: stream ends early".
std::string WithCause(const char* what, const char* cause) {
  std::string text;
  if (what != nullptr && *what != '\0') {
    text = what;
    text += ": ";
  }
  text += cause;
  return text;
}

}  // namespace

void ThrowSerializeError(const char* description) {
  throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "Deserialize", description);
}

void WriteInt8(std::ostream& s, int8_t v) { WriteLE<uint8_t>(s, static_cast<uint8_t>(v)); }
void WriteUInt8(std::ostream& s, uint8_t v) { WriteLE<uint8_t>(s, v); }
void WriteInt16(std::ostream& s, int16_t v) { WriteLE<uint16_t>(s, static_cast<uint16_t>(v)); }
void WriteUInt16(std::ostream& s, uint16_t v) { WriteLE<uint16_t>(s, v); }
void WriteInt32(std::ostream& s, int32_t v) { WriteLE<uint32_t>(s, static_cast<uint32_t>(v)); }
void WriteUInt32(std::ostream& s, uint32_t v) { WriteLE<uint32_t>(s, v); }
void WriteInt64(std::ostream& s, int64_t v) { WriteLE<uint64_t>(s, static_cast<uint64_t>(v)); }
void WriteUInt64(std::ostream& s, uint64_t v) { WriteLE<uint64_t>(s, v); }

void WriteFloat(std::ostream& s, float v) {
  uint32_t bits;
  // Copies the bit pattern, so negative zero and NaN payloads are kept.
  std::memcpy(&bits, &v, sizeof bits);
  WriteLE<uint32_t>(s, bits);
}

void WriteDouble(std::ostream& s, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteLE<uint64_t>(s, bits);
}

void WriteBytes(std::ostream& s, const void* p, size_t n) {
  if (n > 0) s.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

int8_t ReadInt8(std::istream& s) { return static_cast<int8_t>(ReadLE<uint8_t>(s)); }
uint8_t ReadUInt8(std::istream& s) { return ReadLE<uint8_t>(s); }
int16_t ReadInt16(std::istream& s) { return static_cast<int16_t>(ReadLE<uint16_t>(s)); }
uint16_t ReadUInt16(std::istream& s) { return ReadLE<uint16_t>(s); }
int32_t ReadInt32(std::istream& s) { return static_cast<int32_t>(ReadLE<uint32_t>(s)); }
uint32_t ReadUInt32(std::istream& s) { return ReadLE<uint32_t>(s); }
int64_t ReadInt64(std::istream& s) { return static_cast<int64_t>(ReadLE<uint64_t>(s)); }
uint64_t ReadUInt64(std::istream& s) { return ReadLE<uint64_t>(s); }

float ReadFloat(std::istream& s) {
  uint32_t bits = ReadLE<uint32_t>(s);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double ReadDouble(std::istream& s) {
  uint64_t bits = ReadLE<uint64_t>(s);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void ReadBytes(std::istream& s, void* p, size_t n) {
  if (n == 0) return;
  s.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  if (static_cast<size_t>(s.gcount()) != n) ThrowSerializeError("stream ends early");
}

// Returns -1 when the amount cannot be told, and 0 for a stream already in a failed or end state.
int64_t StreamBytesLeft(std::istream& s) {
  if (!s.good()) return 0;
  std::streambuf* buf = s.rdbuf();
  if (buf == nullptr) return 0;
  const std::streampos here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here != std::streampos(-1)) {
    const std::streampos end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Goes back before `end` is judged, so that a failed seek to the end does not skip the return
    // to the read position.
    buf->pubseekpos(here, std::ios_base::in);
    if (end != std::streampos(-1)) return end >= here ? static_cast<int64_t>(end - here) : 0;
  }
  const std::streamsize avail = buf->in_avail();
  if (avail < 0) return 0;
  if (avail == 0) return -1;
  return static_cast<int64_t>(avail);
}

void RequireBytes(std::istream& s, int64_t n, const char* what) {
  if (n < 0 || n > kMaxStreamLength) ThrowSerializeError(WithCause(what, "impossible length").c_str());
  if (n == 0) return;
  const int64_t left = StreamBytesLeft(s);
  // An unknown amount (-1) passes here; a shortage then shows only in the read itself.
  if (left >= 0 && left < n) ThrowSerializeError(WithCause(what, "stream ends early").c_str());
}

std::string ReadByteBlock(std::istream& s, int64_t n, const char* what) {
  RequireBytes(s, n, what);
  std::string out;
  // Growing piecewise keeps a wrong length from claiming its full size up front when the stream
  // cannot tell what is left. 150000 bytes arrive as 65536, 65536 and 18928.
  constexpr int64_t kPiece = 64 * 1024;
  while (static_cast<int64_t>(out.size()) < n) {
    const int64_t piece = std::min<int64_t>(kPiece, n - static_cast<int64_t>(out.size()));
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(piece));
    s.read(out.data() + at, static_cast<std::streamsize>(piece));
    if (s.gcount() != piece) ThrowSerializeError(WithCause(what, "stream ends early").c_str());
  }
  return out;
}
