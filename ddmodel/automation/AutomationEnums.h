#pragma once
// The enumerations of the automation interfaces. Every value carries the number of the model's
// enumeration of the same meaning, so members pass values through unchanged.
//
// Where the model already names its values as the interfaces do, the interface type is the
// model's own type: it is declared here and its values come with the model header named beside
// it. The other enumerations are declared here with the interfaces' names. The enumerations of
// the context's interfaces (communication mode and signal, message icons, handler results) are
// those of ddmodel/engine/EngineParts.h.

#include <cstdint>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/foundation/AccessType.h"  // enumDDAccessType: i_ddmaTUnknown -1, i_ddmaTOnline 0, i_ddmaTOffline 1
#include "ddmodel/foundation/CDDCommonVariant.h"  // enumVariantType: i_vtNull 1 … i_vtUnsignedInteger 12, i_vtMax
#include "ddmodel/foundation/CDDDefinition.h"     // enumDDObjectKind: i_ddoKUndefined -1 … i_ddoKResponseCodesDef 18

using i_enumVariantType = enumVariantType;
using i_enumDDObjectKind = enumDDObjectKind;
inline constexpr i_enumDDObjectKind i_ddoKMax = i_ddoKResponseCodesDef;

// ddmodel/items/CDDCommand.h: i_ddcoTCommand 0, i_ddcoTDataExchange 1, i_ddcoTRead 2, i_ddcoTWrite 3, i_ddcoTMax.
enum enumDDCommandOperationType : int32_t;
using i_enumDDCommandOperationType = enumDDCommandOperationType;
// ddmodel/items/CDDCommand.h: i_ddcTUnknown -1, i_ddcTSlot 0, i_ddcTBlock 1, i_ddcTNumber 2, i_ddcTMax.
enum enumDDCommandClassType : int32_t;
using i_enumDDCommandClassType = enumDDCommandClassType;
// ddmodel/items/CDDDataItem.h: i_dddiTUndefined -1, i_dddiTConstant 0, i_dddiTReference 1, i_dddiTMax.
enum enumDDDataItemType : int32_t;
using i_enumDDDataItemType = enumDDDataItemType;
// ddmodel/items/CDDBlock.h: i_ddbTUndefined -1, i_ddbTPhysical 0, i_ddbTTransducer 1, i_ddbTFunction 2.
enum enumDDBlockType : int32_t;
using i_enumDDBlockType = enumDDBlockType;
inline constexpr auto i_ddbTMax = static_cast<i_enumDDBlockType>(2);
// ddmodel/items/CDDBlock.h: i_ddbKUndefined -1, i_ddbKPB 0, i_ddbKFF 1.
enum enumDDBlockKind : int32_t;
using i_enumDDBlockKind = enumDDBlockKind;
inline constexpr auto i_ddbKMax = static_cast<i_enumDDBlockKind>(1);
// ddmodel/items/CDDBlock.h: i_ddiTUnknown -1, i_ddiTIndex 0, i_ddiTName 1.
enum enumDDSlotIndexType : int32_t;
using i_enumDDSlotIndexType = enumDDSlotIndexType;
inline constexpr auto i_ddiTMax = static_cast<i_enumDDSlotIndexType>(1);
using i_enumDDAccessType = enumDDAccessType;
inline constexpr auto i_ddmaTMax = static_cast<i_enumDDAccessType>(1);
// An access as the engine counts it (an int32), as the interfaces name it.
inline i_enumDDAccessType AccessOf(int32_t access) { return static_cast<i_enumDDAccessType>(access); }
// ddmodel/items/CDDMethod.h: i_ddaTUnknown -1, i_ddaTValue 0, i_ddaTVariable 1.
enum enumDDArgumentType : int32_t;
using i_enumDDArgumentType = enumDDArgumentType;
inline constexpr auto i_ddaTMax = static_cast<i_enumDDArgumentType>(1);
// ddmodel/items/CDDMethod.h: i_ddmCCorrection 0 … i_ddmCTune 18, i_ddmCMax.
enum enumDDMethodClass : int32_t;
using i_enumDDMethodClass = enumDDMethodClass;

