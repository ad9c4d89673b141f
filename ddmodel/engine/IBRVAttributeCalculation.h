#pragma once
// The attribute-calculation interface: fills in the attributes of device-description items,
// answers their validity and runs methods. Implemented by every device package and by the
// library's own StandardAttributeCalculation (the system items).
//
// The declaration order of the virtual operations is a binary contract with every device package:
// add nothing in between, change no signature.
//
// Calling protocol of the engine:
// - Init with the engine context, then Initialize (which creates and registers the items);
// - every attribute request goes to the package's per-kind operation first and then to the
//   standard calculation's same operation with the object the package returned; the engine keeps
//   what the standard calculation returns;
// - validity: the package's answer is stored as the object's validity, then the standard
//   calculation's answer is the result;
// - ExecuteMethod: the standard calculation first (result ignored), then the package's (the result);
// - on disconnection ResetContext, then deletion (the package's calculation first).
//
// The per-kind operations take an item object and return the object the engine is to use from
// then on (usually the same object with its attributes filled in).

#include <cstdint>

class CDDObject;
class CDDMenu;
class CDDMethod;
class CDDVariable;
class IEngineContext;

class IBRVAttributeCalculation {
public:
  // slot 0
  virtual ~IBRVAttributeCalculation() = default;
  // slots 1-4
  // Attaches the calculation to one engine (the context is not owned).
  virtual void Init(IEngineContext* context) = 0;
  virtual bool IsReady() = 0;
  // Forgets the engine context.
  virtual void ResetContext() = 0;
  // Creates the calculation's items and registers them with the processing model.
  virtual void Initialize() = 0;
  // slots 5-13
  virtual CDDObject* CalculateArray(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateBlock(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateCollection(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateCommand(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateConnection(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateDomain(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateEditDisplay(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateItemArray(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateMenu(int32_t access, CDDObject* object) = 0;
  // slot 14
  virtual bool CalculateMenuValidity(int32_t access, CDDMenu* menu) = 0;
  // slot 15
  virtual CDDObject* CalculateMethod(int32_t access, CDDObject* object) = 0;
  // slot 16
  virtual bool CalculateMethodValidity(int32_t access, CDDMethod* method) = 0;
  // slot 17: runs the method for `object`; a built-in result (enumDDBuiltinResponses), -1 for a
  // method the calculation does not know.
  virtual int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) = 0;
  // slots 18-22
  virtual CDDObject* CalculateProgram(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateRecord(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateRefresh(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateUnit(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateVariable(int32_t access, CDDObject* object) = 0;
  // slot 23
  virtual bool CalculateVariableValidity(int32_t access, CDDVariable* variable) = 0;
  // slots 24-26
  virtual CDDObject* CalculateVariableList(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateWriteAsOne(int32_t access, CDDObject* object) = 0;
  virtual CDDObject* CalculateResponseCodes(int32_t access, CDDObject* object) = 0;
};
