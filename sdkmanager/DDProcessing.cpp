#include "sdkmanager/DDProcessing.h"

#include "sdkmanager/SDKManager.h"

namespace kv::sdk {

void CSDKDDProcessing::SetContext(IDDContext* context) {
  if (!m_Context) m_Context = context;
}

void CSDKDDProcessing::SetManager(CSDKManager* manager) {
  m_Manager = manager;
  if (manager) m_AuditTrail = manager->ReadRegistryDword("AuditTrailEnabled", 0) != 0;
}

}  // namespace kv::sdk
