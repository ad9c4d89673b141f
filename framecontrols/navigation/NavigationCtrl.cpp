/*
 * Runs a navigation panel made of one tree per module, shown above a strip of module tabs at the
 * bottom. Each module pairs a CTreeListCtrl, which holds the items, with a TreeView that reads
 * rows from it through a flat table model. Mouse and key input goes from the view to its tree,
 * whose notices come back through TreeNotify and leave as Navigate messages to the sink; updates
 * from outside go through the control to the tree. Label changes queue one deferred column fit,
 * which also sets the panel's size hint. Control and widgets can end in either order, so each side
 * detaches from the other before it goes.
 */
#include "framecontrols/navigation/NavigationCtrl.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <climits>

#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/Trim.h"
#include "platform/trace/Discard.h"

namespace kv::fparts {

using kv::dtm::NavigationMessage;

namespace {

constexpr int32_t kImageSide = 16;
// Added to the clickable width of the state box and to the tooltip's text position, because the
// pixmap does not start exactly at the cell's left edge.
constexpr int32_t kBoxMargin = 4;  // the view's gap before the decoration

// The tab image of a module without an icon: a small page.
QImage DefaultTabImage() {
  QImage image(kImageSide, kImageSide, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels, so it is cleared before the page is drawn over part of
  // it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(QColor(255, 255, 224));
  p.drawRect(3, 1, 9, 13);
  p.drawLine(5, 5, 10, 5);
  p.drawLine(5, 8, 10, 8);
  return image;
}

// The state image of a row: a plus or minus box, or nothing.
void DrawStateBox(QPainter& p, int32_t x, StateImage state) {
  if (state == kStateNone) return;
  p.setPen(QColor(128, 128, 128));
  p.setBrush(Qt::white);
  p.drawRect(x + 3, 3, 8, 8);
  p.setPen(Qt::black);
  p.drawLine(x + 5, 7, x + 9, 7);
  if (state == kStatePlus) p.drawLine(x + 7, 5, x + 7, 9);
}

}  // namespace

// Reads leading spaces, an optional sign and then digits, and stops at the first other character:
// " 12px" gives 12. The fallback stands in for a missing, empty or overlong text, but not for text
// without digits, so "abc" gives 0.
int32_t FeatureNumber(const std::optional<std::string>& feature, int32_t fallback) {
  // Eleven characters hold the longest 32-bit number, "-2147483648". The limit also keeps the
  // 64-bit sum below from overflowing.
  if (!feature || feature->empty() || feature->size() > 11) return fallback;
  const std::string& text = *feature;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  // Eleven digits can still exceed 32 bits: "99999999999" becomes INT32_MAX instead of wrapping.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The module tabs carry the system tab strip's narrow margins beside their picture and text
// (the widget style's own are three times as wide), so that a few modules fit the tree pane
// instead of one hiding behind the strip's scroll buttons.
class CompactTabStyle final : public QProxyStyle {
public:
  static constexpr int kTabHorizontalSpace = 8;  // both margins together
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // One metric is replaced; the rest go to the underlying style, so the tabs otherwise look like
    // those of the application.
    if (metric == PM_TabBarTabHSpace) return kTabHorizontalSpace;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

namespace {
// The tree area's insets in the tab strip.
constexpr int32_t kAreaLeft = 4, kAreaTop = 4, kAreaRight = 5, kAreaBottom = 5;
}  // namespace

// The tree's bottom edge hangs on the top of the tab strip, not on the client height. A width of
// 300 with the tabs at 376 gives left 4, top 4, right 295, bottom 371.
TreeArea TreeAreaOf(int32_t clientWidth, int32_t clientHeight, int32_t tabTop) {
  kv::Discard(clientHeight);
  return {kAreaLeft, kAreaTop, clientWidth - kAreaRight, tabTop - kAreaBottom};
}

// The configured width is a minimum: 100 configured with a need of 130 gives 130, with a need of
// 60 it stays 100.
int32_t FittedColumnWidth(int32_t configured, int32_t entriesNeed) { return std::max(configured, entriesNeed); }

// The reverse of TreeAreaOf: it adds the same insets around the tree, so a panel of this size
// gives the tree its full need. Columns of 200, chrome of 20 and tabs 150 wide give 4 + 200 + 20 +
// 5 = 229; a tree 100 high over tabs 20 high gives 129.
PanelNeed NavigationPanelNeed(int32_t columnsWidth, int32_t chrome, int32_t treeHeight, int32_t tabsWidth,
                              int32_t tabsHeight) {
  return {std::max(tabsWidth, kAreaLeft + columnsWidth + chrome + kAreaRight),
          kAreaTop + treeHeight + kAreaBottom + tabsHeight};
}

// ---- widgets --------------------------------------------------------------------------------

class NavigationWidget final : public QWidget {
public:
  explicit NavigationWidget(NavigationCtrl* control) : control_(control) {
    tabs = new QTabBar(this);
    auto* style = new CompactTabStyle;  // the application's style underneath
    // QWidget::setStyle does not take ownership, so the style is made a child of the strip to be
    // deleted with it.
    style->setParent(tabs);
    tabs->setStyle(style);
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setDrawBase(true);
    tabs->hide();
    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
      // The strip reports index -1 when it has no current tab, which is no module number.
      if (control_ && index >= 0) control_->SwitchModule(index);
    });
    resize(300, 400);
  }
  ~NavigationWidget() override {
    // Reached with a control only if the widget is destroyed first, for instance by its Qt parent.
    // When the control ends first it has called Detach, and there is nobody left to tell.
    if (control_) control_->WidgetGone();
  }
  void Detach() { control_ = nullptr; }
  void FitColumns() {
    if (control_) control_->FitColumns();
  }
  QSize sizeHint() const override {
    if (!control_) return QWidget::sizeHint();
    // NeededSize first runs a fit that is still queued, so a layout asking right after a label
    // change gets the new size.
    const PanelNeed need = control_->NeededSize();
    return {need.width, need.height};
  }

  QTabBar* tabs;

protected:
  void resizeEvent(QResizeEvent*) override {
    if (control_) control_->Relayout();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Both changes alter text widths and row heights, so the fitted columns and the size hint have
    // to be measured again.
    if (control_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
      control_->FitColumns();
  }

private:
  NavigationCtrl* control_;
};

// One module's rows in a tree view: the tree's visible items, three columns.
class TreeView final : public QTreeView, public ITreeListView {
  // Holds no data of its own: counts and texts are read from the view's tree at each request.
  // After the set of rows changes, Reset must therefore run before Qt uses old indexes again.
  class Rows final : public QAbstractTableModel {
  public:
    explicit Rows(TreeView* view) : QAbstractTableModel(view), view_(view) {}
    int rowCount(const QModelIndex& parent) const override {
      // Rows have no children in a table model, so a valid parent has none. A detached view has no
      // tree and shows as empty.
      return parent.isValid() || !view_->tree_ ? 0 : view_->tree_->RowCount();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override { return view_->Data(index, role); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
      if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2) return {};
      return QString::fromStdString(view_->headers[static_cast<size_t>(section)]);
    }
    void Reset() {
      beginResetModel();
      endResetModel();
    }
    void Changed(int row) { emit dataChanged(index(row, 0), index(row, 2)); }

  private:
    TreeView* view_;
  };

public:
  TreeView(CTreeListCtrl* tree, const NavigationCtrl* control, QWidget* parent)
      : QTreeView(parent), tree_(tree), control_(control), rows_(new Rows(this)) {
    // The selection model connected below is created by setModel, so the model has to be set first
    // and must not be replaced later, or the connection would stay with the old selection model.
    setModel(rows_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize(QSize(kImageSide, kImageSide));
    setMouseTracking(true);
    QObject::connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current, const QModelIndex&) {
                       // Passes on row changes made by the user. Changes made by RowsReset and
                       // SelectRow carry the programmatic_ flag and stop here, otherwise the tree
                       // would be told of a selection that it asked for itself.
                       if (!programmatic_ && tree_ && current.isValid()) tree_->OnItemChanged(current.row());
                     });
    tree_->SetView(this);
    // An explicitly hidden child stays hidden when its parent is shown, so a module's tree appears
    // only once Relayout shows it.
    hide();
  }
  ~TreeView() override {
    if (tree_) tree_->SetView(nullptr);
  }
  // Cuts the view off from its tree and control, which may be destroyed before the view is. The
  // reset comes after the pointers are cleared, so the model then reports zero rows and Qt drops
  // its indexes.
  void Detach() {
    if (tree_) tree_->SetView(nullptr);
    tree_ = nullptr;
    control_ = nullptr;
    rows_->Reset();
  }

  // Filled by SetHeaders and read by the model when the header is painted. Writing here does not
  // repaint anything by itself.
  std::string headers[3];
  // Index into the control's image lists. An id without a list, such as -1, makes ListImage return
  // null, and the rows then show no icon and take no room for one.
  int32_t imageListId = 0;

  // What the label column needs for its longest entry, whether or not the entry has a row now
  // (so that opening a branch never cuts it), and for its header.
  int32_t LabelNeed() {
    int32_t need = header()->sectionSizeHint(0);
    if (!tree_) return need;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Walks the items, not the rows, so entries inside closed branches count too. Each one is
    // measured with its own font, since a bold entry is wider, and with the decoration width that
    // Data paints; a difference between the two would cut labels.
    for (int32_t item = 0; item < tree_->ItemCount(); ++item) {
      QFont font = this->font();
      if (LookOfIcon(tree_->Item(item).icon).bold) font.setWeight(QFont::Bold);
      option.font = font;
      option.fontMetrics = QFontMetrics(font);
      option.text = QString::fromStdString(tree_->ShownText(item, 0));
      option.decorationSize = QSize(DecorationWidth(item), kImageSide);
      need = std::max(need, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
    }
    return need;
  }
  // The view's own frame and a vertical scroll bar, beside the columns.
  int32_t Chrome() const { return 2 * frameWidth() + verticalScrollBar()->sizeHint().width(); }
  // The header and every row that shows now, in the view's frame.
  int32_t RowsHeight() const {
    const int32_t rows = rows_->rowCount(QModelIndex());
    // Row heights are uniform, so the first row stands for the others. An empty tree has none to
    // measure and counts as one row of the font's height.
    const int32_t rowHeight = rows > 0 ? sizeHintForRow(0) : fontMetrics().height();
    return 2 * frameWidth() + header()->sizeHint().height() + std::max(rows, 1) * rowHeight;
  }

  // ITreeListView
  void RowsReset() override {
    // Held over the whole reset and the restored selection, so that neither reaches OnItemChanged.
    programmatic_ = true;
    rows_->Reset();
    if (tree_ && tree_->ValidItem(tree_->SelectedItem())) {
      const int32_t row = tree_->Item(tree_->SelectedItem()).row;
      // A model reset clears the current index, so it is set again from the tree's selected item.
      // An item inside a closed branch has a negative row and leaves the view without a current
      // row.
      if (row >= 0) setCurrentIndex(rows_->index(row, 0));
    }
    programmatic_ = false;
  }
  void RowChanged(int32_t row) override { rows_->Changed(row); }
  void SelectRow(int32_t row) override {
    if (row < 0) return;
    programmatic_ = true;
    const QModelIndex index = rows_->index(row, 0);
    setCurrentIndex(index);
    scrollTo(index);
    programmatic_ = false;
  }
  void SetRedraw(bool on) override {
    setUpdatesEnabled(on);
    if (on)
      unsetCursor();
    else
      setCursor(Qt::WaitCursor);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The base class goes first, so a click on the box also selects the row before the branch
    // opens or closes.
    QTreeView::mousePressEvent(event);
    const int32_t x = BoxOffset(event->position().toPoint());
    // With a box 16 wide and a margin of 4, offsets 0 to 19 toggle. On level 2 the box starts 32
    // pixels into the cell, so a press at 40 has offset 8 and toggles, while one at 60 has offset
    // 28 and just selects.
    if (x >= 0 && x < kImageSide + kBoxMargin) tree_->ToggleRow(indexAt(event->position().toPoint()).row());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeView::mouseDoubleClickEvent(event);
    // Here the whole label cell from the box rightwards counts, not just the box. Qt sends a
    // normal press before the double click, so a double click on the box itself toggles twice,
    // like two single clicks.
    if (BoxOffset(event->position().toPoint()) >= 0) tree_->ToggleRow(indexAt(event->position().toPoint()).row());
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Plus and minus are tree commands on the keypad alone, and the asterisk has a different
    // command there than on the main keys. Keys without a command go to the base class; those with
    // one do not, so left and right act on the tree instead of scrolling the view.
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    std::optional<TreeKey> key;
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: key = TreeKey::kEnter; break;
      case Qt::Key_Plus:
        if (keypad) key = TreeKey::kAdd;
        break;
      case Qt::Key_Minus:
        if (keypad) key = TreeKey::kSubtract;
        break;
      case Qt::Key_Asterisk: key = keypad ? TreeKey::kMultiply : TreeKey::kStar; break;
      case Qt::Key_Left: key = TreeKey::kLeft; break;
      case Qt::Key_Right: key = TreeKey::kRight; break;
      default: break;
    }
    if (key && tree_)
      tree_->OnKey(*key);
    else
      QTreeView::keyPressEvent(event);
  }
  bool viewportEvent(QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !tree_) return QTreeView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const int32_t item = tree_->ItemOfRow(index.row());
    std::string tip;
    if (item >= 0) {
      // The tip concerns the label column, whichever column the mouse is over.
      const QRect cell = visualRect(index.siblingAtColumn(0));
      const std::string label = tree_->ShownText(item, 0);
      QFont font = this->font();
      font.setBold(LookOfIcon(tree_->Item(item).icon).bold);
      const int32_t width = QFontMetrics(font).horizontalAdvance(QString::fromStdString(label));
      // The third argument is where the text begins in the viewport: after the cell's edge, the
      // painted decoration and the view's gap. An empty result means that there is nothing to
      // show.
      tip = ClippedLabelTip(label, width, cell.left() + DecorationWidth(item) + kBoxMargin, viewport()->width());
    }
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
    // Handled in either case, so the base class does not look for a tooltip of its own.
    return true;
  }

private:
  // The mouse's x from the left edge of the row's state box; -1 left of it or off a row.
  int32_t BoxOffset(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    if (!tree_ || !index.isValid() || index.column() != 0) return -1;
    const int32_t item = tree_->ItemOfRow(index.row());
    if (item < 0) return -1;
    // Each level shifts the box by one 16 pixel slot, the same step that Data uses to paint it.
    const int32_t x = pos.x() - visualRect(index).left() - tree_->Item(item).level * kImageSide;
    return x >= 0 ? x : -1;
  }
  // One slot per level, one for the state box and one for the icon if its list has that image.
  // Level 2 with an icon gives 3 * 16 + 16 = 64. The low byte of the icon value is the image
  // index, while LookOfIcon gets the whole value.
  int32_t DecorationWidth(int32_t item) const {
    const QImage* image = control_ ? control_->ListImage(imageListId, tree_->Item(item).icon & 0xFF) : nullptr;
    return (tree_->Item(item).level + 1) * kImageSide + (image ? kImageSide : 0);
  }
  QVariant Data(const QModelIndex& index, int role) const {
    const int32_t item = tree_ ? tree_->ItemOfRow(index.row()) : -1;
    if (item < 0) return {};
    const CTreeListItem& it = tree_->Item(item);
    const ItemLook look = LookOfIcon(it.icon);
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(tree_->ShownText(item, index.column()));
      case Qt::DecorationRole: {
        if (index.column() != 0) return {};
        const QImage* image = control_ ? control_->ListImage(imageListId, it.icon & 0xFF) : nullptr;
        // Indentation, box and icon share one pixmap because the view's own indentation is 0.
        // BoxOffset, LabelNeed and the tooltip rely on this layout, so they have to change
        // together with it.
        QPixmap pixmap(DecorationWidth(item), kImageSide);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        DrawStateBox(p, it.level * kImageSide, tree_->StateImageOf(item));
        if (image) p.drawImage((it.level + 1) * kImageSide, 0, *image);
        return pixmap;
      }
      case Qt::FontRole: {
        if (!look.bold) return {};
        QFont font = this->font();
        font.setWeight(QFont::Bold);  // 700
        return font;
      }
      case Qt::ForegroundRole:
        if (!look.rgb) return {};
        // The colour is packed with red in the high byte: 0xFF8000 becomes 255, 128, 0.
        return QColor(static_cast<int>((*look.rgb >> 16) & 0xFF), static_cast<int>((*look.rgb >> 8) & 0xFF),
                      static_cast<int>(*look.rgb & 0xFF));
      case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
      default: return {};
    }
  }

