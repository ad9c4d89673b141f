#include "fdtbusiness/testsupport/RealDtmRig.h"

#include <bit>
#include <cstring>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/items/CDDMethod.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "platform/fdt/DtmCallbacks.h"

namespace kv::realdtm::testing {

bool LoadBuildRegistry(kv::Registry& registry, std::string& error) {
  if (!kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) return false;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(5000));
  return true;
}

kv::frame::ProjectSettings RealDtmSettings() {
  kv::frame::ProjectSettings s;  // "KvFdtMainOem.CFDT12BO"
  s.timeoutMs = 20000;
  return s;
}

kv::ComPtr<IDDContext> ContextOf(kv::frame::FrameProject& project) {
  kv::ComPtr<IContextProvider> provider = kv::QueryAs<IContextProvider>(project.Dtm());
  kv::ComPtr<IDDContext> context;
  if (provider) (void)provider->get_ContextObject(context.ReleaseAndGetAddressOf());
  return context;
}

Variant ValueOf(IDDContext* context, int32_t access, const std::string& name) {
  const auto type = static_cast<enumDDAccessType>(access);
  Variant v;
  kv::ComPtr<IDDStatus> status;
  EXPECT_EQ(context->get_Status(type, status.ReleaseAndGetAddressOf()), S_OK) << name;
  if (!status) return v;
  kv::ComPtr<ICDDDefinition> definition;
  EXPECT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK) << name;
  if (!definition || !model) return v;
  kv::ComPtr<ICDDVariable> variable;
  EXPECT_EQ(model->get_Variable(type, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<ICDDCommonVariant> value;
  if (variable) (void)variable->get_Value(value.ReleaseAndGetAddressOf());
  if (value) (void)value->get_ValueAsVariant(&v);
  return v;
}

int32_t FdtStateOf(IDDContext* context) {
  Variant v = OfflineValue(context, "__BRV__FDTDTMState");
  return SUCCEEDED(v.ChangeType(VT_I4)) ? v.I4() : -1;
}

bool PokeFloat(kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type, int32_t number,
               int32_t relativeIndex, float value) {
  auto& memory = transmitter.GetMemory();
  auto bytes = memory.Peek(type, number, relativeIndex);
  if (!bytes || bytes->size() < 4) return false;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) (*bytes)[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
  return memory.Poke(type, number, relativeIndex, std::move(*bytes));
}

std::optional<float> PeekFloat(const kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type,
                               int32_t number, int32_t relativeIndex) {
  auto bytes = transmitter.GetMemory().Peek(type, number, relativeIndex);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 8) | (*bytes)[i];
  return std::bit_cast<float>(bits);
}

bool RunUntil(kv::VirtualLoop& loop, const std::function<bool()>& done, uint32_t timeoutMs, uint32_t stepMs) {
  if (stepMs == 0) stepMs = 1;
  for (uint32_t waited = 0;; waited += stepMs) {
    loop.RunPending();
    if (done()) return true;
    if (waited >= timeoutMs) return false;
    loop.AdvanceTime(stepMs);
  }
}

}  // namespace kv::realdtm::testing
