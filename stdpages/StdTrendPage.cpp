// The trend page: curves from the start menu, points from the refresh cycle, the commands, the
// curve assignment and the printout.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QToolButton>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/PageWidget.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/Discard.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/PageSinkDefaults.h"
#include "stdpages/StdTexts.h"
#include "stdpages/StdTrend.h"
#include "stdpages/TrendViewer.h"

namespace kv::stdpages {

namespace {

// SetUp reads its definition and menu with online access, while SetStartMenu, get_Title and
// AssignCurves look up the definition in the offline status. TakePoint drops objects shown with
// offline access.
constexpr auto kOnlineAccess = static_cast<i_enumDDAccessType>(0), kOfflineAccess = static_cast<i_enumDDAccessType>(1);
// Slot k, 0 to 5, draws against Y axis k + 1, so slot 2 uses axis 3. That leaves scale number 0
// free to mean that a curve is not shown.
constexpr int kSlots = 6;

// Button names, tool-tip string ids and the 16×16 picture each one draws, by TrendButton.
struct ButtonInfo {
  const char* name;
  int32_t tip;
};
// The entries must stand in the order of the TrendButton values: the constructor and
// ApplyCurveAssignment index the table by button number, which is why the tip ids do not ascend. A
// misplaced entry would give a button the name and tip of another one.
constexpr ButtonInfo kButtons[kTrendButtonCount] = {
    {"cmdVOptimize", 2101}, {"cmdYScOpti", 2111}, {"cmdVHOptimize", 2103}, {"cmdHOptimize", 2102},
    {"chkLoop", 2104},      {"cmdConfig", 2109},  {"cmdAssignment", 2110}, {"cmdZoomP5", 2105},
    {"cmdZoomP2", 2106},    {"cmdZoomM2", 2107},  {"cmdZoomM5", 2108}};

// The pictures are painted in code on a transparent ground. The combined optimize button draws
// both arrow shapes over each other, and the four zoom buttons share one lens that differs only in
// its text. A number without a case gives an empty picture.
QIcon ButtonPicture(int button) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  auto arrowsV = [&] {
    p.drawLine(8, 1, 8, 14);
    p.drawLine(5, 4, 8, 1), p.drawLine(11, 4, 8, 1), p.drawLine(5, 11, 8, 14), p.drawLine(11, 11, 8, 14);
  };
  auto arrowsH = [&] {
    p.drawLine(1, 8, 14, 8);
    p.drawLine(4, 5, 1, 8), p.drawLine(4, 11, 1, 8), p.drawLine(11, 5, 14, 8), p.drawLine(11, 11, 14, 8);
  };
  auto lens = [&](const char* text) {
    p.drawEllipse(1, 1, 10, 10);
    p.drawLine(10, 10, 14, 14);
    QFont f = p.font();
    f.setPixelSize(7);
    p.setFont(f);
    p.drawText(QRect(1, 1, 11, 11), Qt::AlignCenter, text);
  };
  switch (button) {
    case kBtnVOptimize: arrowsV(); break;
    case kBtnHOptimize: arrowsH(); break;
    case kBtnVHOptimize: arrowsV(), arrowsH(); break;
    case kBtnYScOpti:
      p.drawLine(3, 1, 3, 14), p.drawLine(3, 14, 14, 14), p.drawLine(3, 10, 8, 4), p.drawLine(8, 4, 14, 7);
      break;
    case kBtnLoop: p.drawEllipse(1, 1, 10, 10), p.drawLine(10, 10, 14, 14), p.drawRect(4, 4, 4, 4); break;
    case kBtnConfig: p.drawRect(2, 2, 12, 12), p.drawLine(4, 6, 12, 6), p.drawLine(4, 10, 12, 10); break;
    case kBtnAssignment:
      p.drawLine(1, 4, 14, 4), p.drawLine(1, 8, 14, 8), p.drawLine(1, 12, 14, 12), p.drawLine(11, 1, 14, 4);
      break;
    case kBtnZoomP5: lens("+5"); break;
    case kBtnZoomP2: lens("+2"); break;
    case kBtnZoomM2: lens("-2"); break;
    case kBtnZoomM5: lens("-5"); break;
    default: break;
  }
  return QIcon(QPixmap::fromImage(image));
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char holds for bytes above 127 where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Initialize supplies the context and the online state, and SetStartMenu names the menu from which
// SetUp fills the curve slots. In each refresh cycle CollectRefreshData names the variables that
// still wait for a value, and ShowObject brings the objects back to TakePoint, which adds the
// points. Button clicks run through Command, and GetDocumentation draws the same viewer into a
// file. The slots in curves_ tie these paths together, so code that changes one must also keep the
// viewer's scale, title and unitUnread_ for that slot in step.
class TrendPage final
    : public kv::ComObject<TrendPage, PageSinkDefaults, PageControlDefaults, IDDPrint, IStdTrendPage, IWidgetControl> {
public:
  // The buttons are Qt children of widget_ and go with it; the page keeps bare pointers to them.
  // Layout needs the buttons to exist, so the explicit call comes last.
  TrendPage() : widget_(new gui::PageWidget([this] { Layout(); })) {
    widget_->setAutoFillBackground(true);
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));  // the application workspace colour
    widget_->setPalette(palette);
    widget_->resize(381, 293);
    viewer_ = new TrendViewer(widget_);
    viewer_->setObjectName("Trend");
    for (int b = 0; b < kTrendButtonCount; ++b) {
      auto* button = new QToolButton(widget_);
      button->setObjectName(kButtons[b].name);
      button->setIcon(ButtonPicture(b));
      button->setFixedSize(20, 20);
      // Only the loop button keeps a pressed state. Qt toggles it before it emits clicked, so
      // Command can read the new state with isChecked.
      button->setCheckable(b == kBtnLoop);
      QObject::connect(button, &QToolButton::clicked, widget_, [this, b] { Command(b); });
      buttons_[b] = button;
    }
    clock_ = [] { return std::chrono::system_clock::now(); };
    Layout();
  }
  ~TrendPage() override {
    for (auto& slot : curves_) slot = nullptr;
    for (auto& slot : applied_) slot = nullptr;
    // A printout lives no longer than the page: the files recorded by Print are removed here, so
    // whoever was given a path must have finished with the file before the last reference to the
    // page is released.
    for (const std::string& file : printFiles_) (void)QFile::remove(QString::fromStdString(file));
    if (widget_) widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }

