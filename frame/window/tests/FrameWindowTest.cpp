// The frame window over the fake DTM, with a DTM that names a test control for function 10009:
// the function list, a control opened in its subwindow, grabbed, and closed with every wait
// bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <string>
#include <vector>

#include "frame/FrameDocuments.h"
#include "frame/tests/FrameHarness.h"
#include "frame/window/FrameWindow.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/xml/XmlDocument.h"

namespace kv::frame::testing {
namespace {

// Runs a FrameWindow on a DTM and a control registered here as COM classes, and checks what the
// window lists, opens, refuses and closes. Opening a function leads from the DTM's function
// document through GetActiveXProgId to a control created by ProgID and its Init; closing leads
// through PrepareToRelease to an OnApplicationClosed posted on the message loop. The tests steer
// both objects through g_script, which also collects what the control saw, so a field has to be
// set before the step that reads it. The last test checks the command line options alone.
constexpr const char* kDtmProgId = "KvFrameWindowTest.Dtm";
constexpr const char* kControlProgId = "KvFrameWindowTest.Control";
constexpr CLSID kDtmClsid = MakeGuid("{8C1D4E2A-7B35-4F60-9A1E-2D3C4B5A6F01}");
constexpr CLSID kControlClsid = MakeGuid("{8C1D4E2A-7B35-4F60-9A1E-2D3C4B5A6F02}");

// What the test control does and saw.
struct ControlScript {
  // A refusal travels in the VARIANT_BOOL result; Init still returns S_OK, so the frame has to
  // look at both.
  bool refuseInit = false;
  bool refuseRelease = false;
  bool reportClosed = true;  // OnApplicationClosed after PrepareToRelease, posted on the loop
  // Borrowed from the project's container: set once the project is open, cleared in TearDown after
  // the project is gone. While it is null, PrepareToRelease posts no report.
  IDtmEvents* events = nullptr;
  std::string functions;  // the DTM's function document; empty: the fake DTM's own
  std::string text;       // the control's text after Init; empty: names the function call
  QSize least;            // the control's least size
  // Init and PrepareToRelease append here in call order, each with its invoke id, so a test can
  // compare the whole text of a call.
  std::vector<std::string> calls;
  // Raised by the control's constructor and lowered by its destructor; 0 after a close proves that
  // no reference kept the control alive.
  int32_t alive = 0;
};
// Global because the class factories create the DTM and the control without arguments. SetUp
// resets it, so no test inherits another's script.
ControlScript g_script;

// A control around a plain QLabel. It answers as g_script says and records its calls there.
class TestControl final : public ComObject<TestControl, IDtmActiveXControl, IWidgetControl> {
public:
  TestControl() : widget_(new QLabel("test control")) { ++g_script.alive; }
  // The label belongs to the control, although GetWidget hands out the bare pointer: it is
  // disposed of here and must not be deleted by whoever shows it.
  ~TestControl() override {
    --g_script.alive;
    gui::DisposeWidget(widget_);
  }
  HRESULT GetWidget(QWidget** out) override {
    *out = widget_;
    return S_OK;
  }
  HRESULT SetSite(gui::IControlSite*) override { return S_OK; }
  HRESULT Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
               VARIANT_BOOL* result) override {
    // Kept because PrepareToRelease gets no id, yet has to name the same invocation in its record
    // and in its report.
    invokeId_ = invokeId;
    // A document that does not parse is recorded as "?" instead of failing Init, so the mismatch
    // shows up in the test's comparison.
    const auto doc = xml::Document::Parse(functionCall);
    g_script.calls.push_back("Init(" + invokeId + "," +
                             (doc ? doc->AttributeAt("FDT/FDTFunctionCall/func:functionId") : "?") + "," +
                             (dtm ? "dtm" : "none") + ")");
    widget_->setText(QString::fromStdString(g_script.text.empty() ? "function call of " + invokeId : g_script.text));
    // A default QSize is -1 by -1 and so not valid: the label keeps its own minimum unless a test
    // sets one.
    if (g_script.least.isValid()) widget_->setMinimumSize(g_script.least);
    *result = g_script.refuseInit ? 0 : -1;
    return S_OK;
  }
  // Agrees or refuses through the result. Only an agreed release is followed by the closing
  // report, and only if the script wants one and the container is known.
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
    g_script.calls.push_back("PrepareToRelease(" + invokeId_ + ")");
    *result = g_script.refuseRelease ? 0 : -1;
    if (!g_script.refuseRelease && g_script.reportClosed && g_script.events) {
      ComPtr<IDtmEvents> events(g_script.events);
      // Posted, not called directly, so the report arrives after this call has returned to the
      // frame. The lambda carries its own container pointer and a copy of the id, and so does not
      // touch the control, which may be gone by then.
      MessageLoop::Current()->Post([events, id = invokeId_] { (void)events->OnApplicationClosed(id); });
    }
    return S_OK;
  }

private:
  QLabel* widget_;
  std::string invokeId_;
};

