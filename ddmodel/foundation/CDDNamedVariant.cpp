/*
 * Gives a tagged value a name and keeps that name through copying, moving, comparison and
 * printing. The value itself, its conversion from plain types and its text come from
 * CDDCommonVariant; the code here adds the name on top. A named value read from a stream arrives
 * without its name, so the set lets its base class read everything first and then names the new
 * entries from their keys.
 */
#include "ddmodel/foundation/CDDNamedVariant.h"

#include <set>
#include <string>
#include <utility>

namespace {
const char* const kDefaultName = "unknown";
}

CDDNamedVariant::CDDNamedVariant() : m_Name(kDefaultName) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, const CDDCommonVariant& value)
    : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, int value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, unsigned int value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, long value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, unsigned long value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, bool value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, char value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, float value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, CDDDateTime value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, double value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, long double value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, const CStrPP& value) : CDDCommonVariant(value), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, const char* value) : CDDCommonVariant(value), m_Name(name) {}
// The pointer is tested once and not kept, so the object it points to may go away afterwards.
CDDNamedVariant::CDDNamedVariant(const CStrPP& name, const void* pointer)
    : CDDCommonVariant(pointer != nullptr), m_Name(name) {}
CDDNamedVariant::CDDNamedVariant(const CDDNamedVariant& other) = default;
CDDNamedVariant::CDDNamedVariant(CDDNamedVariant&& other) noexcept = default;
CDDNamedVariant::~CDDNamedVariant() = default;

CDDNamedVariant& CDDNamedVariant::operator=(const CDDNamedVariant& other) {
  if (this != &other) {
    CDDCommonVariant::operator=(other);
    m_Name = other.m_Name;
  }
  return *this;
}

CDDNamedVariant& CDDNamedVariant::operator=(CDDNamedVariant&& other) noexcept {
  if (this != &other) {
    CDDCommonVariant::operator=(std::move(other));
    // The base assignment above can reach only the tagged-value part of other, so its name is
    // still intact and can be moved here.
    m_Name = std::move(other.m_Name);
  }
  return *this;
}

bool CDDNamedVariant::operator==(const CDDNamedVariant& other) const {
  // Both sides are bound as the base type so that the comparison below covers the tagged values
  // alone and leaves the names to strCompare. The names are compared only when the values are
  // equal.
  const CDDCommonVariant& otherValue = other;
  const CDDCommonVariant& thisValue = *this;
  return ::operator==(otherValue, thisValue) && CStrPP::strCompare(m_Name.ptr(), other.m_Name.ptr()) == 0;
}

CStrPP CDDNamedVariant::ToString(int32_t level) const {
  // Level 0 is not cut off here: a value named A still gives "NamedVariant{Name:A, Value:...}",
  // with whatever text the base gives at level 0.
  if (level < 0) {
    return CStrPP();
  }
  CStrPP text("NamedVariant{Name:");
  text << m_Name << ", Value:" << CDDCommonVariant::ToString(level) << "}";
  return text;
}

void CDDNamedVariantSet::Read(std::istream& stream) {
  // A text-keyed set keeps what it held before reading; only the values read get their key as name.
  std::set<std::string> before;
  // The keys must be collected before reading, since old and new entries can't be told apart
  // afterwards. If the set held A and holds A and B after the read, only B is named.
  for (const auto& pair : m_store) {
    before.insert(pair.first.str());
  }
  auto nameNewValues = [&]() {
    for (auto& pair : m_store) {
      if (before.count(pair.first.str()) == 0) {
        pair.second.putName(pair.first);
      }
    }
  };
  try {
    CDDSetClass::Read(stream);
  } catch (...) {
    // Values stored before the read failed stay in the set, so they get their names too before the
    // exception goes on to the caller.
    nameNewValues();
    throw;
  }
  nameNewValues();
}
