/*
 * Connects the frame's panels with the tree model: it builds the frame from the description,
 * decides which display is on screen, and passes connection, language and access mode changes on
 * to the panels. SetPanels and SetInitData have to run before BuildGui. Tree events enter through
 * Navigate and commands through OnCommand; a selection ends in ShowItemDisplay for an ordinary
 * entry and in ShowDisplay for a module. chain_, savedMenu_, currentDisplayId_ and displayShown_
 * record what is selected and shown, so that Reconnect can bring back what Disconnect released.
 * Handlers wrapped in Guarded turn exceptions into return codes.
 */
#include "genericframe/PanelManager.h"

#include <vector>

#include "displaycontrols/dtmobjects/EntryMatch.h"
#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "genericframe/FrameCallbacks.h"
#include "genericframe/FrameCommands.h"
#include "genericframe/FrameOptions.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/GuiServices.h"
#include "platform/sdk/SdkLabel.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::gframe {

namespace {

using kv::guixml::ITEM_MENU;
using kv::guixml::ITEM_METHOD;
using kv::guixml::ITEM_MODULE;
using kv::guixml::ITEM_VARIABLE;

constexpr int32_t kAccessOnline = kv::dtm::kAccessOnline;

// Hands every module item of the tree to the display host with the access mode and connection.
class ModuleStatusVisitor final : public TreeItemVisitor {
public:
  ModuleStatusVisitor(DisplayPanel& display, int32_t status, const std::string& busId, int32_t state)
      : display_(display), status_(status), busId_(busId), state_(state) {}
  void VisitTreeItem(CGuiTreeItem& item, int64_t, int64_t) override {
    display_.SetModuleStatus(item.itemId, status_, busId_, state_);
  }

private:
  DisplayPanel& display_;
  int32_t status_;
  // Refers to the caller's string, so the visitor must not outlive it. SetAccessMode builds one on
  // the stack for a single walk over the tree.
  const std::string& busId_;
  int32_t state_;
};

// The order home, first, previous, next, last is the same one EnableNavbar uses for the buttons.
// An unset target becomes an empty string.
std::array<std::string, 5> Targets(const CGuiDisplayNav& nav) {
  return {nav.home.value_or(""), nav.first.value_or(""), nav.previous.value_or(""), nav.next.value_or(""),
          nav.last.value_or("")};
}

// Makes a callback object by ProgID; a failure leaves it empty.
template <class T>
void MakeCallback(const char* progId, kv::ComPtr<T>* out) {
  // The reset makes a failed creation visible as an empty pointer, which callers test before they
  // set the callback up.
  if (FAILED(kv::CreateInstance(progId, out))) out->Reset();
}

// Makes the callback of a pair that takes (module, item) and the navigation control.
template <class Pair>
void MakeItemCallback(const char* progId, Pair& pair, int32_t module, int32_t handle, IUnknown* navigation) {
  // When creation fails both calls are skipped and the pair's callback stays empty, so
  // CreateCallbackObjects tries again the next time it runs for the item.
  MakeCallback(progId, &pair.callback);
  if (auto& cb = pair.callback) {
    kv::IgnoreFailed(cb->SetEntry(module, handle), "SetEntry");
    kv::IgnoreFailed(cb->SetNavCtrlPtr(navigation), "SetNavCtrlPtr");
  }
}

// Attaches a tree item's DTM object to name for the access mode, delivering to its callback.
template <class Pair>
void AttachPair(Pair& pair, int32_t kind, const std::string& name, ISDKManager* manager, int32_t mode) {
  // The kind is set before the attach. A failing attach is not passed back, so the remaining
  // observers of the item are still attached.
  pair.object.SetObserverKind(kind);
  kv::IgnoreFailed(
      pair.object.AttachObserver(name, manager, kv::QueryAs<ISDKObserverCallback>(pair.callback.Get()).Get(), mode),
      "AttachObserver");
}

}  // namespace

// The chain gets a function that looks items up in the current model at each call; it captures
// this, so it is tied to this very object. The status starts at 0 (offline) until SetAccessMode
// sets the real one.
CGuiPanelManager::CGuiPanelManager()
    : chain_([this](int32_t module, int32_t handle) { return Lookup(module, handle); }) {
  SetStatus(0);
}

CGuiPanelManager::~CGuiPanelManager() = default;

// Runs a handler so that no std::exception leaves it. A ComCallError yields its own code, even
// where the handler otherwise returns 0 or 1, and any other std::exception yields onError. Work
// done before the throw is not undone.
template <class Handler>
std::invoke_result_t<Handler&> CGuiPanelManager::Guarded(Handler handler, std::invoke_result_t<Handler&> onError) {
  try {
    return handler();
  } catch (const kv::dtm::ComCallError& error) {
    return error.Code();
  } catch (const std::exception&) {
    kv::IgnoreFailure();  // the caller gets onError (for some calls 0); the trace keeps what failed
    return onError;
  }
}

void CGuiPanelManager::SetPanels(const PanelSet& panels, bool panelsCreated) {
  panels_ = panels;
  panelsCreated_ = panelsCreated;
}

// Negative numbers stand for "no module" or "no item" throughout, so they are answered here
// without asking the model. Any result but S_OK gives null as well, and callers have to test for
// it.
CGuiTreeItem* CGuiPanelManager::Lookup(int32_t module, int32_t handle) {
  CGuiTreeItem* item = nullptr;
  if (module < 0 || handle < 0 || model_.GetItem(module, handle, &item) != S_OK) return nullptr;
  return item;
}

IUnknown* CGuiPanelManager::XmlModel() const { return model_.GetGuiXmlModel().Get(); }

std::string CGuiPanelManager::GetInitValue(const std::string& key) const {
  return kv::gframe::GetInitValue(initString_, key);
}

// BuildGui reads the init string and fails with E_FAIL without a manager, so this comes first. The
// old processing object is dropped before the new one is fetched, so a null manager leaves none
// behind, and the chain is given the new pair at once.
void CGuiPanelManager::SetInitData(const std::string& moduleId, int32_t functionId, const std::string& initString,
                                   ISDKManager* manager) {
  moduleId_ = moduleId;
  functionId_ = functionId;
  initString_ = initString;
  sdkManager_ = manager;
  ddProcessing_.Reset();
  if (manager) kv::IgnoreFailed(manager->get_DDProcessing(ddProcessing_.ReleaseAndGetAddressOf()), "get_DDProcessing");
  chain_.SetServices(ddProcessing_.Get(), sdkManager_.Get());
}

// A missing model, a failing query and an unset feature all give an empty string, so callers
// cannot tell them apart and let the option functions deal with the empty value.
std::string CGuiPanelManager::Feature(const std::string& moduleId, const char* name) const {
  auto model = model_.GetGuiXmlModel();
  std::optional<std::string> value;
  if (!model || model->GetModuleFeature(moduleId, name, &value) != S_OK) return {};
  return value.value_or("");
}

