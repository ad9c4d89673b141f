// The frame dialog provider against the frame stand-in's container (which records every
// UserDialog and answers from a script) and a container without IDtmDialog; input variables are
// model variables of the automation layer.
#include <gtest/gtest.h>

#include <string>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/businessobject/tests/BusinessPartsFixture.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/loop/MessageLoop.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// Opens the FDT element and leaves it open, so whatever is appended has to end with </FDT>. It
// also declares the fdt prefix, without which fragments such as those of NumberVariant would not
// parse.
constexpr const char* kAnswerHead =
    "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
    "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

// An answer document: resultMessage and the fdt:Variant element (may be empty).
std::string Answer(const std::string& button, const std::string& variant = {}) {
  // The parts are joined without escaping, so a caller passes text that is already valid XML. The
  // ascii case below therefore sends a&amp;b to have a&b arrive.
  return std::string(kAnswerHead) + "<FDTUserMessage resultMessage=\"" + button + "\">" + variant +
         "</FDTUserMessage></FDT>";
}

// The number is copied as text, which lets a case send something no integer could carry, such as
// 2.5e1xyz.
std::string NumberVariant(const char* type, const char* number) {
  return std::string("<fdt:Variant dataType=\"") + type + "\"><fdt:Value number=\"" + number + "\"/></fdt:Variant>";
}

class FdtDialogProviderTest : public automationtest::AutomationTest {
protected:
  // provider and gui are two interfaces of one object. The container is reached through the model:
  // tests that exchange model->container after this Initialize expect the next message to go to
  // the new one.
  FdtDialogProviderTest() {
    EXPECT_EQ(MakeFdtDialogProvider(nullptr, IFdtDialogProvider::kIid, provider.ReleaseAndGetVoidAddressOf()), S_OK);
    gui = kv::QueryAs<IDDGUI>(provider.Get());
    model->container = ComPtr<IUnknown>(static_cast<IDtmEvents*>(frame.Get()));
    EXPECT_EQ(provider->Initialize(model.Get()), S_OK);
  }
  // The language is set by a free function and so outlives the fixture. Without this reset, a test
  // that chose German would change the texts the next test sees.
  ~FdtDialogProviderTest() override { kv::SetApartmentLanguage("en"); }

  i_enumDDBuiltinResponses Show(int32_t icon, const std::string& title, const std::string& prompt,
                                ICDDVariable* input = nullptr, HRESULT expected = S_OK) {
    // Starts at a value no test expects, so a call that leaves the result untouched cannot pass
    // for an answer. When a failure code is expected, callers ignore what is returned.
    auto result = static_cast<i_enumDDBuiltinResponses>(99);
    EXPECT_EQ(gui->ShowUserMessage(static_cast<i_enumDDMessageIcons>(icon), title, prompt, input, "help", 5, &result),
              expected);
    return result;
  }
  // The user-message documents the frame was shown.
  std::vector<std::string> Questions() const {
    // The entries pile up over the whole test: at(0) is the first question asked, and back() the
    // one from the latest Show.
    std::vector<std::string> out;
    for (const auto& entry : log.Entries())
      if (entry.member == "UserDialog") out.push_back(entry.arguments.at(1));
    return out;
  }
  // Joins the first two arguments, so one string checks both the tag and the text, as in "PT<1>:
  // Broken".
  std::vector<std::string> ErrorMessages() const {
    std::vector<std::string> out;
    for (const auto& entry : log.Entries())
      if (entry.member == "OnErrorMessage") out.push_back(entry.arguments.at(0) + ": " + entry.arguments.at(1));
    return out;
  }

  // A model variable of that kind holding the value.
  ComPtr<ICDDVariable> Variable(enumDDVariableType kind, const CDDCommonVariant& value, const char* name = "VAR") {
    // The type goes in before the value, and for a bit enumerator the set of bits does too, since
    // it hangs on the type information that putTypeInfo supplies.
    auto* variable = new CDDVariable(CDDDefinition(7, CStrPP(name), i_ddoKVariableDef));
    variable->putTypeInfo(CDDType(kind));
    if (kind == ddvTBitEnumerator) {
      CDDBitEnumeratorSet bits;
      // Single-bit masks, so a choice of several entries shows as their sum: 1 and 4 give 5.
      for (int32_t mask : {1, 2, 4}) bits.Insert(CDDBitEnumerator(mask));
      variable->getTypeInfo()->setBitEnumeratorSet(new CDDBitEnumeratorSet(bits));
    }
    variable->putValue(value);
    return Own<ICDDVariable>(variable);
  }
  static Variant ValueOf(ICDDVariable* variable) {
    ComPtr<ICDDCommonVariant> held;
    EXPECT_EQ(variable->get_Value(held.ReleaseAndGetAddressOf()), S_OK);
    Variant value;
    EXPECT_EQ(held->get_ValueAsVariant(&value), S_OK);
    return value;
  }
  // Converting to a string first lets one comparison serve integers, doubles, texts and bit sets
  // alike; a double of 25 reads "25".
  static std::string TextOf(ICDDVariable* variable) {
    Variant value = ValueOf(variable);
    EXPECT_EQ(value.ChangeType(VT_BSTR), S_OK);
    return value.Bstr();
  }

