// KvFdtTools as a component server: its four creatable classes, apartment threaded, each with a
// versioned and a version-independent ProgID.

#include "fdttools/Collections.h"
#include "fdttools/VBIStream.h"
#include "fdttools/XmlProcessor.h"
#include "platform/com/ComServer.h"

namespace {

// Each row ties a class ID to the versioned ProgID ending in ".1", the version-independent one, a
// readable name and the function that creates the object. The ID and the template argument of
// CreateComInstance have to name the same class, or a client would get another object than it
// asked for.
const kv::ComClassInfo kToolClasses[] = {
    {kv::fdttools::kChannelCollectionClassId,
     "KvFdtTools.ChannelCollection.1",
     kv::fdttools::kChannelCollectionProgId,
     "ChannelCollection Class",
     &kv::CreateComInstance<kv::fdttools::ChannelCollection>,
     {}},
    {kv::fdttools::kVariantCollectionClassId,
     "KvFdtTools.VariantCollection.1",
     kv::fdttools::kVariantCollectionProgId,
     "VariantCollection Class",
     &kv::CreateComInstance<kv::fdttools::VariantCollection>,
     {}},
    {kv::fdttools::kVBIStreamClassId,
     "KvFdtTools.VBIStream.1",
     kv::fdttools::kVBIStreamProgId,
     "VBIStream Class",
     &kv::CreateComInstance<kv::fdttools::VBIStream>,
     {}},
    {kv::fdttools::kXmlProcessorClassId,
     "KvFdtTools.BRVPBXMLProcessor.1",
     kv::fdttools::kXmlProcessorProgId,
     "BRVPBXMLProcessor Class",
     &kv::CreateComInstance<kv::fdttools::XmlProcessor>,
     {}},
};

}  // namespace

// The server gets its classes from this table alone, so a class without a row is not passed to it.
KV_COM_SERVER(kToolClasses)
