#pragma once
// CDataSet: the online or offline data set of one engine. It holds its own copy of every item
// object with the flags the engine consults, the availability times, the modified flag, the
// definition locks, the dependency tables that decide when attributes must be evaluated again,
// and the method backups of the built-in method library. It reads and writes the data-set stream.
//
// Items whose data category has bit 1 (the processing model's CheckDataCategory) are held equal in
// both data sets: a flag change or a store is repeated in the other data set.
//
// Used on the engine's thread only (checked in debug builds at every lock and store); definition
// locks guard against re-entrance on that thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "platform/loop/ThreadAffinity.h"

class CDDObjectSet;
class CDDObjectPtr;
class CDDDefinitionSetSet;
class CDDVariable;
class CDDArray;
class CDDCommonVariant;
class IProcessingModel;

class CDataSet : public IDataSet {
public:
  // The version written to and accepted from the data-set stream.
  static constexpr int32_t kStreamVersion = 2;
  // Availability time of a new data set (negative: values stay available for ever).
  static constexpr int32_t kDefaultAvailability = -1000;

  explicit CDataSet(int32_t access);
  // Lock tokens still alive lose their data set (destroying them later does nothing).
  ~CDataSet() override;
  CDataSet(const CDataSet&) = delete;
  CDataSet& operator=(const CDataSet&) = delete;

  // ---- IDataSetStatus ----
  // Keeps the context and takes the processing model and the other access type's data set.
  void AttachContext(IEngineContext* context) override;
  bool QueryDisconnect() override;
  // Forgets the context, the processing model and the other data set.
  void Disconnect() override;
  bool GetModified() override { return m_Modified; }
  void PutModified(bool modified) override { m_Modified = modified; }
  void AddNewObject(CDDObject* object) override;
  [[nodiscard]] CDDDefinition* DefinitionById(int32_t id) override;
  [[nodiscard]] CDDDefinition* Definition(const CStrPP& name) override;
  [[nodiscard]] CDDDefinitionSet* DefinitionSet(int32_t kind) override;
  [[nodiscard]] CDDObject* ReadObject(const CDDDefinition& definition) override;
  [[nodiscard]] CDefinitionLock* LockDefinition(const CDDDefinition& definition) override;
  bool IsDefinitionLocked(const CDDDefinition& definition) override;
  int32_t StoreObject(CDefinitionLock* token, CDDObject* object) override;
  // Available, IsChecked and ToBeWritten exist on variables and arrays only: for other items the
  // setters do nothing and the getters answer false. AttributesAvailable exists on every item.
  // A definition the data set does not hold changes nothing and answers false.
  void SetVariableAvailable(bool value, const CDDDefinition* definition) override;
  bool GetVariableAvailable(const CDDDefinition& definition) override;
  void SetVariableIsChecked(bool value, const CDDDefinition* definition) override;
  bool GetVariableIsChecked(const CDDDefinition& definition) override;
  void SetVariableToBeWritten(bool value, const CDDDefinition* definition) override;
  bool GetVariableToBeWritten(const CDDDefinition& definition) override;
  void SetAttributesAvailable(bool value, const CDDDefinition* definition) override;
  bool GetAttributesAvailable(const CDDDefinition& definition) override;
  // Whether any stored item is marked to be written.
  bool AnyVariableToBeWritten();

