#pragma once
// The frame's display area: every display opened is created once and kept under a key, one of
// them shown at a time on a stacked widget. A display is a display dialog of the description
// (keyed by its display id, the last line of its path) or an external SDK module named by a
// ProgID (keyed as given). The host relays the frame's events to the displays it holds, in the
// UTF-16 code-unit order of their keys, and feeds the navigation bar with the current display's
// caption, the Close text and the module's navigation-bar options.
//
// A module's resource library is asked for but never loaded (no code from a path a module
// names): GetModuleResources answers no library, and the frame takes the module's menus from
// the description.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "platform/sdk/SdkModule.h"

class QStackedWidget;
class Variant;

namespace kv::gui {
class ControlHost;
class FrameCommandSink;
class ResourceModule;
}  // namespace kv::gui

// What an external module may offer the host: IModuleGuiExtension leads to the two others.
struct IModuleGuiExtension : IUnknown {
  KV_INTERFACE_ID("{584657C8-1DA0-46B1-A561-1AC8ED2186AD}");

protected:
  ~IModuleGuiExtension() = default;
};

struct IModuleGuiResources : IUnknown {
  KV_INTERFACE_ID("{C34F5911-DB1B-41BC-8188-26FB9D0AF5AF}");
  // The path of the module's resource library for a language.
  virtual HRESULT GetResourceLibrary(const std::string& languageId, std::string* path) = 0;
  virtual HRESULT GetMenuId(int32_t* menuId) = 0;
  virtual HRESULT GetToolbarId(int32_t* toolbarId) = 0;
  virtual HRESULT GetAcceleratorId(int32_t* acceleratorId) = 0;

protected:
  ~IModuleGuiResources() = default;
};

// Handed unchanged to the menu bar and the tool bar with a module's resource values; it is the
// module's command target for those menus.
using IModuleResourceInfo = IModuleMenuTarget;

namespace kv::gframe {

class CGuiDisplayNavbarHost;

inline constexpr const char* kNavBarCloseLabel = "navBarCloseButton";
// QueryDisconnect / QueryModuleRelease: ready.
inline constexpr int32_t kDisplayReady = 4;
// Bit 1 of an entry's flags: the display was created.
inline constexpr int32_t kDisplayCreated = 2;

// The static navigation targets of a display (empty: none).
struct DisplayNavTargets {
  std::string home, first, previous, next, last;
};

// Orders keys by their UTF-16 code units (as UTF-8 bytes sort by code points, this differs for
// characters beyond U+FFFF against U+E000...U+FFFF).
struct Utf16KeyLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// One display held by the host.
struct CDisplayEntry {
  std::string moduleId;
  std::string displayId;  // the last line of path (the whole path without line feed)
  std::string path;       // empty for an external module
  std::string caption;
  QPointer<QWidget> window;  // the page on the stack holding the control
  std::shared_ptr<kv::gui::ControlHost> host;
  kv::ComPtr<kv::dtm::IDisplayDlgControl> displayDialog;
  kv::ComPtr<ISDKModule> module;
  const kv::gui::ResourceModule* resourceLibrary = nullptr;  // never loaded: always null
  std::string resourceLibraryPath;                           // what the module named (for the record)
  int32_t menuId = 0, toolbarId = 0, acceleratorId = 0;
  int32_t flags = 0;
};

// The display id of a path: the text behind its last line feed, or the whole path.
std::string DisplayIdOfPath(const std::string& path);

class CGuiDisplayHost {
public:
  // container: the panel the stacked widget fills; navbar: the navigation bar (not owned, may be null).
  CGuiDisplayHost(QWidget* container, CGuiDisplayNavbarHost* navbar);
  ~CGuiDisplayHost();
  CGuiDisplayHost(const CGuiDisplayHost&) = delete;
  CGuiDisplayHost& operator=(const CGuiDisplayHost&) = delete;

