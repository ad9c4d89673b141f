#pragma once
// What happens when a document handed to clsXml does not parse: the text goes into a report
// file in the per-user trace folder, and a message ("XML Parser Error", code, reason, place and
// the report file's path) goes to the message notifier.

#include <ctime>
#include <string>
#include <string_view>

namespace kv::fdtbusiness {

// Reports a failed load; parseError is the facade's "line L, column C: reason".
void ReportXmlParseFailure(std::string_view text, const std::string& parseError);

// "KvFdtBusiness_Err_yymmdd_hhmmss" for a local time.
std::string ParseReportStem(const std::tm& local);
// Writes the text (password values masked) and CR LF into folder/stem.XML, or stem_2.XML, stem_3.XML
// ... when the name is taken; the file is readable by its owner only. The path, or empty text
// when nothing could be written.
std::string WriteParseReport(std::string_view text, const std::string& folder, const std::string& stem);
// The text with the value of every string attribute in a tag that has dataType="password"
// replaced by "********".
std::string MaskPasswordValues(std::string_view text);
// The message shown for a failed load.
std::string ParseFailureMessage(std::string_view text, const std::string& parseError, const std::string& reportPath);

}  // namespace kv::fdtbusiness
