// The trend page's string table and its curve assignment dialog.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/com/ErrorInfo.h"
#include "platform/gui/GuiServices.h"
#include "platform/text/ReplaceAll.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTexts.h"
#include "stdpages/StdTrend.h"

namespace kv::stdpages {

// A linear search by id. The result still holds all languages in one string, separated by language
// marks, so text for display has to go through FilterLanguageText, as Text does below.
const char* TrendString(int32_t id) {
  static const struct {
    int32_t id;
    const char* text;
  } kTable[] = {
      {2100, "Time|de|Zeit|fr|Temps"},
      {2101,
       "set Y scales to fit the current data ranges|de|Y-Achsen an die aktuellen Datenbereiche anpassen|fr|ajuster les "
       "axes Y aux plages de données actuelles"},
      {2102,
       "set  X scales to fit the current data range|de|X-Achse an den aktuellen Datenbereich anpassen|fr|ajuster l'axe "
       "X à la plage de données actuelle"},
      {2103,
       "set all scales to fit the current data ranges|de|alle Achsen an die Datenbereiche anpassen|fr|ajuster tous les "
       "axes aux plages de données actuelles"},
      {2104, "switch loop zoom on/off|de|Lupen-Zoom an-/ausschalten|fr|activer/désactiver la loupe"},
      {2105, "magnify with factor five|de|Vergrößerung um Faktor Fünf|fr|agrandir d'un facteur cinq"},
      {2106, "magnify with factor two|de|Vergrößerung um Faktor Zwei|fr|agrandir d'un facteur deux"},
      {2107, "miniaturization with factor two|de|Verkleinerung um Faktor Zwei|fr|réduire d'un facteur deux"},
      {2108, "miniaturization with factor five|de|Verkleinerung um Faktor Fünf|fr|réduire d'un facteur cinq"},
      {2109, "trend configuration|de|Konfigurieren der Darstellung|fr|configuration de la tendance"},
      {2110, "curve assignment|de|Zuweisung der Kurven|fr|affectation des courbes"},
      {2111, "optimize all Y scales|de|Optimieren der Y-Achsen|fr|optimiser tous les axes Y"},
      {2200, "Curve Assignment|de|Kurvenzuordnung|fr|Affectation des courbes"},
      {2201, "%1. Curve|de|%1. Kurve|fr|%1. Courbe"},
      {2202, "not assigned|de|nicht zugeordnet|fr|non affectée"},
      {2203, "Ok|de|Ok|fr|OK"},
      {2204, "Cancel|de|Abbruch|fr|Annuler"},
  };
  for (const auto& e : kTable)
    if (e.id == id) return e.text;
  // An unknown id gives an empty string instead of null, so the result can be turned into a
  // std::string without a check.
  return "";
}

namespace {
std::string Text(int32_t id) { return FilterLanguageText(TrendString(id)); }
}  // namespace

// The caller receives a reference of its own and has to release it. An unassigned curve is no
// error: it gives S_OK with a null variable. A bad index clears the error info, so no older
// description is taken for this failure.
HRESULT CurveAssignment::GetVarField(int32_t index, ICDDVariable** variable) const {
  if (!variable) return E_POINTER;
  if (index < 0 || index > 5) {
    kv::ClearErrorInfo();
    return E_INVALIDARG;
  }
  *variable = kv::ComPtr<ICDDVariable>(fields_[index]).Detach();
  return S_OK;
}

// A null variable is accepted and leaves the curve unassigned; Load skips such rows when it looks
// for the present choice.
HRESULT CurveAssignment::SetVarField(int32_t index, ICDDVariable* variable) {
  if (index < 0 || index > 5) {
    kv::ClearErrorInfo();
    return E_INVALIDARG;
  }
  fields_[index] = variable;
  return S_OK;
}

// Builds the choices for the combo boxes and finds the one each row now holds. Entry 0 stands for
// no assignment. Its item data is 0 too, which is also a real menu position, so Ok has to tell
// them apart by the entry index.
void CurveAssignment::Load() {
  entries_.clear();
  entries_.push_back({" - " + Text(2202) + " - ", 0});
  for (int32_t& s : selected_) s = 0;
  ComPtr<ICDDMenuItemList> items = Get<ICDDMenuItemList>(NotNull(menu_), &ICDDMenu::get_MenuItems);
  // Counts skipped items as well, because Ok uses the number to fetch the item from the menu
  // again. In a menu of variable, method, variable, entries 1 and 2 hold positions 0 and 2.
  int32_t position = 0;
  for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
    ComPtr<ICDDDefinition> definition;
    // An item whose definition cannot be read is skipped; the rest of the list is still built.
    Ignore([&] { definition = Get<ICDDDefinition>(item, &ICDDMenuItem::get_Definition); });
    ComPtr<ICDDVariable> variable;
    if (definition && Val<i_enumDDObjectKind>(definition, &ICDDDefinition::get_Kind) == i_ddoKVariableDef)
      Ignore([&] {
        ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDMenuItem::get_Object);
        variable = Get<ICDDVariable>(NotNull(object), &ICDDObject::get_CastToVariable);
      });
    if (variable && Val<bool>(variable, &ICDDVariable::get_Validity)) {
      std::string text = FilterLanguageText(Val<std::string>(variable, &ICDDVariable::get_Label));
      const std::string unit = ShownUnit(variable.Get(), context_);
      if (!unit.empty()) text += " [" + FilterLanguageText(unit) + "]";
      entries_.push_back({text, position});
      const auto n = static_cast<int32_t>(entries_.size() - 1);
      ComPtr<ICDDDefinition> own = Get<ICDDDefinition>(variable, &ICDDVariable::get_Definition);
      for (int row = 0; row < 6; ++row) {
        if (!fields_[row]) continue;
        ComPtr<ICDDDefinition> held = Get<ICDDDefinition>(fields_[row], &ICDDVariable::get_Definition);
        // Definitions are compared rather than pointers, so a held variable is recognised even
        // through another object. If the menu offers the same variable twice, the later entry
        // becomes the selected one.
        if (Val<bool>(held, &ICDDDefinition::CompareToCDDDefinition, own.Get())) selected_[row] = n;
      }
    }
    ++position;
  }
}

