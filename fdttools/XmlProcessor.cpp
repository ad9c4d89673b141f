/*
 * Builds two XML documents about a device for a COM client: one with its parameters and one for
 * documentation. Initialize has to succeed first, as it fetches the engine context and package
 * information that both Get methods need. These find a menu and hand it to a document function,
 * which writes the head and then walks the menu recursively, passing each variable to one
 * FdtXmlWriter that gathers the text. The text reaches the caller only when the document is
 * complete; an exception on the way gives E_FAIL and an empty string.
 */
#include "fdttools/XmlProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "fdttools/FdtXmlWriter.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdttools {

namespace {

constexpr const char* kSource = "KvFdtTools.BRVPBXMLProcessor";

// The engine parts a document is written from; every one must be there.
struct Engine {
  IEngineContext* hub;
  IProcessingModel* model;
  IPackageInformation* information;

  // Throws when the context, the model or the package information is missing, so code that holds
  // an Engine uses them without further tests. The struct owns none of the three.
  static Engine Of(IEngineContext* hub, IPackageInformation* information) {
    Engine e{hub, hub ? hub->GetProcessingModel() : nullptr, information};
    if (!e.model || !e.information) ThrowEngineNotInitialized("BRVPBXMLProcessor", "GetInformation");
    return e;
  }
  IDataSet& DataSet(int32_t access) const {
    IDataSet* set = hub->GetDataSet(access);
    if (!set) ThrowEngineNotInitialized("BRVPBXMLProcessor", "GetDataSet");
    return *set;
  }
  // The named value of the bridge's address description, or null.
  const CDDNamedVariant* Address(const char* name) const {
    // A missing bridge, address description or name all give null; the callers then write an empty
    // tag or bus address 0.
    CCommunicationBridge* bridge = hub->GetCommunication();
    CDDNamedVariantSet* set = bridge ? bridge->GetAddressDescription() : nullptr;
    return set ? set->getItem(CStrPP(name)) : nullptr;
  }
};

template <class T>
std::unique_ptr<T> Owned(T* p) {
  // Takes over a raw pointer the engine hands out, so that the object is deleted on every path,
  // including an exception from the writer.
  return std::unique_ptr<T>(p);
}

// A copy of the stored variable of `definition` in the data set of `access`, or null.
std::unique_ptr<CDDVariable> StoredVariable(const Engine& engine, int32_t access, const CDDDefinition& definition) {
  std::unique_ptr<CDDObject> object(engine.DataSet(access).ReadObject(definition));
  if (!object || !object->CastToVariable()) return nullptr;
  // Ownership is released only after the object has proved to be a variable; any other object is
  // still deleted by its own pointer on the early return.
  return std::unique_ptr<CDDVariable>(static_cast<CDDVariable*>(object.release()));
}

// The stored copy, or a read when its type or attributes are not calculated yet.
std::unique_ptr<CDDVariable> StoredOrRead(const Engine& engine, int32_t access, CDDDefinition& definition) {
  std::unique_ptr<CDDVariable> variable = StoredVariable(engine, access, definition);
  // The copy from the data set is cheaper but may lack its type or attributes, which the writer
  // needs to choose the data type. The read may give null as well, so callers test the result.
  if (!variable || !variable->getAttributesAvailable() || !variable->getcTypeInfo() ||
      variable->getcTypeInfo()->getKind() == ddvTUndefined)
    variable = Owned(engine.model->ReadVariable(access, &definition));
  return variable;
}

// Calls visit(definition) for the definition of every item of the menu, in order.
template <class Visit>
void ForEachItem(CDDMenu& menu, Visit&& visit) {
  // A menu without an item list counts as empty, and items without a definition are skipped.
  if (CDDMenuItemList* items = menu.getMenuItems())
    for (CDDMenuItem& item : *items)
      if (CDDDefinition* definition = item.getDefinition()) visit(*definition);
}

void CheckDepth(int32_t depth) {
  // Menus can refer to each other in a circle, which would recurse without end. The top menu has
  // depth 0, so kMaxMenuDepth levels below it are still written; one more throws, and the whole
  // document is lost, not just the deep menu.
  if (depth > kMaxMenuDepth)
    throw ECommonException(static_cast<uint32_t>(E_FAIL), CStrPP(kSource), CStrPP("menus nested too deep"));
}

void DtmVariables(FdtXmlWriter& w, const Engine& engine, CDDMenu& menu, int32_t depth) {
  CheckDepth(depth);
  const CStrPP tagName = engine.information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_TAG);
  const CStrPP busName = engine.information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_BUS_ADDRESS);
  const int32_t access = menu.getAccess();
  w.Append("<fdt:DtmVariables");
  // Nested menus get the device name here as well; DocumentVariables writes the label of each menu
  // instead.
  w.TextAttribute("name", engine.information->DeviceName());
  w.Append(">");
  ForEachItem(menu, [&](CDDDefinition& item) {
    CDDDefinition* definition = &item;
    switch (definition->getKind()) {
      case i_ddoKVariableDef: {
        const CStrPP name = definition->getName();
        const bool isTag = CStrPP::strCompare(name, tagName) == 0;
        // Tag and bus address are told apart from other variables by the names the package gives
        // them. Their copies come from the offline data set whatever the menu's access is, and
        // only the copy gets the new value, so the stored variable stays as it was.
        if (isTag || CStrPP::strCompare(name, busName) == 0) {
          // The address the frame gave stands for the stored value.
          std::unique_ptr<CDDVariable> variable = StoredVariable(engine, DD_ACCESS_OFFLINE, *definition);
          if (!variable) break;
          const CDDNamedVariant* address = engine.Address(isTag ? "Tag" : "BusAddress");
          if (isTag)
            variable->putValue(CDDCommonVariant(address ? address->getString() : CStrPP()));
          else
            variable->putValue(CDDCommonVariant(static_cast<long>(address ? address->getLong() : 0)));
          w.DtmVariable(*variable);
        } else {
          std::unique_ptr<CDDVariable> variable = StoredOrRead(engine, access, *definition);
          // Variables without validity are left out, whereas the tag and bus address above are
          // written without that test.
          if (variable && variable->getValidity()) w.DtmVariable(*variable);
        }
        break;
      }
      case i_ddoKMenuDef:
        if (auto sub = Owned(engine.model->GetMenu(access, definition))) DtmVariables(w, engine, *sub, depth + 1);
        break;
      case i_ddoKRecordDef: {
        // The members belong to the record, so object has to live until the loop has written the
        // last of them.
        std::unique_ptr<CDDObject> object(engine.DataSet(access).ReadObject(*definition));
        CDDRecord* record = object ? object->CastToRecord() : nullptr;
        if (!record || !record->getMembers()) break;
        for (CDDMember& member : *record->getMembers()) {
          CDDVariable* variable = member.getVariable();
          // A member whose value is still null has nothing to export and is passed over.
          if (variable && variable->getValue()->getVariantType() != i_vtNull) w.DtmVariable(*variable);
        }
        break;
      }
      default: break;
    }
  });
  w.Append("</fdt:DtmVariables>");
}

