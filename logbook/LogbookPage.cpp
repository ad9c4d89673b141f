// The logbook page: a header with the device name, turn number and number of entries, the list of
// entries, four buttons that run the logbook's methods and one that reads it again.
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/DDGUIDefaults.h"
#include "ddmodel/context/ResourceProvider.h"
#include "logbook/ListViewUtil.h"
#include "logbook/Logbook.h"
#include "logbook/LogbookForms.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/PageWidget.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::logbook {
namespace {

// The page's own texts, English with German and French, shown in the language the context or
// LanguageIdentifier gives.
constexpr const char* kLogbookTitle = "Logbook|de|Logbuch|fr|Journal";
// The trailing spaces separate the title from the device name that ShowTexts appends.
constexpr const char* kNamedTitle = "Logbook:   |de|Logbuch:   |fr|Journal :   ";
constexpr const char* kTurnNumber = "Turn Number:|de|Umlaufnummer:|fr|Numéro de cycle :";
constexpr const char* kEntries =
    "Entries, latest entries on top|de|Einträge, neueste oben|fr|Entrées, les plus récentes en haut";
// Starts with a space because the count is put directly in front of it.
constexpr const char* kEntriesTag =
    " Entries, latest entries on top|de| Einträge, neueste oben|fr| entrées, les plus récentes en haut";
// The ampersand marks the button's keyboard shortcut, so each language can have its own letter.
constexpr const char* kRefreshCaption = "Re&fresh|de|A&ktualisieren|fr|Actua&liser";
// The order is that of the cells ReadLogbook fills, columns 0 to 4, and the number must match the
// five columns created for the list.
constexpr const char* kColumns[] = {"Entry|de|Eintrag|fr|Entrée", "Time|de|Zeit|fr|Heure", "Status|de|Status|fr|État",
                                    "Message ID|de|Meldungs-ID|fr|ID du message",
                                    "Message text|de|Meldungstext|fr|Texte du message"};
struct MethodButton {
  const char* name;
  const char* caption;
  const char* method;
  float top;
};
// The constructor creates the buttons in this order and ShowTexts finds their captions again by
// index.
constexpr MethodButton kMethods[] = {{"btStart", "&Start|de|&Start|fr|&Démarrer", "start_logbook", 60},
                                     {"btStop", "S&top|de|S&topp|fr|&Arrêter", "stop_logbook", 300},
                                     {"btResume", "&Resume|de|&Fortsetzen|fr|&Reprendre", "resume_logbook", 540},
                                     {"btReset", "R&eset|de|&Zurücksetzen|fr|Réi&nitialiser", "reset_logbook", 780}};
constexpr uint32_t kTimerInterval = 100;
constexpr const char* kEntriesVariable = "func1_LB_number_of_entries";
constexpr const char* kTurnVariable = "func1_LB_turn_number";
constexpr const char* kValueVariable = "func1_LB_post_read_entry_value";

// Takes twips and rounds each of the four values to pixels separately.
void Place(QWidget* widget, float left, float top, float width, float height) {
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}
QFrame* Box(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  return frame;
}
QString Text(const std::string& text) { return QString::fromStdString(text); }
// The part of a multilingual text in language; the English part when the filter fails.
std::string InLanguage(const char* text, const std::string& language) {
  std::string result;
  IResourceProvider* provider = nullptr;
  if (SUCCEEDED(ThreadResourceProvider(provider)) && provider &&
      SUCCEEDED(provider->FilterLanguageText(text, language, &result)))
    return result;
  // Without a usable filter, the text before the first bar is taken; a text with no bar is
  // returned whole.
  const std::string whole(text);
  return whole.substr(0, whole.find('|'));
}
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(Text(InLanguage(caption, "en")), parent);
  button->setObjectName(name);
  return button;
}
QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(Text(InLanguage(caption, "en")), parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

// Shows the device's logbook in a widget tree and fetches its data through engine_. Buttons and
// the timer lead to RunLogbookMethod or ReadLogbook, and GetDocumentation leads to
// BuildLogbookDocumentation. These three open an Action, which blocks the buttons and holds back
// timer readings, because engine calls may dispatch messages and let other calls in before they
// return. Their failures are caught inside, so a click or timer event never passes an exception on
// to its caller.
class LogbookPage final
    : public kv::ComObject<LogbookPage, DDGUIDefaults, IGUICtrl, IDDPrint, IWidgetControl, ILogbookPage> {
public:
  // The callback has no effect until list_ exists, because Layout returns early before that.
  LogbookPage() : widget_(new kv::gui::PageWidget([this] { Layout(); })) {
    Place(widget_, 0, 0, 4950, 6240);
    page_ = Box(widget_, "picLogbook");
    Place(page_, 0, 0, kMinimumWidth, 5655);
    buttonBox_ = Box(page_, "picButtons");
    Place(buttonBox_, 3420, 60, kButtonBoxWidth, 1130);
    for (const MethodButton& m : kMethods) {
      QPushButton* button = Button(buttonBox_, m.name, m.caption);
      Place(button, 60, m.top, kRefreshWidth, kRefreshHeight);
      // The method name is copied into the handler, and the connection ends with widget_, its
      // context object.
      QObject::connect(button, &QPushButton::clicked, widget_,
                       [this, method = std::string(m.method)] { RunLogbookMethod(method); });
      methodButtons_.push_back(button);
    }
    refresh_ = Button(page_, "btRefresh", kRefreshCaption);
    Place(refresh_, 3780, 5280, kRefreshWidth, kRefreshHeight);
    QObject::connect(refresh_, &QPushButton::clicked, widget_, [this] { ReadLogbook(); });
    header_ = Box(page_, "picHeader");
    Place(header_, kMargin, 60, 3315, 1130);
    title_ = Label(header_, "lblLogbook", kLogbookTitle);
    Place(title_, 120, 60, 3555, 255);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    title_->setFont(bold);
    turnCaption_ = Label(header_, "lblTurnNumber", kTurnNumber);
    Place(turnCaption_, 120, 360, 1035, 195);
    turnNumber_ = Label(header_, "lblTurnNumberVal", "1");
    Place(turnNumber_, 1260, 360, 315, 195);
    entries_ = Label(header_, "lblEntriesNumber", kEntries);
    Place(entries_, 120, 660, 2235, 195);
    list_ = new QTableWidget(0, 5, page_);
    list_->setObjectName("lstEvents");
    Place(list_, kMargin, kListTop, 4635, 4035);
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    // Row height follows the font, with 4 pixels to spare.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    // Starting widths in twips, 700 becoming 47 pixels; the last one is replaced when Layout fits
    // that column to the list.
    const float widths[] = {700, 900, 1100, 1410, 1800};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, TwipsToPixels(widths[c]));
    // Texts are set before the layout, since column fitting asks for the width the header texts
    // need.
    ShowTexts();
    Layout();
  }
  ~LogbookPage() override {
    // The timer's callback holds a plain pointer to this page, so it must be stopped before the
    // page goes.
    StopTimer();
    if (widget_) widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = widget_;
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ---- ILogbookPage
  HRESULT UseEngine(std::shared_ptr<LogbookEngine> engine) override {
    override_ = std::move(engine);
    // An engine given here wins over the context's. Null goes back to the context's engine, or to
    // none before Initialize, and Engine() then throws.
    engine_ = override_ ? override_ : (context_ ? MakeContextEngine(context_.Get()) : nullptr);
    return S_OK;
  }

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override {
    context_ = context;
    // An engine set through UseEngine earlier stays in use.
    engine_ = override_ ? override_ : MakeContextEngine(context);
    std::string language;
    // If the context gives no language, the page keeps the one it has, "en" at first.
    if (context && SUCCEEDED(context->get_LanguageIdentifier(&language)) && !language.empty()) {
      language_ = language;
      ShowTexts();
    }
    try {
      deviceName_ = engine_->DeviceName();
      // Shown again because the title now includes the device name.
      ShowTexts();
      return S_OK;
    } catch (const LogbookFailure& failure) {
      return failure.hr;
    } catch (...) {
      // Anything other than a LogbookFailure, OverflowError included, is reported as E_FAIL so
      // that no exception crosses the interface.
      return kv::ReportError(E_FAIL, "KvStdControlsExt", "The device name cannot be read");
    }
  }
  HRESULT QueryDisconnect(bool* result) override {
    // Disconnecting is refused while any action runs, even one waiting inside an engine call.
    if (!result) return E_POINTER;
    *result = busy_ == 0;
    return S_OK;
  }
  HRESULT Disconnect(bool* result) override {
    if (result) *result = false;
    return S_OK;
  }
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses* result) override {
    if (result) *result = i_BI_SUCCESS;
    return S_OK;
  }
  HRESULT RefreshView(bool* result) override {
    if (result) *result = false;
    // Only schedules the reading and returns at once; OnTimer does the work later from the message
    // loop.
    ArmTimer();
    return S_OK;
  }

  // ---- IGUICtrl
  HRESULT SetStartMenu(i_enumDDAccessType, const std::string&) override { return S_OK; }
  HRESULT get_Title(std::string* title) override {
    if (!title) return E_POINTER;
    *title = titleText_;
    return S_OK;
  }
  HRESULT put_Title(const std::string&) override {
    // get_Title returns an empty string until this has been called once; from then on ShowTexts
    // keeps the title in the current language.
    titleText_ = InLanguage(kLogbookTitle, language_);
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    language_ = language;
    ShowTexts();
    return S_OK;
  }
  HRESULT CollectRefreshData(ICDDDefinitionSet*) override { return S_OK; }
  HRESULT get_ActionType(int32_t* actionType) override {
    if (!actionType) return E_POINTER;
    *actionType = 0;
    return S_OK;
  }
  HRESULT put_ActionType(int32_t) override { return S_OK; }
  HRESULT get_IsOnline(bool* online) override {
    if (!online) return E_POINTER;
    *online = true;
    return S_OK;
  }

  // ---- IDDPrint
  HRESULT GetDocumentation(int32_t functionId, const std::string&, std::string* printData, bool* result) override {
    if (!result) return E_POINTER;
    *result = false;
    // Another function number is not an error: the call succeeds with result false and leaves
    // printData alone.
    if (functionId != kLogbookFunctionId) return S_OK;
    const std::string fragment = BuildLogbookDocumentation();
    if (printData) *printData = fragment;
    *result = true;
    return S_OK;
  }

private:
  // One action (a method run, a reading, a documentation): the buttons are disabled while any
  // runs; a timer event that arrives meanwhile is kept for after the last one ends. The page stays
  // alive until the action ends, even when its host releases it during a nested dispatch.
  class Action {
  public:
    // keep_ takes a reference to the page, released only after the destructor body has finished
    // using page_.
    explicit Action(LogbookPage& page) : page_(page), keep_(&page) {
      ++page_.busy_;
      page_.EnableButtons(false);
    }
    ~Action() {
      // Actions can nest, for instance a documentation requested during a reading: busy_ goes from
      // 2 to 1 here and the buttons stay disabled until the outer one ends.
      if (--page_.busy_ > 0) return;
      page_.EnableButtons(true);
      // However many timer events were held back, one new timer makes up for them.
      if (page_.timerEventDropped_) {
        page_.timerEventDropped_ = false;
        page_.ArmTimer();
      }
    }
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

  private:
    LogbookPage& page_;
    kv::ComPtr<LogbookPage> keep_;
  };

  // Gives the current engine, or records the error for the thread and throws, so callers need no
  // null check of their own.
  LogbookEngine& Engine() {
    if (!engine_) {
      kv::IgnoreFailed(kv::ReportError(E_FAIL, "KvStdControlsExt", "The page has no context"), "ReportError");
      throw LogbookFailure{E_FAIL};
    }
    return *engine_;
  }
  // The page's widgets, or a failure once they are gone.
  void RequireWidgets() const {
    if (!widget_) throw LogbookFailure{E_UNEXPECTED};
  }

  void EnableButtons(bool enabled) {
    // The buttons are children of widget_ and are gone when it is, so their pointers may be used
    // only after this check.
    if (!widget_) return;
    refresh_->setEnabled(enabled);
    for (QPushButton* button : methodButtons_) button->setEnabled(enabled);
  }

  void ArmTimer() {
    // One timer at a time: requests made while one is pending are merged into a single reading.
    if (timer_) return;
    kv::MessageLoop* loop = kv::MessageLoop::Current();
    // Without a message loop on this thread no reading is scheduled.
    if (!loop) return;
    loop_ = loop;
    timer_ = loop->StartTimer(kTimerInterval, [this] { OnTimer(); });
  }
  void StopTimer() {
    // The timer is stopped on the loop that started it, not on whichever is current now.
    if (timer_ && loop_) (void)loop_->StopTimer(timer_);
    timer_ = 0;
  }
  void OnTimer() {
    // Makes the timer fire once per request, and clears timer_ so that ArmTimer can start another.
    StopTimer();
    if (busy_ > 0) {
      // A reading now would mix with the running action's use of the same device variables; the
      // end of that Action arms the timer again.
      timerEventDropped_ = true;
      return;
    }
    ReadLogbook();
  }

  // Runs one of the button methods and drops any failure. The list is not read again afterwards,
  // so it shows the old entries until the next refresh.
  void RunLogbookMethod(const std::string& method) {
    Action action(*this);
    try {
      Engine().RunMethod(method);
    } catch (...) {
      kv::IgnoreFailure();
    }
  }

  void SetCell(int row, int column, const std::string& text) {
    // The text argument has usually just come from an engine call, during which the host may have
    // destroyed the widgets, so the check belongs here, after it. The table takes ownership of the
    // new item.
    RequireWidgets();
    list_->setItem(row, column, new QTableWidgetItem(Text(text)));
  }

  // Reads N and the turn number into the labels; N.
  int16_t ReadHeader(LogbookEngine& engine) {
    // The number sets the loop length for the callers, while the label shows the engine's own
    // text; a count outside 16 bits throws before any label changes.
    const int16_t count = ToInt16(engine.IntValue(kEntriesVariable));
    const std::string countText = engine.TextValue(kEntriesVariable);
    RequireWidgets();
    entries_->setText(Text(countText + InLanguage(kEntriesTag, language_)));
    // Remembered so that ShowTexts can rebuild the label in another language without asking the
    // device.
    entriesShown_ = countText;
    const std::string turn = engine.TextValue(kTurnVariable);
    // Checked again because the engine call above may have let the widgets go.
    RequireWidgets();
    turnNumber_->setText(Text(turn));
    return count;
  }
  // The entry's time text, read from the post-read variables.
  static std::string ReadEntryTime(LogbookEngine& engine) {
    // The device variables are numbered 1 to 4 and land at index 0 to 3.
    EntryTime parts{};
    for (int k = 1; k <= 4; ++k)
      parts[k - 1] = ToInt16(engine.IntValue("func1_LB_post_read_entry_time_" + std::to_string(k)));
    return FormatEntryTime(parts);
  }
  static std::string MessageTextVariable(int16_t message) {
    // Message 12 gives "trans_alarm_bm_12_text".
    return "trans_alarm_bm_" + std::to_string(message) + "_text";
  }

  // Rebuilds the list from the device. The reset method runs first, then the count is read, then
  // method_logbook_single runs once per entry. Each run is followed by reading the same post-read
  // variables, so a row has to be filled before the next run.
  void ReadLogbook() {
    Action action(*this);
    try {
      RequireWidgets();
      // Emptied before the first engine call, so a reading that fails early leaves no entries from
      // the previous one.
      list_->setRowCount(0);
      LogbookEngine& engine = Engine();
      engine.RunMethod("reset_actual_pr_number");
      const int16_t count = ReadHeader(engine);
      // The counter is wider than count on purpose: at 32767 entries it must reach 32768 to end
      // the loop. A count of 0 or less reads nothing.
      for (int32_t i = 1; i <= count; ++i) {
        engine.RunMethod("method_logbook_single");
        // The method run may have dispatched messages, so the list is checked before it is
        // touched.
        RequireWidgets();
        const int row = list_->rowCount();
        list_->insertRow(row);
        SetCell(row, 0, std::to_string(i));
        SetCell(row, 1, ReadEntryTime(engine));
        SetCell(row, 2, StatusText(engine.IntValue("func1_LB_post_read_entry_active")));
        SetCell(row, 3, engine.TextValue(kValueVariable));
        // The same variable is read again as a number, because the name of the message text is
        // built from it.
        const int16_t message = ToInt16(engine.IntValue(kValueVariable));
        SetCell(row, 4, engine.ReadText(MessageTextVariable(message)));
      }
    } catch (...) {
      // Rows filled before the failure stay in the list.
      kv::IgnoreFailure();
    }
  }

  // Reads the logbook from the device again with the same sequence as ReadLogbook instead of using
  // the list. The list stays untouched, but ReadHeader updates the count and turn number on the
  // page.
  std::string BuildLogbookDocumentation() {
    Action action(*this);
    try {
      std::string out(kDocumentOpen);
      LogbookEngine& engine = Engine();
      engine.RunMethod("reset_actual_pr_number");
      const int16_t count = ReadHeader(engine);
      out += DocumentVariableElement("Entries", std::to_string(count), kEntriesDescriptor);
      // Taken from the label ReadHeader has just set; the empty descriptor leaves that attribute
      // out.
      out += DocumentVariableElement("Turn number", turnNumber_->text().toStdString(), "");
      for (int32_t i = 1; i <= count; ++i) {
        engine.RunMethod("method_logbook_single");
        const std::string time = ReadEntryTime(engine);
        const char* status = StatusText(engine.IntValue("func1_LB_post_read_entry_active"));
        const int16_t message = ToInt16(engine.IntValue(kValueVariable));
        const std::string text = engine.ReadText(MessageTextVariable(message));
        // Entry 3 with message 12 becomes name "EntryNo_3" and display "12", with time, status and
        // text in the descriptor.
        out += DocumentVariableElement("EntryNo_" + std::to_string(i), std::to_string(message),
                                       EntryDescriptor(time, status, text));
      }
      out += kDocumentClose;
      return out;
    } catch (...) {
      kv::IgnoreFailure();
      // A failure discards the part already built, so no fragment without its closing tag gets
      // out.
      return std::string();
    }
  }

  // Places the parts that depend on the page's size. Sizes go to twips for LayoutLogbook and back
  // to pixels, which is exact for whole pixels.
  void Layout() {
    if (!widget_ || !list_) return;
    const LogbookLayout l = LayoutLogbook(PixelsToTwips(widget_->width()), PixelsToTwips(widget_->height()),
                                          PixelsToTwips(list_->height()));
    const int width = TwipsToPixels(l.controlWidth);
    // Only a page narrower than the minimum, 4815 twips or 321 pixels, is widened. If this resize
    // calls Layout again, the width already fits and it is not repeated.
    if (width > widget_->width()) widget_->resize(width, widget_->height());
    page_->resize(width, TwipsToPixels(l.pageHeight));
    buttonBox_->move(TwipsToPixels(l.buttonBoxLeft), buttonBox_->y());
    header_->resize(TwipsToPixels(l.headerWidth), header_->height());
    list_->resize(TwipsToPixels(l.listWidth), TwipsToPixels(l.listHeight));
    // Must follow the list's resize, because the last column is fitted to the list's new width.
    ListView_Util::SetListViewStyle(list_, true, false, true, false, true);
    refresh_->move(TwipsToPixels(l.refreshLeft), TwipsToPixels(l.refreshTop));
    // Needs the header's new width, from which the label widths are taken.
    FitLabels();
  }

  // Every text of the page in the page's language.
  void ShowTexts() {
    if (!widget_) return;
    const auto in = [this](const char* text) { return InLanguage(text, language_); };
    // Before Initialize has read the device name, the plain title is shown.
    title_->setText(Text(deviceName_ ? in(kNamedTitle) + *deviceName_ : in(kLogbookTitle)));
    turnCaption_->setText(Text(in(kTurnNumber)));
    entries_->setText(Text(entriesShown_ ? *entriesShown_ + in(kEntriesTag) : in(kEntries)));
    refresh_->setText(Text(in(kRefreshCaption)));
    for (std::size_t i = 0; i < methodButtons_.size() && i < std::size(kMethods); ++i)
      methodButtons_[i]->setText(Text(in(kMethods[i].caption)));
    QStringList headers;
    for (const char* column : kColumns) headers << Text(in(column));
    list_->setHorizontalHeaderLabels(headers);
    // An empty title means put_Title has not been called, and it stays empty.
    if (!titleText_.empty()) titleText_ = in(kLogbookTitle);
    // New texts may need a wider caption, which moves the turn number.
    FitLabels();
  }

  // The header's labels show their whole text in this font: the two long ones reach to the
  // header's edge, and the turn number follows its caption.
  void FitLabels() {
    const int edge = header_->width() - header_->frameWidth() - 2;
    // At least one pixel, since a narrow header could make the difference zero or negative.
    title_->resize(std::max(1, edge - title_->x()), title_->height());
    entries_->resize(std::max(1, edge - entries_->x()), entries_->height());
    auto* caption = header_->findChild<QLabel*>("lblTurnNumber");
    // The caption only grows, so a change to a shorter language keeps the wider size.
    caption->resize(std::max(caption->width(), caption->sizeHint().width()), caption->height());
    // The caption starts at 8 pixels: 69 wide, it ends early enough for the designed 84 to hold,
    // while 100 wide pushes the number to 112.
    turnNumber_->move(std::max(TwipsToPixels(1260), caption->x() + caption->width() + 4), turnNumber_->y());
    turnNumber_->resize(std::max(1, edge - turnNumber_->x()), turnNumber_->height());
  }

  // Becomes null when Qt destroys the widget. The plain pointers below are its descendants and do
  // not, so check this one before using them.
  QPointer<kv::gui::PageWidget> widget_;
  QFrame* page_ = nullptr;
  QFrame* buttonBox_ = nullptr;
  QFrame* header_ = nullptr;
  std::vector<QPushButton*> methodButtons_;  // Start, Stop, Resume, Reset
  QPushButton* refresh_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* turnCaption_ = nullptr;
  QLabel* turnNumber_ = nullptr;
  QLabel* entries_ = nullptr;
  QTableWidget* list_ = nullptr;

  kv::ComPtr<IDDContext> context_;
  std::shared_ptr<LogbookEngine> engine_;
  // Kept apart from engine_ so that a later Initialize does not replace it.
  std::shared_ptr<LogbookEngine> override_;
  std::string titleText_;
  std::string language_ = "en";
  std::optional<std::string> deviceName_;    // once Initialize has read it
  std::optional<std::string> entriesShown_;  // the count of the last reading

  // A count rather than a flag, because actions can nest.
  int32_t busy_ = 0;
  bool timerEventDropped_ = false;
  kv::MessageLoop* loop_ = nullptr;
  // 0 means that no timer is pending.
  kv::TimerId timer_ = 0;
};

HRESULT CreateLogbookPage(IUnknown* outer, REFIID iid, void** object) {
  // The page cannot be part of an outer COM object, so a request for aggregation is turned down
  // before anything is created.
  if (outer) return CLASS_E_NOAGGREGATION;
  return kv::MakeCom<LogbookPage>()->QueryInterface(iid, object);
}

namespace {

const kv::ComClassInfo kClasses[] = {
    {CLSID_ctrlLogbook,
     "KvStdControlsExt.ctrlLogbook.1",
     kProgIdLogbook,
     "ctrlLogbook Control",
     &CreateLogbookPage,
     {}},
};

}  // namespace

// The span points into a static table and stays valid after the call.
std::span<const kv::ComClassInfo> LogbookClasses() { return kClasses; }

}  // namespace kv::logbook

KV_COM_SERVER(kv::logbook::LogbookClasses())
