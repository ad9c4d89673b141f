/*
 * Turns errors raised in the engine into trace calls and user messages, and answers each with a
 * code for how to go on. The error methods hand the raw error to the tracer, build a prompt in the
 * current language and pass it to Show, which talks to the user interface. Language, tracer and
 * interface all come from m_Hub, and each may be missing: reporting then shrinks to the returned
 * code. m_Silent holds messages back, but the methods consult it at different points.
 */
#include "ddmodel/context/ErrorReporter.h"

#include <new>

#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/Discard.h"

namespace {

// The label (or description) that follows the name in DescribeObject, by kind.
CStrPP LabelOf(CDDObject& object, int32_t kind) {
  // The kind comes from the definition while the cast depends on the object, so each cast is
  // tested and a mismatch yields an empty label. Write-as-one objects supply their description
  // instead of a label, and kinds without a case give empty text.
  switch (kind) {
    case i_ddoKVariableDef: return object.CastToVariable() ? object.CastToVariable()->getLabel() : CStrPP();
    case i_ddoKMenuDef: return object.CastToMenu() ? object.CastToMenu()->getLabel() : CStrPP();
    case i_ddoKEditDisplayDef: return object.CastToEditDisplay() ? object.CastToEditDisplay()->getLabel() : CStrPP();
    case i_ddoKMethodDef: return object.CastToMethod() ? object.CastToMethod()->getLabel() : CStrPP();
    case i_ddoKWriteAsOneDef: return object.CastToWriteAsOne() ? object.CastToWriteAsOne()->getDescription() : CStrPP();
    case i_ddoKArrayDef: return object.CastToArray() ? object.CastToArray()->getLabel() : CStrPP();
    case i_ddoKCollectionDef: return object.CastToCollection() ? object.CastToCollection()->getLabel() : CStrPP();
    case i_ddoKItemArrayDef: return object.CastToItemArray() ? object.CastToItemArray()->getLabel() : CStrPP();
    case i_ddoKBlockDef: return object.CastToBlock() ? object.CastToBlock()->getLabel() : CStrPP();
    case i_ddoKRecordDef: return object.CastToRecord() ? object.CastToRecord()->getLabel() : CStrPP();
    default: return CStrPP();
  }
}

// The kind is the index into the table, so the order of the entries must match the numeric kind
// values. Kind 2 gives "MENU"; -1 or 19 falls outside the 19 entries and gives null, which
// DescribeObject turns into empty text.
const char* KeywordOf(int32_t kind) {
  static const char* const kKeywords[] = {"VARIABLE",      "COMMAND",    "MENU",         "EDIT_DISPLAY",  "METHOD",
                                          "REFRESH",       "UNIT",       "WRITE_AS_ONE", "ARRAY",         "COLLECTION",
                                          "ITEM_ARRAY",    "CONNECTION", "BLOCK",        "RECORD",        "DOMAIN",
                                          "VARIABLE_LIST", "PROGRAM",    "TRANSACTION",  "RESPONSE_CODES"};
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kKeywords))) return nullptr;
  return kKeywords[kind];
}

// The text after a report's prompt line: the message in the language.
CStrPP InLanguage(const CStrPP& text, const CStrPP& language) { return FilterLanguageText(text, language); }

}  // namespace

// Builds "KEYWORD name: label", with the number before the colon for transactions. A transaction
// called read_pv with number 1 becomes "TRANSACTION read_pv, 1: ", ending at the colon because
// LabelOf has no case for that kind. A null object, a missing definition or an unknown kind gives
// empty text.
CStrPP DescribeObject(CDDObject* object, const CStrPP& language) {
  if (!object || !object->getcDefinition()) return CStrPP();
  const CDDDefinition& definition = *object->getcDefinition();
  const int32_t kind = definition.getKind();
  const char* keyword = KeywordOf(kind);
  if (!keyword) return CStrPP();
  CStrPP text(keyword);
  text << " " << definition.getName();
  if (kind == i_ddoKTransactionDefDef) {
    CDDTransactionDef* transaction = object->CastToTransactionDef();
    text << ", " << static_cast<int>(transaction ? transaction->getTransNumber() : 0);
  }
  text << ": " << InLanguage(LabelOf(*object, kind), language);
  return text;
}

