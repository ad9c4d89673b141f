#pragma once
// CContext ("KvDdModel.Context"): the per-device object a client creates first. Init builds one
// engine (hub, communication bridge, error reporter, both data sets, processing model, tracer,
// user-interface broadcaster), creates the SDK manager when it is registered and binds the device
// package; its getters hand out automation objects over these parts.
//
// Init only accepts a package registered under HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\PB\DTMs\ORV
// (the file named by the DLLPATH or DLL value of one of its subkeys, compared as canonical paths);
// any other name gives E_ACCESSDENIED and nothing is loaded. A second Init gives E_FAIL. Init and
// InitProcessingModel leave the engine's error text in the thread's error record when they fail.
//
// Every member but Init answers E_FAIL before Init built the engine. Objects the getters made
// answer E_FAIL once the context has released its engine. The broadcaster keeps the context from
// IDDGUI::Initialize until its Disconnect (the engine's) or the context's last client reference
// goes, whichever comes first, so releasing the context needs no Disconnect call.

#include "ddmodel/context/ContextInterfaces.h"

inline constexpr GUID CLSID_Context = kv::MakeGuid("{E1301FE3-BA1F-48E6-9DF0-74DA1C0B13F3}");

// Settings of the object model (MarshalMode).
inline constexpr const char kEddKey[] = "SOFTWARE\\Brantovaler\\EDD";
// The registered device packages: one subkey per device with DLLPATH (or DLL).
inline constexpr const char kRegisteredPackagesKey[] = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
inline constexpr const char kSdkManagerProgId[] = "KvSdkManager.SDKManager";

// The creation function of the module's class table.
HRESULT CreateContext(IUnknown* outer, REFIID iid, void** object);

// The id of the calling thread, as IDDContextMarshal takes it.
int32_t CurrentThreadId();
