#pragma once
// The business object driven as a frame drives it: the frame stand-in's recording container, the
// simulated transmitter behind a channel, the real model on the device package and the real job
// handler (its jobs stay queued until the test pumps the loop).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devicesim/SimChannel.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"
#include "frame/FrameDocuments.h"

namespace botest {

inline constexpr const char kTag[] = "DTM_7";

struct FrameMembersRig : BusinessRig {
  kv::frame::EventLog log{loop};
  ComPtr<kv::frame::FrameContainer> container;
  std::shared_ptr<kv::devicesim::Transmitter> device = std::make_shared<kv::devicesim::Transmitter>();
  ComPtr<kv::devicesim::SimChannel> channel;
  ComPtr<clsFDT12BusinessObject> bo;

  void SetUp() override {
    BusinessRig::SetUp();
    container = kv::MakeCom<kv::frame::FrameContainer>(loop, log);
    channel = kv::devicesim::CreateSimChannel(loop, device);
    bo = kv::MakeCom<clsFDT12BusinessObject>();
  }
  void TearDown() override {
    bo = nullptr;
    if (channel) channel->Close();
  }

  static bool Flag(VARIANT_BOOL b) { return b != VARIANT_FALSE; }

  bool Environment() {
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(bo->Environment(kTag, container.Get(), &b), S_OK);
    return Flag(b);
  }
  bool InitNew(const std::string& device = kDevice) {
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(bo->InitNew(kv::frame::DeviceTypeDocument(device), &b), S_OK);
    return Flag(b);
  }
  bool Config(int role) {
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(bo->Config(kv::frame::UserInformationDocument(static_cast<kv::fdt::UserRole>(role), "P", "U"), &b), S_OK);
    return Flag(b);
  }
  bool SetCommunication() {
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(bo->SetCommunication(channel.Get(), &b), S_OK);
    return Flag(b);
  }

  // Drives the DTM through the frame's members to Running (2), Configured (5) or
  // CommunicationSet (10); any other state is then set directly.
  void Reach(int32_t state, int role = 3) {
    ASSERT_TRUE(Environment());
    if (state == kv::fdtbusiness::fdtNewEnabled) return;
    ASSERT_TRUE(InitNew());
    if (state != kv::fdtbusiness::fdtRunning) {
      ASSERT_TRUE(Config(role));
    }
    if (state == kv::fdtbusiness::fdtCommunicationSet || state == kv::fdtbusiness::fdtOnline ||
        state == kv::fdtbusiness::fdtGoingOnline || state == kv::fdtbusiness::fdtGoingOffline) {
      ASSERT_TRUE(SetCommunication());
    }
    if (bo->FDTDTMState() != state) {
      ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    }
  }

  IDDContext* Context() {
    ComPtr<IDDContext> context;
    EXPECT_EQ(bo->get_ContextObject(context.ReleaseAndGetAddressOf()), S_OK);
    return context.Get();  // the business object keeps it
  }
  std::size_t Jobs() const { return bo->JobHandler() ? bo->JobHandler()->JobCount() : 0; }
};

}  // namespace botest
