/*
 * Holds what the value display controls share: reading texts and data types from the presentation
 * model into a caller's variable object, and deriving column positions, handling mode and tool
 * tips from plain inputs. COM failures met on the way are thrown as ComCallError;
 * SetBaseDisplayDlg turns them back into a result code, while the readers and attach routines let
 * them reach the caller. ReloadVariableTexts relies on the parameter type from SetType and on the
 * identifiers an earlier ReadParameterInfo stored in the variable. The shared font and its user
 * count are one static state across the controls, balanced by a flag in each control.
 */
#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>

#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "displaycontrols/base/CVQDtmBase.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::guixml::IGuiXmlModel;

namespace {

// A failed hr thrown, else hr (a plain int32_t: a call that is only checked stands alone).
std::int32_t Checked(HRESULT hr) {
  // Success codes other than S_OK, such as S_FALSE, pass through, so the readers can hand the
  // model's exact result to their callers.
  if (FAILED(hr)) throw ComCallError(hr);
  return hr;
}

// The interface T of p (empty for a null p or E_NOINTERFACE); other failures throw.
template <class T>
kv::ComPtr<T> QueryOrEmpty(IUnknown* p) {
  kv::ComPtr<T> result;
  Checked(QueryOptional(p, result));
  return result;
}

// The library's shared font and the number of controls that use it.
struct SharedFontState {
  std::optional<QFont> font;
  // Counts the controls whose fontHeld_ is set; the font is dropped when this reaches zero.
  int32_t users = 0;
};
SharedFontState& FontState() {
  static SharedFontState state;
  return state;
}

constexpr const char* kEddKey = "SOFTWARE\\Brantovaler\\EDD";

}  // namespace

QXToolTipCtrl::~QXToolTipCtrl() = default;

ColumnLayout CalculateColumns(int32_t labelWidth, int32_t valueWidth, int32_t unitWidth) {
  // Only the value width is capped, so an overlong value cannot push the unit column away; label
  // and unit widths are taken as given.
  if (valueWidth > CVQDtmBase::ciMaxControlLength) valueWidth = CVQDtmBase::ciMaxControlLength;
  ColumnLayout layout;
  layout.valueX = labelWidth + CVQDtmBase::GetDefDistanceLabelControl();
  // The icon's width and both its gaps are always reserved, so the unit column does not move when
  // an icon appears. With label 100 and value 50 (under the cap), the unit starts at 150 plus the
  // label gap, the icon and its two gaps.
  layout.unitX = layout.valueX + valueWidth + CVQDtmBase::GetDefDistanceControlIcon() + CVQDtmBase::GetDefIcondx() +
                 CVQDtmBase::GetDefDistanceIconUnit();
  layout.totalWidth = layout.unitX + unitWidth;
  return layout;
}

int32_t HandlingModeFromBits(int32_t bits) {
  // Without the write bit the result is read only, even when no bit is set: bits 0 and 1 give 0, 2
  // gives 2, 3 gives 1.
  if ((bits & HANDLING_WRITE) == 0) return 0;
  return (bits & HANDLING_READ) != 0 ? 1 : 2;
}

std::string WithVariableLine(const std::string& toolTip, const std::string& parameterId) {
  std::string out = toolTip;
  // "Level" with P1 becomes "Level", a blank line, then "Variable: P1"; an empty tip becomes just
  // "Variable: P1", with no leading blank lines.
  if (!out.empty()) out += "\r\n\r\n";
  return out + "Variable: " + parameterId;
}

std::string LanguageText(const std::string& text, const std::string& language) {
  const CStrPP code(language.empty() ? std::string("en") : language);
  return FilterLanguageText(CStrPP(text), code).str();
}

CBaseDisplayCtrl::CBaseDisplayCtrl() = default;

// A control that never asked for the font leaves the count alone, because the release checks
// fontHeld_ first.
CBaseDisplayCtrl::~CBaseDisplayCtrl() { ReleaseSharedFont(); }

HRESULT CBaseDisplayCtrl::CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                                          int32_t* xPosUnit, int32_t* dx) {
  const ColumnLayout layout = CalculateColumns(labelDx, controlDx, unitDx);
  if (xPosControl) *xPosControl = layout.valueX;
  if (xPosUnit) *xPosUnit = layout.unitX;
  if (dx) *dx = layout.totalWidth;
  return S_OK;
}

