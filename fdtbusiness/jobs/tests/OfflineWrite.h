#pragma once
// Writes a value into the offline data set of a live model, as a user's edit does (the variable's
// value set, then written through the processing model so that relations and marks follow).

#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/items/CDDMethod.h"  // the access values

namespace jobstest {

inline void SetOffline(IDDContext* context, const char* name, const Variant& value) {
  kv::ComPtr<IDDStatus> status;
  ASSERT_EQ(context->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDDefinition> definition;
  ASSERT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<IDDProcessingModel> model;
  ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
  kv::ComPtr<ICDDCommonVariant> stored;
  ASSERT_EQ(variable->get_Value(stored.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses result{};
  ASSERT_EQ(model->WriteVariableValue(i_ddmaTOffline, definition.Get(), stored.Get(), &result), S_OK);
}

}  // namespace jobstest
