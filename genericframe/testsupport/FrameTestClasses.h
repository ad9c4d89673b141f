#pragma once
// The frame's callback classes, the description reader and the frame part fakes, creatable
// together in this process (one in-memory registry holds them all).

#include <vector>

#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FramePartFakes.h"

namespace kv::gftest {

class FrameTestClasses {
public:
  explicit FrameTestClasses(const std::vector<kv::ComClassInfo>& more = {})
      : classes_(Join(more)), inProcess_(classes_) {}

private:
  static std::vector<kv::ComClassInfo> Join(const std::vector<kv::ComClassInfo>& more) {
    std::vector<kv::ComClassInfo> all = FrameAndReaderClasses();
    for (const kv::ComClassInfo& info : FramePartClassInfos()) all.push_back(info);
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  std::vector<kv::ComClassInfo> classes_;
  kv::gui::InProcessClasses inProcess_;
};

}  // namespace kv::gftest
