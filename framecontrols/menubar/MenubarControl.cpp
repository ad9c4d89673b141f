/*
 * Builds the frame's menu bar and tool bar from model rows or module descriptions and routes what
 * the user picks. Loaders append records to commands_, and a record's index plus kFirstMenuCommand
 * is its command id, so records must not be reordered while actions carrying those ids exist. Menu
 * entries, buttons and shortcuts end in OnCommand, which calls the record's sink, writes an
 * enumeration value or hands the id to the module target. Observer notifications travel the other
 * way, through Forwarder and ObserverNotify into the enumeration popups. LoadDtmMenu starts the
 * table afresh, while LoadModuleMenu and LoadImageList add to it.
 */
#include "framecontrols/menubar/MenubarControl.h"

#include <QAction>
#include <QFontDatabase>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "displaycontrols/dtmobjects/VariantTable.h"
#include "framecontrols/menubar/EnumPopup.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/Mnemonics.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {

using kv::dtm::TableCell;
using kv::dtm::TableRows;
using kv::dtm::VariantInt32;
using kv::dtm::VariantText;
using namespace kv::guixml;

namespace {

constexpr uint8_t kButtonChecked = 0x01;  // TBSTATE_CHECKED
constexpr uint8_t kButtonEnabled = 0x04;  // TBSTATE_ENABLED
constexpr uint8_t kButtonHidden = 0x08;   // TBSTATE_HIDDEN
constexpr uint8_t kCheckStyle = 0x02;     // BTNS_CHECK
// Where a tool-bar action keeps the command identifier of its button.
constexpr const char* kButtonCommand = "kvButtonCommand";

// One row of the menu table; false when a needed cell cannot be read.
struct Row {
  std::string label;
  int32_t kind = 0;
  int32_t action = 0;
  std::string id;
  std::string menuId;
  std::string variableId;
};
// Works for tables of four or six columns: cells 4 and 5 are read together, and with four columns
// menuId and variableId stay empty. The loaders skip a row that fails here and go on with the
// next.
bool ReadRow(const Variant& table, int32_t r, int32_t columns, Row* row) {
  Variant cells[6];
  for (int32_t c = 0; c < columns; ++c)
    if (!TableCell(table, r, c, &cells[c])) return false;
  row->label = VariantText(cells[0]);
  row->kind = VariantInt32(cells[1]);
  row->action = VariantInt32(cells[2]);
  row->id = VariantText(cells[3]);
  if (columns > 4) {
    row->menuId = VariantText(cells[4]);
    row->variableId = VariantText(cells[5]);
  }
  return true;
}

// The receiver must be a QMenuBar or a QMenu, because the second cast is not checked.
void AppendPopup(QWidget* receiver, QMenu* popup) {
  if (auto* bar = qobject_cast<QMenuBar*>(receiver))
    bar->addMenu(popup);
  else
    static_cast<QMenu*>(receiver)->addMenu(popup);
}

}  // namespace

// Half the spare room goes before the text, rounded away from zero: a text 50 wide in an item of
// 52 starts at 1, and a height of 15 in 24 gives 4.5 and so 5. A text wider than its item gets a
// negative offset and sticks out on both sides.
TitlePlace PlaceTitle(int32_t itemLeft, int32_t itemTop, int32_t itemWidth, int32_t itemHeight, int32_t textWidth,
                      int32_t textHeight) {
  return {itemLeft + static_cast<int32_t>(std::lround((itemWidth - textWidth) * 0.5)),
          itemTop + static_cast<int32_t>(std::lround((itemHeight - textHeight) * 0.5))};
}

// ---- widgets --------------------------------------------------------------------------------

// The look of the bar's top-level titles: the label without mnemonics in the system's
// icon-title font, centred in an item as wide as the text plus 2, grey when disabled, and a
// one-pixel raised frame (highlight at top and left, shadow at right and bottom) on the title
// under the mouse. Everything else is the application style's.
namespace {

class TitleStyle final : public QProxyStyle {
public:
  static QFont TitleFont() { return QFontDatabase::systemFont(QFontDatabase::TitleFont); }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // The base style still decides the height; only the width of a menu-bar title is replaced.
    const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuBarItem || !item) return base;
    const QString shown = QString::fromStdString(StripMnemonics(item->text.toStdString()));
    return {TitleWidth(QFontMetrics(TitleFont()).horizontalAdvance(shown)), base.height()};
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuBarItem || !item) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const QRect rect = item->rect;
    painter->save();
    painter->fillRect(rect, item->palette.color(QPalette::Button));
    if (item->state & (State_Selected | State_Sunken)) {
      painter->setPen(kv::gui::SystemColor(kv::gui::COLOR_BTNHIGHLIGHT));
      painter->drawLine(rect.topLeft(), rect.topRight());
      painter->drawLine(rect.topLeft(), rect.bottomLeft());
      // The shadow lines come second, so the two corners shared with the highlight, top right and
      // bottom left, end up in the shadow colour.
      painter->setPen(kv::gui::SystemColor(kv::gui::COLOR_BTNSHADOW));
      painter->drawLine(rect.topRight(), rect.bottomRight());
      painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    const QString shown = QString::fromStdString(StripMnemonics(item->text.toStdString()));
    const QFontMetrics metrics(TitleFont());
    const TitlePlace place =
        PlaceTitle(rect.x(), rect.y(), rect.width(), rect.height(), metrics.horizontalAdvance(shown), metrics.height());
    painter->setFont(TitleFont());
    painter->setPen(item->state & State_Enabled ? item->palette.color(QPalette::ButtonText)
                                                : kv::gui::SystemColor(kv::gui::COLOR_GRAYTEXT));
    // drawText takes the baseline, while PlaceTitle gives the top of the text, hence the added
    // ascent.
    painter->drawText(place.x, place.y + metrics.ascent(), shown);
    painter->restore();
  }
};

}  // namespace

