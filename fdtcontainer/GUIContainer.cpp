/*
 * Builds and runs the widget in which a DTM function is shown: tabs over hosted page controls, an
 * online-state pane, button bars and a status bar. Init obtains the context, asks the DTM for
 * permission, then starts a configured SDK module or the standard pages; later user-interface
 * calls are passed on to those pages. PrepareToRelease lets the modules veto, then ends the
 * control or leaves a release pending. A page's key links its tab, its list entry and its hosted
 * control, so removal has to cover all three. Context and timers may be gone after termination and
 * are tested before use.
 */
#include "fdtcontainer/GUIContainer.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QSize>
#include <QTabBar>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/HostLocale.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtcontainer/ContainerLayout.h"
#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/ModalForm.h"
#include "fdtcontainer/POConnect.h"
#include "fdtcontainer/SdkConfEntries.h"
#include "fdtcontainer/Support.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkRefresh.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// Stands in for an empty ProgID, see OrDefault. It is also part of the page key, so adding and
// removing must both go through OrDefault.
constexpr const char* kDefaultPage = "KvStdControls.ctrlStdParam";
constexpr HRESULT kInitError = static_cast<HRESULT>(0x80041004);
// A module that answers QueryDisconnect with "busy" is asked again after a pause, a few times.
constexpr int32_t kModuleBusy = 3;
// Counts the repeats after the first question, so a module is asked at most 6 times.
constexpr int kBusyModuleRetries = 5;
constexpr uint32_t kBusyModulePause = 10;
// The bound of the whole wait for the retries (their timers are late only on a loop that is stuck).
constexpr uint32_t kBusyModuleWait = 10000;

// The control's top widget: every resize lays the control out again. Its size hint is the
// control's need; a page that asks for other room (a layout request) changes it.
class RootWidget final : public QWidget {
public:
  // The constructor sets these three hooks last and the destructor clears them before the widget
  // is disposed of, because they capture the container.
  std::function<void()> onResize;
  std::function<QSize()> neededSize;
  std::function<QSize()> leastSize;
  QSize sizeHint() const override { return neededSize ? neededSize() : QWidget::sizeHint(); }
  QSize minimumSizeHint() const override { return leastSize ? leastSize() : QWidget::minimumSizeHint(); }

protected:
  void resizeEvent(QResizeEvent*) override {
    // The hook is still empty while the constructor builds and sizes the widget, so no layout runs
    // on half-built parts.
    if (onResize) onResize();
  }
  bool event(QEvent* event) override {
    // updateGeometry makes a surrounding layout ask for the size hints again; they are computed on
    // demand and not stored here.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }
};

// The online-state page's browser: local files only, nothing fetched from elsewhere.
class LocalBrowser final : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override {
    // An invalid QVariant tells the text browser that the resource is not available, so an image
    // or style sheet with a remote address is simply left out.
    if (!name.isLocalFile()) return {};
    return QTextBrowser::loadResource(type, name);
  }
};

// The picture shown when no online-state page exists: a plug with its cable apart.
QPixmap DrawOfflinePicture() {
  QPixmap p(96, 48);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(90, 90, 90), 3));
  // The cable runs from x 2 to 30 and from 66 to 94, the plug halves cover 30 to 42 and 54 to 66.
  // That leaves a gap from 42 to 54, in which the red stroke is drawn below.
  g.drawLine(2, 24, 30, 24);
  g.drawLine(66, 24, 94, 24);
  g.setBrush(QColor(160, 160, 160));
  g.drawRect(30, 14, 12, 20);
  g.drawRect(54, 14, 12, 20);
  g.setPen(QPen(QColor(200, 0, 0), 3));
  g.drawLine(44, 12, 52, 36);
  return p;
}

// Returns a reference either to the argument or to a static string, so the argument must outlive
// the result. The static string avoids a reference to a temporary.
const std::string& OrDefault(const std::string& progId) {
  static const std::string kDefault = kDefaultPage;
  return progId.empty() ? kDefault : progId;
}

// Runs a getter that fills an interface pointer and gives null when it fails. Callers thus need
// one null test for both a failure and a success without an object.
template <class T, class Fn>
kv::ComPtr<T> Get(Fn&& fn) {
  kv::ComPtr<T> out;
  if (FAILED(fn(out.ReleaseAndGetAddressOf()))) return nullptr;
  return out;
}

// Tells the DTM that the function's control is gone (its answer is always true and not needed).
void ReleaseFunction(IActiveXCallBack& callback, int32_t functionId) {
  // The call takes the identifier by address; functionId is a by-value parameter, so a change made
  // by the callee does not reach the container's own field.
  VARIANT_BOOL released = VARIANT_FALSE;
  kv::IgnoreFailed(callback.ActiveXControlRelease(&functionId, &released), "ActiveXControlRelease");
}

}  // namespace

// ============================================================ creation and destruction

GUIContainer::GUIContainer() {
  auto* root = new RootWidget;
  root_ = root;
  root_->setObjectName("ctrlGUIContainer");
  loop_ = kv::MessageLoop::Current();
  // The collection needs both the root widget and the loop, so it is created after them and before
  // the first hosted control.
  controls_ = std::make_unique<kv::gui::ControlCollection>(root_, loop_);
  tabs_ = new QTabBar(root_);
  tabs_->setObjectName("tabSelection");
  tabs_->hide();
  // root_ is the context object of the connection, so Qt drops the connection when the root widget
  // is destroyed.
  QObject::connect(tabs_, &QTabBar::currentChanged, root_, [this](int) { EnableDisableManagement(); });
  onlinePane_ = new QWidget(root_);
  onlinePane_->setObjectName("picOnlineState");
  onlinePane_->hide();
  browser_ = new LocalBrowser(onlinePane_);
  browser_->setObjectName("wbOnlineState");
  browser_->setContextMenuPolicy(Qt::NoContextMenu);
  // A click on a link does not navigate; the pane keeps showing the page that ShowOnlineStatusPage
  // chose.
  browser_->setOpenLinks(false);
  browser_->hide();
  imgOnline_ = new QLabel(onlinePane_);
  imgOnline_->setObjectName("imgOnline");
  imgOnline_->setPixmap(DrawOfflinePicture());
  imgOnline_->hide();
  BuildBar(big_, true);
  BuildBar(small_, false);
  HRESULT hr = S_OK;
  statusHost_ = controls_->Add(kProgIdDTMStatus, "ctrlDTMStatus", nullptr, &hr);
  // The container works without a status bar too: statusBar_ then stays null, and the code that
  // writes to it tests it first.
  if (statusHost_) {
    statusBar_ = statusHost_->As<IctrlDTMStatus>();
    statusHost_->SetVisible(true);
    statusHost_->ZOrder(0);
  }
  kv::IgnoreFailed(kv::CreateInstance(kProgIdMsgBox, &msgBox_), "CreateInstance");
  bottomBarStyle_ = i_bbsBig;
  // A thread without a message loop gets no timers, which is why uses of the two timer pointers
  // test them.
  if (loop_) {
    refreshTimer_ = std::make_unique<kv::KvAsynchronizer>(loop_);
    asyncTimer_ = std::make_unique<kv::KvAsynchronizer>(loop_);
    // Both handlers are set before either timer starts, so no tick can arrive without one.
    asyncTimer_->SetTimerHandler([this] { AsynchronizerTick(); });
    refreshTimer_->SetTimerHandler([this] { RefreshTriggerTick(); });
    asyncTimer_->StartTimer(500);
    refreshTimer_->StartTimer(2000);
  }
  // Width and Height of the base key, in pixels.
  auto readSize = [](const char* name, int32_t fallback) {
    // A missing value yields the fallback inside GetKeyValue; one that does not convert to an
    // integer yields it here.
    Variant value = kv::fdtbusiness::RegUtil::GetKeyValue(kv::fdtbusiness::RegUtil::kDtmKey, name, Variant(fallback));
    return SUCCEEDED(value.ChangeType(VT_I4)) ? value.I4() : fallback;
  };
  // The two defaults are in twips and are divided down to pixels, while stored values are taken as
  // pixels. The clamp turns a stored 0 or negative size into 1 and limits a huge one to 16384.
  const int32_t width = std::clamp(readSize("Width", 15225 / kTwipsPerPixel), 1, 16384);
  const int32_t height = std::clamp(readSize("Height", 9525 / kTwipsPerPixel), 1, 16384);
  root_->resize(width, height);
  // Set only after the resize above, since Relayout relies on the parts built in this constructor.
  root->onResize = [this] { Relayout(); };
  root->neededSize = [this] { return NeededSize(); };
  root->leastSize = [this] { return LeastSize(); };
  SetToolTips();
}

