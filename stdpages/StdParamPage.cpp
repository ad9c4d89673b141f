#include "stdpages/StdParamPage.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "paramcontrols/BRVControls.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/PageWidget.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "stdpages/ItemTags.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/PageSinkDefaults.h"
#include "stdpages/PageState.h"
#include "stdpages/StdControls.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"

namespace kv::stdpages {

namespace {
constexpr int16_t kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeyF1 = 112;
}

bool FocusIsInControl(IUnknown* control) {
  bool inside = false;
  Ignore([&] {
    QWidget* focus = QApplication::focusWidget();
    ComPtr<IWidgetControl> widgetControl = kv::QueryAs<IWidgetControl>(control);
    QWidget* widget = nullptr;
    if (!focus || !widgetControl || FAILED(widgetControl->GetWidget(&widget)) || !widget) return;
    inside = widget == focus || widget->isAncestorOf(focus);
  });
  return inside;
}

class StdParamPage;

namespace {

// Hears the stack's events and hands them to the page (the stack holds the sink counted; the
// page does not hold the stack's sink back, so no cycle forms).
class StackSink final : public kv::ComObject<StackSink, IBRVDisplayStackEvents> {
public:
  void Attach(StdParamPage* page) { page_ = page; }
  HRESULT ItemGotFocus(int32_t page, int32_t item) override;
  HRESULT ItemLostFocus(int32_t page, int32_t item) override;
  HRESULT ItemMenuClick(int32_t page, int32_t item, int32_t menuItem) override;
  HRESULT ItemKeyDown(int32_t, int32_t, int16_t, int16_t) override { return S_OK; }
  HRESULT ItemKeyPress(int32_t, int32_t, int16_t) override { return S_OK; }
  HRESULT ItemKeyUp(int32_t page, int32_t item, int16_t keyCode, int16_t shift) override;
  HRESULT ActionLayout(int32_t page, int32_t item) override;
  HRESULT ActionClick(int32_t page, int32_t item) override;
  HRESULT ParameterLayout(int32_t page, int32_t item) override { return ActionLayout(page, item); }
  HRESULT ParameterChange(int32_t page, int32_t item) override;
  HRESULT ParameterItemCheck(int32_t, int32_t, int16_t) override { return S_OK; }
  HRESULT ParameterIcon1Click(int32_t, int32_t) override { return S_OK; }
  HRESULT ParameterIcon2Click(int32_t page, int32_t item) override { return ItemMenuClick(page, item, 0); }
  HRESULT ParameterClick(int32_t page, int32_t item) override { return ParameterChange(page, item); }
  HRESULT ParameterStartEdit(int32_t page, int32_t item) override;
  HRESULT ParameterEndEdit(int32_t, int32_t, bool) override { return S_OK; }
  HRESULT ParameterStatusChange(int32_t, int32_t) override { return S_OK; }
  HRESULT ButtonLayout(int32_t, int32_t) override { return S_OK; }
  HRESULT ButtonClick(int32_t page, int32_t button) override;
  HRESULT KeyDown(int32_t page, int16_t& keyCode, int16_t& shift) override;
  HRESULT KeyPress(int32_t, int16_t&) override { return S_OK; }
  HRESULT KeyUp(int32_t, int16_t&, int16_t&) override { return S_OK; }
  HRESULT PageLayout(int32_t) override { return S_OK; }
  HRESULT PageActivate(int32_t page) override;
  HRESULT PageDeactivate(int32_t) override { return S_OK; }
  HRESULT PageClose(int32_t page, bool& cancel) override;

private:
  template <class Fn>
  HRESULT To(Fn&& fn);
  StdParamPage* page_ = nullptr;
};

}  // namespace

class StdParamPage final
    : public kv::ComObject<StdParamPage, PageSinkDefaults, PageControlDefaults, IStdParamPage, IWidgetControl> {
public:
  StdParamPage() : widget_(new gui::PageWidget([this] { OnResize(); })) {
    controls_ = std::make_unique<kv::gui::ControlCollection>(widget_);
    HRESULT hr = S_OK;
    stackHost_ = controls_->Add(kProgIdBRVDisplayStack, "StackObj", nullptr, &hr);
    if (stackHost_) {
      stack_ = stackHost_->As<IBRVDisplayStack>();
      if (auto persist = stackHost_->As<IPersistPropertyBag>()) kv::IgnoreFailed(persist->InitNew(), "InitNew");
      stackHost_->SetVisible(true);
    }
    session_.owner = static_cast<IStdParamPage*>(this);
    sink_ = kv::MakeCom<StackSink>();
    sink_->Attach(this);
    if (stack_) kv::IgnoreFailed(stack_->SetEventSink(sink_.Get()), "SetEventSink");
  }
  ~StdParamPage() override {
    sink_->Attach(nullptr);
    if (stack_) kv::IgnoreFailed(stack_->SetEventSink(nullptr), "SetEventSink");
    DropContext();
    session_.activeRow.Reset();
    session_.rowInProgress.Reset();
    stack_ = nullptr;
    stackHost_ = nullptr;
    controls_.reset();
    if (widget_) widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }

  void OnResize() {
    if (stackHost_ && widget_) stackHost_->Move(0, 0, widget_->width(), widget_->height());
  }

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = widget_;
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ---- IStdParamPage
  HRESULT get_Enabled(bool* enabled) override {
    if (!enabled) return E_POINTER;
    *enabled = widget_ && widget_->isEnabled();
    return S_OK;
  }
  HRESULT put_Enabled(bool enabled) override {
    return kv::brv::Guard([&] {
      const kv::MessageLoop* loop = kv::MessageLoop::Current();
      const int32_t count = loop ? kv::gui::NestedLoopDepth(*loop) : kv::gui::ModalRunDepth();
      if (widget_) {
        if (count <= 0) {
          widget_->setEnabled(enabled);
        } else if (enabled && !widget_->isEnabled()) {
          widget_->setEnabled(true);
        }
      }
      focusCommit_ = enabled;
    });
  }
  HRESULT SetParentControl(IUnknown* parent) override {
    parent_ = parent;
    return S_OK;
  }
  HRESULT get_StackObj(IBRVDisplayStack** stack) override {
    if (!stack) return E_POINTER;
    *stack = ComPtr<IBRVDisplayStack>(stack_).Detach();
    return *stack ? S_OK : E_UNEXPECTED;
  }

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override {
    return kv::brv::Guard([&] {
      NotNull(context);
      kv::SetApartmentLanguage(Val<std::string>(context, &IDDContext::get_LanguageIdentifier));
      DropContext();
      session_.context = context;
      datasetlock::Attach(context);
      deviceOnline_ =
          Val<bool>(Get<IDDCommunication>(context, &IDDContext::get_Communication), &IDDCommunication::IsOnline);
      lockUpdate_ = Val<bool>(Get<IDDGUI>(context, &IDDContext::get_DDDTMGUI), &IDDGUI::get_LockUpdate);
    });
  }
  HRESULT QueryDisconnect(bool* result) override {
    if (!result) return E_POINTER;
    return kv::brv::Guard([&] {
      if (!lock_.IsLocked()) EndActiveEdit();
      *result = widget_ && widget_->isEnabled();
    });
  }
  HRESULT Disconnect(bool* result) override {
    if (!result) return E_POINTER;
    return kv::brv::Guard([&] {
      EndActiveEdit();
      session_.activeRow.Reset();
      if (session_.context) ClosePage(session_, stack_.Get(), 1, true);
      session_.activeRow.Reset();
      DropContext();
      *result = true;
    });
  }
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override {
    return kv::brv::Guard([&] {
      if (lockUpdate_) return;
      const i_enumDDObjectKind kind = KindOf(NotNull(object));
      if (kind == i_ddoKMenuDef || kind == i_ddoKEditDisplayDef) return;
      bool force = false;
      Ignore([&] {
        ComPtr<ICDDObject> locked = lock_.ActiveVarObject() ? RowObject(lock_.ActiveVarObject()) : nullptr;
        if (!locked) return;
        force = lock_.IsLocked() && Val<bool>(DefinitionOf(object), &ICDDDefinition::CompareToCDDDefinition,
                                              DefinitionOf(locked.Get()).Get());
      });
      ShowObjectOnPages(access, stack_.Get(), object, Scope(), force);
    });
  }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu* menu) override {
    return kv::brv::Guard([&] {
      EndActiveEdit();
      if (NameOf(NotNull(menu)) != pendingMenu_) return;
      BuildMenuPage(stack_.Get(), menu, Scope());
      pendingMenu_.clear();
    });
  }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay* editDisplay) override {
    return kv::brv::Guard([&] {
      if (NameOf(NotNull(editDisplay)) != pendingMenu_) return;
      BuildEditDisplayPage(stack_.Get(), editDisplay, Scope());
      pendingMenu_.clear();
    });
  }
  // Both set the focus-commit flag (a locked container keeps its pages' edits ending on focus loss).
  HRESULT LockGUI() override {
    focusCommit_ = true;
    return S_OK;
  }
  HRESULT UnlockGUI() override {
    focusCommit_ = true;
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    kv::SetApartmentLanguage(language);
    return S_OK;
  }
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override {
    return kv::brv::Guard([&] { EndActiveEdit(); });
  }
  HRESULT RefreshView(bool* result) override {
    if (result) *result = false;
    return kv::brv::Guard([&] { Refresh(); });
  }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu* menu) override {
    return kv::brv::Guard([&] {
      if (session_.activeRow) {
        ClearActiveCtrl();
        EndEdit(session_);
      }
      kv::gui::ControlHost* top = nullptr;
      bool tabStop = false;
      Ignore([&] {
        Check(stack_->Pages(Variant(PageCount(stack_.Get())), &top));
        if (QWidget* w = NotNull(top)->Widget()) {
          tabStop = w->focusPolicy() & Qt::TabFocus;
          w->setFocusPolicy(Qt::StrongFocus);
        }
        top->SetFocus();
      });
      UpdateMenuPage(stack_.Get(), menu, Scope());
      if (!top) kv::brv::RaiseError(kv::brv::kErrObjectNotSet);
      if (QWidget* w = top->Widget()) w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    });
  }
  HRESULT OnLockDataSet(const std::string&) override {
    return kv::brv::Guard([&] {
      datasetlock::MarkLocked(session_.context.Get());
      Refresh();
    });
  }
  HRESULT OnUnlockDataSet(const std::string&) override {
    return kv::brv::Guard([&] {
      datasetlock::MarkUnlocked(session_.context.Get());
      Refresh();
    });
  }

  // ---- IGUICtrl
  HRESULT SetStartMenu(i_enumDDAccessType access, const std::string& menuName) override {
    // The menu's evaluation may read the device (a condition on a device value): off the thread's
    // stack, and a menu not found raises at once unless that read had to wait.
    return kv::brv::Guard(
        [&] { RunOffThreadStack(session_, [this, access, menuName] { TakeStartMenu(access, menuName); }); });
  }
  void TakeStartMenu(i_enumDDAccessType access, const std::string& menuName) {
    ComPtr<ICDDMenu> menu;
    Ignore([&] {
      ComPtr<IDDStatus> status = Get<IDDStatus>(session_.context, &IDDContext::get_Status, access);
      ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(status), &IDDStatus::get_Definition, menuName);
      if (definition) menu = Get<ICDDMenu>(session_.Model(), &IDDProcessingModel::get_Menu, access, definition.Get());
    });
    if (!menu) kv::brv::RaiseError(E_NOTIMPL, std::string("KvPbControls.OCX"), "DD-Object " + menuName + " not found");
    session_.access = BottomPageAccess();
    if (session_.access == kAccessUnknown) session_.access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
    if (menuName == startMenu_ && PageCount(stack_.Get()) >= 1) return;
    startMenu_ = menuName;
    Check(stack_->ActivatePage(0));
  }
  HRESULT get_Title(std::string* title) override {
    if (!title) return E_POINTER;
    return kv::brv::Guard([&] {
      if (PageCount(stack_.Get()) >= 1) {
        *title = Val<std::string>(StackPage(stack_.Get(), 1), &IBRVDisplay::get_Title);
        return;
      }
      title->clear();
      if (!session_.context) return;
      ComPtr<IDDStatus> status = Get<IDDStatus>(session_.context, &IDDContext::get_Status, kOffline);
      ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(status), &IDDStatus::get_Definition, startMenu_);
      pendingMenu_ = Val<std::string>(NotNull(definition), &ICDDDefinition::get_Name);
      std::string label;
      if (!Ignore([&] {
            ComPtr<ICDDMenu> menu =
                Get<ICDDMenu>(session_.Model(), &IDDProcessingModel::get_Menu, kOffline, definition.Get());
            label = FilterLanguageText(Val<std::string>(NotNull(menu), &ICDDMenu::get_Label));
          }))
        label = "\"" + startMenu_ + "\"";
      *title = label;
    });
  }
  HRESULT CollectRefreshData(ICDDDefinitionSet* dynData) override {
    return kv::brv::Guard([&] {
      if (!deviceOnline_ || BottomPageAccess() != kOnline || !stackHost_ || !widget_ || !widget_->isVisible() ||
          PageCount(stack_.Get()) < 1)
        return;
      NotNull(dynData);
      ComPtr<IBRVDisplay> top = StackPage(stack_.Get(), PageCount(stack_.Get()));
      const int32_t rows = RowCount(top.Get());
      for (int32_t r = 1; r <= rows; ++r) {
        ComPtr<ICDDObject> object = RowObject(RowAt(top.Get(), Variant(r)).Get());
        if (!object) continue;
        object = CopyOf(object.Get());
        const i_enumDDObjectKind kind = KindOf(object.Get());
        bool add = false;
        if (kind == i_ddoKVariableDef) {
          ComPtr<ICDDVariable> v = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
          ComPtr<ICDDVariableClass> c = Get<ICDDVariableClass>(NotNull(v), &ICDDVariable::get_Class);
          add = Val<bool>(v, &ICDDVariable::get_Validity) && !Val<bool>(v, &ICDDVariable::get_Available) &&
                !(c && Val<bool>(c, &ICDDVariableClass::get_ClassInfo, i_ddvCLocal)) &&
                Val<bool>(v, &ICDDVariable::get_Handling, i_ddvhTRead);
        } else if (kind == i_ddoKArrayDef) {
          ComPtr<ICDDArray> a = Get<ICDDArray>(object, &ICDDObject::get_CastToArray);
          ComPtr<ICDDVariableClass> c = Get<ICDDVariableClass>(NotNull(a), &ICDDArray::get_Class);
          add = Val<bool>(a, &ICDDArray::get_Validity) && !Val<bool>(a, &ICDDArray::get_Available) &&
                !(c && Val<bool>(c, &ICDDVariableClass::get_ClassInfo, i_ddvCLocal));
        }
        if (add) Check(dynData->Insert(DefinitionOf(object.Get()).Get()));
      }
    });
  }
  HRESULT get_IsOnline(bool* online) override {
    if (!online) return E_POINTER;
    *online = session_.access == kOnline && deviceOnline_;
    return S_OK;
  }

  // ---- the stack's events
  void OnItemGotFocus(int32_t pageIndex, int32_t itemIndex);
  void OnItemLostFocus(int32_t pageIndex, int32_t itemIndex);
  void OnParameterStartEdit(int32_t pageIndex, int32_t itemIndex);
  void OnActionClick(int32_t pageIndex, int32_t itemIndex);
  void OnButtonClick(int32_t pageIndex, int32_t buttonIndex);
  void OnPageClose(int32_t pageIndex, bool& cancel);
  void OnPageActivate(int32_t pageIndex);
  void OnKeyDown(int32_t pageIndex, int16_t& keyCode, int16_t shift);
  void OnItemKeyUp(int32_t pageIndex, int16_t keyCode, int16_t shift) {
    if (!keyDown_) OnKeyDown(pageIndex, keyCode, shift);
    keyDown_ = false;
  }
  void OnLayout(int32_t pageIndex, int32_t itemIndex) {
    ComPtr<IUnknown> row = RowAt(StackPage(stack_.Get(), pageIndex).Get(), Variant(itemIndex));
    if (ComPtr<IBRVContextMenu> menu = RowHost(row.Get())->As<IBRVContextMenu>()) {
      ComPtr<IBRVMenuEntry> entry;
      Check(menu->AddMenuItem("?", entry.ReleaseAndGetAddressOf()));
    }
  }
  void OnParameterChange(int32_t pageIndex, int32_t itemIndex) { ParameterChanged(stack_.Get(), pageIndex, itemIndex); }
  void OnItemHelp(int32_t pageIndex, int32_t itemIndex) { ShowItemHelp(stack_.Get(), pageIndex, itemIndex); }

  // What tests and hosts may look at.
  IBRVDisplayStack* Stack() const { return stack_.Get(); }

