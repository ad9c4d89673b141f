#pragma once
// The owner of the temporary objects that one attribute callback or method body makes while it
// runs (values read from the engine, block copies, empty method definitions): every object held is
// deleted, newest first, when the chain goes.

#include "ddmodel/foundation/CDDPersistent.h"

namespace devicepackage {

class TemporaryObjectChain {
public:
  TemporaryObjectChain() = default;
  ~TemporaryObjectChain();
  TemporaryObjectChain(const TemporaryObjectChain&) = delete;
  TemporaryObjectChain& operator=(const TemporaryObjectChain&) = delete;

  // Takes ownership of `object` and hands it back.
  template <class T>
  T* Hold(T* object) {
    HoldObject(object);
    return object;
  }

private:
  // The head holds the newest object and links the node that holds the ones before it.
  struct Node {
    CDDPersistent* object = nullptr;
    Node* older = nullptr;
  };
  void HoldObject(CDDPersistent* object);

  Node m_Head;
};

}  // namespace devicepackage