GUIContainer::~GUIContainer() {
  // A pending release is finished first, while the context and the frame's event interface still
  // exist; TerminateControl then removes the pages. Only after that are the helpers, the status
  // bar and the control collection dropped.
  FinishPendingRelease();
  TerminateControl();
  onlineStateVar_ = nullptr;
  poConnect_.reset();
  refresh_.Release();
  asyncTimer_.reset();
  refreshTimer_.reset();
  // The interface pointer goes before the host it came from, and both go before the collection
  // that owns the host.
  statusBar_ = nullptr;
  statusHost_ = nullptr;
  msgBox_ = nullptr;
  controls_.reset();
  // The hooks capture this container, so they must be empty before the widget is handed over for
  // disposal.
  if (auto* root = static_cast<RootWidget*>(root_)) {
    root->onResize = nullptr;
    root->neededSize = nullptr;
    root->leastSize = nullptr;
  }
  kv::gui::DisposeWidget(root_);
  root_ = nullptr;
}

HRESULT GUIContainer::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = root_;
  // The container keeps ownership: the destructor disposes of the widget, so the caller must not
  // delete it.
  return root_ ? S_OK : E_UNEXPECTED;
}

// ============================================================ Init and release

HRESULT GUIContainer::Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
                           VARIANT_BOOL* result) {
  // Runs InitSteps behind a catch-all, so that no C++ exception leaves the COM method; one becomes
  // E_FAIL. The result and the HRESULT say different things: S_OK with a false result means that
  // there is nothing to show.
  if (!result) return E_POINTER;
  *result = 0;
  bool ok = false;
  HRESULT hr = S_OK;
  try {
    hr = InitSteps(invokeId, functionCall, dtm, &ok);
  } catch (...) {
    kv::IgnoreFailure();
    hr = E_FAIL;
  }
  *result = ok ? -1 : 0;
  return hr;
}

HRESULT GUIContainer::InitSteps(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
                                bool* result) {
  // dtm_ also serves as the sign that the control is in use: TerminateControl and OnShow return at
  // once when it is null.
  dtm_ = dtm;
  if (!dtm) return S_OK;
  // A DTM without this interface is accepted; then there is no frame to notify and no system tag.
  if (auto provider = kv::QueryAs<IFdtModelProvider>(dtm)) {
    kv::ComPtr<IFdtContainer> container;
    if (SUCCEEDED(provider->get_ParentContainer(container.ReleaseAndGetAddressOf())))
      dtmEvents_ = kv::QueryAs<IDtmEvents>(container.Get());
    kv::IgnoreFailed(provider->get_systemTag(&systemTag_), "get_systemTag");
  }
  invokeId_ = invokeId;
  poConnect_ = std::make_unique<clsPOConnect>();
  kv::ComPtr<IDDContext> context;
  // GetContext receives this object as an IDDGUI. The member context_, set in Initialize, is what
  // counts afterwards, not the local variable.
  kv::IgnoreFailed(poConnect_->GetContext(dtm, static_cast<IDDGUI*>(this), &context), "GetContext");
  if (!context_) return S_OK;  // no context: nothing to show; the frame may release at once

  kv::ComPtr<IDDInformation> information =
      Get<IDDInformation>([&](IDDInformation** i) { return context_->get_Information(i); });
  if (information) kv::IgnoreFailed(information->get_ExternalHelpFile(&externalHelpFile_), "get_ExternalHelpFile");
  // Needs context_, because the help file is chosen by the context's language.
  helpFile_ = GetHelpFilePath();

  // Error path of the refresh objects and the function identifier.
  auto fail = [&] {
    // Each notice is taken back only if its flag says that the DTM accepted it. Both interfaces
    // are queried again, as they are not kept between calls.
    if (activeXInitSent_)
      if (auto cb = kv::QueryAs<IActiveXCallBack>(dtm)) ReleaseFunction(*cb, functionId_);
    if (guiInitSent_)
      if (auto cb = kv::QueryAs<IGUIContCallBack>(dtm))
        kv::IgnoreFailed(cb->OnActiveXControlTerminate(invokeId_), "OnActiveXControlTerminate");
    return kInitError;
  };
  if (!refresh_.Begin(context_.Get())) return fail();
  functionCall_ = functionCall;
  // A function call without a readable identifier is not an error: Init succeeds with a false
  // result and no pages.
  const std::optional<int32_t> id = ParseFunctionId(functionCall);
  if (!id) return S_OK;
  functionId_ = *id;

  // Cleared before the question, so that a refusal or failure below is not followed by a release
  // notice for a control the DTM never admitted.
  activeXInitSent_ = false;
  if (auto cb = kv::QueryAs<IActiveXCallBack>(dtm)) {
    // The identifier is passed by address, so a copy protects functionId_ from a change by the
    // DTM.
    int32_t functionId = functionId_;
    VARIANT_BOOL allowed = VARIANT_FALSE;
    const HRESULT hr = cb->ActiveXControlInit(&functionId, &allowed);
    if (FAILED(hr)) return hr;
    // A refusal by the DTM ends Init with S_OK and a false result, and no page is created.
    if (allowed == VARIANT_FALSE) return S_OK;
  }
  // These settings are kept per device, so they can be read only now that the context can give the
  // device name.
  disablePrint_ = ReadDeviceNumber("DisablePrintButton", 0) != 0;
  printDisabledForFunction_ = PrintDisabledForFunction(ReadDeviceText("DisablePrintButton4Functions", ""), functionId_);
  if (statusBar_)
    kv::IgnoreFailed(statusBar_->put_EnableProgressBar(ReadDeviceNumber("EnablePrivateProgressBar", 1) != 0),
                     "put_EnableProgressBar");
  // Set also for a DTM without IActiveXCallBack; the release code queries that interface itself
  // and then sends nothing.
  activeXInitSent_ = true;
  printAllowed_ = IsPrintFunction(functionId_, disablePrint_);

  // An SDK module named by the device's SDKConf.xml, else the standard pages.
  bool moduleStarted = false;
  kv::ComPtr<ISDK2StdCode> sdk;
  const HRESULT sdkHr = context_->get_SDKManager(sdk.ReleaseAndGetAddressOf());
  // A failing getter ends Init, whereas success without a manager only means that the standard
  // pages are used.
  if (FAILED(sdkHr)) return sdkHr;
  if (sdk) {
    std::string dataPath;
    if (information) kv::IgnoreFailed(information->get_DataPath(&dataPath), "get_DataPath");
    // Only decides from the configuration text whether a module applies and adopts its settings;
    // the module itself is started by StartActiveX below.
    StartSdkModule(ReadTextFile("SDKConf.xml", dataPath), &moduleStarted);
    if (moduleStarted) {
      // This object is passed as the container for the module's user interface. A failed start is
      // only recorded: moduleStarted stays true, so the standard pages are not created in its
      // place.
      kv::IgnoreFailed(sdk->StartActiveX(sdkProgId_, functionId_, invokeId_, static_cast<ISDKUIContainer*>(this)),
                       "StartActiveX");
    }
  }
  if (!moduleStarted && information) {
    std::string entry, communicationMenu;
    kv::IgnoreFailed(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(functionId_), &entry),
                     "get_StandardMenuEntry");
    kv::IgnoreFailed(information->get_StandardAttributeName(i_brvsaNCommunicationMenu, &communicationMenu),
                     "get_StandardAttributeName");
    // The choice of pages is made by PagesOfFunction from plain values. The lambda gives it the
    // standard texts, either raw or prepared for display.
    const FunctionPages pages =
        PagesOfFunction(functionId_, entry, communicationMenu, useConnectionMenu_,
                        [](int32_t stdId, bool raw) { return raw ? GetStdStringRaw(stdId) : GetStdString(stdId); });
    // Overwritten only when the function has a rule of its own; otherwise the previous value
    // stays.
    if (pages.onlineRequired) onlineRequired_ = *pages.onlineRequired;
    // The outcome of a single page is dropped, so one page that fails neither stops the following
    // ones nor makes Init fail.
    for (const PageSpec& p : pages.pages) (void)CreatePage(p.access, p.menuName, p.caption, p.actionType, p.progId);
  }
  *result = true;
  // CreatePage selects the tab it has finished, which would leave the last page in front; this
  // goes back to the first.
  if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  SetToolTips();  // in the context's language, with the print tip when printing is allowed
  EnableDisableManagement();
  // True only once the DTM has accepted the init notice, so the matching terminate notice is not
  // sent after a failed one.
  guiInitSent_ = false;
  if (auto cb = kv::QueryAs<IGUIContCallBack>(dtm)) {
    const HRESULT hr = cb->OnActiveXControlInit(invokeId_);
    if (FAILED(hr)) return hr;
    guiInitSent_ = true;
  }
  return S_OK;
}

