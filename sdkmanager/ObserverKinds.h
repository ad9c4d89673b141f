#pragma once
// The table of the 21 attribute-observer kinds: the item kinds each serves, how it computes its
// value from an item, when it delivers and what a client enabled late receives.

#include <cstdint>

#include "sdkmanager/Observers.h"

namespace kv::sdk {

enum class KindDelivery : uint8_t {
  Always,     // every update
  Changed,    // the value differs (HeldValuesEqual) or the special mark changed
  Forced,     // as Changed, or when the computation asks for it (status)
  FirstOnly,  // only while no value is held since the last enable from zero
};

enum class KindReplay : uint8_t { Always, UnlessEmpty };

struct KindResult {
  Variant value;
  Variant replay;  // VT_EMPTY: the value itself
  bool special = false;
  bool force = false;
};

struct ObserverKindRow {
  int32_t kind;
  uint32_t servedItemKinds;  // bit per item kind
  KindDelivery delivery;
  KindReplay replay;
  // False: nothing to deliver for this item. `held` is the kind's state, `hasValue` whether a value
  // was delivered since the last enable from zero, `online` the online data set's status when the
  // item is of that data set (null otherwise).
  bool (*compute)(ICDDObject* item, CSDKObserver::Held& held, bool hasValue, KindResult& out, IDDStatus* online);
  bool needsOnline = false;  // compute reads `online` (looked up only for such kinds)
};

// The row of `kind`; null outside 1 to 21.
const ObserverKindRow* FindObserverKind(int32_t kind);

}  // namespace kv::sdk
