#pragma once
// CBuiltinLibrary: the built-in method library. One object serves one method run of a compiled
// method body: it holds the run's result, its stop and retry flags, the abort methods, the values
// for the next message text and the variables the run reached by name, and at its end restores
// what the run changed and did not keep (SaveValues).
//
// The slots are implemented in several files, one per family of built-ins; this header also holds
// the helpers they share: message texts, error reports, variable access with the run's backups,
// the method-context check, the trace scope of a built-in and the bounded copy into caller
// buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "ddmodel/engine/TraceScope.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/StringTable.h"

class CDDDefinitionSet;
class CDDVariable;
class CDDArray;
class CDataSet;
class IBRVTracer;

// Identifier lists are zero-terminated arrays from compiled code: never walked past this many.
inline constexpr int32_t kMaxIdentifiers = 256;

// Placed between the texts of several set status bits or bit enumerators (not CR LF).
inline constexpr const char kStatusTextSeparator[] = "\x13\x10";

// The name of a variable that always reads as a Float NaN, never as an item of the device.
inline constexpr const char kNaNVariableName[] = "___BRV___NaN";

class CBuiltinLibrary;

// The trace scope of one built-in call ("BuiltinMethod <name>"): the engine's trace protocol with
// the run's trace settings.
class CBuiltinTraceScope : public CTraceScope {
public:
  // text: the whole stack text, e.g. "BuiltinMethod SetCommStatus".
  CBuiltinTraceScope(CBuiltinLibrary& library, const char* text);
};

class CBuiltinLibrary : public IBRVBuiltinLibrary {
public:
  // Fresh run state; reads the trace settings from the registry.
  CBuiltinLibrary();
  // Ends the run: while bound to an engine context, the backups of every item the run reached
  // are restored (what SaveValues kept has none any more) and a changed run object is written
  // back; then everything owned is released.
  ~CBuiltinLibrary() override;
  CBuiltinLibrary(const CBuiltinLibrary&) = delete;
  CBuiltinLibrary& operator=(const CBuiltinLibrary&) = delete;

  // ---- the run ----
  void Initialize(int32_t access, IEngineContext* context, const CDDDefinition* method, CDDObject* object) override;
  bool IsReady() override { return true; }
  void ResetContext() override;
  void SetArgumentCollection(CVBCollection* collection) override;
  int32_t GetResult() override { return m_Result; }
  void SetResult(int32_t result) override { m_Result = result; }
  bool GetStopFlag() override { return m_StopFlag; }
  bool GetCommAbortFlag() override { return m_RetryFlag; }
  CDDDefinitionList* GetAbortMethods() override { return m_AbortMethods.get(); }

  // ---- communication handling ----
  int32_t SetCommStatusAlt(int32_t mask, int32_t handling) override;
  int32_t SetCommStatus(int32_t mask, int32_t handling) override;
  int32_t SetDeviceStatusAlt(int32_t mask, int32_t handling) override;
  int32_t SetDeviceStatus(int32_t mask, int32_t handling) override;
  int32_t SetAllRespCodeAlt(int32_t handling) override;
  int32_t SetAllRespCode(int32_t handling) override;
  int32_t SetNoDeviceAlt(int32_t handling) override;
  int32_t SetNoDevice(int32_t handling) override;
  int32_t SetRespCodeAlt(int32_t responseCode, int32_t handling) override;
  int32_t SetRespCode(int32_t responseCode, int32_t handling) override;
  int32_t SetXmtrCommStatus(int32_t mask, int32_t handling) override;
  int32_t SetXmtrAllData(int32_t handling) override;
  int32_t SetXmtrDeviceStatus(int32_t mask, int32_t handling) override;
  int32_t SetXmtrAllRespCode(int32_t handling) override;
  int32_t SetXmtrData(int32_t code1, int32_t code2, int32_t handling) override;
  int32_t SetXmtrNoDevice(int32_t handling) override;
  int32_t SetXmtrRespCode(int32_t responseCode, int32_t handling) override;

