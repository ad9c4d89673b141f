// CDataSet: item store, flags, locks, availability times, dependencies and method backups.
// The data-set stream is in DataSetStream.cpp.

#include "ddmodel/engine/CDataSet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/ItemCatalog.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

// ---- internals ---------------------------------------------------------------------------------

class CDataSet::Lock final : public CDefinitionLock {
public:
  Lock(CDataSet* owner, int32_t id) : m_Owner(owner), m_ID(id) {}
  ~Lock() override {
    if (m_Owner != nullptr) {
      try {
        m_Owner->Unlock(m_ID, this);
      } catch (...) {
        // Releasing never fails the caller.
        kv::IgnoreFailure();
      }
    }
  }
  const CDDDefinition& getDefinition() const override {
    if (!m_Definition) {
      const CDDObject* stored = m_Owner != nullptr ? m_Owner->FindStoredObjectById(m_ID) : nullptr;
      if (stored != nullptr && stored->getcDefinition() != nullptr)
        m_Definition.emplace(*stored->getcDefinition());
      else
        m_Definition.emplace(m_ID, CStrPP(), i_ddoKUndefined);
    }
    return *m_Definition;
  }
  int32_t getDefinitionID() const override { return m_ID; }
  void Orphan() { m_Owner = nullptr; }

  // A lock lives for one operation and every read and store takes one: its memory goes back to
  // its data set's spare blocks (LockTable), which the next lock is made in.
  void operator delete(Lock* lock, std::destroying_delete_t);

private:
  CDataSet* m_Owner;
  int32_t m_ID;                                       // a lock is by id: the definition itself is not copied for it
  mutable std::optional<CDDDefinition> m_Definition;  // made by getDefinition only
};

// The tokens alive: a handful at a time (one per operation on the call stack), so a short list
// searched from its end beats a tree that allocates for every lock.
struct CDataSet::LockTable {
  std::vector<std::pair<int32_t, Lock*>> live;  // one entry per token alive
  static constexpr std::size_t kSpareKept = 8;
  void* spare[kSpareKept];  // memory of released tokens
  std::size_t spareCount = 0;

  LockTable() = default;
  LockTable(const LockTable&) = delete;
  LockTable& operator=(const LockTable&) = delete;
  ~LockTable() {
    while (spareCount > 0) ::operator delete(spare[--spareCount]);
  }
  auto find(int32_t id) {
    return std::find_if(live.rbegin(), live.rend(), [id](const auto& entry) { return entry.first == id; });
  }
  bool holds(int32_t id) { return find(id) != live.rend(); }
  void* Block() { return spareCount > 0 ? spare[--spareCount] : ::operator new(sizeof(Lock)); }
  void Keep(void* block) {
    if (spareCount < kSpareKept) {
      spare[spareCount++] = block;
    } else {
      ::operator delete(block);
    }
  }
};

void CDataSet::Lock::operator delete(Lock* lock, std::destroying_delete_t) {
  CDataSet* owner = lock->m_Owner;  // null once the data set is gone
  lock->~Lock();
  if (owner != nullptr) {
    owner->m_Locks->Keep(lock);
  } else {
    ::operator delete(lock);
  }
}

// Item name -> item id, names compared byte-wise. An open-addressed table of indexes into a dense
// list of entries whose names sit one after the other in a single text pool: a catalog's names
// cost three arrays instead of a node and a string each.
struct CDataSet::NameIndex {
  struct Entry {
    uint32_t offset;  // of the name in the pool
    uint32_t length;
    uint32_t hash;
    int32_t id;
  };
  // In the model's pool, on its huge pages: a DTM's look-ups by name come a second apart.
  std::vector<Entry, PoolAllocator<Entry>> entries;
  std::vector<uint32_t, PoolAllocator<uint32_t>> slots;  // 0: empty, else entry index + 1; a power of two long
  std::basic_string<char, std::char_traits<char>, PoolAllocator<char>> pool;
  // Every stored item's name is a key: true until a store gives an item another name. While it
  // holds, a name the index lacks is no item's name, and nothing needs to be searched.
  bool complete = true;

  static uint32_t Hash(std::string_view text) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }
  std::string_view NameOf(const Entry& entry) const { return {pool.data() + entry.offset, entry.length}; }
  // The slot holding the name, or the empty slot where it would go.
  uint32_t& SlotOf(uint32_t hash, std::string_view text) {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint32_t& slot = slots[i];
      if (slot == 0) return slot;
      const Entry& entry = entries[slot - 1];
      if (entry.hash == hash && NameOf(entry) == text) return slot;
    }
  }
  Entry* Find(std::string_view text) {
    if (entries.empty()) return nullptr;
    const uint32_t slot = SlotOf(Hash(text), text);
    return slot != 0 ? &entries[slot - 1] : nullptr;
  }
  // The entry of the name, made with `id` when the name is new; answers whether it was made.
  std::pair<Entry*, bool> Emplace(std::string_view text, int32_t id) {
    // At most three quarters of the slots are taken.
    if ((entries.size() + 1) * 4 > slots.size() * 3) Grow();
    const uint32_t hash = Hash(text);
    uint32_t& slot = SlotOf(hash, text);
    if (slot != 0) return {&entries[slot - 1], false};
    entries.push_back(Entry{static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(text.size()), hash, id});
    pool.append(text);
    slot = static_cast<uint32_t>(entries.size());
    return {&entries.back(), true};
  }
  void Grow() {
    slots.assign(std::max<size_t>(slots.size() * 2, 256), 0);
    const size_t mask = slots.size() - 1;
    for (size_t e = 0; e < entries.size(); ++e) {
      size_t i = entries[e].hash & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<uint32_t>(e + 1);
    }
  }
  void Clear() {
    entries.clear();
    slots.clear();
    pool.clear();
  }
};

