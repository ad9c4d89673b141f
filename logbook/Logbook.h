#pragma once
// The public face of KvStdControlsExt: the logbook page ("KvStdControlsExt.ctrlLogbook": IDDGUI,
// IGUICtrl, IDDPrint, IWidgetControl and ILogbookPage), which starts, stops, resumes and resets
// the device's logbook through device-description methods, lists its entries and documents them
// for function 10008.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/com/ComServer.h"

struct IDDContext;

namespace kv::logbook {

// What the page asks of the device, by item name, on the online data set. Every member throws
// LogbookFailure (or OverflowError of LogbookForms.h) when the call fails or the device
// description does not define the name.
class LogbookEngine {
public:
  virtual ~LogbookEngine() = default;
  virtual std::string DeviceName() = 0;
  // Runs a method in the context of the menu Page_logbook's data-set object; its response is not
  // examined.
  virtual void RunMethod(const std::string& method) = 0;
  // The value the online data set holds now, as an integer or as text (no device transaction).
  virtual int32_t IntValue(const std::string& variable) = 0;
  virtual std::string TextValue(const std::string& variable) = 0;
  // The variable read from the device through the engine, as text.
  virtual std::string ReadText(const std::string& variable) = 0;
};

// A failed call (the thread's error record holds what the callee reported).
struct LogbookFailure {
  HRESULT hr;
};

// The engine calls of the page over an object-model context.
std::shared_ptr<LogbookEngine> MakeContextEngine(IDDContext* context);

std::span<const kv::ComClassInfo> LogbookClasses();

}  // namespace kv::logbook

// The logbook page's own member.
struct ILogbookPage : IUnknown {
  KV_INTERFACE_ID("{3A7C51E2-9B04-4D6F-8E21-5C0F7A9D2B01}");
  // Replaces the engine calls made over the context of Initialize (null: the context's again).
  virtual HRESULT UseEngine(std::shared_ptr<kv::logbook::LogbookEngine> engine) = 0;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlLogbook =
    kv::MakeGuid("{3A7C51E2-9B04-4D6F-8E21-5C0F7A9D2B02}");
inline constexpr const char* kProgIdLogbook = "KvStdControlsExt.ctrlLogbook";
inline constexpr int32_t kLogbookFunctionId = 10008;