void DocumentVariables(FdtXmlWriter& w, const Engine& engine, CDDMenu& menu, int32_t depth) {
  CheckDepth(depth);
  const int32_t access = menu.getAccess();
  w.Append("<DocumentVariables");
  w.TextAttribute("fdt:name", menu.getLabel());
  w.Append(">");
  ForEachItem(menu, [&](CDDDefinition& item) {
    CDDDefinition* definition = &item;
    switch (definition->getKind()) {
      case i_ddoKVariableDef: {
        // The validity test comes before the read, so an invalid variable costs no access to its
        // value. A valid one that is not available yet is read, and that result is tested for null
        // again.
        auto variable = Owned(engine.model->GetVariable(access, definition));
        if (!variable || !variable->getValidity()) break;
        if (!variable->getAvailable()) variable = Owned(engine.model->ReadVariable(access, definition));
        if (!variable) break;
        // A bit enumeration becomes a group with one line per entry; the other kinds become a
        // single line with their display text.
        if (variable->getcTypeInfo() && variable->getcTypeInfo()->getKind() == ddvTBitEnumerator)
          w.BitDocumentVariables(*variable);
        else
          w.DocumentVariable(*variable);
        break;
      }
      case i_ddoKMenuDef: {
        auto sub = Owned(engine.model->GetMenu(access, definition));
        if (sub && sub->getValidity()) DocumentVariables(w, engine, *sub, depth + 1);
        break;
      }
      case i_ddoKRecordDef: {
        auto record = Owned(engine.model->GetRecord(access, definition));
        if (!record || !record->getMembers()) break;
        for (CDDMember& member : *record->getMembers()) {
          CDDDefinition* memberDefinition = member.getDefinition();
          if (!memberDefinition) continue;
          // Each member is fetched by its own definition, so one whose type or attributes are not
          // calculated yet is read before it is written.
          if (auto variable = StoredOrRead(engine, access, *memberDefinition)) w.DocumentVariable(*variable);
        }
        break;
      }
      default: break;
    }
  });
  w.Append("</DocumentVariables>");
}

std::string Today() {
  // The documentation's date is the local day, unlike PackageDate, which uses UTC.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

}  // namespace

