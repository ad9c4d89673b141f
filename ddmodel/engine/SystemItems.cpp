/*
 * Holds one constexpr table of built-in items and turns its rows into attributes on item objects.
 * A system number reaches its row through an index built at compile time, and
 * GetSystemAttributeRoutine then picks either the row's own routine or the shared variable
 * routine. The variable routine finds its row again from the object's negated identifier, builds a
 * fresh type from it and hands that to the variable, while the menu and method routines write
 * their values directly. The tables are constant, so what varies between runs comes from the
 * calculation passed in: its context, its read-only flag and its validity answer. The menu routine
 * also needs an offline data set in that context.
 */
#include "ddmodel/engine/SystemItems.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/StandardAttributeCalculation.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// ---- enumerators ---------------------------------------------------------------------------------

constexpr SystemText Lit(const char* text) { return SystemText{0, text}; }
// A text made here has a null literal, so SystemText::IsSet depends on the id alone and an id of 0
// or less would count as no text.
constexpr SystemText Str(int32_t id) { return SystemText{id, nullptr}; }

// Refresh intervals in milliseconds; -1000 means no refresh.
constexpr SystemEnumerator kDynAvailability[] = {
    {-1000, Lit("No Refresh")},    {5000, Lit("after 5 sec.")},   {10000, Lit("after 10 sec.")},
    {20000, Lit("after 20 sec.")}, {30000, Lit("after 30 sec.")}, {60000, Lit("after 60 sec.")},
};
// The largest value, 3600000, does not fit a signed two-byte integer. The row asks for size 2, and
// ApplyVariableType widens it to the 3 bytes that SystemEnumeratorSizeNeeded reports.
constexpr SystemEnumerator kStaticAvailability[] = {
    {-1000, Lit("No Refresh")},      {60000, Lit("after 1 min.")},    {120000, Lit("after 2 min.")},
    {300000, Lit("after 5 min.")},   {600000, Lit("after 10 min.")},  {1200000, Lit("after 20 min.")},
    {1800000, Lit("after 30 min.")}, {3600000, Lit("after 60 min.")},
};
// The DTM's online states; 0 (no connection) and 1 (not connected) read the same.
constexpr SystemEnumerator kDTMOnlineState[] = {
    {0, Str(1812)},  {1, Str(1812)},  {2, Str(1813)},  {3, Str(1814)},   {20, Str(1815)},
    {21, Str(1816)}, {10, Str(1817)}, {11, Str(1818)}, {100, Str(1819)},
};
constexpr SystemEnumerator kRefreshOnConnect[] = {
    {0, Lit("Don't Refresh Connection")},
    {1, Lit("Refresh Connection")},
};
// The frame's user roles.
constexpr SystemEnumerator kFDTUserLevel[] = {
    {0, Lit("Observer")},
    {1, Lit("Operator")},
    {2, Lit("Maintenance")},
    {3, Lit("Planning Engineer")},
};
// The FDT states of the DTM.
constexpr SystemEnumerator kFDTDTMState[] = {
    {0, Lit("Up")},          {1, Lit("NewCreated")}, {2, Lit("NewEnabled")},        {3, Lit("ExistingCreated")},
    {4, Lit("Running")},     {5, Lit("Configured")}, {6, Lit("GoingOffline")},      {7, Lit("Online")},
    {8, Lit("GoingOnline")}, {9, Lit("Destroyed")},  {10, Lit("CommunicationSet")}, {11, Lit("Zombie")},
};
constexpr SystemEnumerator kDataSetLockState[] = {
    {0, Lit("Unlock")},
    {1, Lit("Lock")},
    {2, Lit("Modal Lock")},
};
constexpr SystemEnumerator kProtectionSlot[] = {
    {0, Lit("Not Protected")},
    {1, Lit("Protected")},
};
constexpr SystemEnumerator kOnlineActionState[] = {
    {0, Lit("In Progress")},
    {1, Lit("Completed")},
};
constexpr SystemEnumerator kPrivateDialogEnabled[] = {
    {0, Lit("Disabled")},
    {1, Lit("Enabled")},
};
constexpr SystemEnumerator kStorageState[] = {
    {0, Lit("Transient")},
    {1, Lit("Persistent")},
};
constexpr SystemEnumerator kDataSetState[] = {
    {0, Lit("dssDefault")},       {1, Lit("dssValidModified")}, {2, Lit("dssInvalidModified")},
    {3, Lit("dssAllDataLoaded")}, {4, Lit("dssZombie")},
};
// The only bus category, described by FDT's PROFIBUS bus-category identifier.
constexpr SystemEnumerator kBusCategory[] = {
    {2, Lit("036D1499-387B-11D4-86E1-00E0987270B9")},
};

