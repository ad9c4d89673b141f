#pragma once
// The frame's communication channel to the simulated transmitter: IFdtCommunication on a message
// loop. A serial link: each request is answered `latency` ms after the link is free (after the
// request call has returned), or, in in-call mode, inside the request call. ConnectRequest checks
// the protocol id and keeps the callback until the connection ends (disconnect answered, abort)
// or Close(); requests without a connection are refused.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "devicesim/Transmitter.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"

namespace kv::devicesim {

struct ChannelOptions {
  // Milliseconds from the link being free to the answer (a single shot of the loop, so also
  // below the periodic timers' 10 ms minimum); 0 posts it.
  uint32_t latency = 20;
  // Answers inside the request call instead of later.
  bool inCall = false;
};

class SimChannel final : public ComObject<SimChannel, IFdtCommunication> {
public:
  // The loop must outlive the channel.
  SimChannel(MessageLoop& loop, std::shared_ptr<Transmitter> transmitter, ChannelOptions options = {});
  ~SimChannel() override;

  HRESULT ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId, const std::string& protocolId,
                         const std::string& request, VARIANT_BOOL* result) override;
  HRESULT DisconnectRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) override;
  HRESULT TransactionRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) override;
  // Ends the connection silently: no answer, pending answers dropped, the callback released.
  HRESULT Abort(const std::string& communicationReference) override;
  HRESULT GetSupportedProtocols(std::string* result) override;
  HRESULT SequenceBegin(const std::string& document, VARIANT_BOOL* result) override;
  HRESULT SequenceStart(const std::string& document, VARIANT_BOOL* result) override;
  HRESULT SequenceEnd(const std::string& document, VARIANT_BOOL* result) override;

  // The frame takes the channel back: the device's connection ends, pending answers are dropped
  // and the callback is released.
  void Close();

  Transmitter& Device() { return *transmitter_; }
  const std::shared_ptr<Transmitter>& SharedDevice() const { return transmitter_; }
  ChannelOptions& Options() { return options_; }
  bool HoldsCallback() const { return callback_ != nullptr; }
  std::size_t PendingAnswers() const { return pending_.size(); }
  // Requests the channel took (answered or not).
  uint32_t RequestsTaken() const { return taken_; }

private:
  enum class Member { Connect, Disconnect, Transaction };
  struct Delivery {
    Member member;
    std::string invokeId;
    Exchange exchange;
  };
  struct Alive;

  HRESULT Take(Member member, IFdtCommunicationEvents* callback, const std::string& invokeId,
               const std::string& request, VARIANT_BOOL* result);
  void Schedule(Delivery delivery);
  void Deliver(const Delivery& delivery);
  void EndConnection();

  MessageLoop& loop_;
  std::shared_ptr<Transmitter> transmitter_;
  ChannelOptions options_;
  ComPtr<IFdtCommunicationEvents> callback_;
  std::shared_ptr<Alive> alive_;
  // Delivery number and its single shot (0: posted), in the order scheduled: a few at a time.
  std::vector<std::pair<uint64_t, TimerId>> pending_;
  uint64_t nextDelivery_ = 1;
  bool linkBusy_ = false;
  uint32_t linkFreeTick_ = 0;
  uint32_t taken_ = 0;
};

ComPtr<SimChannel> CreateSimChannel(MessageLoop& loop, std::shared_ptr<Transmitter> transmitter,
                                    ChannelOptions options = {});

}  // namespace kv::devicesim
