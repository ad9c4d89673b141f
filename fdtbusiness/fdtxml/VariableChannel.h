#pragma once
// clsFDT12Channel ("KvFdtBusiness.clsFDT12Channel"): one object-model variable presented as an FDT
// process channel. A client binds it to a variable with InitNew and may link other channel objects
// as its lower range, upper range and unit channels; the channel document is built on every
// request from the template fdtpb_variable.xml and the command templates fdtpb_command<n>.xml.
// The DTM itself hands the frame the GSD and dummy channels (Channels.h), not these.

#include <cstdint>
#include <memory>
#include <string>

#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"

struct IDDContext;
struct ICDDVariable;
struct IFdtModelProvider;

namespace kv::fdtbusiness {

// The PROFIBUS protocol identifier; any other identifier gets "<FDT/>".
inline constexpr const char* kProfibusProtocolId = "036D1498-387B-11D4-86E1-00E0987270B9";
inline constexpr const char* kVariableChannelTemplate = "fdtpb_variable.xml";

struct IFDT12Channel : IUnknown {
  KV_INTERFACE_ID("{7B4E2A90-C1D3-4F58-A6E7-2D9035B8C14F}");
  virtual HRESULT get_ChannelName(std::string* name) = 0;
  virtual HRESULT put_Protected(VARIANT_BOOL value) = 0;
  // Held, not used in the document.
  virtual HRESULT putref_AlarmCode(IFDT12Channel* channel) = 0;
  virtual HRESULT putref_LowerRange(IFDT12Channel* channel) = 0;
  virtual HRESULT putref_UpperRange(IFDT12Channel* channel) = 0;
  virtual HRESULT putref_UnitRange(IFDT12Channel* channel) = 0;
  // A command of -1 is none; otherwise the number of its template fdtpb_command<n>.xml.
  virtual HRESULT InitNew(const std::string& channelName, IDDContext* model, IFdtModelProvider* modelProvider,
                          ICDDVariable* variable, int16_t readCommand, int16_t writeCommand) = 0;

protected:
  ~IFDT12Channel() = default;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID kVariableChannelClassId =
    MakeGuid("{2C8F61D4-93A7-4B05-8E1C-57D0A3F9B6E2}");
inline constexpr const char* kVariableChannelProgId = "KvFdtBusiness.clsFDT12Channel";

// The channel references of the document: "<fdt:ChannelReference idref=.../>" and the lower range,
// upper range and unit elements around one.
class clsXmlChannelConverter {
public:
  void ComponentModel(IUnknown* context) { converter_.ComponentModel(context); }
  clsXmlConverter& xmlConverter() { return converter_; }
  static std::string xmlConvertChannelReference(const std::string& reference);
  static std::string xmlConvertLowerRange(const std::string& reference);
  static std::string xmlConvertUpperRange(const std::string& reference);
  static std::string xmlConvertUnit(const std::string& reference);

private:
  clsXmlConverter converter_;
};

class clsFDT12Channel final : public ComObject<clsFDT12Channel, IFDT12Channel, IFdtChannel> {
public:
  clsFDT12Channel();
  HRESULT get_ChannelName(std::string* name) override;
  HRESULT put_Protected(VARIANT_BOOL value) override;
  HRESULT putref_AlarmCode(IFDT12Channel* channel) override;
  HRESULT putref_LowerRange(IFDT12Channel* channel) override;
  HRESULT putref_UpperRange(IFDT12Channel* channel) override;
  HRESULT putref_UnitRange(IFDT12Channel* channel) override;
  HRESULT InitNew(const std::string& channelName, IDDContext* model, IFdtModelProvider* modelProvider,
                  ICDDVariable* variable, int16_t readCommand, int16_t writeCommand) override;

  // IFdtChannel. GetChannelParameters fails before InitNew, and with a unit channel but no lower
  // or upper range channel. SetChannelParameters changes nothing and answers False.
  HRESULT GetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               std::string* result) override;
  HRESULT GetChannelPath(std::string* result) override;
  HRESULT SetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               const std::string& xmlDocument, VARIANT_BOOL* result) override;

protected:
  ~clsFDT12Channel() override;

private:
  std::string BuildDocument();

  ComPtr<IDDContext> model_;
  std::unique_ptr<clsXmlChannelConverter> converter_;
  ComPtr<IFdtModelProvider> provider_;
  ComPtr<ICDDVariable> variable_;
  std::string channelName_;
  int16_t readCommand_ = -1;
  int16_t writeCommand_ = -1;
  ComPtr<IFDT12Channel> alarmCode_;
  ComPtr<IFDT12Channel> lowerRange_;
  ComPtr<IFDT12Channel> upperRange_;
  ComPtr<IFDT12Channel> unitRange_;
  bool protected_ = true;
};

}  // namespace kv::fdtbusiness
