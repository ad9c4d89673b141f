#pragma once
// A context on a device package, for the context's tests and later folders: an in-memory registry
// in which the package is registered (under ...\PB\DTMs\ORV\TestDevice), the context made in
// process, initialised, with its engine initialised, and helpers that reach its items through
// its own automation objects.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/CommunicationBridge.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

namespace contexttest {

// The online and offline data sets, as the tests name them.
inline constexpr auto kOn = i_ddmaTOnline;
inline constexpr auto kOff = i_ddmaTOffline;

class ContextRig {
public:
  // Registers `package` and makes the context; Init and InitProcessingModel unless `initialise`
  // is false.
  explicit ContextRig(std::string package, bool initialise = true) : m_Package(std::move(package)) {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\TestDevice", "DLLPATH",
                      kv::RegValue::Sz(m_Package));
    EXPECT_EQ(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()), S_OK);
    if (!initialise) return;
    EXPECT_EQ(context->Init(m_Package), S_OK);
    EXPECT_EQ(context->InitProcessingModel(), S_OK);
    EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  }
  ~ContextRig() {
    model = nullptr;
    context = nullptr;
  }

  const std::string& Package() const { return m_Package; }

  IEngineContext* Hub() {
    kv::ComPtr<IDDContextPointer> pointer = kv::QueryAs<IDDContextPointer>(context.Get());
    IEngineContext* hub = nullptr;
    if (pointer) (void)pointer->GetContextPtr(&hub);
    return hub;
  }
  CDDCommunicationBridge* Bridge() {
    IEngineContext* hub = Hub();
    return hub ? dynamic_cast<CDDCommunicationBridge*>(hub->GetCommunication()) : nullptr;
  }
  kv::ComPtr<IDDStatus> Status(i_enumDDAccessType access) {
    kv::ComPtr<IDDStatus> status;
    EXPECT_EQ(context->get_Status(access, status.ReleaseAndGetAddressOf()), S_OK);
    return status;
  }
  kv::ComPtr<IDDCommunication> Communication() {
    kv::ComPtr<IDDCommunication> communication;
    EXPECT_EQ(context->get_Communication(communication.ReleaseAndGetAddressOf()), S_OK);
    return communication;
  }
  // The definition of an item by name (null when the package has none).
  kv::ComPtr<ICDDDefinition> Definition(const char* name, i_enumDDAccessType access = i_ddmaTOffline) {
    kv::ComPtr<ICDDDefinition> definition;
    EXPECT_EQ(Status(access)->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK);
    return definition;
  }
  // The FDT state in which the engine talks to the device (7: online), stored as the DTM stores it.
  void SetOnline() { SetFdtState(Hub(), 7); }
  // Installs a main communication object and sets the bridge's mode.
  void Install(FakeCommunication* main, i_enumCommunicationMode mode) {
    ASSERT_EQ(context->SetMainCommunicationObject(main), S_OK);
    ASSERT_EQ(Communication()->put_CommunicationMode(mode), S_OK);
  }

  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::ComPtr<IDDContext> context;
  kv::ComPtr<IDDProcessingModel> model;

private:
  std::string m_Package;
};

// The value of the variable `name` as the data set of `access` holds it; Empty when the context
// has no such variable.
inline Variant StoredValue(IDDContext* context, const std::string& name, i_enumDDAccessType access) {
  kv::ComPtr<IDDStatus> status;
  EXPECT_EQ(context->get_Status(access, status.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDDefinition> definition;
  if (!status || FAILED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) || !definition)
    return Variant();
  kv::ComPtr<ICDDObject> object;
  EXPECT_EQ(status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDVariable> variable;
  if (object) (void)object->get_CastToVariable(variable.ReleaseAndGetAddressOf());
  kv::ComPtr<ICDDCommonVariant> value;
  if (variable) (void)variable->get_Value(value.ReleaseAndGetAddressOf());
  Variant v;
  if (value) (void)value->get_ValueAsVariant(&v);
  return v;
}

}  // namespace contexttest
