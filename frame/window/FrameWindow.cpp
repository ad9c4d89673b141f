// The frame stand-in's window: the function list, one subwindow per open control, and what the
// DTM asks of the frame served from the event log.
#include "frame/window/FrameWindow.h"

#include "frame/window/FrameWindowEntry.h"
#include "frame/window/SubWindowSize.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QVBoxLayout>

#include <charconv>
#include <iostream>
#include <optional>
#include <type_traits>

#include "frame/FrameDocuments.h"
#include "frame/window/GrabRun.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/qtloop/QtLoop.h"
#include "platform/trace/Discard.h"
#include "platform/xml/XmlDocument.h"

namespace kv::frame {
namespace {

// Period of the timer that runs ServeLog. Requests of the DTM are not handled inside its call but
// at the next tick.
constexpr uint32_t kServeInterval = 50;
// A grab run ends within this many time-outs (--timeout), whatever happens.
constexpr uint64_t kGrabRunTimeouts = 4;

// The character data of a document, pieces joined by line breaks; the text itself when it is
// no document.
std::string DocumentText(const std::string& document) {
  const auto doc = xml::Document::Parse(document);
  if (!doc || !doc->Root()) return document;
  std::string text;
  // A stack instead of recursion. Children are pushed last to first, so they come off in document
  // order: <a>x<b>y</b><c>z</c></a> gives x, y and z on three lines.
  std::vector<const xml::Element*> open{doc->Root()};
  while (!open.empty()) {
    const xml::Element* e = open.back();
    open.pop_back();
    if (!e->Text().empty()) text += (text.empty() ? "" : "\n") + e->Text();
    for (auto it = e->Children().rbegin(); it != e->Children().rend(); ++it) open.push_back(it->get());
  }
  // A document without text is shown as it stands, so the message box is not empty.
  return text.empty() ? document : text;
}

// Gives an empty id when the call is no document. The id serves for names and messages; the
// control itself gets the whole document.
std::string FunctionIdOf(const std::string& functionCall) {
  const auto doc = xml::Document::Parse(functionCall);
  return doc ? doc->AttributeAt("FDT/FDTFunctionCall/func:functionId") : std::string();
}

}  // namespace

// One open control. The window is a plain pointer, because the area holds the subwindow; the host
// is owned here and must go before the window does, as CloseControl does it.
struct FrameWindow::Control {
  std::string functionId;
  std::string invokeId;
  QMdiSubWindow* window = nullptr;
  std::unique_ptr<gui::ControlHost> host;
};

// Closing a subwindow closes its control through the window (the frame decides when it goes).
class SubWindowCloser final : public QObject {
public:
  // The subwindow is the parent, so the filter is deleted with it and needs no owner.
  SubWindowCloser(FrameWindow& frame, QMdiSubWindow* window) : QObject(window), frame_(frame), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close || closing_) return false;
    // Qt must not close the subwindow now, since the control has yet to agree and to report its
    // end. The flag is set before the call because CloseControl runs the message loop, and another
    // close event during that wait must not start the same closing again.
    event->ignore();
    closing_ = true;
    kv::Discard(frame_.CloseControl(window_));  // may delete the subwindow, and this with it
    return true;
  }
  // Makes the filter let close events through, for a subwindow that CloseControl is already taking
  // down.
  void Done() { closing_ = true; }

private:
  FrameWindow& frame_;
  QMdiSubWindow* window_;
  bool closing_ = false;
};

FrameWindow::FrameWindow(FrameProject& project, bool verbose) : project_(project), verbose_(verbose) {
  setWindowTitle(QString::fromStdString("kvframe - " + project.Settings().tag));
  auto* splitter = new QSplitter(this);
  list_ = new QListWidget(splitter);
  list_->setObjectName("functions");
  list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);  // as wide as its names
  area_ = new QMdiArea(splitter);
  area_->setObjectName("controls");
  // A subwindow opens within the area's room (SubWindowSize.h); one that cannot shrink that far
  // scrolls into view.
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);
  // The id comes from the item's data, since the label also holds the name and perhaps a ProgID.
  QObject::connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    std::string error;
    if (!OpenFunction(item->data(Qt::UserRole).toString().toStdString(), &error)) Report(error);
  });
  // Without a current message loop there is no timer, and requests of the DTM stay in the log
  // unserved.
  if (MessageLoop* loop = MessageLoop::Current()) timer_ = loop->StartTimer(kServeInterval, [this] { ServeLog(); });
  // Starts at the end of the log, so messages from the creation of the project do not pop up
  // again. What LoadFunctions logs next is already looked at by the first tick.
  served_ = project_.Log().Size();
  std::string ignored;
  // A list that cannot be read is no reason to fail here: the window opens with an empty one.
  kv::Discard(LoadFunctions(&ignored));
}

