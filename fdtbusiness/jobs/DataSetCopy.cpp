// The copy of one data set of the object model into the other.

#include "fdtbusiness/jobs/DataSetCopy.h"

#include "fdtbusiness/jobs/JobModel.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

void CopyDataSet(IDDContext* context, IFdtBusinessObject* business, i_enumDDAccessType source,
                 i_enumDDAccessType target, bool available) {
  ComPtr<IDDStatus> from;
  Check(context->get_Status(source, from.ReleaseAndGetAddressOf()));
  ComPtr<IDDStatus> to;
  Check(context->get_Status(target, to.ReleaseAndGetAddressOf()));
  int32_t storage = 0;
  if (business) Check(business->get_StorageState(&storage));
  // The engine copies item by item in place: no automation object per item and value.
  bool differed = false;
  Check(to->CopyValuesFrom(from.Get(), available, target == kOffline && storage == 1, &differed));
  if (differed) Check(business->put_StorageState(0));
}

}  // namespace kv::fdtbusiness
