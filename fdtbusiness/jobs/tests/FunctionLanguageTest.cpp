// The frame stand-in asks the real DTM for its functions before and after it chooses German, then
// French: the function names and labels come in the frame's language.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "platform/xml/XmlDocument.h"

namespace {

using kv::frame::FrameProject;

// Checks that the function names and labels a DTM reports follow the language set on it, by
// running a frame project against the DTM and reading its function document. The fixture turns
// that document into a map from function key to shown text, so both tests can look texts up by
// key. One test changes the language twice on a running project and compares three snapshots; the
// other puts the language into the project settings and looks for the resulting call in the
// project's log. A project has to be started before its functions are read, and both tests end
// with its teardown.
struct FunctionLanguage : kv::realdtm::testing::RealDtmTest {
  // The text each function shows: a standard function's name, a further function's label, keyed by
  // the element name and the function id ("StandardFunction 2", "Function 10007").
  static std::map<std::string, std::string> Texts(FrameProject& project) {
    std::map<std::string, std::string> texts;
    const auto functions = project.GetFunctions();
    // The ASSERT macros need a void function, so failures here are recorded with EXPECT and the
    // code runs on to the parse.
    EXPECT_TRUE(functions) << functions.message;
    std::string error;
    const std::optional<kv::xml::Document> document = kv::xml::Document::Parse(functions.document, &error);
    EXPECT_TRUE(document) << error << "\n" << functions.document;
    // The empty map makes the callers' lookups fail instead of dereferencing an empty optional.
    if (!document) return texts;
    for (const kv::xml::Element* e : document->SelectAll("//StandardFunction"))
      texts["StandardFunction " + e->AttributeOr("functionId")] = e->AttributeOr("name");
    for (const kv::xml::Element* e : document->SelectAll("//Function"))
      texts["Function " + e->AttributeOr("functionId")] = e->AttributeOr("label");
    return texts;
  }
};

TEST_F(FunctionLanguage, GermanAndFrenchFunctionNamesAfterSetLanguage) {
  FrameProject project(loop, transmitter, Settings());
  const auto& log = project.Log();
  ASSERT_TRUE(project.Create(project.Settings().dtm)) << log.Text();
  ASSERT_TRUE(project.Environment()) << log.Text();
  ASSERT_TRUE(project.InitNew()) << log.Text();
  ASSERT_TRUE(project.Config()) << log.Text();

  // A row with equal texts, such as 10001 with "Simulation" three times, shows only that the
  // function is present and named so, not that the language changed.
  const struct {
    const char* function;
    const char* english;
    const char* german;
    const char* french;
  } cases[] = {
      {"StandardFunction 2", "Online Parameterize", "Online-Parametrierung", "Paramétrage en ligne"},
      {"StandardFunction 4", "Offline Parameterize", "Offline-Parametrierung", "Paramétrage hors ligne"},
      {"StandardFunction 6", "Observe", "Beobachtung", "Observation"},
      {"StandardFunction 8", "Force", "Simulation", "Simulation"},
      {"StandardFunction 9", "Diagnosis", "Diagnose", "Diagnostic"},
      {"Function 10001", "Simulation", "Simulation", "Simulation"},
      {"Function 10002", "Status Information", "Zustandsinformation", "Informations d'état"},
      {"Function 10003", "Reset", "Zurücksetzen", "Réinitialisation"},
      {"Function 10004", "Lock/Unlock", "Sperren/Freigeben", "Verrouiller/Déverrouiller"},
      {"Function 10005", "Alarm Status", "Alarmstatus", "État des alarmes"},
      {"Function 10006", "Device Status", "Geräte Status", "État de l'appareil"},
      {"Function 10007", "Process Trend", "Trenddarstellung", "Tendance du procédé"},
      {"Function 10000", "About", "Über", "À propos"},
  };
  // Read before any SetLanguage call here, so this expects English as the starting language.
  const std::map<std::string, std::string> english = Texts(project);
  // 1031 and 1036 are the Windows language identifiers for German and French.
  ASSERT_TRUE(project.SetLanguage(1031)) << log.Text();
  const std::map<std::string, std::string> german = Texts(project);
  ASSERT_TRUE(project.SetLanguage(1036)) << log.Text();
  const std::map<std::string, std::string> french = Texts(project);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    // at() throws on a missing key, so presence is asserted first; a missing function ends the
    // whole test, not just its row.
    ASSERT_TRUE(english.count(c.function));
    ASSERT_TRUE(german.count(c.function));
    ASSERT_TRUE(french.count(c.function));
    EXPECT_EQ(english.at(c.function), c.english);
    EXPECT_EQ(german.at(c.function), c.german);
    EXPECT_EQ(french.at(c.function), c.french);
  }
  EXPECT_TRUE(project.Teardown()) << log.Text();
}

// The frame's language setting (kvframe --language) is given to the DTM at the end of its start.
TEST_F(FunctionLanguage, TheFramesLanguageIsSetAtTheStart) {
  kv::frame::ProjectSettings settings = Settings();
  settings.language = 1031;
  FrameProject project(loop, transmitter, settings);
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  // The test never calls SetLanguage itself, so an entry with 1031 must stem from the project's
  // start.
  const std::optional<std::size_t> set = project.Log().Find("SetLanguage", 0, {"1031"});
  ASSERT_TRUE(set) << project.Log().Text();
  EXPECT_EQ(project.Log().Entries()[*set].result, "True");
  // A missing key yields an empty string here, which fails the comparison without throwing.
  EXPECT_EQ(Texts(project)["StandardFunction 2"], "Online-Parametrierung");
  EXPECT_TRUE(project.Teardown()) << project.Log().Text();
}

}  // namespace
