/*
 * Ties a frame window to its panels in one object, which receives calls from the command window,
 * the command sink and the connection side. The private accessors pick the panel to call and put a
 * null object in the place of a panel that was not supplied, so callers need no pointer test. The
 * presentation model member keeps the tree records, while the menu chain, the recent displays, the
 * show flags and the connection and language fields hold the state that the methods share.
 * Definitions sit outside the class, apart from short accessors.
 */
#pragma once
// The frame's panel manager: builds the user interface once from the description (menu bar,
// tool bars, header, navigation tree, displays), applies the module's options, follows the
// connection, access mode, lock and language, and answers the frame's command window: commands,
// tree selections and expansions, displays and the device's menu context. It reaches the panels
// through the small interfaces of PanelHosts.h, so that it runs without widgets.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "displaycontrols/dtmobjects/DtmObject.h"
#include "genericframe/HeaderHost.h"
#include "genericframe/MenuChain.h"
#include "genericframe/PanelHosts.h"
#include "genericframe/PanelLayout.h"
#include "genericframe/PresentationModel.h"
#include "genericframe/Selection.h"
#include "platform/gui/FrameCommandSink.h"

// Forward declarations are enough for the pointers and ComPtr members below. Code that makes a
// ComPtr release or call its object needs the full type, which is one use of defining the
// constructor and destructor outside the class.
struct ISDKDDProcessing;
struct ISDKLabelModule;
struct ISDKManager;

namespace kv::guixml {
struct IProgressSink;
}

namespace kv::gframe {

// Command ids of the main tool bar's toggles and help button.
inline constexpr int32_t kCommandToggleTree = 32771;
// The toggle ids are not contiguous: the tree has 32771, the header and pictures 32783 and 32784.
// A range test from 32771 to 32784 would also catch the eleven ids from 32772 to 32782, so compare
// them one by one.
inline constexpr int32_t kCommandToggleHeader = 32783;
inline constexpr int32_t kCommandTogglePictures = 32784;
inline constexpr int32_t kCommandUIHelp = 32785;

// Copying is deleted, so the panel set, COM references and tree records held here belong to a
// single object that the frame reaches through the sink interface.
class CGuiPanelManager final : public kv::gui::FrameCommandSink, public kv::dtm::QXStatus {
public:
  CGuiPanelManager();
  ~CGuiPanelManager() override;
  CGuiPanelManager(const CGuiPanelManager&) = delete;
  CGuiPanelManager& operator=(const CGuiPanelManager&) = delete;

  // The panels (null members: none); panelsCreated when the frame made its windows.
  void SetPanels(const PanelSet& panels, bool panelsCreated);
  void SetInitData(const std::string& moduleId, int32_t functionId, const std::string& initString,
                   ISDKManager* manager);
  // The one-time build; S_OK means built.
  HRESULT BuildGui(const std::string& dataPath, const std::string& descriptionFile, const std::string& localizedFile,
                   const std::string& languageId, int32_t functionId, IUnknown* frame,
                   kv::guixml::IProgressSink* progress);
  std::string GetInitValue(const std::string& key) const;

  void StoreConnectionStatus(const std::string& busId, int32_t state);
  void OnConnectionStatusChange(const std::string& busId, int32_t state);
  void Disconnect(bool mayReconnect);
  void Reconnect();
  void LockGUI(bool wholeFrame);
  void UnlockGUI(bool wholeFrame);
  void QueryDisconnect(int32_t* state);
  void QueryModuleRelease(const std::string& moduleId, int32_t* state);
  void OnLanguageIDChange(const std::string& languageId, kv::guixml::IProgressSink* progress);
  void SetGuiWritable(bool writable);
  void SetDisabledFunctionIds(const std::string& ids);
  void SetLabelModule(IUnknown* labelModule);
  HRESULT GetHostedModules(Variant* modules);
  void NavigateToPath(const std::string& path);
  void RelayToModules(int32_t first, int32_t second);