  CTreeListCtrl* tree_;
  const NavigationCtrl* control_;
  Rows* rows_;
  // True while code, not the user, moves the current row.
  bool programmatic_ = false;
};

// ---- the control ----------------------------------------------------------------------------

struct NavigationCtrl::Module {
  std::unique_ptr<CTreeListCtrl> tree;
  QPointer<TreeView> view;
  bool valueUnitColumns = true;
  // Minimum widths: FitColumns may show a column wider, but does not write the result back here.
  int32_t widths[3] = {TREE_COLUMN_LABEL_WIDTH, TREE_COLUMN_VALUE_WIDTH, TREE_COLUMN_UNIT_WIDTH};
  std::string label;
  // Index into tabImages_, where 0 is the default page picture.
  int32_t tabImage = 0;
};

NavigationCtrl::NavigationCtrl() : widget_(new NavigationWidget(this)) {
  // List 0 has to exist from the start, because LoadStdImageList adds to it and lists loaded later
  // are numbered after it.
  imageLists_.emplace_back();  // the standard list
  tabImages_.push_back(DefaultTabImage());
}

NavigationCtrl::~NavigationCtrl() {
  // The trees are destroyed with modules_ after this body, so the views must let go of them now.
  // The widget is detached before its disposal so that its destructor does not call back into a
  // control that is ending.
  for (auto& module : modules_)
    if (module->view) module->view->Detach();
  if (widget_) {
    widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }
}

