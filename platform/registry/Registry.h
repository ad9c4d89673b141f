// Registry stand-in: a tree of keys with typed values under three roots, kept
// in memory or in one text file in the registry export format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Result codes as the Windows registry functions return them.
using LSTATUS = int32_t;
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_DATA = 13;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BADDB = 1009;  // file cannot be parsed
inline constexpr LSTATUS ERROR_CANTREAD = 1012;
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;  // the open key was removed

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

namespace kv {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };

// Root name as written in the file ("HKEY_LOCAL_MACHINE").
const char* RegRootName(RegRoot root);
// Accepts the long names and HKLM / HKCU / HKCR, case-insensitively.
std::optional<RegRoot> RegRootFromName(std::string_view name);

// A full key path "HKEY_LOCAL_MACHINE\SOFTWARE\X" (a leading backslash is
// allowed) split into its root and the path below it.
struct RegPath {
  RegRoot root;
  std::string subKey;
};
std::optional<RegPath> ParseRegPath(std::string_view fullPath);

struct RegValue {
  uint32_t type = REG_SZ;
  std::string text;                  // REG_SZ, REG_EXPAND_SZ
  uint32_t dword = 0;                // REG_DWORD
  std::vector<uint8_t> bytes;        // REG_BINARY and types without a form of their own
  std::vector<std::string> strings;  // REG_MULTI_SZ

  static RegValue Sz(std::string s);
  static RegValue ExpandSz(std::string s);
  static RegValue Dword(uint32_t v);
  static RegValue Binary(std::vector<uint8_t> b);
  static RegValue MultiSz(std::vector<std::string> v);

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// The tree itself, without storage. Key paths below a root are separated by
// backslashes; empty segments are ignored. Names compare with ASCII case
// folding and keep the spelling they were first written with; subkeys and
// values enumerate sorted case-insensitively. The value name "" is the key's
// default value.
class RegTree {
public:
  RegTree();
  ~RegTree();
  RegTree(const RegTree&);
  RegTree& operator=(const RegTree&);
  RegTree(RegTree&&) noexcept;
  RegTree& operator=(RegTree&&) noexcept;

  bool KeyExists(RegRoot root, std::string_view path) const;
  LSTATUS CreateKey(RegRoot root, std::string_view path);
  // Removes the key with everything below it. A root itself cannot be removed.
  LSTATUS DeleteKey(RegRoot root, std::string_view path);
  LSTATUS SubKeys(RegRoot root, std::string_view path, std::vector<std::string>& names) const;

  // Creates the key when missing. Keeps only the fields the value's type uses, so that the value
  // reads back as set, also from the file. A string (REG_SZ, REG_EXPAND_SZ, an element of
  // REG_MULTI_SZ) that holds a NUL or is not valid UTF-8 is refused with ERROR_INVALID_PARAMETER.
  LSTATUS SetValue(RegRoot root, std::string_view path, std::string_view name, RegValue value);
  LSTATUS GetValue(RegRoot root, std::string_view path, std::string_view name, RegValue& value) const;
  LSTATUS DeleteValue(RegRoot root, std::string_view path, std::string_view name);
  LSTATUS Values(RegRoot root, std::string_view path, std::vector<std::pair<std::string, RegValue>>& values) const;

  // The registry export text ("Windows Registry Editor Version 5.00").
  std::string ToText() const;
  // Parses export text into a new tree. On failure returns false and sets
  // error to "<origin>:<line>: <reason>"; strings that SetValue refuses are
  // refused here too.
  static bool FromText(std::string_view text, std::string_view origin, RegTree& out, std::string& error);

  struct Node;

private:
  std::unique_ptr<Node> roots_[3];
};

// A registry: the tree in memory only, or backed by a file. A file-backed
// registry rereads the file when it changed and writes every change at once:
// under an exclusive lock it rereads, applies the change and replaces the file
// atomically (temporary file in the same folder, fsync, rename). A file that
// cannot be parsed is refused (ERROR_BADDB, error text naming file and line) and
// never overwritten.
class Registry {
public:
  Registry();                               // in memory
  explicit Registry(std::string filePath);  // backed by this file
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::string& FilePath() const { return filePath_; }
  bool InMemory() const { return filePath_.empty(); }
  // Text of the last load or save failure, empty when none.
  std::string LastError() const;

