// KvGuiXmlReader as a component server: "ORVGui.GuiXmlModel", apartment threaded.

#include "guixml/GuiXmlModel.h"
#include "platform/com/ComServer.h"

namespace {

const kv::ComClassInfo kReaderClasses[] = {
    {kv::guixml::kGuiXmlModelClassId,
     "ORVGui.GuiXmlModel.1",
     kv::guixml::kGuiXmlModelProgId,
     "DAVUZA.GuiXmlModel Class",
     &kv::CreateComInstance<kv::guixml::GuiXmlModel>,
     {}},
};

}  // namespace

KV_COM_SERVER(kReaderClasses)