  bool Abort(const CStrPP& message) override;
  bool Abort(bool showMessage) override;
  bool Abort(const char* message) = delete;
  int32_t Acknowledge(const CStrPP& text, const int32_t* ids) override;
  bool AddAbortMethod(const CStrPP& name) override;

  bool AssignDouble(const CStrPP& name, double value) override;
  bool AssignFloat(const CStrPP& name, float value) override;
  bool AssignInt(const CStrPP& name, int32_t value) override;
  bool AssignLong(const CStrPP& name, int32_t value) override;
  bool AssignStr(const CStrPP& name, const CStrPP& value) override;
  bool AssignVar(const CStrPP& destination, const CStrPP& source) override;
  bool AssignArrayValue(const CStrPP& name, int32_t index, const CDDCommonVariant& value) override;
  bool VAvalue(const CStrPP& name, int32_t index, CDDCommonVariant& value) override;
  double Atof(const CStrPP& text) override;
  int32_t Atoi(const CStrPP& text) override;
  bool AssignDoubleAlt(const CStrPP& name, double value) override;

  void Debug(const CStrPP& text, const int32_t* ids) override;
  double DvarValue(const CStrPP& name) override;
  void Delay(int32_t seconds, const CStrPP& text, const int32_t* ids) override;
  void Display(const CStrPP& text, const int32_t* ids) override;
  void DisplayCommStatus(int32_t status) override;
  void DisplayDeviceStatus(int32_t status) override;
  void DisplayResponseStatus(int32_t command, int32_t responseCode) override;
  void DisplayXmtrStatus(const CStrPP& statusVariable, int32_t status) override;

  int32_t ExtSendCommand(int32_t command, CStrPP& status, CStrPP& moreStatus, CStrPP& moreData) override;
  int32_t ExtSendCommandTrans(int32_t command, int32_t transaction, CStrPP& status, CStrPP& moreStatus,
                              CStrPP& moreData) override;
  bool AssignFloatAlt(const CStrPP& name, float value) override;
  double Fgetval() override;
  double FloatValue(const CStrPP& name) override;
  double Fsetval(double value) override;
  double FloatValueAlt(const CStrPP& name) override;
  CStrPP Ftoa(float value) override;
  int32_t GetDevVarValue(const CStrPP& text, const int32_t* ids, const CStrPP& name) override;
  int32_t GetDouble(double* value) override;
  int32_t GetFloat(float* value) override;
  int32_t GetSigned(int32_t* value) override;
  int32_t GetString(char* buffer, int32_t maxLength) override;
  int32_t GetUnsigned(uint32_t* value) override;
  int32_t GetDictionaryString(const CStrPP& source, CStrPP& destination, int32_t maxLength) override;
  int32_t GetLocalVarValue(const CStrPP& text, const int32_t* ids, CDDCommonVariant& value) override;
  int32_t GetMoreStatus(CStrPP& moreStatus, CStrPP& moreData) override;
  void GetStatusCodeString(const CStrPP& statusVariable, int32_t status, char* buffer, int32_t maxLength) override;

  uint32_t TickCount() override;
  bool AssignIntAlt(const CStrPP& name, int32_t value) override;
  int32_t Igetval() override;
  int32_t IntValue(const CStrPP& name) override;
  int32_t Isetval(int32_t value) override;
  int32_t IntValueAlt(const CStrPP& name) override;
  CStrPP Itoa(int32_t value) override;
  bool AssignLongAlt(const CStrPP& name, int32_t value) override;
  int32_t Lgetval() override;
  int32_t LongValue(const CStrPP& name) override;
  int32_t Lsetval(int32_t value) override;
  int32_t LongValueAlt(const CStrPP& name) override;