// Holds the bar and the tool bar as child widgets and reports its own end and its resizing to the
// control. Widget and control can each go first: the destructor calls WidgetGone, and a dying
// control calls Detach so that this call no longer happens.
class MenuBarWidget final : public QWidget {
public:
  explicit MenuBarWidget(CMenubarControl* control) : control_(control) { resize(400, 24); }
  ~MenuBarWidget() override {
    if (control_) control_->WidgetGone();
  }
  void Detach() { control_ = nullptr; }
  QMenuBar* bar = nullptr;
  QToolBar* toolBar = nullptr;

protected:
  void resizeEvent(QResizeEvent*) override {
    if (control_) control_->CheckMenuHeight();
  }

private:
  CMenubarControl* control_;
};

// Passes the popups' notifications on to the control while it lives; the callback objects hold
// this object, not the control, so that they never keep the control alive.
class CMenubarControl::Forwarder final : public kv::ComObject<Forwarder, ISDKObserverCallback> {
public:
  explicit Forwarder(CMenubarControl* control) : control(control) {}
  // Once the control has cleared its pointer, late notifications are answered with S_OK and
  // dropped.
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override {
    return control ? control->ObserverNotify(callbackId, value) : S_OK;
  }
  CMenubarControl* control;
};

CMenubarControl::CMenubarControl() : forwarder_(kv::MakeCom<Forwarder>(this)), widget_(new MenuBarWidget(this)) {
  ReplaceBar();
}

// The forwarder is cut off first, so that a notification arriving while the popups release their
// observers does not reach a half-destroyed control. Detach comes before the disposal for the same
// reason: the widget's destructor would otherwise call back into this object.
CMenubarControl::~CMenubarControl() {
  forwarder_->control = nullptr;
  commands_.clear();
  popups_.clear();
  ReleaseModuleTarget();
  if (widget_) {
    widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }
}

// Afterwards MenuBar and ToolBar return null, which the loaders test before they touch a bar. The
// popups live on without their action hook.
void CMenubarControl::WidgetGone() {
  widget_ = nullptr;
  for (auto& popup : popups_) popup->onAction = nullptr;
}

HRESULT CMenubarControl::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

// Unlike GetWidget, this reports S_OK even when the widget is gone or no pointer was passed, so a
// caller has to test the window itself.
HRESULT CMenubarControl::GetControlWindow(QWidget** window) {
  if (window) *window = widget_;
  return S_OK;
}

QMenuBar* CMenubarControl::MenuBar() const { return widget_ ? widget_->bar : nullptr; }
QToolBar* CMenubarControl::ToolBar() const { return widget_ ? widget_->toolBar : nullptr; }

QAction* CMenubarControl::ActionOf(int32_t commandId) const {
  const auto it = actions_.find(commandId);
  return it == actions_.end() ? nullptr : it->second.data();
}

CEnumPopup* CMenubarControl::Popup(int32_t index) const {
  return index >= 0 && index < PopupCount() ? popups_[static_cast<size_t>(index)].get() : nullptr;
}

// The tool bar's preferred size wins once there is a tool bar; before that the widget's present
// size is given, or 0 by 0 when it is gone.
HRESULT CMenubarControl::GetMaxSize(int32_t* width, int32_t* height) {
  if (!width || !height) return E_POINTER;
  if (QToolBar* tools = ToolBar()) {
    *width = tools->sizeHint().width();
    *height = tools->sizeHint().height();
  } else {
    *width = widget_ ? widget_->width() : 0;
    *height = widget_ ? widget_->height() : 0;
  }
  return S_OK;
}

// ---- state ----------------------------------------------------------------------------------

HRESULT CMenubarControl::Initialize(IUnknown*, IUnknown* sdkManager, int32_t status) {
  manager_.Reset();
  if (sdkManager) {
    const HRESULT hr = sdkManager->QueryInterface(IidOf<ISDKManager>(), manager_.ReleaseAndGetVoidAddressOf());
    // An object without the manager interface is accepted: manager_ stays null, and menus then
    // load without binding their enumeration popups.
    if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
  }
  // Popups copy this flag when LoadDtmMenu creates them, so a change takes effect with the next
  // load.
  online_ = status != 0;
  return S_OK;
}

