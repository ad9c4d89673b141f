#include "ddmodel/foundation/CVBCollection.h"

std::atomic<int32_t> CVBCollection_makeKey::mCounter{0};

int32_t CVBCollection_makeKey::make_key(const CDDCommonVariant& /*value*/) {
  // Atomic arithmetic on a signed integer wraps around; it never overflows.
  return mCounter.fetch_add(1, std::memory_order_relaxed);
}

CDDValueSet::~CDDValueSet() = default;
