/*
 * Keeps the state of one parameter page and sets out how calls travel through it. A property call
 * from the host enters through an HRESULT method, which runs a typed getter or setter inside
 * Guard, so that errors raised further in come back as result codes. A restore writes the same
 * fields through the Apply and Stored members instead, which skip the change notes. Events go the
 * other way: an item or button reaches its page and the page's Raise hands the call to the one
 * sink. An item is known to the host by its position in its collection, so code that adds or
 * removes entries also changes the numbers later events carry.
 */
#pragma once
// The parameter page (KvParamControls.BRVDisplay) and the classes made only by it: the item
// collection with its parameter rows and action lines, and the button bar. Items and buttons
// reach their page through an uncounted, guarded reference, so page, collections and items form
// no reference cycle; the page's widgets forward their events to the On* handlers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/DeferredCalls.h"
#include "paramcontrols/EditHold.h"
#include "paramcontrols/KeyedList.h"
#include "paramcontrols/PageControls.h"
#include "paramcontrols/PageLayout.h"
#include "platform/com/Persist.h"
#include "platform/gui/WidgetControl.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"

class QFont;
class QLabel;
class QPainter;
class QScrollBar;

namespace kv::gui {
class ControlCollection;
class ControlHost;
}  // namespace kv::gui

namespace kv::brv {

class BRVDisplay;
class DisplayWidget;

// ---------------------------------------------------------------- items

// What a parameter row and an action line share: the extender of its control and the page.
class PageItem {
public:
  virtual ~PageItem() = default;
  virtual IUnknown* Identity() = 0;
  virtual bool IsAction() const = 0;
  kv::gui::ControlHost* Host() const { return host_; }
  // The item leaves its page: it forgets its control and no longer hears from it.
  virtual void Detach() = 0;
  // The focus entered or left the item's control.
  void FocusChanged(bool got);

protected:
  // Callers must be ready for null here: the reference is uncounted, so it does not keep the page
  // alive.
  BRVDisplay* Page() const { return page_.Get(); }
  // The item's index on its page; raises "Object not in collection." when it has left it.
  int32_t Index() const;
  template <class F>
  void Forward(bool showErrors, F&& raise);

  GuardedRef<BRVDisplay> page_;
  // Not owned, just borrowed from the page's control collection. It is null until the item gets
  // its control and again once the item has left the page, so a caller of Host() has to expect
  // null.
  kv::gui::ControlHost* host_ = nullptr;
  Variant tag_;
  // The collection needs this to fill in page_ and host_, for which the class offers no setter.
  friend class ItemCollection;
};

// One list entry. The identity is counted and keeps the object alive, while item is a plain
// pointer beside it that must not be used after the identity is released.
struct ItemRef {
  kv::ComPtr<IUnknown> identity;
  PageItem* item = nullptr;
  // Compares the identities and ignores item, so a lookup can be made with an ItemRef in which
  // just the identity is filled in. This relies on the COM rule that one object answers with the
  // same IUnknown pointer each time it is asked.
  friend bool operator==(const ItemRef& a, const ItemRef& b) { return a.identity == b.identity; }
};

// Parameters and actions sit in one keyed list, so they share one run of positions and one set of
// names: an action added after two parameters at the end of the list is item 3.
class ItemCollection final : public kv::ComObject<ItemCollection, IBRVCollection> {
public:
  void SetDisplay(BRVDisplay* display, const WeakAnchor* anchor) { display_.Set(display, anchor); }

  HRESULT AddAction(const std::string& name, int32_t actionType, const Variant& atPosition,
                    IBRVAction** action) override;
  HRESULT AddParameter(const std::string& name, int32_t paramType, const Variant& atPosition,
                       IBRVParam** param) override;
  HRESULT Remove(const Variant& selector) override;
  HRESULT RemoveAll() override;
  HRESULT Count(int32_t* count) override;
  HRESULT NewEnum(IUnknown** enumerator) override;
  HRESULT GetIndexOf(const Variant& selector, int32_t* index) override;
  // Hands out IUnknown because the entry may be a parameter or an action; the caller queries for
  // the interface it needs. The button collection can be more exact, as it holds one kind of
  // object.
  HRESULT Item(const Variant& selector, IUnknown** item) override;

