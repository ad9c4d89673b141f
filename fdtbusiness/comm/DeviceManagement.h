#pragma once
// The directory service of the communication wrapper: after a connect it reads the device's
// directory through the FDT communication queue (header, list objects, composite directory
// entries), optionally the first parameter of every block into __BRV__BlockStructure, and then
// maps a command's block and relative index to slot and absolute index (MapBlock). Loading ends
// with OnLoaded or OnLoadError.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/comm/CommunicationObject.h"
#include "fdtbusiness/comm/DeviceDirectory.h"
#include "platform/fdt/FdtInterfaces.h"

namespace kv::fdtbusiness {

class PBDeviceManagement {
public:
  enum State : int32_t {
    kCreated = 0,
    kHeader = 1,
    kFirstList = 2,
    kFurther = 3,
    kBlockHeaders = 4,
    kLoaded = 5,
    kError = 6
  };
  // The highest index of slot 1 that loading reads.
  static constexpr int32_t kLastDirectoryIndex = 254;
  static constexpr int32_t kNoBlock = 250;

  std::function<void()> OnLoaded;
  // Called after a request of the service has been added to the commands in progress.
  std::function<void()> OnCommandAdded;
  std::function<void(const std::string& message)> OnLoadError;

  PBDeviceManagement() = default;
  PBDeviceManagement(const PBDeviceManagement&) = delete;
  PBDeviceManagement& operator=(const PBDeviceManagement&) = delete;

  // Whether the device description needs the directory (a block structure item or a command that
  // addresses a block); prepares the block structure.
  bool ISrequired(IDDContext* model);
  // Keeps the arguments and reads the header; the result of sending.
  bool Start(std::shared_ptr<CommandsInProgress> commands, IFdtCommunication* fdtComm,
             const std::string& communicationReference, IDDContext* model);
  void InitDone();
  // The command's slot and absolute index; false outside the directory or (with CheckIndex) for
  // an index beyond the block.
  bool MapBlock(ICDDCommand* command, int32_t& slot, int32_t& index);
  // The answer to a request of the service; record: the request's command record (Finished set).
  bool reply(const std::string& invokeId, const std::string& xmlDoc, CCommunicationObject& record);
  int32_t GetState() const { return state_; }
  void SetError() { state_ = kError; }
  void SetCheckIndex(bool check) { checkIndex_ = check; }
  // The keeper that times out the service's requests, as it does every other request of the
  // wrapper (none: they are never timed out).
  void SetTimeoutKeeper(ITimeoutKeeper* keeper) { keeper_ = keeper; }
  const DeviceDirectory& Directory() const { return directory_; }

  // The load-error text, all languages.
  static std::string LoadErrorText();

private:
  bool SendRead(int32_t slot, int32_t index);
  std::optional<std::vector<uint8_t>> Decode(const std::string& document);
  bool OnHeader(const std::string& document);
  bool OnFirstList(const std::string& document);
  bool OnFurther(const std::string& document);
  bool SaveCompositeDirectories();
  bool OnBlockHeader(const std::string* document);
  bool WriteBlockHeader(ICDDCollection* collection, int32_t type, int32_t parentClass, int32_t cls);
  bool LoadError(const std::string& message, const std::vector<uint8_t>* received = nullptr);
  void Trace(const std::string& text);
  bool Enough() const;

  int32_t state_ = kCreated;
  ComPtr<IFdtCommunication> fdtComm_;
  std::string communicationReference_;
  ComPtr<IDDContext> model_;
  std::string directoryText_;
  std::vector<uint8_t> directoryBytes_;
  DeviceDirectory directory_;
  int32_t objectsRead_ = 0;
  int32_t entriesReceived_ = 0;
  std::shared_ptr<CommandsInProgress> commands_;
  bool hasBlockStructure_ = false;
  std::vector<ComPtr<ICDDCollection>> blockStructure_;
  int32_t blocksProcessed_ = 0;
  bool checkIndex_ = true;
  ITimeoutKeeper* keeper_ = nullptr;
};

}  // namespace kv::fdtbusiness
