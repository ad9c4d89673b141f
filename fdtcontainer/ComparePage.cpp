/*
 * Shows parameter values side by side and copies them across, either between a snapshot of the
 * offline data set and the device, or between the offline data sets of two DTMs when diagnosis_ is
 * set. Init prepares the page, a click on the compare button reads the device on a fiber, and the
 * grid's copy events come back through GridEvents to CopyRow. names_, old_ and the grid's rows
 * share one numbering, so they must be filled and cleared together. Copies change only the data
 * sets; Download then asks the DTM to write the changes.
 */
#include "fdtcontainer/ComparePage.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/CompareWidget.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComServer.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"
#include "stdpages/ModelAccess.h"

namespace kv::fdtcontainer {
namespace {

using kv::stdpages::Check;
using kv::stdpages::Get;
using kv::stdpages::Val;

// The page's own texts with their German and French; FilterLanguageText gives the session's language.
constexpr const char* kTitle = "DD Comparison tool|de|DD-Vergleichswerkzeug|fr|Outil de comparaison DD";
// The default text comes first, followed by pairs of language code and text, all divided by bars.
// Adjacent literals join without a gap, so the blank at the end of a piece is part of the
// sentence.
constexpr const char* kQuestion =
    "Comparison with other DTM was not initiated, do you want to compare current data set with device data?"
    "|de|Ein Vergleich mit einem anderen DTM wurde nicht gestartet. Möchten Sie den aktuellen Datensatz mit den "
    "Daten des Geräts vergleichen?"
    "|fr|Aucune comparaison avec un autre DTM n'a été lancée. Voulez-vous comparer le jeu de données actuel avec "
    "les données de l'appareil ?";
constexpr const char* kCompareTip =
    "Compare with device data|de|Mit den Gerätedaten vergleichen|fr|Comparer avec les données de l'appareil";
constexpr const char* kSaveTip =
    "Download all changes to device|de|Alle Änderungen ins Gerät schreiben|fr|Écrire toutes les modifications dans "
    "l'appareil";
constexpr const char* kNotConnected =
    "Device is not connected|de|Gerät ist nicht verbunden|fr|L'appareil n'est pas connecté";
constexpr const char* kNotInitiated =
    "Comparison is not initiated, aborting...|de|Vergleich wurde nicht gestartet, Abbruch...|fr|La comparaison n'a "
    "pas été lancée, abandon...";
constexpr const char* kParameterCaption = "Parameter|de|Parameter|fr|Paramètre";
constexpr const char* kDeviceCaptions[] = {"Old value|de|Alter Wert|fr|Ancienne valeur",
                                           "Device Value|de|Gerätewert|fr|Valeur de l'appareil"};
constexpr const char* kTwoDtmCaptions[] = {"Own value|de|Eigener Wert|fr|Valeur propre",
                                           "Compared device value|de|Wert des verglichenen Geräts|fr|Valeur de "
                                           "l'appareil comparé"};

// The grid's format string: the parameter caption and the two value captions in the session's language.
std::string Captions(const char* const (&values)[2]) {
  // The tabs match GridCaptions, which cuts the text at them. The parameter type, a reference to
  // an array of two, makes the compiler refuse any other number of value captions.
  return FilterLanguageText(kParameterCaption) + "\t" + FilterLanguageText(values[0]) + "\t" +
         FilterLanguageText(values[1]);
}

// The buttons' tool tips in the session's language.
void PutToolTips(QToolButton* compare, QToolButton* save) {
  compare->setToolTip(QString::fromStdString(FilterLanguageText(kCompareTip)));
  save->setToolTip(QString::fromStdString(FilterLanguageText(kSaveTip)));
}

// A parameter of a compared menu (IsCompareParameter).
struct Parameter {
  // The name is kept beside the definition because rows are matched by name: the definition
  // belongs to one model, while the name can be looked up in another.
  kv::ComPtr<ICDDDefinition> definition;
  std::string name;
};

// Looks at the menu's direct items only and does not descend into submenus. Items without a
// definition are skipped. The order is that of the menu, and it decides the row numbers.
std::vector<Parameter> Parameters(ICDDMenu* menu) {
  std::vector<Parameter> out;
  kv::ComPtr<ICDDMenuItemList> items = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  const int32_t count = Val<int32_t>(items, &ICDDMenuItemList::get_Count);
  for (int32_t i = 0; i < count; ++i) {
    kv::ComPtr<ICDDMenuItem> item = Get<ICDDMenuItem>(items, &ICDDMenuItemList::get_Item, i);
    kv::ComPtr<ICDDDefinition> definition = item ? Get<ICDDDefinition>(item, &ICDDMenuItem::get_Definition) : nullptr;
    if (!definition) continue;
    std::string name = Val<std::string>(definition, &ICDDDefinition::get_Name);
    if (IsCompareParameter(Val<i_enumDDObjectKind>(definition, &ICDDDefinition::get_Kind), name))
      out.push_back({definition, std::move(name)});
  }
  return out;
}

kv::ComPtr<IDDProcessingModel> ModelOf(IDDContext* context) {
  return Get<IDDProcessingModel>(context, &IDDContext::get_ProcessingModel);
}

kv::ComPtr<IDDStatus> StatusOf(IDDContext* context, i_enumDDAccessType access) {
  return Get<IDDStatus>(context, &IDDContext::get_Status, access);
}

// A parameter's variable in a data set as it stands (null when the data set has none).
kv::ComPtr<ICDDVariable> StoredVariable(IDDContext* context, i_enumDDAccessType access, ICDDDefinition* definition) {
  // Reads the status alone and never goes through the processing model, so it starts no read of
  // its own accord.
  kv::ComPtr<ICDDObject> object = Get<ICDDObject>(StatusOf(context, access), &IDDStatus::ReadObject, definition);
  return object ? Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable) : nullptr;
}

// A parameter's variable in the offline data set; through the engine when its type is undefined.
kv::ComPtr<ICDDVariable> OfflineVariable(IDDContext* context, ICDDDefinition* definition) {
  // The stored variable is tried first. The engine is asked both when the data set has no variable
  // and when the one it has is still of undefined type.
  kv::ComPtr<ICDDVariable> variable = StoredVariable(context, i_ddmaTOffline, definition);
  if (!variable || kv::stdpages::PageCalls::TypeKindOf(variable.Get()) == i_ddvTUndefined)
    variable = Get<ICDDVariable>(ModelOf(context), &IDDProcessingModel::ReadVariable, i_ddmaTOffline, definition);
  return variable;
}

kv::ComPtr<ICDDCommonVariant> ValueOf(ICDDVariable* variable) {
  return Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
}

// Stores a value into the offline data set through the engine (which marks it to be written).
void WriteOffline(IDDContext* context, ICDDDefinition* definition, ICDDCommonVariant* value) {
  i_enumDDBuiltinResponses response = i_BI_SUCCESS;
  Check(ModelOf(context)->WriteVariableValue(i_ddmaTOffline, definition, value, &response));
}

// The buttons' pictures: two pages side by side (compare) and an arrow into a device (download).
QIcon ButtonIcon(bool compare) {
  QPixmap p(20, 20);
  // A new QPixmap has undefined contents, so it must be cleared before drawing.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (compare) {
    g.setBrush(Qt::white);
    g.drawRect(1, 3, 8, 14);
    g.drawRect(11, 3, 8, 14);
    g.setPen(QColor(0, 0, 160));
    // Draws at y 6, 9, 12 and 15: four text lines inside each sheet, which reaches from 3 to 17.
    for (int y = 6; y < 16; y += 3) {
      g.drawLine(3, y, 7, y);
      g.drawLine(13, y, 17, y);
    }
  } else {
    g.setBrush(QColor(70, 110, 170));
    g.drawRect(4, 12, 12, 7);
    g.setBrush(QColor(0, 120, 0));
    g.setPen(Qt::NoPen);
    g.drawPolygon(QPolygon(
        {QPoint(8, 1), QPoint(12, 1), QPoint(12, 6), QPoint(15, 6), QPoint(10, 11), QPoint(5, 6), QPoint(8, 6)}));
  }
  return QIcon(p);
}

}  // namespace

