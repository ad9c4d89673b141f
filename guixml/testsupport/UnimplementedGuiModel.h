/*
 * Supplies a base class for fakes of the GUI model in which each method returns E_NOTIMPL at once
 * and does nothing else. A test's fake derives from it, passes its own type as the template
 * argument and overrides the calls its subject makes. A call the test didn't expect then comes
 * back as a failed HRESULT instead of a plausible empty answer. The class keeps no state, so calls
 * can come in any order.
 */
#pragma once
// The description reader's model with every member answering E_NOTIMPL: a fake derives from it and
// overrides only what its tests need.

#include "guixml/IGuiXmlModel.h"
#include "platform/com/ComBase.h"

namespace kv::guixml::test {

// Derived is handed on to ComObject, so a fake names itself: class Fake : public
// UnimplementedGuiModel<Fake>. The `override` on each method ties it to the interface: if a
// signature there changes, this class stops compiling instead of quietly leaving the new method
// without an answer.
template <class Derived>
class UnimplementedGuiModel : public kv::ComObject<Derived, IGuiXmlModel> {
public:
  // The progress sink is not called, and no language or path is remembered, so a fake that needs
  // either has to override this.
  HRESULT Initialize(const Text&, const Text&, const Text&, const Text&, int32_t, IProgressSink*) override {
    return E_NOTIMPL;
  }
  // Output parameters are left untouched here and in the methods below. A caller must test the
  // HRESULT before it reads them, and a test can't count on them being cleared.
  HRESULT GetLanguage(Text*) override { return E_NOTIMPL; }
  HRESULT SetLanguage(const Text&) override { return E_NOTIMPL; }
  HRESULT GetSupportedLanguages(Variant*) override { return E_NOTIMPL; }
  HRESULT GetHelpFilePath(int32_t, Text*, AnchorType*) override { return E_NOTIMPL; }
  HRESULT GetTabModules(int32_t, Variant*) override { return E_NOTIMPL; }
  HRESULT GetModuleIcon(const Text&, OptText*) override { return E_NOTIMPL; }
  HRESULT GetModuleRootMenus(const Text&, Variant*) override { return E_NOTIMPL; }
  HRESULT GetModuleTreeIconList(const Text&, Text*) override { return E_NOTIMPL; }
  HRESULT GetModuleInfo(const Text&, Text*, Text*, Text*, Text*) override { return E_NOTIMPL; }
  HRESULT GetExternModulePath(const Text&, Text*) override { return E_NOTIMPL; }
  HRESULT GetMenuItems(const Text&, const Text&, Variant*) override { return E_NOTIMPL; }
  HRESULT GetDisplayItems(const Text&, const Text&, Text*, Variant*, int32_t*) override { return E_NOTIMPL; }
  HRESULT GetDisplayInfo(const Text&, const Text&, Text*, DisplayType*, Text*) override { return E_NOTIMPL; }
  HRESULT GetDisplayButtonNav(const Text&, const Text&, Text*, Text*, Text*, Text*, Text*) override {
    return E_NOTIMPL;
  }
  HRESULT GetItemInfo(const Text&, const Text&, const Text&, Text*, int32_t*, int32_t*, Text*, ItemType*) override {
    return E_NOTIMPL;
  }
  // A fake that overrides one of the list getters has to fill the Variant itself, as there is no
  // default list to build on.
  HRESULT GetLogo(LogoType, Variant*) override { return E_NOTIMPL; }
  HRESULT GetMetaVarRef(Variant*) override { return E_NOTIMPL; }
  HRESULT GetParameterType(const Text&, ParType, VarType*, HandlingType*) override { return E_NOTIMPL; }
  HRESULT GetParameterInfo(const Text&, const Text&, const Text&, ParType, Text*, Text*, int32_t*, Text*, Text*,
                           Text*) override {
    return E_NOTIMPL;
  }
  HRESULT GetParameterDatatype(const Text&, ParType, VarType*, int32_t*, int32_t*, Text*, Text*) override {
    return E_NOTIMPL;
  }
  HRESULT GetParameterFormat(const Text&, ParType, Text*, Text*, DisplayCondition*, Text*, int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT GetParameterEnumItems(const Text&, ParType, Variant*) override { return E_NOTIMPL; }
  HRESULT GetHeaderVarRef(Mode, const Text&, Text*, ParType*, Text*, Text*, HeaderVarType*) override {
    return E_NOTIMPL;
  }
  HRESULT GetParameterRef(const Text&, ParType, Text*) override { return E_NOTIMPL; }
  HRESULT GetMenubarItems(Variant*) override { return E_NOTIMPL; }
  HRESULT GetExternModule(const Text&, Text*, Text*, Text*) override { return E_NOTIMPL; }
  HRESULT GetModulebarItems(const Text&, Variant*) override { return E_NOTIMPL; }
  HRESULT GetToolbarItems(Variant*) override { return E_NOTIMPL; }
  HRESULT GetToolbarIconsList(Text*) override { return E_NOTIMPL; }
  // Fails like the rest, so a fake for a test that switches languages must override this as well
  // as SetLanguage if both are called.
  HRESULT OnLanguageIDChange(const Text&, IProgressSink*) override { return E_NOTIMPL; }
  HRESULT GetConditionalLabelData(const Text&, Variant*) override { return E_NOTIMPL; }
  HRESULT GetModuleFeature(const Text&, const Text&, OptText*) override { return E_NOTIMPL; }
  HRESULT GetFunctionIdIsOnline(int32_t*) override { return E_NOTIMPL; }
  HRESULT GetHeaderRefs(const Text&, OptText*, OptText*) override { return E_NOTIMPL; }
  HRESULT GetHeaderCtrlInfo(Mode, const Text&, Text*, Text*, Text*, int32_t*, int32_t*) override { return E_NOTIMPL; }
  HRESULT GetGuiLabel(const Text&, Text*) override { return E_NOTIMPL; }
  HRESULT SetSDKInitialization(const Text&) override { return E_NOTIMPL; }
  HRESULT GetSDKInitialization(Text*) override { return E_NOTIMPL; }
  HRESULT GetSDKInitHelp(Text*, Text*) override { return E_NOTIMPL; }
  HRESULT ParseInitString(const Text&, Text*) override { return E_NOTIMPL; }
};

}  // namespace kv::guixml::test
