/*
 * Keeps a tree of keys and values in memory and, when a file path is set, in step with a text file
 * that several processes may share. Read and Edit both take mutex_, bring tree_ up to date through
 * LoadLocked where a file backs it, and hand the tree to a callback. Edit gives its callback a
 * copy, which SaveLocked writes out before it replaces tree_. stamp_ records the file state last
 * examined, so an unchanged file is not parsed again. CurrentRegistry picks the registry for the
 * process, and RegKey holds just a registry pointer, a root and a path, so its reads and writes
 * look the key up anew.
 */
#include "platform/registry/Registry.h"
#include "platform/trace/Discard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kv {

namespace {

// In bytes, 67108864. LoadLocked compares with >, so a file of exactly this size still passes.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

// "a/b.reg" gives "a", "/b.reg" gives "/" and "b.reg" gives ".", so the result can be opened as a
// folder in all three cases.
std::string Dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates missing parents first by recursing on Dir: for "a/b" it makes "a", then "a/b". The
// recursion ends at an existing path, "/" or ".".
bool MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirs(Dir(dir))) return false;
  // EEXIST counts as success because another process may create the folder between the stat and
  // the mkdir.
  return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// An advisory lock on "<file>.lock", released on destruction.
class FileLock {
public:
  // The lock sits on a separate file because SaveLocked renames a new file over the data file: a
  // lock on the data file itself would stay with the replaced inode and no longer exclude anyone.
  FileLock(const std::string& file, bool exclusive, bool create) {
    const std::string lockPath = file + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    // flock needs no write access, so a reader that may not write the lock file can still share
    // the lock through a read-only descriptor.
    if (fd_ < 0 && !exclusive) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    // Blocks until the lock is granted; a signal that interrupts the wait just starts it again.
    do rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

private:
  // -1 means no lock is held, which Held reports and the destructor relies on.
  int fd_ = -1;
};

// write may take fewer bytes than asked. For 10 bytes of which the first call takes 4, the next
// call starts at offset 4 with 6 left.
bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Identifies one state of the file. The inode changes when a writer renames a new file into place;
// size and times reveal an edit in place, and ctime moves even if mtime is set back.
struct Registry::FileStamp {
  // False in a stamp that LoadLocked stored for a missing file; a null stamp_ instead means that
  // nothing is known about the file.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileStamp Of(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
  }
  bool Same(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The constructors and the destructor are defined here because the unique_ptr to FileStamp needs
// the complete type, which the header only declares.
Registry::Registry() = default;
Registry::Registry(std::string filePath) : filePath_(std::move(filePath)) {}
Registry::~Registry() = default;

std::string Registry::LastError() const {
  std::lock_guard<std::mutex> g(mutex_);
  return lastError_;
}

LSTATUS Registry::LoadLocked() {
  struct stat st;
  if (::stat(filePath_.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      lastError_ = filePath_ + ": " + std::strerror(errno);
      stamp_.reset();
      return ERROR_CANTREAD;
    }
    // A missing file is an empty registry, not an error, so a first Edit can start from nothing
    // and create it.
    tree_ = RegTree();
    stamp_ = std::make_unique<FileStamp>();
    lastError_.clear();
    return ERROR_SUCCESS;
  }
  // The stamp is taken before the file is opened. If the file is replaced in between, the stamp is
  // older than the text read, and the next comparison loads it again.
  const FileStamp now = FileStamp::Of(st);
  if (stamp_ && stamp_->Same(now)) return lastError_.empty() ? ERROR_SUCCESS : ERROR_BADDB;
  // Dropped before reading, so that a failed open or read leaves no stamp and the next call tries
  // again.
  stamp_.reset();
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    lastError_ = filePath_ + ": not a registry file (not a regular file or too large)";
    // The stamp of a refused file is kept, so asking again while it is unchanged gives ERROR_BADDB
    // without another attempt.
    stamp_ = std::make_unique<FileStamp>(now);
    return ERROR_BADDB;
  }
  const int fd = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = filePath_ + ": " + std::strerror(errno);
    return ERROR_CANTREAD;
  }
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      lastError_ = filePath_ + ": " + std::strerror(errno);
      ::close(fd);
      return ERROR_CANTREAD;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxFileSize)) break;
  }
  ::close(fd);
  std::string error;
  // Parsed into a local tree, so tree_ stays as it was when the text is refused.
  RegTree tree;
  stamp_ = std::make_unique<FileStamp>(now);
  if (!RegTree::FromText(text, filePath_, tree, error)) {
    lastError_ = error;
    return ERROR_BADDB;
  }
  tree_ = std::move(tree);
  lastError_.clear();
  return ERROR_SUCCESS;
}