HRESULT NavigationCtrl::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

int32_t NavigationCtrl::ModuleCount() const { return static_cast<int32_t>(modules_.size()); }

CTreeListCtrl* NavigationCtrl::Tree(int32_t moduleId) const {
  return ValidModule(moduleId) ? modules_[static_cast<size_t>(moduleId)]->tree.get() : nullptr;
}

QWidget* NavigationCtrl::TreeWidget(int32_t moduleId) const {
  return ValidModule(moduleId) ? modules_[static_cast<size_t>(moduleId)]->view.data() : nullptr;
}

// Gives the tree only if both the module and the item exist, so one null test covers either
// mistake.
CTreeListCtrl* NavigationCtrl::Checked(int32_t moduleId, int32_t item) const {
  CTreeListCtrl* tree = Tree(moduleId);
  return tree && tree->ValidItem(item) ? tree : nullptr;
}

// Shared frame of the item updates: the change runs only for a valid module and item, and
// otherwise the caller gets E_INVALIDARG with nothing altered.
template <class Change>
HRESULT NavigationCtrl::OnItem(int32_t moduleId, int32_t item, Change change) {
  CTreeListCtrl* tree = Checked(moduleId, item);
  if (!tree) return E_INVALIDARG;
  change(*tree);
  return S_OK;
}

