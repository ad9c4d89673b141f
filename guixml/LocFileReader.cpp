// ParseLocFile: the localized text file read with SAX2 into the records of the store.

#include "guixml/DescriptionParser.h"

#include <array>
#include <iostream>
#include <memory>

#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "guixml/GuiLabels.h"
#include "guixml/XercesText.h"
#include "platform/xml/XercesSetup.h"

namespace kv::guixml {

namespace {

std::string Located(const char* head, const xc::SAXParseException& e) {
  char place[64];
  std::snprintf(place, sizeof place, ") line,col (%ld, %ld)=", static_cast<long>(e.getLineNumber()),
                static_cast<long>(e.getColumnNumber()));
  return std::string(head) + U8(e.getSystemId()) + place + U8(e.getMessage()) + "\n";
}

// A text other than these three leaves the anchor as it was, so an earlier value or the default
// survives. The comparison is case-sensitive.
void SetAnchor(const std::string& text, AnchorType& anchor) {
  if (text == "NO")
    anchor = kNO;
  else if (text == "EQTOID")
    anchor = kEQTOID;
  else if (text == "EQTOHELPTOPIC")
    anchor = kEQTOHELPTOPIC;
}

}  // namespace

// Turns the SAX events into writes on the parser's records. SCOPE pushes a lookup scope and ID
// pushes the record found in it; LABEL, TOOLTIP, HELPTOPIC and ENUM raise a flag and note their
// attributes. The text gathered meanwhile is written to the top of the stack at the end tag. The
// stack only borrows its pointers, so the records must outlive the parse.
class LocFileHandler final : public xc::DefaultHandler {
public:
  explicit LocFileHandler(CDDParserXML& p) : p_(p) {}
  int warnings = 0, errors = 0;

  void warning(const xc::SAXParseException& e) override {
    ReaderLog(Located("XMLWarning at file (", e));
    ++warnings;
  }
  void error(const xc::SAXParseException& e) override {
    ReaderLog(Located("XMLError at file (", e));
    ++errors;
  }
  // Logged but not added to errors; ParseLocFile therefore also asks the reader for its own error
  // count.
  void fatalError(const xc::SAXParseException& e) override { ReaderLog(Located("Fatal XMLError at file (", e)); }
  // Ends the read at a document type declaration; ParseLocFile catches the exception and reports a
  // failed read.
  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { throw xml::DoctypeRefused{}; }

  void startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const,
                    const xc::Attributes& attrs) override {
    const std::string name = U8(localname);
    if (!inLanguage_) {
      if (name == "LANG") {
        // Both the default language and the requested one are read. Their texts go to the same
        // records in file order, so a later section overwrites an earlier one, and texts that it
        // lacks stay as they were.
        if (SaxAttr(attrs, "DEFAULT") == "1" || SaxAttr(attrs, "ID") == p_.language_) {
          inLanguage_ = true;
          p_.languageState_ = 1;
        }
      } else if (name == "LANGUAGE_SUPPORT") {
        // The state is 0 before a language is entered, 1 inside an accepted one and 2 after it;
        // ApplyPending writes only in state 1.
        p_.languageState_ = 0;
      }
      return;
    }
    // Set for a scope id that matches no module; everything inside is ignored until the end tag of
    // SCOPE clears the flag.
    if (skip_) return;
    if (name == "SCOPE") {
      standardGui_ = false;
      const std::string id = SaxAttr(attrs, "ID");
      if (id == "GLOBAL") {
        stack_.push_back(&p_.parameterIndex_);
      } else if (id == "SDKSTDGUI") {
        stack_.push_back(&p_.guiLabels_);
        standardGui_ = true;
      } else if (Module* m = const_cast<Module*>(p_.FindModule(id))) {
        // Module forwards FindRecord to its own collection, so the ids below are looked up among
        // that module's records.
        stack_.push_back(m);
      } else {
        skip_ = true;
      }
    } else if (name == "ID") {
      identifier_ = SaxAttr(attrs, "NAME");
      if (!stack_.empty() && stack_.back()) {
        IdentifiedObject* top = stack_.back();
        IdentifiedObject* found = top->FindRecord(identifier_);
        // Only the standard labels scope creates records for ids it does not know.
        // guiLabelRecords_ owns the new record, while the scope merely refers to it. An empty id
        // is left out because a keyed collection would not store it.
        if (!found && standardGui_ && !identifier_.empty()) {
          p_.guiLabelRecords_.push_back(std::make_unique<LabelledItem>());
          p_.guiLabelRecords_.back()->SetId(identifier_);
          top->AddRecord(p_.guiLabelRecords_.back().get());
          found = top->FindRecord(identifier_);
        }
        // An unknown id pushes nothing, so the stack stays at the scope alone; ApplyPending takes
        // that depth as the sign to search the general lookup scopes.
        if (found) stack_.push_back(found);
      }
    } else if (name == "LABEL") {
      condition_ = SaxAttr(attrs, "DDSTRING");
      label_ = true;
    } else if (name == "TOOLTIP") {
      condition_ = SaxAttr(attrs, "DDSTRING");
      toolTip_ = true;
    } else if (name == "HELPTOPIC") {
      helpTopic_ = true;
    } else if (name == "ENUM") {
      enumId_ = SaxAttr(attrs, "ID");
      enum_ = true;
      enumLegend_ = SaxAttr(attrs, "LEGEND");
      condition_ = SaxAttr(attrs, "DDSTRING");
    } else if (name == "HELPFILE") {
      p_.helpFile_ = SaxAttr(attrs, "FREF");
      SetAnchor(SaxAttr(attrs, "ANCHORS"), p_.helpAnchor_);
    } else if (name == "UIHELPFILE") {
      p_.uiHelpFile_ = SaxAttr(attrs, "FREF");
      SetAnchor(SaxAttr(attrs, "ANCHORS"), p_.uiHelpAnchor_);
    }
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    // SAX may deliver one text in several pieces, so they are appended until an end tag clears the
    // buffer. The characters are not null-terminated, hence the explicit length.
    if (!skip_) text_ += Utf8FromUtf16(std::u16string_view(chars, length));
  }

