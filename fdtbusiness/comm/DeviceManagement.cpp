/*
 * Loads a device's block directory by a chain of asynchronous reads and afterwards translates
 * block-addressed commands to slot and index. Start sends the first read; from then on reply picks
 * the handler by state_, and the handler stores what it got and sends the next read or ends the
 * loading. The raw bytes of the list objects gather in directoryBytes_ until the announced number
 * of entries is reached, and only then are they decoded into directory_. If the model has a block
 * structure, a second round reads the start of the blocks and writes their types into it.
 * ISrequired has to run before Start, because it collects the block-structure entries that this
 * round fills.
 */
#include "fdtbusiness/comm/DeviceManagement.h"

#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {
namespace {

constexpr int32_t kCollectionKind = 9;
constexpr int32_t kCommandKind = 1;
constexpr const char* kBlockStructure = "__BRV__BlockStructure";

std::string Hex(const std::vector<uint8_t>& bytes) { return ByteStream(bytes).HexString(); }

// Marks the record finished when the scope is left, whichever return or exception ends it.
struct FinishOnExit {
  CCommunicationObject& record;
  ~FinishOnExit() { record.Finished = true; }
};

}  // namespace

std::string PBDeviceManagement::LoadErrorText() {
  return "The device has no or sends inconsistent directory information.\r\n"
         "Further communication with the device is not possible."
         "|de|Das Gerät besitzt keine oder sendet inkonsistente Verzeichnisinformationen.\r\n"
         "Eine weitere Kommunikation mit dem Gerät ist nicht möglich."
         "|fr|L'appareil ne fournit aucune information de répertoire ou des informations incohérentes.\r\n"
         "Aucune autre communication avec l'appareil n'est possible.";
}

