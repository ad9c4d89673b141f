#pragma once
// Primitives of the binary object format: fixed-width little-endian scalars and byte blocks on
// std::istream / std::ostream. Every reader fails with ESerializeException 0x80005000, source
// "Deserialize", and a description naming the cause ("stream ends early", "impossible length").

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

// Largest length, count or byte block a reader accepts from a stream (256 MiB).
constexpr int64_t kMaxStreamLength = int64_t(1) << 28;

void WriteInt8(std::ostream& s, int8_t v);
void WriteUInt8(std::ostream& s, uint8_t v);
void WriteInt16(std::ostream& s, int16_t v);
void WriteUInt16(std::ostream& s, uint16_t v);
void WriteInt32(std::ostream& s, int32_t v);
void WriteUInt32(std::ostream& s, uint32_t v);
void WriteInt64(std::ostream& s, int64_t v);
void WriteUInt64(std::ostream& s, uint64_t v);
void WriteFloat(std::ostream& s, float v);    // 4-byte IEEE
void WriteDouble(std::ostream& s, double v);  // 8-byte IEEE
void WriteBytes(std::ostream& s, const void* p, size_t n);

// Each throws ESerializeException ("stream ends early") when fewer bytes remain.
int8_t ReadInt8(std::istream& s);
uint8_t ReadUInt8(std::istream& s);
int16_t ReadInt16(std::istream& s);
uint16_t ReadUInt16(std::istream& s);
int32_t ReadInt32(std::istream& s);
uint32_t ReadUInt32(std::istream& s);
int64_t ReadInt64(std::istream& s);
uint64_t ReadUInt64(std::istream& s);
float ReadFloat(std::istream& s);
double ReadDouble(std::istream& s);
void ReadBytes(std::istream& s, void* p, size_t n);

// Bytes still readable, or -1 when the stream cannot tell. Seekable streams answer exactly;
// otherwise the stream buffer's in_avail() is used (exact for the memory streams, whose get
// area is the whole block). A stream in a failed or end-of-file state has 0 bytes left.
int64_t StreamBytesLeft(std::istream& s);

// Throws ESerializeException when n < 0 or n > kMaxStreamLength ("<what>: impossible length"),
// or when fewer than n bytes are known to remain ("<what>: stream ends early").
void RequireBytes(std::istream& s, int64_t n, const char* what);

// Reads a block of n bytes after RequireBytes (s, n, what). On a stream that cannot tell its
// size the block is read piecewise, so memory grows only with the bytes actually present.
std::string ReadByteBlock(std::istream& s, int64_t n, const char* what);

// ESerializeException 0x80005000, source "Deserialize", the given description.
[[noreturn]] void ThrowSerializeError(const char* description);
