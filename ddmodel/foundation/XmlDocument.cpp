/*
 * Builds complete XML document files around a body, either one model item or the text still
 * readable in a stream, and writes the progress report of the classes' self-checks. Both document
 * writers take the same path: open the file, write the shared start text, the body and the shared
 * end text, then close and test the file. File failures leave as ECommonException with the calling
 * writer's name as source. Nothing is kept between calls.
 */
#include "ddmodel/foundation/XmlDocument.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"

const char* const kTestXMLDocumentStart =
    "<?xml version=\"1.0\"?><BRVObjects xmlns=\"x-schema:BRVEDDObjectsSchema.xml\">";
const char* const kTestXMLDocumentEnd = "</BRVObjects>";

namespace {

constexpr int kRuleWidth = 60;

// Opens fileName for writing from scratch; a file that cannot be opened throws.
std::ofstream OpenDocument(const CStrPP& fileName, const char* source) {
  std::ofstream file(fileName.ptr(), std::ios::binary | std::ios::trunc);
  if (!file) {
    throw ECommonException(DD_E_FAIL, source, CStrPP("Cannot open the file ") + fileName);
  }
  return file;
}

void CloseDocument(std::ofstream& file, const CStrPP& fileName, const char* source) {
  // Closing flushes what is still buffered, and the stream remembers earlier failures, so this one
  // test covers every write before it. Left to the destructor, a failed flush would go unnoticed.
  file.close();
  if (!file) {
    throw ECommonException(DD_E_FAIL, source, CStrPP("Cannot write the file ") + fileName);
  }
}

void Rule(std::ostream& out, char c) { out << std::string(kRuleWidth, c) << '\n'; }

}  // namespace

void WriteTestXMLDocument(const CDDObject& item, const CStrPP& fileName) {
  std::ofstream file = OpenDocument(fileName, "WriteTestXMLDocument");
  file << kTestXMLDocumentStart;
  item.ObjectToXML(file);
  file << kTestXMLDocumentEnd;
  CloseDocument(file, fileName, "WriteTestXMLDocument");
}

void add_xml_header(std::ostream& stream, const CStrPP& fileName) {
  std::ofstream file = OpenDocument(fileName, "add_xml_header");
  file << kTestXMLDocumentStart;
  // An ostream has no read functions, so the body is taken straight from its buffer, which moves
  // the read position on. The iterator copy also accepts an empty body, where file << buffer would
  // set failbit and make CloseDocument throw.
  std::streambuf* buffer = stream.rdbuf();
  if (!stream.fail() && buffer != nullptr) {
    std::copy(std::istreambuf_iterator<char>(buffer), std::istreambuf_iterator<char>(),
              std::ostreambuf_iterator<char>(file));
  }
  file << kTestXMLDocumentEnd;
  CloseDocument(file, fileName, "add_xml_header");
}

CStrPP SelfCheckFilePath(const CStrPP& folder, const char* fileName) {
  const std::string name = fileName ? fileName : "";
  if (folder.Len() == 0 || name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos) {
    throw ECommonException(DD_E_INVALIDARG, "SelfCheckFilePath",
                           "A self-check file needs a folder and a plain file name.");
  }
  CStrPP path(folder);
  // The length test above makes this index valid. Folders "out" and "out/" both give "out/a.xml".
  if (path[path.Len() - 1] != '/') {
    path << '/';
  }
  path << name.c_str();
  return path;
}

void SelfCheckTitle(std::ostream& out, const char* title) {
  out << '\n';
  Rule(out, '=');
  out << (title ? title : "") << '\n';
}

void SelfCheckStepBegin(std::ostream& out, const char* step) { out << '[' << (step ? step : "") << "] ... "; }

void SelfCheckStepEnd(std::ostream& out, bool ok) { out << (ok ? "Ok." : "Error.") << '\n'; }

void SelfCheckRequireEqual(bool equal) {
  if (!equal) {
    throw ECommonException(DD_E_FAIL, "WARNING.", "Objects not equal.");
  }
}

void SelfCheckSerialization(std::ostream& out, const CDDPersistent& object, CDDPersistent& fresh,
                            SelfCheckEqualFn equal) {
  Rule(out, '-');
  out << " SERIALIZATION \n";
  Rule(out, '-');

  CDDMemoryStream stream(4096, 4096);
  object.Serialize(stream);
  const int32_t signature = ReadClassSignature(stream);
  out << "Object signature :" << signature << '\n';
  fresh.Deserialize(stream);

  out << "Test equal objects ... ";
  if (!equal(object, fresh)) {
    throw ECommonException(DD_E_FAIL, "WARNING.", "");
  }
  out << "Ok.\n";

  out << "Test XML:";
  // Written from fresh, not object, so the XML shows what came through the round trip.
  fresh.ToXML(out);
  out << '\n';
  Rule(out, '-');
}