// Turns the chosen entries back into variables. The positions were counted in Load, so the menu
// has to hold the same items in the same order as it did then.
void CurveAssignment::Ok() {
  ComPtr<ICDDMenuItemList> items = Get<ICDDMenuItemList>(NotNull(menu_), &ICDDMenu::get_MenuItems);
  for (int row = 0; row < 6; ++row) {
    const int32_t index = selected_[row];
    // Index 0 is the entry for no assignment, and a combo box without a selection reports -1; both
    // clear the row.
    if (index <= 0 || index >= static_cast<int32_t>(entries_.size())) {
      fields_[row] = nullptr;
      continue;
    }
    ComPtr<ICDDMenuItem> item = Get<ICDDMenuItem>(items, &ICDDMenuItemList::get_Item, entries_[index].itemData);
    ComPtr<ICDDObject> object = Get<ICDDObject>(NotNull(item), &ICDDMenuItem::get_Object);
    fields_[row] = Get<ICDDVariable>(NotNull(object), &ICDDObject::get_CastToVariable);
  }
  // Set last, so an exception while a variable is being fetched does not mark the dialog as
  // confirmed.
  okPressed_ = true;
}

void CurveAssignment::Show(QWidget* parent) {
  Load();
  // Twips at 15 per pixel.
  auto px = [](int twips) { return twips / 15; };
  QDialog dialog(parent);
  dialog.setObjectName("frmCurveAssignment");
  dialog.setWindowTitle(QString::fromStdString(Text(2200)));
  // 5820 by 3105 twips make a dialog of 388 by 207 pixels.
  dialog.resize(px(5820), px(3105));
  auto* frame = new QGroupBox(&dialog);
  frame->setGeometry(0, 0, px(5775), px(2535));
  const std::string pattern = Text(2201);
  QComboBox* combos[6];
  for (int i = 0; i < 6; ++i) {
    // The ampersand makes the digit a keyboard shortcut, as in "&1. Curve". A label cannot take
    // the focus itself, so the shortcut acts on the combo box set as its buddy below.
    auto* label = new QLabel(QString::fromStdString(kv::ReplaceAll(pattern, "%1", "&" + std::to_string(i + 1))), frame);
    label->setObjectName(QString("lblCurve%1").arg(i));
    label->setGeometry(px(120), px(285 + 360 * i), px(1215), px(255));
    auto* combo = combos[i] = new QComboBox(frame);
    combo->setObjectName(QString("cmbCurve%1").arg(i));
    combo->setGeometry(px(1440), px(240 + 360 * i), px(4215), px(315));
    for (const Entry& e : entries_) combo->addItem(QString::fromStdString(e.text), e.itemData);
    // Items are added in the order of entries_, so a combo box index and an index into entries_
    // mean the same here and when the choice is read back.
    combo->setCurrentIndex(selected_[i]);
    label->setBuddy(combo);
  }
  auto* ok = new QPushButton(QString::fromStdString(Text(2203)), &dialog);
  ok->setObjectName("cmdOk");
  ok->setGeometry(px(2880), px(2640), px(1335), px(375));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromStdString(Text(2204)), &dialog);
  cancel->setObjectName("cmdCancel");
  cancel->setGeometry(px(4320), px(2640), px(1335), px(375));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Leaving by Cancel or by closing the window returns before selected_ or the fields are changed.
  if (kv::gui::Ui().RunModal(dialog) != QDialog::Accepted) return;
  for (int i = 0; i < 6; ++i) selected_[i] = combos[i]->currentIndex();
  Ok();
}

}  // namespace kv::stdpages