// The timer stops first. CloseAll runs the message loop while it waits, and a tick in that time
// would work on a window that is being destroyed.
FrameWindow::~FrameWindow() {
  if (timer_ && MessageLoop::Current()) (void)MessageLoop::Current()->StopTimer(timer_);
  kv::Discard(CloseAll());
}

void FrameWindow::Report(const std::string& text) {
  // The note stays in the log after the box is gone. ServeLog passes over it, as it is no entry
  // from the DTM.
  project_.Log().Note("frame window: " + text);
  gui::MessageBoxRequest request;
  request.text = text;
  request.title = "kvframe";
  request.style = gui::MB_OK | gui::MB_ICONEXCLAMATION;
  kv::Discard(gui::Ui().MessageBox(request));
}

// Old entries go before the new list is asked for, so after a failure the window shows an empty
// list, not a stale one.
bool FrameWindow::LoadFunctions(std::string* error) {
  functions_.clear();
  list_->clear();
  const StepResult r = project_.GetFunctions();
  if (!r) {
    if (error) *error = r.message;
    return false;
  }
  functions_ = OfferedFunctions(ParseFunctions(r.document));
  const auto info = QueryAs<IDtmActiveXInformation>(project_.Dtm());
  for (FrameFunction& f : functions_) {
    if (info && f.hasGui) {
      const std::string call = FunctionCallDocument(std::stoi(f.id));
      // The call is logged before it is made and its result filled in afterwards by position.
      // Calls the DTM makes in between then stand below it, and the position still holds when the
      // log has grown.
      const std::size_t at = project_.Log().Call(LogEntry::Direction::ToDtm, "IDtmActiveXInformation",
                                                 "GetActiveXProgId", {call}, {EventLog::Quote(call)});
      const HRESULT hr = info->GetActiveXProgId(call, &f.progId);
      project_.Log().SetResult(at, FAILED(hr) ? EventLog::Hresult(hr) : EventLog::Quote(f.progId));
      // Whatever a failed call left in the string must not show up as a ProgID in the label.
      if (FAILED(hr)) f.progId.clear();
    }
    const bool withProgId = verbose_ && !f.progId.empty();
    auto* item = new QListWidgetItem(
        QString::fromStdString(FunctionLabel(f.name, f.id) + (withProgId ? "  [" + f.progId + "]" : "")), list_);
    item->setData(Qt::UserRole, QString::fromStdString(f.id));
    // A disabled function stays visible, but without this flag it cannot be activated.
    if (!f.enabled) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
  }
  return true;
}

// Starts a function by its id, from a click or from the command line. Depending on the DTM's
// present list it is refused, invoked without a window, or opened as a control; `error` is filled
// on failure and may be null.
bool FrameWindow::OpenFunction(const std::string& functionId, std::string* error) {
  int32_t id = 0;
  try {
    std::size_t used = 0;
    id = std::stoi(functionId, &used);
    // stoi stops at the first character it cannot use: 12x gives 12 with `used` at 2, while the
    // text has 3 characters. A number too large throws by itself, and the same handler reports
    // both.
    if (used != functionId.size()) throw std::invalid_argument(functionId);
  } catch (...) {
    if (error) *error = "not a function id: " + functionId;
    return false;
  }
  // The list as the DTM gives it now decides (a frame offers no hidden function and starts no
  // disabled one); one it cannot give decides nothing.
  if (const StepResult now = project_.GetFunctions(); now) {
    const std::vector<FrameFunction> functions = ParseFunctions(now.document);
    if (auto why = WhyNotStartable(functions, functionId)) {
      if (error) *error = std::move(*why);
      return false;
    }
    // A function without user interface is invoked, as a frame starts it, and waited for.
    if (const FrameFunction* f = FindFunction(functions, functionId); f && !f->hasGui) {
      const StepResult done = project_.Invoke(id);
      if (!done && error) *error = "function " + functionId + " (" + f->name + ") failed: " + done.message;
      return static_cast<bool>(done);
    }
  }
  return OpenFunctionCall(FunctionCallDocument(id), error);
}