// The menus stay on the bar, but without a manager WriteEnum returns at once. Observers are
// attached again only by the next LoadDtmMenu.
HRESULT CMenubarControl::Disconnect() {
  manager_.Reset();
  for (auto& popup : popups_) popup->Release();
  return S_OK;
}

void CMenubarControl::ReleaseModuleTarget() { moduleTarget_.Reset(); }

HRESULT CMenubarControl::RemoveModuleMenu(const std::string&) {
  ReleaseModuleTarget();
  return S_OK;
}

// A null model gives S_FALSE, which FAILED does not catch, and leaves the out pointer untouched.
// The loaders therefore test the model themselves before they use the result.
HRESULT CMenubarControl::ModelOf(IUnknown* model, kv::ComPtr<IGuiXmlModel>* out) const {
  if (!model) return S_FALSE;
  return model->QueryInterface(IidOf<IGuiXmlModel>(), out->ReleaseAndGetVoidAddressOf());
}

void CMenubarControl::ReplaceBar() {
  if (!widget_) return;
  if (widget_->bar) {
    widget_->bar->hide();  // the new bar takes its place at once
    // Deferred, because a command from this very bar may be what reloads the menu, and its action
    // must outlive the signal.
    widget_->bar->deleteLater();
  }
  widget_->bar = new QMenuBar(widget_);
  // A native bar would be shown by the platform outside this widget, where neither the style nor
  // the geometry set here would apply.
  widget_->bar->setNativeMenuBar(false);
  auto* style = new TitleStyle;
  // setStyle does not take ownership, so the bar is made the parent and the style is deleted with
  // it.
  style->setParent(widget_->bar);
  widget_->bar->setStyle(style);
  // Needed because a child added to a parent that is already visible stays hidden until it is
  // shown.
  widget_->bar->show();
}

// Brings the command table back to empty, so the next record gets kFirstMenuCommand again. The
// bar's own actions are not touched here, which is why LoadDtmMenu follows up with ReplaceBar.
void CMenubarControl::ClearMenus() {
  ReleaseModuleTarget();
  accelerators_.clear();
  moduleCommands_.clear();
  for (auto& popup : popups_) popup->Release();
  popups_.clear();
  commands_.clear();
  actions_.clear();
  if (widget_)
    for (QAction* action : widget_->actions()) {
      widget_->removeAction(action);
      action->deleteLater();
    }
}

QAction* CMenubarControl::AddCommandAction(QWidget* menu, const std::string& label, int32_t commandId) {
  auto* action = new QAction(QString::fromStdString(label), menu);
  menu->addAction(action);
  // With the action as context object, the connection ends when the action is deleted.
  QObject::connect(action, &QAction::triggered, action, [this, commandId] { OnCommand(commandId); });
  // When two entries share an id, the later one is what ActionOf finds.
  actions_[commandId] = action;
  return action;
}

// ---- the DTM menu ---------------------------------------------------------------------------

struct CMenubarControl::OpenPopup {
  // The menu or bar that was being filled when this popup opened; filling goes on there after the
  // popup's end row.
  QWidget* receiver;
  QMenu* menu;
  Row row;
  bool isEnum;
};