namespace {

std::string_view TextOf(const CStrPP& text) { return {text.ptr(), static_cast<size_t>(text.Len())}; }

bool IsValueItem(const CDDObject& object) {
  const CDDDefinition* d = object.getcDefinition();
  return d != nullptr && (d->getKind() == i_ddoKVariableDef || d->getKind() == i_ddoKArrayDef);
}

CDDObjectVariable* AsValueItem(CDDObject& object) {
  return IsValueItem(object) ? object.CastToObjectVariable() : nullptr;
}

// The available flag as the engine sees it: a variable that is not read from the device is always
// available; otherwise the stored flag after the ageing rule.
bool IsAvailable(CDDObject& object) {
  if (CDDVariable* v = object.CastToVariable()) return v->getAvailable();
  if (CDDObjectVariable* a = AsValueItem(object)) return a->getAvailable();
  return false;
}

bool ValuesDiffer(const CDDCommonVariant& a, const CDDCommonVariant& b) {
  try {
    return a != b;
  } catch (const ECommonException&) {
    return true;  // values that cannot be compared count as changed
  }
}

bool ArraysDiffer(const CDDArray& a, const CDDArray& b) {
  const int32_t n = a.getNumberOfElements();
  if (n != b.getNumberOfElements()) return true;
  for (int32_t i = 0; i < n; ++i) {
    const CDDCommonVariant* x = a.getcItem(i);
    const CDDCommonVariant* y = b.getcItem(i);
    if (x == nullptr || y == nullptr) {
      if (x != y) return true;
      continue;
    }
    if (ValuesDiffer(*x, *y)) return true;
  }
  return false;
}

constexpr int32_t kStoreRejected = 0;
constexpr int32_t kStoreUnknownItem = -1;
constexpr int32_t kStoreChanged = 1;
constexpr int32_t kStoreOtherKind = 2;
constexpr int32_t kStoreUnchanged = 3;

}  // namespace

// ---- construction ------------------------------------------------------------------------------

CDataSet::CDataSet(int32_t access)
    : m_Objects(new CDDObjectSet()),
      m_Locks(new LockTable()),
      m_Access(access),
      m_Calculated(new CDDDefinitionSet()),
      m_Names(new NameIndex()),
      m_MethodBackups(new CDDObjectSet()) {}

CDataSet::~CDataSet() {
  for (auto& entry : m_Locks->live) entry.second->Orphan();
}

IDataSet* CreateOnlineDataSet() { return new CDataSet(DD_ACCESS_ONLINE); }
IDataSet* CreateOfflineDataSet() { return new CDataSet(DD_ACCESS_OFFLINE); }

void CDataSet::AttachContext(IEngineContext* context) {
  m_Context = context;
  m_ProcessingModel = nullptr;
  m_Other = nullptr;
  m_Twin = nullptr;
  if (context != nullptr) {
    m_ProcessingModel = context->GetProcessingModel();
    IDataSet* other = context->GetDataSet(m_Access == DD_ACCESS_OFFLINE ? DD_ACCESS_ONLINE : DD_ACCESS_OFFLINE);
    m_Other = other != this ? other : nullptr;
    m_Twin = dynamic_cast<CDataSet*>(m_Other);
  }
}

bool CDataSet::QueryDisconnect() { return m_Locks->live.empty(); }

void CDataSet::Disconnect() {
  m_Context = nullptr;
  m_ProcessingModel = nullptr;
  m_Other = nullptr;
  m_Twin = nullptr;
}

// ---- objects and lookups -----------------------------------------------------------------------

void CDataSet::EnterName(const CDDObject& object) {
  const CDDDefinition* d = object.getcDefinition();
  if (d == nullptr) return;
  auto [entry, added] = m_Names->Emplace(TextOf(d->getcName()), d->getID());
  // System items (negative ids) never replace an entry.
  if (!added && d->getID() > 0) entry->id = d->getID();
}

void CDataSet::RebuildNameIndex() {
  m_Names->Clear();
  m_Names->complete = true;
  for (const auto& entry : *m_Objects) {
    if (const CDDObject* object = entry.second.getcPtr()) EnterName(*object);
  }
}

void CDataSet::PrepareNewObject(CDDObject& object) {
  if (CDDObjectVariable* item = AsValueItem(object)) {
    item->putDynamicAvailability(m_DynamicAvailability);
    item->putStaticAvailability(m_StaticAvailability);
    item->putAvailability(m_StaticAvailability);
  }
}

void CDataSet::AddNewObject(CDDObject* object) {
  if (object == nullptr) throw ECommonException(DD_E_INVALIDARG, "CDataSet::AddNewObject", "No object given!");
  PrepareNewObject(*object);
  ItemsChanged();
  m_Objects->Add(CDDObjectPtr(object->GetObjectCopy()));
  EnterName(*object);
}

void CDataSet::AdoptNewObject(std::unique_ptr<CDDObject> object) {
  if (!object) throw ECommonException(DD_E_INVALIDARG, "CDataSet::AddNewObject", "No object given!");
  PrepareNewObject(*object);
  const CDDObject& added = *object;
  ItemsChanged();
  m_Objects->Add(CDDObjectPtr(object.release()));
  EnterName(added);
}

CDDObjectPtr* CDataSet::EntryByIdOutsideIndex(int32_t id) {
  constexpr int32_t kIndexedIds = 1 << 16;
  const auto indexed = [](int32_t key) { return key > -kIndexedIds && key < kIndexedIds; };
  if (m_EntryIndexStale) {
    // Entries keep their place in the set while its keys stay the same.
    int32_t lowest = 0;
    int32_t highest = -1;
    for (const auto& entry : *m_Objects) {
      if (!indexed(entry.first)) continue;
      lowest = std::min(lowest, entry.first);
      highest = std::max(highest, entry.first);
    }
    m_EntryIndexLowest = lowest;
    m_EntryIndex.assign(static_cast<std::size_t>(std::max(highest - lowest + 1, 0)), nullptr);
    for (auto& entry : *m_Objects)
      if (entry.first >= lowest && entry.first <= highest)
        m_EntryIndex[static_cast<std::size_t>(entry.first - lowest)] = &entry.second;
    m_EntryIndexStale = false;
  }
  if (indexed(id)) {
    const int64_t slot = static_cast<int64_t>(id) - m_EntryIndexLowest;
    return slot >= 0 && static_cast<uint64_t>(slot) < m_EntryIndex.size() ? m_EntryIndex[static_cast<std::size_t>(slot)]
                                                                          : nullptr;
  }
  return m_Objects->getItem(id);
}

CDDObject* CDataSet::FindStoredObjectById(int32_t id) {
  CDDObjectPtr* entry = EntryById(id);
  return entry != nullptr ? entry->getPtr() : nullptr;
}

CDDObject* CDataSet::FindStoredObject(const CDDDefinition& definition) {
  return FindStoredObjectById(definition.getID());
}

bool CDataSet::LookUpName(const CStrPP& name, int32_t& id) {
  const NameIndex::Entry* entry = m_Names->Find(TextOf(name));
  if (entry != nullptr && FindStoredObjectById(entry->id) != nullptr) {
    id = entry->id;
    return true;
  }
  if (m_Names->complete) return false;
  // Not indexed: the first item in id order with that name.
  for (const auto& entry : *m_Objects) {
    const CDDObject* object = entry.second.getcPtr();
    const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
    if (d != nullptr && TextOf(d->getcName()) == TextOf(name)) {
      id = entry.first;
      return true;
    }
  }
  return false;
}

