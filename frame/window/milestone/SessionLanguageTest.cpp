// A German and a French session of the real DTM in the frame window: every function the frame
// offers is opened after an upload (the generic frame's modules with every entry of their trees
// selected), and no text a person reads there (labels, buttons, tips, tabs, list and tree entries,
// headers, menus, subwindow titles) is the English of a text that has a translation in the
// session's language: a package text with a line in devicepackage/texts/<code>.tsv, a text of the
// generic frame's localized file, an entry of the object model's string table, or one of the
// container's and the trend page's own texts. Each page is grabbed into the build tree.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QTreeView>
#include <QXmlStreamReader>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ResourceProvider.h"
#include "fdtcontainer/ContainerTexts.h"
#include "frame/window/milestone/WindowOnRealDtm.h"
#include "stdpages/StdTrend.h"

namespace kv::frame::milestone {
namespace {

using kv::gui::test::Fakes;

// A text as compared: without access-key marks and without blanks at either end.
std::string Plain(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != ' ') continue;
    out += text[i];
  }
  const auto first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

// Texts that read English in every session although the same English has a translation elsewhere,
// each with its reason.
const struct {
  const char* english;
  const char* reason;
} kReadEnglish[] = {
    {"Pressure", "About: the device description as the package registers it, one text without language parts"},
    {"Pressure Meter", "the generic frame's header: the device name, a value of the description's metainformation"},
    {"Calibration Unit", "the dialog pages 199 and 200: the package keeps their label without language tags"},
    {"Channel", "the dialog pages 205 and 206: the package keeps their label without language tags"},
    {"degC", "the generic frame's unit beside a value: the SDK manager's Unit observer gives the English part"},
    {"Online", "the online module's name (view 393): the package's views carry no language tags"},
    {"Offline", "the offline module's name (view 392): the package's views carry no language tags"},
};

// English texts that have a translation in one language, each with that translation.
class DueTranslations {
public:
  explicit DueTranslations(const std::string& code) : code_(code) {
    PackageTables();
    LocalizedFile();
    StringTable();
    for (const char* text : {kv::fdtcontainer::text::kRefresh, kv::fdtcontainer::text::kReconnect,
                             kv::fdtcontainer::text::kReportError, kv::fdtcontainer::text::kCheckSdkConfiguration})
      Multilingual(text);
    for (int32_t id = 2100; id <= 2204; ++id) Multilingual(kv::stdpages::TrendString(id));
  }
  // The translation due for a shown text that reads English; empty when none is due.
  std::string DueFor(const std::string& shown) const {
    for (const auto& kept : kReadEnglish)
      if (Plain(shown) == kept.english) return {};
    const auto at = due_.find(Plain(shown));
    return at == due_.end() ? std::string() : at->second;
  }
  std::size_t Count() const { return due_.size(); }

private:
  void Add(const std::string& english, const std::string& local) {
    const std::string e = Plain(english), l = Plain(local);
    if (!e.empty() && !l.empty() && e != l) due_.emplace(e, l);
  }
  // The package's translation table of the language: "English<TAB>translation" per line.
  void PackageTables() {
    std::ifstream table(std::string(KV_PACKAGE_TEXTS_DIR) + "/" + code_ + ".tsv");
    ASSERT_TRUE(table) << code_;
    std::string line;
    while (std::getline(table, line)) {
      const auto tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      Add(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  // The generic frame's localized file: each label, tip and enumeration text of the English
  // section beside the same one of the language's section.
  void LocalizedFile() {
    QFile file(QString(KV_DEVICE_DATA_DIR) + "/dianavloc.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::map<std::string, std::string> english;
    std::string language, scope, id, element, enumId;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        element = xml.name().toString().toStdString();
        if (element == "LANG") language = xml.attributes().value("ID").toString().toStdString();
        if (element == "SCOPE") scope = xml.attributes().value("ID").toString().toStdString();
        if (element == "ID") id = xml.attributes().value("NAME").toString().toStdString();
        if (element == "ENUM") enumId = xml.attributes().value("ID").toString().toStdString();
        if (element == "LABEL" || element == "TOOLTIP" || element == "ENUM") {
          const std::string key = scope + "/" + id + "/" + element + "/" + enumId;
          const std::string text = xml.readElementText().toStdString();
          if (language == "en") english[key] = text;
          if (language == code_ && english.count(key)) Add(english[key], text);
        }
      }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  }
  // Every entry of the object model's string table with a part in the language.
  void StringTable() {
    IResourceProvider* provider = nullptr;
    ASSERT_EQ(ThreadResourceProvider(provider), S_OK);
    for (int32_t id = 0; id < 40000; ++id) {
      std::string whole;
      if (FAILED(provider->LoadStdString(static_cast<enumStringConstants>(id), &whole)) || whole.empty()) continue;
      Multilingual(whole, provider);
    }
  }
  void Multilingual(const std::string& text, IResourceProvider* provider = nullptr) {
    if (!provider) {
      ASSERT_EQ(ThreadResourceProvider(provider), S_OK);
    }
    if (text.find('|') == std::string::npos) return;
    std::string english, local;
    if (SUCCEEDED(provider->FilterLanguageText(text, "en", &english)) &&
        SUCCEEDED(provider->FilterLanguageText(text, code_, &local)))
      Add(english, local);
  }

  std::string code_;
  std::map<std::string, std::string> due_;
};

// Every text below root a person can read.
std::vector<std::string> ShownTexts(QWidget* root) {
  std::vector<std::string> texts;
  const auto add = [&](const QString& text) {
    if (!text.trimmed().isEmpty()) texts.push_back(text.toStdString());
  };
  const auto actions = [&](const QList<QAction*>& list, const auto& self) -> void {
    for (QAction* action : list) {
      if (!action->isVisible()) continue;
      add(action->text());
      add(action->toolTip() == action->text() ? QString() : action->toolTip());
      if (action->menu()) self(action->menu()->actions(), self);
    }
  };
  std::vector<QWidget*> widgets{root};
  for (QWidget* w : root->findChildren<QWidget*>()) widgets.push_back(w);
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(root) && w != root) continue;
    add(w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) add(box->title());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) add(edit->text());
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) add(sub->windowTitle());
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) add(combo->itemText(i));
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) {
        add(tabs->tabText(i));
        add(tabs->tabToolTip(i));
      }
    if (auto* bar = qobject_cast<QMenuBar*>(w)) actions(bar->actions(), actions);
    if (auto* bar = qobject_cast<QToolBar*>(w)) actions(bar->actions(), actions);
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      const QAbstractItemModel* model = view->model();
      for (int c = 0; c < model->columnCount(); ++c) add(model->headerData(c, Qt::Horizontal).toString());
      std::vector<QModelIndex> open{QModelIndex()};
      while (!open.empty()) {
        const QModelIndex parent = open.back();
        open.pop_back();
        for (int r = 0; r < model->rowCount(parent); ++r)
          for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            add(index.data(Qt::DisplayRole).toString());
            add(index.data(Qt::ToolTipRole).toString());
            if (c == 0) open.push_back(index);
          }
      }
    }
  }
  return texts;
}