// The grid's events, forwarded to the page until it goes.
class ComparePage::GridEvents final : public kv::ComObject<GridEvents, _ctrlGridEvents> {
public:
  // page_ is not counted: the page owns this sink, and a counted pointer back would keep both
  // alive for ever. The page must therefore call Forget before it goes; events that arrive later
  // do nothing.
  explicit GridEvents(ComparePage* page) : page_(page) {}
  void Forget() { page_ = nullptr; }
  HRESULT firstToSecond(int32_t row) override { return Copy(row, true); }
  HRESULT SecondToFirst(int32_t row) override { return Copy(row, false); }
  HRESULT DisplayHelp(int32_t, int32_t, float, float) override { return S_OK; }
  HRESULT Click(int32_t) override { return S_OK; }

private:
  // The grid hears S_OK in every case, because CopyRow deals with its own failures.
  HRESULT Copy(int32_t row, bool firstToSecond) {
    if (page_) page_->CopyRow(row, firstToSecond);
    return S_OK;
  }
  ComparePage* page_;
};

// Builds the buttons and the grid, and connects the grid's events last, when the widgets they lead
// to exist. The handlers capture this uncounted, so the destructor has to silence them.
ComparePage::ComparePage() {
  auto* root = new CompareWidget("ctrlCompare");
  root->onResize = [this] { Relayout(); };
  root_ = root;
  root->resize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
  picButtons_ = new QWidget(root);
  picButtons_->setObjectName("picButtons");
  picGrid_ = new QWidget(root);
  picGrid_->setObjectName("picGrid");
  auto button = [&](const char* name, int32_t left, bool compare) {
    auto* b = new QToolButton(picButtons_);
    b->setObjectName(name);
    // In pixels the buttons are 66 by 24. The first starts at 4 and ends at 70, and the second
    // starts at 71, which leaves one pixel between them.
    b->setGeometry(Pixels(left), Pixels(60), Pixels(1000), Pixels(360));
    b->setIcon(ButtonIcon(compare));
    return b;
  };
  btSelfCompare_ = button("btSelfCompare", 60, true);
  btSave_ = button("btSave", 1065, false);
  PutToolTips(btSelfCompare_, btSave_);
  // With root as the context object, Qt cuts the connection when the root widget is destroyed, so
  // the captured page is not called from a button after that.
  QObject::connect(btSelfCompare_, &QToolButton::clicked, root, [this] { CompareWithDevice(); });
  QObject::connect(btSave_, &QToolButton::clicked, root, [this] { Download(); });
  // The grid sits in its area from the start.
  grid_ = kv::MakeCom<CompareGrid>();
  QWidget* gridWidget = nullptr;
  if (SUCCEEDED(grid_->GetWidget(&gridWidget))) {
    // setParent hides a widget even if it was visible before, so show must follow it. The grid
    // watches its widget through a QPointer and notices if this parent deletes it first.
    gridWidget->setParent(picGrid_);
    gridWidget->show();
  }
  gridEvents_ = kv::MakeCom<GridEvents>(this);
  kv::IgnoreFailed(grid_->SetEventSink(gridEvents_.Get()), "SetEventSink");
  Relayout();
}

