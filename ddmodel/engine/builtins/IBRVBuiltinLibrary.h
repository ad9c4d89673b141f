#pragma once
// The built-in method library as the compiled method bodies of a device package see it.
//
// The declaration order of the virtual operations is a binary contract with every device package
// (the bodies call the operations by slot): add nothing in between, change no signature. The slot
// number of each operation is given in its comment.
//
// One library object serves one method run. A compiled body:
//   1. gets an object from the engine context (IEngineContext::GetBuiltinLibrary) and calls
//      Initialize (access type of the run, the engine context, the running method's definition,
//      the object the method runs for);
//   2. calls built-ins; after one that can stop the run (communication, messages, assignments) it
//      reads GetStopFlag, and when it is set and the body does not run as an abort method itself,
//      calls Abort(false) and leaves the body by an exception;
//   3. at the normal end calls SaveValues, then GetResult; on any exception SetResult(BI_ABORT)
//      and then GetResult;
//   4. deletes the object (which ends the run: unsaved changes go back) and returns the result.
//
// Conventions: "name" arguments name a device-description item; "ids" is a zero-terminated array
// of item identifiers, or null; texts are multilingual ("default|de|German|..."). Operations ending
// in "Alt" call the operation of the same name without it and return its answer. Built-ins never
// let a device-description error pass as an exception unless their description says so: they
// report it to the user and answer a failure value. Caller buffers are written up to the maximum
// length given plus the terminating zero.

#include <cstdint>

class CStrPP;
class CDDDefinition;
class CDDDefinitionList;
class CDDObject;
class CDDCommonVariant;
class CVBCollection;
class IEngineContext;

// How a nonzero response code or a status is handled by the communication built-ins.
enum i_enumDDBuiltinHandlingType : int32_t {
  i_ddbhIgnore = 0,  // __IGNORE__
  i_ddbhAbort = 1,   // __ABORT__
  i_ddbhRetry = 2,   // __RETRY__
};

class IBRVBuiltinLibrary {
public:
  // slot 0: ends the run (see above).
  virtual ~IBRVBuiltinLibrary() = default;

  // ---- the run (slots 1-9) ----
  // 1: binds the object to a run; object may be null.
  virtual void Initialize(int32_t access, IEngineContext* context, const CDDDefinition* method, CDDObject* object) = 0;
  // 2: always true.
  virtual bool IsReady() = 0;
  // 3: forgets the engine context; the object is then deleted without touching any data set.
  virtual void ResetContext() = 0;
  // 4: values for the next message text; takes ownership (null: an empty collection).
  virtual void SetArgumentCollection(CVBCollection* collection) = 0;
  // 5, 6: the run's result (an enumDDBuiltinResponses value).
  virtual int32_t GetResult() = 0;
  virtual void SetResult(int32_t result) = 0;
  // 7: true when the compiled body must abort.
  virtual bool GetStopFlag() = 0;
  // 8: the retry flag of the last communication built-in.
  virtual bool GetCommAbortFlag() = 0;
  // 9: the abort-method list, held by the object.
  virtual CDDDefinitionList* GetAbortMethods() = 0;

  // ---- communication handling (slots 10-26) ----
  virtual int32_t SetCommStatusAlt(int32_t mask, int32_t handling) = 0;             // 10
  virtual int32_t SetCommStatus(int32_t mask, int32_t handling) = 0;                // 11
  virtual int32_t SetDeviceStatusAlt(int32_t mask, int32_t handling) = 0;           // 12
  virtual int32_t SetDeviceStatus(int32_t mask, int32_t handling) = 0;              // 13
  virtual int32_t SetAllRespCodeAlt(int32_t handling) = 0;                          // 14
  virtual int32_t SetAllRespCode(int32_t handling) = 0;                             // 15
  virtual int32_t SetNoDeviceAlt(int32_t handling) = 0;                             // 16
  virtual int32_t SetNoDevice(int32_t handling) = 0;                                // 17
  virtual int32_t SetRespCodeAlt(int32_t responseCode, int32_t handling) = 0;       // 18
  virtual int32_t SetRespCode(int32_t responseCode, int32_t handling) = 0;          // 19
  virtual int32_t SetXmtrCommStatus(int32_t mask, int32_t handling) = 0;            // 20
  virtual int32_t SetXmtrAllData(int32_t handling) = 0;                             // 21
  virtual int32_t SetXmtrDeviceStatus(int32_t mask, int32_t handling) = 0;          // 22
  virtual int32_t SetXmtrAllRespCode(int32_t handling) = 0;                         // 23
  virtual int32_t SetXmtrData(int32_t code1, int32_t code2, int32_t handling) = 0;  // 24
  virtual int32_t SetXmtrNoDevice(int32_t handling) = 0;                            // 25
  virtual int32_t SetXmtrRespCode(int32_t responseCode, int32_t handling) = 0;      // 26

