#define POINTERHOLDER_TRANSITION 4

#include "pdf_pages/page_objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace marl_core::pdf_pages {
namespace {

// Deeper page trees are damaged or hostile; they are not followed.
constexpr std::size_t kMaxDepth = 1024;

}  // namespace

std::vector<std::uint32_t> first_uses_of_page_objects(int fd) {
  const int own = ::dup(fd);
  if (own < 0) return {};
  std::FILE* file = ::fdopen(own, "rb");
  if (file == nullptr) {
    ::close(own);
    return {};
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    std::FILE* owned = std::exchange(file, nullptr);
    pdf.processFile("PDF", owned, true);  // qpdf closes it
    QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
    if (!pages.isDictionary()) return {};

    std::vector<std::uint32_t> first_uses;
    std::map<QPDFObjGen, std::uint32_t> first_use_of;
    std::set<QPDFObjGen> nodes_met;
    const auto leaf = [&](QPDFObjectHandle page) {
      const auto index = static_cast<std::uint32_t>(first_uses.size());
      // A page written inside its parent (no object of its own) is met once.
      if (!page.isIndirect()) {
        first_uses.push_back(index);
        return;
      }
      const auto [it, added] = first_use_of.emplace(page.getObjGen(), index);
      first_uses.push_back(added ? index : it->second);
    };
    struct Node {
      QPDFObjectHandle kids;
      int next = 0;
    };
    if (!pages.getKey("/Kids").isArray()) {
      leaf(pages);
      return first_uses;
    }
    if (pages.isIndirect()) nodes_met.insert(pages.getObjGen());
    std::vector<Node> stack{{pages.getKey("/Kids"), 0}};
    while (!stack.empty()) {
      Node& top = stack.back();
      if (top.next >= top.kids.getArrayNItems()) {
        stack.pop_back();
        continue;
      }
      QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
      if (kid.isDictionary() && kid.getKey("/Kids").isArray()) {
        // A node met before (a loop, or a subtree listed twice) is not
        // walked again.
        if (kid.isIndirect() && !nodes_met.insert(kid.getObjGen()).second) continue;
        if (stack.size() >= kMaxDepth) return {};
        stack.push_back(Node{kid.getKey("/Kids"), 0});
        continue;
      }
      leaf(kid);
    }
    return first_uses;
  } catch (...) {
    if (file != nullptr) std::fclose(file);
    return {};
  }
}

}  // namespace marl_core::pdf_pages