// Events are cut off before anything they use is released: the sink forgets the page, then the
// grid loses the sink. The snapshot variables go before the context they came from. The root
// forgets its resize handler before it is disposed of, since Relayout must not run on a page that
// is half gone.
ComparePage::~ComparePage() {
  if (gridEvents_) gridEvents_->Forget();
  if (grid_) kv::IgnoreFailed(grid_->SetEventSink(nullptr), "SetEventSink");
  old_.clear();
  grid_ = nullptr;
  gridEvents_ = nullptr;
  menu_ = nullptr;
  context_ = nullptr;
  dtm_ = nullptr;
  diagnosis_ = nullptr;
  if (root_) root_->Forget();
  kv::gui::DisposeWidget(root_.data());
}

QWidget* ComparePage::Root() const { return root_.data(); }

CompareGrid* ComparePage::Grid() const { return grid_.Get(); }

HRESULT ComparePage::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = root_.data();
  // The root is a guarded pointer that turns null when Qt deletes the widget with its parent; from
  // then on the page has no widget to give.
  return root_ ? S_OK : E_UNEXPECTED;
}

// Puts a button strip of 495 twips, 33 pixels, above the grid. The lower bound of 0 covers a page
// that is shorter than the strip. Sizing the grid's widget makes the grid lay out its own rows
// through its resize handler.
void ComparePage::Relayout() {
  if (!root_) return;
  const int32_t buttonsHeight = Pixels(495);
  picButtons_->setGeometry(0, 0, root_->width(), buttonsHeight);
  picGrid_->setGeometry(0, buttonsHeight, root_->width(), std::max(0, root_->height() - buttonsHeight));
  QWidget* gridWidget = nullptr;
  if (CompareGrid* grid = Grid(); grid && SUCCEEDED(grid->GetWidget(&gridWidget)))
    gridWidget->setGeometry(0, 0, picGrid_->width(), picGrid_->height());
}