// Replaces the whole menu by the model's rows, using a stack for nested popups. A null model
// leaves an empty bar and gives S_FALSE. A missing menuHeight gives E_POINTER, although the menu
// has been loaded by then.
HRESULT CMenubarControl::LoadDtmMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink, int32_t* menuHeight) {
  ClearMenus();
  sink_ = commandSink;
  HRESULT result = S_OK;
  ReplaceBar();
  kv::ComPtr<IGuiXmlModel> presentation;
  if (!model) {
    result = S_FALSE;
  } else {
    const HRESULT hr = ModelOf(model, &presentation);
    if (FAILED(hr)) return hr;
    Variant rows;
    result = presentation->GetMenubarItems(&rows);
    if (FAILED(result)) return result;
    QWidget* root = MenuBar();
    QWidget* current = root;
    std::vector<OpenPopup> open;
    const int32_t count = TableRows(rows);
    for (int32_t r = 0; r < count && root; ++r) {
      Row row;
      if (!ReadRow(rows, r, 6, &row)) continue;
      // Taken before the record is appended, so id and index agree: with three records in the
      // table the next id is 1324 + 3 = 1327.
      const int32_t id = kFirstMenuCommand + static_cast<int32_t>(commands_.size());
      switch (row.kind) {
        case kMENUITEM: {
          bool enabled = true;
          if (row.action == kMODULE) {
            std::string name, icon, treeIcons, help;
            // Only S_OK enables a module's entry; any other answer, S_FALSE included, leaves it
            // visible but grey.
            enabled = presentation->GetModuleInfo(row.id, &name, &icon, &treeIcons, &help) == S_OK;
          }
          commands_.push_back({row.id, row.action, false, nullptr, -1, 0, commandSink});
          AddCommandAction(current, row.label, id)->setEnabled(enabled);
          break;
        }
        case kPOPUP_BEGIN: {
          const bool isEnum = row.action == kENUM;
          if (!isEnum) row.menuId.clear(), row.variableId.clear();
          auto* menu = new QMenu(QString::fromStdString(row.label), root);
          // The popup is attached only at its end row. An unclosed one therefore never shows up in
          // a menu.
          open.push_back({current, menu, row, isEnum});
          current = menu;
          break;
        }
        case kPOPUP_END: {
          if (open.empty()) break;
          OpenPopup popup = open.back();
          open.pop_back();
          // Rows after the end go to the outer menu again. As the popup's own rows went into the
          // popup, appending it now still puts it in row order.
          current = popup.receiver;
          AppendPopup(current, popup.menu);
          if (!popup.isEnum) break;
          // Stays grey until the observers have reported enough for Ready; RebuildMenu then sets
          // the state.
          popup.menu->menuAction()->setEnabled(false);
          // PopupCount is the index this popup will have once it is appended at the end of the
          // case. Its callback ids and its records both use that index, so nothing may be added to
          // popups_ in between.
          auto enumPopup = std::make_unique<CEnumPopup>(PopupCount(), popup.row.menuId, popup.row.variableId,
                                                        popup.row.label, online_);
          const HRESULT loaded = enumPopup->LoadEntries(presentation.Get());
          if (FAILED(loaded)) {
            ClearMenus();
            return loaded;
          }
          // The popup was just appended, so its action is the last one of the receiver.
          enumPopup->SetPlace({current, static_cast<int32_t>(current->actions().size()) - 1});
          enumPopup->SetFirstCommand(kFirstMenuCommand + static_cast<int32_t>(commands_.size()));
          // Reserves one id for each possible entry, because the number of valid ones can change
          // later without moving other commands. With five records and four entries the popup owns
          // 1329 to 1332, and the next command gets 1333. Rebuild overwrites the values from the
          // front as the shown entries change.
          for (int32_t i = 0; i < enumPopup->EntryCount(); ++i)
            commands_.push_back({"", kENUM, false, nullptr, PopupCount(), enumPopup->AllEntryValue(i), commandSink});
          // Runs for the entries of each rebuilt menu and points actions_ at the new action in
          // place of the old one.
          enumPopup->onAction = [this](QAction* action, int32_t commandId) {
            QObject::connect(action, &QAction::triggered, action, [this, commandId] { OnCommand(commandId); });
            actions_[commandId] = action;
          };
          if (manager_) enumPopup->Bind(manager_.Get(), forwarder_.Get());
          popups_.push_back(std::move(enumPopup));
          break;
        }
        case kSEPARATOR:
          if (auto* menu = qobject_cast<QMenu*>(current)) {
            menu->addSeparator();
          } else {
            auto* separator = new QAction(current);
            separator->setSeparator(true);
            current->addAction(separator);
          }
          break;
        default: break;
      }
    }
    // Popups the rows never closed are dropped.
    for (OpenPopup& popup : open) delete popup.menu;
  }
  if (widget_) {
    widget_->show();
    widget_->setEnabled(true);
    widget_->update();
  }
  // Measured after the rows are in, since the size hint depends on the titles.
  if (MenuBar()) menuHeight_ = MenuBar()->sizeHint().height();
  if (!menuHeight)
    result = E_POINTER;
  else
    *menuHeight = menuHeight_;
  if (widget_ && MenuBar()) MenuBar()->setGeometry(0, 0, widget_->width(), menuHeight_);
  // Comes last, when the popups are in popups_ and their records exist, so that a notification set
  // off by enabling finds its popup.
  for (auto& popup : popups_) popup->Enable();
  return result;
}

// Runs on each resize of the widget and keeps the bar along its lower edge.
void CMenubarControl::CheckMenuHeight() {
  if (!widget_ || !MenuBar()) return;
  const int32_t height = MenuBar()->sizeHint().height();
  if (height != menuHeight_) {
    // Stored before the sink is told, so that a resize made in answer finds the height unchanged
    // and does not report it again.
    menuHeight_ = height;
    if (sink_) sink_->MenuHeightChanged(height);
  }
  // In a widget 40 high a bar of 22 starts at 18.
  MenuBar()->setGeometry(0, widget_->height() - menuHeight_, widget_->width(), menuHeight_);
}

// ---- enumeration popups ---------------------------------------------------------------------

HRESULT CMenubarControl::ObserverNotify(int32_t callbackId, const Variant& value) {
  // Negative ids have to go here: -1 / 128 is 0 in C++ and would pick the first popup.
  if (callbackId < 0 || value.IsNull()) return S_OK;
  // Undoes the id made in CEnumPopup::Bind: 259 / 128 is popup 2, and 259 % 128 is binding 3.
  CEnumPopup* popup = Popup(callbackId / kCallbacksPerPopup);
  if (!popup) return S_OK;
  if (popup->Notify(callbackId % kCallbacksPerPopup, value)) {
    popup->Rebuild([&](int32_t i, int32_t entryValue) {
      // For a popup that starts at 1329, shown entry 2 belongs to record 1329 + 2 - 1324 = 7. The
      // records are updated before the menu is rebuilt, so a new entry does not write an old
      // value.
      const size_t record = static_cast<size_t>(popup->FirstCommand() + i - kFirstMenuCommand);
      if (record < commands_.size()) commands_[record].enumValue = entryValue;
    });
  }
  return S_OK;
}