struct SessionCase {
  int32_t language;
  const char* code;
};

class SessionLanguage : public WindowOnRealDtm, public ::testing::WithParamInterface<SessionCase> {
protected:
  void SetUp() override { StartInLanguage(GetParam().language, 1300, 900); }
  void Settle() {
    for (int round = 0; round < 4; ++round) {
      loop.AdvanceTime(100);
      QApplication::processEvents();
    }
  }
  // Records each shown text that reads English though its translation is due.
  void Check(QWidget* root, const std::string& where) {
    for (const std::string& text : ShownTexts(root)) {
      const std::string due = due_.DueFor(text);
      if (!due.empty()) english_.insert(where + ": \"" + text + "\" (due: \"" + due + "\")");
    }
  }
  // The generic frame: each module's tab, every menu of its tree selected in turn.
  void WalkGenericFrame(QMdiSubWindow* sub, const std::string& where) {
    const auto built = [&] {
      QApplication::processEvents();
      for (QTreeView* tree : sub->findChildren<QTreeView*>())
        if (tree->isVisibleTo(sub) && tree->model() && tree->model()->rowCount() > 0) return true;
      return false;
    };
    ASSERT_TRUE(RunUntil(built, 10000)) << where;
    QTabBar* modules = nullptr;
    for (QTabBar* tabs : sub->findChildren<QTabBar*>())
      if (tabs->isVisibleTo(sub)) modules = tabs;
    const int count = modules ? modules->count() : 1;
    for (int m = 0; m < count; ++m) {
      if (modules) modules->setCurrentIndex(m);
      Settle();
      for (QTreeView* tree : sub->findChildren<QTreeView*>()) {
        if (!tree->isVisibleTo(sub)) continue;
        // The tree lists its entries as rows of one level; "*" on an entry opens all levels below it.
        for (int r = 0; r < tree->model()->rowCount(); ++r) {
          const QModelIndex index = tree->model()->index(r, 0);
          tree->setCurrentIndex(index);
          QKeyEvent star(QEvent::KeyPress, Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
          QApplication::sendEvent(tree, &star);
          Settle();
          ++menusShown_;
          Check(sub, where + " > " + index.data().toString().toStdString());
        }
      }
      Check(sub, where);
    }
  }

  DueTranslations due_{GetParam().code};
  std::set<std::string> english_;
  int menusShown_ = 0;  // the generic frame's menus selected
};

TEST_P(SessionLanguage, EveryPageReadsTheSessionsLanguage) {
  ASSERT_GT(due_.Count(), 500u);                                 // the tables were read
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  connected = true;
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  Settle();
  std::vector<FrameFunction> offered = window->Functions();
  ASSERT_FALSE(offered.empty());
  offered.push_back({"3", StandardFunctionName(3), "", false, true, false, true});  // the frame starts it itself
  int opened = 0;
  for (const FrameFunction& f : offered) {
    if (!f.enabled || !f.hasGui) continue;
    SCOPED_TRACE("function " + f.id);
    if (f.id == "3") {
      Fakes().ui.AnswerModal([&](QDialog& dialog) {  // the opening question, in the session's language
        Check(&dialog, "3 question");
        return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
      });
    }
    std::string error;
    ASSERT_TRUE(window->OpenFunction(f.id, &error)) << error;
    QMdiSubWindow* sub = window->ControlWindows().back();
    ++opened;
    Settle();
    const std::string where = f.id + " " + f.name;
    if (f.id == "20000" || f.id == "20001")
      WalkGenericFrame(sub, where);
    else
      Check(sub, where);
    const char* root = std::getenv("KV_GRAB_DIR");
    QApplication::processEvents();
    EXPECT_FALSE(window
                     ->GrabPngs(std::string(root ? root : "grabs") + "/frame_window/session_" + GetParam().code +
                                "_function_" + f.id)
                     .empty());
    Fakes().ui.Reset();
    EXPECT_TRUE(window->CloseControl(sub)) << project->Log().Text();
  }
  EXPECT_GE(opened, 10);
  EXPECT_GT(menusShown_, 40);
  for (int i = 0; i < window->FunctionList()->count(); ++i)
    if (!due_.DueFor(window->FunctionList()->item(i)->text().toStdString()).empty())
      english_.insert("function list: " + window->FunctionList()->item(i)->text().toStdString());
  EXPECT_EQ(english_, std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(GermanAndFrench, SessionLanguage,
                         ::testing::Values(SessionCase{1031, "de"}, SessionCase{1036, "fr"}),
                         [](const ::testing::TestParamInfo<SessionCase>& info) {
                           return std::string(info.param.language == 1031 ? "German" : "French");
                         });

}  // namespace
}  // namespace kv::frame::milestone
