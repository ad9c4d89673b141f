// GetDeviceStatus: an empty text without communication, the device-status document with it.

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "platform/xml/XmlDocument.h"

namespace botest {
namespace {

using BusinessOnlineDiagnosis = BusinessRig;

TEST_F(BusinessOnlineDiagnosis, DeviceStatusOnlyWithCommunication) {
  auto bo = NewBusinessObject();
  bo->SetSystemTag("PT 1");
  for (int32_t state = 0; state <= 11; ++state) {
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    std::string text = "unset";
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

}  // namespace
}  // namespace botest
