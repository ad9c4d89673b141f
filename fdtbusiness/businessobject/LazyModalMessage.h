#pragma once
// clsLazyModalMessage: stands in for a modal message provider (the container library's
// "KvFdtContainer.clsModalMessage") until a message has to be shown, so that a DTM that never shows
// one never loads that library and Qt's widgets with it. It keeps the provider's properties and the
// IDDGUI calls that set its state, answering each as the provider would; the first call that needs
// the provider creates it by its ProgID, hands it the kept properties (dialog provider, title,
// topmost window) and the kept calls in the order received, and from then on every call goes to it.
// A provider that cannot be created then is traced and its messages fail (result i_BI_ERROR).

#include <string>

#include "platform/com/ComBase.h"

struct IDDTracer;

namespace kv::fdtbusiness {

// Creates the stand-in for the provider of `progId` and queries it for iid; failures are traced
// through `tracer` (may be null).
HRESULT MakeLazyModalMessage(const std::string& progId, IDDTracer* tracer, REFIID iid, void** ppv);

}  // namespace kv::fdtbusiness
