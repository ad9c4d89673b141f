// Two saves of an untouched real DTM give the same bytes, in every form the frame keeps it
// (property bag, stream, storage): a save writes the state it leaves, so the next save of the
// unchanged DTM writes the same. The one field that follows the clock is the save time stamped on
// the channels' protection, which each save's channel set-up reads.

#include <gtest/gtest.h>

#include <string>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "frame/ProjectFile.h"

namespace {

using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;
using kv::realdtm::testing::PersistedDtm;

struct SavedTwice : kv::realdtm::testing::RealDtmTest {};

TEST_F(SavedTwice, GivesTheSameBytesInEveryForm) {
  for (const PersistKind kind : {PersistKind::Bag, PersistKind::Stream, PersistKind::Storage}) {
    SCOPED_TRACE(kv::frame::PersistKindName(kind));
    // A new DTM: its first save finds the data set transient and runs the channel set-up.
    FrameProject project(loop, transmitter, Settings());
    ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
    ASSERT_TRUE(project.ReleaseCommunication());
    std::string texts[2];
    for (std::string& text : texts) {
      ProjectFile saved;
      ASSERT_TRUE(project.Save(kind, saved)) << project.Log().Text();
      std::string error;
      ASSERT_TRUE(saved.ToText(text, error)) << error;
    }
    EXPECT_TRUE(texts[0] == texts[1]) << "the first save differs from the second";
    EXPECT_TRUE(project.Teardown()) << project.Log().Text();
  }
}

TEST_F(SavedTwice, DiffersLaterOnlyInTheSaveTime) {
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  ASSERT_TRUE(project.ReleaseCommunication());
  const std::vector<uint8_t> first = PersistedDtm(project, false);
  const std::vector<uint8_t> firstMasked = PersistedDtm(project, true);
  loop.AdvanceTime(60000);  // beyond every availability window
  const std::vector<uint8_t> later = PersistedDtm(project, false);
  EXPECT_NE(first, later);  // the protection's save time
  EXPECT_EQ(firstMasked, PersistedDtm(project, true));
  EXPECT_TRUE(project.Teardown()) << project.Log().Text();
}

}  // namespace