  void Layout() {
    if (!widget_) return;
    // One button's size is enough for the calculation because the constructor gives them all the
    // same fixed size. LayoutTrendPage decides the positions and whether the viewer is shown at
    // all; this method only applies the result.
    const TrendLayout l = LayoutTrendPage(widget_->width(), widget_->height(), buttons_[kBtnVHOptimize]->width(),
                                          buttons_[kBtnVHOptimize]->height());
    for (int b = 0; b < kTrendButtonCount; ++b) buttons_[b]->move(l.buttons[b].left, l.buttons[b].top);
    if (l.viewerVisible) {
      viewer_->setGeometry(l.viewer.left, l.viewer.top, l.viewer.width, l.viewer.height);
      viewer_->setVisible(true);
    } else {
      viewer_->setVisible(false);
    }
  }

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = widget_;
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ---- IStdTrendPage
  HRESULT IsNaN(double& value, bool* result) override {
    if (!result) return E_POINTER;
    *result = kv::stdpages::IsNaN(value);
    return S_OK;
  }
  HRESULT get_Viewer(TrendViewer** viewer) override {
    if (!viewer) return E_POINTER;
    *viewer = viewer_;
    return S_OK;
  }
  HRESULT SetWallClock(std::function<std::chrono::system_clock::time_point()> clock) override {
    // An empty function is refused because Now calls the clock without testing it, and calling an
    // empty std::function throws.
    if (!clock) return E_INVALIDARG;
    clock_ = std::move(clock);
    return S_OK;
  }
  HRESULT get_PrintFolder(std::string* folder) override {
    if (!folder) return E_POINTER;
    return kv::brv::Guard([&] { *folder = PrintFolder(); });
  }

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override {
    return kv::brv::Guard([&] {
      NotNull(context);
      // The language is applied before the context is stored, so a context whose language cannot
      // be read is not kept. The online state read last decides later whether CollectRefreshData
      // asks for values or marks gaps.
      ApplyLanguage(Val<std::string>(context, &IDDContext::get_LanguageIdentifier));
      context_ = context;
      deviceOnline_ =
          Val<bool>(Get<IDDCommunication>(context, &IDDContext::get_Communication), &IDDCommunication::IsOnline);
    });
  }
  HRESULT QueryDisconnect(bool* result) override {
    if (!result) return E_POINTER;
    *result = true;
    return S_OK;
  }
  HRESULT Disconnect(bool* result) override {
    if (!result) return E_POINTER;
    // Only the context is dropped; the curves and the start menu name stay. Methods that can still
    // be called afterwards must therefore cope with a null context, as get_Title does by giving an
    // empty title and AssignCurves by returning.
    context_ = nullptr;
    *result = true;
    return S_OK;
  }
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override {
    return kv::brv::Guard([&] { TakePoint(access, object); });
  }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT LockGUI() override {
    if (widget_) widget_->setEnabled(false);
    return S_OK;
  }
  HRESULT UnlockGUI() override {
    if (widget_) widget_->setEnabled(true);
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    ApplyLanguage(language);
    return S_OK;
  }
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return S_OK; }
  HRESULT RefreshView(bool* result) override {
    // The result is cleared first so that a call in which SetUp raises still leaves false behind
    // along with the failure code.
    if (result) *result = false;
    return kv::brv::Guard([&] {
      const bool done = SetUp();
      if (result) *result = done;
    });
  }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT OnLockDataSet(const std::string&) override { return S_OK; }
  HRESULT OnUnlockDataSet(const std::string&) override { return S_OK; }

  // ---- IGUICtrl
  HRESULT SetStartMenu(i_enumDDAccessType, const std::string& menuName) override {
    return kv::brv::Guard([&] {
      // The name must pass two tests: the status has to know a definition for it, and the object
      // read for that definition has to carry an equal one. If either fails the call raises and
      // the previous start menu stays in force.
      ComPtr<IDDStatus> status = Get<IDDStatus>(NotNull(context_), &IDDContext::get_Status, kOfflineAccess);
      ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, menuName);
      bool same = false;
      if (definition) {
        ComPtr<ICDDObject> object = Get<ICDDObject>(status, &IDDStatus::ReadObject, definition.Get());
        same =
            object && Val<bool>(DefinitionOf(object.Get()), &ICDDDefinition::CompareToCDDDefinition, definition.Get());
      }
      if (!same) {
        const std::string name = definition ? Val<std::string>(definition, &ICDDDefinition::get_Name) : menuName;
        kv::brv::RaiseError(E_NOTIMPL, std::string("KvHartControls.OCX"), "DD-Object " + name + " not found");
      }
      // Naming the current start menu again does no work. A new name is stored before SetUp runs,
      // because SetUp looks the menu up by startMenu_.
      if (menuName == startMenu_) return;
      startMenu_ = menuName;
      // A start menu that cannot be read now is tried again at the next RefreshView.
      Ignore([&] { kv::Discard(SetUp()); });
    });
  }
  HRESULT get_Title(std::string* title) override {
    if (!title) return E_POINTER;
    return kv::brv::Guard([&] {
      title->clear();
      if (!context_) return;
      // Ignore tells whether the block ran through. If any step raises, for instance because the
      // menu cannot be read, the title falls back to the start menu's name in double quotes, so
      // the caller gets a text instead of an error.
      if (!Ignore([&] {
            ComPtr<IDDStatus> status = Get<IDDStatus>(context_, &IDDContext::get_Status, kOfflineAccess);
            ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, startMenu_);
            ComPtr<IDDProcessingModel> model = Get<IDDProcessingModel>(context_, &IDDContext::get_ProcessingModel);
            ComPtr<ICDDMenu> menu =
                Get<ICDDMenu>(model, &IDDProcessingModel::get_Menu, kOnlineAccess, definition.Get());
            *title = FilterLanguageText(Val<std::string>(NotNull(menu), &ICDDMenu::get_Label));
          }))
        *title = "\"" + startMenu_ + "\"";
    });
  }
  HRESULT CollectRefreshData(ICDDDefinitionSet* dynData) override {
    return kv::brv::Guard([&] {
      if (deviceOnline_) {
        NotNull(dynData);
        for (const auto& variable : curves_) {
          // Only a valid variable without a value is asked for; an available one needs no read,
          // and an invalid one is not part of the cycle.
          if (!variable || !Val<bool>(variable, &ICDDVariable::get_Validity) ||
              Val<bool>(variable, &ICDDVariable::get_Available))
            continue;
          Check(dynData->Insert(DefinitionOf(variable.Get()).Get()));
          ComPtr<ICDDDefinition> unit = Get<ICDDDefinition>(variable, &ICDDVariable::get_UnitVariable);
          // The unit variable is asked for together with its variable, since the axis title names
          // the unit only once it has been read. Several curves may share one unit variable, hence
          // the test before inserting.
          if (unit && !Val<bool>(dynData, &ICDDDefinitionSet::IsInSet, unit.Get())) Check(dynData->Insert(unit.Get()));
        }
        return;
      }
      // Without a device each shown curve is marked invalid once, stamped with the current time.
      // In the next cycle the mark is already -1 and the curve is skipped, so the gap is not
      // entered again and again.
      for (int k = 0; k < kSlots; ++k) {
        if (viewer_->CurveScale(k) == 0 || viewer_->CurveInvalid(k) == -1) continue;
        viewer_->SetCurveInvalid(k, -1);
        viewer_->SetCurveTime(k, Now());
      }
    });
  }
  HRESULT get_IsOnline(bool* online) override {
    if (!online) return E_POINTER;
    *online = deviceOnline_;
    return S_OK;
  }

  // ---- IDDPrint
  HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                           bool* result) override {
    if (!result) return E_POINTER;
    *result = false;
    return kv::brv::Guard([&] {
      const PrintRequest request = ParsePrintType(functionId, printType);
      // A request that is not handled or has an unusable size is no error: the call succeeds with
      // the result left false.
      if (!request.handled || !request.sizeOk) return;
      std::string path;
      viewer_->SetLockUpdate(true);
      // Print changes the ruler, border, buttons and markers of the viewer on the screen, so the
      // view is saved first. Print runs inside Ignore so that the restore below is reached even
      // when it raises; the failure then shows only as a false result.
      const int16_t view = viewer_->SaveView();
      const bool done = Ignore([&] { path = Print(request); });
      Ignore([&] {
        viewer_->RestoreView(view, true);
        viewer_->SetLockUpdate(false);
      });
      if (!done) return;
      if (printData) *printData = path;
      *result = true;
    });
  }

  void Command(int button);

