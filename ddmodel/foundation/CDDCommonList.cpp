/*
 * Backs the list templates with one process-wide stamp counter and one shared signature failure.
 */
#include "ddmodel/foundation/CDDCommonList.h"

#include "ddmodel/foundation/Exceptions.h"

#include <atomic>

namespace kvlists {

uint32_t NextChangeStamp() {
  static std::atomic<uint32_t> last{0};
  // The atomic add alone keeps concurrent stamps distinct, so relaxed order suffices; the first
  // call returns 0 + 1 = 1.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ThrowListSignatureError() {
  throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, CStrPP("Deserialize"),
                            CStrPP("CDDCommonList::Read(istream& stream)"));
}

}  // namespace kvlists
