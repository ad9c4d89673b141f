#pragma once
// The DTM's channel collection, built anew on every request: from the GSD channel set-up of the
// device model (a slot's set-up variable names its module, the module's reference file names its
// channels, each channel's template lies in the device package's data folder), or, for a device
// package without a GSD set-up, the one dummy channel.

#include <string>

#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"

struct IDDContext;

namespace kv::fdtbusiness {

// The title of the message about a missing slot set-up variable.
inline constexpr const char* kChannelModuleErrorTitle = "Channel Module Error";

struct ChannelSetup {
  ComPtr<IChannelCollection> collection;
  bool dummy = false;  // the dummy set-up (the business object keeps that collection)
};

// Reads the channels of every slot (inputs and outputs numbered apart, each from bit 0) or sets
// up the dummy channel from templateFolder's "DummyChannel.xml". Every channel path starts with
// systemTag. Failures of single steps leave out what they concern; only a data folder that cannot
// be resolved while there are slots to read is raised (DataPathOf).
ChannelSetup ReadChannelConfiguration(IDDContext* context, const std::string& systemTag,
                                      const std::string& templateFolder);

// The channels of one slot from its reference file ("ChannelRefs-SssMmm.xml", else
// "ChannelRefs-Modulemm.xml") in dataPath, added to collection in the file's order.
void ReadSlotChannels(IDDContext* context, int32_t slot, int32_t module, bool isProtected, const std::string& dataPath,
                      const std::string& systemTag, IChannelCollection* collection);

}  // namespace kv::fdtbusiness
