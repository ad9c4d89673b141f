// The frame's answers to the DTM's dialogs. The business object's reader of a user-message answer:
// an answer it reads, written again as the frame answers (FDTUserMessage with the button and the
// value's fdt:Variant), reads as confirmed or not alike and, from the second writing on, as the
// same value. The SDK manager's reader of a message-box answer, a search of the reply's text: a code
// it reads, written as that button's answer, reads back as the same code, and the reply cut right
// after the answer it names (no longer well-formed) still gives that code. Both readers change
// nothing: they only read.

#include <string>

#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fuzz/common/FuzzSupport.h"
#include "sdkmanager/SDKManager.h"

using kv::fdtbusiness::clsXmlConverter;
using kv::fdtbusiness::DialogAnswer;
using kv::fdtbusiness::ReadDialogAnswer;

namespace {

// The fdt:Variant element of a value the reader gives, in the converter's elements.
std::string VariantElement(const Variant& value) {
  switch (value.Type()) {
    case VT_BSTR:
      return "<fdt:Variant dataType=\"ascii\"><fdt:StringData" + clsXmlConverter::xmlConvertAttribute("string", value) +
             "/></fdt:Variant>";
    case VT_NULL: return "<fdt:Variant dataType=\"ascii\"><fdt:StringData/></fdt:Variant>";
    case VT_R8:
      return "<fdt:Variant dataType=\"double\">" + clsXmlConverter::xmlConvertNumberData(value) + "</fdt:Variant>";
    case VT_I2:
      return "<fdt:Variant dataType=\"int\">" + clsXmlConverter::xmlConvertNumberData(value) + "</fdt:Variant>";
    case VT_I4:
      return "<fdt:Variant dataType=\"bitEnumerator\"><fdt:BitEnumeratorVariable><fdt:BitVariable>" +
             clsXmlConverter::xmlConvertEnumeratorEntry(value.I4(), "b", "") +
             "</fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant>";
    default: return "<fdt:Variant dataType=\"other\"/>";
  }
}

// The answer as the frame writes it.
std::string AnswerDocument(const DialogAnswer& answer) {
  return std::string(
             "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
             "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessage resultMessage=\"") +
         (answer.confirmed ? "buttonOk" : "buttonCancel") + "\">" +
         (answer.value ? VariantElement(*answer.value) : std::string()) + "</FDTUserMessage></FDT>";
}

void CheckDialogAnswer(const std::string& text) {
  DialogAnswer first;
  try {
    first = ReadDialogAnswer(text, "", true);
  } catch (const kv::fdtbusiness::AutomationError&) {
    return;  // refused: the call ends with the error, and the variable is not written
  }
  KV_FUZZ_CHECK(first.confirmed || !first.value);
  const std::string written = AnswerDocument(first);
  const DialogAnswer second = ReadDialogAnswer(written, "", true);
  KV_FUZZ_CHECK(second.confirmed == first.confirmed && second.value.has_value() == first.value.has_value());
  // A value read once is in the reader's own terms (blanks for line ends, numbers in 15 digits):
  // from there on it stays the same.
  const std::string again = AnswerDocument(second);
  const DialogAnswer third = ReadDialogAnswer(again, "", true);
  KV_FUZZ_CHECK(third.confirmed == second.confirmed);
  if (second.value) KV_FUZZ_CHECK(third.value && *third.value == *second.value);
  KV_FUZZ_CHECK(AnswerDocument(third) == again);
}

void CheckMessageBoxAnswer(const std::string& text) {
  const int32_t answer = kv::sdk::UserMessageAnswer(text);
  KV_FUZZ_CHECK(answer >= 0 && answer <= 7);
  if (answer == 0) return;
  const std::string named = std::string("resultMessage=\"") + kv::sdk::UserMessageButton(answer) + "\"";
  const std::string reply = "<FDT><FDTUserMessage " + named + "/></FDT>";
  KV_FUZZ_CHECK(kv::sdk::UserMessageAnswer(reply) == answer);
  const std::size_t at = text.find(named);
  KV_FUZZ_CHECK(at != std::string::npos);
  KV_FUZZ_CHECK(kv::sdk::UserMessageAnswer(text.substr(0, at + named.size())) == answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckDialogAnswer(text);
  CheckMessageBoxAnswer(text);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const Variant& value : {Variant(std::string("Tank <3> & \"A\"")), Variant(2.5), Variant(int16_t{-7}),
                               Variant(int32_t{5}), Variant::Null()}) {
    DialogAnswer answer;
    answer.confirmed = true;
    answer.value = value;
    seeds.push_back(KvFuzzBytes(AnswerDocument(answer)));
  }
  // The SDK manager's document, answered by each button.
  for (int32_t answer = 1; kv::sdk::UserMessageButton(answer); ++answer)
    seeds.push_back(KvFuzzBytes(std::string("<FDT><FDTUserMessage resultMessage=\"") +
                                kv::sdk::UserMessageButton(answer) +
                                "\"><TextLine fdt:string=\"Go on?\"/>"
                                "</FDTUserMessage></FDT>"));
  seeds.push_back(KvFuzzBytes("<FDT><FDTUserMessage/></FDT>"));
  // Replies the XML parser refuses, and one naming two buttons.
  seeds.push_back(KvFuzzBytes("<FDT><FDTUserMessage resultMessage=\"buttonCancel\""));
  seeds.push_back(KvFuzzBytes("<FDT><A resultMessage=\"buttonYes\"/><B resultMessage=\"buttonOk\"/></FDT>"));
  return seeds;
}