CDDObject* CDataSet::FindStoredObjectByName(const CStrPP& name) {
  int32_t id = 0;
  return LookUpName(name, id) ? FindStoredObjectById(id) : nullptr;
}

CDDDefinition* CDataSet::DefinitionById(int32_t id) {
  const CDDObject* object = FindStoredObjectById(id);
  const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
  return d != nullptr ? new CDDDefinition(*d) : nullptr;
}

CDDDefinition* CDataSet::Definition(const CStrPP& name) {
  const CDDObject* object = FindStoredObjectByName(name);
  const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
  return d != nullptr ? new CDDDefinition(*d) : nullptr;
}

CDDDefinitionSet* CDataSet::DefinitionSet(int32_t kind) {
  auto set = std::make_unique<CDDDefinitionSet>();
  for (const auto& entry : *m_Objects) {
    const CDDObject* object = entry.second.getcPtr();
    const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
    if (d != nullptr && (kind == -1 || d->getKind() == kind)) set->Insert(*d);
  }
  return set.release();
}

CDDObject* CDataSet::ReadObject(const CDDDefinition& definition) {
  const CDDObject* stored = InspectObject(definition);
  return stored != nullptr ? stored->GetObjectCopy() : nullptr;
}

CDDObject* CDataSet::InspectObject(const CDDDefinition& definition) {
  CDDObject* stored = FindStoredObject(definition);
  if (stored == nullptr) return nullptr;
  const int32_t id = definition.getID();
  if (m_DependencySwitch && m_DynamicDependencies) {
    // Attributes that depend on a Dynamic-class variable whose value has expired are evaluated
    // again: the item's attributes become unavailable and its entry is dropped.
    if (const CDDDefinitionSet* variables = m_DynamicDependencies->getItem(id)) {
      for (const auto& entry : *variables) {
        CDDObject* variable = FindStoredObjectById(entry.first);
        if (variable == nullptr || !IsAvailable(*variable)) {
          SetAttributesAvailable(false, &definition);
          m_DynamicDependencies->Remove(id);
          break;
        }
      }
    }
  } else if (!IsCalculated(definition)) {
    SetAttributesAvailable(false, &definition);
  }
  // The flag is cleared on the stored object itself (SetAttributesAvailable found it).
  return stored;
}

// ---- locks and stores --------------------------------------------------------------------------

namespace {
[[maybe_unused]] constexpr const char* kDataSetName = "an engine's data set (CDataSet)";
}  // namespace

CDefinitionLock* CDataSet::LockDefinition(const CDDDefinition& definition) {
  KV_CHECK_THREAD(m_Thread, kDataSetName);
  const int32_t id = definition.getID();
  if (m_Locks->holds(id)) return nullptr;
  void* block = m_Locks->Block();
  Lock* token = nullptr;
  try {
    token = new (block) Lock(this, id);
    m_Locks->live.emplace_back(id, token);
  } catch (...) {
    if (token != nullptr) token->~Lock();  // not in the table yet: unlocks nothing
    m_Locks->Keep(block);
    throw;
  }
  return token;
}

bool CDataSet::IsDefinitionLocked(const CDDDefinition& definition) {
  KV_CHECK_THREAD(m_Thread, kDataSetName);
  return m_Locks->holds(definition.getID());
}

void CDataSet::Unlock(int32_t id, Lock* token) {
  auto it = m_Locks->find(id);
  if (it != m_Locks->live.rend() && it->second == token) m_Locks->live.erase(std::next(it).base());
}

bool CDataSet::IsMirrored(const CDDObject& object) {
  if (m_Other == nullptr || m_ProcessingModel == nullptr || object.getDefinitionKind() != i_ddoKVariableDef)
    return false;
  // A query that only reads the definition: the object's own is handed over, not a copy.
  return m_ProcessingModel->CheckDataCategory(const_cast<CDDDefinition*>(object.getcDefinition()), 1);
}

void CDataSet::MirrorStore(CDDObject& object) {
  if (!IsMirrored(object)) return;
  // The other data set refuses the lock while the store is coming from there.
  DefinitionLockPtr token(m_Other->LockDefinition(*object.getcDefinition()));
  if (!token) return;
  // A new copy, which the twin keeps: assigning it into the twin's own variable would cost more,
  // since that one's parts are its own.
  std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
  if (m_Twin != nullptr)
    m_Twin->AdoptObject(token.get(), std::move(copy));
  else
    m_Other->StoreObject(token.get(), copy.get());
}

int32_t CDataSet::StoreObject(CDefinitionLock* token, CDDObject* object) { return Store(token, object, nullptr); }

int32_t CDataSet::AdoptObject(CDefinitionLock* token, std::unique_ptr<CDDObject> object) {
  CDDObject* held = object.get();
  return Store(token, held, &object);
}

namespace {
// A copied variable's error is cleared when its code is set.
void ClearCopiedError(CDDVariable& variable) {
  if (variable.getErrorCode() != 0) {
    variable.putErrorCode(0);
    variable.putErrorText(CStrPP());
  }
}
}  // namespace

CDDObjectPtr* CDataSet::EntryToStore(CDefinitionLock* token, const CDDObject* object, int32_t& refusal) {
  KV_CHECK_THREAD(m_Thread, kDataSetName);
  refusal = kStoreRejected;
  if (token == nullptr || object == nullptr || object->getcDefinition() == nullptr) return nullptr;
  const int32_t id = object->getcDefinition()->getID();
  if (token->getDefinitionID() != id) return nullptr;
  CDDObjectPtr* entry = EntryById(id);
  if (entry == nullptr || entry->getPtr() == nullptr) {
    refusal = kStoreUnknownItem;
    return nullptr;
  }
  return entry;
}

void CDataSet::StampStoredVariable(CDDVariable& variable) const {
  variable.putDynamicAvailability(m_DynamicAvailability);
  variable.putStaticAvailability(m_StaticAvailability);
  if (variable.HasClass(ddvCLocal)) variable.putAvailable(true);
}

