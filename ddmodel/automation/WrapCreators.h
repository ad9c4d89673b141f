#pragma once
// Creators of the automation wrappers: WrapCDD<Name> gives a new wrapper of ICDD<Name> over a
// model object, with one reference, on every call (two calls give two wrappers; clients compare
// objects with CompareToCDD<Name>). A null object gives a null pointer.
//
//   WrapCDD<Name>(object, registry, owner)
//       The registry keeps `owner` alive while the wrapper, or any wrapper made from it, lives,
//       and deletes it with the last of them. The owner is the object itself for an object handed
//       over to automation (a new object, a copy), or the object it is part of. A null owner or
//       registry gives a null pointer: lend objects that stay owned elsewhere instead.
//   WrapCDD<Name>(object, registry, loan)
//       For an object that stays owned elsewhere: nothing is counted, and the wrapper, with every
//       wrapper made from it, answers E_FAIL once the loan has ended (WrapperRegistry.h).

#include "ddmodel/automation/AutomationClasses.h"
#include "platform/com/ComBase.h"

#define KV_DECLARE_WRAP_CREATORS(Name)                                                                       \
  kv::ComPtr<ICDD##Name> WrapCDD##Name(CDD##Name* object, CWrapperRegistry* registry, CDDPersistent* owner); \
  kv::ComPtr<ICDD##Name> WrapCDD##Name(CDD##Name* object, CWrapperRegistry* registry, const CWrapperLoan& loan);
KV_AUTOMATION_CLASSES(KV_DECLARE_WRAP_CREATORS)
#undef KV_DECLARE_WRAP_CREATORS