HRESULT CBaseDisplayCtrl::GetType(int32_t* parType, int32_t* varType, int32_t* controlType) const {
  if (parType) *parType = parType_;
  if (varType) *varType = varType_;
  if (controlType) *controlType = ctrlType_;
  return S_OK;
}

HRESULT CBaseDisplayCtrl::SetType(int32_t parType, int32_t varType, int32_t controlType) {
  parType_ = parType;
  varType_ = varType;
  ctrlType_ = controlType;
  return S_OK;
}

HRESULT CBaseDisplayCtrl::SetCmdHandler(kv::gui::FrameCommandSink* commands) {
  // A plain pointer, not owned: the sink must stay alive while it is set here, since ReportFocus
  // calls it.
  commands_ = commands;
  return S_OK;
}

HRESULT CBaseDisplayCtrl::SetHandlingType(const Variant& handlingType) {
  Variant bits;
  // Converting into a separate variant accepts other types that can become an integer; a failed
  // conversion returns before the earlier mode is touched.
  const HRESULT hr = VariantChangeType(bits, handlingType, VT_I4);
  if (FAILED(hr)) return hr;
  handlingMode_ = HandlingModeFromBits(bits.I4());
  return S_OK;
}

HRESULT CBaseDisplayCtrl::SetBaseDisplayDlg(IUnknown* owner) {
  try {
    // An owner that is null or lacks the interface clears the old one and still gives S_OK. Any
    // other failure throws before the assignment, so the previous owner stays.
    owner_ = QueryOrEmpty<IBaseDisplayDlg>(owner);
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

HRESULT CBaseDisplayCtrl::Display(QWidget* window) {
  if (window) {
    // Must be set before show(), because Qt looks at the attribute while showing the window; set
    // later, the window could already have taken the activation.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
  }
  return S_OK;
}

void CBaseDisplayCtrl::RepaintWindow(QWidget* window) {
  if (window) window->update();
}

HRESULT CBaseDisplayCtrl::GetDefaultDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) {
  if (labelDx) *labelDx = CVQDtmBase::ciMinLabelLength;
  if (controlDx) *controlDx = CVQDtmBase::ciMinControlLength;
  if (unitDx) *unitDx = CVQDtmBase::ciMinUnitLength;
  if (dy) *dy = CVQDtmBase::ciMinControlHeight;
  // S_FALSE counts as success for FAILED and SUCCEEDED, so a caller that must tell it from S_OK
  // has to compare the value itself.
  return S_FALSE;
}

std::string CBaseDisplayCtrl::GetGuiLabel(const std::string& labelId) const {
  if (!model_) return labelId;
  std::string text;
  Checked(model_->GetGuiLabel(labelId, &text));
  return text;
}

void CBaseDisplayCtrl::SetStaticText(QLabel* label, const std::string& text) {
  // fromStdString reads the bytes as UTF-8, so the text must be in that encoding.
  if (label) label->setText(QString::fromStdString(text));
}

const QFont* CBaseDisplayCtrl::SharedFont() {
  SharedFontState& state = FontState();
  // Repeated calls from one control count once, which lets the single release in the destructor
  // balance them.
  if (!fontHeld_) {
    fontHeld_ = true;
    ++state.users;
  }
  // Copied at first use and kept while a user remains; a later change of the application font is
  // picked up only after the last user has released it.
  if (!state.font) state.font = QApplication::font();
  // Points into the shared state, so it must not be used once the last user has released the font.
  return &*state.font;
}

void CBaseDisplayCtrl::ReleaseSharedFont() {
  if (!fontHeld_) return;
  fontHeld_ = false;
  SharedFontState& state = FontState();
  // With two users the first release leaves 1 and keeps the font; the second reaches 0 and drops
  // it.
  if (--state.users <= 0) {
    state.users = 0;
    state.font.reset();
  }
}

int32_t CBaseDisplayCtrl::SharedFontUsers() { return FontState().users; }

bool CBaseDisplayCtrl::ShowVariableName() {
  if (!variableNameRead_) {
    // Set before the read, so a missing value is not looked up again and a later registry change
    // does not reach this control.
    variableNameRead_ = true;
    // Read only: the value is a setting of the user, the control never writes it.
    const std::optional<uint32_t> value =
        kv::CurrentRegistry().GetDword(kv::RegRoot::LocalMachine, kEddKey, "ShowVariableName");
    showVariableName_ = value.has_value() && *value != 0;
  }
  return showVariableName_;
}

void CBaseDisplayCtrl::AppendVariableName(const CDisplayVariable& variable, std::string& toolTip) const {
  toolTip = WithVariableLine(toolTip, variable.parameterId);
}

void ActivateItemObservers(int32_t access, std::initializer_list<kv::dtm::CBaseDtmObject*> items) {
  // A failing item does not stop the ones after it. Items are dereferenced unchecked, so the list
  // must hold no null pointers.
  for (kv::dtm::CBaseDtmObject* item : items) kv::IgnoreFailed(item->ActivateAccess(access), "ActivateAccess");
}

void DetachItemObservers(std::initializer_list<kv::dtm::CBaseDtmObject*> items) {
  for (kv::dtm::CBaseDtmObject* item : items) kv::IgnoreFailed(item->DetachObservers(), "DetachObservers");
}

std::string CBaseDisplayCtrl::LabelTipText(const CDisplayVariable& variable, std::string toolTip) {
  // Works on the by-value copy, so the variable's stored tip stays unchanged and repeated calls do
  // not pile up variable lines.
  if (ShowVariableName()) AppendVariableName(variable, toolTip);
  return toolTip;
}

std::string CBaseDisplayCtrl::GetLanguageText(const CDisplayVariable& variable, const std::string& text) {
  return LanguageText(text, variable.language);
}

HRESULT CBaseDisplayCtrl::ReadParameterInfo(CDisplayVariable& variable, const std::string& parameterId,
                                            const std::string& labelRef, const std::string& legend, int32_t parType,
                                            IGuiXmlModel* model) {
  // 1 equals S_FALSE, so a FAILED check does not notice the missing model; the variable is left as
  // it was.
  if (!model) return 1;
  // The model fills locals first: if the call throws, the variable keeps its old texts whole
  // instead of a mixture.
  std::string value, label, toolTip, helpTopic, helpRef;
  int32_t conditional = 0;
  const HRESULT hr =
      Checked(model->GetParameterInfo(parameterId, labelRef, legend, static_cast<kv::guixml::ParType>(parType), &value,
                                      &label, &conditional, &toolTip, &helpTopic, &helpRef));
  variable.valueText = std::move(value);
  variable.labelText = std::move(label);
  variable.conditionalLabel = conditional != 0 ? 1 : 0;
  variable.toolTipText = std::move(toolTip);
  variable.helpTopic = std::move(helpTopic);
  variable.helpRef = std::move(helpRef);
  // Kept so that ReloadVariableTexts can repeat the call. That method passes these very fields in
  // as arguments, so they are written only after the model has read them; assigning them to
  // themselves changes nothing.
  variable.parameterId = parameterId;
  variable.labelRef = labelRef;
  variable.legend = legend;
  return hr;
}

HRESULT CBaseDisplayCtrl::ReadParameterDatatype(CDisplayVariable& variable, const std::string& parameterId,
                                                int32_t parType, IGuiXmlModel* model) {
  if (!model) return 1;
  kv::guixml::VarType type{};
  int32_t sizeInBits = 0;
  int32_t conditionalAttribute = 0;
  std::string storage, handling;
  const HRESULT hr = Checked(model->GetParameterDatatype(parameterId, static_cast<kv::guixml::ParType>(parType), &type,
                                                         &sizeInBits, &conditionalAttribute, &storage, &handling));
  // Goes into the variable only; the control's own varType_ still holds what SetType was given.
  variable.varType = static_cast<int32_t>(type);
  variable.sizeInBits = sizeInBits;
  variable.conditionalAttribute = conditionalAttribute;
  variable.storage = std::move(storage);
  variable.handling = std::move(handling);
  return hr;
}

void CBaseDisplayCtrl::ReadConditionalLabels(CDisplayVariable& variable, const std::string& variableId,
                                             IGuiXmlModel* model) {
  // The flag comes from ReadParameterInfo, which therefore has to run first. When it is 0 the map
  // is not touched.
  if (variable.conditionalLabel == 0 || !model) return;
  Variant rows;
  Checked(model->GetConditionalLabelData(variableId, &rows));
  // Cleared only after the call succeeded, so a throw keeps the old labels, while a result of the
  // wrong shape leaves the map empty.
  variable.conditionalLabels.clear();
  if (rows.Type() != (VT_ARRAY | VT_VARIANT) || rows.Array().Dimensions() != 2) return;
  const SafeArray& table = rows.Array();
  const SafeArray::Bound rowBound = table.DimensionBound(0);
  const SafeArray::Bound columnBound = table.DimensionBound(1);
  auto textAt = [&](int32_t row, int32_t column) {
    Variant cell, text;
    // An unreadable or unconvertible cell counts as empty text, so one bad cell does not cost the
    // whole table.
    if (FAILED(table.GetElement(row, columnBound.lowerBound + column, cell))) return std::string();
    if (FAILED(VariantChangeType(text, cell, VT_BSTR))) return std::string();
    return text.Bstr();
  };
  for (uint32_t r = 0; r < rowBound.count; ++r) {
    // Offsets are added to the array's own lower bound, so any base works: lower bound 1 with
    // count 3 visits rows 1, 2 and 3.
    const int32_t row = rowBound.lowerBound + static_cast<int32_t>(r);
    std::string reference = textAt(row, 0);
    if (reference.empty()) continue;
    // Column 0 is the key, columns 1 and 2 the two texts; when a reference occurs twice, the later
    // row wins.
    variable.conditionalLabels[reference] = {textAt(row, 1), textAt(row, 2)};
  }
}

void CBaseDisplayCtrl::ReloadVariableTexts(CDisplayVariable& variable, IUnknown* presentation) {
  // Comes first because both reads below take their model from PresentationModel().
  SetPresentationModel(presentation);
  kv::IgnoreFailed(ReadParameterInfo(variable, variable.parameterId, variable.labelRef, variable.legend, ParType(),
                                     PresentationModel()),
                   "ReadParameterInfo");
  // Follows the parameter read, which refreshes the flag that decides whether labels are fetched.
  ReadConditionalLabels(variable, variable.parameterId, PresentationModel());
}

void CBaseDisplayCtrl::SetDisplayInfo(int32_t displayCondition, const std::string& alignment,
                                      const std::string& formatControl) {
  displayCondition_ = displayCondition;
  alignment_ = alignment;
  formatControl_ = formatControl;
}

// Display condition 1 overrides every mode. With neither setter called, condition 0 and mode 1
// make the control writable.
int32_t CBaseDisplayCtrl::IsWritable() const { return displayCondition_ == 1 ? 0 : handlingMode_; }

void CBaseDisplayCtrl::ReportFocus(QWidget* window) {
  if (owner_ && window) kv::IgnoreFailed(owner_->RestoreFocus(window), "RestoreFocus");
  // Unlike the owner, the sink is also told about a null window.
  if (commands_) commands_->SaveLastActiveWindow(window);
}

int32_t CBaseDisplayCtrl::AttachProcessing(CDisplayVariable& variable, IUnknown* processing) {
  variable.SetDDProcessing(QueryOrEmpty<ISDKDDProcessing>(processing).Get());
  return variable.GetDDProcessing() ? 0 : 1;
}

int32_t CBaseDisplayCtrl::AttachMenuObject(CDisplayVariable& variable, IUnknown* objectId, const std::string& menuId,
                                           int32_t index) {
  // Tested before anything is stored, so a wrong index leaves the menu identifier as well as both
  // slots unchanged.
  if (index != 0 && index != 1) return 1;
  // One identifier serves both slots, so the latest call decides it, even when its object turns
  // out to lack the interface.
  variable.menuId = menuId;
  kv::ComPtr<ISDKDDObjectID> id = QueryOrEmpty<ISDKDDObjectID>(objectId);
  variable.objectIds[static_cast<size_t>(index)] = id;
  return id ? 0 : 1;
}

int32_t CBaseDisplayCtrl::AttachEditMenuObject(CDisplayVariable& variable, IUnknown* objectId,
                                               const std::string& menuId, int32_t index) {
  const int32_t result = AttachMenuObject(variable, objectId, menuId, index);
  // Repeats the index test to guard the array access, and runs even when the result is 1, so an
  // emptied slot is passed on as null.
  if (index == 0 || index == 1) variable.SetMenuObjectId(index, variable.objectIds[static_cast<size_t>(index)].Get());
  return result;
}

void CBaseDisplayCtrl::SetPresentationModel(IUnknown* presentation) {
  // A null argument removes the model: GetGuiLabel then falls back to identifiers. If the query
  // throws, the previous model stays.
  model_ = QueryOrEmpty<IGuiXmlModel>(presentation);
}

}  // namespace kv::display