// ---- row builders ----------------------------------------------------------------------------------

using D = SystemItem::Default;

// Builds an enumerator row. The size given here is a lower bound, since ApplyVariableType raises
// it when a value or the default needs more bytes. The row keeps only a view of the enumerators,
// so the array behind it must outlive the table; the arrays above are static constants for that
// reason.
constexpr SystemItem Enumerated(int32_t number, const char* name, int32_t size, int32_t maxEnumIndex, SystemText label,
                                SystemText help, int32_t defaultValue, std::span<const SystemEnumerator> enumerators) {
  SystemItem item;
  item.number = number;
  item.name = name;
  item.kind = i_ddoKVariableDef;
  item.type = ddvTEnumerator;
  item.size = size;
  item.maxEnumIndex = maxEnumIndex;
  item.label = label;
  item.help = help;
  item.defaultKind = D::Integer;
  item.defaultInteger = defaultValue;
  // Applied as both display and edit format. RefreshInterval sets it back to null, which leaves
  // the formats of the type untouched.
  item.format = "%d";
  item.enumerators = enumerators;
  return item;
}

// A refresh interval: no formats, writable only while the availability read-only option is off.
constexpr SystemItem RefreshInterval(int32_t number, const char* name, int32_t size, int32_t maxEnumIndex,
                                     SystemText label, SystemText help, int32_t defaultValue,
                                     std::span<const SystemEnumerator> enumerators) {
  // Starts from a complete enumerator row and changes two fields, so anything added to Enumerated
  // also reaches the refresh intervals.
  SystemItem item = Enumerated(number, name, size, maxEnumIndex, label, help, defaultValue, enumerators);
  item.format = nullptr;
  // Read by CalculateSystemVariable when it decides on write handling; rows without this mark are
  // writable whatever the option says.
  item.writeUnlessAvailabilityReadOnly = true;
  return item;
}

// Builds a signed integer row that always carries a default. It sets no format, range or
// enumerators, so ApplyVariableType writes only the size and the default value for it.
constexpr SystemItem Integer(int32_t number, const char* name, int32_t size, SystemText label, SystemText help,
                             int32_t defaultValue) {
  SystemItem item;
  item.number = number;
  item.name = name;
  item.kind = i_ddoKVariableDef;
  item.type = ddvTInt;
  item.size = size;
  item.label = label;
  item.help = help;
  item.defaultKind = D::Integer;
  item.defaultInteger = defaultValue;
  return item;
}

// Builds an ASCII row whose size is the text length passed in. Without a default text the default
// kind stays None, and ApplyVariableType then writes no default at all, which differs from writing
// an empty one.
constexpr SystemItem Text(int32_t number, const char* name, int32_t size, SystemText label, SystemText help,
                          const char* defaultText = nullptr) {
  SystemItem item;
  item.number = number;
  item.name = name;
  item.kind = i_ddoKVariableDef;
  item.type = ddvTASCII;
  item.size = size;
  item.label = label;
  item.help = help;
  if (defaultText) {
    item.defaultKind = D::Text;
    item.defaultText = defaultText;
  }
  return item;
}

