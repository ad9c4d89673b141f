#pragma once
// Items of a DTM's model by name, for the tests of the frame members: a definition, a menu and a
// variable through the processing model, and a value stored into the offline data set as it is.

#include <gtest/gtest.h>

#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

namespace botest {

inline kv::ComPtr<ICDDDefinition> DefinitionOf(IDDContext* context, const std::string& name) {
  kv::ComPtr<IDDStatus> status;
  kv::ComPtr<ICDDDefinition> definition;
  EXPECT_EQ(context->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK);
  return definition;
}

inline kv::ComPtr<IDDProcessingModel> ModelOf(IDDContext* context) {
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  return model;
}

inline kv::ComPtr<ICDDMenu> MenuOf(IDDContext* context, const std::string& name,
                                   i_enumDDAccessType access = i_ddmaTOffline) {
  kv::ComPtr<ICDDMenu> menu;
  EXPECT_EQ(ModelOf(context)->get_Menu(access, DefinitionOf(context, name).Get(), menu.ReleaseAndGetAddressOf()), S_OK);
  return menu;
}

// The offline variable with its attributes calculated.
inline kv::ComPtr<ICDDVariable> VariableOf(IDDContext* context, const std::string& name) {
  kv::ComPtr<ICDDVariable> variable;
  EXPECT_EQ(ModelOf(context)->get_Variable(i_ddmaTOffline, DefinitionOf(context, name).Get(),
                                           variable.ReleaseAndGetAddressOf()),
            S_OK);
  return variable;
}

// Stores a value into the offline data set, whatever the variable's handling.
inline void StoreValue(IDDContext* context, const std::string& name, const Variant& value) {
  kv::ComPtr<IDDStatus> status;
  kv::ComPtr<ICDDObject> object;
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(context->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(status->ReadObject(DefinitionOf(context, name).Get(), object.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
  bool done = false;
  ASSERT_EQ(status->WriteObject(object.Get(), &done), S_OK);
}

}  // namespace botest
