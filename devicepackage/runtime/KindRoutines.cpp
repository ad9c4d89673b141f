// The routines of the item kinds.

#include "devicepackage/runtime/KindRoutines.h"

#include <algorithm>
#include <exception>

#include <memory>
#include <vector>

#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDVariable.h"
#include "devicepackage/runtime/PackageAttributeCalculation.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "devicepackage/runtime/TemporaryObjectChain.h"

namespace devicepackage {
namespace {

// The value of a condition's variable in the data set of `access`, held by the chain.
bool Holds(PackageAttributeCalculation& package, const Condition& condition, int32_t access,
           TemporaryObjectChain& chain) {
  // One engine read per call. A null result becomes an exception, so that a missing value is not
  // taken for a condition that fails.
  IProcessingModel& model = package.Model("ReadVariableValue");
  CDDCommonVariant* value = chain.Hold(model.ReadVariableValue(access, &package.Definition(condition.item)));
  if (!value) {
    throw ECommonException(DD_E_FAIL, CStrPP("KvDevicePackage"), CStrPP("The engine returned no value"));
  }
  // The record's constant plays no part in this test: a value of 3 holds and 0 does not, whatever
  // the record states.
  if (condition.test == Test::NonZero) {
    return *value && CDDCommonVariant(static_cast<long>(1));
  }
  return *value == CDDCommonVariant(static_cast<int>(condition.constant));
}

// Also decides which kinds count as numeric: a null result sends BuildType on to its branches for
// enumerations and for the remaining kinds.
const char* NumericFormat(enumDDVariableType type) {
  switch (type) {
    case ddvTFloat: return "%G";
    case ddvTInt: return "%d";
    case ddvTUnsigned: return "%u";
    default: return nullptr;
  }
}

// The size a record's type gets: Float 4, every other kind the record's.
int32_t SizeOf(enumDDVariableType type, const VariableRecord& record) {
  // Float records state no size, so their field is 0, and BuildType would skip the size altogether
  // without this line.
  if (type == ddvTFloat) return 4;
  return record.size;
}

// Kind None sets nothing, so callers need not test for a default first. When the call comes
// relative to the enumerators is BuildType's decision.
void PutDefault(CDDType& type, const DefaultValue& value) {
  switch (value.kind) {
    case DefaultKind::None: break;
    case DefaultKind::Int: type.putDefaultValue(CDDCommonVariant(static_cast<int>(value.integer))); break;
    case DefaultKind::Double: type.putDefaultValue(CDDCommonVariant(value.number)); break;
    case DefaultKind::Text: type.putDefaultValue(CDDCommonVariant(value.text)); break;
  }
}

// The highest enumerator index: 0 when the default comes ahead of the enumerators, else the
// largest value (bit enumerations: the largest mask, as an unsigned number).
int32_t MaxIndex(const VariableRecord& record, bool bits) {
  if (record.defaultValue.kind != DefaultKind::None && record.defaultValue.aheadOfEnumerators) return 0;
  // Tells "nothing seen yet" apart from a largest value of 0: a lone enumerator -5 gives -5, while
  // a record without enumerators gives 0.
  bool any = false;
  int64_t largest = 0;
  // A choice between two entries counts both: its condition is not read for the index.
  auto consider = [&](int32_t value) {
    // A mask with the top bit set is negative as int32_t. Widened as unsigned, 0x80000000 counts
    // as 2147483648 and beats 0x40000000; compared as signed numbers it would lose.
    const int64_t v = bits ? static_cast<int64_t>(static_cast<uint32_t>(value)) : value;
    if (!any || v > largest) largest = v;
    any = true;
  };
  // The walk below answers every condition with true and so visits only entries[0] of a choice;
  // this loop adds entries[1]. A choice between the values 3 and 7 thus gives 7 whichever is
  // offered later, and the index does not depend on the data set.
  for (const EnumSegment& segment : record.segments) {
    if (segment.source == EnumSource::Choice) consider(segment.entries[1].value);
  }
  ForEachEnumerator(
      record, [](const Condition&) { return true; }, [&](int32_t value, const char*, const char*) { consider(value); });
  // Keeps the low 32 bits, so a mask such as 0x80000000 comes back with the bit pattern it has in
  // the record.
  return static_cast<int32_t>(static_cast<uint32_t>(largest));
}

// Keeps the record's order and stops at the first 0: {12, 0} gives a list of one action. The
// unique_ptr frees the list if a definition lookup throws; callers release it into the model
// object's setter.
std::unique_ptr<CDDDefinitionList> ActionList(PackageAttributeCalculation& package, const int32_t (&ids)[kMaxActions]) {
  auto list = std::make_unique<CDDDefinitionList>();
  for (int32_t i = 0; i < ListLength(ids); ++i) list->Add(package.Definition(ids[i]), -1, -1);
  return list;
}

// Appends the items in record order, which is their byte order in the transaction. FillCommand
// calls this for the request of a write or the reply of a read.
void AddDataItems(PackageAttributeCalculation& package, const CommandRecord& record, CDDDataItemList& list) {
  for (int32_t i = 0; i < ListLength(record.items); ++i) {
    CDDDataItem item;
    item.putReference(CDDReference(package.Definition(record.items[i])));
    item.putMask(0);
    list.Add(item, -1, -1);
  }
}

// An ID list that starts with 0 gives an empty set, not null. The caller takes ownership and
// releases the set into the relation.
std::unique_ptr<CDDVariableDefinitionSet> DefinitionSet(PackageAttributeCalculation& package,
                                                        const int32_t (&ids)[kMaxRelationMembers]) {
  auto set = std::make_unique<CDDVariableDefinitionSet>();
  for (int32_t i = 0; i < ListLength(ids); ++i) set->Insert(package.Definition(ids[i]));
  return set;
}

// The class: the ten flags every calculation sets cleared, then the mask's set (the other nine stay).
// A variable that holds the mask's shared class already holds the result; one whose result is that
// class, to the byte, shares it from then on.
void PutClass(CDDVariable& variable, uint32_t mask, const std::shared_ptr<CDDVariableClass>& shared) {
  // Compares by identity through the const getter, before getClass() is asked for anything to
  // change.
  if (shared && variable.getcClass() == shared.get()) return;
  PackageAttributeCalculation::ResetVariableClass(variable.getClass());
  PackageAttributeCalculation::SetClassFlags(variable.getClass(), mask);
  // The flags that the reset leaves alone may differ from those of the shared class, so the mask
  // alone does not prove equality. Only a class equal in every byte is replaced by the shared one.
  if (shared && variable.getcClass()->getcBitArray().SameBytes(shared->getcBitArray())) variable.adoptClass(shared);
}

// Gives the variable a new type of `kind` built from the record, with the enumerators of `outcome`;
// a choice beyond the outcome rethrows `failure`, after the enumerators ahead of it were added.
void BuildType(const VariableRecord& record, enumDDVariableType kind, const std::vector<bool>& outcome,
               const std::exception_ptr& failure, CDDVariable& variable, TemporaryObjectChain& chain) {
  // The variable gets the type before it is filled, so whatever was added stays with the variable
  // when a later step throws.
  variable.setTypeInfo(new CDDType(kind));
  CDDType& type = *variable.getTypeInfo();
  // A size of 0 means that the record gives none; the type then keeps the size it was made with.
  if (const int32_t size = SizeOf(kind, record); size > 0) type.putSize(size);

  if (const char* format = NumericFormat(kind)) {
    type.putScalingFactor(1.0);
    type.putDisplayFormat(CStrPP(format));
    type.putEditFormat(CStrPP(format));
    // The highest range number: 0 announces the single range 0, -1 no range at all. One of the two
    // items is enough for a range; FillVariable puts its limits in after this type is in place.
    type.putMaxRangeNo(record.rangeMaxItem != 0 || record.rangeMinItem != 0 ? 0 : -1);
    PutDefault(type, record.defaultValue);
    // Replaces the display format only; the edit format stays the general one of the kind.
    if (record.displayFormat) type.putDisplayFormat(CStrPP(record.displayFormat));
  } else if (kind == ddvTEnumerator || kind == ddvTBitEnumerator) {
    const bool bits = kind == ddvTBitEnumerator;
    const int32_t maxIndex = MaxIndex(record, bits);
    if (bits) {
      type.putMaxBitEnumIndex(maxIndex);
    } else {
      type.putMaxEnumIndex(maxIndex);
    }
    // This call and the one after the walk exclude each other, so the default is set once, on the
    // side of the enumerators that the record asks for. MaxIndex follows the same flag.
    if (record.defaultValue.aheadOfEnumerators) PutDefault(type, record.defaultValue);
    // Counts the choices met so far. The walk meets them in the order in which FillVariable read
    // their conditions, so the count is also the index into `outcome`.
    size_t choice = 0;
    ForEachEnumerator(
        record,
        [&](const Condition&) {
          // Reached when a condition could not be read. With two choices and a failed second read,
          // `outcome` has one element: the first choice takes index 0, the second finds choice ==
          // 1 == size and rethrows.
          if (choice == outcome.size()) std::rethrow_exception(failure);
          return static_cast<bool>(outcome[choice++]);
        },
        [&](int32_t value, const char* text, const char* help) {
          // The enumerator's value is part of the key, so the translations of one record's
          // enumerators are looked up separately.
          const CStrPP description(WithTranslations(text, {record.id, TextField::Description, value}).c_str());
          const CStrPP enumeratorHelp(WithTranslations(help, {record.id, TextField::EnumeratorHelp, value}).c_str());
          if (bits) {
            CDDBitEnumerator bit(value);
            bit.putDescription(description);
            bit.putHelp(enumeratorHelp);
            // An empty definition stands in the method's place. The chain belongs to FillVariable,
            // so the definition outlives this callback and the whole walk.
            bit.putMethod(*chain.Hold(new CDDDefinition()));
            type.getBitEnumeratorSet()->Add(bit);
          } else {
            CDDEnumerator enumerator;
            enumerator.putValue(value);
            enumerator.putDescription(description);
            enumerator.putHelp(enumeratorHelp);
            type.getEnumeratorSet()->Add(enumerator);
          }
        });
    if (!record.defaultValue.aheadOfEnumerators) PutDefault(type, record.defaultValue);
  } else {
    // The remaining kinds get a size and a default, but no formats, ranges or enumerators.
    PutDefault(type, record.defaultValue);
  }
}

}  // namespace

// For callers without a chain of their own: the value read is freed on return, also when the read
// throws.
bool ConditionHolds(PackageAttributeCalculation& package, const Condition& condition, int32_t access) {
  TemporaryObjectChain chain;
  return Holds(package, condition, access, chain);
}

CDDVariable* FillVariable(PackageAttributeCalculation& package, const VariableRecord& record, int32_t access,
                          CDDVariable* variable) {
  // Checked before the variable is touched, so a record with a wrong ID leaves the object as it
  // was.
  const CatalogEntry* entry = FindCatalogEntry(record.id);
  if (!entry || entry->kind != i_ddoKVariableDef) {
    throw ECommonException(DD_E_INVALIDARG, CStrPP("KvDevicePackage"), CStrPP("A variable record names no variable"));
  }
  TemporaryObjectChain chain;
  CDDCommonVariant working;
  // Taken by reference: a type stored in `fixed.types` further down is found again when the same
  // record is calculated next.
  PackageAttributeCalculation::FixedVariable& fixed = package.FixedVariableOf(record, *entry);

  variable->putLabel(fixed.label);
  if (record.help) variable->putHelp(fixed.help);
  PutClass(*variable, entry->classMask, fixed.variableClass);

  // The type follows from the record and the outcome of its choices' conditions: those are read
  // first (in the record's order, as the walk reads them), then the type made for that outcome before
  // is shared. A read that fails leaves a new type with the enumerators ahead of its choice.
  const enumDDVariableType kind = entry->type;
  // One element per choice, and the key of the shared types. Kinds other than enumerations leave
  // it empty and so have a single type per record.
  std::vector<bool> outcome;
  std::exception_ptr failure;
  if (kind == ddvTEnumerator || kind == ddvTBitEnumerator) {
    try {
      for (const EnumSegment& segment : record.segments) {
        if (segment.source == EnumSource::Choice) outcome.push_back(Holds(package, *segment.condition, access, chain));
      }
    } catch (...) {
      // Kept instead of thrown on at once, because BuildType must first add the enumerators that
      // come ahead of the failed choice; it then rethrows this error from the same place in the
      // walk.
      failure = std::current_exception();
    }
  }
  // The lookup creates an empty entry for an outcome not met before. A record with two choices can
  // have four types, among them {true, false} and {false, true}. After a failure there is no
  // entry, so an incomplete type is never shared.
  std::shared_ptr<CDDType>* shared = failure ? nullptr : &fixed.types[outcome];
  if (shared && *shared) {
    variable->adoptTypeInfo(*shared);
  } else {
    BuildType(record, kind, outcome, failure, *variable, chain);
    if (shared) *shared = variable->typeInfoToShare();
  }

  // Range 0 from other items: the maximum first, as the data set of `access` holds them now (the
  // variable's type becomes its own).
  if (record.rangeMaxItem != 0) {
    working = *chain.Hold(
        package.Model("ReadVariableValue").ReadVariableValue(access, &package.Definition(record.rangeMaxItem)));
    // Range 0 is the one that BuildType announced with putMaxRangeNo(0). The limit depends on the
    // data set, so it must go into the variable's own type and not into the one kept in `fixed`.
    variable->getTypeInfo()->putMaxValues(0, working);
  }
  if (record.rangeMinItem != 0) {
    working = *chain.Hold(
        package.Model("ReadVariableValue").ReadVariableValue(access, &package.Definition(record.rangeMinItem)));
    variable->getTypeInfo()->putMinValues(0, working);
  }

  if (record.constantUnit) variable->putConstantUnit(fixed.constantUnit);

  if (record.handling != Handling::Unchanged) {
    // Clears the former handling first; otherwise a variable that was writable in an earlier
    // calculation would stay so after its condition stopped holding.
    PackageAttributeCalculation::ResetVariableHandling(variable);
    bool read = record.handling == Handling::Read || record.handling == Handling::ReadWrite;
    bool write = record.handling == Handling::Write || record.handling == Handling::ReadWrite;
    if (record.handling == Handling::Conditional) {
      // Only the write flag depends on the condition; reading is allowed either way. The condition
      // is read anew at each calculation, as nothing of the handling is kept in `fixed`.
      if (Holds(package, *record.handlingCondition, access, chain)) {
        variable->putHandling(ddvhTWrite, true);
      }
      read = true;
    }
    if (read) variable->putHandling(ddvhTRead, true);
    if (write) variable->putHandling(ddvhTWrite, true);
  }

  // Without actions the setter is not called, so the variable keeps the list it has instead of
  // getting an empty one.
  if (ListLength(record.preWriteActions) > 0) {
    variable->setPreWriteActions(ActionList(package, record.preWriteActions).release());
  }
  if (ListLength(record.postReadActions) > 0) {
    variable->setPostReadActions(ActionList(package, record.postReadActions).release());
  }
  if (ListLength(record.postEditActions) > 0) {
    variable->setPostEditActions(ActionList(package, record.postEditActions).release());
  }

  // No pointer to the type, the class or the lists is kept: copies of the variable share them. (A
  // type shared as it is needs nothing; asking for write access to it would copy it.)
  if (!shared || record.rangeMaxItem != 0 || record.rangeMinItem != 0) variable->shareTypeInfo();
  variable->shareClass();
  variable->shareListsAndRelations();
  variable->putAttributesAvailable(true);
  return variable;
}

// Everything comes from the record or is fixed, so this routine needs neither the engine nor a
// data set.
CDDBlock* FillBlock(const BlockRecord& record, CDDBlock* block) {
  TemporaryObjectChain chain;
  block->putType(record.type);
  block->putNumber(1);
  block->putBlockKind(i_ddbKPB);
  block->putAttributesAvailable(true);
  return block;
}

CDDCommand* FillCommand(PackageAttributeCalculation& package, const CommandRecord& record, int32_t access,
                        CDDCommand* command) {
  TemporaryObjectChain chain;
  // The command takes the block object itself, not its ID, so the engine has to deliver the block
  // in the data set of `access` first. The chain frees it on return.
  CDDBlock* block = chain.Hold(package.Model("GetBlock").GetBlock(access, &package.Definition(record.block)));
  if (!block) {
    throw ECommonException(DD_E_FAIL, CStrPP("KvDevicePackage"), CStrPP("The engine returned no block"));
  }
  command->putBlock(*block);
  command->setIndex(new CDDIndex(record.index));
  command->putOperation(record.operation);
  command->setTransactionSet(new CDDTransactionSet());

  CDDTransaction transaction(0);
  // Both lists exist for every operation; the unused side stays empty, not null. A write of two
  // variables has two request items and an empty reply, a read the reverse.
  transaction.setRequest(new CDDDataItemList());
  if (record.operation == i_ddcoTWrite) AddDataItems(package, record, *transaction.getRequest());
  transaction.setReply(new CDDDataItemList());
  if (record.operation == i_ddcoTRead) AddDataItems(package, record, *transaction.getReply());
  // Inserted only once both lists are filled.
  command->getTransactionSet()->Insert(transaction);

  command->putAttributesAvailable(true);
  return command;
}

CDDMenu* FillMenu(PackageAttributeCalculation& package, const MenuRecord& record, int32_t access, CDDMenu* menu) {
  TemporaryObjectChain chain;
  // Emptied first, so a failure while the translated text is put together leaves no label from an
  // earlier calculation.
  menu->putLabel(CStrPP());
  menu->putLabel(CStrPP(WithTranslations(record.label, {record.id, TextField::Label}).c_str()));
  if (record.help) {
    menu->putHelp(CStrPP());
    menu->putHelp(CStrPP(WithTranslations(record.help, {record.id, TextField::Help}).c_str()));
  }
  menu->putAccess(record.access);
  if (record.style != kNoStyle) menu->putStyle(static_cast<enumDDMenuStyleType>(record.style));

  menu->setMenuItems(new CDDMenuItemList());
  // Changed by Conditional entries only. In the order Conditional, ReadOnly, LikePrevious, the
  // third entry still follows the first one's test. A LikePrevious entry with no Conditional
  // before it comes out read-only, because the start value is false.
  bool lastTest = false;
  for (const MenuEntry& entry : record.entries) {
    bool readOnly = entry.qualifier == EntryQualifier::ReadOnly;
    // LikePrevious entries reuse this result without another read, so a group of entries cannot
    // come out mixed if the value changes meanwhile.
    if (entry.qualifier == EntryQualifier::Conditional) lastTest = Holds(package, *entry.condition, access, chain);
    if (entry.qualifier == EntryQualifier::Conditional || entry.qualifier == EntryQualifier::LikePrevious) {
      readOnly = !lastTest;
    }
    CDDMenuItem item(package.Definition(entry.item));
    if (readOnly) item.putQualification(ddmiqTReadOnly, true);
    // Entries are added in record order, and an ID may appear more than once, as no duplicates are
    // looked for.
    menu->getMenuItems()->Add(item, -1, -1);
  }

  if (ListLength(record.preWriteActions) > 0) {
    menu->setPreWriteActions(ActionList(package, record.preWriteActions).release());
  }
  if (ListLength(record.postWriteActions) > 0) {
    menu->setPostWriteActions(ActionList(package, record.postWriteActions).release());
  }
  menu->putAttributesAvailable(true);
  return menu;
}

CDDMethod* FillMethod(PackageAttributeCalculation& package, const MethodRecord& record, int32_t access,
                      CDDMethod* method) {
  method->putLabel(CStrPP());
  method->putAccess(i_ddmaTOnline);
  PackageAttributeCalculation::ResetMethodClass(method->getClass());
  method->getClass()->putClassInfo(record.classFlag, true);
  // The package gets the method with its label, access and class already set. The statements are
  // not touched here; RunMethodBody runs them.
  method->putValidity(package.CalculateMethodValidity(access, method));
  method->putAttributesAvailable(true);
  return method;
}

// Uses the unit and the reread list; the record's changed list has no part in a unit relation.
CDDUnit* FillUnit(PackageAttributeCalculation& package, const RelationRecord& record, CDDUnit* unit) {
  unit->putUnit(package.Definition(record.unit));
  unit->setReread(DefinitionSet(package, record.reread).release());
  unit->putAttributesAvailable(true);
  return unit;
}

// Uses both lists and ignores the record's unit, which is 0 for this kind of relation.
CDDRefresh* FillRefresh(PackageAttributeCalculation& package, const RelationRecord& record, CDDRefresh* refresh) {
  refresh->setReread(DefinitionSet(package, record.reread).release());
  refresh->setChanged(DefinitionSet(package, record.changed).release());
  refresh->putAttributesAvailable(true);
  return refresh;
}

}  // namespace devicepackage
