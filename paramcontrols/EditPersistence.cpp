// The parameter row's persisted properties: defaults of a new row, the keys with their stored
// types and defaults, the restore and save orders and their error blocks.
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "paramcontrols/BagKeys.h"
#include "paramcontrols/EditControl.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::brv {

namespace {

using Row = BRVEdit;

// Widths are stored as VT_R4 but set as whole units, so they are rounded here. With the default
// rounding mode nearbyint sends ties to the even number: 100.5 gives 100 and 101.5 gives 102.
int32_t WidthOf(const Variant& v) {
  const double w = std::nearbyint(v.R4());
  // The range test is negated so that NaN, for which both comparisons are false, is caught as
  // well. Casting NaN or a value beyond the int32_t range would be undefined behaviour.
  if (!(w >= -2147483648.0 && w <= 2147483647.0)) RaiseError(kErrOverflow);
  return int32_t(w);
}

// Each macro wraps its argument in a lambda without captures, so the argument can use only the
// names r and v, and in KEY_DEFAULT neither. That is why the Font default, which asks the row, is
// written out in full. A comma outside parentheses would split the argument.
#define KEY_DEFAULT(expr) [](const Row&) { return Variant(expr); }
#define KEY_APPLY(body) [](Row& r, const Variant& v) { body; }
#define KEY_VALUE(expr) [](Row& r) { return Variant(expr); }

// The order is the restore order and matters. ScaleMode comes first so that later measures are
// read in the right unit, and ValueType second so that the editor exists before its value and
// settings arrive. ValueText is applied before ValueMaxLength, ValueRule, ValueCharSet and
// ValueFormat. RestoreTolerant refers to positions in this table, so a key inserted before
// Password shifts its range.
const BagKey<Row> kEditKeys[] = {
    {"ScaleMode", KEY_DEFAULT(int32_t(3)), VT_I2, KEY_APPLY(r.SetScaleMode(v.I2())), KEY_VALUE(r.ScaleMode())},
    {"ValueType", KEY_DEFAULT(int32_t(0)), VT_I4, KEY_APPLY(r.SetValueType(v.I4())), KEY_VALUE(r.ValueType())},
    {"BackColor", KEY_DEFAULT(int32_t(0x8000000F)), VT_I4, KEY_APPLY(r.SetBackColor(OleOf(v))),
     KEY_VALUE(OleVariant(r.BackColor()))},
    {"ForeColor", KEY_DEFAULT(int32_t(0x80000012)), VT_I4, KEY_APPLY(r.SetForeColor(OleOf(v))),
     KEY_VALUE(OleVariant(r.ForeColor()))},
    {"Enabled", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetEnabled(v.Bool())), KEY_VALUE(r.Enabled())},
    {"Font", [](const Row& r) { return Variant(r.AmbientFontText()); }, VT_BSTR, KEY_APPLY(r.SetFont(v.Bstr())),
     KEY_VALUE(r.Font())},
    {"HorizontalSpacing", KEY_DEFAULT(int16_t(4)), VT_I4, KEY_APPLY(r.SetHorizontalSpacing(v.I4())),
     KEY_VALUE(r.HorizontalSpacing())},
    {"Alignment", KEY_DEFAULT(int32_t(0)), VT_I4, KEY_APPLY(r.SetAlignment(int16_t(v.I4()))),
     KEY_VALUE(int32_t(r.Alignment()))},
    {"LabelWidth", KEY_DEFAULT(int16_t(100)), VT_R4, KEY_APPLY(r.SetLabelWidth(WidthOf(v))),
     KEY_VALUE(float(r.LabelWidth()))},
    {"LabelAlignment", KEY_DEFAULT(int32_t(0)), VT_I2, KEY_APPLY(r.SetLabelAlignment(v.I2())),
     KEY_VALUE(r.LabelAlignment())},
    {"LabelToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetLabelToolTip(v.Bstr())), KEY_VALUE(r.LabelToolTip())},
    {"LabelText", KEY_DEFAULT("Label:"), VT_BSTR, KEY_APPLY(r.SetLabelText(v.Bstr())), KEY_VALUE(r.LabelText())},
    {"LabelVisible", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetLabelVisible(v.Bool())), KEY_VALUE(r.LabelVisible())},
    {"Icon1Column", KEY_DEFAULT(int16_t(1)), VT_I4, KEY_APPLY(r.SetIcon1Column(v.I4())), KEY_VALUE(r.Icon1Column())},
    {"Icon1ToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetIcon1ToolTip(v.Bstr())), KEY_VALUE(r.Icon1ToolTip())},
    {"Icon1Picture", [](const Row&) { return Variant(); }, VT_EMPTY, KEY_APPLY(r.SetIcon1Picture(PictureOf(v))),
     [](Row& r) { return r.Icon1Picture().ToVariant(); }},
    {"Icon1Visible", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetIcon1Visible(v.Bool())), KEY_VALUE(r.Icon1Visible())},
    {"Icon1Hidden", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(r.SetIcon1Hidden(v.Bool())), KEY_VALUE(r.Icon1Hidden())},
    {"Icon1ButtonMode", KEY_DEFAULT(int32_t(0)), VT_I4, KEY_APPLY(r.SetIcon1ButtonMode(v.I4())),
     KEY_VALUE(r.Icon1ButtonMode())},
    {"Icon2Column", KEY_DEFAULT(int16_t(4)), VT_I4, KEY_APPLY(r.SetIcon2Column(v.I4())), KEY_VALUE(r.Icon2Column())},
    {"Icon2ToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetIcon2ToolTip(v.Bstr())), KEY_VALUE(r.Icon2ToolTip())},
    {"Icon2Picture", [](const Row&) { return Variant(); }, VT_EMPTY, KEY_APPLY(r.SetIcon2Picture(PictureOf(v))),
     [](Row& r) { return r.Icon2Picture().ToVariant(); }},
    {"Icon2Visible", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetIcon2Visible(v.Bool())), KEY_VALUE(r.Icon2Visible())},
    {"Icon2Hidden", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(r.SetIcon2Hidden(v.Bool())), KEY_VALUE(r.Icon2Hidden())},
    {"Icon2ButtonMode", KEY_DEFAULT(int32_t(0)), VT_I4, KEY_APPLY(r.SetIcon2ButtonMode(v.I4())),
     KEY_VALUE(r.Icon2ButtonMode())},
    {"ValueWidth", KEY_DEFAULT(int16_t(100)), VT_R4, KEY_APPLY(r.SetValueWidth(WidthOf(v))),
     KEY_VALUE(float(r.ValueWidth()))},
    {"ValueText", KEY_DEFAULT(""), VT_EMPTY, KEY_APPLY(r.SetValue(v)), KEY_VALUE(r.ValueText())},
    {"ValueToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetValueToolTip(v.Bstr())), KEY_VALUE(r.ValueToolTip())},
    {"ValueAlignment", KEY_DEFAULT(int32_t(0)), VT_I4, KEY_APPLY(r.SetValueAlignment(int16_t(v.I4()))),
     KEY_VALUE(int32_t(r.ValueAlignment()))},
    {"Locked", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(r.SetLocked(v.Bool())), KEY_VALUE(r.Locked())},
    {"ValueVisible", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetValueVisible(v.Bool())), KEY_VALUE(r.ValueVisible())},
    {"ValueForeColor", KEY_DEFAULT(int32_t(0x80000008)), VT_I4, KEY_APPLY(r.SetValueForeColor(OleOf(v))),
     KEY_VALUE(OleVariant(r.ValueForeColor()))},
    {"ValueUpperCase", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(r.SetValueUpperCase(v.Bool())),
     KEY_VALUE(r.ValueUpperCase())},
    {"ValueMaxLength", KEY_DEFAULT(int32_t(65535)), VT_I4, KEY_APPLY(r.SetValueMaxLength(v.I4())),
     KEY_VALUE(r.ValueMaxLength())},
    {"Password", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(r.SetPassword(v.Bool())), KEY_VALUE(r.Password())},
    {"ValueRule", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetValueRule(v.Bstr())), KEY_VALUE(r.ValueRule())},
    {"ValueCharSet", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetValueCharSet(v.Bstr())), KEY_VALUE(r.ValueCharSet())},
    {"ValueFormat", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetValueFormat(v.Bstr())), KEY_VALUE(r.ValueFormat())},
    {"UnitWidth", KEY_DEFAULT(int16_t(100)), VT_R4, KEY_APPLY(r.SetUnitWidth(WidthOf(v))),
     KEY_VALUE(float(r.UnitWidth()))},
    {"UnitText", KEY_DEFAULT("Unit"), VT_BSTR, KEY_APPLY(r.SetUnitText(v.Bstr())), KEY_VALUE(r.UnitText())},
    {"UnitToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(r.SetUnitToolTip(v.Bstr())), KEY_VALUE(r.UnitToolTip())},
    {"UnitAlignment", KEY_DEFAULT(int32_t(0)), VT_I2, KEY_APPLY(r.SetUnitAlignment(v.I2())),
     KEY_VALUE(r.UnitAlignment())},
    {"UnitVisible", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(r.SetUnitVisible(v.Bool())), KEY_VALUE(r.UnitVisible())},
};