  // ---- IDataSet ----
  void SetAccessType(int32_t access) override { m_Access = access; }
  int32_t GetAccessType() override { return m_Access; }
  // A new time marks every Dynamic-class variable and array unavailable and gives it the time.
  void SetDynamicAvailability(int32_t time) override;
  int32_t GetDynamicAvailability() override { return m_DynamicAvailability; }
  // A new time marks every other variable and array unavailable and gives it the time.
  void SetStaticAvailability(int32_t time) override;
  int32_t GetStaticAvailability() override { return m_StaticAvailability; }
  // Version, then online: both availability times; offline: the run-time record of every
  // variable and array in id order and a closing record. Clears the modified flag.
  void WriteStream(std::ostream& stream) override;
  // Accepts versions 1 and 2; a newer version is ignored as a whole. Offline records are applied
  // by item name (never to __BRV__DTMOnlineState); afterwards the unit texts are taken from the
  // unit variables. A stream without a usable version, or a damaged or truncated one, keeps what
  // was applied before the damage and raises ESerializeException 0x80005000 (reported to the
  // engine's tracer as well).
  void ReadStream(std::istream& stream) override;
  void WriteObjectSet(std::ostream& stream) override;
  // Replaces the objects (when the stream holds a set) and rebuilds the name index.
  void ReadObjectSet(std::istream& stream) override;

  // ---- engine-internal operations ----
  // AddNewObject and StoreObject of an object the engine made and drops: the data set keeps the
  // object itself, not a copy of it. Everything held and answered is as with the copying forms.
  void AdoptNewObject(std::unique_ptr<CDDObject> object);
  int32_t AdoptObject(CDefinitionLock* token, std::unique_ptr<CDDObject> object);
  // AdoptObject of a copy of `held` (the stored variable of the token's item, as InspectObject
  // finds it) with `value` put into it, made in `held` itself, and in the twin's variable where the
  // store is mirrored and the twin holds a copy of `held` but for what a store stamps: what is held
  // and answered is as with the copy. Null, with nothing done, when the store may not change `held`
  // in place (a plain variable with a value set, not lent, not kept for a rollback): the caller
  // stores a copy then.
  std::optional<int32_t> StoreValueInPlace(CDefinitionLock* token, CDDVariable& held, const CDDCommonVariant& value);
  // The stored object as ReadObject finds it (its attributes marked unavailable when they must be
  // evaluated again), in place: for the engine's parts that only look at it and change nothing.
  // Valid until the data set next changes; null when the data set does not hold the item.
  CDDObject* InspectObject(const CDDDefinition& definition);
  // Hands `look` the stored object as InspectObject finds it, in place, for code that may call back
  // into the engine while it looks (a user interface that is shown the object): until `look`
  // returns, a store of the item puts a new object into the entry instead of changing the lent one,
  // which stays as it was and alive. False, with nothing called, when the data set lacks the item.
  template <class Look>
  bool Lend(const CDDDefinition& definition, Look&& look) {
    CDDObject* stored = InspectObject(definition);
    if (stored == nullptr) return false;
    LendStored(*stored, std::forward<Look>(look));
    return true;
  }
  // Lend for an object that InspectObject or FindStoredObject answered and nothing has changed since.
  template <class Look>
  void LendStored(CDDObject& stored, Look&& look) {
    const LendScope lent(*this, stored);
    look(stored);
  }
  // The stored object itself (not a copy), or null.
  CDDObject* FindStoredObject(const CDDDefinition& definition);
  CDDObject* FindStoredObjectById(int32_t id);
  CDDObject* FindStoredObjectByName(const CStrPP& name);

  // Items whose relations were registered after a calculation without reads.
  bool IsCalculated(const CDDDefinition& definition) const;
  // Marks the item; answers whether it was marked already.
  bool MarkCalculated(const CDDDefinition& definition);
  // The Dynamic-class variable was read while the item's attributes were calculated.
  void AddDynamicDependency(const CDDDefinition& item, const CDDDefinition& variable);
  // The item's attribute calculation read the variable.
  void AddValueDependency(const CDDDefinition& item, const CDDDefinition& variable);

