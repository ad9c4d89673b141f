/*
 * Turns an error number into its German description and raises both as an AutomationError under
 * the library's source name. The detail is used only by numbers whose text has a place for it;
 * abort, timeout and unknown numbers drop it. An unknown number is still raised unchanged, with a
 * general text.
 */
#include "fdtbusiness/shared/WendrakeError.h"

#include "platform/com/ErrorInfo.h"

namespace kv::fdtbusiness {

std::string ErrorDescription(int32_t number, const std::string& detail) {
  switch (number) {
    case kErrInvalidDownloadParameter: return "Ungültiger Downloadparameter " + detail;
    case kErrInvalidUploadParameter: return "Ungültiger Uploadparameter " + detail;
    case kErrDeviceTypeNotSupported: return "Der Gerätetyp \"" + detail + "\" wird vom Treiber %s nicht unterstützt";
    case kErrUserInterfaceNotSupported:
      return "Der Benutzerinterfacetyp \"" + detail + "\" wird vom Treiber " + detail + " nicht unterstützt";
    case kErrUserAbort: return "Benutzer Abbruch!";
    case kErrCommunicationFailed: return "Kommunikation fehlgeschlagen (" + detail + ")";
    case kErrCommunicationTimeout: return "Kommunikations TIMEOUT";
    default: return "Unbekannter Fehler";
  }
}

void RaiseError(int32_t number, const std::string& detail) {
  throw AutomationError(number, kErrorSource, ErrorDescription(number, detail));
}

}  // namespace kv::fdtbusiness
