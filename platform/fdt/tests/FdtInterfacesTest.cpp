/*
 * Pins the constants that a frame and a DTM must agree on byte for byte. Interface ids, the type
 * library id and the category ids are turned into text and compared with literals, so that a
 * mistyped digit in a header fails here and not as a refused interface query. A second test puts
 * the interface ids side by side to catch one copied from its neighbour. The last test covers the
 * mapping between user roles and their `userLevel` texts in both directions.
 */
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FdtTypes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kv::GuidToString;

// The expected texts are spelled out a second time on purpose: comparing the constants with
// anything derived from the headers would let a wrong digit pass on both sides.
TEST(FdtInterfaces, IdsAreTheFixedOnes) {
  struct Case {
    GUID id;
    const char* text;
  } cases[] = {
      {IDtm::kIid, "{036D1481-387B-11D4-86E1-00E0987270B9}"},
      {IDtmActiveXInformation::kIid, "{036D1480-387B-11D4-86E1-00E0987270B9}"},
      {IDtmChannel::kIid, "{036D1489-387B-11D4-86E1-00E0987270B9}"},
      {IDtmDiagnosis::kIid, "{036D1476-387B-11D4-86E1-00E0987270B9}"},
      {IDtmDocumentation::kIid, "{036D147C-387B-11D4-86E1-00E0987270B9}"},
      {IDtmImportExport::kIid, "{036D148E-387B-11D4-86E1-00E0987270B9}"},
      {IDtmInformation::kIid, "{036D147F-387B-11D4-86E1-00E0987270B9}"},
      {IDtmOnlineDiagnosis::kIid, "{036D1477-387B-11D4-86E1-00E0987270B9}"},
      {IDtmOnlineParameter::kIid, "{036D1483-387B-11D4-86E1-00E0987270B9}"},
      {IDtmParameter::kIid, "{036D147D-387B-11D4-86E1-00E0987270B9}"},
      {IFdtEvents::kIid, "{036D1478-387B-11D4-86E1-00E0987270B9}"},
      {IFdtCommunicationEvents::kIid, "{036D1485-387B-11D4-86E1-00E0987270B9}"},
      {IFdtChannel::kIid, "{036D1488-387B-11D4-86E1-00E0987270B9}"},
      {ChannelCollectionFdtView::kIid, "{E4F31A10-45BF-11D4-BBB3-0060080993FF}"},
      {IDtmEvents::kIid, "{F15BA42E-BBF1-42ED-8009-7F664A002CFB}"},
      {IFdtContainer::kIid, "{036D1487-387B-11D4-86E1-00E0987270B9}"},
      {IDtmDialog::kIid, "{15C19931-6161-11D4-A0A9-005004011A04}"},
      {IFdtBulkData::kIid, "{036D148D-387B-11D4-86E1-00E0987270B9}"},
      {IFdtActiveX::kIid, "{5959F485-2C51-4A55-80A7-DD3C45D8BAF2}"},
      {IFdtAuditTrail::kIid, "{036D1479-387B-11D4-86E1-00E0987270B9}"},
      {IFdtCommunication::kIid, "{039ECFC4-9CA8-44E6-944D-B37F288A34D8}"},
      {kv::fdt::kLibraryId, "{036D1471-387B-11D4-86E1-00E0987270B9}"},
      {kv::fdt::kCategoryDtm, "{036D1490-387B-11D4-86E1-00E0987270B9}"},
      {kv::fdt::kCategoryDtmDevice, "{036D1491-387B-11D4-86E1-00E0987270B9}"},
      {kv::fdt::kCategoryProfibusBus, "{036D1499-387B-11D4-86E1-00E0987270B9}"},
  };
  // The comparison is of text, so GuidToString has to deliver braces and upper-case hex digits
  // exactly as the literals have them.
  for (const Case& c : cases) EXPECT_EQ(GuidToString(c.id), c.text);
  // The protocol id of the DP/V1 documents is the bus category's id without braces.
  EXPECT_EQ("{" + std::string(kv::fdt::kProtocolProfibusDpV1) + "}", GuidToString(kv::fdt::kCategoryProfibusBus));
}

// A duplicated id would make one interface answer to a query for another, and the caller would
// then call through the wrong slot table. A new interface is covered only once its id is added to
// this list.
TEST(FdtInterfaces, EveryInterfaceHasItsOwnId) {
  const GUID ids[] = {IDtm::kIid,
                      IDtmActiveXInformation::kIid,
                      IDtmChannel::kIid,
                      IDtmDiagnosis::kIid,
                      IDtmDocumentation::kIid,
                      IDtmImportExport::kIid,
                      IDtmInformation::kIid,
                      IDtmOnlineDiagnosis::kIid,
                      IDtmOnlineParameter::kIid,
                      IDtmParameter::kIid,
                      IFdtEvents::kIid,
                      IFdtCommunicationEvents::kIid,
                      IFdtChannel::kIid,
                      ChannelCollectionFdtView::kIid,
                      IDtmEvents::kIid,
                      IFdtContainer::kIid,
                      IDtmDialog::kIid,
                      IFdtTopology::kIid,
                      IFdtBulkData::kIid,
                      IFdtActiveX::kIid,
                      IFdtAuditTrail::kIid,
                      IFdtCommunication::kIid,
                      IDtmActiveXControl::kIid};
  // A set drops duplicates, so its size equals the array's only when the ids are pairwise
  // different: with 23 ids, one repeated id would leave 22.
  EXPECT_EQ(std::set<GUID>(std::begin(ids), std::end(ids)).size(), std::size(ids));
}

TEST(FdtTypes, UserLevelTextsAreCaseSensitive) {
  using kv::fdt::UserRole;
  EXPECT_EQ(kv::fdt::UserRoleFromText("planningEngineer"), UserRole::PlanningEngineer);
  EXPECT_EQ(kv::fdt::UserRoleFromText("maintenance"), UserRole::Maintenance);
  EXPECT_EQ(kv::fdt::UserRoleFromText("operator"), UserRole::Operator);
  // One capital letter is enough to miss the comparison, and the result is then the lowest role,
  // not the similar one.
  EXPECT_EQ(kv::fdt::UserRoleFromText("Operator"), UserRole::Observer);
  EXPECT_EQ(kv::fdt::UserRoleFromText(""), UserRole::Observer);
  // The round trip holds for Observer by another way than for the rest: UserRoleFromText does not
  // compare with "observer" but reaches that role as its default.
  for (UserRole r : {UserRole::Observer, UserRole::Operator, UserRole::Maintenance, UserRole::PlanningEngineer})
    EXPECT_EQ(kv::fdt::UserRoleFromText(kv::fdt::UserLevelText(r)), r);
}

}  // namespace
