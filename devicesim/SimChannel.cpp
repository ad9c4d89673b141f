/*
 * Passes requests to a simulated transmitter and returns its answers through the callback given at
 * connect, either inside the call or later from the message loop. Connect, disconnect and
 * transaction all go through Take, which either finishes at once or makes a Delivery for Schedule
 * or Deliver. Each queued delivery has an entry in pending_, and removing the entry cancels it.
 * EndConnection clears that list, frees the link and releases the callback, after which only a
 * connect is accepted.
 */
#include "devicesim/SimChannel.h"

#include <algorithm>

#include "platform/com/ErrorInfo.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::devicesim {

// Shared with the loop's pending calls, which must not reach a destroyed channel.
struct SimChannel::Alive {
  // Set to null by the destructor; queued calls test it before touching the channel.
  SimChannel* channel;
};

SimChannel::SimChannel(MessageLoop& loop, std::shared_ptr<Transmitter> transmitter, ChannelOptions options)
    : loop_(loop),
      transmitter_(std::move(transmitter)),
      options_(options),
      alive_(std::make_shared<Alive>(Alive{this})) {
  // A null argument gets a transmitter of its own, so the other methods use the pointer unchecked.
  if (!transmitter_) transmitter_ = std::make_shared<Transmitter>();
}

SimChannel::~SimChannel() {
  alive_->channel = nullptr;
  for (const auto& [number, timer] : pending_)
    if (timer != 0) loop_.StopTimer(timer);
}

ComPtr<SimChannel> CreateSimChannel(MessageLoop& loop, std::shared_ptr<Transmitter> transmitter,
                                    ChannelOptions options) {
  return MakeCom<SimChannel>(loop, std::move(transmitter), options);
}

HRESULT SimChannel::ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId,
                                   const std::string& protocolId, const std::string& request, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (!callback) return E_POINTER;
  if (protocolId != fdt::kProtocolProfibusDpV1) {
    transmitter_->Note("! connect refused: protocol \"" + protocolId + "\" is not PROFIBUS DP/V1");
    return S_OK;
  }
  return Take(Member::Connect, callback, invokeId, request, result);
}

HRESULT SimChannel::DisconnectRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) {
  return Take(Member::Disconnect, nullptr, invokeId, request, result);
}

HRESULT SimChannel::TransactionRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) {
  return Take(Member::Transaction, nullptr, invokeId, request, result);
}

// S_OK alone does not mean acceptance: a refusal returns S_OK with the result 0, and a taken
// request sets it to -1, the COM value for true.
HRESULT SimChannel::Take(Member member, IFdtCommunicationEvents* callback, const std::string& invokeId,
                         const std::string& request, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (member != Member::Connect && !callback_) {
    transmitter_->Note("! request refused: the channel has no connection");
    return S_OK;
  }
  // The transmitter handles the request now; latency postpones only the answer.
  Exchange exchange = transmitter_->Handle(request);
  if (exchange.fails) {
    return ReportError(E_FAIL, "KvDeviceSim.SimChannel", "The communication channel failed the request.",
                       IFdtCommunication::kIid);
  }
  if (exchange.refused) return S_OK;
  // Stored only after failure and refusal are ruled out, so an unsuccessful connect leaves an
  // existing callback in place.
  if (member == Member::Connect) callback_ = callback;
  ++taken_;
  *result = -1;
  // The request counts as taken although no callback will follow.
  if (!exchange.answered && !exchange.abortReference) {
    if (exchange.endsConnection) EndConnection();
    return S_OK;
  }
  Delivery delivery{member, invokeId, std::move(exchange)};
  if (options_.inCall) {
    // The callback may release the last outside reference; this one keeps the channel alive until
    // Deliver returns.
    ComPtr<SimChannel> keep(this);
    Deliver(delivery);
    return S_OK;
  }
  Schedule(std::move(delivery));
  return S_OK;
}