constexpr SystemItem BusAddress() {
  SystemItem item;
  item.number = sysBusAddress;
  item.name = "__BRV__BusAddress";
  item.kind = i_ddoKVariableDef;
  item.type = ddvTUnsigned;
  item.size = 1;
  item.label = Str(1617);
  item.help = Str(1618);
  item.defaultKind = D::Integer;
  item.defaultInteger = 0;
  item.format = "%u";
  item.unitScaling = true;
  // This is the highest range index, not a count: 0 means one range, at index 0, which
  // ApplyVariableType fills with 0 to 126.
  item.maxRangeNo = 0;
  item.rangeMin = 0;
  item.rangeMax = 126;
  return item;
}

// The one variable row built without a size or a default: size stays kSystemKeep, so the double
// type keeps the size it was constructed with.
constexpr SystemItem ProgressValue() {
  SystemItem item;
  item.number = sysProgressValue;
  item.name = "__BRV__ProgressValue";
  item.kind = i_ddoKVariableDef;
  item.type = ddvTDouble;
  item.label = Str(1800);
  item.help = Lit("Help");
  item.format = "%G";
  item.unitScaling = true;
  // With -1 ApplyVariableType still calls putMaxRangeNo, but writes no minimum or maximum. Leaving
  // the field at kSystemKeep would skip both calls.
  item.maxRangeNo = -1;
  return item;
}

// Declared ahead of their definitions because the table below stores the addresses of the menu and
// method routines.
CDDObject* CalculateSystemVariable(StandardAttributeCalculation& calculation, int32_t access, CDDObject* object);
CDDObject* CalculateCommunicationMenu(StandardAttributeCalculation& calculation, int32_t access, CDDObject* object);
CDDObject* CalculateRefreshMethod(StandardAttributeCalculation& calculation, int32_t access, CDDObject* object);

// Builds a menu or method row. The variable fields keep their defaults and are not read, because
// the row's own routine runs instead of the shared one and CalculateSystemVariable turns away rows
// of another kind.
constexpr SystemItem WithRoutine(int32_t number, const char* name, int32_t kind, SystemAttributeRoutine routine) {
  SystemItem item;
  item.number = number;
  item.name = name;
  item.kind = kind;
  item.routine = routine;
  return item;
}

