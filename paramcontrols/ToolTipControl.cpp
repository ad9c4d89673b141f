/*
 * Runs a rich-text tip as a COM control: a host widget holds one read-only text box, which stays
 * hidden until the widget is shown or Redraw is switched on. Two lookup tables hold a read and a
 * write function per format property, and macro-generated getters and setters apply them to the
 * box's selection. With nothing selected, character formats gather in insertFormat_, which AddText
 * merges into the text it inserts, so formats must be set before the text is added. The widget
 * reports show, focus and Esc to the control, which raises Esc and the application's loss of focus
 * as events on the sink.
 */
#include "paramcontrols/ToolTipControl.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

#include "paramcontrols/Module.h"
#include "platform/com/ComServer.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/text/ReplaceAll.h"

namespace kv::brv {

namespace {

constexpr const char* kToolTipSource = "BRVToolTip";
// Stored beside the baseline offset because that is a clamped percentage from which the twips
// could not be recovered.
constexpr int kTwipsOffsetProperty = QTextFormat::UserProperty + 1;  // FontCharOffset as written
// An OLE colour can name a system colour, which the brush loses by holding a plain colour; this
// keeps the number itself.
constexpr int kOleColorProperty = QTextFormat::UserProperty + 2;     // FontColor as written
// 16 << 20 is 16,777,216 bytes; GetFileAsString gives an empty text for a larger file.
constexpr qint64 kMaxFileBytes = 16 << 20;

std::string EscapeRichText(const std::string& s) {
  return kv::ReplaceAll(kv::ReplaceAll(kv::ReplaceAll(s, "\\", "\\\\"), "{", "\\{"), "}", "\\}");
}

// Converts a copy, so the caller's value keeps its type. Null is refused first because it has an
// error of its own, distinct from the type mismatch of a failed conversion.
Variant Converted(const Variant& v, VARTYPE vt) {
  if (v.IsNull()) RaiseError(kErrInvalidUseOfNull, std::string(kToolTipSource));
  Variant c = v;
  if (FAILED(c.ChangeType(vt))) RaiseError(kErrTypeMismatch, std::string(kToolTipSource));
  return c;
}

// Rounds to the nearest twip, so that a whole number of twips divided into fractional pixels by
// PixelsOf reads back unchanged.
int32_t TwipsOf(double pixels) { return int32_t(std::lround(pixels * kTwipsPerPixel)); }
double PixelsOf(const Variant& twips) { return Converted(twips, VT_R8).R8() / kTwipsPerPixel; }

// One character property: how it reads from an effective format and how a value writes it.
struct CharProperty {
  // The second argument is the document's default font, which supplies the value where the format
  // leaves the property unset.
  std::function<Variant(const QTextCharFormat&, const QFont&)> read;
  // Sets just its own property in the format given, so that merging that format leaves the other
  // properties of the text alone.
  std::function<void(QTextCharFormat&, const Variant&)> write;
};

// One paragraph property.
struct BlockProperty {
  // Writing takes a cursor and not a format, because a bullet is membership in a list and not a
  // property of the block format.
  std::function<Variant(const QTextBlock&)> read;
  std::function<void(QTextCursor&, const Variant&)> write;
};

// Builds the entry of an on/off format. A flag explicitly set to off counts as set and reads
// False; the default font is asked only when the format says nothing about the flag.
CharProperty FlagProperty(int property, std::function<bool(const QFont&)> fallback,
                          std::function<void(QTextCharFormat&, bool)> set,
                          std::function<bool(const QTextCharFormat&)> get) {
  // The functions are captured by value, since the entry lives on in a static table after this
  // call has returned.
  return {[=](const QTextCharFormat& f, const QFont& df) {
            return Variant(f.hasProperty(property) ? get(f) : fallback(df));
          },
          [=](QTextCharFormat& f, const Variant& v) { set(f, Converted(v, VT_BOOL).Bool()); }};
}

// Looks up a character property in a table built on the first call. The key is the property's name
// as spelled in the BRV_TIP_CHAR lines below; a name without an entry makes at() throw
// std::out_of_range, so a new property needs both.
const CharProperty& FontProperty(const char* name) {
  static const std::map<std::string, CharProperty> properties = {
      {"FontName",
       {[](const QTextCharFormat& f, const QFont& df) {
          // A format may list several families; the first stands for all, and the default font's
          // family is used when there are none.
          const QStringList families = f.fontFamilies().toStringList();
          return Variant((families.isEmpty() ? df.family() : families.first()).toStdString());
        },
        [](QTextCharFormat& f, const Variant& v) {
          f.setFontFamilies(QStringList{QString::fromStdString(Converted(v, VT_BSTR).Bstr())});
        }}},
      {"FontSize",
       {[](const QTextCharFormat& f, const QFont& df) {
          // An unset size reads as 0 from Qt, so anything not above 0 falls back to the default
          // font.
          return Variant(f.fontPointSize() > 0 ? f.fontPointSize() : df.pointSizeF());
        },
        [](QTextCharFormat& f, const Variant& v) {
          const double size = Converted(v, VT_R8).R8();
          // The range is tested in negated form so that NaN, for which both comparisons are false,
          // is refused too.
          if (!(size > 0 && size <= 1638)) RaiseError(kErrInvalidPropertyValue, std::string(kToolTipSource));
          f.setFontPointSize(size);
        }}},
      {"FontBold", FlagProperty(
                       QTextFormat::FontWeight, [](const QFont& d) { return d.bold(); },
                       [](QTextCharFormat& f, bool b) { f.setFontWeight(b ? QFont::Bold : QFont::Normal); },
                       [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; })},
      {"FontItalic", FlagProperty(
                         QTextFormat::FontItalic, [](const QFont& d) { return d.italic(); },
                         [](QTextCharFormat& f, bool b) { f.setFontItalic(b); },
                         [](const QTextCharFormat& f) { return f.fontItalic(); })},
      {"FontUnderline", FlagProperty(
                            QTextFormat::TextUnderlineStyle, [](const QFont& d) { return d.underline(); },
                            [](QTextCharFormat& f, bool b) { f.setFontUnderline(b); },
                            [](const QTextCharFormat& f) { return f.fontUnderline(); })},
      {"FontStrikethru", FlagProperty(
                             QTextFormat::FontStrikeOut, [](const QFont& d) { return d.strikeOut(); },
                             [](QTextCharFormat& f, bool b) { f.setFontStrikeOut(b); },
                             [](const QTextCharFormat& f) { return f.fontStrikeOut(); })},
      {"FontCharOffset",
       {[](const QTextCharFormat& f, const QFont&) {
          return Variant(f.hasProperty(kTwipsOffsetProperty) ? f.intProperty(kTwipsOffsetProperty) : int32_t(0));
        },
        [](QTextCharFormat& f, const Variant& v) {
          const int32_t twips = Converted(v, VT_I4).I4();
          // The twips are kept unclamped; just the baseline offset below is held between -100 and
          // 100 percent.
          f.setProperty(kTwipsOffsetProperty, twips);
          // Raised or lowered by the offset, as a share of a 12-point line (16 pixels).
          f.setBaselineOffset(std::clamp(double(twips) / kTwipsPerPixel / 16.0 * 100.0, -100.0, 100.0));
        }}},
      {"FontColor",
       {[](const QTextCharFormat& f, const QFont&) {
          // The number as written comes first. Text that came in as HTML may have a brush but no
          // such number, so its colour is converted back; text with neither reads as the system's
          // window text colour.
          if (f.hasProperty(kOleColorProperty)) return Variant(int32_t(f.intProperty(kOleColorProperty)));
          if (f.hasProperty(QTextFormat::ForegroundBrush))
            return Variant(int32_t(kv::gui::ToOleColor(f.foreground().color())));
          return Variant(int32_t(kv::gui::SystemOleColor(kv::gui::COLOR_WINDOWTEXT)));
        },
        [](QTextCharFormat& f, const Variant& v) {
          // Read as a signed 32-bit number and then reinterpreted, so a colour with its top bit
          // set arrives as a negative number and keeps all its bits.
          const auto ole = static_cast<uint32_t>(Converted(v, VT_I4).I4());
          f.setProperty(kOleColorProperty, int32_t(ole));
          f.setForeground(kv::gui::OleColor(ole));
        }}},
  };
  return properties.at(name);
}

// The paragraph counterpart of FontProperty, keyed by the names in the BRV_TIP_BLOCK lines. The
// alignment and indent writers merge a block format holding one property, so the paragraph's other
// settings stay as they are.
const BlockProperty& ParagraphProperty(const char* name) {
  static const std::map<std::string, BlockProperty> properties = {
      {"ParagraphAlignment",
       {[](const QTextBlock& b) {
          const Qt::Alignment a = b.blockFormat().alignment();
          // Right reads 1 and centre 2; every other alignment, justified included, reads 0.
          return Variant(int32_t(a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0));
        },
        [](QTextCursor& c, const Variant& v) {
          const int32_t a = Converted(v, VT_I4).I4();
          // Checked before the cursor is used, so a value outside 0 to 2 leaves the paragraphs
          // unchanged.
          if (a < 0 || a > 2) RaiseError(kErrInvalidPropertyValue, std::string(kToolTipSource));
          QTextBlockFormat f;
          f.setAlignment(a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
          c.mergeBlockFormat(f);
        }}},
      {"ParagraphIndent",
       {[](const QTextBlock& b) { return Variant(TwipsOf(b.blockFormat().leftMargin())); },
        [](QTextCursor& c, const Variant& v) {
          QTextBlockFormat f;
          f.setLeftMargin(PixelsOf(v));
          c.mergeBlockFormat(f);
        }}},
      {"ParagraphHangingIndent",
       {[](const QTextBlock& b) { return Variant(TwipsOf(-b.blockFormat().textIndent())); },
        [](QTextCursor& c, const Variant& v) {
          QTextBlockFormat f;
          // Qt describes a hanging indent as a negative first-line indent, hence the change of
          // sign here and in the reader: 300 twips are stored as minus the pixels of 300 twips and
          // read back as 300.
          f.setTextIndent(-PixelsOf(v));
          c.mergeBlockFormat(f);
        }}},
      {"ParagraphRightIndent",
       {[](const QTextBlock& b) { return Variant(TwipsOf(b.blockFormat().rightMargin())); },
        [](QTextCursor& c, const Variant& v) {
          QTextBlockFormat f;
          f.setRightMargin(PixelsOf(v));
          c.mergeBlockFormat(f);
        }}},
      {"ParagraphBullet",
       {[](const QTextBlock& b) { return Variant(b.textList() != nullptr); },
        [](QTextCursor& c, const Variant& v) {
          const bool on = Converted(v, VT_BOOL).Bool();
          // currentList looks at the paragraph at the cursor's position; if that is in a list
          // already, no new one is made.
          if (on && !c.currentList()) {
            c.createList(QTextListFormat::ListDisc);
          } else if (!on) {
            QTextDocument* doc = c.document();
            // Starts at the paragraph holding the start of the selection and goes on while a
            // paragraph begins at or before its end. With no selection both ends are equal, which
            // leaves just the paragraph of the insertion point.
            for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() <= c.selectionEnd();
                 b = b.next())
              if (QTextList* list = b.textList()) list->remove(b);
          }
        }}},
  };
  return properties.at(name);
}

// One value for all (mixed values read Null; none read Null too).
Variant SameOrNull(const std::vector<Variant>& values) {
  if (values.empty()) return Variant::Null();
  // Comparing with the first value is enough: True, True, False stops at the third and reads Null.
  for (const Variant& v : values)
    if (!(v == values.front())) return Variant::Null();
  return values.front();
}

}  // namespace

void RTFReplace(std::string& richText, const std::string& variable, const std::string& value) {
  if (variable.empty()) return;
  // Both texts are escaped because rich text stores them so: a placeholder {name} is searched for
  // as \{name\}, and braces in the value stay literal characters instead of opening or closing a
  // group.
  richText = kv::ReplaceAll(richText, EscapeRichText(variable), EscapeRichText(value));
}

// The widget the host embeds. It may outlive the control, so the callbacks test owner_, which
// Detach clears.
class ToolTipWidget final : public QWidget, public FocusScope {
public:
  explicit ToolTipWidget(BRVToolTip* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  void SetBox(QWidget* box) { box_ = box; }
  void FocusEntered() override {
    if (owner_) owner_->OnEnterFocus();
  }
  void FocusLeft() override {
    if (owner_) owner_->OnExitFocus();
  }

protected:
  // The key preview: Esc alone is taken before the text box sees it.
  bool eventFilter(QObject*, QEvent* e) override {
    // Receives the box's events through the filter installed in the constructor. Esc with a
    // modifier, other keys and other events return false and go on to the box.
    if (owner_ && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
        k->accept();  // taken here: it goes neither to the box nor up to the host
        // A handler that closes the tip may release the control; this reference keeps it alive
        // until OnEscape has returned.
        const kv::ComPtr<IUnknown> keep(owner_->GetUnknown());
        owner_->OnEscape();
        return true;
      }
    }
    return false;
  }
  void showEvent(QShowEvent*) override {
    if (owner_) owner_->OnShow();
  }
  void resizeEvent(QResizeEvent*) override {
    // The box has no layout to size it, so it is fitted to the widget here on every resize.
    if (box_) box_->setGeometry(0, 0, width(), height());
  }

private:
  BRVToolTip* owner_;
  // Becomes null by itself when the box is destroyed, unlike the plain owner_ pointer above.
  QPointer<QWidget> box_;
};

BRVToolTip::BRVToolTip() : widget_(new ToolTipWidget(this)) {
  // As a child of the widget the box is destroyed with it, so box_ must be tested before use.
  box_ = new QTextEdit(widget_);
  box_->setObjectName(QStringLiteral("rtfInfo"));
  box_->setReadOnly(true);
  // Hidden to match redraw_, which starts as false; OnShow or put_Redraw(true) changes both
  // together.
  box_->setVisible(false);
  QPalette p = box_->palette();
  p.setColor(QPalette::Base, kv::gui::SystemColor(kv::gui::COLOR_INFOBK));
  box_->setPalette(p);
  widget_->SetBox(box_);
  // Without this filter Esc would go to the text box and the close event would not be raised.
  box_->installEventFilter(widget_);
}

// The order matters: the watcher goes first because its handler captures this control, then the
// widget loses its pointer to the control, and then it is disposed of. An event that reaches the
// widget during disposal finds no owner.
BRVToolTip::~BRVToolTip() {
  OnExitFocus();
  if (widget_) widget_->Detach();
  kv::gui::DisposeWidget(widget_);
}

HRESULT BRVToolTip::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  // The widget can be destroyed before the control; the caller then gets a null pointer together
  // with E_UNEXPECTED.
  return widget_ ? S_OK : E_UNEXPECTED;
}