// Expects mutex_ and the exclusive file lock to be held. It leaves tree_ alone; Edit replaces that
// after success.
LSTATUS Registry::SaveLocked(const RegTree& tree) {
  const std::string dir = Dir(filePath_);
  const std::size_t slash = filePath_.rfind('/');
  // For "a/b.reg" the template is "a/.b.reg.XXXXXX". The temporary file must be in the same
  // folder, since rename cannot cross file systems and is what makes the replacement atomic.
  std::string tmpl = dir + "/." + (slash == std::string::npos ? filePath_ : filePath_.substr(slash + 1)) + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    lastError_ = filePath_ + ": cannot write: " + std::strerror(errno);
    return ERROR_CANTWRITE;
  }
  struct stat old;
  // mkstemp creates the file with mode 0600, so the old file's permissions are carried over, or
  // 0644 is set for a new one.
  if (::stat(filePath_.c_str(), &old) == 0)
    (void)::fchmod(fd, old.st_mode & 07777);
  else
    kv::Discard(::fchmod(fd, 0644));
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool ok = WriteAll(fd, tree.ToText()) && ::fsync(fd) == 0;
  // Saved at once because close may change errno.
  const int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmpl.c_str(), filePath_.c_str()) != 0) {
    lastError_ = filePath_ + ": cannot write: " + std::strerror(ok ? errno : err);
    ::unlink(tmpl.c_str());
    return ERROR_CANTWRITE;
  }
  // Syncing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here is not reported.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    kv::Discard(::fsync(dfd));
    ::close(dfd);
  }
  // Stamping the file just written spares the next Read from parsing this registry's own change.
  struct stat st;
  if (::stat(filePath_.c_str(), &st) == 0)
    stamp_ = std::make_unique<FileStamp>(FileStamp::Of(st));
  else
    stamp_.reset();
  lastError_.clear();
  return ERROR_SUCCESS;
}

LSTATUS Registry::Read(const std::function<void(const RegTree&)>& fn) {
  // Held while fn runs, and not recursive: fn must not call back into this registry, not even
  // LastError.
  std::lock_guard<std::mutex> g(mutex_);
  // A writer replaces the file whole (rename), so a file whose stamp is the loaded one holds the
  // loaded tree: only a changed, new or unreadable file is read again, under the shared lock.
  struct stat now;
  const bool current = !InMemory() && stamp_ && stamp_->exists && lastError_.empty() &&
                       ::stat(filePath_.c_str(), &now) == 0 && stamp_->Same(FileStamp::Of(now));
  if (!InMemory() && !current) {
    // The lock is not checked for success, so a missing folder or one without write access does
    // not prevent reading; a missing file then loads as an empty tree.
    FileLock lock(filePath_, false, true);
    const LSTATUS st = LoadLocked();
    if (st != ERROR_SUCCESS) return st;
  }
  fn(tree_);
  return ERROR_SUCCESS;
}

LSTATUS Registry::Edit(const std::function<LSTATUS(RegTree&)>& fn) {
  std::lock_guard<std::mutex> g(mutex_);
  if (InMemory()) {
    // fn works on a copy, so whatever it changed before failing is thrown away.
    RegTree copy = tree_;
    const LSTATUS st = fn(copy);
    if (st == ERROR_SUCCESS) tree_ = std::move(copy);
    return st;
  }
  // Must come before the lock, whose file lives in the same folder.
  if (!MakeDirs(Dir(filePath_))) {
    lastError_ = filePath_ + ": cannot create its folder";
    return ERROR_CANTWRITE;
  }
  // Held from the reload to the end of the save, so a change another process makes cannot fall
  // between the two and be lost.
  FileLock lock(filePath_, true, true);
  if (!lock.Held()) {
    lastError_ = filePath_ + ".lock: cannot lock: " + std::strerror(errno);
    return ERROR_CANTWRITE;
  }
  LSTATUS st = LoadLocked();
  if (st != ERROR_SUCCESS) return st;  // a file we cannot read is never overwritten
  RegTree copy = tree_;
  st = fn(copy);
  if (st != ERROR_SUCCESS) return st;
  st = SaveLocked(copy);
  // Replaced only after the save, so a failed write leaves the old tree in memory.
  if (st == ERROR_SUCCESS) tree_ = std::move(copy);
  return st;
}

