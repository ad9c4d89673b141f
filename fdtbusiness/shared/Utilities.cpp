/*
 * Holds stateless helpers for files beside the library, path splitting, block labels and text
 * building. The file readers answer a missing or unreadable file with empty text, while
 * GetVariableBlockLabel passes model failures on through Check. FindFileName uses GetFolder and
 * GetFileName to split its pattern. The one thing kept between calls is the data folder, resolved
 * on first use.
 */
#include "fdtbusiness/shared/Utilities.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ComBase.h"
#include "platform/dynlib/DynLib.h"
#include "platform/text/WholeFile.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::fdtbusiness {
namespace {

// The file's bytes; empty when it cannot be read.
std::string FileText(const std::string& path) { return kv::ReadWholeFile(path).value_or(std::string()); }

// The block kinds a block-addressed label names (Physical 0, Transducer 1, Function 2), in each
// language as the device package names its block objects; the tags follow the name directly, so
// that no blank comes between the name and the block number.
constexpr const char* kBlockKinds[] = {
    "Physical Block|de|Physical Block|fr|Bloc physique|it|Blocco fisico|es|Bloque físico",
    "Transducer Block|de|Transducer Block|fr|Bloc transducteur|it|Blocco trasduttore|es|Bloque transductor",
    "Function Block|de|Function Block|fr|Bloc fonctionnel|it|Blocco funzionale|es|Bloque de función",
};

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the bare name, a relative path, and a folder that already ends in a
  // separator gets no second one.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// ---- FDT12Utils

std::string FDT12Utils::DataFolder() {
  // Where this library lies does not change while it is loaded: resolved once (a dozen file-system
  // calls), not for every file a DTM reads.
  static const std::string folder = [] {
    // An address inside this library identifies its file, whatever the host's executable or
    // working directory is.
    const auto path = kv::DynLib::PathOf(reinterpret_cast<const void*>(&FDT12Utils::DataFolder));
    // This result is kept too: after a failed lookup the folder stays empty as long as the library
    // is loaded.
    if (!path) return std::string();
    std::error_code ec;
    // Symbolic links are resolved, so the data folder is looked for beside the real file, not
    // beside a link to it.
    const std::filesystem::path library = std::filesystem::weakly_canonical(*path, ec);
    return (library.parent_path() / "KvFdtBusiness").string();
  }();
  return folder;
}

std::string FDT12Utils::ReadTextFile(const std::string& fileName, const std::string& folder) {
  const std::string base = folder.empty() ? DataFolder() : folder;
  // The base is empty only when the library's own folder could not be found; without this return
  // the name would be looked up in the current directory.
  if (base.empty()) return {};
  std::error_code ec;
  const std::string path = JoinPath(base, fileName);
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  return FileText(path);
}

int32_t FDT12Utils::HexToLong(std::string_view text) { return vbrt::HexToLong(text); }

// Starts with the filtered label and returns it alone as soon as a link of the chain is missing
// (model, read command, command, block) or the command's address kind is not 1. A missing link is
// a normal outcome; a failed call raises through Check.
std::string FDT12Utils::GetVariableBlockLabel(IDDContext* context, ICDDVariable* variable) {
  std::string label;
  Check(variable->get_Label(&label));
  std::string result = modStdResources::FilterLanguageText(label);
  ComPtr<ICDDDefinition> definition;
  Check(variable->get_Definition(definition.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> model;
  Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  if (!model) return result;
  ComPtr<ICDDTransactionDef> transaction;
  Check(model->FindReadCommand(kOnline, definition.Get(), nullptr, transaction.ReleaseAndGetAddressOf()));
  if (!transaction) return result;
  ComPtr<ICDDCommand> command;
  Check(transaction->get_Command(command.ReleaseAndGetAddressOf()));
  if (!command) return result;
  i_enumDDCommandClassType kind{};
  Check(command->get_AddressKind(&kind));
  if (static_cast<int32_t>(kind) != 1) return result;
  ComPtr<ICDDBlock> block;
  Check(command->get_Block(block.ReleaseAndGetAddressOf()));
  if (!block) return result;
  i_enumDDBlockType type{};
  int32_t number = 0;
  Check(block->get_Type(&type));
  Check(block->get_Number(&number));
  std::string blockName;
  if (const auto kind = static_cast<int32_t>(type); kind >= 0 && kind < static_cast<int32_t>(std::size(kBlockKinds))) {
    // Type 1 and number 2 give "(Transducer Block 2" in English. The parenthesis is closed only at
    // the end, after the block's own label: "Flow (Transducer Block 2 - Main)".
    blockName = "(" + modStdResources::FilterLanguageText(kBlockKinds[kind]) + " " + std::to_string(number);
  }
  // A blank between the label and its block, unless the label ends in one.
  if (!blockName.empty() && !result.empty() && result.back() != ' ') result += ' ';
  result += blockName;
  std::string blockLabel;
  Check(block->get_Label(&blockLabel));
  blockLabel = modStdResources::FilterLanguageText(blockLabel);
  if (!blockLabel.empty()) result += " - " + blockLabel;
  return result + ")";
}

// ---- FileUtil

bool FileUtil::FileExists(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // The file can vanish between the two calls; ec then makes the answer false instead of raising.
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

std::string FileUtil::ReadFileInFolder(const std::string& folder, const std::string& fileName) {
  const std::string path = JoinPath(folder, fileName);
  return FileExists(path) ? FileText(path) : std::string();
}

std::string FileUtil::ReadIdentData(const std::string& folder) { return ReadFileInFolder(folder, "identdata.dat"); }

// Collects the matching names and returns the smallest by byte order, because a directory iterator
// gives its entries in no specified order.
std::string FileUtil::FindFileName(const std::string& pattern) {
  const std::string folder = GetFolder(pattern);
  const std::string namePattern = GetFileName(pattern);
  std::error_code ec;
  std::vector<std::string> names;
  // An empty folder part means the current directory. A folder that cannot be opened sets ec, so
  // the loop does not run and the result is empty.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    // Only the wildcards * and ?: a bracket in a file name stands for itself.
    std::string like;
    for (char c : namePattern) {
      // Like would read "[" as the start of a character list and "#" as any digit. Put in brackets
      // they match themselves: "a#1*" becomes "a[#]1*".
      if (c == '[' || c == '#')
        like += std::string("[") + c + "]";
      else
        like += c;
    }
    if (vbrt::Like(name, like).value_or(false)) names.push_back(std::move(name));
  }
  if (names.empty()) return {};
  return *std::min_element(names.begin(), names.end());
}

std::string FileUtil::GetFileName(const std::string& path) {
  // A slash counts only when the path holds no backslash at all: "a\b/c" gives "b/c".
  std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FileUtil::GetFolder(const std::string& path) {
  // Cuts at the same place as GetFileName and keeps the separator, so the two results joined give
  // the path again.
  std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// ---- API32Helper

std::string API32Helper::NewGuidString(bool keepBraces) { return keepBraces ? GuidToString(NewGuid()) : NewGuidText(); }

// ---- ResourceUtil

std::string ResourceUtil::UnsignedToString(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness {

void STRING_UTIL::AppendNumber(std::string& out, int32_t value) {
  // The longest value, "-2147483648", takes 11 characters, so to_chars cannot run out of room. It
  // writes no terminating zero, hence the append by range.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string STRING_UTIL::FillTemplate(std::string_view text,
                                      std::initializer_list<std::pair<std::string_view, std::string_view>> table) {
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    // The table's order decides when two placeholders start at the same position: with "%1" listed
    // before "%10", the text "%10" becomes the value of "%1" followed by "0". List the longer one
    // first.
    for (const auto& [placeholder, value] : table) {
      // An empty placeholder would match everywhere without moving i, and the loop would never
      // end.
      if (!placeholder.empty() && text.compare(i, placeholder.size(), placeholder) == 0) {
        out.append(value);
        i += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

}  // namespace kv::fdtbusiness