  bool HasDisplay(const std::string& key) const;
  // An external SDK module under key: progId (empty: the description's module of that id) with
  // initText. 1 when it cannot be made (nothing recorded).
  HRESULT CreateModuleDisplay(const std::string& key, IUnknown* model, DisplayNavTargets* targets, IUnknown* sdkManager,
                              int32_t functionId, const std::string& busId, int32_t connectionState,
                              const std::string& languageId, const std::string& progId, const std::string& initText);
  // A display dialog of the description for path; 1 when it cannot be made or a call fails
  // (nothing recorded then).
  HRESULT CreateDisplayDialog(const std::string& moduleId, const std::string& menuId, const std::string& path,
                              IUnknown* model, IUnknown* frame, DisplayNavTargets* targets, IUnknown* sdkManager,
                              IUnknown* ddProcessing, IUnknown* menuObject, kv::gui::FrameCommandSink* commandSink,
                              QWidget* progress, int32_t accessMode, int32_t functionId, const std::string& busId,
                              int32_t connectionState);
  // The hosted control's widget (null for an absent key).
  QWidget* GetHostedWindow(const std::string& key) const;
  // The module's resource values; the library (null: none; always so here). Absent key: null,
  // nothing written.
  const kv::gui::ResourceModule* GetModuleResources(const std::string& key, int32_t* menuId, int32_t* toolbarId,
                                                    int32_t* acceleratorId, kv::ComPtr<IModuleResourceInfo>* info);
  // 1 when that display became current, 0 otherwise; a failing Display is returned. show: no effect.
  HRESULT ActivateDisplay(const std::string& key, int32_t show);
  int32_t HideCurrentDisplay();
  // The external module's answer to its member 3; 0 for a display dialog or an absent key.
  HRESULT RelayToModule(const std::string& key, int32_t a, int32_t b);
  HRESULT ChangeDisplayLanguage(const std::string& key, IUnknown* model, const std::string& languageId);
  void QueryDisplayDisconnect(const std::string& key, int32_t* state);
  void QueryDisplayModuleRelease(const std::string& key, const std::string& moduleId, int32_t* state);
  HRESULT SetDisplayConnectionStatus(const std::string& key, const std::string& busId, int32_t state);
  HRESULT RemoveDisplay(const std::string& key);
  const std::string& GetCurrentKey() const { return currentKey_; }

  void OnSize(int32_t width, int32_t height);
  // What the shown display needs to show every item whole (0 x 0 for none).
  QSize NeededSize() const;
  void DestroyControls();
  HRESULT DisconnectAll();
  void RelayToModules(int32_t a, int32_t b);
  HRESULT LockGUI(bool wholeFrame);
  HRESULT UnlockGUI(bool wholeFrame);
  HRESULT OnLanguageIDChange(IUnknown* model, const std::string& languageId);
  void QueryDisconnect(int32_t* state);
  void QueryModuleRelease(const std::string& moduleId, int32_t* state);
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state);
  HRESULT SetDisplayStyle(int32_t style);
  HRESULT SetDisplaysWritable(bool writable);
  // The current display's window; *isModule 1 for an external module.
  QWidget* GetCurrentWindow(int32_t* isModule);
  // Every hosted external module (VT_ARRAY of VT_UNKNOWN, key order); E_FAIL when there is none.
  HRESULT GetHostedModules(Variant* modules) const;
  void ForwardMouseWheel(int32_t delta, int32_t modifiers);
  // The navigation bar's logo, tool bar and Close options from the module's features.
  HRESULT ApplyNavigationOptions(IUnknown* sdkManager, IUnknown* model, const std::string& moduleId);

  // For the frame and tests.
  QStackedWidget* Stack() const;
  const CDisplayEntry* Entry(const std::string& key) const;
  std::size_t Count() const { return displays_.size(); }
  int32_t DisplayStyle() const { return displayStyle_; }
  bool Writable() const { return writable_; }

private:
  using Map = std::map<std::string, CDisplayEntry, Utf16KeyLess>;
  CDisplayEntry* Find(const std::string& key);
  HRESULT BuildCaption(CDisplayEntry& entry, IUnknown* model, const std::string& moduleId);
  HRESULT ChangeLanguage(CDisplayEntry& entry, IUnknown* model, const std::string& languageId);
  HRESULT SetEntryConnectionStatus(CDisplayEntry& entry, const std::string& busId, int32_t state);
  HRESULT DisconnectEntry(CDisplayEntry& entry);
  void AskModuleResources(CDisplayEntry& entry, const std::string& languageId);
  QWidget* MakePage(const std::string& progId, CDisplayEntry& entry);
  void DropPage(CDisplayEntry& entry);
  void Record(const std::string& key, CDisplayEntry entry);
  void ShowPage(QWidget* page);
  // Asks every external module (the answer preset to 4): 1 at once, else the smallest answer.
  void QueryModules(int32_t* state, const std::function<void(ISDKModule&, int32_t*)>& ask);
  // Calls every display dialog in key order; the first failure ends the walk and is returned.
  HRESULT Lock(bool lock, bool wholeFrame);
  HRESULT ForEachDialog(const std::function<HRESULT(kv::dtm::IDisplayDlgControl&)>& call);

  QPointer<QWidget> container_;
  CGuiDisplayNavbarHost* navbar_;
  QPointer<QStackedWidget> stack_;  // a child of the panel: gone with it
  QPointer<QWidget> blank_;
  Map displays_;
  std::string currentKey_;
  int32_t width_ = 0, height_ = 0;
  int32_t displayStyle_ = 0;
  bool writable_ = true;
};

}  // namespace kv::gframe