// Builds the frame in a fixed order: model, access mode, menu bar, tool bar, modules, header, and
// last the visibility options. Each step uses what the earlier ones left, such as the model for
// the menu and the module id for the header. In module mode no model is created, and one display
// is loaded by the ids from the init string. A failure code ends the build where it occurs, and
// whatever was set up until then stays.
HRESULT CGuiPanelManager::BuildGui(const std::string& dataPath, const std::string& descriptionFile,
                                   const std::string& localizedFile, const std::string& languageId, int32_t functionId,
                                   IUnknown* frame, kv::guixml::IProgressSink* progress) {
  return Guarded(
      [&]() -> HRESULT {
        frame_ = frame;
        std::string buildModuleId;
        const std::string directory = NormaliseDataPath(dataPath);
        // Without a manager the model is not created, but the access mode is still set below
        // before the error is returned.
        HRESULT result = sdkManager_ ? S_OK : E_FAIL;
        // Online is the starting value. It stays in module mode when RequiresOnline is empty, and
        // otherwise when there is no description model to ask.
        int32_t online = 1;
        loadModuleId_ = GetInitValue("LoadModuleId");
        moduleProgId_ = GetInitValue("ModuleProgId");
        // Module mode needs both ids. With only one of them the ProgID is cleared in the other
        // branch, because ShowDisplay would otherwise pass it on for displays opened without a
        // tree item.
        if (!loadModuleId_.empty() && !moduleProgId_.empty()) {
          moduleMode_ = true;
          moduleInitString_ = GetInitValue("ModuleInitstring");
          const std::string needsOnline = GetInitValue("RequiresOnline");
          if (!needsOnline.empty()) online = RequiresOnline(needsOnline) ? 1 : 0;
        } else {
          moduleProgId_.clear();
          model_.SetNavigationCtrl(panels_.navigation);
          if (result == S_OK)
            result = model_.CreateModel(directory, descriptionFile, localizedFile, languageId, functionId, progress,
                                        initString_);
          if (SUCCEEDED(result)) {
            if (!XmlModel() || !sdkManager_) {
              result = E_FAIL;
            } else if (panels_.navigation) {
              kv::IgnoreFailed(panels_.navigation->Initialize(XmlModel(), sdkManager_.Get()), "Initialize");
              kv::IgnoreFailed(panels_.navigation->SetCmdHandlerWnd(this), "SetCmdHandlerWnd");
              Navbar().SetServices(sdkManager_.Get(), moduleId_);
            }
          }
          if (auto xml = model_.GetGuiXmlModel())
            kv::IgnoreFailed(xml->GetFunctionIdIsOnline(&online), "GetFunctionIdIsOnline");
        }
        // Placed before the return, so that the panels and the chain know the access mode even
        // after a failed model creation.
        SetAccessMode(online != 0);
        if (result != S_OK) return result;

        menuBarEnabled_ = kv::gframe::MenuBarEnabled(GetInitValue("EnableMenuBar"));
        if (menuBarEnabled_) {
          if (!sdkManager_) result = E_FAIL;
          const bool created = Menu().Create();
          if (created && result == S_OK) {
            const HRESULT hr = Menu().Initialize(XmlModel(), sdkManager_.Get(), online != 0 ? 1 : 0);
            if (FAILED(hr)) return hr;
            int32_t height = 0;
            // Only a positive height that differs from the stored one is worth a new layout and a
            // repaint.
            if (Menu().LoadDtmMenu(XmlModel(), &height) && height > 0 && height != menuBarHeight_) {
              menuBarHeight_ = height;
              ApplyLayout();
              Window().Repaint();
            }
          }
          // A menu bar that could not be created does not end the build. With the flag off,
          // CalculateLayout starts the tool bar at 0 and RestoreDtmMenu does nothing.
          if (!created || result != S_OK) menuBarEnabled_ = false;
        }
        kv::Discard(Tool().Initialize(XmlModel()));
        if (!sdkManager_) return E_FAIL;

        result = model_.LoadModules(sdkManager_.Get(), languageId);
        // Any result but S_OK takes the way without loaded modules and shows a single display
        // directly. A failure code still ends the build after that, while a success code such as
        // S_FALSE goes on to the header.
        if (result != S_OK) {
          bool tree = false, header = false, pictures = false;
          if (moduleMode_) {
            kv::Discard(ShowDisplay(loadModuleId_, -1, nullptr, nullptr));
            ReadGuiOptions(nullptr, {}, &tree, &header, &pictures);
            // Nothing of the description exists: tree, header and pictures stay hidden.
            SetShowPicture(pictures);
            SetShowHeader(header);
            SetShowTree(tree);
          } else if (auto xml = model_.GetGuiXmlModel()) {
            Variant others;
            if (xml->GetTabModules(0, &others) == S_OK) {
              for (int32_t row = 0; row < kv::dtm::TableRows(others); ++row) {
                Variant cell;
                // Rows whose first cell is not a string are passed over. The first usable one is
                // shown, and its id also decides whose features are read from here on.
                if (!kv::dtm::TableCell(others, row, 0, &cell) || cell.Type() != VT_BSTR) continue;
                buildModuleId = cell.Bstr();
                kv::Discard(ShowDisplay(buildModuleId, -1, nullptr, nullptr));
                ReadGuiOptions(xml.Get(), buildModuleId, &tree, &header, &pictures);
                break;
              }
            }
          }
        }
        if (FAILED(result)) return result;
        auto xml = model_.GetGuiXmlModel();
        if (xml) {
          // When no tab module was opened above, the active module supplies the features for the
          // help button, the header and the options.
          if (buildModuleId.empty()) {
            kv::IgnoreFailed(model_.GetModuleId(model_.GetActiveModuleNumber(), &buildModuleId), "GetModuleId");
            result = S_OK;
          }
          if (UIHelpButtonEnabled(Feature(buildModuleId, "EnableUIHelpButton")))
            Tool().AddUIHelpButton(UIHelpButtonIconIndex(Feature(buildModuleId, "UIHelpButtonIconIndex")));
        }

        const bool leftLogo = OptionOn(Feature(buildModuleId, "HeaderLeftLogoOnTop"));
        const bool rightLogo = OptionOn(Feature(buildModuleId, "HeaderRightLogoOnTop"));
        const uint32_t colour = HeaderBackgroundColor(Feature(buildModuleId, "HeaderBackgroundColor"));
        std::optional<std::string> offlineRef, onlineRef;
        if (xml) kv::IgnoreFailed(xml->GetHeaderRefs(buildModuleId, &offlineRef, &onlineRef), "GetHeaderRefs");
        Header().SetHeaderRefs(offlineRef.value_or(""), onlineRef.value_or(""));
        result = Header().InitializeHeader(XmlModel(), sdkManager_.Get(), ddProcessing_.Get(), GetStatus(),
                                           connectionState_, panels_.frameWindow, leftLogo, rightLogo,
                                           static_cast<int32_t>(colour), buildModuleId, functionId_);
        if (FAILED(result)) return result;
        // A frame without header control runs all the same: it counts as built, so that it follows
        // the connection from now on.
        if (result == S_FALSE && !Header().Control()) result = S_OK;

        // Read at this point because buildModuleId may only just have been found. ReadGuiOptions
        // overwrites all three values on both of its ways.
        bool tree = true, header = true, pictures = true;
        ReadGuiOptions(xml.Get(), buildModuleId, &tree, &header, &pictures);
        NavigateToPath(GetInitValue("StartupMenuPath"));
        SetShowPicture(pictures);
        SetShowHeader(header);
        SetShowTree(tree);
        // Comes after the visibility calls, so that the splitter is placed for the panes as they
        // will stay.
        Window().AutoPositionTreeSplitter();
        Window().Repaint();
        return result;
      },
      E_FAIL);
}