private:
  RowScope Scope() {
    return RowScope{static_cast<IGUICtrl*>(this), datasetlock::IsLocked(session_.context.Get()),
                    session_.access == kOnline ? session_.context.Get() : nullptr};
  }
  void DropContext() {
    if (session_.context) datasetlock::Detach(session_.context.Get());
    session_.context = nullptr;
  }
  void ClearActiveCtrl() {
    if (ComPtr<IActiveCtrlHost> host = kv::QueryAs<IActiveCtrlHost>(parent_.Get()))
      kv::IgnoreFailed(host->ClearActiveCtrl(), "ClearActiveCtrl");
  }
  i_enumDDAccessType BottomPageAccess() {
    i_enumDDAccessType access = kAccessUnknown;
    Ignore([&] {
      if (PageCount(stack_.Get()) < 1) return;
      ComPtr<ICDDObject> model = PageObject(StackPage(stack_.Get(), 1).Get());
      ComPtr<ICDDMenu> menu = model ? Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu) : nullptr;
      if (menu) access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
    });
    return access;
  }
  void FocusControl(IUnknown* row) {
    Ignore([&] { RowHost(row)->SetFocus(); });
  }
  void EndActiveEdit() {
    if (!session_.activeRow) return;
    LockScope scope(lock_, session_.activeRow.row.Get());
    if (scope.Taken()) {
      ClearActiveCtrl();
      EndEdit(session_);
      session_.activeRow.Reset();
      return;
    }
    IUnknown* control = nullptr;
    Ignore([&] { control = RowHost(session_.activeRow.row.Get())->Object(); });
    if (!FocusIsInControl(control)) FocusControl(session_.activeRow.row.Get());
  }
  // After the device work handed in before it (a start menu taken only once its evaluation read
  // the device is refreshed after that).
  void Refresh() {
    RunOffThreadStack(session_, [this] { RefreshNow(); });
  }
  void RefreshNow() {
    if (lockUpdate_) return;
    if (PageCount(stack_.Get()) > 0) Check(stack_->ActivatePage(0));
    if (!startMenu_.empty() && session_.context) {
      ComPtr<IDDStatus> status = Get<IDDStatus>(session_.context, &IDDContext::get_Status, kOffline);
      ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(status), &IDDStatus::get_Definition, startMenu_);
      pendingMenu_ = Val<std::string>(NotNull(definition), &ICDDDefinition::get_Name);
      RunOffThreadStack(session_, [this, definition] {
        ComPtr<ICDDMenu> menu =
            Get<ICDDMenu>(session_.Model(), &IDDProcessingModel::StartMenu, session_.access, definition.Get());
        session_.access = BottomPageAccess();
        if (session_.access == kAccessUnknown && menu)
          session_.access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
      });
      return;
    }
    if (!startMenu_.empty()) return;
    ComPtr<ICDDObject> model;
    ComPtr<IBRVDisplay> top;
    Ignore([&] {
      top = StackPage(stack_.Get(), PageCount(stack_.Get()));
      model = PageObject(top.Get());
    });
    if (!model || KindOf(model.Get()) != i_ddoKMenuDef) return;
    RunOffThreadStack(session_, [this, model, top] {
      LockScope scope(lock_, nullptr);
      if (!scope.Taken()) return;
      ComPtr<ICDDMenu> menu = Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu);
      ComPtr<ICDDMenu> recalculated;
      Check(session_.Model()->RecalcMenuObjects(session_.access, NotNull(menu), recalculated.ReleaseAndGetAddressOf()));
      session_.access = BottomPageAccess();
      if (session_.access == kAccessUnknown && recalculated)
        session_.access = Val<i_enumDDAccessType>(recalculated, &ICDDMenu::get_Access);
      if (recalculated) Check(top->put_ExtraData(Variant(static_cast<IUnknown*>(CopyOf(recalculated.Get()).Get()))));
    });
  }
  // The row after start that can be edited, going on from the last row to the first.
  ComPtr<IUnknown> NextEditableRow(IBRVDisplay* page, int32_t start) {
    const int32_t count = RowCount(page);
    int32_t i = start + 1;
    for (int32_t steps = 0; steps <= count + 1 && i != start; ++steps) {
      if (i < 1 || i > count) {
        i = 1;
        if (i == start) break;
      }
      ComPtr<IUnknown> row;
      Ignore([&] { row = RowAt(page, Variant(i)); });
      bool editable = false;
      Ignore([&] {
        if (!row || (RowState(row.Get()) & brvStateReadOnly)) return;
        ComPtr<ICDDObject> object = RowObject(row.Get());
        editable = object && ValidityOf(object.Get());
      });
      if (editable) return row;
      ++i;
    }
    if (start >= 1 && start <= count) return RowAt(page, Variant(start));
    return nullptr;
  }
  void SetRefocus(int32_t pageIndex, int32_t itemIndex) {
    refocus_ = true;
    refocusPage_ = pageIndex;
    refocusItem_ = itemIndex;
  }
  void ShowItemHelpKey(int32_t pageIndex, int32_t item) {
    if (item > 0) ShowItemHelp(stack_.Get(), pageIndex, item);
  }
  void EnterKey(int32_t pageIndex, int32_t item, int16_t& keyCode);
  void EscapeKey(int32_t pageIndex, int16_t& keyCode);

  gui::PageWidget* widget_;
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  kv::gui::ControlHost* stackHost_ = nullptr;
  ComPtr<IBRVDisplayStack> stack_;
  ComPtr<StackSink> sink_;
  ComPtr<IUnknown> parent_;
  EditSession session_;
  ActiveControlManager lock_;
  std::string startMenu_;
  std::string pendingMenu_;
  bool focusCommit_ = true;
  bool refocus_ = false;
  int32_t refocusPage_ = 0;
  int32_t refocusItem_ = 0;
  bool keyDown_ = false;
};