HRESULT BRVToolTip::SetSite(kv::gui::IControlSite* site) {
  // Redraw consults this site to require user mode; the other properties here work without it.
  site_.Set(site);
  return S_OK;
}

HRESULT BRVToolTip::SetEventSink(IBRVToolTipEvents* sink) {
  // Replaces the sink set before. A null sink turns events off, since Raise returns at once
  // without one.
  sink_ = sink;
  return S_OK;
}

// Calls one event method on the sink. The handler may release the control or set another sink
// while it runs, so a reference to each is held until the call is over. The handler's result goes
// to IgnoreFailed and is not returned to the caller.
template <class F>
void BRVToolTip::Raise(F&& call) {
  if (!sink_) return;
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  const kv::ComPtr<IBRVToolTipEvents> sink = sink_;
  kv::IgnoreFailed(call(sink.Get()), "the host's handler");
}

HRESULT BRVToolTip::get_RelatedControl(Variant* v) {
  if (!v) return E_POINTER;
  *v = related_;
  return S_OK;
}
HRESULT BRVToolTip::put_RelatedControl(const Variant& v) {
  related_ = v;
  return S_OK;
}

// Once the box is destroyed this gives an empty text and still S_OK; the setter then does nothing.
HRESULT BRVToolTip::get_Text(std::string* v) {
  if (!v) return E_POINTER;
  *v = box_ ? box_->toPlainText().toStdString() : std::string();
  return S_OK;
}
HRESULT BRVToolTip::put_Text(const std::string& v) {
  // Replaces the whole content. insertFormat_ is untouched, so formats set earlier still apply to
  // the next AddText.
  if (box_) box_->setPlainText(QString::fromStdString(v));
  return S_OK;
}
// The formatted text is exchanged as Qt's HTML, here and in the setter.
HRESULT BRVToolTip::get_TextRTF(std::string* v) {
  if (!v) return E_POINTER;
  *v = box_ ? box_->toHtml().toStdString() : std::string();
  return S_OK;
}
HRESULT BRVToolTip::put_TextRTF(const std::string& v) {
  if (box_) box_->setHtml(QString::fromStdString(v));
  return S_OK;
}