// The model argument only tells whether there is a description; the values themselves come through
// Feature, which asks model_. The function fills the three flags, enables the matching tool bar
// buttons and sets how many displays may stay open.
void CGuiPanelManager::ReadGuiOptions(kv::guixml::IGuiXmlModel* model, const std::string& moduleId, bool* tree,
                                      bool* header, bool* pictures) {
  if (!model) {
    // With room for one, the next Touch with a new id evicts whatever display was open before. The
    // tool bar buttons are left as they are.
    mru_.SetCapacity(1);
    *tree = *header = *pictures = false;
    return;
  }
  *tree = OptionOn(Feature(moduleId, "InitialShowTreeview"));
  *header = OptionOn(Feature(moduleId, "InitialShowHeaderview"));
  *pictures = OptionOn(Feature(moduleId, "InitialShowPicture"));
  Tool().EnableButton(kCommandToggleTree, OptionOn(Feature(moduleId, "EnableButtonTree")));
  Tool().EnableButton(kCommandToggleHeader, OptionOn(Feature(moduleId, "EnableButtonHeader")));
  Tool().EnableButton(kCommandTogglePictures, OptionOn(Feature(moduleId, "EnableButtonPicture")));
  mru_.SetCapacity(MaxMruDisplays(Feature(moduleId, "MaxMRUdisplays")));
}

// The status is stored first because Request and CreateCallbackObjects read it through GetStatus.
// After that the chain, the header, the module displays and the navigation control are told in
// turn, the displays together with the stored bus id and connection state.
void CGuiPanelManager::SetAccessMode(bool online) {
  const int32_t status = online ? 1 : 0;
  SetStatus(status);
  kv::Discard(chain_.ChangeMenuAccess(status));
  kv::IgnoreFailed(Header().SetHeaderStatus(status), "SetHeaderStatus");
  ModuleStatusVisitor visitor(Display(), status, busId_, connectionState_);
  model_.VisitModuleItems(status, visitor, 0, 0);
  if (panels_.navigation) kv::IgnoreFailed(panels_.navigation->SetStatus(status), "SetStatus");
}

void CGuiPanelManager::ApplyLayout() {
  LayoutInput in;
  // Without a client size nothing is computed, and layout_ keeps its last rectangles.
  if (!Window().ClientSize(&in.clientWidth, &in.clientHeight)) return;
  in.layoutSuspended = layoutSuspended_;
  in.menuBarEnabled = menuBarEnabled_;
  in.menuBarHeight = menuBarHeight_;
  // The last menu bar rectangle goes back in, because CalculateLayout reuses its bottom when no
  // height is known.
  in.previousMenuBar = layout_.menuBar;
  in.headerShown = headerShown_;
  in.headerNeededHeight = Header().GetNeededHeight();
  layout_ = CalculateLayout(in);
  // In module mode -1 takes the place of a height, since BuildGui sets up no navigation bar there.
  Window().Place(layout_, menuBarEnabled_, moduleMode_ ? -1 : Navbar().NeededHeight());
}

// The flag has to be cleared first: ApplyLayout copies it into the input, and a set flag would
// give a 0 by 0 client area again. The splitter follows once the panels have their real size.
void CGuiPanelManager::ReleaseLayout() {
  layoutSuspended_ = false;
  ApplyLayout();
  Window().AutoPositionTreeSplitter();
}

// No ApplyLayout is needed here, unlike for the header: the tree lies inside the main area and
// does not move the bands.
void CGuiPanelManager::SetShowTree(bool show) {
  treeShown_ = show;
  Window().ShowTreePane(show);
  Tool().CheckButton(kCommandToggleTree, show);
}

// The flag is set before ApplyLayout, which reads it. Hiding gives the header height 0, so the
// main area starts right below the tool bar.
void CGuiPanelManager::SetShowHeader(bool show) {
  headerShown_ = show;
  ApplyLayout();
  Tool().CheckButton(kCommandToggleHeader, show);
}

void CGuiPanelManager::SetShowPicture(bool show) {
  picturesShown_ = show;
  // A set lowest bit means that pictures are hidden, and the other bits are kept: style 6 becomes
  // 7 on hiding and 6 again on showing.
  displayStyle_ = show ? (displayStyle_ & ~1) : (displayStyle_ | 1);
  Display().SetDisplayStyle(displayStyle_);
  Tool().CheckButton(kCommandTogglePictures, show);
}

// Puts the DTM's own menu back after LoadModuleMenu has loaded a module's menu, and resets the
// module's part of the tool bar. A changed height is only stored here; the next ApplyLayout uses
// it.
void CGuiPanelManager::RestoreDtmMenu() {
  if (!menuBarEnabled_) return;
  int32_t height = 0;
  if (Menu().LoadDtmMenu(XmlModel(), &height) && height > 0 && height != menuBarHeight_) menuBarHeight_ = height;
  kv::IgnoreFailed(Tool().ResetModuleToolbar(), "ResetModuleToolbar");
}

// Only remembers the values, which Request copies into new displays. OnConnectionStatusChange is
// the one that tells the panels.
void CGuiPanelManager::StoreConnectionStatus(const std::string& busId, int32_t state) {
  busId_ = busId;
  connectionState_ = state;
}

// The new state is stored before anything else reacts, so that displays reopened by Reconnect are
// created with it. With online access the sequence 0, 2, 1, 0 disconnects at 2, does neither at 1
// and reconnects at the last 0. A repeated 0 does not reconnect again, as disconnected_ is false
// by then. The display, header and tool bar panels hear of the change in any access mode.
void CGuiPanelManager::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  filter_.StatusChanged();
  StoreConnectionStatus(busId, state);
  if (GetStatus() == kAccessOnline) {
    if (state == 2) {
      Disconnect(true);
    } else if (state == 0 && disconnected_) {
      Reconnect();
      disconnected_ = false;
    }
  }
  Display().SetConnectionStatus(busId, state);
  Header().OnConnectionStatusChange(XmlModel(), sdkManager_.Get(), ddProcessing_.Get(), busId, state);
  Tool().OnConnectionStatusChange(busId, state);
}

