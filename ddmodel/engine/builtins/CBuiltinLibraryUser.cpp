// User-interaction built-ins: messages and questions to the user, the texts of status bytes and
// response codes, trace lines, waiting, and starting a program.

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoredFailure.h"

// Shows method messages and questions through the user-interface sink, turns status bits and
// response codes into text, writes trace lines, waits, and starts programs. A message built-in
// first has FormatMessageText fill in the values named by a zero-terminated identifier list, then
// AskUser passes the prompt to the sink and compares the answer with DD_USER_MESSAGE_CANCELLED.
// Cancelling generally sets m_StopFlag, the state through which a built-in without a result tells
// the run to end. Exceptions are caught inside the built-ins and mostly go to
// ReportBuiltinFailure, which has to be called from a catch handler. Started process ids are kept
// in a list guarded by a mutex until a later start collects them.
extern char** environ;

namespace {

// Delay of a Display message (the sink closes it after that).
constexpr int32_t kDisplayDelay = 2;
// Level of Debug's trace lines.
constexpr int32_t kDebugTraceLevel = 32;

// "%{s1}" shows the first value, "%{s2}" the second.
CVBCollection TwoValues(const CDDCommonVariant& first, const CDDCommonVariant& second) {
  CVBCollection values;
  values.Add(CStrPP("s1"), first);
  values.Add(CStrPP("s2"), second);
  return values;
}

// Commands, codes and status values all enter a message as long, so they are formatted alike.
CDDCommonVariant Number(int32_t value) { return CDDCommonVariant(static_cast<long>(value)); }

// The descriptions of the bit enumerators whose bits are all set in status (a value of 0 always
// counts), in ascending order of value, joined by the status separator. With a library each
// description is reduced to the current language, otherwise it stays as stored.
void JoinBitTexts(const CDDType* type, int32_t status, CStrPP& text, CBuiltinLibrary* library) {
  // Appends to text and leaves it as it was when the type is missing or has no bit enumerators.
  // Callers take an empty result as "nothing known about this status".
  const CDDBitEnumeratorSet* bits = type ? type->getcBitEnumeratorSet() : nullptr;
  if (!bits) return;
  for (auto it = bits->getcBegin(); it != bits->getcEnd(); ++it) {
    const int32_t value = it->second.getValue();
    // An enumerator may cover several bits and needs all of them. With status 5, the values 1 and
    // 4 match, but 3 does not, because 5 & 3 is 1.
    if ((status & value) != value) continue;
    if (text.Len() > 0) text << kStatusTextSeparator;
    text << (library ? library->FilterText(it->second.getDescription()) : it->second.getDescription());
  }
}

// A variable without type information counts as not being a bit enumeration, so callers may use
// the type once this returns true.
bool IsBitEnumeration(const CDDVariable& variable) {
  return variable.getcTypeInfo() && variable.getcTypeInfo()->getKind() == ddvTBitEnumerator;
}

// Trace lines never carry a password: its values are replaced by a mask.
void MaskPasswords(CDDObject& item) {
  // The item is changed in place, so pass only an object the caller owns and will not store back.
  // Debug discards its item after printing it.
  if (CDDVariable* variable = item.CastToVariable(); variable && variable->IsPassword()) {
    *variable->getValuePlain() = CDDCommonVariant(kTraceSecretMask);
    // The type holds two further values, default and initial. They get the mask too, so that no
    // text built from the type can show them.
    if (CDDType* type = variable->getTypeInfo()) {
      type->putDefaultValue(CDDCommonVariant(kTraceSecretMask));
      type->putInitialValue(CDDCommonVariant(kTraceSecretMask));
    }
    return;
  }
  if (CDDArray* array = item.CastToArray();
      array && array->getTypeVariable() && array->getTypeVariable()->IsPassword()) {
    // The element variable is itself a password variable, so this call takes the first branch and
    // masks its value and type. The stored elements are separate and are overwritten one by one
    // afterwards.
    MaskPasswords(*array->getTypeVariable());
    for (int32_t i = 0; i < array->getNumberOfElements(); ++i) array->putItem(i, CDDCommonVariant(kTraceSecretMask));
  }
}

// The program and its arguments: the first blank-separated token names the program; the rest
// splits at blanks, and double quotes keep blanks inside an argument (the quotes are dropped).
std::vector<std::string> SplitCommand(const std::string& command) {
  // The result has at least one entry, which ShellExecute relies on when it reads the front. An
  // empty or all-blank command gives a single empty word. For example, prog "a b" c gives the
  // three words prog, a b and c.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size() && command[i] == ' ') ++i;
  // Quotes have no meaning in this first token, so a program name cannot contain a blank.
  const size_t end = command.find(' ', i);
  words.push_back(command.substr(i, end == std::string::npos ? std::string::npos : end - i));
  if (end == std::string::npos) return words;
  std::string word;
  // Tells an empty argument from no argument: a pair of quotes with nothing between them yields an
  // empty word, while several blanks in a row yield none.
  bool inWord = false;
  bool quoted = false;
  for (size_t k = end + 1; k < command.size(); ++k) {
    const char c = command[k];
    if (c == '"') {
      // A quote may open or close in the middle of a word, so a"b c"d becomes the one argument ab
      // cd.
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word has no blank behind it to end it. If a quote was never closed, everything after
  // it has been gathered into this word, blanks included.
  if (inWord) words.push_back(word);
  return words;
}

// Shows a message on the user-interface sink (help text empty); 0 when there is none.
int32_t AskUser(CBuiltinLibrary& library, int32_t icon, const CStrPP& title, const CStrPP& prompt,
                CDDVariable* variable, int32_t delay) {
  // A caller that passes a variable reads the user's answer from it after the call. Without a sink
  // the variable keeps the value the caller gave it.
  IEngineContext* context = library.getContext();
  IBRVGUISink* gui = context ? context->GetGUI() : nullptr;
  return gui ? gui->ShowUserMessage(icon, title, prompt, variable, CStrPP(), delay) : 0;
}

// Shows the message text of a display built-in (the values its identifiers name filled in) as
// information, closed by itself after delay (-1: only by the user). True when the user cancelled.
bool ShowInformation(CBuiltinLibrary& library, const CStrPP& text, const int32_t* ids, int32_t delay) {
  // Formatting comes first, so reports about unknown identifiers appear before the message itself.
  // It also uses up the argument collection, which is empty afterwards.
  const CStrPP prompt = library.FormatMessageText(text, ids);
  return AskUser(library, i_ddmIInformation, library.MessageTitle(), prompt, nullptr, delay) ==
         DD_USER_MESSAGE_CANCELLED;
}

// The texts of the set bits 0 to 7 of a status byte (string-table ids firstText + bit), shown as
// one message; without any text the status is reported as not found.
void ShowStatusBits(CBuiltinLibrary& library, int32_t status, uint32_t firstText, uint32_t notFoundText) {
  // Status 5 loads the texts firstText + 0 and firstText + 2. Bits above 7 are not looked at,
  // although the not-found report prints the whole number.
  CStrPP text;
  for (int32_t bit = 0; bit < 8; ++bit) {
    if ((status & (1 << bit)) == 0) continue;
    if (text.Len() > 0) text << kStatusTextSeparator;
    text << library.LoadText(firstText + static_cast<uint32_t>(bit));
  }
  if (text.Len() > 0) {
    if (AskUser(library, i_ddmIExclamation, library.LoadText(idCommStatusEntry), library.FilterText(text), nullptr,
                -1) == DD_USER_MESSAGE_CANCELLED)
      library.SetStopFlag();
    return;
  }
  // Status 0 has no bits set and so ends here. At level 1 the report stops the method only if the
  // user cancels it.
  library.ReportError(library.FormatText(library.LoadText(notFoundText), Number(status)), 1);
}

// Separates the two ways a lookup can fail, because the callers report an unknown command and an
// unknown code with different texts.
enum ResponseCodeLookup { kResponseFound, kResponseNoCommand, kResponseNoCode };

// The description (as stored) of a response code of the command with that number.
ResponseCodeLookup FindResponseCodeText(CBuiltinLibrary& library, int32_t command, int32_t responseCode,
                                        CStrPP& description) {
  // Goes from the command number to its definition, then to the command object and its response
  // codes, which are either embedded in the command or held in a separate referenced set. The
  // description is written only when kResponseFound is returned.
  IEngineContext* context = library.getContext();
  IProcessingModel* model = context ? context->GetProcessingModel() : nullptr;
  // The definition found stays the processing model's.
  CDDDefinition* found = model ? model->FindCommand(library.getAccess(), command) : nullptr;
  if (!found) return kResponseNoCommand;
  // GetCommand gets the address of a copy, so whatever it does with it leaves the model's own
  // definition alone.
  CDDDefinition definition(*found);
  // Owned here for the whole lookup, because the specifier and an embedded code set are reached
  // through it.
  std::unique_ptr<CDDCommand> object(model->GetCommand(library.getAccess(), &definition));
  CDDResponseCodeSpecifier* specifier = object ? object->getResponseCodes() : nullptr;
  const CDDResponseCodeSet* codes = nullptr;
  // Declared outside the branch because codes points into the referenced set. Destroying it at the
  // end of the branch would leave that pointer dangling.
  std::unique_ptr<CDDResponseCodes> referenced;
  if (specifier && specifier->getKind() == ddrcsTReference && specifier->getDefinition()) {
    referenced.reset(model->GetResponseCodes(library.getAccess(), specifier->getDefinition()));
    codes = referenced ? referenced->getcResponseCodeSet() : nullptr;
  } else if (specifier && specifier->getKind() == ddrcsTEmbedded) {
    codes = specifier->getcResponseCodeSet();
  }
  // A missing command object, a missing specifier, a reference that gives nothing and an unhandled
  // kind all leave codes null, and so end as kResponseNoCode.
  const CDDResponseCode* code = codes ? codes->getcItem(responseCode) : nullptr;
  if (!code) return kResponseNoCode;
  description = code->getDescription();
  return kResponseFound;
}

// Programs started by ShellExecute run on their own; the ones that have ended are collected at
// the next start, so that none stays behind as a zombie for long.
std::mutex g_StartedMutex;
// Process ids that have been started but not yet waited for. Hold g_StartedMutex for every access.
std::vector<pid_t> g_Started;

void CollectEndedPrograms() {
  std::lock_guard<std::mutex> lock(g_StartedMutex);
  // With WNOHANG, waitpid returns at once: 0 for a program still running, which stays in the list,
  // its id for one that has ended, and -1 when there is no such child. The last two are removed.
  g_Started.erase(
      std::remove_if(g_Started.begin(), g_Started.end(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
      g_Started.end());
}

}  // namespace

// ---- messages ---------------------------------------------------------------------------------------

bool CBuiltinLibrary::Abort(const CStrPP& message) {
  // The user's answer is ignored, since the method ends either way.
  CBuiltinTraceScope trace(*this, "BuiltinMethod Abort(Message)");
  try {
    const CStrPP prompt = FilterText(message);
    AskUser(*this, i_ddmICritical, MessageTitle(), prompt, nullptr, -1);
  } catch (...) {
    ReportBuiltinFailure("Abort(Message)");
  }
  // Placed after the try block so that the abort also takes place when the message could not be
  // shown.
  const bool done = Abort(false);
  trace.Exit(1);
  return done;
}

// Returns 0 once the message is closed, DD_USER_MESSAGE_CANCELLED when the user cancels and
// BI_ERROR on an exception. Cancelling also sets the stop flag, so the run ends even if the
// calling method ignores the result.
int32_t CBuiltinLibrary::Acknowledge(const CStrPP& text, const int32_t* ids) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Acknowledge");
  try {
    if (ShowInformation(*this, text, ids, -1)) {
      m_StopFlag = true;
      trace.Exit(2);
      return DD_USER_MESSAGE_CANCELLED;
    }
  } catch (...) {
    ReportBuiltinFailure("Acknowledge");
    trace.Exit(3);
    return BI_ERROR;
  }
  trace.Exit(1);
  return 0;
}

void CBuiltinLibrary::Delay(int32_t seconds, const CStrPP& text, const int32_t* ids) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Delay");
  try {
    // The seconds go to the sink as the message's closing delay; this method does no waiting of
    // its own.
    if (ShowInformation(*this, text, ids, seconds)) m_StopFlag = true;
  } catch (...) {
    ReportBuiltinFailure("Delay");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::PutMessage(const CStrPP& text, const int32_t* ids) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod PutMessage");
  try {
    // Works like Acknowledge but returns nothing, so the stop flag is the only trace a cancel
    // leaves.
    if (ShowInformation(*this, text, ids, -1)) m_StopFlag = true;
  } catch (...) {
    ReportBuiltinFailure("PutMessage");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::Display(const CStrPP& text, const int32_t* ids) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Display");
  try {
    // The result is dropped on purpose of the control flow: cancelling this short message does not
    // stop the method.
    ShowInformation(*this, text, ids, kDisplayDelay);
  } catch (...) {
    ReportBuiltinFailure("Display");
    trace.Exit(2);
    return;
  }
  // The variables shown are calculated anew on their next access.
  IDataSet* dataSet = m_Context ? m_Context->GetDataSet(m_Access) : nullptr;
  // Runs only after the message was shown, because the values must still be available while the
  // prompt is formatted.
  try {
    for (const int32_t id : IdentifierList(ids)) {
      std::unique_ptr<CDDDefinition> definition(dataSet ? dataSet->DefinitionById(id) : nullptr);
      // Unknown identifiers were already reported during formatting, and other kinds of item are
      // skipped. Without a data set every definition is null, so the call on dataSet below is not
      // reached.
      if (!definition || definition->getKind() != i_ddoKVariableDef) continue;
      // The object itself is not used. The access records the definition among those touched by
      // this run and throws if the item is not a variable.
      std::unique_ptr<CDDVariable> variable(AccessVariable(definition.get()));
      dataSet->SetAttributesAvailable(false, definition.get());
    }
  } catch (const ECommonException&) {
    // A failed access has already shown its report, so only the stop flag is set here.
    m_StopFlag = true;
  } catch (...) {
    ReportBuiltinFailure("Display");
  }
  trace.Exit(1);
}

// ---- questions --------------------------------------------------------------------------------------

int32_t CBuiltinLibrary::GetDevVarValue(const CStrPP& text, const int32_t* ids, const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetDevVarValue");
  try {
    // The name is resolved before the prompt is built, so a wrong name fails before the question
    // appears.
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
    std::unique_ptr<CDDVariable> variable(AccessVariable(definition.get()));
    const CStrPP prompt = FormatMessageText(text, ids);
    if (AskUser(*this, i_ddmIInput, MessageTitle(), prompt, variable.get(), -1) == DD_USER_MESSAGE_CANCELLED) {
      m_StopFlag = true;
      trace.Exit(2);
      return DD_USER_MESSAGE_CANCELLED;
    }
    // The user edits the variable object held here, and only this call stores it. A cancel returns
    // earlier and leaves the stored value unchanged.
    EngineStoreVariable(m_Context, m_Access, *variable);
  } catch (...) {
    // The failure is traced rather than shown, so the stop flag, which ReportError would otherwise
    // set at level 2, is set directly.
    TraceCaughtFailure();
    m_StopFlag = true;
    trace.Exit(3);
    return BI_ERROR;
  }
  trace.Exit(1);
  return 0;
}

int32_t CBuiltinLibrary::GetLocalVarValue(const CStrPP& text, const int32_t* ids, CDDCommonVariant& value) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetLocalVarValue");
  try {
    // A temporary variable lets the sink edit a plain value in the same way as a device variable.
    // The caller's value is overwritten only after an answer that is not a cancel.
    CDDVariable local{CDDDefinition(0, CStrPP(), i_ddoKVariableDef)};
    CDDVariableClass localClass;
    localClass.putClassInfo(ddvCLocal, true);
    local.putClass(localClass);
    // The variant's type decides how the value is edited: integer and long as a 4-byte integer,
    // float and double as a double, and everything else as text.
    switch (value.getVariantType()) {
      case i_vtInteger:
      case i_vtLong: {
        auto* type = new CDDType(ddvTInt);
        type->putSize(4);
        local.setTypeInfo(type);
        break;
      }
      case i_vtFloat:
      case i_vtDouble: local.setTypeInfo(new CDDType(ddvTDouble)); break;
      default: local.setTypeInfo(new CDDType(ddvTASCII)); break;
    }
    local.putValue(value);
    const CStrPP prompt = FormatMessageText(text, ids);
    if (AskUser(*this, i_ddmIInput, MessageTitle(), prompt, &local, -1) == DD_USER_MESSAGE_CANCELLED) {
      m_StopFlag = true;
      trace.Exit(2);
      return DD_USER_MESSAGE_CANCELLED;
    }
    value = *local.getcValuePlain();
  } catch (...) {
    ReportBuiltinFailure("GetLocalVarValue");
    trace.Exit(3);
    return BI_ERROR;
  }
  trace.Exit(1);
  return 0;
}

int32_t CBuiltinLibrary::SelectFromList(const CStrPP& text, const int32_t* ids, const CStrPP& list) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SelectFromList");
  try {
    // The list is offered as an enumerator variable, and the number of the chosen entry is read
    // back from it.
    CDDVariable choice{CDDDefinition(0, CStrPP(), i_ddoKVariableDef)};
    auto* type = new CDDType(ddvTEnumerator);
    choice.setTypeInfo(type);
    // One entry per non-empty part between semicolons, numbered from 0.
    const std::string entries = FilterText(list).str();
    int32_t count = 0;
    // The bound includes the size itself, so a list ending in a semicolon looks at one last empty
    // part. The loop ends because the final part sets begin to size + 1.
    for (size_t begin = 0; begin <= entries.size();) {
      size_t end = entries.find(';', begin);
      if (end == std::string::npos) end = entries.size();
      // Empty parts use up no number: Open;;Close gives Open the number 0 and Close the number 1.
      if (end > begin) {
        CDDEnumerator entry(count);
        entry.putDescription(CStrPP(entries.substr(begin, end - begin)));
        type->getEnumeratorSet()->Add(entry);
        ++count;
      }
      begin = end + 1;
    }
    type->putMaxEnumIndex(count);
    // The first entry is preselected, which is also the result when there is no sink to ask.
    choice.putValue(Number(0));
    const CStrPP prompt = FormatMessageText(text, ids);
    if (AskUser(*this, i_ddmIQuestion, MessageTitle(), prompt, &choice, -1) == DD_USER_MESSAGE_CANCELLED) {
      // A cancel returns 0, the same as choosing the first entry. The stop flag is what tells them
      // apart.
      m_StopFlag = true;
      trace.Exit(2);
      return 0;
    }
    // An answer that cannot be read as a number gives BI_ERROR without a report and without
    // setting the stop flag.
    try {
      const int32_t selected = choice.getcValuePlain()->getLong();
      trace.Exit(1);
      return selected;
    } catch (const ECommonException&) {
      trace.Exit(3);
      return BI_ERROR;
    }
  } catch (...) {
    ReportBuiltinFailure("SelectFromList");
    trace.Exit(4);
    return BI_ERROR;
  }
}

// ---- status bytes and response codes ----------------------------------------------------------------

void CBuiltinLibrary::DisplayCommStatus(int32_t status) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod DisplayCommStatus");
  try {
    // idBufferOverflow is the text for bit 0, and the seven ids after it serve bits 1 to 7, so
    // these string ids have to stay consecutive.
    ShowStatusBits(*this, status, idBufferOverflow, idErrCommStatus);
  } catch (...) {
    ReportBuiltinFailure("DisplayCommStatus");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::DisplayDeviceStatus(int32_t status) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod DisplayDeviceStatus");
  try {
    // Here idPVOutOfLimits starts the run of eight consecutive text ids.
    ShowStatusBits(*this, status, idPVOutOfLimits, idErrDeviceStatus);
  } catch (...) {
    ReportBuiltinFailure("DisplayDeviceStatus");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::DisplayXmtrStatus(const CStrPP& statusVariable, int32_t status) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod DisplayXmtrStatus");
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(statusVariable));
    std::unique_ptr<CDDVariable> variable(AccessVariable(definition.get()));
    // Built ahead because two branches need it: a status that matches no bit, and a variable of
    // the wrong type.
    const CVBCollection notFound = TwoValues(CDDCommonVariant(statusVariable), Number(status));
    if (IsBitEnumeration(*variable)) {
      // Each description is reduced to the language on its own: filtering the joined texts would
      // keep only what follows the last language mark.
      CStrPP text;
      JoinBitTexts(variable->getcTypeInfo(), status, text, this);
      if (text.Len() > 0) {
        if (AskUser(*this, i_ddmIInformation, LoadText(idDeviceStatusEntry), text, nullptr, -1) ==
            DD_USER_MESSAGE_CANCELLED)
          m_StopFlag = true;
      } else {
        ReportError(FormatText(LoadText(idErrXmtrStatus), notFound), 1);
      }
    } else {
      // A wrong type leads to two reports, first the cause and then the status that could not be
      // shown. Both are level 1, so the method continues unless the user cancels one.
      ReportError(FormatText(LoadText(idErrWrongVarType), CDDCommonVariant(statusVariable)), 1);
      ReportError(FormatText(LoadText(idErrXmtrStatus), notFound), 1);
    }
  } catch (...) {
    ReportBuiltinFailure("DisplayXmtrStatus");
    trace.Exit(2);
    return;
  }
  trace.Exit(1);
}

void CBuiltinLibrary::DisplayResponseStatus(int32_t command, int32_t responseCode) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod DisplayResponseStatus");
  try {
    CStrPP description;
    switch (FindResponseCodeText(*this, command, responseCode, description)) {
      case kResponseNoCommand: ReportError(FormatText(LoadText(idErrCommand), Number(command)), 1); break;
      case kResponseNoCode:
        // The order matters: the response code becomes s1 and the command s2.
        ReportError(FormatText(LoadText(idErrCommandResp), TwoValues(Number(responseCode), Number(command))), 1);
        break;
      default:
        if (AskUser(*this, i_ddmIInformation, LoadText(idResponseCodeEntry), FilterText(description), nullptr, -1) ==
            DD_USER_MESSAGE_CANCELLED)
          m_StopFlag = true;
        break;
    }
  } catch (...) {
    ReportBuiltinFailure("DisplayResponseStatus");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::RspcodeString(int32_t command, int32_t responseCode, CStrPP& destination, int32_t maxLength) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod RspcodeString");
  try {
    // An unknown command empties the destination, while a known command without this code leaves
    // it as it was.
    CStrPP description;
    switch (FindResponseCodeText(*this, command, responseCode, description)) {
      case kResponseNoCommand: {
        destination = CStrPP();
        CVBCollection values;
        values.Add(CStrPP("s1"), Number(command));
        ReportError(FormatText(LoadText(idErrCommand), values), 1);
        break;
      }
      case kResponseNoCode:
        ReportError(FormatText(LoadText(idErrCommandResp), TwoValues(Number(responseCode), Number(command))), 1);
        break;
      // The description is cut as stored, without reducing it to the current language. A negative
      // maxLength counts as 0 and gives an empty text.
      default: destination = description.Left(std::max<int32_t>(maxLength, 0)); break;
    }
  } catch (...) {
    ReportBuiltinFailure("RspcodeString");
  }
  trace.Exit(1);
}

void CBuiltinLibrary::GetStatusCodeString(const CStrPP& statusVariable, int32_t status, char* buffer,
                                          int32_t maxLength) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetStatusCodeString");
  // Lives outside the try block so that the buffer is still filled after an exception, normally
  // with an empty string.
  CStrPP text;
  try {
    std::unique_ptr<CDDDefinition> definition(LookUpDefinition(statusVariable));
    std::unique_ptr<CDDVariable> variable(AccessVariable(definition.get()));
    if (!IsBitEnumeration(*variable)) {
      // A variable of the wrong type is a level 2 report, which stops the method. The caller's
      // buffer is not written in this case.
      ReportError(FormatText(LoadText(idErrWrongVarType), CDDCommonVariant(statusVariable)), 2);
      trace.Exit(2);
      return;
    }
    // Passing no library keeps the descriptions as stored, with all their languages.
    JoinBitTexts(variable->getcTypeInfo(), status, text, nullptr);
  } catch (...) {
    try {
      ReportError(FormatText(LoadText(idErrXmtrResp), TwoValues(CDDCommonVariant(statusVariable), Number(status))), 1);
    } catch (...) {
      ReportBuiltinFailure("GetStatusCodeString");
    }
  }
  // Up to maxLength characters are copied and a terminating zero follows, so the buffer needs room
  // for maxLength + 1.
  CopyToCallerBuffer(text, buffer, maxLength);
  trace.Exit(1);
}