// Rows in the order of creation.
constexpr SystemItem kSystemItems[] = {
    Enumerated(sysRefreshOnConnect, "__BRV__RefreshOnConnect", 1, 1, Lit("Refresh Connect"),
               Lit("Help for Refresh Connect"), 1, kRefreshOnConnect),
    Enumerated(sysDTMOnlineState, "__BRV__DTMOnlineState", 1, 100, Str(1807), SystemText{}, 1, kDTMOnlineState),
    RefreshInterval(sysDynAvailability, "__BRV__DynAvailability", 3, kSystemKeep, Str(1601), Str(1602), 5000,
                    kDynAvailability),
    RefreshInterval(sysStaticAvailability, "__BRV__StaticAvailability", 2, 1, Str(1615), Str(1616), -1000,
                    kStaticAvailability),
    BusAddress(),
    ProgressValue(),
    Text(sysProgressTitle, "__BRV__ProgressTitle", 30, Str(1801), Lit("Help")),
    Text(sysProgressSubtitle, "__BRV__ProgressSubtitle", 30, Str(1802), Lit("Help")),
    Enumerated(13, "__BRV__FDTUserLevel", 1, 1, Lit("FDT User Role"), Lit("Help for FDT User Role"), 0, kFDTUserLevel),
    Text(14, "__BRV__FDTUserName", 50, Lit("FDT User Name"), Lit("Help for FDT User Name")),
    Text(15, "__BRV__FDTLoginLocation", 50, Lit("FDT Login Location"), Lit("Help for FDT Login Location")),
    Integer(16, "__BRV__FDTAdministrator", 1, Lit("FDT Administrator"), Lit("Help for FDT Administrator"), 0),
    Integer(17, "__BRV__FDTOEMService", 1, Lit("FDT OEM Service"), Lit("Help for FDT OEM Service"), 0),
    Text(18, "__BRV__FDTProjectName", 50, Lit("FDT OEM Service"), Lit("Help for FDT OEM Service")),
    Text(19, "__BRV__FDTSessionDescription", 100, Lit("FDT Sessoin Description"),
         Lit("Help for FDT Sessoin Description")),
    Enumerated(sysFDTDTMState, "__BRV__FDTDTMState", 1, 11, Lit("DTMFDTState"), Lit("DTMFDTState Help"), 0,
               kFDTDTMState),
    Enumerated(sysDataSetLockState, "__BRV__DATASETLOCKSTATE", 1, 2, Lit("DataSetLock State"),
               Lit("DataSetLock State Help"), 0, kDataSetLockState),
    Enumerated(22, "__BRV__DUMMYCHANNEL_PROCTECTIONSLOT", 1, 1, Lit("Dummy Channel Protection Slot"), SystemText{}, 0,
               kProtectionSlot),
    Enumerated(23, "__BRV__ONLINEACTIONSTATE", 1, 1, Lit("OnlineActionState"), Lit("OnlineActionState"), 1,
               kOnlineActionState),
    Enumerated(24, "__BRV__PRIVATEDIALOGENABLED", 1, 1, Lit("PrivateDialogEnabled"), Lit("PrivateDialogEnabled"), 1,
               kPrivateDialogEnabled),
    Integer(25, "_BRVGSD_Max_Diag_Data_Len", 1, Lit("BRVGSD_MAXDIAG_DATA_LEN"), Lit("Help for BRVGSD_MAXDIAG_DATA_LEN"),
            20),
    Integer(26, "_BRVGSD_Max_Alarm_Len", 1, Lit("BRVGSD_MAXALARM_LEN"), Lit("Help for BRVGSD_MAXALARM_LEN"), 14),
    Integer(27, "_BRVGSD_Max_Channel_Data_Len", 1, Lit("MAXCHANNEL_DATA_LEN"), Lit("Help for MAXCHANNEL_DATA_LEN"),
            244),
    Integer(28, "_BRVGSD_Diag_Upd_Delay", 1, Lit("BRVGSD_DIAGUPD_DELAY"), Lit("Help for BRVGSD_DIAGUPD_DELAY"), 3),
    Integer(29, "_BRVGSD_Alarm_Mode", 1, Lit("BRVGSD_ALARMMODE"), Lit("Help for BRVGSD_ALARMMODE"), 0),
    Integer(30, "_BRVGSD_Add_SI_Flag", 1, Lit("BRVGSD_ADDSIFLAG"), Lit("Help for BRVGSD_ADDSIFLAG"), 0),
    Text(31, "_BRVGSD_1_6_OctetReserverd", 12, Lit("BRVGSD_6OCTETRESERVED"), Lit("Help BRVGSD_6OCTETRESERVED"),
         "000000000000"),
    Enumerated(sysStorageState, "__BRV__STORAGESTATE", 1, 1, Lit("Storage State"), Lit("Storage State Help"), 0,
               kStorageState),
    Enumerated(sysDataSetState, "__BRV__DATASETSTATE", 1, 1, Lit("Dataset State"), Lit("Dataset State Help"), 0,
               kDataSetState),
    Integer(34, "__BRV__HostLocale", 4, Lit("Regional and Language options"), Lit("Regional and Language options"), 0),
    Integer(35, "__BRV__ACTIVEMODALFUNCTIONID", 4, Lit("ACTIVEMODALFUNCTIONID"), Lit("Help for ACTIVEMODALFUNCTIONID"),
            0),
    Enumerated(36, "__BRV__BUSCATEGORY", 1, 3, Lit("BusCategory"), Lit("PROFIBUS(ALL) - 2"), 2, kBusCategory),
    Text(37, "__BRV__DISABLEDFUNCTIONIDS", 1024, Lit("Active Functions (disabled)"), Lit("")),
    Integer(38, "__BRV__RECONNECTRETRYNO", 2, Lit("Reconnect Retry Counter"), Lit("Reconnect Retry Counter"), 2),
    WithRoutine(sysCommunicationMenu, "__BRV__CommunicationMenu", i_ddoKMenuDef, &CalculateCommunicationMenu),
    WithRoutine(sysMethodRefreshDataSet, "__BRV__METHOD_REFRESH_DATASET", i_ddoKMethodDef, &CalculateRefreshMethod),
};

