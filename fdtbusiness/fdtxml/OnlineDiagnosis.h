#pragma once
// The documents of the frame's online diagnosis: the device status and the online compare's
// answers, filled from the templates of the library's template folder (read anew on every call).

#include <string>

struct IDDContext;

namespace kv::fdtbusiness {

inline constexpr const char* kDeviceStatusTemplate = "DtmOnlineDeviceStatus.xml";
inline constexpr const char* kCompareEqualTemplate = "DtmOnlineCompareEqual.xml";
inline constexpr const char* kCompareNotEqualTemplate = "DtmOnlineCompareNotEqual.xml";
inline constexpr const char* kCompareComErrorTemplate = "DtmOnlineCompareComError.xml";
// The system tag that the communication-error template holds wherever the DTM's tag belongs.
inline constexpr const char* kSampleSystemTag = "KV_SAMPLE_SYSTEM_TAG";

// The device-status document for a status information text and flag (an empty flag is "ok").
// A missing template raises AutomationError E_FAIL ("Cannot load XML Template: ...").
std::string DeviceStatusDocument(const std::string& statusInformation, const std::string& statusFlag);
// The device status as the context's online data set gives it, as document.
std::string GetDeviceStatusDocument(IDDContext* context);

// The compare answers; each raises AutomationError E_FAIL when its template is missing or empty.
std::string CompareEqualDocument();
std::string CompareComErrorDocument(const std::string& systemTag);
// The not-equal answer with the device status information (the element left out when there is
// none).
std::string CompareNotEqualDocument(const std::string& statusInformation);
std::string GetCompareNotEqualDocument(IDDContext* context);

}  // namespace kv::fdtbusiness
