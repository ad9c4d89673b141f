#pragma once
// Writes a value into a data set of a live model, as a user's edit does (the variable's value set,
// then written through the processing model so that relations and marks follow; online: to the device).

#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/items/CDDMethod.h"  // the access values

namespace jobstest {

// Writes `value` into a variable of the `access` data set through the processing model (online: to
// the device); the write's result, and the variable as the data set holds it after the write.
struct WriteOutcome {
  i_enumDDBuiltinResponses result{};
  kv::ComPtr<ICDDVariable> variable;
};
inline WriteOutcome WriteValue(IDDContext* context, i_enumDDAccessType access, const char* name, const Variant& value) {
  WriteOutcome outcome;
  kv::ComPtr<IDDStatus> status;
  EXPECT_EQ(context->get_Status(access, status.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDDefinition> definition;
  EXPECT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDVariable> variable;
  EXPECT_EQ(model->get_Variable(access, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  if (!variable) return outcome;
  EXPECT_EQ(variable->put_ValueAsVariant(value), S_OK);
  kv::ComPtr<ICDDCommonVariant> stored;
  EXPECT_EQ(variable->get_Value(stored.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(model->WriteVariableValue(access, definition.Get(), stored.Get(), &outcome.result), S_OK);
  EXPECT_EQ(model->get_Variable(access, definition.Get(), outcome.variable.ReleaseAndGetAddressOf()), S_OK);
  return outcome;
}

inline void SetOffline(IDDContext* context, const char* name, const Variant& value) {
  WriteValue(context, i_ddmaTOffline, name, value);
}

}  // namespace jobstest