CDataSet::StoreEffects CDataSet::NoteStore(CDDObject& object, CDDObject& stored) {
  const int32_t id = object.getcDefinition()->getID();
  StoreEffects effects{kStoreUnchanged, false};
  bool valueChanged = false;
  switch (object.getDefinitionKind()) {
    case i_ddoKVariableDef: {
      CDDVariable* variable = object.CastToVariable();
      if (variable == nullptr) return {kStoreRejected, false};
      CDDVariable* old = stored.CastToVariable();
      valueChanged = old == nullptr || ValuesDiffer(*variable->getcValuePlain(), *old->getcValuePlain());
      // A pending write that has completed counts like a change for the attributes that depend on it.
      const bool writeCompleted = old != nullptr && old->getToBeWritten() && !variable->getToBeWritten();
      if (valueChanged || writeCompleted) effects.ownAttributesStale = MarkValueDependants(id);
      break;
    }
    case i_ddoKArrayDef: {
      const CDDArray* array = object.CastToArray();
      const CDDArray* old = stored.CastToArray();
      if (array == nullptr) return {kStoreRejected, false};
      valueChanged = old == nullptr || ArraysDiffer(*array, *old);
      break;
    }
    case i_ddoKRecordDef: {
      const CDDRecord* record = object.CastToRecord();
      const CDDRecord* old = stored.CastToRecord();
      if (record == nullptr) return {kStoreRejected, false};
      valueChanged = old == nullptr || !(*record == *old);
      break;
    }
    default: effects.result = kStoreOtherKind; break;
  }
  if (valueChanged) {
    m_Modified = true;
    effects.result = kStoreChanged;
  }
  const CDDDefinition* held = stored.getcDefinition();
  if (held == nullptr || std::strcmp(held->getcName().ptr(), object.getcDefinition()->getcName().ptr()) != 0)
    m_Names->complete = false;  // the item's new name is not in the index
  return effects;
}

bool CDataSet::MarkValueDependants(int32_t id) {
  if (!m_DependencySwitch || !m_ValueDependencies) return false;
  const CDDDefinitionSet* items = m_ValueDependencies->getItem(id);
  if (items == nullptr) return false;
  bool ownStale = false;
  const CDDDefinitionSet dependants(*items);  // flags may reach back into the tables
  for (const auto& item : dependants) {
    if (item.first == id) {
      ownStale = true;  // set on the object the store keeps
    } else {
      SetAttributesAvailable(false, &item.second);
    }
  }
  return ownStale;
}

CDataSet::LendScope::LendScope(CDataSet& owner, const CDDObject& object) : m_Owner(owner) {
  m_Owner.m_Lent.push_back(&object);
}

CDataSet::LendScope::~LendScope() {
  m_Owner.m_Lent.pop_back();
  if (m_Owner.m_Lent.empty()) m_Owner.m_LentReplaced.clear();
}

bool CDataSet::IsLent(const CDDObject& object) const {
  return std::find(m_Lent.begin(), m_Lent.end(), &object) != m_Lent.end();
}

CDDVariable* CDataSet::AssignableInPlace(CDDObject& stored, const CDDObject& object) {
  // A replaced object that a rollback keeps must stay as it was, and so must a lent one.
  if (m_Replaced != nullptr && !m_Replaced->IsInSet(object.getcDefinition()->getID())) return nullptr;
  if (!m_Lent.empty() && IsLent(stored)) return nullptr;
  if (typeid(stored) != typeid(CDDVariable) || typeid(object) != typeid(CDDVariable)) return nullptr;
  return static_cast<CDDVariable*>(&stored);
}

CDDObject* CDataSet::Replace(CDDObjectPtr& entry, std::unique_ptr<CDDObject> object) {
  const int32_t id = object->getcDefinition()->getID();
  const bool keep = m_Replaced != nullptr && !m_Replaced->IsInSet(id);
  if (!m_Lent.empty() && IsLent(*entry.getPtr())) {
    // The lent object lives on until the lend ends; a rollback keeps a copy of it.
    if (keep) m_Replaced->Insert(CDDObjectPtr(entry.getPtr()->GetObjectCopy()));
    m_LentReplaced.emplace_back(entry.Detach());
  } else if (keep) {
    m_Replaced->Insert(CDDObjectPtr(entry.Detach()));
  }
  entry.Attach(object.release());
  return entry.getPtr();
}

int32_t CDataSet::Store(CDefinitionLock* token, CDDObject* object, std::unique_ptr<CDDObject>* owned) {
  int32_t refusal = kStoreRejected;
  CDDObjectPtr* entry = EntryToStore(token, object, refusal);
  if (entry == nullptr) return refusal;
  CDDObject* stored = entry->getPtr();
  if (object->getDefinitionKind() == i_ddoKVariableDef) {
    CDDVariable* variable = object->CastToVariable();
    if (variable == nullptr) return kStoreRejected;
    StampStoredVariable(*variable);
  }
  const StoreEffects effects = NoteStore(*object, *stored);
  if (effects.result == kStoreRejected) return kStoreRejected;
  CDDObject* kept = nullptr;
  if (owned != nullptr) {
    kept = Replace(*entry, std::move(*owned));
  } else if (object == stored) {
    kept = stored;  // the held object itself, changed by the caller
  } else if (CDDVariable* target = AssignableInPlace(*stored, *object)) {
    // The held variable becomes the copy: no new object, and its parts are kept where they match.
    target->CopyFrom(static_cast<const CDDVariable&>(*object));
    kept = target;
  } else {
    kept = Replace(*entry, std::unique_ptr<CDDObject>(object->GetObjectCopy()));
  }
  if (effects.ownAttributesStale) kept->putAttributesAvailable(false);
  MirrorStore(*object);  // the kept object itself when it was adopted: nothing has changed it since
  return effects.result;
}

std::optional<int32_t> CDataSet::StoreValueInPlace(CDefinitionLock* token, CDDVariable& held,
                                                   const CDDCommonVariant& value) {
  int32_t refusal = kStoreRejected;
  CDDObjectPtr* entry = EntryToStore(token, &held, refusal);
  // A Null value would be filled from the type's default by the getters that the store's caller
  // reads the old value with: on the copy, never on the stored variable.
  if (entry == nullptr || entry->getPtr() != &held || AssignableInPlace(held, held) == nullptr ||
      held.getcValuePlain()->getVariantType() == i_vtNull)
    return std::nullopt;
  // Looked at before the variable changes: the twin must hold a copy of it as it was.
  CDDVariable* twin = IsMirrored(held) ? TwinHoldingCopy(held) : nullptr;
  // As Store notes the store of the copy (whose write mark is the held one's: no write completes).
  const bool changed = ValuesDiffer(value, *held.getcValuePlain());
  const bool ownStale = changed && MarkValueDependants(held.getcDefinition()->getID());
  if (changed) m_Modified = true;
  held.putValue(value);
  StampStoredVariable(held);
  if (ownStale) held.putAttributesAvailable(false);
  if (twin != nullptr)
    MirrorValueInPlace(held, *twin);
  else
    MirrorStore(held);
  return changed ? kStoreChanged : kStoreUnchanged;
}