// Writes through the processing object and leaves the popup's stored value alone; that changes
// when the value observer reports back.
void CMenubarControl::WriteEnum(int32_t popupIndex, int32_t value) {
  CEnumPopup* popup = Popup(popupIndex);
  if (!popup || !manager_) return;
  kv::ComPtr<ISDKDDProcessing> processing;
  kv::ComPtr<ISDKDDObjectID> menu, variable;
  // This flag is the reverse of the access number CEnumPopup uses: an online popup passes 0 here
  // and 1 there.
  const int32_t offline = popup->Online() ? 0 : 1;
  // The processing object and both object ids are fetched before the first step, so the menu is
  // not started when one of them is missing.
  if (FAILED(manager_->get_DDProcessing(processing.ReleaseAndGetAddressOf())) || !processing) return;
  if (FAILED(manager_->GetObjectID(offline, popup->MenuId(), menu.ReleaseAndGetAddressOf())) || !menu) return;
  if (FAILED(manager_->GetObjectID(offline, popup->VariableId(), variable.ReleaseAndGetAddressOf())) || !variable)
    return;
  // The steps run in this order, and a failing one does not stop the rest. A failed write is thus
  // still followed by the two exits that match the start and the enter.
  kv::IgnoreFailed(processing->StartMenu(menu.Get(), nullptr), "StartMenu");
  kv::IgnoreFailed(processing->EnterMenuObject(menu.Get(), variable.Get(), nullptr), "EnterMenuObject");
  kv::IgnoreFailed(processing->ExecuteMenuObject(menu.Get(), variable.Get(), Variant(value), nullptr),
                   "ExecuteMenuObject");
  kv::IgnoreFailed(processing->ExitMenuObject(menu.Get(), variable.Get(), nullptr), "ExitMenuObject");
  kv::IgnoreFailed(processing->ExitMenu(menu.Get(), nullptr), "ExitMenu");
}

// ---- commands -------------------------------------------------------------------------------

void CMenubarControl::OnCommand(int32_t commandId) {
  RefreshModuleCommands();
  const int32_t k = commandId - kFirstMenuCommand;
  if (k >= 0 && k < static_cast<int32_t>(commands_.size())) {
    // A copy: the command may rebuild the table (a language switch reloads the menu).
    const MenuCommand record = commands_[static_cast<size_t>(k)];
    // Set for the records LoadImageList makes for drop-down buttons, which carry a menu and no
    // command of their own.
    if (record.inactive) return;
    switch (record.action) {
      case kMODULE:
        if (record.sink) record.sink->ShowModule(record.id);
        return;
      case kSETLANGUAGE:
        if (record.sink) record.sink->SetLanguage(record.id);
        return;
      case kENUM: WriteEnum(record.popupIndex, record.enumValue); return;
      default:
        if (record.sink) record.sink->CallFunction(record.id);
        return;
    }
  }
  if (moduleTarget_) {
    // The target takes 16 signed bits, so ids above 32767 arrive negative: 40000 becomes -25536.
    kv::IgnoreFailed(moduleTarget_->ExecuteCommand(static_cast<int16_t>(commandId & 0xFFFF)), "ExecuteCommand");
    return;
  }
  if (commandId == kv::gui::FrameCommandSink::kHelp && sink_) sink_->Help(0);
}

// Looks only at messages 256 to 264 and runs the first accelerator whose key equals the pressed
// combination. False means that no command was run.
bool CMenubarControl::TranslateAccelerator(int32_t message, int32_t keyCombination) {
  if (message < 256 || message > 264 || accelerators_.empty()) return false;
  const QKeySequence pressed(QKeyCombination::fromCombined(keyCombination));
  for (const ModuleAccelerator& accelerator : accelerators_) {
    if (QKeySequence(QString::fromStdString(accelerator.key), QKeySequence::PortableText) != pressed) continue;
    // The loop must end after this call: the command may reload the menu and empty the list being
    // walked.
    OnCommand(accelerator.commandId);
    return true;
  }
  return false;
}

// Asks the module for the state of its commands, before a command runs and when one of its popups
// opens. If the target cannot answer for an id, that action keeps its present state.
void CMenubarControl::RefreshModuleCommands() {
  if (!moduleTarget_) return;
  for (int32_t id : moduleCommands_) {
    int16_t check = VARIANT_FALSE, enable = VARIANT_TRUE;
    if (FAILED(moduleTarget_->GetCommandState(id, &check, &enable))) continue;
    QAction* action = ActionOf(id);
    if (!action) continue;
    action->setEnabled(enable != 0);
    // Only a checkable action can show a check, so this precedes setChecked. Neither call emits
    // triggered, so refreshing does not start a command.
    action->setCheckable(true);
    action->setChecked(check != 0);
  }
}