  int32_t Size() const { return list_.Count(); }
  // Positions start at 1, which leaves 0 free as the answer "not here" of IndexOfItem and
  // ItemOfWidget. Test such a result before passing it on to At.
  PageItem* At(int32_t index) const { return list_.At(index).item; }
  int32_t IndexOf(const Variant& selector) const;   // raises "Object not in collection."
  int32_t IndexOfItem(const PageItem* item) const;  // 0 when not here
  void RemoveAt(int32_t index);
  void RemoveEverything();
  // The items leave the page; their controls stay in its collection.
  void DetachEverything();
  // The item whose control holds widget, 0 for none.
  int32_t ItemOfWidget(const QWidget* widget) const;

private:
  template <class T>
  kv::ComPtr<T> Add(std::string name, const char* progId, const char* prefix, const Variant& atPosition);

  GuardedRef<BRVDisplay> display_;
  KeyedList<ItemRef> list_;
};

// ---------------------------------------------------------------- buttons

class PageButton;

// Besides the list of buttons this holds a single timer id, so auto-firing is a matter of the
// whole collection and not of one button. The list counts its buttons; other code gets them from
// At as plain pointers, which last no longer than the entry unless the caller takes its own
// reference.
class ButtonCollection final : public kv::ComObject<ButtonCollection, IBRVButtons> {
public:
  ~ButtonCollection() override;
  void SetDisplay(BRVDisplay* display, const WeakAnchor* anchor);

  HRESULT AddButton(const std::string& name, const std::string& caption, const Variant& atPosition,
                    IBRVButton** button) override;
  HRESULT Remove(const Variant& selector) override;
  HRESULT RemoveAll() override;
  HRESULT Count(int32_t* count) override;
  HRESULT NewEnum(IUnknown** enumerator) override;
  HRESULT GetIndexOf(const Variant& selector, int32_t* index) override;
  HRESULT Item(const Variant& selector, IBRVButton** button) override;

  int32_t Size() const { return list_.Count(); }
  PageButton* At(int32_t index) const { return list_.At(index).Get(); }
  int32_t IndexOf(const Variant& selector) const;
  int32_t IndexOfButton(const PageButton* button) const;
  int32_t IndexOfObject(IUnknown* object) const;  // 0 when none is that object
  // An id of 0 means that no timer runs. Code that stops the timer therefore has to set timer_
  // back to 0 as well, or this would go on reporting a timer that no longer exists.
  bool TimerRunning() const { return timer_ != 0; }
  int32_t FirstButtonHeight() const;
  void StartAutoFire();

private:
  void StopAutoFire();
  void Tick();
  void RemoveAt(int32_t index);

  GuardedRef<BRVDisplay> display_;
  KeyedList<kv::ComPtr<PageButton>> list_;
  // Not owned and null at first, so it must be set before a timer can be started and must outlive
  // the timer.
  kv::MessageLoop* loop_ = nullptr;
  kv::TimerId timer_ = 0;
  // Gives a button access to the private members, such as StopAutoFire and RemoveAt, without
  // opening them to the rest of the page.
  friend class PageButton;
};

// Places the bar's buttons (LayoutButtons) and chains their tab order after the items.
void PlaceButtons(BRVDisplay& page, ButtonCollection& buttons, QWidget* bar, int32_t alignment);

// ---------------------------------------------------------------- the page

class BRVDisplay final : public kv::ComObject<BRVDisplay, IBRVDisplay, IWidgetControl, IPersistPropertyBag,
                                              kv::ComVia<IPersist, IPersistPropertyBag>>,
                         public PostCodeTarget {
public:
  static constexpr const CLSID& kClassId = CLSID_BRVDisplay;
  static constexpr const char* kSource = "BRVDisplay";
  BRVDisplay();
  ~BRVDisplay() override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite* site) override;
  // IPersistPropertyBag
  HRESULT GetClassID(CLSID* clsid) override;
  // The stack calls this right after it has created a page, before it connects its sink or sets a
  // property, so values set by the stack are not overwritten by the defaults.
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) override;

  // IBRVDisplay
