#pragma once
// The persistence interfaces of the business object as a persistable class has them: its property
// bag (WriteProperties / ReadProperties) saved into a caller's bag, or the bag's byte form
// (length-prefixed) into a stream. The business object hands out one of these per request; every
// other interface is asked of the business object, so identity stays with it. The main object
// answers the frame with its own persistence, but only where the business object answers too.

#include "platform/com/ComBase.h"
#include "platform/com/Persist.h"

namespace kv::fdtbusiness {

class clsFDT12BusinessObject;

// True for the ids the business object answers through BusinessPersistence.
bool IsBusinessPersistenceId(REFIID iid);

class BusinessPersistence final
    : public ComObject<BusinessPersistence, IPersistPropertyBag, IPersistStreamInit, IPersistStream> {
public:
  explicit BusinessPersistence(clsFDT12BusinessObject* owner);

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* errorLog) override;
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, bool clearDirty) override;
  HRESULT GetSizeMax(uint64_t* size) override;

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  ComPtr<clsFDT12BusinessObject> owner_;
};

}  // namespace kv::fdtbusiness