#undef KEY_DEFAULT
#undef KEY_APPLY
#undef KEY_VALUE

// Holds the same 43 keys as the table in a different order: ScaleMode moves from first to last,
// and ValueFormat and Password follow the unit keys. SaveTolerant counts positions in this list,
// so check its bounds when inserting a name.
constexpr const char* kSaveOrder[] = {
    "ValueType",      "BackColor",      "ForeColor",      "Enabled",        "Font",         "HorizontalSpacing",
    "Alignment",      "LabelWidth",     "LabelAlignment", "LabelToolTip",   "LabelText",    "LabelVisible",
    "Icon1Column",    "Icon1ToolTip",   "Icon1Picture",   "Icon1Visible",   "Icon1Hidden",  "Icon1ButtonMode",
    "Icon2Column",    "Icon2ToolTip",   "Icon2Picture",   "Icon2Visible",   "Icon2Hidden",  "Icon2ButtonMode",
    "ValueWidth",     "ValueText",      "ValueToolTip",   "ValueAlignment", "Locked",       "ValueVisible",
    "ValueForeColor", "ValueUpperCase", "ValueMaxLength", "ValueRule",      "ValueCharSet", "UnitWidth",
    "UnitText",       "UnitToolTip",    "UnitAlignment",  "UnitVisible",    "ValueFormat",  "Password",
    "ScaleMode",
};

