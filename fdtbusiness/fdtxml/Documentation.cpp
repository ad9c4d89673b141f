/*
 * Builds the XML documentation of a device from its menus, or from a ready logbook text, by
 * filling a template. The header is filled first, then the body is collected as one string and put
 * in place of $(FDT). Menus are walked twice, once to count their items and once to write them, so
 * that progress can be reported as a percentage. Both walks go down into submenus and share the
 * two item counters. ComponentModel must have been called before, since the walks use the context;
 * without a model provider the work runs with no progress reports.
 */
#include "fdtbusiness/fdtxml/Documentation.h"

#include <climits>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/Diagnosis.h"
#include "fdtbusiness/fdtxml/ModelReads.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr char kCr[] = "\r";
constexpr const char* kDtmKey = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

std::string TranslateText(const std::string& text) { return modStdResources::FilterLanguageText(text); }

// Empty text counts as blank too, since the search then finds nothing either.
bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string Attribute(const char* name, const std::string& value) {
  return clsXmlConverter::xmlConvertAttribute(name, Variant(value));
}

bool IsHidden(ICDDMenuItem* item) {
  bool hidden = false;
  Check(item->get_Qualification(i_ddmiqTHidden, &hidden));
  return hidden;
}

// The status classes that make a set bit an error.
bool IsErrorClass(ICDDStatusClass* statusClass) {
  // One class is asked for at a time, and the first answer other than zero settles it.
  for (const i_enumDDStatusOtherType kind :
       {i_ddsoTHardware, i_ddsoTSoftware, i_ddsoTProcess, i_ddsoTData, i_ddsoTCommError}) {
    i_enumDDStatusOtherType set{};
    Check(statusClass->get_other(kind, &set));
    if (static_cast<int32_t>(set) != 0) return true;
  }
  return false;
}

}  // namespace

// The converter gets the same context, so that both work on one model.
void clsDocumentation::ComponentModel(IDDContext* context) {
  context_ = context;
  converter_.ComponentModel(context);
}

// Progress is switched off first and comes back only when a container with IDtmEvents is found. No
// provider or no container is accepted and leaves the reports silent, but a container that lacks
// the interface raises an error.
void clsDocumentation::ModelProvider(IFdtModelProvider* provider) {
  provider_ = provider;
  events_ = nullptr;
  if (!provider) return;
  ComPtr<IFdtContainer> container;
  Check(provider->get_ParentContainer(container.ReleaseAndGetAddressOf()));
  if (!container) return;
  events_ = QueryAs<IDtmEvents>(container.Get());
  if (!events_) throw AutomationError(E_NOINTERFACE, kErrorSource, "The frame container offers no IDtmEvents");
}

// Fails with E_FAIL unless the device name has a key of its own below kDtmKey in the local machine
// registry, so no document is built for a device that is not registered there.
std::string clsDocumentation::FillDocumentHeader() {
  ComPtr<IDDInformation> information = ReadObject<IDDInformation>(context_.Get(), &IDDContext::get_Information);
  if (!information) RaiseError(E_FAIL);
  const std::string name = Read<std::string>(information.Get(), &IDDInformation::get_DeviceName);
  // The order counts: the name is joined to the key path only after IsPlainKeyName has accepted
  // it.
  if (!RegUtil::IsPlainKeyName(name) ||
      !CurrentRegistry().KeyExists(RegRoot::LocalMachine, std::string(kDtmKey) + "\\" + name))
    RaiseError(E_FAIL);
  const int32_t manufacturer = Read<int32_t>(information.Get(), &IDDInformation::get_ManufacturerID);
  const int32_t device = Read<int32_t>(information.Get(), &IDDInformation::get_DeviceID);
  const std::string description = Read<std::string>(information.Get(), &IDDInformation::get_DeviceDescription);
  // The header carries the date of the library file and falls back to today when that cannot be
  // read; the version element below carries the current date instead.
  const std::string date = BusinessLibrary().date.value_or(TodayText());
  const std::string text = FDT12Utils::ReadTextFile(kDocumentationTemplate);
  // Every placeholder in one pass: no value is scanned again; $(FDT) stays for the body.
  return STRING_UTIL::FillTemplate(
      text, {{"$(TITLE)", xmlTools::EscapeXmlText(name)},
             {"$(MANUFACTURER_ID)", std::to_string(manufacturer)},
             {"$(CLASSIFICATION)", xmlTools::EscapeXmlText(GetDeviceClassification(description))},
             {"$(DEVICE_TYPEID)", std::to_string(device)},
             {"$(DESCRIPTION)", xmlTools::EscapeXmlText(description)},
             {"$(DATE)", date}});
}

