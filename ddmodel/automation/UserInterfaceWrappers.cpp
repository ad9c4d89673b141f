// Wrappers of the user-interface items: menus and their items, edit displays and their items,
// methods and method classes, parameters, arguments, refresh and unit relations, write-as-one.
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDVariableList.h"

KV_ITEM_WRAPPER(Menu)
KV_ITEM_WRAPPER(EditDisplay)
KV_ITEM_WRAPPER(Method)
KV_ITEM_WRAPPER(Unit)
KV_ITEM_WRAPPER(WriteAsOne)
KV_PLAIN_WRAPPER(MenuItem)
KV_PLAIN_WRAPPER(EditDisplayItem)
KV_PLAIN_WRAPPER(MethodClass)
KV_PLAIN_WRAPPER(Parameter)
KV_PLAIN_WRAPPER(Argument)
KV_PLAIN_WRAPPER(Refresh)