// The character formats: of every character of the selection, else of the next insertion.
#define BRV_TIP_CHAR(Name)                                                     \
  HRESULT BRVToolTip::get_##Name(Variant* v) {                                 \
    if (!v) return E_POINTER;                                                  \
    return Guard([&] {                                                         \
      const CharProperty& p = FontProperty(#Name);                             \
      const QFont df = box_ ? box_->document()->defaultFont() : QFont();       \
      const QTextCursor c = box_ ? box_->textCursor() : QTextCursor();         \
      if (!c.hasSelection()) {                                                 \
        QTextCharFormat f = c.isNull() ? QTextCharFormat() : c.charFormat();   \
        f.merge(insertFormat_);                                                \
        *v = p.read(f, df);                                                    \
        return;                                                                \
      }                                                                        \
      std::vector<Variant> values;                                             \
      QTextCursor at(box_->document());                                        \
      for (int pos = c.selectionStart() + 1; pos <= c.selectionEnd(); ++pos) { \
        at.setPosition(pos);                                                   \
        values.push_back(p.read(at.charFormat(), df));                         \
      }                                                                        \
      *v = SameOrNull(values);                                                 \
    });                                                                        \
  }                                                                            \
  HRESULT BRVToolTip::put_##Name(const Variant& v) {                           \
    return Guard([&] {                                                         \
      QTextCharFormat delta;                                                   \
      FontProperty(#Name).write(delta, v);                                     \
      QTextCursor c = box_ ? box_->textCursor() : QTextCursor();               \
      if (c.hasSelection())                                                    \
        c.mergeCharFormat(delta);                                              \
      else                                                                     \
        insertFormat_.merge(delta);                                            \
    });                                                                        \
  }
