#pragma once
// The business object as the parameter document sees it: storage and data-set state as set, each
// read counted; `failing` makes every read raise the library's error.

#include "fdtbusiness/fdtxml/Parameters.h"
#include "fdtbusiness/shared/WendrakeError.h"

namespace fdtxmltest {

class FakeParametersOwner final : public kv::fdtbusiness::IParametersOwner {
public:
  int32_t storageState = 0;
  int32_t dataSetState = 0;
  bool failing = false;
  int reads = 0;

  int32_t StorageState() override { return Read(storageState); }
  int32_t DataSetState() override { return Read(dataSetState); }

private:
  int32_t Read(int32_t value) {
    ++reads;
    if (failing) kv::fdtbusiness::RaiseError(E_FAIL);
    return value;
  }
};

}  // namespace fdtxmltest
