// The device's description and localized file under data/: what the package gives, valid, and
// readable for both parameter functions. KV_WRITE_GUIXML_DATA=1 rewrites them from the package.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicepackage/runtime/ItemRecords.h"
#include "guixml/DescriptionParser.h"
#include "guixml/GuiXmlModel.h"
#include "guixml/tests/PackageDescription.h"
#include "platform/variant/Variant.h"

namespace kv::guixml {
namespace {

using testing::LanguagePart;
using testing::PackageModules;

// The build passes this folder in as a macro, so the tests read, and on request rewrite, the same
// files wherever they are started from.
const std::filesystem::path kData = KV_GUIXML_DATA_DIR;

// Binary mode keeps line ends as they are, which makes the comparison with the package text exact
// to the byte. A file that cannot be opened reads as empty text and so shows up as a difference.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Searches the catalog from the front and gives null for an unknown name. The std::string on the
// left makes this a comparison of text, not of pointers.
const devicepackage::CatalogEntry* ByName(const std::string& name) {
  for (const auto& e : devicepackage::Catalog())
    if (name == e.name) return &e;
  return nullptr;
}

TEST(DataFiles, AreWhatThePackageGives) {
  const std::pair<const char*, std::string> files[] = {{"duvove.xml", testing::PackageDescriptionText()},
                                                       {"dianavloc.xml", testing::PackageLocalizedText()}};
  for (const auto& [name, text] : files) {
    // Only the presence of the variable counts, so setting it to 0 rewrites the files as well. The
    // temporary stream closes at the end of this statement; the comparison below therefore reads
    // the finished new file.
    if (std::getenv("KV_WRITE_GUIXML_DATA")) std::ofstream(kData / name, std::ios::binary) << text;
    EXPECT_EQ(ReadFile(kData / name), text) << name << " differs from the package: run with KV_WRITE_GUIXML_DATA=1";
  }
}

class DataFilesRead : public ::testing::Test {
protected:
  // Gives a new model for each call, so two functions can be open side by side. The check inside
  // is an EXPECT because ASSERT cannot be used in a function that returns a value.
  ComPtr<GuiXmlModel> Open(int32_t function, const std::string& language = "en") {
    auto model = MakeCom<GuiXmlModel>();
    EXPECT_EQ(model->Initialize(kData.string(), "duvove.xml", "dianavloc.xml", language, function, nullptr), S_OK);
    return model;
  }
};

TEST_F(DataFilesRead, ReferencesNameItemsOfTheRightKind) {
  // Both parameter functions are walked, since each one selects its own modules: 20000 is the
  // online one and 20001 the offline one.
  for (int32_t function : {20000, 20001}) {
    const auto model = Open(function);
    const CDDParserXML& s = model->Store();
    EXPECT_EQ(s.DescriptionErrors(), 0);
    for (const auto& v : s.Variables()) {
      const auto* c = ByName(v->Id());
      // Must be an ASSERT: the lines below read through c.
      ASSERT_NE(c, nullptr) << v->Id();
      EXPECT_EQ(c->kind, i_ddoKVariableDef) << v->Id();
      // The catalog's type and the declared size together give the expected type. A type without a
      // text cannot be named in the description's DATATYPE, so such a variable has to read as
      // TYPE_UNKNOWN.
      const auto expected = static_cast<VarType>(VarTypeOf(c->type, v->sizeInBits));
      EXPECT_EQ(v->dataType, VarTypeText(expected).empty() ? TYPE_UNKNOWN : expected) << v->Id();
      EXPECT_FALSE(v->Label().empty()) << "English label of " << v->Id();
    }
    for (const auto& m : s.Methods()) {
      ASSERT_NE(ByName(m->Id()), nullptr);
      EXPECT_EQ(ByName(m->Id())->kind, i_ddoKMethodDef);
      EXPECT_FALSE(m->Label().empty());
    }
    for (const auto& m : s.MetaVariables()) EXPECT_FALSE(m->Label().empty()) << m->Id();
    for (const auto& module : s.Modules()) {
      EXPECT_FALSE(module->Label().empty()) << module->Id();
      for (const auto& menu : module->menus) {
        const auto* c = ByName(menu->Id());
        ASSERT_NE(c, nullptr) << menu->Id();
        ASSERT_EQ(c->kind, i_ddoKMenuDef);
        // Menu_CommError is the one menu that may have an empty label.
        EXPECT_FALSE(menu->Label().empty() && std::string(c->name) != "Menu_CommError") << menu->Id();
        const devicepackage::MenuRecord* record = nullptr;
        for (const auto& r : devicepackage::MenuRecords())
          if (r.id == c->id) record = &r;
        ASSERT_NE(record, nullptr);
        // Expected are the names of the package's menu entries in their package order, without the
        // items the description leaves out on purpose.
        std::vector<std::string> expected;
        for (const auto& e : record->entries)
          if (!testing::LeftOutItems().count(e.item)) expected.push_back(devicepackage::FindCatalogEntry(e.item)->name);
        std::vector<std::string> listed;
        for (const NavigationEntry& e : menu->entries) {
          listed.push_back(e.reference);
          const auto kind = ByName(e.reference)->kind;
          // Whatever is neither a variable nor a method in the catalog has to be listed as a
          // submenu.
          const MenuItem want = kind == i_ddoKVariableDef ? VARIABLE : kind == i_ddoKMethodDef ? METHOD : MENU;
          EXPECT_EQ(e.type, want) << e.reference;
          // An entry may do without a display, but a display it names must belong to the same
          // module.
          if (!e.displayReference.empty()) {
            EXPECT_NE(module->FindDisplay(e.displayReference), nullptr);
          }
        }
        // Comparing whole lists also catches a wrong order, a missing entry and a doubled one.
        EXPECT_EQ(listed, expected) << menu->Id();
      }
      for (const auto& d : module->displays) {
        EXPECT_FALSE(d->Label().empty()) << d->Id();
        for (const DisplayItem& i : d->items) {
          const auto* c = ByName(i.reference);
          ASSERT_NE(c, nullptr) << i.reference;
          EXPECT_NE(i.kind == PAR_VARIABLE ? s.FindIndexed(i.reference) : s.FindIndexed(i.reference), nullptr);
        }
      }
    }
  }
}

TEST_F(DataFilesRead, OnlineFunctionAnswers) {
  const auto model = Open(20000);
  int32_t online = 0;
  EXPECT_EQ(model->GetFunctionIdIsOnline(&online), S_OK);
  EXPECT_EQ(online, 1);
  Variant modules;
  ASSERT_EQ(model->GetTabModules(1, &modules), S_OK);
  ASSERT_EQ(modules.Array().Count(), 3u);
  Variant v;
  // The table is read by row and column: row 2, column 0 is the name of the third tab.
  EXPECT_EQ(modules.Array().GetElement(2, 0, v), S_OK);
  EXPECT_EQ(v, Variant("Parameter"));
  Variant roots;
  ASSERT_EQ(model->GetModuleRootMenus("Device", &roots), S_OK);
  EXPECT_EQ(roots.Array().GetElement(0, v), S_OK);
  EXPECT_EQ(v, Variant("Menu_S_Device"));
  Variant items;
  ASSERT_EQ(model->GetMenuItems("Device", "OnlineDialog_BlockMode", &items), S_OK);
  EXPECT_EQ(items.Array().Count(), 3u);
  Text image;
  int32_t rwro = 0;
  // Displays are asked for by their own id, which DisplayIdOf derives from the page's menu name;
  // the menu name itself is what GetItemInfo takes as the parent further down.
  ASSERT_EQ(model->GetDisplayItems("Device", testing::DisplayIdOf("Page_Phys_Block_Mode"), &image, &items, &rwro),
            S_OK);
  EXPECT_EQ(items.Array().GetElement(0, 0, v), S_OK);
  EXPECT_EQ(v, Variant("phys_actual_mode"));
  Text label, display;
  int32_t conditional = 0, icon = 0;
  ItemType type = ITEM_UNKNOWN;
  ASSERT_EQ(model->GetItemInfo("Device", "Page_Phys_Block_Mode", "phys_target_mode", &label, &conditional, &icon,
                               &display, &type),
            S_OK);
  EXPECT_EQ(type, ITEM_VARIABLE);
  // The display reported for an item is that of the page it was looked up under, so it equals the
  // id used for GetDisplayItems above.
  EXPECT_EQ(display, testing::DisplayIdOf("Page_Phys_Block_Mode"));
  EXPECT_FALSE(label.empty());
  Text header;
  ParType origin = PAR_UNKNOWN;
  Text labelRef, status;
  HeaderVarType kind = HEADERVARTYPE_UNDEF;
  ASSERT_EQ(model->GetHeaderVarRef(MODE_ONLINE, "DEVICEMEASUREDVALUE1", &header, &origin, &labelRef, &status, &kind),
            S_OK);
  // One style guide name leads to two variables: the value to show and the status that goes with
  // it.
  EXPECT_EQ(header, "trans1_primary_value");
  EXPECT_EQ(status, "trans1_primary_status");
  Variant logos;
  ASSERT_EQ(model->GetLogo(LOGO_VENDOR, &logos), S_OK);
  EXPECT_EQ(logos.Array().GetElement(0, v), S_OK);
  // The logo comes back as a path that can be opened, not as the bare file name from the
  // description, so its existence on disk can be checked.
  EXPECT_TRUE(std::filesystem::exists(v.Bstr())) << v.Bstr();
  Text treeIcons;
  ASSERT_EQ(model->GetModuleTreeIconList("Device", &treeIcons), S_OK);
  EXPECT_TRUE(std::filesystem::exists(treeIcons));

  // A second model for the offline function. The variable online still holds 1 from the first
  // model, so reading 0 proves that the call wrote its answer.
  const auto offline = Open(20001);
  EXPECT_EQ(offline->GetFunctionIdIsOnline(&online), S_OK);
  EXPECT_EQ(online, 0);
  ASSERT_EQ(offline->GetTabModules(1, &modules), S_OK);
  EXPECT_EQ(modules.Array().Count(), 1u);
}

// The session's language picks each label's part, translations of the package included; a text
// without a part in that language reads English.
TEST_F(DataFilesRead, LabelsReadInTheSessionsLanguage) {
  const auto model = Open(20000);
  // These helpers ask the model anew at each call and keep no text, so after a language change
  // they give the labels of the new language.
  const auto moduleName = [&](const char* module) {
    Text name, icon, treeIcons, help;
    EXPECT_EQ(model->GetModuleInfo(module, &name, &icon, &treeIcons, &help), S_OK) << module;
    return name;
  };
  const auto itemLabel = [&](const char* module, const char* parent, const char* item) {
    Text label, display;
    int32_t conditional = 0, icon = 0;
    ItemType type = ITEM_UNKNOWN;
    EXPECT_EQ(model->GetItemInfo(module, parent, item, &label, &conditional, &icon, &display, &type), S_OK) << item;
    return label;
  };
  // A missing item gives "(none)" rather than empty text, so it cannot be mistaken for an item
  // whose label is empty.
  const auto variableLabel = [&](const char* name) {
    const LabelledItem* item = model->Store().FindIndexed(name);
    return item ? item->Label() : std::string("(none)");
  };
  // The text starts as "(none)", so a call that leaves its output untouched is noticed.
  const auto guiLabel = [&](const char* id) {
    Text text = "(none)";
    EXPECT_EQ(model->GetGuiLabel(id, &text), S_OK) << id;
    return text;
  };
  const struct {
    const char* language;
    std::string device, view, reset, deviceMode, outputValue, tag;
    // the frame's own texts: a GUI label (blanks kept), the close button, a meta label, the language menu
    std::string rangeTo, close, deviceName, languageMenu, french;
  } cases[] = {
      {"en", "&Device", "&View", "Master Reset", "Device Mode", "Output Value", "TAG", "up to ", "Close", "Device Name",
       "Language", "Français"},
      {"de", "&Gerät", "&Ansicht", "Geräte-Reset", "Device Mode", "Ausgangswert", "TAG", "bis ", "Schließen",
       "Gerätename", "Sprache", "Français"},
      {"fr", "&Appareil", "&Vue", "Réinitialisation générale", "Device Mode", "Valeur de sortie",
       "Repère de l'appareil", "jusqu'à ", "Fermer", "Nom de l'appareil", "Langue", "Français"},
      {"it", "&Dispositivo", "&Vista", "Reset generale", "Device Mode", "Valore di uscita", "TAG", "up to ", "Close",
       "Device Name", "Language", "Français"},
      {"en", "&Device", "&View", "Master Reset", "Device Mode", "Output Value", "TAG", "up to ", "Close", "Device Name",
       "Language", "Français"},
  };
  // One model goes through all rows in turn, so a label left over from the previous language would
  // fail the next row. In the Italian row the package's menus are translated while the frame's own
  // texts fall back to English after French. The last row returns to English and must match the
  // first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // An ASSERT, because after a failed change the labels below would still be those of the
    // previous row.
    ASSERT_EQ(model->OnLanguageIDChange(c.language, nullptr), S_OK);
    EXPECT_EQ(moduleName("Device"), c.device);
    EXPECT_EQ(moduleName("View"), c.view);
    EXPECT_EQ(itemLabel("Device", "Menu_S_Device", "OnlineDialog_reset"), c.reset);
    EXPECT_EQ(itemLabel("Device", "Menu_S_Device", "OnlineDialog_BlockMode"), c.deviceMode);
    EXPECT_EQ(variableLabel("func1_out_value"), c.outputValue);
    EXPECT_EQ(variableLabel("phys_tag_desc"), c.tag);
    EXPECT_EQ(guiLabel("toolInfoRangeTo"), c.rangeTo);
    EXPECT_EQ(guiLabel("navBarCloseButton"), c.close);
    EXPECT_EQ(variableLabel("DeviceName"), c.deviceName);
    EXPECT_EQ(variableLabel("menuLanguage"), c.languageMenu);
    EXPECT_EQ(variableLabel("menuLanguageFr"), c.french);
  }
}

TEST_F(DataFilesRead, GermanRelabelsWhereThePackageHasGerman) {
  const auto model = Open(20000);
  int relabelled = 0;
  for (const auto table : devicepackage::VariableRecordTables()) {
    for (const auto& record : table) {
      const std::string german = LanguagePart(record.label, "de");
      const LabelledItem* item = model->Store().FindIndexed(devicepackage::FindCatalogEntry(record.id)->name);
      // Records without a German part prove nothing here, and a variable that this function's
      // description does not hold has no label to compare.
      if (german.empty() || !item) continue;
      EXPECT_EQ(item->Label(), LanguagePart(record.label, ""));
      ++relabelled;
    }
  }
  // Without this count the test would pass even if no record had qualified and nothing had been
  // compared.
  ASSERT_GT(relabelled, 0);
  // Reads column 1 of the enumeration table, the numeric values, in row order. The texts change
  // with the language, so the numbers are what can be compared across it.
  const auto values = [&] {
    Variant t;
    EXPECT_EQ(model->GetParameterEnumItems("phys_target_mode", PAR_VARIABLE, &t), S_OK);
    std::vector<int32_t> out;
    for (uint32_t r = 0; r < t.Array().Count(); ++r) {
      Variant v;
      EXPECT_EQ(t.Array().GetElement(static_cast<int32_t>(r), 1, v), S_OK);
      out.push_back(v.I4());
    }
    return out;
  };
  const auto english = values();
  ASSERT_EQ(model->OnLanguageIDChange("de", nullptr), S_OK);
  EXPECT_EQ(values(), english) << "an enumeration keeps its order in every language";
  // Goes through the same records once more after the change: those that read English above must
  // now give exactly their German part.
  for (const auto table : devicepackage::VariableRecordTables()) {
    for (const auto& record : table) {
      const std::string german = LanguagePart(record.label, "de");
      const LabelledItem* item = model->Store().FindIndexed(devicepackage::FindCatalogEntry(record.id)->name);
      if (!german.empty() && item) {
        EXPECT_EQ(item->Label(), german) << record.id;
      }
    }
  }
}

}  // namespace
}  // namespace kv::guixml
