// The display-control base: layout rule, handling, texts, shared font, registry flag, model
// readers, focus report and the processing and menu-object slots.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/registry/Registry.h"

namespace {

using kv::display::CBaseDisplayCtrl;
using kv::display::CDisplayVariable;
using kv::display::test::FakeGuiModel;
using kv::display::test::RecordingDisplayDlg;

// The expected numbers fit a value width cut from 3000 to 2000: the unit column is 100 + 30 + 2000
// + icon width + 1, and dx adds the unit width of 40. The first result, 2132, needs a shared icon
// width of 1. That width is static and only grows, so a test that raised it earlier in the same
// process would break this expectation.
TEST(BaseDisplayLayout, ValueCutAndGapsFromTheSharedDefaults) {
  CBaseDisplayCtrl ctrl;
  int32_t x = 0, unitX = 0, dx = 0;
  ASSERT_EQ(ctrl.CalculateLayout(100, 3000, 40, &x, &unitX, &dx), S_OK);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(unitX, 2132);
  EXPECT_EQ(dx, 2172);
  // Another control reports a wider state icon: every later layout moves the unit column.
  CVQDtmBase::SetDefIcondx(16);
  // The icon width goes from 1 to 16, so the unit column and dx both move by 15 while x stays at
  // 120.
  EXPECT_EQ(ctrl.CalculateLayout(100, 3000, 40, &x, &unitX, &dx), S_OK);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(unitX, 2147);
  EXPECT_EQ(dx, 2187);
  // A narrower icon does not shrink it.
  CVQDtmBase::SetDefIcondx(4);
  // The value width of 50 is below the cut and enters the sum unchanged; 16 is still the icon
  // width after the attempt to set 4.
  EXPECT_EQ(ctrl.CalculateLayout(10, 50, 0, &x, &unitX, &dx), S_OK);
  EXPECT_EQ(unitX, 30 + 50 + 10 + 16 + 1);
}

// Bit 1 alone gives mode 0, bit 2 alone mode 2, and both together mode 1. No bits give 0, and 7
// counts like 3, so the higher bit has no effect.
TEST(BaseDisplayHandling, ModesFromBitsAndWritable) {
  struct Case {
    int32_t bits;
    int32_t mode;
  };
  for (const Case c : {Case{1, 0}, Case{2, 2}, Case{3, 1}, Case{0, 0}, Case{7, 1}}) {
    // A new control for each case keeps one case's mode from passing for the next one's result.
    CBaseDisplayCtrl ctrl;
    ASSERT_EQ(ctrl.SetHandlingType(Variant(c.bits)), S_OK);
    EXPECT_EQ(ctrl.HandlingMode(), c.mode) << c.bits;
  }
  CBaseDisplayCtrl ctrl;
  // A control that was never given a handling type starts in mode 1.
  EXPECT_EQ(ctrl.HandlingMode(), 1);
  ctrl.SetDisplayInfo(1, "", "");
  // A first argument of 1 makes the control not writable even though its mode is 1; with 0,
  // IsWritable reports the mode.
  EXPECT_EQ(ctrl.IsWritable(), 0);
  ctrl.SetDisplayInfo(0, "left", "");
  EXPECT_EQ(ctrl.SetHandlingType(Variant(std::string("2"))), S_OK);
  EXPECT_EQ(ctrl.IsWritable(), 2);
  // Text that reads as a number is accepted, as "2" above; other text is refused and the earlier
  // mode stays.
  EXPECT_NE(ctrl.SetHandlingType(Variant(std::string("write"))), S_OK);
  EXPECT_EQ(ctrl.HandlingMode(), 2);
}

// Covers three text helpers: the label keeps its ampersand, the variable line follows a blank line
// only when there is text before it, and the language is picked from a text split by bars.
TEST(BaseDisplayTexts, AmpersandsVariableLineAndLanguage) {
  QLabel label;
  CBaseDisplayCtrl::SetStaticText(&label, "A&B");
  EXPECT_EQ(label.text().toStdString(), "A&B");

  EXPECT_EQ(kv::display::WithVariableLine("", "PV"), "Variable: PV");
  EXPECT_EQ(kv::display::WithVariableLine("Pressure", "PV"), "Pressure\r\n\r\nVariable: PV");

  struct Case {
    const char* text;
    const char* language;
    const char* expected;
  };
  // The first part is the default, followed by pairs of language and text. A missing language
  // takes the "en" pair if there is one, and only then the default, so "fr" gives "English" in the
  // fourth case but "Upload Failed!" in the second.
  const Case cases[] = {
      {"Upload Failed!|de|Upload fehlgeschlagen", "de", "Upload fehlgeschlagen"},
      {"Upload Failed!|de|Upload fehlgeschlagen", "fr", "Upload Failed!"},
      {"Upload Failed!|de|Upload fehlgeschlagen", "", "Upload Failed!"},
      {"Default|en|English|de|Deutsch", "fr", "English"},
      {"no bars", "de", "no bars"},
  };
  for (const Case& c : cases) {
    CDisplayVariable variable;
    variable.language = c.language;
    EXPECT_EQ(CBaseDisplayCtrl::GetLanguageText(variable, c.text), c.expected) << c.text << " / " << c.language;
  }
}

// Without a model the identifier itself is returned, but a model that does not know the identifier
// gives an empty text. A failing model call throws instead of falling back to either.
TEST(BaseDisplayGuiLabel, ModelTextOrIdentifier) {
  CBaseDisplayCtrl ctrl;
  EXPECT_EQ(ctrl.GetGuiLabel("toolInfoStateErrorCode"), "toolInfoStateErrorCode");
  auto model = kv::MakeCom<FakeGuiModel>();
  model->guiLabels["toolInfoStateErrorCode"] = "Error code";
  ctrl.SetPresentationModel(model.Get());
  EXPECT_EQ(ctrl.GetGuiLabel("toolInfoStateErrorCode"), "Error code");
  EXPECT_EQ(ctrl.GetGuiLabel("unknown"), "");
  model->failWith = E_FAIL;
  EXPECT_THROW(ctrl.GetGuiLabel("toolInfoStateErrorCode"), kv::dtm::ComCallError);
}

TEST(BaseDisplayFont, DeletedWithTheLastUser) {
  // The count is shared by all controls of the process, so the test compares with the starting
  // value rather than with zero.
  const int32_t before = CBaseDisplayCtrl::SharedFontUsers();
  {
    CBaseDisplayCtrl a;
    CBaseDisplayCtrl b;
    // Never asks for the font and so must not be counted, which is why the count below rises by
    // two for three controls.
    CBaseDisplayCtrl never;
    ASSERT_NE(a.SharedFont(), nullptr);
    a.SharedFont();  // counted once per control
    const QFont* font = b.SharedFont();
    EXPECT_EQ(font, a.SharedFont());
    EXPECT_EQ(CBaseDisplayCtrl::SharedFontUsers(), before + 2);
    a.ReleaseSharedFont();
    EXPECT_EQ(CBaseDisplayCtrl::SharedFontUsers(), before + 1);
  }
  // The control a had already released its use, so its destructor must not count down again; b
  // gives up its use only on destruction.
  EXPECT_EQ(CBaseDisplayCtrl::SharedFontUsers(), before);
}

// Each control keeps the answer of its first read, so a changed registry value shows only in a
// control that has not asked yet. That is why every step uses a new object.
TEST(BaseDisplayRegistry, ShowVariableNameReadOncePerControl) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  CBaseDisplayCtrl off;
  EXPECT_FALSE(off.ShowVariableName());
  registry.SetValue(kv::RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\EDD", "ShowVariableName",
                    kv::RegValue::Dword(1));
  EXPECT_FALSE(off.ShowVariableName());  // read once
  CBaseDisplayCtrl on;
  EXPECT_TRUE(on.ShowVariableName());
  // The value must be a DWORD; the string "1" does not switch the names on.
  registry.SetValue(kv::RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\EDD", "ShowVariableName", kv::RegValue::Sz("1"));
  CBaseDisplayCtrl wrongType;
  EXPECT_FALSE(wrongType.ShowVariableName());
}

TEST(BaseDisplayModel, ReadersFillTheVariable) {
  CBaseDisplayCtrl ctrl;
  CDisplayVariable variable;
  // Without a model the readers return 1 and leave the variable untouched, as the empty parameter
  // id shows.
  EXPECT_EQ(ctrl.ReadParameterInfo(variable, "PV", "LBL", "", 0, nullptr), 1);
  EXPECT_EQ(ctrl.ReadParameterDatatype(variable, "PV", 0, nullptr), 1);
  EXPECT_TRUE(variable.parameterId.empty());

  auto model = kv::MakeCom<FakeGuiModel>();
  kv::display::test::FakeParameter p;
  p.value = "1.5";
  p.label = "Pressure";
  p.toolTip = "Primary value";
  // Any non-zero flag would do: the reader is expected to store 5 as 1.
  p.conditionalLabel = 5;
  p.varType = kv::guixml::TYPE_DD_UINT16;
  p.sizeInBits = 16;
  p.storage = "dynamic";
  p.handling = "RW";
  model->parameters["PV"] = p;
  SafeArray rows(VT_VARIANT, {3, 0}, {3, 0});
  // Each row holds a key and its two texts. The row with the empty key must be skipped and the
  // second "A" must win, so three rows leave one entry.
  const char* cells[3][3] = {{"A", "a1", "a2"}, {"", "x", "y"}, {"A", "b1", "b2"}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(rows.PutElement(r, c, Variant(cells[r][c])), S_OK);
  model->conditionalLabels["PV"] = Variant(std::move(rows));

  EXPECT_EQ(ctrl.ReadParameterInfo(variable, "PV", "LBL", "legend", 0, model.Get()), S_OK);
  EXPECT_EQ(variable.valueText, "1.5");
  EXPECT_EQ(variable.labelText, "Pressure");
  EXPECT_EQ(variable.toolTipText, "Primary value");
  EXPECT_EQ(variable.conditionalLabel, 1);
  EXPECT_EQ(variable.parameterId, "PV");
  EXPECT_EQ(variable.labelRef, "LBL");
  EXPECT_EQ(variable.legend, "legend");
  EXPECT_EQ(ctrl.ReadParameterDatatype(variable, "PV", 0, model.Get()), S_OK);
  EXPECT_EQ(variable.varType, kv::guixml::TYPE_DD_UINT16);
  EXPECT_EQ(variable.sizeInBits, 16);
  EXPECT_EQ(variable.storage, "dynamic");
  EXPECT_EQ(variable.handling, "RW");

  // A leftover entry shows that reading replaces the map instead of adding to it.
  variable.conditionalLabels["old"] = {"o", "o"};
  ctrl.ReadConditionalLabels(variable, "PV", model.Get());
  ASSERT_EQ(variable.conditionalLabels.size(), 1u);
  EXPECT_EQ(variable.conditionalLabels["A"].first, "b1");  // a later row replaces an earlier one
  EXPECT_EQ(variable.conditionalLabels["A"].second, "b2");

  model->failWith = E_FAIL;
  EXPECT_THROW(kv::IgnoreFailed(ctrl.ReadParameterInfo(variable, "PV", "", "", 0, model.Get()), "ReadParameterInfo"),
               kv::dtm::ComCallError);
  // The model is still set to fail, so a call that reached it would show up here; the unchanged
  // map proves that nothing was read.
  variable.conditionalLabel = 0;
  ctrl.ReadConditionalLabels(variable, "PV", model.Get());  // flag off: no call
  EXPECT_EQ(variable.conditionalLabels.size(), 1u);
}

// Focus goes to two independent receivers, the command sink and the owner, and the test gives each
// its own control so that one cannot hide the other.
TEST(BaseDisplayFocus, OwnerAndCommandSink) {
  QWidget window;
  kv::gui::test::RecordingFrameCommandSink sink;
  {
    CBaseDisplayCtrl ctrl;  // no owner: the sink is still told
    EXPECT_EQ(ctrl.SetCmdHandler(&sink), S_OK);
    ctrl.ReportFocus(&window);
    ASSERT_EQ(sink.windows.size(), 1u);
    EXPECT_EQ(sink.windows[0], &window);
  }
  CBaseDisplayCtrl ctrl;
  auto owner = kv::MakeCom<RecordingDisplayDlg>();
  ASSERT_EQ(ctrl.SetBaseDisplayDlg(owner.Get()), S_OK);
  ctrl.ReportFocus(nullptr);  // no window: the owner is not asked
  EXPECT_TRUE(owner->calls.empty());
  ctrl.ReportFocus(&window);
  ASSERT_EQ(owner->focusWindows.size(), 1u);
  EXPECT_EQ(owner->focusWindows[0], &window);

  // An object that is no owner empties the slot and is no error.
  auto notAnOwner = kv::MakeCom<FakeGuiModel>();
  EXPECT_EQ(ctrl.SetBaseDisplayDlg(notAnOwner.Get()), S_OK);
  EXPECT_EQ(ctrl.Owner(), nullptr);
}

// Both attach calls return 0 when the object is stored and 1 otherwise. Passing null empties the
// slot and also returns 1.
TEST(BaseDisplayAttach, ProcessingAndMenuObjectSlots) {
  CBaseDisplayCtrl ctrl;
  CDisplayVariable variable;
  auto log = std::make_shared<kv::sdktest::CallLog>();
  auto processing = kv::MakeCom<kv::gftest::RecordingProcessing>(log);
  EXPECT_EQ(ctrl.AttachProcessing(variable, processing.Get()), 0);
  EXPECT_EQ(variable.GetDDProcessing(), processing.Get());
  EXPECT_EQ(ctrl.AttachProcessing(variable, nullptr), 1);
  EXPECT_EQ(variable.GetDDProcessing(), nullptr);

  auto id = kv::MakeCom<kv::gftest::FakeObjectId>(1, "MENU");
  EXPECT_EQ(ctrl.AttachMenuObject(variable, id.Get(), "MENU_1", 1), 0);
  EXPECT_EQ(variable.objectIds[1].Get(), id.Get());
  EXPECT_EQ(variable.menuId, "MENU_1");
  // Slot 2 is refused, and the menu id has to stay as it was.
  EXPECT_EQ(ctrl.AttachMenuObject(variable, id.Get(), "OTHER", 2), 1);
  EXPECT_EQ(variable.menuId, "MENU_1");
  EXPECT_EQ(ctrl.AttachMenuObject(variable, nullptr, "MENU_1", 1), 1);
  EXPECT_EQ(variable.objectIds[1].Get(), nullptr);
}

TEST(BaseDisplayDefaults, DimensionsAndTypes) {
  // The unit width starts at -1 because its expected default is 0; otherwise an output that was
  // never written would pass.
  int32_t l = 0, v = 0, u = -1, h = 0;
  // The call reports S_FALSE although it fills all four outputs, so a caller that compares with
  // S_OK would take it for a failure.
  EXPECT_EQ(CBaseDisplayCtrl::GetDefaultDimension(&l, &v, &u, &h), S_FALSE);
  EXPECT_EQ(l, 30);
  EXPECT_EQ(v, 80);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(h, 18);
  CBaseDisplayCtrl ctrl;
  EXPECT_EQ(ctrl.SetType(2, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC), S_OK);
  int32_t p = 0, t = 0, c = 0;
  EXPECT_EQ(ctrl.GetType(&p, &t, &c), S_OK);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(t, kv::guixml::TYPE_DD_FLOAT);
  EXPECT_EQ(c, CONTROL_STATIC);
}

}  // namespace