// Also false when the file cannot be loaded, because the callback then does not run.
bool Registry::KeyExists(RegRoot root, std::string_view path) {
  bool r = false;
  Read([&](const RegTree& t) { r = t.KeyExists(root, path); });
  return r;
}
LSTATUS Registry::CreateKey(RegRoot root, std::string_view path) {
  return Edit([&](RegTree& t) { return t.CreateKey(root, path); });
}
LSTATUS Registry::DeleteKey(RegRoot root, std::string_view path) {
  return Edit([&](RegTree& t) { return t.DeleteKey(root, path); });
}
// Two results meet here: st tells whether the tree could be loaded, r what the lookup in it gave.
// A load failure takes precedence, and names is then empty.
LSTATUS Registry::SubKeys(RegRoot root, std::string_view path, std::vector<std::string>& names) {
  names.clear();
  LSTATUS r = ERROR_SUCCESS;
  const LSTATUS st = Read([&](const RegTree& t) { r = t.SubKeys(root, path, names); });
  return st != ERROR_SUCCESS ? st : r;
}
// Moving value out inside the callback is fine because Edit calls it at most once.
LSTATUS Registry::SetValue(RegRoot root, std::string_view path, std::string_view name, RegValue value) {
  return Edit([&](RegTree& t) { return t.SetValue(root, path, name, std::move(value)); });
}
LSTATUS Registry::GetValue(RegRoot root, std::string_view path, std::string_view name, RegValue& value) {
  LSTATUS r = ERROR_SUCCESS;
  const LSTATUS st = Read([&](const RegTree& t) { r = t.GetValue(root, path, name, value); });
  return st != ERROR_SUCCESS ? st : r;
}
LSTATUS Registry::DeleteValue(RegRoot root, std::string_view path, std::string_view name) {
  return Edit([&](RegTree& t) { return t.DeleteValue(root, path, name); });
}
LSTATUS Registry::Values(RegRoot root, std::string_view path, std::vector<std::pair<std::string, RegValue>>& values) {
  values.clear();
  LSTATUS r = ERROR_SUCCESS;
  const LSTATUS st = Read([&](const RegTree& t) { r = t.Values(root, path, values); });
  return st != ERROR_SUCCESS ? st : r;
}

// REG_EXPAND_SZ text is returned as stored, with no expansion here. A registry that cannot be
// loaded gives nullopt too.
std::optional<std::string> Registry::GetString(RegRoot root, std::string_view path, std::string_view name) {
  RegValue v;
  if (GetValue(root, path, name, v) != ERROR_SUCCESS || (v.type != REG_SZ && v.type != REG_EXPAND_SZ))
    return std::nullopt;
  return v.text;
}

std::optional<uint32_t> Registry::GetDword(RegRoot root, std::string_view path, std::string_view name) {
  RegValue v;
  if (GetValue(root, path, name, v) != ERROR_SUCCESS || v.type != REG_DWORD) return std::nullopt;
  return v.dword;
}

// ------------------------------------------------------------------ current registry

std::string DefaultRegistryPath() {
  if (const char* p = std::getenv("KV_REGISTRY"); p && *p) return p;
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/kv/registry.reg";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.config/kv/registry.reg";
}

namespace {
// Guards g_override and the map in FileRegistries.
std::mutex g_currentMutex;
Registry* g_override = nullptr;
// Registries stay alive for the whole process: open keys refer to them.
std::map<std::string, std::unique_ptr<Registry>>& FileRegistries() {
  // Allocated and not freed, so no destructor runs at exit while other static objects may still
  // use a registry.
  static auto* m = new std::map<std::string, std::unique_ptr<Registry>>;
  return *m;
}
}  // namespace

Registry& CurrentRegistry() {
  std::lock_guard<std::mutex> g(g_currentMutex);
  if (g_override) return *g_override;
  const std::string path = DefaultRegistryPath();
  // Keyed by the path text, so the same path yields the same object. The reference returned stays
  // valid as the map grows, because the map owns the Registry through a pointer.
  auto& slot = FileRegistries()[path];
  if (!slot) slot = std::make_unique<Registry>(path);
  return *slot;
}

// Overrides nest through previous_, so they must end in reverse order of creation. The registry is
// not owned and must outlive this object.
ScopedRegistry::ScopedRegistry(Registry& registry) {
  std::lock_guard<std::mutex> g(g_currentMutex);
  previous_ = g_override;
  g_override = &registry;
}