// The fake DTM with IDtmActiveXInformation: function 10009 has the test control, 10010 a control
// nobody registered. It is the DTM the frame holds (IDtm forwarded), so the frame finds the
// information on it; every other interface is the fake DTM's.
class ActiveXDtm final : public ComObject<ActiveXDtm, IDtm, IDtmActiveXInformation> {
public:
  // The fake DTM is created by its ProgID, so its class has to be registered before the first
  // ActiveXDtm is made.
  ActiveXDtm() { (void)CreateInstance(kFakeDtmProgId, &inner_); }
  // Answers an empty GUID with S_OK, which leaves the ProgID as the only way to name a control.
  HRESULT GetActiveXGuid(const std::string&, std::string* result) override {
    result->clear();
    return S_OK;
  }
  HRESULT GetActiveXProgId(const std::string& functionCall, std::string* result) override {
    const auto doc = xml::Document::Parse(functionCall);
    const std::string id = doc ? doc->AttributeAt("FDT/FDTFunctionCall/func:functionId") : std::string();
    *result = id == "10009" ? kControlProgId : id == "10010" ? "KvFrameWindowTest.Missing" : "";
    return S_OK;
  }

  HRESULT Environment(const std::string& t, IFdtContainer* c, VARIANT_BOOL* r) override {
    return inner_->Environment(t, c, r);
  }
  HRESULT InitNew(const std::string& d, VARIANT_BOOL* r) override { return inner_->InitNew(d, r); }
  HRESULT Config(const std::string& u, VARIANT_BOOL* r) override { return inner_->Config(u, r); }
  HRESULT SetCommunication(IFdtCommunication* c, VARIANT_BOOL* r) override { return inner_->SetCommunication(c, r); }
  HRESULT PrepareToRelease(VARIANT_BOOL* r) override { return inner_->PrepareToRelease(r); }
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* r) override { return inner_->PrepareToReleaseCommunication(r); }
  HRESULT ReleaseCommunication(VARIANT_BOOL* r) override { return inner_->ReleaseCommunication(r); }
  HRESULT PrepareToDelete(VARIANT_BOOL* r) override { return inner_->PrepareToDelete(r); }
  HRESULT SetLanguage(int32_t l, VARIANT_BOOL* r) override { return inner_->SetLanguage(l, r); }
  // The script is read on each call, so a test can change the function list while the project is
  // open.
  HRESULT GetFunctions(const std::string& s, std::string* r) override {
    if (g_script.functions.empty()) return inner_->GetFunctions(s, r);
    *r = g_script.functions;
    return S_OK;
  }
  HRESULT InvokeFunctionRequest(const std::string& i, const std::string& f, VARIANT_BOOL* r) override {
    return inner_->InvokeFunctionRequest(i, f, r);
  }
  HRESULT PrivateDialogEnabled(VARIANT_BOOL e, VARIANT_BOOL* r) override { return inner_->PrivateDialogEnabled(e, r); }

protected:
  // IDtm has to be answered by this object: if it went to inner_, the caller would hold the fake
  // DTM itself and the scripted function document would be bypassed. IUnknown stays here too, as
  // the object's COM identity.
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDtm::kIid || iid == IDtmActiveXInformation::kIid || iid == IUnknown::kIid || !inner_) return S_FALSE;
    return inner_->QueryInterface(iid, ppv);
  }