  // ---- slots 27-30 ----
  // 27: shows the message, then Abort(false).
  virtual bool Abort(const CStrPP& message) = 0;
  // 28: optionally shows the abort message, runs the abort methods, sets the stop flag.
  virtual bool Abort(bool showMessage) = 0;
  // A plain text would convert to bool: name the message as a CStrPP.
  bool Abort(const char* message) = delete;
  virtual int32_t Acknowledge(const CStrPP& text, const int32_t* ids) = 0;  // 29
  virtual bool AddAbortMethod(const CStrPP& name) = 0;                      // 30

  // ---- assignments and values (slots 31-41) ----
  virtual bool AssignDouble(const CStrPP& name, double value) = 0;                                      // 31
  virtual bool AssignFloat(const CStrPP& name, float value) = 0;                                        // 32
  virtual bool AssignInt(const CStrPP& name, int32_t value) = 0;                                        // 33
  virtual bool AssignLong(const CStrPP& name, int32_t value) = 0;                                       // 34
  virtual bool AssignStr(const CStrPP& name, const CStrPP& value) = 0;                                  // 35
  virtual bool AssignVar(const CStrPP& destination, const CStrPP& source) = 0;                          // 36
  virtual bool AssignArrayValue(const CStrPP& name, int32_t index, const CDDCommonVariant& value) = 0;  // 37
  virtual bool VAvalue(const CStrPP& name, int32_t index, CDDCommonVariant& value) = 0;                 // 38
  virtual double Atof(const CStrPP& text) = 0;                                                          // 39
  virtual int32_t Atoi(const CStrPP& text) = 0;                                                         // 40
  virtual bool AssignDoubleAlt(const CStrPP& name, double value) = 0;                                   // 41

  // ---- slots 42-49 ----
  virtual void Debug(const CStrPP& text, const int32_t* ids) = 0;                    // 42
  virtual double DvarValue(const CStrPP& name) = 0;                                  // 43
  virtual void Delay(int32_t seconds, const CStrPP& text, const int32_t* ids) = 0;   // 44
  virtual void Display(const CStrPP& text, const int32_t* ids) = 0;                  // 45
  virtual void DisplayCommStatus(int32_t status) = 0;                                // 46
  virtual void DisplayDeviceStatus(int32_t status) = 0;                              // 47
  virtual void DisplayResponseStatus(int32_t command, int32_t responseCode) = 0;     // 48
  virtual void DisplayXmtrStatus(const CStrPP& statusVariable, int32_t status) = 0;  // 49

  // ---- slots 50-67 ----
  virtual int32_t ExtSendCommand(int32_t command, CStrPP& status, CStrPP& moreStatus, CStrPP& moreData) = 0;  // 50
  virtual int32_t ExtSendCommandTrans(int32_t command, int32_t transaction, CStrPP& status, CStrPP& moreStatus,
                                      CStrPP& moreData) = 0;                                              // 51
  virtual bool AssignFloatAlt(const CStrPP& name, float value) = 0;                                       // 52
  virtual double Fgetval() = 0;                                                                           // 53
  virtual double FloatValue(const CStrPP& name) = 0;                                                      // 54
  virtual double Fsetval(double value) = 0;                                                               // 55
  virtual double FloatValueAlt(const CStrPP& name) = 0;                                                   // 56
  virtual CStrPP Ftoa(float value) = 0;                                                                   // 57
  virtual int32_t GetDevVarValue(const CStrPP& text, const int32_t* ids, const CStrPP& name) = 0;         // 58
  virtual int32_t GetDouble(double* value) = 0;                                                           // 59
  virtual int32_t GetFloat(float* value) = 0;                                                             // 60
  virtual int32_t GetSigned(int32_t* value) = 0;                                                          // 61
  virtual int32_t GetString(char* buffer, int32_t maxLength) = 0;                                         // 62
  virtual int32_t GetUnsigned(uint32_t* value) = 0;                                                       // 63
  virtual int32_t GetDictionaryString(const CStrPP& source, CStrPP& destination, int32_t maxLength) = 0;  // 64
  virtual int32_t GetLocalVarValue(const CStrPP& text, const int32_t* ids, CDDCommonVariant& value) = 0;  // 65
  virtual int32_t GetMoreStatus(CStrPP& moreStatus, CStrPP& moreData) = 0;                                // 66
  virtual void GetStatusCodeString(const CStrPP& statusVariable, int32_t status, char* buffer,
                                   int32_t maxLength) = 0;  // 67

  // ---- slots 68-79 ----
  // 68: the tick count in milliseconds.
  virtual uint32_t TickCount() = 0;
  virtual bool AssignIntAlt(const CStrPP& name, int32_t value) = 0;   // 69
  virtual int32_t Igetval() = 0;                                      // 70
  virtual int32_t IntValue(const CStrPP& name) = 0;                   // 71
  virtual int32_t Isetval(int32_t value) = 0;                         // 72
  virtual int32_t IntValueAlt(const CStrPP& name) = 0;                // 73
  virtual CStrPP Itoa(int32_t value) = 0;                             // 74
  virtual bool AssignLongAlt(const CStrPP& name, int32_t value) = 0;  // 75
  virtual int32_t Lgetval() = 0;                                      // 76
  virtual int32_t LongValue(const CStrPP& name) = 0;                  // 77
  virtual int32_t Lsetval(int32_t value) = 0;                         // 78
  virtual int32_t LongValueAlt(const CStrPP& name) = 0;               // 79

