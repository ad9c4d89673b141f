#pragma once
// Makes a library's classes creatable by ProgID and class id in this process without a registry
// file, for programs that link the library directly (tests, fuzz targets, benchmarks): an
// in-memory registry is made current for the scope and the class objects are known in process.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/com/ComServer.h"

namespace kv {
class Registry;
class ScopedRegistry;
}  // namespace kv

namespace kv::gui {

class InProcessClasses {
public:
  explicit InProcessClasses(std::span<const ComClassInfo> classes);
  ~InProcessClasses();
  InProcessClasses(const InProcessClasses&) = delete;
  InProcessClasses& operator=(const InProcessClasses&) = delete;

private:
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<ScopedRegistry> scope_;
  std::vector<uint32_t> cookies_;
};

}  // namespace kv::gui
