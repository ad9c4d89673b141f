#pragma once
// The one hardened set-up of every Xerces-C++ parser of the system (the document facade, the
// user-interface description reader): no default entity resolution, so nothing is ever opened or
// fetched that a resolver did not hand over; no external DTD; an entity-expansion limit; a DOM
// parser that refuses any document type declaration. A schema resolves only to a plain file name
// inside one installation folder.
//
// This header includes Xerces: include it from sources of Xerces-linked libraries only.

#include <memory>
#include <string>
#include <string_view>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "platform/loop/ThreadAffinity.h"

namespace kv::xml {

namespace xc = XERCES_CPP_NAMESPACE;

// Entity references expanded per document at most.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Initialises Xerces once for the process (balanced pairs of other users are unaffected:
// Xerces counts them).
void EnsureXercesInitialized();

// The path of a schema reference inside directory: the reference must be a plain file name
// (no separator, no scheme, not "." or ".."). Empty when refused.
std::string LocalSchemaPath(std::string_view directory, std::string_view reference);

// Hands out schemas (grammar, import, include, redefine) that LocalSchemaPath accepts and that
// exist; refuses everything else (external entities, DTDs, any other schema) by handing out
// nothing, which with default resolution off means nothing is read.
class LocalSchemaResolver final : public xc::XMLEntityResolver {
public:
  explicit LocalSchemaResolver(std::string directory) : directory_(std::move(directory)) {}
  xc::InputSource* resolveEntity(xc::XMLResourceIdentifier* resource) override;
  int Refusals() const noexcept { return refusals_; }

private:
  std::string directory_;
  int refusals_ = 0;
};

// A memory manager that keeps a few freed large blocks (a parser's read buffers, some hundred KiB
// per document) and a few dozen small ones of each size class for the next document instead of
// returning them to the system: for parsers kept across many parses. The managers made on one
// thread share its kept blocks, so one parser reuses what another one read with. Not thread-safe;
// one per parser, used on the thread that made it (checked in debug builds).
class BlockReusingMemoryManager final : public xc::MemoryManager {
public:
  BlockReusingMemoryManager();
  ~BlockReusingMemoryManager() override;
  void* allocate(XMLSize_t size) override;
  void deallocate(void* p) override;
  xc::MemoryManager* getExceptionMemoryManager() override { return this; }

  struct KeptBlocks;

private:
  static constexpr XMLSize_t kLargeBlock = 16 * 1024;
  // The thread's kept blocks: the last manager of the thread to go frees them.
  std::shared_ptr<KeptBlocks> kept_;
  ThreadAffinity thread_;
};

// Thrown (from inside a parse) when a DOM document carries a document type declaration.
struct DoctypeRefused {};

// A DOM parser that throws DoctypeRefused at a document type declaration.
class HardenedDomParser final : public xc::XercesDOMParser {
public:
  explicit HardenedDomParser(xc::MemoryManager* manager = xc::XMLPlatformUtils::fgMemoryManager);
  void doctypeDecl(const xc::DTDElementDecl& root, const XMLCh* const publicId, const XMLCh* const systemId,
                   const bool hasIntSubset, const bool hasExtSubset) override;
};

// The common features and the process-wide security manager; the caller installs its resolver.
void Harden(xc::SAX2XMLReader& reader);
void Harden(xc::AbstractDOMParser& parser);

// A SAX2 reader with the hardened set-up and its resolver installed: schemas only from
// schemaDirectory (empty: none at all, so nothing outside the document is ever read). Set the
// reader's own features and handlers after construction; Xerces must be initialised.
class HardenedSax2Reader {
public:
  // manager: the reader's memory (a BlockReusingMemoryManager for a reader kept across parses).
  explicit HardenedSax2Reader(std::string schemaDirectory = {},
                              xc::MemoryManager* manager = xc::XMLPlatformUtils::fgMemoryManager);
  ~HardenedSax2Reader();
  HardenedSax2Reader(const HardenedSax2Reader&) = delete;
  HardenedSax2Reader& operator=(const HardenedSax2Reader&) = delete;

  xc::SAX2XMLReaderImpl& Reader() { return *reader_; }
  // Entities and schemas the resolver refused so far.
  int Refusals() const noexcept { return resolver_.Refusals(); }

private:
  LocalSchemaResolver resolver_;
  std::unique_ptr<xc::SAX2XMLReaderImpl> reader_;
};

}  // namespace kv::xml
