#pragma once
// The frame's fixture: a description with two tab modules (nested menus, variables, numbered
// "__1"/"__2" rows, a display with a validity id, a conditional label, a module with and one
// without tree icons) and its localized file ("en" and "de"), written into a scratch folder with
// the reader's schemas.

#include <string>

#include "guixml/testsupport/ReaderFiles.h"

namespace kv::gftest {

extern const char* const kFrameDescriptionBody;
extern const char* const kFrameLocalizedBody;

class FrameFixtureFiles {
public:
  FrameFixtureFiles();
  const std::string& Directory() const { return folder_.Path(); }
  static constexpr const char* kDescription = "frame.xml";
  static constexpr const char* kLocalized = "frameloc.xml";

private:
  kv::guixml::testsupport::ScratchFolder folder_;
};

}  // namespace kv::gftest
