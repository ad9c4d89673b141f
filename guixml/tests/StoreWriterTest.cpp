/*
 * Sends the two sample documents and the duvove.xml of the data folder through a read, a write and
 * a second read, and compares the two dumps. The samples run with validation and without it, the
 * data file only with it. Each test has its own scratch folder.
 */
#include "guixml/testsupport/RoundTrip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "guixml/testsupport/ReaderFiles.h"

namespace kv::guixml::testsupport {
namespace {

TEST(StoreWriter, SampleDescriptionReadsBackTheSame) {
  ScratchFolder folder(KV_GUIXML_DATA_DIR);
  for (bool validate : {true, false}) {
    const auto r = DescriptionRoundTrip(folder, DescriptionText(kSampleDescriptionBody), validate);
    ASSERT_TRUE(r.read);
    EXPECT_TRUE(r.equal) << r.first << "\n----\n" << r.second;
    // Two empty dumps would also be equal, so a known module must appear in the first.
    EXPECT_NE(r.first.find("module \"m\""), std::string::npos);
  }
}

TEST(StoreWriter, SampleLocalizedFileReadsBackTheSame) {
  ScratchFolder folder(KV_GUIXML_DATA_DIR);
  for (bool validate : {true, false}) {
    const auto r = LocalizedRoundTrip(folder, LocalizedText(kSampleLocalizedBody), validate);
    ASSERT_TRUE(r.read);
    EXPECT_TRUE(r.equal) << r.first << "\n----\n" << r.second;
    // This label carries a DDSTRING, so finding it shows that more than plain labels were stored.
    EXPECT_NE(r.first.find("\"Conditional\""), std::string::npos);
  }
}

TEST(StoreWriter, DataFilesReadBackTheSame) {
  ScratchFolder folder(KV_GUIXML_DATA_DIR);
  std::ifstream d(std::string(KV_GUIXML_DATA_DIR) + "/duvove.xml");
  const std::string text((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
  const auto r = DescriptionRoundTrip(folder, text, true);
  ASSERT_TRUE(r.read);
  EXPECT_TRUE(r.equal);
}

}  // namespace
}  // namespace kv::guixml::testsupport