// Answers share one link and queue behind each other. With a latency of 50, a request at tick 1000
// is due at 1050; one at 1010 waits 40 more, giving a delay of 90 and tick 1100.
void SimChannel::Schedule(Delivery delivery) {
  const uint32_t now = loop_.GetTickCount();
  uint32_t wait = 0;
  if (linkBusy_) {
    const uint32_t ahead = TickDiff(now, linkFreeTick_);
    // A link that became free in the past shows up as a wrapped, very large difference and adds no
    // wait.
    if (ahead < 0x80000000u) wait = ahead;
  }
  const uint32_t delay = wait + options_.latency + delivery.exchange.extraDelay;
  linkBusy_ = true;
  linkFreeTick_ = now + delay;

  const uint64_t number = nextDelivery_++;
  std::weak_ptr<Alive> alive = alive_;
  // The delivery lives in the call itself: one allocation for both.
  auto fire = [alive = std::move(alive), number, delivery = std::move(delivery)] {
    auto a = alive.lock();
    if (!a || !a->channel) return;
    SimChannel* self = a->channel;
    // Looked up by number, since positions shift as other entries are erased.
    const auto it = std::find_if(self->pending_.begin(), self->pending_.end(),
                                 [&](const auto& entry) { return entry.first == number; });
    if (it == self->pending_.end()) return;  // dropped by Close or Abort
    if (it->second != 0) self->loop_.StopTimer(it->second);
    // Removed before delivery, so that the pending_.empty() test in Deliver does not count this
    // answer itself.
    self->pending_.erase(it);
    ComPtr<SimChannel> keep(self);
    self->Deliver(delivery);
  };
  pending_.emplace_back(number, 0);
  if (delay == 0) {
    // Even without delay the answer waits for the loop, so it does not arrive inside the request.
    // The entry's timer stays 0, meaning there is none to stop.
    loop_.Post(std::move(fire));
  } else {
    pending_.back().second = loop_.StartSingleShot(delay, std::move(fire));
  }
}

void SimChannel::Deliver(const Delivery& d) {
  // A local reference, because EndConnection may clear the member before the answer is sent
  // through it.
  ComPtr<IFdtCommunicationEvents> callback = callback_;
  if (!callback) return;
  const Exchange& ex = d.exchange;
  if (ex.abortReference) {
    // Closed first, so the callback finds the channel free for a new connect. An abort replaces
    // any answer.
    EndConnection();
    kv::IgnoreFailed(callback->OnAbort(*ex.abortReference), "OnAbort");
    return;
  }
  // A connection that ends, or a connect the device did not open, gives the callback back; before
  // the answer goes out, so that the callback may connect again inside it.
  if (ex.endsConnection || (d.member == Member::Connect && !transmitter_->Connected() && pending_.empty()))
    EndConnection();
  // Made once, so both copies of a duplicated answer carry the same foreign id.
  const std::string otherInvokeId = ex.otherInvokeId ? NewGuidText() : std::string();
  const std::string& invokeId = ex.otherInvokeId ? otherInvokeId : d.invokeId;
  const int times = ex.duplicate ? 2 : 1;
  for (int i = 0; i < times; ++i) {
    switch (d.member) {
      case Member::Connect:
        kv::IgnoreFailed(callback->OnConnectResponse(invokeId, ex.answer), "OnConnectResponse");
        break;
      case Member::Disconnect:
        kv::IgnoreFailed(callback->OnDisconnectResponse(invokeId, ex.answer), "OnDisconnectResponse");
        break;
      case Member::Transaction:
        kv::IgnoreFailed(callback->OnTransactionResponse(invokeId, ex.answer), "OnTransactionResponse");
        break;
    }
  }
}

void SimChannel::EndConnection() {
  for (const auto& [number, timer] : pending_)
    if (timer != 0) loop_.StopTimer(timer);
  // This is what cancels posted calls, which have no timer: they no longer find their number.
  pending_.clear();
  linkBusy_ = false;
  callback_ = nullptr;
}

HRESULT SimChannel::Abort(const std::string& communicationReference) {
  transmitter_->Abort(communicationReference);
  EndConnection();
  return S_OK;
}

void SimChannel::Close() {
  // The reference is read while the connection still exists; without one, only the channel's own
  // state is reset.
  if (transmitter_->Connected()) transmitter_->Abort(transmitter_->Reference());
  EndConnection();
}

HRESULT SimChannel::GetSupportedProtocols(std::string* result) {
  if (!result) return E_POINTER;
  *result = std::string(fdt::kProtocolProfibusDpV1);
  return S_OK;
}

// Sequences are declined by a 0 result with S_OK; start and end share this answer.
HRESULT SimChannel::SequenceBegin(const std::string&, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return S_OK;
}
HRESULT SimChannel::SequenceStart(const std::string& d, VARIANT_BOOL* result) { return SequenceBegin(d, result); }
HRESULT SimChannel::SequenceEnd(const std::string& d, VARIANT_BOOL* result) { return SequenceBegin(d, result); }

}  // namespace kv::devicesim