// The name attribute is written even when empty, whereas vendor, version and descriptor are left
// out when there is nothing to say.
std::string clsDocumentation::BuildVersionInformation() {
  ComPtr<IDDInformation> information = ReadObject<IDDInformation>(context_.Get(), &IDDContext::get_Information);
  if (!information) RaiseError(E_FAIL);
  std::string out = "<fdt:VersionInformation";
  out += Attribute("name", Read<std::string>(information.Get(), &IDDInformation::get_DeviceName));
  if (const std::string vendor = Read<std::string>(information.Get(), &IDDInformation::get_ManufacturerName);
      !vendor.empty())
    out += Attribute("vendor", vendor);
  if (const std::string version = Read<std::string>(information.Get(), &IDDInformation::get_ProductVersion);
      !version.empty())
    out += Attribute("version", version);
  if (const std::string descriptor =
          TranslateText(Read<std::string>(information.Get(), &IDDInformation::get_DeviceDescription));
      !descriptor.empty())
    out += Attribute("descriptor", descriptor);
  out += clsXmlConverter::xmlConvertAttribute("date", Variant::FromDate(CurrentDate()));
  return out + "/>";
}

// The header comes first, so an unregistered device fails before any progress is shown. Null menus
// are skipped in both loops.
std::string clsDocumentation::GetDocumentation(const std::vector<ComPtr<ICDDMenu>>& menus) {
  const std::string document = FillDocumentHeader();
  std::string body = BuildVersionInformation();
  // The total must be complete before the first item is written, because CountItem divides by it.
  itemTotal_ = 0;
  for (const ComPtr<ICDDMenu>& menu : menus)
    if (menu) itemTotal_ += CountMenuItems(menu.Get());
  itemCount_ = 0;
  ReportProgress(0, true);
  for (const ComPtr<ICDDMenu>& menu : menus)
    if (menu) body += BuildMenuVariables(menu.Get());
  ReportProgress(100, false);
  return STRING_UTIL::ReplaceAll(document, "$(FDT)", body);
}

// The logbook text goes in as it stands, so the caller has to pass well-formed XML. No menu is
// walked and no progress is reported.
std::string clsDocumentation::GetLogbookDocumentation(const std::string& logbookText) {
  const std::string document = FillDocumentHeader();
  return STRING_UTIL::ReplaceAll(document, "$(FDT)", BuildVersionInformation() + logbookText);
}

