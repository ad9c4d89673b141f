// The list and set wrappers, one instantiation of the container wrapper each.
#include "ddmodel/automation/ContainerWrapper.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"

KV_CONTAINER_WRAPPER(DefinitionList, Definition)
KV_CONTAINER_WRAPPER(DefinitionSet, Definition)
KV_CONTAINER_WRAPPER(ObjectSet, ObjectPtr)
KV_CONTAINER_WRAPPER(VariableDefinitionSet, Definition)
KV_CONTAINER_WRAPPER(NamedVariantSet, NamedVariant)
