// Linked into every GUI test program (kv_add_gui_test): before the first test an offscreen
// QApplication with one fixed font, style and locale, numbers in the C locale, and the GUI
// fakes installed; before each test the fakes are reset, after each the disposed widgets
// are deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

class GuiTestEnvironment final : public ::testing::Environment {
public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app_ = std::make_unique<QApplication>(argc_, argv_);
    std::setlocale(LC_NUMERIC, "C");  // QApplication takes the environment's locale
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    auto& fakes = kv::gui::test::Fakes();
    services_ = std::make_unique<kv::gui::ScopedGuiServices>(&fakes.ui, &fakes.launcher, &fakes.cursor, &fakes.locale);
  }
  void TearDown() override {
    kv::gui::FlushDeferredDeletes();
    services_.reset();
    app_.reset();
  }

private:
  int argc_ = 1;
  char name_[16] = "kv-gui-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<kv::gui::ScopedGuiServices> services_;
};

class GuiTestListener final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kv::gui::test::ResetFakes(); }
  void OnTestEnd(const ::testing::TestInfo&) override { kv::gui::FlushDeferredDeletes(); }
};

const bool g_installed = [] {
  ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);
  ::testing::UnitTest::GetInstance()->listeners().Append(new GuiTestListener);
  return true;
}();

}  // namespace
