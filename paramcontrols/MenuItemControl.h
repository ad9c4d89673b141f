#pragma once
// The owner-drawn action button (KvParamControls.BRVMenuItem): a caption of one or more lines,
// an icon with a disabled variant and automatic grey shading, three button modes, a focus
// rectangle and a context menu. The class is the control's logic; its widget forwards the
// pointer, key, focus, show and paint events to the On* handlers below.

#include <QPointer>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/MenuItemGeometry.h"
#include "platform/com/Persist.h"
#include "platform/gui/WidgetControl.h"

class QFont;
class QPainter;
class QWidget;

namespace kv::brv {

class MenuItemWidget;

class BRVMenuItem final : public BRVControl<BRVMenuItem, IBRVMenuItem> {
public:
  static constexpr const CLSID& kClassId = CLSID_BRVMenuItem;
  BRVMenuItem();
  ~BRVMenuItem() override;

  HRESULT GetWidget(QWidget** widget) override;
  void OnSiteChanged() { ApplySurface(); }

  // IBRVMenuItem
  HRESULT get_Caption(std::string* v) override;
  HRESULT put_Caption(const std::string& v) override;
  HRESULT get_BackColor(uint32_t* v) override;
  HRESULT put_BackColor(uint32_t v) override;
  HRESULT get_Font(std::string* v) override;
  HRESULT put_Font(const std::string& v) override;
  HRESULT get_ForeColor(uint32_t* v) override;
  HRESULT put_ForeColor(uint32_t v) override;
  HRESULT get_Alignment(int32_t* v) override;
  HRESULT put_Alignment(int32_t v) override;
  HRESULT get_ShowFocusRect(bool* v) override;
  HRESULT put_ShowFocusRect(bool v) override;
  HRESULT get_Margin(int32_t* v) override;
  HRESULT put_Margin(int32_t v) override;
  HRESULT get_BorderStyle(int16_t* v) override;
  HRESULT put_BorderStyle(int16_t v) override;
  HRESULT get_Enabled(bool* v) override;
  HRESULT put_Enabled(bool v) override;
  HRESULT get_ButtonMode(int32_t* v) override;
  HRESULT put_ButtonMode(int32_t v) override;
  HRESULT get_Icon(kv::gui::Picture* v) override;
  HRESULT put_Icon(const kv::gui::Picture& v) override;
  HRESULT get_IconDisabled(kv::gui::Picture* v) override;
  HRESULT put_IconDisabled(const kv::gui::Picture& v) override;
  HRESULT get_IconAlignment(int32_t* v) override;
  HRESULT put_IconAlignment(int32_t v) override;
  HRESULT get_Redraw(bool* v) override;
  HRESULT put_Redraw(bool v) override;
  HRESULT get_AutoShadeIcon(bool* v) override;
  HRESULT put_AutoShadeIcon(bool v) override;
  HRESULT SetEventSink(IBRVMenuItemEvents* sink) override;

  // IPersistPropertyBag
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) override;

  // Events of the widget (positions in the control's pixels; buttons 1 left, 2 right).
  void OnMouseMove(int32_t x, int32_t y);
  void OnMouseDown(int32_t button);
  void OnMouseUp(int32_t button, int32_t x, int32_t y);
  void OnKeyDown(int16_t keyCode, int16_t shift);
  void OnKeyUp(int16_t keyCode, int16_t shift);
  void OnKeyPress(int16_t keyAscii);
  void OnGotFocus(bool byMouse);
  void OnLostFocus();
  void OnHitTimer();
  void OnShow();
  void Paint(QPainter& painter);

  // Transient input state, for tests and painting.
  struct Flags {
    bool mouseOver = false, leftDown = false, rightDown = false, spaceDown = false, hasFocus = false, focusCue = false;
  };
  const Flags& InputFlags() const { return flags_; }
  bool HitTimerRunning() const { return hoverTimer_.Running(); }
  int32_t PaintCount() const { return paintRequests_; }
  // What a paint would draw now.
  MenuItemPaintPlan PaintPlan() const;
  std::string AmbientFontText() const;

private:
  void SetButtonMode(int32_t mode);
  void Repaint();
  bool IsControlEnabled() const;
  bool IsMouseOver() const;
  bool Inside(int32_t x, int32_t y) const;
  void FireClick();
  void ShowContextMenu(bool fromKeyboard);
  QFont CurrentFont() const;
  template <class F>
  void Raise(F&& call);
  void ApplySurface();

  QPointer<MenuItemWidget> widget_;
  HoverTimer hoverTimer_;
  kv::ComPtr<IBRVMenuItemEvents> sink_;
  Flags flags_;
  int32_t paintRequests_ = 0;

  // Stored properties.
  bool autoShadeIcon_ = false;
  int32_t iconAlignment_ = 0;
  kv::gui::Picture icon_;
  kv::gui::Picture iconDisabled_;
  int32_t buttonMode_ = brvButtonFlat;
  int32_t margin_ = 6;
  bool showFocusRect_ = false;
  int32_t alignment_ = 0;
  std::string caption_ = "Menu";
  bool redraw_ = false;
  // Surface properties.
  uint32_t backColor_ = 0x8000000F;
  uint32_t foreColor_ = 0x80000012;
  std::string font_;  // empty: the ambient font
  int16_t borderStyle_ = 0;
};

}  // namespace kv::brv
