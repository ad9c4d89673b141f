#pragma once
// DDGUIMarshaler ("KvDdModel.DDGUIMarshaler"): the bridge between a user interface on a thread of
// its own and the context's thread. Made and bound (Init) on that thread, it is advised at the
// broadcaster as a marshalled sink: every broadcast arrives through its IDDGUIMarshal face with
// the model object as a blob, and is delivered to the thread's own IDDGUI sinks as a wrapper of a
// copy that lives as long as any wrapper of it. The same object is the thread's proxy context
// (IDDContext) and processing model (IDDProcessingModel, over the engine side's blob twin); the
// pages of the thread reach the broadcaster through its GUI proxy (CGUIProxy) and the bridge
// through communication proxies (CCommunicationProxy), which turn model objects into blobs.
//
// Calls that other threads make on it run on its own thread (ThreadHome.h); its calls into the
// context's objects run on the context's thread, while it waits serving its own loop.
//
// The proxy context: Init, InitProcessingModel, QueryDisconnect, Disconnect and
// SetMainCommunicationObject answer E_FAIL (they belong to the context's thread); TypesFactory,
// DDDTMGUI and ProcessingModel are its own; Communication a new proxy per call; the other members
// go to the real context, which answers through small call proxies: Information and the text
// members of Tracer run on the context's thread, Status, ErrorHandler and the model-object members
// of Tracer answer E_NOTIMPL there, SDKManager gives null.

#include "ddmodel/context/ContextInterfaces.h"

inline constexpr GUID CLSID_DDGUIMarshaler = kv::MakeGuid("{05BC8C95-3B5E-4FED-BA8A-8611FE5FC459}");

// How a user-interface thread binds its marshaller and registers its sinks.
struct IDDGUIMarshalManage : IUnknown {
  KV_INTERFACE_ID("{BF1FA389-454E-4F28-B4FF-99994E56B783}");
  // Keeps the context and the thread id and advises this object at the context (IDDContextMarshal:
  // E_FAIL when the context has none; a failure of its Advise is returned). E_POINTER for null.
  virtual HRESULT Init(IDDContext* context, int32_t threadId) = 0;
  // Ids from 1. E_POINTER for null arguments.
  virtual HRESULT Advise(IDDGUI* sink, int32_t* adviseId) = 0;
  // E_FAIL for an unknown id. Removing the last sink unbinds the marshaller from the context
  // (E_FAIL, the sink removed, when it was never bound).
  virtual HRESULT Unadvise(int32_t adviseId) = 0;

protected:
  ~IDDGUIMarshalManage() = default;
};

HRESULT CreateDDGUIMarshaler(IUnknown* outer, REFIID iid, void** object);
