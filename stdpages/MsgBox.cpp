// The in-page message box (KvStdControls.clsMsgBox): a parameter page laid over the host's client
// area with the prompt, an optional input row bound to a device variable, OK and Cancel.
#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

#include "paramcontrols/BRVControls.h"
#include "platform/com/ComServer.h"
#include "platform/gui/ControlHost.h"
#include "platform/trace/IgnoreFailed.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdControls.h"
#include "stdpages/StdParamPage.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"

namespace kv::stdpages {
namespace {

// Puts one message box into the caller's control collection as a display control and turns what
// the user does there into a button code for the caller's event sink. MsgBox holds the state;
// BoxEvents is the sink the display calls, and it passes events on through Shown, which drops them
// once no box stands. Create lays out the prompt row, the optional input row and two buttons whose
// tags 1 and 2 are the codes Press raises. RemoveMsgBox takes the box down and re-enables what
// DisableControls switched off.
constexpr const char* kBoxName = "YYYUserMessageYYY";
constexpr const char* kPromptRow = "brvMsg";

// The order matters: 48 is 32 + 16, so it must be tested before the bit test or it would give the
// question image. 80 is 64 + 16, lacks bit 32 and needs its own line. 64 alone ends at the
// information image.
int32_t IconImage(int32_t icon) {
  if (icon == 16) return brvImageCritical;
  if (icon == 48) return brvImageExclamation;
  if (icon == 80) return brvImageQuestion;
  if (icon & 32) return brvImageQuestion;
  return brvImageInformation;
}

class MsgBox;

// Five of the handlers do work; the rest answer S_OK because the interface needs them. The pointer
// back to the MsgBox is not counted, so whoever holds this sink does not keep the MsgBox alive.
class BoxEvents final : public kv::ComObject<BoxEvents, IBRVDisplayEvents> {
public:
  void Attach(MsgBox* box) { box_ = box; }
  HRESULT ItemGotFocus(int32_t) override { return S_OK; }
  HRESULT ItemLostFocus(int32_t) override { return S_OK; }
  HRESULT ItemMenuClick(int32_t, int32_t) override { return S_OK; }
  HRESULT ItemKeyDown(int32_t, int16_t, int16_t) override { return S_OK; }
  HRESULT ItemKeyPress(int32_t, int16_t) override { return S_OK; }
  HRESULT ItemKeyUp(int32_t, int16_t, int16_t) override { return S_OK; }
  HRESULT ActionLayout(int32_t) override { return S_OK; }
  HRESULT ActionClick(int32_t item) override;
  HRESULT ParameterLayout(int32_t) override { return S_OK; }
  HRESULT ParameterChange(int32_t) override { return S_OK; }
  HRESULT ParameterItemCheck(int32_t, int16_t) override { return S_OK; }
  HRESULT ParameterIcon1Click(int32_t) override { return S_OK; }
  HRESULT ParameterIcon2Click(int32_t) override { return S_OK; }
  HRESULT ParameterClick(int32_t) override { return S_OK; }
  HRESULT ParameterStartEdit(int32_t) override { return S_OK; }
  HRESULT ParameterEndEdit(int32_t, bool) override { return S_OK; }
  HRESULT ParameterStatusChange(int32_t item) override;
  HRESULT ButtonLayout(int32_t) override { return S_OK; }
  HRESULT ButtonClick(int32_t button) override;
  HRESULT KeyDown(int16_t& keyCode, int16_t& shift) override;
  HRESULT KeyPress(int16_t&) override { return S_OK; }
  HRESULT KeyUp(int16_t&, int16_t&) override { return S_OK; }
  HRESULT Click() override { return S_OK; }
  HRESULT DisplayClose() override;
  HRESULT DisplayRestore() override { return S_OK; }
  HRESULT DisplayMaximize() override { return S_OK; }

private:
  template <class Fn>
  HRESULT Shown(Fn&& fn);
  MsgBox* box_ = nullptr;
};

class MsgBox final : public kv::ComObject<MsgBox, IMsgBox> {
public:
  MsgBox() : events_(kv::MakeCom<BoxEvents>()) { events_->Attach(this); }
  // The sink may outlive this object, so it forgets its MsgBox first: an event that still arrives
  // ends at the null test in BoxEvents::Shown. The control itself is not removed here; that is
  // left to RemoveMsgBox.
  ~MsgBox() override {
    events_->Attach(nullptr);
    if (box_) kv::IgnoreFailed(box_->SetEventSink(nullptr), "SetEventSink");
  }

