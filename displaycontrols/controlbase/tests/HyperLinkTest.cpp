// Help commands from the presentation model, the numeric-suffix rule, opening help, link clicks.

#include <gtest/gtest.h>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/sdk/SdkManager.h"

namespace {

using namespace kv::display;
using kv::gui::test::Fakes;

// The suffix goes only when digits alone follow the last underscore and something stands before
// it. "A_B_7" loses just "_7". "_12" stays whole because cutting it would leave an empty id, "PV_"
// has no digits to cut, and "PV_1a" ends in a letter.
TEST(HelpSuffix, NumericSuffixRule) {
  EXPECT_EQ(WithoutNumericSuffix("PV_12"), "PV");
  EXPECT_EQ(WithoutNumericSuffix("_12"), "_12");
  EXPECT_EQ(WithoutNumericSuffix("PV_"), "PV_");
  EXPECT_EQ(WithoutNumericSuffix("PV_1a"), "PV_1a");
  EXPECT_EQ(WithoutNumericSuffix("A_B_7"), "A_B");
  EXPECT_EQ(WithoutNumericSuffix("PV"), "PV");
}

// Each row sets the model's anchor, program and template and runs BuildHelpCommand on a new
// variable. The result is 0 when a help command was built and 1 when there is none, so callers
// cannot use a plain success check.
TEST(HelpCommand, FromThePresentationModel) {
  struct Case {
    const char* name;
    kv::guixml::AnchorType anchor;
    const char* application;
    const char* parameterTemplate;
    const char* id;
    const char* topic;
    int32_t result;
    const char* argument;
  };
  // The suffix rule shows in the anchors: "PV_12" gives "#PV", while "_12" is kept as "#_12". A
  // non-empty template decides the whole argument, even with no program named, so the menu id row
  // has no "#PV" after its path.
  const Case cases[] = {
      {"no anchor", kv::guixml::kNO, "", "", "PV_12", "", 0, "/help/dtm.html"},
      {"anchor by id", kv::guixml::kEQTOID, "", "", "PV_12", "", 0, "/help/dtm.html#PV"},
      {"anchor by id, no suffix rule", kv::guixml::kEQTOID, "", "", "_12", "", 0, "/help/dtm.html#_12"},
      {"anchor by topic", kv::guixml::kEQTOHELPTOPIC, "", "[HELPFILEPATHNAME]#[HELPTOPIC]", "PV", "T", 0,
       "/help/dtm.html#T"},
      {"empty topic", kv::guixml::kEQTOHELPTOPIC, "", "", "PV", "", 1, ""},
      {"menu id", kv::guixml::kEQTOID, "viewer", "-f [HELPFILEPATHNAME] -m [HELPMENUID]", "PV", "", 0,
       "-f /help/dtm.html -m MENU_1"},
      {"unknown mode", static_cast<kv::guixml::AnchorType>(7), "", "", "PV", "", 1, "old"},
  };
  for (const Case& c : cases) {
    auto model = kv::MakeCom<test::FakeGuiModel>();
    model->anchor = c.anchor;
    model->helpApplication = c.application;
    model->helpTemplate = c.parameterTemplate;
    CDisplayVariable v;
    v.parameterId = c.id;
    v.helpTopic = c.topic;
    v.menuId = "MENU_1";
    // The old text shows which failing rows touch the argument: an empty topic clears it, an
    // unknown anchor mode leaves it as it was.
    v.helpArgument = "old";
    EXPECT_EQ(BuildHelpCommand(v, model.Get()), c.result) << c.name;
    EXPECT_EQ(v.helpArgument, c.argument) << c.name;
    // An empty program name falls back to IEXPLORE.exe, also in the rows that answer 1.
    EXPECT_EQ(v.helpApplication, *c.application ? c.application : "IEXPLORE.exe") << c.name;
  }
  CDisplayVariable v;
  // A missing model is an ordinary "no help" answer of 1, whereas a model call that fails is
  // thrown as ComCallError.
  EXPECT_EQ(BuildHelpCommand(v, nullptr), 1);
  auto failing = kv::MakeCom<test::FakeGuiModel>();
  failing->failWith = E_FAIL;
  EXPECT_THROW(BuildHelpCommand(v, failing.Get()), kv::dtm::ComCallError);
}

// The browser name is matched without regard to case, and it or an empty name sends the file to
// the desktop opener. Another name is started as a program. The exact count of three needs a
// launcher that holds no earlier calls.
TEST(HelpOpening, DesktopOpenerOrProgramWithOneArgument) {
  auto& launcher = Fakes().launcher;
  ASSERT_TRUE(OpenHelp("iexplore.EXE", "/help/my dtm;x.html#PV"));
  ASSERT_TRUE(OpenHelp("", "/help/dtm.html"));
  ASSERT_TRUE(OpenHelp("/usr/bin/viewer", "/help/a b;rm -rf x.html#T"));
  ASSERT_EQ(launcher.calls.size(), 3u);
  EXPECT_TRUE(launcher.calls[0].document);
  // For a document the text is split at "#": the path goes into target and "PV" into fragment.
  // Blanks and semicolons stay part of the path.
  EXPECT_EQ(launcher.calls[0].target, "/help/my dtm;x.html");
  EXPECT_EQ(launcher.calls[0].fragment, "PV");
  EXPECT_EQ(launcher.calls[1].target, "/help/dtm.html");
  EXPECT_EQ(launcher.calls[1].fragment, "");
  EXPECT_FALSE(launcher.calls[2].document);
  EXPECT_EQ(launcher.calls[2].target, "/usr/bin/viewer");
  // A program gets the whole text as one list element, "#T" included, so blanks in the path do not
  // split it into several arguments.
  EXPECT_EQ(launcher.calls[2].arguments, std::vector<std::string>{"/help/a b;rm -rf x.html#T"});
}

class FakeDialogService final : public kv::ComObject<FakeDialogService, ISDKManagerUI> {
public:
  HRESULT answer = S_OK;
  bool enabled = true;
  // The flag is written even when the answer is a failure. With E_FAIL and enabled true, a click
  // that looked only at the flag would open the help, which the "service fails" row rules out.
  HRESULT PrivateDialogEnabled(bool* value) override {
    *value = enabled;
    return answer;
  }
  HRESULT ErrorMessage(const std::string&, const std::string&) override { return S_OK; }
  HRESULT MessageBox(const std::string&, const std::string&, int32_t, int32_t, int32_t, int32_t*) override {
    return S_OK;
  }
  HRESULT InputBox(const std::string&, const std::string&, const Variant&, int32_t, int32_t, const std::string&,
                   std::string*, int32_t) override {
    return S_OK;
  }
  HRESULT ProgressBar(int32_t, const std::string&, int16_t, bool) override { return S_OK; }
};

// A click asks the dialog service first and opens help only if the call succeeds and the flag is
// true. The label counts as visited after the click in all three rows, whether or not anything
// opened.
TEST(HyperLinkClicks, OpenOnlyWhenAllowed) {
  auto& launcher = Fakes().launcher;
  struct Case {
    const char* name;
    const char* argument;
    HRESULT answer;
    bool enabled;
    size_t opened;
  };
  const Case cases[] = {
      {"allowed", "/help/dtm.html#PV", S_OK, true, 1},
      {"refused", "/help/dtm.html#PV", S_OK, false, 0},
      {"service fails", "/help/dtm.html#PV", E_FAIL, true, 0},
  };
  for (const Case& c : cases) {
    // The launcher is shared by the rows, so it is emptied for each one; otherwise the call count
    // would include the "allowed" row's call.
    launcher.Reset();
    auto service = kv::MakeCom<FakeDialogService>();
    service->answer = c.answer;
    service->enabled = c.enabled;
    CHyperLinkWnd link;
    link.setText("Pressure");
    link.Enable("IEXPLORE.exe", c.argument, service.Get());
    EXPECT_TRUE(link.IsLink()) << c.name;
    EXPECT_EQ(link.TextColour(), CHyperLinkWnd::kLinkColour) << c.name;
    link.Click();
    EXPECT_EQ(launcher.calls.size(), c.opened) << c.name;
    EXPECT_TRUE(link.IsVisited()) << c.name;
    EXPECT_EQ(link.TextColour(), CHyperLinkWnd::kVisitedColour) << c.name;
  }
  // Without help the label is plain text and a click does nothing.
  launcher.Reset();
  CHyperLinkWnd plain;
  // The argument is filled while the program is empty and the service null, so an argument alone
  // does not turn the label into a link.
  plain.Enable("", "/help/dtm.html", nullptr);
  plain.Click();
  EXPECT_FALSE(plain.IsLink());
  EXPECT_FALSE(plain.IsVisited());
  EXPECT_TRUE(launcher.calls.empty());
}

}  // namespace
