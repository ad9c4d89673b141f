/*
 * Both functions set a default answer and let the dialog provider replace it if it offers IDDGUI.
 */
#include "fdtbusiness/shared/ModalMessageRules.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "fdttools/FdtToolsInterfaces.h"

namespace kv::fdtbusiness {

HRESULT QueryDialogProviderDisconnect(IFdtDialogProvider* provider, bool* result) {
  if (!result) return E_POINTER;
  *result = true;
  if (kv::ComPtr<IDDGUI> gui = kv::QueryAs<IDDGUI>(provider)) return gui->QueryDisconnect(result);
  return S_OK;
}

HRESULT DisconnectDialogProvider(kv::ComPtr<IFdtDialogProvider>& provider, bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  HRESULT hr = S_OK;
  if (kv::ComPtr<IDDGUI> gui = kv::QueryAs<IDDGUI>(provider.Get())) hr = gui->Disconnect(result);
  // Dropped even when Disconnect failed; the caller's pointer is null afterwards and the failure
  // is still returned.
  provider = nullptr;
  return hr;
}

}  // namespace kv::fdtbusiness
