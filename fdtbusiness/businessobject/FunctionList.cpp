// The function document (GetFunctions), the test whether a function may start now
// (IsFunctionBlocked) and the reader of the SDK functions (LoadSdkFunctions).

#include "fdtbusiness/businessobject/FunctionList.h"

#include <algorithm>
#include <cctype>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

namespace {

using STRING_UTIL::ReplaceAll;

const char* Flag(bool on) { return on ? "1" : "0"; }

// The placeholders of StandardFunction.XML and Function.XML.
struct Entry {
  // The defaults describe a visible, enabled entry that cannot be printed, so a separator needs
  // little more than its identifier. StandardEntry leaves out the label and FunctionEntry the
  // application identifier; the other fields serve both.
  std::string id;
  std::string name;
  std::string label;
  std::string applicationId;
  bool hidden = false;
  std::string printable = "0";
  bool enabled = true;
};

// Values go into the template as they stand, so the caller must pass text that is already fit for
// XML.
std::string StandardEntry(const std::string& tmpl, const Entry& e) {
  std::string s = ReplaceAll(tmpl, "$(FUNCTION_ID)", e.id);
  s = ReplaceAll(s, "$(NAME)", e.name);
  s = ReplaceAll(s, "$(HELP)", "");
  s = ReplaceAll(s, "$(HIDDEN)", Flag(e.hidden));
  s = ReplaceAll(s, "$(APPLICATIONID)", e.applicationId);
  s = ReplaceAll(s, "$(PRINTABLE)", e.printable);
  return ReplaceAll(s, "$(ENABLED)", Flag(e.enabled));
}

std::string FunctionEntry(const std::string& tmpl, const Entry& e) {
  std::string s = ReplaceAll(tmpl, "$(FUNCTION_ID)", e.id);
  s = ReplaceAll(s, "$(NAME)", e.name);
  s = ReplaceAll(s, "$(LABEL)", e.label);
  s = ReplaceAll(s, "$(HELP)", "");
  s = ReplaceAll(s, "$(HIDDEN)", Flag(e.hidden));
  s = ReplaceAll(s, "$(PRINTABLE)", e.printable);
  return ReplaceAll(s, "$(ENABLED)", Flag(e.enabled));
}

// The standard FDT functions the device description may offer: application identifier, whether
// the online printable text applies, whether the entry needs the online flag, whether an observer
// may use it.
struct StandardRow {
  int32_t id;
  const char* applicationId;
  bool onlinePrintable;
  bool observerRefused;
};
// The order of the rows is the order in the document. GetFunctions uses the identifier as an index
// into an array of 15 texts, so a row must keep it within 0 to 14.
constexpr StandardRow kStandardRows[] = {
    {2, "fdtOnlineParameterize", true, false},
    {3, "fdtOnlineCompare", true, false},
    {4, "fdtOfflineParameterize", false, true},
    {6, "fdtObserve", true, false},
    {7, "fdtManagement", true, true},
    {8, "fdtForce", true, true},
    {9, "fdtDiagnosis", true, true},
    {10, "fdtConfiguration", false, true},
    {11, "fdtAuditTrail", true, false},
    {12, "fdtAssetManagement", true, true},
    {13, "fdtAdjustSetValue", true, true},
};

// The further functions after the separator, in order: identifier, name, standard text of the
// label, whether an observer may use it.
struct FurtherRow {
  int32_t id;
  const char* name;
  int32_t label;
  bool observerRefused;
};
// Only 10007 stays available to an observer. The label numbers are resolved through GetStdString
// each time the document is built.
constexpr FurtherRow kFurtherRows[] = {
    {10001, "Simulation", 1505, true}, {10002, "Status", 1504, true},      {10003, "Reset", 4017, true},
    {10004, "LockUnlock", 4020, true}, {10005, "AlarmStatus", 4018, true}, {10006, "DeviceStatus", 4019, true},
    {10007, "Trend", 1513, false},
};

// An empty text means that the device description does not offer the entry. A failed call throws
// and so ends the whole of GetFunctions.
std::string MenuEntry(IDDInformation* information, int32_t menu) {
  std::string entry;
  Check(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(menu), &entry));
  return entry;
}