// Each line generates a getter and a setter, with its argument also used as the key for
// FontProperty. For a selection from 4 to 7 the getter puts a cursor at 5, 6 and 7, because
// charFormat describes the character before the cursor. Without a selection it reads the cursor's
// format with insertFormat_ merged over it, and the setter adds to insertFormat_ instead of
// changing the document.
BRV_TIP_CHAR(FontName)
BRV_TIP_CHAR(FontSize)
BRV_TIP_CHAR(FontBold)
BRV_TIP_CHAR(FontItalic)
BRV_TIP_CHAR(FontUnderline)
BRV_TIP_CHAR(FontStrikethru)
BRV_TIP_CHAR(FontCharOffset)
BRV_TIP_CHAR(FontColor)
#undef BRV_TIP_CHAR

// The paragraph formats: of every paragraph the selection (or the insertion point) touches.
#define BRV_TIP_BLOCK(Name)                                                                                    \
  HRESULT BRVToolTip::get_##Name(Variant* v) {                                                                 \
    if (!v) return E_POINTER;                                                                                  \
    return Guard([&] {                                                                                         \
      if (!box_) RaiseError(kErrObjectNotSet, std::string(kToolTipSource));                                    \
      const QTextCursor c = box_->textCursor();                                                                \
      QTextDocument* doc = box_->document();                                                                   \
      std::vector<Variant> values;                                                                             \
      for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() <= c.selectionEnd(); \
           b = b.next())                                                                                       \
        values.push_back(ParagraphProperty(#Name).read(b));                                                    \
      *v = SameOrNull(values);                                                                                 \
    });                                                                                                        \
  }                                                                                                            \
  HRESULT BRVToolTip::put_##Name(const Variant& v) {                                                           \
    return Guard([&] {                                                                                         \
      if (!box_) RaiseError(kErrObjectNotSet, std::string(kToolTipSource));                                    \
      QTextCursor c = box_->textCursor();                                                                      \
      ParagraphProperty(#Name).write(c, v);                                                                    \
    });                                                                                                        \
  }