  // Method backups of the built-in method library.
  // A variable (ReadVariable) or array (ReadArray) through the processing model, backed up on
  // first access during the run; null for other kinds or when not attached. The caller owns it.
  CDDObject* GetMethodObject(const CDDDefinition& definition);
  // GetMethodObject for a caller that wants the variable's value only: the value as getFilledValue
  // gives it; the object read becomes the backup itself instead of a copy of it. Null (after the
  // same read and backup) when the item is no variable or was not read.
  std::optional<CDDCommonVariant> GetMethodVariableValue(const CDDDefinition& definition);
  // Shows every backed-up item of the set (all when null) with its current value, except the
  // excluded one, and drops those backups.
  void KeepMethodObjects(const CDDDefinitionSet* definitions, const CDDDefinition* excluded);
  // Puts back the backed-up items of the set (all when null) and drops those backups. Only while
  // attached.
  void RestoreMethodObjects(const CDDDefinitionSet* definitions);
  void RestoreMethodObject(const CDDObject& backup);
  // Number of method backups held.
  int32_t GetMethodBackupCount() const;

  // Copies the values of `source` into this data set, as an upload ends (online into offline) and
  // a download starts (offline into online): every variable but those of data category 4 (each data
  // set keeps its own), then every array, then every record, each in id order, taken as ReadObject
  // hands it out. A variable's error code and text are cleared when the code is not 0, an array's
  // when either is set. Each is stored under its lock (not when the item is locked); a variable is
  // assigned into the held one where Store would, and left as it is where it holds the copy already
  // (HoldsStoredCopy). Into the online data set, each variable is then
  // marked available or not by `available`, and at the end every item's attributes are marked
  // unavailable. With `differs`, the variables are compared before they are stored
  // (differs(taken, held): taken is the source's variable itself, held this data set's, each read as
  // InspectObject reads it, to be only looked at; held is null when this data set lacks the item)
  // until the first that differs; answers whether one did.
  using CopyComparison = std::function<bool(const CDDVariable& taken, CDDVariable* held)>;
  bool CopyValuesFrom(CDataSet& source, bool available, const CopyComparison& differs);

  IEngineContext* GetContext() const { return m_Context; }

  // While set, a store hands the object it replaces to the keeper (the first one of each item)
  // instead of deleting it: what the item held before a series of stores, without a copy. Answers
  // the keeper it replaces.
  CDDObjectSet* KeepReplacedObjects(CDDObjectSet* keeper) {
    CDDObjectSet* outer = m_Replaced;
    m_Replaced = keeper;
    return outer;
  }

private:
  class Lock;
  struct LockTable;
  struct NameIndex;
  friend class Lock;

  // An object lent by Lend, for as long as the scope lives.
  class LendScope {
  public:
    LendScope(CDataSet& owner, const CDDObject& object);
    ~LendScope();
    LendScope(const LendScope&) = delete;
    LendScope& operator=(const LendScope&) = delete;

  private:
    CDataSet& m_Owner;
  };
  bool IsLent(const CDDObject& object) const;

