// The frame of the processing model: construction and destruction, the not-attached guard, call
// tracing, attaching and binding the package, releasing, persistence, the data category, the store
// helper, the object-error report and relation registration.

#include <algorithm>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/ItemCatalog.h"
#include "ddmodel/engine/StandardAttributeCalculation.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/loop/FiberQueue.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// Built-in data categories of the system variables, by system number.
uint16_t BuiltinCategory(int32_t n) {
  // The results are bit sets for CheckDataCategory: 3 holds bits 1 and 2, 6 holds bits 2 and 4.
  // Numbers outside the listed ranges, such as 4 or 10 to 12, get 0 and so no category.
  if (n == 1 || n == 2) return 6;
  if (n == 3) return 3;
  if (n >= 5 && n <= 7) return 1;
  if (n == 8 || n == 9) return 3;
  if (n >= 13 && n <= 31) return 3;
  if (n == 32 || n == 33) return 6;
  if (n >= 34 && n <= 38) return 3;
  return 0;
}

// Replaces the values of the password variables that the data items of the command's transactions
// refer to by the trace mask; true when one was found (with mask false: only looks).
bool MaskDataItemSecrets(CDDCommand& command, bool mask) {
  bool found = false;
  CDDTransactionSet* transactions = command.getTransactionSet();
  if (!transactions) return false;
  // Request and reply are both searched, and either list may be absent. The search doesn't stop at
  // the first hit, because with mask true the remaining passwords have to be replaced as well.
  for (auto& entry : *transactions) {
    for (CDDDataItemList* items : {entry.second.getRequest(), entry.second.getReply()}) {
      if (!items) continue;
      for (CDDDataItem& item : *items) {
        CDDObject* referenced = item.getReferencedObject();
        CDDVariable* variable = referenced ? referenced->CastToVariable() : nullptr;
        if (!variable || !variable->IsPassword()) continue;
        found = true;
        // This overwrites the variable the item refers to, so a caller may pass mask true only for
        // a copy made for tracing, not for the command in use.
        if (mask) variable->putValue(CDDCommonVariant(kTraceSecretMask));
      }
    }
  }
  return found;
}

}  // namespace

// ---- trace texts ------------------------------------------------------------------------------------

CStrPP TraceTextOf(const CDDPersistent* object, int32_t level) {
  // Password values must not reach the trace. Three shapes are checked in turn: a password
  // variable, a command whose data items refer to one, and a record with a password member. In
  // these cases a masked copy is printed; anything else is printed directly.
  if (!object) return CStrPP("NULL");
  if (const auto* item = dynamic_cast<const CDDObject*>(object)) {
    CDDObject* probe = const_cast<CDDObject*>(item);
    if (CDDVariable* variable = probe->CastToVariable(); variable && variable->IsPassword()) {
      CDDVariable masked(*variable);
      masked.putValue(CDDCommonVariant(kTraceSecretMask));
      return masked.ToString(level);
    }
    // A transaction definition is tried before a plain command, and the copy below is cast in the
    // same order. The first MaskDataItemSecrets call only looks, which avoids copying commands
    // without secrets.
    CDDCommand* command = probe->CastToTransactionDef();
    if (!command) command = probe->CastToCommand();
    if (command && MaskDataItemSecrets(*command, false)) {
      std::unique_ptr<CDDObject> copy(command->GetObjectCopy());
      CDDCommand* masked = copy->CastToTransactionDef();
      MaskDataItemSecrets(masked ? *masked : *copy->CastToCommand(), true);
      return copy->ToString(level);
    }
    // Again the members are searched first, and the record is copied only when a password is among
    // them.
    if (CDDRecord* record = probe->CastToRecord(); record && record->getMembers()) {
      bool secret = false;
      for (CDDMember& member : *record->getMembers()) {
        if (member.getVariable() && member.getVariable()->IsPassword()) secret = true;
      }
      if (secret) {
        std::unique_ptr<CDDObject> copy(record->GetObjectCopy());
        for (CDDMember& member : *copy->CastToRecord()->getMembers()) {
          if (member.getVariable() && member.getVariable()->IsPassword())
            member.getVariable()->putValue(CDDCommonVariant(kTraceSecretMask));
        }
        return copy->ToString(level);
      }
    }
  }
  return object->ToString(level);
}

