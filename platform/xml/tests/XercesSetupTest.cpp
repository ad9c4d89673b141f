/*
 * Checks what lies beneath the XML parser: where a schema reference may lead, how parser memory is
 * kept and handed out again, the one-time set-up, and the refusal of document type declarations.
 * The memory tests judge reuse by comparing block addresses, so the order of allocate and
 * deallocate calls is part of each check. Kept blocks belong to a thread and are shared by its
 * managers, hence the second manager or thread in some tests. The last two tests run real parses,
 * one through Document and one through the DOM parser.
 */
#include "platform/loop/testsupport/RecordedWrongThreadUses.h"
#include "platform/xml/XercesSetup.h"
#include "platform/xml/XmlDocument.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kv::xml {
namespace {

// An accepted name is joined with exactly one slash: "/data" and "/data/" both give
// "/data/duvove.xsd". A refusal shows as an empty path, and an empty directory is refused even for
// a plain name.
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

namespace kv::xml {
namespace {

TEST(XercesSetup, LargeBlocksAreKeptForTheNextParse) {
  BlockReusingMemoryManager memory;
  void* large = memory.allocate(200 * 1024);
  memory.deallocate(large);
  // This call takes the block out again, so the 100 KiB request below must get different memory,
  // and the later deallocate of large returns it a second time without being a double free.
  EXPECT_EQ(memory.allocate(200 * 1024), large) << "the same size comes back";
  void* other = memory.allocate(100 * 1024);
  EXPECT_NE(other, large);
  memory.deallocate(other);
  memory.deallocate(large);
  // Small blocks are kept by size class: another size of the same class takes the block, usable to
  // the larger size; a size of the next class does not.
  auto* small = static_cast<char*>(memory.allocate(20));
  small[19] = 1;
  memory.deallocate(small);
  auto* again = static_cast<char*>(memory.allocate(32));
  EXPECT_EQ(again, small);
  // The block was first handed out for 20 bytes; writing byte 31 relies on it having the full room
  // of its size class, which ends at 32, since 33 must get another block.
  again[31] = 1;
  auto* larger = static_cast<char*>(memory.allocate(33));
  EXPECT_NE(larger, small);
  larger[32] = 1;
  memory.deallocate(larger);
  memory.deallocate(again);
  auto* none = static_cast<char*>(memory.allocate(0));
  memory.deallocate(none);
  memory.deallocate(nullptr);
}

TEST(XercesSetup, ASizeBeyondWhatABlockCanHoldIsRefusedAsOutOfMemory) {
  BlockReusingMemoryManager memory;
  constexpr XMLSize_t kMost = std::numeric_limits<XMLSize_t>::max();
  // These sizes overflow once anything is added for rounding or bookkeeping. With 64-bit sizes and
  // an alignment of 16 the last one is 2^64 - 16: rounding up to 16 leaves it unchanged, but 16
  // bytes more wrap it to 0.
  for (XMLSize_t size : {kMost, kMost - 1, kMost - alignof(std::max_align_t) + 1})
    EXPECT_THROW(memory.allocate(size), xc::OutOfMemoryException) << size;
  // The manager still serves what it can after a refusal.
  void* block = memory.allocate(64);
  ASSERT_NE(block, nullptr);
  memory.deallocate(block);
}

TEST(XercesSetup, ManagersOfOneThreadShareTheirKeptBlocks) {
  void* large = nullptr;
  {
    BlockReusingMemoryManager reader;
    BlockReusingMemoryManager other;
    large = reader.allocate(300 * 1024);
    reader.deallocate(large);
    EXPECT_EQ(other.allocate(300 * 1024), large) << "a block one parser read with serves the next one";
    other.deallocate(large);
    // Another thread keeps its own blocks.
    void* elsewhere = nullptr;
    // The thread is joined before the comparison, and only the address is used afterwards. The
    // first thread still keeps large, so an equal address could only mean that the two threads
    // share blocks.
    std::thread([&] {
      BlockReusingMemoryManager memory;
      elsewhere = memory.allocate(300 * 1024);
      memory.deallocate(elsewhere);
    }).join();
    EXPECT_NE(elsewhere, large);
  }
  // Whichever of two managers goes first, the other keeps using the blocks.
  auto first = std::make_unique<BlockReusingMemoryManager>();
  BlockReusingMemoryManager second;
  void* block = first->allocate(300 * 1024);
  first->deallocate(block);
  // Held by pointer so that it can go before second, against the reverse order in which locals are
  // destroyed. The block it kept must outlive it.
  first.reset();
  void* again = second.allocate(300 * 1024);
  EXPECT_EQ(again, block);
  static_cast<char*>(again)[300 * 1024 - 1] = 1;
  second.deallocate(again);
}

TEST(XercesSetup, AManagerUsedOnAnotherThreadThanItsOwnIsReported) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread check runs in debug builds";
#endif
  const kv::RecordedWrongThreadUses reports;
  kv::xml::BlockReusingMemoryManager manager;
  void* block = manager.allocate(64);
  EXPECT_TRUE(reports.uses.empty()) << "its own thread";
  // The block comes from the test's thread and is returned on another, which is the one wrong use
  // expected. Joining first makes the report complete before it is read.
  std::thread other([&] { manager.deallocate(block); });
  other.join();
  ASSERT_EQ(reports.uses.size(), 1u);
  const std::string text = kv::WrongThreadText(reports.uses[0]);
  EXPECT_NE(text.find("BlockReusingMemoryManager"), std::string::npos) << text;
}

TEST(XercesSetup, TheSetUpRunsAheadOnAThreadOfItsOwnAndTheFirstParseWaitsForIt) {
  PrepareInBackground();
  PrepareInBackground();  // only the first call of the process starts anything
  std::string error;
  const auto parsed = Document::Parse("<a b=\"1\"/>", &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->Root()->AttributeOr("b"), "1");
  FinishPreparation();
  FinishPreparation();  // over at once when nothing is under way
  // Parsers that keep their own count of the set-up, after the process's.
  EnsureXercesInitialized();
  // Xerces counts Initialize and Terminate calls, so this pair drops only its own count and the
  // process's set-up stays in place.
  xc::XMLPlatformUtils::Initialize();
  xc::XMLPlatformUtils::Terminate();
}

TEST(XercesSetup, ADocumentTypeDeclarationStopsTheDomParser) {
  EnsureXercesInitialized();
  // Declared before the parser so that it is destroyed after it: the parser's memory comes from
  // here.
  BlockReusingMemoryManager memory;
  HardenedDomParser parser(&memory);
  const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>";
  // The final false leaves the buffer with the caller, so text must outlive the parse.
  xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "doc", false);
  EXPECT_THROW(parser.parse(source), DoctypeRefused);
  // The parser stays usable.
  const std::string plain = "<a b=\"1\"/>";
  xc::MemBufInputSource again(reinterpret_cast<const XMLByte*>(plain.data()), plain.size(), "doc", false);
  parser.parse(again);
  ASSERT_NE(parser.getDocument(), nullptr);
  EXPECT_NE(parser.getDocument()->getDocumentElement(), nullptr);
}

}  // namespace
}  // namespace kv::xml