void GUIContainer::StartSdkModule(const std::string& configuration, bool* started) {
  *started = false;
  // An empty optional means that the configuration has no entry for this function; the members
  // then stay as they were.
  const std::optional<SdkGuiSettings> entry = SdkGuiSettingsOf(configuration, functionId_, bottomBarStyle_);
  if (!entry) return;
  sdkBarStyle_ = entry->barStyle;
  sdkRequiresOnline_ = entry->requiresOnline;
  // An entry without a ProgID still leaves its bar style and online rule in the sdk members, but
  // starts no module and does not change the settings in force.
  if (entry->progId.empty()) return;
  bottomBarStyle_ = sdkBarStyle_;
  onlineRequired_ = sdkRequiresOnline_;
  sdkProgId_ = entry->progId;
  *started = true;
}

// The result tells the frame whether it may release the control: false after a veto, during an
// open modal function or while modules are still being asked. Otherwise the control is ended here,
// or the release is left pending with a true result.
HRESULT GUIContainer::PrepareToRelease(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = -1;
  // Init found no context, so there are no pages or modules to ask; only the frame is told.
  // Dropping dtmEvents_ prevents a second notice.
  if (!context_) {
    if (dtmEvents_) kv::IgnoreFailed(dtmEvents_->OnApplicationClosed(invokeId_), "OnApplicationClosed");
    dtmEvents_ = nullptr;
    return S_OK;
  }
  // Another function open modally must be closed first.
  if (ModalFunctionBlocksRelease(context_.Get(), functionId_)) {
    *result = 0;
    return S_OK;
  }
  // A call made while the modules are asked (through the loop served meanwhile) is refused for now.
  if (askingModules_) {
    *result = 0;
    return S_OK;
  }
  // Holds a reference to this object until the method returns, since the loop served below and the
  // closing notices can make others release theirs.
  kv::ComPtr<IDtmActiveXControl> keep(this);
  // Every module may veto; a busy one is asked again.
  bool veto = false;
  // Works on a copy, because calls served while a module is asked may change sdkPages_.
  for (const PageEntry& page : std::vector<PageEntry>(sdkPages_)) {
    kv::ComPtr<ISDKModule> module = page.host ? page.host->As<ISDKModule>() : nullptr;
    if (!module) continue;
    int32_t answer = 0;
    askingModules_ = true;
    const HRESULT hr = AskModuleToDisconnect(module, &answer);
    // Reset before the result is tested, so that a failing module does not leave later release
    // requests refused.
    askingModules_ = false;
    if (FAILED(hr)) return hr;
    // The loop goes on after a veto, so the remaining modules are asked as well. Only answer 1
    // vetoes; a module still busy after the retries does not hold up the release.
    if (answer == 1) veto = true;
  }
  if (!context_) return S_OK;  // released meanwhile
  if (veto) {
    *result = 0;
    return S_OK;
  }
  // Without a model, or while locked inside a nested loop, the pages are not taken down now. The
  // retry counter advances instead, and the destructor completes what is still pending.
  if (!HasProcessingModel() || IsActive()) {
    AdvanceReleaseRetry();
    return S_OK;
  }
  // The order matters: the SDK manager is told while the context is there, the frame is notified
  // next, and TerminateControl then removes the pages and clears dtm_.
  kv::ComPtr<ISDK2StdCode> sdk;
  if (SUCCEEDED(context_->get_SDKManager(sdk.ReleaseAndGetAddressOf())) && sdk)
    kv::IgnoreFailed(sdk->CloseActiveX(functionId_, invokeId_), "CloseActiveX");
  kv::Discard(SendTerminateToFrame());
  TerminateControl();
  dtmEvents_ = nullptr;
  return S_OK;
}

HRESULT GUIContainer::AskModuleToDisconnect(const kv::ComPtr<ISDKModule>& module, int32_t* answer) {
  HRESULT hr = module->QueryDisconnect(answer);
  int retries = 0;
  if (!loop_) {
    // No loop on this thread: nothing the module waits for runs here during a pause.
    for (; SUCCEEDED(hr) && *answer == kModuleBusy && retries < kBusyModuleRetries; ++retries)
      hr = module->QueryDisconnect(answer);
    return hr;
  }
  // Each question again comes from a single-shot timer 10 ms after the last one, the loop serving
  // input, timers and posted calls meanwhile; the wait returns with the last answer.
  kv::TimerId timer = 0;
  // Captures locals by reference, itself included, so it must not run after this method has
  // returned.
  std::function<void()> askAgain = [&] {
    // The single-shot timer is used up. If no new one is started below, the zero ends the wait.
    timer = 0;
    ++retries;
    hr = module->QueryDisconnect(answer);
    if (SUCCEEDED(hr) && *answer == kModuleBusy && retries < kBusyModuleRetries)
      timer = loop_->StartSingleShot(kBusyModulePause, askAgain);
  };
  // For a module that stays busy the repeats come about 10, 20, 30, 40 and 50 ms after the first
  // answer; the fifth starts no timer. If the first answer is not "busy", timer stays 0 and the
  // wait ends at once.
  if (SUCCEEDED(hr) && *answer == kModuleBusy) timer = loop_->StartSingleShot(kBusyModulePause, askAgain);
  kv::WaitUntil(
      *loop_, [&] { return timer == 0; }, kBusyModuleWait);
  // Needed also for memory safety: a timer left running would call askAgain after its captured
  // locals are gone.
  if (timer) loop_->StopTimer(timer);  // a stuck loop: the last answer counts
  return hr;
}

// States of releaseRetry_: 0 none pending, 2 to 22 waiting, 1 frame told. The first call sets 2,
// the next 20 count up to 22, and the 22nd call sends the notice. If sending fails the value stays
// 22, so the next call tries again.
void GUIContainer::AdvanceReleaseRetry() {
  if (releaseRetry_ == 0) {
    releaseRetry_ = 2;
  } else if (releaseRetry_ >= 2 && releaseRetry_ < 22) {
    ++releaseRetry_;
  } else if (releaseRetry_ == 22) {
    if (SendTerminateToFrame()) releaseRetry_ = 1;
  }
}

// Returns true only when this call delivered the notice. State 1 or a null dtmEvents_ means that
// there is nothing left to send; after a failure the pointer is kept, so a later call can try
// again.
bool GUIContainer::SendTerminateToFrame() {
  if (releaseRetry_ == 1 || !dtmEvents_) return false;
  if (FAILED(dtmEvents_->OnApplicationClosed(invokeId_))) return false;
  dtmEvents_ = nullptr;
  return true;
}

