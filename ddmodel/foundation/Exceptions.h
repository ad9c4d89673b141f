#pragma once
// The object model's exceptions. They are thrown by value and caught by reference to
// ECommonException, which catches all three.

#include <cstdint>

#include "ddmodel/foundation/CStrPP.h"
#include "platform/trace/SourcePlace.h"

// Error numbers raised by the object model.
constexpr uint32_t DD_E_NOTIMPL = 0x80004001u;
constexpr uint32_t DD_E_FAIL = 0x80004005u;
constexpr uint32_t DD_E_UNEXPECTED = 0x8000FFFFu;
constexpr uint32_t DD_E_ACCESSDENIED = 0x80070005u;
constexpr uint32_t DD_E_INVALIDARG = 0x80070057u;
constexpr uint32_t DD_E_SERIALIZE_SIGNATURE = 0x80005000u;  // unexpected or damaged stream content
constexpr uint32_t DD_E_SERIALIZE_VERSION = 0x80005001u;    // object written by a newer class version
constexpr uint32_t DD_E_VARIANT_POINTER = 0xFFFF0000u;
constexpr uint32_t DD_E_VARIANT_CONVERSION = 0xFFFF0002u;

class ECommonException {
public:
  ECommonException();
  // Note the order: number, source, description.
  ECommonException(uint32_t number, const CStrPP& source, const CStrPP& description);
  ECommonException(const ECommonException& other);
  ECommonException& operator=(const ECommonException& other);
  virtual ~ECommonException();

  uint32_t getErrorNumber() const { return m_Number; }
  CStrPP& getErrorSource() { return m_Source; }
  const CStrPP& getErrorSource() const { return m_Source; }
  CStrPP& getErrorDescription() { return m_Description; }
  const CStrPP& getErrorDescription() const { return m_Description; }

private:
  CStrPP m_Description;
  CStrPP m_Source;
  uint32_t m_Number = 0;
};

// Raised by binary reading.
class ESerializeException : public ECommonException {
public:
  ESerializeException() = default;
  ESerializeException(uint32_t number, const CStrPP& source, const CStrPP& description)
      : ECommonException(number, source, description) {}
  ESerializeException(const ESerializeException& other) = default;
  ESerializeException& operator=(const ESerializeException& other) = default;
  ~ESerializeException() override;
};

// Raised by the conversions and operators of the tagged value.
class EVariantException : public ECommonException {
public:
  EVariantException() = default;
  EVariantException(uint32_t number, const CStrPP& source, const CStrPP& description)
      : ECommonException(number, source, description) {}
  EVariantException(const EVariantException& other) = default;
  EVariantException& operator=(const EVariantException& other) = default;
  ~EVariantException() override;
};

// Traces the exception being handled as a failure the caller turns into a result
// (kv::IgnoreFailure), with the source, description and number of a model exception. Call it only
// inside a catch handler.
void TraceCaughtFailure(kv::SourcePlace where = kv::SourcePlace::current()) noexcept;