// ---- module menus ---------------------------------------------------------------------------

HRESULT CMenubarControl::LoadModuleMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink,
                                        const std::string& moduleId) {
  // Dropped before the checks below, so even a load that fails ends the previous module's hold on
  // commands.
  ReleaseModuleTarget();
  kv::ComPtr<IGuiXmlModel> presentation;
  if (!model) return S_FALSE;
  if (const HRESULT hr = ModelOf(model, &presentation); FAILED(hr)) return hr;
  Variant rows;
  const HRESULT result = presentation->GetModulebarItems(moduleId, &rows);
  if (FAILED(result) || !MenuBar()) return result;
  // A successful answer that is not an array of variants means no rows, and the bar stays as it
  // is.
  if (rows.Type() != (VT_ARRAY | VT_VARIANT)) return result;
  auto* root = new QMenu(QString::fromStdString(moduleId), MenuBar());
  // The module's own menu is the bottom of the stack and is not popped, so open.back() is valid
  // throughout and a surplus end row does nothing.
  std::vector<QMenu*> open{root};
  const int32_t count = TableRows(rows);
  for (int32_t r = 0; r < count; ++r) {
    Row row;
    if (!ReadRow(rows, r, 4, &row)) continue;
    switch (row.kind) {
      case kMENUITEM: {
        // Numbering continues behind the commands already loaded, whose ids stay valid.
        const int32_t id = kFirstMenuCommand + static_cast<int32_t>(commands_.size());
        commands_.push_back({row.id, row.action, false, nullptr, -1, 0, commandSink});
        AddCommandAction(open.back(), row.label, id);
        break;
      }
      // Owned by the module menu from the start, so a popup without an end row is not shown but is
      // still deleted with it.
      case kPOPUP_BEGIN: open.push_back(new QMenu(QString::fromStdString(row.label), root)); break;
      case kPOPUP_END:
        if (open.size() > 1) {
          QMenu* done = open.back();
          open.pop_back();
          open.back()->addMenu(done);
        }
        break;
      case kSEPARATOR: open.back()->addSeparator(); break;
      default: break;
    }
  }
  MenuBar()->addMenu(root);
  widget_->show();
  widget_->setEnabled(true);
  widget_->update();
  return result;
}

namespace {
// Takes any nonzero id in the tree, a popup's own included. Those have no action, which
// RefreshModuleCommands allows for by skipping them.
void CollectCommands(const ModuleMenuItem& item, std::vector<int32_t>* ids) {
  if (item.commandId != 0) ids->push_back(item.commandId);
  for (const ModuleMenuItem& child : item.children) CollectCommands(child, ids);
}
}  // namespace

HRESULT CMenubarControl::LoadModuleMenuH(const kv::gui::ResourceModule* resources, int32_t menuId,
                                         int32_t acceleratorId, const ModuleMenuDescription* menu,
                                         IModuleMenuTarget* target) {
  // Stored before the other arguments are tested: without resources the call gives S_FALSE, but
  // the new target already receives commands.
  moduleTarget_ = target;
  if (!moduleTarget_ || !resources) return S_FALSE;
  // The description is used only if it is for the requested menu id; the accelerators below are
  // matched separately by their own id.
  if (menu && menu->menuId == menuId && MenuBar()) {
    // Each top-level position that holds a popup becomes a popup of the bar.
    auto fill = [this](auto& self, QMenu* into, const ModuleMenuItem& item) -> void {
      for (const ModuleMenuItem& child : item.children) {
        if (child.separator) {
          into->addSeparator();
        } else if (child.IsPopup()) {
          auto* sub = into->addMenu(QString::fromStdString(child.text));
          self(self, sub, child);
        } else {
          // These are the module's own ids and get no record, so OnCommand passes them to the
          // target.
          AddCommandAction(into, child.text, child.commandId);
        }
      }
    };
    for (const ModuleMenuItem& position : menu->positions) {
      if (!position.IsPopup()) continue;
      auto* popup = new QMenu(QString::fromStdString(position.text), MenuBar());
      fill(fill, popup, position);
      // States are fetched just before the popup appears, because the module may have changed them
      // since it was loaded.
      QObject::connect(popup, &QMenu::aboutToShow, popup, [this] { RefreshModuleCommands(); });
      MenuBar()->addMenu(popup);
      // The ids of several popups add up in this list; ClearMenus empties it.
      CollectCommands(position, &moduleCommands_);
    }
  }
  if (menu && menu->acceleratorId == acceleratorId && !menu->accelerators.empty()) {
    accelerators_ = menu->accelerators;
    if (widget_)
      for (const ModuleAccelerator& accelerator : accelerators_) {
        // Placed on the widget itself, not in a menu, so the key works without a visible entry and
        // ClearMenus can find the action again.
        auto* shortcut = new QAction(widget_);
        shortcut->setShortcut(QKeySequence(QString::fromStdString(accelerator.key), QKeySequence::PortableText));
        shortcut->setShortcutContext(Qt::WindowShortcut);
        // Copied for the lambda, because a reference into accelerators_ would dangle once the list
        // is replaced.
        const int32_t id = accelerator.commandId;
        QObject::connect(shortcut, &QAction::triggered, shortcut, [this, id] { OnCommand(id); });
        widget_->addAction(shortcut);
      }
  }
  if (widget_) {
    widget_->show();
    widget_->setEnabled(true);
    widget_->update();
  }
  return S_OK;
}