CDDVariable* CDataSet::TwinHoldingCopy(CDDVariable& held) {
  if (m_Twin == nullptr) return nullptr;
  CDDObjectPtr* entry = m_Twin->EntryById(held.getcDefinition()->getID());
  CDDObject* object = entry != nullptr ? entry->getPtr() : nullptr;
  CDDVariable* twin = object != nullptr ? m_Twin->AssignableInPlace(*object, held) : nullptr;
  if (twin == nullptr || !twin->HoldsCopyOf(held, {.availabilityTimes = true, .available = true})) return nullptr;
  return twin;
}

void CDataSet::MirrorValueInPlace(CDDVariable& stored, CDDVariable& twin) {
  // The twin refuses the lock while the store is coming from there, as MirrorStore finds; the twin's
  // own mirroring back of its store finds this data set's item locked by the store.
  DefinitionLockPtr token(m_Twin->LockDefinition(*stored.getcDefinition()));
  if (!token) return;
  // What the twin's Store of the copy notes, changes and stamps: the copy differs from the twin's
  // variable in its value, its available flag and time and its attributes flag only.
  const bool changed = ValuesDiffer(*stored.getcValuePlain(), *twin.getcValuePlain());
  const bool ownStale = changed && m_Twin->MarkValueDependants(stored.getcDefinition()->getID());
  if (changed) m_Twin->m_Modified = true;
  twin.putValue(*stored.getcValuePlain());
  twin.putAvailable(stored.getAvailablePlain());
  twin.putLastSetTime(stored.getLastSetTime());
  twin.putAttributesAvailable(stored.getAttributesAvailable() && !ownStale);
  m_Twin->StampStoredVariable(twin);
}

int32_t CDataSet::StoreCopyOf(CDefinitionLock* token, CDDObject& object, bool clearError) {
  int32_t refusal = kStoreRejected;
  CDDObjectPtr* entry = EntryToStore(token, &object, refusal);
  if (entry == nullptr) return refusal;
  CDDVariable* target =
      object.getDefinitionKind() == i_ddoKVariableDef ? AssignableInPlace(*entry->getPtr(), object) : nullptr;
  if (target == nullptr) {
    std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
    if (CDDVariable* variable = clearError ? copy->CastToVariable() : nullptr) ClearCopiedError(*variable);
    return AdoptObject(token, std::move(copy));
  }
  // As Store stores the copy, with the copy made in the held variable itself.
  const StoreEffects effects = NoteStore(object, *target);
  if (effects.result == kStoreRejected) return kStoreRejected;
  target->CopyFrom(static_cast<const CDDVariable&>(object));
  if (clearError) ClearCopiedError(*target);
  StampStoredVariable(*target);
  if (effects.ownAttributesStale) target->putAttributesAvailable(false);
  if (!MirrorBackInPlace(*target, object, clearError)) MirrorStore(*target);
  return effects.result;
}

bool CDataSet::HoldsStoredCopy(int32_t id, CDDVariable& taken) {
  if (taken.getErrorCode() != 0 || m_Locks->holds(id)) return false;
  CDDObjectPtr* entry = EntryById(id);
  CDDObject* stored = entry != nullptr ? entry->getPtr() : nullptr;
  CDDVariable* held = stored != nullptr ? AssignableInPlace(*stored, taken) : nullptr;
  // The store gives the variable this data set's availability times, and a Local one the
  // available flag with the time now, whatever the copy holds.
  if (held == nullptr || held->getDynamicAvailability() != m_DynamicAvailability ||
      held->getStaticAvailability() != m_StaticAvailability)
    return false;
  const bool local = taken.HasClass(ddvCLocal);
  const bool mirrored = IsMirrored(*held);
  if (mirrored) {
    // Mirrored back into the twin's own variable (MirrorBackInPlace), a copy that changes nothing
    // here changes nothing there but what the twin's store gives it alike.
    if (m_Twin == nullptr || m_Twin->m_Replaced != nullptr || m_Twin->IsLent(taken) ||
        taken.getDynamicAvailability() != m_Twin->m_DynamicAvailability ||
        taken.getStaticAvailability() != m_Twin->m_StaticAvailability)
      return false;
    CDDObjectPtr* twin = m_Twin->EntryById(id);
    if (twin == nullptr || twin->getPtr() != &taken) return false;
  }
  if (!held->HoldsCopyOf(taken, {.availabilityTimes = true, .available = local})) return false;
  if (local) {
    StampStoredVariable(*held);
    // The mirroring back, unless the twin holds the item's lock.
    if (mirrored && !m_Twin->m_Locks->holds(id)) m_Twin->StampStoredVariable(taken);
  }
  return true;
}

bool CDataSet::MirrorBackInPlace(CDDVariable& stored, CDDObject& source, bool clearedError) {
  if (m_Twin == nullptr || m_Twin->m_Replaced != nullptr) return false;
  if (!IsMirrored(stored)) return true;
  CDDObjectPtr* entry = m_Twin->EntryById(stored.getcDefinition()->getID());
  if (entry == nullptr || entry->getPtr() != &source || typeid(source) != typeid(CDDVariable) || m_Twin->IsLent(source))
    return false;
  DefinitionLockPtr token(m_Twin->LockDefinition(*stored.getcDefinition()));
  if (!token) return true;
  // `stored` is a copy of `held` but for the cleared error, this set's stamps and the attributes
  // flag: exactly what the twin's store of a copy of it would change in `held`.
  auto& held = static_cast<CDDVariable&>(source);
  const StoreEffects effects = m_Twin->NoteStore(stored, held);
  if (effects.result == kStoreRejected) return true;
  if (clearedError) ClearCopiedError(held);
  held.putAttributesAvailable(stored.getAttributesAvailable() && !effects.ownAttributesStale);
  m_Twin->StampStoredVariable(held);
  return true;
}

// ---- flags -------------------------------------------------------------------------------------

void CDataSet::SetFlagOn(Flag flag, bool value, CDDObject& object) {
  if (flag == Flag::AttributesAvailable) {
    object.putAttributesAvailable(value);
  } else if (CDDObjectVariable* item = AsValueItem(object)) {
    switch (flag) {
      case Flag::Available: item->putAvailable(value); break;
      case Flag::IsChecked: item->putIsChecked(value); break;
      case Flag::ToBeWritten: item->putToBeWritten(value); break;
      case Flag::AttributesAvailable: break;
    }
  } else {
    return;  // items without the flag
  }
  if (IsMirrored(object)) {
    const CDDDefinition& definition = *object.getcDefinition();
    bool other = false;
    switch (flag) {
      case Flag::Available: other = m_Other->GetVariableAvailable(definition); break;
      case Flag::IsChecked: other = m_Other->GetVariableIsChecked(definition); break;
      case Flag::ToBeWritten: other = m_Other->GetVariableToBeWritten(definition); break;
      case Flag::AttributesAvailable: other = m_Other->GetAttributesAvailable(definition); break;
    }
    if (other != value) {
      switch (flag) {
        case Flag::Available: m_Other->SetVariableAvailable(value, &definition); break;
        case Flag::IsChecked: m_Other->SetVariableIsChecked(value, &definition); break;
        case Flag::ToBeWritten: m_Other->SetVariableToBeWritten(value, &definition); break;
        case Flag::AttributesAvailable: m_Other->SetAttributesAvailable(value, &definition); break;
      }
    }
  }
}

