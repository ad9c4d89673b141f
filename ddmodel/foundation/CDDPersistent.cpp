/*
 * Frames each object in the stream with its signature and version, and refuses input that is too
 * new, too deeply nested or of an unexpected class. Serialize writes the signature, but
 * Deserialize expects the caller to have consumed it already, because the caller uses it to choose
 * or check the class.
 */
#include "ddmodel/foundation/CDDPersistent.h"

#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"

namespace {

// Nesting depth of Deserialize calls on this thread: a damaged or hostile stream must not be
// able to exhaust the stack through endlessly nested sub-objects.
thread_local int32_t t_deserializeDepth = 0;

class DepthGuard {
public:
  DepthGuard() {
    // With the limit at 256, the 257th nested call throws. The count is raised only after this
    // check, because a constructor that throws gets no matching destructor call.
    if (t_deserializeDepth >= kMaxDeserializeDepth) {
      ThrowSerializeError("objects nested too deeply");
    }
    ++t_deserializeDepth;
  }
  ~DepthGuard() { --t_deserializeDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

CDDPersistent::~CDDPersistent() = default;

void CDDPersistent::Serialize(std::ostream& stream) const {
  m_StreamObjectVersion = getClassVersion();
  WriteInt32(stream, getClassType());
  WriteInt32(stream, m_StreamObjectVersion);
  Write(stream);
}

void CDDPersistent::Deserialize(std::istream& stream) {
  DepthGuard guard;
  m_StreamObjectVersion = ReadInt32(stream);
  // Older versions pass, and Read can tell them apart through GetCurrentStreamObjectVersion, which
  // is why the version is stored first.
  if (m_StreamObjectVersion > getClassVersion()) {
    throw ESerializeException(DD_E_SERIALIZE_VERSION, "Deserialize", "");
  }
  Read(stream);
}

void ThrowMethodNotImplemented(const char* source) {
  throw ECommonException(DD_E_NOTIMPL, source, "Method not yet implemented!");
}

void ThrowWrongKind(const char* source, uint32_t number) {
  throw ECommonException(number, source, "The Object has the wrong kind for that action!");
}

int32_t ReadClassSignature(std::istream& stream) { return ReadInt32(stream); }

void WriteAbsentObjectMarker(std::ostream& stream, int32_t signature) {
  WriteInt32(stream, AbsentObjectMarker(signature));
}

void ThrowUnexpectedSignature() { ThrowSerializeError("Deserialize_Object"); }

bool ReadOptionalSignature(std::istream& stream, int32_t expected) {
  const int32_t signature = ReadClassSignature(stream);
  // For a definition (0x07), 0x07 means an object follows and 0x1007 means none does.
  if (signature != expected && signature != AbsentObjectMarker(expected)) {
    ThrowUnexpectedSignature();
  }
  return signature == expected;
}