// ---- CTraceScope ------------------------------------------------------------------------------------

namespace {
// Selects the tracer method that Call uses.
enum { kAddStack, kTraceStack, kReleaseStack };
}

// Starts a traced call. The counter goes up whether or not a tracer is at hand, because
// QueryDisconnect uses it to see if other calls are still running; End takes it down again.
void CTraceScope::Begin(IEngineContext* context, const char* name, int32_t* count, uint32_t traceLevel,
                        uint32_t traceInfoLevel) {
  m_Active = true;
  m_Count = count;
  m_TraceLevel = traceLevel;
  m_TraceInfoLevel = traceInfoLevel;
  // The tracer is fetched only when engine calls are traced. A failure to get it costs the trace
  // output, not the traced call.
  if ((m_TraceLevel & kTraceLevelEngineCalls) != 0 && context) {
    try {
      m_Tracer = context->GetTracer();
    } catch (...) {
      TraceCaughtFailure();
      m_Tracer = nullptr;
    }
    m_Name = name;
    Call(kAddStack, CStrPP(m_Name));
  }
  ++*m_Count;
}

void CTraceScope::End() {
  // Reached without WriteExit when the method was left by an exception or an early return. The
  // entry pushed by Begin is then popped here, so that the tracer's stack stays balanced.
  if (!m_ExitWritten && (m_TraceLevel & kTraceLevelEngineCalls) != 0) {
    Call(kTraceStack, CStrPP("Method left unexpected!"));
    Call(kReleaseStack, CStrPP());
  }
  --*m_Count;
}

void CTraceScope::Call(int which, const CStrPP& text) noexcept {
  if (!m_Tracer) return;
  try {
    switch (which) {
      case kAddStack: m_Tracer->AddStack(text); break;
      case kTraceStack: m_Tracer->TraceStack(text); break;
      default: m_Tracer->ReleaseStack(text); break;
    }
  } catch (...) {
    // Tracing never disturbs the traced call.
    kv::IgnoreFailure();
  }
}

bool CTraceScope::ActiveLinesOn() const {
  // Value lines need an info level above 0 besides the engine-call bit; with level 0 only the
  // entry and exit of a method are traced.
  return m_Tracer && (m_TraceLevel & kTraceLevelEngineCalls) != 0 && m_TraceInfoLevel > 0;
}

int32_t CTraceScope::DetailLevel() const {
  // Level 0 stands in when there is no tracer or it fails to answer.
  if (!m_Tracer) return 0;
  try {
    return m_Tracer->GetTraceLevel();
  } catch (...) {
    TraceCaughtFailure();
    return 0;
  }
}

void CTraceScope::WriteLine(const char* label, const CStrPP& text) {
  if (!LinesOn()) return;
  CStrPP line(label);
  line << text;
  Call(kTraceStack, line);
}

void CTraceScope::WriteLine(const char* label, int32_t value) {
  if (!LinesOn()) return;
  WriteLine(label, CStrPP(static_cast<int>(value)));
}

void CTraceScope::WriteLine(const char* label, const CDDPersistent* object) {
  // Tested before the text is built, since TraceTextOf may copy whole commands or records.
  if (!LinesOn()) return;
  WriteLine(label, TraceTextOf(object, DetailLevel()));
}

void CTraceScope::WriteValueLine(const char* label, const CDDVariable* variable, const CDDPersistent* value) {
  if (!LinesOn()) return;
  // The variable decides about masking, because the value passed beside it need not show that it
  // belongs to a password.
  if (variable && variable->IsPassword())
    WriteLine(label, CStrPP(kTraceSecretMask));
  else
    WriteLine(label, value);
}

void CTraceScope::WriteExit(int32_t number) {
  if ((m_TraceLevel & kTraceLevelEngineCalls) != 0) {
    // For QueryDisconnect and number 1 the text is "QueryDisconnect: Exit(1)". It goes to
    // ReleaseStack, which closes the entry opened by Begin.
    CStrPP text(m_Name);
    text << ": Exit(" << static_cast<int>(number) << ")";
    Call(kReleaseStack, text);
  }
  // Set even when nothing was written, as it tells End that the method was left in the regular
  // way.
  m_ExitWritten = true;
}

