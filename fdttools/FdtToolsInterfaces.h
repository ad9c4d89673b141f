#pragma once
// The interfaces of the FDT support library KvFdtTools: those of its four classes (the keyed
// variant collection, the channel collection, the stream wrapper and the FDT XML processor) and
// those it declares for the other FDT deliverables (model provider, communication wrapper, dialog
// provider, modal message), with the class ids and ProgIDs.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;
struct IStream;
struct IFdtChannel;
struct IFdtContainer;
struct IFdtCommunication;

using VARIANT_BOOL = int16_t;

namespace kv::fdttools {

[[gnu::visibility("hidden")]] inline constexpr GUID kLibraryId =
    ::kv::MakeGuid("{A4335431-A217-4D4A-BA60-A8EB6DD548DD}");

[[gnu::visibility("hidden")]] inline constexpr CLSID kChannelCollectionClassId =
    ::kv::MakeGuid("{629F7291-CFD3-4618-BA99-74B5941A3BAF}");
[[gnu::visibility("hidden")]] inline constexpr CLSID kVariantCollectionClassId =
    ::kv::MakeGuid("{5A7E434D-64F2-4E9C-AD8B-38D21A31D6E9}");
[[gnu::visibility("hidden")]] inline constexpr CLSID kVBIStreamClassId =
    ::kv::MakeGuid("{A6D6A1F1-CBE3-4599-9D2B-4F44626E2284}");
[[gnu::visibility("hidden")]] inline constexpr CLSID kXmlProcessorClassId =
    ::kv::MakeGuid("{2A6C2AB8-38CC-4066-9D09-8D882BD924E1}");
inline constexpr const char* kChannelCollectionProgId = "KvFdtTools.ChannelCollection";
inline constexpr const char* kVariantCollectionProgId = "KvFdtTools.VariantCollection";
inline constexpr const char* kVBIStreamProgId = "KvFdtTools.VBIStream";
inline constexpr const char* kXmlProcessorProgId = "KvFdtTools.BRVPBXMLProcessor";

// The id that stands for IDispatch; the classes answer it with their main interface.
[[gnu::visibility("hidden")]] inline constexpr IID kIidDispatch =
    ::kv::MakeGuid("{00020400-0000-0000-C000-000000000046}");

// An optional argument left out: VT_ERROR with this code (as automation passes it).
[[gnu::visibility("hidden")]] inline constexpr HRESULT DISP_E_PARAMNOTFOUND = kvMakeHr(0x80020004u);

}  // namespace kv::fdttools

// ============================================================ the classes of KvFdtTools

// An ordered list of values, each optionally under a text key (kept lower-cased), addressed by key
// or by 1-based position. A key that is a text is looked up by text; any other key is taken as a
// position.
struct IVariantCollection : IUnknown {
  KV_INTERFACE_ID("{180E4AAD-8C46-4F35-AD39-50B4F785E4E7}");
  // A copy of the value (an object comes back as the same object); E_FAIL when the key finds nothing.
  virtual HRESULT get_Item(const Variant& key, Variant* value) = 0;
  // Replace the value of the pair the key finds (E_FAIL when none); they never add a pair.
  virtual HRESULT putref_Item(const Variant& key, const Variant& value) = 0;
  virtual HRESULT put_Item(const Variant& key, const Variant& value) = 0;
  virtual HRESULT get_Count(int32_t* count) = 0;
  // An IEnumVARIANT over a snapshot of the values.
  virtual HRESULT get_NewEnum(IUnknown** enumerator) = 0;
  // Appends a pair. The key is a text or left out (VT_EMPTY, or VT_ERROR DISP_E_PARAMNOTFOUND);
  // E_INVALIDARG for any other key and for a key that already finds a pair.
  virtual HRESULT Add(const Variant& value, const Variant& key) = 0;
  virtual HRESULT Remove(const Variant& key) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT Exists(const Variant& key, VARIANT_BOOL* exists) = 0;

protected:
  ~IVariantCollection() = default;
};

// The process channels of a DTM as the business library manages them. The same object answers the
// frame's view (ChannelCollectionFdtView: Item, Count, NewEnum).
struct IChannelCollection : IUnknown {
  KV_INTERFACE_ID("{5645A9CB-4DAE-4257-B536-A053C2F8F73A}");
  // The stored object's IFdtChannel, or null (still S_OK) when it offers none.
  virtual HRESULT get_Item(const Variant& key, IFdtChannel** channel) = 0;
  virtual HRESULT putref_Item(const Variant& key, IUnknown* channel) = 0;
  virtual HRESULT get_Count(int32_t* count) = 0;
  // An IEnumVARIANT over the channel objects.
  virtual HRESULT get_NewEnum(IUnknown** enumerator) = 0;
  virtual HRESULT Add(IUnknown* channel, const Variant& key) = 0;
  virtual HRESULT Remove(const Variant& key) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT Exists(const Variant& key, VARIANT_BOOL* exists) = 0;

protected:
  ~IChannelCollection() = default;
};