  // The caller gets its own reference: the temporary ComPtr takes one and Detach hands it over.
  // With no button set, the answer is null and S_OK.
  HRESULT get_OkButton(IBRVButton** button) override {
    if (!button) return E_POINTER;
    *button = ComPtr<IBRVButton>(okButton_).Detach();
    return S_OK;
  }
  HRESULT putref_OkButton(IBRVButton* button) override {
    okButton_ = button;
    return S_OK;
  }
  // Names are recorded, not pointers, so EnableControls can pass over a control that was removed
  // in between. A control that is already disabled is not listed, or EnableControls would later
  // switch on something this object never switched off.
  HRESULT DisableControls(kv::gui::ControlCollection* controls) override {
    disabled_.emplace();
    if (!controls) return S_OK;
    for (std::size_t i = 0; i < controls->Count(); ++i) {
      kv::gui::ControlHost* host = controls->Item(i);
      QWidget* widget = host ? host->Widget() : nullptr;
      if (!widget || !host->Visible() || !(widget->focusPolicy() & Qt::TabFocus) ||
          kv::gui::SameControlName(host->Name(), kBoxName) || !widget->isEnabled())
        continue;
      widget->setEnabled(false);
      disabled_->push_back(host->Name());
    }
    return S_OK;
  }
  HRESULT EnableControls(kv::gui::ControlCollection* controls) override {
    if (disabled_ && controls) {
      for (const std::string& name : *disabled_) {
        kv::gui::ControlHost* host = controls->Item(name);
        if (QWidget* widget = host ? host->Widget() : nullptr) widget->setEnabled(true);
      }
    }
    disabled_.reset();
    return S_OK;
  }
  HRESULT CreateMsgBox(kv::gui::ControlCollection* controls, i_enumDDMessageIcons icon, const std::string& title,
                       const std::string& prompt, std::string* helpString, int32_t delay, ICDDVariable* inputVariable,
                       bool inplace) override {
    return kv::brv::Guard([&] { Create(controls, icon, title, prompt, helpString, delay, inputVariable, inplace); });
  }
  HRESULT oldCreateMsgBox(kv::gui::ControlCollection*, const std::string&, const std::string&, int32_t,
                          const Variant&) override {
    return S_OK;
  }
  // The sink is detached before the control goes, so that a close event from the removal is not
  // reported as a button press. Failures are ignored because the fields must be cleared in any
  // case: IsActive and BoxEvents::Shown go by them.
  HRESULT RemoveMsgBox(kv::gui::ControlCollection* controls) override {
    okButton_ = nullptr;
    Ignore([&] {
      if (box_) kv::IgnoreFailed(box_->SetEventSink(nullptr), "SetEventSink");
      if (boxHost_ && controls) kv::IgnoreFailed(controls->Remove(kBoxName), "Remove");
    });
    boxHost_ = nullptr;
    box_ = nullptr;
    controls_ = nullptr;
    return EnableControls(controls);
  }
  HRESULT SizeToParent() override {
    return kv::brv::Guard([&] { Place(true); });
  }
  HRESULT SetPosition() override {
    return kv::brv::Guard([&] { Place(false); });
  }
  HRESULT IsActive(bool* active) override {
    if (!active) return E_POINTER;
    *active = boxHost_ != nullptr;
    return S_OK;
  }
  // Only the low 32 bits of the window id fit the interface's int32_t. The result is 0 when there
  // is no box.
  HRESULT get_Handle(int32_t* handle) override {
    if (!handle) return E_POINTER;
    *handle = 0;
    Ignore([&] {
      if (QWidget* widget = boxHost_ ? boxHost_->Widget() : nullptr)
        *handle = static_cast<int32_t>(static_cast<uint32_t>(widget->winId()));
    });
    return S_OK;
  }
  HRESULT SetEventSink(IMsgBoxEvents* sink) override {
    sink_ = sink;
    return S_OK;
  }
  // Kept without a reference, unlike the event sink, so the host must stay alive until it is
  // replaced or this object is gone. Place queries it.
  HRESULT SetHost(IUnknown* host) override {
    host_ = host;
    return S_OK;
  }