// The message goes to the context's error handler. Without a context or a handler it is dropped,
// and the handler's answer has no effect here.
void ComparePage::ReportError(const std::string& message) {
  if (!context_) return;
  kv::ComPtr<IDDError> errors;
  if (FAILED(context_->get_ErrorHandler(errors.ReleaseAndGetAddressOf())) || !errors) return;
  i_enumHandlerResult result{};
  kv::IgnoreFailed(errors->EvaluationError(message, &result), "EvaluationError");
}

// Takes over the DTM and chooses the kind of comparison. Apart from a null result pointer the call
// returns S_OK, and *result tells whether the page may be used. It reads nothing from the device:
// that waits for the compare button.
HRESULT ComparePage::Init(const std::string& invokeId, const std::string&, IUnknown* dtm, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  invokeId_ = invokeId;
  dtm_ = dtm;
  // Cleared first, so that a DTM without a context provider cannot leave the context of an earlier
  // Init in place.
  context_ = nullptr;
  if (auto provider = kv::QueryAs<IContextProvider>(dtm))
    if (FAILED(provider->get_ContextObject(context_.ReleaseAndGetAddressOf()))) context_ = nullptr;
  // Must come before the texts below, because FilterLanguageText picks the language that is set
  // here.
  FollowContextLanguage(context_.Get());
  // The tool tips were set before the page knew the session's language.
  PutToolTips(btSelfCompare_, btSave_);
  _ctrlGrid* grid = grid_.Get();
  // Set for both kinds of comparison; CompareValues replaces these captions when a device
  // comparison finds its menu.
  kv::IgnoreFailed(grid->put_FormatString(Captions(kTwoDtmCaptions)), "put_FormatString");
  if (diagnosis_) {
    *result = InitTwoDtms() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (!context_) return S_OK;
  kv::ComPtr<IDDGUI> gui;
  if (FAILED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) || !gui) return S_OK;
  // No delay: the question waits for the user's answer.
  i_enumDDBuiltinResponses answer = i_BI_ERROR;
  // The answer is preset to i_BI_ERROR, so anything but a clear success leaves *result false.
  if (FAILED(gui->ShowUserMessage(i_ddmIQuestion, FilterLanguageText(kTitle), FilterLanguageText(kQuestion), nullptr,
                                  "", -1, &answer)))
    return S_OK;
  *result = answer == i_BI_SUCCESS ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Fills the grid from the offline data sets of both DTMs. Rows come first from menu 0, then from
// menu 1 for names not seen yet. With A and B in menu 0 and B and C in menu 1, the rows are 0 for
// A, 1 for B and 2 for C.
bool ComparePage::InitTwoDtms() {
  kv::ComPtr<IDDContext> models[2];
  kv::ComPtr<ICDDMenu> menus[2];
  for (int32_t side = 0; side < 2; ++side) {
    kv::IgnoreFailed(diagnosis_->get_ComponentModel(side, models[side].ReleaseAndGetAddressOf()), "get_ComponentModel");
    kv::IgnoreFailed(diagnosis_->get_UploadMenu(side, menus[side].ReleaseAndGetAddressOf()), "get_UploadMenu");
  }
  // Both models and both menus are needed; if one is missing, nothing is added and the user is
  // told.
  if (!models[0] || !models[1] || !menus[0] || !menus[1]) {
    ReportError(FilterLanguageText(kNotInitiated));
    return false;
  }
  _ctrlGrid* grid = grid_.Get();
  names_.clear();
  old_.clear();
  const HRESULT hr = kv::brv::Guard([&] {
    for (const Parameter& p : Parameters(menus[0].Get())) {
      // Each model has its own definitions, so the partner is looked up by name. If there is none,
      // the row is still added, with a null second variable.
      kv::ComPtr<ICDDDefinition> other =
          Get<ICDDDefinition>(StatusOf(models[1].Get(), i_ddmaTOffline), &IDDStatus::get_Definition, p.name);
      kv::ComPtr<ICDDVariable> first = OfflineVariable(models[0].Get(), p.definition.Get());
      kv::ComPtr<ICDDVariable> second = other ? OfflineVariable(models[1].Get(), other.Get()) : nullptr;
      names_.push_back(p.name);
      Check(grid->AddItem(first.Get(), second.Get()));
    }
    for (const Parameter& p : Parameters(menus[1].Get())) {
      // names_ does two jobs: it gives the name for a row number, and it keeps a parameter found
      // in both menus from getting a second row.
      if (std::find(names_.begin(), names_.end(), p.name) != names_.end()) continue;
      kv::ComPtr<ICDDVariable> first = OfflineVariable(models[1].Get(), p.definition.Get());
      names_.push_back(p.name);
      Check(grid->AddItem(first.Get(), nullptr));
    }
  });
  return SUCCEEDED(hr);
}

// The device's values are read on a fiber, so that the reads never wait nested under the click (a
// frame waiting nested on the DTM would hold them until its own time-out); the page stays alive
// while they run, and a click meanwhile starts no second compare.
void ComparePage::CompareWithDevice() {
  if (Comparing()) return;
  _ctrlGrid* grid = grid_.Get();
  // Grid, names and snapshot are emptied together, since a row number is used as the index into
  // all of them.
  kv::IgnoreFailed(grid->Clear(), "Clear");
  names_.clear();
  old_.clear();
  compareMode_ = true;
  if (!dtm_) return;
  auto provider = kv::QueryAs<IContextProvider>(dtm_.Get());
  if (!provider) return;
  // The context is fetched afresh for each comparison and stored in context_, so that a later
  // CopyRow works on the same model the values were read from.
  kv::ComPtr<IDDContext> context;
  if (FAILED(provider->get_ContextObject(context.ReleaseAndGetAddressOf())) || !context) return;
  context_ = context;
  kv::ComPtr<IDDInformation> information;
  if (FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information) return;
  // This function returns before the work ends, so the lambda holds counted copies of the context
  // and the information. self keeps the page alive, and the page in turn keeps the grid behind the
  // plain pointer.
  kv::Discard(compareWork_.Run([this, self = kv::ComPtr<ComparePage>(this), grid, context, information] {
    kv::IgnoreFailed(kv::brv::Guard([&] { CompareValues(grid, context.Get(), information.Get()); }), "Guard");
  }));
}

// Fills the grid in two passes: first every row with its snapshot value, then the device values
// one by one, so the user sees the parameters before the slow reads are done.
void ComparePage::CompareValues(_ctrlGrid* grid, IDDContext* context, IDDInformation* information) {
  bool online = false;
  Check(Get<IDDCommunication>(context, &IDDContext::get_Communication)->IsOnline(&online));
  // Tested before any row is added, so without a connection the grid stays empty and the user gets
  // a message.
  if (!online) {
    ReportError(FilterLanguageText(kNotConnected));
    return;
  }
  // The standard menu 0's name, without its bracketed part; failures here leave no menu.
  menu_ = nullptr;
  kv::IgnoreFailed(kv::brv::Guard([&] {
                     std::string entry;
                     Check(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(0), &entry));
                     std::string name = SplitOff(entry, "[", nullptr, true);
                     kv::ComPtr<ICDDDefinition> definition =
                         Get<ICDDDefinition>(StatusOf(context, i_ddmaTOffline), &IDDStatus::get_Definition, name);
                     if (definition)
                       menu_ = Get<ICDDMenu>(Get<IDDProcessingModel>(context, &IDDContext::get_ProcessingModel),
                                             &IDDProcessingModel::get_Menu, i_ddmaTOffline, definition.Get());
                   }),
                   "Guard");
  // Without a menu there is nothing to compare; the grid stays empty and keeps its captions.
  if (!menu_) return;
  Check(grid->put_FormatString(Captions(kDeviceCaptions)));
  // Taken once for both passes, so the two loops see the same parameters in the same order.
  const std::vector<Parameter> parameters = Parameters(menu_.Get());
  // The snapshot of the offline data set.
  for (const Parameter& p : parameters) {
    kv::ComPtr<ICDDVariable> variable = OfflineVariable(context, p.definition.Get());
    // A copy is needed because CopyRow later writes into the offline data set. Without it the old
    // value would change along with the data set and could not be put back.
    kv::ComPtr<ICDDObject> copy = variable ? Get<ICDDObject>(variable, &ICDDObject::GetCopy) : nullptr;
    kv::ComPtr<ICDDVariable> old = copy ? Get<ICDDVariable>(copy, &ICDDObject::get_CastToVariable) : nullptr;
    names_.push_back(p.name);
    // Pushed even when null, to keep the positions of old_ equal to those of names_ and to the row
    // numbers.
    old_.push_back(old);
    Check(grid->AddItem(old.Get(), nullptr));
  }
  // The device's values, read into the online data set; the offline data set stays as it is.
  kv::ComPtr<IDDStatus> onlineStatus = StatusOf(context, i_ddmaTOnline);
  kv::ComPtr<IDDProcessingModel> model = Get<IDDProcessingModel>(context, &IDDContext::get_ProcessingModel);
  for (const Parameter& p : parameters) {
    // The position of the name is also the row number. A row without a snapshot is skipped, so its
    // parameter is not read from the device.
    const auto k = static_cast<std::size_t>(std::find(names_.begin(), names_.end(), p.name) - names_.begin());
    if (k >= old_.size() || !old_[k]) continue;
    // Marked as not available first, so that a value left from an earlier read is not taken for
    // the device's present one.
    Check(onlineStatus->SetVariableAvailable(p.definition.Get(), false));
    kv::ComPtr<ICDDVariable> device =
        Get<ICDDVariable>(model, &IDDProcessingModel::ReadVariable, i_ddmaTOnline, p.definition.Get());
    // The page's widgets may have gone while the read waited.
    if (!root_) return;
    // SetItem sets both sides of a row, so the snapshot variable has to be passed again along with
    // the device's.
    Check(grid->SetItem(old_[k].Get(), device.Get(), static_cast<int32_t>(k)));
  }
}