int32_t CBuiltinLibrary::GetDictionaryString(const CStrPP& source, CStrPP& destination, int32_t maxLength) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetDictionaryString");
  // A source of exactly maxLength characters is copied whole. A negative limit is below any
  // length, so it takes the first branch and gives an empty text.
  destination = source.Len() > maxLength ? source.Left(std::max<int32_t>(maxLength, 0)) : source;
  trace.Exit(1);
  return 0;
}

// ---- trace, wait, start a program -------------------------------------------------------------------

void CBuiltinLibrary::Debug(const CStrPP& text, const int32_t* ids) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Debug");
  IBRVTracer* tracer = nullptr;
  try {
    tracer = m_Context ? m_Context->GetTracer() : nullptr;
  } catch (...) {
    TraceCaughtFailure();
    tracer = nullptr;
  }
  // Without a tracer nothing is read from the data set, so the call has no effect on the variables
  // it names.
  if (!tracer) {
    trace.Exit(2);
    return;
  }
  CStrPP line(text);
  try {
    IDataSet* dataSet = m_Context->GetDataSet(m_Access);
    int32_t level = 0;
    try {
      // The level only controls how items are turned into text, so failing to get it falls back to
      // 0 instead of losing the line.
      level = tracer->GetTraceLevel();
    } catch (...) {
      TraceCaughtFailure();
      level = 0;
    }
    for (const int32_t id : IdentifierList(ids)) {
      std::unique_ptr<CDDDefinition> definition(dataSet ? dataSet->DefinitionById(id) : nullptr);
      std::unique_ptr<CDDObject> item;
      if (definition) {
        // Variables and arrays go through the access methods, which record them for the end of the
        // run and throw on failure. Other kinds are read directly and may give nothing.
        switch (definition->getKind()) {
          case i_ddoKVariableDef: item.reset(AccessVariable(definition.get())); break;
          case i_ddoKArrayDef: item.reset(AccessArray(definition.get())); break;
          default: item.reset(dataSet->ReadObject(*definition)); break;
        }
      }
      if (item) {
        // Must come before ToString, which would otherwise write the password into the trace line.
        MaskPasswords(*item);
        line << "\n" << item->ToString(level);
      } else {
        line << "\n" << static_cast<int>(id) << " - {not defined}";
      }
    }
  } catch (...) {
    // Whatever was gathered before the failure is still traced, marked at the front. The exception
    // goes no further.
    CStrPP failed("ERROR: ");
    failed << line;
    line = failed;
  }
  try {
    tracer->TraceText(kDebugTraceLevel, line);
  } catch (...) {
    // Tracing never disturbs the method.
    kv::IgnoreFailure();
  }
  trace.Exit(1);
}

