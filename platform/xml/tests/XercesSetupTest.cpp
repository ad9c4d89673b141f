#include "platform/xml/XercesSetup.h"

#include <gtest/gtest.h>

namespace kv::xml {
namespace {

TEST(XercesSetup, SchemasResolveOnlyToPlainNamesInsideTheFolder) {
  struct Case {
    const char* directory;
    const char* reference;
    const char* path;  // empty: refused
  };
  const Case cases[] = {
      {"/data", "duvove.xsd", "/data/duvove.xsd"},
      {"/data/", "duvove.xsd", "/data/duvove.xsd"},
      {"/data", "../duvove.xsd", ""},
      {"/data", "sub/duvove.xsd", ""},
      {"/data", "sub\\duvove.xsd", ""},
      {"/data", "http://example.org/duvove.xsd", ""},
      {"/data", "file:duvove.xsd", ""},
      {"/data", "/etc/passwd", ""},
      {"/data", "..", ""},
      {"/data", ".", ""},
      {"/data", "", ""},
      {"", "duvove.xsd", ""},
      {"/data", "a\nb.xsd", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalSchemaPath(c.directory, c.reference), c.path) << c.reference;
}

}  // namespace
}  // namespace kv::xml
