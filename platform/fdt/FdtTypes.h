#pragma once
// Fixed values of the FDT 1.2 world that DTMs and frames share: the type library and component
// category ids, the protocol ids of the PROFIBUS communication documents, the DTM's FDT states,
// the user roles of the user-information document and the DTM's own function ids.

#include <cstdint>
#include <string_view>

#include "platform/com/ComBase.h"

namespace kv::fdt {

// The FDT 1.x type library.
[[gnu::visibility("hidden")]] inline constexpr GUID kLibraryId =
    ::kv::MakeGuid("{036D1471-387B-11D4-86E1-00E0987270B9}");

// Component categories a DTM is registered in: the two FDT categories and the PROFIBUS bus.
[[gnu::visibility("hidden")]] inline constexpr GUID kCategoryDtm =
    ::kv::MakeGuid("{036D1490-387B-11D4-86E1-00E0987270B9}");
[[gnu::visibility("hidden")]] inline constexpr GUID kCategoryDtmDevice =
    ::kv::MakeGuid("{036D1491-387B-11D4-86E1-00E0987270B9}");
[[gnu::visibility("hidden")]] inline constexpr GUID kCategoryProfibusBus =
    ::kv::MakeGuid("{036D1499-387B-11D4-86E1-00E0987270B9}");

// Protocol id of the PROFIBUS DP/V1 communication documents (ConnectRequest's protocol
// argument, the bus category of information documents), written without braces.
inline constexpr std::string_view kProtocolProfibusDpV1 = "036D1499-387B-11D4-86E1-00E0987270B9";
// Protocol id that process-channel parameter documents are asked with.
inline constexpr std::string_view kProtocolProfibusChannel = "036D1498-387B-11D4-86E1-00E0987270B9";

// FDT state of a DTM.
enum class DtmState : int32_t {
  Up = 0,
  NewCreated = 1,
  NewEnabled = 2,
  ExistingCreated = 3,
  Running = 4,
  Configured = 5,
  GoingOffline = 6,
  Online = 7,
  GoingOnline = 8,
  Destroyed = 9,
  CommunicationSet = 10,
  Zombie = 11,
};

// User role of the user-information document's `userLevel`.
enum class UserRole : int32_t {
  Observer = 0,
  Operator = 1,
  Maintenance = 2,
  PlanningEngineer = 3,
};

// The `userLevel` text of a role ("observer", "operator", "maintenance", "planningEngineer").
constexpr std::string_view UserLevelText(UserRole role) {
  switch (role) {
    case UserRole::Operator: return "operator";
    case UserRole::Maintenance: return "maintenance";
    case UserRole::PlanningEngineer: return "planningEngineer";
    case UserRole::Observer: break;
  }
  return "observer";
}

// The role of a `userLevel` text, compared case-sensitively; any other text is observer.
constexpr UserRole UserRoleFromText(std::string_view text) {
  for (UserRole r : {UserRole::Operator, UserRole::Maintenance, UserRole::PlanningEngineer})
    if (text == UserLevelText(r)) return r;
  return UserRole::Observer;
}

// The DTM's own function ids (the standard FDT functions are 0 to 14).
namespace function {
inline constexpr int32_t kAbout = 10000;
inline constexpr int32_t kSimulation = 10001;
inline constexpr int32_t kStatus = 10002;
inline constexpr int32_t kReset = 10003;
inline constexpr int32_t kLockUnlock = 10004;
inline constexpr int32_t kAlarmStatus = 10005;
inline constexpr int32_t kDeviceStatus = 10006;
inline constexpr int32_t kTrend = 10007;
inline constexpr int32_t kLogbook = 10008;
inline constexpr int32_t kReconnect = 10009;
inline constexpr int32_t kRefreshOnlineData = 10010;
}  // namespace function

}  // namespace kv::fdt
