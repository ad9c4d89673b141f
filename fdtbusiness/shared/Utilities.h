#pragma once
// The small stateless helpers the library's classes share: data files beside the library, paths,
// hexadecimal text, text replacement, GUID texts, unsigned number texts, a variable's label with
// its block, and the (empty) trace procedures.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/ReplaceAll.h"

struct IDDContext;
struct ICDDVariable;

namespace kv::fdtbusiness {

namespace FDT12Utils {
// The whole content of folder + "/" + fileName, bytes unchanged; an empty folder is the folder
// KvFdtBusiness beside the library. Empty when the file is missing or cannot be read.
std::string ReadTextFile(const std::string& fileName, const std::string& folder = {});
// The folder KvFdtBusiness beside the library.
std::string DataFolder();
// 1 to 8 hexadecimal digits (either case) with a value of at most 0x7FFFFFFF give the value, the
// empty text 0, anything else -1. Never raises. Every error-code reader of the library uses it.
int32_t HexToLong(std::string_view text);
// The variable's label (in the current language) followed, for a variable read through a
// block-addressed command, by a blank and "(Physical Block n - label)" and the like, the block kind
// in the current language too. Model failures raise AutomationError.
std::string GetVariableBlockLabel(IDDContext* context, ICDDVariable* variable);
}  // namespace FDT12Utils

namespace FileUtil {
// True when the file exists and holds at least one byte. Only looks.
bool FileExists(const std::string& path);
// The content of folder + "/" + fileName, or empty text when FileExists is false for it.
std::string ReadFileInFolder(const std::string& folder, const std::string& fileName);
std::string ReadIdentData(const std::string& folder);
// The name (without folder) of the first file, in name order, that matches the wildcard pattern
// (folder part, then * and ? in the name); empty when none.
std::string FindFileName(const std::string& pattern);
// The text after the last backslash, else after the last slash, else the whole text.
std::string GetFileName(const std::string& path);
// The text up to and including the last backslash (else slash); empty when there is neither.
std::string GetFolder(const std::string& path);
}  // namespace FileUtil

namespace STRING_UTIL {
using kv::ReplaceAll;
}  // namespace STRING_UTIL

namespace API32Helper {
// A new GUID "{8-4-4-4-12}" upper case; without braces when keepBraces is false.
std::string NewGuidString(bool keepBraces = false);
}  // namespace API32Helper

namespace ResourceUtil {
// The decimal text of a 32-bit value read as unsigned.
std::string UnsignedToString(int32_t value);
}  // namespace ResourceUtil

// The library's own trace procedures do nothing; new traces go to the context's tracer.
namespace FDTTraceFile {
inline void TraceValue(std::string_view) {}
inline void TraceText(const void*, std::string_view, int32_t) {}
inline void TraceNamedValue(const void*, std::string_view, std::string_view, int32_t) {}
inline void TraceChange(std::string_view, std::string_view) {}
}  // namespace FDTTraceFile

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness::STRING_UTIL {
// Fills a template in one left-to-right pass: at each position the first placeholder of the
// table that starts there is replaced by its text; substituted texts are never scanned again.
std::string FillTemplate(std::string_view text,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> table);
// Appends the decimal text of the value, as std::to_string writes it, without a text of its own.
void AppendNumber(std::string& out, int32_t value);
}  // namespace kv::fdtbusiness::STRING_UTIL
