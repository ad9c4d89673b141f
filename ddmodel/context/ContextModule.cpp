// KvDdModel as a component server: its creatable classes and the module entry points.

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ComServer.h"

namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_Context, "KvDdModel.Context.1", "KvDdModel.Context", "KvDdModel.Context", &CreateContext, {}, "Apartment"},
    {CLSID_ResourceProvider, "KvDdModel.ResourceProvider.1", "KvDdModel.ResourceProvider",
     "KvDdModel.ResourceProvider-Klasse", &CreateResourceProvider, {}, "Both"},
};

}  // namespace

KV_COM_SERVER(kClasses)