  void Unlock(int32_t id, Lock* token);
  // The read of GetMethodObject; `backUp` tells whether the item still needs its backup.
  std::unique_ptr<CDDObject> ReadMethodObject(const CDDDefinition& definition, bool& backUp);
  // The stored entry of an item by ID (null: none). IDs from -65,535 to 65,535 (the engine's system
  // items have small negative ones) are found through an index by ID, rebuilt after the set of items
  // changed (new items, a data set read); every read and store looks an item up, over a set too
  // large to stay in the caches. Others are looked up in the set.
  CDDObjectPtr* EntryById(int32_t id) {
    // The index covers its lowest to its highest ID, all within the indexed range.
    if (!m_EntryIndexStale) {
      const uint64_t slot = static_cast<uint64_t>(static_cast<int64_t>(id) - m_EntryIndexLowest);
      if (slot < m_EntryIndex.size()) return m_EntryIndex[static_cast<std::size_t>(slot)];
    }
    return EntryByIdOutsideIndex(id);
  }
  // EntryById for an ID the index does not cover as it stands (or a stale index).
  CDDObjectPtr* EntryByIdOutsideIndex(int32_t id);
  void ItemsChanged() { m_EntryIndexStale = true; }
  // Whether changes of the item are repeated in the other data set.
  bool IsMirrored(const CDDObject& object);
  void MirrorStore(CDDObject& object);
  // StoreObject; with `owned` (holding `object`) the object itself is kept instead of a copy.
  int32_t Store(CDefinitionLock* token, CDDObject* object, std::unique_ptr<CDDObject>* owned);
  // The entry a store of the object under the token goes to; null, with the store's answer in
  // `refusal`, when it is refused or the item is unknown.
  CDDObjectPtr* EntryToStore(CDefinitionLock* token, const CDDObject* object, int32_t& refusal);
  // What every stored variable takes from the data set: its availability times, and availability
  // when it is local.
  void StampStoredVariable(CDDVariable& variable) const;
  // What storing `object` over `stored` changes besides the entry: the set's modified mark, the
  // attributes calculated from the variable's value, the name index. `result` is the store's answer
  // (rejected: nothing changed); the variable's own attributes, when stale, are marked by the caller
  // on the object it keeps.
  struct StoreEffects {
    int32_t result;
    bool ownAttributesStale;
  };
  StoreEffects NoteStore(CDDObject& object, CDDObject& stored);
  // NoteStore of a variable of the item `id` whose value changed, or whose pending write has
  // completed: the attributes calculated from it become unavailable. Answers whether the variable's
  // own attributes did (for the caller to mark on the object it keeps).
  bool MarkValueDependants(int32_t id);
  // The twin's variable of `held`'s item when a mirrored store of `held` with a new value may be made
  // in it in place (MirrorValueInPlace): a plain variable, not lent nor kept for a rollback, that
  // holds a copy of `held` but for the availability times and the available flag; else null.
  CDDVariable* TwinHoldingCopy(CDDVariable& held);
  // MirrorStore of `stored` into `twin` (found by TwinHoldingCopy before `stored` took its new value
  // and stamps), in place: `twin` becomes what the twin's adopting a copy of `stored` would keep.
  void MirrorValueInPlace(CDDVariable& stored, CDDVariable& twin);
  // The stored variable, when a store may make it a copy of `object` in place instead of replacing
  // it: both are plain variables, and no rollback waits for the object it would replace.
  CDDVariable* AssignableInPlace(CDDObject& stored, const CDDObject& object);
  // Stores what StoreObject stores of a copy of the object (its error cleared with `clearError`),
  // without changing the object: a plain variable is copied into the held one in place. The object
  // may be the other data set's own, which mirroring the store back may replace: the caller does
  // not use it afterwards.
  int32_t StoreCopyOf(CDefinitionLock* token, CDDObject& object, bool clearError);
  // Whether StoreCopyOf(token, taken, true) would leave the item's held variable as it is, and the
  // mirroring back the twin's (taken being the twin's own): then what the store and its mirroring
  // give a Local variable alike is given (the available flag, stamped now). False, with nothing
  // done, when the store may change anything: the item locked, a store that would replace the held
  // object, a field that differs, a mirroring other than in place.
  bool HoldsStoredCopy(int32_t id, CDDVariable& taken);
  // Mirrors a StoreCopyOf of the twin's own held variable back into it: the twin's variable is
  // brought in place to what a mirror store would put there (a new copy replacing it). False when
  // the object is not the twin's held variable, or a rollback in the twin keeps what stores replace:
  // then MirrorStore applies.
  bool MirrorBackInPlace(CDDVariable& stored, CDDObject& source, bool clearedError);
  // Puts the object into the entry; the one it replaces goes to the rollback's keeper or is deleted.
  CDDObject* Replace(CDDObjectPtr& entry, std::unique_ptr<CDDObject> object);
  // Gives a new value item the data set's availability times (AddNewObject).
  void PrepareNewObject(CDDObject& object);
  void EnterName(const CDDObject& object);
  void RebuildNameIndex();
  bool LookUpName(const CStrPP& name, int32_t& id);
  enum class Flag { Available, IsChecked, ToBeWritten, AttributesAvailable };
  void SetFlag(Flag flag, bool value, const CDDDefinition* definition);
  bool GetFlag(Flag flag, const CDDDefinition& definition);
  void SetFlagOn(Flag flag, bool value, CDDObject& object);
  void ApplyRecord(const CDDObject& record);
  void ReadStreamRecords(std::istream& stream, int32_t version);
  void UpdateUnitTexts();
  void ReportStreamError(const CStrPP& text);

