// The DTM's function document as the frame reads it, and the frame's names of the standard
// functions.
#include <gtest/gtest.h>

#include "frame/FunctionList.h"

namespace kv::frame {
namespace {

TEST(ParseFunctions, EveryElementWithAFunctionIdInOrder) {
  const auto functions = ParseFunctions(
      "<FDT><DtmFunctions><Function functionId=\"1\" name=\"Online\"/>"
      "<Function functionId=\"0\" name=\"\" separator=\"1\" hasGUI=\"0\"/><Group>"
      "<Function functionId=\"10000\"><fdt:Label name=\"About\"/></Function></Group></DtmFunctions></FDT>");
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].id, "1");
  EXPECT_EQ(functions[0].name, "Online");
  EXPECT_EQ(functions[1].id, "10000");
  EXPECT_EQ(functions[1].name, "About");
  EXPECT_TRUE(ParseFunctions("not a document").empty());
}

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
