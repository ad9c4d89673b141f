// The DTM's function document as the frame reads it, and the frame's names of the standard
// functions.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "frame/FunctionList.h"

namespace kv::frame {
namespace {

// The entries come from different places: one sits inside a Group and takes its name from a child
// Label, one is a StandardFunction. The flags cover 1, 0 and false, and also values such as yes or
// an empty text, which must count as absent.
TEST(ParseFunctions, EveryElementWithAFunctionIdInOrderWithItsFlags) {
  const auto functions = ParseFunctions(
      "<FDT><DtmFunctions><Function functionId=\"1\" name=\"Online\"/>"
      "<Function functionId=\"0\" name=\"\" separator=\"1\" hasGUI=\"0\"/><Group>"
      "<Function functionId=\"10000\"><fdt:Label name=\"About\"/></Function></Group>"
      "<Function functionId=\"10001\" name=\"Simulation\" hidden=\"1\" enabled=\"1\" separator=\"0\"/>"
      "<StandardFunction functionId=\"2\" name=\"Online Parameterize\" hidden=\"false\" enabled=\"0\"/>"
      "<Function functionId=\"7\" name=\"Odd\" hidden=\"yes\" enabled=\"no\" separator=\"\" hasGUI=\"x\"/>"
      "<Function functionId=\"10009\" name=\"Reconnect\" hasGUI=\"0\"/>"
      "</DtmFunctions></FDT>");
  // The first row shows the defaults of an entry that carries no flags: not hidden, enabled, no
  // separator, with a user interface.
  const struct {
    const char *id, *name;
    bool hidden, enabled, separator, hasGui;
  } expected[] = {{"1", "Online", false, true, false, true},
                  {"0", "", false, true, true, false},
                  {"10000", "About", false, true, false, true},
                  {"10001", "Simulation", true, true, false, true},
                  {"2", "Online Parameterize", false, false, false, true},
                  {"7", "Odd", false, true, false, true},  // values that are no flag keep the defaults
                  {"10009", "Reconnect", false, true, false, false}};
  // This has to be an ASSERT: the loop below indexes both lists, and a shorter result would be
  // read past its end.
  ASSERT_EQ(functions.size(), std::size(expected));
  for (std::size_t i = 0; i < functions.size(); ++i) {
    EXPECT_EQ(functions[i].id, expected[i].id) << i;
    EXPECT_EQ(functions[i].name, expected[i].name) << i;
    EXPECT_EQ(functions[i].hidden, expected[i].hidden) << i;
    EXPECT_EQ(functions[i].enabled, expected[i].enabled) << i;
    EXPECT_EQ(functions[i].separator, expected[i].separator) << i;
    EXPECT_EQ(functions[i].hasGui, expected[i].hasGui) << i;
  }
  // A frame offers neither the separator nor the hidden function; the disabled one it lists.
  std::vector<std::string> offered;
  // From the seven entries 0 falls out as a separator and 10001 as hidden, while 2 stays although
  // its enabled flag is 0.
  for (const FrameFunction& f : OfferedFunctions(functions)) offered.push_back(f.id);
  EXPECT_EQ(offered, (std::vector<std::string>{"1", "10000", "2", "7", "10009"}));
  // A text that is no document gives an empty list, so a caller cannot tell it from a DTM without
  // functions.
  EXPECT_TRUE(ParseFunctions("not a document").empty());
}

// An empty optional means that the function may be started; otherwise the text is the complete
// message for the user. The id is passed as text, so x gets the same answer as a number that is
// not listed.
TEST(WhyNotStartable, HiddenDisabledSeparatorAndUnlistedEntriesSayWhyOthersStart) {
  const auto functions = ParseFunctions(
      "<FDT><DtmFunctions><StandardFunction functionId=\"2\" name=\"Online Parameterize\" enabled=\"1\"/>"
      "<Function functionId=\"0\" name=\"\" separator=\"1\"/>"
      "<Function functionId=\"10001\" name=\"Simulation\" hidden=\"1\" enabled=\"1\"/>"
      "<Function functionId=\"10007\" name=\"Trend\" enabled=\"0\"/>"
      "<Function functionId=\"20000\" name=\"Specialist\" hidden=\"1\" enabled=\"0\"/>"
      "<Function functionId=\"9\" separator=\"1\"/><Function functionId=\"9\" name=\"Diagnosis\"/>"
      "</DtmFunctions></FDT>");
  // Function 20000 is both hidden and disabled and must be reported as hidden, which fixes the
  // order of the two checks. Id 9 appears twice, first as a separator and then as Diagnosis, so
  // the search may not stop at the first entry with the id.
  const struct {
    const char* id;
    std::optional<std::string> why;
  } cases[] = {
      {"2", std::nullopt},
      {"3", std::nullopt},  // not listed, but a standard function: the frame may start it itself
      {"10009", "function 10009 is not in the DTM's function list now"},
      {"14", "function 14 is not in the DTM's function list now"},
      {"x", "function x is not in the DTM's function list now"},
      {"9", std::nullopt},  // its separator entry does not count against the function
      {"0", "function 0 is a separator of the DTM's function list, no function"},
      {"10001", "function 10001 (Simulation) is hidden in the DTM's function list: a frame does not offer it"},
      {"10007", "function 10007 (Trend) is disabled in the DTM's function list now"},
      {"20000", "function 20000 (Specialist) is hidden in the DTM's function list: a frame does not offer it"},
  };
  for (const auto& c : cases) EXPECT_EQ(WhyNotStartable(functions, c.id), c.why) << c.id;
}

// Ids are padded to a column: 2 is followed by six spaces and 10007 by two, so both names start at
// the same place. The separator leaves no trace in the text.
TEST(OfferedFunctionsText, ListsWhatAFrameOffersAndNamesTheHiddenOnes) {
  const auto functions = ParseFunctions(
      "<FDT><DtmFunctions><StandardFunction functionId=\"2\" name=\"Online Parameterize\" enabled=\"1\"/>"
      "<Function functionId=\"0\" name=\"\" separator=\"1\"/>"
      "<Function functionId=\"10001\" name=\"Simulation\" hidden=\"1\"/>"
      "<Function functionId=\"10002\" name=\"Status\" hidden=\"1\"/>"
      "<Function functionId=\"10007\" name=\"Trend\" enabled=\"0\"/></DtmFunctions></FDT>");
  EXPECT_EQ(OfferedFunctionsText(functions),
            "functions a frame offers:\n"
            "  2      Online Parameterize\n"
            "  10007  Trend  (disabled)\n"
            "hidden: 10001 Simulation, 10002 Status\n");
  // Without hidden functions the last line is left out altogether, and the heading stays even when
  // nothing is offered.
  EXPECT_EQ(OfferedFunctionsText({}), "functions a frame offers:\n");
}

// An empty name is the answer for a number that is no standard function, negative ones included.
// WhyNotStartable above lets the unlisted 3 start but refuses the unlisted 14, in line with the
// names here.
TEST(StandardFunctionName, NamesTheFdtStandardFunctionsOnly) {
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {{1, ""},
               {2, "Online Parameterize"},
               {3, "Online Compare"},
               {5, "Offline Compare"},
               {13, "Adjust Set Value"},
               {14, ""},
               {10000, ""},
               {-3, ""}};
  for (const auto& c : cases) EXPECT_EQ(StandardFunctionName(c.id), c.name) << c.id;
}

}  // namespace
}  // namespace kv::frame
