// The traces of a GSD channel on the real transmitter's model, as its context's tracer receives
// them: the frame's requests with their arguments and results, a document without FDTChannel, and
// the protection that a document asks for.

#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"
#include "fdtbusiness/businessobject/tests/InformationOverride.h"
#include "fdtbusiness/fdtxml/Channels.h"

namespace botest {
namespace {

using kv::fdtbusiness::clsFDT12SimpleChannel;

// Runs a real channel request by request and compares what the tracer wrote. SetUp installs
// context overrides that carry a RecordingTracer, so lines from the model's context gather in
// tracer->lines. The test reaches the configured state, takes the data path from the context's
// information object, loads a channel template from it and then calls the channel directly. The
// line list is shared by all requests, so it is cleared before each one whose lines are compared.
struct ChannelTraces : FrameMembersRig {
  std::unique_ptr<ScopedOverridingContexts> scoped;
  ComPtr<RecordingTracer> tracer = kv::MakeCom<RecordingTracer>();

  void SetUp() override {
    FrameMembersRig::SetUp();
    scoped = std::make_unique<ScopedOverridingContexts>();
    scoped->overrides->tracer = tracer;
  }
  void TearDown() override {
    FrameMembersRig::TearDown();
    // The overrides end after the rig's own teardown, so they are still in place while the rig
    // takes its objects down.
    scoped.reset();
  }
};

TEST_F(ChannelTraces, RequestsAndTheirResults) {
  Reach(kv::fdtbusiness::fdtConfigured);
  ComPtr<IDDInformation> information;
  ASSERT_EQ(Context()->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
  std::string dataPath;
  ASSERT_EQ(information->get_DataPath(&dataPath), S_OK);
  auto channel = kv::MakeCom<clsFDT12SimpleChannel>();
  channel->SetComponentModel(Context());
  ASSERT_TRUE(channel->InitFromTemplate("Channel-AI_OUT.xml", dataPath, "DTM_7", true, 1, 1, false));
  // Drops whatever reaching the state and loading the template traced; the comparison below is of
  // the whole list and would fail on any earlier line.
  tracer->lines.clear();

  std::string document;
  ASSERT_EQ(channel->GetChannelParameters("p", "q", &document), S_OK);
  ASSERT_FALSE(document.empty());
  EXPECT_EQ(tracer->lines,
            (std::vector<std::string>{
                "0: FDT-Call: IFdtChannel_GetChannelParameters: parameterPath = p, protocolId = q, Result = ",
                "0: FDT-Call: IFdtChannel_GetChannelParameters: Result = " + document}));

  struct Case {
    std::string document;
    bool accepted;
    std::vector<std::string> after;  // the traces after the call's own
  } cases[] = {
      {"<FDT/>", false, {"0: FDT-Call: IFdtChannel_SetChannelParameters: XMLNode not found."}},
      {"<FDT><FDTChannel protectedByChannelAssignment=\"x\"/></FDT>",
       false,
       {"0: FDT-Call: IFdtChannel_SetChannelParameters: protectedByChannelAssignment.Value = x"}},
      {"<FDT><FDTChannel protectedByChannelAssignment=\"1\"/></FDT>",
       true,
       {"0: FDT-Call: IFdtChannel_SetChannelParameters: protectedByChannelAssignment.Value = 1"}},
  };
  for (const Case& c : cases) {
    tracer->lines.clear();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // A refused document is still a successful call: all three cases return S_OK, and only the
    // VARIANT_BOOL tells refusal from acceptance.
    ASSERT_EQ(channel->SetChannelParameters("p", "q", c.document, &accepted), S_OK);
    EXPECT_EQ(accepted != VARIANT_FALSE, c.accepted) << c.document;
    // A lower bound, because an accepted document may trace more lines after these. It also keeps
    // the iterator range below inside the list.
    ASSERT_GE(tracer->lines.size(), 1 + c.after.size()) << c.document;
    EXPECT_EQ(tracer->lines[0],
              "0: FDT-Call: IFdtChannel_SetChannelParameters: parameterPath = p, protocolId = q, xmlDocument = " +
                  c.document);
    EXPECT_EQ(std::vector<std::string>(tracer->lines.begin() + 1, tracer->lines.begin() + 1 + c.after.size()), c.after);
  }
}

}  // namespace
}  // namespace botest