BRV_TIP_BLOCK(ParagraphAlignment)
BRV_TIP_BLOCK(ParagraphIndent)
BRV_TIP_BLOCK(ParagraphHangingIndent)
BRV_TIP_BLOCK(ParagraphRightIndent)
BRV_TIP_BLOCK(ParagraphBullet)
#undef BRV_TIP_BLOCK

HRESULT BRVToolTip::get_RichTextControl(QTextEdit** edit) {
  // The box stays owned by its parent widget. The cursor and selection a host sets in it are the
  // ones the format properties work on.
  if (!edit) return E_POINTER;
  *edit = box_;
  return S_OK;
}

HRESULT BRVToolTip::GetFileAsString(const std::string& fileName, std::string* text) {
  if (!text) return E_POINTER;
  // Cleared up front, so that a missing, oversized or unreadable file gives an empty text with
  // S_OK, not what the caller's string held before.
  text->clear();
  QFile file(QString::fromStdString(fileName));
  // The size is tested before reading, so an oversized file is not loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return S_OK;
  const QByteArray bytes = file.readAll();
  // Assigned only after a read without error, so a partly read file is not passed on. The length
  // is given explicitly, which keeps zero bytes inside the file, and the bytes are not decoded.
  if (file.error() == QFileDevice::NoError) text->assign(bytes.constData(), std::size_t(bytes.size()));
  return S_OK;
}

