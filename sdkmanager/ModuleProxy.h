#pragma once
// The proxies between the manager's thread and the module apartment (see Apartment.h): a module
// proxy used on the manager's thread that runs each call on the apartment's loop, and a manager
// proxy handed to the module that runs each call on the manager's loop. The wrapped object is
// released on its own thread (posted there; released where it is when that thread has ended).

#include <memory>

#include "ddmodel/context/ThreadHome.h"
#include "platform/com/ComBase.h"
#include "platform/loop/CrossThread.h"
#include "platform/sdk/SdkModule.h"

namespace kv::sdk {

// Drops object on the endpoint's thread (here when the endpoint is gone or closed).
template <class T>
void ReleaseOn(const std::shared_ptr<kv::LoopEndpoint>& endpoint, kv::ComPtr<T> object) {
  if (!object) return;
  if (endpoint && !endpoint->IsHere()) {
    auto box = std::make_shared<kv::ComPtr<T>>(std::move(object));
    if (endpoint->Post([box] { box->Reset(); })) return;
    object = std::move(*box);
  }
  object.Reset();
}

// A proxy of module (an object of the apartment whose thread is home).
kv::ComPtr<ISDKModule> MakeModuleProxy(kv::ComPtr<ISDKModule> module, const kv::context::CThreadHome& home);

}  // namespace kv::sdk