#define BRV_DISPLAY_PROPERTY(GetType, PutType, Name) \
  HRESULT get_##Name(GetType* v) override {          \
    return Get(v, [&] { return Name(); });           \
  }                                                  \
  HRESULT put_##Name(PutType v) override {           \
    return Guard([&] { Set##Name(v); });             \
  }
  // Each of these lines makes a pair of methods. With the name Active, get_Active returns
  // E_POINTER for a null target and otherwise stores Active(), while put_Active runs SetActive(v)
  // under Guard. A new property thus needs typed members with exactly these two names, and types
  // that match the interface, since both methods are marked override.
  BRV_DISPLAY_PROPERTY(Variant, const Variant&, ExtraData)
  BRV_DISPLAY_PROPERTY(std::string, const std::string&, Title)
  BRV_DISPLAY_PROPERTY(uint32_t, uint32_t, BackColor)
  BRV_DISPLAY_PROPERTY(uint32_t, uint32_t, ForeColor)
  BRV_DISPLAY_PROPERTY(std::string, const std::string&, Font)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, BorderStyle)
  BRV_DISPLAY_PROPERTY(bool, bool, Enabled)
  BRV_DISPLAY_PROPERTY(bool, bool, Maximized)
  BRV_DISPLAY_PROPERTY(bool, bool, IconCloseHidden)
  BRV_DISPLAY_PROPERTY(bool, bool, IconMaxRstHidden)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, TitleStyle)
  BRV_DISPLAY_PROPERTY(bool, bool, Redraw)
  BRV_DISPLAY_PROPERTY(std::string, const std::string&, MaxButtonToolTip)
  BRV_DISPLAY_PROPERTY(std::string, const std::string&, RstButtonToolTip)
  BRV_DISPLAY_PROPERTY(std::string, const std::string&, CloseButtonToolTip)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, LeftMargin)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, TopMargin)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, RightMargin)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, BottomMargin)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, VerticalSpacing)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, HorizontalSpacing)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, MenuItemHeight)
  BRV_DISPLAY_PROPERTY(bool, bool, Active)
  BRV_DISPLAY_PROPERTY(int32_t, int32_t, ButtonsAlignment)
