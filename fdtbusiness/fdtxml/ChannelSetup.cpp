/*
 * Builds the channel collection from the device model and the channel files of the device package.
 * The presence of "_BRVGSD_MaxModule" decides the path: without it one dummy channel is set up,
 * with it the slots are walked from 1 upwards. For each slot the model gives module and
 * protection, and ReadSlotChannels turns the lines of the module's reference file into channels.
 * Bit positions are assigned after the last slot, since they count across the whole collection.
 */
#include "fdtbusiness/fdtxml/ChannelSetup.h"

#include <algorithm>
#include <sstream>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/ChannelModel.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdttools/Collections.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

namespace {

// Module slots looked at at most: a PROFIBUS station has no more.

bool HasVariable(IDDContext* context, const std::string& name) {
  ComPtr<IDDStatus> status;
  ComPtr<ICDDDefinition> definition;
  // Only the definition is asked for, so a variable that exists but has no readable value still
  // counts as present.
  return context && SUCCEEDED(context->get_Status(kOffline, status.ReleaseAndGetAddressOf())) && status &&
         SUCCEEDED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) && definition;
}

void ShowChannelModuleError(IDDContext* context, const std::string& variable) {
  ComPtr<IDDGUI> gui;
  // Without a user interface the message is dropped and the set-up goes on.
  if (!context || FAILED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) || !gui) return;
  i_enumDDBuiltinResponses response{};
  kv::IgnoreFailed(gui->ShowUserMessage(static_cast<i_enumDDMessageIcons>(16), kChannelModuleErrorTitle,
                                        "Channel Variable not exists: " + variable, nullptr, "", -1, &response),
                   "ShowUserMessage");
}

// A channel name forms a file name only when it is plain.
bool IsPlainName(const std::string& name) {
  // The name comes from a reference file and is placed between "Channel-" and ".xml". A path
  // separator or ".." would make the template's path lead out of the data folder.
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

void TraceCall(IDDContext* context, const std::string& text) { TraceToContext(context, "FDT-Call: ", text); }

// Inputs and outputs each count from bit 0, in the order the channels were added.
void AssignBitPositions(IChannelCollection* collection) {
  // Example: inputs of 8 and 16 bits with an output of 8 bits between them. The inputs get
  // positions 0 and 8, the output gets 0, and a further input would start at 24.
  int32_t count = 0;
  if (FAILED(collection->get_Count(&count))) return;
  int32_t inputs = 0;
  int32_t outputs = 0;
  // The collection counts from 1, so the last index is count itself.
  for (int32_t i = 1; i <= count; ++i) {
    ComPtr<IFdtChannel> item;
    if (FAILED(collection->get_Item(Variant(i), item.ReleaseAndGetAddressOf())) || !item) continue;
    const auto self = QueryAs<ISimpleChannelSelf>(item.Get());
    // Bit length and direction are not part of IFdtChannel, so the item is asked for its
    // implementation. An item that is no simple channel is passed over and takes no bits.
    clsFDT12SimpleChannel* channel = self ? self->SimpleChannel() : nullptr;
    if (!channel) continue;
    int32_t& counter = channel->IsInputChannel() ? inputs : outputs;
    channel->SetBitPosition(counter);
    counter += channel->BitLength();
  }
}

}  // namespace

