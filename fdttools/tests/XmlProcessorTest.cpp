// The FDT XML processor on the device package in the engine: the documents it writes parse with
// Xerces and carry what the engine holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/items/CDDMenu.h"
#include "devicepackage/tests/PackagePath.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/TransferLists.h"
#include "fdttools/Collections.h"
#include "fdttools/FdtXmlWriter.h"
#include "fdttools/XmlProcessor.h"
#include "platform/xml/XmlDocument.h"

namespace {

using namespace kv::fdttools;
using kv::ComPtr;

// The context's face that hands out its engine hub.
class FakeContext final : public kv::ComObject<FakeContext, IDDContextPointer> {
public:
  // Keeps a bare pointer, so the engine that owns the hub has to outlive this context.
  explicit FakeContext(IEngineContextControl* hub) : hub_(hub) {}
  // Hands the hub out without adding a reference here.
  HRESULT GetContextPtr(IEngineContext** hub) override {
    *hub = hub_;
    return S_OK;
  }
  HRESULT GetPackageInformation(IPackageInformation** information) override {
    *information = hub_->GetInformation();
    return S_OK;
  }

private:
  IEngineContextControl* hub_;
};

// Members are destroyed in reverse order, so the processor goes before the engine it was
// initialised on.
struct XmlProcessorRig : ::testing::Test {
  packagetest::PackageEngine<> engine;
  CDDNamedVariantSet address;
  ComPtr<XmlProcessor> processor = kv::MakeCom<XmlProcessor>();
  std::string library = packagetest::PackageLibraryPath();

  // The engine has to be started first, since the context is built on its hub and the processor on
  // that context. The bridge is filled before Initialize as well, so every test starts with device
  // values and an address in place.
  void SetUp() override {
    ASSERT_TRUE(engine.StartFromLibrary(library));
    engine.SetFDTState(7);
    engine.bridge.deviceValues = packagetest::DeviceState();
    // The angle brackets make the tag a test of escaping: written raw into an attribute they would
    // break the document or change the text.
    address.Add(CDDNamedVariant(CStrPP("Tag"), CStrPP("PT-101 <north>")));
    address.Add(CDDNamedVariant(CStrPP("BusAddress"), 42));
    // Only the address of the member is stored, so later changes to `address` would be visible
    // through the bridge.
    engine.bridge.addressDescription = &address;
    const ComPtr<FakeContext> context = kv::MakeCom<FakeContext>(engine.hub.get());
    // The processor gets the library's path without its last extension; "dir/pkg.so" would become
    // "dir/pkg". The icon path and the package date are expected to follow from this same base.
    ASSERT_EQ(processor->Initialize(context.Get(), library.substr(0, library.rfind('.')), "en"), S_OK);
  }