private:
  // Sets two things that must agree: the apartment language, by which FilterLanguageText picks its
  // texts, and the viewer's own language number. Codes are compared exactly, and one that is not
  // in the table gives 9; "fr" gives 12 and "es" and "sp" both give 10.
  void ApplyLanguage(const std::string& language) {
    kv::SetApartmentLanguage(language);
    static const std::pair<const char*, int32_t> kLanguages[] = {{"de", 7},  {"fr", 12}, {"it", 16}, {"es", 10},
                                                                 {"sp", 10}, {"kn", 4},  {"jp", 17}};
    int32_t number = 9;
    for (const auto& [code, n] : kLanguages)
      if (language == code) number = n;
    viewer_->SetUserLanguage(number);
  }

  // The current local time to the whole second, as the viewer's time value.
  double Now() const {
    // Fractions of a second are lost here, so points taken within the same second carry the same
    // time. The tm fields count years from 1900 and months from 0: March 2024 arrives as 124 and 2
    // and is passed on as 2024 and 3.
    const std::time_t t = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    localtime_r(&t, &local);
    return TrendViewer::DateTimeValue(static_cast<int16_t>(local.tm_year + 1900),
                                      static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
                                      static_cast<int16_t>(local.tm_hour), static_cast<int16_t>(local.tm_min),
                                      static_cast<int16_t>(local.tm_sec), 0);
  }

  // Without raw the variable's current value is scaled. OptimizeYScale passes range bounds as raw,
  // so that they get the same factor as the points and can be compared with them.
  static double ScaledValue(ICDDVariable* variable, const double* raw = nullptr) {
    const double r =
        raw ? *raw
            : Val<double>(Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value), &ICDDCommonVariant::get_Double);
    // The namespace is spelled out because the plain name would find the member IsNaN, which has
    // other parameters. NaN returns before the factor is read, as scaling could not change it.
    if (kv::stdpages::IsNaN(r)) return r;
    double factor = 0;
    const bool read = Ignore([&] {
      factor = Val<double>(Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo), &ICDDType::get_ScalingFactor);
    });
    // A factor that could not be read is passed as null, so ScaleRaw can tell it from a factor
    // that was read as 0.
    return ScaleRaw(r, read ? &factor : nullptr);
  }

  // Whether the variable's unit variable holds no value from the device yet (UnitVariableSet).
  bool UnitUnread(ICDDVariable* variable) const {
    return !kv::context::UnitVariableSet(kv::context::OnlineStatus(context_.Get()).Get(),
                                         Get<ICDDDefinition>(variable, &ICDDVariable::get_UnitVariable).Get());
  }

  // The axis title: the label, then the unit the variable shows (ShownUnit: none while its unit
  // variable holds no value from the device) in brackets.
  std::string AxisTitle(ICDDVariable* variable, const std::string& label) const {
    // Label and unit are filtered separately and joined afterwards, because each may be a
    // multilingual text of its own. Label "Pressure" with unit "bar" gives "Pressure [bar]"; with
    // an empty unit the brackets are left out too.
    const std::string unit = ShownUnit(variable, context_.Get());
    std::string title = FilterLanguageText(label);
    if (!unit.empty()) title += " [" + FilterLanguageText(unit) + "]";
    return title;
  }

  // Takes the slot number and adds 1 for the axis. The axis starts again with wide limits and 0 to
  // 50 shown, since a range chosen for the former title may not suit the new values.
  void ResetAxis(int k, const std::string& title) {
    viewer_->SetYScText(k + 1, title);
    viewer_->SetYScRangeMin(k + 1, -1000000);
    viewer_->SetYScRangeMax(k + 1, 1000000);
    viewer_->SetYScActualRangeMin(k + 1, 0);
    viewer_->SetYScActualRangeMax(k + 1, 50);
  }

  void PutPoint(int k, ICDDVariable* variable) {
    const double x = ScaledValue(variable);
    // A value that is not a number is entered as 0 with the invalid mark. The time is set last in
    // both cases, after the value and the mark it belongs to, the same order as in
    // CollectRefreshData.
    if (kv::stdpages::IsNaN(x)) {
      viewer_->SetCurveValue(k, 0);
      viewer_->SetCurveInvalid(k, -1);
    } else {
      viewer_->SetCurveValue(k, x);
    }
    viewer_->SetCurveTime(k, Now());
  }

  bool PrivateDialogsEnabled() {
    ComPtr<IDDStatus> status = Get<IDDStatus>(context_, &IDDContext::get_Status, kOfflineAccess);
    ComPtr<ICDDDefinition> definition =
        Get<ICDDDefinition>(status, &IDDStatus::get_Definition, std::string("__BRV__PRIVATEDIALOGENABLED"));
    // A device description without this variable leaves the dialogs enabled. Where it exists, 0
    // disables them and any other value enables them. A definition whose variable cannot be had
    // raises, and SetUp then fails as a whole.
    if (!definition) return true;
    ComPtr<IDDProcessingModel> model = Get<IDDProcessingModel>(context_, &IDDContext::get_ProcessingModel);
    ComPtr<ICDDVariable> variable =
        Get<ICDDVariable>(model, &IDDProcessingModel::get_Variable, kOfflineAccess, definition.Get());
    return Val<int32_t>(Get<ICDDCommonVariant>(NotNull(variable), &ICDDVariable::get_Value),
                        &ICDDCommonVariant::get_Long) != 0;
  }

  // The curves from the start menu, once. The taken mark is set only when they were taken, so a
  // start menu that could not be read is tried again at the next call.
  bool SetUp() {
    // True means that there is nothing left to do or that the curves were taken by this call;
    // false means that an earlier call had already taken them. RefreshView passes this answer on
    // to the container.
    if (startMenu_.empty()) return true;
    if (curvesTaken_) return false;
    const bool dialogs = context_ ? PrivateDialogsEnabled() : true;
    buttons_[kBtnAssignment]->setEnabled(dialogs);
    buttons_[kBtnConfig]->setEnabled(dialogs);
    viewer_->SetUserDialogEnabled(dialogs);
    // All slots are emptied before reading, so that an attempt which broke off halfway leaves no
    // curves behind for the next one.
    for (int k = 0; k < kSlots; ++k) {
      curves_[k] = nullptr;
      viewer_->ClearCurve(k);
    }
    if (!context_) {
      curvesTaken_ = true;
      return true;
    }
    ComPtr<IDDStatus> status = Get<IDDStatus>(context_, &IDDContext::get_Status, kOnlineAccess);
    ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, startMenu_);
    ComPtr<IDDProcessingModel> model = Get<IDDProcessingModel>(context_, &IDDContext::get_ProcessingModel);
    ComPtr<ICDDMenu> menu = Get<ICDDMenu>(model, &IDDProcessingModel::get_Menu, kOnlineAccess, NotNull(definition));
    menu = Get<ICDDMenu>(model, &IDDProcessingModel::RecalcMenuObjects, kOnlineAccess, NotNull(menu));
    ComPtr<ICDDMenuItemList> items = Get<ICDDMenuItemList>(NotNull(menu), &ICDDMenu::get_MenuItems);
    int k = 0;
    for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
      ComPtr<ICDDDefinition> itemDefinition = Get<ICDDDefinition>(item, &ICDDMenuItem::get_Definition);
      // Other menu items are skipped without using up a slot: a menu of variable, sub-menu,
      // variable fills slots 0 and 1. The limit is tested after this filter, so the loop ends at
      // the seventh variable and not at the seventh item.
      if (!itemDefinition || Val<i_enumDDObjectKind>(itemDefinition, &ICDDDefinition::get_Kind) != i_ddoKVariableDef)
        continue;
      if (k > kSlots - 1) break;
      ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDMenuItem::get_Object);
      ComPtr<ICDDVariable> variable = Get<ICDDVariable>(NotNull(object), &ICDDObject::get_CastToVariable);
      NotNull(variable);
      // A variable that is not valid now still takes its slot, but with scale 0. The variables
      // after it thus keep their positions and axes.
      viewer_->SetCurveScale(k, Val<bool>(variable, &ICDDVariable::get_Validity) ? k + 1 : 0);
      const std::string description = Val<std::string>(item, &ICDDMenuItem::get_Description);
      std::string label;
      // The menu item's own description wins and serves as both curve name and axis label. Without
      // one the curve is named after the variable's definition, while the axis shows the
      // variable's label.
      if (!description.empty()) {
        viewer_->SetCurveName(k, FilterLanguageText(description));
        label = description;
      } else {
        viewer_->SetCurveName(k, Val<std::string>(DefinitionOf(variable.Get()), &ICDDDefinition::get_Name));
        label = Val<std::string>(variable, &ICDDVariable::get_Label);
      }
      ResetAxis(k, AxisTitle(variable.Get(), label));
      // Remembers whether the title just given lacks its unit for want of a read. TakePoint needs
      // this to tell a late unit from a changed one.
      unitUnread_[k] = UnitUnread(variable.Get());
      if (Val<bool>(variable, &ICDDVariable::get_Available)) PutPoint(k, variable.Get());
      curves_[k] = CopyVariable(variable.Get());
      ++k;
    }
    // Goes on from where the menu loop stopped, so a menu with two variables leaves slots 2 to 5
    // empty.
    for (; k < kSlots; ++k) {
      viewer_->SetCurveScale(k, 0);
      curves_[k] = nullptr;
    }
    curvesTaken_ = true;
    return true;
  }

  static ComPtr<ICDDVariable> CopyVariable(ICDDVariable* variable) {
    // CopyOf hands back a general object, which has to be cast to a variable again before a slot
    // can hold it. A null copy raises instead of silently emptying the slot.
    return Get<ICDDVariable>(NotNull(CopyOf(variable)), &ICDDObject::get_CastToVariable);
  }

  void TakePoint(i_enumDDAccessType access, ICDDObject* object) {
    if (lockUpdate_ || !deviceOnline_) return;
    // The container shows objects of several kinds; only variables from the online data set can
    // carry a point.
    if (!object || KindOf(object) != i_ddoKVariableDef || access == kOfflineAccess) return;
    ComPtr<ICDDDefinition> definition = DefinitionOf(object);
    for (int k = 0; k < kSlots; ++k) {
      if (!curves_[k]) continue;
      // Slots are matched by definition, not by object identity, because the object shown need not
      // be the one the slot holds. The loop does not stop at the first match: a variable assigned
      // to two curves gives a point to both.
      if (!Val<bool>(DefinitionOf(curves_[k].Get()), &ICDDDefinition::CompareToCDDDefinition, definition.Get()))
        continue;
      ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
      // Only a variable that carries its value may retitle the curve: while it waits for a read,
      // its unit variable may be unknown for a moment, and retitling then would wipe the curve.
      if (Val<bool>(NotNull(variable), &ICDDVariable::get_Available)) {
        const std::string title = AxisTitle(variable.Get(), Val<std::string>(variable, &ICDDVariable::get_Label));
        const bool unread = UnitUnread(variable.Get());
        if (viewer_->YScText(k + 1) != title) {
          // A title given before the unit was read from the device named no unit; once the unit
          // is read, the points taken meanwhile (in that unit) stay under the title naming it.
          if (unitUnread_[k] && !unread) {
            viewer_->SetYScText(k + 1, title);
          } else {
            viewer_->ClearCurve(k);
            ResetAxis(k, title);
          }
        }
        // The flag is renewed only after the title test, which needs its former value. Example:
        // the title was given while the unit was unread, so the flag is true; now the unit is
        // read, the title is replaced without clearing, and the flag becomes false.
        unitUnread_[k] = unread;
        PutPoint(k, variable.Get());
      }
      // The slot follows the latest object even when that has no value. CollectRefreshData then
      // sees the variable as not available and asks for it again.
      curves_[k] = CopyVariable(variable.Get());
    }
  }

  // Fits one axis to its curve. The extent of the points taken, the current value and the bounds
  // of the variable's type go to OptimizeAxis, whose answer sets both the axis limits and the part
  // shown.
  void OptimizeYScale(int k, ICDDVariable* variable) {
    double earliest, latest, low, high;
    viewer_->GetCurveExtent(k, earliest, latest, low, high);
    const double x = ScaledValue(variable);
    std::vector<double> mins, maxs;
    // A type whose ranges cannot be read is no reason to give up: the fit is then made with
    // whatever bounds were collected, possibly none.
    Ignore([&] {
      ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
      const int32_t last = Val<int32_t>(type, &ICDDType::get_MaxRangeNo);
      auto bound = [&](HRESULT (ICDDType::*member)(int32_t, ICDDCommonVariant**), int32_t r) {
        // A bound starts as NaN and stays so when it is open or cannot be read. Each range
        // therefore adds one entry to both lists, and equal positions belong to the same range;
        // with 1 as the last range number, both lists get two entries.
        double v = std::nan("");
        Ignore([&] {
          ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(type, member, r);
          Variant raw;
          Check(NotNull(value)->get_ValueAsVariant(&raw));
          if (raw.Type() == VT_EMPTY || raw.Type() == VT_NULL) return;  // an open bound
          const double d = Val<double>(value, &ICDDCommonVariant::get_Double);
          v = ScaledValue(variable, &d);
        });
        return v;
      };
      for (int32_t r = 0; r <= last; ++r) {
        mins.push_back(bound(&ICDDType::get_MinValues, r));
        maxs.push_back(bound(&ICDDType::get_MaxValues, r));
      }
    });
    const AxisFit fit = OptimizeAxis(x, low, high, mins, maxs);
    // Without a usable result the axis keeps its present limits.
    if (!fit.hasResult) return;
    viewer_->SetYScRangeMin(k + 1, fit.limits.min);
    viewer_->SetYScRangeMax(k + 1, fit.limits.max);
    viewer_->SetYScActualRangeMin(k + 1, fit.shown.min);
    viewer_->SetYScActualRangeMax(k + 1, fit.shown.max);
  }

  // Runs after the assignment dialog was closed with OK and brings the viewer in line with the new
  // contents of curves_. The texts are renewed first, then each slot is cleared, hidden or given
  // its name, title and scale.
  void ApplyCurveAssignment() {
    for (int b = 0; b < kTrendButtonCount; ++b)
      buttons_[b]->setToolTip(QString::fromStdString(FilterLanguageText(TrendString(kButtons[b].tip))));
    if (context_) {
      // The code is raised to upper case before comparing, so "de" and "DE" both give 7; anything
      // but German and French falls to 9.
      const std::string language = Upper(Val<std::string>(context_, &IDDContext::get_LanguageIdentifier));
      viewer_->SetUserLanguage(language == "DE" ? 7 : language == "FR" ? 12 : 9);
      viewer_->SetXScText(FilterLanguageText(TrendString(2100)));
    }
    if (startMenu_.empty()) return;
    for (int k = 0; k < kSlots; ++k) {
      if (!curves_[k]) {
        viewer_->ClearCurve(k);
        viewer_->SetCurveScale(k, 0);
        continue;
      }
      ComPtr<ICDDVariable> variable = curves_[k];
      // Here an invalid variable also loses its slot, unlike in SetUp, where it is kept with scale
      // 0.
      if (!Val<bool>(variable, &ICDDVariable::get_Validity)) {
        viewer_->ClearCurve(k);
        viewer_->SetCurveScale(k, 0);
        curves_[k] = nullptr;
        continue;
      }
      // applied_ remembers what this method last put into the slot. If a different variable takes
      // its place, the old points go, because they would otherwise continue as one line with the
      // new values. The same variable chosen again keeps its curve.
      if (applied_[k] && !Val<bool>(DefinitionOf(applied_[k].Get()), &ICDDDefinition::CompareToCDDDefinition,
                                    DefinitionOf(variable.Get()).Get()))
        viewer_->ClearCurve(k);
      applied_[k] = variable;
      viewer_->SetCurveScale(k, k + 1);
      const std::string label = Val<std::string>(variable, &ICDDVariable::get_Label);
      viewer_->SetCurveName(k, FilterLanguageText(label));
      // The title and the unit flag are set before TakePoint is called below. It builds its title
      // from the same label, finds no difference and so adds the point without clearing the curve.
      viewer_->SetYScText(k + 1, AxisTitle(variable.Get(), label));
      unitUnread_[k] = UnitUnread(variable.Get());
      if (Val<bool>(variable, &ICDDVariable::get_Available)) TakePoint(kOnlineAccess, variable.Get());
    }
  }

  void AssignCurves() {
    if (!context_) return;
    ComPtr<IDDStatus> status = Get<IDDStatus>(context_, &IDDContext::get_Status, kOfflineAccess);
    ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, startMenu_);
    ComPtr<ICDDMenu> menu;
    Ignore([&] {
      ComPtr<IDDProcessingModel> model = Get<IDDProcessingModel>(context_, &IDDContext::get_ProcessingModel);
      menu = Get<ICDDMenu>(model, &IDDProcessingModel::get_Menu, kOnlineAccess, definition.Get());
      // The recalculation has an Ignore of its own: if it raises, menu still holds what get_Menu
      // gave, and the dialog opens with that. Only a menu that cannot be had at all ends the
      // command, without a message.
      if (menu)
        Ignore([&] { menu = Get<ICDDMenu>(model, &IDDProcessingModel::RecalcMenuObjects, kOnlineAccess, menu.Get()); });
    });
    if (!menu) return;
    CurveAssignment dialog;
    dialog.SetMenu(menu.Get(), context_.Get());
    // The dialog works on its own fields, so curves_ stays as it is until OK; after Cancel the
    // method returns with nothing changed.
    for (int k = 0; k < kSlots; ++k) Check(dialog.SetVarField(k, curves_[k].Get()));
    dialog.Show(widget_);
    if (!dialog.OkPressed()) return;
    // The old reference is released before the slot's address is handed out. Writing over a filled
    // ComPtr through its address would leak the variable it held.
    for (int k = 0; k < kSlots; ++k) Check(dialog.GetVarField(k, curves_[k].ReleaseAndGetAddressOf()));
    ApplyCurveAssignment();
  }

  // The factor applies to the span shown, not to the magnification: the "+5" button passes 1/5 and
  // the "-5" button passes 5. Both ends of a range are read before either is set, since the second
  // would otherwise be computed from a changed range.
  void Zoom(double factor) {
    viewer_->SetLockUpdate(true);
    for (int a = 1; a <= kTrendAxes; ++a) {
      const TrendRange r = ZoomRange({viewer_->YScActualRangeMin(a), viewer_->YScActualRangeMax(a)}, factor);
      viewer_->SetYScActualRangeMin(a, r.min);
      viewer_->SetYScActualRangeMax(a, r.max);
    }
    const TrendRange t = ZoomRange({viewer_->XScActualRangeMin(), viewer_->XScActualRangeMax()}, factor);
    viewer_->SetXScActualRangeMin(t.min);
    viewer_->SetXScActualRangeMax(t.max);
    viewer_->SetLockUpdate(false);
  }
  // FitTime and FitValues leave the update lock to Command, so that the combined button can run
  // both under a single lock.
  void FitTime() {
    viewer_->SetXScActualRangeMax(viewer_->XScDataRangeMax());
    viewer_->SetXScActualRangeMin(viewer_->XScDataRangeMin());
  }
  void FitValues() {
    for (int a = 1; a <= kTrendAxes; ++a) {
      // An axis without a curve has no data to fit, so its range is left alone.
      if (!viewer_->YScInUse(a)) continue;
      viewer_->SetYScActualRangeMax(a, viewer_->YScDataRangeMax(a));
      viewer_->SetYScActualRangeMin(a, viewer_->YScDataRangeMin(a));
    }
  }

  // The printout file of the request (empty for a type other than BMP and EMF).
  std::string Print(const PrintRequest& request) {
    // A shown curve without a marker, which reads as -1, gets its own number as marker, so that
    // the curves can be told apart in print.
    for (int k = 0; k < kTrendCurves; ++k)
      if (viewer_->CurveScale(k) != 0 && viewer_->CurveMarker(k) == -1) viewer_->SetCurveMarker(k, k);
    viewer_->SetRuler(false);
    viewer_->SetBorderStyle(0);
    viewer_->SetCurveButtons(false);
    viewer_->SetDockingScales(false);
    viewer_->SetFollowModeButton(false);
    const bool bmp = request.type == "BMP", emf = request.type == "EMF";
    if (!bmp && !emf) return {};
    // Qt replaces the XXXXXX to create a file with an unused name. An EMF request is answered with
    // a PDF file. Automatic removal stays on while drawing, so any error raised below also deletes
    // the unfinished file.
    QTemporaryFile file(QString::fromStdString(PrintFolder()) + (bmp ? "/BRVXXXXXX.BMP" : "/BRVXXXXXX.PDF"));
    file.setAutoRemove(true);
    if (!file.open()) kv::brv::RaiseError(75);  // path/file access error
    const QString path = file.fileName();
    // Closing keeps the file and its name on disk; the image or the PDF writer then opens it again
    // by path.
    file.close();
    bool written = false;
    if (bmp) {
      QImage image(request.width, request.height, QImage::Format_RGB32);
      if (image.isNull()) kv::brv::RaiseError(7);  // out of memory
      image.fill(Qt::white);
      {
        // The inner block ends the painter before the image is saved, so that all drawing has
        // reached the image.
        QPainter painter(&image);
        viewer_->DrawTo(painter, QRect(0, 0, request.width, request.height));
      }
      written = image.save(path, "BMP");
    } else {
      QPdfWriter pdf(path);
      // The requested size is in hundredths of a millimetre for this type: a width of 21000 makes
      // a page 210 mm wide. For BMP the same fields are taken as pixels.
      pdf.setPageSize(QPageSize(QSizeF(request.width / 100.0, request.height / 100.0), QPageSize::Millimeter));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      // Must match the 96 passed to paintRectPixels below, or the drawing would not fill the page.
      // At 96 dots per inch, 210 mm are about 794 pixels.
      pdf.setResolution(96);
      QPainter painter(&pdf);
      written = painter.isActive();
      if (written) viewer_->DrawTo(painter, QRect(QPoint(0, 0), pdf.pageLayout().paintRectPixels(96).size()));
      // end stands first so that it runs even when written is already false; it finishes the
      // document, and its own failure counts as well.
      written = painter.end() && written;
    }
    if (!written) kv::brv::RaiseError(75);
    // From here the file outlives this method, and printFiles_ takes over the duty of having it
    // deleted with the page.
    file.setAutoRemove(false);
    printFiles_.push_back(path.toStdString());
    return path.toStdString();
  }

  // A per-user folder for printouts, made user-only.
  std::string PrintFolder() {
    const std::string folder = QDir::tempPath().toStdString() + "/kv-trend-" + std::to_string(::getuid());
    // An existing folder is accepted at first, because every printout after the first meets it;
    // the checks below then decide whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) kv::brv::RaiseError(75);
    struct stat info {};
    // lstat does not follow links, so a link in the folder's place is refused, as is a folder of
    // another user or one open to group or others. Mode 0700 passes; 0750 gives 050 under the mask
    // and raises.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
      kv::brv::RaiseError(75);
    return folder;
  }

  gui::PageWidget* widget_;
  TrendViewer* viewer_ = nullptr;
  std::array<QAbstractButton*, kTrendButtonCount> buttons_{};
  ComPtr<IDDContext> context_;
  std::string startMenu_;
  // Set once SetUp has gone through; while it is false, each RefreshView tries again.
  bool curvesTaken_ = false;
  // curves_ holds the variable of each slot, null where the slot is empty; applied_ holds what
  // ApplyCurveAssignment last showed there and serves only for comparison.
  std::array<ComPtr<ICDDVariable>, kSlots> curves_, applied_;
  std::array<bool, kSlots> unitUnread_{};  // the curve's title was given before its unit was read
  std::function<std::chrono::system_clock::time_point()> clock_;
  std::vector<std::string> printFiles_;
};

