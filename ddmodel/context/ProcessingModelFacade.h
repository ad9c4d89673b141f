#pragma once
// CComProcessingModel: IDDProcessingModel over the engine's processing model, every member defined
// from the interface's member list. It holds the engine and the context's wrapper registry (neither
// owned) and the context's engine guard: once the context has released its engine, or when it was
// made without one, every member answers E_FAIL.

#include "ddmodel/context/ComCommunication.h"
#include "ddmodel/context/ProcessingModelInterface.h"

class IProcessingModel;
class CWrapperRegistry;

kv::ComPtr<IDDProcessingModel> NewComProcessingModel(IProcessingModel* engine, CWrapperRegistry* registry,
                                                     const EngineGuard& alive);

// The initial size and growth of the buffer persistent data is written into.
inline constexpr size_t kPersistentDataInitialSize = 65535;
inline constexpr int32_t kPersistentDataGrowth = 131070;