// Row index by system number (-1: no item).
constexpr std::array<int32_t, kSystemItemTableSize> kRowOfNumber = [] {
  // Braces set the entries to 0, which is a real row index, so they are overwritten with -1 before
  // the rows are entered. Otherwise an unused number such as 10 would resolve to the first row.
  std::array<int32_t, kSystemItemTableSize> rows{};
  rows.fill(-1);
  // Number 9 is the first row, so entry 9 becomes 0; number 8 follows and entry 8 becomes 1.
  // Numbers must be unique, as a later row with the same number would replace the earlier index.
  // They must also stay below kSystemItemTableSize, and because this runs at compile time a number
  // outside the array stops the build.
  for (size_t i = 0; i < std::size(kSystemItems); ++i)
    rows[static_cast<size_t>(kSystemItems[i].number)] = static_cast<int32_t>(i);
  return rows;
}();

// The class flags a system item's routine clears before it sets the one the item carries: Input,
// Output, Contained, Dynamic, Diagnostic, Service, Operate, Alarm, Tune, Local (the same indexes
// for variable and method classes).
constexpr int32_t kClearedClassFlags[] = {2, 15, 14, 9, 10, 11, 16, 13, 18, 12};

// Copies a row into a newly constructed type. Fields at kSystemKeep, a null format and default
// kind None cause no call, so the type keeps its own values there. The type is changed in place
// and stays owned by the caller.
void ApplyVariableType(const SystemItem& item, CDDType& type) {
  // Only enumerators are widened; other types take the row's size as it is. For the static refresh
  // interval this is max(2, 3) = 3, and for the online state, whose largest value is 100, max(1,
  // 1) = 1.
  const int32_t size = item.type == ddvTEnumerator ? std::max(item.size, SystemEnumeratorSizeNeeded(item)) : item.size;
  if (size != kSystemKeep) type.putSize(size);
  if (item.maxEnumIndex != kSystemKeep) type.putMaxEnumIndex(item.maxEnumIndex);
  if (item.unitScaling) type.putScalingFactor(1.0);
  if (item.format) {
    type.putDisplayFormat(item.format);
    type.putEditFormat(item.format);
  }
  if (item.maxRangeNo != kSystemKeep) {
    type.putMaxRangeNo(item.maxRangeNo);
    // Only index 0 is ever filled, so a row with a higher maxRangeNo would need further bounds in
    // SystemItem and further calls here.
    if (item.maxRangeNo == 0) type.putMinMaxValue(0, CDDCommonVariant(item.rangeMin), CDDCommonVariant(item.rangeMax));
  }
  if (item.defaultKind == D::Integer) type.putDefaultValue(CDDCommonVariant(item.defaultInteger));
  if (item.defaultKind == D::Text) type.putDefaultValue(CDDCommonVariant(item.defaultText));

  if (item.type == ddvTEnumerator) {
    // The set is handed to the type while still empty and then filled through the pointer kept
    // here. Nothing in this function deletes it.
    auto* enumerators = new CDDEnumeratorSet();
    type.setEnumeratorSet(enumerators);
    for (const SystemEnumerator& row : item.enumerators) {
      CDDEnumerator enumerator;
      enumerator.putValue(row.value);
      enumerator.putDescription(SystemTextValue(row.description));
      // The value serves as the key as well as the content of the entry, so values within one
      // enumerator table must be distinct. Texts may repeat, as they do for online states 0 and 1.
      enumerators->Add(row.value, enumerator);
    }
    // Setting the enumerator set resets the size of the type; put the item's size back.
    if (size != kSystemKeep) type.putSize(size);
  }
}