// Opens the control for a function call document. OpenFunction builds that document from an id,
// while ServeLog passes on the one the DTM sent, which is why the document and not the id is the
// parameter. On failure no window is left behind.
bool FrameWindow::OpenFunctionCall(const std::string& functionCall, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::string functionId = FunctionIdOf(functionCall);
  const auto info = QueryAs<IDtmActiveXInformation>(project_.Dtm());
  if (!info) return fail("the DTM has no IDtmActiveXInformation");
  std::string progId;
  const std::size_t at = project_.Log().Call(LogEntry::Direction::ToDtm, "IDtmActiveXInformation", "GetActiveXProgId",
                                             {functionCall}, {EventLog::Quote(functionCall)});
  const HRESULT hr = info->GetActiveXProgId(functionCall, &progId);
  project_.Log().SetResult(at, FAILED(hr) ? EventLog::Hresult(hr) : EventLog::Quote(progId));
  // The DTM can say in two ways that there is nothing to show: with an error or with an empty
  // ProgID.
  if (FAILED(hr) || progId.empty()) return fail("function " + functionId + " has no user interface");

  auto control = std::make_unique<Control>();
  control->functionId = functionId;
  // The number makes the id unique, so two windows of the same function can be told apart when
  // CloseControl waits for the closing report of one of them.
  control->invokeId = "kvframe-window-" + std::to_string(++invokeCounter_);
  // The pane has no parent until addSubWindow takes it, so the failure paths before that must
  // delete it themselves.
  auto* pane = new QWidget;
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  HRESULT created = S_OK;
  control->host = gui::ControlHost::Create(progId, pane, &created);
  if (!control->host) {
    delete pane;
    return fail("the control " + progId + " cannot be created (" + EventLog::Hresult(created) + ")");
  }
  const auto face = control->host->As<IDtmActiveXControl>();
  if (!face) {
    // The host goes before the pane, while the widget its control lives in still exists.
    control->host.reset();
    delete pane;
    return fail("the control " + progId + " has no IDtmActiveXControl");
  }
  // A control that keeps its own size (the about page) sits at the window's top-left corner, in
  // a window that fits it; every other one fills its window.
  QWidget* widget = control->host->Widget();
  // Equal minimum and maximum mean that the control cannot be resized. An empty alignment lets
  // other controls fill the layout.
  const bool fixedSize = widget->minimumSize() == widget->maximumSize();
  layout->addWidget(widget, 0, fixedSize ? Qt::AlignLeft | Qt::AlignTop : Qt::Alignment());
  control->host->SetVisible(true);
  control->window = area_->addSubWindow(pane);
  control->window->setObjectName(QString::fromStdString("function_" + functionId));
  control->window->setWindowTitle(QString::fromStdString(WindowTitle(functionId)));
  control->window->installEventFilter(new SubWindowCloser(*this, control->window));
  // A window of the fixed size's own measure, else one the control's layout fits (at least the
  // usual size), growing while the control builds itself.
  if (fixedSize)
    control->window->resize(control->window->sizeHint());
  else
    OpenAtSizeHint(control->window, pane);
  control->window->show();
  KeepInRoom(control->window);  // the area places it; it starts inside what the area shows
  // The reference stays good after the move, because the object itself stays where it is. The
  // control must be in the list before Init runs: CloseControl finds it there if Init is refused.
  Control& placed = *control;
  controls_.push_back(std::move(control));

  VARIANT_BOOL ready = 0;
  const std::size_t init =
      project_.Log().Call(LogEntry::Direction::ToDtm, "IDtmActiveXControl", "Init", {placed.invokeId, functionCall},
                          {EventLog::Quote(placed.invokeId), EventLog::Quote(functionCall)});
  const HRESULT initHr = face->Init(placed.invokeId, functionCall, project_.Dtm(), &ready);
  project_.Log().SetResult(init, FAILED(initHr) ? EventLog::Hresult(initHr) : EventLog::Flag(ready));
  // A success code with a false `ready` is a refusal too. The control is then closed in the
  // regular way, after which `placed` is gone, so the message uses the local id.
  if (FAILED(initHr) || !ready) {
    kv::Discard(CloseControl(placed.window));
    return fail("the control of function " + functionId + " refused Init");
  }
  return true;
}

