#pragma once
// The SDK manager's faces: what SDK modules call (ISDKManager), the dialogs it offers them
// (ISDKManagerUI) and what the context, the business object and the user-interface container call
// (ISDK2StdCode). The configuration face ISDKManagerCfg is in SdkManagerCfg.h.
//
// Conventions as everywhere in the component model: every member returns an HRESULT, E_POINTER for
// a null out slot, texts are UTF-8. The SDK manager offers neither printing (ISDKManager::Print)
// nor an input dialog (ISDKManagerUI::InputBox): those answer E_NOTIMPL.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"

class Variant;
struct IDDContext;
struct ISDKDDInformation;
struct ISDKDDObjectID;
struct ISDKDDProcessing;
struct ISDKObjectObserver;
struct ISDKUIContainer;

// "KvSdkManager.SDKManager" as modules and display controls see it.
struct ISDKManager : IUnknown {
  KV_INTERFACE_ID("{456FD240-5D67-4A89-820F-C8109E6681CF}");
  // A new pass-through communication server; the slot stays as it was without a communication module.
  virtual HRESULT CreateCommunicationObject(ISDKCommServer** server) = 0;
  virtual HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) = 0;
  // Asks for another module by id; the answer comes through status (SetValue, then putStatus 6).
  virtual HRESULT RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) = 0;
  // Ends an SDK module; *state becomes 4 when it was ended and is left alone otherwise.
  virtual HRESULT DestroyModule(const std::string& moduleId, int32_t* state) = 0;
  virtual HRESULT get_DDInformation(ISDKDDInformation** value) = 0;
  virtual HRESULT get_DDProcessing(ISDKDDProcessing** value) = 0;
  // offline: 1 the offline data set, 0 the online one (kept as the id's access type).
  virtual HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) = 0;
  virtual HRESULT FdtPrint(const std::string& text, ISDKAsyncStatus* status) = 0;
  virtual HRESULT Print() = 0;
  virtual HRESULT GetInstanceRelatedPath(std::string* path) = 0;
  virtual HRESULT GetProjectRelatedPath(std::string* path) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;

protected:
  ~ISDKManager() = default;
};

// Dialogs and reports that modules show through the DTM.
struct ISDKManagerUI : IUnknown {
  KV_INTERFACE_ID("{DD3585C1-BCA7-43B2-94D8-7BE00FF4AA4B}");
  virtual HRESULT PrivateDialogEnabled(bool* enabled) = 0;
  virtual HRESULT ErrorMessage(const std::string& source, const std::string& message) = 0;
  // messageType, buttons, defaultButton 1..7; *answer the button code chosen, 0 for none.
  virtual HRESULT MessageBox(const std::string& title, const std::string& text, int32_t messageType, int32_t buttons,
                             int32_t defaultButton, int32_t* answer) = 0;
  virtual HRESULT InputBox(const std::string& prompt, const std::string& title, const Variant& defaultValue, int32_t x,
                           int32_t y, const std::string& helpFile, std::string* result, int32_t helpContext) = 0;
  // unused: kept for the members' order of arguments; the others go to the DTM's OnProgress.
  virtual HRESULT ProgressBar(int32_t unused, const std::string& title, int16_t value, bool enabled) = 0;

protected:
  ~ISDKManagerUI() = default;
};

// What the context, the business object and the user-interface container call.
struct ISDK2StdCode : IUnknown {
  KV_INTERFACE_ID("{A27CAB2B-AE91-45A8-BEDE-4C4A2BC67D88}");
  virtual HRESULT GetFunctions(std::string* result, bool* found) = 0;
  // printData in and out; *found true when a module documented the function.
  virtual HRESULT GetDocumentation(int32_t functionId, std::string* printData, bool* found) = 0;
  // The persistent data of every SDK module as one byte array.
  virtual HRESULT GetPersistentData(Variant* data) = 0;
  virtual HRESULT SetPersistentData(const Variant& data) = 0;
  // Called once by the context with itself; *result false for a null context or a second call.
  virtual HRESULT Initialize(IDDContext* context, bool* result) = 0;
  // Starts the user-interface module of one DTM function in the container's page.
  virtual HRESULT StartActiveX(const std::string& moduleProgId, int32_t functionId, const std::string& invokeId,
                               ISDKUIContainer* container) = 0;
  // Closes the module started with invokeId (functionId is not used).
  virtual HRESULT CloseActiveX(int32_t functionId, const std::string& invokeId) = 0;
  // The DTM prepares to release its communication.
  virtual HRESULT Disconnecting() = 0;

protected:
  ~ISDK2StdCode() = default;
};
