#pragma once
// VBIStream: one byte array into a stream and back behind a versioned header (IVBIStream).

#include <cstdint>
#include <vector>

#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"

namespace kv::fdttools {

// The header text and the header length field's value (the text's UTF-16 bytes with the zero).
inline constexpr const char16_t kStreamHeader[] = u"KvFdtTools.Stream V0.0";
inline constexpr uint32_t kStreamHeaderLength = 2 * (sizeof(kStreamHeader) / sizeof(char16_t));

class VBIStream final : public ComObject<VBIStream, IVBIStream> {
public:
  // Refuses a null stream (E_FAIL); a data length beyond the bytes the stream has left is refused
  // before anything is allocated (E_FAIL, buffer unchanged), and so is a stream whose read fails or
  // gives fewer bytes than it said it holds.
  HRESULT Read(IStream* stream, Variant* buffer) override;
  // Refuses a null stream and anything but a one-dimensional array of one-byte elements (E_FAIL)
  // before it writes; a failing write is returned.
  HRESULT Write(IStream* stream, const Variant& buffer) override;

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;
};

}  // namespace kv::fdttools