// Single entry for all button clicks. The lambda returns nothing: the viewer and zoom calls in its
// return statements are void as well.
void TrendPage::Command(int button) {
  const HRESULT hr = kv::brv::Guard([&] {
    switch (button) {
      case kBtnZoomP5: return Zoom(1.0 / 5);
      case kBtnZoomP2: return Zoom(1.0 / 2);
      case kBtnZoomM2: return Zoom(2);
      case kBtnZoomM5: return Zoom(5);
      case kBtnHOptimize:
        viewer_->SetLockUpdate(true);
        FitTime();
        return viewer_->SetLockUpdate(false);
      case kBtnVOptimize:
        viewer_->SetLockUpdate(true);
        FitValues();
        return viewer_->SetLockUpdate(false);
      case kBtnVHOptimize:
        viewer_->SetLockUpdate(true);
        FitTime();
        FitValues();
        return viewer_->SetLockUpdate(false);
      case kBtnYScOpti:
        for (int k = 0; k < kSlots; ++k)
          if (curves_[k]) OptimizeYScale(k, curves_[k].Get());
        return;
      // The loop button is a switch, so its present state is passed on rather than a fixed value.
      case kBtnLoop: return viewer_->SetZoomEnabled(buttons_[kBtnLoop]->isChecked());
      case kBtnConfig: kv::Discard(viewer_->ShowConfigDialog()); return;
      case kBtnAssignment: return AssignCurves();
      default: return;
    }
  });
  // A click has no caller that could receive an error code, so a failure is shown to the user
  // here, with source and description from the error record if there is one.
  if (FAILED(hr)) {
    const auto record = kv::GetErrorInfo();
    kv::brv::ShowError(kv::brv::BRVError(kv::brv::ErrorNumberOf(hr), record ? record->source : std::string(),
                                         record ? record->description : std::string()));
  }
}

namespace {}  // namespace

HRESULT CreateStdTrendPage(IUnknown* outer, REFIID iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  // The temporary reference lasts until QueryInterface has returned. On success the caller's
  // reference keeps the page alive; for an interface the page does not have, the page is destroyed
  // right away.
  return kv::MakeCom<TrendPage>()->QueryInterface(iid, object);
}

}  // namespace kv::stdpages
