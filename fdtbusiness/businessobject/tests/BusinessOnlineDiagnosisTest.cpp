// Compare and GetDeviceStatus: an empty text without communication, their documents with it.

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "platform/xml/XmlDocument.h"

namespace botest {
namespace {

using BusinessOnlineDiagnosis = BusinessRig;

TEST_F(BusinessOnlineDiagnosis, DeviceStatusOnlyWithCommunication) {
  auto bo = NewBusinessObject();
  TestAccess(bo).SetSystemTag("PT 1");
  // Each state is set directly, without the steps that normally lead to it. The answer is not a
  // simple threshold: 7, 8 and 10 give a document, while 9 and 11 give an empty text like 0 to 6.
  for (int32_t state = 0; state <= 11; ++state) {
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    std::string text = "unset";
    // The call succeeds in every state, so callers have to look at the text, not at the result, to
    // learn whether a status was available.
    ASSERT_EQ(bo->GetDeviceStatus(&text), S_OK) << state;
    const bool available = state == 7 || state == 8 || state == 10;
    EXPECT_EQ(text.empty(), !available) << state;
    if (!available) continue;
    std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text);
    ASSERT_TRUE(document) << text;
    const kv::xml::Element* status = document->Select("//DeviceStatus");
    ASSERT_TRUE(status) << text;
    EXPECT_FALSE(status->AttributeOr("fdt:statusFlag").empty());
  }
}

TEST_F(BusinessOnlineDiagnosis, CompareOnlyWithCommunication) {
  auto bo = NewBusinessObject();
  TestAccess(bo).SetSystemTag("PT 1");
  ASSERT_EQ(bo->put_FDTDTMState(5), S_OK);
  // The preset shows that Compare really clears the text in state 5. The same object then answers
  // with a document in state 7.
  std::string text = "unset";
  ASSERT_EQ(bo->Compare(&text), S_OK);
  EXPECT_EQ(text, "");
  ASSERT_EQ(bo->put_FDTDTMState(7), S_OK);
  ASSERT_EQ(bo->Compare(&text), S_OK);
  std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text);
  ASSERT_TRUE(document) << text;
  EXPECT_TRUE(document->Select("//CompareResult")) << text;
}

}  // namespace
}  // namespace botest
