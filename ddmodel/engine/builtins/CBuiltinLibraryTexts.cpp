// Message texts, error reports and variable access shared by the built-ins.

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/ValueTexts.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

constexpr const char kAccessSource[] = "CBuiltinLibrary::AccessVariable";
constexpr const char kBadVariableId[] = "Bad VARIABLE_ID";
// Positions that MakeOrderedCollection can keep in order (one-character keys 1 to 126).
constexpr int32_t kMaxOrderedValues = 126;

// The language of user-visible texts when no engine is bound.
const CStrPP& DefaultLanguage() {
  static const CStrPP language("en");
  return language;
}

// A collection that DDPrintF walks in the order of `values`: value i is filed under the
// one-character key of code i + 1, which the text-keyed set keeps in bucket i + 1, and the set
// iterates its buckets in ascending order. Values beyond the ordered range follow under their
// decimal position (their order among themselves is the set's).
CVBCollection MakeOrderedCollection(const std::vector<CDDCommonVariant>& values) {
  CVBCollection ordered;
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t position = static_cast<int32_t>(i);
    if (position < kMaxOrderedValues) {
      const char key[2] = {static_cast<char>(position + 1), '\0'};
      ordered.Add(CStrPP(key), values[i]);
    } else {
      CStrPP key("#");
      key << static_cast<int>(position);
      ordered.Add(key, values[i]);
    }
  }
  return ordered;
}

// Empties the argument collection when a formatting step ends, also by an exception.
class ArgumentsReset {
public:
  explicit ArgumentsReset(std::unique_ptr<CVBCollection>& arguments) : m_Arguments(arguments) {}
  ~ArgumentsReset() { m_Arguments = std::make_unique<CVBCollection>(); }
  ArgumentsReset(const ArgumentsReset&) = delete;
  ArgumentsReset& operator=(const ArgumentsReset&) = delete;

private:
  std::unique_ptr<CVBCollection>& m_Arguments;
};

bool InList(const CDDDefinitionList* list, const CDDDefinition& method) {
  return list && list->FindFirst(method, -1) >= 0;
}

}  // namespace

// ---- texts ----------------------------------------------------------------------------------------

void CBuiltinLibrary::SetArgumentCollection(CVBCollection* collection) {
  m_Arguments.reset(collection ? collection : new CVBCollection());
}

CStrPP CBuiltinLibrary::FilterText(const CStrPP& text) {
  return FilterLanguageText(text, m_Context ? m_Context->GetLanguage() : DefaultLanguage());
}

CStrPP CBuiltinLibrary::LoadText(uint32_t id) { return FilterText(LoadStdString(id)); }

CStrPP CBuiltinLibrary::FormatText(const CStrPP& text, const CVBCollection& values) {
  ArgumentsReset reset(m_Arguments);
  const CStrPP filtered = FilterText(text);
  return values.getCount() > 0 ? DDPrintF(filtered, values) : DDPrintF(filtered, *m_Arguments);
}

CStrPP CBuiltinLibrary::FormatText(const CStrPP& text, const CDDCommonVariant& value) {
  CVBCollection values;
  values.Add(CStrPP("s"), value);
  return FormatText(text, values);
}

CStrPP CBuiltinLibrary::FormatMessageText(const CStrPP& text, const int32_t* ids) {
  // Taken now: reports made while the values are gathered format texts of their own, which
  // empties the argument collection.
  std::unique_ptr<CVBCollection> arguments = std::move(m_Arguments);
  m_Arguments = std::make_unique<CVBCollection>();
  ArgumentsReset reset(m_Arguments);
  if (!ids) return FilterText(text);

  std::vector<CDDCommonVariant> values;
  std::vector<std::string> idKeys;
  IDataSet* dataSet = m_Context ? m_Context->GetDataSet(m_Access) : nullptr;
  for (const int32_t id : IdentifierList(ids)) {
    idKeys.push_back(std::to_string(id));
    std::unique_ptr<CDDDefinition> definition(dataSet ? dataSet->DefinitionById(id) : nullptr);
    if (!definition) {
      const CStrPP report = FormatText(CStrPP(kBadVariableId), CDDCommonVariant(CStrPP(id)));
      ReportError(report, 2);
      CStrPP mark(kBadVariableId);
      mark << " " << static_cast<int>(id);
      values.emplace_back(mark);
      continue;
    }
    CStrPP valueText;
    try {
      std::unique_ptr<CDDVariable> variable(AccessVariable(definition.get()));
      valueText = FilterText(FormatVariableValue(*variable));
    } catch (const ECommonException&) {
      // Reported where it arose; the identifier keeps its place with an empty text.
      kv::IgnoreFailure();
    }
    values.emplace_back(valueText);
  }
  // Values the compiled method filed before the message follow, unless filed under one of the
  // identifiers (the identifier's value replaces them).
  for (const auto& entry : *arguments) {
    bool replaced = false;
    for (const std::string& key : idKeys) replaced = replaced || key == entry.first.str();
    if (!replaced) values.push_back(entry.second);
  }
  return DDPrintF(FilterText(text), MakeOrderedCollection(values));
}