void StdParamPage::OnItemGotFocus(int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IBRVDisplay> page;
  Ignore([&] { page = StackPage(stack_.Get(), pageIndex); });
  if (!page) return;
  const int32_t p = pageIndex;
  ComPtr<IUnknown> row = RowAt(page.Get(), Variant(itemIndex));
  IUnknown* c = RowHost(row.Get())->Object();
  IUnknown* a = nullptr;
  Ignore([&] { a = session_.activeRow ? RowHost(session_.activeRow.row.Get())->Object() : nullptr; });
  if (a && c == a) {
    if (!FocusIsInControl(c)) FocusControl(row.Get());
    return;
  }
  const std::string key = GetItemKey(page.Get(), row.Get());
  {
    LockScope probe(lock_, row.Get());
    if (!probe.Taken()) {
      if (a && !FocusIsInControl(a)) FocusControl(session_.activeRow.row.Get());
      SetRefocus(pageIndex, itemIndex);
      return;
    }
  }
  EndActiveEdit();
  LockScope scope(lock_, row.Get());
  if (scope.Taken()) {
    session_.activeRow.Reset();
    const int32_t i = FindItemByKey(page.Get(), key);
    if (i < 0) {
      scope.Release();
      Ignore([&] {
        if (ComPtr<IUnknown> first = FirstValidItem(page.Get())) RowHost(first.Get())->SetFocus();
      });
      return;
    }
    refocus_ = false;
    BeginEdit(session_, stack_.Get(), p, i);
    refocusPage_ = 0;
    refocusItem_ = 0;
    scope.Release();
  }
  if (session_.activeRow) {
    IUnknown* active = RowHost(session_.activeRow.row.Get())->Object();
    ComPtr<IUnknown> now;
    Ignore([&] { now = RowAt(page.Get(), Variant(itemIndex)); });
    if (!now || RowHost(now.Get())->Object() != active) RowHost(session_.activeRow.row.Get())->SetFocus();
  }
}