void CGuiPanelManager::ReleaseSelection(int32_t accessMode) {
  model_.ReleaseItems(accessMode);
  // Has to be read before ActivateMenu is called with -1 for everything, since Reconnect restores
  // the selection from this pair.
  savedMenu_ = chain_.Current();
  kv::Discard(chain_.ActivateMenu(nullptr, -1, -1, -1));
  Display().ReleaseCurrent();
}

// Displays, selection and header are let go first, while the services are still held. If a
// reconnect may follow, the panels and services stay and the window only shows the disconnected
// state. Otherwise the panels are destroyed before the references are dropped, and BuildGui gives
// E_FAIL until SetInitData supplies a manager again.
void CGuiPanelManager::Disconnect(bool mayReconnect) {
  Display().DisconnectDisplays();
  ReleaseSelection(mayReconnect ? 1 : 0);
  Header().DisconnectHeader(mayReconnect);
  if (mayReconnect) {
    Window().SetDisconnected(true, treeShown_);
  } else {
    kv::Discard(Menu().Disconnect());
    Window().DestroyPanels();
    panelsCreated_ = false;
    ddProcessing_.Reset();
    sdkManager_.Reset();
    frame_.Reset();
    chain_.SetServices(nullptr, nullptr);
  }
  disconnected_ = mayReconnect;
}

// Connects the header and resumes the items before anything is shown, then restores what was on
// screen: the module display if one was shown, otherwise the saved tree entry. A std::exception
// ends the restoring but does not reach OnConnectionStatusChange, which goes on to tell the
// panels.
void CGuiPanelManager::Reconnect() {
  kv::IgnoreFailed(Guarded(
                       [&]() -> HRESULT {
                         kv::IgnoreFailed(
                             Header().ConnectHeader(XmlModel(), sdkManager_.Get(), ddProcessing_.Get(), GetStatus()),
                             "ConnectHeader");
                         model_.ResumeItems(GetStatus());
                         Window().SetDisconnected(false, treeShown_);
                         if (displayShown_) {
                           // An item outside the tree, with handle -1, is enough here: ShowEntry
                           // needs its type and id, and its navigation targets are simply empty.
                           CGuiTreeItem item(currentDisplayId_, -1);
                           item.type = ITEM_MODULE;
                           kv::Discard(ShowEntry(item));
                         } else if (savedMenu_.first >= 0) {
                           kv::dtm::INavigationCtrl* navigation = panels_.navigation;
                           if (navigation)
                             kv::IgnoreFailed(navigation->SetActiveModule(savedMenu_.first), "SetActiveModule");
                           // The saved item can be -1 with a valid module; then only the module is
                           // made active.
                           if (savedMenu_.second >= 0) {
                             kv::Discard(OnSelChanged(savedMenu_.first, savedMenu_.second));
                             if (navigation)
                               kv::IgnoreFailed(navigation->SelectTreeItem(savedMenu_.first, savedMenu_.second, 0),
                                                "SelectTreeItem");
                           }
                         }
                         return S_OK;
                       },
                       S_OK),
                   "Guarded");
}

// The display is locked in both cases, the header only with wholeFrame. UnlockGUI has to get the
// same flag, or the header stays locked.
void CGuiPanelManager::LockGUI(bool wholeFrame) {
  Display().Lock(true, wholeFrame);
  if (wholeFrame) kv::IgnoreFailed(Header().LockGUI(), "LockGUI");
}

void CGuiPanelManager::UnlockGUI(bool wholeFrame) {
  Display().Lock(false, wholeFrame);
  if (wholeFrame) kv::IgnoreFailed(Header().UnlockGUI(), "UnlockGUI");
}

void CGuiPanelManager::QueryDisconnect(int32_t* state) {
  if (state) *state = Display().QueryRelease(nullptr);
}

void CGuiPanelManager::QueryModuleRelease(const std::string& moduleId, int32_t* state) {
  if (state) *state = Display().QueryRelease(&moduleId);
}

// The same language again does nothing. Busy marks the change in this object and in filter_, which
// OnSelChanged asks first, and its destructor clears both marks on each way out, including an
// exception.
void CGuiPanelManager::OnLanguageIDChange(const std::string& languageId, kv::guixml::IProgressSink* progress) {
  if (!languageId_.empty() && languageId_ == languageId) return;
  struct Busy {
    CGuiPanelManager& m;
    explicit Busy(CGuiPanelManager& m) : m(m) {
      m.languageBusy_ = true;
      m.filter_.SetLanguageBusy(true);
    }
    ~Busy() {
      m.languageBusy_ = false;
      m.filter_.SetLanguageBusy(false);
    }
  } busy(*this);
  // Stored before the work starts, so that a display created meanwhile gets the new language
  // through Request.
  languageId_ = languageId;
  kv::IgnoreFailed(Guarded(
                       [&]() -> HRESULT {
                         if (model_.OnLanguageIDChange(languageId, progress) != S_OK) return S_OK;
                         kv::IgnoreFailed(Header().OnLanguageIDChange(XmlModel()), "OnLanguageIDChange");
                         Display().OnLanguageIDChange(XmlModel(), languageId);
                         // The id is kept because it is needed twice: to activate the display
                         // again in the new language and to reload its menu.
                         const std::string current = Display().CurrentDisplay();
                         if (!current.empty()) kv::IgnoreFailed(Display().ActivateDisplay(current), "ActivateDisplay");
                         // The DTM menu is reloaded first and the module's menu after it; in the
                         // other order RestoreDtmMenu would replace the module's menu.
                         RestoreDtmMenu();
                         if (!current.empty())
                           (void)Menu().LoadModuleMenu(XmlModel(), current, Display().CommandWindow(current));
                         return S_OK;
                       },
                       S_OK),
                   "Guarded");
}

void CGuiPanelManager::SetGuiWritable(bool writable) {
  Display().SetGuiWritable(writable);
  Tool().SetWriteHandling(writable);
}

void CGuiPanelManager::SetDisabledFunctionIds(const std::string& ids) { Tool().SetDisabledFunctionIds(ids); }

void CGuiPanelManager::SetLabelModule(IUnknown* labelModule) {
  labelModule_ = kv::QueryAs<ISDKLabelModule>(labelModule);
}

HRESULT CGuiPanelManager::GetHostedModules(Variant* modules) {
  if (!modules) return E_POINTER;
  return Display().GetHostedModules(modules);
}

void CGuiPanelManager::NavigateToPath(const std::string& path) {
  if (!path.empty() && panels_.navigation) kv::IgnoreFailed(panels_.navigation->ExpandTreePath(path), "ExpandTreePath");
}

void CGuiPanelManager::RelayToModules(int32_t first, int32_t second) { Display().Relay(first, second); }