#undef BRV_DISPLAY_PROPERTY
  HRESULT get_Items(IBRVCollection** items) override;
  HRESULT get_ControlsCollection(kv::gui::ControlCollection** controls) override;
  HRESULT get_ControlsContainer(QWidget** container) override;
  HRESULT get_ButtonsContainer(QWidget** container) override;
  HRESULT get_ImageList(IBRVImageList** store) override;
  // The stack passes one and the same store to the pages it adds, so a change to the images can
  // show on several pages.
  HRESULT put_ImageList(IBRVImageList* store) override;
  HRESULT get_Buttons(IBRVButtons** buttons) override;
  HRESULT RemoveControls() override;
  HRESULT LayoutControls(bool adjustParamsOnly) override;
  HRESULT LayoutButtons() override;
  HRESULT SetColumnLayout(int32_t labelWeight, int32_t valueWeight, int32_t unitWeight, float tolerance) override;
  HRESULT GetHorizontalSpacing(int32_t* value) override;
  HRESULT GetVerticalSpacing(int32_t* value) override;
  // Not to be confused with get_MenuItemHeight, which returns the stored number and so gives -1 on
  // a page where nothing was set. The stack takes the height for placing its pages from this
  // method.
  HRESULT GetMenuItemHeight(int32_t* value) override;
  HRESULT RemoveToolTip(bool restoreFocus) override;
  HRESULT DisplayToolTip(const Variant& relatedItem, float estimatedLines, IBRVToolTip** toolTip) override;
  // The stack passes 0, which is no item's position, when a page comes to the top again after
  // others were closed.
  HRESULT SetItemFocus(const Variant& selector) override;
  HRESULT GetActiveItem(bool acceptMouseHit, int32_t* item) override;
  // There is one sink at a time, and sink_ counts it. Whoever connects an object must pass null
  // when it leaves, as DisplayPage::Detach does, or the page keeps that object alive.
  HRESULT SetEventSink(IBRVDisplayEvents* sink) override;

  // The page's raise operations, for its items and buttons. Errors of the host's handler are
  // raised to the caller.
  void RaiseItemGotFocus(int32_t item);
  void RaiseItemBackgroundClick() { RaiseDisplayClick(); }
  void RaiseParameterStartEdit(int32_t item);
  void RaiseParameterEndEdit(int32_t item, bool changed);
  template <class F>
  void Raise(F&& call) {
    if (!sink_) return;
    // The handler may give up the last outside reference to the page, for example by closing it.
    // This one keeps the object alive until Raise has returned.
    const kv::ComPtr<IUnknown> keep(static_cast<IBRVDisplay*>(this));
    // A counted copy, because the handler may call SetEventSink: replacing sink_ could otherwise
    // release the very object whose method is still running.
    const kv::ComPtr<IBRVDisplayEvents> sink = sink_;
    ThrowIfFailed(call(sink.Get()));
  }
  // Deferred button clicks arrive here.
  void Callback(Variant& code) override;

  // What items and buttons use of their page.
  kv::gui::ControlCollection& Controls() const { return *controls_; }
  QWidget* ItemCanvas() const;
  QWidget* PageWidget() const;
  ItemCollection& ItemsImpl() const { return *items_; }
  ButtonCollection& ButtonsImpl();
  // Tests the pointer first, since the button collection can be missing. ItemsImpl makes no such
  // test and relies on items_ being set.
  bool HasButtons() const { return buttons_ && buttons_->Size() > 0; }
  // Buttons were added or removed: the frame and the bar are arranged again.
  void ButtonsChanged();
  IBRVImageList* ImageStore();
  QWidget* ButtonsBar();
  QFont PageFont() const;

  // Events of the widgets.
  void OnResize() { LayoutFrame(); }
  void OnShow();
  void OnContainerResize();
  void OnButtonsResize();
  void OnBackgroundClick() { RaiseDisplayClick(); }
  // Takes the same way as a click on the icon, so a change to OnMaxRstClick alters the double
  // click too.
  void OnTitleDoubleClick() { OnMaxRstClick(); }
  void OnCloseClick();
  void OnMaxRstClick();
  void OnScroll(int32_t value);
  // Either pointer can be null: Qt reports no old widget when the focus comes from outside the
  // application and no new one when it leaves it.
  void OnFocusChanged(QWidget* old, QWidget* now);
  // The widget is being destroyed (its own part already gone): the focus changes that its
  // children's ends cause are none of the page's business.
  void OnWidgetGoing() { QObject::disconnect(focusWatch_); }
  // Key preview: false when the key is swallowed.
  bool OnKeyDown(int16_t& keyCode, int16_t& shift);
  bool OnKeyPress(int16_t& keyAscii);
  // Has no result, unlike the two before it: the caller gets back changed codes through the
  // references, but no sign to swallow the key.
  void OnKeyUp(int16_t& keyCode, int16_t& shift);
  // A widget event has no caller that could take an HRESULT, so a failure ends here. The true asks
  // for the focus to be restored.
  void OnToolTipClose() { kv::IgnoreFailed(RemoveToolTip(true), "RemoveToolTip"); }
  void OnToolTipAppLostFocus();
  void Paint(QPainter& painter);

  // State for tests.
  bool ToolTipShown() const { return toolTipShown_; }
  int32_t ScrollPosition() const;
  ScrollRange CurrentScrollRange() const;
  bool EditInProgress() const { return editHold_.Editing(); }
  QWidget* TitleLabel() const;
  kv::gui::ControlHost* CloseIcon() const { return close_.get(); }
  kv::gui::ControlHost* MaxRstIcon() const { return maxRst_.get(); }
  int32_t InvalidateCount() const { return invalidations_; }
  // The persisted keys in their order.
  static std::vector<std::string> BagKeyNames();

  // Typed members behind the properties.
  Variant ExtraData() const { return extraData_; }
  // The page just keeps this value for the host: no layout, no repaint and no change note follow.
  void SetExtraData(const Variant& v) { extraData_ = v; }
  std::string Title() const;
  void SetTitle(const std::string& v);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t v);
  uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(uint32_t v);
  std::string Font() const { return font_; }
  void SetFont(const std::string& v);
  int32_t BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int32_t v);
  bool Enabled() const;
  void SetEnabled(bool v);
  bool Maximized() const { return maximized_; }
  void SetMaximized(bool v);
  bool IconCloseHidden() const { return closeHidden_; }
  void SetIconCloseHidden(bool v);
  bool IconMaxRstHidden() const { return maxRstHidden_; }
  void SetIconMaxRstHidden(bool v);
  int32_t TitleStyle() const { return titleStyle_; }
  void SetTitleStyle(int32_t v);
  bool Redraw() const;
  void SetRedraw(bool v);
  std::string MaxButtonToolTip() const { return maxTip_; }
  void SetMaxButtonToolTip(const std::string& v);
  std::string RstButtonToolTip() const { return rstTip_; }
  void SetRstButtonToolTip(const std::string& v);
  std::string CloseButtonToolTip() const { return closeTip_; }
  void SetCloseButtonToolTip(const std::string& v);
  int32_t LeftMargin() const { return margins_[0]; }
  void SetLeftMargin(int32_t v) { SetMargin(0, v, "LeftMargin"); }
  int32_t TopMargin() const { return margins_[1]; }
  void SetTopMargin(int32_t v) { SetMargin(1, v, "TopMargin"); }
  int32_t RightMargin() const { return margins_[2]; }
  void SetRightMargin(int32_t v) { SetMargin(2, v, "RightMargin"); }
  int32_t BottomMargin() const { return margins_[3]; }
  void SetBottomMargin(int32_t v) { SetMargin(3, v, "BottomMargin"); }
  int32_t VerticalSpacing() const { return vSpacing_; }
  void SetVerticalSpacing(int32_t v) { SetSpacing(vSpacing_, v, "VerticalSpacing"); }
  int32_t HorizontalSpacing() const { return hSpacing_; }
  void SetHorizontalSpacing(int32_t v) { SetSpacing(hSpacing_, v, "HorizontalSpacing"); }
  int32_t MenuItemHeight() const { return menuItemHeight_; }
  void SetMenuItemHeight(int32_t v) { SetSpacing(menuItemHeight_, v, "MenuItemHeight"); }
  bool Active() const { return active_; }
  void SetActive(bool v);
  int32_t ButtonsAlignment() const { return buttonsAlignment_; }
  void SetButtonsAlignment(int32_t v);
  Spacings EffectiveSpacing() const;
  std::string AmbientFontText() const;

  // What a restore applies: the members as stored, no change notes.
  void ApplyBackColor(uint32_t colour);
  void ApplyForeColor(uint32_t colour);
  void ApplyFont(const std::string& font);
  void ApplyEnabled(bool enabled);
  void ApplyActive(bool active);
  void ApplyMaximized(bool maximized);
  void ApplyIconMaxRstHidden(bool hidden);
  void ApplyIconCloseHidden(bool hidden);
  void ApplyMaxRstToolTips(const std::string& maxText, const std::string& rstText);
  void ApplyCloseToolTip(const std::string& text);
  void ApplyTitleStyle(int32_t style);
  // This and the other Stored setters written out here are bare assignments. They arrange and
  // repaint nothing, so the layout has to follow once the values are in place.
  void SetMenuItemHeightStored(int32_t v) { menuItemHeight_ = v; }
  void SetVerticalSpacingStored(int32_t v) { vSpacing_ = v; }
  void SetHorizontalSpacingStored(int32_t v) { hSpacing_ = v; }
  // The index is not checked and must be 0 to 3, in the order that margins_ uses.
  void SetMarginStored(int index, int32_t v) { margins_[index] = v; }
  void SetTitleStored(const std::string& v);
  void SetBorderStyleStored(int32_t v) { borderStyle_ = v; }
  void SetButtonsAlignmentStored(int32_t v) { buttonsAlignment_ = v; }

