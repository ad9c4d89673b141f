/*
 * Wraps a Qt tool bar as a COM control: buttons are actions kept by command id, and a triggered
 * action is routed through that id to the button's own sink or, without one, to the shared sink.
 * The image strip has to be loaded before the buttons that use it, because an icon is cut once,
 * when its button is added. Tool tips, in contrast, are worked out again whenever the model is
 * replaced. Sinks are held as plain pointers, so they must outlive the clicks that can reach them.
 */
#include "genericframe/ToolbarControl.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <map>
#include <vector>

#include "guixml/IGuiXmlModel.h"
#include "platform/com/ComServer.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::gframe {

namespace {

// Red sits in the lowest byte: 0x808000 gives red 0, green 128 and blue 128.
QColor FromColorRef(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

class ToolbarControl final : public kv::ComObject<ToolbarControl, IToolbarControl, IWidgetControl> {
public:
  ToolbarControl() : bar_(new QToolBar) {
    bar_->setObjectName("ToolbarControl");
    bar_->setIconSize(QSize(16, 16));
    bar_->setMovable(false);
    bar_->setFloatable(false);
  }
  ~ToolbarControl() override { kv::gui::DisposeWidget(bar_); }

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = bar_;
    return bar_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ---- IToolbarControl
  HRESULT GetMaxSize(int32_t* width, int32_t* height) override {
    if (!width || !height) return E_POINTER;
    if (!bar_) return E_UNEXPECTED;
    const QSize hint = bar_->sizeHint();
    *width = hint.width();
    *height = hint.height();
    return S_OK;
  }
  HRESULT LoadImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, int32_t imageWidth,
                        int32_t /*imageHeight*/, int32_t /*grow*/, uint32_t mask) override {
    if (!resources) return E_POINTER;
    const kv::gui::Picture picture = resources->LoadPicture(resourceId);
    if (picture.IsNone()) return E_FAIL;
    // A failed load has returned by now, so the previous strip stays in use. The key colour is
    // applied to the whole picture before it is cut.
    strip_ = kv::gui::ImageStrip(kv::gui::ApplyKeyColour(*picture.Image(), FromColorRef(mask)), imageWidth, false);
    return S_OK;
  }
  HRESULT AddButton(int32_t image, int32_t commandId, const std::string& name, kv::gui::FrameCommandSink* sink,
                    int32_t state, int32_t style) override {
    if (!bar_) return E_UNEXPECTED;
    // A separator gets no entry in the button map, so its command id cannot be looked up later.
    if (style == kStyleSeparator) {
      bar_->addSeparator();
      return S_OK;
    }
    QAction* action = bar_->addAction(QIcon(QPixmap::fromImage(strip_.Image(image))), QString());
    action->setObjectName(QString::fromStdString(name));
    action->setCheckable(style == kStyleCheck);
    // The check mark needs a checkable action, so this follows setCheckable. State 5 with
    // kStyleCheck gives a visible button that is enabled (4) and checked (1).
    action->setChecked((state & kButtonChecked) != 0);
    action->setEnabled((state & kButtonEnabled) != 0);
    action->setVisible((state & kButtonHidden) == 0);
    Button button{action, name, sink};
    buttons_[commandId] = button;
    // Listening to triggered rather than toggled lets CheckButton change the mark without sending
    // a command.
    QObject::connect(action, &QAction::triggered, bar_, [this, commandId](bool checked) { Fire(commandId, checked); });
    // Has to follow the map assignment, since the name and action are read from the stored entry.
    ApplyTip(commandId);
    return S_OK;
  }
  HRESULT SetResourceInstance(const kv::gui::ResourceModule* resources) override {
    resources_ = resources;
    return S_OK;
  }
  HRESULT CheckButton(int32_t commandId, bool checked) override {
    QAction* action = Find(commandId);
    if (!action) return E_INVALIDARG;
    action->setChecked(checked);
    return S_OK;
  }
  HRESULT EnableButton(int32_t commandId, bool enabled) override {
    QAction* action = Find(commandId);
    if (!action) return E_INVALIDARG;
    action->setEnabled(enabled);
    return S_OK;
  }
  HRESULT Initialize(IUnknown* model, kv::gui::FrameCommandSink* sink) override {
    sink_ = sink;
    return SetModel(model);
  }
  HRESULT LoadModuleToolbar(int32_t /*toolbarId*/, const kv::gui::ResourceModule* /*resources*/,
                            kv::gui::FrameCommandSink* sink, IUnknown* /*resourceInfo*/, bool /*standAlone*/) override {
    // A module's tool bar comes from its own resources, which are never loaded: only the
    // command sink changes.
    sink_ = sink;
    return S_FALSE;
  }
  // None of the buttons writes or names a function: the values are kept only.
  HRESULT SetWriteHandling(bool writable) override {
    writable_ = writable;
    return S_OK;
  }
  HRESULT SetDisabledFunctionIds(const std::string& ids) override {
    disabledIds_ = ids;
    return S_OK;
  }
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state) override {
    busId_ = busId;
    state_ = state;
    return S_OK;
  }
  HRESULT SetModel(IUnknown* model) override {
    // Dropping the old model first means a null argument leaves none, and the tips fall back to
    // the button names.
    model_.Reset();
    if (model) model_ = kv::QueryAs<kv::guixml::IGuiXmlModel>(model);
    for (const auto& [id, button] : buttons_) ApplyTip(id);
    return S_OK;
  }
  HRESULT GetButtonState(int32_t commandId, int32_t* state) override {
    if (!state) return E_POINTER;
    QAction* action = Find(commandId);
    // The state bits never combine to a negative value, so -1 cannot be mistaken for a real state.
    if (!action) {
      *state = -1;
      return S_FALSE;
    }
    *state = (action->isEnabled() ? kButtonEnabled : 0) | (action->isChecked() ? kButtonChecked : 0) |
             (action->isVisible() ? 0 : kButtonHidden);
    return S_OK;
  }
  HRESULT GetToolTip(int32_t commandId, std::string* tip) override {
    if (!tip) return E_POINTER;
    QAction* action = Find(commandId);
    if (!action) return E_INVALIDARG;
    *tip = action->toolTip().toStdString();
    return S_OK;
  }
  HRESULT Click(int32_t commandId) override {
    QAction* action = Find(commandId);
    if (!action) return E_INVALIDARG;
    if (!action->isEnabled() || !action->isVisible()) return S_FALSE;
    // Takes the same path as a user's click: a checkable action toggles, then the triggered signal
    // leads to Fire with the new mark.
    action->trigger();
    return S_OK;
  }

private:
  struct Button {
    QPointer<QAction> action;
    std::string name;
    kv::gui::FrameCommandSink* sink = nullptr;
  };