CStrPP CErrorReporter::Language() const { return m_Hub ? m_Hub->GetLanguage() : CStrPP("en"); }

IBRVTracer* CErrorReporter::Tracer() const { return m_Hub ? m_Hub->GetTracer() : nullptr; }

// The title is loaded and filtered for the language here, whereas the prompt must arrive already
// filtered. Help text stays empty unless the tracer has a call stack to offer.
void CErrorReporter::Show(uint32_t titleId, const CStrPP& prompt) {
  IBRVGUISink* gui = m_Hub ? m_Hub->GetGUI() : nullptr;
  if (!gui) return;
  CStrPP help;
  if (IBRVTracer* tracer = Tracer()) {
    const CStrPP stack = tracer->StackInformation();
    if (stack.Len() > 0) {
      help = "Call Stack Information:";
      help << stack;
    }
  }
  const CStrPP title = InLanguage(LoadStdString(titleId), Language());
  // The outcome of the call is dropped on purpose, so a failed display does not alter the code
  // that the error methods return.
  kv::Discard(gui->ShowUserMessage(i_ddmICritical, title, prompt, nullptr, help, -1));
}

int32_t CErrorReporter::ObjectError(CDDObject* object, int32_t errorType, const CStrPP& message) {
  // Types -2 and -1 give i_ddhrFireError, types 3, 6 and 12 give i_ddhrDoNotDisplay, and others,
  // such as 5, keep i_ddhrStandard.
  int32_t result = i_ddhrStandard;
  if (errorType == -2 || errorType == -1) result = i_ddhrFireError;
  if (errorType == 3 || errorType == 6 || errorType == 12) result = i_ddhrDoNotDisplay;
  // Silence comes after the result is settled, so the caller gets the same code either way, but
  // before the tracer, so a silent reporter leaves no trace of object errors.
  if (m_Silent) return result;
  if (IBRVTracer* tracer = Tracer()) tracer->ObjectError(object, errorType, message);
  if (result != i_ddhrDoNotDisplay) {
    CStrPP prompt = DescribeObject(object, Language());
    prompt << "\n" << InLanguage(message, Language());
    Show(idTitleObjectErr, prompt);
  }
  return result;
}

int32_t CErrorReporter::ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) {
  // A null response code becomes kind -1, which lies outside 3 to 6 and so yields
  // i_ddhrDoNotDisplay. That keeps the getDescription call below from being reached with a null
  // pointer; widening the range must preserve this.
  const int32_t kind = responseCode ? static_cast<int32_t>(responseCode->getKind()) : -1;
  const int32_t result = kind >= 3 && kind <= 6 ? i_ddhrStandard : i_ddhrDoNotDisplay;
  // Traced before m_Silent is looked at, so the tracer also receives codes that are never
  // displayed.
  if (IBRVTracer* tracer = Tracer()) tracer->ResponseCodeError(transaction, responseCode);
  if (!m_Silent && result != i_ddhrDoNotDisplay) {
    CStrPP prompt = DescribeObject(transaction, Language());
    prompt << "\n" << InLanguage(responseCode->getDescription(), Language());
    Show(idTitleRespErr, prompt);
  }
  return result;
}

int32_t CErrorReporter::EvaluationError(const CStrPP& message) {
  if (IBRVTracer* tracer = Tracer()) tracer->EvaluationError(message);
  if (!m_Silent) Show(idTitleEvalError, InLanguage(message, Language()));
  return i_ddhrStandard;
}

int32_t CErrorReporter::RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) {
  if (IBRVTracer* tracer = Tracer()) tracer->RuntimeError(number, source, description);
  CStrPP prompt("Runtime Error ");
  // The unsigned cast prints failure codes without a minus sign: 0x80004005 appears as 2147500037
  // rather than -2147467259.
  prompt << static_cast<unsigned int>(number) << " in " << source << ":\n" << InLanguage(description, Language());
  // m_Silent is not consulted here, so runtime errors are shown whenever a user interface is
  // present.
  Show(idTitleRTError, prompt);
  return i_ddhrStandard;
}

// Returns null when memory runs out instead of throwing, so the caller has to test the result.
IBRVErrorReporter* CreateErrorReporter() { return new (std::nothrow) CErrorReporter(); }
