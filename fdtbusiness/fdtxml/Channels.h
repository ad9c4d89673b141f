#pragma once
// The DTM's process channels as the frame sees them (IFdtChannel):
// - clsFDT12SimpleChannel ("KvFdtBusiness.clsFDT12SimpleChannel"): one channel of the GSD channel
//   set-up; its document is a channel template of the device package's data folder, and the
//   protection the frame sets through it goes into the slot's protection variable of the model.
// - clsDummyChannel ("KvFdtBusiness.clsDummyChannel"): the one channel of a device package without
//   a GSD channel set-up ("DummyChannel.xml" of the library's template folder); its protection
//   lives in __BRV__DUMMYCHANNEL_PROCTECTIONSLOT.
// Both read and write the offline data set of the context they are given, and answer the frame
// only in the FDT states in which channels are offered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"

struct IDDContext;

namespace kv::fdtbusiness {

[[gnu::visibility("hidden")]] inline constexpr CLSID kSimpleChannelClassId =
    MakeGuid("{5B0E7C21-9A3D-4F16-8B42-61D0C7E3A915}");
inline constexpr const char* kSimpleChannelProgId = "KvFdtBusiness.clsFDT12SimpleChannel";
[[gnu::visibility("hidden")]] inline constexpr CLSID kDummyChannelClassId =
    MakeGuid("{A7C41D58-2E6B-4C93-9F07-3B8E15D2C6A4}");
inline constexpr const char* kDummyChannelProgId = "KvFdtBusiness.clsDummyChannel";

inline constexpr const char* kDummyChannelId = "DUMMY_CHANNEL_ID";
inline constexpr const char* kDummyChannelTemplate = "DummyChannel.xml";
inline constexpr const char* kDummyProtectionVariable = "__BRV__DUMMYCHANNEL_PROCTECTIONSLOT";

// What a channel template gives: the identifier (from the first "fdt:id" on) and the bit length
// text (from the first "bitLength" on); each stays unset where the text has no such attribute.
struct ChannelTemplateFields {
  std::optional<std::string> id;
  std::optional<std::string> bitLength;
};
ChannelTemplateFields ParseChannelTemplate(std::string_view text);

// One line of a channel reference file: the channel name (first field) and whether the last
// field, when there are two or more, says "INPUT" in any letter case. Blanks around both removed.
// Unset for a line without a name.
struct ChannelReference {
  std::string name;
  bool isInput = false;
};
std::optional<ChannelReference> ParseChannelReference(std::string_view line);

// The slot or module number written with at least two digits.
std::string TwoDigitNumber(int32_t value);

// The channels answer only in the states Running, Configured, Online, GoingOnline and
// CommunicationSet; a model without __BRV__FDTDTMState lets everything through.
bool ChannelAccessAllowed(IDDContext* context);

class clsFDT12SimpleChannel;

// The private faces of the library's own channels, reached by QueryInterface from the IFdtChannel
// a collection holds: the protection flag that both channels keep in the data set, and the simple
// channel itself.
struct IChannelProtection : IUnknown {
  KV_INTERFACE_ID("{227BD927-4B34-4BD7-A98C-F7C0104B5674}");
  virtual std::string ChannelId() const = 0;
  virtual bool ChannelProtected() const = 0;
  virtual void SetChannelProtected(bool value) = 0;

protected:
  ~IChannelProtection() = default;
};

struct ISimpleChannelSelf : IUnknown {
  KV_INTERFACE_ID("{0FE2672C-D402-4866-90F7-BE7922B31EEE}");
  virtual clsFDT12SimpleChannel* SimpleChannel() = 0;

protected:
  ~ISimpleChannelSelf() = default;
};

class clsFDT12SimpleChannel final
    : public ComObject<clsFDT12SimpleChannel, IFdtChannel, IChannelProtection, ISimpleChannelSelf> {
public:
  clsFDT12SimpleChannel();
  // ---- IFdtChannel
  HRESULT GetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               std::string* result) override;
  HRESULT GetChannelPath(std::string* result) override;
  HRESULT SetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               const std::string& xmlDocument, VARIANT_BOOL* result) override;

  void SetComponentModel(IDDContext* context);
  // Reads templateFile from folder and sets identifier, path (parentPath "/" identifier), bit
  // length and protection. False when the template lacks the identifier or the bit length; a bit
  // length that is no number raises AutomationError.
  bool InitFromTemplate(const std::string& templateFile, const std::string& folder, const std::string& parentPath,
                        bool isInput, int32_t slot, int32_t module, bool isProtected);

  bool IsInputChannel() const { return input_; }
  int32_t BitLength() const { return bitLength_; }
  int32_t BitPosition() const { return bitPosition_; }
  // Stores the position; the first assignment also fills "$(BITPOSITION)" of the document.
  void SetBitPosition(int32_t position);
  int32_t SlotIndex() const { return slot_; }
  int32_t ModuleNumber() const { return module_; }
  std::string ChannelId() const override { return id_; }
  bool ChannelProtected() const override { return protected_; }
  // Stores the flag, writes it into the slot's protection variable and lets the model evaluate
  // the attributes of the slot's set-up variable again.
  void SetChannelProtected(bool value) override;
  clsFDT12SimpleChannel* SimpleChannel() override { return this; }
  const std::string& Document() const { return document_; }

protected:
  ~clsFDT12SimpleChannel() override;

private:
  void Trace(const std::string& text) const;

  ComPtr<IDDContext> context_;
  std::string document_;
  std::string path_;
  std::string id_;
  bool protected_ = false;
  int32_t bitLength_ = 0;
  int32_t bitPosition_ = 0;
  bool input_ = false;
  int32_t slot_ = 0;
  int32_t module_ = 0;
};

class clsDummyChannel final : public ComObject<clsDummyChannel, IFdtChannel, IChannelProtection> {
public:
  clsDummyChannel();
  HRESULT GetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               std::string* result) override;
  HRESULT GetChannelPath(std::string* result) override;
  HRESULT SetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                               const std::string& xmlDocument, VARIANT_BOOL* result) override;

  // Reads "DummyChannel.xml" from folder; "$(PROTECTED)" becomes "1" or "0".
  void InitFromTemplate(IDDContext* context, const std::string& folder, const std::string& systemTag, bool isProtected);
  std::string ChannelId() const override { return kDummyChannelId; }
  bool ChannelProtected() const override { return protected_; }
  void SetChannelProtected(bool value) override;

protected:
  ~clsDummyChannel() override;

private:
  ComPtr<IDDContext> context_;
  std::string path_;
  std::string rawTemplate_;
  std::string document_;
  bool protected_ = false;
};

}  // namespace kv::fdtbusiness
