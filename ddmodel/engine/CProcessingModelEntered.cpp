// The entered-object record: which element of which menu, edit display, write-as-one relation or
// record is being edited.

#include <vector>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// One element of a container: its definition and the object the container holds for it.
struct Element {
  CDDDefinition* definition;
  CDDObject* object;
};

// The elements of a container in order (menu items, edit items, the write-as-one relation's
// variables, the record's members); empty for other kinds.
std::vector<Element> ElementsOf(CDDObject& context) {
  std::vector<Element> elements;
  if (CDDMenu* menu = context.CastToMenu()) {
    if (CDDMenuItemList* items = menu->getMenuItems())
      for (CDDMenuItem& item : *items) elements.push_back({item.getDefinition(), item.getObject()});
  } else if (CDDEditDisplay* editDisplay = context.CastToEditDisplay()) {
    if (CDDEditDisplayItemList* items = editDisplay->getEditItems())
      for (CDDEditDisplayItem& item : *items) elements.push_back({item.getDefinition(), item.getObject()});
  } else if (CDDWriteAsOne* writeAsOne = context.CastToWriteAsOne()) {
    if (CDDVariableItemList* items = writeAsOne->getModified())
      for (CDDVariableItem& item : *items) elements.push_back({item.getDefinition(), item.getVariable()});
  } else if (CDDRecord* record = context.CastToRecord()) {
    if (CDDMemberList* members = record->getMembers())
      for (CDDMember& member : *members) elements.push_back({member.getDefinition(), member.getVariable()});
  }
  return elements;
}

bool IsContainerKind(enumDDObjectKind kind) {
  return kind == i_ddoKMenuDef || kind == i_ddoKEditDisplayDef || kind == i_ddoKWriteAsOneDef ||
         kind == i_ddoKRecordDef;
}

}  // namespace

CEnteredObject::CEnteredObject(IEngineContext* context, CProcessingModel* model)
    : m_Model(model), m_EngineContext(context) {}

CEnteredObject::~CEnteredObject() { Release(); }

void CEnteredObject::Enter(int32_t access, const CDDObject& element, int32_t index, const CDDObject& context) {
  std::unique_ptr<CDDObject> elementCopy(element.GetObjectCopy());
  std::unique_ptr<CDDObject> contextCopy(context.GetObjectCopy());
  m_Element = std::move(elementCopy);
  m_Context = std::move(contextCopy);
  m_Index = index;
  m_Access = access;
}

void CEnteredObject::Release() {
  m_Element.reset();
  m_Context.reset();
}

void CEnteredObject::ExitCurrent() {
  if (!m_Element) return;
  if (IBRVGUISink* gui = m_EngineContext ? m_EngineContext->GetGUI() : nullptr)
    gui->StopEditItem(m_Context ? m_Context->getDefinition() : nullptr, m_Index, m_Element->getDefinition());
  // The user interface may have ended the edit itself meanwhile.
  if (!m_Element || !m_Context) return;

  std::unique_ptr<CDDObject> context(m_Context->GetObjectCopy());
  const int32_t access = m_Access;
  const int32_t index = m_Index;
  switch (context->getDefinitionKind()) {
    case i_ddoKMenuDef: m_Model->ExitMenuObject(access, context->CastToMenu(), index); break;
    case i_ddoKEditDisplayDef: m_Model->ExitEditDisplayObject(access, context->CastToEditDisplay(), index); break;
    case i_ddoKWriteAsOneDef: m_Model->ExitWriteAsOneObject(access, context->CastToWriteAsOne(), index); break;
    case i_ddoKRecordDef: m_Model->ExitRecordObject(access, context->CastToRecord(), index); break;
    default:
      // No exit operation can end an element of another container: it ends here.
      Release();
      break;
  }
}

CDDObject* CEnteredObject::FindElement(int32_t access, CDDObject& context, int32_t& index,
                                       std::unique_ptr<CDDObject>& copy) {
  copy.reset();
  const std::vector<Element> elements = ElementsOf(context);
  const int32_t count = static_cast<int32_t>(elements.size());

  if (m_Element) {
    const CDDDefinition* entered = m_Element->getcDefinition();
    auto matches = [&](int32_t i) {
      return entered && elements[i].definition && elements[i].definition->getID() == entered->getID();
    };
    int32_t found = -1;
    if (index >= 0 && index < count && matches(index)) {
      found = index;
    } else {
      for (int32_t i = 0; i < count && found < 0; ++i)
        if (matches(i)) found = i;
    }
    index = found;
    if (found >= 0 && elements[found].object) return elements[found].object;
    // The context no longer holds the element (or holds no object for it): a copy of the entered one.
    copy.reset(m_Element->GetObjectCopy());
    return copy.get();
  }

  if ((context.CastToMenu() || context.CastToEditDisplay()) && index >= 0 && index < count) {
    CDDObject* object = elements[index].object;
    if (object && IsContainerKind(object->getDefinitionKind())) {
      Enter(access, *object, index, context);
      return object;
    }
  }

  if (IBRVTracer* tracer = m_EngineContext ? m_EngineContext->GetTracer() : nullptr) {
    CStrPP text("ExitObject called for Element ");
    text << static_cast<int>(index) << "in Object \""
         << (context.getcDefinition() ? context.getcDefinition()->getName() : CStrPP())
         << "\" but no object was entered!";
    try {
      tracer->RuntimeError(static_cast<int32_t>(DD_ENGINE_E_EXIT_NOTHING_ENTERED), CStrPP(kDdEngineErrorSource), text);
    } catch (...) {
      // Tracer errors are swallowed.
      kv::IgnoreFailure();
    }
  }
  return nullptr;
}