// Fills a system variable from its row: class, texts, type, then handling. A null object, an
// object that is no variable, and a variable without a variable row come back unchanged, so the
// caller gets its own pointer back in every case.
CDDObject* CalculateSystemVariable(StandardAttributeCalculation& calculation, int32_t /*access*/, CDDObject* object) {
  CDDVariable* variable = object ? object->CastToVariable() : nullptr;
  if (!variable) return object;
  // Definitions carry the negated system number, so identifier -3 looks up row 3. A positive
  // identifier turns negative here, finds no row and leaves the object alone.
  const SystemItem* item = FindSystemItem(-variable->getcDefinition()->getID());
  if (!item || item->kind != i_ddoKVariableDef) return object;

  // The class is created only when missing and then fetched again, because the flags must be
  // changed on the instance the variable holds.
  if (!variable->getClass()) variable->putClass(CDDVariableClass());
  CDDVariableClass* variableClass = variable->getClass();
  // Clearing has to come before setting: Local is itself in the cleared list, so the reverse order
  // would wipe the flag set below. Class flags outside the list keep their value.
  for (int32_t flag : kClearedClassFlags)
    variableClass->putClassInfo(static_cast<enumDDVariableClassType>(flag), false);
  variableClass->putClassInfo(ddvCLocal, true);

  // An unset text leaves the existing one in place; the online state row, for example, has a label
  // but no help.
  if (item->label.IsSet()) variable->putLabel(SystemTextValue(item->label));
  if (item->help.IsSet()) variable->putHelp(SystemTextValue(item->help));

  // The type stays in the unique_ptr while it is being filled, so it is freed if a call throws,
  // and it is released to the variable only once complete. Attributes from an earlier run cannot
  // linger in it, since it is new each time.
  auto type = std::make_unique<CDDType>(static_cast<enumDDVariableType>(item->type));
  ApplyVariableType(*item, *type);
  variable->setTypeInfo(type.release());

  // Both flags are cleared first, so the result does not depend on earlier handling: read ends up
  // set, and write follows the row and the option.
  variable->putHandling(ddvhTWrite, false);
  variable->putHandling(ddvhTRead, false);
  variable->putHandling(ddvhTRead, true);
  // Write is withheld only when the row has the mark and the option is on. That concerns numbers 1
  // and 2; the bus address stays writable even with the option on.
  const bool writable = !(item->writeUnlessAvailabilityReadOnly && calculation.IsAvailabilityReadOnly());
  variable->putHandling(ddvhTWrite, writable);

  variable->putAttributesAvailable(true);
  return object;
}

// The communication menu: the device's tag variable (when the package names one the offline data
// set knows), then bus address and the two refresh intervals.
CDDObject* CalculateCommunicationMenu(StandardAttributeCalculation& calculation, int32_t /*access*/,
                                      CDDObject* object) {
  CDDMenu* menu = object ? object->CastToMenu() : nullptr;
  if (!menu) return object;
  IEngineContext* context = calculation.GetContext();
  // Entries are resolved by name in the offline data set, so its absence is an error. It is raised
  // before the menu is touched, which leaves no half-filled menu behind.
  IDataSet* offline = context ? context->GetDataSet(DD_ACCESS_OFFLINE) : nullptr;
  if (!offline) ThrowEngineNotInitialized("StandardAttributeCalculation", "CalculateMenu");

  menu->putAccess(i_ddmaTOffline);
  menu->putLabel(LoadStdString(idMenuCommunication));
  menu->putHelp("Help");
  // Each run gives the menu a new list, so calculating the same menu twice does not double its
  // entries.
  auto* items = new CDDMenuItemList();
  menu->setMenuItems(items);

  auto addEntry = [&](const CStrPP& name) {
    // The definition is owned here and freed when the lambda returns. A name the data set does not
    // know yields null and adds nothing, so the menu can end up shorter without an error.
    std::unique_ptr<CDDDefinition> definition(offline->Definition(name));
    if (definition) items->Add(CDDMenuItem(*definition), -1, -1);
  };

  // The tag entry is optional: without package information, or with an empty tag name, the menu
  // starts with the bus address.
  if (IPackageInformation* information = EngineInternalOf(context, "CalculateSystemVariable").GetInformation()) {
    const CStrPP tagName = information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_TAG);
    if (tagName.Len() > 0) addEntry(tagName);
  }
  // The order of this list is the order in the menu. Each number must have a table row, because
  // the lookup result is used without a null check.
  for (int32_t number : {sysBusAddress, sysDynAvailability, sysStaticAvailability})
    addEntry(FindSystemItem(number)->name);

  menu->putAttributesAvailable(true);
  return object;
}