// Looks for a name in three places, from the cheapest on: the list already loaded, the DTM's list
// as it is now, and the frame's own names. When none has one, the label gets an empty name with
// the id.
std::string FrameWindow::WindowTitle(const std::string& functionId) {
  // Entries without a name are skipped, so a separator that shares the id does not hide the
  // function behind it.
  const auto nameIn = [&](const std::vector<FrameFunction>& functions) {
    for (const FrameFunction& f : functions)
      if (f.id == functionId && !f.name.empty()) return f.name;
    return std::string();
  };
  std::string name = nameIn(functions_);
  if (name.empty()) {
    // The list was read in another state of the DTM: its function list as it is now may name it.
    const StepResult now = project_.GetFunctions();
    if (now) name = nameIn(ParseFunctions(now.document));
  }
  if (name.empty()) {
    // A standard function the DTM does not list (the frame starts the online compare itself).
    int32_t number = 0;
    const char* end = functionId.data() + functionId.size();
    // from_chars throws nothing; an empty id or one that is no number leaves the name empty.
    if (std::from_chars(functionId.data(), end, number).ec == std::errc()) name = StandardFunctionName(number);
  }
  return FunctionLabel(name, functionId);
}

// In the order of opening. A pointer is good until its control is closed.
std::vector<QMdiSubWindow*> FrameWindow::ControlWindows() const {
  std::vector<QMdiSubWindow*> out;
  for (const auto& c : controls_) out.push_back(c->window);
  return out;
}

// Null for a window that is not in the list.
IUnknown* FrameWindow::ControlOf(const QMdiSubWindow* window) const {
  for (const auto& c : controls_)
    if (c->window == window && c->host) return c->host->Object();
  return nullptr;
}

// Takes a control down: ask it to prepare, wait for its closing report, then remove it. The result
// says whether the control agreed and reported in time; it is removed in either case. False also
// comes back for a window that is not in the list.
bool FrameWindow::CloseControl(QMdiSubWindow* window) {
  auto it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c->window == window; });
  if (it == controls_.end()) return false;
  Control& control = **it;
  bool clean = false;
  if (const auto face = control.host ? control.host->As<IDtmActiveXControl>() : nullptr) {
    VARIANT_BOOL agreed = 0;
    // Marked before the call, because the control may report its end while PrepareToRelease is
    // still running. A later mark would miss that report and wait for the whole time-out.
    const std::size_t from = project_.Log().Size();
    const std::size_t at =
        project_.Log().Call(LogEntry::Direction::ToDtm, "IDtmActiveXControl", "PrepareToRelease", {}, {});
    const HRESULT hr = face->PrepareToRelease(&agreed);
    project_.Log().SetResult(at, FAILED(hr) ? EventLog::Hresult(hr) : EventLog::Flag(agreed));
    // A copy, since the wait runs the message loop and `control` may be gone when it ends; the
    // condition and the note still need the id.
    const std::string invokeId = control.invokeId;
    // Without the control's consent no report is to be expected, so the wait is skipped.
    clean = SUCCEEDED(hr) && agreed &&
            project_.RunUntil(
                [&](const EventLog& log) { return log.Find("OnApplicationClosed", from, {invokeId}).has_value(); },
                project_.Timeout());
    if (!clean) project_.Log().Note("frame window: the control of " + invokeId + " did not close in time");
  }
  // The wait dispatched: find the control again before it goes.
  it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c->window == window; });
  // Another call closed it during the wait, so nothing is left to remove.
  if (it == controls_.end()) return clean;
  // Taken out of the list before it is destroyed, so a call that comes in during the destruction
  // no longer finds it.
  std::unique_ptr<Control> gone = std::move(*it);
  controls_.erase(it);
  // The control is released while its pane and subwindow still stand.
  gone->host.reset();
  for (QObject* child : gone->window->children())
    if (auto* closer = dynamic_cast<SubWindowCloser*>(child)) closer->Done();
  // Qt takes the subwindow out of the area without deleting it. The deletion is put off, because
  // this call may come from the event filter of that very window.
  area_->removeSubWindow(gone->window);
  gone->window->deleteLater();
  return clean;
}