// Completes a postponed release at once, without waiting for the counter. With nothing pending it
// does nothing, so the destructor can call it unconditionally.
void GUIContainer::FinishPendingRelease() {
  if (releaseRetry_ == 0) return;
  if (context_) {
    kv::ComPtr<ISDK2StdCode> sdk;
    if (SUCCEEDED(context_->get_SDKManager(sdk.ReleaseAndGetAddressOf())) && sdk)
      kv::IgnoreFailed(sdk->CloseActiveX(functionId_, invokeId_), "CloseActiveX");
  }
  kv::Discard(SendTerminateToFrame());
  // Reset only after sending, because SendTerminateToFrame reads the state to avoid a second
  // notice.
  releaseRetry_ = 0;
  dtmEvents_ = nullptr;
}

// Ends the control: timers, connection, pages, then the notices to the DTM. A further call after a
// complete run returns at once, because dtm_ is cleared at the end; it has to stay set until the
// notices are out.
void GUIContainer::TerminateControl() {
  if (!dtm_) return;
  if (onlinePane_) onlinePane_->hide();
  DetachOnlineStateBrowser();
  // The timers go first, so no tick finds the pages partly removed.
  if (asyncTimer_) asyncTimer_->StopTimer();
  if (refreshTimer_) refreshTimer_->StopTimer();
  asyncTimer_.reset();
  refreshTimer_.reset();
  if (poConnect_) {
    poConnect_->Disconnect();
    poConnect_.reset();
  }
  if (!context_) return;
  // The pages are removed before the DTM hears that the control is gone.
  kv::IgnoreFailed(RemoveAllMenus(), "RemoveAllMenus");
  if (activeXInitSent_)
    if (auto cb = kv::QueryAs<IActiveXCallBack>(dtm_.Get())) ReleaseFunction(*cb, functionId_);
  if (guiInitSent_)
    if (auto cb = kv::QueryAs<IGUIContCallBack>(dtm_.Get()))
      kv::IgnoreFailed(cb->OnActiveXControlTerminate(invokeId_), "OnActiveXControlTerminate");
  // With the flags cleared, no later path sends the notices again.
  activeXInitSent_ = guiInitSent_ = false;
  dtm_ = nullptr;
}

// Hiding ends the control instead of just making it invisible. Once dtm_ has been cleared, OnShow
// does nothing until a new Init.
HRESULT GUIContainer::OnHide() {
  TerminateControl();
  return S_OK;
}

HRESULT GUIContainer::OnShow() {
  if (!dtm_) return S_OK;
  // Only the first page of each list is made visible here.
  if (!pages_.empty() && pages_.front().host) pages_.front().host->SetVisible(true);
  if (!sdkPages_.empty() && sdkPages_.front().host) sdkPages_.front().host->SetVisible(true);
  SetToolTips();
  EnableDisableManagement();
  Relayout();
  return S_OK;
}

HRESULT GUIContainer::get_Width(int32_t* twips) {
  // Twips outside, pixels inside. The setters divide as integers, so a size that is no whole
  // multiple of kTwipsPerPixel reads back smaller, and a negative one becomes 0.
  if (!twips) return E_POINTER;
  *twips = root_->width() * kTwipsPerPixel;
  return S_OK;
}
HRESULT GUIContainer::put_Width(int32_t twips) {
  root_->resize(std::max(0, twips / kTwipsPerPixel), root_->height());
  return S_OK;
}
HRESULT GUIContainer::get_Height(int32_t* twips) {
  if (!twips) return E_POINTER;
  *twips = root_->height() * kTwipsPerPixel;
  return S_OK;
}
HRESULT GUIContainer::put_Height(int32_t twips) {
  root_->resize(root_->width(), std::max(0, twips / kTwipsPerPixel));
  return S_OK;
}

// ============================================================ settings

std::string GUIContainer::DeviceName() const {
  std::string name;
  if (!context_) return name;
  if (auto information = Get<IDDInformation>([&](IDDInformation** i) { return context_->get_Information(i); }))
    kv::IgnoreFailed(information->get_DeviceName(&name), "get_DeviceName");
  return name;
}

std::string GUIContainer::ReadDeviceText(const char* name, const std::string& fallback) const {
  namespace reg = kv::fdtbusiness::RegUtil;
  const std::string device = DeviceName();
  // The device name becomes part of a registry key, so it is used only if PlainKeyName accepts it.
  // Otherwise, for example, the value comes from the key shared by the DTMs.
  Variant value = PlainKeyName(device) ? reg::ReadDeviceValue(device, name, Variant(fallback))
                                       : reg::GetKeyValue(reg::kDtmKey, name, Variant(fallback));
  if (FAILED(value.ChangeType(VT_BSTR))) return fallback;
  return value.Bstr();
}

int32_t GUIContainer::ReadDeviceNumber(const char* name, int32_t fallback) const {
  // Goes through the text form: a fallback of 1 is handed down as "1" and converted back. Text
  // that is not a number gives the fallback as well.
  Variant value(ReadDeviceText(name, std::to_string(fallback)));
  if (FAILED(value.ChangeType(VT_I4))) return fallback;
  return value.I4();
}

std::string GUIContainer::GetHelpFilePath() const {
  // The thread's language is the starting value, replaced by the context's own when there is one.
  std::string language = kv::ApartmentLanguage();
  if (context_) kv::IgnoreFailed(context_->get_LanguageIdentifier(&language), "get_LanguageIdentifier");
  const std::string base = LibraryFolder() + "/KvFdtBusiness/KvHelp/KvHelpMain";
  // All extensions of one candidate are tried before the next candidate, so the candidate order
  // outweighs the file type. The path is empty when no file exists.
  for (const std::string& candidate : HelpCandidates(base, language))
    for (const char* extension : kHelpExtensions)
      if (kv::fdtbusiness::FileUtil::FileExists(candidate + extension)) return candidate + extension;
  return {};
}

// ============================================================ pages

std::string GUIContainer::ErrorText(HRESULT hr, const char* tail) const {
  // Reads the error record left by the failed call, so this must run before another call can
  // replace that record. Missing parts get general texts.
  const std::optional<kv::ErrorRecord> record = kv::GetErrorInfo();
  const std::string description = record && !record->description.empty() ? record->description : "Automation error";
  const std::string source = record && !record->source.empty() ? record->source : "KvFdtContainer";
  return ErrorBoxText(hr, description, source, tail);
}

