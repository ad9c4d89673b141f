#pragma once
// The device-description information that modules read through the manager, and the object id
// that names one item of one data set. Both are made only by the manager.

#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkDD.h"

namespace kv::sdk {

class CSDKManager;

class CSDKDDInformation final
    : public kv::ComObject<CSDKDDInformation, ISDKDDInformation, kv::ComVia<ISDKDDInformationBase, ISDKDDInformation>> {
public:
  static kv::ComPtr<CSDKDDInformation> Create();
  // Keeps the context (not counted: the manager keeps it alive), its information object and the
  // manager (not counted: it owns this object).
  void SetContext(IDDContext* context, CSDKManager* manager);
  // The manager is going away: DTM texts are no longer asked.
  void ForgetManager() { m_Manager = nullptr; }

  HRESULT get_LanguageIdentifier(std::string* value) override;
  HRESULT get_ManufacturerID(int32_t* value) override;
  HRESULT get_DeviceID(int32_t* value) override;
  HRESULT get_DeviceVersion(int32_t* value) override;
  HRESULT get_DDLVersion(std::string* value) override;
  HRESULT get_CompilationTime(std::string* value) override;
  HRESULT get_DataPath(std::string* value) override;
  HRESULT get_DtmDescription(std::string* value) override;
  HRESULT get_SystemTag(std::string* value) override;

private:
  template <class T>
  HRESULT Read(T* value, HRESULT (IDDInformation::*member)(T*));

  IDDContext* m_Context = nullptr;
  kv::ComPtr<IDDInformation> m_Information;
  CSDKManager* m_Manager = nullptr;
};

// A new id holds access type 0 and object handle -1.
//
// Constructor and destructor are the library's own (DDInformation.cpp): that makes the class's
// virtual table the library's alone. With everything inline, a program that also makes ids (a
// test) has its own copy of the table, which the loader binds the library's ids to as well; an id
// the library made was then counted in by the library and counted out by the program, and
// DllCanUnloadNow never answered S_OK again.
class CSDKDDObjectID final : public kv::ComObject<CSDKDDObjectID, ISDKDDObjectID> {
public:
  CSDKDDObjectID();
  ~CSDKDDObjectID() override;

  HRESULT put_AccessType(int32_t value) override {
    m_AccessType = value;
    return S_OK;
  }
  HRESULT get_AccessType(int32_t* value) override {
    if (!value) return E_POINTER;
    *value = m_AccessType;
    return S_OK;
  }
  HRESULT put_ObjectHandle(int32_t value) override {
    m_ObjectHandle = value;
    return S_OK;
  }
  HRESULT get_ObjectHandle(int32_t* value) override {
    if (!value) return E_POINTER;
    *value = m_ObjectHandle;
    return S_OK;
  }

private:
  int32_t m_AccessType = 0;
  int32_t m_ObjectHandle = -1;
};

}  // namespace kv::sdk