// Dates the package by its ".so" file. When the file cannot be examined, reports no time or has
// one that gmtime_r cannot convert, the result is the fixed text "1990-01-01" and not an error.
std::string PackageDate(const std::string& fileName) {
  const std::string path = fileName + ".so";
  std::time_t when = 0;
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return "1990-01-01";
  // statx can succeed without a birth time, as not every file system records one. stx_mask tells
  // which fields are filled, so it is tested before either time is used, and the last change
  // stands in for the birth time.
  if (info.stx_mask & STATX_BTIME)
    when = static_cast<std::time_t>(info.stx_btime.tv_sec);
  else if (info.stx_mask & STATX_MTIME)
    when = static_cast<std::time_t>(info.stx_mtime.tv_sec);
  else
    return "1990-01-01";
  std::tm utc{};
  if (!gmtime_r(&when, &utc)) return "1990-01-01";
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "2024-03-05".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return text;
}

void WriteParameterDocument(FdtXmlWriter& w, IPackageInformation* information, CDDMenu& menu) {
  const Engine engine = Engine::Of(w.Hub(), information);
  IPackageInformation& info = *engine.information;
  w.Append("<?xml version=\"1.0\"?><FDT");
  w.TextAttribute("xmlns", CStrPP("x-schema:DTMParameterSchema.xml"), false);
  w.TextAttribute("xmlns:fdt", CStrPP("x-schema:FDTDataTypesSchema.xml"), false);
  w.TextAttribute("fdt:storageState", CStrPP(engine.model->GetModified() ? "transient" : "persistent"));
  w.TextAttribute("fdt:dataSetState", CStrPP("validModified"));
  w.Append("><fdt:DtmDeviceType");
  w.NumberAttribute("manufacturerId", 255);
  w.NumberAttribute("deviceTypeId", 255);
  w.TextAttribute("classificationId", CStrPP("dtmSpecific"));
  w.TextAttribute("subDeviceType", CStrPP());
  w.TextAttribute("deviceTypeInformation", CStrPP());
  w.Append("><fdt:VersionInformation");
  w.TextAttribute("name", info.DeviceName());
  w.TextAttribute("vendor", info.ManufacturerName());
  w.TextAttribute("version", info.DDLVersion());
  w.TextAttribute("date", CStrPP("1990-01-01"));
  w.Append("/><fdt:SupportedLanguages>");
  for (const int32_t language : {1031, 1033, 1036}) {
    w.Append("<fdt:LanguageId");
    w.NumberAttribute("languageId", language);
    w.Append("/>");
  }
  w.Append("</fdt:SupportedLanguages><fdt:BusCategories><fdt:BusCategory");
  w.TextAttribute("busCategory", CStrPP("036D1499-387B-11D4-86E1-00E0987270B9"));
  w.Append("/></fdt:BusCategories><fdt:DeviceIcon");
  w.TextAttribute("path", CStrPP((w.FileName() + "/DevIcon.ico").c_str()));
  w.Append("/></fdt:DtmDeviceType><DtmDevice");
  // The same two address values that DtmVariables puts in place of the stored tag and bus address,
  // so the head and the exported variables agree.
  const CDDNamedVariant* tag = engine.Address("Tag");
  const CDDNamedVariant* busAddress = engine.Address("BusAddress");
  w.TextAttribute("fdt:tag", tag ? tag->getString() : CStrPP());
  w.Append("><BusInformation><MasterSlaveBus");
  w.NumberAttribute("busAddress", busAddress ? busAddress->getLong() : 0);
  w.TextAttribute("busMasterConfigurationPart", CStrPP("00"));
  w.Append("/></BusInformation><ExportedVariables>");
  DtmVariables(w, engine, menu, 0);
  w.Append("</ExportedVariables></DtmDevice></FDT>");
}

void WriteDocumentationDocument(FdtXmlWriter& w, IPackageInformation* information, CDDMenu& menu) {
  const Engine engine = Engine::Of(w.Hub(), information);
  IPackageInformation& info = *engine.information;
  const CStrPP description = info.DeviceDescription();
  w.Append("<?xml");
  // Written unescaped up to the stylesheet's href, because character references have no meaning in
  // the declaration or in a processing instruction.
  w.TextAttribute("version", CStrPP("1.0"), false);
  w.Append("?><?xml:stylesheet");
  w.TextAttribute("type", CStrPP("text/xsl"), false);
  w.TextAttribute("href", CStrPP("DTMDocumentationStyle.xsl"), false);
  w.Append("?><FDT");
  w.TextAttribute("xmlns", CStrPP("x-schema:DTMDocumentationSchema.xml"), false);
  w.TextAttribute("xmlns:fdt", CStrPP("x-schema:FDTDataTypesSchema.xml"), false);
  w.TextAttribute("xmlns:dtmi", CStrPP("x-schema:DTMInformationSchema.xml"), false);
  w.TextAttribute("title", info.DeviceName());
  // Only the first word of the description counts: "pressure transmitter" gives pressure, and a
  // word that is no FDT class gives dtmSpecific.
  w.TextAttribute("fdt:classificationId", CStrPP(Classification(description.str()).c_str()));
  w.NumberAttribute("fdt:manufacturerId", info.ManufacturerID());
  w.NumberAttribute("fdt:deviceTypeId", info.DeviceID());
  w.TextAttribute("fdt:descriptor", description);
  w.TextAttribute("fdt:date", CStrPP(PackageDate(w.FileName()).c_str()));
  w.Append("><fdt:VersionInformation");
  w.TextAttribute("name", info.DeviceName());
  // Vendor, version and descriptor are left out when empty; name and date are written in any case.
  if (const CStrPP vendor = info.ManufacturerName(); vendor.Len() > 0) w.TextAttribute("vendor", vendor);
  if (const CStrPP version = info.ProductVersion(); version.Len() > 0) w.TextAttribute("version", version);
  if (description.Len() > 0) w.TextAttribute("descriptor", description);
  w.TextAttribute("date", CStrPP(Today().c_str()));
  w.Append("/>");
  DocumentVariables(w, engine, menu, 0);
  w.Append("</FDT>");
}