// Adds a standard page: hosts the control, gives it a tab and a list entry, connects it to the
// context and starts its menu. The tab gets its caption only when all of this has worked.
bool GUIContainer::CreatePage(int32_t access, const std::string& menuName, const std::string& caption,
                              int32_t actionType, const std::string& progIdIn) {
  const std::string& progId = OrDefault(progIdIn);
  const std::string key = BuildPageKey(menuName, progId);
  HRESULT hr = S_OK;
  kv::gui::ControlHost* host = controls_->Add(progId, key, root_, &hr);
  // The creation error is shown to the user here; callers get only false.
  if (!host) {
    kv::gui::Ui().MessageBox({ErrorText(hr, text::kReportError), "", kv::gui::MB_ICONHAND, root_});
    return false;
  }
  controls_->SetTabIndex(key, static_cast<int32_t>(controls_->Count()));
  root_->setCursor(Qt::WaitCursor);
  // Finds the control's smallest size by shrinking it to 10 by 10 and reading back what it
  // accepted. If it stops at 300 by 200, the page minimums rise to at least that. Its old size is
  // then restored.
  const int32_t w = host->Width(), h = host->Height();
  host->Move(host->Left(), host->Top(), 10, 10);
  minPageWidth_ = std::max(minPageWidth_, host->Width());
  minPageHeight_ = std::max(minPageHeight_, host->Height());
  host->Move(host->Left(), host->Top(), w, h);
  const int index = tabs_->addTab(QString::fromStdString(key));
  // The tab data holds the key, because indexes shift when tabs are removed and the visible text
  // changes with the language.
  tabs_->setTabData(index, QString::fromStdString(key));
  // Listed before it is initialized, so the container's page handling already covers it during the
  // steps below.
  pages_.push_back({key, host});
  kv::ComPtr<IDDGUI> gui = host->As<IDDGUI>();
  kv::ComPtr<IGUICtrl> ctrl = host->As<IGUICtrl>();
  if (!gui || !ctrl) {
    root_->unsetCursor();
    return false;
  }
  // A page of this library gets its parent before Initialize, so it can use the container from the
  // start.
  if (auto own = host->As<IStdParamPage>())
    kv::IgnoreFailed(own->SetParentControl(static_cast<IDDGUI*>(this)), "SetParentControl");
  if (FAILED(gui->Initialize(context_.Get()))) {
    root_->unsetCursor();
    return false;
  }
  kv::IgnoreFailed(ctrl->put_ActionType(actionType), "put_ActionType");
  bool ok = SUCCEEDED(ctrl->SetStartMenu(static_cast<i_enumDDAccessType>(access), menuName));
  if (ok) {
    EnableDisableManagement();
    bool ignored = false;
    ok = SUCCEEDED(gui->RefreshView(&ignored));
  }
  // LockGUI returns early when already locked and would not reach a page added later, so the new
  // page is brought into the same state here.
  if (ok && guiLocked_) ok = SUCCEEDED(gui->LockGUI());
  if (!ok) {
    // Undoes tab, list entry and control together. progId is already resolved and OrDefault leaves
    // it unchanged, so the key is the same.
    RemovePage(menuName, progId);
    root_->unsetCursor();
    return false;
  }
  // The tab is looked up again by key, since the page's own start may have changed the tabs.
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabData(i).toString().toStdString() == key) {
      tabs_->setTabText(i, QString::fromStdString(FilterLanguageText(caption)));
      // The unfiltered caption is kept, so put_LanguageIdentifier can take the text of another
      // language from it.
      captions_[key] = caption;
      Relayout();
      tabs_->setCurrentIndex(i);
    }
  root_->unsetCursor();
  return true;
}

// The SDK counterpart of CreatePage: the control needs only ISDKModule and gets neither a context
// nor a start menu here. The module is returned through the optional pointer.
bool GUIContainer::StartSdkPage(int32_t, const std::string& menuName, const std::string& caption,
                                kv::ComPtr<ISDKModule>* module, int32_t, const std::string& progIdIn) {
  const std::string& progId = OrDefault(progIdIn);
  const std::string key = BuildPageKey(menuName, progId);
  HRESULT hr = S_OK;
  kv::gui::ControlHost* host = controls_->Add(progId, key, root_, &hr);
  if (!host) {
    kv::gui::Ui().MessageBox({ErrorText(hr, text::kCheckSdkConfiguration), "", kv::gui::MB_ICONHAND, root_});
    return false;
  }
  kv::ComPtr<ISDKModule> sdkModule = host->As<ISDKModule>();
  if (!sdkModule) {
    // Removed before a tab or list entry exists, so nothing else has to be undone.
    kv::IgnoreFailed(controls_->Remove(key), "Remove");
    kv::gui::Ui().MessageBox({ContainerText(text::kNoSdkModule, progId), "", kv::gui::MB_OK, root_});
    return false;
  }
  if (module) *module = sdkModule;
  const int32_t w = host->Width(), h = host->Height();
  host->Move(host->Left(), host->Top(), 10, 10);
  minPageWidth_ = std::max(minPageWidth_, host->Width());
  minPageHeight_ = std::max(minPageHeight_, host->Height());
  host->Move(host->Left(), host->Top(), w, h);
  // No entry is made in captions_, so a later language change leaves this tab's text as it is.
  const int index = tabs_->addTab(QString::fromStdString(FilterLanguageText(caption)));
  tabs_->setTabData(index, QString::fromStdString(key));
  sdkPages_.push_back({key, host});
  Relayout();
  tabs_->setCurrentIndex(index);
  host->SetVisible(true);
  return true;
}

void GUIContainer::RemoveTab(const std::string& key) {
  // Runs backwards, because removing a tab shifts the indexes of those after it.
  for (int i = tabs_->count() - 1; i >= 0; --i)
    if (tabs_->tabData(i).toString().toStdString() == key) tabs_->removeTab(i);
}

void GUIContainer::RemovePage(const std::string& menuName, const std::string& progIdIn) {
  const std::string key = BuildPageKey(menuName, OrDefault(progIdIn));
  RemoveTab(key);
  captions_.erase(key);
  root_->setCursor(Qt::WaitCursor);
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (it->key != key) continue;
    if (it->host) {
      // The page is hidden and disconnected while its host still exists; removing it from the
      // collection comes afterwards.
      it->host->SetVisible(false);
      if (auto gui = it->host->As<IDDGUI>()) {
        bool ignored = false;
        kv::IgnoreFailed(gui->Disconnect(&ignored), "Disconnect");
      }
    }
    kv::IgnoreFailed(controls_->Remove(key), "Remove");
    pages_.erase(it);
    // The erase has invalidated the iterator, so the loop must end here.
    break;
  }
  Relayout();
  EnableDisableManagement();
  root_->unsetCursor();
}

HRESULT GUIContainer::RemoveAllMenus() {
  // Copies, because Disconnect calls into the pages and may change the lists meanwhile.
  const std::vector<PageEntry> pages = pages_, modules = sdkPages_;
  for (const PageEntry& page : pages) {
    RemoveTab(page.key);
    if (page.host) {
      page.host->SetVisible(false);
      if (auto gui = page.host->As<IDDGUI>()) {
        bool ignored = false;
        kv::IgnoreFailed(gui->Disconnect(&ignored), "Disconnect");
      }
    }
  }
  // Controls are removed only after all pages have been disconnected, so no page is told to
  // disconnect when its neighbours are already gone.
  for (const PageEntry& page : pages) kv::IgnoreFailed(controls_->Remove(page.key), "Remove");
  for (const PageEntry& page : modules) {
    RemoveTab(page.key);
    kv::IgnoreFailed(controls_->Remove(page.key), "Remove");
  }
  sdkPages_.clear();
  captions_.clear();
  pages_.clear();
  return S_OK;
}

HRESULT GUIContainer::StartSDKUI(const std::string& progId, ISDKModule** module) {
  if (!module) return E_POINTER;
  *module = nullptr;
  std::string menu;
  if (context_)
    if (auto information = Get<IDDInformation>([&](IDDInformation** i) { return context_->get_Information(i); }))
      kv::IgnoreFailed(information->get_StandardAttributeName(i_brvsaNCommunicationMenu, &menu),
                       "get_StandardAttributeName");
  kv::ComPtr<ISDKModule> result;
  // The ProgID serves as the tab caption too. Detach passes the reference to the caller, who must
  // release it; if the page could not be started, the call returns S_OK with a null module.
  if (StartSdkPage(1, menu, progId, &result, 7, progId)) *module = result.Detach();
  return S_OK;
}

std::vector<std::string> GUIContainer::TabCaptions() const {
  std::vector<std::string> captions;
  for (int i = 0; i < tabs_->count(); ++i) captions.push_back(tabs_->tabText(i).toStdString());
  return captions;
}

std::string GUIContainer::SelectedKey() const {
  if (tabs_->count() == 0) return {};
  // Tabs may exist with none selected (index -1); the first one counts then.
  const int index = tabs_->currentIndex() >= 0 ? tabs_->currentIndex() : 0;
  return tabs_->tabData(index).toString().toStdString();
}

// ============================================================ IDDGUI

kv::ComPtr<IDDGUI> GUIContainer::PageGui(const PageEntry& page) {
  return page.host ? page.host->As<IDDGUI>() : nullptr;
}

// Serves as the test for a usable connection: several calls do nothing when the context has no
// processing model.
bool GUIContainer::HasProcessingModel() const {
  if (!context_) return false;
  kv::ComPtr<IDDProcessingModel> model;
  return SUCCEEDED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) && model;
}