  void endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const) override {
    // Must come first: the flags, the condition, the text and the language state still describe
    // the element that is ending, and the steps below reset them.
    ApplyPending();
    text_.clear();
    const std::string name = U8(localname);
    if (name == "LANGUAGE_SUPPORT") {
      p_.languageState_ = 2;
    } else if (name == "LANG") {
      inLanguage_ = false;
      stack_.clear();
      p_.languageState_ = 2;
    }
    if (!inLanguage_) return;
    if (name == "SCOPE") {
      if (!stack_.empty()) stack_.pop_back();
      skip_ = false;
    } else if (name == "ID") {
      identifier_.clear();
      // Keeps the scope at the bottom: with scope and record on the stack the record goes, while
      // after an unknown id the scope is alone and stays.
      if (stack_.size() > 1) stack_.pop_back();
    } else if (name == "LABEL") {
      label_ = false;
      condition_.clear();
    } else if (name == "TOOLTIP") {
      toolTip_ = false;
      condition_.clear();
    } else if (name == "HELPTOPIC") {
      helpTopic_ = false;
    } else if (name == "ENUM") {
      enum_ = false;
      enumId_.clear();
      enumLegend_.clear();
      condition_.clear();
    }
  }

private:
  void ApplyPending() {
    if (p_.languageState_ != 1 || !(label_ || toolTip_ || helpTopic_ || enum_) || stack_.empty()) return;
    if (stack_.size() == 1) {
      // Every lookup scope that knows the id receives the text, not just the first.
      for (IdentifiedObject* scope : p_.lookupScopes_)
        if (IdentifiedObject* r = scope ? scope->FindRecord(identifier_) : nullptr) Apply(*r);
      return;
    }
    Apply(*stack_.back());
  }

  void Apply(IdentifiedObject& r) {
    if (label_) {
      r.SetLabel(text_, 0, condition_);
    } else if (toolTip_) {
      r.SetToolTip(text_, condition_);
    } else if (helpTopic_) {
      r.SetHelpTopic(text_);
    } else if (enum_ && !enumId_.empty()) {
      // Two items may share one value, and the lookup by id finds just the first of them; the item
      // text from DDSTRING picks the right one.
      IdentifiedObject* item =
          condition_.empty() ? r.FindRecord(enumId_) : r.FindRecordByIdAndItemText(enumId_, condition_);
      if (!item) return;
      // The number is drawn only after an item was found, so unmatched entries use none up. File
      // order thus becomes the display order that OrderedCopy sorts by.
      item->SetLabel(text_, r.NextOrderNumber(), {});
      item->SetLegend(enumLegend_);
    }
  }

  CDDParserXML& p_;
  bool inLanguage_ = false, skip_ = false, standardGui_ = false;
  bool label_ = false, toolTip_ = false, helpTopic_ = false, enum_ = false;
  std::vector<IdentifiedObject*> stack_;
  std::string identifier_, enumId_, enumLegend_, condition_, text_;
};

