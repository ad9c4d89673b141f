/*
 * Tests how an identifier of the form library::function is split, mapped to a file, loaded and
 * bound to an exported function. Resolution runs in that order, and each stage has its own error
 * number: 2001 for the identifier, 2002 for the library, 2003 for the function. A
 * CLibraryModuleCache holds the loaded modules and unloads them when it is cleared or destroyed,
 * so a function pointer is usable only while its cache holds the module. Most tests create their
 * own cache, which keeps the load state of one from reaching the next.
 */
#include "ddmodel/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/tests/LibraryTestSupport.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

using IntFunc = int (*)();

using librarytest::CatchError;
using librarytest::FolderOf;
using librarytest::IsMapped;

// Only the first "::" separates, so "a::b::c" gives "a" and "b::c". Either side may be empty;
// splitting does not judge whether the parts are usable.
TEST(LibraryIdentifier, PartsSplitAtTheFirstSeparator) {
  struct Case {
    const char* identifier;
    const char* library;
    const char* function;
  };
  const Case cases[] = {
      {"pkg.dll::GetInformation", "pkg.dll", "GetInformation"},
      {"a::b::c", "a", "b::c"},
      {"::f", "", "f"},
      {"lib::", "lib", ""},
      {"/opt/kv/lib/libPkg.so::GetAttributeCalculation", "/opt/kv/lib/libPkg.so", "GetAttributeCalculation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryPartOf(c.identifier).str(), c.library) << c.identifier;
    EXPECT_EQ(FunctionPartOf(c.identifier).str(), c.function) << c.identifier;
  }
}

// A single colon is no separator, so "a:b" and ":" fail like a name without one. The empty cache
// shows that the identifier is checked before any load is tried.
TEST(LibraryIdentifier, WithoutSeparatorIsError2001BeforeAnythingIsLoaded) {
  for (const char* identifier : {"pkg.dll", "a:b", "", ":"}) {
    CLibraryModuleCache cache;
    const ECommonException e = CatchError([&] { ResolveLibraryFunction(identifier, cache); });
    EXPECT_EQ(e.getErrorNumber(), 2001u) << identifier;
    EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
    EXPECT_EQ(e.getErrorDescription().str(), std::string("Wrong library identifier \"") + identifier + "\"!");
    EXPECT_EQ(cache.getCount(), 0);
    EXPECT_EQ(CatchError([&] { LibraryPartOf(identifier); }).getErrorNumber(), 2001u);
    EXPECT_EQ(CatchError([&] { FunctionPartOf(identifier); }).getErrorNumber(), 2001u);
  }
}

TEST(ResolveLibraryFunction, BindsExportedFunctionAndLoadsTheLibraryOnce) {
  CLibraryModuleCache cache;
  auto answer = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestAnswer", cache);
  ASSERT_NE(answer, nullptr);
  // The call proves that the pointer leads to the real function, not merely that it is non-null.
  EXPECT_EQ(answer(), 42);
  auto count1 = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestCount", cache);
  auto count2 = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestCount", cache);
  // Three lookups went through this cache, yet it holds one module. Equal pointers and a counter
  // that goes on from 1 to 2 show that both names reach the same loaded copy.
  EXPECT_EQ(cache.getCount(), 1);
  EXPECT_EQ(count1, count2);
  EXPECT_EQ(count1(), 1);
  EXPECT_EQ(count2(), 2);  // one loaded copy, one counter
}

TEST(ResolveLibraryFunction, MissingLibraryIsError2002AndNothingIsCached) {
  const std::string missing = FolderOf(kTestLibrary) + "/libKvNoSuchLibrary.so";
  const std::string notALibrary = FolderOf(kTestLibrary);  // a folder
  // Covers an absolute path to no file, a path that exists but is a folder, and a bare name looked
  // up in the library folder. The message repeats the library as the identifier spelled it, not
  // the path that was tried.
  for (const std::string& library : {missing, notALibrary, std::string("libKvNoSuchLibrary.so")}) {
    CLibraryModuleCache cache;
    const ECommonException e = CatchError([&] { ResolveLibraryFunction(CStrPP(library) + "::f", cache); });
    EXPECT_EQ(e.getErrorNumber(), 2002u) << library;
    EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
    EXPECT_EQ(e.getErrorDescription().str(), "Library \"" + library + "\" not found!");
    EXPECT_EQ(cache.getCount(), 0);
  }
}

TEST(ResolveLibraryFunction, MissingFunctionIsError2003AndTheModuleStaysCached) {
  CLibraryModuleCache cache;
  // Both identifiers contain the separator, so an empty function name gets past the split and
  // fails only at the export lookup, with 2003 instead of 2001.
  for (const char* function : {"KvEngineTestMissing", ""}) {
    const ECommonException e =
        CatchError([&] { ResolveLibraryFunction(CStrPP(kTestLibrary) + "::" + function, cache); });
    EXPECT_EQ(e.getErrorNumber(), 2003u);
    EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
    EXPECT_EQ(e.getErrorDescription().str(),
              "Library \"" + kTestLibrary + "\" does not export function \"" + function + "\"!");
  }
  // The library itself loaded correctly, so it stays in the cache after the failed lookups and the
  // next resolution reuses it.
  EXPECT_EQ(cache.getCount(), 1);
  auto answer = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestAnswer", cache);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(cache.getCount(), 1);
}

TEST(ResolveLibraryFunction, BareNamesAreFoundInTheLibraryFolder) {
  // The test library is built into the installation's library folder, beside the object-model library.
  const std::string folder = FolderOf(kTestLibrary);
  // The two DLL spellings must map to libKvEngineTestLib.so: the extension is replaced regardless
  // of case and the lib prefix is added.
  for (const char* library : {"libKvEngineTestLib.so", "KvEngineTestLib.dll", "KvEngineTestLib.DLL"}) {
    CLibraryModuleCache cache;
    EXPECT_EQ(cache.GetLibraryFolder(), folder);
    auto answer = ResolveLibraryFunctionAs<IntFunc>(CStrPP(library) + "::KvEngineTestAnswer", cache);
    EXPECT_EQ(answer(), 42) << library;
  }
  // An explicit folder replaces the default one.
  CLibraryModuleCache elsewhere;
  elsewhere.SetLibraryFolder("/nonexistent-folder");
  EXPECT_EQ(CatchError([&] {
              ResolveLibraryFunction("KvEngineTestLib.dll::KvEngineTestAnswer", elsewhere);
            }).getErrorNumber(),
            2002u);
}

TEST(ResolveLibraryFunction, RelativePathsWithAFolderAreRefused) {
  const std::string folder = FolderOf(kTestLibrary);
  const std::string parent = FolderOf(folder);
  // Takes the last folder name: for /x/lib with parent /x the substring starts at 2 + 1 = 3, past
  // the slash, and yields "lib".
  const std::string leaf = folder.substr(parent.size() + 1);
  // With a null buffer getcwd allocates the result, which is why it is freed at the end. The
  // current folder belongs to the whole process, so it has to be restored for the tests that
  // follow.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(parent.c_str()), 0);
  // Both would name the test library from the current folder.
  for (const std::string& library : {leaf + "/libKvEngineTestLib.so", "./" + leaf + "/libKvEngineTestLib.so"}) {
    CLibraryModuleCache cache;
    EXPECT_EQ(
        CatchError([&] { ResolveLibraryFunction(CStrPP(library) + "::KvEngineTestAnswer", cache); }).getErrorNumber(),
        2002u)
        << library;
  }
  EXPECT_EQ(chdir(previous), 0);
  std::free(previous);
}

TEST(LibraryFileOf, NamingRule) {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/kv_engine_libXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // One character is enough as content, because the rule under test only looks at file names and
  // loads nothing. Each temporary stream closes its file at the end of the statement.
  std::ofstream(dir + "/libWithPrefix.so").put('x');
  std::ofstream(dir + "/Plain.so").put('x');
  struct Case {
    std::string library;
    std::string folder;
    std::string expected;
  };
  // For a .dll name the lib-prefixed file is preferred if it exists, otherwise the base name is
  // used. Other names are joined to the folder unchanged, even when no such file exists, as
  // libPlain.so.1 shows. An absolute path ignores the given folder, and an empty result means that
  // no file can be named.
  const Case cases[] = {
      {"WithPrefix.dll", dir, dir + "/libWithPrefix.so"},
      {"WithPrefix.DLL", dir, dir + "/libWithPrefix.so"},
      {"Plain.dll", dir, dir + "/Plain.so"},  // no libPlain.so: the base name
      {dir + "/WithPrefix.dll", "/elsewhere", dir + "/libWithPrefix.so"},
      {"libPlain.so.1", dir, dir + "/libPlain.so.1"},
      {"Pkg", dir + "/", dir + "/Pkg"},
      {"Pkg", "", ""},  // no folder known
      {"", dir, ""},    // no name
      {"..", dir, ""},
      {".dll", dir, ""},
      {"sub/Pkg.so", dir, ""},  // relative path with a folder
      {dir + "/", dir, ""},     // a folder, no file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryFileOf(CStrPP(c.library), c.folder), c.expected) << c.library << " in " << c.folder;
  }
  // The files go first because rmdir removes only an empty folder.
  std::remove((dir + "/libWithPrefix.so").c_str());
  std::remove((dir + "/Plain.so").c_str());
  rmdir(dir.c_str());
}

TEST(CLibraryModuleCache, ReleasesEveryModuleWhenDestroyed) {
  // The library is loaded for this test only: once the cache goes it must be unloaded, and a new
  // cache must load a fresh copy (its counter starts again).
  ASSERT_FALSE(IsMapped(kTestLibrary));
  {
    // The inner block ends the cache's life before the check below; the function pointer obtained
    // here must not be called after that.
    CLibraryModuleCache cache;
    auto count = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestCount", cache);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(IsMapped(kTestLibrary));
  }
  EXPECT_FALSE(IsMapped(kTestLibrary));
  CLibraryModuleCache cache;
  auto count = ResolveLibraryFunctionAs<IntFunc>(CStrPP(kTestLibrary) + "::KvEngineTestCount", cache);
  EXPECT_EQ(count(), 1);
  // Clear unloads at once while the cache object lives on, so from here the pointer in count is no
  // longer valid.
  cache.Clear();
  EXPECT_EQ(cache.getCount(), 0);
  EXPECT_FALSE(IsMapped(kTestLibrary));
}

}  // namespace