void CDataSet::SetFlag(Flag flag, bool value, const CDDDefinition* definition) {
  if (definition != nullptr) {
    if (CDDObject* object = FindStoredObject(*definition)) SetFlagOn(flag, value, *object);
    return;
  }
  // Mirroring may call back into this data set, but only to set flags: the objects stay where
  // they are while the walk runs.
  CDataSet* twinSet = m_Twin;
  if (flag == Flag::AttributesAvailable && twinSet != nullptr) {
    // The walk that follows every changed value: the twin in the other engine data set is set
    // directly, as the mirroring would set it (its own mirroring finds this side already equal).
    // Both sets are ordered by ID, so the twins are found walking along.
    auto twins = twinSet->m_Objects->begin();
    const auto twinsEnd = twinSet->m_Objects->end();
    for (auto& entry : *m_Objects) {
      CDDObject* object = entry.second.getPtr();
      if (object == nullptr) continue;
      object->putAttributesAvailable(value);
      if (!IsMirrored(*object)) continue;
      const int32_t id = object->getcDefinition()->getID();
      CDDObject* twin = nullptr;
      if (id == entry.first) {
        while (twins != twinsEnd && twins->first < id) ++twins;
        if (twins != twinsEnd && twins->first == id) twin = twins->second.getPtr();
      } else {
        twin = twinSet->FindStoredObjectById(id);
      }
      if (twin != nullptr) twin->putAttributesAvailable(value);
    }
    return;
  }
  for (auto& entry : *m_Objects) {
    if (CDDObject* object = entry.second.getPtr()) SetFlagOn(flag, value, *object);
  }
}

bool CDataSet::GetFlag(Flag flag, const CDDDefinition& definition) {
  CDDObject* object = FindStoredObject(definition);
  if (object == nullptr) return false;
  if (flag == Flag::AttributesAvailable) return object->getAttributesAvailable();
  if (flag == Flag::Available) return IsAvailable(*object);
  const CDDObjectVariable* item = AsValueItem(*object);
  if (item == nullptr) return false;
  return flag == Flag::IsChecked ? item->getIsChecked() : item->getToBeWritten();
}

void CDataSet::SetVariableAvailable(bool value, const CDDDefinition* definition) {
  SetFlag(Flag::Available, value, definition);
}
bool CDataSet::GetVariableAvailable(const CDDDefinition& definition) { return GetFlag(Flag::Available, definition); }
void CDataSet::SetVariableIsChecked(bool value, const CDDDefinition* definition) {
  SetFlag(Flag::IsChecked, value, definition);
}
bool CDataSet::GetVariableIsChecked(const CDDDefinition& definition) { return GetFlag(Flag::IsChecked, definition); }
void CDataSet::SetVariableToBeWritten(bool value, const CDDDefinition* definition) {
  SetFlag(Flag::ToBeWritten, value, definition);
}
bool CDataSet::GetVariableToBeWritten(const CDDDefinition& definition) {
  return GetFlag(Flag::ToBeWritten, definition);
}
bool CDataSet::AnyVariableToBeWritten() {
  KV_CHECK_THREAD(m_Thread, kDataSetName);
  for (auto& entry : *m_Objects) {
    CDDObject* object = entry.second.getPtr();
    const CDDObjectVariable* item = object != nullptr ? AsValueItem(*object) : nullptr;
    if (item != nullptr && item->getToBeWritten()) return true;
  }
  return false;
}
void CDataSet::SetAttributesAvailable(bool value, const CDDDefinition* definition) {
  SetFlag(Flag::AttributesAvailable, value, definition);
}
bool CDataSet::GetAttributesAvailable(const CDDDefinition& definition) {
  return GetFlag(Flag::AttributesAvailable, definition);
}

// ---- availability times ------------------------------------------------------------------------

void CDataSet::SetDynamicAvailability(int32_t time) {
  if (time == m_DynamicAvailability) return;
  m_DynamicAvailability = time;
  for (auto& entry : *m_Objects) {
    CDDObject* object = entry.second.getPtr();
    CDDObjectVariable* item = object != nullptr ? AsValueItem(*object) : nullptr;
    if (item != nullptr && item->HasClass(ddvCDynamic)) {
      item->putAvailable(false);
      item->putDynamicAvailability(time);
    }
  }
}

void CDataSet::SetStaticAvailability(int32_t time) {
  if (time == m_StaticAvailability) return;
  m_StaticAvailability = time;
  for (auto& entry : *m_Objects) {
    CDDObject* object = entry.second.getPtr();
    CDDObjectVariable* item = object != nullptr ? AsValueItem(*object) : nullptr;
    if (item != nullptr && !item->HasClass(ddvCDynamic)) {
      item->putAvailable(false);
      item->putStaticAvailability(time);
    }
  }
}

// ---- dependencies ------------------------------------------------------------------------------

bool CDataSet::IsCalculated(const CDDDefinition& definition) const { return m_Calculated->IsInSet(definition); }

bool CDataSet::MarkCalculated(const CDDDefinition& definition) {
  if (m_Calculated->IsInSet(definition)) return true;
  m_Calculated->Add(definition);
  return false;
}

namespace {
void AddToEntry(std::unique_ptr<CDDDefinitionSetSet>& table, int32_t key, const CDDDefinition& member) {
  if (!table) table = std::make_unique<CDDDefinitionSetSet>();
  CDDDefinitionSet& entry = DefinitionSetEntry(*table, key);
  if (!entry.IsInSet(member)) entry.Add(member);
}
}  // namespace

void CDataSet::AddDynamicDependency(const CDDDefinition& item, const CDDDefinition& variable) {
  AddToEntry(m_DynamicDependencies, item.getID(), variable);
}

void CDataSet::AddValueDependency(const CDDDefinition& item, const CDDDefinition& variable) {
  AddToEntry(m_ValueDependencies, variable.getID(), item);
}