private:
  // The target is tested before f runs. If f raises, the assignment is not reached, so the
  // caller's variable keeps its old value next to the failure code.
  template <class T, class F>
  static HRESULT Get(T* out, F&& f) {
    if (!out) return E_POINTER;
    return Guard([&] { *out = f(); });
  }
  void Changed(const char* property) const { site_.Changed(property); }
  void SetMargin(int index, int32_t v, const char* name);
  void SetSpacing(int32_t& member, int32_t v, const char* name);

  void UpdateTitleColours();
  void UpdateTitleButtonMode();
  void UpdateContainersEnabled();
  void Invalidate();

  void LayoutFrame();
  void ShowContents();
  void PositionToolTip();
  void RaiseDisplayClick();
  void DeliverEditEvents(const std::vector<EditHold::Event>& events);
  void TakeMaximizeGlyphs();
  void EndPage();

  SiteLink site_;
  // Turns null by itself when Qt deletes the widget, for instance together with its parent, so it
  // has to be tested after a step that may end the widget.
  QPointer<DisplayWidget> widget_;
  // Declared ahead of items_ and buttons_ on purpose of order: members end in reverse, so those
  // collections are released before the controls that their entries point to, unless the
  // destructor lets go of them sooner.
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  std::unique_ptr<kv::gui::ControlHost> close_, maxRst_;
  kv::ComPtr<IBRVMenuItemEvents> iconEvents_;
  kv::ComPtr<ItemCollection> items_;
  kv::ComPtr<ButtonCollection> buttons_;
  QPointer<QWidget> buttonsBar_;
  kv::ComPtr<IBRVDisplayEvents> sink_;
  kv::ComPtr<IBRVImageList> imageList_;
  bool ownImageList_ = false;
  kv::ComPtr<IBRVToolTip> toolTip_;
  kv::ComPtr<IBRVToolTipEvents> toolTipEvents_;
  std::string toolTipName_;
  PostCode postCode_;
  // Kept so that OnWidgetGoing can cut exactly this connection. Disconnecting it a second time, or
  // before it was made, does nothing.
  QMetaObject::Connection focusWatch_;

  Variant extraData_;
  uint32_t backColor_ = 0x8000000F, foreColor_ = 0x80000012;
  std::string font_;
  int32_t borderStyle_ = brvEdgeEngraved;
  int32_t titleStyle_ = brvTitleStandard;
  bool enabled_ = true;
  bool removingToolTip_ = false;
  bool maximized_ = false, closeHidden_ = false, maxRstHidden_ = false, active_ = true;
  std::string maxTip_, rstTip_, closeTip_;
  // The order is left, top, right, bottom: SetRightMargin(8) writes margins_[2].
  int32_t margins_[4] = {5, 5, 5, 5};
  // The plain getters return these as stored, including the initial -1, which cannot serve as a
  // distance. Layout code should start from EffectiveSpacing() instead.
  int32_t vSpacing_ = -1, hSpacing_ = -1, menuItemHeight_ = -1;
  int32_t buttonsAlignment_ = 1;
  ColumnLayout columns_;
  bool shown_ = false;
  bool toolTipShown_ = false;
  float toolTipLines_ = 1;
  EditHold editHold_;
  kv::gui::Picture maximizeGlyph_, maximizeGlyphDisabled_;
  int32_t invalidations_ = 0;
  bool ending_ = false;
};

}  // namespace kv::brv
