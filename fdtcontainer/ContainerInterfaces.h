#pragma once
// The public face of KvFdtContainer: the user-interface container ("KvFdtContainer.ctrlGUIContainer"),
// its status bar ("KvFdtContainer.ctrlDTMStatus"), the modal message provider
// ("KvFdtContainer.clsModalMessage"), the diagnosis class ("KvFdtContainer.clsDiagnosis") and the
// about page ("KvFdtContainer.ctrlAbout"), with
// the call-backs the container expects of the DTM object that the frame hands it.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/fdt/DtmCallbacks.h"

class Variant;
struct IDDContext;
struct ICDDMenu;

// The call-backs the container expects of the DTM object are the business object's
// (platform/fdt/DtmCallbacks.h).

// ---- the container's own faces ---------------------------------------------------------------------

// Bottom bar styles of IGuiContainer (ddmodel/context/ContextInterfaces.h).
enum i_enumBottomBarStyle : int32_t { i_bbsNone = 0, i_bbsSmall = 1, i_bbsBig = 2 };

// The container control's other members: size in twips (15 per pixel), printing.
struct IGUIContainerControl : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C15}");
  virtual HRESULT get_Width(int32_t* twips) = 0;
  virtual HRESULT put_Width(int32_t twips) = 0;
  virtual HRESULT get_Height(int32_t* twips) = 0;
  virtual HRESULT put_Height(int32_t twips) = 0;
  virtual HRESULT DoPrint() = 0;
  // The host took the control away (the control's hide event) and it is shown (show event).
  virtual HRESULT OnHide() = 0;
  virtual HRESULT OnShow() = 0;

protected:
  ~IGUIContainerControl() = default;
};

// The status bar along the container's bottom edge.
struct IctrlDTMStatus : IUnknown {
  KV_INTERFACE_ID("{C22E206E-A928-42BE-AAA8-E898B194F4D7}");
  virtual HRESULT get_Value(double* value) = 0;
  virtual HRESULT put_Value(double value) = 0;
  virtual HRESULT get_StatusIcon(int32_t* frame) = 0;
  virtual HRESULT put_StatusIcon(int32_t frame) = 0;
  virtual HRESULT get_Text(std::string* text) = 0;
  virtual HRESULT put_Text(const std::string& text) = 0;
  virtual HRESULT get_AltText(std::string* text) = 0;
  virtual HRESULT put_AltText(const std::string& text) = 0;
  virtual HRESULT get_DoubleHeight(bool* value) = 0;
  virtual HRESULT put_DoubleHeight(bool value) = 0;
  virtual HRESULT put_EnableProgressBar(bool value) = 0;
  virtual HRESULT get_IconToolTipText(std::string* text) = 0;
  virtual HRESULT put_IconToolTipText(const std::string& text) = 0;
  // step: nullptr for none.
  virtual HRESULT AutoProgress(const Variant* step) = 0;

protected:
  ~IctrlDTMStatus() = default;
};

// The container library's diagnosis class: compares two DTMs' offline data sets.
struct _clsDiagnosis : IUnknown {
  KV_INTERFACE_ID("{19F82242-C517-40D6-8834-39EAF69A8468}");
  virtual HRESULT get_SystemTag(std::string* tag) = 0;
  virtual HRESULT Compare(bool* equal) = 0;
  virtual HRESULT InitCompare(const std::string& systemTag, IDDContext* model1, IDDContext* model2,
                              ICDDMenu* uploadMenu1, ICDDMenu* uploadMenu2) = 0;
  virtual HRESULT ReleaseCompare() = 0;
  virtual HRESULT get_ComponentModel(int32_t index, IDDContext** model) = 0;
  virtual HRESULT get_UploadMenu(int32_t index, ICDDMenu** menu) = 0;

protected:
  ~_clsDiagnosis() = default;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlGUIContainer =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D01}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlDTMStatus =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D02}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_clsModalMessage =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D03}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_clsDiagnosis =
    kv::MakeGuid("{B476E71E-BBC6-4FA0-81A1-4E249881EDB6}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlAbout =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D04}");
inline constexpr const char* kProgIdAbout = "KvFdtContainer.ctrlAbout";
inline constexpr const char* kProgIdGUIContainer = "KvFdtContainer.ctrlGUIContainer";
inline constexpr const char* kProgIdDTMStatus = "KvFdtContainer.ctrlDTMStatus";
inline constexpr const char* kProgIdModalMessage = "KvFdtContainer.clsModalMessage";
inline constexpr const char* kProgIdDiagnosis = "KvFdtContainer.clsDiagnosis";