bool FrameWindow::CloseAll() {
  // The front is closed until the list is empty, which ends because a listed control is removed
  // even when it refuses. The call stands before `clean` in the condition, so a first failure does
  // not keep later controls from being closed.
  bool clean = true;
  while (!controls_.empty()) clean = CloseControl(controls_.front()->window) && clean;
  return clean;
}

// Returns the paths that were written. A picture that could not be saved is missing from the list,
// and without the folder the list is empty.
std::vector<std::string> FrameWindow::GrabPngs(const std::string& dir) {
  std::vector<std::string> written;
  if (!QDir().mkpath(QString::fromStdString(dir))) return written;
  const auto save = [&](QWidget* widget, const std::string& name) {
    const std::string path = dir + "/" + name + ".png";
    if (widget->grab().save(QString::fromStdString(path), "PNG")) written.push_back(path);
  };
  save(this, "frame");
  for (const auto& c : controls_) save(c->window, "function_" + c->functionId);
  return written;
}

// Serves what the DTM has asked since the last look. The boxes and controls opened here can run
// the message loop, so another tick may enter this function before it returns; the shared
// `served_` keeps an entry from being handled twice.
void FrameWindow::ServeLog() {
  bool reload = false;
  while (served_ < project_.Log().Size()) {
    // The position moves on before the entry is handled, and the entry is copied because handling
    // it adds to the log, which may move its entries.
    const LogEntry entry = project_.Log().Entries()[served_++];
    if (entry.direction != LogEntry::Direction::FromDtm) continue;
    // The DTM has had its answer by now. Only a request that was accepted with True opens a
    // window, from the function call in the second argument.
    if (entry.member == "OpenActiveXControlRequest" && entry.result == "True" && entry.arguments.size() > 1) {
      std::string error;
      if (!OpenFunctionCall(entry.arguments[1], &error)) Report(error);
    } else if (entry.member == "OnErrorMessage" && entry.arguments.size() > 1) {
      gui::MessageBoxRequest request;
      request.text = entry.arguments[1];
      request.title = "DTM " + entry.arguments[0];
      request.style = gui::MB_OK | gui::MB_ICONERROR;
      kv::Discard(gui::Ui().MessageBox(request));
    } else if (entry.member == "OnFunctionChanged") {
      // Noted here and done after the loop, so ten reports in one look cost one reading of the
      // list.
      reload = true;
    } else if (entry.member == "UserDialog" && entry.arguments.size() > 1) {
      gui::MessageBoxRequest request;
      // The DTM sends a document; the user gets its text without the markup.
      request.text = DocumentText(entry.arguments[1]);
      request.title = "DTM " + entry.arguments[0];
      request.style = gui::MB_OK | gui::MB_ICONASTERISK;
      kv::Discard(gui::Ui().MessageBox(request));
    }
  }
  // Once per look, however often the DTM said so.
  if (reload) {
    std::string ignored;
    kv::Discard(LoadFunctions(&ignored));
  }
}

// The window closes even when a control did not agree; its destructor then finds the list empty.
void FrameWindow::closeEvent(QCloseEvent* event) {
  kv::Discard(CloseAll());
  event->accept();
}

