// The queries of the description store.

#include "guixml/DescriptionParser.h"

namespace kv::guixml {

namespace {

// Walks the list in store order and returns the first record with this id, or null if there is
// none, so an earlier duplicate hides a later one. The return type is the raw pointer behind the
// list's smart pointers; front() stands inside decltype and is never evaluated, so an empty list
// is allowed. The list keeps ownership.
template <class List>
auto FirstWithId(const List& list, const std::string& id) -> decltype(list.front().get()) {
  for (const auto& r : list)
    if (r->Id() == id) return r.get();
  return nullptr;
}

}  // namespace

// A null from FindRecord passes through the cast, and a record that is no LabelledItem becomes
// null as well, so callers need a single null test.
const LabelledItem* CDDParserXML::FindIndexed(const std::string& id) const {
  return dynamic_cast<const LabelledItem*>(parameterIndex_.FindRecord(id));
}

const LabelledItem* CDDParserXML::FindGuiLabel(const std::string& id) const {
  return dynamic_cast<const LabelledItem*>(guiLabels_.FindRecord(id));
}

const Module* CDDParserXML::FindModule(const std::string& id) const { return FirstWithId(modules_, id); }

int CDDParserXML::GetSupportedLanguages(std::map<std::string, std::string>& out) const {
  out.clear();
  // emplace keeps an entry that is already there, so for a repeated code the first local name
  // wins.
  for (const LanguageEntry& l : languages_) out.emplace(l.code, l.localName);
  return languages_.empty() ? -1 : 0;
}

// For a type that is neither kHELPDTM nor kHELPUI only the anchor is reset; path keeps what the
// caller passed in.
void CDDParserXML::GetHelpFilePath(int32_t type, std::string& path, AnchorType& anchor) const {
  if (type == kHELPDTM) {
    path = helpFile_;
    anchor = helpAnchor_;
  } else if (type == kHELPUI) {
    path = uiHelpFile_;
    anchor = uiHelpAnchor_;
  } else {
    anchor = kEQTOID;
  }
}

// Appends to out without clearing it, unlike GetSupportedLanguages, so a caller that wants just
// these ids passes an empty vector.
int CDDParserXML::GetMetaVarRef(std::vector<std::string>& out) const {
  for (const auto& m : metas_) out.push_back(m->Id());
  return metas_.empty() ? -1 : 0;
}

int CDDParserXML::GetParameterType(const std::string& id, int32_t kind, VarType& type, HandlingType& handling) const {
  if (kind == PAR_META) {
    for (const auto& m : metas_) {
      if (m->Id() != id) continue;
      type = m->dataType;
      handling = m->handling;
      // An untyped match has already written its values to the outputs, but the search goes on to
      // a later record with the same id that does have a type.
      if (m->dataType != TYPE_UNKNOWN) return 0;
    }
    return -1;
  }
  if (kind == PAR_VARIABLE) {
    bool known = false;
    for (const auto& v : variables_) {
      if (v->Id() != id) continue;
      type = v->dataType;
      handling = v->handling;
      known = known || v->dataType != TYPE_UNKNOWN;
    }
    return known ? 0 : -1;
  }
  if (kind == PAR_METHODE && !variables_.empty()) {
    // A method match fills handling only and the result is still -1, so -1 does not mean that the
    // outputs are untouched.
    for (const auto& m : methods_)
      if (m->Id() == id) handling = m->handling;
  }
  return -1;
}

int CDDParserXML::GetParameterDatatype(const std::string& id, int32_t kind, VarType& type, int32_t& sizeInBits,
                                       int32_t& conditional, std::string& storage, std::string& handlingText) const {
  int32_t handling = 0, store = 0;
  bool found = false;
  if (kind == PAR_META) {
    for (const auto& m : metas_) {
      if (m->Id() != id) continue;
      handling = m->handling;
      store = m->storage;
      type = m->dataType;
      // A meta variable reports a size of 0 bits, and conditional keeps the caller's value on this
      // path.
      sizeInBits = 0;
      if (m->dataType != TYPE_UNKNOWN) {
        found = true;
        break;
      }
    }
  } else if (kind == PAR_VARIABLE) {
    for (const auto& v : variables_) {
      if (v->Id() != id) continue;
      handling = v->handling;
      store = v->storage;
      sizeInBits = v->sizeInBits;
      conditional = v->conditionalAttribute;
      type = v->dataType;
      found = found || v->dataType != TYPE_UNKNOWN;
    }
  }
  // Without a typed match the handling text falls back to READONLY and storage is not written.
  if (!found) {
    handlingText = "READONLY";
    return -1;
  }
  int result = 0;
  switch (handling) {
    case kREADONLY: handlingText = "READONLY"; break;
    case kREADWRITE: handlingText = "READWRITE"; break;
    case kWRITEONLY: handlingText = "WRITEONLY"; break;
    // A handling value outside the three known ones turns the result into -1 and leaves
    // handlingText as it was, although type and size are already filled in.
    default: result = -1; break;
  }
  // A storage code other than 1, 2 or 3 leaves the caller's text unchanged and does not affect the
  // result.
  if (store == 1)
    storage = "STATIC";
  else if (store == 2)
    storage = "DYNAMIC";
  else if (store == 3)
    storage = "CONSTANT";
  return result;
}

int CDDParserXML::GetParameterFormat(const std::string& id, int32_t kind, std::string& format, std::string& alignment,
                                     DisplayCondition& condition, std::string& style,
                                     int32_t& conditionalFormat) const {
  // A MetaVariable converts to VariableDeclaration, so one pointer serves both kinds and the
  // copying below is shared. Any other kind leaves it null and ends in -1.
  const VariableDeclaration* v = nullptr;
  if (kind == PAR_META)
    v = FirstWithId(metas_, id);
  else if (kind == PAR_VARIABLE)
    v = FirstWithId(variables_, id);
  if (!v) return -1;
  format = v->format;
  alignment = v->alignment;
  condition = v->displayCondition;
  style = v->style;
  // Written for variables only; for a meta variable the caller's value stands.
  if (kind == PAR_VARIABLE) conditionalFormat = v->conditionalFormat;
  return 0;
}

int CDDParserXML::GetParameterInfo(const std::string& id, const std::string& labelRef, int32_t kind,
                                   ParameterInfo& out) const {
  if (parameterIndex_.Count() == 0) return -1;
  // One index serves all kinds, so the id alone picks the record and the cast in each case then
  // checks that it is of the kind asked for.
  const LabelledItem* r = FindIndexed(id);
  switch (kind) {
    case PAR_META: {
      const auto* m = dynamic_cast<const MetaVariable*>(r);
      if (metas_.empty() || !m) return -1;
      out.value = m->value;
      out.label = m->Label();
      out.toolTip = m->ToolTip();
      out.helpTopic = m->HelpTopic();
      out.helpReference = m->helpReference;
      return 0;
    }
    case PAR_VARIABLE: {
      const auto* v = dynamic_cast<const VariableDeclaration*>(r);
      if (variables_.empty() || !v) return -1;
      out.helpTopic = v->HelpTopic();
      out.helpReference = v->helpReference;
      out.conditionalLabel = v->HasConditional() ? 1 : 0;
      // A conditional label has no single text: the flag is set and label and tool tip stay blank,
      // and the choices come from the record's ConditionalLabels.
      out.label = v->HasConditional() ? std::string() : v->Label();
      out.toolTip = v->HasConditional() ? std::string() : v->ToolTip();
      if (labelRef.empty()) return 0;
      const LabelledItem* l = FindIndexed(labelRef);
      // The variable's own texts are already in out at this point, so a caller that gets 1 can
      // still show them.
      if (!l) return 1;
      out.conditionalLabel = l->HasConditional() ? 1 : 0;
      out.label = l->HasConditional() ? std::string() : l->Label();
      // A plain referenced label replaces the label text but keeps the variable's tool tip; a
      // conditional one blanks both.
      if (l->HasConditional()) out.toolTip.clear();
      return 0;
    }
    case PAR_METHODE: {
      const auto* m = dynamic_cast<const MethodDeclaration*>(r);
      if (methods_.empty() || !m) return -1;
      out.label = m->Label();
      out.toolTip = m->ToolTip();
      out.helpTopic = m->HelpTopic();
      return 0;
    }
    case PAR_MODULE:
    case PAR_HEADLINE:
      if (images_.empty() || !r) return -1;
      out.label = r->Label();
      return 0;
    case PAR_IMAGE: {
      const auto* i = dynamic_cast<const ImageDeclaration*>(r);
      if (images_.empty() || !i) return -1;
      out.label = i->Label();
      out.toolTip = i->ToolTip();
      out.helpTopic = i->HelpTopic();
      // The help reference of an image is its second path, the same string GetParameterRef returns
      // for size 1.
      out.helpReference = i->images[1];
      return 0;
    }
    default: return -1;
  }
}

int CDDParserXML::GetParameterRef(const std::string& id, int32_t kind, int32_t size, std::string& out) const {
  // The range check has to come before size is used as an index into images below.
  if (kind != PAR_IMAGE || size < 0 || size > 2) return -1;
  const ImageDeclaration* i = FirstWithId(images_, id);
  if (!i) return -1;
  out = i->images[size];
  return 0;
}

int CDDParserXML::GetParameterEnumItems(const std::string& id, std::vector<const EnumerationItem*>& out) const {
  if (parameterIndex_.Count() == 0) return -1;
  const auto* v = dynamic_cast<const VariableDeclaration*>(parameterIndex_.FindRecord(id));
  if (!v) return -1;
  // The vector receives raw pointers that the caller must not delete. A variable without items
  // still gives 0, with an empty vector.
  out = v->enumItems.OrderedCopy();
  return 0;
}

int CDDParserXML::GetHeaderVarRef(int32_t mode, const std::string& mapping, const HeaderEntry*& out) const {
  // Any mode other than online or offline selects GENERAL. The use must match exactly, so an
  // ONLINE request does not fall back to a GENERAL entry.
  const char* use = mode == MODE_ONLINE ? "ONLINE" : mode == MODE_OFFLINE ? "OFFLINE" : "GENERAL";
  for (const auto& h : headers_) {
    if (h->mapping == mapping && h->use == use) {
      out = h.get();
      return 0;
    }
  }
  return -1;
}

int CDDParserXML::GetItemInfo(const std::string& moduleId, const std::string& parentMenuId, const std::string& itemId,
                              Module::ItemInfo& info, int32_t& conditionalLabel) const {
  conditionalLabel = 0;
  const Module* m = FindModule(moduleId);
  // ItemLookup has to run first, because it supplies the type and label reference that decide
  // where the label is looked up.
  if (!m || m->ItemLookup(parentMenuId, itemId, info) < 0) return -1;
  const LabelledItem* r = nullptr;
  switch (info.type) {
    case MODULE: {
      const Module* target = FindModule(itemId);
      if (!target) return -1;
      info.label = target->Label();
      return 0;
    }
    case METHOD:
      if (!methods_.empty()) r = FindIndexed(itemId);
      break;
    case VARIABLE:
      // A label reference takes precedence over the variable's own label. If it is given but not
      // in the index, the result is -1; the variable's label is not tried.
      if (!info.labelReference.empty())
        r = FindIndexed(info.labelReference);
      else if (!variables_.empty())
        r = FindIndexed(itemId);
      break;
    // Other item types have no record to consult, so info stays as ItemLookup left it.
    default: return 0;
  }
  if (!r) return -1;
  conditionalLabel = r->HasConditional() ? 1 : 0;
  info.label = r->HasConditional() ? std::string() : r->Label();
  return 0;
}

}  // namespace kv::guixml