enum i_enumDDVariableType : int32_t {
  i_ddvTUndefined = -1,
  i_ddvTFloat = 0,
  i_ddvTDouble = 1,
  i_ddvTInt = 2,
  i_ddvTUnsigned = 3,
  i_ddvTEnumerator = 4,
  i_ddvTBitEnumerator = 5,
  i_ddvTIndex = 6,
  i_ddvTASCII = 7,
  i_ddvTPackedASCII = 8,
  i_ddvTPassword = 9,
  i_ddvTBitString = 10,
  i_ddvTEUC = 11,
  i_ddvTOCtet = 12,
  i_ddvTVisible = 13,
  i_ddvTDate = 14,
  i_ddvTTime = 15,
  i_ddvTDateAndTime = 16,
  i_ddvTDuration = 17,
  i_ddvTTimeValue = 18,
  i_ddvTObjectRef = 19,
  i_ddvTMax = 19,
};

enum i_enumDDVariableHandlingType : int32_t {
  i_ddvhTWrite = 0,
  i_ddvhTRead = 1,
  i_ddvhTMax = 1,
};

enum i_enumDDStatusOtherType : int32_t {
  i_ddsoTHardware = 0,
  i_ddsoTSoftware = 1,
  i_ddsoTProcess = 2,
  i_ddsoTMode = 3,
  i_ddsoTData = 4,
  i_ddsoTMisc = 5,
  i_ddsoTEvent = 6,
  i_ddsoTState = 7,
  i_ddsoTSelfCorrecting = 8,
  i_ddsoTCorrectable = 9,
  i_ddsoTUncorrectable = 10,
  i_ddsoTSummary = 11,
  i_ddsoTDetail = 12,
  i_ddsoTMore = 13,
  i_ddsoTCommError = 14,
  i_ddsoTIgnoreInHandheld = 15,
  i_ddsoTMax = 15,
};

enum i_enumDDOutputStatusClassMode : int32_t {
  i_ddosGood = 0,
  i_ddosBad = 1,
  i_ddosMMax = 1,
};

enum i_enumDDOutputStatusReliability : int32_t {
  i_ddosrAuto = 0,
  i_ddosrManual = 1,
  i_ddosrCMax = 3,
};

enum i_enumDDOutputStatusClass : int32_t {
  i_ddosCDV = 0,
  i_ddosCTV = 1,
  i_ddosCAO = 2,
  i_ddosCALL = 3,
  i_ddosCMax = 3,
};

enum i_enumDDVariableClassType : int32_t {
  i_ddvCCorrection = 0,
  i_ddvCComputation = 1,
  i_ddvCInput = 2,
  i_ddvCLocalDisplay = 3,
  i_ddvCAnalogOutput = 4,
  i_ddvCFrequency = 5,
  i_ddvCDiscrete = 6,
  i_ddvCHart = 7,
  i_ddvCDevice = 8,
  i_ddvCDynamic = 9,
  i_ddvCDiagnostic = 10,
  i_ddvCService = 11,
  i_ddvCLocal = 12,
  i_ddvCAlarm = 13,
  i_ddvCContained = 14,
  i_ddvCOutput = 15,
  i_ddvCOperate = 16,
  i_ddvCSensorCorrection = 17,
  i_ddvCTune = 18,
  i_ddvCMax = 18,
};

enum i_enumDDMenuStyleType : int32_t {
  i_ddmsTDialog = 0,
  i_ddmsTWindow = 1,
  i_ddmsTUserDefine = 2,
  i_ddmsTMax = 2,
};

enum i_enumDDMenuItemQualificationType : int32_t {
  i_ddmiqTDisplayValue = 0,
  i_ddmiqTReadOnly = 1,
  i_ddmiqTReview = 2,
  i_ddmiqTHidden = 3,
  i_ddmiqTMax = 3,
};

enum i_enumDDResponseCodeType : int32_t {
  i_ddrcTUndefined = -1,
  i_ddrcTSUCCESS = 0,
  i_ddrcTDATA_ENTRY_WARNING = 1,
  i_ddrcTMISC_WARNING = 2,
  i_ddrcTDATA_ENTRY_ERROR = 3,
  i_ddrcTMODE_ERROR = 4,
  i_ddrcTPROCESS_ERROR = 5,
  i_ddrcTMISC_ERROR = 6,
  i_ddrcTMax = 6,
};

enum i_enumDDResponseCodeSpecifierType : int32_t {
  i_ddrcsTUndefined = -1,
  i_ddrcsTEmbedded = 0,
  i_ddrcsTReference = 1,
  i_ddrcsTMax = 1,
};

// The communication result of every transaction and the result of every method.
enum i_enumDDBuiltinResponses : int32_t {
  i_BI_SUCCESS = 0,
  i_BI_ERROR = -1,
  i_BI_ABORT = -2,
  i_BI_NO_DEVICE = -3,
  i_BI_COMM_ERR = -4,
  i_BI_CONTINUE = -5,
  i_BI_RETRY = -6,
};