// Fills the attributes of the refresh method; it does not run the refresh. Null and objects that
// are no method come back unchanged.
CDDObject* CalculateRefreshMethod(StandardAttributeCalculation& calculation, int32_t access, CDDObject* object) {
  CDDMethod* method = object ? object->CastToMethod() : nullptr;
  if (!method) return object;
  if (!method->getClass()) method->putClass(CDDMethodClass());
  CDDMethodClass* methodClass = method->getClass();
  // As with variables, clearing comes first, because Contained, set next, is among the cleared
  // flags.
  for (int32_t flag : kClearedClassFlags) methodClass->putClassInfo(flag, false);
  methodClass->putClassInfo(i_ddmCContained, true);

  method->putLabel("Refresh Dataset");
  method->putHelp("Refresh online dataset");
  method->putAccess(i_ddmaTOnline);
  // Validity is asked of the calculation rather than fixed to true, so a method of this name
  // defined by the device package keeps its own.
  method->putValidity(calculation.CalculateMethodValidity(access, method));
  method->putAttributesAvailable(true);
  return object;
}

}  // namespace

// The span views the static table, so it and pointers to its rows stay valid for the whole run of
// the program.
std::span<const SystemItem> GetSystemItems() { return kSystemItems; }

const SystemItem* FindSystemItem(int32_t number) {
  // The bounds are checked on the signed number, before the cast below would turn a negative value
  // into a huge index. CalculateSystemVariable relies on this when it passes the negated
  // identifier of a package item.
  if (number <= 0 || number >= kSystemItemTableSize) return nullptr;
  const int32_t row = kRowOfNumber[static_cast<size_t>(number)];
  return row < 0 ? nullptr : &kSystemItems[row];
}

// A null routine marks a row for the shared variable routine, so the result is never null and can
// be stored in a table and called directly.
SystemAttributeRoutine GetSystemAttributeRoutine(const SystemItem& item) {
  return item.routine ? item.routine : &CalculateSystemVariable;
}

// The string id takes precedence when a text has both an id and a literal. Callers test IsSet
// first where a text may be missing, as this function does not.
CStrPP SystemTextValue(const SystemText& text) {
  if (text.stringId > 0) return LoadStdString(static_cast<uint32_t>(text.stringId));
  return CStrPP(text.literal);
}

// Finds the widest need among the default and the enumerator values. For the dynamic refresh
// interval, 5000 and -1000 need 2 bytes, but 60000 exceeds 32767 and needs 3, so the result is 3.
int32_t SystemEnumeratorSizeNeeded(const SystemItem& item) {
  // Tries 1, 2 and 3 bytes against the two's complement range, such as -128 to 127 for one byte,
  // and settles on 4 without a test because every int32_t fits there. The 64-bit arithmetic keeps
  // the shifts and comparisons free of overflow.
  auto bytesFor = [](int64_t v) {
    int32_t n = 1;
    while (n < 4 && (v < -(int64_t{1} << (8 * n - 1)) || v > (int64_t{1} << (8 * n - 1)) - 1)) ++n;
    return n;
  };
  // A row without an integer default starts at 1 byte, which is also the result when it has no
  // enumerators.
  int32_t size = item.defaultKind == SystemItem::Default::Integer ? bytesFor(item.defaultInteger) : 1;
  for (const SystemEnumerator& e : item.enumerators) size = std::max(size, bytesFor(e.value));
  return size;
}