// Carries one row's value across, in the direction of the button pressed. Rows that are already
// equal are left alone, so they get no mark to be written.
void ComparePage::CopyRow(int32_t row, bool firstToSecond) {
  _ctrlGrid* grid = grid_.Get();
  bool equal = false;
  if (FAILED(grid->get_Equal(row, &equal)) || equal) return;
  if (diagnosis_) {
    CopyBetweenDtms(row, firstToSecond);
    return;
  }
  const auto k = static_cast<std::size_t>(row);
  // get_Equal also answers false for a row that does not exist, so the range must still be tested.
  // row < 0 comes first because a negative number turns into a huge k. old_ is as long as names_
  // here, since the mode that fills names_ alone has already returned.
  if (row < 0 || k >= names_.size() || !old_[k] || !menu_ || !context_) return;
  const HRESULT hr = kv::brv::Guard([&] {
    kv::ComPtr<ICDDDefinition> definition;
    // Only names are kept for each row, so the definition is found again by walking the menu.
    for (const Parameter& p : Parameters(menu_.Get()))
      if (p.name == names_[k]) {
        definition = p.definition;
        break;
      }
    if (!definition) return;
    if (firstToSecond) {
      WriteOffline(context_.Get(), definition.Get(), ValueOf(old_[k].Get()).Get());
      // The data set still holds the snapshot's value, so the engine sees no change: the mark
      // makes the download take the value to the device.
      Check(StatusOf(context_.Get(), i_ddmaTOffline)->SetVariableToBeWritten(definition.Get(), true));
    } else {
      // The device's value (the online data set's) goes into the snapshot and the offline data set.
      kv::ComPtr<ICDDVariable> device = StoredVariable(context_.Get(), i_ddmaTOnline, definition.Get());
      kv::ComPtr<ICDDCommonVariant> value = ValueOf(kv::stdpages::NotNull(device));
      Variant v;
      Check(value->get_ValueAsVariant(&v));
      // The snapshot takes the device's value too, because it is the variable shown on the row's
      // first side; the offline data set gets the same value next.
      Check(old_[k]->put_ValueAsVariant(v));
      WriteOffline(context_.Get(), definition.Get(), value.Get());
    }
    // Comes last, so the grid shows the copy only after the writes have gone through.
    Check(grid->Syncronize(row, firstToSecond));
  });
  kv::IgnoreFailed(hr, "the copy of the row");
}