// True while the interface is locked, updates are not held back and the thread is inside a nested
// loop. PrepareToRelease then postpones the removal of the pages.
bool GUIContainer::IsActive() const {
  return guiLocked_ && !lockUpdate_ && loop_ && kv::gui::NestedLoopDepth(*loop_) > 0;
}

HRESULT GUIContainer::Initialize(IDDContext* context) {
  // A language the pages refuse is the call's failure, told once the pages are initialized.
  HRESULT languageSet = S_OK;
  if (context) {
    std::string language;
    // On the first call context_ is still null, so this only sets the thread's language; the pages
    // are not called.
    if (SUCCEEDED(context->get_LanguageIdentifier(&language))) languageSet = put_LanguageIdentifier(language);
    // The small bar and the connection menu are the defaults here, and the device's registry
    // values may replace them.
    bottomBarStyle_ = i_bbsSmall;
    useConnectionMenu_ = true;
    std::string device;
    if (auto information = Get<IDDInformation>([&](IDDInformation** i) { return context->get_Information(i); }))
      kv::IgnoreFailed(information->get_DeviceName(&device), "get_DeviceName");
    if (PlainKeyName(device)) {
      namespace reg = kv::fdtbusiness::RegUtil;
      const std::string key = std::string(reg::kDtmKey) + "\\" + device;
      // An empty default tells a missing value from a stored 0, which is a valid setting.
      Variant style = reg::GetKeyValue(key, "BottomBarStyle", Variant());
      if (!style.IsEmpty() && SUCCEEDED(style.ChangeType(VT_I4))) bottomBarStyle_ = style.I4();
      Variant menu = reg::GetKeyValue(key, "UseConnectionMenu", Variant());
      if (!menu.IsEmpty() && SUCCEEDED(menu.ChangeType(VT_I4))) useConnectionMenu_ = menu.I4() != 0;
    }
  }
  if (!context) return E_POINTER;
  // Set before the pages are initialized, because calls they make back into the container depend
  // on it.
  context_ = context;
  kv::ComPtr<IDDGUI> broadcaster;
  // A page host that joins while updates are held back takes over that state from the context's
  // shared interface object.
  if (SUCCEEDED(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())) && broadcaster)
    kv::IgnoreFailed(broadcaster->get_LockUpdate(&lockUpdate_), "get_LockUpdate");
  const HRESULT pages = EachPage([&](IDDGUI* page) { return page->Initialize(context); });
  // A failing page outweighs a refused language.
  return FAILED(pages) ? pages : languageSet;
}

HRESULT GUIContainer::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  // A locked container is not ready to disconnect, and its pages are not even asked.
  if (guiLocked_) return S_OK;
  // Starts true, so a container without pages agrees; one page that answers false is enough to
  // refuse.
  bool all = true;
  const HRESULT hr = EachPage([&](IDDGUI* page) {
    bool one = true;
    const HRESULT h = page->QueryDisconnect(&one);
    all = all && one;
    return h;
  });
  *result = all;
  return hr;
}

HRESULT GUIContainer::Disconnect(bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  if (!HasProcessingModel()) return S_OK;
  const std::vector<PageEntry> pages = pages_;
  TerminateControl();
  for (const PageEntry& page : pages) {
    kv::ComPtr<IDDGUI> gui = page.host ? page.host->As<IDDGUI>() : nullptr;
    bool ignored = false;
    if (gui) kv::IgnoreFailed(gui->Disconnect(&ignored), "Disconnect");
  }
  context_ = nullptr;
  *result = true;
  return S_OK;
}

// This method and the similar short ones below only pass their arguments to the pages through
// EachPage and return its result.
HRESULT GUIContainer::StartMenu(i_enumDDAccessType a, ICDDMenu* m) {
  return EachPage([&](IDDGUI* p) { return p->StartMenu(a, m); });
}
HRESULT GUIContainer::StartEditDisplay(i_enumDDAccessType a, ICDDEditDisplay* e) {
  return EachPage([&](IDDGUI* p) { return p->StartEditDisplay(a, e); });
}
HRESULT GUIContainer::StopEditItem(ICDDDefinition* c, int32_t i, ICDDDefinition* d) {
  return EachPage([&](IDDGUI* p) { return p->StopEditItem(c, i, d); });
}
HRESULT GUIContainer::put_LockUpdate(bool value) {
  // Kept as well as passed on, because IsActive depends on it.
  lockUpdate_ = value;
  return EachPage([&](IDDGUI* p) { return p->put_LockUpdate(value); });
}
HRESULT GUIContainer::get_LockUpdate(bool* value) {
  if (!value) return E_POINTER;
  *value = lockUpdate_;
  return S_OK;
}
HRESULT GUIContainer::StartRecord(i_enumDDAccessType a, ICDDRecord* r) {
  return EachPage([&](IDDGUI* p) { return p->StartRecord(a, r); });
}
HRESULT GUIContainer::StartWriteAsOne(i_enumDDAccessType a, ICDDWriteAsOne* w) {
  return EachPage([&](IDDGUI* p) { return p->StartWriteAsOne(a, w); });
}
HRESULT GUIContainer::UpdateMenu(i_enumDDAccessType a, ICDDMenu* m) {
  return EachPage([&](IDDGUI* p) { return p->UpdateMenu(a, m); });
}
HRESULT GUIContainer::UpdateEditDisplay(i_enumDDAccessType a, ICDDEditDisplay* e) {
  return EachPage([&](IDDGUI* p) { return p->UpdateEditDisplay(a, e); });
}
HRESULT GUIContainer::OnLockDataSet(const std::string& u) {
  return EachPage([&](IDDGUI* p) { return p->OnLockDataSet(u); });
}
HRESULT GUIContainer::OnUnlockDataSet(const std::string& u) {
  return EachPage([&](IDDGUI* p) { return p->OnUnlockDataSet(u); });
}

// Every control of the collection that takes the user-interface calls (pages and modules alike).
template <class Fn>
static void EachControl(kv::gui::ControlCollection& controls, Fn&& fn) {
  // The interfaces are collected before any is called. A call may add or remove controls and would
  // upset the index, and the held references keep the objects alive meanwhile.
  std::vector<kv::ComPtr<IDDGUI>> guis;
  for (std::size_t i = 0; i < controls.Count(); ++i)
    if (kv::gui::ControlHost* host = controls.Item(i))
      if (auto gui = host->As<IDDGUI>()) guis.push_back(gui);
  for (auto& gui : guis) fn(gui.Get());
}

HRESULT GUIContainer::LockGUI() {
  // Locks are not counted: a second LockGUI changes nothing, and one UnlockGUI lifts the lock.
  if (guiLocked_) return S_OK;
  // Set before the controls are called, so a call back into LockGUI ends at once.
  guiLocked_ = true;
  tabs_->setEnabled(false);
  small_.bar->setEnabled(false);
  big_.bar->setEnabled(false);
  if (refreshTimer_) refreshTimer_->StopTimer();
  // The first failure is returned, but the remaining controls are still locked.
  HRESULT first = S_OK;
  EachControl(*controls_, [&](IDDGUI* gui) {
    const HRESULT hr = gui->LockGUI();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  });
  // The whole widget is disabled only when pages exist and no nested loop is running; inside one
  // only the tabs and bars are.
  if ((!loop_ || kv::gui::NestedLoopDepth(*loop_) < 1) && !pages_.empty()) root_->setEnabled(false);
  EnableDisableManagement();
  return first;
}

HRESULT GUIContainer::UnlockGUI() {
  if (!guiLocked_) return S_OK;
  guiLocked_ = false;
  tabs_->setEnabled(true);
  small_.bar->setEnabled(true);
  big_.bar->setEnabled(true);
  // Restarts the timers with the constructor's intervals. After TerminateControl the pointers are
  // null and nothing starts.
  if (asyncTimer_) asyncTimer_->StartTimer(500);
  if (refreshTimer_) refreshTimer_->StartTimer(2000);
  if (!root_->isEnabled()) root_->setEnabled(true);
  HRESULT first = S_OK;
  EachControl(*controls_, [&](IDDGUI* gui) {
    const HRESULT hr = gui->UnlockGUI();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  });
  EnableDisableManagement();
  return first;
}

