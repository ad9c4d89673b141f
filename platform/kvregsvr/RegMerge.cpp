#include "platform/kvregsvr/RegMerge.h"

namespace kv {

LSTATUS MergeRegText(Registry& registry, std::string_view text, std::string_view origin, std::string& error) {
  // The file alone first, so that errors name its own lines.
  RegTree merged;
  if (!RegTree::FromText(text, origin, merged, error)) return ERROR_BADDB;
  // The parser applies a file's lines in order to one tree, removals included: the registry's own
  // text followed by the file's lines after its header is the merged registry.
  // A file without header holds no more than blank and comment lines.
  constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
  const std::size_t header = text.find(kHeader);
  const std::string_view body = header == std::string_view::npos ? text : text.substr(header + kHeader.size());
  const LSTATUS st = registry.Edit([&](RegTree& tree) {
    RegTree result;
    if (!RegTree::FromText(tree.ToText() + "\n" + std::string(body), origin, result, error)) return ERROR_BADDB;
    tree = std::move(result);
    return ERROR_SUCCESS;
  });
  if (st != ERROR_SUCCESS && error.empty()) error = registry.LastError();
  return st;
}

}  // namespace kv
