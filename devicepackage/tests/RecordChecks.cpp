/*
 * Compares items that the engine has calculated with the package records they come from. Each
 * check takes a record and the finished object, derives the expected values from the record and
 * its catalog entry, and reports differences under a trace naming the item. Where a record depends
 * on a condition, the caller's predicate decides it, so it must answer as the engine's data stood
 * when the item was calculated. A failed ASSERT leaves only the helper; the calling test goes on.
 */
#include "devicepackage/tests/RecordChecks.h"

#include <algorithm>

#include "ddmodel/context/FrameCodec.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"

namespace packagetest {

using namespace devicepackage;

// A float takes 4 bytes whatever size its record states. The id must be in the catalog, since the
// entry is dereferenced unchecked.
int32_t TypeSize(const VariableRecord& record) {
  return FindCatalogEntry(record.id)->type == ddvTFloat ? 4 : record.size;
}

// Asks the engine's own codec for the width, so tests that build frames agree with it on the field
// layout.
int32_t FrameWidth(const VariableRecord& record) {
  return CFrameCodec::FieldWidth(FindCatalogEntry(record.id)->type, TypeSize(record));
}

void ExpectVariableAsRecorded(const VariableRecord& record, CDDVariable& variable, const Holds& holds) {
  SCOPED_TRACE("variable " + std::to_string(record.id));
  const CatalogEntry* entry = FindCatalogEntry(record.id);
  // Checked before anything else, because TypeSize looks the entry up again and dereferences it.
  ASSERT_TRUE(entry);
  EXPECT_EQ(variable.getLabel().str(), WithTranslations(record.label, {record.id, TextField::Label}));
  if (record.help) {
    EXPECT_EQ(variable.getHelp().str(), WithTranslations(record.help, {record.id, TextField::Help}));
  }
  // Walks all flags up to and including ddvCMax, so a flag set beyond the mask fails as well as a
  // missing one. Flag 3, for example, is expected when bit 3 of the mask is set.
  for (int32_t flag = 0; flag <= ddvCMax; ++flag) {
    EXPECT_EQ(variable.getClass()->getClassInfo(static_cast<enumDDVariableClassType>(flag)),
              ((entry->classMask >> flag) & 1u) != 0)
        << "class flag " << flag;
  }
  CDDType* type = variable.getTypeInfo();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->getKind(), entry->type);
  EXPECT_EQ(type->getSize(), TypeSize(record));

  const bool numeric = CDDType::IsArithmeticKind(entry->type);
  if (numeric) {
    // The fallback depends on the type. A record's display format replaces it for display only;
    // the edit format keeps the fallback.
    const char* format = entry->type == ddvTFloat ? "%G" : entry->type == ddvTInt ? "%d" : "%u";
    EXPECT_EQ(type->getScalingFactor(), 1.0);
    EXPECT_EQ(type->getEditFormat().str(), format);
    EXPECT_EQ(type->getDisplayFormat().str(), record.displayFormat ? record.displayFormat : format);
    // Holds the highest range index, not a count: one bound, minimum or maximum, is enough for
    // range 0, and -1 means no range.
    EXPECT_EQ(type->getMaxRangeNo(), record.rangeMaxItem || record.rangeMinItem ? 0 : -1);
  }

  if (entry->type == ddvTEnumerator || entry->type == ddvTBitEnumerator) {
    std::vector<Enumerator> expected = Offered(record, holds);
    std::vector<Enumerator> held = Held(*type);
    // Vectors compare element by element, and a record need not list its enumerators by value.
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_EQ(held, expected);
    // The highest index: 0 behind a default set ahead of the enumerators, else the largest.
    int64_t largest = 0;
    // No condition holds here, so enumerators offered only under a condition do not raise the
    // highest index, even when the current data offers them.
    for (const Enumerator& e : Offered(record, [](const Condition&) { return false; })) {
      // Bits are compared unsigned, since 0x80000000 is negative as a signed 32-bit value. With
      // bits 1 and 0x80000000 the largest is 2147483648, which the cast below turns into
      // -2147483648, the same bit pattern. Starting from 0 also covers an empty list.
      largest = std::max<int64_t>(largest, entry->type == ddvTBitEnumerator ? static_cast<uint32_t>(e.value) : e.value);
    }
    const int32_t expectedMax = record.defaultValue.aheadOfEnumerators ? 0 : static_cast<int32_t>(largest);
    EXPECT_EQ(type->getMaxEnumIndex(), expectedMax);
    if (entry->type == ddvTBitEnumerator) {
      for (auto& bit : *type->getBitEnumeratorSet()) {
        // Every bit carries a method reference, even with no method behind it; id 0 and the
        // undefined kind mark it as empty.
        ASSERT_TRUE(bit.second.getcMethod());
        EXPECT_EQ(bit.second.getcMethod()->getID(), 0);
        EXPECT_EQ(bit.second.getcMethod()->getKind(), i_ddoKUndefined);
      }
    }
  }

