// A navigation tree built from random bytes (items in depth-first order, as the frame inserts
// them), then changed by random operations: expand, collapse, validity, menu membership,
// selection, clicks, keys and path expansion, some of them queued from inside the tree's own
// reports. After every operation the rows must be exactly the visible items, in storage order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framecontrols/navigation/TreeListCtrl.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

using kv::fparts::CTreeListCtrl;

class Input {
public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Answers some reports by queueing another operation, as a frame may.
struct Parent final : kv::fparts::ITreeListParent {
  CTreeListCtrl* tree = nullptr;
  uint8_t mode = 0;
  int32_t depth = 0;
  void TreeNotify(int32_t, int32_t message, int32_t item) override {
    if (!tree || depth > 2 || (mode & 3) != 0) return;
    ++depth;
    if (message == kv::fparts::kTreeItemExpanded && (mode & 4)) tree->Collapse(item);
    if (message == kv::fparts::kTreeItemCollapsed && (mode & 8)) tree->SetItemValidity(item, true);
    --depth;
    ++mode;
  }
};

bool ShouldHaveRow(const CTreeListCtrl& tree, int32_t h) {
  const auto& item = tree.Item(h);
  if (!item.shown || !item.inMenu) return false;
  if (item.parent < 0) return true;
  const auto& parent = tree.Item(item.parent);
  return parent.row >= 0 && !parent.collapsed;
}

void CheckRows(const CTreeListCtrl& tree) {
  int32_t previous = -1;
  for (int32_t r = 0; r < tree.RowCount(); ++r) {
    const int32_t h = tree.ItemOfRow(r);
    KV_FUZZ_CHECK(tree.ValidItem(h));
    KV_FUZZ_CHECK(tree.Item(h).row == r);
    KV_FUZZ_CHECK(h > previous);
    previous = h;
  }
  for (int32_t h = 0; h < tree.ItemCount(); ++h) {
    KV_FUZZ_CHECK((tree.Item(h).row >= 0) == ShouldHaveRow(tree, h));
  }
  if (tree.SelectedItem() >= 0) KV_FUZZ_CHECK(tree.Item(tree.SelectedItem()).row >= 0);
  KV_FUZZ_CHECK(!tree.Updating());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Parent parent;
  CTreeListCtrl tree(0, &parent);
  parent.tree = &tree;
  parent.mode = in.Next();
  const int32_t count = 1 + in.Next() % 48;
  std::vector<int32_t> path;  // the chain a new item may hang from
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = in.Next();
    const size_t pop = b % (path.size() + 1);
    path.resize(path.size() - pop);
    const int32_t h =
        tree.InsertItem("i" + std::to_string(b % 4), "L", b & 0x7, (b >> 3) % 6, path.empty() ? -1 : path.back());
    path.push_back(h);
  }
  tree.SetExpandLevels(in.Next() & 1);
  tree.ExpandRoot([](int32_t) {});
  CheckRows(tree);
  for (int32_t steps = 0; in.More() && steps < 200; ++steps) {
    const uint8_t op = in.Next();
    const int32_t h = in.Next() % (count + 1);  // one beyond the last: refused quietly
    const bool flag = (op & 0x80) != 0;
    switch (op % 11) {
      case 0: tree.Expand(h); break;
      case 1: tree.Expand(h, true); break;
      case 2: tree.Collapse(h); break;
      case 3: tree.SetItemValidity(h, flag); break;
      case 4: tree.SetItemDisplayValidity(h, flag); break;
      case 5: tree.SetItemInMenu(h, flag); break;
      case 6: tree.SelectItem(h, flag); break;
      case 7: tree.OnItemChanged(h % (tree.RowCount() + 1)); break;
      case 8: tree.ToggleRow(h % (tree.RowCount() + 1)); break;
      case 9: {
        std::string p;
        for (int32_t k = in.Next() % 4; k >= 0; --k)
          p += (in.Next() & 1 ? "/" : "") + std::string("i") + char('0' + in.Next() % 4) + "/";
        tree.ExpandPath(p);
        break;
      }
      case 10: tree.OnKey(static_cast<kv::fparts::TreeKey>(h % 7)); break;
    }
    CheckRows(tree);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  return {
      {0, 8, 0, 1, 1, 0, 2, 1, 0, 1, 1, 0, 0, 3, 2, 131, 2, 6, 3, 9, 2, 1, 0, 0, 1},
      {4, 12, 0, 1, 2, 3, 0, 1, 1, 5, 0, 1, 2, 9, 1, 0, 3, 0, 0, 1, 2, 5, 4, 133, 4, 10, 2, 8, 1},
      {8, 5, 0, 0, 0, 0, 0, 1, 2, 0, 1, 1, 1, 4, 6, 7, 2},
  };
}