bool PBDeviceManagement::ISrequired(IDDContext* model) {
  bool required = false;
  ComPtr<IDDStatus> status;
  Check(model->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> processing;
  Check(model->get_ProcessingModel(processing.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinition> structure;
  Check(status->get_Definition(kBlockStructure, structure.ReleaseAndGetAddressOf()));
  // A block structure alone makes the directory necessary, even if no command addresses a block.
  if (structure) {
    hasBlockStructure_ = true;
    // Starts afresh, so a repeated call does not append the same entries twice.
    blockStructure_.clear();
    blocksProcessed_ = 0;
    ComPtr<ICDDItemArray> array;
    Check(processing->get_ItemArray(kOnline, structure.Get(), array.ReleaseAndGetAddressOf()));
    ComPtr<ICDDElementSet> elements;
    if (array) Check(array->get_ElementSet(elements.ReleaseAndGetAddressOf()));
    for (const ComPtr<ICDDElement>& element : Elements<ICDDElement>(elements.Get())) {
      ComPtr<ICDDDefinition> definition;
      Check(element->get_Definition(definition.ReleaseAndGetAddressOf()));
      i_enumDDObjectKind kind{};
      // Elements without a definition, with an unreadable kind or of another kind are passed over.
      // They take no place in blockStructure_, whose positions are later matched with the
      // directory's blocks.
      if (!definition || FAILED(definition->get_Kind(&kind)) || static_cast<int32_t>(kind) != kCollectionKind) continue;
      ComPtr<ICDDCollection> collection;
      Check(processing->get_Collection(kOnline, definition.Get(), collection.ReleaseAndGetAddressOf()));
      if (collection) blockStructure_.push_back(collection);
    }
    required = true;
  }
  ComPtr<ICDDDefinitionSet> commands;
  Check(status->get_DefinitionSet(kCommandKind, commands.ReleaseAndGetAddressOf()));
  // The first command that has a block settles the answer. A command that cannot be fetched is
  // skipped and does not end the search.
  for (const ComPtr<ICDDDefinition>& definition : Elements<ICDDDefinition>(commands.Get())) {
    ComPtr<ICDDCommand> command;
    if (FAILED(processing->get_Command(kOnline, definition.Get(), command.ReleaseAndGetAddressOf())) || !command)
      continue;
    ComPtr<ICDDBlock> block;
    if (SUCCEEDED(command->get_Block(block.ReleaseAndGetAddressOf())) && block) return true;
  }
  return required;
}

bool PBDeviceManagement::Start(std::shared_ptr<CommandsInProgress> commands, IFdtCommunication* fdtComm,
                               const std::string& communicationReference, IDDContext* model) {
  commands_ = std::move(commands);
  model_ = model;
  communicationReference_ = communicationReference;
  fdtComm_ = fdtComm;
  // Set before sending, because reply chooses the handler by state_ alone and the answer to this
  // read must reach OnHeader.
  state_ = kHeader;
  return SendRead(1, 0);
}

// Ends a successful load. directory_ is kept, since MapBlock works on it from now on, while the
// communication pointer is released, so SendRead refuses until Start supplies a new one. The state
// is already kLoaded when OnLoaded runs, so the callback can use the mapping.
void PBDeviceManagement::InitDone() {
  blockStructure_.clear();
  blocksProcessed_ = 0;
  state_ = kLoaded;
  fdtComm_ = nullptr;
  if (OnLoaded) OnLoaded();
}

// Sends one read request and returns whether it was accepted; the data arrives later through
// reply. True therefore needs both a successful call and the accepted flag.
bool PBDeviceManagement::SendRead(int32_t slot, int32_t index) {
  if (!fdtComm_ || !commands_) return false;
  const std::string id = API32Helper::NewGuidString(false);
  auto record = std::make_shared<CCommunicationObject>();
  record->InitializeSync(model_.Get(), id, CCommunicationObject::kTransaction, 0, nullptr);
  record->ComParent = this;
  record->isSpecial = true;
  record->Keeper = keeper_;
  // The record is registered before the request goes out, so that it is already in place when the
  // answer comes. The same id serves as its key and, after the prefix, as the id of the request.
  if (!commands_->Add(id, record)) return false;
  if (OnCommandAdded) OnCommandAdded();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  if (FAILED(
          fdtComm_->TransactionRequest("PSD-" + id, BuildReadRequest(slot, index, communicationReference_), &accepted)))
    return false;
  return accepted != VARIANT_FALSE;
}

// Returns the data bytes of an answer, or nothing when the answer carries an error code. In that
// case state_ becomes kError, but nothing is reported here; that is left to the caller.
std::optional<std::vector<uint8_t>> PBDeviceManagement::Decode(const std::string& document) {
  ReadResponse response = ParseReadResponse(document);
  if (response.errorCode != 0) {
    state_ = kError;
    return std::nullopt;
  }
  return std::move(response.data);
}

// Reports a failed load and always returns false, so that handlers can end with its result. If
// received is given, its bytes are appended in hexadecimal to show what the device sent.
bool PBDeviceManagement::LoadError(const std::string& message, const std::vector<uint8_t>* received) {
  std::string text;
  // Choosing the language is only a convenience: if it throws, the message goes out with all its
  // languages rather than being lost.
  try {
    text = modStdResources::FilterLanguageText(message);
  } catch (...) {
    kv::IgnoreFailure();
    text = message;
  }
  if (received) text += "\r\n" + Hex(*received);
  if (OnLoadError) OnLoadError(text);
  return false;
}

void PBDeviceManagement::Trace(const std::string& text) { TraceToContext(model_.Get(), "PBDeviceManagement: ", text); }

bool PBDeviceManagement::reply(const std::string& /*invokeId*/, const std::string& xmlDoc,
                               CCommunicationObject& record) {
  // Declared first, so the record is marked finished after the handler has run, also when it
  // fails. The next request has its own record by then.
  FinishOnExit finish{record};
  Trace("Reply, State: " + std::to_string(state_) + "\r\n" + xmlDoc);
  switch (state_) {
    case kHeader: return OnHeader(xmlDoc);
    case kFirstList: return OnFirstList(xmlDoc);
    case kFurther: return OnFurther(xmlDoc);
    case kBlockHeaders: return OnBlockHeader(&xmlDoc);
    default:
      // No read is awaited in the other states (created, loaded, error), so an answer arriving
      // there is reported and not interpreted.
      if (OnLoadError) OnLoadError("unexpected state=" + std::to_string(state_));
      return false;
  }
}

bool PBDeviceManagement::OnHeader(const std::string& document) {
  std::optional<std::vector<uint8_t>> bytes = Decode(document);
  if (!bytes) return LoadError(LoadErrorText());
  std::optional<DirectoryHeader> header = DeviceDirectory::ReadHeader(*bytes);
  if (!header) return LoadError(LoadErrorText(), &*bytes);
  directory_.header = *header;
  // The index comes from the device as a 16-bit number and may be as high as 65535, so it is
  // limited before it is used for a read.
  if (header->firstListObjectIndex > kLastDirectoryIndex) return LoadError(LoadErrorText(), &*bytes);
  // State and counter change before the next read is sent, so its answer is taken as the first
  // list object.
  state_ = kFirstList;
  objectsRead_ = 0;
  return SendRead(1, header->firstListObjectIndex);
}

// The header's entry count includes the list entries, which are not block entries, so they are
// taken off on both sides. With 20 entries in all, 3 of them list entries, 17 are needed: a first
// object of 40 bytes brings 10 - 3 = 7, and a second of 40 bytes brings the other 10.
bool PBDeviceManagement::Enough() const {
  return entriesReceived_ >= directory_.header.directoryEntryCount - directory_.header.listEntryCount;
}

bool PBDeviceManagement::OnFirstList(const std::string& document) {
  std::optional<std::vector<uint8_t>> bytes = Decode(document);
  if (!bytes) return LoadError(LoadErrorText());
  if (!directory_.ReadLists(*bytes)) return LoadError(LoadErrorText(), &*bytes);
  state_ = kFurther;
  // Counts the list objects read so far and is also the distance of the next one from the first
  // index.
  objectsRead_ = 1;
  entriesReceived_ = DeviceDirectory::EntryCount(bytes->size()) - directory_.header.listEntryCount;
  directoryText_ = Hex(*bytes);
  // Assigned, not appended, so bytes of an earlier load are dropped. The list entries stay at the
  // front because the offsets in them count from the start of this object.
  directoryBytes_ = *bytes;
  if (Enough()) return SaveCompositeDirectories();
  return SendRead(1, directory_.header.firstListObjectIndex + objectsRead_);
}

bool PBDeviceManagement::OnFurther(const std::string& document) {
  std::optional<std::vector<uint8_t>> bytes = Decode(document);
  // An answer that cannot be decoded ends loading with the load error (never a silent stop).
  if (!bytes) return LoadError(LoadErrorText());
  entriesReceived_ += DeviceDirectory::EntryCount(bytes->size());
  directoryText_ += " " + Hex(*bytes);
  // Joining the objects lets StoreBlocks apply one offset over all of them, even where a block
  // entry is split between two objects.
  directoryBytes_.insert(directoryBytes_.end(), bytes->begin(), bytes->end());
  if (Enough()) return SaveCompositeDirectories();
  // Counts up even for an empty object, which adds no entries, so the index limit below is reached
  // in the end. With a first index of 1, the 254th object is at index 254 and is the last one
  // asked for.
  ++objectsRead_;
  // A directory that never reaches its entry count ends at the last index of slot 1.
  if (directory_.header.firstListObjectIndex + objectsRead_ > kLastDirectoryIndex) return LoadError(LoadErrorText());
  return SendRead(1, directory_.header.firstListObjectIndex + objectsRead_);
}

bool PBDeviceManagement::SaveCompositeDirectories() {
  Trace("SaveCompositeDirectories: ByteStream=" + directoryText_);
  // Having enough entries does not prove that the offsets and counts fit them, so a list pointing
  // outside the bytes still ends in the load error.
  if (!directory_.StoreBlocks(directoryBytes_)) return LoadError(LoadErrorText());
  static constexpr const char* kNames[] = {"physical", "transducer", "function"};
  for (std::size_t i = 0; i < directory_.lists.size(); ++i) {
    Trace(std::string("SaveCompositeDirectroy: ") + kNames[i]);
    for (const DirectoryBlock& block : directory_.lists[i].blocks)
      Trace("   slot=" + std::to_string(block.slot) + " index=" + std::to_string(block.startIndex) +
            " size=" + std::to_string(block.parameterCount));
  }
  // Null means that no block has been read yet: the call only starts the second round, or finishes
  // at once if there is no block structure.
  return OnBlockHeader(nullptr);
}

// Handles one step of the block round: stores the answer for the current block, then reads the
// next block or finishes. blocksProcessed_ indexes both the directory's blocks and
// blockStructure_, so the n-th block in the order of AllBlocks fills the n-th entry.
bool PBDeviceManagement::OnBlockHeader(const std::string* document) {
  state_ = kBlockHeaders;
  if (!hasBlockStructure_) {
    InitDone();
    return true;
  }
  if (document) {
    std::optional<std::vector<uint8_t>> bytes = Decode(*document);
    // Bytes 1 to 3 carry type, parent class and class, hence the minimum of 4; byte 0 is not used.
    // A shorter answer writes nothing, yet the counter moves on, so that later blocks keep their
    // places.
    if (bytes && bytes->size() >= 4 && blocksProcessed_ < static_cast<int32_t>(blockStructure_.size()))
      (void)WriteBlockHeader(blockStructure_[static_cast<std::size_t>(blocksProcessed_)].Get(), (*bytes)[1],
                             (*bytes)[2], (*bytes)[3]);
    ++blocksProcessed_;
  }
  const std::vector<DirectoryBlock> blocks = directory_.AllBlocks();
  // Blocks beyond the block-structure entries are not read.
  if (blocksProcessed_ < static_cast<int32_t>(blocks.size()) &&
      blocksProcessed_ < static_cast<int32_t>(blockStructure_.size())) {
    const DirectoryBlock& next = blocks[static_cast<std::size_t>(blocksProcessed_)];
    return SendRead(next.slot, next.startIndex);
  }
  // Entries left over without a block are marked with kNoBlock. With 5 entries and 3 blocks,
  // entries 3 and 4 (from 0) get 250 in their three fields. The loop stops early at an entry whose
  // type is already 250, leaving it and those after it untouched.
  while (blocksProcessed_ < static_cast<int32_t>(blockStructure_.size())) {
    if (!WriteBlockHeader(blockStructure_[static_cast<std::size_t>(blocksProcessed_)].Get(), kNoBlock, kNoBlock,
                          kNoBlock))
      break;
    ++blocksProcessed_;
  }
  InitDone();
  return true;
}

// Writes the three values into the members of one block-structure entry. Members or variables that
// are not found are skipped. False means only that the entry was already marked as having no block
// and nothing was written.
bool PBDeviceManagement::WriteBlockHeader(ICDDCollection* collection, int32_t type, int32_t parentClass, int32_t cls) {
  ComPtr<IDDProcessingModel> processing;
  Check(model_->get_ProcessingModel(processing.ReleaseAndGetAddressOf()));
  ComPtr<ICDDMemberSet> members;
  Check(collection->get_MemberSet(members.ReleaseAndGetAddressOf()));
  const struct {
    const char* name;
    int32_t value;
    // Set for BlockType alone, and that field is first, so the early return comes before any
    // member has been written.
    bool earlyStop;
  } fields[] = {{"BlockType", type, true}, {"ParentClass", parentClass, false}, {"Class", cls, false}};
  for (const auto& field : fields) {
    ComPtr<ICDDMember> member;
    if (!members || FAILED(members->get_Item(field.name, member.ReleaseAndGetAddressOf())) || !member) continue;
    ComPtr<ICDDDefinition> definition;
    Check(member->get_Definition(definition.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    Check(processing->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
    if (!variable) continue;
    if (field.earlyStop) {
      ComPtr<ICDDCommonVariant> current;
      int32_t now = 0;
      // Both the present and the requested value must be kNoBlock; a real type is written even if
      // it equals the present one.
      if (SUCCEEDED(variable->get_Value(current.ReleaseAndGetAddressOf())) && current &&
          SUCCEEDED(current->get_Int(&now)) && now == field.value && field.value == kNoBlock)
        return false;
    }
    Check(variable->put_ValueAsVariant(Variant(static_cast<int16_t>(field.value))));
    // Legality is asked of the variable itself, so the value has to be put in first. A value the
    // variable does not admit, for example a type its description does not list, is replaced by
    // kNoBlock.
    bool legal = false;
    if (FAILED(variable->get_IsLegalValue(&legal)) || !legal)
      Check(variable->put_ValueAsVariant(Variant(static_cast<int16_t>(kNoBlock))));
    // Read back after the legality step, so that the value written is the one finally kept, not
    // the one passed in.
    ComPtr<ICDDCommonVariant> value;
    Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
    i_enumDDBuiltinResponses response{};
    Check(processing->WriteVariableValue(kOnline, definition.Get(), value.Get(), &response));
  }
  return true;
}

// Works on the directory as loaded; before loading, or for a command without a block, the result
// is Outside and false, with slot and index as the caller passed them. Block numbers count from 1
// within their kind.
bool PBDeviceManagement::MapBlock(ICDDCommand* command, int32_t& slot, int32_t& index) {
  ComPtr<ICDDBlock> block;
  Check(command->get_Block(block.ReleaseAndGetAddressOf()));
  i_enumDDBlockType type{};
  int32_t number = 0;
  if (block) {
    Check(block->get_Type(&type));
    Check(block->get_Number(&number));
  }
  ComPtr<ICDDIndex> relative;
  Check(command->get_Index(relative.ReleaseAndGetAddressOf()));
  // A command without an index addresses the start of its block, as 0 is added to the start index.
  int32_t relativeIndex = 0;
  if (relative) Check(relative->get_Number(&relativeIndex));
  static constexpr const char* kKinds[] = {"Physical", "Transducer", "Function"};
  const int32_t kind = static_cast<int32_t>(type);
  const std::string kindName = kind >= 0 && kind <= 2 ? kKinds[kind] : "";
  const MapResult result =
      block ? directory_.Map(kind, number, relativeIndex, checkIndex_, slot, index) : MapResult::Outside;
  if (result == MapResult::IndexBeyondBlock) {
    // These accesses need no further test: Map gives this result only after it has checked kind
    // and number.
    const DirectoryBlock& entry =
        directory_.lists[static_cast<std::size_t>(kind)].blocks[static_cast<std::size_t>(number - 1)];
    // With start index 16, 10 parameters and relative index 12, the text names index 28 and size
    // 10. The call then returns false although slot and index are set.
    const std::string message = "PBDeviceManagement::MapBlock " + kindName + " block=" + std::to_string(number) +
                                "\r\n index=" + std::to_string(relativeIndex) + " TO slot=" + std::to_string(slot) +
                                " index=" + std::to_string(index) +
                                "\r\n >> result illegal: size=" + std::to_string(entry.parameterCount);
    ComPtr<IDDError> errors;
    if (model_ && SUCCEEDED(model_->get_ErrorHandler(errors.ReleaseAndGetAddressOf())) && errors) {
      i_enumHandlerResult handled{};
      // The report is secondary: whether the error handler accepts it does not change the mapping
      // result.
      kv::IgnoreFailed(errors->EvaluationError(message, &handled), "EvaluationError");
    }
    if (OnLoadError) OnLoadError(message);
  }
  // Every block-addressed transaction traces its mapping: one text built in place, only when a
  // viewer shows it.
  if (!TracesText(model_.Get())) return result == MapResult::Mapped;
  // Traced for refused mappings as well; outside the directory, the slot and index shown are the
  // caller's own values.
  std::string text;
  text.reserve(96);
  text.append("PBDeviceManagement::MapBlock ").append(kindName).append(" block=");
  STRING_UTIL::AppendNumber(text, number);
  text.append(" index=");
  STRING_UTIL::AppendNumber(text, relativeIndex);
  text.append(" TO slot=");
  STRING_UTIL::AppendNumber(text, slot);
  text.append(" index=");
  STRING_UTIL::AppendNumber(text, index);
  Trace(text);
  return result == MapResult::Mapped;
}

}  // namespace kv::fdtbusiness