CStrPP CBuiltinLibrary::MessageTitle() {
  CStrPP title = LoadText(idTitleMessage);
  IProcessingModel* model = m_Context ? m_Context->GetProcessingModel() : nullptr;
  if (!model || !m_MethodDefinition) return title;
  try {
    CDDDefinition definition(*m_MethodDefinition);
    std::unique_ptr<CDDMethod> method(model->GetMethod(m_Access, &definition));
    if (method && method->getLabel().Len() > 0) title = FilterText(method->getLabel());
  } catch (const ECommonException&) {
    // A method that cannot be evaluated still gets its message: with the default title.
    kv::IgnoreFailure();
  }
  return title;
}

// ---- error reports --------------------------------------------------------------------------------

void CBuiltinLibrary::ReportError(const CStrPP& text, int32_t level) {
  IBRVGUISink* gui = m_Context ? m_Context->GetGUI() : nullptr;
  int32_t answer = 0;
  if (gui) {
    const CStrPP title = LoadText(idTitleSyntaxError);
    const CStrPP help = LoadText(idHelpSyntaxError);
    answer = gui->ShowUserMessage(i_ddmICritical, title, text, nullptr, help, level < 2 ? -1 : 600);
  }
  if (level < 2) {
    if (answer == DD_USER_MESSAGE_CANCELLED) m_StopFlag = true;
    return;
  }
  m_StopFlag = true;
  RemoveAllAbortMethods();
}

void CBuiltinLibrary::ReportTypeError(const CDDCommonVariant& value, const CStrPP& name) {
  CStrPP text("Wrong variable type.");
  text << kStatusTextSeparator << "Builtin Function: " << name << "\nCannot convert " << TypeNameOfValue(value);
  ReportError(FormatText(text, CDDCommonVariant(value.ToString(1))), 2);
}

CStrPP CBuiltinLibrary::TypeNameOfValue(const CDDCommonVariant& value) {
  switch (value.getVariantType()) {
    case i_vtNull: return CStrPP("Null");
    case i_vtBoolean: return CStrPP("Boolean");
    case i_vtInteger: return CStrPP("Integer");
    case i_vtLong: return CStrPP("Long");
    case i_vtFloat: return CStrPP("Float");
    case i_vtDouble: return CStrPP("Double");
    case i_vtCurrency: return CStrPP("Currency");
    case i_vtDateTime: return CStrPP("DateTime");
    case i_vtString: return CStrPP("String");
    case i_vtByte: return CStrPP("Byte");
    case i_vtUnsignedLong: return CStrPP("UnsignedLong");
    case i_vtUnsignedInteger: return CStrPP("UnsignedInteger");
  }
  return CStrPP();
}

// ---- variable access --------------------------------------------------------------------------------

void CBuiltinLibrary::FailAccess(const CDDDefinition* definition) {
  const CStrPP name = definition ? definition->getName() : CStrPP();
  ReportError(FormatText(LoadText(idErrVarNameNotDefined), CDDCommonVariant(name)), 2);
  throw ECommonException(DD_E_NOTIMPL, CStrPP(kAccessSource), CStrPP());
}

