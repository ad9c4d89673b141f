// The copy of one data set of the object model into the other.

#include "fdtbusiness/jobs/DataSetCopy.h"

#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/jobs/JobModel.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

void CopyDataSet(IDDContext* context, IFdtBusinessObject* business, i_enumDDAccessType source,
                 i_enumDDAccessType target, bool available) {
  ComPtr<IDDStatus> from;
  Check(context->get_Status(source, from.ReleaseAndGetAddressOf()));
  ComPtr<IDDStatus> to;
  Check(context->get_Status(target, to.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> model;
  Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  const auto definitions = [&](i_enumDDObjectKind kind) {
    ComPtr<ICDDDefinitionSet> set;
    if (FAILED(from->get_DefinitionSet(kind, set.ReleaseAndGetAddressOf()))) set = nullptr;
    return Elements<ICDDDefinition>(set.Get());
  };
  int32_t storage = 0;
  if (business) Check(business->get_StorageState(&storage));
  bool comparing = target == kOffline && storage == 1;
  bool done = false;
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKVariableDef)) {
    bool category = false;
    Check(model->CheckDataCategory(definition.Get(), 4, &category));
    if (category) continue;
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable = object ? Object(object.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    if (!variable) continue;
    if (Value(variable.Get(), &ICDDVariable::get_ErrorCode) != 0) {
      Check(variable->put_ErrorCode(0));
      Check(variable->put_ErrorText(std::string()));
    }
    if (comparing) {
      ComPtr<ICDDObject> current;
      Check(to->ReadObject(definition.Get(), current.ReleaseAndGetAddressOf()));
      ComPtr<ICDDVariable> stored = current ? Object(current.Get(), &ICDDObject::get_CastToVariable) : nullptr;
      const auto valueOf = [](ICDDVariable* v) {
        Variant value;
        ComPtr<ICDDCommonVariant> view = v ? Object(v, &ICDDVariable::get_Value) : nullptr;
        if (view) Check(view->get_ValueAsVariant(&value));
        return value;
      };
      if (!(valueOf(variable.Get()) == valueOf(stored.Get()))) {
        Check(business->put_StorageState(0));
        comparing = false;
      }
    }
    Check(to->WriteObject(variable.Get(), &done));
    if (target == kOnline) Check(to->SetVariableAvailable(definition.Get(), available));
  }
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKArrayDef)) {
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDArray> array = object ? Object(object.Get(), &ICDDObject::get_CastToArray) : nullptr;
    if (!array) continue;
    ClearError(array.Get());
    Check(to->WriteObject(array.Get(), &done));
  }
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKRecordDef)) {
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    if (object) Check(to->WriteObject(object.Get(), &done));
  }
  if (target == kOnline) Check(to->SetAttributesAvailable(nullptr, false));
}

}  // namespace kv::fdtbusiness