  void ProcessAbort() override;
  void PutMessage(const CStrPP& text, const int32_t* ids) override;
  bool RemoveAbortMethod(const CStrPP& name) override;
  void RemoveAllAbortMethods() override;
  void RspcodeString(int32_t command, int32_t responseCode, CStrPP& destination, int32_t maxLength) override;
  int32_t SaveValues() override;
  bool AssignStrAlt(const CStrPP& name, const CStrPP& value) override;
  void StringValue(const CStrPP& name, char* buffer, int32_t maxLength) override;
  int32_t SelectFromList(const CStrPP& text, const int32_t* ids, const CStrPP& list) override;
  void ShellExecute(const CStrPP& command) override;
  int32_t Send(int32_t command, CStrPP& status) override;
  int32_t SendCommand(int32_t command) override;
  int32_t SendCommandTrans(int32_t command, int32_t transaction) override;
  int32_t SendTrans(int32_t command, int32_t transaction, CStrPP& status) override;
  int32_t SETNUMBEROFRETRIES(int32_t number) override;
  int32_t VARID(const CStrPP& name) override;
  bool AssignVarAlt(const CStrPP& destination, const CStrPP& source) override;
  void ReadCommand(const CStrPP& commandName) override;
  void WriteCommand(const CStrPP& commandName) override;
  bool AssignArrayValueAlt(const CStrPP& name, int32_t index, const CDDCommonVariant& value) override;

  int32_t PutDoubleValue(const CStrPP& name, int32_t index, double value) override;
  int32_t GetDoubleValue(const CStrPP& name, int32_t index, double* value) override;
  int32_t PutFloatValue(const CStrPP& name, int32_t index, float value) override;
  int32_t GetFloatValue(const CStrPP& name, int32_t index, float* value) override;
  int32_t PutSignedValue(const CStrPP& name, int32_t index, int32_t value) override;
  int32_t GetSignedValue(const CStrPP& name, int32_t index, int32_t* value) override;
  int32_t PutStringValue(const CStrPP& name, int32_t index, const CStrPP& value, int32_t maxLength) override;
  int32_t GetStringValue(const CStrPP& name, int32_t index, CStrPP& destination, int32_t* length) override;
  int32_t PutUnsignedValue(const CStrPP& name, int32_t index, uint32_t value) override;
  int32_t GetUnsignedValue(const CStrPP& name, int32_t index, uint32_t* value) override;

  void DelayTime(int32_t seconds) override;
  double DoubleValueOf(int32_t function, const CDDCommonVariant& value) override;
  int32_t LongValueOf(int32_t function, const CDDCommonVariant& value) override;
  double DoubleArrayValueOf(int32_t function, const CDDCommonVariant& first, const CDDCommonVariant& second) override;
  int32_t LongArrayValueOf(int32_t function, const CDDCommonVariant& first, const CDDCommonVariant& second) override;
  void AddUnitConversion(int32_t code, double factor, double offset, const CStrPP& unit,
                         const CStrPP& secondText) override;

  // ---- message texts ----
  // The part of a multilingual text for the engine's current language ("en" without engine).
  CStrPP FilterText(const CStrPP& text);
  // A string-table text, filtered; an id without entry gives the empty text.
  CStrPP LoadText(uint32_t id);
  // The filtered text with its placeholders filled from `values` when that holds an entry, else
  // from the argument collection. The argument collection is emptied in both cases.
  CStrPP FormatText(const CStrPP& text, const CVBCollection& values);
  // The same with one value, filed under "s" (the "%{s}" placeholder).
  CStrPP FormatText(const CStrPP& text, const CDDCommonVariant& value);
  // The message text of a display built-in. Without ids the filtered text comes back with no
  // placeholder expanded. With ids, the value texts of the variables the ids name fill the
  // placeholders in list order ("%{0}", "%{s1}": the first identifier's value), followed by the
  // entries of the argument collection; an identifier that names no item is reported ("Bad
  // VARIABLE_ID", level 2) and its place shows "Bad VARIABLE_ID <id>". Empties the argument
  // collection.
  CStrPP FormatMessageText(const CStrPP& text, const int32_t* ids);
  // Title of message boxes: the running method's label, else "Message" in the current language.
  CStrPP MessageTitle();