// ---- construction and destruction --------------------------------------------------------------------

CProcessingModel::CProcessingModel()
    : m_TracedCallCount(std::make_unique<int32_t>(0)),
      m_StandardCalculation(std::make_unique<StandardAttributeCalculation>()),
      m_MenusBeingRecalculated(std::make_unique<CDDDefinitionSet>()),
      m_ReadingSet(std::make_unique<CDDDefinitionSet>()),
      m_RegisteredRelations(std::make_unique<CDDDefinitionSetSet>()),
      m_PendingRelations(std::make_unique<CDDDefinitionSetSet>()) {
  // The trace levels are read once per model, at construction; a later change of the settings
  // doesn't reach an existing model.
  const EngineTraceSettings settings = ReadEngineTraceSettings();
  m_TraceLevel = settings.traceLevel;
  m_TraceInfoLevel = settings.traceInfoLevel;
}

CProcessingModel::~CProcessingModel() {
  m_PackageCalculation.reset();  // first, while the package module is still loaded
  DeleteCatalog();
  m_ReplyIndex.reset();
  m_RequestIndex.reset();
  m_CommandsWithoutReply.reset();
  m_CommandsWithoutRequest.reset();
  m_MenusBeingRecalculated.reset();
  m_ReadingSet.reset();
  m_RegisteredRelations.reset();
  m_PendingRelations.reset();
  // The entered object is released explicitly before it is deleted, as in Disconnect.
  if (m_EnteredObject) m_EnteredObject->Release();
  m_EnteredObject.reset();
  m_StandardCalculation.reset();
  m_OwnCategoryTable.clear();
  // The pointer may refer to the table cleared just above, so it must not outlive it.
  m_DataCategoryTable = nullptr;
  m_Owed.Bind({}, 0);
  m_TracedCallCount.reset();
  // Unloading comes last, when the objects whose code may live in these modules are gone.
  m_LoadedModules.Clear();
}

IProcessingModel* CreateProcessingModel() { return new (std::nothrow) CProcessingModel(); }

// ---- guards and helpers -------------------------------------------------------------------------------

void CProcessingModel::RequireAttached(const char* operation) const {
  // Guards methods that need the hub: they raise an error naming the operation before
  // AttachContext and again after Disconnect.
  if (!m_EngineContext) ThrowEngineNotInitialized("CProcessingModel", operation);
}

IDataSet& CProcessingModel::DataSetOf(int32_t access) const {
  // Covers both a detached model and a hub without that data set, so callers can use the returned
  // reference without a test.
  IDataSet* dataSet = m_EngineContext ? m_EngineContext->GetDataSet(access) : nullptr;
  if (!dataSet)
    ThrowEngineNotInitialized("CProcessingModel", access == DD_ACCESS_ONLINE ? "OnlineDataSet" : "OfflineDataSet");
  return *dataSet;
}

void CProcessingModel::ThrowAlreadyInitialized() {
  throw ECommonException(DD_ENGINE_E_IDENTIFIER, kDdEngineErrorSource,
                         CStrPP("AttributeCalculation object is allready initialized!"));
}

void CProcessingModel::AdvanceEvaluationCounter() {
  // The counter restarts at 0 well before the limit of a signed 32-bit number: 2000000000 still
  // becomes 2000000001, and the next call gives 0.
  if (m_EvaluationCounter <= 2000000000)
    ++m_EvaluationCounter;
  else
    m_EvaluationCounter = 0;
}

// The dependency lists go too, and AddDependency makes them anew when needed. The registered
// relations are not part of the catalog and stay.
void CProcessingModel::DeleteCatalog() {
  m_VariableDefinitions.reset();
  m_CommandDefinitions.reset();
  m_RefreshDefinitions.reset();
  m_UnitDefinitions.reset();
  m_DependencyLists.reset();
  m_RequestContents.reset();
  m_ReplyContents.reset();
}