// One byte array into a stream and back, behind a versioned header: the header length (unsigned
// 32-bit, 46), the UTF-16LE text "KvFdtTools.Stream V0.0" with its zero terminator, the data length
// n (unsigned 32-bit) and the n bytes, all little-endian.
struct IVBIStream : IUnknown {
  KV_INTERFACE_ID("{4B655F89-B604-4B4D-A740-9D0AC8710045}");
  // A byte array (VT_ARRAY | VT_UI1, lower bound 0): the record's data, or the whole stream from its
  // first byte when it holds no record.
  virtual HRESULT Read(IStream* stream, Variant* buffer) = 0;
  // Writes a record of a one-dimensional array of one-byte elements.
  virtual HRESULT Write(IStream* stream, const Variant& buffer) = 0;

protected:
  ~IVBIStream() = default;
};

// The FDT parameter document of the device's download menu and the documentation document of any
// menu, written straight from the engine of an object-model context.
struct IBRVPBXMLProcessor : IUnknown {
  KV_INTERFACE_ID("{CB94BC25-0AA3-44CC-B19C-9F4E275716CD}");
  // context: the object-model context (it must offer IDDContextPointer); fileName: the device
  // package's path without extension; languageId: the two-letter language of texts.
  virtual HRESULT Initialize(IUnknown* context, const std::string& fileName, const std::string& languageId) = 0;
  virtual HRESULT GetParameters(const std::string& parameterPath, std::string* parameters) = 0;
  // access: 0 online, 1 offline.
  virtual HRESULT GetDocumentation(int32_t access, const std::string& menuName, std::string* documentation) = 0;

protected:
  ~IBRVPBXMLProcessor() = default;
};

// ============================================================ declared for other deliverables

// The frame context of a DTM, read-only (implemented by the business object).
struct IFdtModelProvider : IUnknown {
  KV_INTERFACE_ID("{AC5AAA6F-7E2C-44EF-B562-134999DFDCB8}");
  virtual HRESULT get_systemTag(std::string* tag) = 0;
  virtual HRESULT get_ParentContainer(IFdtContainer** container) = 0;
  // Null while no channel is set.
  virtual HRESULT get_ParentComm(IFdtCommunication** communication) = 0;
  virtual HRESULT get_SchemaPath(std::string* path) = 0;
  virtual HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) = 0;

protected:
  ~IFdtModelProvider() = default;
};

// The communication wrapper's face (implemented by the business library's communication wrapper).
struct IFDTCommWrapper : IUnknown {
  KV_INTERFACE_ID("{567F4344-E004-465E-8DE4-740B7E5C9173}");
  virtual HRESULT get_FDTCommunication(IFdtCommunication** communication) = 0;
  virtual HRESULT putref_FDTCommunication(IFdtCommunication* communication) = 0;
  virtual HRESULT get_FDTContainer(IFdtContainer** container) = 0;
  virtual HRESULT putref_FDTContainer(IFdtContainer* container) = 0;
  virtual HRESULT get_IsConnecting(VARIANT_BOOL* connecting) = 0;
  // The object-model context's communication callback and the context itself.
  virtual HRESULT get_BRVCommunicationCallBack(IUnknown** callback) = 0;
  virtual HRESULT get_BRVContext(IUnknown** context) = 0;

protected:
  ~IFDTCommWrapper() = default;
};

// Carries the object model's user messages to the frame (implemented in the business library).
struct IFdtDialogProvider : IUnknown {
  KV_INTERFACE_ID("{ADACD88B-EC8F-42CF-92AE-55F37D877BD9}");
  virtual HRESULT Initialize(IFdtModelProvider* modelProvider) = 0;
  virtual HRESULT get_ModelProvider(IFdtModelProvider** modelProvider) = 0;
  virtual HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) = 0;

protected:
  ~IFdtDialogProvider() = default;
};

// The modal message class of the container controls.
struct IFdtModalMessage : IUnknown {
  KV_INTERFACE_ID("{2391B51C-0B69-407C-8D97-8351D91B8072}");
  virtual HRESULT get_DTMTitle(std::string* title) = 0;
  virtual HRESULT put_DTMTitle(const std::string& title) = 0;
  virtual HRESULT get_FdtDialogProvider(IFdtDialogProvider** provider) = 0;
  virtual HRESULT putref_FdtDialogProvider(IFdtDialogProvider* provider) = 0;
  virtual HRESULT get_TopmostWindow(VARIANT_BOOL* topmost) = 0;
  virtual HRESULT put_TopmostWindow(VARIANT_BOOL topmost) = 0;

protected:
  ~IFdtModalMessage() = default;
};
