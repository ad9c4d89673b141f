#pragma once
// The two sides a diagnosis component holds from InitCompare to ReleaseCompare (system tag, two
// models, two menus) and the members every such component answers alike. Base is the component's
// ComObject over its own compare interface.

#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

template <class Base>
class CompareSides : public Base {
public:
  HRESULT get_SystemTag(std::string* tag) override {
    if (!tag) return E_POINTER;
    *tag = systemTag_;
    return S_OK;
  }
  HRESULT InitCompare(const std::string& systemTag, IDDContext* model1, IDDContext* model2, ICDDMenu* menu1,
                      ICDDMenu* menu2) override {
    systemTag_ = systemTag;
    models_[0] = model1;
    models_[1] = model2;
    menus_[0] = menu1;
    menus_[1] = menu2;
    return S_OK;
  }
  HRESULT ReleaseCompare() override {
    systemTag_.clear();
    models_[0] = models_[1] = nullptr;
    menus_[0] = menus_[1] = nullptr;
    OnReleaseCompare();
    return S_OK;
  }
  HRESULT get_ComponentModel(int32_t index, IDDContext** model) override {
    if (!model) return E_POINTER;
    *model = index == 0 || index == 1 ? kv::ComPtr<IDDContext>(models_[index]).Detach() : nullptr;
    return S_OK;
  }
  HRESULT get_UploadMenu(int32_t index, ICDDMenu** menu) override {
    if (!menu) return E_POINTER;
    *menu = index == 0 || index == 1 ? kv::ComPtr<ICDDMenu>(menus_[index]).Detach() : nullptr;
    return S_OK;
  }

protected:
  // What a component drops besides the sides when the compare is released.
  virtual void OnReleaseCompare() {}

  std::string systemTag_;
  kv::ComPtr<IDDContext> models_[2];
  kv::ComPtr<ICDDMenu> menus_[2];
};

}  // namespace kv::fdtbusiness