// Only variables and records count, a record as one however many members it has, and submenus add
// their own items. Validity is asked for menus but not for variables, so the total is an estimate:
// a variable found invalid later is still in it.
int32_t clsDocumentation::CountMenuItems(ICDDMenu* menu) {
  const i_enumDDAccessType access = Read<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
  ComPtr<IDDProcessingModel> model = ReadObject<IDDProcessingModel>(context_.Get(), &IDDContext::get_ProcessingModel);
  ComPtr<ICDDMenuItemList> items = ReadObject<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  int32_t count = 0;
  if (!items || !model) return 0;
  for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
    if (IsHidden(item.Get())) continue;
    ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(item.Get(), &ICDDMenuItem::get_Definition);
    if (!definition) continue;
    switch (BusinessCalls::KindOf(definition.Get())) {
      case i_ddoKVariableDef:
      case i_ddoKRecordDef: ++count; break;
      case i_ddoKMenuDef: {
        bool valid = false;
        Check(model->get_MenuValidity(access, definition.Get(), &valid));
        if (!valid) break;
        ComPtr<ICDDMenu> sub;
        // A submenu that cannot be fetched adds nothing, just as BuildMenuVariables writes nothing
        // for it.
        if (SUCCEEDED(model->get_Menu(access, definition.Get(), sub.ReleaseAndGetAddressOf())) && sub) {
          try {
            count += CountMenuItems(sub.Get());
          } catch (const AutomationError&) {
            // An error inside a submenu costs only the count of that submenu. The total serves the
            // progress display alone, so it need not stop the document here.
            kv::IgnoreFailure();
          }
        }
        break;
      }
      default: break;
    }
  }
  return count;
}

// The counter goes up even when nobody listens; only the report is skipped.
void clsDocumentation::CountItem() {
  ++itemCount_;
  if (!events_) return;
  // The whole-number percentage rounded to the nearest, at most 100; no countable items: 100.
  int32_t percent = 100;
  if (itemTotal_ > 0) {
    // Adding the total before dividing by twice the total rounds to the nearest: 2 of 3 gives (400
    // + 3) / 6 = 67, and 1 of 8 gives (200 + 8) / 16 = 13. The 64-bit type keeps the product from
    // overflowing.
    const int64_t scaled =
        (static_cast<int64_t>(itemCount_) * 200 + itemTotal_) / (2 * static_cast<int64_t>(itemTotal_));
    // The cap is needed because items that CountMenuItems leaves out, such as submenu entries,
    // also arrive here and can carry the count past the total.
    percent = static_cast<int32_t>(scaled > 100 ? 100 : scaled);
  }
  ReportProgress(percent, true);
}

