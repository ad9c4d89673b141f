// Rows made to show model items: UpdateItemRow with its value forms, range rules and state tips.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"
#include "platform/text/Trim.h"
#include "platform/trace/Discard.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/ValueForms.h"

namespace kv::stdpages {
namespace {

// One string carries the tip in several languages, each translation following its language code;
// UpdateVariableRow passes it through FilterLanguageText and ShortenTip before it reaches a row.
constexpr const char* kConfirmTip =
    "Confirm changes by pressing ENTER|de|Zum bestätigen ENTER drücken|fr|Valider les modifications avec ENTRÉE";

// Edit-display page, review page: what the page's model object says.
struct PageKind {
  // Both flags stay false for a null page or one without an object, so such a page is treated as
  // an ordinary one when the row state is worked out.
  bool editDisplay = false;
  bool review = false;
};
// Reads go through Ignore, so a page whose model object fails to answer does not stop the row
// update; the flags then keep what was set before the failure. Review is asked of menus alone,
// since it is a property of ICDDMenu.
PageKind KindOfPage(IBRVDisplay* page) {
  PageKind kind;
  if (!page) return kind;
  Ignore([&] {
    ComPtr<ICDDObject> object = PageObject(page);
    if (!object) return;
    const i_enumDDObjectKind k = KindOf(object.Get());
    if (k == i_ddoKEditDisplayDef) kind.editDisplay = true;
    if (k == i_ddoKMenuDef)
      kind.review = Val<bool>(Get<ICDDMenu>(object, &ICDDObject::get_CastToMenu), &ICDDMenu::get_Review);
  });
  return kind;
}

// A row without a menu entry is never hidden by qualification; only its item's validity can then
// hide it.
bool Hidden(ICDDMenuItem* menuItem) {
  return menuItem && Val<bool>(menuItem, &ICDDMenuItem::get_Qualification, i_ddmiqTHidden);
}

template <class Itf>
bool HasError(Itf* item) {
  // Either sign is enough: a non-empty error text, or a last response code with a nonzero value.
  // An item that has neither text nor code object counts as free of errors.
  if (!Val<std::string>(item, &Itf::get_ErrorText).empty()) return true;
  ComPtr<ICDDResponseCode> code = Get<ICDDResponseCode>(item, &Itf::get_LastResponseCode);
  return code && Val<int32_t>(code, &ICDDResponseCode::get_Value) != 0;
}

template <class Itf>
bool ClassHas(Itf* item, i_enumDDVariableClassType type) {
  // An item without a class object belongs to no class, so the answer is false rather than a
  // failure.
  ComPtr<ICDDVariableClass> cls = Get<ICDDVariableClass>(item, &Itf::get_Class);
  return cls && Val<bool>(cls, &ICDDVariableClass::get_ClassInfo, type);
}

// The unit of a variable or array (ShownUnit); true when the text changed on a visible row.
template <class Itf>
bool ShowUnit(IBRVEdit* edit, kv::gui::ControlHost* host, Itf* item, const RowScope& scope) {
  // The old text is read before it is overwritten, because the result depends on comparing the
  // two. A change on an invisible row does not ask for a new layout, and an empty unit hides the
  // unit field.
  const std::string before = Val<std::string>(edit, &IBRVEdit::get_UnitText);
  const std::string text = kv::Trim(FilterLanguageText(ShownUnit(item, scope.onlineContext)));
  Check(edit->put_UnitText(text));
  Check(edit->put_UnitVisible(!text.empty()));
  return host->Visible() && text != before;
}

// The row shown or hidden by its entry's qualification and its item's validity.
bool ShowValidity(kv::gui::ControlHost* host, IBRVEdit* edit, ICDDMenuItem* menuItem, bool validity) {
  // Hidden qualification wins over validity: a valid item behind a hidden entry still disappears.
  // The result is true only when visibility really changed, which lets the caller skip a layout
  // when nothing moved.
  if (Hidden(menuItem)) {
    if (!host->Visible()) return false;
    host->SetVisible(false);
    Check(edit->put_Enabled(false));
    return true;
  }
  // For example, validity true on an invisible row shows and enables it and returns true; a second
  // call with the same validity stops here and returns false.
  if (validity == host->Visible()) return false;
  host->SetVisible(validity);
  Check(edit->put_Enabled(validity));
  return true;
}

// Callers gather their changes in one flag and come here once, so several changes to a row cost
// one layout. Without a page there is nothing to lay out.
void Layout(IBRVDisplay* page, bool marked) {
  if (marked && page) Check(page->LayoutControls(false));
}

int32_t TypeKind(ICDDType* type) { return static_cast<int32_t>(Val<i_enumDDVariableType>(type, &ICDDType::get_Kind)); }

// The value forms of the date and time kinds shown in a row (also array elements).
Variant TimeKindValue(int32_t kind, double raw) {
  // The double is only a carrier for octets here, not a number to be scaled or rounded; the date
  // decoders and the time branch both read its bytes.
  const ByteBuffer octets = ByteBuffer::FromDouble(raw);
  switch (kind) {
    case i_ddvTDate:
      if (auto date = DateFromOctets(octets)) return Variant::FromDate(*date);
      break;
    case i_ddvTDateAndTime:
      if (auto date = DateAndTimeFromOctets(octets)) return Variant::FromDate(*date);
      break;
    case i_ddvTTime:
    // Time and duration take the first four octets as one 32-bit number and return here, so they
    // never reach the date fallback below.
    case i_ddvTDuration: return Variant(static_cast<int32_t>(static_cast<uint32_t>(octets.Get(0, 4))));
    default: break;
  }
  // Undecodable dates show the current date (a DateAndTime the current time as well).
  DATE now = 0;
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become January 2024. The time
  // fields start at zero, which leaves a plain date at midnight.
  kv::DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0};
  if (kind == i_ddvTDateAndTime) {
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
  }
  // The result of the conversion is dropped on purpose; now starts at 0, so a value is always
  // there to return.
  kv::Discard(kv::DateFromParts(parts, now));
  return Variant::FromDate(now);
}

// A type with a display format hands the row finished text, while one without hands it the bare
// number. Callers pass the number already scaled, since no scaling happens here.
void ShowNumber(IUnknown* row, ICDDType* type, double number) {
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(row);
  std::string format = Val<std::string>(type, &ICDDType::get_DisplayFormat);
  if (format.empty()) {
    Check(NotNull(param)->put_ParamValue(Variant(number)));
  } else {
    Check(NotNull(param)->put_ParamValue(Variant(FormatValue(format, Variant(number)))));
  }
}

void UpdateVariableRow(IUnknown* row, ICDDObject* item, IBRVDisplay* page, const RowScope& scope,
                       ICDDMenuItem* menuItem, bool force, const PageKind& kind, ICDDObject* previous,
                       int32_t oldState) {
  ComPtr<IBRVEdit> edit = RowEdit(row);
  ComPtr<ICDDVariable> variable = Get<ICDDVariable>(item, &ICDDObject::get_CastToVariable);
  NotNull(variable);
  Check(NotNull(edit)->put_Enabled(true));
  // A row marked as changed may hold input that has not reached the model yet, and refreshing it
  // would overwrite what the user is typing.
  if (oldState & brvStateChanged) {
    bool keep = false;
    Ignore([&] {
      // A forced update, or one without a page, never keeps the input. If a call inside this block
      // fails, keep stays false and the row is refreshed as usual.
      if (!page || force) return;
      const int32_t active = Val<int32_t>(page, &IBRVDisplay::GetActiveItem, true);
      // The active item is counted from 1, so anything lower means no active row. Comparing the
      // controls limits the protection to the one row being edited; other changed rows are
      // refreshed.
      if (active < 1 || !SameControl(RowAt(page, Variant(active)).Get(), row)) return;
      // Input is kept only while the edit reports a change and the variable is not yet marked to
      // be written; once the model has taken the value over, showing the model's value loses
      // nothing.
      keep = Val<bool>(edit, &IBRVEdit::get_ValueChanged) && !Val<bool>(variable, &ICDDVariable::get_ToBeWritten);
    });
    if (keep) return;
  }
  kv::gui::ControlHost* host = RowHost(row);
  // This must run before ShowValidity, because ShowUnit judges the visibility the row had so far;
  // a row that is about to appear gets its layout from the validity change instead.
  bool layout = ShowUnit(edit.Get(), host, variable.Get(), scope);
  std::string label;
  if (menuItem) label = CleanLabel(Val<std::string>(menuItem, &ICDDMenuItem::get_Description));
  // The menu entry's description takes precedence, and the variable's own label steps in when
  // there is no entry or its text is empty after cleaning.
  if (label.empty()) label = CleanLabel(Val<std::string>(variable, &ICDDVariable::get_Label));
  Check(edit->put_LabelText(label));
  const bool writable = Val<bool>(variable, &ICDDVariable::get_Handling, i_ddvhTWrite);
  // The hint about ENTER makes sense only where a value can be entered, so read-only variables and
  // review pages get an empty tip, which also clears one left by the row's previous item.
  Check(edit->put_ValueToolTip(writable && !kind.review ? ShortenTip(FilterLanguageText(kConfirmTip)) : ""));
  layout |= ShowValidity(host, edit.Get(), menuItem, Val<bool>(variable, &ICDDVariable::get_Validity));
  Layout(page, layout);

  // RowFacts gathers what the model and the scope say, and RowState turns it together with
  // oldState into the new state. Facts not set here keep their defaults.
  RowFacts facts;
  facts.writable = writable;
  facts.dynamicClass = ClassHas(variable.Get(), i_ddvCDynamic);
  facts.localClass = ClassHas(variable.Get(), i_ddvCLocal);
  facts.pageGiven = scope.pageControl != nullptr;
  if (scope.pageControl) facts.pageOnline = Val<bool>(scope.pageControl, &IGUICtrl::get_IsOnline);
  facts.isChecked = Val<bool>(variable, &ICDDVariable::get_IsChecked);
  facts.isDefault = Val<bool>(variable, &ICDDVariable::get_IsDefaultValue);
  facts.toBeWritten = Val<bool>(variable, &ICDDVariable::get_ToBeWritten);
  // An error left from an earlier exchange is not reported while a new value is waiting to be
  // written.
  facts.hasError = !facts.toBeWritten && HasError(variable.Get());
  facts.available = Val<bool>(variable, &ICDDVariable::get_Available);
  facts.editDisplayPage = kind.editDisplay;
  facts.reviewPage = kind.review;
  facts.dataSetLocked = scope.dataSetLocked;
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(row);
  Check(NotNull(param)->put_ParamState(RowState(oldState, facts)));

  ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
  // The value has to follow put_ParamState above: for kinds shown as display text,
  // ShowVariableValue adds the read-only bit to the state, and setting the state afterwards would
  // wipe it out.
  ShowVariableValue(row, edit.Get(), variable.Get(), value.Get(), previous);
  SetStateToolTip(row);
}

void UpdateArrayRow(IUnknown* row, ICDDObject* item, IBRVDisplay* page, const RowScope& scope, ICDDMenuItem* menuItem,
                    const PageKind& kind, int32_t oldState) {
  ComPtr<IBRVEdit> edit = RowEdit(row);
  NotNull(edit);
  ComPtr<ICDDArray> array = Get<ICDDArray>(item, &ICDDObject::get_CastToArray);
  NotNull(array);
  kv::gui::ControlHost* host = RowHost(row);
  const bool validity = Val<bool>(array, &ICDDArray::get_Validity);
  bool layout = false;
  if (validity != host->Visible()) {
    host->SetVisible(validity);
    Check(edit->put_Enabled(true));
    layout = true;
  }
  layout |= ShowUnit(edit.Get(), host, array.Get(), scope);
  std::string label = FilterLanguageText(Val<std::string>(array, &ICDDArray::get_Label));
  std::string help = FilterLanguageText(Val<std::string>(array, &ICDDArray::get_Help));
  // Label and help are replaced separately, so an entry with a description but no help still shows
  // the array's own help.
  if (menuItem) {
    const std::string entryLabel = FilterLanguageText(Val<std::string>(menuItem, &ICDDMenuItem::get_Description));
    const std::string entryHelp = FilterLanguageText(Val<std::string>(menuItem, &ICDDMenuItem::get_Help));
    if (!entryLabel.empty()) label = entryLabel;
    if (!entryHelp.empty()) help = entryHelp;
  }
  Check(edit->put_LabelText(label));
  Check(edit->put_ValueToolTip(ShortenTip(help)));
  // Visibility was matched to validity above, so what this call adds is the menu entry's hidden
  // qualification, which overrides a valid array.
  layout |= ShowValidity(host, edit.Get(), menuItem, validity);
  Layout(page, layout);

  RowFacts facts;
  facts.isArray = true;
  facts.dynamicClass = ClassHas(array.Get(), i_ddvCDynamic);
  facts.localClass = ClassHas(array.Get(), i_ddvCLocal);
  facts.pageGiven = scope.pageControl != nullptr;
  if (scope.pageControl) facts.pageOnline = Val<bool>(scope.pageControl, &IGUICtrl::get_IsOnline);
  facts.isChecked = Val<bool>(array, &ICDDArray::get_IsChecked);
  facts.toBeWritten = Val<bool>(array, &ICDDArray::get_ToBeWritten);
  facts.hasError = !facts.toBeWritten && HasError(array.Get());
  facts.available = Val<bool>(array, &ICDDArray::get_Available);
  facts.editDisplayPage = kind.editDisplay;
  facts.reviewPage = kind.review;
  facts.dataSetLocked = scope.dataSetLocked;
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(row);
  Check(NotNull(param)->put_ParamState(RowState(oldState, facts)));

  const int32_t count = Val<int32_t>(array, &ICDDArray::get_NumberOfElements);
  Check(edit->put_ArraySize(count));
  // All elements share the type of this variable, so kind and scaling are read once before the
  // loop. A missing type variable or type ends the update through NotNull.
  ComPtr<ICDDVariable> typeVariable = Get<ICDDVariable>(array, &ICDDArray::get_TypeVariable);
  ComPtr<ICDDType> type = Get<ICDDType>(NotNull(typeVariable), &ICDDVariable::get_TypeInfo);
  const int32_t elementKind = TypeKind(NotNull(type));
  const double scaling = Val<double>(type, &ICDDType::get_ScalingFactor);
  // Element type and input rules are set from inside the loop, so an array with no elements leaves
  // those settings of the edit untouched.
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDCommonVariant> element = Get<ICDDCommonVariant>(array, &ICDDArray::get_Item, i);
    Variant value;
    Check(NotNull(element)->get_ValueAsVariant(&value));
    Variant shown;
    switch (elementKind) {
      case i_ddvTFloat:
      case i_ddvTDouble:
      case i_ddvTInt:
      case i_ddvTUnsigned: {
        // The comparison relies on the float and double kinds having lower values than the integer
        // kinds; within this case it separates the first two labels from the last two.
        const bool floating = elementKind <= i_ddvTDouble;
        // Scaling can turn whole numbers into fractions, so an integer array keeps the long type
        // only at a factor of exactly 1.0.
        Check(edit->put_ArrayType(floating || scaling != 1.0 ? brvTypeDouble : brvTypeLong));
        Variant number = value;
        // Integer elements are read whole (32 bits), not cut to 16.
        if (FAILED(number.ChangeType(floating ? VT_R8 : VT_I4))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
        double scaled = floating ? number.R8() : static_cast<double>(number.I4());
        // The factor is applied only if the product is finite. A raw 250 with factor 0.5 shows
        // 125, while a product that overflows leaves the unscaled number.
        if (std::isfinite(scaled * scaling)) scaled *= scaling;
        SetRangeRule(edit.Get(), typeVariable.Get());
        std::string format = Val<std::string>(type, &ICDDType::get_DisplayFormat);
        shown = format.empty() ? Variant(scaled) : Variant(FormatValue(format, Variant(scaled)));
        break;
      }
      case i_ddvTASCII:
      case i_ddvTPackedASCII:
      case i_ddvTBitString: {
        Check(edit->put_ArrayType(brvTypeString));
        Variant text = value;
        if (FAILED(text.ChangeType(VT_BSTR))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
        shown = text;
        if (elementKind == i_ddvTBitString) {
          Check(edit->put_ValueCharSet("01"));
        } else {
          Check(edit->put_ValueCharSet(elementKind == i_ddvTPackedASCII ? "@-_ !-?" : ""));
          Check(edit->put_ValueMaxLength(Val<int32_t>(type, &ICDDType::get_Size)));
          if (elementKind == i_ddvTPackedASCII) Check(edit->put_ValueUpperCase(true));
        }
        break;
      }
      case i_ddvTDate:
      case i_ddvTDateAndTime:
      case i_ddvTTime:
      case i_ddvTDuration: {
        Variant raw = value;
        // An element that cannot be read as a double goes on as 0.0 instead of failing the whole
        // array; TimeKindValue then decides what those octets show.
        const double octets = SUCCEEDED(raw.ChangeType(VT_R8)) ? raw.R8() : 0.0;
        if (elementKind == i_ddvTTime || elementKind == i_ddvTDuration) {
          Check(edit->put_ArrayType(brvTypeLong));
        } else {
          Check(edit->put_ArrayType(brvTypeDate));
          Check(edit->put_ValueRule(DateRangeRule()));
        }
        shown = TimeKindValue(elementKind, octets);
        break;
      }
      // Elements of any other kind are skipped before put_ParamArrayValue, so nothing is written
      // for their index.
      default: continue;
    }
    Check(param->put_ParamArrayValue(i, shown));
  }
}

void UpdateActionRow(IUnknown* row, ICDDObject* item, IBRVDisplay* page, ICDDMenuItem* menuItem,
                     i_enumDDObjectKind kind) {
  kv::gui::ControlHost* host = RowHost(row);
  ComPtr<IBRVMenuItem> control = host->As<IBRVMenuItem>();
  NotNull(control);
  // The menu entry is used here for its qualification alone; the caption always comes from the
  // item itself.
  const bool hidden = Hidden(menuItem);
  bool layout = false;
  std::string label;
  if (kind == i_ddoKMenuDef) {
    ComPtr<ICDDMenu> menu = Get<ICDDMenu>(item, &ICDDObject::get_CastToMenu);
    // A menu follows both rules: a hidden entry takes it away and disables it, otherwise validity
    // decides whether it is seen.
    const bool validity = Val<bool>(NotNull(menu), &ICDDMenu::get_Validity);
    if (hidden) {
      host->SetVisible(false);
      Check(control->put_Enabled(false));
      layout = true;
    } else if (validity != host->Visible()) {
      host->SetVisible(validity);
      Check(control->put_Enabled(true));
      layout = true;
    }
    label = Val<std::string>(menu, &ICDDMenu::get_Label);
  } else if (kind == i_ddoKEditDisplayDef) {
    ComPtr<ICDDEditDisplay> edit = Get<ICDDEditDisplay>(item, &ICDDObject::get_CastToEditDisplay);
    // Equal values mean the control is in the wrong state: hidden but still visible, or wanted but
    // invisible. Edit displays have no validity test here, so qualification alone decides.
    if (hidden == host->Visible()) {
      host->SetVisible(!hidden);
      layout = true;
    }
    label = Val<std::string>(NotNull(edit), &ICDDEditDisplay::get_Label);
  } else {
    ComPtr<ICDDMethod> method = Get<ICDDMethod>(item, &ICDDObject::get_CastToMethod);
    const bool validity = Val<bool>(NotNull(method), &ICDDMethod::get_Validity);
    if (hidden) {
      host->SetVisible(false);
      layout = true;
    } else {
      // The comparison must come before SetVisible, since afterwards the old visibility is gone
      // and no change could be seen.
      layout = validity != host->Visible();
      host->SetVisible(validity);
    }
    label = Val<std::string>(method, &ICDDMethod::get_Label);
  }
  Check(control->put_Caption(CleanLabel(label)));
  Layout(page, layout);
}

}  // namespace

std::string CleanLabel(const std::string& text) { return StripAccessKeys(FilterLanguageText(text)); }

// Tells ShowVariableValue whether an integer goes to the edit as hexadecimal. A variable without
// type information is an error here, not a plain no.
bool IsHexDisplayFormat(ICDDVariable* variable) {
  ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  return IsHexFormat(Val<std::string>(NotNull(type), &ICDDType::get_DisplayFormat));
}

// Entry point for refreshing a row: it notes what the row showed, puts the new item in the tag,
// then hands over by object kind. Row and item are required; page and menuItem may be null. Kinds
// without a case change only the tag and, on parameter rows, the state tip.
void UpdateItemRow(IUnknown* row, ICDDObject* item, IBRVDisplay* page, const RowScope& scope, ICDDMenuItem* menuItem,
                   bool force) {
  NotNull(row);
  NotNull(item);
  // Taken before SetRowTag replaces the tag, as the former item is needed twice: for the early
  // exit below and for reusing an enumeration list in ShowVariableValue.
  ComPtr<ICDDObject> previous = RowObject(row);
  const i_enumDDObjectKind kind = KindOf(item);
  if (!force && previous && kind == i_ddoKVariableDef) {
    const bool same = Val<bool>(item, &ICDDObject::CompareToCDDObject, previous.Get());
    if (same) {
      ComPtr<ICDDVariable> shown = Get<ICDDVariable>(previous, &ICDDObject::get_CastToVariable);
      // Availability is read from the object the row already held, not from the new item. If that
      // one was unavailable and compares equal, the row stays as it is unless the caller forces an
      // update.
      if (shown && !Val<bool>(shown, &ICDDVariable::get_Available)) return;
    }
  }
  const PageKind pageKind = KindOfPage(page);
  const bool isParam = kv::QueryAs<IBRVParam>(row) != nullptr;
  // Only rows with IBRVParam carry a state; action rows such as menus and methods work with 0.
  const int32_t oldState = isParam ? RowState(row) : 0;
  // The row keeps a copy of the item, so a later update can compare against what was shown at this
  // time.
  SetRowTag(row, Variant(static_cast<IUnknown*>(CopyOf(item).Get())));
  switch (kind) {
    case i_ddoKVariableDef:
      UpdateVariableRow(row, item, page, scope, menuItem, force, pageKind, previous.Get(), oldState);
      break;
    case i_ddoKArrayDef: UpdateArrayRow(row, item, page, scope, menuItem, pageKind, oldState); break;
    case i_ddoKMenuDef:
    case i_ddoKEditDisplayDef:
    case i_ddoKMethodDef: UpdateActionRow(row, item, page, menuItem, kind); break;
    default: break;
  }
  // The tip is an extra: a failure while setting it must not undo an otherwise finished update.
  if (isParam) Ignore([&] { SetStateToolTip(row); });
}

// Sets the edit's value type and the value for one variable, according to its type's kind. The
// previous object matters to enumerations alone and may be null; row, edit, value and the
// variable's type must exist.
void ShowVariableValue(IUnknown* row, IBRVEdit* edit, ICDDVariable* variable, ICDDCommonVariant* value,
                       ICDDObject* previous) {
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row));
  NotNull(param);
  NotNull(edit);
  NotNull(value);
  ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  const int32_t kind = TypeKind(NotNull(type));
  switch (kind) {
    case i_ddvTFloat:
    case i_ddvTDouble: {
      SetRangeRule(edit, variable);
      Check(edit->put_ValueType(brvTypeDouble));
      double number = Val<double>(value, &ICDDCommonVariant::get_Double);
      // If the scaling factor cannot be read, the unscaled number is shown rather than none.
      Ignore([&] {
        const double scaled = number * Val<double>(type, &ICDDType::get_ScalingFactor);
        // A finite number whose product overflows stays unscaled: 1e308 with factor 10 shows
        // 1e308, not infinity. A number that was not finite to begin with passes on as it is.
        if (std::isfinite(scaled) || !std::isfinite(number)) number = scaled;
      });
      ShowNumber(row, type.Get(), number);
      return;
    }
    case i_ddvTInt:
    case i_ddvTUnsigned: {
      SetRangeRule(edit, variable);
      // Hexadecimal values show the raw integer; neither the scaling factor nor the display format
      // text is applied to them.
      if (IsHexDisplayFormat(variable)) {
        Check(edit->put_ValueType(brvTypeHexadecimal));
        Check(param->put_ParamValue(Variant(Val<int32_t>(value, &ICDDCommonVariant::get_Long))));
        return;
      }
      const double scaling = Val<double>(type, &ICDDType::get_ScalingFactor);
      Check(edit->put_ValueType(scaling != 1.0 ? brvTypeDouble : brvTypeLong));
      const double number = static_cast<double>(Val<int32_t>(value, &ICDDCommonVariant::get_Long)) * scaling;
      ShowNumber(row, type.Get(), number);
      return;
    }
    case i_ddvTEnumerator: {
      Check(edit->put_ValueType(brvTypeList));
      const int32_t current = Val<int32_t>(value, &ICDDCommonVariant::get_Long);
      const auto entries = Elements<ICDDEnumerator>(Get<ICDDEnumeratorSet>(type, &ICDDType::get_EnumeratorSet).Get());
      int32_t position = -1;
      // A row that showed a variable of the same type holds this list already.
      ComPtr<ICDDVariable> before = previous ? Get<ICDDVariable>(previous, &ICDDObject::get_CastToVariable) : nullptr;
      if (before) {
        ComPtr<ICDDType> beforeType = Get<ICDDType>(before, &ICDDVariable::get_TypeInfo);
        // With the same type in the row before, only the position of the current value is looked
        // up, which spares rewriting each name and item.
        if (beforeType && Val<bool>(type, &ICDDType::CompareToCDDType, beforeType.Get())) {
          for (std::size_t j = 0; j < entries.size() && position < 0; ++j)
            if (Val<int32_t>(entries[j], &ICDDEnumerator::get_Value) == current) position = static_cast<int32_t>(j);
        }
      }
      // A negative position means the list could not be reused or does not contain the current
      // value. Both lead to a full refill, and if the value is still not found the row gets -1, no
      // selection.
      if (position < 0) {
        // The edit's indexes are 16-bit signed, so longer lists are cut at 32767 entries; the loop
        // below keeps to the same limit.
        Check(edit->put_ValueCount(static_cast<int16_t>(std::min<std::size_t>(entries.size(), 32767))));
        for (std::size_t j = 0; j < entries.size() && j < 32767; ++j) {
          const auto index = static_cast<int16_t>(j);
          const int32_t entryValue = Val<int32_t>(entries[j], &ICDDEnumerator::get_Value);
          Check(edit->put_ValueNames(
              index, Variant(FilterLanguageText(Val<std::string>(entries[j], &ICDDEnumerator::get_Description)))));
          Check(edit->put_ValueItems(index, Variant(entryValue)));
          if (entryValue == current) position = static_cast<int32_t>(j);
        }
      }
      Variant shown;
      Check(param->get_ParamValue(&shown));
      // The value shown is the position in the list, not the enumerator's value, and it is written
      // only when it differs from what the row holds.
      if (!(shown == Variant(position))) Check(param->put_ParamValue(Variant(position)));
      return;
    }
    case i_ddvTBitEnumerator: {
      Check(edit->put_ValueType(brvTypeBitfield));
      const int32_t current = Val<int32_t>(value, &ICDDCommonVariant::get_Long);
      const auto bits =
          Elements<ICDDBitEnumerator>(Get<ICDDBitEnumeratorSet>(type, &ICDDType::get_BitEnumeratorSet).Get());
      std::string text;
      for (std::size_t j = 0; j < bits.size() && j < 32767; ++j) {
        const int32_t bit = Val<int32_t>(bits[j], &ICDDBitEnumerator::get_Value);
        Check(edit->put_ValueNames(static_cast<int16_t>(j), Variant(FilterLanguageText(Val<std::string>(
                                                                bits[j], &ICDDBitEnumerator::get_Description)))));
        // Each digit is put in front, so the first entry ends up rightmost. Entries 1, 2 and 4
        // with current 5 give 101, and with current 1 give 001. An entry covering several bits
        // counts as set only when all of them are: 6 against current 4 gives 0.
        text.insert(text.begin(), (current & bit) == bit ? '1' : '0');
      }
      if (!bits.empty()) Check(param->put_ParamValue(Variant(text)));
      return;
    }
    case i_ddvTIndex: {
      Check(edit->put_ValueType(brvTypeList));
      const int32_t current = Val<int32_t>(value, &ICDDCommonVariant::get_Int);
      ComPtr<ICDDItemArray> array = Get<ICDDItemArray>(type, &ICDDType::get_ArrayObject);
      const auto elements =
          Elements<ICDDElement>(Get<ICDDElementSet>(NotNull(array), &ICDDItemArray::get_ElementSet).Get());
      // Positions count from 1 here so that 0 can mean no match; subtracting 1 at the end gives a
      // zero-based position, or -1 when no element has the current value.
      int32_t chosen = 0;
      for (std::size_t p = 1; p <= elements.size() && p <= 32767; ++p) {
        const int32_t elementValue = Val<int32_t>(elements[p - 1], &ICDDElement::get_Value);
        const auto index = static_cast<int16_t>(p - 1);
        Check(edit->put_ValueNames(
            index, Variant(FilterLanguageText(Val<std::string>(elements[p - 1], &ICDDElement::get_Description)))));
        Check(edit->put_ValueItems(index, Variant(elementValue)));
        if (elementValue == current) chosen = static_cast<int32_t>(p);
      }
      Check(edit->put_ValueCount(static_cast<int16_t>(std::min<std::size_t>(elements.size(), 32767))));
      Check(param->put_ParamValue(Variant(chosen - 1)));
      return;
    }
    case i_ddvTASCII:
    case i_ddvTPackedASCII:
    case i_ddvTPassword:
      Check(edit->put_ValueType(brvTypeString));
      Check(param->put_ParamValue(Variant(Val<std::string>(value, &ICDDCommonVariant::get_String))));
      Check(edit->put_ValueCharSet(kind == i_ddvTPackedASCII ? "@-_ !-?" : ""));
      Check(edit->put_ValueMaxLength(Val<int32_t>(type, &ICDDType::get_Size)));
      if (kind == i_ddvTPackedASCII) Check(edit->put_ValueUpperCase(true));
      if (kind == i_ddvTPassword) Check(edit->put_Password(true));
      return;
    case i_ddvTBitString:
      Check(edit->put_ValueType(brvTypeString));
      Check(edit->put_ValueCharSet("01"));
      Check(param->put_ParamValue(Variant(Val<std::string>(value, &ICDDCommonVariant::get_String))));
      return;
    case i_ddvTDate:
    case i_ddvTDateAndTime:
    case i_ddvTTime:
    case i_ddvTDuration: {
      // A value that cannot be read leaves the octets at zero, and TimeKindValue still supplies
      // something to show.
      double octets = 0;
      Ignore([&] { octets = Val<double>(value, &ICDDCommonVariant::get_Double); });
      const bool isDate = kind == i_ddvTDate || kind == i_ddvTDateAndTime;
      Check(edit->put_ValueType(isDate ? brvTypeDate : brvTypeLong));
      Check(param->put_ParamValue(TimeKindValue(kind, octets)));
      if (kind == i_ddvTDate) Check(edit->put_ValueRule(DateRangeRule()));
      return;
    }
    case i_ddvTTimeValue: {
      Check(edit->put_ValueType(brvTypeDouble));
      double number = 0;
      Ignore([&] { number = Val<double>(value, &ICDDCommonVariant::get_Double); });
      Check(param->put_ParamValue(Variant(number)));
      return;
    }
    default: {
      // EUC, Octet, Visible, ObjectRef: the variable's display text, read-only.
      Check(edit->put_ValueType(brvTypeString));
      Check(param->put_ParamValue(Variant(Val<std::string>(variable, &ICDDVariable::get_DisplayString))));
      // The current state is read back and extended, so the bits set by UpdateVariableRow survive.
      Check(param->put_ParamState(RowState(row) | brvStateReadOnly));
      return;
    }
  }
}

