#pragma once
// The rich-text tool tip (KvParamControls.BRVToolTip): one text box that fills the control,
// composed piece by piece or from a template, closed by Esc or the loss of the application's
// activation.

#include <string>

#include <QPointer>
#include <QTextCharFormat>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/DeferredCalls.h"
#include "platform/gui/WidgetControl.h"
#include "platform/variant/Variant.h"

class QTextEdit;

namespace kv::brv {

// Replaces every aVariable in richText by aValue, both with "\", "{" and "}" escaped as rich text
// stores literal text (backslashes first). An empty variable changes nothing.
void RTFReplace(std::string& richText, const std::string& variable, const std::string& value);

class ToolTipWidget;

class BRVToolTip final : public kv::ComObject<BRVToolTip, IBRVToolTip, IWidgetControl> {
public:
  BRVToolTip();
  ~BRVToolTip() override;

  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite* site) override;

#define BRV_TIP_FORMAT(Name)               \
  HRESULT get_##Name(Variant* v) override; \
  HRESULT put_##Name(const Variant& v) override;
  HRESULT get_RelatedControl(Variant* v) override;
  HRESULT put_RelatedControl(const Variant& v) override;
  HRESULT get_Text(std::string* v) override;
  HRESULT put_Text(const std::string& v) override;
  HRESULT get_TextRTF(std::string* v) override;
  HRESULT put_TextRTF(const std::string& v) override;
  BRV_TIP_FORMAT(FontName)
  BRV_TIP_FORMAT(FontSize)
  BRV_TIP_FORMAT(FontBold)
  BRV_TIP_FORMAT(FontItalic)
  BRV_TIP_FORMAT(FontUnderline)
  BRV_TIP_FORMAT(FontStrikethru)
  BRV_TIP_FORMAT(FontCharOffset)
  BRV_TIP_FORMAT(FontColor)
  BRV_TIP_FORMAT(ParagraphAlignment)
  BRV_TIP_FORMAT(ParagraphIndent)
  BRV_TIP_FORMAT(ParagraphHangingIndent)
  BRV_TIP_FORMAT(ParagraphRightIndent)
  BRV_TIP_FORMAT(ParagraphBullet)
#undef BRV_TIP_FORMAT
  HRESULT get_RichTextControl(QTextEdit** edit) override;
  HRESULT GetFileAsString(const std::string& fileName, std::string* text) override;
  HRESULT RTFReplace(std::string* richText, const std::string& variable, const std::string& value) override;
  HRESULT AddText(const std::string& text, const Variant& insertPos) override;
  HRESULT get_Redraw(bool* v) override;
  HRESULT put_Redraw(bool v) override;
  HRESULT SetEventSink(IBRVToolTipEvents* sink) override;

  // Events of the widget.
  void OnShow();
  void OnEscape();
  void OnEnterFocus();
  void OnExitFocus();

private:
  template <class F>
  void Raise(F&& call);
  void Rerender();

  SiteLink site_;
  QPointer<ToolTipWidget> widget_;
  QPointer<QTextEdit> box_;
  kv::ComPtr<IBRVToolTipEvents> sink_;
  WindowWatcher* watcher_ = nullptr;
  Variant related_;
  QTextCharFormat insertFormat_;  // the format of the text inserted next when nothing is selected
  bool redraw_ = false;
};

}  // namespace kv::brv
