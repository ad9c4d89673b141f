// Loading plain shared libraries by path and binding their exported functions.
#pragma once

#include <optional>
#include <string>

namespace kv {

// A loaded shared library; unloaded when the object goes (or on Close).
class DynLib {
public:
  DynLib() = default;
  ~DynLib();
  DynLib(DynLib&& o) noexcept;
  DynLib& operator=(DynLib&& o) noexcept;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  // Loads the library at an absolute path (a bare or relative name is refused,
  // so the loader never searches for it). Symbols stay local to the library.
  // On failure returns false and sets error to a text naming the path.
  bool Open(const std::string& path, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Address of an exported symbol; null with an error text when missing.
  void* Symbol(const std::string& name, std::string* error = nullptr) const;

  // Binds an exported function to fn; false (fn null) when missing.
  template <class F>
  bool Bind(const std::string& name, F*& fn, std::string* error = nullptr) const {
    fn = reinterpret_cast<F*>(Symbol(name, error));
    return fn != nullptr;
  }

  // The file of the loaded library or program that holds this address.
  static std::optional<std::string> PathOf(const void* address);
  // Where the loaded library or program holding the address begins; null when none holds it.
  static const void* BaseOf(const void* address);

private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace kv
