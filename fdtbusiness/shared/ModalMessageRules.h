#pragma once
// The modal message provider's answers that follow from its dialog provider alone, in one place for
// the container's provider and the business object's stand-in for it: QueryDisconnect asks the
// dialog provider when that is an IDDGUI (true otherwise); Disconnect answers false unless the
// dialog provider (an IDDGUI) answers otherwise, and drops the dialog provider.

#include "platform/com/ComBase.h"

struct IFdtDialogProvider;

namespace kv::fdtbusiness {

HRESULT QueryDialogProviderDisconnect(IFdtDialogProvider* provider, bool* result);
HRESULT DisconnectDialogProvider(kv::ComPtr<IFdtDialogProvider>& provider, bool* result);

}  // namespace kv::fdtbusiness
