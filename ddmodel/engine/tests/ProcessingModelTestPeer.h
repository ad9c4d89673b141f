/*
 * Lets tests call non-public members of a processing model without widening its interface. A macro
 * generates one forwarding template per member and is undefined after the last use, so it does not
 * leak into the files that include this header. The wrapper has no state beyond a reference to the
 * model, so calls through it act on the live object.
 */
#pragma once
// The one way tests reach the internals of CProcessingModel: ModelPeer(model).GetReadingSet() and
// the like, each forwarding to the private member of the same name.

#include <cstdint>
#include <utility>
#include <vector>

#include "ddmodel/engine/CProcessingModel.h"

class CProcessingModelTestPeer {
public:
  explicit CProcessingModelTestPeer(CProcessingModel& model) : m(model) {}

// The decltype(auto) return keeps references intact: where the model returns a reference, the test
// gets the member itself and not a copy. The functions can be const because constness of the
// wrapper does not extend to the model behind its reference. A braced list cannot be deduced by
// such a template, but the hand-written SetOwnDataCategoryTable accepts one.
#define KV_MODEL_PEER_FORWARD(name)             \
  template <class... Args>                      \
  decltype(auto) name(Args&&... args) const {   \
    return m.name(std::forward<Args>(args)...); \
  }

  // Evaluation, reads and writes.
  KV_MODEL_PEER_FORWARD(getObject)
  KV_MODEL_PEER_FORWARD(getVariableBody)
  KV_MODEL_PEER_FORWARD(getArrayBody)
  KV_MODEL_PEER_FORWARD(writeValueToStatus)
  KV_MODEL_PEER_FORWARD(ReportObjectError)
  KV_MODEL_PEER_FORWARD(StoreVariable)
  KV_MODEL_PEER_FORWARD(InvalidateMenuItems)
  // Relations and units.
  KV_MODEL_PEER_FORWARD(RunPendingRelations)
  KV_MODEL_PEER_FORWARD(ExecuteUnitRelation)
  KV_MODEL_PEER_FORWARD(RecalcToUnit)
  KV_MODEL_PEER_FORWARD(SetUnit)
  KV_MODEL_PEER_FORWARD(ConvertUnitValue)
  KV_MODEL_PEER_FORWARD(GetUnitTable)
  KV_MODEL_PEER_FORWARD(AddDependency)
  KV_MODEL_PEER_FORWARD(RegisterRelation)
  KV_MODEL_PEER_FORWARD(IsRelationRegistered)
  // Data categories.
  KV_MODEL_PEER_FORWARD(SetPackageDataCategoryTable)
  void SetOwnDataCategoryTable(std::vector<uint16_t> table) const { m.SetOwnDataCategoryTable(std::move(table)); }
  KV_MODEL_PEER_FORWARD(IsCategoryTableFromPackage)
  // What the package's write actions owe the device.
  KV_MODEL_PEER_FORWARD(SetOwedItems)
  // State.
  KV_MODEL_PEER_FORWARD(GetEnteredObject)
  KV_MODEL_PEER_FORWARD(GetPackageCalculation)
  KV_MODEL_PEER_FORWARD(GetStandardCalculation)
  KV_MODEL_PEER_FORWARD(GetTraceOn)
  KV_MODEL_PEER_FORWARD(GetTracedCallCount)
  KV_MODEL_PEER_FORWARD(GetRereadAllItemsInMenu)
  KV_MODEL_PEER_FORWARD(GetRereadAllItemsAfterEnter)
  KV_MODEL_PEER_FORWARD(GetDisableUnitRecalculation)
  KV_MODEL_PEER_FORWARD(GetDependencyLists)
  KV_MODEL_PEER_FORWARD(GetReadingSet)
  KV_MODEL_PEER_FORWARD(GetPendingRelations)
  // The item catalog.
  KV_MODEL_PEER_FORWARD(InitializeWithCalculation)
  KV_MODEL_PEER_FORWARD(GetVariableDefinitions)
  KV_MODEL_PEER_FORWARD(GetCommandDefinitions)
  KV_MODEL_PEER_FORWARD(GetRequestContents)
  KV_MODEL_PEER_FORWARD(GetReplyContents)
  KV_MODEL_PEER_FORWARD(GetRequestIndex)
  KV_MODEL_PEER_FORWARD(GetReplyIndex)
  KV_MODEL_PEER_FORWARD(GetCommandsWithoutRequest)
  KV_MODEL_PEER_FORWARD(GetCommandsWithoutReply)
  // Transactions.
  KV_MODEL_PEER_FORWARD(SetErrorInformation)
  KV_MODEL_PEER_FORWARD(DescribeCommandError)
  static const CDDResponseCode* FindResponseCode(int32_t value, const CDDResponseCodeSpecifier* specifier,
                                                 const CDDObjectSet* responseCodeObjects) {
    // A static function, so a test can call it without having a model.
    return CProcessingModel::FindResponseCode(value, specifier, responseCodeObjects);
  }

#undef KV_MODEL_PEER_FORWARD

private:
  // Not owned: the model must outlive the wrapper, which tests usually create as a temporary for
  // one call.
  CProcessingModel& m;
};

using ModelPeer = CProcessingModelTestPeer;