  // ---- the box's events
  bool Shown() const { return box_ != nullptr; }
  void ShowHelpTip(int32_t item) {
    ComPtr<IBRVToolTip> tip;
    Check(box_->DisplayToolTip(Variant(item), 3.0f, tip.ReleaseAndGetAddressOf()));
    NotNull(tip);
    QWidget* container = nullptr;
    Check(box_->get_ControlsContainer(&container));
    int32_t height = container ? container->height() : 0;
    // With an input row the tip gets the prompt row's height instead of the whole container's. If
    // that height can't be read, the container's stands.
    if (input_) Ignore([&] { height = RowHost(RowAt(box_.Get(), Variant(kPromptRow)).Get())->Height(); });
    if (ComPtr<IWidgetControl> control = kv::QueryAs<IWidgetControl>(tip.Get())) {
      QWidget* widget = nullptr;
      if (SUCCEEDED(control->GetWidget(&widget)) && widget && container) {
        widget->resize(widget->width(), height);
        widget->move(widget->x(), container->y());
      }
    }
    Check(tip->put_ParagraphAlignment(Variant(int32_t(0))));
    Check(tip->put_FontName(Variant("Arial")));
    Check(tip->put_FontSize(Variant(int32_t(8))));
    const Variant tag = RowTag(RowAt(box_.Get(), Variant(item)).Get());
    Variant text = tag;
    if (FAILED(text.ChangeType(VT_BSTR))) text = Variant(std::string());
    Check(tip->AddText(text.Bstr(), Variant()));
  }
  void OnActionClick(int32_t item) {
    if (hasHelp_) ShowHelpTip(item);
  }
  // 112, 13 and 27 are the Windows key codes of F1, Enter and Escape. Enter reads the tag of
  // button 1, which is 1, and so presses button 1; Escape presses button 2, whose tag 2 stores no
  // input.
  void OnKeyDown(int16_t keyCode) {
    if (keyCode == 112) ShowHelpTip(1);
    if (keyCode == 13) Press(ButtonTagIndex(1));
    if (keyCode == 27) Press(2);
  }
  void OnStatusChange(int32_t item) {
    Ignore([&] {
      ComPtr<IBRVEdit> edit = RowEdit(RowAt(box_.Get(), Variant(item)).Get());
      if (edit && Val<int32_t>(edit, &IBRVEdit::get_ValueError) == 0) Check(edit->put_ValueForeColor(0));
    });
  }
  // A button pressed: the typed input stored into the variable (OK only), then the event.
  void Press(int32_t index) {
    ComPtr<IBRVButton> button = ButtonAt(index);
    Variant tag;
    Check(button->get_Tag(&tag));
    if (FAILED(tag.ChangeType(VT_I4))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
    // ReadControlValue has to run first, as the value is then taken from the row's object and not
    // from the control. A Null value leaves the caller's variable as it was. Errors in here are
    // ignored, so the button's event goes out all the same.
    if (input_ && tag.I4() == 1) {
      Ignore([&] {
        ComPtr<IUnknown> row = RowAt(box_.Get(), Variant(NameOf(input_.Get())));
        ReadControlValue(row.Get());
        // The value went into the row's copy of the variable; the caller's variable takes it.
        ComPtr<ICDDVariable> copy = Get<ICDDVariable>(RowObject(row.Get()), &ICDDObject::get_CastToVariable);
        ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(NotNull(copy), &ICDDVariable::get_Value);
        Variant v;
        Check(NotNull(value)->get_ValueAsVariant(&v));
        if (!v.IsNull()) Check(input_->put_ValueAsVariant(v));
      });
    }
    // Set before the event is raised: if the listener closes the box from its handler, OnClose
    // finds a code above 0 and does not raise a second one.
    lastCode_ = tag.I4();
    Raise(lastCode_);
  }
  // Closing without a button counts as Cancel: with the two buttons from Create, button 2 has tag
  // 2 and the listener gets ButtonClick(2). A single button would give its own code.
  void OnClose() {
    if (!box_ || lastCode_ > 0) return;
    Variant tag;
    const bool one = Val<int32_t>(Buttons(), &IBRVButtons::Count) == 1;
    Check(ButtonAt(one ? 1 : 2)->get_Tag(&tag));
    if (FAILED(tag.ChangeType(VT_I4))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
    Raise(tag.I4());
  }

private:
  void Raise(int32_t code) {
    // The local copy holds a reference, so a listener that calls SetEventSink from its handler
    // does not free the object whose method is still running.
    ComPtr<IMsgBoxEvents> sink = sink_;
    if (sink) kv::IgnoreFailed(sink->ButtonClick(code), "ButtonClick");
  }
  ComPtr<IBRVButtons> Buttons() {
    return ComPtr<IBRVButtons>(NotNull(Get<IBRVButtons>(box_, &IBRVDisplay::get_Buttons)));
  }
  ComPtr<IBRVButton> ButtonAt(int32_t index) {
    ComPtr<IBRVButton> button;
    Check(Buttons()->Item(Variant(index), button.ReleaseAndGetAddressOf()));
    return ComPtr<IBRVButton>(NotNull(button));
  }
  int32_t ButtonTagIndex(int32_t index) {
    Variant tag;
    Check(ButtonAt(index)->get_Tag(&tag));
    if (FAILED(tag.ChangeType(VT_I4))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
    return tag.I4();
  }

  void Create(kv::gui::ControlCollection* controls, i_enumDDMessageIcons icon, const std::string& title,
              const std::string& prompt, std::string* helpString, int32_t delay, ICDDVariable* inputVariable,
              bool inplace) {
    input_ = inputVariable;
    controls_ = controls;
    lastCode_ = 0;
    // RemoveMsgBox clears controls_, hence the second assignment below. It leaves input_ and
    // lastCode_ alone, so these can be set before it.
    if (box_) kv::IgnoreFailed(RemoveMsgBox(controls), "RemoveMsgBox");
    controls_ = controls;
    NotNull(controls);
    // The name is the same for each MsgBox, so a box that another instance left in this collection
    // has to go before the name is used again.
    if (controls->Item(kBoxName)) kv::IgnoreFailed(controls->Remove(kBoxName), "Remove");
    HRESULT hr = S_OK;
    boxHost_ = controls->Add(kProgIdBRVDisplay, kBoxName, nullptr, &hr);
    // Should Add give no host and still leave hr a success code, E_FAIL makes the check fail.
    if (!boxHost_) Check(FAILED(hr) ? hr : E_FAIL);
    box_ = boxHost_->As<IBRVDisplay>();
    NotNull(box_);
    Check(box_->SetEventSink(events_.Get()));
    Check(box_->put_Title(FilterLanguageText(title)));
    Check(box_->put_BorderStyle(inplace ? brvEdgeNone : brvEdgeBorder));
    Check(box_->put_TitleStyle(inplace ? brvTitleNone : brvTitleDialog));
    Check(box_->put_ButtonsAlignment(2));
    Check(box_->put_IconMaxRstHidden(true));
    Check(box_->put_IconCloseHidden(true));
    Check(box_->put_LeftMargin(15));
    Check(box_->put_TopMargin(5));
    Check(box_->put_RightMargin(5));
    Check(box_->put_BottomMargin(5));
    boxHost_->ZOrder(0);
    ComPtr<IBRVCollection> items = Get<IBRVCollection>(box_, &IBRVDisplay::get_Items);
    ComPtr<IBRVAction> promptRow;
    Check(NotNull(items)->AddAction(kPromptRow, ddtypeEditBox, Variant(), promptRow.ReleaseAndGetAddressOf()));
    // The help text goes in and out: if the caller gives none, the input variable's own help is
    // used and also written back through helpString. It is stored as the prompt row's tag, where
    // ShowHelpTip reads it.
    std::string help = helpString ? *helpString : std::string();
    if (help.empty() && input_) {
      help = FilterLanguageText(Val<std::string>(input_, &ICDDVariable::get_Help));
      if (helpString) *helpString = help;
    }
    Check(NotNull(promptRow)->put_Tag(Variant(help)));
    hasHelp_ = !help.empty();
    kv::gui::ControlHost* promptHost = RowHost(promptRow.Get());
    ComPtr<IBRVMenuItem> promptControl = promptHost->As<IBRVMenuItem>();
    Check(NotNull(promptControl)->put_Caption(prompt));
    if (help.empty()) {
      Check(promptControl->put_ButtonMode(brvbuttonNone));
    } else if (QWidget* widget = promptHost->Widget()) {
      widget->setToolTip(QString::fromStdString(GetStdString(1304)));
    }
    promptHost->SetVisible(true);
    ComPtr<IBRVImageList> images = Get<IBRVImageList>(box_, &IBRVDisplay::get_ImageList);
    kv::gui::Picture picture;
    Check(NotNull(images)->get_Image(IconImage(icon), &picture));
    Check(promptControl->put_Icon(picture));
    ComPtr<IUnknown> inputRow;
    if (input_) {
      ComPtr<IBRVParam> param;
      Check(items->AddParameter(NameOf(input_.Get()), brvTypeLong, Variant(), param.ReleaseAndGetAddressOf()));
      inputRow = ComPtr<IUnknown>(NotNull(param));
      UpdateItemRow(inputRow.Get(), kv::QueryAs<ICDDObject>(input_.Get()).Get(), nullptr, RowScope{}, nullptr, false);
      ComPtr<IBRVEdit> edit = RowEdit(inputRow.Get());
      SetRangeRule(NotNull(edit), input_.Get());
      SetStateToolTip(inputRow.Get());
      // The box asks for a value, so the read-only bit is cleared whatever UpdateItemRow set; the
      // other state bits stay.
      Check(param->put_ParamState(RowState(inputRow.Get()) & ~brvStateReadOnly));
      Check(edit->put_Icon2Visible(false));
    }
    ComPtr<IBRVButtons> buttons = Buttons();
    for (int32_t code : {1, 2}) {
      ComPtr<IBRVButton> button;
      Check(buttons->AddButton("", GetStdString(code == 1 ? 1362 : 1363), Variant(), button.ReleaseAndGetAddressOf()));
      Check(NotNull(button)->put_Tag(Variant(code)));
      QPushButton* control = nullptr;
      Check(button->get_Control(&control));
      if (code == 1) {
        okButton_ = button;
        // Any delay above 0 starts OK disabled; its length plays no part here. The caller can
        // reach the button through get_OkButton.
        if (control && delay > 0) control->setEnabled(false);
      }
      if (control) control->setVisible(true);
    }
    Check(box_->put_IconCloseHidden(false));
    QWidget* rows = nullptr;
    Check(box_->get_ControlsContainer(&rows));
    const int32_t line = rows ? QFontMetrics(rows->font()).height() : 16;
    // The 8 lines agree with the 8 per row in Place; change both together.
    Check(box_->put_MenuItemHeight(8 * line));
    Check(box_->SetColumnLayout(-1, 1, -1, 0.0f));
    Place(inplace);
    Check(box_->put_Redraw(true));
    boxHost_->SetVisible(true);
    Ignore([&] {
      QPushButton* ok = nullptr;
      Check(okButton_->get_Control(&ok));
      if (ok) ok->setFocus();
      if (inputRow) {
        RowHost(inputRow.Get())->SetFocus();
        Check(RowEdit(inputRow.Get())->SetSelection(0, -1));
      }
    });
  }

  // Covers the client area (whole) or centres a box of three quarters of its width.
  void Place(bool whole) {
    if (!boxHost_) return;
    QWidget* container = boxHost_->Container();
    float w = 0, h = 0, l = 0;
    ComPtr<IClientAreaInfo> info = kv::QueryAs<IClientAreaInfo>(host_);
    if (!info || FAILED(info->GetClientAreaInfo(&w, &h, &l))) {
      NotNull(container);
      w = static_cast<float>(container->width());
      h = static_cast<float>(container->height());
      l = static_cast<float>(QFontMetrics(container->font()).height());
    }
    const float rows = input_ ? 2.0f : 1.0f;
    // Eight lines per row and six more for the rest. With l = 16, w = 800, h = 600 and an input
    // row, content is 16 * 22 = 352, so the centred box is 600 by 352 at (100, 124).
    const float content = l * (8 * rows + 6);
    float width = whole ? w : 0.75f * w;
    float height = whole ? std::max(content, h) : content;
    width = std::max(width, 16 * l);
    height = std::max(height, 8 * l);
    // The cap comes after the minimum, so a small client area wins: with w = 200 and l = 16 the
    // width goes 150, 256, 200. The floor of 1 keeps the size positive when the area is empty.
    width = std::max(std::min(width, w), 1.0f);
    height = std::max(std::min(height, h), 1.0f);
    boxHost_->Move(static_cast<int32_t>((w - width) / 2), static_cast<int32_t>((h - height) / 2),
                   static_cast<int32_t>(width), static_cast<int32_t>(height));
  }

  ComPtr<BoxEvents> events_;
  ComPtr<IMsgBoxEvents> sink_;
  IUnknown* host_ = nullptr;
  kv::gui::ControlCollection* controls_ = nullptr;
  kv::gui::ControlHost* boxHost_ = nullptr;
  ComPtr<IBRVDisplay> box_;
  ComPtr<IBRVButton> okButton_;
  ComPtr<ICDDVariable> input_;
  int32_t lastCode_ = 0;
  bool hasHelp_ = false;
  // No value means no DisableControls is in force; an empty list means it ran and switched nothing
  // off.
  std::optional<std::vector<std::string>> disabled_;
};

// Errors in the box's events are shown to the user.
template <class Fn>
HRESULT BoxEvents::Shown(Fn&& fn) {
  if (!box_ || !box_->Shown()) return S_OK;
  // The listener may release its last reference to the MsgBox while handling the event; this one
  // keeps the object alive until fn has returned.
  ComPtr<MsgBox> keep(box_);
  try {
    fn(*box_);
  } catch (const kv::brv::BRVError& e) {
    kv::brv::ShowError(e);
  } catch (const std::exception& e) {
    kv::brv::ShowError(kv::brv::BRVError(E_FAIL, "KvStdControls", e.what()));
  }
  return S_OK;
}

HRESULT BoxEvents::ActionClick(int32_t item) {
  return Shown([&](MsgBox& b) { b.OnActionClick(item); });
}
HRESULT BoxEvents::ParameterStatusChange(int32_t item) {
  return Shown([&](MsgBox& b) { b.OnStatusChange(item); });
}
HRESULT BoxEvents::ButtonClick(int32_t button) {
  return Shown([&](MsgBox& b) { b.Press(button); });
}
HRESULT BoxEvents::KeyDown(int16_t& keyCode, int16_t&) {
  const int16_t key = keyCode;
  return Shown([&](MsgBox& b) { b.OnKeyDown(key); });
}
HRESULT BoxEvents::DisplayClose() {
  return Shown([&](MsgBox& b) { b.OnClose(); });
}

}  // namespace

HRESULT CreateMsgBox(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<MsgBox>(outer, iid, object);
}

}  // namespace kv::stdpages
