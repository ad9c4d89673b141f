// KvDdModel as a component server: its creatable classes and the module entry points.

#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ComServer.h"

namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ResourceProvider, "KvDdModel.ResourceProvider.1", "KvDdModel.ResourceProvider",
     "KvDdModel.ResourceProvider-Klasse", &CreateResourceProvider, {}, "Both"},
};

}  // namespace

KV_COM_SERVER(kClasses)
