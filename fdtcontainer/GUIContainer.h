#pragma once
// ctrlGUIContainer: the control the frame hosts for every DTM function but online compare and the
// about page. It binds itself to the DTM's object-model context, shows the function's pages (the
// standard pages of its page table, or the SDK module of its SDKConf.xml entry) in a tab strip
// above a bottom bar, passes the engine's user-interface calls to its pages and decides with the
// business object and the frame when it may go.
//
// The class is declared here for the library's tests; other code reaches it through its
// interfaces ("KvFdtContainer.ctrlGUIContainer").

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/RefreshCycle.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkModule.h"
#include "stdpages/StdControls.h"

class QWidget;
class QTabBar;
class QTextBrowser;
class QToolButton;
class QLabel;
class QSize;

namespace kv {
class KvAsynchronizer;
class MessageLoop;
}  // namespace kv
namespace kv::gui {
class ControlCollection;
class ControlHost;
}  // namespace kv::gui

namespace kv::fdtcontainer {

class clsPOConnect;
class GUIContainer;
struct LayoutInputs;

// Reaches the object behind the interfaces (tests).
struct IGUIContainerSelf : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C16}");
  virtual GUIContainer* Self() = 0;

protected:
  ~IGUIContainerSelf() = default;
};

class GUIContainer final
    : public kv::ComObject<GUIContainer, IDtmActiveXControl, IDDGUI, IDDPrint, IGuiContainer, ISDKUIContainer,
                           IActiveCtrlHost, IGUIContainerControl, IWidgetControl, IGUIContainerSelf> {
public:
  GUIContainer();
  ~GUIContainer() override;

  // ---- IDtmActiveXControl
  HRESULT Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
               VARIANT_BOOL* result) override;
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override;

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override;
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect(bool* result) override;
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override;
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* input, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override;
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override;
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override;
  HRESULT put_LanguageIdentifier(const std::string& language) override;
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override;
  HRESULT put_LockUpdate(bool value) override;
  HRESULT get_LockUpdate(bool* value) override;
  HRESULT RefreshView(bool* result) override;
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* record) override;
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* writeAsOne) override;
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;
  HRESULT OnLockDataSet(const std::string& userName) override;
  HRESULT OnUnlockDataSet(const std::string& userName) override;

  // ---- IDDPrint
  HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                           bool* result) override;

  // ---- IGuiContainer
  HRESULT RemoveAllMenus() override;
  HRESULT put_ExternalHelpFile(const std::string& path) override;
  HRESULT get_BottomBarStyle(int32_t* style) override;
  HRESULT put_BottomBarStyle(int32_t style) override;

  // ---- ISDKUIContainer
  HRESULT StartSDKUI(const std::string& progId, ISDKModule** module) override;

  // ---- IActiveCtrlHost
  HRESULT ClearActiveCtrl() override { return S_OK; }

  // ---- IGUIContainerControl
  HRESULT get_Width(int32_t* twips) override;
  HRESULT put_Width(int32_t twips) override;
  HRESULT get_Height(int32_t* twips) override;
  HRESULT put_Height(int32_t twips) override;
  HRESULT DoPrint() override;
  HRESULT OnHide() override;
  HRESULT OnShow() override;

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  GUIContainer* Self() override { return this; }

  // ---- operations of the control
  bool CreatePage(int32_t access, const std::string& menuName, const std::string& caption, int32_t actionType,
                  const std::string& progId);
  bool StartSdkPage(int32_t access, const std::string& menuName, const std::string& caption,
                    kv::ComPtr<ISDKModule>* module, int32_t actionType, const std::string& progId);
  void RemovePage(const std::string& menuName, const std::string& progId);
  void TerminateControl();
  bool HasProcessingModel() const;
  bool IsActive() const;
  void EnableDisableManagement();
  // The layout of the whole control (pages, tab strip, bars, status bar, online-state pane).
  void Relayout();
  // The control's size with its bar, its tab strip and the largest page at the size the page
  // asks for (its size hint, at least its minimum): the control's own size hint.
  QSize NeededSize() const;
  // The same around the largest least size of a page (what it needs to show its values; a page that
  // scrolls needs little): the control's least size, below which a host scrolls instead.
  QSize LeastSize() const;
  // Button actions.
  enum class Button { Upload, Download, SetDefault, Refresh, Reconnect, Print, Help };
  void Click(Button button);
  void SetDefaultValues();

  // ---- state, read by the library's tests
  struct PageEntry {
    std::string key;
    kv::gui::ControlHost* host = nullptr;
  };
  const std::vector<PageEntry>& StandardPages() const { return pages_; }
  const std::vector<PageEntry>& SdkPages() const { return sdkPages_; }
  int32_t ReleaseRetry() const { return releaseRetry_; }
  int32_t FunctionId() const { return functionId_; }
  bool OnlineRequired() const { return onlineRequired_; }
  bool GuiLocked() const { return guiLocked_; }
  bool PrintAllowed() const { return printAllowed_; }
  bool PrintDisabledForThisFunction() const { return printDisabledForFunction_; }
  bool UseConnectionMenu() const { return useConnectionMenu_; }
  const std::string& HelpFile() const { return helpFile_; }
  const std::string& ExternalHelpFile() const { return externalHelpFile_; }
  bool HasDtm() const { return dtm_ != nullptr; }
  IctrlDTMStatus* StatusBar() const { return statusBar_.Get(); }
  QWidget* Root() const { return root_; }
  QTabBar* Tabs() const { return tabs_; }
  QWidget* OnlinePane() const { return onlinePane_; }
  QTextBrowser* OnlineBrowser() const { return browser_; }
  QLabel* OnlinePicture() const { return imgOnline_; }
  // The online-state page shown (empty: the picture).
  const std::string& OnlineStatePage() const { return onlineStatePage_; }
  // The library's folder of online-state pages (tests name another).
  void SetOnlineStatusFolder(std::string folder) { onlineStatusFolder_ = std::move(folder); }
  QWidget* BigBar() const { return big_.bar; }
  QWidget* SmallBar() const { return small_.bar; }
  // A bar's button by its name ("cmdPrint", "cmdHelpS" …); null for an unknown name.
  QToolButton* BarButton(const std::string& name) const;
  std::vector<std::string> TabCaptions() const;
  std::string SelectedKey() const;
  int32_t MinPageWidth() const { return minPageWidth_; }
  int32_t MinPageHeight() const { return minPageHeight_; }
  const IndicatorState& Indicator() const { return indicator_; }
  void AsynchronizerTick();   // the 500 ms timer's event
  void RefreshTriggerTick();  // the 2000 ms timer's event
  ICDDDefinitionSet* RefreshSet() const { return refresh_.Set(); }
  RefreshCycle::State RefreshState() const { return refresh_.Current(); }
  bool RefreshIdle() const { return refresh_.Current() == RefreshCycle::State::Armed; }
  int32_t RefreshCountdown() const { return refresh_.Countdown(); }
  ICDDDefinition* RefreshDefinition() const { return refresh_.Item(); }
  static constexpr int32_t kTwipsPerPixel = 15;

