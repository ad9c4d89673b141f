#pragma once
// The vocabulary of the parameter controls: the enumerations hosts use to drive rows and
// pages, the library's error numbers with their texts, and the controls' class ids and ProgIDs.

#include <cstdint>

#include "platform/com/ComBase.h"

// Kind of value a parameter row edits; selects the row's editor and the value form.
enum brvValueType : int32_t {
  brvTypeString = 0,
  brvTypeInteger = 1,
  brvTypeLong = 2,
  brvTypeBoolean = 3,
  brvTypeDouble = 4,
  brvTypeDecimal = 5,
  brvTypeDate = 6,
  brvTypeCurrency = 7,
  brvTypeList = 8,
  brvTypeBitfield = 9,
  brvTypeArray = 10,
  brvTypeHexadecimal = 11,
};

// Result of reading and checking a row's value.
enum brvErrorCode : int32_t {
  brvErrorNone = 0,
  brvErrorUnknown = 1,
  brvErrorTypeMismatch = 2,
  brvErrorSyntax = 3,
  brvErrorRange = 4,
  brvErrorLength = 5,
  brvErrorCharSet = 6,
};

// State of a parameter on a page (bits).
enum brvParamState : int32_t {
  brvStateNormal = 0,
  brvStateReadOnly = 1,
  brvStateDynamic = 2,
  brvStateChanged = 4,
  brvStateNeeded = 8,
  brvStateError = 16,
  brvStateRangeError = 32,
  brvStateOtherError = 64,
  brvStateDataDirty = 128,
  brvStateInitValue = 256,
  brvStateDynOffline = 512,
};

// Pictures of the icon store.
enum brvImageId : int32_t {
  brvImageBlank = 0,
  brvImageFolder = 1,
  brvImageMethod = 2,
  brvImageDialog = 3,
  brvImageInfo = 4,
  brvImageLocked = 5,
  brvImageInitValue = 6,
  brvImageChanged = 7,
  brvImageDynamic1 = 8,
  brvImageDynamic2 = 9,
  brvImageDynOffline = 10,
  brvImageNeeded = 11,
  brvImageError = 12,
  brvImageRangeErr = 13,
  brvImageInputErr = 14,
  brvImageCritical = 15,
  brvImageExclamation = 16,
  brvImageQuestion = 17,
  brvImageInformation = 18,
};

// How a clickable picture behaves (note the lower-case "b" of brvbuttonNone).
enum brvButtonMode : int32_t { brvbuttonNone = 0, brvButtonFlat = 1, brvButtonEmbossed = 2 };

enum brvEdgeType : int32_t {
  brvEdgeNone = 0,
  brvEdgeSimple = 1,
  brvEdgeSunken = 2,
  brvEdgeEngraved = 3,
  brvEdgeBorder = 4,
};

enum brvTitleStyle : int32_t { brvTitleNone = 0, brvTitleStandard = 1, brvTitleDialog = 2 };

enum ddtypeAction : int32_t { ddtypeMenu = 0, ddtypeMethod = 1, ddtypeEditBox = 2 };

namespace kv::brv {

// The library's own errors: the object-error base plus 1 to 3.
inline constexpr int32_t kObjectErrorBase = -2147221504;
inline constexpr int32_t kErrNotInitialized = kObjectErrorBase + 1;      // "Object is not initialized."
inline constexpr int32_t kErrAlreadyInitialized = kObjectErrorBase + 2;  // "Object is already initialized."
inline constexpr int32_t kErrNotInCollection = kObjectErrorBase + 3;     // "Object not in collection."
// The run time's numbers the controls raise or name.
inline constexpr int32_t kErrSetAtRunTime = 382;
inline constexpr int32_t kErrSetAtDesignTime = 383;
inline constexpr int32_t kErrGetAtRunTime = 393;
inline constexpr int32_t kErrGetAtDesignTime = 394;
inline constexpr int32_t kErrInvalidCall = 5;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrSubscript = 9;
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrObjectNotSet = 91;
inline constexpr int32_t kErrInvalidUseOfNull = 94;
inline constexpr int32_t kErrInvalidPropertyValue = 380;
inline constexpr int32_t kErrNoArrayElement = 340;
inline constexpr int32_t kErrCannotRemove = 362;

// Scale modes of a row.
inline constexpr int16_t kScaleTwips = 1;
inline constexpr int16_t kScalePixels = 3;
inline constexpr int32_t kTwipsPerPixel = 15;

}  // namespace kv::brv

// Class ids and ProgIDs of the library's controls.
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVEdit =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C01}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVMenuItem =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C02}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVArray =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C03}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVCheck =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C04}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVDropList =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C05}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVBitList =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C06}");

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVToolTip =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C08}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVImageList =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C07}");

inline constexpr const char* kProgIdBRVEdit = "KvParamControls.BRVEdit";
inline constexpr const char* kProgIdBRVImageList = "KvParamControls.BRVImageList";
inline constexpr const char* kProgIdBRVToolTip = "KvParamControls.BRVToolTip";
inline constexpr const char* kProgIdBRVMenuItem = "KvParamControls.BRVMenuItem";
inline constexpr const char* kProgIdBRVArray = "KvParamControls.BRVArray";
inline constexpr const char* kProgIdBRVCheck = "KvParamControls.BRVCheck";
inline constexpr const char* kProgIdBRVDropList = "KvParamControls.BRVDropList";
inline constexpr const char* kProgIdBRVBitList = "KvParamControls.BRVBitList";
