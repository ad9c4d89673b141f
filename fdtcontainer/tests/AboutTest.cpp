/*
 * Tests the About page through its COM interfaces, from creation over Init to PrepareToRelease.
 * ContainerRig supplies the DTM and its frame, whose lists of calls show what the page told them
 * and in which order. AboutRig adds the page and takes it down again before the base rig goes. The
 * tests cover the version texts, the filled page, refused starts, a change of language and a
 * release held up by another modal function.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "fdtcontainer/AboutPage.h"
#include "fdtcontainer/DTMInformation.h"
#include "fdtcontainer/tests/ContainerRig.h"

namespace kv::fdtcontainer::test {
namespace {

// Each row gives a technical version, patch and product version with the two texts expected from
// them. In "1:38;18530,1,1" the 38 is padded to 000038 and the last two numbers become 01 and 01,
// joined as 0101; the leading 1 appears in neither text. Padding does not shorten: 1234567 keeps
// its seven digits and 123,1 becomes 12301. Missing parts show as question marks, written with
// backslashes because two question marks and a slash would form a trigraph.
TEST(About, VersionTexts) {
  struct Case {
    const char* technical;
    const char* patch;
    const char* product;
    const char* full;
    const char* dd;
  } cases[] = {
      {"1:38;18530,1,1", "", "1.5.129.31", "P/000038/18530/0101S/1.5.129/1.5.129.31", "38-18530-1-1"},
      {"", "", "", "P/\?\?\?\?\?\?/\?\?\?\?/\?\?\?\?S/1.5.129/\?\?\?\?", ""},
      {"1:38;18530", "", "2", "P/000038/18530/\?\?\?\?S/1.5.129/2", "38-18530"},
      {"1:38;18530,1,1", "P3", "2", "P/000038/18530/0101S/1.5.129/2", "38-18530-1-1 P3"},
      {"1:1234567;12345,123,1", "", "2", "P/1234567/12345/12301S/1.5.129/2", "1234567-12345-123-1"},
  };
  for (const Case& c : cases) {
    const VersionTexts v = MakeVersionTexts(c.technical, c.patch, "1.5.129", c.product);
    EXPECT_EQ(v.fullVersion, c.full) << c.technical;
    EXPECT_EQ(v.ddVersion, c.dd) << c.technical;
  }
  // The dot in the folder name must survive; only the extension of the last path part goes.
  EXPECT_EQ(WithoutExtension("/a/b.dir/libKvDevicePackage.so"), "/a/b.dir/libKvDevicePackage");
  EXPECT_EQ(WithoutExtension("/a/package"), "/a/package");
}

// Holds one About page and drives it the way a frame does. InitAbout and ReleaseAbout return the
// page's own verdict and expect S_OK in any case, so a refusal has to come through the result and
// not through the HRESULT.
class AboutRig : public ContainerRig {
public:
  AboutPage* CreateAbout() {
    EXPECT_EQ(kv::CreateInstance(kProgIdAbout, &about), S_OK);
    auto self = kv::QueryAs<IAboutPageSelf>(about.Get());
    return self ? self->Self() : nullptr;
  }
  bool InitAbout(const std::string& call, IUnknown* dtmObject) {
    VARIANT_BOOL result = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(about.Get())->Init("INV9", call, dtmObject, &result), S_OK);
    return result != 0;
  }
  bool ReleaseAbout() {
    VARIANT_BOOL result = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(about.Get())->PrepareToRelease(&result), S_OK);
    return result != 0;
  }
  ~AboutRig() {
    // The order matters: the page is let go first, then the pending events run, and last the
    // deletions put off until then are carried out, all while the rig's event loop still exists.
    about = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  kv::ComPtr<IUnknown> about;
};

TEST(About, InitFillsThePageAndReleaseTellsTheFrame) {
  AboutRig rig;
  AboutPage* page = rig.CreateAbout();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(rig.InitAbout(FunctionCall(10000), rig.dtm->Unknown()));
  // The whole list is compared, so the order counts too: ActiveXControlInit with the function's id
  // comes before OnActiveXControlInit with the invocation id.
  EXPECT_EQ(rig.dtm->calls, (std::vector<std::string>{"ActiveXControlInit(10000)", "OnActiveXControlInit(INV9)"}));
  EXPECT_EQ(page->Text("txtDevice"), rig.DeviceName());
  EXPECT_EQ(page->Text("lblDevice"), "Device:");
  EXPECT_EQ(page->Text("lblDDVersion"), "Device Description Version:");
  EXPECT_EQ(page->Text("lblGenerated"), "This DTM was automatically generated with");
  EXPECT_EQ(page->Text("Label1"), "Kelvarion");
  // A search backwards from position 0 can only match at the very start, so this checks the
  // prefix.
  EXPECT_EQ(page->Text("txtVersion").rfind("P/", 0), 0u);
  EXPECT_NE(page->Text("txtVersion").find(std::string("/") + ContainerLibraryVersion() + "/"), std::string::npos);
  EXPECT_FALSE(page->Text("txtStandardCode").empty());
  EXPECT_EQ(page->Text("txtDevCode"), WithoutExtension(KV_DEVICE_PACKAGE_PATH));
  QWidget* widget = nullptr;
  ASSERT_EQ(kv::QueryAs<IWidgetControl>(rig.about.Get())->GetWidget(&widget), S_OK);
  EXPECT_EQ(widget->size(), QSize(451, 379));
  // Every text fits its place (a long one in a smaller font); the others keep the page's font.
  for (QLabel* label : widget->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
  auto* longest = widget->findChild<QLabel*>("lblDDVersion");
  auto* shorter = widget->findChild<QLabel*>("lblDevice");
  // The longer caption may have been given a smaller font but not a larger one; the short caption
  // must have kept the page's size.
  EXPECT_LE(longest->font().pointSizeF(), shorter->font().pointSizeF());
  EXPECT_EQ(shorter->font().pointSizeF(), widget->font().pointSizeF());
  // A text box shows its whole text, or one cut in the middle with the whole text as tool tip:
  // both ends of a long path stay in sight.
  for (QLineEdit* box : widget->findChildren<QLineEdit*>()) {
    SCOPED_TRACE(box->objectName().toStdString());
    // page->Text gives the whole text even where the box shows a shortened one, so the two can be
    // compared.
    const QString full = QString::fromStdString(page->Text(box->objectName().toStdString()));
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), AboutPage::BoxTextRoom(*box));
    if (box->text() == full) {
      EXPECT_TRUE(box->toolTip().isEmpty());
      continue;
    }
    EXPECT_EQ(box->toolTip(), full);
    // U+2026 is the ellipsis. The part before it must begin the full text and the part after it
    // must end it, so a shortened box shows nothing that is not in the original.
    EXPECT_TRUE(box->text().contains(QChar(0x2026)));
    EXPECT_TRUE(full.startsWith(box->text().section(QChar(0x2026), 0, 0)));
    EXPECT_TRUE(full.endsWith(box->text().section(QChar(0x2026), -1)));
  }
  EXPECT_TRUE(widget->findChild<QLineEdit*>("txtDevCode")->text().endsWith("libKvDevicePackage"));
  // The pictures are the package's own, shown as they are (the logo boxes take no input).
  const struct {
    const char* picture;
    const char* file;
  } pictures[] = {{"picDevice", "DeviceBig.Ico"},
                  {"picManufacturer", "ManufacturerBig.Ico"},
                  {"Picture1", "device_logo.png"},
                  {"Picture2", "vendor_logo.png"}};
  for (const auto& p : pictures) {
    // The pictures lie in a folder named like the package file without its extension.
    EXPECT_EQ(page->PictureFile(p.picture), WithoutExtension(KV_DEVICE_PACKAGE_PATH) + "/" + p.file);
    auto* label = widget->findChild<QLabel*>(p.picture);
    EXPECT_TRUE(label->isEnabled()) << p.picture;
    EXPECT_FALSE(label->pixmap().isNull()) << p.picture;
    EXPECT_LE(label->pixmap().width(), label->width()) << p.picture;
  }
  EXPECT_TRUE(widget->findChild<QLabel*>("Picture1")->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(page->DeviceIconLoaded());
  kv::gui::test::GrabPng(widget, "fdtcontainer_about");
  // Releasing: the DTM and the frame hear of it, the DTM is forgotten.
  rig.dtm->calls.clear();
  EXPECT_TRUE(rig.ReleaseAbout());
  // The list was emptied just before the release, so the calls from Init do not count here.
  EXPECT_EQ(rig.dtm->calls,
            (std::vector<std::string>{"ActiveXControlRelease(10000)", "OnActiveXControlTerminate(INV9)"}));
  // The frame's list was not emptied, so this also shows that Init sent the frame nothing.
  EXPECT_EQ(rig.dtm->frame->calls, std::vector<std::string>{"OnApplicationClosed(INV9)"});
  EXPECT_FALSE(page->HasDtm());
}

// The first three rows each spoil one condition of the accepted last row: the function id in the
// call, the DTM, or the consent of the business object. A new rig for every row keeps one result
// from affecting the next.
TEST(About, InitRefusals) {
  struct Case {
    const char* name;
    std::string call;
    bool dtm, allow, result;
  } cases[] = {
      {"no functionId", "<FDT><func:function/></FDT>", true, true, false},
      {"no DTM", FunctionCall(10000), false, true, false},
      {"the business object refuses", FunctionCall(10000), true, false, false},
      {"accepted", FunctionCall(10000), true, true, true},
  };
  for (const Case& c : cases) {
    AboutRig rig;
    ASSERT_NE(rig.CreateAbout(), nullptr);
    // Has to be set before InitAbout, which is where the DTM is asked.
    rig.dtm->allowInit = c.allow;
    EXPECT_EQ(rig.InitAbout(c.call, c.dtm ? rig.dtm->Unknown() : nullptr), c.result) << c.name;
  }
}

TEST(About, LanguageChangeFillsOnlyForANewCode) {
  AboutRig rig;
  AboutPage* page = rig.CreateAbout();
  ASSERT_TRUE(rig.InitAbout(FunctionCall(10000), rig.dtm->Unknown()));
  const int32_t fills = page->FillCount();
  auto gui = kv::QueryAs<IDDGUI>(rig.about.Get());
  // Setting the language the page already has must not fill it again.
  ASSERT_EQ(gui->put_LanguageIdentifier(page->Language()), S_OK);
  EXPECT_EQ(page->FillCount(), fills);
  ASSERT_EQ(gui->put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(page->FillCount(), fills + 1);
  // Starts as true so that the false expected below must have been written by RefreshView. That
  // call fills the page again although the language is unchanged.
  bool r = true;
  ASSERT_EQ(gui->RefreshView(&r), S_OK);
  EXPECT_FALSE(r);
  EXPECT_EQ(page->FillCount(), fills + 2);
}

// Stores the id in the offline variable that ModalFunctionBlocksRelease reads. The value is set on
// the variable first and then written back through the model. The function returns void because
// the ASSERT macros need that.
void SetActiveModal(ContainerRig& rig, int32_t id) {
  kv::ComPtr<ICDDDefinition> definition = rig.context.Definition("__BRV__ACTIVEMODALFUNCTIONID");
  ASSERT_NE(definition, nullptr);
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.context.model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(Variant(id)), S_OK);
  kv::ComPtr<ICDDCommonVariant> value;
  ASSERT_EQ(variable->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses response = i_BI_ERROR;
  ASSERT_EQ(rig.context.model->WriteVariableValue(i_ddmaTOffline, definition.Get(), value.Get(), &response), S_OK);
}

TEST(About, AnotherModalFunctionRefusesTheRelease) {
  // 0 stands for no open modal function and 10000 is the page's own function; both let the release
  // pass. 2 is another function and must stop it.
  for (int32_t active : {0, 10000, 2}) {
    AboutRig rig;
    AboutPage* page = rig.CreateAbout();
    ASSERT_TRUE(rig.InitAbout(FunctionCall(10000), rig.dtm->Unknown()));
    SetActiveModal(rig, active);
    const bool refused = active == 2;
    EXPECT_EQ(rig.ReleaseAbout(), !refused) << active;
    // A refused release leaves everything in place: the frame hears nothing and the page still has
    // its DTM, so the release can be tried again.
    EXPECT_EQ(rig.dtm->frame->calls.empty(), refused) << active;
    EXPECT_EQ(page->HasDtm(), refused) << active;
  }
}

}  // namespace
}  // namespace kv::fdtcontainer::test
