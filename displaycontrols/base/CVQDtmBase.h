#pragma once
// Process-wide layout defaults of the value display controls, the texts for values that are
// not a number or infinite, the names of three reserved variables, and the test that tells
// the printed forms of such values.

#include <cstdint>
#include <string>

class CVQDtmBase {
public:
  // Building an object does nothing; every member is static.
  CVQDtmBase() = default;
  CVQDtmBase(const std::string& /*text*/, int32_t /*a*/, int32_t /*b*/) {}

  static constexpr const char* ccNaN = "IEEE: NOT A NUMBER";
  static constexpr const char* ccInfinitePlus = "IEEE: +INFINITE";
  static constexpr const char* ccInfiniteMinus = "IEEE: -INFINITE";
  static constexpr const char* ccInfinitePlusShort = "+INF";
  static constexpr const char* ccInfiniteMinusShort = "-INF";
  static constexpr const char* ccFDTUserLevel = "__BRV__FDTUserLevel";
  static constexpr const char* ccBRVDataSetLockState = "__BRV__DATASETLOCKSTATE";
  static constexpr const char* ccBRVDisabledFunctionIDs = "__BRV__DISABLEDFUNCTIONIDS";

  static constexpr int32_t ciMaxControlLength = 2000;  // widest value column, pixels
  static constexpr int32_t ciMinControlLength = 80;    // narrowest value column
  static constexpr int32_t ciMinLabelLength = 30;      // narrowest label column
  static constexpr int32_t ciMinUnitLength = 0;        // narrowest unit column
  static constexpr int32_t ciMinControlHeight = 18;    // lowest control height

  // Raises each gap (label to value, value to state icon, icon to unit) to the value given
  // when that is larger; gaps never shrink. They start at 20, 10 and 1.
  static void SetDefDistances(int32_t labelControl, int32_t controlIcon, int32_t iconUnit);
  static int32_t GetDefDistanceLabelControl();
  static int32_t GetDefDistanceControlIcon();
  static int32_t GetDefDistanceIconUnit();
  // Raises the state-icon width (starting at 1) to the width given when that is larger.
  static void SetDefIcondx(int32_t width);
  static int32_t GetDefIcondx();

  // Recognises the printed forms of not-a-number and infinity: a text holding "#" or beginning
  // with "1.$" gives 1 and, in *out, ccInfiniteMinus / ccInfinitePlus when it holds "#INF"
  // (minus when it begins with "-"), else ccNaN. Any other text gives 0 and an empty *out.
  // *out is replaced in every case (out may be null).
  static int isNaN(const std::string& text, std::string* out);
};