private:
  ComPtr<IDtm> inner_;
};

// KvFrameWindowTest.Missing is deliberately not in this table, so creating the control of function
// 10010 has to fail.
const ComClassInfo kClasses[] = {
    {kDtmClsid, "KvFrameWindowTest.Dtm.1", kDtmProgId, "test DTM", &CreateComInstance<ActiveXDtm>, {}},
    {kControlClsid, "KvFrameWindowTest.Control.1", kControlProgId, "test control", &CreateComInstance<TestControl>, {}},
};

class FrameWindowTest : public ::testing::Test, public FrameHarness {
protected:
  // The order matters: script reset, classes and their factories registered, project created with
  // the test DTM, and the window last, since it is built on the open project.
  void SetUp() override {
    g_script = {};
    ASSERT_EQ(RegisterFakeDtm(), S_OK);
    ASSERT_EQ(RegisterComClasses("/in-process/frame-window-test.so", kClasses), S_OK);
    for (const ComClassInfo& c : kClasses) {
      ComPtr<IUnknown> factory(static_cast<IClassFactory*>(new ModuleClassFactory<FrameWindowTest>(c.create)));
      uint32_t cookie = 0;
      ASSERT_EQ(::CoRegisterClassObject(c.clsid, factory.Get(), &cookie), S_OK);
      // Each cookie stands for one registered factory; TearDown needs it to revoke that factory
      // again.
      cookies_.push_back(cookie);
    }
    ProjectSettings s = FakeSettings();
    s.dtm = kDtmProgId;
    // This bounds the wait for a control's closing report;
    // AControlThatNeverReportsItsCloseGoesAfterTheTimeOut expects the same 5000 ms.
    s.timeoutMs = 5000;
    const StepResult r = Open(std::move(s)).CreateNew();
    ASSERT_TRUE(r) << r.message << project->Log().Text();
    g_script.events = &project->Container();
    window = std::make_unique<FrameWindow>(*project);
    window->resize(900, 600);
    window->show();
  }
  // The window goes first because it was built on the project. Posted reports and deferred deletes
  // then run while the container still exists, and the factories are revoked only after the
  // project is gone.
  void TearDown() override {
    window.reset();
    loop.RunPending();
    gui::FlushDeferredDeletes();
    // Guarded because SetUp may have stopped at a failed assertion before there was a project.
    if (project) (void)project->Teardown();
    project.reset();
    g_script.events = nullptr;
    for (uint32_t cookie : cookies_) (void)::CoRevokeClassObject(cookie);
  }
  std::vector<std::string> Listed() const { return Listed(*window); }
  static std::vector<std::string> Listed(const FrameWindow& frame) {
    std::vector<std::string> out;
    for (int i = 0; i < frame.FunctionList()->count(); ++i)
      out.push_back(frame.FunctionList()->item(i)->text().toStdString());
    return out;
  }

  std::unique_ptr<FrameWindow> window;
  std::vector<uint32_t> cookies_;
};

// A person sees each function's name and id; a verbose window adds its control's ProgID.
TEST_F(FrameWindowTest, ListsTheFunctionsByNameAndIdTheirControlsOnlyWhenVerbose) {
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"Fake DTM: Reconnect (10009)", "Fake DTM: Refresh Online Data (10010)"}));
  // A second window on the same project. It shows the ProgID of 10010 although no such class is
  // registered: listing asks for the name and creates nothing.
  FrameWindow verbose(*project, true);
  EXPECT_EQ(Listed(verbose),
            (std::vector<std::string>{"Fake DTM: Reconnect (10009)  [KvFrameWindowTest.Control]",
                                      "Fake DTM: Refresh Online Data (10010)  [KvFrameWindowTest.Missing]"}));
}