void CGuiPanelManager::FocusNavigation() {
  // The remembered window changes only when a widget really got the focus; a null answer keeps the
  // old one.
  if (QWidget* focused = Window().FocusNavigation()) lastActiveWindow_ = focused;
}

QWidget* CGuiPanelManager::GetDisplayWindow(bool* isModule) const { return Display().DisplayWindow(isModule); }

bool CGuiPanelManager::TranslateMenuKey(QKeyEvent* key) { return Menu().TranslateAccelerator(key); }

// ---- commands ----

int32_t CGuiPanelManager::OnCommand(int32_t id, const std::string& text, int64_t state) {
  // All command window calls come together here. ClassifyCommand turns the id into an action with
  // its target, direction and result; navigation and help return their own result, the other
  // actions the classified one, and a std::exception gives 0 or its COM code.
  const FrameCommand command = ClassifyCommand(id);
  return Guarded(
      [&]() -> int32_t {
        // state has two uses: toggles read the check mark from its lowest bit, while MenuHeight
        // takes the whole value as a height.
        const bool checked = (state & 1) != 0;
        switch (command.action) {
          case CommandAction::NotHandled:
          case CommandAction::Nothing: break;
          case CommandAction::ShowModule: {
            CGuiTreeItem item(text, -1);
            item.type = ITEM_MODULE;
            kv::Discard(ShowEntry(item));
            break;
          }
          case CommandAction::SetLanguage: OnLanguageIDChange(text, nullptr); break;
          case CommandAction::CallFunction:
            if (!text.empty() && sdkManager_)
              kv::IgnoreFailed(sdkManager_->RequestModule(text, nullptr), "RequestModule");
            break;
          case CommandAction::MenuHeight:
            // A height that is not positive or already known causes no layout.
            if (state > 0 && state != menuBarHeight_) {
              menuBarHeight_ = static_cast<int32_t>(state);
              ApplyLayout();
              Window().Repaint();
            }
            break;
          case CommandAction::ToggleTree: SetShowTree(checked); break;
          case CommandAction::ToggleHeader: SetShowHeader(checked); break;
          case CommandAction::TogglePictures: SetShowPicture(checked); break;
          case CommandAction::NavigationStep:
            return NavigationStep(static_cast<int32_t>(command.target), command.direction);
          case CommandAction::DeviceHelp: return OpenHelp(0);
          case CommandAction::InterfaceHelp: return OpenHelp(1);
        }
        return command.result;
      },
      0);
}

// Does not open the display itself. It takes the target's display id from the active item, finds
// the tree item that shows it and selects that in the navigation control. The result is 1 only
// when the control answers S_OK; a missing active item, target or tree item gives 0.
int32_t CGuiPanelManager::NavigationStep(int32_t target, int32_t direction) {
  CGuiTreeItem active({}, -1);
  if (model_.GetActiveItem(&active) != S_OK) return 0;
  const CGuiDisplayNav& nav = active.displayNav;
  const std::optional<std::string>* chosen = nullptr;
  switch (static_cast<NavigationTarget>(target)) {
    case NavigationTarget::Home: chosen = &nav.home; break;
    case NavigationTarget::First: chosen = &nav.first; break;
    case NavigationTarget::Previous: chosen = &nav.previous; break;
    case NavigationTarget::Next: chosen = &nav.next; break;
    case NavigationTarget::Last: chosen = &nav.last; break;
    case NavigationTarget::None: return 0;
  }
  // An unset target and one that is set but empty both mean that there is nowhere to go;
  // LoadDisplayNavigation stores empty strings for missing targets.
  if (!*chosen || (*chosen)->empty()) return 0;
  const int32_t module = model_.GetActiveModuleNumber();
  const int32_t handle = model_.FindItemByDisplay(module, model_.GetActiveItemHandle(), **chosen);
  // No item shows the target: the step stops (0 is a real handle).
  if (handle < 0 || !panels_.navigation) return 0;
  return panels_.navigation->SelectTreeItem(module, handle, direction) == S_OK ? 1 : 0;
}

// Returns 1 on each way out, whether or not something was opened. A configured application is
// started with the help file as its argument, a file alone is opened as a document, and with
// neither nothing happens.
int32_t CGuiPanelManager::OpenHelp(int32_t helpType) {
  auto ui = kv::QueryAs<ISDKManagerUI>(sdkManager_.Get());
  if (!ui) return 1;
  bool enabled = true;
  // A failing answer opens nothing either: the dialog may not be allowed.
  const HRESULT allowed = ui->PrivateDialogEnabled(&enabled);
  // S_OK is needed for enabled to count. Another success code, such as S_FALSE, lets the help
  // open.
  if (FAILED(allowed) || (allowed == S_OK && !enabled)) return 1;
  std::string file, application;
  int32_t anchorType = 0;
  model_.GetHelpFile(helpType, &file, &anchorType);
  model_.GetHelpApplication(helpType, &application);
  if (!application.empty())
    (void)kv::gui::Launch().StartProgram(application, {file});
  else if (!file.empty())
    (void)kv::gui::Launch().OpenDocument(file, {});
  return 1;
}

// ---- selection and displays ----

int32_t CGuiPanelManager::OnSelChanged(int32_t module, int32_t item) {
  // A selection the filter turns away counts as handled and changes nothing.
  if (!filter_.Accept(module, item)) return 1;
  return Guarded(
      [&]() -> int32_t {
        bool shown = false;
        bool found = true;
        CGuiTreeItem* selected = nullptr;
        if (item >= 0) {
          // The redirection may end at another item, so item is overwritten and everything below,
          // including SetActiveItem, works with the new handle.
          item = RedirectOverInvalid([this](int32_t m, int32_t h) { return Lookup(m, h); }, module, item);
          selected = Lookup(module, item);
          found = selected != nullptr;
        }
        // displayShown_ tells that a module display, possibly with its own menu, is on screen; the
        // DTM menu has to be back before the chain selects the new entry.
        if (displayShown_ && selected) RestoreDtmMenu();
        // The order of the conditions matters. The chain is not asked about an item that does not
        // exist, but it is for item -1, the module alone, for which no display is opened. Inside
        // the block selected cannot be null.
        if (found && chain_.Select(module, item) && item >= 0) {
          if (selected->type == ITEM_MODULE)
            shown = ShowDisplay(selected->itemId, module, &selected->displayNav.loaded, selected) == 0;
          else
            shown = ShowItemDisplay(module, *selected);
        }
        FocusNavigation();
        // An entry whose display did not come up does not become the active item, so
        // NavigationStep keeps stepping from the last one that did.
        if (shown) {
          int32_t ignored = 0;
          kv::IgnoreFailed(model_.SetActiveItem(module, item, &ignored), "SetActiveItem");
        }
        return 1;
      },
      1);
}