// ---- the tool-bar variant -------------------------------------------------------------------

HRESULT CMenubarControl::MakeToolBar(const char* name, const kv::gui::ResourceModule* resources, int32_t resourceId,
                                     int32_t imageWidth, uint32_t mask) {
  if (!widget_) return S_FALSE;
  // Made once; later calls only rename it and replace the pictures, and its buttons stay.
  if (!widget_->toolBar) {
    widget_->toolBar = new QToolBar(widget_);
    widget_->toolBar->show();
  }
  widget_->toolBar->setObjectName(QString::fromLatin1(name));
  widget_->toolBar->setWindowTitle(QString::fromLatin1(name));
  // From here on S_FALSE means that the tool bar exists but got no new pictures; an earlier strip
  // is kept.
  if (!resources) return S_FALSE;
  const kv::gui::Picture picture = resources->LoadPicture(resourceId);
  if (picture.IsNone()) return S_FALSE;
  // Only the low 24 bits of the mask form the key colour: 0x02C0C0C0 is used as 0x00C0C0C0.
  const QImage keyed = kv::gui::ApplyKeyColour(*picture.Image(), kv::gui::OleColor(mask & 0x00FFFFFF));
  toolImages_ = std::make_unique<kv::gui::ImageStrip>(keyed, imageWidth, false);
  return S_OK;
}

HRESULT CMenubarControl::LoadToolbarImageList(kv::gui::FrameCommandSink*, const kv::gui::ResourceModule* resources,
                                              int32_t resourceId, int32_t imageWidth, int32_t, uint32_t mask) {
  return MakeToolBar("DTM Toolbar", resources, resourceId, imageWidth, mask);
}

// Turns the model's menu into tool-bar buttons, one for each top-level popup, while nested popups
// stay inside their parent's menu. Missing pictures end the call early, but once the pictures are
// loaded, a missing or failing model still gives S_OK.
HRESULT CMenubarControl::LoadImageList(IUnknown* model, kv::gui::FrameCommandSink* commandSink,
                                       const kv::gui::ResourceModule* resources, int32_t resourceId, int32_t imageWidth,
                                       int32_t, uint32_t mask) {
  const HRESULT made = MakeToolBar("", resources, resourceId, imageWidth, mask);
  if (made != S_OK) return made;
  kv::ComPtr<IGuiXmlModel> presentation;
  if (!model || FAILED(ModelOf(model, &presentation))) return S_OK;
  sink_ = commandSink;
  Variant rows;
  if (FAILED(presentation->GetMenubarItems(&rows))) return S_OK;
  std::vector<QMenu*> open;
  int32_t dropdowns = 0;
  const int32_t count = TableRows(rows);
  for (int32_t r = 0; r < count; ++r) {
    Row row;
    if (!ReadRow(rows, r, 4, &row)) continue;
    const int32_t id = kFirstMenuCommand + static_cast<int32_t>(commands_.size());
    switch (row.kind) {
      case kMENUITEM:
        // An entry outside any popup gets a record but no action, so it takes up an id without
        // appearing.
        commands_.push_back({row.id, row.action, false, nullptr, -1, 0, commandSink});
        if (!open.empty()) AddCommandAction(open.back(), row.label, id);
        break;
      case kPOPUP_BEGIN: open.push_back(new QMenu(QString::fromStdString(row.label), widget_->toolBar)); break;
      case kPOPUP_END: {
        if (open.empty()) break;
        QMenu* done = open.back();
        open.pop_back();
        if (!open.empty()) {
          open.back()->addMenu(done);
          break;
        }
        // The end row's label names the button, and the popup's title steps in when that label is
        // empty. The button uses the id computed above, so its record has to be the next one
        // appended.
        kv::IgnoreFailed(
            AddButton(row.label.empty() ? done->title().toStdString() : row.label, id, commandSink, kButtonEnabled, 0),
            "AddButton");
        commands_.push_back({"", 0, true, done, dropdowns++, 0, commandSink});
        break;
      }
      case kSEPARATOR:
        if (!open.empty()) open.back()->addSeparator();
        break;
      default: break;
    }
  }
  // Popups still open were not attached to another menu. They are children of the tool bar and not
  // of one another, so deleting one does not delete the next.
  for (QMenu* menu : open) delete menu;
  return S_OK;
}

// Takes the command id as it is, whereas AddToolbarButton expects a table index and adds
// kFirstMenuCommand, turning 3 into 1327.
HRESULT CMenubarControl::AddButton(const std::string& item, int32_t commandId, kv::gui::FrameCommandSink*,
                                   uint8_t state, uint8_t style) {
  QToolBar* tools = ToolBar();
  if (!tools) return S_FALSE;
  AddToolButton(new QAction(QString::fromStdString(StripMnemonics(item)), tools), commandId, state, style);
  return S_OK;
}