  // The order of these members matters: log is built from loop, and frame from both. Destruction
  // runs backwards, so gui and provider let go of their object before the model, the frame and the
  // loop disappear.
  kv::VirtualLoop loop;
  kv::frame::EventLog log{loop};
  ComPtr<kv::frame::FrameContainer> frame = kv::MakeCom<kv::frame::FrameContainer>(loop, log);
  ComPtr<businessparts::FakeModelProvider> model = kv::MakeCom<businessparts::FakeModelProvider>();
  ComPtr<IFdtDialogProvider> provider;
  ComPtr<IDDGUI> gui;
};

}  // namespace

TEST_F(FdtDialogProviderTest, TheIconChoosesTypeAndButtons) {
  struct Case {
    int32_t icon;
    const char *type, *buttons, *defaultButton;
  };
  // Icons 32 and 80 give the same question, while 64 also makes OK the default button. For 128 and
  // 7 no choice is made, and the placeholders stay in the document as they are.
  const Case cases[] = {
      {32, "messageQuestion", "buttonsOkCancel", "buttonCancel"},
      {80, "messageQuestion", "buttonsOkCancel", "buttonCancel"},
      {48, "messageExclamation", "buttonsOkCancel", "buttonCancel"},
      {64, "messageInformation", "buttonsOkCancel", "buttonOk"},
      {128, "$(TYPE)", "$(BUTTONS)", "$(BUTTON_DEFAULT)"},
      {7, "$(TYPE)", "$(BUTTONS)", "$(BUTTON_DEFAULT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    // The answer has to be queued before Show, because the frame takes it from the script while
    // the dialog call is still running.
    frame->DialogAnswers().push_back(Answer("buttonOk"));
    EXPECT_EQ(Show(c.icon, "Title", "Prompt"), i_BI_SUCCESS);
    const auto doc = kv::xml::Document::Parse(Questions().back());
    // ASSERT rather than EXPECT: the test has to stop here, as the next line dereferences the
    // document.
    ASSERT_TRUE(doc) << Questions().back();
    const kv::xml::Element* message = doc->Select("//FDTUserMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->AttributeOr("messageType"), c.type);
    EXPECT_EQ(message->AttributeOr("messageButtons"), c.buttons);
    EXPECT_EQ(message->AttributeOr("messageDefault"), c.defaultButton);
    EXPECT_EQ(message->AttributeOr("title"), "Title");
  }
  // The tag travels as an argument of its own and keeps its angle brackets, whereas the texts
  // inside the document have to be escaped.
  EXPECT_EQ(log.Find("UserDialog", 0, {"PT<1>"}).has_value(), true);
}

TEST_F(FdtDialogProviderTest, TitleAndPromptArriveEscapedAndInTheCurrentLanguage) {
  kv::SetApartmentLanguage("de");
  // A text may carry translations as text|language|text. With "de" set, the part after |de| is
  // taken, so the title becomes T<itel. That the document parses at all shows that < and & were
  // escaped.
  Show(64, "A<B & \"C\" $(BODY)|de|T<itel", "x < y & z|de|a < b & c");
  const auto doc = kv::xml::Document::Parse(Questions().at(0));
  ASSERT_TRUE(doc) << Questions().at(0);
  EXPECT_EQ(doc->Select("//FDTUserMessage")->AttributeOr("title"), "T<itel");
  EXPECT_EQ(doc->Select("//TextLine")->AttributeOr("fdt:string"), "a < b & c");

  kv::SetApartmentLanguage("en");
  // Without a language part the whole text is used. $(BODY) has the form of the template's
  // placeholders, yet as part of a caller's title it must arrive unexpanded.
  Show(64, "A<B & \"C\" $(BODY)", "p");
  const auto second = kv::xml::Document::Parse(Questions().at(1));
  ASSERT_TRUE(second) << Questions().at(1);
  EXPECT_EQ(second->Select("//FDTUserMessage")->AttributeOr("title"), "A<B & \"C\" $(BODY)");
}

TEST_F(FdtDialogProviderTest, TheErrorIconGoesToOnErrorMessageOnly) {
  // Only the prompt is reported, in the current language; the title is dropped. The caller still
  // gets the success response although nobody was asked anything.
  EXPECT_EQ(Show(16, "Title", "Broken|de|Kaputt"), i_BI_SUCCESS);
  EXPECT_EQ(ErrorMessages(), std::vector<std::string>{"PT<1>: Broken"});
  EXPECT_TRUE(Questions().empty());

  auto silent = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
  // Once the container takes no events, the message has nowhere to go, and here that is the
  // caller's error: E_NOINTERFACE instead of a response.
  silent->withEvents = false;
  model->container = ComPtr<IUnknown>(static_cast<IFdtContainer*>(silent.Get()));
  Show(16, "Title", "Broken", nullptr, E_NOINTERFACE);
}

TEST_F(FdtDialogProviderTest, OnlyAConfirmedAnswerChangesTheInput) {
  const auto variable = Variable(ddvTInt, CDDCommonVariant(7L));
  // The cancelled answer carries 99 as well, so the 7 that remains shows that the button decides
  // whether the value is taken.
  frame->DialogAnswers().push_back(Answer("buttonCancel", NumberVariant("int", "99")));
  EXPECT_EQ(Show(80, "Input", "Value?", variable.Get()), i_BI_ABORT);
  EXPECT_EQ(TextOf(variable.Get()), "7");
  EXPECT_NE(Questions().at(0).find("<fdt:DtmVariable name=\"VAR\">"), std::string::npos) << Questions().at(0);

  frame->DialogAnswers().push_back(Answer("buttonOk", NumberVariant("int", "99")));
  EXPECT_EQ(Show(80, "Input", "Value?", variable.Get()), i_BI_SUCCESS);
  EXPECT_EQ(TextOf(variable.Get()), "99");

  // The frame's default answer confirms the value it was shown.
  EXPECT_EQ(Show(80, "Input", "Value?", variable.Get()), i_BI_SUCCESS);
  EXPECT_EQ(TextOf(variable.Get()), "99");
}

TEST_F(FdtDialogProviderTest, AnsweredValuesByDataType) {
  struct Case {
    enumDDVariableType kind;
    std::string variant;
    const char* expected;
  };
  // The variable's kind and the answer's dataType need not agree: "unsigned" with -12 still gives
  // -12. A double is read as far as it is a number, so 2.5e1xyz gives 25. Bit entries are accepted
  // under both element nestings, and indexes 1 and 4 combine to 5.
  const Case cases[] = {
      {ddvTInt, NumberVariant("int", "40000"), "40000"},  // beyond 16 bits: the attribute's text
      {ddvTInt, NumberVariant("unsigned", "-12"), "-12"},
      {ddvTDouble, NumberVariant("double", "2.5e1xyz"), "25"},
      {ddvTASCII, "<fdt:Variant dataType=\"ascii\"><fdt:Value string=\"a&amp;b\"/></fdt:Variant>", "a&b"},
      {ddvTBitEnumerator,
       "<fdt:Variant dataType=\"bitEnumerator\"><fdt:BitEnumeratorVariable><fdt:BitVariable>"
       "<fdt:EnumeratorEntry index=\"1\"/><fdt:EnumeratorEntry index=\"4\"/></fdt:BitVariable>"
       "</fdt:BitEnumeratorVariable></fdt:Variant>",
       "5"},
      {ddvTBitEnumerator,
       "<fdt:Variant dataType=\"bitEnumerator\"><fdt:Variable><fdt:EnumeratorEntry index=\"1\"/>"
       "<fdt:EnumeratorEntry index=\"4\"/></fdt:Variable></fdt:Variant>",
       "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // Each starting value differs from the expected one, so an answer that was silently ignored
    // would fail the case.
    const auto variable = Variable(c.kind, c.kind == ddvTASCII ? CDDCommonVariant("old") : CDDCommonVariant(0L));
    frame->DialogAnswers().push_back(Answer("buttonOk", c.variant));
    EXPECT_EQ(Show(32, "Input", "Value?", variable.Get()), i_BI_SUCCESS);
    EXPECT_EQ(TextOf(variable.Get()), c.expected);
  }
}

TEST_F(FdtDialogProviderTest, APasswordGoesOutMaskedAndTheMaskChangesNothing) {
  const auto password = Variable(ddvTPassword, CDDCommonVariant("secret"), "PASSWORD");
  // Eight asterisks are what the frame is shown in place of the password. When the same eight come
  // back, the value counts as unchanged and "secret" stays; a different text, such as "new" below,
  // replaces it.
  const std::string masked = "<fdt:Variant dataType=\"password\"><fdt:Value string=\"********\"/></fdt:Variant>";
  frame->DialogAnswers().push_back(Answer("buttonOk", masked));
  EXPECT_EQ(Show(80, "Login", "Password?", password.Get()), i_BI_SUCCESS);
  EXPECT_EQ(Questions().at(0).find("secret"), std::string::npos);
  EXPECT_NE(Questions().at(0).find("********"), std::string::npos);
  EXPECT_EQ(TextOf(password.Get()), "secret");

  frame->DialogAnswers().push_back(
      Answer("buttonOk", "<fdt:Variant dataType=\"password\"><fdt:Value string=\"new\"/></fdt:Variant>"));
  Show(80, "Login", "Password?", password.Get());
  EXPECT_EQ(TextOf(password.Get()), "new");
}

TEST_F(FdtDialogProviderTest, AnswersWithoutTheirElements) {
  const auto variable = Variable(ddvTInt, CDDCommonVariant(7L));
  // A document without FDTUserMessage, like a text that is no document, counts as an abort and the
  // call succeeds. Once the message element is there, a missing part makes the call itself fail.
  frame->DialogAnswers().push_back(std::string(kAnswerHead) + "<Other/></FDT>");
  EXPECT_EQ(Show(32, "T", "P", variable.Get()), i_BI_ABORT);
  frame->DialogAnswers().push_back("not a document");
  EXPECT_EQ(Show(32, "T", "P"), i_BI_ABORT);
  frame->DialogAnswers().push_back(std::string(kAnswerHead) + "<FDTUserMessage/></FDT>");
  Show(32, "T", "P", nullptr, E_FAIL);  // no resultMessage
  // OK alone is enough when there is no input, as the icon test shows. With an input variable the
  // answer must also bring a variant, or the call fails.
  frame->DialogAnswers().push_back(Answer("buttonOk"));
  Show(32, "T", "P", variable.Get(), E_FAIL);  // no fdt:Variant for the input
  frame->DialogAnswers().push_back(Answer("buttonOk", "<fdt:Variant dataType=\"int\"/>"));
  // No value element: an empty value, which an integer variable holds as 0.
  EXPECT_EQ(Show(32, "T", "P", variable.Get()), i_BI_SUCCESS);
  EXPECT_EQ(TextOf(variable.Get()), "0");
}

TEST_F(FdtDialogProviderTest, AContainerWithoutIDtmDialogGetsAnErrorMessage) {
  auto plain = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
  model->container = ComPtr<IUnknown>(static_cast<IFdtContainer*>(plain.Get()));
  EXPECT_EQ(Show(32, "T", "P"), i_BI_ABORT);
  // The caller sees only an abort, so this message is the one sign that the container, and not the
  // user, ended the dialog.
  EXPECT_EQ(plain->events,
            std::vector<std::string>{"OnErrorMessage(PT<1>,Parent Container doesn't support IDtmDialog interface)"});
  // Even when the message cannot be delivered, the call succeeds with an abort, unlike the error
  // icon, which returns E_NOINTERFACE in the same situation.
  plain->withEvents = false;
  EXPECT_EQ(Show(32, "T", "P"), i_BI_ABORT);
}

TEST_F(FdtDialogProviderTest, DisconnectReleasesTheModelProvider) {
  // The variable holds the opposite of the expected value before each of the two reads, so a
  // getter that wrote nothing would be noticed. With the model the answer is false; after
  // Disconnect it is true.
  VARIANT_BOOL enabled = VARIANT_TRUE;
  EXPECT_EQ(provider->get_PrivateDialogsEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  bool done = false;
  EXPECT_EQ(gui->Disconnect(&done), S_OK);
  EXPECT_TRUE(done);
  EXPECT_EQ(provider->get_PrivateDialogsEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  ComPtr<IFdtModelProvider> held;
  // Asking for the released model provider is no error: the call succeeds and hands out null.
  // Showing a message, by contrast, fails from then on.
  EXPECT_EQ(provider->get_ModelProvider(held.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(held);
  i_enumDDBuiltinResponses result{};
  EXPECT_TRUE(FAILED(gui->ShowUserMessage(i_ddmIInformation, "T", "P", nullptr, "", -1, &result)));
}