HRESULT BRVToolTip::RTFReplace(std::string* richText, const std::string& variable, const std::string& value) {
  if (!richText) return E_POINTER;
  // The qualified name is needed: inside the class the plain name finds this method, not the free
  // function.
  kv::brv::RTFReplace(*richText, variable, value);
  return S_OK;
}

HRESULT BRVToolTip::AddText(const std::string& text, const Variant& insertPos) {
  return Guard([&] {
    if (!box_) RaiseError(kErrObjectNotSet, std::string(kToolTipSource));
    QTextCursor c(box_->document());
    // An Empty position appends at the end; Null is not Empty and is refused by Converted.
    if (insertPos.IsEmpty()) {
      c.movePosition(QTextCursor::End);
    } else {
      const int32_t pos = Converted(insertPos, VT_I4).I4();
      // characterCount includes the final paragraph mark, so the last valid position is one less.
      // For the text abc it is 4, which sends position 10 to 3 and position -1 to 0.
      c.setPosition(std::clamp<int32_t>(pos, 0, box_->document()->characterCount() - 1));
    }
    // Starts from the format at the insertion point and lets the gathered formats override it.
    QTextCharFormat f = c.charFormat();
    f.merge(insertFormat_);
    c.insertText(QString::fromStdString(text), f);
    // Leaves the box's cursor behind the new text with nothing selected, so the next character
    // format set goes to insertFormat_ and shapes the next piece.
    box_->setTextCursor(c);
  });
}

HRESULT BRVToolTip::get_Redraw(bool* v) {
  if (!v) return E_POINTER;
  return Guard([&] {
    site_.RequireUserMode(true, kToolTipSource);
    *v = redraw_;
  });
}

HRESULT BRVToolTip::put_Redraw(bool v) {
  return Guard([&] {
    site_.RequireUserMode(false, kToolTipSource);
    // Only the change from off to on rebuilds the text; setting the same value again, or switching
    // off, just sets the box's visibility.
    if (v && !redraw_) {
      redraw_ = true;
      if (box_) box_->setVisible(true);
      Rerender();
    } else {
      redraw_ = v;
      if (box_) box_->setVisible(v);
    }
  });
}

// Rebuilds the document from its own HTML. The box's selection does not survive this, while
// insertFormat_ lies outside the document and does.
void BRVToolTip::Rerender() {
  if (box_) box_->setHtml(box_->toHtml());
}

void BRVToolTip::OnShow() {
  // With redraw_ already true the box is visible and rendered, so later shows do nothing until
  // Redraw has been set to false.
  if (redraw_) return;
  redraw_ = true;
  if (box_) box_->setVisible(true);
  Rerender();
}

// Only tells the host; the tip does not hide itself. The caller holds a reference to the control
// during the call.
void BRVToolTip::OnEscape() {
  Raise([](IBRVToolTipEvents* s) { return s->TTClose(); });
}

void BRVToolTip::OnEnterFocus() {
  // Focus can be reported again while a watcher exists; a second one would raise the event twice
  // and lose the pointer to the first.
  if (watcher_ || !widget_) return;
  WindowWatcher::Handlers h;
  // Captures this without a reference, so OnExitFocus must run before the control is gone; the
  // destructor sees to that.
  h.appLostFocus = [this] { Raise([](IBRVToolTipEvents* s) { return s->AppLostFocus(); }); };
  watcher_ = new WindowWatcher(std::move(h));
  // Watches the widget the host put the tip into, or the tip itself when it has no parent.
  watcher_->SetWindow(widget_->parentWidget() ? widget_->parentWidget() : widget_.data());
}

void BRVToolTip::OnExitFocus() {
  if (!watcher_) return;
  // Watching ends at once, but the object is deleted later: this can run inside the watcher's own
  // handler, when the host releases the control in AppLostFocus.
  watcher_->SetWindow(nullptr);
  watcher_->deleteLater();
  // Lets the next focus entry create a new watcher and makes a repeated call harmless.
  watcher_ = nullptr;
}

HRESULT CreateBRVToolTip(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVToolTip>(outer, iid, ppv);
}

}  // namespace kv::brv