// Writes one menu as a DocumentVariables element and calls itself for submenus, whose elements
// nest inside. Values come from the status object that belongs to the access type of the menu, so
// each menu is documented from its own data set.
std::string clsDocumentation::BuildMenuVariables(ICDDMenu* menu) {
  const i_enumDDAccessType access = Read<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
  ComPtr<IDDProcessingModel> model = ReadObject<IDDProcessingModel>(context_.Get(), &IDDContext::get_ProcessingModel);
  ComPtr<IDDStatus> status;
  Check(context_->get_Status(access, status.ReleaseAndGetAddressOf()));
  if (!model || !status) RaiseError(E_FAIL);
  const std::string start =
      "<DocumentVariables" + Attribute("fdt:name", TranslateText(Read<std::string>(menu, &ICDDMenu::get_Label))) + ">";
  std::string items;

  // The variable of a definition as the data set holds it, with its attributes calculated.
  auto variableOf = [&](ICDDDefinition* definition) -> ComPtr<ICDDVariable> {
    ComPtr<ICDDObject> object;
    Check(status->ReadObject(definition, object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    // An object that is no variable leaves the pointer null, and the entry is then left out like
    // one that was not found.
    if (object) Check(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()));
    if (!variable) return nullptr;
    // Validity is asked with the definition the variable itself names, not with the one from the
    // menu.
    ComPtr<ICDDDefinition> own = ReadObject<ICDDDefinition>(variable.Get(), &ICDDVariable::get_Definition);
    bool valid = false;
    Check(model->get_VariableValidity(access, own.Get(), &valid));
    if (!valid) return nullptr;
    // The model is asked for the variable only when its attributes or the variable itself are not
    // yet available; its answer then replaces the one read from the status.
    if (!Read<bool>(variable.Get(), &ICDDVariable::get_AttributesAvailable) ||
        !Read<bool>(variable.Get(), &ICDDVariable::get_Available))
      Check(model->get_Variable(access, definition, variable.ReleaseAndGetAddressOf()));
    return variable;
  };
  auto document = [&](ICDDVariable* variable, const std::string& label, const std::string& help) {
    // A bit enumerator becomes a group with one entry for each bit, any other type a single entry.
    items += BusinessCalls::TypeKindOf(variable) == i_ddvTBitEnumerator ? BuildBitEnumVariables(variable, label, help)
                                                                        : BuildDocumentVariable(variable, label, help);
  };

  ComPtr<ICDDMenuItemList> list = ReadObject<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  if (list) {
    for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(list.Get())) {
      if (IsHidden(item.Get())) continue;
      ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(item.Get(), &ICDDMenuItem::get_Definition);
      if (!definition) continue;
      // Label and help of the menu item take precedence; the texts of the variable are used only
      // where these are blank.
      const std::string label = Read<std::string>(item.Get(), &ICDDMenuItem::get_Description);
      const std::string help = Read<std::string>(item.Get(), &ICDDMenuItem::get_Help);
      switch (BusinessCalls::KindOf(definition.Get())) {
        case i_ddoKVariableDef: {
          ComPtr<ICDDVariable> variable = variableOf(definition.Get());
          if (!variable) continue;  // invalid: left out and not counted
          document(variable.Get(), label, help);
          break;
        }
        case i_ddoKMenuDef: {
          bool valid = false;
          Check(model->get_MenuValidity(access, definition.Get(), &valid));
          ComPtr<ICDDMenu> sub;
          // An invalid or unobtainable submenu is passed over, but an error while its content is
          // written ends the whole document, unlike in the counting pass.
          if (valid && SUCCEEDED(model->get_Menu(access, definition.Get(), sub.ReleaseAndGetAddressOf())) && sub)
            items += BuildMenuVariables(sub.Get());
          break;
        }
        case i_ddoKRecordDef: {
          ComPtr<ICDDRecord> record;
          Check(model->get_Record(access, definition.Get(), record.ReleaseAndGetAddressOf()));
          ComPtr<ICDDMemberList> members;
          if (record) members = ReadObject<ICDDMemberList>(record.Get(), &ICDDRecord::get_Members);
          if (members) {
            // Members share the label and help of the record's menu item, so with a blank item
            // label each one shows its own. An invalid member is skipped while the others are
            // still written.
            for (const ComPtr<ICDDMember>& member : Elements<ICDDMember>(members.Get())) {
              ComPtr<ICDDDefinition> memberDefinition =
                  ReadObject<ICDDDefinition>(member.Get(), &ICDDMember::get_Definition);
              if (!memberDefinition) continue;
              if (ComPtr<ICDDVariable> variable = variableOf(memberDefinition.Get()))
                document(variable.Get(), label, help);
            }
          }
          break;
        }
        default: break;
      }
      // Reached by each case that ends in break, so a record counts once here as well. The cases
      // that use continue do not move the progress.
      CountItem();
    }
  }
  return start + kCr + items + kCr + "</DocumentVariables>";
}

// The tests run from strongest to weakest: an invalid variable is reported as such even if it also
// has an error code, and the value is checked for legality only when neither the error code nor
// the last response code objects.
std::string clsDocumentation::StatusFlag(ICDDVariable* variable) {
  if (!Read<bool>(variable, &ICDDVariable::get_Validity)) return "invalid";
  if (const int32_t code = Read<int32_t>(variable, &ICDDVariable::get_ErrorCode); code != 0) {
    ComPtr<ICDDResponseCode> found = FindResponseCode(variable, code);
    i_enumDDResponseCodeType kind = i_ddrcTUndefined;
    // Only the two warning kinds soften the flag. A code without a known response code, or one
    // whose kind cannot be read, counts as an error.
    if (found && SUCCEEDED(found->get_Kind(&kind)) &&
        (kind == i_ddrcTDATA_ENTRY_WARNING || kind == i_ddrcTMISC_WARNING))
      return "warning";
    return "error";
  }
  const ComPtr<ICDDResponseCode> last = ReadObject<ICDDResponseCode>(variable, &ICDDVariable::get_LastResponseCode);
  if (last && Read<int32_t>(last.Get(), &ICDDResponseCode::get_Value) != 0) return "error";
  bool legal = false;
  Check(variable->get_IsLegalValue(&legal));
  return legal ? "ok" : "invalid";
}

