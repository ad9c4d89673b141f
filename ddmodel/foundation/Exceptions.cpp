#include "ddmodel/foundation/Exceptions.h"

ECommonException::ECommonException() = default;

ECommonException::ECommonException(uint32_t number, const CStrPP& source, const CStrPP& description)
    : m_Description(description), m_Source(source), m_Number(number) {}

ECommonException::ECommonException(const ECommonException& other) = default;

ECommonException& ECommonException::operator=(const ECommonException& other) = default;

ECommonException::~ECommonException() = default;

ESerializeException::~ESerializeException() = default;

EVariantException::~EVariantException() = default;