bool CProcessingModel::CalculationsReady() {
  // A calculation that doesn't exist counts as ready, so a model without a package isn't kept from
  // disconnecting.
  if (m_PackageCalculation && !m_PackageCalculation->IsReady()) return false;
  if (m_StandardCalculation && !m_StandardCalculation->IsReady()) return false;
  return true;
}

void CProcessingModel::DeleteCalculations() {
  if (m_PackageCalculation) {
    // Each calculation is told to drop its context while it still exists, and only then deleted.
    m_PackageCalculation->ResetContext();
    m_PackageCalculation.reset();
  }
  if (m_StandardCalculation) {
    m_StandardCalculation->ResetContext();
    m_StandardCalculation.reset();
  }
}

// ---- attaching, binding, releasing -------------------------------------------------------------------

void CProcessingModel::AttachContext(IEngineContext* context) {
  // Attaching is refused while a package calculation is held, since that was initialized with the
  // earlier context. Disconnect deletes it, after which the model can be attached again.
  if (m_PackageCalculation) ThrowAlreadyInitialized();
  m_EngineContext = context;
  // Null when the context is not of the engine's own make; EngineInternal then tries the cast
  // again and raises an error naming the operation.
  m_EngineInternal = dynamic_cast<IEngineInternal*>(context);
  m_EnteredObject = std::make_unique<CEnteredObject>(context, this);

  // Tracing is on only if a tracer exists and says it is connected. An exception from either
  // question counts as off and doesn't stop the attaching.
  m_TraceOn = false;
  IBRVTracer* tracer = nullptr;
  try {
    tracer = context ? context->GetTracer() : nullptr;
  } catch (...) {
    TraceCaughtFailure();
    tracer = nullptr;
  }
  if (tracer) {
    try {
      m_TraceOn = tracer->IsConnected();
    } catch (...) {
      TraceCaughtFailure();
      m_TraceOn = false;
    }
  }

  // The device name names the per-device registry key; without an information object only the
  // defaults apply.
  CStrPP deviceName;
  if (context) {
    if (IPackageInformation* information = EngineInternal("AttachContext").GetInformation())
      deviceName = information->DeviceName();
  }
  const ProcessingModelOptions options = ReadProcessingModelOptions(deviceName);
  m_RereadAllItemsInMenu = options.rereadAllItemsInMenu;
  m_RereadAllItemsAfterEnter = options.rereadAllItemsInMenuAfterEnter;
  m_DisableUnitRecalculation = options.disableUnitRecalculation;
}