  // ---- error reports ----
  // Shows the text as a critical message. Level 0 and 1: the run stops only when the user
  // cancels. Level 2 and above: the message closes by itself after 600, the run stops and its
  // abort methods are dropped.
  void ReportError(const CStrPP& text, int32_t level);
  // A value that the built-in `name` cannot convert: "Wrong variable type." ... at level 2.
  void ReportTypeError(const CDDCommonVariant& value, const CStrPP& name);
  // Name of a value's tag: "Null", "Boolean", "Integer", "Long", "Float", "Double", "Currency",
  // "DateTime", "String", "Byte", "UnsignedLong", "UnsignedInteger"; empty for another tag.
  static CStrPP TypeNameOfValue(const CDDCommonVariant& value);

  // ---- variable access ----
  // A fresh copy of the variable (owned by the caller), read for the run through the data set of
  // the run's access type and backed up there on first access. A missing definition or an item
  // that is not a variable is reported at level 2 and throws ECommonException 0x80004001 from
  // "CBuiltinLibrary::AccessVariable". The name "___BRV___NaN" gives a Float variable holding
  // a quiet NaN without reading anything.
  CDDVariable* AccessVariable(const CDDDefinition* definition);
  // The value of the variable AccessVariable would hand out (as getFilledValue gives it), read and
  // backed up the same way, for a caller that only reads the value: no copy of the variable.
  CDDCommonVariant AccessVariableValue(const CDDDefinition* definition);
  // The same for arrays.
  CDDArray* AccessArray(const CDDDefinition* definition);
  // True when the run's object is a variable and the running method is one of its actions;
  // reports "DD Syntax Error: Wrong context!" (level 2) when the object is a variable but the
  // method is not among its actions.
  bool CheckMethodContext();
  // The run's variable takes the value (marked to be written when writable and not Local); the
  // answer is the data set's new stored copy, which the caller makes the run's object copy.
  CDDObject* SetObjectValue(const CDDCommonVariant& value);

  // ---- helpers of the built-ins ----
  // Copies at most maxLength characters of text and a terminating zero into the caller's buffer
  // (which holds maxLength + 1 characters). Nothing is written for a null buffer or a negative
  // length. Answers whether the whole text fitted.
  static bool CopyToCallerBuffer(const CStrPP& text, char* buffer, int32_t maxLength);
  // The identifiers of a zero-terminated list up to its 0, at most kMaxIdentifiers; none for null.
  static std::vector<int32_t> IdentifierList(const int32_t* ids);
  // The definition that `name` names in the data set of the run's access type (owned by the
  // caller), or null.
  CDDDefinition* LookUpDefinition(const CStrPP& name);
  // The data set of the run's access type, null when unbound (error 1001 when it is of another make).
  CDataSet* RunDataSet();
  // The run's data set for an access to the item by AccessVariable, AccessArray or
  // AccessVariableValue, with the item recorded as accessed; a missing definition or data set fails
  // the access as they do.
  CDataSet& AccessDataSet(const CDDDefinition* definition);

  // ---- user-interaction and value built-ins ----
  // Called only inside a catch block: reports what the built-in caught at level 2 (the run
  // stops), unless it is the failure of AccessVariable, which has shown its own report.
  void ReportBuiltinFailure(const char* builtin) noexcept;