void StdParamPage::OnItemLostFocus(int32_t pageIndex, int32_t itemIndex) {
  if (!focusCommit_) return;
  // Qt may start the next row's edit before the old row hears that it lost the focus: the loss
  // of a row that is not the one being edited ends nothing.
  bool other = false;
  Ignore([&] {
    ComPtr<IUnknown> lost = RowAt(StackPage(stack_.Get(), pageIndex).Get(), Variant(itemIndex));
    other = session_.activeRow && RowHost(lost.Get()) != RowHost(session_.activeRow.row.Get());
  });
  if (!other) EndActiveEdit();
  if (refocus_) {
    refocus_ = false;
    OnItemGotFocus(refocusPage_, refocusItem_);
  }
}

void StdParamPage::OnParameterStartEdit(int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IBRVDisplay> page = StackPage(stack_.Get(), pageIndex);
  ComPtr<IUnknown> row = RowAt(page.Get(), Variant(itemIndex));
  IUnknown* c = RowHost(row.Get())->Object();
  IUnknown* a = nullptr;
  Ignore([&] { a = session_.activeRow ? RowHost(session_.activeRow.row.Get())->Object() : nullptr; });
  if (a && c == a) {
    if (!FocusIsInControl(c)) FocusControl(row.Get());
    return;
  }
  LockScope scope(lock_, row.Get());
  if (!scope.Taken()) {
    if (a && !FocusIsInControl(a)) FocusControl(session_.activeRow.row.Get());
    return;
  }
  ClearActiveCtrl();
  BeginEdit(session_, stack_.Get(), pageIndex, itemIndex);
  if (session_.activeRow) {
    Ignore([&] {
      IUnknown* active = RowHost(session_.activeRow.row.Get())->Object();
      if (!FocusIsInControl(active)) FocusControl(session_.activeRow.row.Get());
    });
  } else {
    scope.Release();
    Ignore([&] { Check(page->SetItemFocus(Variant(int32_t(-1)))); });
  }
}

