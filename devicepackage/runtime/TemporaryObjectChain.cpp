/*
 * Keeps the held objects in a linked list whose newest entry lies inside the chain itself, so a
 * first object needs no allocated node.
 */
#include "devicepackage/runtime/TemporaryObjectChain.h"

namespace devicepackage {

void TemporaryObjectChain::HoldObject(CDDPersistent* object) {
  if (m_Head.object) {
    m_Head.older = new Node(m_Head);
  }
  m_Head.object = object;
}

TemporaryObjectChain::~TemporaryObjectChain() {
  delete m_Head.object;
  Node* node = m_Head.older;
  while (node) {
    // The link must be read before the node that holds it is deleted.
    Node* older = node->older;
    delete node->object;
    delete node;
    node = older;
  }
}

}  // namespace devicepackage
