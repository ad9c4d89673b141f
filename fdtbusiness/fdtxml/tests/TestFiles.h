#pragma once
// Files for the document tests: a temporary folder removed with its content, and whole-file
// reading and writing.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fdtxmltest {

class TempFolder {
public:
  TempFolder() {
    char pattern[] = "/tmp/kv_fdtxml_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A copy of a device package library in a temporary folder, so that its data folder (the copy's
// path without extension) is the test's own.
class PackageCopy {
public:
  PackageCopy(const std::string& library, const std::string& name) {
    path_ = folder_.Path() + "/" + name + ".so";
    std::filesystem::copy_file(library, path_);
    dataPath_ = folder_.Path() + "/" + name;
    std::filesystem::create_directory(dataPath_);
  }
  const std::string& Path() const { return path_; }
  const std::string& DataPath() const { return dataPath_; }
  void Put(const std::string& file, const std::string& content) const { WriteFile(dataPath_ + "/" + file, content); }

private:
  TempFolder folder_;
  std::string path_;
  std::string dataPath_;
};

}  // namespace fdtxmltest
