/*
 * Decides from constant tables which moves the online state and the connection-check state may
 * make and which changes are reported, and matches text against wildcard patterns. Nothing here
 * keeps or changes a state: the caller passes the current one in and gets back a verdict or a row
 * naming the steps to run. States are turned into single bits, so that one row can accept several
 * source states in one mask. Pattern matching stands apart from this: both strings are decoded to
 * code points and then compared.
 */
#include "fdtbusiness/comm/ConnectionStates.h"

#include "platform/text/Utf16.h"

#include <array>
#include <vector>

#include "fdtbusiness/comm/CommInterfaces.h"

namespace kv::fdtbusiness {
namespace {

constexpr uint32_t CheckBit(int32_t state) {
  return state >= ccsInitial && state <= ccsNoDevice ? 1u << (state + 1) : 0;
}

// requested check state -> the states it may be reached from.
constexpr struct {
  int32_t requested;
  // No state lists itself as a source. ccsCheckInProgress is a source only for ccsChecked and
  // ccsWrongDevice, so by this table a running check has to end before the state can go elsewhere.
  uint32_t from;
} kCheckMoves[] = {
    {ccsNotActive, CheckBit(ccsInitial) | CheckBit(ccsConnecting) | CheckBit(ccsCheckRequest) | CheckBit(ccsChecked) |
                       CheckBit(ccsWrongDevice) | CheckBit(ccsNoDevice)},
    {ccsConnecting, CheckBit(ccsNotActive) | CheckBit(ccsWrongDevice) | CheckBit(ccsNoDevice)},
    {ccsCheckRequest, CheckBit(ccsConnecting) | CheckBit(ccsChecked)},
    {ccsCheckInProgress, CheckBit(ccsCheckRequest)},
    {ccsChecked, CheckBit(ccsCheckInProgress)},
    {ccsWrongDevice, CheckBit(ccsCheckInProgress)},
    {ccsNoDevice, CheckBit(ccsConnecting) | CheckBit(ccsCheckRequest) | CheckBit(ccsChecked)},
};

// A state's bit comes from its position here, not from its value: DTMOnlineStateConnected is at
// index 8 and gets 0x100. A state missing from the list gets 0 and matches no row's mask.
constexpr std::array<int32_t, 9> kOnlineStates = {
    DTMOnlineStateNoConnection, DTMOnlineStateNotConnected,     DTMOnlineStateNoDevice,
    DTMOnlineStateWrongDevice,  DTMOnlineStatePrepareDisonnect, DTMOnlineStateDisconnecting,
    DTMOnlineStateConnecting,   DTMOnlineStateCheckConnection,  DTMOnlineStateConnected};

constexpr uint32_t Bit(int32_t state) {
  for (std::size_t i = 0; i < kOnlineStates.size(); ++i)
    if (kOnlineStates[i] == state) return 1u << i;
  return 0;
}

using S = OnlineStep;
// The numbers in these names stand for states as kTransitions pairs them: 1 is NotConnected, 2
// NoDevice, 20 Connecting, 21 CheckConnection, 100 Connected. The order within a list matters.
constexpr S kTo0From1[] = {S::Write};
constexpr S kTo1From0[] = {S::Write, S::RetriesReset, S::NotifyOnline};
constexpr S kTo1From11[] = {S::Write, S::FdtCommunicationSet, S::NotifyOffline, S::TimerRule};
constexpr S kTo1From20[] = {S::Write, S::NotifyOffline};
constexpr S kTo1From21Or100[] = {S::Write, S::NotifyOffline, S::TimerRule};
constexpr S kTo2From20[] = {S::GuardNoDevice, S::ResultNoDevice, S::NotifyOffline,       S::FailTransferJobs,
                            S::Write,         S::RecoverFlag,    S::PrepareAndDisconnect};
// A device that fails its check (its directory unread) ends the attempt as a failed connect does:
// the transfers waiting for it fail, and the connection left open behind it is ended, so that the
// next connect (or the recovery) starts afresh.
constexpr S kTo2From21[] = {S::GuardNoDevice, S::ResultNoDevice, S::NotifyOffline,       S::FailTransferJobs,
                            S::RecoverFlag,   S::Write,          S::PrepareAndDisconnect};
constexpr S kTo2From100[] = {S::GuardNoDevice, S::ResultAbort, S::NotifyOffline, S::Write};
// Among these lists only this one has ForceOn and only kTo100From21 has ForceOff, so a wrong
// device's mark is taken back by a later successful check.
constexpr S kTo3From21[] = {S::ResultCommError, S::NotifyOffline,       S::Write, S::CheckWrongDevice, S::RecoverOff,
                            S::ForceOn,         S::PrepareAndDisconnect};
constexpr S kTo10From20[] = {S::Write, S::CheckNotActive, S::PrepareDisconnect};
constexpr S kTo10[] = {S::Write, S::PrepareDisconnect};
constexpr S kTo11From10[] = {S::Write, S::DisConnectRequest};
// The request goes last, so that whatever it sets off finds the state already written and the
// abort flag cleared.
constexpr S kTo20From1[] = {S::GuardConnecting, S::ResultSuccess,  S::AbortOff,
                            S::Write,           S::FdtGoingOnline, S::SendConnectRequest};
constexpr S kTo21From20[] = {S::Write, S::FdtOnline, S::CheckRequest};
// NotifyIfRecovering has to come before RecoverOff, which ends the condition it depends on.
constexpr S kTo100From21[] = {S::Write,      S::ResultSuccess, S::RetriesReset, S::NotifyIfRecovering,
                              S::RecoverOff, S::ForceOff};
constexpr S kTo100From11[] = {S::RecoverOff, S::Write};

// No pair of requested and current state appears in two rows, so the row order is free. NoDevice
// and WrongDevice are left only through PrepareDisonnect, and Connected is reached only from
// CheckConnection or Disconnecting.
const OnlineTransition kTransitions[] = {
    {DTMOnlineStateNoConnection, Bit(DTMOnlineStateNotConnected), kTo0From1},
    {DTMOnlineStateNotConnected, Bit(DTMOnlineStateNoConnection), kTo1From0},
    {DTMOnlineStateNotConnected, Bit(DTMOnlineStateDisconnecting), kTo1From11},
    {DTMOnlineStateNotConnected, Bit(DTMOnlineStateConnecting), kTo1From20},
    {DTMOnlineStateNotConnected, Bit(DTMOnlineStateCheckConnection) | Bit(DTMOnlineStateConnected), kTo1From21Or100},
    {DTMOnlineStateNoDevice, Bit(DTMOnlineStateConnecting), kTo2From20},
    {DTMOnlineStateNoDevice, Bit(DTMOnlineStateCheckConnection), kTo2From21},
    {DTMOnlineStateNoDevice, Bit(DTMOnlineStateConnected), kTo2From100},
    {DTMOnlineStateWrongDevice, Bit(DTMOnlineStateCheckConnection), kTo3From21},
    {DTMOnlineStatePrepareDisonnect, Bit(DTMOnlineStateConnecting), kTo10From20},
    {DTMOnlineStatePrepareDisonnect,
     Bit(DTMOnlineStateNoDevice) | Bit(DTMOnlineStateWrongDevice) | Bit(DTMOnlineStateCheckConnection) |
         Bit(DTMOnlineStateConnected),
     kTo10},
    {DTMOnlineStateDisconnecting, Bit(DTMOnlineStatePrepareDisonnect), kTo11From10},
    {DTMOnlineStateConnecting, Bit(DTMOnlineStateNotConnected), kTo20From1},
    {DTMOnlineStateCheckConnection, Bit(DTMOnlineStateConnecting), kTo21From20},
    {DTMOnlineStateConnected, Bit(DTMOnlineStateCheckConnection), kTo100From21},
    {DTMOnlineStateConnected, Bit(DTMOnlineStateDisconnecting), kTo100From11},
};

// Some changes are reported depending on a recovery: Connecting to NotConnected only during one,
// NotConnected to Connecting only outside one.
enum class When : uint8_t { Always, Recovering, NotRecovering };
constexpr struct {
  int32_t newState;
  uint32_t oldMask;
  When when;
} kReports[] = {
    {DTMOnlineStateNotConnected,
     Bit(DTMOnlineStateDisconnecting) | Bit(DTMOnlineStateCheckConnection) | Bit(DTMOnlineStateConnected),
     When::Always},
    {DTMOnlineStateNotConnected, Bit(DTMOnlineStateConnecting), When::Recovering},
    {DTMOnlineStateConnecting, Bit(DTMOnlineStateNotConnected), When::NotRecovering},
    {DTMOnlineStateConnected, Bit(DTMOnlineStateCheckConnection), When::Recovering},
    {DTMOnlineStateNoDevice, Bit(DTMOnlineStateConnecting) | Bit(DTMOnlineStateCheckConnection), When::NotRecovering},
    {DTMOnlineStateNoDevice, Bit(DTMOnlineStateConnected), When::Always},
};

// The code points of a UTF-8 text. A byte that starts no valid sequence (an overlong form among
// them, so that "\xC0\xA3" never becomes a pattern's "#") stands for itself.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = DecodeUtf8At(text, i, point);
    if (length == 0) {
      // Without the cast a byte such as 0xE9 could be negative as a char and widen to a huge
      // value; with it, the byte becomes U+00E9.
      out.push_back(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out.push_back(point);
    i += length;
  }
  return out;
}

bool Match(const std::vector<char32_t>& text, std::size_t t, const std::vector<char32_t>& pattern, std::size_t p) {
  // Iterative with one back-tracking point for the last "*".
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    bool stepped = false;
    if (p < pattern.size()) {
      const char32_t c = pattern[p];
      if (c == U'*') {
        starP = p++;
        starT = t;
        continue;
      }
      if (c == U'?') {
        stepped = true;
        ++p;
      } else if (c == U'#') {
        if (text[t] >= U'0' && text[t] <= U'9') {
          stepped = true;
          ++p;
        }
      } else if (c == U'[') {
        std::size_t close = p + 1;
        while (close < pattern.size() && pattern[close] != U']') ++close;
        if (close < pattern.size()) {
          std::size_t first = p + 1;
          // Only a "!" right after the bracket negates. There are no ranges: "[0-9]" accepts 0,
          // the hyphen and 9. "[]" accepts nothing, "[!]" any one character.
          const bool negate = first < close && pattern[first] == U'!';
          if (negate) ++first;
          bool found = false;
          for (std::size_t k = first; k < close; ++k)
            if (pattern[k] == text[t]) found = true;
          if (found != negate) {
            stepped = true;
            p = close + 1;
          }
        } else if (text[t] == c) {  // an unclosed "[" stands for itself
          stepped = true;
          ++p;
        }
      } else if (text[t] == c) {
        stepped = true;
        ++p;
      }
    }
    if (stepped) {
      ++t;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    // Lets the last star take one more character and retries behind it. For "AB12" and "*#", the
    // star takes A and B, "#" matches 1 but text remains, so the star takes 1 too and "#" matches
    // 2.
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

// Repeating the current state is refused too, so a caller that accepts it has to test for it
// first.
bool CheckStateMoveAllowed(int32_t current, int32_t requested) {
  for (const auto& move : kCheckMoves)
    if (move.requested == requested) return (move.from & CheckBit(current)) != 0;
  return false;
}

uint32_t OnlineStateBit(int32_t state) { return Bit(state); }

const OnlineTransition* FindOnlineTransition(int32_t requested, int32_t current) {
  const uint32_t bit = Bit(current);
  if (bit == 0) return nullptr;
  for (const OnlineTransition& row : kTransitions)
    if (row.requested == requested && (row.fromMask & bit)) return &row;
  return nullptr;
}

bool MustReportOnlineChange(int32_t newState, int32_t oldState, bool inRecoverConnection) {
  const uint32_t bit = Bit(oldState);
  for (const auto& row : kReports) {
    if (row.newState != newState || !(row.oldMask & bit)) continue;
    switch (row.when) {
      case When::Always: return true;
      case When::Recovering: return inRecoverConnection;
      case When::NotRecovering: return !inRecoverConnection;
    }
  }
  return false;
}

// Decoding first makes "?" stand for one character, not one byte: a two-byte letter needs a single
// "?". The whole text has to match, and letter case counts.
bool MatchesPattern(std::string_view text, std::string_view pattern) {
  return Match(CodePoints(text), 0, CodePoints(pattern), 0);
}

}  // namespace kv::fdtbusiness