// Runs the window from creation to teardown and returns the exit code: 0 when it went well, 2 when
// the project could not be created in time, 1 for other failures. With a folder in `grabDir` it
// takes pictures and ends by itself; otherwise it stays until the user closes it.
int RunFrameWindow(int argc, char** argv, ProjectSettings settings, std::shared_ptr<devicesim::Transmitter> device,
                   const std::vector<std::string>& openIds, const std::string& grabDir, bool verbose) {
  const bool grab = !grabDir.empty();
  std::optional<RunBound> bound;  // the last to go: it also watches the ends of window and project
  // The application comes before the loop and the widgets, which need it, and is destroyed after
  // them.
  QApplication app(argc, argv);
  QtLoop loop;
  ScopedCurrentLoop current(loop);
  int code = 0;
  {
    FrameProject project(loop, device, std::move(settings));
    // Widened before the multiplication: a time-out of 2000000000 times 4 is 8000000000, which is
    // past 32 bits.
    if (grab) bound.emplace(uint64_t(project.Timeout()) * kGrabRunTimeouts, "the grab run");
    // A grab run answers what the DTM asks; a person answers in the window.
    std::optional<ModalAnswerer> answerer;
    // The callback holds a reference to the project, so the answerer is declared after it and goes
    // first.
    if (grab)
      answerer.emplace(grabDir, [&project](const std::string& line) { project.Log().Note("frame window: " + line); });
    // Prints the pictures added since the last call; `from` keeps the place between calls.
    const auto printQuestions = [&](std::size_t& from) {
      if (!answerer) return;
      for (; from < answerer->Written().size(); ++from)
        std::cout << "kvframe: wrote " << answerer->Written()[from] << "\n";
    };
    std::size_t printed = 0;
    // Without a project there is nothing to show: the log goes to the standard output, the reason
    // to the error output, and no window is made.
    const StepResult created = project.CreateNew();
    if (!created) {
      printQuestions(printed);
      std::cout << project.Log().Text();
      std::cerr << "kvframe: " << created.message << "\n";
      kv::Discard(project.Teardown());
      return created.outcome == Outcome::TimedOut ? 2 : 1;
    }
    {
      // The window has its own block because its destructor closes controls, which needs the
      // project alive and not yet torn down.
      FrameWindow window(project, verbose);
      window.resize(kDefaultFrameWindowSize);
      window.show();
      for (const std::string& id : openIds) {
        std::string error;
        // The count before the attempt shows whether a question came up during it. If so, the
        // message adds that the default answer was given, which may be why the function did not
        // open.
        const int32_t answered = answerer ? answerer->Answered() : 0;
        if (answerer) answerer->SetSubject("function_" + id + "_");
        // A function that cannot be opened sets the exit code, and the remaining ones are still
        // tried.
        if (!window.OpenFunction(id, &error)) {
          if (answerer && answerer->Answered() > answered) error += " (after the grab run gave the default answer)";
          std::cerr << "kvframe: " << error << "\n";
          code = 1;
        }
      }
      if (grab) {
        // Layout and painting wait in the event queue; without this the pictures could show
        // unfinished windows.
        QApplication::processEvents();
        printQuestions(printed);
        for (const std::string& path : window.GrabPngs(grabDir)) std::cout << "kvframe: wrote " << path << "\n";
        answerer->SetSubject("closing_");
        // Closing is part of a grab run's result, as a control that does not close in time makes
        // it fail.
        if (!window.CloseAll()) code = code ? code : 1;
      } else {
        kv::Discard(QApplication::exec());
      }
    }
    // CloseControl put off deleting the subwindows. They go here, before the DTM behind their
    // controls is torn down.
    gui::FlushDeferredDeletes();
    kv::Discard(project.Teardown());
    printQuestions(printed);
    std::cout << project.Log().Text();
  }
  return code;
}

}  // namespace kv::frame

// Lets the caller learn the version before it passes a structure across.
extern "C" int KvFrameWindowInterfaceVersion() { return kv::frame::kFrameWindowInterfaceVersion; }
// Compares the function's type with the declared entry type, so a changed signature stops the
// build instead of failing at the call.
static_assert(std::is_same_v<decltype(KvFrameWindowInterfaceVersion), FrameWindowVersionEntry>);

extern "C" int KvFrameWindowRun(int version, const kv::frame::FrameWindowRun* run) {
  std::string error;
  // Checked before `run` is touched, since under another version its layout may differ.
  if (!kv::frame::FrameWindowVersionsMatch(kv::frame::kFrameWindowInterfaceVersion, version, &error)) {
    std::cerr << "kvframe: " << error << "\n";
    return 2;
  }
  return kv::frame::RunFrameWindow(run->argc, run->argv, run->settings, run->device, run->openIds, run->grabDir,
                                   run->verbose);
}
static_assert(std::is_same_v<decltype(KvFrameWindowRun), FrameWindowEntry>);