void StdParamPage::OnActionClick(int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IBRVDisplay> page = StackPage(stack_.Get(), pageIndex);
  ComPtr<IUnknown> row = RowAt(page.Get(), Variant(itemIndex));
  {
    LockScope scope(lock_, row.Get());
    if (!scope.Taken()) return;
    ComPtr<ICDDObject> object = RowObject(row.Get());
    const i_enumDDObjectKind kind = KindOf(NotNull(object));
    if (kind == i_ddoKMenuDef || kind == i_ddoKEditDisplayDef) pendingMenu_ = NameOf(object.Get());
  }
  EndActiveEdit();
  ClearActiveCtrl();
  LockScope scope(lock_, row.Get());
  if (scope.Taken()) StartAction(session_, stack_.Get(), pageIndex, itemIndex);
}

void StdParamPage::OnButtonClick(int32_t pageIndex, int32_t buttonIndex) {
  Ignore([&] {
    if (session_.activeRow) EndActiveEdit();
    ComPtr<IBRVDisplay> page = StackPage(stack_.Get(), pageIndex);
    ComPtr<ICDDObject> model = PageObject(page.Get());
    ComPtr<ICDDEditDisplay> display = Get<ICDDEditDisplay>(NotNull(model), &ICDDObject::get_CastToEditDisplay);
    ComPtr<IBRVButtons> buttons = Get<IBRVButtons>(page, &IBRVDisplay::get_Buttons);
    ComPtr<IBRVButton> button;
    Check(NotNull(buttons)->Item(Variant(buttonIndex), button.ReleaseAndGetAddressOf()));
    QPushButton* control = nullptr;
    Check(NotNull(button)->get_Control(&control));
    if (!control || control->objectName() != "bOk") return;
    ComPtr<IDDStatus> offline = Get<IDDStatus>(session_.context, &IDDContext::get_Status, kOffline);
    ComPtr<ICDDEditDisplayItemList> items =
        Get<ICDDEditDisplayItemList>(NotNull(display), &ICDDEditDisplay::get_EditItems);
    const int32_t count = Val<int32_t>(NotNull(items), &ICDDEditDisplayItemList::get_Count);
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDEditDisplayItem> item = Get<ICDDEditDisplayItem>(items, &ICDDEditDisplayItemList::get_Item, i);
      ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(item), &ICDDEditDisplayItem::get_Definition);
      if (Val<i_enumDDObjectKind>(NotNull(definition), &ICDDDefinition::get_Kind) == i_ddoKWriteAsOneDef) {
        ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDEditDisplayItem::get_Object);
        ComPtr<ICDDWriteAsOne> group = Get<ICDDWriteAsOne>(NotNull(object), &ICDDObject::get_CastToWriteAsOne);
        ComPtr<ICDDVariableItemList> vars = Get<ICDDVariableItemList>(NotNull(group), &ICDDWriteAsOne::get_Modified);
        const int32_t n = Val<int32_t>(NotNull(vars), &ICDDVariableItemList::get_Count);
        for (int32_t j = 0; j < n; ++j) {
          ComPtr<ICDDVariableItem> v = Get<ICDDVariableItem>(vars, &ICDDVariableItemList::get_Item, j);
          ComPtr<ICDDDefinition> vd = Get<ICDDDefinition>(NotNull(v), &ICDDVariableItem::get_Definition);
          ComPtr<ICDDObject> read = Get<ICDDObject>(offline, &IDDStatus::ReadObject, vd.Get());
          ComPtr<ICDDVariable> variable = Get<ICDDVariable>(NotNull(read), &ICDDObject::get_CastToVariable);
          Check(v->put_Variable(NotNull(variable)));
        }
      } else {
        ComPtr<ICDDObject> read = Get<ICDDObject>(offline, &IDDStatus::ReadObject, definition.Get());
        Check(item->put_Object(NotNull(read)));
      }
    }
  });
  Check(stack_->ActivatePage(PageCount(stack_.Get()) - 1));
}