// Collects what every new display needs, as it stands at the moment of the call. ShowItemDisplay
// adds the module, path and menu object; ShowDisplay adds either targets or the ProgID with its
// init string.
DisplayRequest CGuiPanelManager::Request(const std::string& displayId) const {
  DisplayRequest request;
  request.displayId = displayId;
  request.accessMode = GetStatus();
  request.functionId = functionId_;
  request.busId = busId_;
  request.connectionState = connectionState_;
  request.languageId = languageId_;
  request.model = XmlModel();
  request.sdkManager = sdkManager_.Get();
  request.ddProcessing = ddProcessing_.Get();
  request.frame = frame_.Get();
  return request;
}

// Without the divider feature the path is just the item's own display id. Otherwise the parents
// are collected from the item upwards and joined in reverse: C below B below A gives "A\nB\nC".
std::string CGuiPanelManager::DisplayPath(int32_t module, const CGuiTreeItem& item, const std::string& moduleId) {
  if (Feature(moduleId, "SetHorizontalNavigationPathDivider").empty()) return item.displayNav.displayId;
  std::vector<std::string> ids{item.displayNav.displayId};
  int32_t parent = item.parentHandle;
  // The limit of 4096 steps ends the walk even if parent handles form a circle, and a parent that
  // cannot be found ends it with the path so far.
  for (int32_t guard = 0; parent >= 0 && guard < 4096; ++guard) {
    const CGuiTreeItem* up = Lookup(module, parent);
    if (!up) break;
    ids.push_back(up->displayNav.displayId);
    parent = up->parentHandle;
  }
  std::string path;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) path += (path.empty() ? "" : "\n") + *it;
  return path;
}

void CGuiPanelManager::EnableNavbar(const CGuiTreeItem& item) {
  const CGuiDisplayNav& nav = item.displayNav;
  Navbar().EnableButtons({nav.HasHome(), nav.HasFirst(), nav.HasPrevious(), nav.HasNext(), nav.HasLast()});
}

// Shows the display of an ordinary tree entry, creating it on first use, and returns whether it
// was activated. Navigation buttons are set afterwards, and a failure there does not change the
// result.
bool CGuiPanelManager::ShowItemDisplay(int32_t module, CGuiTreeItem& item) {
  const std::string displayId = item.displayNav.displayId;
  // Old displays go before a new one is created. Touch never returns the id it was given, so the
  // display about to be shown is not among them.
  for (const std::string& evicted : mru_.Touch(displayId)) Display().DestroyDisplay(evicted);
  std::string moduleId;
  kv::IgnoreFailed(model_.GetModuleId(module, &moduleId), "GetModuleId");
  HRESULT created = S_OK;
  if (!Display().HasDisplay(displayId)) {
    DisplayRequest request = Request(displayId);
    request.moduleId = moduleId;
    request.path = DisplayPath(module, item, moduleId);
    request.targets = Targets(item.displayNav);
    const auto [menuModule, menuHandle] = chain_.Current();
    // The menu object has to match the access mode: index 1 for online, 0 otherwise.
    if (const CGuiTreeItem* menu = Lookup(menuModule, menuHandle))
      request.menuObject = menu->objectIds[GetStatus() == kAccessOnline ? 1 : 0].Get();
    created = Display().CreateDisplay(request, false);
    // The targets went along with the request, so the description is not read for them below. That
    // happens only for a display that exists already while this item's targets were not loaded
    // yet.
    item.displayNav.loaded = true;
  }
  bool shown = false;
  if (SUCCEEDED(created)) {
    shown = Display().ActivateDisplay(displayId) == S_OK;
    const HRESULT loaded = item.displayNav.loaded ? S_OK : LoadDisplayNavigation(module, item);
    if (SUCCEEDED(loaded)) {
      EnableNavbar(item);
      Display().SetNavigationOptions(sdkManager_.Get(), XmlModel(), moduleId);
    }
  }
  // Such a display has no menu of its own, so the DTM menu is put back and displayShown_ notes
  // that no module display is on screen.
  RestoreDtmMenu();
  displayShown_ = false;
  return shown;
}

// Only modules are opened this way; for other types it puts the DTM menu back and returns 0. The
// display is looked up by id with module -1 and without a loaded flag, so ShowDisplay does not
// read navigation targets from the description.
int32_t CGuiPanelManager::ShowEntry(CGuiTreeItem& item) {
  if (displayShown_) RestoreDtmMenu();
  if (item.type != ITEM_MODULE) {
    RestoreDtmMenu();
    displayShown_ = false;
    FocusNavigation();
    return 0;
  }
  Display().HideCurrent();
  const int32_t result = ShowDisplay(item.itemId, -1, nullptr, &item);
  FocusNavigation();
  return result;
}

// Returns 0 when the display was activated and 1 otherwise, the opposite sense of ShowItemDisplay.
// With an item the new display gets its targets; without one, as in BuildGui, it gets the ProgID
// and init string stored from the init data. These displays are not entered in mru_, so they evict
// nothing.
int32_t CGuiPanelManager::ShowDisplay(const std::string& displayId, int32_t module, bool* loaded, CGuiTreeItem* item) {
  HRESULT created = S_OK;
  if (!Display().HasDisplay(displayId)) {
    DisplayRequest request = Request(displayId);
    if (item) {
      request.targets = Targets(item->displayNav);
    } else {
      request.progId = moduleProgId_;
      request.initString = moduleInitString_;
    }
    created = Display().CreateDisplay(request, true);
    if (loaded) *loaded = true;
  }
  int32_t result = 1;
  if (SUCCEEDED(created)) {
    // A module's own menu resources are never loaded: its menu comes from the description.
    if (menuBarEnabled_) (void)Menu().LoadModuleMenu(XmlModel(), displayId, Display().CommandWindow(displayId));
    if (Display().ActivateDisplay(displayId) == S_OK) result = 0;
    // Only a display that existed before gets here with *loaded still false, as creating one sets
    // it above.
    if (loaded && !*loaded && item && SUCCEEDED(LoadDisplayNavigation(module, *item))) EnableNavbar(*item);
  }
  // Recorded even after a failure, so that Reconnect tries this display again.
  currentDisplayId_ = displayId;
  displayShown_ = true;
  return result;
}

// The answers go into local strings first and reach the item only when both queries succeeded, so
// a failure leaves the old targets and the loaded flag untouched.
HRESULT CGuiPanelManager::LoadDisplayNavigation(int32_t module, CGuiTreeItem& item) {
  std::string moduleId;
  HRESULT hr = model_.GetModuleId(module, &moduleId);
  if (FAILED(hr)) return hr;
  auto xml = model_.GetGuiXmlModel();
  if (!xml) return E_POINTER;
  std::string first, previous, next, last, home;
  hr = xml->GetDisplayButtonNav(moduleId, item.displayNav.displayId, &first, &previous, &next, &last, &home);
  if (FAILED(hr)) return hr;
  CGuiDisplayNav& nav = item.displayNav;
  nav.first = first;
  nav.previous = previous;
  nav.next = next;
  nav.last = last;
  nav.home = home;
  nav.loaded = true;
  return S_OK;
}