std::string AttributeText(const xml::Element* element, std::string_view name) {
  const std::string* value = element->FindAttribute(name);
  return value ? *value : std::string();
}

}  // namespace

// Reads the leading number without building it, so long digit strings cannot overflow. After
// blanks and one sign, a nonzero digit ahead of the first other character makes it true: -1 and 10
// are true, while 00, an empty text, 0.5 and the word true are false.
bool FlagValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (text[i] != '0') return true;
  return false;
}

std::vector<clsDTMFunction> ReadSdkFunctions(std::string_view sdkConf) {
  std::vector<clsDTMFunction> list;
  clsXml xml;
  if (sdkConf.empty() || !xml.TryLoad(sdkConf) || !xml.Document().Root()) return list;
  for (const xml::Element* gui : xml.Document().Root()->SelectAll("GUI")) {
    clsDTMFunction record;
    Variant id(AttributeText(gui, "functionID"));
    // An identifier that is missing or not a number becomes 0.
    record.FunctionID = SUCCEEDED(id.ChangeType(VT_I4)) ? id.I4() : 0;
    record.ID = AttributeText(gui, "id");
    for (const auto& child : gui->Children()) {
      const std::string value = AttributeText(child.get(), "value");
      if (child->Name() == "Label")
        record.FuncLabel = value;
      else if (child->Name() == "IsPrintable")
        record.Printable = FlagValue(value);
      else if (child->Name() == "RequiresOnline")
        record.RequiresOnline = FlagValue(value);
      else if (child->Name() == "Modal")
        record.Modal = FlagValue(value);
    }
    // The first record of an identifier wins and later ones are dropped. Elements without a
    // readable identifier share 0, so just one of them is kept.
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const clsDTMFunction& f) { return f.FunctionID == record.FunctionID; });
    if (!known) list.push_back(std::move(record));
  }
  return list;
}

// Builds the kind of call document that FunctionIdText takes apart: for 10009 the attribute
// func:functionId holds 10009.
std::string FunctionCallDocument(int32_t functionId) {
  return "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
         "xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
         "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" ><FDTFunctionCall func:functionId=\"" +
         std::to_string(functionId) + "\"/></FDT>";
}

void clsFDT12BusinessObject::LoadSdkFunctions() {
  // Dropped first, so that a failure before SetList leaves the list null and the next caller tries
  // again. The SDK identifiers from an earlier load stay known meanwhile.
  catalog_.DropList();
  IDDInformation* information = GetContextObject();
  // Without package information the list stays unloaded, so that a later call loads it.
  if (!information) return;
  std::string dataPath;
  Check(information->get_DataPath(&dataPath));
  std::vector<clsDTMFunction> list;
  try {
    list = ReadSdkFunctions(FDT12Utils::ReadTextFile("SDKConf.xml", dataPath));
  } catch (const std::exception&) {
    // An unreadable file gives no SDK functions.
    kv::IgnoreFailure();
  }
  // After a failed read this stores an empty list, which still counts as loaded: List() is no
  // longer null, and the file is not read again until the list is dropped.
  catalog_.SetList(std::move(list));
}

bool clsFDT12BusinessObject::IsFunctionBlocked(int32_t functionId) {
  // An open modal function blocks everything, itself included. Otherwise a disabled function is
  // blocked unless multiple instances are allowed, and a running action blocks just the modal
  // functions.
  if (activeModalFunction_ != 0) return true;
  bool blocked = false;
  if (!switches_.multipleInstancesEnabled) blocked = IsFunctionDisabled(functionId);
  if (lock_.ActionRunning() && catalog_.IsModal(functionId)) blocked = true;
  return blocked;
}

