#pragma once
// The two state machines of the communication wrapper as data: which check-state moves are
// allowed, which online-state transitions exist and the steps each runs in order, and which
// online-state changes are reported to the user interfaces and the frame. The pattern rule of the
// device identity check is here too, as a pure function.

#include <cstdint>
#include <span>
#include <string_view>

namespace kv::fdtbusiness {

// The DTM online states (__BRV__DTMOnlineState).
enum DtmOnlineState : int32_t {
  DTMOnlineStateNoConnection = 0,
  DTMOnlineStateNotConnected = 1,
  DTMOnlineStateNoDevice = 2,
  DTMOnlineStateWrongDevice = 3,
  DTMOnlineStatePrepareDisonnect = 10,
  DTMOnlineStateDisconnecting = 11,
  DTMOnlineStateConnecting = 20,
  DTMOnlineStateCheckConnection = 21,
  DTMOnlineStateConnected = 100,
};

// True when the check state may move from `current` to `requested` (the same state counts as
// allowed only through CheckConnectionState's own rule, not here).
bool CheckStateMoveAllowed(int32_t current, int32_t requested);

// One step of an online-state transition.
enum class OnlineStep : uint8_t {
  Write,                // SetOnlineStateVariable(requested)
  NotifyOnline,         // IDDGUI::NotifyConnectionStatusChange(true)
  NotifyOffline,        // IDDGUI::NotifyConnectionStatusChange(false)
  NotifyIfRecovering,   // NotifyConnectionStatusChange(true) while recovering
  FdtCommunicationSet,  // FDT state 10
  FdtGoingOnline,       // FDT state 8
  FdtOnline,            // FDT state 7
  TimerRule,            // start the reconnect timer when a recovery may go on
  RetriesReset,
  GuardNoDevice,    // CheckConnectionState(ccsNoDevice); the row ends with false when refused
  GuardConnecting,  // CheckConnectionState(ccsConnecting); refused: the row counts as not found
  ResultSuccess,    // ConnectionResult := 0
  ResultAbort,      // -2
  ResultNoDevice,   // -3
  ResultCommError,  // -4
  FailTransferJobs,
  RecoverFlag,  // InRecoverConnection := !ForceDisconnect && AutoReconnect && retries > 0
  RecoverOff,
  ForceOn,
  ForceOff,
  AbortOff,
  CheckNotActive,  // CheckConnectionState(ccsNotActive), result ignored
  CheckWrongDevice,
  CheckRequest,
  PrepareAndDisconnect,  // ProcessOnlineState(10) and, when true, ProcessOnlineState(11)
  PrepareDisconnect,
  DisConnectRequest,
  SendConnectRequest,
};

struct OnlineTransition {
  int32_t requested;
  uint32_t fromMask;  // bit i: from state i of kOnlineStateBits
  std::span<const OnlineStep> steps;
};

// The bit of an online state in a fromMask (0 for an undefined state).
uint32_t OnlineStateBit(int32_t state);
// The transition from `current` to `requested`; null when the table has none.
const OnlineTransition* FindOnlineTransition(int32_t requested, int32_t current);

// Whether a change of the online state is reported (GUIs and frame).
bool MustReportOnlineChange(int32_t newState, int32_t oldState, bool inRecoverConnection);

// The case-sensitive text pattern rule, per code point: "?" one character, "*" any run, "#" one
// digit, "[list]" one character of the list, "[!list]" one not in it; others match themselves.
bool MatchesPattern(std::string_view text, std::string_view pattern);

}  // namespace kv::fdtbusiness
