/*
 * Defines the special members of the model's exceptions and turns a caught exception into a trace
 * entry. TraceCaughtFailure rethrows the current exception to learn its type, then passes it to
 * kv::IgnoreFailure, with its text when it is a model exception.
 */
#include "ddmodel/foundation/Exceptions.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/trace/IgnoredFailure.h"

ECommonException::ECommonException() = default;

ECommonException::ECommonException(uint32_t number, const CStrPP& source, const CStrPP& description)
    : m_Description(description), m_Source(source), m_Number(number) {}

ECommonException::ECommonException(const ECommonException& other) = default;

ECommonException& ECommonException::operator=(const ECommonException& other) = default;

ECommonException::~ECommonException() = default;

ESerializeException::~ESerializeException() = default;

EVariantException::~EVariantException() = default;

void TraceCaughtFailure(kv::SourcePlace where) noexcept {
  try {
    // With no exception being handled, this rethrow would end the process through std::terminate.
    throw;
  } catch (const ECommonException& e) {
    try {
      char number[16];
      // Needs 11 of the 16 bytes: "0x", eight digits and the NUL.
      std::snprintf(number, sizeof number, "0x%08" PRIX32, e.getErrorNumber());
      kv::IgnoreFailure(e.getErrorSource().str() + ": " + e.getErrorDescription().str() + " (" + number + ")", where);
    } catch (...) {
      kv::IgnoreFailure(where);  // no memory for the text: the exception's own trace
    }
  } catch (...) {
    kv::IgnoreFailure(where);
  }
}