// ---------------------------------------------------------------- the COM class

HRESULT XmlProcessor::OnQueryInterface(REFIID iid, void** ppv) {
  if (iid != kIidDispatch) return S_FALSE;
  *ppv = static_cast<IBRVPBXMLProcessor*>(this);
  // The pointer handed out is a new reference, which the client has to release.
  AddRef();
  return S_OK;
}

HRESULT XmlProcessor::Initialize(IUnknown* context, const std::string& fileName, const std::string& languageId) {
  // The provider is kept from the first successful query. A later call ignores its context
  // argument and asks the same provider again, but takes the new file name and language.
  if (!provider_) {
    provider_ = QueryAs<IDDContextPointer>(context);
    if (!provider_) return E_UNEXPECTED;
  }
  IEngineContext* hub = nullptr;
  if (FAILED(provider_->GetContextPtr(&hub)) || !hub) return E_UNEXPECTED;
  IPackageInformation* information = nullptr;
  if (FAILED(provider_->GetPackageInformation(&information))) return E_UNEXPECTED;
  // The members change only after every query has succeeded. A failed first call thus leaves hub_
  // null, and both Get methods answer E_UNEXPECTED; a failed later call keeps the earlier
  // settings.
  hub_ = hub;
  information_ = information;
  fileName_ = fileName;
  language_ = languageId;
  return S_OK;
}

HRESULT XmlProcessor::GetParameters(const std::string&, std::string* parameters) {
  if (!parameters) return E_POINTER;
  parameters->clear();
  if (!hub_) return E_UNEXPECTED;
  try {
    const Engine engine = Engine::Of(hub_, information_);
    FdtXmlWriter writer(hub_, language_, fileName_);
    // The package's standard menu 0, else its communication menu; neither: an empty document.
    for (const CStrPP& name : {engine.information->StandardMenuEntry(0),
                               engine.information->StandardAttributeName(DD_STANDARD_ATTRIBUTE_COMMUNICATION_MENU)}) {
      // A name without a definition or menu passes the turn to the next one, and the first menu
      // found ends the loop. When neither exists the result is S_OK with an empty text, so callers
      // cannot take S_OK as proof of a document.
      auto definition = Owned(engine.DataSet(DD_ACCESS_OFFLINE).Definition(name));
      if (!definition) continue;
      auto menu = Owned(engine.model->GetMenu(DD_ACCESS_OFFLINE, definition.get()));
      if (!menu) continue;
      WriteParameterDocument(writer, information_, *menu);
      *parameters = std::move(writer.Text());
      break;
    }
  } catch (...) {
    kv::IgnoreFailure();
    parameters->clear();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT XmlProcessor::GetDocumentation(int32_t access, const std::string& menuName, std::string* documentation) {
  if (!documentation) return E_POINTER;
  documentation->clear();
  if (!hub_) return E_UNEXPECTED;
  try {
    const Engine engine = Engine::Of(hub_, information_);
    auto definition = Owned(engine.DataSet(access).Definition(CStrPP(menuName)));
    // An unknown name and a name of something other than a menu are the caller's mistake and give
    // E_INVALIDARG; failures of the engine or the writer give E_FAIL.
    if (!definition || definition->getKind() != i_ddoKMenuDef) return E_INVALIDARG;
    auto menu = Owned(engine.model->GetMenu(access, definition.get()));
    if (!menu) return E_INVALIDARG;
    FdtXmlWriter writer(hub_, language_, fileName_);
    WriteDocumentationDocument(writer, information_, *menu);
    *documentation = std::move(writer.Text());
  } catch (...) {
    // No exception may cross the COM boundary, so all of them end here; the half-written text goes
    // with the writer.
    kv::IgnoreFailure();
    documentation->clear();
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace kv::fdttools
