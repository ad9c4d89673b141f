// The interfaces' enumerations carry the model's numbers: checked here once, at compile time.
#include "ddmodel/automation/AutomationEnums.h"

#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDType.h"

namespace {
// Takes two unrelated enumeration types, so an interface enumerator can be held against a model
// one; constexpr lets static_assert evaluate it during compilation.
template <class A, class B>
constexpr bool Same(A a, B b) {
  // Both sides are cast to one integer type first, so the numbers are compared without mixing
  // enumeration types.
  return static_cast<int32_t>(a) == static_cast<int32_t>(b);
}
}  // namespace

// Compares selected enumerators, the Max included: a change that shifts one of them on one side
// only stops the build here.
static_assert(Same(i_ddvTUndefined, ddvTUndefined) && Same(i_ddvTFloat, ddvTFloat) && Same(i_ddvTASCII, ddvTASCII) &&
              Same(i_ddvTObjectRef, ddvTObjectRef) && Same(i_ddvTMax, ddvTMax));
static_assert(Same(i_ddvhTWrite, ddvhTWrite) && Same(i_ddvhTRead, ddvhTRead));
static_assert(Same(i_ddsoTHardware, ddsoTHardware) && Same(i_ddsoTCommError, ddsoTCommError) &&
              Same(i_ddsoTIgnoreInHandheld, ddsoTIgnoreInHandheld));
// Exchanging the two numbers on one side alone would fail both comparisons.
static_assert(Same(i_ddosGood, ddosGood) && Same(i_ddosBad, ddosBad));
static_assert(Same(i_ddosrAuto, ddosrAuto) && Same(i_ddosrManual, ddosrManual));
static_assert(Same(i_ddosCDV, ddosCDV) && Same(i_ddosCALL, ddosCALL));
static_assert(Same(i_ddvCCorrection, ddvCCorrection) && Same(i_ddvCLocal, ddvCLocal) && Same(i_ddvCMax, ddvCMax));
static_assert(Same(i_ddmsTDialog, ddmsTDialog) && Same(i_ddmsTUserDefine, ddmsTUserDefine) &&
              Same(i_ddmsTMax, ddmsTMax));
static_assert(Same(i_ddmiqTDisplayValue, ddmiqTDisplayValue) && Same(i_ddmiqTHidden, ddmiqTHidden) &&
              Same(i_ddmiqTMax, ddmiqTMax));
static_assert(Same(i_ddrcTUndefined, ddrcTUndefined) && Same(i_ddrcTSUCCESS, ddrcTSUCCESS) &&
              Same(i_ddrcTMISC_ERROR, ddrcTMISC_ERROR));
static_assert(Same(i_ddrcsTUndefined, ddrcsTUndefined) && Same(i_ddrcsTEmbedded, ddrcsTEmbedded) &&
              Same(i_ddrcsTReference, ddrcsTReference));
static_assert(Same(i_BI_SUCCESS, BI_SUCCESS) && Same(i_BI_ERROR, BI_ERROR) && Same(i_BI_NO_DEVICE, BI_NO_DEVICE) &&
              Same(i_BI_RETRY, BI_RETRY));
// Both sides are interface enumerators here. Each Max shares its number with a named enumerator
// instead of lying one past it, so a loop up to Max has to include Max. Moving a Max to another
// number means changing this line too.
static_assert(Same(i_ddbTMax, i_ddbTFunction) && Same(i_ddbKMax, i_ddbKFF) && Same(i_ddiTMax, i_ddiTName));
