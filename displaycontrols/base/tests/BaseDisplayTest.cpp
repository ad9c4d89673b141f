/*
 * Checks three independent parts: the CVQDtmBase statics, the Logger statics, and the placeholder
 * COM classes with their registration. CVQDtmBase and Logger keep process-wide state, so the order
 * of statements inside a test matters, and the Logger tests run in a fixture that closes channels
 * and deletes files afterwards. The placeholder tests create objects through DllGetClassObject and
 * a class factory, as a COM client would. The last test runs DllRegisterServer against a local
 * registry and resolves the ProgIDs from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/base/Logger.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

extern "C" [[nodiscard]] std::int32_t DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
extern "C" [[nodiscard]] std::int32_t DllRegisterServer();

namespace {

namespace fs = std::filesystem;

// One row for isNaN: the input, the expected return value and the text expected in the output
// string.
struct NaNCase {
  const char* text;
  int flag;
  const char* result;
};

TEST(CVQDtmBaseTest, IsNaNRecognisesThePrintedFormsOfSpecialValues) {
  // The pairs show where the rule is narrow: "1.$" counts as not a number while "-1.$" does not, a
  // lone "#" is enough, and "#INF" counts even without a digit before it.
  const NaNCase cases[] = {
      {"-1.#INF", 1, "IEEE: -INFINITE"},
      {"1.#INF", 1, "IEEE: +INFINITE"},
      {"-1.#IND", 1, "IEEE: NOT A NUMBER"},
      {"1.#QNAN", 1, "IEEE: NOT A NUMBER"},
      {"1.$", 1, "IEEE: NOT A NUMBER"},
      {"-1.$", 0, ""},
      {"12.5", 0, ""},
      {"", 0, ""},
      {"#", 1, "IEEE: NOT A NUMBER"},
      {"x#INF", 1, "IEEE: +INFINITE"},
  };
  for (const NaNCase& c : cases) {
    // Starts non-empty so that the rows expecting "" prove that isNaN clears the output when it
    // returns 0.
    std::string out = "previous";
    EXPECT_EQ(CVQDtmBase::isNaN(c.text, &out), c.flag) << c.text;
    EXPECT_EQ(out, c.result) << c.text;
  }
  EXPECT_EQ(CVQDtmBase::isNaN("1.#INF", nullptr), 1);
}

TEST(CVQDtmBaseTest, GapsAndIconWidthOnlyGrow) {
  // Defaults are read before SetDefDistances, because the gaps are static and nothing in this test
  // puts them back.
  EXPECT_EQ(CVQDtmBase::GetDefDistanceLabelControl(), KVBASEDISPLAYLib::DISTANCE_LABELCONTROL);
  EXPECT_EQ(CVQDtmBase::GetDefDistanceControlIcon(), KVBASEDISPLAYLib::DISTANCE_CONTROLICON);
  EXPECT_EQ(CVQDtmBase::GetDefDistanceIconUnit(), KVBASEDISPLAYLib::DISTANCE_ICONUNIT);
  // 5 lies below the current 20 and is ignored, 50 is taken, and 0 leaves the icon-to-unit gap at
  // 1.
  CVQDtmBase::SetDefDistances(5, 50, 0);
  EXPECT_EQ(CVQDtmBase::GetDefDistanceLabelControl(), 20);
  EXPECT_EQ(CVQDtmBase::GetDefDistanceControlIcon(), 50);
  EXPECT_EQ(CVQDtmBase::GetDefDistanceIconUnit(), 1);
  EXPECT_EQ(CVQDtmBase::GetDefIcondx(), 1);
  // The width goes from 1 to 16; the following 12 is smaller and must change nothing.
  CVQDtmBase::SetDefIcondx(16);
  CVQDtmBase::SetDefIcondx(12);
  EXPECT_EQ(CVQDtmBase::GetDefIcondx(), 16);
}

// Gives a test its own state directory through XDG_STATE_HOME and restores the variable and the
// logger's static state afterwards.
class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; a leftover directory under
    // the same id is deleted first.
    root_ = fs::temp_directory_path() / ("kv-logger-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
    ::setenv("XDG_STATE_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    {
      // An owner logger closes every channel.
      Logger::m_bActiveLog = 1;
      // The third argument is 1 here and 0 for the scope loggers in the tests. The inner block
      // ends this object before tracing is switched off and the directory is deleted.
      Logger owner("", 0, 1);
    }
    Logger::m_bActiveLog = 0;
    // An empty old_ also stands for a variable that was not set, so it is removed instead of being
    // set to "".
    if (old_.empty())
      ::unsetenv("XDG_STATE_HOME");
    else
      ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
    fs::remove_all(root_);
  }
  // A missing file reads as an empty string, so tests that need to know whether a file was created
  // use Exists.
  std::string Read(const std::string& name) const {
    std::ifstream in(root_ / "kv" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return fs::exists(root_ / "kv" / name); }

  fs::path root_;
  std::string old_;
};

TEST_F(LoggerTest, WritesNothingWhileTracingIsOff) {
  // 0 is also the number of the first real channel, so the return value proves nothing here; the
  // missing file does.
  EXPECT_EQ(Logger::initLog("gui.log"), 0);
  Logger::Log("value %d", 1);
  Logger::LogIt("text", 0);
  { Logger scope("scope", 0, 0); }
  EXPECT_FALSE(Exists("gui.log"));
}

TEST_F(LoggerTest, ScopeLoggerOpensGuiLogAndWritesItsTextWithAnArrow) {
  Logger::m_bActiveLog = 1;
  { Logger scope("Enter SetLayout", 0, 0); }
  // 1024 characters are replaced by a notice, while the 1023 of the next logger are written whole.
  Logger scope2(std::string(1024, 'x'), 0, 0);
  Logger scope3(std::string(1023, 'y'), 0, 0);
  Logger::Log("%s=%d", "count", 7);
  // The first scope has already ended, yet the expected text holds just its entry line: leaving a
  // scope writes nothing.
  EXPECT_EQ(Read("gui.log"), "Enter SetLayout->\r\nmsg too long->\r\n" + std::string(1023, 'y') + "->\r\ncount=7\r\n");
}

TEST_F(LoggerTest, LogCutsLongLinesBetweenCharacters) {
  Logger::m_bActiveLog = 1;
  ASSERT_EQ(Logger::initLog("lines.log"), 0);
  const std::string ascii(600, 'a');
  // Of the 600 characters 511 are kept, and the line end follows them.
  Logger::Log("%s", ascii.c_str());
  // The first umlaut would fill bytes 511 and 512, past the limit of 511, so it is dropped whole
  // and 510 bytes remain.
  const std::string umlauts = std::string(510, 'b') + "\xC3\xA4\xC3\xA4";  // 510 bytes, then two 2-byte characters
  Logger::Log("%s", umlauts.c_str());
  EXPECT_EQ(Read("lines.log"), std::string(511, 'a') + "\r\n" + std::string(510, 'b') + "\r\n");
}

TEST_F(LoggerTest, InitLogTwiceGivesTheSameChannelWithoutTruncatingAgain) {
  Logger::m_bActiveLog = 1;
  { Logger scope("first", 0, 0); }  // channel 0: gui.log
  // The scope logger has already taken channel 0 for gui.log, so the next new file gets 1.
  const int channel = Logger::initLog("enum.log");
  EXPECT_EQ(channel, 1);
  Logger::LogIt("one", channel);
  // Opening by the same name again must neither use up a channel nor lose the line "one" already
  // written.
  EXPECT_EQ(Logger::initLog("enum.log"), channel);
  Logger::LogIt("two", channel);
  EXPECT_EQ(Read("enum.log"), "one\r\ntwo\r\n");
  Logger::LogIt("nowhere", 7);  // no such channel
  // Text for the unknown channel 7 is dropped; it does not fall back to gui.log.
  EXPECT_EQ(Read("gui.log"), "first->\r\n");
}

TEST_F(LoggerTest, ABadFileNameOpensNothing) {
  Logger::m_bActiveLog = 1;
  // Covers both kinds of separator, an absolute path, the parent directory and an empty name.
  for (const char* bad : {"../escape.log", "/tmp/abs.log", "sub/dir.log", "..", "", "a\\b"}) {
    EXPECT_EQ(Logger::initLog(bad), -1) << bad;
  }
  EXPECT_EQ(Logger::initLog(nullptr), -1);
  // The files live in the kv subdirectory, so "../escape.log" would have landed here.
  EXPECT_FALSE(fs::exists(root_ / "escape.log"));
  // Refused names use up no channel: the first good one still gets 0.
  EXPECT_EQ(Logger::initLog("ok.log"), 0);
}

TEST_F(LoggerTest, TickerCountsSeconds) {
  const double a = Logger::GetTicker();
  const double b = Logger::GetTicker();
  // Equal readings are allowed, since both calls may fall into the same clock tick.
  EXPECT_GE(b, a);
  EXPECT_TRUE(Logger::m_bHaveFrequency);
  EXPECT_GT(Logger::m_clockFreq, 0);
  EXPECT_LE(Logger::m_clockLast, a);
}

// Asks DllGetClassObject for the class factory and the factory for T's interface. The result is an
// empty pointer when either step fails, so callers test the pointer instead of an HRESULT.
template <class T>
kv::ComPtr<T> MakePlaceholder(REFCLSID clsid) {
  kv::ComPtr<IClassFactory> factory;
  if (FAILED(DllGetClassObject(clsid, IClassFactory::kIid, factory.ReleaseAndGetVoidAddressOf()))) return {};
  kv::ComPtr<T> object;
  (void)factory->CreateInstance(nullptr, T::kIid, object.ReleaseAndGetVoidAddressOf());
  return object;
}

TEST(PlaceholderTest, BaseDisplayCtrlFailsTheDataMembersAndAcceptsTheRest) {
  auto ctrl = MakePlaceholder<IBaseDisplayCtrl>(CLSID_CBaseDisplayCtrl);
  ASSERT_TRUE(ctrl);
  int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(ctrl->GetDimension(&a, &b, &c, &d), E_FAIL);
  EXPECT_EQ(ctrl->SetLabel("x"), E_FAIL);
  EXPECT_EQ(ctrl->GetIsDeviceStatus(&a), E_FAIL);
  EXPECT_EQ(ctrl->Display(), S_OK);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  EXPECT_EQ(ctrl->LockGUI(), S_OK);
}

TEST(PlaceholderTest, StatusCallbackKeepsADisplayControlAndAcceptsAnythingElse) {
  auto status = MakePlaceholder<IStatusCallback>(CLSID_CStatusCallback);
  ASSERT_TRUE(status);
  auto ctrl = MakePlaceholder<IBaseDisplayCtrl>(CLSID_CBaseDisplayCtrl);
  EXPECT_EQ(status->SetStatusWindow(ctrl.Get()), S_OK);
  auto range = MakePlaceholder<IBaseRange>(CLSID_CBaseRange);
  EXPECT_EQ(status->SetStatusWindow(range.Get()), S_OK);  // no display control: still S_OK
  EXPECT_EQ(range->SetRange(Variant()), S_OK);
  auto dlg = MakePlaceholder<IBaseDisplayDlg>(CLSID_CBaseDisplayDlg);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->RestoreFocus(nullptr), S_OK);
  auto attrs = MakePlaceholder<IBaseAttributes>(CLSID_CBaseAttributes);
  ASSERT_TRUE(attrs);
  auto callback = MakePlaceholder<IBaseCallback>(CLSID_CBaseCallback);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->SetControl(ctrl.Get()), S_OK);
}

TEST(PlaceholderTest, RegistersEveryClassWithItsVersionedProgId) {
  kv::Registry registry;
  // DllRegisterServer and CLSIDFromProgID take no registry argument; the scope puts the local one
  // in force for them.
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // Some names carry the ".1" version and some do not, so both forms of ProgID are looked up
  // across the table.
  const struct {
    const char* progId;
    CLSID clsid;
  } classes[] = {
      {"ORVGui.BaseDisplayCtrl", CLSID_CBaseDisplayCtrl},
      {"ORVGui.BaseCallback.1", CLSID_CBaseCallback},
      {"ORVGui.StatusCallback", CLSID_CStatusCallback},
      {"DAVUZA.BaseDisplayDlg.1", CLSID_CBaseDisplayDlg},
      {"ORVGui.BaseRange", CLSID_CBaseRange},
      {"KvBaseDisplay.BaseAttributes.1", CLSID_CBaseAttributes},
  };
  for (const auto& c : classes) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK) << c.progId;
    EXPECT_EQ(clsid, c.clsid) << c.progId;
  }
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "CLSID\\{513A8EA8-445D-4DC5-812F-81863AB95941}", ""),
            "DAVUZA.BaseDisplayCtrl Class");
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "CLSID\\{EDB3F005-B750-451B-AF50-6BBFEE45458B}\\ProgID", ""),
            "DAVUZA.BaseDisplayDlg.1");
}

}  // namespace
