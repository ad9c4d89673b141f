/*
 * Turns model objects into byte blobs and back through in-memory streams. A writer serializes into
 * a growing stream and copies the bytes out, so the blob outlives the stream. A reader lays a
 * stream over the caller's span, checks the class signature, deserializes, and then insists that
 * nothing is left over.
 */
#include "ddmodel/context/Blobs.h"

#include <cstring>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/StreamIO.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"

namespace {

// Initial size and growth of the streams blobs are written into.
constexpr std::size_t kBlobStreamSize = 4096;
constexpr int32_t kBlobStreamGrowth = 4096;

DDBlob BytesOf(CDDOMemoryStream& stream) {
  stream.flush();
  const auto* begin = reinterpret_cast<const uint8_t*>(stream.str());
  return DDBlob(begin, begin + stream.pcount());
}

// The stream over a blob, read in place.
CDDIMemoryStream Over(std::span<const uint8_t> blob) {
  return CDDIMemoryStream(reinterpret_cast<const char*>(blob.data()), blob.size());
}

void RequireConsumed(std::istream& stream) {
  if (StreamBytesLeft(stream) != 0) ThrowSerializeError("blob: bytes after the object");
}

}  // namespace

const DDBlob& AbsentObjectBlob() {
  // Built once, on the first call; the initialization of a static local is thread-safe, and the
  // reference stays valid afterwards.
  static const DDBlob marker = [] {
    CDDOMemoryStream stream(kBlobStreamSize, kBlobStreamGrowth);
    CDDObjectPtr().Serialize(stream);
    return BytesOf(stream);
  }();
  return marker;
}

bool IsAbsentObjectBlob(std::span<const uint8_t> blob) {
  const DDBlob& marker = AbsentObjectBlob();
  // The sizes are compared first, so memcmp never reads past the end of a shorter blob.
  return blob.size() == marker.size() && std::memcmp(blob.data(), marker.data(), marker.size()) == 0;
}

void CMarshalBuffer::Write(const CDDPersistent* object) {
  if (!object) {
    m_Bytes = AbsentObjectBlob();
    return;
  }
  CDDOMemoryStream stream(kBlobStreamSize, kBlobStreamGrowth);
  object->Serialize(stream);
  m_Bytes = BytesOf(stream);
}

bool ReadTypedBlob(std::span<const uint8_t> blob, CDDPersistent& object) {
  // This test must come first: the marker starts with the object-pointer signature 71, which the
  // class check below would reject with an exception.
  if (IsAbsentObjectBlob(blob)) return false;
  CDDIMemoryStream stream = Over(blob);
  if (ReadClassSignature(stream) != object.getClassType()) ThrowSerializeError("blob: object of another class");
  object.Deserialize(stream);
  RequireConsumed(stream);
  return true;
}

DDBlob WriteObjectPtrBlob(const CDDObject* item) {
  CDDOMemoryStream stream(kBlobStreamSize, kBlobStreamGrowth);
  CDDObjectPtr holder(const_cast<CDDObject*>(item));
  // The holder only lends the item: it gives it back however the writing ends.
  struct GiveBack {
    CDDObjectPtr& holder;
    // giveBack is declared after holder and so destroyed before it: Detach empties the holder
    // before its own destructor runs, also when Serialize throws.
    ~GiveBack() { kv::Discard(holder.Detach()); }
  } giveBack{holder};
  holder.Serialize(stream);
  return BytesOf(stream);
}

std::unique_ptr<CDDObject> ReadObjectPtrBlob(std::span<const uint8_t> blob) {
  CDDIMemoryStream stream = Over(blob);
  if (ReadClassSignature(stream) != CDDObjectPtr::ClassType) ThrowSerializeError("blob: not an object pointer");
  CDDObjectPtr holder;
  holder.Deserialize(stream);
  // Checked before Detach, so that on a throw the item is still in the holder and not in a loose
  // raw pointer.
  RequireConsumed(stream);
  return std::unique_ptr<CDDObject>(holder.Detach());
}