void StdParamPage::OnPageClose(int32_t pageIndex, bool& cancel) {
  LockScope scope(lock_, session_.activeRow.row.Get());
  if (!scope.Taken()) {
    cancel = true;
    return;
  }
  ClosePage(session_, stack_.Get(), pageIndex, cancel);
}

void StdParamPage::OnPageActivate(int32_t pageIndex) {
  ComPtr<ICDDMenu> menu;
  Ignore([&] {
    ComPtr<ICDDObject> model = PageObject(StackPage(stack_.Get(), pageIndex).Get());
    if (model && KindOf(model.Get()) == i_ddoKMenuDef) menu = Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu);
  });
  if (!menu || !session_.context) return;
  RunOffThreadStack(session_, [this, menu] {
    LockScope scope(lock_, nullptr);
    if (!scope.Taken()) return;
    ComPtr<ICDDMenu> recalculated;
    Check(session_.Model()->RecalcMenuObjects(Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access), menu.Get(),
                                              recalculated.ReleaseAndGetAddressOf()));
    NotNull(recalculated);
    ShowObjectOnPages(Val<i_enumDDAccessType>(recalculated, &ICDDMenu::get_Access), stack_.Get(),
                      kv::QueryAs<ICDDObject>(recalculated.Get()).Get(), Scope(), false);
  });
}