HRESULT GUIContainer::ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                                      ICDDVariable* input, const std::string& help, int32_t delay,
                                      i_enumDDBuiltinResponses* result) {
  if (!result) return E_POINTER;
  // The form lives only for this call. Result 0 means success and any other value is reported as
  // an abort.
  ModalForm form(title, false);
  form.CreateMsgBox(icon, title, prompt, help, delay, input);
  // The window's own close button (-6) is a cancel, as in the message provider.
  *result = form.MsgBoxResult() == 0 ? i_BI_SUCCESS : i_BI_ABORT;
  return S_OK;
}

HRESULT GUIContainer::CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
  if (!HasProcessingModel()) return S_OK;
  const HRESULT hr = EachPage([&](IDDGUI* p) { return p->CommunicationSignal(signal, transaction); });
  if (FAILED(hr)) return hr;
  if (signal == i_csStarted || signal == i_csInProgress) {
    // Without a loop the tick count is 0. The new state is worked out by IndicatorStep from the
    // old one and then applied.
    ApplyIndicator(IndicatorStep(indicator_, signal, bottomBarStyle_, loop_ ? loop_->GetTickCount() : 0));
  } else if (signal == i_csFinished) {
    // A refresh waiting for the end of communication is completed only while the device is online;
    // otherwise its countdown is stopped.
    if (refresh_.Pending() && DeviceOnline())
      refresh_.Finished(context_.Get());
    else
      refresh_.StopCountdown();
  }
  return S_OK;
}

HRESULT GUIContainer::NotifyConnectionStatusChange(bool deviceOnline) {
  Relayout();
  EnableDisableManagement();
  // The pages follow the connection too (each one that takes the call).
  for (const PageEntry& page : std::vector<PageEntry>(pages_))
    if (auto gui = page.host ? page.host->As<IDDGUI>() : nullptr)
      kv::IgnoreFailed(gui->NotifyConnectionStatusChange(deviceOnline), "NotifyConnectionStatusChange");
  return S_OK;
}

HRESULT GUIContainer::put_LanguageIdentifier(const std::string& language) {
  // Comes first, because texts and files looked up afterwards follow the thread's language.
  // Without a processing model this is the only effect.
  kv::SetApartmentLanguage(language);
  if (!HasProcessingModel()) return S_OK;
  helpFile_ = GetHelpFilePath();
  HRESULT hr = EachPage([&](IDDGUI* p) { return p->put_LanguageIdentifier(language); });
  if (FAILED(hr)) return hr;
  // Captions are filtered again from the stored originals. Tabs without an entry in captions_ keep
  // their text.
  for (int i = 0; i < tabs_->count(); ++i) {
    const auto it = captions_.find(tabs_->tabData(i).toString().toStdString());
    if (it != captions_.end()) tabs_->setTabText(i, QString::fromStdString(FilterLanguageText(it->second)));
  }
  onlinePane_->setToolTip(QString::fromStdString(GetStdString(2000)));
  // The online-state page depends on the language, so it is marked as not loaded. It is searched
  // for again at once only if the pane is visible, else when next shown.
  DetachOnlineStateBrowser();
  if (onlinePane_->isVisible()) ShowOnlineStatusPage();
  if (onlineStateVar_ && statusBar_) {
    int32_t icon = 0;
    kv::IgnoreFailed(statusBar_->get_StatusIcon(&icon), "get_StatusIcon");
    std::string text;
    // Icon 0 selects the standard text 1808; with another icon the online-state variable supplies
    // its display string.
    if (icon != 0)
      kv::IgnoreFailed(onlineStateVar_->get_DisplayString(&text), "get_DisplayString");
    else
      text = GetStdStringRaw(1808);
    text = FilterLanguageText(text);
    kv::IgnoreFailed(statusBar_->put_Text(text), "put_Text");
    if (QWidget* w = statusHost_ ? statusHost_->Widget() : nullptr) w->setToolTip(QString::fromStdString(text));
  }
  // The refresh comes after the texts are switched, so the pages redraw in the new language.
  hr = EachPage([&](IDDGUI* p) {
    bool ignored = false;
    return p->RefreshView(&ignored);
  });
  SetToolTips();
  return hr;
}

HRESULT GUIContainer::RefreshView(bool* result) {
  // The result pointer may be null here, unlike in many of the other methods.
  if (result) *result = false;
  ShowOnlineState();
  HRESULT hr = EachPage([&](IDDGUI* p) {
    bool ignored = false;
    return p->RefreshView(&ignored);
  });
  if (FAILED(hr)) return hr;
  // Modules take part only if they offer ISDKModuleRefresh, and their failures do not fail the
  // call.
  for (const PageEntry& page : std::vector<PageEntry>(sdkPages_))
    if (auto refresh = page.host ? page.host->As<ISDKModuleRefresh>() : nullptr)
      kv::IgnoreFailed(refresh->RefreshView(), "RefreshView");
  EnableDisableManagement();
  return S_OK;
}