// A response code found for the error code supplies number and texts, and this is tried for code 0
// too. Otherwise a code other than 0 is described by its number and error text, and 0 becomes
// SUCCESS.
std::string clsDocumentation::BuildStatusInformation(ICDDVariable* variable) {
  const int32_t code = Read<int32_t>(variable, &ICDDVariable::get_ErrorCode);
  std::string entry;
  ComPtr<ICDDResponseCode> found = FindResponseCode(variable, code);
  int32_t value = 0;
  std::string description, help;
  // All three reads must succeed; if one fails, the entry is made from the bare code instead of
  // from half the texts.
  if (found && SUCCEEDED(found->get_Value(&value)) && SUCCEEDED(found->get_Description(&description)) &&
      SUCCEEDED(found->get_Help(&help))) {
    entry = clsXmlConverter::xmlConvertEnumeratorEntry(value, description, help);
  } else if (code != 0) {
    // The code without its sign (a communication failure is negative).
    const int64_t magnitude = code < 0 ? -static_cast<int64_t>(code) : code;
    // Code -5 gives index 5 and "Error5". The smallest int32_t has no positive partner in 32 bits,
    // so its index is held at INT32_MAX while the text keeps the full 2147483648.
    const int32_t index = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
    entry = clsXmlConverter::xmlConvertEnumeratorEntry(index, "Error" + std::to_string(magnitude),
                                                       Read<std::string>(variable, &ICDDVariable::get_ErrorText));
  } else {
    entry = clsXmlConverter::xmlConvertEnumeratorEntry(0, "SUCCESS", "");
  }
  return "<fdt:StatusInformation>" + entry + "</fdt:StatusInformation>";
}

std::string clsDocumentation::BuildDocumentVariable(ICDDVariable* variable, const std::string& label,
                                                    const std::string& help) {
  std::string name = label;
  // The name is sought in three steps: the label of the menu item, the label of the variable, and
  // at last the name of its definition.
  if (Blank(name)) name = Read<std::string>(variable, &ICDDVariable::get_Label);
  if (name.empty()) {
    ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(variable, &ICDDVariable::get_Definition);
    if (definition) name = Read<std::string>(definition.Get(), &ICDDDefinition::get_Name);
  }
  const std::string descriptor = Blank(help) ? Read<std::string>(variable, &ICDDVariable::get_Help) : help;
  std::string out =
      "<DocumentVariable" + Attribute("fdt:name", TranslateText(name)) +
      Attribute("fdt:descriptor", TranslateText(descriptor)) +
      Attribute("fdt:display", TranslateText(Read<std::string>(variable, &ICDDVariable::get_DisplayString))) +
      Attribute("fdt:statusFlag", StatusFlag(variable)) + ">";
  const ComPtr<ICDDDefinition> unitVariable = ReadObject<ICDDDefinition>(variable, &ICDDVariable::get_UnitVariable);
  // A unit is written when there is either a fixed unit text or a variable that supplies the unit.
  if (!Read<std::string>(variable, &ICDDVariable::get_ConstantUnit).empty() || unitVariable)
    out += clsXmlConverter::xmlConvertUnit(variable);
  try {
    ComPtr<ICDDType> type = ReadObject<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
    if (type && Read<int32_t>(type.Get(), &ICDDType::get_MaxRangeNo) >= 0)
      out += clsXmlConverter::xmlConvertRanges(variable);
  } catch (const AutomationError&) {
    // The ranges are appended only once the conversion has returned, so after an error the element
    // simply goes on without them.
    kv::IgnoreFailure();
  }
  return out + BuildStatusInformation(variable) + "</DocumentVariable>";
}