HRESULT CMenubarControl::AddToolbarButton(int32_t imageId, int32_t commandId, kv::gui::FrameCommandSink*, uint8_t state,
                                          uint8_t style) {
  QToolBar* tools = ToolBar();
  if (!tools) return S_FALSE;
  auto* action = new QAction(tools);
  // An index outside the strip, or no strip, gives a button without a picture.
  if (toolImages_ && imageId >= 0 && imageId < toolImages_->Count())
    action->setIcon(QIcon(QPixmap::fromImage(toolImages_->Image(imageId))));
  AddToolButton(action, commandId + kFirstMenuCommand, state, style);
  return S_OK;
}

// Expects an existing tool bar, which both callers have tested. State 0x05 with style 0 gives a
// button that is checked, enabled and visible.
void CMenubarControl::AddToolButton(QAction* action, int32_t commandId, uint8_t state, uint8_t style) {
  action->setProperty(kButtonCommand, commandId);
  // A checked state makes the button checkable even without the check style, as the check could
  // not show otherwise.
  action->setCheckable((style & kCheckStyle) != 0 || (state & kButtonChecked) != 0);
  action->setChecked((state & kButtonChecked) != 0);
  action->setEnabled((state & kButtonEnabled) != 0);
  action->setVisible((state & kButtonHidden) == 0);
  if (toolTips_ && commandId != 0)
    action->setToolTip(QString::fromStdString(toolTips_->LoadString(commandId).value_or("")));
  ToolBar()->addAction(action);
  QObject::connect(action, &QAction::triggered, action, [this, commandId] { OnCommand(commandId); });
  actions_[commandId] = action;
}

// Searches the tool bar and not actions_, because ClearMenus empties that map while the buttons
// stay, and a menu entry may have taken over the same id.
QAction* CMenubarControl::ButtonOf(int32_t commandId) const {
  QToolBar* tools = ToolBar();
  if (!tools) return nullptr;
  for (QAction* action : tools->actions())
    if (action->property(kButtonCommand).toInt() == commandId && action->property(kButtonCommand).isValid())
      return action;
  return nullptr;
}

// The button methods answer 0 when the button was found and 1 when it was not.
int32_t CMenubarControl::EnableButton(int32_t commandId, bool enable) {
  QAction* button = ButtonOf(commandId);
  if (!button) return 1;
  button->setEnabled(enable);
  return 0;
}

int32_t CMenubarControl::IsButtonEnabled(int32_t commandId, bool* enabled) const {
  return ButtonState(commandId, &QAction::isEnabled, enabled);
}

int32_t CMenubarControl::CheckButton(int32_t commandId, bool check) {
  QAction* button = ButtonOf(commandId);
  if (!button) return 1;
  // Unchecking leaves the button checkable, so the user can still toggle it.
  if (check) button->setCheckable(true);
  button->setChecked(check);
  return 0;
}

int32_t CMenubarControl::IsButtonChecked(int32_t commandId, bool* checked) const {
  return ButtonState(commandId, &QAction::isChecked, checked);
}

// Shared by the two queries, which pass the QAction getter to call. On a result of 1 the answer is
// left unwritten.
int32_t CMenubarControl::ButtonState(int32_t commandId, bool (QAction::*read)() const, bool* answer) const {
  QAction* button = ButtonOf(commandId);
  if (!button || !answer) return 1;
  *answer = (button->*read)();
  return 0;
}

// Renews the tips of existing buttons and keeps the resources for buttons added later. A null
// module clears the tips.
void CMenubarControl::SetToolTipInstance(const kv::gui::ResourceModule* resources) {
  toolTips_ = resources;
  QToolBar* tools = ToolBar();
  if (!tools) return;
  for (QAction* action : tools->actions()) {
    const int32_t id = action->property(kButtonCommand).toInt();
    if (!action->property(kButtonCommand).isValid()) continue;
    action->setToolTip(resources && id != 0 ? QString::fromStdString(resources->LoadString(id).value_or(""))
                                            : QString());
  }
}

// ---- CQXMenu --------------------------------------------------------------------------------

CQXMenu::CQXMenu() : widget_(new QWidget) {}

CQXMenu::~CQXMenu() { kv::gui::DisposeWidget(widget_); }

// Marks the object dirty and tells the site even if the value stays the same. The widget is only
// repainted and keeps its own enabled state.
HRESULT CQXMenu::put_Enabled(int16_t enabled) {
  enabled_ = enabled != 0;
  dirty_ = true;
  if (site_) site_->PropertyChanged("Enabled");
  if (widget_) widget_->update();
  return S_OK;
}

// Any nonzero value put in comes back as VARIANT_TRUE, so 1 is read back as -1.
HRESULT CQXMenu::get_Enabled(int16_t* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQXMenu::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

}  // namespace kv::fparts