void StdParamPage::OnKeyDown(int32_t pageIndex, int16_t& keyCode, int16_t shift) {
  keyDown_ = true;
  ComPtr<IBRVDisplay> page = StackPage(stack_.Get(), pageIndex);
  const int32_t item = Val<int32_t>(page, &IBRVDisplay::GetActiveItem, true);
  if (!session_.activeRow && keyCode != kKeyTab && item > 0) {
    bool variable = false;
    Ignore([&] {
      ComPtr<ICDDObject> object = RowObject(RowAt(page.Get(), Variant(item)).Get());
      variable = object && KindOf(object.Get()) == i_ddoKVariableDef;
    });
    if (variable) OnItemGotFocus(pageIndex, item);
  }
  if (shift != 0) return;
  switch (keyCode) {
    case kKeyF1:
      ShowItemHelpKey(pageIndex, item);
      keyCode = 0;
      return;
    case kKeyEnter: EnterKey(pageIndex, item, keyCode); return;
    case kKeyEscape: EscapeKey(pageIndex, keyCode); return;
    default: return;
  }
}

void StdParamPage::EnterKey(int32_t pageIndex, int32_t item, int16_t& keyCode) {
  if (!session_.context) return;
  ComPtr<ICDDObject> object;
  Ignore([&] { object = session_.activeRow ? RowObject(session_.activeRow.row.Get()) : nullptr; });
  if (!object) {
    if (item <= 0) return;
    i_enumDDObjectKind kind = static_cast<i_enumDDObjectKind>(-1);
    Ignore(
        [&] { kind = KindOf(RowObject(RowAt(StackPage(stack_.Get(), pageIndex).Get(), Variant(item)).Get()).Get()); });
    if (kind == i_ddoKMenuDef || kind == i_ddoKEditDisplayDef || kind == i_ddoKMethodDef)
      OnActionClick(pageIndex, item);
    return;
  }
  ComPtr<IBRVDisplay> page = StackPage(stack_.Get(), pageIndex);
  if (KindOf(object.Get()) != i_ddoKVariableDef) return;
  ComPtr<IBRVEdit> edit = RowEdit(session_.activeRow.row.Get());
  if (edit && Val<bool>(edit, &IBRVEdit::get_Locked)) return;
  i_enumDDAccessType commitAccess = session_.access;
  ComPtr<ICDDObject> model = PageObject(page.Get());
  if (model && KindOf(model.Get()) == i_ddoKMenuDef)
    commitAccess = Val<i_enumDDAccessType>(Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu), &ICDDMenu::get_Access);
  ComPtr<IUnknown> next;
  {
    LockScope scope(lock_, session_.activeRow.row.Get());
    if (!scope.Taken()) {
      keyCode = 0;
      return;
    }
    IUnknown* row = session_.activeRow.row.Get();
    const std::string key = GetItemKey(page.Get(), row);
    ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(row);
    if (Val<int32_t>(NotNull(param), &IBRVParam::get_ParamError) != 0) {
      UpdateItemRow(row, object.Get(), page.Get(), Scope(), nullptr, true);
    } else {
      ComPtr<IDDStatus> status = Get<IDDStatus>(session_.context, &IDDContext::get_Status, session_.access);
      ComPtr<ICDDDefinition> definition = DefinitionOf(object.Get());
      Check(NotNull(status)->SetVariableToBeWritten(definition.Get(), true));
      Check(status->SetVariableAvailable(definition.Get(), true));
      CommitEdit(session_, commitAccess);
    }
    next = NextEditableRow(page.Get(), FindItemByKey(page.Get(), key));
  }
  if (next) {
    FocusControl(next.Get());
  } else {
    Ignore([&] {
      if (ComPtr<IUnknown> first = FirstValidItem(page.Get())) {
        RowHost(first.Get())->SetFocus();
      } else {
        Check(page->SetItemFocus(Variant(int32_t(-1))));
      }
    });
  }
  keyCode = 0;
}