ScopedRegistry::~ScopedRegistry() {
  std::lock_guard<std::mutex> g(g_currentMutex);
  g_override = previous_;
}

// ------------------------------------------------------------------ RegKey

std::string RegKey::Join(std::string_view sub) const {
  // The separator is added only between two non-empty parts: "A" and "B" give "A\B", while an
  // empty sub gives the key's own path.
  std::string r = path_;
  if (!r.empty() && !sub.empty()) r += '\\';
  r += sub;
  return r;
}

// The fields are set only on success, so a failed Open leaves the key as it was. The registry is
// kept as a plain pointer and must outlive the key.
LSTATUS RegKey::Open(RegRoot root, std::string_view path, Registry& registry) {
  LSTATUS r = ERROR_FILE_NOT_FOUND;
  const LSTATUS st = registry.Read([&](const RegTree& t) {
    if (t.KeyExists(root, path)) r = ERROR_SUCCESS;
  });
  if (st != ERROR_SUCCESS) return st;
  if (r == ERROR_SUCCESS) {
    registry_ = &registry;
    root_ = root;
    path_ = std::string(path);
  }
  return r;
}

LSTATUS RegKey::Open(const RegKey& parent, std::string_view path) {
  if (!parent.registry_) return ERROR_INVALID_PARAMETER;
  // Join returns a new string, so a key may be its own parent: key.Open(key, "X") moves it down to
  // X.
  return Open(parent.root_, parent.Join(path), *parent.registry_);
}

LSTATUS RegKey::Create(RegRoot root, std::string_view path, Registry& registry) {
  bool exists = false;
  LSTATUS st = registry.Read([&](const RegTree& t) { exists = t.KeyExists(root, path); });
  if (st != ERROR_SUCCESS) return st;
  // Edit rewrites the file even when nothing changes, so an existing key is opened without it.
  if (!exists) {
    st = registry.CreateKey(root, path);
    if (st != ERROR_SUCCESS) return st;
  }
  registry_ = &registry;
  root_ = root;
  path_ = std::string(path);
  return ERROR_SUCCESS;
}

LSTATUS RegKey::Create(const RegKey& parent, std::string_view path) {
  if (!parent.registry_) return ERROR_INVALID_PARAMETER;
  return Create(parent.root_, parent.Join(path), *parent.registry_);
}

LSTATUS RegKey::QueryValue(std::string_view name, RegValue& value) const {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  return registry_->GetValue(root_, path_, name, value);
}

// value is written only on success, so a caller can preset a default.
LSTATUS RegKey::QueryString(std::string_view name, std::string& value) const {
  RegValue v;
  const LSTATUS st = QueryValue(name, v);
  if (st != ERROR_SUCCESS) return st;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_FILE_NOT_FOUND;
  value = std::move(v.text);
  return ERROR_SUCCESS;
}

LSTATUS RegKey::QueryDword(std::string_view name, uint32_t& value) const {
  RegValue v;
  const LSTATUS st = QueryValue(name, v);
  if (st != ERROR_SUCCESS) return st;
  if (v.type != REG_DWORD) return ERROR_FILE_NOT_FOUND;
  value = v.dword;
  return ERROR_SUCCESS;
}

LSTATUS RegKey::SetValue(std::string_view name, RegValue value) {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  return registry_->Edit([&](RegTree& t) {
    // Tested in the same Edit as the write, so no one can delete the key in between. Without the
    // test, RegTree::SetValue would bring a deleted key back.
    if (!t.KeyExists(root_, path_)) return ERROR_KEY_DELETED;
    return t.SetValue(root_, path_, name, std::move(value));
  });
}

LSTATUS RegKey::DeleteValue(std::string_view name) {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  return registry_->DeleteValue(root_, path_, name);
}

LSTATUS RegKey::DeleteSubKeyTree(std::string_view subKey) {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  // Empty path segments are ignored, so a subKey that is empty or just backslashes would name the
  // open key itself and delete it whole.
  if (subKey.find_first_not_of('\\') == std::string_view::npos) return ERROR_INVALID_PARAMETER;
  return registry_->DeleteKey(root_, Join(subKey));
}

LSTATUS RegKey::SubKeys(std::vector<std::string>& names) const {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  return registry_->SubKeys(root_, path_, names);
}

LSTATUS RegKey::Values(std::vector<std::pair<std::string, RegValue>>& values) const {
  if (!registry_) return ERROR_INVALID_PARAMETER;
  return registry_->Values(root_, path_, values);
}

}  // namespace kv