private:
  // What the layout starts from at the control's present size.
  LayoutInputs SizeInputs() const;
  struct Bar {
    QWidget* bar = nullptr;
    QToolButton* upload = nullptr;
    QToolButton* download = nullptr;
    QToolButton* setDefault = nullptr;
    QToolButton* refresh = nullptr;
    QToolButton* reconnect = nullptr;
    QToolButton* print = nullptr;
    QToolButton* help = nullptr;
    QWidget* indicator = nullptr;
    QLabel* strip = nullptr;  // imgIndicatorS, or imgMan of the big bar
    QLabel* radar = nullptr;  // imgRadar (big bar)
    bool big = false;
  };
  void BuildBar(Bar& bar, bool big);
  void ArrangeBar(Bar& bar);
  void SetToolTips();
  void ApplyIndicator(const IndicatorPictures& pictures);
  // Runs fn on every standard page that takes the user-interface calls; the first failure ends it.
  template <class Fn>
  HRESULT EachPage(Fn&& fn) {
    for (const PageEntry& page : std::vector<PageEntry>(pages_)) {
      kv::ComPtr<IDDGUI> gui = PageGui(page);
      if (!gui) continue;
      const HRESULT hr = fn(gui.Get());
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  static kv::ComPtr<IDDGUI> PageGui(const PageEntry& page);
  std::string ErrorText(HRESULT hr, const char* tail) const;
  bool SendTerminateToFrame();
  HRESULT AskModuleToDisconnect(const kv::ComPtr<ISDKModule>& module, int32_t* answer);
  void AdvanceReleaseRetry();
  void FinishPendingRelease();
  std::string ReadDeviceText(const char* name, const std::string& fallback) const;
  int32_t ReadDeviceNumber(const char* name, int32_t fallback) const;
  std::string DeviceName() const;
  std::string GetHelpFilePath() const;
  kv::ComPtr<ICDDDefinition> OnlineStateDefinition() const;
  void InitOnlineStateVariable();
  void ShowOnlineState();
  std::optional<int32_t> OnlineStateValue() const;
  bool DeviceOnline() const;
  void RemoveTab(const std::string& key);
  void LayoutOnlinePane();
  void ApplyActivity(Activity activity);
  void ShowOnlineStateObject(ICDDObject* object);
  void NotifyChannelSetupChange(const std::string& name, ICDDObject* object);
  void ShowOnlineStatusPage();
  void DetachOnlineStateBrowser();
  void StartSdkModule(const std::string& configuration, bool* started);
  HRESULT InitSteps(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm, bool* result);

  QWidget* root_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QWidget* onlinePane_ = nullptr;
  QTextBrowser* browser_ = nullptr;
  QLabel* imgOnline_ = nullptr;
  bool onlineStatePageLoaded_ = false;
  std::array<int32_t, 101> channelSetup_ = [] {
    std::array<int32_t, 101> a{};
    a.fill(-16);
    return a;
  }();
  bool channelNotifyBusy_ = false;
  std::string onlineStatePage_;
  std::string onlineStatusFolder_;  // empty: KvFdtBusiness beside the library
  Bar big_, small_;
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  kv::gui::ControlHost* statusHost_ = nullptr;
  kv::ComPtr<IctrlDTMStatus> statusBar_;
  kv::ComPtr<IMsgBox> msgBox_;
  std::unique_ptr<kv::KvAsynchronizer> asyncTimer_, refreshTimer_;
  kv::MessageLoop* loop_ = nullptr;

  kv::ComPtr<IDDContext> context_;
  kv::ComPtr<IUnknown> dtm_;
  kv::ComPtr<IDtmEvents> dtmEvents_;
  std::unique_ptr<clsPOConnect> poConnect_;
  std::string systemTag_, invokeId_, functionCall_;
  int32_t functionId_ = 0;
  bool activeXInitSent_ = false, guiInitSent_ = false;
  std::vector<PageEntry> pages_, sdkPages_;
  std::map<std::string, std::string> captions_;
  bool guiLocked_ = false, lockUpdate_ = false;
  int32_t minPageWidth_ = 0, minPageHeight_ = 0;
  std::string helpFile_, externalHelpFile_;
  int32_t bottomBarStyle_ = i_bbsBig;
  bool useConnectionMenu_ = true;
  RefreshCycle refresh_;
  int32_t releaseRetry_ = 0;
  bool askingModules_ = false;  // PrepareToRelease waits for a busy module (serving the loop)
  int32_t sdkBarStyle_ = i_bbsBig;
  std::string sdkProgId_;
  bool sdkRequiresOnline_ = false;
  bool onlineRequired_ = false;
  bool printAllowed_ = false, disablePrint_ = false, printDisabledForFunction_ = false;
  kv::ComPtr<ICDDVariable> onlineStateVar_;
  IndicatorState indicator_;
  int32_t smallLeftWidth_ = 0, bigLeftWidth_ = 0;
};

}  // namespace kv::fdtcontainer