std::string clsDocumentation::BuildBitEnumVariables(ICDDVariable* variable, const std::string& label,
                                                    const std::string& help) {
  // Other types give an empty string, so a wrong call adds nothing to the document.
  if (BusinessCalls::TypeKindOf(variable) != i_ddvTBitEnumerator) return {};
  int32_t value = 0;
  {
    ComPtr<ICDDCommonVariant> current;
    // A value that is missing or cannot be read as a long counts as 0, and the bits are then
    // listed as not set.
    if (FAILED(variable->get_Value(current.ReleaseAndGetAddressOf())) || !current || FAILED(current->get_Long(&value)))
      value = 0;
  }
  const std::string name = TranslateText(Blank(label) ? Read<std::string>(variable, &ICDDVariable::get_Label) : label);
  const std::string descriptor =
      TranslateText(Blank(help) ? Read<std::string>(variable, &ICDDVariable::get_Help) : help);
  std::string out = "<DocumentVariables" + Attribute("fdt:name", name);
  if (!descriptor.empty()) out += Attribute("fdt:descriptor", descriptor);
  out += ">";
  ComPtr<ICDDType> type = ReadObject<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  ComPtr<ICDDBitEnumeratorSet> set = ReadObject<ICDDBitEnumeratorSet>(type.Get(), &ICDDType::get_BitEnumeratorSet);
  if (set) {
    for (const ComPtr<ICDDBitEnumerator>& bit : Elements<ICDDBitEnumerator>(set.Get())) {
      const int32_t mask = Read<int32_t>(bit.Get(), &ICDDBitEnumerator::get_Value);
      std::string display = "0";
      std::string flag = "ok";
      // All bits of the mask must be set, which matters for masks of several bits: with value 6,
      // mask 2 is set and shows "2", while mask 3 gives 6 & 3 = 2 and shows "0".
      if ((value & mask) == mask) {
        // A mask with the top bit set is negative as int32_t, hence the unsigned conversion.
        display = ResourceUtil::UnsignedToString(mask);
        // The status class is looked at only for a set bit, so a clear bit keeps the flag "ok"
        // whatever its class.
        ComPtr<ICDDStatusClass> statusClass =
            ReadObject<ICDDStatusClass>(bit.Get(), &ICDDBitEnumerator::get_StatusClass);
        if (statusClass && IsErrorClass(statusClass.Get())) flag = "error";
      }
      out += kCr;
      out += "<DocumentVariable" +
             Attribute("fdt:name", TranslateText(Read<std::string>(bit.Get(), &ICDDBitEnumerator::get_Description))) +
             Attribute("fdt:descriptor", TranslateText(Read<std::string>(bit.Get(), &ICDDBitEnumerator::get_Help))) +
             Attribute("fdt:display", display) + Attribute("fdt:statusFlag", flag) + "></DocumentVariable>";
    }
  }
  return out + kCr + "</DocumentVariables>";
}

// The result of OnProgress is ignored because a frame that rejects a report must not stop the
// documentation; reading the system tag does go through Check. Callers pass 0 to 100, which fits
// the 16-bit parameter.
void clsDocumentation::ReportProgress(int32_t percent, bool show) {
  if (!events_) return;
  std::string tag;
  if (provider_) Check(provider_->get_systemTag(&tag));
  kv::IgnoreFailed(events_->OnProgress(tag, TranslateText(kDocumentationProgressTitle), static_cast<int16_t>(percent),
                                       show ? VARIANT_TRUE : VARIANT_FALSE),
                   "OnProgress");
}

}  // namespace kv::fdtbusiness