// ---- copying another data set -----------------------------------------------------------------

namespace {
// The ids of the stored variables, arrays and records, each in id order: the copy's snapshot before
// it stores. Stores replace objects by ones of the same item, so that the kinds stay as taken.
struct CopiedIds {
  std::vector<int32_t> variables, arrays, records;
};
CopiedIds IdsToCopy(const CDDObjectSet& objects) {
  CopiedIds ids;
  for (const auto& entry : objects) {
    const CDDObject* object = entry.second.getcPtr();
    if (object == nullptr || object->getcDefinition() == nullptr) continue;
    switch (object->getDefinitionKind()) {
      case i_ddoKVariableDef: ids.variables.push_back(entry.first); break;
      case i_ddoKArrayDef: ids.arrays.push_back(entry.first); break;
      case i_ddoKRecordDef: ids.records.push_back(entry.first); break;
      default: break;
    }
  }
  return ids;
}
}  // namespace

bool CDataSet::CopyValuesFrom(CDataSet& source, bool available, const CopyComparison& differs) {
  const bool online = m_Access == DD_ACCESS_ONLINE;
  bool comparing = static_cast<bool>(differs);
  bool differed = false;
  // Takes the item as ReadObject hands it out; null when the source no longer holds it.
  const auto take = [&](int32_t id) -> std::unique_ptr<CDDObject> {
    const CDDObject* stored = source.FindStoredObjectById(id);
    if (stored == nullptr) return nullptr;
    // The source's own definition: reading hands out a copy and leaves the held object in place.
    return std::unique_ptr<CDDObject>(source.ReadObject(*stored->getcDefinition()));
  };
  // The taken object is the source's copy, which nobody else sees: it is kept as it is.
  const auto store = [&](std::unique_ptr<CDDObject> object) {
    DefinitionLockPtr token(LockDefinition(*object->getcDefinition()));
    if (token) AdoptObject(token.get(), std::move(object));
  };
  const CopiedIds ids = IdsToCopy(*source.m_Objects);
  for (const int32_t id : ids.variables) {
    const CDDObject* stored = source.FindStoredObjectById(id);
    if (stored == nullptr) continue;
    // The source's own definition, not a copy of it: it is only read, and only until the store,
    // whose mirroring may replace the source's variable.
    const CDDDefinition& definition = *stored->getcDefinition();
    if (m_ProcessingModel != nullptr &&
        m_ProcessingModel->CheckDataCategory(const_cast<CDDDefinition*>(&definition), 4))
      continue;
    // The source's variable as ReadObject would hand out a copy of it.
    CDDObject* inSource = source.InspectObject(definition);
    CDDVariable* variable = inSource != nullptr ? inSource->CastToVariable() : nullptr;
    if (variable == nullptr) continue;
    if (comparing) {
      // Read as ReadObject reads it, without the copy: the comparison only looks at the value,
      // which the copy's cleared error leaves as it is.
      CDDObject* held = InspectObject(definition);
      if (differs(*variable, held ? held->CastToVariable() : nullptr)) {
        differed = true;
        comparing = false;
      }
    }
    // A variable the upload or download left as it was is not assigned again.
    if (!HoldsStoredCopy(id, *variable)) {
      DefinitionLockPtr token(LockDefinition(definition));
      if (token) StoreCopyOf(token.get(), *variable, true);
    }
    // As SetVariableAvailable sets it, found by the id (the source's definition may be gone).
    if (CDDObject* held = online ? FindStoredObjectById(id) : nullptr) SetFlagOn(Flag::Available, available, *held);
  }
  for (const int32_t id : ids.arrays) {
    std::unique_ptr<CDDObject> taken = take(id);
    CDDArray* array = taken ? taken->CastToArray() : nullptr;
    if (array == nullptr) continue;
    if (array->getErrorCode() != 0 || array->getErrorText().Len() != 0) {
      array->putErrorCode(0);
      array->putErrorText(CStrPP());
    }
    store(std::move(taken));
  }
  for (const int32_t id : ids.records) {
    if (std::unique_ptr<CDDObject> taken = take(id)) store(std::move(taken));
  }
  if (online) SetAttributesAvailable(false, nullptr);
  return differed;
}

// ---- method backups ----------------------------------------------------------------------------

int32_t CDataSet::GetMethodBackupCount() const { return m_MethodBackups->getCount(); }

std::unique_ptr<CDDObject> CDataSet::ReadMethodObject(const CDDDefinition& definition, bool& backUp) {
  backUp = false;
  if (m_ProcessingModel == nullptr) return nullptr;
  CDDDefinition d(definition);
  std::unique_ptr<CDDObject> object;
  if (d.getKind() == i_ddoKVariableDef)
    object.reset(m_ProcessingModel->ReadVariable(m_Access, &d));
  else if (d.getKind() == i_ddoKArrayDef)
    object.reset(m_ProcessingModel->ReadArray(m_Access, &d));
  backUp = object && !m_MethodBackups->IsInSet(d.getID());
  return object;
}

CDDObject* CDataSet::GetMethodObject(const CDDDefinition& definition) {
  bool backUp = false;
  std::unique_ptr<CDDObject> object(ReadMethodObject(definition, backUp));
  if (backUp) m_MethodBackups->Add(definition.getID(), CDDObjectPtr(object->GetObjectCopy()));
  return object.release();
}

std::optional<CDDCommonVariant> CDataSet::GetMethodVariableValue(const CDDDefinition& definition) {
  bool backUp = false;
  std::unique_ptr<CDDObject> object(ReadMethodObject(definition, backUp));
  const CDDVariable* variable = object ? object->CastToVariable() : nullptr;
  std::optional<CDDCommonVariant> value;
  if (variable) value = variable->getFilledValue();
  // The object read is nobody else's: it becomes the backup itself.
  if (backUp) m_MethodBackups->Add(definition.getID(), CDDObjectPtr(object.release()));
  return value;
}

namespace {
// The ids of the backups to handle: those of the set that have a backup, or all.
std::vector<int32_t> BackupIds(const CDDObjectSet& backups, const CDDDefinitionSet* definitions) {
  std::vector<int32_t> ids;
  if (definitions != nullptr) {
    for (const auto& entry : *definitions)
      if (backups.IsInSet(entry.first)) ids.push_back(entry.first);
  } else {
    for (const auto& entry : backups) ids.push_back(entry.first);
  }
  return ids;
}
}  // namespace

