#pragma once
// Fields of stored binary forms on a stream: little-endian integers and counted texts. A counted
// text is an unsigned 32-bit byte count, then UTF-16LE units with a zero terminator; the count
// covers the units and the terminator, and is 0 for a null text.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/ComBase.h"

struct IStream;

namespace kv {

// Exactly sizeof(value) bytes: S_OK; fewer (a short read): S_FALSE; a failed read: its error.
HRESULT ReadUInt16(IStream* stream, uint16_t* value);
HRESULT ReadUInt32(IStream* stream, uint32_t* value);

// How a counted text must end: Lenient takes the units up to the first zero unit, whatever
// follows; Terminator holds the text to the form a writer of texts without zero characters makes,
// the last unit the only zero unit.
enum class TextEnd { Lenient, Terminator };

// A counted text: S_OK with nullopt for count 0, else the units up to the first zero unit as
// UTF-8 (unpaired surrogates kept). E_FAIL when the count is odd or beyond the bytes the stream
// has left, or the bytes cannot all be read, or the end is not as `end` asks; the stream's error
// when reading fails.
HRESULT ReadCountedText(IStream* stream, std::optional<std::string>* text, TextEnd end = TextEnd::Lenient);

// The bytes between the stream's position and its end (its position is kept); false when the
// stream cannot tell.
bool BytesLeft(IStream* stream, uint64_t& left);

// Writes all bytes; a short write gives STG_E_MEDIUMFULL.
HRESULT WriteBytes(IStream* stream, const void* data, uint32_t size);
HRESULT WriteUInt16(IStream* stream, uint16_t value);
HRESULT WriteUInt32(IStream* stream, uint32_t value);
// The whole text, embedded zero characters included; a null text as count 0.
HRESULT WriteCountedText(IStream* stream, const std::optional<std::string>& text);

}  // namespace kv
