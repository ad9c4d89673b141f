#pragma once
// Test support: description and localized-file texts around a body (naming the schemas of
// data/KvDevicePackage/), a rich sample of each, and a scratch folder holding the schemas.

#include <string>

namespace kv::guixml::testsupport {

std::string DescriptionText(const std::string& body);
std::string LocalizedText(const std::string& body);

// A description using every section, and a localized file for it (languages "en" and "de").
extern const char* const kSampleDescriptionBody;
extern const char* const kSampleLocalizedBody;

// A fresh folder (removed with the object) holding copies of the schemas from schemaFolder.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& schemaFolder, const std::string& base = {});
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Writes the file and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

private:
  std::string path_;
};

}  // namespace kv::guixml::testsupport
