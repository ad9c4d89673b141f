#pragma once
// A data set as the engine's parts and the device package see it: the store of the run-time state
// of every item for one access type (Online 0, Offline 1), with the flags the engine consults,
// the definition locks, the availability times and the data-set stream.
//
// The declaration order of the virtual operations is a binary contract with every device package:
// add nothing in between, change no signature. IDataSetStatus holds the first 22 slots (destructor
// included), IDataSet the remaining ten.
//
// Ownership: every object, definition, set and lock token that an operation returns is new and
// belongs to the caller; every object that an operation takes is copied, the caller keeps its own.

#include <cstdint>
#include <iosfwd>
#include <memory>

class CStrPP;
class CDDObject;
class CDDDefinition;
class CDDDefinitionSet;
class IEngineContext;

// A definition lock handed out by LockDefinition. While it exists the definition counts as locked
// in its data set; destroying it releases the lock. At most one exists per definition and data
// set, so an item that an outer operation is working on is not overwritten by a nested call.
// Hold it in a DefinitionLockPtr so that the lock is released when an exception passes through.
class CDefinitionLock {
public:
  virtual ~CDefinitionLock() = default;
  // The locked definition: the data set's own one of its id, copied only when asked for.
  virtual const CDDDefinition& getDefinition() const = 0;
  // The id of the locked definition (the token holds no copy of the definition).
  virtual int32_t getDefinitionID() const = 0;

protected:
  CDefinitionLock() = default;
  CDefinitionLock(const CDefinitionLock&) = delete;
  CDefinitionLock& operator=(const CDefinitionLock&) = delete;
};

using DefinitionLockPtr = std::unique_ptr<CDefinitionLock>;

class IDataSetStatus {
public:
  virtual ~IDataSetStatus() = default;

  // Component protocol driven by the engine context hub.
  virtual void AttachContext(IEngineContext* context) = 0;
  // True when no definition is locked.
  virtual bool QueryDisconnect() = 0;
  // Forgets the engine context.
  virtual void Disconnect() = 0;

  // Set when a stored value changed; cleared by the stream operations.
  virtual bool GetModified() = 0;
  virtual void PutModified(bool modified) = 0;

  // Adds a copy of a new item. A variable or array first receives the data set's availability
  // times (the object passed is changed too). An id already held raises the set's duplicate-key
  // error (ECommonException E_INVALIDARG).
  virtual void AddNewObject(CDDObject* object) = 0;

  // New copies (caller deletes); null when the data set holds no such item.
  [[nodiscard]] virtual CDDDefinition* DefinitionById(int32_t id) = 0;
  [[nodiscard]] virtual CDDDefinition* Definition(const CStrPP& name) = 0;
  // The definitions of every stored item of the kind (-1: all kinds); never null.
  [[nodiscard]] virtual CDDDefinitionSet* DefinitionSet(int32_t kind) = 0;
  // A copy of the stored item (attributes marked unavailable when they must be evaluated again),
  // or null.
  [[nodiscard]] virtual CDDObject* ReadObject(const CDDDefinition& definition) = 0;

  // A new lock token, or null when the definition is locked already (a sign that an outer
  // operation is working on the item).
  [[nodiscard]] virtual CDefinitionLock* LockDefinition(const CDDDefinition& definition) = 0;
  virtual bool IsDefinitionLocked(const CDDDefinition& definition) = 0;
  // Replaces the stored item by a copy of object. Answers 0 when the token is null or locks
  // another definition, -1 when the data set does not hold the item (nothing stored in either
  // case), 1 when a variable's, array's or record's value changed (the modified flag is then
  // set), 2 for items of other kinds and 3 for an unchanged value. A variable passed receives
  // the data set's availability times.
  virtual int32_t StoreObject(CDefinitionLock* token, CDDObject* object) = 0;

  // Flags of stored items. A null definition means every item the flag applies to.
  virtual void SetVariableAvailable(bool value, const CDDDefinition* definition) = 0;
  virtual bool GetVariableAvailable(const CDDDefinition& definition) = 0;
  virtual void SetVariableIsChecked(bool value, const CDDDefinition* definition) = 0;
  virtual bool GetVariableIsChecked(const CDDDefinition& definition) = 0;
  virtual void SetVariableToBeWritten(bool value, const CDDDefinition* definition) = 0;
  virtual bool GetVariableToBeWritten(const CDDDefinition& definition) = 0;
  virtual void SetAttributesAvailable(bool value, const CDDDefinition* definition) = 0;
  virtual bool GetAttributesAvailable(const CDDDefinition& definition) = 0;
};

class IDataSet : public IDataSetStatus {
public:
  virtual void SetAccessType(int32_t access) = 0;
  virtual int32_t GetAccessType() = 0;
  // Availability times in milliseconds (negative: values stay available for ever).
  virtual void SetDynamicAvailability(int32_t time) = 0;
  virtual int32_t GetDynamicAvailability() = 0;
  virtual void SetStaticAvailability(int32_t time) = 0;
  virtual int32_t GetStaticAvailability() = 0;
  // The data-set stream (the engine's persistent state).
  virtual void WriteStream(std::ostream& stream) = 0;
  virtual void ReadStream(std::istream& stream) = 0;
  // The whole object set with the availability times.
  virtual void WriteObjectSet(std::ostream& stream) = 0;
  virtual void ReadObjectSet(std::istream& stream) = 0;
};

// LockDefinition wrapped for scope-bound use: empty when the definition is locked already.
inline DefinitionLockPtr LockDefinitionScoped(IDataSetStatus& dataSet, const CDDDefinition& definition) {
  return DefinitionLockPtr(dataSet.LockDefinition(definition));
}