  // Null means either an unknown id or an action that Qt has already deleted.
  QAction* Find(int32_t commandId) const {
    const auto at = buttons_.find(commandId);
    return at == buttons_.end() ? nullptr : at->second.action.data();
  }
  void ApplyTip(int32_t commandId) {
    // Indexing would insert an empty entry for an unknown id; both callers pass ids that are
    // already in the map.
    Button& button = buttons_[commandId];
    if (!button.action || button.name.empty()) return;
    std::string label;
    // Only S_OK with a non-empty label counts; otherwise the button name itself becomes the tip.
    if (model_ && model_->GetGuiLabel(button.name, &label) == S_OK && !label.empty()) {
      button.action->setToolTip(QString::fromStdString(label));
    } else {
      button.action->setToolTip(QString::fromStdString(button.name));
    }
  }
  void Fire(int32_t commandId, bool checked) {
    const auto at = buttons_.find(commandId);
    if (at == buttons_.end()) return;
    // The shared sink is read at click time, so replacing it takes effect at once, but only for
    // buttons added with a null sink.
    kv::gui::FrameCommandSink* sink = at->second.sink ? at->second.sink : sink_;
    if (sink) sink->ExecuteCommand(commandId, checked);
  }

  // Turns null when Qt deletes the tool bar, for instance together with a parent widget, hence the
  // null tests before use.
  QPointer<QToolBar> bar_;
  kv::gui::ImageStrip strip_;
  std::map<int32_t, Button> buttons_;
  const kv::gui::ResourceModule* resources_ = nullptr;
  kv::gui::FrameCommandSink* sink_ = nullptr;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  bool writable_ = true;
  std::string disabledIds_;
  std::string busId_;
  int32_t state_ = 2;
};

}  // namespace

HRESULT CreateToolbarControl(IUnknown* outer, REFIID iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return kv::MakeCom<ToolbarControl>()->QueryInterface(iid, object);
}

}  // namespace kv::gframe
