#include "platform/xml/XercesSetup.h"

#include <cstddef>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/xml/XmlDocument.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace kv::xml {

namespace {

std::once_flag xercesInitialized;

// The thread of PrepareInBackground: joined by FinishPreparation, at the latest when this
// library goes.
struct Preparation {
  std::mutex mutex;
  std::thread thread;
  void Join() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (thread.joinable()) thread.join();
  }
  ~Preparation() { Join(); }
};

Preparation& ThePreparation() {
  static Preparation preparation;
  return preparation;
}

}  // namespace

void EnsureXercesInitialized() {
  std::call_once(xercesInitialized, [] { xc::XMLPlatformUtils::Initialize(); });
}

void PrepareInBackground() {
  Preparation& preparation = ThePreparation();
  static std::once_flag started;
  std::call_once(started, [&preparation] {
    const std::lock_guard<std::mutex> lock(preparation.mutex);
    try {
      preparation.thread = std::thread([] {
        try {
          EnsureXercesInitialized();
        } catch (...) {
          // Left undone: the first parse initialises and reports the failure itself.
          kv::IgnoreFailure();
        }
      });
    } catch (const std::system_error&) {
      kv::IgnoreFailure();  // no thread: the first parse initialises
    }
  });
}

void FinishPreparation() { ThePreparation().Join(); }

std::string LocalSchemaPath(std::string_view directory, std::string_view reference) {
  if (directory.empty() || reference.empty() || reference == "." || reference == "..") return {};
  if (reference.find_first_of("/\\:") != std::string_view::npos) return {};
  for (unsigned char c : reference)
    if (c < 0x20) return {};
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += reference;
  return path;
}

xc::InputSource* LocalSchemaResolver::resolveEntity(xc::XMLResourceIdentifier* resource) {
  if (resource) {
    switch (resource->getResourceIdentifierType()) {
      case xc::XMLResourceIdentifier::SchemaGrammar:
      case xc::XMLResourceIdentifier::SchemaImport:
      case xc::XMLResourceIdentifier::SchemaInclude:
      case xc::XMLResourceIdentifier::SchemaRedefine: {
        const XMLCh* id = resource->getSystemId();
        const std::string path =
            LocalSchemaPath(directory_, id ? Utf8FromUtf16(std::u16string_view(id)) : std::string());
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
          const std::u16string wide = Utf16FromUtf8(path);
          return new xc::LocalFileInputSource(wide.c_str());
        }
        break;
      }
      default: break;
    }
  }
  ++refusals_;
  return nullptr;
}

HardenedDomParser::HardenedDomParser(xc::MemoryManager* manager) : xc::XercesDOMParser(nullptr, manager) {
  Harden(*this);
}

namespace {
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kKeptBlocks = 16;
// Small blocks (a document's names, attribute lists, element stack entries) are kept by size
// class, a few dozen per class, so that the next document's parse takes them without malloc.
constexpr std::size_t kSmallGrain = 16;
constexpr std::size_t kSmallLimit = 512;
constexpr std::size_t kSmallClasses = kSmallLimit / kSmallGrain;
constexpr std::size_t kKeptPerClass = 16;
XMLSize_t& SizeOf(void* block) { return *static_cast<XMLSize_t*>(block); }
// The class of a small size (1 … kSmallClasses); 0 for a large one.
std::size_t SmallClass(XMLSize_t size) { return size <= kSmallLimit ? (size + kSmallGrain - 1) / kSmallGrain : 0; }
}  // namespace

struct BlockReusingMemoryManager::KeptBlocks {
  std::vector<void*> blocks;  // each with its size in front
  // Per small class, the kept blocks (each with its class's full size in front).
  std::vector<void*> small[kSmallClasses + 1];
  ~KeptBlocks() {
    for (void* block : blocks) ::operator delete(block);
    for (const auto& kept : small)
      for (void* block : kept) ::operator delete(block);
  }
};