void CDataSet::KeepMethodObjects(const CDDDefinitionSet* definitions, const CDDDefinition* excluded) {
  for (int32_t id : BackupIds(*m_MethodBackups, definitions)) {
    const CDDObjectPtr* backup = m_MethodBackups->getItem(id);
    const CDDDefinition* d =
        backup != nullptr && backup->getcPtr() != nullptr ? backup->getcPtr()->getcDefinition() : nullptr;
    if (d != nullptr && (excluded == nullptr || excluded->getID() != id)) {
      const CDDDefinition definition(*d);
      // Looked at as ReadObject does (which marks what must be evaluated again), with or without a
      // user interface, and shown to one the stored object itself, lent for the call.
      CDDObject* current = InspectObject(definition);
      IBRVGUISink* gui = m_Context != nullptr ? m_Context->GetGUI() : nullptr;
      if (current != nullptr && gui != nullptr)
        LendStored(*current, [&](CDDObject& shown) { gui->ShowObject(m_Access, &shown); });
    }
    m_MethodBackups->Remove(id);
  }
  if (definitions == nullptr) m_MethodBackups = std::make_unique<CDDObjectSet>();
}

void CDataSet::RestoreMethodObjects(const CDDDefinitionSet* definitions) {
  if (m_Context == nullptr) return;
  for (int32_t id : BackupIds(*m_MethodBackups, definitions)) {
    const CDDObjectPtr* backup = m_MethodBackups->getItem(id);
    if (backup != nullptr && backup->getcPtr() != nullptr) {
      // Restoring may re-enter the engine and change the backups: work on a copy.
      std::unique_ptr<CDDObject> copy(backup->getcPtr()->GetObjectCopy());
      RestoreMethodObject(*copy);
    }
    m_MethodBackups->Remove(id);
  }
  if (definitions == nullptr) m_MethodBackups = std::make_unique<CDDObjectSet>();
}

void CDataSet::RestoreMethodObject(const CDDObject& backup) {
  const CDDDefinition* d = backup.getcDefinition();
  if (d == nullptr) return;
  CDDDefinition definition(*d);
  std::unique_ptr<CDDObject> current(ReadObject(definition));
  if (!current) return;
  if (definition.getKind() == i_ddoKVariableDef) {
    const auto* before = dynamic_cast<const CDDVariable*>(&backup);
    const CDDVariable* now = current->CastToVariable();
    if (before != nullptr && (now == nullptr || !(*before == *now)))
      EngineInvalidateVariable(m_Context, m_Access, *before);
  } else if (definition.getKind() == i_ddoKArrayDef) {
    const auto* before = dynamic_cast<const CDDArray*>(&backup);
    const CDDArray* now = current->CastToArray();
    if (before == nullptr || (now != nullptr && *before == *now)) return;
    {
      DefinitionLockPtr token(LockDefinition(definition));
      if (token) {
        std::unique_ptr<CDDObject> copy(before->GetObjectCopy());
        StoreObject(token.get(), copy.get());
      }
    }
    if (m_ProcessingModel != nullptr) m_ProcessingModel->WriteArray(m_Access, &definition);
    SetVariableToBeWritten(before->getToBeWritten(), &definition);
    SetVariableAvailable(before->getAvailable(), &definition);
  }
}

// ---- store helpers of the built-in method library ----------------------------------------------

namespace {

constexpr const char kDynAvailabilityName[] = "__BRV__DynAvailability";
constexpr const char kStaticAvailabilityName[] = "__BRV__StaticAvailability";

IDataSet* DataSetOf(IEngineContext* context, int32_t access, const char* operation) {
  IDataSet* dataSet = context != nullptr ? context->GetDataSet(access) : nullptr;
  if (dataSet == nullptr) ThrowEngineNotInitialized("CDataSet", operation);
  return dataSet;
}

void ExecuteDependencies(IEngineContext* context, int32_t access, const CDDDefinition& definition) {
  if (IProcessingModel* model = context->GetProcessingModel()) {
    CDDDefinition d(definition);
    model->ExecuteAttributeDependecies(access, &d);
  }
}

}  // namespace

void EngineStoreVariable(IEngineContext* context, int32_t access, const CDDVariable& variable) {
  IDataSet* dataSet = DataSetOf(context, access, "EngineStoreVariable");
  const CDDDefinition* d = variable.getcDefinition();
  if (d == nullptr) return;
  const CDDDefinition definition(*d);
  CDDVariable copy(variable);
  {
    DefinitionLockPtr token(dataSet->LockDefinition(definition));
    if (!token) return;  // being worked on further up the call stack
    dataSet->StoreObject(token.get(), &copy);
  }
  // The host variables of the availability times drive the online data set's times.
  const std::string name = definition.getName().str();
  if (name == kDynAvailabilityName || name == kStaticAvailabilityName) {
    if (IDataSet* online = context->GetDataSet(DD_ACCESS_ONLINE)) {
      const int32_t time = copy.getValue()->getLong();
      if (name == kDynAvailabilityName)
        online->SetDynamicAvailability(time);
      else
        online->SetStaticAvailability(time);
    }
  }
  ExecuteDependencies(context, access, definition);
}

void EngineSetVariableValue(IEngineContext* context, int32_t access, const CDDVariable& variable,
                            const CDDCommonVariant& value) {
  CDDVariable copy(variable);
  if (copy.getHandling(ddvhTWrite) && !copy.HasClass(ddvCLocal)) copy.putToBeWritten(true);
  copy.putValue(value);
  EngineStoreVariable(context, access, copy);
}

void EngineInvalidateVariable(IEngineContext* context, int32_t access, const CDDVariable& variable) {
  CDDVariable copy(variable);
  if (copy.getHandling(ddvhTRead) && !copy.HasClass(ddvCLocal)) copy.putAvailable(false);
  copy.putAttributesAvailable(false);
  EngineStoreVariable(context, access, copy);
}

void EngineStoreArray(IEngineContext* context, int32_t access, const CDDArray& array) {
  IDataSet* dataSet = DataSetOf(context, access, "EngineStoreArray");
  const CDDDefinition* d = array.getcDefinition();
  if (d == nullptr) return;
  const CDDDefinition definition(*d);
  {
    DefinitionLockPtr token(dataSet->LockDefinition(definition));
    if (!token) return;
    std::unique_ptr<CDDObject> copy(array.GetObjectCopy());
    dataSet->StoreObject(token.get(), copy.get());
  }
  ExecuteDependencies(context, access, definition);
}

void EngineSetArrayElement(IEngineContext* context, int32_t access, const CDDArray& array, int32_t index,
                           const CDDCommonVariant& value) {
  CDDArray copy(array);
  if (!copy.HasClass(ddvCLocal)) copy.putToBeWritten(true);
  copy.putItem(index, value);
  EngineStoreArray(context, access, copy);
}