// Linear search by exact, case-sensitive name.
std::size_t IndexOf(const char* name) {
  for (std::size_t i = 0; i < std::size(kEditKeys); ++i)
    if (std::strcmp(kEditKeys[i].name, name) == 0) return i;
  // One past the last key, which is no valid index. Every name in kSaveOrder must therefore match
  // a table entry exactly.
  return std::size(kEditKeys);
}

// Keys 26 to 35 of the restore order ("ValueWidth" ... "Password") ignore their errors.
bool RestoreTolerant(std::size_t index) { return index >= 25 && index <= 34; }

// "ValueWidth" to "ValueCharSet" of the save order ignore their errors.
bool SaveTolerant(std::size_t index) {
  // The argument is an index into kEditKeys, so each position is translated before comparing.
  // Position 33 is ValueRule, table index 35: its errors are ignored on saving but not on
  // restoring. Password, table index 34, is the reverse, because it is saved at position 41.
  const std::size_t first = 24, last = 34;  // positions in kSaveOrder
  for (std::size_t p = first; p <= last; ++p)
    if (IndexOf(kSaveOrder[p]) == index) return true;
  return false;
}

}  // namespace

// The span views a static table, so it stays valid for as long as the program runs.
std::span<const BagKey<BRVEdit>> BRVEdit::BagKeys() { return kEditKeys; }

HRESULT BRVEdit::InitNew() {
  return Guard([&] {
    restoring_ = true;
    // Has to come before the steps below, since the last of them reads the text of the text box.
    CreateValueControl(brvTypeString);
    spacing_ = 4;
    icons_[0].column = 1;
    icons_[1].column = 4;
    const kv::gui::AmbientProperties a = site_.Ambient();
    // The snapshot is the last step, so it records the text as the setters before it left it.
    // Without a text box it becomes an empty string.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { SetBackColor(a.backColor); }, [&] { SetForeColor(a.foreColor); }, [&] { SetEnabled(true); },
             [&] { SetFont(a.font); }, [&] { SetLocked(false); }, [&] { SetValueUpperCase(false); },
             [&] { SetValueMaxLength(65535); }, [&] { SetValueAlignment(0); }, [&] { SetPassword(false); },
             [&] { snapshot_ = Variant(TextBox() ? ValueText() : std::string()); }}) {
      kv::IgnoreFailed(Guard(step), "Guard");  // each step on its own, errors ignored
    }
    // These fields are assigned directly and not through their setters, so only the stored state
    // changes here.
    alignment_ = 0;
    labelVisible_ = icons_[0].visible = icons_[1].visible = valueVisible_ = unitVisible_ = true;
    icons_[0].hidden = icons_[1].hidden = false;
    rule_.clear();
    charSet_.clear();
    icons_[0].buttonMode = icons_[1].buttonMode = brvbuttonNone;
    format_.clear();
    restoring_ = false;
  });
}

// The error log is not used: a failure shows only in the returned HRESULT.
HRESULT BRVEdit::Load(IPropertyBag* bag, IErrorLog*) {
  restoring_ = true;
  // The result is kept and returned at the end, so that a failed restore still gets its editor and
  // its layout.
  const HRESULT hr = LoadBagKeys<BRVEdit>(bag, *this, BagKeys(), RestoreTolerant);
  // A restore that stopped before "ValueType" would leave the row without the editor its type
  // needs: it gets that editor, so that it shows and saves what it is.
  const EditorKind kind = EditorKindOf(valueType_);
  // For the kinds None and Array a missing editor is accepted as it is.
  if (!CurrentEditor() && kind != EditorKind::None && kind != EditorKind::Array)
    kv::IgnoreFailed(Guard([&] { CreateValueControl(valueType_); }), "Guard");
  restoring_ = false;
  // One layout makes up for those that LayOut skipped during the restore, and it runs even when
  // the restore failed.
  ArrangeControls();
  return hr;
}

// Both flags are ignored: all keys are passed on at each save, and no dirty state is cleared here.
HRESULT BRVEdit::Save(IPropertyBag* bag, bool, bool) {
  std::vector<std::size_t> order;
  // Turns names into table indices: the first entry, ValueType, becomes 1 and the last, ScaleMode,
  // becomes 0.
  for (const char* name : kSaveOrder) order.push_back(IndexOf(name));
  return SaveBagKeys<BRVEdit>(bag, *this, BagKeys(), order, SaveTolerant);
}

}  // namespace kv::brv