const QImage* NavigationCtrl::ListImage(int32_t imageListId, int32_t index) const {
  if (imageListId < 0 || imageListId >= ImageListCount()) return nullptr;
  const auto& list = imageLists_[static_cast<size_t>(imageListId)];
  // Points into the list's own storage. Use it at once and do not keep it, since LoadStdImageList
  // can move the images of list 0.
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

std::vector<std::string> NavigationCtrl::ColumnHeaders(int32_t moduleId) const {
  if (!ValidModule(moduleId) || !modules_[static_cast<size_t>(moduleId)]->view) return {};
  const auto& h = modules_[static_cast<size_t>(moduleId)]->view->headers;
  return {h[0], h[1], h[2]};
}

// Reports the configured widths, not the fitted ones on screen. Hidden value and unit columns
// count as 0.
std::vector<int32_t> NavigationCtrl::ColumnWidths(int32_t moduleId) const {
  if (!ValidModule(moduleId)) return {};
  const Module& m = *modules_[static_cast<size_t>(moduleId)];
  if (!m.valueUnitColumns) return {m.widths[0], 0, 0};
  return {m.widths[0], m.widths[1], m.widths[2]};
}

std::string NavigationCtrl::TabText(int32_t moduleId) const {
  if (!ValidModule(moduleId) || !widget_) return {};
  return widget_->tabs->tabText(moduleId).toStdString();
}

int32_t NavigationCtrl::TabImage(int32_t moduleId) const {
  return ValidModule(moduleId) ? modules_[static_cast<size_t>(moduleId)]->tabImage : -1;
}

// ---- module switch and layout ---------------------------------------------------------------

void NavigationCtrl::SwitchModule(int32_t moduleId) {
  // Besides rejecting unknown modules, this ends a loop: Relayout sets the current tab, the
  // strip's signal calls this method again, and by then the module is already active_.
  if (!ValidModule(moduleId) || moduleId == active_) return;
  previous_ = active_;
  active_ = moduleId;
  if (ValidModule(previous_) && modules_[static_cast<size_t>(previous_)]->view)
    modules_[static_cast<size_t>(previous_)]->view->hide();
  Relayout();
}

void NavigationCtrl::Relayout() {
  if (!widget_) return;
  QTabBar* tabs = widget_->tabs;
  const int32_t tabHeight = tabs->count() > 0 ? tabs->sizeHint().height() : 0;
  // The strip takes its natural height at the bottom edge: in a widget 400 high, tabs 24 high
  // start at 376 and the tree ends at 371.
  tabs->setGeometry(0, widget_->height() - tabHeight, widget_->width(), tabHeight);
  if (!ValidModule(active_)) return;
  TreeView* view = modules_[static_cast<size_t>(active_)]->view;
  if (!view) return;
  const TreeArea area = TreeAreaOf(widget_->width(), widget_->height(), widget_->height() - tabHeight);
  // With no room left inside the insets the view is hidden, and a later resize shows it again.
  if (area.Empty()) {
    view->hide();
    return;
  }
  view->setGeometry(area.left, area.top, area.right - area.left, area.bottom - area.top);
  view->show();
  if (tabs->currentIndex() != active_) tabs->setCurrentIndex(active_);
}

void NavigationCtrl::LabelsChanged() {
  // A burst of changes shares one fit: the first one queues it and the others return here until it
  // has run. Measuring walks every item, so doing it per insert would slow the filling of a large
  // tree.
  if (fitPending_ || !widget_) return;
  fitPending_ = true;
  QMetaObject::invokeMethod(
      widget_, [widget = widget_] { widget->FitColumns(); }, Qt::QueuedConnection);
}

void NavigationCtrl::FitColumns() {
  // Cleared before measuring, so that a later label change can queue a new fit.
  fitPending_ = false;
  if (!widget_) return;
  const QSize tabs = widget_->tabs->count() > 0 ? widget_->tabs->sizeHint() : QSize(0, 0);
  PanelNeed need;
  for (const auto& module : modules_) {
    TreeView* view = module->view;
    if (!view) continue;
    // The label column fits its entries, the value and unit columns their headers.
    int32_t columns = 0;
    for (int32_t c = 0; c < (module->valueUnitColumns ? 3 : 1); ++c) {
      const int32_t need = c == 0 ? view->LabelNeed() : view->header()->sectionSizeHint(c);
      const int32_t width = FittedColumnWidth(module->widths[c], need);
      if (view->header()->sectionSize(c) != width) view->header()->resizeSection(c, width);
      columns += width;
    }
    const PanelNeed own = NavigationPanelNeed(columns, view->Chrome(), view->RowsHeight(), tabs.width(), tabs.height());
    // Takes the largest need over the modules, the inactive ones included, so that switching tabs
    // does not change the panel's size.
    need = {std::max(need.width, own.width), std::max(need.height, own.height)};
  }
  // Also ends the queued call that still arrives after NeededSize has done its work early.
  if (need == need_) return;
  need_ = need;
  // Makes the surrounding layout ask for sizeHint again.
  widget_->updateGeometry();
}

PanelNeed NavigationCtrl::NeededSize() {
  if (fitPending_) FitColumns();
  return need_;
}

// ---- members --------------------------------------------------------------------------------

HRESULT NavigationCtrl::Initialize(IUnknown* model, IUnknown* sdkManager) {
  model_.Reset();
  manager_.Reset();
  if (model) {
    const HRESULT hr = model->QueryInterface(IidOf<kv::guixml::IGuiXmlModel>(), model_.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
  }
  if (sdkManager) {
    const HRESULT hr = sdkManager->QueryInterface(IidOf<ISDKManager>(), manager_.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
  }
  return S_OK;
}

// With a null sink the control still works, but the reporting methods skip their messages and
// ExpandRoot does nothing.
HRESULT NavigationCtrl::SetCmdHandlerWnd(kv::gui::FrameCommandSink* commandSink) {
  // The tab strip exists from construction, so it takes the sink at once.
  sink_ = commandSink;
  return S_OK;
}

// Asks for the titles of shown columns only. A failure midway leaves the earlier titles already
// replaced, and the caller has to reset the rows for new titles to show.
HRESULT NavigationCtrl::SetHeaders(Module& module) {
  static const char* const kHeaderLabels[3] = {"naviColumnHeadLabel", "naviColumnHeadValue", "naviColumnHeadUnit"};
  if (!model_) return E_POINTER;
  const int32_t columns = module.valueUnitColumns ? 3 : 1;
  for (int32_t c = 0; c < columns; ++c) {
    std::string text;
    const HRESULT hr = model_->GetGuiLabel(kHeaderLabels[c], &text);
    if (FAILED(hr)) return hr;
    module.view->headers[c] = text;
  }
  return S_OK;
}

// Builds a module completely before adding it to modules_, so a failure up to that point leaves
// the existing modules and tabs as they were. The returned number serves as module id, index in
// modules_ and tab index alike, so the three must stay in step.
HRESULT NavigationCtrl::AddModule(const std::string& iconPath, const std::string& label, int32_t imageListId,
                                  const std::string& language, const std::string& moduleId, int32_t* moduleNumber) {
  if (!moduleNumber) return E_POINTER;
  if (!widget_) return E_UNEXPECTED;
  const int32_t number = ModuleCount();
  *moduleNumber = number;
  auto module = std::make_unique<Module>();
  module->tree = std::make_unique<CTreeListCtrl>(number, this);
  module->tree->SetLanguage(language);
  module->tree->SetModuleText(moduleId);
  module->view = new TreeView(module->tree.get(), this, widget_);
  module->view->imageListId = imageListId;
  module->label = label;

  // Deleting the module would not delete its view, which is a child of the panel, so that is done
  // here, after cutting it off from its tree.
  auto fail = [&](HRESULT hr) {
    module->view->Detach();
    delete module->view.data();
    return hr;
  };
  // Without a model or a module id the value stays empty and counts as success, which leaves the
  // defaults in force.
  auto feature = [&](const char* name, std::optional<std::string>* value) -> HRESULT {
    value->reset();
    if (!model_ || moduleId.empty()) return S_OK;
    return model_->GetModuleFeature(moduleId, name, value);
  };
  static const char* const kWidthFeatures[3] = {"InitialTreeColumnLabelWidth", "InitialTreeColumnValueWidth",
                                                "InitialTreeColumnUnitWidth"};
  std::optional<std::string> value;
  for (int32_t c = 0; c < 3; ++c) {
    const HRESULT hr = feature(kWidthFeatures[c], &value);
    if (FAILED(hr)) return fail(hr);
    // The default width already stored is the fallback, so an absent feature changes nothing.
    module->widths[c] = FeatureNumber(value, module->widths[c]);
  }
  HRESULT hr = feature("InitialMenuExpandLevels", &value);
  if (FAILED(hr)) return fail(hr);
  module->tree->SetExpandLevels(FeatureNumber(value, TREE_INITIAL_MENU_EXPAND_LEVELS));
  hr = feature("TreeValueUnitColumnsShow", &value);
  if (FAILED(hr)) return fail(hr);
  // Only the exact text "Disabled" hides the two columns; a missing feature or another value shows
  // them.
  module->valueUnitColumns = !(value && *value == "Disabled");
  hr = SetHeaders(*module);
  if (FAILED(hr)) return fail(hr);

  TreeView* view = module->view;
  view->header()->resizeSection(0, module->widths[0]);
  if (module->valueUnitColumns) {
    view->header()->resizeSection(1, module->widths[1]);
    view->header()->resizeSection(2, module->widths[2]);
  } else {
    view->setColumnHidden(1, true);
    view->setColumnHidden(2, true);
  }

  QImage icon;
  // An icon that is absent, unreadable or too large leaves tabImage at 0, the default page.
  if (!iconPath.empty() && icon.load(QString::fromStdString(iconPath)) && icon.width() <= kv::gui::kMaxPictureSide &&
      icon.height() <= kv::gui::kMaxPictureSide) {
    // The proportions are kept: a 32 by 16 icon becomes 16 by 8.
    tabImages_.push_back(icon.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    module->tabImage = static_cast<int32_t>(tabImages_.size()) - 1;
  }
  // Read before the move below, which leaves module empty.
  const int32_t tabImage = module->tabImage;
  // Has to come before insertTab: the first tab becomes current at once, and its signal calls
  // SwitchModule, which ignores a number that modules_ does not have yet.
  modules_.push_back(std::move(module));
  QTabBar* tabs = widget_->tabs;
  tabs->insertTab(number, QIcon(QPixmap::fromImage(tabImages_[static_cast<size_t>(tabImage)])),
                  QString::fromStdString(label));
  // Makes sure the first module is active; it returns at once if the tab signal has already done
  // so.
  if (number == 0) SwitchModule(std::max(tabs->currentIndex(), 0));
  tabs->show();
  // The tabs take the system's icon-title font once, with the first module.
  if (!tabFontSet_) {
    tabs->setFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    tabFontSet_ = true;
  }
  // Follows the font change, because the height of the tabs depends on it.
  Relayout();
  LabelsChanged();
  return S_OK;
}

// Makes the key colour in the low 24 bits of the mask apply to the strip, cuts it into images by
// the 16 pixel side and stores them as a new list. The id is the new last index. Callers pass a
// non-null id pointer.
HRESULT NavigationCtrl::AppendImageList(const QImage& strip, uint32_t mask, int32_t* imageListId) {
  const QImage keyed = kv::gui::ApplyKeyColour(strip, kv::gui::OleColor(mask & 0x00FFFFFF));
  const kv::gui::ImageStrip images(keyed, kImageSide, false);
  std::vector<QImage> list;
  for (int32_t i = 0; i < images.Count(); ++i) list.push_back(images.Image(i));
  imageLists_.push_back(std::move(list));
  *imageListId = ImageListCount() - 1;
  return S_OK;
}

HRESULT NavigationCtrl::LoadStdImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask) {
  if (!resources || imageLists_.empty()) return E_FAIL;
  const kv::gui::Picture picture = resources->LoadPicture(resourceId);
  if (picture.IsNone()) return E_FAIL;
  int32_t id = -1;
  kv::IgnoreFailed(AppendImageList(*picture.Image(), mask, &id), "AppendImageList");
  // Taken after AppendImageList, whose push_back may move the lists and would leave an earlier
  // reference dangling.
  auto& standard = imageLists_[0];
  standard.insert(standard.end(), imageLists_.back().begin(), imageLists_.back().end());
  // The new list was just a carrier. Removing it keeps the numbering: with three lists it was
  // number 3, and the next user list gets 3 again. Repeated loads extend list 0, so after ten
  // images the next load starts at index 10.
  imageLists_.pop_back();
  for (auto& module : modules_)
    if (module->view) module->view->viewport()->update();
  return S_OK;
}

HRESULT NavigationCtrl::LoadUserImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask,
                                          int32_t* imageListId) {
  if (!imageListId) return E_POINTER;
  *imageListId = -1;
  if (!resources) return E_FAIL;
  const kv::gui::Picture picture = resources->LoadPicture(resourceId);
  if (picture.IsNone()) return E_FAIL;
  return AppendImageList(*picture.Image(), mask, imageListId);
}

// A missing, unreadable or oversized file gives S_FALSE, which FAILED does not catch, so callers
// should look for the id -1. A strip may be eight times as wide as a single picture.
HRESULT NavigationCtrl::LoadUserImageListFromFile(const std::string& bitmapPath, uint32_t mask, int32_t* imageListId) {
  if (!imageListId) return E_POINTER;
  *imageListId = -1;
  QImage strip;
  if (bitmapPath.empty() || !strip.load(QString::fromStdString(bitmapPath)) ||
      strip.width() > kv::gui::kMaxPictureSide * 8 || strip.height() > kv::gui::kMaxPictureSide)
    return S_FALSE;
  return AppendImageList(strip, mask, imageListId);
}

// An unknown module is ignored and still gives S_OK.
HRESULT NavigationCtrl::SetActiveModule(int32_t moduleId) {
  SwitchModule(moduleId);
  return S_OK;
}

HRESULT NavigationCtrl::GetActiveModule(int32_t* moduleId) {
  if (!moduleId) return E_POINTER;
  // Without modules the output is left untouched although the result is S_OK, so the caller should
  // set it beforehand.
  if (!modules_.empty()) *moduleId = active_;
  return S_OK;
}

// Inserts with parent -1, which makes a root entry. An unknown module gives S_FALSE and leaves the
// handle unwritten.
HRESULT NavigationCtrl::AddRootMenu(int32_t moduleId, const std::string& id, const std::string& label, int32_t iconId,
                                    int32_t type, int32_t* itemHandle) {
  if (!itemHandle) return E_POINTER;
  CTreeListCtrl* tree = Tree(moduleId);
  if (!tree) return S_FALSE;
  *itemHandle = tree->InsertItem(id, label, iconId, type, -1);
  LabelsChanged();
  return S_OK;
}

HRESULT NavigationCtrl::InsertTreeItem(int32_t moduleId, int32_t parentItem, const std::string& id,
                                       const std::string& label, int32_t iconId, int32_t type, int32_t* itemHandle) {
  if (!itemHandle) return E_POINTER;
  CTreeListCtrl* tree = Tree(moduleId);
  if (!tree) return S_FALSE;
  if (!tree->ValidItem(parentItem)) return E_INVALIDARG;
  *itemHandle = tree->InsertItem(id, label, iconId, type, parentItem);
  LabelsChanged();
  return S_OK;
}

HRESULT NavigationCtrl::UpdateMenu(int32_t moduleId, int32_t itemHandle, const Variant& items) {
  CTreeListCtrl* tree = Checked(moduleId, itemHandle);
  if (!tree) return E_INVALIDARG;
  tree->ApplyMenuItems(itemHandle, items);
  if (sink_) {
    // Stored before the message goes out, because the message carries just the module and item; a
    // receiver can fetch the menu with GetLastMenu while handling it. Without a sink the stored
    // menu is not replaced.
    lastMenu_ = items;
    sink_->Navigate(kv::dtm::WM_ITEMGOTMENU, moduleId, static_cast<uint64_t>(itemHandle));
  }
  return S_OK;
}

HRESULT NavigationCtrl::UpdateVariable(int32_t moduleId, int32_t itemHandle, const std::string& value) {
  // Surrounding white space is cut from values, while units are stored as given. Neither queues a
  // fit, since those columns are sized by their headers and not by their entries.
  return OnItem(moduleId, itemHandle,
                [&](CTreeListCtrl& tree) { tree.SetItemText(itemHandle, 1, kv::Trim(value, kv::kWhiteSpace)); });
}

HRESULT NavigationCtrl::UpdateVariableUnit(int32_t moduleId, int32_t itemHandle, const std::string& unit) {
  return OnItem(moduleId, itemHandle, [&](CTreeListCtrl& tree) { tree.SetItemText(itemHandle, 2, unit); });
}

HRESULT NavigationCtrl::SelectTreeItem(int32_t moduleId, int32_t treeItem, int32_t forward) {
  CTreeListCtrl* tree = Tree(moduleId);
  if (!tree) return S_OK;
  if (!tree->ValidItem(treeItem)) return E_INVALIDARG;
  // The module is switched first, so that its tree is the one on show when the row is selected.
  SwitchModule(moduleId);
  tree->SelectItem(treeItem, forward != 0);
  return S_OK;
}

HRESULT NavigationCtrl::GetControlWindow(QWidget** window) {
  if (!window) return E_POINTER;
  *window = TreeWidget(active_);
  return S_OK;
}

HRESULT NavigationCtrl::VQSetFocus() {
  if (QWidget* tree = TreeWidget(active_)) tree->setFocus();
  return S_OK;
}

// Does the same as UpdateLabel, except that an unknown module counts as success here.
HRESULT NavigationCtrl::OnLanguageIDChangeTreeItem(int32_t moduleId, int32_t treeItem, const std::string& label) {
  CTreeListCtrl* tree = Tree(moduleId);
  if (!tree) return S_OK;
  if (!tree->ValidItem(treeItem)) return E_INVALIDARG;
  tree->SetItemText(treeItem, 0, label);
  LabelsChanged();
  return S_OK;
}

HRESULT NavigationCtrl::UpdateLabel(int32_t moduleId, int32_t treeItem, const std::string& label) {
  return OnItem(moduleId, treeItem, [&](CTreeListCtrl& tree) {
    tree.SetItemText(treeItem, 0, label);
    LabelsChanged();
  });
}

HRESULT NavigationCtrl::UpdateValidity(int32_t moduleId, int32_t itemHandle, bool valid) {
  return OnItem(moduleId, itemHandle, [&](CTreeListCtrl& tree) { tree.SetItemValidity(itemHandle, valid); });
}

HRESULT NavigationCtrl::UpdateDisplayValidity(int32_t moduleId, int32_t itemHandle, bool valid) {
  CTreeListCtrl* tree = Checked(moduleId, itemHandle);
  if (!tree) return E_INVALIDARG;
  if (sink_)
    sink_->Navigate(valid ? kv::dtm::WM_DISPLAYVALIDITYSET : kv::dtm::WM_DISPLAYVALIDITYRESET, moduleId,
                    static_cast<uint64_t>(itemHandle));
  tree->SetItemDisplayValidity(itemHandle, valid);
  return S_OK;
}

HRESULT NavigationCtrl::UpdateIcon(int32_t moduleId, int32_t treeItem, uint16_t icon) {
  return OnItem(moduleId, treeItem, [&](CTreeListCtrl& tree) {
    tree.SetItemIcon(treeItem, icon);
    LabelsChanged();  // a bold entry is wider
  });
}

HRESULT NavigationCtrl::UpdateMenuVisibilty(int32_t moduleId, int32_t treeItem, bool visible) {
  return OnItem(moduleId, treeItem, [&](CTreeListCtrl& tree) { tree.SetItemInMenu(treeItem, visible); });
}

HRESULT NavigationCtrl::SetConditionalLabels(int32_t moduleId, int32_t treeItem, const Variant& labels) {
  return OnItem(moduleId, treeItem, [&](CTreeListCtrl& tree) { tree.SetConditionalLabels(treeItem, labels); });
}

HRESULT NavigationCtrl::UpdateLabelRef(int32_t moduleId, int32_t treeItem, const Variant& labelRef) {
  return OnItem(moduleId, treeItem, [&](CTreeListCtrl& tree) {
    tree.ApplyLabelRef(treeItem, labelRef);
    LabelsChanged();
  });
}

HRESULT NavigationCtrl::GetLastMenu(Variant* menu) {
  if (!menu) return E_POINTER;
  *menu = lastMenu_;
  return S_OK;
}

HRESULT NavigationCtrl::ExpandRoot(int32_t moduleId) {
  CTreeListCtrl* tree = Tree(moduleId);
  if (!tree) return E_INVALIDARG;
  // The callback below uses sink_ without a test, so this check has to stay ahead of it. Without a
  // sink the tree is not expanded.
  if (!sink_) return S_OK;
  tree->ExpandRoot(
      [&](int32_t item) { sink_->Navigate(kv::dtm::WM_ITEMEXPANDED, moduleId, static_cast<uint64_t>(item)); });
  return S_OK;
}

HRESULT NavigationCtrl::OnLanguageIDChangeModuleItem(int32_t moduleId, const std::string& label,
                                                     const std::string& language) {
  if (!ValidModule(moduleId) || !widget_) return E_FAIL;
  Module& module = *modules_[static_cast<size_t>(moduleId)];
  // Set before the rows are reset, so that the texts read again afterwards are those of the new
  // language.
  module.tree->SetLanguage(language);
  module.label = label;
  widget_->tabs->setTabText(moduleId, QString::fromStdString(label));
  if (module.view) {
    kv::IgnoreFailed(SetHeaders(module), "SetHeaders");  // headers that cannot be read stay as they were
    module.view->RowsReset();
  }
  widget_->tabs->update();
  LabelsChanged();
  return S_OK;
}

// The part before the first slash names the module by the text given to AddModule, not by its
// number; the rest goes to the first tree that matches. "M1/a/b" switches to module "M1" and
// expands "a/b/".
HRESULT NavigationCtrl::ExpandTreePath(const std::string& treePath) {
  // The added slash lets a path with just a module name be split like the others: "M1" gives "M1"
  // and an empty rest. An empty path or one with a leading slash has no module name and ends
  // below.
  const std::string path = treePath + "/";
  const size_t slash = path.find('/');
  if (slash == 0) return S_OK;
  const std::string moduleText = path.substr(0, slash);
  for (int32_t m = 0; m < ModuleCount(); ++m) {
    if (modules_[static_cast<size_t>(m)]->tree->GetModuleText() != moduleText) continue;
    SwitchModule(m);
    modules_[static_cast<size_t>(m)]->tree->ExpandPath(path.substr(slash + 1));
    break;
  }
  return S_OK;
}

// ---- reports --------------------------------------------------------------------------------

void NavigationCtrl::ReportChildren(int32_t moduleId, int32_t message, int32_t item) {
  const CTreeListCtrl& tree = *Tree(moduleId);
  for (int32_t child : tree.Item(item).children) {
    sink_->Navigate(message, moduleId, static_cast<uint64_t>(child));
    if (!tree.Item(child).collapsed) ReportChildren(moduleId, message, child);
  }
}

void NavigationCtrl::TreeNotify(int32_t moduleId, int32_t message, int32_t item) {
  // Reported with the module of the tree that sent it, which need not be the active one (an
  // update of a hidden module's item).
  if (!sink_ || !ValidModule(moduleId)) return;
  // A selection change is translated and sent for the item itself; other messages pass unchanged,
  // once per visible descendant.
  if (message == kTreeSelChanged)
    sink_->Navigate(kv::dtm::WM_SELCHANGED, moduleId, static_cast<uint64_t>(item));
  else
    ReportChildren(moduleId, message, item);
}

}  // namespace kv::fparts
