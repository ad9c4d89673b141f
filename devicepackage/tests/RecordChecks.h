#pragma once
// Checks that an item object ends as its record says (the end states of the kind routines), for
// the table-driven record tests. `holds` decides a record's conditions as the test expects them.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDVariable.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/runtime/PackageTexts.h"

namespace packagetest {

using Holds = std::function<bool(const devicepackage::Condition&)>;

inline std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// An item object in the binary object format (to tell whether a second calculation changed it).
inline std::string Serialized(const CDDObject& object) {
  std::stringstream stream;
  object.Serialize(stream);
  return stream.str();
}

struct Enumerator {
  int32_t value;
  std::string text, help;
  bool operator==(const Enumerator&) const = default;
};

// The enumerators a record offers, in its order, with their texts' translations.
inline std::vector<Enumerator> Offered(const devicepackage::VariableRecord& record, const Holds& holds) {
  using devicepackage::TextField;
  std::vector<Enumerator> out;
  devicepackage::ForEachEnumerator(record, holds, [&](int32_t value, const char* text, const char* help) {
    out.push_back({value, devicepackage::WithTranslations(text, {record.id, TextField::Description, value}),
                   devicepackage::WithTranslations(help, {record.id, TextField::EnumeratorHelp, value})});
  });
  return out;
}

// The enumerators (or bit enumerators) a type holds, in the set's order (ascending value).
inline std::vector<Enumerator> Held(CDDType& type) {
  std::vector<Enumerator> out;
  if (CDDEnumeratorSet* set = type.getEnumeratorSet()) {
    for (auto& entry : *set)
      out.push_back({entry.second.getValue(), entry.second.getDescription().str(), entry.second.getHelp().str()});
  }
  if (CDDBitEnumeratorSet* set = type.getBitEnumeratorSet()) {
    for (auto& entry : *set)
      out.push_back({entry.second.getValue(), entry.second.getDescription().str(), entry.second.getHelp().str()});
  }
  return out;
}

inline std::vector<int32_t> Ids(const CDDDefinitionList* list) {
  std::vector<int32_t> out;
  if (list) {
    for (const CDDDefinition& d : *list) out.push_back(d.getID());
  }
  return out;
}

template <size_t N>
std::vector<int32_t> Ids(const int32_t (&ids)[N]) {
  return std::vector<int32_t>(ids, ids + devicepackage::ListLength(ids));
}

void ExpectVariableAsRecorded(const devicepackage::VariableRecord& record, CDDVariable& variable, const Holds& holds);
void ExpectCommandAsRecorded(const devicepackage::CommandRecord& record, CDDCommand& command);
void ExpectMenuAsRecorded(const devicepackage::MenuRecord& record, CDDMenu& menu, const Holds& holds);
void ExpectMethodAsRecorded(const devicepackage::MethodRecord& record, CDDMethod& method);
// The size of a record's type (Float 4, else the record's), and the bytes a value of that type
// takes in a frame.
int32_t TypeSize(const devicepackage::VariableRecord& record);
int32_t FrameWidth(const devicepackage::VariableRecord& record);

}  // namespace packagetest