bool clsFDT12BusinessObject::ShowOfflineUIsWhenOfflineOnly(IDDInformation* information) const {
  try {
    std::string device;
    // The device name becomes part of a registry path, so a name that is not a plain key name is
    // refused before it is appended. Whatever prevents reading the setting counts as switched off.
    if (FAILED(information->get_DeviceName(&device)) || device.empty() || !RegUtil::IsPlainKeyName(device))
      return false;
    Variant value = RegUtil::GetKeyValue(std::string(RegUtil::kDtmKey) + "\\" + device, "ShowOfflineUIsWhenOfflineOnly",
                                         Variant(int32_t{0}));
    return SUCCEEDED(value.ChangeType(VT_I4)) && value.I4() != 0;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    return false;
  }
}

HRESULT clsFDT12BusinessObject::GetFunctions(const std::string& operationState, std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    switch (fdtState_) {
      case fdtRunning:
      case fdtConfigured:
      case fdtGoingOffline:
      case fdtOnline:
      case fdtGoingOnline:
      case fdtCommunicationSet: break;
      default: return S_OK;
    }
    clsXml state;
    state.SetSchemaPath(schemaPath_);
    kv::Discard(state.TryLoad(operationState));
    const auto fdt = state.FindElements("FDT");
    // A document that failed to load is caught here as well. The phase only has to be present; its
    // value does not influence the entries.
    if (fdt.empty() || AttributeText(fdt.front(), "operationPhase").empty()) return S_OK;

    PublishUserInformation();
    // The loop over the SDK functions below relies on this: LoadSdkFunctions returns with the list
    // still null only when there is no information object, and then that loop is not reached.
    if (!catalog_.List()) LoadSdkFunctions();

    // Two flags are kept apart. isOnline is the plain answer of the communication and governs the
    // further functions and the last entry; online also takes in the online state and governs the
    // standard and SDK functions. With the communication online and state 2, the former can be
    // enabled while those needing online are not. Without a context both are false.
    bool online = true;
    bool isOnline = false;
    if (!context_) {
      online = false;
    } else {
      ComPtr<IDDCommunication> communication;
      Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
      if (communication) Check(communication->IsOnline(&isOnline));
      online = isOnline;
      const int32_t onlineState = GetOnlineState(0);
      if (fdtState_ == fdtCommunicationSet && onlineState == 1)
        online = true;
      else if (onlineState == 2 || onlineState == 3)
        online = false;
    }
    const std::string onlinePrintable = Flag(online);
    const bool observer = IsObserverRole();

    catalog_.ReadTemplates();
    const std::string& standardTemplate = catalog_.TemplateText(FunctionCatalog::kStandard);
    const std::string& functionTemplate = catalog_.TemplateText(FunctionCatalog::kFunction);

    std::string entries;
    // Without an information object no entries are built, and the document goes out with an empty
    // function list.
    if (IDDInformation* information = GetContextObject()) {
      std::string offered[15];
      for (int32_t i = 0; i <= 14; ++i) offered[i] = MenuEntry(information, i);
      for (const StandardRow& row : kStandardRows) {
        const bool present = !offered[row.id].empty();
        // Standard functions that the device does not offer are left out, except 4, which then
        // appears under standard text 1500 as printable and enabled.
        if (!present && row.id != 4) continue;
        Entry e;
        e.id = std::to_string(row.id);
        e.applicationId = row.applicationId;
        if (!present) {
          e.name = modStdResources::GetStdString(1500);
          e.printable = "1";
          e.enabled = true;
        } else {
          // The name's text number follows from the identifier: 2 gives 4003 and 13 gives 4014.
          e.name = modStdResources::GetStdString(4001 + row.id);
          e.printable = row.onlinePrintable ? onlinePrintable : "1";
          // Function 4 works offline, so being online disables it only if the registry setting
          // asks for that. The other rows need the online flag, even 10, which is printable
          // offline.
          e.enabled = row.id == 4 ? !(online && ShowOfflineUIsWhenOfflineOnly(information)) : online;
        }
        // Must come after the assignments above, because a block or the observer role overrides
        // whatever they enabled.
        if (IsFunctionBlocked(row.id) || (row.observerRefused && observer)) e.enabled = false;
        entries += StandardEntry(standardTemplate, e);
      }

      for (const clsDTMFunction& f : *catalog_.List()) {
        // Records without a label or outside 20000 to 23000, both ends included, are not listed,
        // although the catalog still accepts their identifiers as SDK functions.
        if (f.FuncLabel.empty() || f.FunctionID < 20000 || f.FunctionID > 23000) continue;
        Entry e;
        e.id = std::to_string(f.FunctionID);
        // The label comes from the device's data files: escaped into the attribute.
        e.name = xmlTools::EscapeXmlText(modStdResources::FilterLanguageText(f.FuncLabel));
        e.label = e.name;
        e.printable = Flag(f.Printable);
        e.enabled = f.RequiresOnline ? online : true;
        if (IsFunctionBlocked(f.FunctionID) || observer) e.enabled = false;
        // A hidden function stays in the document but is also disabled, whatever the online state
        // allowed.
        if (IsFunctionHiddenInHost(f.FunctionID)) {
          e.hidden = true;
          e.enabled = false;
        }
        entries += FunctionEntry(functionTemplate, e);
      }

      Entry separator;
      separator.id = "0";
      separator.enabled = !IsFunctionBlocked(10000);
      std::string entry = FunctionEntry(functionTemplate, separator);
      // These replacements look for literal attribute text, so Function.XML must spell the
      // attributes exactly this way; otherwise the entry stays an ordinary one.
      entry = ReplaceAll(entry, "separator=\"0\"", "separator=\"1\"");
      entries += ReplaceAll(entry, "hasGUI=\"1\"", "hasGUI=\"0\"");
      for (const FurtherRow& row : kFurtherRows) {
        Entry e;
        e.id = std::to_string(row.id);
        e.name = row.name;
        e.label = modStdResources::GetStdString(row.label);
        // Unlike the standard functions, a further function without a menu entry is listed as
        // hidden instead of being left out.
        e.hidden = MenuEntry(information, row.id).empty();
        e.enabled = isOnline && !IsFunctionBlocked(row.id) && !(row.observerRefused && observer);
        entries += FunctionEntry(functionTemplate, e);
      }
      Entry about;
      about.id = "10000";
      about.name = "About";
      about.label = modStdResources::GetStdString(4015);
      // Needs neither a connection nor a particular role; only a block disables it.
      about.enabled = !IsFunctionBlocked(10000);
      entries += ReplaceAll(FunctionEntry(functionTemplate, about), "resizable=\"1\"", "resizable=\"0\"");

      const int32_t onlineState = GetOnlineState(0);
      // Other online states, 1 among them, end the document without this closing group.
      if (onlineState == 0 || onlineState == 2 || onlineState == 3 || onlineState == 100) {
        Entry group;
        group.id = "0";
        group.name = modStdResources::FilterLanguageText("Online Functions|de|Online-Funktionen|fr|Fonctions en ligne");
        group.enabled = false;
        std::string g = ReplaceAll(FunctionEntry(functionTemplate, group), "$(RESIZABLE)", "1");
        g = ReplaceAll(g, "hasGUI=\"1\" ", "hasGUI=\"0\" ");
        entries += ReplaceAll(g, "separator=\"0\"", "separator=\"1\"");
        Entry last;
        // State 100 offers the refresh, which needs a connection. The other three offer the
        // reconnect, which needs the opposite and a communication object to work with.
        if (onlineState == 100) {
          last.id = "10010";
          last.name = last.label = modStdResources::FilterLanguageText(
              "Refresh Online Data|de|Online-Daten aktualisieren|fr|Actualiser les données en ligne");
          last.enabled = isOnline;
        } else {
          last.id = "10009";
          last.name = last.label = modStdResources::FilterLanguageText("Reconnect|de|Neu verbinden|fr|Reconnecter");
          last.enabled = !isOnline && static_cast<bool>(communication_);
        }
        entries += ReplaceAll(FunctionEntry(functionTemplate, last), "hasGUI=\"1\"", "hasGUI=\"0\"");
      }
    }
    *result = ReplaceAll(catalog_.TemplateText(FunctionCatalog::kDocument), "$(DTMFUNCTIONS)", entries);
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
