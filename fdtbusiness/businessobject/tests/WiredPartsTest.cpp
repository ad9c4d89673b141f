// The parts the business object hands its work to: the bus master configuration part built when
// the model is configured and parsed back, the language of IDtm::SetLanguage, and the dialog
// provider registered with the business object.

#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ComCreate.h"

namespace botest {
namespace {

using WiredParts = BusinessRig;
using kv::ApartmentLanguage;

TEST_F(WiredParts, TheConfiguredModelHasItsBusMasterPartWhichParsesBack) {
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  const std::string part = bo->BusMasterConfigurationPart();
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(bo->ParseBusMasterConfigurationPart(part), S_OK);
  ASSERT_EQ(bo->BuildBusMasterConfigurationPart(), S_OK);
  EXPECT_EQ(bo->BusMasterConfigurationPart(), part);
  // A refused text changes nothing.
  EXPECT_EQ(bo->ParseBusMasterConfigurationPart("0G"), E_INVALIDARG);
  ASSERT_EQ(bo->BuildBusMasterConfigurationPart(), S_OK);
  EXPECT_EQ(bo->BusMasterConfigurationPart(), part);
}

TEST_F(WiredParts, SetLanguageStoresNothingWhileThePackageIsUnknownThenSetsTheModelsLanguage) {
  auto bo = NewBusinessObject();
  ASSERT_EQ(bo->put_FDTDTMState(4), S_OK);  // Running
  VARIANT_BOOL result = VARIANT_FALSE;
  ASSERT_EQ(bo->SetLanguage(1031, &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_FALSE(bo->HasContext());
  EXPECT_EQ(bo->Language(), 1033);

  ComPtr<IDDContext> context = bo->ComponentModel();
  ASSERT_EQ(bo->SetLanguage(1031, &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(bo->Language(), 1031);
  EXPECT_EQ(ApartmentLanguage(), "de");
  std::string language;
  ASSERT_EQ(context->get_LanguageIdentifier(&language), S_OK);
  EXPECT_EQ(language, "de");

  // Refused in a state that does not accept it.
  ASSERT_EQ(bo->put_FDTDTMState(1), S_OK);
  ASSERT_EQ(bo->SetLanguage(1036, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(ApartmentLanguage(), "de");
}

TEST_F(WiredParts, TheDialogProviderIsACreatableClassOfTheLibrary) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(kv::fdtbusiness::kFdtDialogProviderProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, kv::fdtbusiness::kFdtDialogProviderClassId);
  ComPtr<IFdtDialogProvider> provider;
  ASSERT_EQ(kv::CreateInstance(kv::fdtbusiness::kFdtDialogProviderProgId, &provider), S_OK);
  ASSERT_TRUE(provider);
  // The business object hands itself to it as model provider.
  auto bo = NewBusinessObject();
  ASSERT_EQ(provider->Initialize(bo.Get()), S_OK);
  ComPtr<IFdtModelProvider> model;
  ASSERT_EQ(provider->get_ModelProvider(model.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(model);
}

}  // namespace
}  // namespace botest