  const CDDCommonVariant* defaultValue = type->getcDefaultValue();
  switch (record.defaultValue.kind) {
    case DefaultKind::None: EXPECT_EQ(defaultValue->getVariantType(), i_vtNull); break;
    case DefaultKind::Int: EXPECT_EQ(defaultValue->getLong(), record.defaultValue.integer); break;
    case DefaultKind::Double: EXPECT_EQ(defaultValue->getDouble(), record.defaultValue.number); break;
    case DefaultKind::Text:
      // A default text is cut to the variable's size: with size 4, "ABCDEF" is expected as "ABCD",
      // while a shorter text stays whole.
      EXPECT_EQ(defaultValue->getString().str(), std::string(record.defaultValue.text).substr(0, record.size));
      break;
  }
  if (record.constantUnit) {
    EXPECT_EQ(variable.getConstantUnit().str(), record.constantUnit);
  }

  switch (record.handling) {
    case Handling::Unchanged: break;
    case Handling::Read:
    case Handling::Write:
    case Handling::ReadWrite:
      // Each right is denied only by the opposite one-way handling, so ReadWrite expects both to
      // be true.
      EXPECT_EQ(variable.getHandling(ddvhTRead), record.handling != Handling::Write);
      EXPECT_EQ(variable.getHandling(ddvhTWrite), record.handling != Handling::Read);
      break;
    case Handling::Conditional:
      EXPECT_TRUE(variable.getHandling(ddvhTRead));
      // The condition governs writing alone; reading is expected either way.
      EXPECT_EQ(variable.getHandling(ddvhTWrite), holds(*record.handlingCondition));
      break;
  }
  EXPECT_EQ(Ids(variable.getcPreWriteActions()), Ids(record.preWriteActions));
  EXPECT_EQ(Ids(variable.getcPostReadActions()), Ids(record.postReadActions));
  EXPECT_EQ(Ids(variable.getcPostEditActions()), Ids(record.postEditActions));
  EXPECT_TRUE(variable.getAttributesAvailable());
}

// Expects one transaction whose data travels in one direction only, in the block, index and
// operation of the record.
void ExpectCommandAsRecorded(const CommandRecord& record, CDDCommand& command) {
  SCOPED_TRACE("command " + std::to_string(record.id));
  ASSERT_TRUE(command.getBlock());
  EXPECT_EQ(command.getBlock()->getDefinition()->getID(), record.block);
  ASSERT_TRUE(command.getIndex());
  EXPECT_EQ(command.getIndex()->getNumber(), record.index);
  EXPECT_EQ(command.getOperation(), record.operation);
  ASSERT_TRUE(command.getTransactionSet());
  ASSERT_EQ(command.getTransactionSet()->getCount(), 1);
  CDDTransaction* transaction = command.getTransactionSet()->getItem(0);
  ASSERT_TRUE(transaction);
  ASSERT_TRUE(transaction->getRequest());
  ASSERT_TRUE(transaction->getReply());
  // A write carries its items in the request, any other operation in the reply; the opposite list
  // has to be empty.
  CDDDataItemList* carried = record.operation == i_ddcoTWrite ? transaction->getRequest() : transaction->getReply();
  CDDDataItemList* empty = record.operation == i_ddcoTWrite ? transaction->getReply() : transaction->getRequest();
  EXPECT_EQ(empty->getCount(), 0);
  std::vector<int32_t> ids;
  for (CDDDataItem& item : *carried) {
    EXPECT_EQ(item.getKind(), i_dddiTReference);
    EXPECT_EQ(item.getMask(), 0);
    EXPECT_FALSE(item.getIndex());
    EXPECT_FALSE(item.getInfo());
    // An item without a reference or definition counts as id 0, so it shows up as a difference in
    // the list comparison and does not crash the test.
    ids.push_back(item.getReference() && item.getReference()->getcDefinition()
                      ? item.getReference()->getcDefinition()->getID()
                      : 0);
  }
  EXPECT_EQ(ids, Ids(record.items));
  EXPECT_TRUE(command.getAttributesAvailable());
}