BlockReusingMemoryManager::BlockReusingMemoryManager() {
  // Held weakly by the thread, so the blocks go with the thread's last manager whatever the order
  // in which the thread's objects are destroyed.
  thread_local std::weak_ptr<KeptBlocks> shared;
  kept_ = shared.lock();
  if (!kept_) {
    kept_ = std::make_shared<KeptBlocks>();
    shared = kept_;
  }
}

BlockReusingMemoryManager::~BlockReusingMemoryManager() = default;

// The name in a report of a use from another thread.
[[maybe_unused]] constexpr const char* kManagerName = "the Xerces memory manager (BlockReusingMemoryManager)";

void* BlockReusingMemoryManager::allocate(XMLSize_t size) {
  KV_CHECK_THREAD(thread_, kManagerName);
  if (const std::size_t sizeClass = SmallClass(size)) {
    std::vector<void*>& kept = kept_->small[sizeClass];
    if (!kept.empty()) {
      void* block = kept.back();
      kept.pop_back();
      return static_cast<char*>(block) + kHeader;
    }
    size = sizeClass * kSmallGrain;  // any size of the class can take the block later
  } else if (size >= kLargeBlock) {
    std::vector<void*>& kept = kept_->blocks;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (SizeOf(kept[i]) != size) continue;
      void* block = kept[i];
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
      return static_cast<char*>(block) + kHeader;
    }
  }
  // A size no block can hold with its header is refused as Xerces's own manager refuses memory it
  // cannot get; what ::operator new cannot give throws std::bad_alloc.
  if (size > std::numeric_limits<std::size_t>::max() - kHeader) throw xc::OutOfMemoryException();
  void* block = ::operator new(size + kHeader);
  SizeOf(block) = size;
  return static_cast<char*>(block) + kHeader;
}

void BlockReusingMemoryManager::deallocate(void* p) {
  KV_CHECK_THREAD(thread_, kManagerName);
  if (!p) return;
  void* block = static_cast<char*>(p) - kHeader;
  const XMLSize_t size = SizeOf(block);
  if (const std::size_t sizeClass = SmallClass(size)) {
    std::vector<void*>& kept = kept_->small[sizeClass];
    if (kept.size() < kKeptPerClass) {
      if (kept.capacity() == 0) kept.reserve(kKeptPerClass);
      kept.push_back(block);
      return;
    }
  } else if (size >= kLargeBlock) {
    std::vector<void*>& kept = kept_->blocks;
    if (kept.size() < kKeptBlocks) {
      kept.push_back(block);
      return;
    }
  }
  ::operator delete(block);
}

void HardenedDomParser::doctypeDecl(const xc::DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool,
                                    const bool) {
  throw DoctypeRefused{};
}

namespace {

xc::SecurityManager& SharedSecurityManager() {
  static xc::SecurityManager* manager = [] {
    auto* m = new xc::SecurityManager();  // lives as long as the process, read only after this
    m->setEntityExpansionLimit(kEntityExpansionLimit);
    return m;
  }();
  return *manager;
}

}  // namespace

void Harden(xc::SAX2XMLReader& reader) {
  reader.setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
  reader.setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  reader.setProperty(xc::XMLUni::fgXercesSecurityManager, &SharedSecurityManager());
}

void Harden(xc::AbstractDOMParser& parser) {
  parser.setLoadExternalDTD(false);
  parser.setDisableDefaultEntityResolution(true);
  parser.setCreateEntityReferenceNodes(false);
  parser.setSecurityManager(&SharedSecurityManager());
}

HardenedSax2Reader::HardenedSax2Reader(std::string schemaDirectory, xc::MemoryManager* manager)
    : resolver_(std::move(schemaDirectory)), reader_(std::make_unique<xc::SAX2XMLReaderImpl>(manager)) {
  Harden(*reader_);
  reader_->setXMLEntityResolver(&resolver_);
}

HardenedSax2Reader::~HardenedSax2Reader() = default;

}  // namespace kv::xml