// ---- tree expansion, collapse, menus and validity ----

int32_t CGuiPanelManager::CreateCallbackObjects(int32_t module, int32_t handle) {
  // Works in two passes when an item is expanded: first it creates and attaches the missing
  // observers, then it activates access for them in the current mode. A pair that already has its
  // callback is not made again, so repeated calls are harmless to it. A missing item or manager
  // gives 1 like a success.
  return Guarded(
      [&]() -> int32_t {
        CGuiTreeItem* item = Lookup(module, handle);
        if (!item || !sdkManager_) return 1;
        ISDKManager* manager = sdkManager_.Get();
        IUnknown* navigation = panels_.navigation;
        const int32_t mode = GetStatus();
        const std::string& id = item->itemId;
        // These three types show a value and get value observers. Other types get an icon and a
        // menu observer instead.
        const bool valueMode = item->type == ITEM_VARIABLE || item->type == ITEM_METHOD || item->type == ITEM_MODULE;
        if (valueMode) {
          if (!item->value.callback) {
            MakeCallback(kObserverCallbackGuiProgId, &item->value.callback);
            if (auto& cb = item->value.callback) {
              kv::IgnoreFailed(cb->SetEntry(id, item->type, module, handle, XmlModel()), "SetEntry");
              kv::IgnoreFailed(cb->SetNavCtrlPtr(navigation), "SetNavCtrlPtr");
            }
            AttachPair(item->value, 1, id, manager, mode);
          }
          if (item->type == ITEM_VARIABLE && !item->unit.callback) {
            MakeItemCallback(kUnitCallbackProgId, item->unit, module, handle, navigation);
            AttachPair(item->unit, 15, id, manager, mode);
          }
          // Has to follow the value block, because this callback is linked to the value callback
          // created there.
          if (item->conditionalAttribute == 2 && !item->condEnum.callback) {
            MakeCallback(kCondEnumCallbackProgId, &item->condEnum.callback);
            if (auto& cb = item->condEnum.callback)
              kv::IgnoreFailed(cb->SetOCBGuiPtr(item->value.callback.Get()), "SetOCBGuiPtr");
            AttachPair(item->condEnum, 9, id, manager, mode);
          }
        }
        if (!item->validity.callback) {
          MakeItemCallback(kValidityCallbackProgId, item->validity, module, handle, navigation);
          // The item's own validity and the validity of its display share one callback class and
          // observer kind; the id 0 here and 1 below keeps them apart. It is set before attaching.
          item->validity.object.SetCallbackId(mode, 0);
          AttachPair(item->validity, 5, id, manager, mode);
        }
        // This callback has no observed object. It takes labelModule_ as it is now, so
        // SetLabelModule has to run before the item is expanded.
        if (!item->labelCallback) {
          MakeCallback(kLabelCallbackProgId, &item->labelCallback);
          if (auto& cb = item->labelCallback) {
            kv::IgnoreFailed(cb->SetLabelModule(labelModule_.Get()), "SetLabelModule");
            kv::IgnoreFailed(cb->SetNavCtrlPtr(navigation), "SetNavCtrlPtr");
            kv::IgnoreFailed(cb->SetEntry(module, handle, id, mode), "SetEntry");
          }
        }
        // The icon is activated here, once at creation; the other observers are activated together
        // at the end, on each call.
        if (!valueMode && !item->icon.callback) {
          MakeItemCallback(kIconCallbackProgId, item->icon, module, handle, navigation);
          AttachPair(item->icon, 22, id, manager, mode);
          kv::IgnoreFailed(item->icon.object.ActivateAccess(mode), "ActivateAccess");
        }
        if (item->conditionalLabel && !item->labelRef.callback) {
          MakeItemCallback(kLabelRefCallbackProgId, item->labelRef, module, handle, navigation);
          AttachPair(item->labelRef, 11, id, manager, mode);
        }
        if (!valueMode && !item->menu.callback) {
          MakeItemCallback(kMenuCallbackProgId, item->menu, module, handle, navigation);
          AttachPair(item->menu, 12, id, manager, mode);
        }
        // Attached to displayValidityId instead of the item's own id. Menus and items without such
        // an id have no display validity.
        if (!item->displayValidityId.empty() && item->type != ITEM_MENU && !item->displayValidity.callback) {
          MakeItemCallback(kValidityCallbackProgId, item->displayValidity, module, handle, navigation);
          item->displayValidity.object.SetCallbackId(mode, 1);
          AttachPair(item->displayValidity, 5, item->displayValidityId, manager, mode);
        }
        // Runs for observers from earlier calls too, so a new expansion activates them for the
        // mode that holds now.
        if (valueMode) {
          kv::IgnoreFailed(item->value.object.ActivateAccess(mode), "ActivateAccess");
          if (item->type == ITEM_VARIABLE) kv::IgnoreFailed(item->unit.object.ActivateAccess(mode), "ActivateAccess");
          if (item->conditionalAttribute == 2)
            kv::IgnoreFailed(item->condEnum.object.ActivateAccess(mode), "ActivateAccess");
        }
        kv::IgnoreFailed(item->validity.object.ActivateAccess(mode), "ActivateAccess");
        if (item->conditionalLabel) kv::IgnoreFailed(item->labelRef.object.ActivateAccess(mode), "ActivateAccess");
        if (!valueMode) kv::IgnoreFailed(item->menu.object.ActivateAccess(mode), "ActivateAccess");
        if (item->displayValidity.callback)
          kv::IgnoreFailed(item->displayValidity.object.ActivateAccess(mode), "ActivateAccess");
        // OnItemGotMenu reads this flag to see whether a child's observers must be renewed when
        // its id changes.
        item->observersAttached = true;
        return 1;
      },
      1);
}

// The filter learns of the change in the tree even when the item is not found. The flag is cleared
// before the observers are released, so it does not claim observers that are going away.
int32_t CGuiPanelManager::OnItemCollapsed(int32_t module, int32_t handle) {
  filter_.TreeChanged();
  CGuiTreeItem* item = Lookup(module, handle);
  if (item && sdkManager_) {
    item->observersAttached = false;
    item->ReleaseObservers(0);
  }
  return 1;
}