void CBuiltinLibrary::DelayTime(int32_t seconds) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod DelayTime");
  if (seconds <= 0) {
    trace.Exit(2);
    return;
  }
  // At most what the 32-bit tick count can measure.
  const int64_t wanted = static_cast<int64_t>(seconds) * 1000;
  // The product is formed in 64 bits and then capped: 3 seconds give 3000 ms, while 2147484
  // seconds would give 2147484000 ms and are cut to 2147483647.
  const uint32_t ms = static_cast<uint32_t>(std::min<int64_t>(wanted, INT32_MAX));
  if (kv::MessageLoop* loop = kv::MessageLoop::Current()) {
    // Events and timers keep being served while the method waits.
    kv::WaitUntil(*loop, {}, ms);
  } else {
    // This thread has no message loop to serve, so it can simply block.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  trace.Exit(1);
}

void CBuiltinLibrary::ShellExecute(const CStrPP& command) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod ShellExecute");
  CollectEndedPrograms();
  const std::vector<std::string> words = SplitCommand(command.str());
  // Stays in force when the command is empty and no start is tried, so the report below still has
  // a reason to print.
  int error = ENOENT;
  if (!words.front().empty()) {
    std::vector<char*> argv;
    // The pointers refer to the strings in words, which must stay unchanged until the program has
    // been started. The null added after them ends the list.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and hands on this process's environment. The error number is
    // the return value, so errno is not consulted.
    error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error == 0) {
      std::lock_guard<std::mutex> lock(g_StartedMutex);
      // Remembered so that a later call can collect the exit status; nothing here waits for the
      // program.
      g_Started.push_back(pid);
      trace.Exit(1);
      return;
    }
  }
  try {
    CStrPP report("ShellExecute: \"");
    report << CStrPP(words.front()) << "\" cannot be started: " << std::strerror(error);
    // Level 0 shows the failure and lets the method continue unless the user cancels the report.
    ReportError(report, 0);
  } catch (...) {
    ReportBuiltinFailure("ShellExecute");
  }
  trace.Exit(2);
}

// ---- failures -----------------------------------------------------------------------------------------

void CBuiltinLibrary::ReportBuiltinFailure(const char* builtin) noexcept {
  // Call this only while an exception is being handled: the bare throw below raises it again to
  // find its type, and without one the program would terminate. A failed access returns early,
  // because FailAccess has already reported it at level 2 and set the stop flag. Its source text
  // is compared literally and must match the one FailAccess throws.
  CStrPP text("Builtin Function: ");
  text << builtin << ": ";
  try {
    throw;
  } catch (const ECommonException& error) {
    // A failed variable access has shown its own report.
    if (error.getErrorSource() == "CBuiltinLibrary::AccessVariable") return;
    text << error.getErrorDescription() << " (" << error.getErrorSource() << ")";
  } catch (const std::exception& error) {
    text << error.what();
  } catch (...) {
    text << "unexpected error";
  }
  try {
    // Level 2 sets the stop flag and removes all abort methods.
    ReportError(text, 2);
  } catch (...) {
    // The function is noexcept, so a failure of the report itself must end here. The stop flag is
    // set directly in case ReportError did not get that far.
    TraceCaughtFailure();
    m_StopFlag = true;
  }
}