CDataSet& CBuiltinLibrary::AccessDataSet(const CDDDefinition* definition) {
  CDataSet* dataSet = RunDataSet();
  if (!definition || !dataSet) FailAccess(definition);
  // Recorded before the read: the data set backs up whatever it reads, also an item of the wrong
  // kind, and every backup must go back or be dropped when the run ends.
  if (!m_AccessedDefinitions->IsInSet(definition->getID())) m_AccessedDefinitions->Add(*definition);
  return *dataSet;
}

CDDObject* CBuiltinLibrary::AccessItem(const CDDDefinition* definition, bool wantArray) {
  std::unique_ptr<CDDObject> object(AccessDataSet(definition).GetMethodObject(*definition));
  const bool fits = object && (wantArray ? object->CastToArray() != nullptr : object->CastToVariable() != nullptr);
  if (!fits) FailAccess(definition);
  return object.release();
}

namespace {
// The method variable that stands for "not a number": no item of the data set.
bool NamesNaNVariable(const CDDDefinition* definition) {
  return definition && definition->getName() == kNaNVariableName;
}
}  // namespace

CDDVariable* CBuiltinLibrary::AccessVariable(const CDDDefinition* definition) {
  if (NamesNaNVariable(definition)) {
    auto variable = std::make_unique<CDDVariable>(CDDDefinition(-1, CStrPP(kNaNVariableName), i_ddoKVariableDef));
    variable->setTypeInfo(new CDDType(ddvTFloat));
    variable->putValue(CDDCommonVariant(std::numeric_limits<float>::quiet_NaN()));
    return variable.release();
  }
  return AccessItem(definition, false)->CastToVariable();
}

CDDCommonVariant CBuiltinLibrary::AccessVariableValue(const CDDDefinition* definition) {
  if (NamesNaNVariable(definition)) return CDDCommonVariant(std::numeric_limits<float>::quiet_NaN());
  std::optional<CDDCommonVariant> value(AccessDataSet(definition).GetMethodVariableValue(*definition));
  if (!value) FailAccess(definition);
  return *std::move(value);
}

CDDArray* CBuiltinLibrary::AccessArray(const CDDDefinition* definition) {
  return AccessItem(definition, true)->CastToArray();
}

bool CBuiltinLibrary::CheckMethodContext() {
  CDDVariable* variable = m_ObjectCopy ? m_ObjectCopy->CastToVariable() : nullptr;
  if (!variable) return false;
  if (m_MethodDefinition) {
    const CDDDefinition& method = *m_MethodDefinition;
    if (InList(variable->getcPreReadActions(), method) || InList(variable->getcPreWriteActions(), method) ||
        InList(variable->getcPostReadActions(), method) || InList(variable->getcPostWriteActions(), method) ||
        InList(variable->getcPreEditActions(), method) || InList(variable->getcPostEditActions(), method))
      return true;
  }
  ReportError(LoadText(idErrWrongContext), 2);
  return false;
}

CDDObject* CBuiltinLibrary::SetObjectValue(const CDDCommonVariant& value) {
  CDDVariable* variable = m_ObjectCopy ? m_ObjectCopy->CastToVariable() : nullptr;
  IDataSet* dataSet = m_Context ? m_Context->GetDataSet(m_Access) : nullptr;
  if (!variable || !dataSet || !variable->getcDefinition()) return nullptr;
  EngineSetVariableValue(m_Context, m_Access, *variable, value);
  return dataSet->ReadObject(*variable->getcDefinition());
}

// ---- helpers ------------------------------------------------------------------------------------------

bool CBuiltinLibrary::CopyToCallerBuffer(const CStrPP& text, char* buffer, int32_t maxLength) {
  if (!buffer || maxLength < 0) return false;
  const int32_t length = text.Len() < maxLength ? text.Len() : maxLength;
  std::memcpy(buffer, text.ptr(), static_cast<size_t>(length));
  buffer[length] = '\0';
  return length == text.Len();
}

std::vector<int32_t> CBuiltinLibrary::IdentifierList(const int32_t* ids) {
  std::vector<int32_t> list;
  for (int32_t i = 0; ids && i < kMaxIdentifiers && ids[i] != 0; ++i) list.push_back(ids[i]);
  return list;
}
