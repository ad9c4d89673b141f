/*
 * Keeps one popup menu in step with a device variable. LoadEntries reads the possible entries,
 * SetPlace remembers where the popup hangs, and Bind attaches four observers that Enable then
 * switches on. What they report comes back through Notify, which updates the flags behind Ready
 * and tells the caller whether to call Rebuild; that replaces the QMenu at the same position.
 * Release undoes Bind and leaves the object fit for another one.
 */
#include "framecontrols/menubar/EnumPopup.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "displaycontrols/static/StaticCallbacks.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/com/ComCreate.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {

// The QPointers turn null when Qt deletes the bar or the menu, so RebuildMenu can tell that its
// parent is gone.
struct CEnumPopup::Widgets {
  QPointer<QWidget> parent;
  QPointer<QMenu> menu;
  int32_t position = 0;
};

CEnumPopup::CEnumPopup(int32_t index, std::string menuId, std::string variableId, std::string label, bool online)
    : index_(index),
      menuId_(std::move(menuId)),
      variableId_(std::move(variableId)),
      label_(std::move(label)),
      online_(online),
      widgets_(new Widgets) {
  // The kinds are set once here, since Bind relies on them and does not set them itself.
  for (size_t j = 0; j < bindings_.size(); ++j) bindings_[j].SetObserverKind(kEnumBindingKinds[j]);
}

CEnumPopup::~CEnumPopup() {
  Release();
  delete widgets_;
}

HRESULT CEnumPopup::LoadEntries(IUnknown* model) {
  const HRESULT hr = list_.LoadParameterInfo(variableId_, kv::guixml::PAR_VARIABLE, model);
  return FAILED(hr) ? hr : S_OK;
}

void CEnumPopup::SetPlace(Place place) {
  widgets_->parent = place.parent;
  widgets_->position = place.position;
  const QList<QAction*> actions = place.parent ? place.parent->actions() : QList<QAction*>();
  // A position outside the action list leaves the menu pointer as it was.
  if (place.position >= 0 && place.position < actions.size()) widgets_->menu = actions[place.position]->menu();
}

QMenu* CEnumPopup::Menu() const { return widgets_->menu; }

bool CEnumPopup::Bind(ISDKManager* manager, ISDKObserverCallback* forward) {
  const int32_t access = online_ ? 1 : 0;
  for (size_t j = 0; j < bindings_.size(); ++j) {
    kv::ComPtr<IStaticStatusCallback> callback;
    if (FAILED(kv::CreateInstance(kv::display::kStaticStatusCallbackProgId, &callback)) || !callback) {
      Release();
      return false;
    }
    // The id carries both popup and binding: popup 2 with binding 3 gives 2 * 128 + 3 = 259. The
    // receiver splits it again by division and remainder.
    const int32_t id = index_ * kCallbacksPerPopup + static_cast<int32_t>(j);
    kv::IgnoreFailed(callback->SetRawObserverWindow(forward, id), "SetRawObserverWindow");
    callbacks_[j] = kv::ComPtr<IUnknown>(callback.Get());
    const kv::ComPtr<ISDKObserverCallback> asCallback = kv::QueryAs<ISDKObserverCallback>(callback.Get());
    bindings_[j].SetCallbackId(access, id);
    kv::IgnoreFailed(bindings_[j].AttachObserver(variableId_, manager, asCallback.Get(), access), "AttachObserver");
  }
  bound_ = true;
  return true;
}

void CEnumPopup::Enable() {
  const int32_t access = online_ ? 1 : 0;
  for (auto& binding : bindings_) kv::IgnoreFailed(binding.EnableObserver(access), "EnableObserver");
}

// Also runs after a Bind that stopped halfway, when the later callback slots are still empty.
void CEnumPopup::Release() {
  bound_ = false;
  for (size_t j = 0; j < bindings_.size(); ++j) {
    // Read before detaching, so that the kind can be put back whatever DetachObservers leaves
    // behind.
    const int32_t kind = bindings_[j].GetObserverKind();
    kv::IgnoreFailed(bindings_[j].DetachObservers(), "DetachObservers");
    bindings_[j].SetObserverKind(kind);  // a later binding needs it again
    if (const auto callback = kv::QueryAs<IStaticStatusCallback>(callbacks_[j].Get()))
      kv::IgnoreFailed(callback->SetRawObserverWindow(nullptr, 0), "SetRawObserverWindow");
    callbacks_[j].Reset();
  }
}

// Null values, failed conversions and unknown attributes change nothing and ask for no rebuild.
bool CEnumPopup::Notify(int32_t attribute, const Variant& value) {
  if (value.IsNull()) return false;
  const bool wasReady = Ready();
  bool changed = false;
  if (attribute == kBindValidEnums) {
    if (list_.SetValidEntries(value, 1) != 0) return false;
    entriesKnown_ = true;
    changed = true;
  } else {
    // ChangeType converts in place, so it works on a copy of the const argument.
    Variant number = value;
    if (FAILED(number.ChangeType(VT_I4))) return false;
    const int32_t v = number.I4();
    switch (attribute) {
      case kBindValidity: valid_ = v != 0; break;
      case kBindAvailable: available_ = v != 0; break;
      case kBindValue:
        // The first value counts as a change even if it is 0, which current_ already holds at the
        // start.
        changed = !valueKnown_ || current_ != v;
        valueKnown_ = true;
        current_ = v;
        break;
      default: return false;
    }
  }
  // Gaining or losing readiness asks for a rebuild, because the enabled state changes. While
  // ready, only new entries or a different value do; validity going from 1 to 2 does not.
  return wasReady != Ready() || (Ready() && changed);
}

int32_t CEnumPopup::ShownCount() const {
  // A value listed twice would otherwise reach into the next command's identifiers.
  return std::min(list_.entries.GetCount(), EntryCount());
}

int32_t CEnumPopup::ShownValue(int32_t i) const {
  int32_t key = 0;
  list_.entries.GetKey(i, &key);
  return key;
}

std::string CEnumPopup::ShownText(int32_t i) const {
  std::string text;
  list_.entries.GetText(i, &text);
  return text;
}

void CEnumPopup::RebuildMenu() {
  QWidget* parent = widgets_->parent;
  if (!parent) return;
  auto* menu = new QMenu(QString::fromStdString(label_), parent);
  const int32_t shown = ShownCount();
  for (int32_t i = 0; i < shown; ++i) {
    QAction* action = menu->addAction(QString::fromStdString(ShownText(i)));
    // Command ids run on from firstCommand_ in display order, so entry i uses the record at that
    // offset in the owner's command table.
    action->setData(firstCommand_ + i);
    action->setCheckable(true);
    action->setChecked(ShownValue(i) == current_);
    if (onAction) onAction(action, firstCommand_ + i);
  }
  menu->menuAction()->setEnabled(Ready());
  const QList<QAction*> actions = parent->actions();
  const int32_t position = widgets_->position;
  if (position >= 0 && position < actions.size()) {
    QAction* old = actions[position];
    // Inserting before removing keeps the position: with the old action at 2, the new one takes 2
    // and the old one moves to 3 before it goes.
    parent->insertAction(old, menu->menuAction());
    parent->removeAction(old);
    // Deferred deletion lets a signal still being delivered from the old menu finish first.
    if (QMenu* oldMenu = old->menu(); oldMenu && oldMenu != menu) oldMenu->deleteLater();
  } else {
    parent->addAction(menu->menuAction());
  }
  widgets_->menu = menu;
}

}  // namespace kv::fparts