// Returns 0 on success, -4 after an unexpected exception, -5 when the set-up or the parse failed,
// and -6 when memory ran out while the built-in labels were added.
int CDDParserXML::ParseLocFile(IProgressSink*) {
  if (ReaderLogActive()) {
    ReaderLog("Parsing file : " + localizedPath_);
    ReaderLog("Language : " + language_);
  }
  try {
    for (const auto& [id, text] : kBuiltInGuiLabels) {
      // Built-in texts go in before the file is read, so the file can overwrite them. A label that
      // already exists is kept, which also prevents a second record under the same id when the
      // method runs again.
      if (guiLabels_.FindRecord(id)) continue;
      guiLabelRecords_.push_back(std::make_unique<LabelledItem>());
      guiLabelRecords_.back()->SetId(id);
      guiLabelRecords_.back()->SetLabel(text, 0, {});
      guiLabels_.AddRecord(guiLabelRecords_.back().get());
    }
  } catch (const std::bad_alloc&) {
    return -6;
  }

  int read = 0;
  try {
    try {
      // After the process's own set-up, which may be under way on another thread.
      xml::EnsureXercesInitialized();
      // Xerces counts its initialisations, so this call needs exactly one matching Terminate;
      // after a failure the block that holds it is not entered.
      xc::XMLPlatformUtils::Initialize();
    } catch (const xc::XMLException& e) {
      std::cerr << "Error during initialization! :" << '\n' << U8(e.getMessage()) << '\n';
      read = 1;
    }
    if (read == 0) {
      // Each read balances its own initialisation, also when it ends by an exception.
      struct Terminate {
        ~Terminate() { xc::XMLPlatformUtils::Terminate(); }
      } terminate;
      // Declared after the terminate guard, so the handler and the resolver are destroyed before
      // Terminate runs.
      LocFileHandler handler(*this);
      xml::LocalSchemaResolver resolver(DescriptionDirectory());
      {
        // One reader per thread, kept across reads (see the description's parser).
        thread_local xml::BlockReusingMemoryManager memory;
        // Declared after its memory manager, so at thread end the reader is destroyed first, while
        // the manager it frees into still exists.
        thread_local std::unique_ptr<xc::SAX2XMLReaderImpl> cached;
        if (!cached) {
          cached = std::make_unique<xc::SAX2XMLReaderImpl>(&memory);
          xml::Harden(*cached);
        }
        xc::SAX2XMLReaderImpl* reader = cached.get();
        struct Release {
          xc::SAX2XMLReaderImpl* r;
          // The cached reader outlives this call but the handler and resolver do not; without the
          // reset it would keep dangling pointers to them.
          ~Release() {
            r->setContentHandler(nullptr);
            r->setErrorHandler(nullptr);
            r->setLexicalHandler(nullptr);
            r->setXMLEntityResolver(nullptr);
          }
        } release{reader};
        const bool validate = ValidationOn();
        // Set on every read because the reader is reused and the validation switch may have
        // changed since.
        reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, validate);
        reader->setFeature(xc::XMLUni::fgXercesDynamic, false);
        // The handler compares local names, which the reader supplies only with namespace
        // processing on.
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(xc::XMLUni::fgXercesSchema, validate);
        reader->setFeature(xc::XMLUni::fgXercesSchemaFullChecking, false);
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        // Needed for startDTD to be called at all, as it belongs to the lexical handler.
        reader->setLexicalHandler(&handler);
        reader->setXMLEntityResolver(&resolver);
        try {
          const std::u16string path = X(localizedPath_);
          reader->parse(path.c_str());
          if (reader->getErrorCount() > 0 || handler.errors > 0) read = 4;
        } catch (const xc::XMLException& e) {
          std::cerr << '\n' << "An error occurred" << '\n' << "  Error: " << U8(e.getMessage()) << '\n';
          read = 4;
        } catch (const xml::DoctypeRefused&) {
          read = 4;
        } catch (const xc::SAXParseException&) {
          read = 4;
        }
      }
      refusedReferences_ += resolver.Refusals();
    }
  } catch (...) {
    std::cerr << "CDDParserXML: ... Exception" << '\n';
    ReaderLog("CDDParserXML: ... Exception");
    return -4;
  }
  if (read == 0) return 0;
  std::cerr << "CDDParserXML: ParseLocFile failed!" << '\n';
  ReaderLog("CDDParserXML: ParseLocFile() failed!");
  return -5;
}

}  // namespace kv::guixml