// Compares the menu rows just received with the item's numbered children, gives children with a
// changed text their new id, label and observers, and then shows or hides each child depending on
// whether the menu contains it.
int32_t CGuiPanelManager::OnItemGotMenu(int32_t module, int32_t handle) {
  return Guarded(
      [&]() -> int32_t {
        if (!panels_.navigation) return 1;
        Variant rows;
        kv::IgnoreFailed(panels_.navigation->GetLastMenu(&rows), "GetLastMenu");
        if (rows.Type() != (VT_ARRAY | VT_VARIANT)) return 1;
        CGuiTreeItem* item = nullptr;
        const HRESULT found = model_.GetItem(module, handle, &item);
        // A failing lookup passes its code on; success without an item becomes S_FALSE.
        if (found != S_OK || !item) return found == S_OK ? S_FALSE : found;
        if (!item->numberedChildren) return 1;
        std::vector<CGuiNumberedChild>& children = *item->numberedChildren;
        // Record i belongs to child i through all the loops below, so neither list may be
        // reordered or shortened in between.
        std::vector<kv::dtm::CDtmEntryInfo> records(children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
          records[i].placeholder = children[i].numbered ? 1 : 0;
          records[i].group = children[i].number;
          records[i].text = children[i].itemId;
        }
        int32_t changed = kv::dtm::MatchEntryTexts(rows, records);
        int32_t result = 1;
        auto xml = model_.GetGuiXmlModel();
        // changed counts the records still to be handled, so the loop ends with the last changed
        // one.
        for (std::size_t i = 0; i < records.size() && changed >= 1; ++i) {
          if (!records[i].changed) continue;
          CGuiNumberedChild& row = children[i];
          row.itemId = records[i].text;
          // The id is held twice, in the numbered child and in the tree item, and both have to
          // change together. A child missing from the tree ends the update before any visibility
          // is set.
          CGuiTreeItem* child = Lookup(row.moduleNumber, row.itemHandle);
          if (!child) return E_FAIL;
          child->itemId = records[i].text;
          std::string value, label, toolTip, helpTopic, helpRef;
          int32_t conditional = 0;
          if (xml && xml->GetParameterInfo(records[i].text, "", "", kv::guixml::PAR_VARIABLE, &value, &label,
                                           &conditional, &toolTip, &helpTopic, &helpRef) == S_OK) {
            result = panels_.navigation->UpdateLabel(row.moduleNumber, row.itemHandle, label);
            // The observers are still attached under the old id, so they are released and created
            // again for the new one. A child without observers gets them when it is expanded.
            if (child->observersAttached) {
              kv::Discard(OnItemCollapsed(row.moduleNumber, row.itemHandle));
              kv::Discard(CreateCallbackObjects(row.moduleNumber, row.itemHandle));
            }
          }
          --changed;
        }
        // Covers all children, also those with unchanged text. The answer for the last child is
        // what the method returns; without children it stays 1.
        for (std::size_t i = 0; i < records.size(); ++i)
          result = panels_.navigation->UpdateMenuVisibilty(children[i].moduleNumber, children[i].itemHandle,
                                                           records[i].present != 0);
        return result;
      },
      E_FAIL);
}

// Success without an item is turned into E_FAIL, so S_OK means that the flag was really written.
HRESULT CGuiPanelManager::SetDisplayValid(int32_t module, int32_t handle, bool valid) {
  if (module < 0 || handle < 0) return E_FAIL;
  CGuiTreeItem* item = nullptr;
  const HRESULT hr = model_.GetItem(module, handle, &item);
  if (hr != S_OK || !item) return FAILED(hr) ? hr : E_FAIL;
  item->displayValid = valid;
  return S_OK;
}

// ---- the command window ----

void CGuiPanelManager::ShowModule(const std::string& moduleId) {
  // The window's calls go through OnCommand instead of acting directly, so they share its
  // classification and its handling of exceptions. The result is dropped, as these methods return
  // nothing.
  kv::Discard(OnCommand(FrameCommandSink::kShowModule, moduleId, 0));
}
void CGuiPanelManager::SetLanguage(const std::string& languageCode) {
  kv::Discard(OnCommand(FrameCommandSink::kSetLanguage, languageCode, 0));
}
void CGuiPanelManager::LanguageChanged(const std::string& languageCode) {
  kv::Discard(OnCommand(FrameCommandSink::kLanguageChanged, languageCode, 0));
}
void CGuiPanelManager::CallFunction(const std::string& functionId) {
  kv::Discard(OnCommand(FrameCommandSink::kCallFunction, functionId, 0));
}
void CGuiPanelManager::Help(int64_t /*parameter*/) { kv::Discard(OnCommand(FrameCommandSink::kDtmHelpCommand, {}, 0)); }
void CGuiPanelManager::MenuHeightChanged(int32_t height) {
  // The height travels in the state parameter, where OnCommand takes it as a whole number and not
  // as a check mark.
  kv::Discard(OnCommand(FrameCommandSink::kMenuHeightChanged, {}, height));
}
void CGuiPanelManager::SaveLastActiveWindow(QWidget* sender) { SetLastActiveWindow(sender); }
void CGuiPanelManager::ActivateChildOf(QWidget* /*sender*/) {
  if (panels_.frame) panels_.frame->ActivateEnclosingChild();
}
void CGuiPanelManager::SetFocusWindow(QWidget* focusNow, QWidget* remembered) {
  if (panels_.frame) panels_.frame->MoveFocus(focusNow, remembered);
}
// The check mark becomes bit 0 of state, which the toggle commands read back.
void CGuiPanelManager::ExecuteCommand(int32_t id, bool checked) { kv::Discard(OnCommand(id, {}, checked ? 1 : 0)); }
void CGuiPanelManager::MouseWheel(int32_t delta) { Display().MouseWheel(delta); }

void CGuiPanelManager::Navigate(int32_t message, int32_t moduleId, uint64_t item) {
  // Only the low 32 bits count: 0xFFFFFFFF becomes -1, which OnSelChanged takes as "no item" and
  // Lookup rejects. Messages not listed below are ignored.
  const auto handle = static_cast<int32_t>(item);
  switch (message) {
    case kv::dtm::WM_SELCHANGED: kv::Discard(OnSelChanged(moduleId, handle)); break;
    case kv::dtm::WM_ITEMEXPANDED: kv::Discard(CreateCallbackObjects(moduleId, handle)); break;
    case kv::dtm::WM_ITEMCOLLAPSED: kv::Discard(OnItemCollapsed(moduleId, handle)); break;
    case kv::dtm::WM_ITEMGOTMENU: kv::Discard(OnItemGotMenu(moduleId, handle)); break;
    case kv::dtm::WM_DISPLAYVALIDITYSET:
      kv::IgnoreFailed(SetDisplayValid(moduleId, handle, true), "SetDisplayValid");
      break;
    case kv::dtm::WM_DISPLAYVALIDITYRESET:
      kv::IgnoreFailed(SetDisplayValid(moduleId, handle, false), "SetDisplayValid");
      break;
    default: break;
  }
}

FrameWindowPanels::~FrameWindowPanels() = default;
MenuPanel::~MenuPanel() = default;
ToolPanel::~ToolPanel() = default;
DisplayPanel::~DisplayPanel() = default;
NavbarPanel::~NavbarPanel() = default;
FrameSide::~FrameSide() = default;

}  // namespace kv::gframe