  IEngineContext* m_Context = nullptr;
  std::unique_ptr<CDDObjectSet> m_Objects;
  // See EntryById; slot 0 holds ID m_EntryIndexLowest. In the model's pool, on its huge pages.
  std::vector<CDDObjectPtr*, PoolAllocator<CDDObjectPtr*>> m_EntryIndex;
  int32_t m_EntryIndexLowest = 0;
  bool m_EntryIndexStale = true;
  std::unique_ptr<LockTable> m_Locks;  // id -> live token (one entry per lock alive)
  bool m_Modified = false;
  int32_t m_DynamicAvailability = kDefaultAvailability;
  int32_t m_StaticAvailability = kDefaultAvailability;
  int32_t m_Access;
  int32_t m_StreamVersion = kStreamVersion;
  IProcessingModel* m_ProcessingModel = nullptr;
  IDataSet* m_Other = nullptr;
  CDataSet* m_Twin = nullptr;  // the other data set when it is an engine data set too
  kv::ThreadAffinity m_Thread;
  std::unique_ptr<CDDDefinitionSet> m_Calculated;
  std::unique_ptr<CDDDefinitionSetSet> m_DynamicDependencies;  // created on first use
  std::unique_ptr<CDDDefinitionSetSet> m_ValueDependencies;    // created on first use
  bool m_DependencySwitch = true;
  std::unique_ptr<NameIndex> m_Names;  // item name -> item id
  std::unique_ptr<CDDObjectSet> m_MethodBackups;
  CDDObjectSet* m_Replaced = nullptr;                      // see KeepReplacedObjects
  std::vector<const CDDObject*> m_Lent;                    // see Lend; the innermost last
  std::vector<std::unique_ptr<CDDObject>> m_LentReplaced;  // lent objects a store replaced, until no lend is left
};

// The data set as the engine's own class; null for a data set of another make, or of a class
// derived from it, which may read and store its own way.
inline CDataSet* EngineDataSetOrNull(IDataSet& dataSet) {
  return typeid(dataSet) == typeid(CDataSet) ? static_cast<CDataSet*>(&dataSet) : nullptr;
}

// Factories used by the object-model context (the caller owns the data set).
[[nodiscard]] IDataSet* CreateOnlineDataSet();
[[nodiscard]] IDataSet* CreateOfflineDataSet();

// The unit text that a unit variable gives: its value's text for the text kinds (ASCII, packed
// ASCII, password), otherwise the value's display text (FormatVariableValue).
CStrPP VariableUnitText(CDDVariable& unitVariable);

// Store helpers of the built-in method library; each works on the data set of the access type.
// A variable is stored through the processing model's StoreVariable (definition lock, availability
// times, attribute dependencies).
void EngineStoreVariable(IEngineContext* context, int32_t access, const CDDVariable& variable);
// A copy takes the value; it is marked to be written when writable and not of class Local.
void EngineSetVariableValue(IEngineContext* context, int32_t access, const CDDVariable& variable,
                            const CDDCommonVariant& value);
// A copy is marked unavailable (when readable and not Local) and its attributes unavailable.
void EngineInvalidateVariable(IEngineContext* context, int32_t access, const CDDVariable& variable);
// Stored under a definition lock (nothing when the definition is locked), then the attribute
// dependencies of the array are executed.
void EngineStoreArray(IEngineContext* context, int32_t access, const CDDArray& array);
// A copy takes the element (an index outside the array changes nothing) and is marked to be
// written unless Local.
void EngineSetArrayElement(IEngineContext* context, int32_t access, const CDDArray& array, int32_t index,
                           const CDDCommonVariant& value);