// Builds the text of allowed ranges, pieces of the form lower..upper joined by semicolons, in
// scaled units as the user sees them. Bounds 10 and 50 with factor 0.5 become 5 and 25.
void SetRangeRule(IBRVEdit* edit, ICDDVariable* variable) {
  NotNull(edit);
  // Cleared first, so a failure further down cannot leave the rule of an earlier item on the edit.
  Check(edit->put_ValueRule(""));
  ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  NotNull(type);
  const int32_t kind = TypeKind(type.Get());
  const double scaling = Val<double>(type, &ICDDType::get_ScalingFactor);
  const int32_t ranges = Val<int32_t>(type, &ICDDType::get_MaxRangeNo);
  std::string rule;
  auto value = [](ICDDCommonVariant* v, Variant& out) {
    Check(v->get_ValueAsVariant(&out));
    return !out.IsNull();
  };
  // The count is used as the highest index, hence the inclusive end: a type reporting 0 still has
  // range 0 examined.
  for (int32_t i = 0; i <= ranges; ++i) {
    ComPtr<ICDDCommonVariant> min = Get<ICDDCommonVariant>(type, &ICDDType::get_MinValues, i);
    ComPtr<ICDDCommonVariant> max = Get<ICDDCommonVariant>(type, &ICDDType::get_MaxValues, i);
    Variant minValue, maxValue;
    const bool hasMax = max && value(max.Get(), maxValue);
    std::string lower;
    if (min) {
      if (!value(min.Get(), minValue)) {
        // An unsigned type whose lower bound is null but whose upper bound is known gets 0 as its
        // lower end; for other kinds that side stays open, as in ..25.
        if (kind == i_ddvTUnsigned && hasMax) lower = "0";
      } else {
        Variant d = minValue;
        Check(d.ChangeType(VT_R8));
        lower = RangeNumberText(scaling * d.R8());
      }
    }
    std::string range = lower + "..";
    if (hasMax) {
      Variant d = maxValue;
      Check(d.ChangeType(VT_R8));
      range += RangeNumberText(scaling * d.R8());
    }
    // A range with neither bound says nothing, so it adds no piece and no semicolon.
    if (range == "..") continue;
    if (!rule.empty()) rule += ";";
    rule += range;
  }
  // With no usable range at all, an unsigned type still refuses negative input.
  if (rule.empty() && kind == i_ddvTUnsigned) rule = "0..";
  Check(edit->put_ValueRule(rule));
}

