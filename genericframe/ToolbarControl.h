#pragma once
// "ORVGui.ToolbarControl": the tool bar the frame and its navigation bar host. Buttons are
// actions by command id with 16 × 16 icons cut from a picture strip of a resource module; tool
// tips are the description's GUI labels of the button names; a click calls the command sink's
// ExecuteCommand(id, checked).

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

namespace kv::gui {
class FrameCommandSink;
class ResourceModule;
}  // namespace kv::gui

namespace kv::gframe {

inline constexpr const char* kToolbarControlProgId = "ORVGui.ToolbarControl";
inline constexpr GUID kToolbarControlClassId = kv::MakeGuid("{3c1f6a52-8d0e-4b7a-9e21-5f4d2b8c7a10}");

// Button states and styles (those of common tool-bar buttons).
inline constexpr int32_t kButtonEnabled = 4;
inline constexpr int32_t kButtonChecked = 1;
inline constexpr int32_t kButtonHidden = 8;
inline constexpr int32_t kStyleButton = 0;
inline constexpr int32_t kStyleSeparator = 1;
inline constexpr int32_t kStyleCheck = 2;
// The mask colour of the frame's strips (teal, as 0x00BBGGRR).
inline constexpr uint32_t kStripMask = 0x808000;

struct IToolbarControl : IUnknown {
  KV_INTERFACE_ID("{E0DAA047-898E-4CFF-B640-3D5E524090F6}");
  virtual HRESULT GetMaxSize(int32_t* width, int32_t* height) = 0;
  // The strip picture resourceId of resources cut into imageWidth-wide images; mask is the
  // transparent colour (0x00BBGGRR).
  virtual HRESULT LoadImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, int32_t imageWidth,
                                int32_t imageHeight, int32_t grow, uint32_t mask) = 0;
  virtual HRESULT AddButton(int32_t image, int32_t commandId, const std::string& name,
                            kv::gui::FrameCommandSink* commandSink, int32_t state, int32_t style) = 0;
  virtual HRESULT SetResourceInstance(const kv::gui::ResourceModule* resources) = 0;
  virtual HRESULT CheckButton(int32_t commandId, bool checked) = 0;
  virtual HRESULT EnableButton(int32_t commandId, bool enabled) = 0;
  virtual HRESULT Initialize(IUnknown* model, kv::gui::FrameCommandSink* commandSink) = 0;
  virtual HRESULT LoadModuleToolbar(int32_t toolbarId, const kv::gui::ResourceModule* resources,
                                    kv::gui::FrameCommandSink* commandSink, IUnknown* resourceInfo,
                                    bool standAlone) = 0;
  virtual HRESULT SetWriteHandling(bool writable) = 0;
  virtual HRESULT SetDisabledFunctionIds(const std::string& ids) = 0;
  virtual HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state) = 0;
  virtual HRESULT SetModel(IUnknown* model) = 0;
  // For hosts and tests: the button of a command id (-1 when there is none) and its state bits
  // (kButtonEnabled, kButtonChecked, kButtonHidden).
  virtual HRESULT GetButtonState(int32_t commandId, int32_t* state) = 0;
  virtual HRESULT GetToolTip(int32_t commandId, std::string* tip) = 0;
  // A click, as the user makes it (toggles a check button first).
  virtual HRESULT Click(int32_t commandId) = 0;

protected:
  ~IToolbarControl() = default;
};

HRESULT CreateToolbarControl(IUnknown* outer, REFIID iid, void** object);

}  // namespace kv::gframe