// The DTM's function document as the real DTM writes it: a separator, hidden functions, a
// disabled one; the list offers what a frame offers, and a hidden, disabled or separator entry is
// refused with its reason before its control is asked for.
TEST_F(FrameWindowTest, HiddenFunctionsAndSeparatorsAreNotListedDisabledOnesAreListedDisabled) {
  // Each entry left out has one reason only: the separator is neither hidden nor disabled, and
  // 10001 is hidden but enabled. Of four entries, two are listed.
  g_script.functions =
      "<FDT><DtmFunctions>"
      "<Function functionId=\"10009\" name=\"Reconnect\" hidden=\"0\" enabled=\"0\" separator=\"0\"/>"
      "<Function functionId=\"0\" name=\"\" hidden=\"0\" enabled=\"1\" separator=\"1\" hasGUI=\"0\"/>"
      "<Function functionId=\"10001\" name=\"Simulation\" hidden=\"1\" enabled=\"1\" separator=\"0\"/>"
      "<Function functionId=\"10010\" name=\"Refresh\" hidden=\"0\" enabled=\"1\" separator=\"0\"/>"
      "</DtmFunctions></FDT>";
  // The window filled its list when SetUp created it, so the new document shows only after a
  // reload.
  ASSERT_TRUE(window->LoadFunctions());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Reconnect (10009)", "Refresh (10010)"}));
  EXPECT_FALSE(window->FunctionList()->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(window->FunctionList()->item(1)->flags() & Qt::ItemIsEnabled);
  const struct {
    const char* id;
    const char* error;
  } refused[] = {
      {"10009", "function 10009 (Reconnect) is disabled in the DTM's function list now"},
      {"10001", "function 10001 (Simulation) is hidden in the DTM's function list: a frame does not offer it"},
      {"0", "function 0 is a separator of the DTM's function list, no function"},
  };
  for (const auto& r : refused) {
    std::string error;
    // Marks the end of the log, so that the search below sees only what this attempt wrote.
    const std::size_t before = project->Log().Size();
    EXPECT_FALSE(window->OpenFunction(r.id, &error)) << r.id;
    EXPECT_EQ(error, r.error);
    EXPECT_FALSE(project->Log().Find("GetActiveXProgId", before)) << r.id;
  }
  EXPECT_TRUE(window->ControlWindows().empty());
  EXPECT_TRUE(g_script.calls.empty());

  // The DTM enables the function and says so: the list follows, and the function opens.
  g_script.functions =
      "<FDT><DtmFunctions><Function functionId=\"10009\" name=\"Reconnect\" enabled=\"1\"/></DtmFunctions></FDT>";
  // The DTM's notice takes the place of a LoadFunctions call; the loop then gets time to run
  // before the list is read. The new document leaves out the hidden attribute, which counts as not
  // hidden.
  ASSERT_EQ(project->Container().OnFunctionChanged(project->Settings().tag), S_OK);
  loop.AdvanceTime(100);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Reconnect (10009)"}));
  EXPECT_TRUE(window->FunctionList()->item(0)->flags() & Qt::ItemIsEnabled);
  std::string error;
  EXPECT_TRUE(window->OpenFunction("10009", &error)) << error;
}

// A function without user interface is listed without a control and invoked when it is opened.
TEST_F(FrameWindowTest, AFunctionWithoutUserInterfaceIsInvoked) {
  g_script.functions =
      "<FDT><DtmFunctions><Function functionId=\"10010\" name=\"Refresh\" hasGUI=\"0\"/></DtmFunctions></FDT>";
  ASSERT_TRUE(window->LoadFunctions());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Refresh (10010)"}));
  const std::size_t from = project->Log().Size();
  std::string error;
  EXPECT_TRUE(window->OpenFunction("10010", &error)) << error << project->Log().Text();
  EXPECT_TRUE(window->ControlWindows().empty());
  EXPECT_TRUE(project->Log().Find("InvokeFunctionRequest", from));
  EXPECT_TRUE(project->Log().Find("OnInvokedFunctionFinished", from));
  // Had the window asked, the DTM would have named the missing control for 10010 and opening would
  // have failed.
  EXPECT_FALSE(project->Log().Find("GetActiveXProgId", from));
}

TEST_F(FrameWindowTest, OpensAControlInItsSubwindowGrabsItAndClosesIt) {
  std::string error;
  ASSERT_TRUE(window->OpenFunction("10009", &error)) << error;
  ASSERT_EQ(window->ControlWindows().size(), 1u);
  ASSERT_EQ(g_script.calls.size(), 1u);
  // The invoke id made for this opening comes back in PrepareToRelease and in OnApplicationClosed
  // below, which ties the three steps together.
  EXPECT_EQ(g_script.calls[0], "Init(kvframe-window-1,10009,dtm)");
  EXPECT_TRUE(QueryAs<IDtmActiveXControl>(window->ControlOf(window->ControlWindows()[0])));
  EXPECT_EQ(window->ControlOf(nullptr), nullptr);
  const std::string dir = std::string(getenv("KV_GRAB_DIR") ? getenv("KV_GRAB_DIR") : "grabs") + "/frame_window";
  const auto written = window->GrabPngs(dir);
  EXPECT_EQ(written.size(), 2u);
  for (const std::string& path : written) EXPECT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
  EXPECT_TRUE(window->CloseControl(window->ControlWindows()[0]));
  EXPECT_TRUE(window->ControlWindows().empty());
  EXPECT_EQ(g_script.calls.back(), "PrepareToRelease(kvframe-window-1)");
  // The control and its label may outlive CloseControl until pending messages and deferred deletes
  // have run, so the live count is read only after both.
  loop.RunPending();
  gui::FlushDeferredDeletes();
  EXPECT_EQ(g_script.alive, 0);
  EXPECT_TRUE(project->Log().Find("OnApplicationClosed", 0, {"kvframe-window-1"}));
}

// A control that asks for more room than the document area shows gets the area's room; one whose
// least size is larger makes the area scroll to it.
TEST_F(FrameWindowTest, ASubwindowOpensWithinTheDocumentAreaWhichScrollsToALargerControl) {
  window->resize(700, 500);
  QApplication::processEvents();
  QMdiArea* area = window->Area();
  const QRect room = area->viewport()->rect();
  g_script.text = std::string(300, 'W');  // a size hint far wider than the area
  // The minimum is what lets the subwindow shrink: the text asks for far more than the area's
  // width, but 100 by 50 fits, so the subwindow takes exactly the room's width and nothing
  // scrolls.
  g_script.least = QSize(100, 50);        // that may shrink
  ASSERT_TRUE(window->OpenFunction("10009"));
  QApplication::processEvents();
  QMdiSubWindow* sub = window->ControlWindows()[0];
  EXPECT_TRUE(room.contains(sub->geometry())) << sub->width() << "x" << sub->height();
  EXPECT_EQ(sub->width(), room.width());
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(window->CloseControl(sub));

  // Now the minimum itself exceeds the 700 by 500 window, so the subwindow cannot shrink to fit
  // and both scroll bars get a range.
  g_script.least = QSize(900, 700);
  ASSERT_TRUE(window->OpenFunction("10009"));
  QApplication::processEvents();
  sub = window->ControlWindows()[0];
  EXPECT_GE(sub->width(), 900);
  QApplication::processEvents();
  EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);  // the area scrolls to all of it
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

TEST_F(FrameWindowTest, AControlThatNeverReportsItsCloseGoesAfterTheTimeOut) {
  // The control still agrees to PrepareToRelease; only the report that should follow is missing.
  g_script.reportClosed = false;
  ASSERT_TRUE(window->OpenFunction("10009"));
  const uint64_t before = loop.Elapsed();
  // False tells of the missing report, not of a control left open: after the wait the subwindow is
  // removed and the control destroyed all the same.
  EXPECT_FALSE(window->CloseControl(window->ControlWindows()[0]));
  EXPECT_GE(loop.Elapsed() - before, 5000u);
  EXPECT_TRUE(window->ControlWindows().empty());
  loop.RunPending();
  gui::FlushDeferredDeletes();
  EXPECT_EQ(g_script.alive, 0);
}

TEST_F(FrameWindowTest, FunctionsWithoutAWorkingControlAreRefused) {
  // No LoadFunctions follows, so the refusals below also show that OpenFunction goes by the DTM's
  // current document and not by the list filled in SetUp.
  g_script.functions =
      "<FDT><DtmFunctions><Function functionId=\"10009\" name=\"Reconnect\"/>"
      "<Function functionId=\"10010\" name=\"Refresh\"/><Function functionId=\"42\" name=\"Other\"/>"
      "</DtmFunctions></FDT>";
  std::string error;
  EXPECT_FALSE(window->OpenFunction("43", &error));  // what the DTM does not list the frame does not start
  EXPECT_EQ(error, "function 43 is not in the DTM's function list now");
  // Function 10010 is listed and has a ProgID, so it gets as far as creating the control and fails
  // there.
  EXPECT_FALSE(window->OpenFunction("10010", &error));
  EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;
  // Function 42 is listed, but the DTM answers an empty ProgID for it.
  EXPECT_FALSE(window->OpenFunction("42", &error));
  EXPECT_EQ(error, "function 42 has no user interface");
  EXPECT_FALSE(window->OpenFunction("x1", &error));
  // Function 10009 gets furthest: its control is created and refuses in Init, and no subwindow may
  // be left behind.
  g_script.refuseInit = true;
  EXPECT_FALSE(window->OpenFunction("10009", &error));
  EXPECT_EQ(error, "the control of function 10009 refused Init");
  EXPECT_TRUE(window->ControlWindows().empty());
}

TEST_F(FrameWindowTest, TheDtmsRequestsAreServedFromTheLog) {
  VARIANT_BOOL answer = 0;
  ASSERT_EQ(
      project->Container().OpenActiveXControlRequest(project->Settings().tag, FunctionCallDocument(10009), &answer),
      S_OK);
  // The request is accepted at once; the open control is checked only after the loop has run.
  EXPECT_TRUE(answer);
  ASSERT_EQ(project->Container().OnErrorMessage(project->Settings().tag, "Device is not connected"), S_OK);
  // The answer has to be ready before the loop runs, because the message box is shown during
  // AdvanceTime and takes its reply from here.
  gui::test::Fakes().ui.Answer(gui::IDOK);
  loop.AdvanceTime(100);
  EXPECT_EQ(window->ControlWindows().size(), 1u);
  const auto& shown = gui::test::Fakes().ui.messages;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Device is not connected");
}

TEST_F(FrameWindowTest, ClosingTheSubwindowClosesTheControl) {
  ASSERT_TRUE(window->OpenFunction("10009"));
  // Closes through Qt, as a person would, instead of through CloseControl. The control must still
  // get its PrepareToRelease, and the window must have dropped it when close() returns.
  window->ControlWindows()[0]->close();
  EXPECT_TRUE(window->ControlWindows().empty());
  EXPECT_EQ(g_script.calls.back(), "PrepareToRelease(kvframe-window-1)");
}

TEST(WindowOptions, WindowTakesFunctionsToOpenAndAGrabFolder) {
  KvFrameOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseKvFrameOptions({"--window", "--open", "1,10000", "--dtm", "fake", "--open", "3", "--grab", "g"}, o, error))
      << error;
  EXPECT_TRUE(o.window);
  // Comma lists and repeated --open options add up in the order given: "1,10000" and then "3" make
  // three ids.
  EXPECT_EQ(o.openIds, (std::vector<std::string>{"1", "10000", "3"}));
  EXPECT_EQ(o.grabDir, "g");
  EXPECT_EQ(o.project.dtm, kFakeDtmProgId);
  // Refused are --window together with a command, --open or --grab with a command and no window,
  // an empty or non-numeric id, and a missing or empty folder. Every row needs at least two
  // arguments, since args[1] labels a failure.
  const std::vector<std::vector<std::string>> bad = {
      {"--window", "upload"},      {"--open", "1", "info"}, {"--grab", "g", "info"},   {"--window", "--open", "1,,2"},
      {"--window", "--open", "x"}, {"--window", "--grab"},  {"--window", "--grab", ""}};
  for (const auto& args : bad) EXPECT_FALSE(ParseKvFrameOptions(args, o, error)) << args[1];
}

}  // namespace
}  // namespace kv::frame::testing
