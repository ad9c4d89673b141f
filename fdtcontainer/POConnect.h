#pragma once
// clsPOConnect: gives a user control the object-model context that serves the control's own
// thread and registers the control's IDDGUI sink there (directly, or through a user-interface
// marshaller "KvDdModel.DDGUIMarshaler" when the thread gets none of the context's own); undoes
// the registration again.

#include <cstdint>

#include "ddmodel/context/ContextInterfaces.h"

struct IDDGUIMarshalManage;

namespace kv::fdtcontainer {

class clsPOConnect {
public:
  clsPOConnect();
  ~clsPOConnect();
  clsPOConnect(const clsPOConnect&) = delete;
  clsPOConnect& operator=(const clsPOConnect&) = delete;

  // The context for this thread (null when the DTM offers no IContextProvider); the sink is
  // registered and initialised with it (with null too). Failures of the request, of making the
  // marshaller or of the registration come back as the HRESULT.
  HRESULT GetContext(IUnknown* dtm, IDDGUI* sink, kv::ComPtr<IDDContext>* context);
  // Unregisters the sink and releases the context; never fails; nothing without GetContext.
  void Disconnect();

  bool ThroughMarshaler() const { return marshaler_ != nullptr; }
  int32_t AdviseId() const { return adviseId_; }

private:
  kv::ComPtr<IDDContext> context_;
  kv::ComPtr<IDDGUIMarshalManage> marshaler_;
  int32_t adviseId_ = 0;
};

}  // namespace kv::fdtcontainer