void SetStateToolTip(IUnknown* row) {
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row));
  ComPtr<IBRVEdit> edit;
  // Rows that lack the parameter or edit interface are left alone without an error; only a null
  // row fails.
  if (!param || !Ignore([&] { edit = RowEdit(row); }) || !edit) return;
  const int32_t error = Val<int32_t>(param, &IBRVParam::get_ParamError);
  int32_t state = Val<int32_t>(param, &IBRVParam::get_ParamState);
  const int32_t id = StateTipId(error, state);
  if (id == 1353) {
    // This tip also quotes the edit's current rule, so SetRangeRule or another rule setter has to
    // run before it.
    Check(edit->put_Icon2ToolTip(GetStdString(id) + " (" + Val<std::string>(edit, &IBRVEdit::get_ValueRule) + ")"));
  } else if (id != 0) {
    Check(edit->put_Icon2ToolTip(GetStdString(id)));
  } else {
    Ignore([&] {
      // The general text goes in first and is replaced only if a response code can be read; any
      // failure on the way leaves it standing.
      Check(edit->put_Icon2ToolTip(GetStdString(1350)));
      ComPtr<ICDDObject> item = RowObject(row);
      ComPtr<ICDDVariable> variable = item ? Get<ICDDVariable>(item, &ICDDObject::get_CastToVariable) : nullptr;
      if (!variable) return;
      ComPtr<ICDDResponseCode> code = Get<ICDDResponseCode>(variable, &ICDDVariable::get_LastResponseCode);
      if (!code) return;
      const auto codeKind = Val<i_enumDDResponseCodeType>(code, &ICDDResponseCode::get_Kind);
      Check(edit->put_Icon2ToolTip(GetStdString(codeKind < 3 ? 11011 : 11010)));
    });
  }
  // The other-error bit is dropped once data is marked dirty, but only after the tip has been
  // chosen from the state as it was read.
  if ((state & brvStateDataDirty) && (state & brvStateOtherError)) {
    state &= ~brvStateOtherError;
    Check(param->put_ParamState(state));
  }
}

}  // namespace kv::stdpages