bool CProcessingModel::InitializeAttributeCalculation(const CStrPP& deviceLibrary) {
  RequireAttached("InitializeAttributeCalculation");
  CTraceScope trace(*this, "InitializeAttributeCalculation");
  trace.Line("In: strDeviceLibrary = ", deviceLibrary);
  // One model binds one package. The check precedes DeleteCatalog, so a refused second call leaves
  // the working catalog alone.
  if (m_PackageCalculation) ThrowAlreadyInitialized();
  DeleteCatalog();

  // "Device.dll" becomes "Device.dll::GetAttributeCalculation". The module is kept in
  // m_LoadedModules because the created object runs code from it.
  CStrPP identifier(deviceLibrary);
  identifier << "::GetAttributeCalculation";
  auto create = ResolveLibraryFunctionAs<GetAttributeCalculationFunc>(identifier, m_LoadedModules);
  std::unique_ptr<IBRVAttributeCalculation> calculation(create());
  // An export that returns null is reported as an error here, before the model holds anything.
  if (!calculation) {
    CStrPP text("The attribute calculation of \"");
    text << deviceLibrary << "\" could not be created!";
    throw ECommonException(DD_ENGINE_E_NO_EXPORT, kDdEngineErrorSource, text);
  }
  // Held before Init runs. If Init or BuildCatalog throws, the calculation stays with the model,
  // and a further call is refused until Disconnect has deleted it.
  m_PackageCalculation = std::move(calculation);
  m_PackageCalculation->Init(m_EngineContext);

  const bool result = BuildCatalog(deviceLibrary);
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

bool CProcessingModel::QueryDisconnect() {
  RequireAttached("QueryDisconnect");
  CTraceScope trace(*this, "QueryDisconnect");
  // This method's own trace scope may account for 1, so a count of 2 or more means that another
  // traced call is still in progress.
  const bool noOtherCall = *m_TracedCallCount <= 1;
  bool result;
  // An object the user is still in is left first, and this request is answered with false; the
  // caller has to ask again. Only with nothing entered do running calls and the calculations
  // decide.
  if (m_EnteredObject && !m_EnteredObject->IsEmpty()) {
    m_EnteredObject->ExitCurrent();
    result = false;
  } else {
    result = noOtherCall && CalculationsReady();
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

void CProcessingModel::Disconnect() {
  // The entered object and the calculations are let go while the context is still set, which is
  // why the pointers are cleared last. Null tests make a second call do nothing.
  if (m_EnteredObject) m_EnteredObject->Release();
  m_EnteredObject.reset();
  DeleteCalculations();
  m_EngineContext = nullptr;
  m_EngineInternal = nullptr;
}

IEngineInternal& CProcessingModel::EngineInternal(const char* operation) const {
  // The cast result from AttachContext is used when present; otherwise EngineInternalOf raises the
  // error for this operation.
  return m_EngineInternal ? *m_EngineInternal : EngineInternalOf(m_EngineContext, operation);
}

// ---- modified flag and persistence --------------------------------------------------------------------

bool CProcessingModel::GetModified() {
  RequireAttached("GetModified");
  // The modified flag lives in the offline data set alone; the online one has no part in it.
  return DataSetOf(DD_ACCESS_OFFLINE).GetModified();
}

void CProcessingModel::PutModified(bool modified) {
  RequireAttached("PutModified");
  DataSetOf(DD_ACCESS_OFFLINE).PutModified(modified);
}

void CProcessingModel::SerializePersistentData(std::ostream& stream) {
  RequireAttached("SerializePersistentData");
  IDataSet& online = DataSetOf(DD_ACCESS_ONLINE);
  IDataSet& offline = DataSetOf(DD_ACCESS_OFFLINE);
  // The order is the file format: owed values, online set, offline set. DeSerializePersistentData
  // reads in the same order and expects nothing after the offline set.
  WriteOwedRecord(stream, m_Owed.Values());
  online.WriteStream(stream);
  offline.WriteStream(stream);
}

namespace {

std::string ObjectSetBytes(IDataSet& dataSet) {
  CDDOMemoryStream out(4096, 4096);
  dataSet.WriteObjectSet(out);
  // The length is taken from pcount because the bytes are binary and may contain zeros, at which a
  // plain C string would end.
  return std::string(out.str(), static_cast<size_t>(out.pcount()));
}

void TakeObjectSet(IDataSet& dataSet, const std::string& bytes) {
  CDDIMemoryStream in(bytes.data(), bytes.size());
  dataSet.ReadObjectSet(in);
}

std::string ReadSlice(std::istream& stream, std::istream::pos_type from, std::istream::pos_type to) {
  // Takes the bytes from the first position up to, but not including, the second: 40 to 100 gives
  // 60 bytes. The stream must be seekable and is left at the second position.
  std::string bytes(static_cast<size_t>(to - from), '\0');
  stream.seekg(from);
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.seekg(to);
  return bytes;
}

}  // namespace

void CProcessingModel::DeSerializePersistentData(std::istream& stream) {
  RequireAttached("DeSerializePersistentData");
  IDataSet& online = DataSetOf(DD_ACCESS_ONLINE);
  IDataSet& offline = DataSetOf(DD_ACCESS_OFFLINE);

  // Everything is read into fresh data sets first; the model takes the state only when all of it
  // is accepted, so a refused load leaves the model as it was. The record of what is owed comes
  // first; a save without it (an older one) keeps what is owed as marked kept variables, which are
  // taken over too.
  m_Owed.NoteLoadRefusedValue(false);
  std::optional<std::vector<OwedValue>> owed;
  // An absent record leaves the optional empty, and the load goes on with an empty list that can
  // still be filled from the marked kept variables.
  if (OwedRecordFollows(stream)) owed = ReadOwedRecord(stream);
  // Both ends of the online part are remembered, because it is read twice: now as a trial, and
  // once more into the real data set after acceptance.
  const std::istream::pos_type onlineFrom = stream.tellg();
  CDataSet freshOnline(DD_ACCESS_ONLINE);
  freshOnline.ReadStream(stream);
  const std::istream::pos_type onlineTo = stream.tellg();
  // The flag is noted before the object set is written out and put back afterwards, so that a
  // refused load doesn't alter it.
  const bool modified = offline.GetModified();
  const std::string objects = ObjectSetBytes(offline);
  offline.PutModified(modified);
  CDataSet freshOffline(DD_ACCESS_OFFLINE);
  // The fresh offline set starts from the current objects, and the saved records are then read on
  // top of them.
  TakeObjectSet(freshOffline, objects);
  freshOffline.ReadStream(stream);
  // The offline records run to the end; bytes left over mean a data set skipped its stream (a
  // version this engine does not know), and so the state is not what was saved.
  if (StreamBytesLeft(stream) > 0) ThrowSerializeError("persistent data: a data set was not read");

  std::vector<OwedValue> taken = owed.value_or(std::vector<OwedValue>());
  // The refusal is noted before the throw, so that after a failed load it can be told apart from
  // other read errors. The flag was cleared when this load began.
  const auto refuseUnholdable = [this](const CDDCommonVariant& value) {
    if (DeviceCanHold(value)) return;
    m_Owed.NoteLoadRefusedValue(true);
    ThrowSerializeError("owed values: a value the device cannot hold");
  };
  for (const OwedValue& value : taken) refuseUnholdable(value.value);
  // Moves marks on kept variables over to the owed list. If the record already has a value for
  // device item 5, and the variables kept for 5 and 7 are both marked, both marks are cleared but
  // only 7 is added, with the value from the fresh offline set.
  for (const PackageOwedItem& item : m_Owed.Items()) {
    std::unique_ptr<CDDDefinition> kept(offline.DefinitionById(item.kept));
    if (!kept || !freshOffline.GetVariableToBeWritten(*kept)) continue;
    freshOffline.SetVariableToBeWritten(false, kept.get());
    // The record holds what the engine owed when it was saved; a mark adds what it lacks.
    if (std::any_of(taken.begin(), taken.end(), [&](const OwedValue& v) { return v.device == item.device; })) continue;
    std::unique_ptr<CDDObject> held(freshOffline.ReadObject(*kept));
    const CDDVariable* variable = held ? held->CastToVariable() : nullptr;
    if (!variable) continue;
    refuseUnholdable(*variable->getcValue());
    taken.push_back({item.device, *variable->getcValue()});
  }
  // Replace works on a copy, so that a value belonging to no owed item refuses the load without
  // touching m_Owed.
  OwedToDevice accepted = m_Owed;
  if (!accepted.Replace(taken)) ThrowSerializeError("owed values: a value of no owed item");

  // Accepted whole.
  TakeObjectSet(offline, ObjectSetBytes(freshOffline));
  // The online part is cut out into a stream of its own, so that the real data set reads exactly
  // the bytes the trial read accepted.
  const std::string onlineBytes = ReadSlice(stream, onlineFrom, onlineTo);
  CDDIMemoryStream onlineStream(onlineBytes.data(), onlineBytes.size());
  online.ReadStream(onlineStream);
  m_Owed = std::move(accepted);

  // Items held equal in both data sets take the offline state.
  std::unique_ptr<CDDDefinitionSet> variables(offline.DefinitionSet(i_ddoKVariableDef));
  if (!variables) return;
  for (auto& entry : *variables) {
    CDDDefinition& definition = entry.second;
    // Bit 1 of the category selects these items: an entry of 3 contains it, an entry of 6 does
    // not.
    if (!CheckDataCategory(&definition, 1)) continue;
    std::unique_ptr<CDDObject> copy(offline.ReadObject(definition));
    if (!copy) continue;
    // The lock is taken anew for each item and given up at the end of the pass, before the next
    // one is locked.
    DefinitionLockPtr token(online.LockDefinition(definition));
    online.StoreObject(token.get(), copy.get());
  }
}

bool CProcessingModel::GetOwedValue(int32_t device, CDDCommonVariant* value) {
  const std::optional<CDDCommonVariant> owed = m_Owed.Owed(device);
  // Without an owed value the caller's variant stays untouched. A null pointer is allowed when
  // only the yes or no matters.
  if (!owed) return false;
  if (value) *value = *owed;
  return true;
}

bool CProcessingModel::OweValue(int32_t device, const CDDCommonVariant& value) { return m_Owed.Owe(device, value); }

void CProcessingModel::StopUserEdit() {
  if (m_EnteredObject) m_EnteredObject->ExitCurrent();
}

// ---- data category ------------------------------------------------------------------------------------

uint16_t CProcessingModel::SystemDataCategory(int32_t systemNumber) { return BuiltinCategory(systemNumber); }

void CProcessingModel::SetPackageDataCategoryTable(const uint16_t* table, int32_t count) {
  m_OwnCategoryTable.clear();
  m_CategoryTableFromPackage = table != nullptr;
  // The package's table is used in place, not copied, so it must stay valid until another table is
  // set. A null table makes CheckDataCategory false for items of the description, while system
  // items keep their built-in categories.
  m_DataCategoryTable = table;
  m_DataCategoryCount = table && count > 0 ? count : 0;
}

void CProcessingModel::SetOwnDataCategoryTable(std::vector<uint16_t> table) {
  // The move has to come before data() is called, since the pointer must refer to the storage of
  // the member. The vector must not be resized while the pointer is in use.
  m_OwnCategoryTable = std::move(table);
  m_CategoryTableFromPackage = false;
  m_DataCategoryTable = m_OwnCategoryTable.data();
  m_DataCategoryCount = static_cast<int32_t>(m_OwnCategoryTable.size());
}

bool CProcessingModel::CheckDataCategory(CDDDefinition* definition, uint16_t bits) {
  if (!definition || definition->getKind() != i_ddoKVariableDef) return false;
  const int32_t id = definition->getID();
  uint16_t entry = 0;
  // Negative numbers are system items: -13 is looked up as 13 and gives 3. INT32_MIN has no
  // positive counterpart, so it is mapped to 0, which has no category.
  if (id < 0) {
    entry = BuiltinCategory(id == INT32_MIN ? 0 : -id);
  } else {
    if (!m_DataCategoryTable) return false;
    // A number beyond the end of the table counts as having no category instead of being read past
    // the end.
    entry = id < m_DataCategoryCount ? m_DataCategoryTable[id] : 0;
  }
  // Every requested bit must be present. With an entry of 3, bits 1 gives true, but bits 6 gives
  // false, as only bit 2 is shared.
  return (entry & bits) == bits;
}

// ---- storing and object errors ---------------------------------------------------------------------------

int32_t CProcessingModel::StoreObjectInDataSet(IDataSet* dataSet, CDefinitionLock* token, CDDObject* object) {
  if (!dataSet || !object) return 0;
  const int32_t result = dataSet->StoreObject(token, object);
  bool clearToBeWritten = false;
  // With a result other than 1 a pending to-be-written mark may have to be cleared: for an array
  // whenever it is set, for another variable only if it is of class ddvCLocal. Arrays are tested
  // first and so skip the class test.
  if (result != 1) {
    if (CDDArray* array = object->CastToArray())
      clearToBeWritten = array->getToBeWritten();
    else if (CDDVariable* variable = object->CastToVariable())
      clearToBeWritten = variable->getToBeWritten() && variable->HasClass(ddvCLocal);
  }
  return AfterStore(*dataSet, result, object->getDefinition(), clearToBeWritten);
}

int32_t CProcessingModel::AfterStore(IDataSet& dataSet, int32_t result, CDDDefinition* definition,
                                     bool clearToBeWritten) {
  if (result == 1) {
    // The description's calculations may take a value in ways the engine does not see, so that a
    // changed description item makes every item calculate again. The system items (the DTM's own
    // state: progress, online state, availability times, ...) are read by calculations only
    // through the engine, which has recorded who read them (CDataSet::StoreObject).
    if (definition->getID() >= 0) dataSet.SetAttributesAvailable(false, nullptr);
    // Comes after the general reset, so that the item just stored ends up available while the
    // others have to be calculated again.
    dataSet.SetAttributesAvailable(true, definition);
    return 1;
  }
  // The mark is removed in the data set, under the item's definition; the result of the store is
  // passed on unchanged.
  if (clearToBeWritten) dataSet.SetVariableToBeWritten(false, definition);
  return result;
}

int32_t CProcessingModel::ReportObjectError(IEngineContext* context, int32_t access, CDDObject* object, int32_t code) {
  // A caller may leave the context out, and the model's own is used; with neither an error is
  // raised.
  if (!context) context = m_EngineContext;
  if (!context) ThrowEngineNotInitialized("CProcessingModel", "ReportObjectError");
  int32_t result = 1;
  // Code 1 means no error: the reporter isn't asked and the result is 1. For other codes the
  // reporter's answer is returned, or 0 when there is no reporter.
  if (code != 1) {
    IBRVErrorReporter* reporter = context->GetErrorReporter();
    result = reporter ? reporter->ObjectError(object, code, LoadObjectErrorCode(code)) : 0;
  }
  // The object is stored whatever the reporter answered, so that the data set holds its state
  // after the error too. The outcome of storing doesn't affect the returned value.
  if (object && object->getDefinition()) {
    IDataSet* dataSet = context->GetDataSet(access);
    if (dataSet) {
      DefinitionLockPtr token(dataSet->LockDefinition(*object->getDefinition()));
      if (token) StoreObjectInDataSet(dataSet, token.get(), object);
    }
  }
  return result;
}

// ---- relation registration -------------------------------------------------------------------------------

bool CProcessingModel::IsRelationRegistered(const CDDDefinition& item, const CDDDefinition& relation) const {
  if (!m_RegisteredRelations) return false;
  const CDDDefinitionSet* registered = m_RegisteredRelations->getItem(item.getID());
  // Item and relation are compared by their numbers; an item without an entry has no registered
  // relations.
  return registered && registered->IsInSet(relation.getID());
}

void CProcessingModel::AddDependency(const CDDDefinition& item, const CDDDefinition& relation) {
  // A relation stands either in the dependency lists or among the registered ones. Once relation
  // 40 is registered for item 12, adding it again as a dependency does nothing.
  if (IsRelationRegistered(item, relation)) return;
  if (!m_DependencyLists) m_DependencyLists = std::make_unique<CDDDefinitionSetSet>();
  DefinitionSetEntry(*m_DependencyLists, item.getID()).Insert(relation);
}

void CProcessingModel::RegisterRelation(const CDDDefinition& item, const CDDDefinition& relation) {
  if (!m_RegisteredRelations) m_RegisteredRelations = std::make_unique<CDDDefinitionSetSet>();
  DefinitionSetEntry(*m_RegisteredRelations, item.getID()).Insert(relation);
  // Registering takes the relation off the item's dependency list. For item 12 and relation 40,
  // only 40 is removed and the other entries of 12 stay.
  if (m_DependencyLists) {
    if (CDDDefinitionSet* list = m_DependencyLists->getItem(item.getID())) list->Remove(relation.getID());
  }
}

void CProcessingModel::RegisterRelations(int32_t access, CDDObject* object) {
  // m_RegisterByKind is tested before the item is marked as calculated, so that an object passed
  // while it is off can still be registered later.
  if (!object || !object->getDefinition() || !m_RegisterByKind) return;
  // Registration happens once per item and data set.
  if (EngineInternal("RegisterRelations").GetEngineDataSet(access).MarkCalculated(*object->getDefinition())) return;
  const CDDDefinition& relation = *object->getDefinition();
  // The relation is entered under the variables it depends on: a refresh under each variable in
  // its changed set, a unit under its unit variable. Objects of other kinds are marked as
  // calculated but register nothing.
  if (CDDRefresh* refresh = object->CastToRefresh()) {
    if (const CDDVariableDefinitionSet* changed = refresh->getcChanged()) {
      for (const auto& entry : *changed) RegisterRelation(entry.second, relation);
    }
  } else if (CDDUnit* unit = object->CastToUnit()) {
    if (const CDDDefinition* unitVariable = unit->getcUnit()) RegisterRelation(*unitVariable, relation);
  }
}
