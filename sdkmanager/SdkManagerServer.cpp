// KvSdkManager as a component server. Clients create only the manager; the classes it makes itself
// (processing requests, observer manager, pass-through communication server, DD information, object
// id, observers) are registered with their ProgIDs but their class objects are refused
// (CLASS_E_CLASSNOTAVAILABLE).

#include "platform/com/ComServer.h"
#include "sdkmanager/SDKManager.h"

namespace {

// ProgID, version-independent ProgID, description and class id of a class only the manager makes.
#define KV_MANAGER_MADE(clsid, name) \
  { kv::MakeGuid(clsid), "KvSdkManager." name ".1", "KvSdkManager." name, name " Class", nullptr, {}, "Apartment" }

const kv::ComClassInfo kClasses[] = {
    {kv::sdk::kSdkManagerClassId,
     "KvSdkManager.SDKManager.1",
     "KvSdkManager.SDKManager",
     "SDKManager Class",
     &kv::sdk::CreateSDKManager,
     {},
     "Apartment"},
    KV_MANAGER_MADE("{318A52D9-9564-4103-B4EF-C6A4DBA2F6B0}", "SDKDDProcessing"),
    KV_MANAGER_MADE("{8C3F7727-750C-47E9-B3FC-BD00DAC7EE7A}", "BRVObserverManager"),
    KV_MANAGER_MADE("{458BCC1F-A607-44B5-A83A-193C26F5B564}", "SDKAsyncStatus"),
    KV_MANAGER_MADE("{C7B93F88-4D8E-48C9-BD93-0E9471932C6D}", "SDKDDInformation"),
    KV_MANAGER_MADE("{B0F328A3-14C9-4C53-83D3-79F44AD8D32F}", "SDKDDObjectID"),
    KV_MANAGER_MADE("{AF64BC15-78D3-41F9-88FD-1CA22E8CA8EA}", "SDKObjectObserver"),
    KV_MANAGER_MADE("{F6F5D4F2-1003-459A-ACEC-CBC7D0D12E63}", "SDKObserver"),
};

#undef KV_MANAGER_MADE

}  // namespace

KV_COM_SERVER(kClasses)
