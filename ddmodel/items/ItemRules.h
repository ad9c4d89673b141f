#pragma once
// Small rules the item classes share: their order by definition id, and whether a list of
// definitions holds any.

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDObject.h"

// By definition id; an item without definition comes first.
inline bool DefinitionIdLess(const CDDObject& a, const CDDObject& b) {
  const CDDDefinition* left = a.getcDefinition();
  const CDDDefinition* right = b.getcDefinition();
  if (left == nullptr || right == nullptr) {
    return left == nullptr && right != nullptr;
  }
  return left->getID() < right->getID();
}

inline bool HasEntries(const CDDDefinitionList* list) { return list != nullptr && list->getCount() > 0; }
