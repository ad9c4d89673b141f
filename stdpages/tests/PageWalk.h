#pragma once
// Walks a standard page's stack through its action rows: opens every menu and edit display
// reachable from the top page (each grabbed as a PNG), or opens pages down to the one showing an
// item. `settle` lets what the click started finish (the loop's pending calls, or virtual time
// for a device behind a link).

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "paramcontrols/BRVControls.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"

namespace kv::stdpages::test {

struct PageWalk {
  IBRVDisplayStack* stack = nullptr;
  std::function<void()> settle;
  QWidget* grabRoot = nullptr;  // grabbed after each page opens (null: none)
  std::string grabPrefix;
  std::set<std::string> seen;
  std::vector<std::string> errors;
  int32_t shots = 0;

  // The action rows of the top page that open a menu or an edit display: 1-based row, item name, kind.
  struct Action {
    int32_t row;
    std::string name;
    i_enumDDObjectKind kind;
  };
  std::vector<Action> Actions() const {
    std::vector<Action> out;
    ComPtr<IBRVDisplay> page = StackPage(stack, PageCount(stack));
    const int32_t rows = RowCount(page.Get());
    for (int32_t r = 1; r <= rows; ++r) {
      ComPtr<IUnknown> row = RowAt(page.Get(), Variant(r));
      if (!kv::QueryAs<IBRVAction>(row.Get())) continue;
      ComPtr<ICDDObject> object = RowObject(row.Get());
      const i_enumDDObjectKind kind = KindOf(object.Get());
      if (kind == i_ddoKMenuDef || kind == i_ddoKEditDisplayDef) out.push_back({r, NameOf(object.Get()), kind});
    }
    return out;
  }

  // Clicks an action row of the top page; whether the page it names is now on top (else the
  // reason is in errors).
  bool Open(const Action& action) {
    const int32_t level = PageCount(stack);
    kv::ClearErrorInfo();
    ComPtr<IUnknown> row = RowAt(StackPage(stack, level).Get(), Variant(action.row));
    auto events = kv::QueryAs<IBRVMenuItemEvents>(row.Get());
    if (!events) {
      errors.push_back(action.name + ": not clickable");
      return false;
    }
    (void)events->Click();
    settle();
    if (PageCount(stack) != level + 1 || PageName(stack, level + 1) != action.name) {
      auto record = kv::GetErrorInfo();
      errors.push_back(action.name + ": " + (record ? record->description : "no page"));
      return false;
    }
    return true;
  }
  void Back(int32_t level) {
    EXPECT_EQ(stack->ActivatePage(level), S_OK);
    settle();
    EXPECT_EQ(PageCount(stack), level);
  }

  // Opens every menu and edit display reachable from the top page through its action rows.
  void From(int32_t depth) {
    const int32_t level = PageCount(stack);
    for (const Action& action : Actions()) {
      if (!seen.insert(action.name).second || depth > 6) continue;
      if (!Open(action)) continue;
      if (grabRoot && shots++ < 400) kv::gui::test::GrabPng(grabRoot, grabPrefix + action.name);
      if (action.kind == i_ddoKMenuDef) From(depth + 1);
      Back(level);
    }
  }

  // The 1-based row of the top page that shows the item, 0 when none.
  int32_t RowOf(const std::string& item) const {
    ComPtr<IBRVDisplay> page = StackPage(stack, PageCount(stack));
    const int32_t rows = RowCount(page.Get());
    for (int32_t r = 1; r <= rows; ++r) {
      ComPtr<ICDDObject> object = RowObject(RowAt(page.Get(), Variant(r)).Get());
      if (object && NameOf(object.Get()) == item) return r;
    }
    return 0;
  }
  // Opens pages from the top page down to the first one showing the item (depth first, pages
  // that lead nowhere closed again); whether it was found.
  bool OpenPageShowing(const std::string& item, int32_t depth = 0) {
    if (RowOf(item) > 0) return true;
    if (depth > 6) return false;
    const int32_t level = PageCount(stack);
    for (const Action& action : Actions()) {
      if (action.kind != i_ddoKMenuDef || !Open(action)) continue;
      if (OpenPageShowing(item, depth + 1)) return true;
      Back(level);
    }
    return false;
  }
};

// A key press and release at the widget with the focus.
inline void Key(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
}
// Types into the focused line edit over its whole text. Digits only: keys without a virtual key
// code (".", "-") are swallowed by the page's key preview.
inline void Type(const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(edit);
  edit->selectAll();
  for (char c : text) Key(c, QString(QChar(c)));
}

}  // namespace kv::stdpages::test
