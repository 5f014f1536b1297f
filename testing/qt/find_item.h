#pragma once

// Finding items of a Qt Quick scene by objectName, for tests and tools that
// drive a real window. A view's delegates are visual children of its
// content item only (not QObject children of the view), so QObject::findChild
// misses them; these walk the visual tree. UI thread only.

#include <QQuickItem>
#include <QStringView>

namespace marl_testing {

// The first item named `name` in the visual tree under `root`, depth first,
// `root` included; null when there is none or `root` is null.
inline QQuickItem* find_item(QQuickItem* root, QStringView name) {
  if (root == nullptr || root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

}  // namespace marl_testing
