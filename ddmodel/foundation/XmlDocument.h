#pragma once
// XML documents of model items and the machinery of the classes' self-checks (TestObject).
//
// A self-check is a public static `bool TestObject(std::ostream& out)` of a class; a class
// that also writes its item as an XML document file takes the folder for it as well:
// `bool TestObject(std::ostream& out, const CStrPP& folder)`. Self-checks never write into
// the current directory. A self-check:
//   1. SelfCheckTitle(out, "Testing CDDDefinition ...");
//   2. builds, copies and assigns sample objects, each step through SelfCheckStep
//      ("[Def2 = new CDDDefinition(Def1)] ... Ok."; a throwing step writes "Error." and passes
//      the exception on);
//   3. SelfCheckRequireEqual(copy == original);
//   4./5. SelfCheckSerialization(out, object, fresh): binary round trip, comparison, XML;
//      item classes then write WriteTestXMLDocument(item, SelfCheckFilePath(folder, "..."));
//   6. deletes what it created, each step through SelfCheckStep;
//   7. returns true. Every failure leaves by an exception; it never returns false.
//
// make_string_id and MakeReadable, the other free XML helpers, are in XmlText.h.

#include <cstdint>
#include <iosfwd>

#include "ddmodel/foundation/XmlText.h"

class CStrPP;
class CDDObject;
class CDDPersistent;

// Creates (or truncates) fileName and writes the XML declaration, the root element BRVObjects
// with its xmlns attribute, the item in its BRVObject wrapper (CDDObject::ObjectToXML) and the
// end tag. A file that cannot be written throws ECommonException E_FAIL.
void WriteTestXMLDocument(const CDDObject& item, const CStrPP& fileName);

// Creates (or truncates) fileName and writes the XML declaration and the root start tag, then
// every character still readable from the stream's buffer (nothing from a stream in a failed
// state), then the root end tag. A file that cannot be written throws ECommonException E_FAIL.
void add_xml_header(std::ostream& stream, const CStrPP& fileName);

// The XML declaration and the root start tag that both document writers put first.
extern const char* const kTestXMLDocumentStart;
// The root end tag.
extern const char* const kTestXMLDocumentEnd;

// ---- self-check machinery ----------------------------------------------------------------

// folder + "/" + fileName. The folder must not be empty and fileName must be a plain file name
// (no separator, not "." or ".."); otherwise ECommonException E_INVALIDARG.
CStrPP SelfCheckFilePath(const CStrPP& folder, const char* fileName);

// An empty line, a line of equal signs and the title line.
void SelfCheckTitle(std::ostream& out, const char* title);

// Writes "[step] ... ", runs action and writes "Ok."; when action throws, writes "Error." and
// passes the exception on.
void SelfCheckStepBegin(std::ostream& out, const char* step);
void SelfCheckStepEnd(std::ostream& out, bool ok);
template <class Action>
void SelfCheckStep(std::ostream& out, const char* step, Action&& action) {
  SelfCheckStepBegin(out, step);
  try {
    action();
  } catch (...) {
    SelfCheckStepEnd(out, false);
    throw;
  }
  SelfCheckStepEnd(out, true);
}

// Throws ECommonException E_FAIL, source "WARNING.", "Objects not equal." unless equal.
void SelfCheckRequireEqual(bool equal);

// The serialisation section: a line of hyphens, " SERIALIZATION ", a line of hyphens; object
// is written into a memory stream, its signature read back and shown as "Object signature :";
// fresh reads the rest with Deserialize; "Test equal objects ... Ok." when equal(object, fresh),
// else ECommonException E_FAIL, source "WARNING.", empty description; then "Test XML:", fresh's
// ToXML and a line of hyphens.
using SelfCheckEqualFn = bool (*)(const CDDPersistent& object, const CDDPersistent& fresh);
void SelfCheckSerialization(std::ostream& out, const CDDPersistent& object, CDDPersistent& fresh,
                            SelfCheckEqualFn equal);
template <class T>
void SelfCheckSerialization(std::ostream& out, const T& object, T& fresh) {
  SelfCheckSerialization(out, object, fresh, [](const CDDPersistent& a, const CDDPersistent& b) {
    return static_cast<const T&>(b) == static_cast<const T&>(a);
  });
}