  // Layout: the bands from the frame's client size; suspended (zero size) until the build ends.
  void ApplyLayout();
  void ReleaseLayout();
  void SetShowTree(bool show);
  void SetShowHeader(bool show);
  void SetShowPicture(bool show);
  void RestoreDtmMenu();

  // Focus.
  void FocusNavigation();
  // Gives null once the remembered widget has been destroyed, because the QPointer clears itself.
  // Test the result before use, and do not keep the raw pointer across event handling.
  QWidget* GetLastActiveWindow() const { return lastActiveWindow_.data(); }
  // Stores a guarded pointer and takes no ownership. Passing null forgets the remembered window.
  void SetLastActiveWindow(QWidget* window) { lastActiveWindow_ = window; }
  QWidget* GetDisplayWindow(bool* isModule) const;
  bool TranslateMenuKey(QKeyEvent* key);

  // Handlers of the command window's messages; each answers the message's result. An error
  // escaping one ends that handler only.
  int32_t OnCommand(int32_t id, const std::string& text, int64_t state);
  int32_t OnSelChanged(int32_t module, int32_t item);
  int32_t CreateCallbackObjects(int32_t module, int32_t item);
  int32_t OnItemCollapsed(int32_t module, int32_t item);
  int32_t OnItemGotMenu(int32_t module, int32_t item);
  HRESULT SetDisplayValid(int32_t module, int32_t item, bool valid);
  // Takes the record by reference, so it must outlive the call. Records kept by the model are
  // destroyed when its ReleaseItems runs with access mode 0; a reference held past that point
  // dangles.
  int32_t ShowEntry(CGuiTreeItem& item);
  int32_t ShowDisplay(const std::string& displayId, int32_t module, bool* loaded, CGuiTreeItem* item);
  HRESULT LoadDisplayNavigation(int32_t module, CGuiTreeItem& item);

  // FrameCommandSink
  void ShowModule(const std::string& moduleId) override;
  void SetLanguage(const std::string& languageCode) override;
  void CallFunction(const std::string& functionId) override;
  void Help(int64_t parameter) override;
  void MenuHeightChanged(int32_t height) override;
  void SaveLastActiveWindow(QWidget* sender) override;
  void ActivateChildOf(QWidget* sender) override;
  void SetFocusWindow(QWidget* focusNow, QWidget* remembered) override;
  void Navigate(int32_t message, int32_t moduleId, uint64_t item) override;
  void ExecuteCommand(int32_t id, bool checked) override;
  void LanguageChanged(const std::string& languageCode) override;
  void MouseWheel(int32_t delta) override;

  // Hands out the member itself, so changes made through it are seen by the manager at once, and
  // the reference is good only as long as the manager lives.
  CGuiPresentationModel& Model() { return model_; }
  // The header has a fallback object of its own, as its type is a class apart from the small panel
  // interfaces that null_ implements.
  CGuiHeaderHost& Header() { return panels_.header ? *panels_.header : nullHeader_; }
  const PanelLayout& Layout() const { return layout_; }
  bool MenuBarEnabled() const { return menuBarEnabled_; }
  int32_t MenuBarHeight() const { return menuBarHeight_; }
  bool ModuleMode() const { return moduleMode_; }
  bool IsDisconnected() const { return disconnected_; }
  bool TreeShown() const { return treeShown_; }
  bool HeaderShown() const { return headerShown_; }
  bool PicturesShown() const { return picturesShown_; }
  int32_t DisplayStyle() const { return displayStyle_; }
  const MruDisplays& Displays() const { return mru_; }
  // The pair has the same form as savedMenu_, so a position can be saved and compared as a whole.
  std::pair<int32_t, int32_t> CurrentMenu() const { return chain_.Current(); }
  bool LanguageBusy() const { return languageBusy_; }
  const std::string& LanguageId() const { return languageId_; }
  const std::string& BusId() const { return busId_; }
  int32_t ConnectionState() const { return connectionState_; }
  bool PanelsCreated() const { return panelsCreated_; }

private:
  void SetAccessMode(bool online);
  void ReadGuiOptions(kv::guixml::IGuiXmlModel* model, const std::string& moduleId, bool* tree, bool* header,
                      bool* pictures);
  std::string Feature(const std::string& moduleId, const char* name) const;
  void ReleaseSelection(int32_t accessMode);
  bool ShowItemDisplay(int32_t module, CGuiTreeItem& item);
  void EnableNavbar(const CGuiTreeItem& item);
  std::string DisplayPath(int32_t module, const CGuiTreeItem& item, const std::string& moduleId);
  DisplayRequest Request(const std::string& displayId) const;
  int32_t NavigationStep(int32_t target, int32_t direction);
  int32_t OpenHelp(int32_t helpType);
  CGuiTreeItem* Lookup(int32_t module, int32_t handle);
  IUnknown* XmlModel() const;
  // Runs handler; an error it raises becomes its code, or onError. Gives what handler gives.
  template <class Handler>
  std::invoke_result_t<Handler&> Guarded(Handler handler, std::invoke_result_t<Handler&> onError);

