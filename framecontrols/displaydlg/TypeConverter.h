#pragma once
// The type converter ("ORVGui.VQTypeConverter"): names the value control that shows a display
// item of a variable type and handling type, as a ProgID a ControlHost creates. An empty text
// means the item gets no control (empty fields and column breaks).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

struct ITypeConverter : IUnknown {
  KV_INTERFACE_ID("{D53D26BD-3C04-4DA0-BB74-02FDF9558C87}");
  virtual HRESULT GetControlProgID(int32_t varType, int32_t handlingType, std::string* text) = 0;

protected:
  ~ITypeConverter() = default;
};

namespace kv::fparts {

inline constexpr CLSID kTypeConverterClsid = kv::MakeGuid("{3f0b8a52-6d1e-4c2b-9a57-1e0d5c8b7f21}");
inline constexpr const char* kTypeConverterProgId = "ORVGui.VQTypeConverter";

// First match: 31, 32, 0 -> "" (no window); 28 button; 29 image; 30 module; handling read-only ->
// static; enumerations and bit enumerations (12 to 19) -> enumeration; any other -> edit.
const char* ControlProgIdFor(int32_t varType, int32_t handlingType);

class CVQTypeConverter final : public kv::ComObject<CVQTypeConverter, ITypeConverter> {
public:
  HRESULT GetControlProgID(int32_t varType, int32_t handlingType, std::string* text) override;
};

}  // namespace kv::fparts