// Copies one parameter from one DTM's offline data set into the other's. Side 0 is the source for
// firstToSecond and side 1 for the opposite direction. No device is involved.
void ComparePage::CopyBetweenDtms(int32_t row, bool firstToSecond) {
  const auto k = static_cast<std::size_t>(row);
  // Only names_ is tested, because this mode fills no snapshot.
  if (row < 0 || k >= names_.size()) return;
  kv::IgnoreFailed(kv::brv::Guard([&] {
                     kv::ComPtr<IDDContext> from, to;
                     Check(diagnosis_->get_ComponentModel(firstToSecond ? 0 : 1, from.ReleaseAndGetAddressOf()));
                     Check(diagnosis_->get_ComponentModel(firstToSecond ? 1 : 0, to.ReleaseAndGetAddressOf()));
                     if (!from || !to) return;
                     kv::ComPtr<ICDDDefinition> source = Get<ICDDDefinition>(StatusOf(from.Get(), i_ddmaTOffline),
                                                                             &IDDStatus::get_Definition, names_[k]);
                     kv::ComPtr<ICDDDefinition> target =
                         Get<ICDDDefinition>(StatusOf(to.Get(), i_ddmaTOffline), &IDDStatus::get_Definition, names_[k]);
                     // A parameter that only one DTM has cannot be copied: the row stays as it is
                     // and no message appears. The same holds below when either variable is
                     // missing.
                     if (!source || !target) return;
                     kv::ComPtr<ICDDVariable> value = OfflineVariable(from.Get(), source.Get());
                     kv::ComPtr<ICDDVariable> current = OfflineVariable(to.Get(), target.Get());
                     if (!value || !current) return;
                     if (Val<bool>(current, &ICDDVariable::get_Handling, i_ddvhTWrite))
                       WriteOffline(to.Get(), target.Get(), ValueOf(value.Get()).Get());
                     Check(grid_->Syncronize(row, firstToSecond));
                   }),
                   "Guard");
}