  kv::xml::Document Parsed(const std::string& text) {
    std::string error;
    auto doc = kv::xml::Document::Parse(text, &error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. On a parse error the caller gets an empty document, and its own check of `Root()` ends
    // the test.
    EXPECT_TRUE(doc) << error << "\n" << text.substr(0, 2000);
    return doc ? std::move(*doc) : kv::xml::Document();
  }
};

// Reads every variable of the package's upload list from the device and keeps the values in the
// offline data set, as an upload does.
void Upload(packagetest::PackageEngine<>& engine) {
  // The engine returns raw pointers here and below; each is put into a `unique_ptr` at once, so
  // this function frees them.
  std::unique_ptr<CDDDefinition> list(engine.online.Definition(CStrPP("download_variables")));
  std::unique_ptr<CDDMenu> menu(engine.model->GetMenu(DD_ACCESS_ONLINE, list.get()));
  for (CDDMenuItem& item : *menu->getMenuItems()) {
    std::unique_ptr<CDDVariable> read(engine.model->ReadVariable(DD_ACCESS_ONLINE, item.getDefinition()));
    // The value read online is stored offline under the same item ID, so the offline set ends up
    // with the device's value for each item of the menu.
    engine.SetValue(DD_ACCESS_OFFLINE, item.getDefinition()->getID(), *read->getValue());
  }
}

TEST_F(XmlProcessorRig, ParameterDocumentOfTheUploadList) {
  // Fills the offline data set before the document is asked for.
  Upload(engine);
  std::string text;
  ASSERT_EQ(processor->GetParameters("", &text), S_OK);
  std::string again;
  // The path argument makes no difference: a different one must give the identical text.
  ASSERT_EQ(processor->GetParameters("any/path", &again), S_OK);
  EXPECT_EQ(again, text);
  const kv::xml::Document doc = Parsed(text);
  ASSERT_TRUE(doc.Root());
  // The last step of such a path names an attribute, the steps before it elements.
  EXPECT_EQ(doc.AttributeAt("FDT/xmlns"), "x-schema:DTMParameterSchema.xml");
  EXPECT_EQ(doc.AttributeAt("FDT/fdt:dataSetState"), "validModified");
  EXPECT_EQ(doc.AttributeAt("FDT/fdt:DtmDeviceType/fdt:VersionInformation/name"), "4862C ProfiBus V01.01");
  EXPECT_EQ(doc.AttributeAt("FDT/fdt:DtmDeviceType/fdt:DeviceIcon/path"),
            library.substr(0, library.rfind('.')) + "/DevIcon.ico");
  // The parser has undone the escaping, so equality with the original tag shows that the brackets
  // survived the trip.
  EXPECT_EQ(doc.AttributeAt("FDT/DtmDevice/fdt:tag"), "PT-101 <north>");
  EXPECT_EQ(doc.AttributeAt("FDT/DtmDevice/BusInformation/MasterSlaveBus/busAddress"), "42");

  const auto variables = doc.SelectAll("FDT/DtmDevice/ExportedVariables/fdt:DtmVariables/fdt:DtmVariable");
  ASSERT_FALSE(variables.empty());
  // The tag variable carries the frame's tag, whatever the data set held.
  const auto* tag = doc.Select("FDT/DtmDevice/ExportedVariables/fdt:DtmVariables/fdt:DtmVariable");
  // Select returns a single element, here the tag variable, while SelectAll above collects them
  // all.
  EXPECT_EQ(tag->AttributeOr("name"), "phys_tag_desc");
  EXPECT_EQ(tag->Select("fdt:Value/fdt:Variant/fdt:StringData")->AttributeOr("string"), "PT-101 <north>");
  for (const auto* v : variables) {
    SCOPED_TRACE(v->AttributeOr("name"));
    // Every exported variable needs a typed value element, whatever its type is; the trace names
    // the variable that lacks one.
    ASSERT_TRUE(v->Select("fdt:Value/fdt:Variant"));
  }
}

TEST_F(XmlProcessorRig, DocumentationOfAnOfflineMenu) {
  std::string text;
  ASSERT_EQ(processor->GetDocumentation(DD_ACCESS_OFFLINE, "DTM_OFFLINE_MENU", &text), S_OK);
  const kv::xml::Document doc = Parsed(text);
  ASSERT_TRUE(doc.Root());
  EXPECT_EQ(doc.AttributeAt("FDT/title"), "4862C ProfiBus V01.01");
  EXPECT_EQ(doc.AttributeAt("FDT/fdt:classificationId"), "dtmSpecific");  // the description is "Pressure"
  // This is the fixed date that `PackageDate` gives when it finds no library file, so seeing it
  // here would mean the base path was not resolved.
  EXPECT_NE(doc.AttributeAt("FDT/fdt:date"), "1990-01-01");
  EXPECT_EQ(doc.AttributeAt("FDT/fdt:VersionInformation/vendor"), "TALVERINE");
  EXPECT_EQ(doc.AttributeAt("FDT/DocumentVariables/fdt:name"), "Offline");
  // At least one group must sit directly inside the outer one, so a flattened menu would fail.
  const auto nested = doc.SelectAll("FDT/DocumentVariables/DocumentVariables");
  EXPECT_FALSE(nested.empty());
  // The double slash searches at any depth, which takes in variables of nested groups too.
  const auto documented = doc.SelectAll("FDT//DocumentVariable");
  ASSERT_FALSE(documented.empty());
  for (const auto* v : documented) {
    const std::string flag = v->AttributeOr("fdt:statusFlag");
    // These four words are the only status flags accepted; the failing word is printed.
    EXPECT_TRUE(flag == "ok" || flag == "invalid" || flag == "warning" || flag == "error") << flag;
  }
}

TEST_F(XmlProcessorRig, RefusedRequests) {
  // Starts non-empty so that the check after the call proves a refused request clears the text.
  std::string text = "old";
  EXPECT_EQ(processor->GetDocumentation(DD_ACCESS_OFFLINE, "NO_SUCH_MENU", &text), E_INVALIDARG);
  EXPECT_EQ(text, "");
  // This name is a variable, the one that carries the tag in the parameter document, so existing
  // is not enough: it must be a menu.
  EXPECT_EQ(processor->GetDocumentation(DD_ACCESS_OFFLINE, "phys_tag_desc", &text), E_INVALIDARG);  // no menu
  EXPECT_EQ(processor->GetParameters("", nullptr), E_POINTER);

  ComPtr<XmlProcessor> fresh = kv::MakeCom<XmlProcessor>();
  // Before Initialize both requests fail with E_UNEXPECTED, even with a valid menu name.
  EXPECT_EQ(fresh->GetParameters("", &text), E_UNEXPECTED);
  EXPECT_EQ(fresh->GetDocumentation(1, "DTM_OFFLINE_MENU", &text), E_UNEXPECTED);
  // A COM object that is not an engine context, to show that Initialize checks what it is given.
  const ComPtr<VariantCollection> noContext = kv::MakeCom<VariantCollection>();
  EXPECT_EQ(fresh->Initialize(static_cast<IVariantCollection*>(noContext.Get()), "x", "en"), E_UNEXPECTED);
  // The failed Initialize leaves the processor as unusable as before.
  EXPECT_EQ(fresh->GetParameters("", &text), E_UNEXPECTED);
}

// The object-model context itself hands the processor its engine: before its Init it has none.
TEST(XmlProcessorOnTheContext, TheContextServesItsEngine) {
  const std::string library = KV_DEVICE_PACKAGE_PATH;
  const std::string fileName = library.substr(0, library.rfind('.'));
  std::string text;
  {
    // The inner scope takes this rig down before the second one is set up.
    contexttest::ContextRig uninitialised(library, false);
    ComPtr<XmlProcessor> processor = kv::MakeCom<XmlProcessor>();
    EXPECT_EQ(processor->Initialize(uninitialised.context.Get(), fileName, "en"), E_UNEXPECTED);
  }
  contexttest::ContextRig rig(library);
  ComPtr<XmlProcessor> processor = kv::MakeCom<XmlProcessor>();
  // Same file name and language as in the refused call; only the state of the context differs.
  ASSERT_EQ(processor->Initialize(rig.context.Get(), fileName, "en"), S_OK);
  ASSERT_EQ(processor->GetDocumentation(DD_ACCESS_OFFLINE, "DTM_OFFLINE_MENU", &text), S_OK);
  std::string error;
  const auto doc = kv::xml::Document::Parse(text, &error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->AttributeAt("FDT/title"), "4862C ProfiBus V01.01");
}

TEST(PackageDateTest, FromTheLibraryFileOrTheFixedDate) {
  EXPECT_EQ(PackageDate("/nonexistent/library"), "1990-01-01");
  const std::string library = packagetest::PackageLibraryPath();
  // The extension is cut off, so `PackageDate` has to find the library file from the bare base
  // name.
  const std::string date = PackageDate(library.substr(0, library.rfind('.')));
  // Ten characters is the length of the form 1990-01-01.
  ASSERT_EQ(date.size(), 10u);
  EXPECT_NE(date, "1990-01-01");
}

}  // namespace