  // These accessors look the panel up on each call. Do not cache their result across SetPanels,
  // since a cached fallback would go on swallowing calls after a real panel has arrived.
  MenuPanel& Menu() { return panels_.menu ? *panels_.menu : null_; }
  ToolPanel& Tool() { return panels_.tool ? *panels_.tool : null_; }
  // Const, because const methods such as GetDisplayWindow need the display too. It still returns a
  // modifiable panel, which is why null_ is mutable.
  DisplayPanel& Display() const { return panels_.display ? *panels_.display : null_; }
  NavbarPanel& Navbar() { return panels_.navbar ? *panels_.navbar : null_; }
  FrameWindowPanels& Window() { return panels_.window ? *panels_.window : null_; }

  mutable NullPanels null_;
  CGuiHeaderHost nullHeader_{nullptr, nullptr};
  PanelSet panels_;
  bool panelsCreated_ = false;
  bool layoutSuspended_ = true;
  PanelLayout layout_;
  int32_t menuBarHeight_ = 0;
  bool menuBarEnabled_ = false;
  bool disconnected_ = false;
  bool languageBusy_ = false;

  CGuiPresentationModel model_;
  MenuChain chain_;
  SelectionFilter filter_;
  // The constant is declared further down, which is allowed because default member initializers
  // are compiled as if the class were complete.
  MruDisplays mru_{kDefaultMruDisplays};
  kv::ComPtr<ISDKLabelModule> labelModule_;
  // The ComPtr members hold references for as long as they are set. Members are destroyed in
  // reverse order, so these are released before model_ and the panels.
  kv::ComPtr<IUnknown> frame_;
  kv::ComPtr<ISDKDDProcessing> ddProcessing_;
  kv::ComPtr<ISDKManager> sdkManager_;
  std::string moduleId_;
  int32_t functionId_ = 0;
  std::string initString_;
  std::string currentDisplayId_;
  bool displayShown_ = false;
  // Until an option or command changes them, the tree counts as hidden and the header and pictures
  // as shown.
  bool treeShown_ = false, headerShown_ = true, picturesShown_ = true;
  std::string busId_;
  int32_t connectionState_ = 2;
  // Starts as -1 and -1, values the model never keeps a module or item under, since it rejects
  // negative numbers and handles.
  std::pair<int32_t, int32_t> savedMenu_{-1, -1};
  std::string languageId_;
  QPointer<QWidget> lastActiveWindow_;  // cleared when the widget goes
  int32_t displayStyle_ = 0;
  bool moduleMode_ = false;
  std::string loadModuleId_, moduleProgId_, moduleInitString_;

  static constexpr int32_t kDefaultMruDisplays = 10;
};

}  // namespace kv::gframe