  // Reads under a shared lock. fn sees a consistent tree.
  LSTATUS Read(const std::function<void(const RegTree&)>& fn);
  // Read-modify-write in one step. fn returns ERROR_SUCCESS to keep its
  // changes; any other result discards them and is returned.
  LSTATUS Edit(const std::function<LSTATUS(RegTree&)>& fn);

  // Shorthands over Read/Edit.
  bool KeyExists(RegRoot root, std::string_view path);
  LSTATUS CreateKey(RegRoot root, std::string_view path);
  LSTATUS DeleteKey(RegRoot root, std::string_view path);
  LSTATUS SubKeys(RegRoot root, std::string_view path, std::vector<std::string>& names);
  LSTATUS SetValue(RegRoot root, std::string_view path, std::string_view name, RegValue value);
  LSTATUS GetValue(RegRoot root, std::string_view path, std::string_view name, RegValue& value);
  LSTATUS DeleteValue(RegRoot root, std::string_view path, std::string_view name);
  LSTATUS Values(RegRoot root, std::string_view path, std::vector<std::pair<std::string, RegValue>>& values);

  // Typed reads: a missing value and a value of another type both give nullopt.
  std::optional<std::string> GetString(RegRoot root, std::string_view path, std::string_view name);
  std::optional<uint32_t> GetDword(RegRoot root, std::string_view path, std::string_view name);

private:
  LSTATUS LoadLocked();  // with mutex_ held and the file lock taken
  LSTATUS SaveLocked(const RegTree& tree);

  std::string filePath_;
  mutable std::mutex mutex_;
  RegTree tree_;
  struct FileStamp;
  std::unique_ptr<FileStamp> stamp_;
  std::string lastError_;
};

// The file the process uses: $KV_REGISTRY, else $XDG_CONFIG_HOME/kv/registry.reg,
// else ~/.config/kv/registry.reg.
std::string DefaultRegistryPath();

// The registry the process uses: an override set by ScopedRegistry, else the
// file-backed registry for DefaultRegistryPath() (looked up again on each call,
// so a changed KV_REGISTRY takes effect).
Registry& CurrentRegistry();

// Makes `registry` the current one while it lives (tests use an in-memory one).
class ScopedRegistry {
public:
  explicit ScopedRegistry(Registry& registry);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
  Registry* previous_;
};

// An open key, in the manner of a Windows key handle.
class RegKey {
public:
  RegKey() = default;
  // Opens an existing key (ERROR_FILE_NOT_FOUND when missing).
  LSTATUS Open(RegRoot root, std::string_view path, Registry& registry = CurrentRegistry());
  LSTATUS Open(const RegKey& parent, std::string_view path);
  // Opens the key, creating it and its parents when missing.
  LSTATUS Create(RegRoot root, std::string_view path, Registry& registry = CurrentRegistry());
  LSTATUS Create(const RegKey& parent, std::string_view path);
  void Close() { registry_ = nullptr; }
  bool IsOpen() const { return registry_ != nullptr; }
  RegRoot Root() const { return root_; }
  const std::string& Path() const { return path_; }

  LSTATUS QueryValue(std::string_view name, RegValue& value) const;
  // A value of another type reads as missing (ERROR_FILE_NOT_FOUND).
  LSTATUS QueryString(std::string_view name, std::string& value) const;
  LSTATUS QueryDword(std::string_view name, uint32_t& value) const;
  // ERROR_KEY_DELETED when the key was removed since it was opened.
  LSTATUS SetValue(std::string_view name, RegValue value);
  LSTATUS SetString(std::string_view name, std::string value) { return SetValue(name, RegValue::Sz(std::move(value))); }
  LSTATUS SetDword(std::string_view name, uint32_t value) { return SetValue(name, RegValue::Dword(value)); }
  LSTATUS DeleteValue(std::string_view name);
  // Removes a subkey with everything below it.
  LSTATUS DeleteSubKeyTree(std::string_view subKey);
  LSTATUS SubKeys(std::vector<std::string>& names) const;
  LSTATUS Values(std::vector<std::pair<std::string, RegValue>>& values) const;

private:
  std::string Join(std::string_view sub) const;
  Registry* registry_ = nullptr;
  RegRoot root_ = RegRoot::LocalMachine;
  std::string path_;
};

}  // namespace kv

inline constexpr kv::RegRoot HKEY_CLASSES_ROOT = kv::RegRoot::ClassesRoot;
inline constexpr kv::RegRoot HKEY_CURRENT_USER = kv::RegRoot::CurrentUser;
inline constexpr kv::RegRoot HKEY_LOCAL_MACHINE = kv::RegRoot::LocalMachine;
