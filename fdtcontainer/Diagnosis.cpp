// clsDiagnosis of the container library: whether two DTMs' offline data sets hold equal
// parameters (the variables of their upload menus but "tag" and "device_status").
#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/CompareSides.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// Turns a failed HRESULT into a thrown HRESULT, which Compare catches and returns. The pointer
// comes in by reference, so it is read only after the call has filled it. A call that succeeds
// with a null pointer passes through, so callers test for null where it matters.
template <class T>
T* Must(HRESULT hr, const kv::ComPtr<T>& p) {
  if (FAILED(hr)) throw hr;
  return p.Get();
}

class Diagnosis final : public kv::fdtbusiness::CompareSides<kv::ComObject<Diagnosis, _clsDiagnosis>> {
public:
  HRESULT Compare(bool* equal) override {
    if (!equal) return E_POINTER;
    *equal = false;
    try {
      // Without both menus there is nothing to compare: the answer stays false and the call
      // succeeds.
      if (!menus_[0] || !menus_[1]) return S_OK;
      int32_t counts[2] = {0, 0};
      for (int side = 0; side < 2; ++side) {
        kv::ComPtr<ICDDMenuItemList> items;
        Must(menus_[side]->get_MenuItems(items.ReleaseAndGetAddressOf()), items);
        if (!items) return S_OK;
        if (FAILED(items->get_Count(&counts[side]))) throw E_FAIL;
      }
      // The counts cover all menu items, also those CheckSide skips. Equal counts do not prove
      // equal content, so the check then runs in both directions: a parameter found only on side 1
      // shows up in CheckSide(1, 0).
      if (counts[0] != counts[1]) return S_OK;
      *equal = CheckSide(0, 1) && CheckSide(1, 0);
      return S_OK;
    } catch (HRESULT hr) {
      return hr;
    }
  }

private:
  // The variable of a definition in a side's offline data set (null when it has none).
  kv::ComPtr<ICDDVariable> ReadFromStatus(int side, ICDDDefinition* definition) {
    kv::ComPtr<IDDStatus> status;
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDVariable> variable;
    Must(models_[side]->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf()), status);
    Must(status->ReadObject(definition, object.ReleaseAndGetAddressOf()), object);
    // No object in the data set leaves the variable null; a failed read or cast throws instead.
    if (object) Must(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), variable);
    return variable;
  }
  // The kind of the variable's type as a number, with -1 for a variable that has no type
  // information.
  static int32_t TypeKind(ICDDVariable* variable) {
    kv::ComPtr<ICDDType> type;
    i_enumDDVariableType kind{};
    Must(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()), type);
    if (!type) return -1;
    Must(type->get_Kind(&kind), type);
    return static_cast<int32_t>(kind);
  }
  static Variant ValueOf(ICDDVariable* variable) {
    kv::ComPtr<ICDDCommonVariant> value;
    Variant v;
    Must(variable->get_Value(value.ReleaseAndGetAddressOf()), value);
    if (value) Must(value->get_ValueAsVariant(&v), value);
    return v;
  }

  // Every parameter of side a has an equal counterpart on side b.
  bool CheckSide(int a, int b) {
    // A missing model is a failure of the whole comparison, unlike a missing menu, which merely
    // means "not equal".
    if (!models_[a] || !models_[b]) throw E_FAIL;
    kv::ComPtr<ICDDMenuItemList> items, other;
    Must(menus_[a]->get_MenuItems(items.ReleaseAndGetAddressOf()), items);
    Must(menus_[b]->get_MenuItems(other.ReleaseAndGetAddressOf()), other);
    int32_t count = 0;
    Must(items->get_Count(&count), items);
    kv::ComPtr<IDDProcessingModel> model;
    Must(models_[a]->get_ProcessingModel(model.ReleaseAndGetAddressOf()), model);
    kv::ComPtr<IBRVPBTypesFactory> factory;
    Must(models_[a]->get_TypesFactory(factory.ReleaseAndGetAddressOf()), factory);
    for (int32_t i = 0; i < count; ++i) {
      kv::ComPtr<ICDDMenuItem> item;
      kv::ComPtr<ICDDDefinition> definition;
      Must(items->get_Item(i, item.ReleaseAndGetAddressOf()), item);
      Must(item->get_Definition(definition.ReleaseAndGetAddressOf()), definition);
      if (!definition) continue;
      i_enumDDObjectKind kind{};
      std::string name;
      Must(definition->get_Kind(&kind), definition);
      Must(definition->get_Name(&name), definition);
      // Only kind 0 definitions count as parameters, and the two named ones may differ without
      // making the data sets unequal.
      if (kind != 0 || name == "tag" || name == "device_status") continue;
      kv::ComPtr<ICDDVariable> mine = ReadFromStatus(a, definition.Get());
      // A variable that is missing from side a's data set, or untyped there, is read once more
      // through the processing model before it counts as absent.
      if (!mine || TypeKind(mine.Get()) == -1)
        Must(model->ReadVariable(i_ddmaTOffline, definition.Get(), mine.ReleaseAndGetAddressOf()), mine);
      if (!mine) return false;
      kv::ComPtr<ICDDDefinition> mineDefinition;
      Must(mine->get_Definition(mineDefinition.ReleaseAndGetAddressOf()), mineDefinition);
      // FindFirst looks for a menu item, not a definition, so a temporary item around the
      // definition serves as the search key.
      kv::ComPtr<ICDDMenuItem> search;
      Must(factory->NewCDDMenuItem(search.ReleaseAndGetAddressOf()), search);
      Must(search->put_Definition(mineDefinition.Get()), search);
      int32_t position = -1;
      Must(other->FindFirst(search.Get(), &position), other);
      if (position < 0) return false;
      kv::ComPtr<ICDDVariable> theirs;
      // A failure while fetching side b's counterpart counts as "no counterpart", so the answer is
      // false. Failures on side a's own reads still end Compare with an error.
      try {
        kv::ComPtr<ICDDMenuItem> counterpart;
        kv::ComPtr<ICDDDefinition> theirDefinition;
        Must(other->get_Item(position, counterpart.ReleaseAndGetAddressOf()), counterpart);
        Must(counterpart->get_Definition(theirDefinition.ReleaseAndGetAddressOf()), theirDefinition);
        theirs = ReadFromStatus(b, theirDefinition.Get());
      } catch (HRESULT) {
        theirs = nullptr;
      }
      // The kinds are compared before the values, so equal values of different types do not pass
      // as equal.
      if (!theirs || TypeKind(mine.Get()) != TypeKind(theirs.Get())) return false;
      if (ValueOf(mine.Get()) != ValueOf(theirs.Get())) return false;
    }
    return true;
  }
};

}  // namespace

HRESULT CreateDiagnosis(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<Diagnosis>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