HRESULT GUIContainer::GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                                       bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  // Printers are collected first for the same reason as in EachControl. They are asked in
  // collection order, and the first that reports success ends the search. A failing one ends it
  // with its error; if none prints, the result is false with S_OK.
  std::vector<kv::ComPtr<IDDPrint>> printers;
  for (std::size_t i = 0; i < controls_->Count(); ++i)
    if (kv::gui::ControlHost* host = controls_->Item(i))
      if (auto print = host->As<IDDPrint>()) printers.push_back(print);
  for (auto& print : printers) {
    bool done = false;
    const HRESULT hr = print->GetDocumentation(functionId, printType, printData, &done);
    if (FAILED(hr)) return hr;
    if (done) {
      *result = true;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT GUIContainer::put_ExternalHelpFile(const std::string& path) {
  externalHelpFile_ = path;
  return S_OK;
}
HRESULT GUIContainer::get_BottomBarStyle(int32_t* style) {
  if (!style) return E_POINTER;
  *style = bottomBarStyle_;
  Relayout();
  return S_OK;
}
HRESULT GUIContainer::put_BottomBarStyle(int32_t style) {
  bottomBarStyle_ = style;
  return S_OK;
}

// ============================================================ online state and defaults

void GUIContainer::ShowOnlineStatusPage() {
  if (onlineStatePageLoaded_) return;
  // Set before the search, so a missing page is not looked for on each call;
  // DetachOnlineStateBrowser clears it again.
  onlineStatePageLoaded_ = true;
  std::string dataPath;
  if (context_)
    if (auto information = Get<IDDInformation>([&](IDDInformation** i) { return context_->get_Information(i); }))
      kv::IgnoreFailed(information->get_DataPath(&dataPath), "get_DataPath");
  for (const std::string& path : OnlineStatusCandidates(
           dataPath, onlineStatusFolder_.empty() ? LibraryFolder() + "/KvFdtBusiness" : onlineStatusFolder_,
           kv::ApartmentLanguage())) {
    // With an empty data folder such a candidate would be a relative path and could match a file
    // in the current directory. rfind at position 0 is a prefix test.
    if (dataPath.empty() && path.rfind("OnlineStatus", 0) == 0) continue;  // no data folder
    if (!kv::fdtbusiness::FileUtil::FileExists(path)) continue;
    // Must be a local file URL, since LocalBrowser refuses other addresses.
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    onlineStatePage_ = path;
    imgOnline_->hide();
    browser_->show();
    return;
  }
  // No candidate exists, so the drawn picture takes the browser's place.
  onlineStatePage_.clear();
  browser_->hide();
  imgOnline_->show();
}

// Only clears the flag: the old content stays until ShowOnlineStatusPage runs again.
void GUIContainer::DetachOnlineStateBrowser() { onlineStatePageLoaded_ = false; }

// Returns null without a context. The two callers test the definition first and thereby also know
// that context_ is set.
kv::ComPtr<ICDDDefinition> GUIContainer::OnlineStateDefinition() const {
  kv::ComPtr<IDDStatus> offline;
  kv::ComPtr<ICDDDefinition> definition;
  if (!context_ || FAILED(context_->get_Status(i_ddmaTOffline, offline.ReleaseAndGetAddressOf())) || !offline ||
      FAILED(offline->get_Definition("__BRV__DTMOnlineState", definition.ReleaseAndGetAddressOf())))
    return nullptr;
  return definition;
}

void GUIContainer::InitOnlineStateVariable() {
  kv::ComPtr<ICDDDefinition> definition = OnlineStateDefinition();
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<ICDDVariable> variable;
  // The test order matters: context_ is used only after a definition has been found, which implies
  // a context.
  if (!definition || FAILED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model ||
      FAILED(model->ReadVariable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable)
    return;
  kv::ComPtr<IDDStatus> online;
  bool done = false;
  // Copies the offline variable into the online data set, so both hold the online state. A failed
  // copy does not stop the steps below.
  if (SUCCEEDED(context_->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf())) && online)
    kv::IgnoreFailed(online->WriteObject(variable.Get(), &done), "WriteObject");
  // Kept for put_LanguageIdentifier, which reads its display string for the status bar.
  onlineStateVar_ = variable;
  kv::ComPtr<IDDGUI> gui;
  if (SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
    kv::IgnoreFailed(gui->ShowObject(i_ddmaTOnline, variable.Get()), "ShowObject");
}

void GUIContainer::ShowOnlineState() {
  kv::ComPtr<ICDDDefinition> definition = OnlineStateDefinition();
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<ICDDVariable> variable;
  if (!definition || FAILED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model ||
      FAILED(model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable)
    return;
  kv::ComPtr<IDDGUI> gui;
  // The shared interface object of the context is told, rather than just this container's pages,
  // and once for each data set.
  if (SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui) {
    kv::IgnoreFailed(gui->ShowObject(i_ddmaTOffline, variable.Get()), "ShowObject");
    kv::IgnoreFailed(gui->ShowObject(i_ddmaTOnline, variable.Get()), "ShowObject");
  }
}

// Puts the offline data set back to default values: first the variables, then the units, followed
// by a refresh. A definition that cannot be read is skipped, so one bad entry does not stop the
// rest.
void GUIContainer::SetDefaultValues() {
  if (!context_) return;
  kv::ComPtr<IDDStatus> offline;
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<IBRVPBTypesFactory> factory;
  if (FAILED(context_->get_Status(i_ddmaTOffline, offline.ReleaseAndGetAddressOf())) || !offline ||
      FAILED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model)
    return;
  kv::IgnoreFailed(context_->get_TypesFactory(factory.ReleaseAndGetAddressOf()), "get_TypesFactory");
  // Gives the definitions of one kind as a separate list, so writing below does not disturb the
  // collection. The list is empty when the set is missing.
  auto definitions = [&](int32_t kind) {
    std::vector<kv::ComPtr<ICDDDefinition>> list;
    kv::ComPtr<ICDDDefinitionSet> set;
    if (SUCCEEDED(offline->get_DefinitionSet(kind, set.ReleaseAndGetAddressOf())) && set)
      list = kv::CollectionElements<ICDDDefinition>(set.Get(), [](HRESULT) {});
    return list;
  };
  for (const kv::ComPtr<ICDDDefinition>& definition : definitions(0)) {
    std::string name;
    kv::IgnoreFailed(definition->get_Name(&name), "get_Name");
    if (name == "__BRV__HostLocale") {
      // The host's nation, found as the business object finds it.
      const Variant geo(static_cast<int16_t>(kv::fdtbusiness::HostGeoId()));
      // This variable does not get its default but the host's value, in both data sets. A failure
      // in one data set does not keep the other from being written.
      for (i_enumDDAccessType access : {i_ddmaTOffline, i_ddmaTOnline}) {
        kv::ComPtr<ICDDVariable> variable;
        kv::ComPtr<ICDDCommonVariant> value;
        i_enumDDBuiltinResponses response = i_BI_SUCCESS;
        if (SUCCEEDED(model->get_Variable(access, definition.Get(), variable.ReleaseAndGetAddressOf())) && variable &&
            SUCCEEDED(variable->put_ValueAsVariant(geo)) &&
            SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
          kv::IgnoreFailed(model->WriteVariableValue(access, definition.Get(), value.Get(), &response),
                           "WriteVariableValue");
      }
      continue;
    }
    bool dynamic = false;
    // Variables in this data category keep their values.
    if (SUCCEEDED(model->CheckDataCategory(definition.Get(), 2, &dynamic)) && dynamic) continue;
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDVariable> variable;
    kv::ComPtr<ICDDType> type;
    int32_t kind = -1;
    if (FAILED(offline->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf())) || !object ||
        FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable ||
        FAILED(variable->get_TypeInfo(type.ReleaseAndGetAddressOf())) || !type)
      continue;
    i_enumDDVariableType typeKind{};
    // The kind stays -1 if it cannot be read, and such a variable is left untouched.
    if (SUCCEEDED(type->get_Kind(&typeKind))) kind = static_cast<int32_t>(typeKind);
    if (kind == -1) continue;
    // Starts as true, so the value is not replaced when the query fails without giving an answer.
    bool isDefault = true;
    kv::IgnoreFailed(variable->get_IsDefaultValue(&isDefault), "get_IsDefaultValue");
    if (!isDefault) {
      kv::ComPtr<ICDDCommonVariant> defaultValue;
      Variant value;
      if (SUCCEEDED(variable->get_DefaultValue(defaultValue.ReleaseAndGetAddressOf())) && defaultValue)
        kv::IgnoreFailed(defaultValue->get_ValueAsVariant(&value), "get_ValueAsVariant");
      kv::IgnoreFailed(variable->put_ValueAsVariant(value), "put_ValueAsVariant");
    }
    kv::IgnoreFailed(variable->put_VariableUnit(""), "put_VariableUnit");
    bool done = false;
    // Stored first, then marked as available and as not waiting to be written, so that the reset
    // does not count as a pending change.
    kv::IgnoreFailed(offline->WriteObject(variable.Get(), &done), "WriteObject");
    kv::IgnoreFailed(offline->SetVariableAvailable(definition.Get(), true), "SetVariableAvailable");
    kv::IgnoreFailed(offline->SetVariableToBeWritten(definition.Get(), false), "SetVariableToBeWritten");
  }
  // Runs after the variables, so the units are applied to the default values. Each unit is
  // executed with the unit definition it names.
  for (const kv::ComPtr<ICDDDefinition>& definition : definitions(6)) {
    kv::ComPtr<ICDDUnit> unit;
    kv::ComPtr<ICDDDefinition> unitDefinition;
    bool done = false;
    if (SUCCEEDED(model->get_Unit(i_ddmaTOffline, definition.Get(), unit.ReleaseAndGetAddressOf())) && unit &&
        SUCCEEDED(unit->get_Unit(unitDefinition.ReleaseAndGetAddressOf())))
      kv::IgnoreFailed(model->ExecuteUnit(i_ddmaTOffline, definition.Get(), unitDefinition.Get(), &done),
                       "ExecuteUnit");
  }
  // Shows the new values on pages and modules in one go, after all writes are done.
  bool ignored = false;
  kv::IgnoreFailed(RefreshView(&ignored), "RefreshView");
  for (const PageEntry& page : std::vector<PageEntry>(sdkPages_))
    if (page.host && page.host->Visible()) (void)page.host->SetFocus();
}

// Creation entry point for the class: the outer object and the requested interface are handed on,
// and the HRESULT comes back unchanged.
HRESULT CreateGUIContainer(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<GUIContainer>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
