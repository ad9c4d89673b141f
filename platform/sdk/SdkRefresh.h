#pragma once
// The refresh face an SDK module page may offer its container: the container's RefreshView calls
// it on every module page that has it.

#include "platform/com/ComBase.h"

struct ISDKModuleRefresh : IUnknown {
  KV_INTERFACE_ID("{B4D36421-0596-49AD-B8F1-FBD8F7746883}");
  virtual HRESULT RefreshView() = 0;

protected:
  ~ISDKModuleRefresh() = default;
};