// Asks the DTM to write the changes. A DTM without IDtmOnlineParameter makes the button do
// nothing. accepted starts as false, so a DTM that leaves it alone counts as having refused, and
// the marks stay.
void ComparePage::Download() {
  auto online = kv::QueryAs<IDtmOnlineParameter>(dtm_.Get());
  if (!online) return;
  VARIANT_BOOL accepted = VARIANT_FALSE;
  // The changed marks go only when the DTM takes the request.
  if (SUCCEEDED(online->DownloadRequest("WriteChanges", "FDT", &accepted)) && accepted != VARIANT_FALSE)
    kv::IgnoreFailed(grid_->RemoveChangedFlag(), "RemoveChangedFlag");
}

// Ends the comparison in the DTM first and then tells the container that the application has
// closed. Each step is skipped if the DTM lacks the interface, and a failure in either does not
// hold up the release: *result is true in all these cases.
HRESULT ComparePage::PrepareToRelease(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  if (auto diagnosis = kv::QueryAs<IDtmDiagnosis>(dtm_.Get())) {
    VARIANT_BOOL released = VARIANT_FALSE;
    kv::IgnoreFailed(diagnosis->ReleaseCompare(&released), "ReleaseCompare");
  }
  if (auto provider = kv::QueryAs<IFdtModelProvider>(dtm_.Get())) {
    kv::ComPtr<IFdtContainer> container;
    // The container is told with the id that Init stored, which is how it knows which of its open
    // applications has ended.
    if (SUCCEEDED(provider->get_ParentContainer(container.ReleaseAndGetAddressOf())))
      if (auto events = kv::QueryAs<IDtmEvents>(container.Get()))
        kv::IgnoreFailed(events->OnApplicationClosed(invokeId_), "OnApplicationClosed");
  }
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT CreateComparePage(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<ComparePage>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
