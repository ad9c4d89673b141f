#pragma once
// CErrorReporter: turns the errors the engine meets while evaluating the device description into
// reports. Each report decides how the error is handled (the handler result), goes to the tracer
// and, unless the reporter is silent (run-time errors always), is shown to every user interface
// as a critical message in the engine's current language, with the call stack as help text.
//
// The reporter reaches the tracer, the user-interface sink and the language through its hub
// (AttachContext); a part that is missing is skipped, and the handler result is answered all the
// same (also without a hub).

#include <cstdint>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/foundation/CStrPP.h"

class CErrorReporter final : public IBRVErrorReporter {
public:
  void AttachContext(IEngineContext* context) override { m_Hub = context; }
  bool QueryDisconnect() override { return true; }
  void Disconnect() override { m_Hub = nullptr; }
  // -2, -1: i_ddhrFireError; 3, 6, 12: i_ddhrDoNotDisplay (not shown); others i_ddhrStandard.
  // Silent: neither traced nor shown.
  int32_t ObjectError(CDDObject* object, int32_t errorType, const CStrPP& message) override;
  // Kinds 3 to 6 (errors): i_ddhrStandard, shown; every other kind: i_ddhrDoNotDisplay. Always traced.
  int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) override;
  // Always traced; shown unless silent; i_ddhrStandard.
  int32_t EvaluationError(const CStrPP& message) override;
  // Traced and shown, silent or not; i_ddhrStandard.
  int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) override;
  void SetSilentMode(bool silent) override { m_Silent = silent; }
  bool GetSilentMode() override { return m_Silent; }

private:
  // The hub's language ("en" without a hub).
  CStrPP Language() const;
  // Shows a critical message under the string-table title `titleId` with the stack block as help.
  void Show(uint32_t titleId, const CStrPP& prompt);
  IBRVTracer* Tracer() const;

  bool m_Silent = false;
  IEngineContext* m_Hub = nullptr;
};

// A new error reporter (not silent, no hub), owned by the caller; null when it cannot be made.
IBRVErrorReporter* CreateErrorReporter();

// The line that heads an object report: the keyword of the item's kind, a blank, its name and
// ": ", then for kinds with a label the label in `language` ("VARIABLE PRESSURE: Pressure";
// "TRANSACTION READ_PRESSURE, 0: "). Empty for an item of another kind, or none.
CStrPP DescribeObject(CDDObject* object, const CStrPP& language);
