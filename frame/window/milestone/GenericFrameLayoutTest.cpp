// The generic frame as the frame window opens it (Specialist 20000 online, Parameter 20001
// offline), in English and in German, in a frame window with room for it and in one of 800 x 600:
// at the size its subwindow opens at, with a display shown, and at a larger size, every label,
// header field and tree entry shows whole and no two visible widgets overlap; where the document
// area has less room than the frame needs, the subwindow keeps what the frame needs and the area
// scrolls. Each step is grabbed as PNGs into the build tree.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/window/FrameWindow.h"
#include "frame/window/SubWindowSize.h"
#include "frame/window/milestone/WindowOnRealDtm.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::frame::milestone {
namespace {

std::string Name(const QWidget* widget) {
  std::string name = widget->metaObject()->className();
  if (!widget->objectName().isEmpty()) name += " " + widget->objectName().toStdString();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) name += " \"" + label->text().toStdString() + "\"";
  const QRect g = widget->geometry();
  return name + " (" + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
         std::to_string(g.height()) + ")";
}

// What is cut or overlapping below root (every visible widget checked against its parent, its
// visible siblings and its text); empty when everything shows whole.
std::vector<std::string> LayoutFaults(QWidget* root) {
  std::vector<std::string> faults;
  std::vector<QWidget*> open{root};
  while (!open.empty()) {
    QWidget* parent = open.back();
    open.pop_back();
    std::vector<QWidget*> shown;
    for (QObject* child : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (!widget || widget->isWindow() || !widget->isVisibleTo(root) || widget->size().isEmpty()) continue;
      // A splitter's handle reaches over its panes on purpose (a wider grab area, masked).
      if (qobject_cast<QSplitterHandle*>(widget)) continue;
      shown.push_back(widget);
      open.push_back(widget);
      if (!parent->rect().contains(widget->geometry())) faults.push_back(Name(widget) + " is cut by " + Name(parent));
      const auto* label = qobject_cast<QLabel*>(widget);
      if (label && !label->text().isEmpty() && !label->wordWrap() &&
          label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
        faults.push_back(Name(label) + " is wider than its " + std::to_string(label->contentsRect().width()));
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          faults.push_back(Name(shown[i]) + " overlaps " + Name(shown[j]));
  }
  // The trees: their entries and headers whole, no horizontal scroll bar; their tabs whole.
  for (QTreeView* tree : root->findChildren<QTreeView*>()) {
    if (!tree->isVisibleTo(root)) continue;
    const auto* view = static_cast<const QAbstractItemView*>(tree);
    for (int c = 0; c < tree->model()->columnCount(); ++c) {
      if (tree->isColumnHidden(c)) continue;
      const int need = std::max(c == 0 ? view->sizeHintForColumn(c) : 0, tree->header()->sectionSizeHint(c));
      if (need > tree->columnWidth(c))
        faults.push_back("tree column " + std::to_string(c) + " needs " + std::to_string(need) + " of " +
                         std::to_string(tree->columnWidth(c)));
    }
    if (tree->header()->length() > tree->viewport()->width()) faults.push_back("the tree scrolls sideways");
  }
  for (QTabBar* tabs : root->findChildren<QTabBar*>()) {
    if (!tabs->isVisibleTo(root)) continue;
    for (int i = 0; i < tabs->count(); ++i)
      if (!tabs->rect().contains(tabs->tabRect(i)))
        faults.push_back("tab " + tabs->tabText(i).toStdString() + " is cut");
  }
  return faults;
}

struct LayoutCase {
  int32_t language;
  QSize size;  // the frame window's
};

class GenericFrameLayout : public WindowOnRealDtm, public ::testing::WithParamInterface<LayoutCase> {
protected:
  void SetUp() override { StartInLanguage(GetParam().language, GetParam().size.width(), GetParam().size.height()); }
  std::string Language() const {
    return std::string(GetParam().language == 1031 ? "de" : "en") + "_" + std::to_string(GetParam().size.width()) +
           "x" + std::to_string(GetParam().size.height());
  }
  // The device's answers and the widgets' own requests (new needs, new layouts).
  void Settle() {
    for (int round = 0; round < 20; ++round) {
      loop.AdvanceTime(50);
      QApplication::processEvents();
    }
  }
  // The function's subwindow once its frame has built its tree.
  QMdiSubWindow* Open(const std::string& functionId) {
    std::string error;
    EXPECT_TRUE(window->OpenFunction(functionId, &error)) << error << project->Log().Text();
    const auto windows = window->ControlWindows();
    if (windows.empty()) return nullptr;
    QMdiSubWindow* sub = windows.back();
    EXPECT_TRUE(RunUntil(
        [&] {
          QApplication::processEvents();
          return Tree(sub) && Tree(sub)->model()->rowCount() > 0;
        },
        10000));
    Settle();
    return sub;
  }
  static QWidget* Frame(QMdiSubWindow* sub) { return sub->findChild<QWidget*>("genericFrame"); }
  static QTreeView* Tree(QMdiSubWindow* sub) {
    for (QTreeView* tree : sub->findChildren<QTreeView*>())
      if (tree->isVisibleTo(sub)) return tree;
    return nullptr;
  }
  // Opens the first entry's branch (all levels) and selects the entry below it: its display shows.
  void ShowADisplay(QMdiSubWindow* sub) {
    QTreeView* tree = Tree(sub);
    ASSERT_NE(tree, nullptr);
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QKeyEvent star(QEvent::KeyPress, Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
    QApplication::sendEvent(tree, &star);
    Settle();
    ASSERT_GT(tree->model()->rowCount(), 1);
    tree->setCurrentIndex(tree->model()->index(1, 0));
    Settle();
  }
  void Grab(QMdiSubWindow* sub, const std::string& step) {
    EXPECT_FALSE(kv::gui::test::GrabPng(sub, "generic_frame_layout_" + Language() + "_" + step).empty());
  }
  // The whole frame window as a person sees it (the area's scroll bars included), into
  // grabs/frame_window/generic_frame_layout_<language>_<size>_<step>/.
  void GrabWindow(const std::string& step) {
    const char* root = std::getenv("KV_GRAB_DIR");
    QApplication::processEvents();
    EXPECT_FALSE(window
                     ->GrabPngs(std::string(root ? root : "grabs") + "/frame_window/generic_frame_layout_" +
                                Language() + "_" + step)
                     .empty());
  }
  // Opens, shows a display, checks at the opening size and at a larger one.
  void CheckFunction(const std::string& functionId) {
    QMdiSubWindow* sub = Open(functionId);
    ASSERT_NE(sub, nullptr);
    QWidget* frame = Frame(sub);
    ASSERT_NE(frame, nullptr);
    ShowADisplay(sub);
    // The window opened at the control's own size hint, at least the usual size, and grew with
    // what the frame showed since.
    EXPECT_GE(sub->width(), kDefaultSubWindowSize.width());
    EXPECT_GE(sub->height(), kDefaultSubWindowSize.height());
    EXPECT_GE(frame->width(), frame->sizeHint().width());
    EXPECT_GE(frame->height(), frame->sizeHint().height());
    EXPECT_EQ(LayoutFaults(frame), std::vector<std::string>{})
        << functionId << " at " << sub->width() << "x" << sub->height();
    ExpectShownWholeOrScrolled(sub);
    Grab(sub, functionId + "_opened");
    GrabWindow(functionId + "_opened");

    sub->resize(sub->size() + QSize(240, 160));
    Settle();
    EXPECT_EQ(LayoutFaults(frame), std::vector<std::string>{})
        << functionId << " at " << sub->width() << "x" << sub->height();
    Grab(sub, functionId + "_larger");
  }
};

TEST_P(GenericFrameLayout, SpecialistShowsEveryTextWhole) {
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  connected = true;
  CheckFunction("20000");
}

TEST_P(GenericFrameLayout, ParameterShowsEveryTextWhole) { CheckFunction("20001"); }

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, GenericFrameLayout,
                         ::testing::Values(LayoutCase{0, QSize(1600, 1100)}, LayoutCase{1031, QSize(1600, 1100)},
                                           LayoutCase{0, QSize(800, 600)}, LayoutCase{1031, QSize(800, 600)}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.language == 1031 ? "German" : "English") + "_" +
                                  std::to_string(info.param.size.width()) + "x" +
                                  std::to_string(info.param.size.height());
                         });

// The Specialist page's header shows the measured and output values with the unit the device's data
// gives: none before an upload (the unit variable holds only the description's default, inH2O,
// while the device holds bar), the device's bar after it; in English and in German.
using SpecialistHeader = GenericFrameLayout;

TEST_P(SpecialistHeader, ShowsTheUnitTheDevicesDataGivesOrNone) {
  const auto headerTexts = [](QMdiSubWindow* sub) {
    std::vector<std::string> texts;
    QWidget* header = sub->findChild<QWidget*>("HeaderControl");
    if (!header) return texts;
    for (QLabel* label : header->findChildren<QLabel*>())
      if (label->isVisibleTo(sub) && !label->text().isEmpty()) texts.push_back(label->text().toStdString());
    return texts;
  };
  const auto shows = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  connected = true;
  QMdiSubWindow* sub = Open("20000");
  ASSERT_NE(sub, nullptr);
  std::vector<std::string> before = headerTexts(sub);
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(shows(before, "inH2O")) << testing::PrintToString(before);
  Grab(sub, "20000_header_before_upload");
  ASSERT_TRUE(window->CloseControl(sub));
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  sub = Open("20000");
  ASSERT_NE(sub, nullptr);
  const std::vector<std::string> after = headerTexts(sub);
  EXPECT_TRUE(shows(after, "bar")) << testing::PrintToString(after);
  EXPECT_FALSE(shows(after, "inH2O")) << testing::PrintToString(after);
  Grab(sub, "20000_header_after_upload");
}

INSTANTIATE_TEST_SUITE_P(Languages, SpecialistHeader,
                         ::testing::Values(LayoutCase{0, QSize(1600, 1100)}, LayoutCase{1031, QSize(1600, 1100)}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.language == 1031 ? "German" : "English");
                         });