  // ---- slots 80-99 ----
  // 80: runs the abort methods and sets the stop flag.
  virtual void ProcessAbort() = 0;
  virtual void PutMessage(const CStrPP& text, const int32_t* ids) = 0;  // 81
  virtual bool RemoveAbortMethod(const CStrPP& name) = 0;               // 82
  virtual void RemoveAllAbortMethods() = 0;                             // 83
  virtual void RspcodeString(int32_t command, int32_t responseCode, CStrPP& destination,
                             int32_t maxLength) = 0;  // 84
  // 85: keeps what the run changed so far; always 0.
  virtual int32_t SaveValues() = 0;
  virtual bool AssignStrAlt(const CStrPP& name, const CStrPP& value) = 0;                                  // 86
  virtual void StringValue(const CStrPP& name, char* buffer, int32_t maxLength) = 0;                       // 87
  virtual int32_t SelectFromList(const CStrPP& text, const int32_t* ids, const CStrPP& list) = 0;          // 88
  virtual void ShellExecute(const CStrPP& command) = 0;                                                    // 89
  virtual int32_t Send(int32_t command, CStrPP& status) = 0;                                               // 90
  virtual int32_t SendCommand(int32_t command) = 0;                                                        // 91
  virtual int32_t SendCommandTrans(int32_t command, int32_t transaction) = 0;                              // 92
  virtual int32_t SendTrans(int32_t command, int32_t transaction, CStrPP& status) = 0;                     // 93
  virtual int32_t SETNUMBEROFRETRIES(int32_t number) = 0;                                                  // 94
  virtual int32_t VARID(const CStrPP& name) = 0;                                                           // 95
  virtual bool AssignVarAlt(const CStrPP& destination, const CStrPP& source) = 0;                          // 96
  virtual void ReadCommand(const CStrPP& commandName) = 0;                                                 // 97
  virtual void WriteCommand(const CStrPP& commandName) = 0;                                                // 98
  virtual bool AssignArrayValueAlt(const CStrPP& name, int32_t index, const CDDCommonVariant& value) = 0;  // 99

  // ---- array elements (slots 100-109) ----
  virtual int32_t PutDoubleValue(const CStrPP& name, int32_t index, double value) = 0;    // 100
  virtual int32_t GetDoubleValue(const CStrPP& name, int32_t index, double* value) = 0;   // 101
  virtual int32_t PutFloatValue(const CStrPP& name, int32_t index, float value) = 0;      // 102
  virtual int32_t GetFloatValue(const CStrPP& name, int32_t index, float* value) = 0;     // 103
  virtual int32_t PutSignedValue(const CStrPP& name, int32_t index, int32_t value) = 0;   // 104
  virtual int32_t GetSignedValue(const CStrPP& name, int32_t index, int32_t* value) = 0;  // 105
  virtual int32_t PutStringValue(const CStrPP& name, int32_t index, const CStrPP& value,
                                 int32_t maxLength) = 0;  // 106
  // 107: length is in and out.
  virtual int32_t GetStringValue(const CStrPP& name, int32_t index, CStrPP& destination, int32_t* length) = 0;
  virtual int32_t PutUnsignedValue(const CStrPP& name, int32_t index, uint32_t value) = 0;   // 108
  virtual int32_t GetUnsignedValue(const CStrPP& name, int32_t index, uint32_t* value) = 0;  // 109

  // ---- slots 110-115 ----
  // 110: waits, serving the thread's events meanwhile.
  virtual void DelayTime(int32_t seconds) = 0;
  virtual double DoubleValueOf(int32_t function, const CDDCommonVariant& value) = 0;  // 111
  virtual int32_t LongValueOf(int32_t function, const CDDCommonVariant& value) = 0;   // 112
  virtual double DoubleArrayValueOf(int32_t function, const CDDCommonVariant& first,
                                    const CDDCommonVariant& second) = 0;  // 113
  virtual int32_t LongArrayValueOf(int32_t function, const CDDCommonVariant& first,
                                   const CDDCommonVariant& second) = 0;  // 114
  virtual void AddUnitConversion(int32_t code, double factor, double offset, const CStrPP& unit,
                                 const CStrPP& secondText) = 0;  // 115
};

// Export of the object-model library: a new library object on every call, owned by the caller
// (deleted through the interface). The engine context's GetBuiltinLibrary hands out the same.
extern "C" [[gnu::visibility("default")]] IBRVBuiltinLibrary* GetBuiltinLibrary();