void ReadSlotChannels(IDDContext* context, int32_t slot, int32_t module, bool isProtected, const std::string& dataPath,
                      const std::string& systemTag, IChannelCollection* collection) {
  std::string file = "ChannelRefs-S" + TwoDigitNumber(slot) + "M" + TwoDigitNumber(module) + ".xml";
  // A file for this very slot wins over the module's general one. Slot 3 with module 12 looks for
  // "ChannelRefs-S03M12.xml" first and then takes "ChannelRefs-Module12.xml".
  if (!FileUtil::FileExists(dataPath + "/" + file)) file = "ChannelRefs-Module" + TwoDigitNumber(module) + ".xml";
  std::istringstream lines(FileUtil::ReadFileInFolder(dataPath, file));
  try {
    for (std::string line; std::getline(lines, line);) {
      const std::optional<ChannelReference> reference = ParseChannelReference(line);
      // Lines without a name, such as blank ones, are passed over.
      if (!reference) continue;
      if (!IsPlainName(reference->name)) {
        TraceCall(context, "ReadSlotChannels: channel name skipped: " + reference->name);
        continue;
      }
      auto channel = MakeCom<clsFDT12SimpleChannel>();
      channel->SetComponentModel(context);
      // The result is not used: a template that has an identifier but no bitLength returns false
      // and its channel is still added.
      kv::Discard(channel->InitFromTemplate("Channel-" + reference->name + ".xml", dataPath, systemTag,
                                            reference->isInput, slot, module, isProtected));
      VARIANT_BOOL present = VARIANT_FALSE;
      const Variant key(channel->ChannelId());
      // The identifier from the template is the key, not the name in the line. Of two channels
      // with the same identifier the first stays, and its slot may be an earlier one, because the
      // collection spans the slots.
      if (SUCCEEDED(collection->Exists(key, &present)) && present) {
        TraceCall(context,
                  "ReadSlotChannels: channel identifier already present, line skipped: " + channel->ChannelId());
        continue;
      }
      // A collection that refuses one channel ends this slot; later slots are still tried.
      if (FAILED(collection->Add(static_cast<IFdtChannel*>(channel.Get()), key))) break;
    }
  } catch (const std::exception&) {
    // The rest of the file is left out; the channels added so far stay.
    kv::IgnoreFailure();
  }
}

ChannelSetup ReadChannelConfiguration(IDDContext* context, const std::string& systemTag,
                                      const std::string& templateFolder) {
  ChannelSetup setup;
  setup.collection = MakeCom<fdttools::ChannelCollection>();
  if (!HasVariable(context, "_BRVGSD_MaxModule")) {
    auto dummy = MakeCom<clsDummyChannel>();
    // A protection flag that is missing or unreadable counts as 0, thus not protected.
    const bool isProtected = channelmodel::ReadVariableValueLong(context, kDummyProtectionVariable).value_or(0) != 0;
    dummy->InitFromTemplate(context, templateFolder, systemTag, isProtected);
    kv::IgnoreFailed(
        setup.collection->Add(static_cast<IFdtChannel*>(dummy.Get()), Variant(std::string(kDummyChannelId))), "Add");
    setup.dummy = true;
    // Returns before the bit positions are assigned; those concern slot channels only.
    return setup;
  }
  // An unreadable count becomes 0, and the upper limit keeps a wrong value from running the loop
  // too long. With 0 or a negative count the collection stays empty.
  const int32_t slots =
      std::min(channelmodel::ReadOfflineLong(context, "_BRVGSD_MaxModule").value_or(0), kMaxModuleSlots);
  // Resolved only when there are slots, because DataPathOf raises when it fails and a device
  // without slots needs no folder.
  const std::string dataPath = slots > 0 ? DataPathOf(context) : std::string();
  for (int32_t slot = 1; slot <= slots; ++slot) {
    const std::string setupName = "_BRVGSD_ChannelSetup" + TwoDigitNumber(slot);
    if (!HasVariable(context, setupName)) {
      ShowChannelModuleError(context, setupName);
      // One missing set-up variable costs only its own slot; the user is told and the loop goes
      // on.
      continue;
    }
    const std::optional<int32_t> module = channelmodel::ReadOfflineLong(context, setupName);
    // The variable exists but has no readable number, so no module and no file name can be
    // derived; the slot is left out without a message.
    if (!module) continue;
    // A slot whose protection cannot be read is not protected.
    const bool isProtected =
        channelmodel::ReadVariableValueLong(context, "_BRVGSD_ChannelProtectionSlot" + TwoDigitNumber(slot))
            .value_or(0) != 0;
    ReadSlotChannels(context, slot, *module, isProtected, dataPath, systemTag, setup.collection.Get());
  }
  // Must follow the loop: the counters run on from slot to slot, and assigning per slot would
  // start each one at bit 0 again.
  AssignBitPositions(setup.collection.Get());
  return setup;
}

}  // namespace kv::fdtbusiness