  // ---- array and function built-ins ----
  // One element of the named array, read for the run: BI_SUCCESS, or BI_ABORT with the stop flag
  // set (a missing name silently; an array that cannot be read or an index outside it reported
  // at level 2).
  int32_t GetArrayValue(const CStrPP& name, int32_t index, CDDCommonVariant& value);
  // The same, multiplied by the element type's scaling factor when that is not 1.0.
  int32_t GetScaledArrayValue(const CStrPP& name, int32_t index, CDDCommonVariant& value);
  // Sets one element (an index outside the array changes nothing) and stores the array, marked to
  // be written unless Local: BI_SUCCESS or BI_ABORT as GetArrayValue.
  int32_t PutArrayValue(const CStrPP& name, int32_t index, const CDDCommonVariant& value);
  // The function of that code of one value, or of two values. An unknown code gives the empty
  // value; so does any failure, which also sets the stop flag. Never throws.
  CDDCommonVariant ValueOf(int32_t function, const CDDCommonVariant& value);
  CDDCommonVariant BinaryValueOf(int32_t function, const CDDCommonVariant& first, const CDDCommonVariant& second);

  // ---- communication built-ins ----
  // A nonzero command response code under the all-response-codes handling: __ABORT__ sets the
  // stop flag, __RETRY__ the retry flag, __IGNORE__ does nothing.
  void HandleResponseCode(int32_t responseCode);

  // ---- state, for the built-ins and their tests ----
  IEngineContext* getContext() const { return m_Context; }
  int32_t getAccess() const { return m_Access; }
  int32_t getAllRespCodeHandling() const { return m_AllRespCodeHandling; }
  int32_t getXmtrAllRespCodeHandling() const { return m_XmtrAllRespCodeHandling; }
  int32_t getNoDeviceHandling() const { return m_NoDeviceHandling; }
  int32_t getXmtrNoDeviceHandling() const { return m_XmtrNoDeviceHandling; }
  int32_t getNumberOfRetries() const { return m_NumberOfRetries; }
  // The retry flag applies to the Send it was set for: each Send clears it before it starts.
  void putRetryFlag(bool value) { m_RetryFlag = value; }
  void SetStopFlag() { m_StopFlag = true; }
  const CVBCollection* getArguments() const { return m_Arguments.get(); }
  const CDDDefinitionSet* getAccessedDefinitions() const { return m_AccessedDefinitions.get(); }
  CDDObject* getObjectCopy() const { return m_ObjectCopy.get(); }
  const CDDDefinition* getMethodDefinition() const { return m_MethodDefinition.get(); }
  bool getTraceOn() const { return m_TraceOn; }
  uint32_t getTraceLevel() const { return m_TraceLevel; }
  uint32_t getTraceInfoLevel() const { return m_TraceInfoLevel; }
  int32_t getTracedCallCount() const { return *m_TracedCallCount; }

private:
  friend class CBuiltinTraceScope;

  // Runs the abort methods in list order; false when one of them threw (the rest are skipped).
  bool RunAbortMethods();
  // Shared part of AccessVariable and AccessArray: the object read for the run.
  CDDObject* AccessItem(const CDDDefinition* definition, bool wantArray);
  [[noreturn]] void FailAccess(const CDDDefinition* definition);

  IEngineContext* m_Context = nullptr;
  int32_t m_Access = 0;
  int32_t m_AllRespCodeHandling = i_ddbhIgnore;
  int32_t m_XmtrAllRespCodeHandling = i_ddbhIgnore;
  int32_t m_NoDeviceHandling = i_ddbhAbort;
  int32_t m_XmtrNoDeviceHandling = i_ddbhAbort;
  int32_t m_Result = 0;
  bool m_StopFlag = false;
  bool m_RetryFlag = false;
  int32_t m_NumberOfRetries = 3;
  std::unique_ptr<CDDDefinitionList> m_AbortMethods;
  std::unique_ptr<CVBCollection> m_Arguments;
  std::unique_ptr<CDDDefinitionSet> m_AccessedDefinitions;
  std::unique_ptr<CDDObject> m_ObjectCopy;
  std::unique_ptr<CDDDefinition> m_MethodDefinition;
  std::unique_ptr<int32_t> m_TracedCallCount;
  bool m_TraceOn = false;
  uint32_t m_TraceLevel = 1;
  uint32_t m_TraceInfoLevel = 0;
};