// Entries are checked in order, because an entry's read-only state can depend on the one before
// it.
void ExpectMenuAsRecorded(const MenuRecord& record, CDDMenu& menu, const Holds& holds) {
  SCOPED_TRACE("menu " + std::to_string(record.id));
  EXPECT_EQ(menu.getLabel().str(), WithTranslations(record.label, {record.id, TextField::Label}));
  EXPECT_EQ(menu.getHelp().str(), WithTranslations(record.help, {record.id, TextField::Help}));
  EXPECT_EQ(menu.getStyle(), record.style == kNoStyle ? ddmsTWindow : record.style);
  ASSERT_TRUE(menu.getMenuItems());
  // Fatal on a difference, since the loop below fetches the menu's items by the record's
  // positions.
  ASSERT_EQ(menu.getMenuItems()->getCount(), static_cast<int32_t>(record.entries.size()));
  bool lastTest = false;
  for (size_t i = 0; i < record.entries.size(); ++i) {
    const MenuEntry& entry = record.entries[i];
    CDDMenuItem& item = *menu.getMenuItems()->getItem(static_cast<int32_t>(i));
    ASSERT_TRUE(item.getcDefinition());
    EXPECT_EQ(item.getcDefinition()->getID(), entry.item) << i;
    EXPECT_EQ(item.getcDefinition()->getKind(), FindCatalogEntry(entry.item)->kind) << i;
    // Only a conditional entry changes the remembered result. If its condition fails, it and the
    // following LikePrevious entries are read-only, even when a plain entry stands between them.
    if (entry.qualifier == EntryQualifier::Conditional) lastTest = holds(*entry.condition);
    bool readOnly = entry.qualifier == EntryQualifier::ReadOnly;
    if (entry.qualifier == EntryQualifier::Conditional || entry.qualifier == EntryQualifier::LikePrevious) {
      // A condition that holds makes the entry editable, hence the negation.
      readOnly = !lastTest;
    }
    EXPECT_EQ(item.getQualification(ddmiqTReadOnly), readOnly) << i;
    for (auto other : {ddmiqTDisplayValue, ddmiqTReview, ddmiqTHidden}) EXPECT_FALSE(item.getQualification(other)) << i;
  }
  EXPECT_EQ(Ids(menu.getcPreWriteActions()), Ids(record.preWriteActions));
  EXPECT_EQ(Ids(menu.getcPostWriteActions()), Ids(record.postWriteActions));
  EXPECT_TRUE(menu.getAttributesAvailable());
}

// Label and access are the same for every method: no label, online only. The record supplies only
// the class flag.
void ExpectMethodAsRecorded(const MethodRecord& record, CDDMethod& method) {
  SCOPED_TRACE("method " + std::to_string(record.id));
  EXPECT_EQ(method.getLabel().str(), "");
  EXPECT_EQ(method.getAccess(), i_ddmaTOnline);
  for (enumDDMethodClass flag : {i_ddmCInput, i_ddmCOutput, i_ddmCContained, i_ddmCDynamic, i_ddmCDiagnostic,
                                 i_ddmCService, i_ddmCOperate, i_ddmCAlarm, i_ddmCTune, i_ddmCLocal}) {
    // Going through the whole list proves that the recorded flag is set and that the other listed
    // ones are not.
    EXPECT_EQ(method.getClass()->getClassInfo(flag), flag == record.classFlag) << flag;
  }
  EXPECT_TRUE(method.getValidity());
  EXPECT_TRUE(method.getAttributesAvailable());
}

}  // namespace packagetest
