/*
 * Answers questions about the loaded device description by passing them on to the context, to its
 * information object or to the manager. SetContext has to run first, since it supplies all three.
 */
#include "sdkmanager/DDInformation.h"

#include "platform/trace/IgnoreFailed.h"
#include "sdkmanager/SDKManager.h"

namespace kv::sdk {

kv::ComPtr<CSDKDDInformation> CSDKDDInformation::Create() { return kv::MakeCom<CSDKDDInformation>(); }

void CSDKDDInformation::SetContext(IDDContext* context, CSDKManager* manager) {
  m_Context = context;
  m_Information = nullptr;
  // The old information object is dropped before this, so a failed call leaves none and not that
  // of an earlier context.
  if (context) kv::IgnoreFailed(context->get_Information(m_Information.ReleaseAndGetAddressOf()), "get_Information");
  m_Manager = manager;
}

// Without an information object the answer is S_OK and the caller's value stays as it was, so
// callers should initialise it.
template <class T>
HRESULT CSDKDDInformation::Read(T* value, HRESULT (IDDInformation::*member)(T*)) {
  if (!value) return E_POINTER;
  if (!m_Information) return S_OK;
  return (m_Information.Get()->*member)(value);
}

// Unlike the getters built on Read, this one asks the context itself and fails with E_FAIL when
// there is none.
HRESULT CSDKDDInformation::get_LanguageIdentifier(std::string* value) {
  if (!value) return E_POINTER;
  if (!m_Context) return E_FAIL;
  return m_Context->get_LanguageIdentifier(value);
}
HRESULT CSDKDDInformation::get_ManufacturerID(int32_t* value) {
  return Read(value, &IDDInformation::get_ManufacturerID);
}
HRESULT CSDKDDInformation::get_DeviceID(int32_t* value) { return Read(value, &IDDInformation::get_DeviceID); }
HRESULT CSDKDDInformation::get_DeviceVersion(int32_t* value) { return Read(value, &IDDInformation::get_DeviceVersion); }
HRESULT CSDKDDInformation::get_DDLVersion(std::string* value) { return Read(value, &IDDInformation::get_DDLVersion); }
HRESULT CSDKDDInformation::get_CompilationTime(std::string* value) {
  return Read(value, &IDDInformation::get_CompilationTime);
}
HRESULT CSDKDDInformation::get_DataPath(std::string* value) { return Read(value, &IDDInformation::get_DataPath); }

HRESULT CSDKDDInformation::get_DtmDescription(std::string* value) {
  if (!value) return E_POINTER;
  // The manager's own result is not passed on; the caller gets S_OK either way.
  if (m_Information && m_Manager) m_Manager->GetDtmDescription(value);
  return S_OK;
}

HRESULT CSDKDDInformation::get_SystemTag(std::string* value) {
  if (!value) return E_POINTER;
  if (m_Manager) m_Manager->GetSystemTag(value);
  return S_OK;
}

CSDKDDObjectID::CSDKDDObjectID() = default;

CSDKDDObjectID::~CSDKDDObjectID() = default;

}  // namespace kv::sdk