void StdParamPage::EscapeKey(int32_t pageIndex, int16_t& keyCode) {
  Ignore([&] {
    if (session_.activeRow) {
      IUnknown* row = session_.activeRow.row.Get();
      ComPtr<IBRVEdit> edit = RowEdit(row);
      if (edit && Val<bool>(edit, &IBRVEdit::get_ValueChanged)) {
        UpdateItemRow(row, RowObject(row).Get(), session_.activeRow.page.Get(), Scope(), nullptr, true);
        keyCode = 0;
      } else if (pageIndex >= 2) {
        Check(stack_->ActivatePage(pageIndex - 1));
      }
      return;
    }
    if (pageIndex >= 1) Check(stack_->ActivatePage(pageIndex));
  });
}

namespace {

template <class Fn>
HRESULT StackSink::To(Fn&& fn) {
  if (!page_) return S_OK;
  ComPtr<StdParamPage> keep(page_);
  return kv::brv::Guard([&] { fn(*page_); });
}

HRESULT StackSink::ItemGotFocus(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnItemGotFocus(page, item); });
}
HRESULT StackSink::ItemLostFocus(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnItemLostFocus(page, item); });
}
HRESULT StackSink::ItemMenuClick(int32_t page, int32_t item, int32_t) {
  return To([&](StdParamPage& p) { p.OnItemHelp(page, item); });
}
HRESULT StackSink::ItemKeyUp(int32_t page, int32_t, int16_t keyCode, int16_t shift) {
  return To([&](StdParamPage& p) { p.OnItemKeyUp(page, keyCode, shift); });
}
HRESULT StackSink::ActionLayout(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnLayout(page, item); });
}
HRESULT StackSink::ActionClick(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnActionClick(page, item); });
}
HRESULT StackSink::ParameterChange(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnParameterChange(page, item); });
}
HRESULT StackSink::ParameterStartEdit(int32_t page, int32_t item) {
  return To([&](StdParamPage& p) { p.OnParameterStartEdit(page, item); });
}
HRESULT StackSink::ButtonClick(int32_t page, int32_t button) {
  return To([&](StdParamPage& p) { p.OnButtonClick(page, button); });
}
HRESULT StackSink::KeyDown(int32_t page, int16_t& keyCode, int16_t& shift) {
  return To([&](StdParamPage& p) { p.OnKeyDown(page, keyCode, shift); });
}
HRESULT StackSink::PageActivate(int32_t page) {
  return To([&](StdParamPage& p) { p.OnPageActivate(page); });
}
HRESULT StackSink::PageClose(int32_t page, bool& cancel) {
  return To([&](StdParamPage& p) { p.OnPageClose(page, cancel); });
}

}  // namespace

HRESULT CreateStdParamPage(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<StdParamPage>(outer, iid, object);
}

}  // namespace kv::stdpages