// The opening size: the control's own size hint, never below the usual size, never beyond the
// room the document area shows; a later request only grows the window, within that room.
TEST(SubWindowSize, OpensAtTheHintAtLeastTheUsualSizeAtMostTheRoom) {
  const QSize room(764, 660);
  const struct {
    QSize hint, room, opening;
  } opening[] = {
      {QSize(700, 620), QSize(), QSize(700, 620)},    {QSize(300, 620), QSize(), QSize(640, 620)},
      {QSize(), QSize(), kDefaultSubWindowSize},      {QSize(844, 700), room, QSize(764, 660)},
      {QSize(300, 200), room, kDefaultSubWindowSize}, {QSize(700, 620), QSize(600, 400), QSize(600, 400)},
  };
  for (const auto& c : opening) EXPECT_EQ(OpeningSize(c.hint, c.room), c.opening) << c.hint.width();
  EXPECT_EQ(GrownSize(QSize(700, 620), QSize(1000, 500)), QSize(1000, 620));
  EXPECT_EQ(GrownSize(QSize(700, 620), QSize()), QSize(700, 620));
  EXPECT_EQ(GrownSize(QSize(700, 620), QSize(844, 500), room), QSize(764, 620));
  EXPECT_EQ(GrownSize(QSize(700, 620), QSize(844, 900), room), room);
}

// A subwindow the area places where it would reach past what the area shows moves back just far
// enough, never past the area's top-left corner and never right or down.
TEST(SubWindowSize, StartsInsideTheRoom) {
  const QSize room(764, 660);
  const struct {
    QRect window;
    QSize room;
    QPoint at;
  } cases[] = {
      {QRect(20, 30, 640, 480), room, QPoint(20, 30)},      // whole inside: stays
      {QRect(300, 250, 640, 480), room, QPoint(124, 180)},  // cut at the right and the bottom
      {QRect(300, 30, 900, 480), room, QPoint(0, 30)},      // wider than the room: from its left edge
      {QRect(300, 250, 640, 700), room, QPoint(124, 0)},    // taller than the room
      {QRect(-40, 30, 640, 480), room, QPoint(-40, 30)},    // the area is scrolled: not moved right
      {QRect(-40, 30, 900, 480), room, QPoint(-40, 30)},
      {QRect(300, 250, 640, 480), QSize(), QPoint(300, 250)},  // no room known yet
  };
  for (const auto& c : cases) EXPECT_EQ(PositionInRoom(c.window, c.room), c.at) << c.window.x() << "," << c.window.y();
}

}  // namespace
}  // namespace kv::frame::milestone
