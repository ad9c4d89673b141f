#include "platform/dynlib/DynLib.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace kv {

namespace {
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}
std::string LoaderError() {
  const char* e = ::dlerror();
  return e ? e : "unknown loader error";
}
}  // namespace

DynLib::~DynLib() { Close(); }

DynLib::DynLib(DynLib&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)), path_(std::move(o.path_)) {}

DynLib& DynLib::operator=(DynLib&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = std::exchange(o.handle_, nullptr);
    path_ = std::move(o.path_);
  }
  return *this;
}

bool DynLib::Open(const std::string& path, std::string* error) {
  Close();
  if (path.empty() || path.front() != '/') {
    SetError(error, "cannot load library \"" + path + "\": not an absolute path");
    return false;
  }
  ::dlerror();
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetError(error, "cannot load library \"" + path + "\": " + LoaderError());
    return false;
  }
  handle_ = h;
  path_ = path;
  if (error) error->clear();
  return true;
}

void DynLib::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* DynLib::Symbol(const std::string& name, std::string* error) const {
  if (!handle_) {
    SetError(error, "cannot find \"" + name + "\": no library loaded");
    return nullptr;
  }
  ::dlerror();
  void* p = ::dlsym(handle_, name.c_str());
  if (!p) {
    SetError(error, "cannot find \"" + name + "\" in \"" + path_ + "\": " + LoaderError());
    return nullptr;
  }
  if (error) error->clear();
  return p;
}

// The loader's lock-free look-up of the object holding an address; dladdr would also search the
// object's symbol table for the nearest symbol, thousands of entries in a large library.
std::optional<std::string> DynLib::PathOf(const void* address) {
  if (!address) return std::nullopt;
  dl_find_object found{};
  if (::_dl_find_object(const_cast<void*>(address), &found) == 0 && found.dlfo_link_map &&
      found.dlfo_link_map->l_name && *found.dlfo_link_map->l_name)
    return std::string(found.dlfo_link_map->l_name);
  // The program itself has no name in the loader's list; dladdr gives the name it was started by.
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::nullopt;
  return std::string(info.dli_fname);
}

const void* DynLib::BaseOf(const void* address) {
  dl_find_object found{};
  if (!address || ::_dl_find_object(const_cast<void*>(address), &found) != 0) return nullptr;
  return found.dlfo_map_start;
}

}  // namespace kv
