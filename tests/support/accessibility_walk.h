#pragma once
// Reads a widget tree the way assistive technology does: through QAccessible
// interfaces, by name and state, never by C++ type.
#include <QAccessible>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace testing_support {

struct AccessibleNode {
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    bool disabled = false;
    bool invisible = false;
    QString description;
    bool selected = false;
};

inline void collectAccessible(QAccessibleInterface* node, QList<AccessibleNode>& out, int depth = 0) {
    if (!node || depth > 40) return;
    const QAccessible::State state = node->state();
    out.append({node->text(QAccessible::Name), node->role(), bool(state.disabled), bool(state.invisible),
                node->text(QAccessible::Description), bool(state.selected)});
    for (int i = 0; i < node->childCount(); ++i) collectAccessible(node->child(i), out, depth + 1);
}

// Every node under `root`, depth first.
inline QList<AccessibleNode> accessibleTree(QWidget* root) {
    QList<AccessibleNode> out;
    collectAccessible(QAccessible::queryAccessibleInterface(root), out);
    return out;
}

// The first visible node called `name`.
inline std::optional<AccessibleNode> findAccessible(QWidget* root, const QString& name) {
    for (const AccessibleNode& node : accessibleTree(root))
        if (node.name == name && !node.invisible) return node;
    return std::nullopt;
}

// The live interface of the first visible node called `name` under `node`, to act on it.
inline QAccessibleInterface* accessibleNamed(QAccessibleInterface* node, const QString& name, int depth = 0) {
    if (!node || depth > 40) return nullptr;
    if (node->text(QAccessible::Name) == name && !node->state().invisible) return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = accessibleNamed(node->child(i), name, depth + 1)) return found;
    return nullptr;
}
inline QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name) {
    return accessibleNamed(QAccessible::queryAccessibleInterface(root), name);
}

// Presses `node` through its action interface, as a screen reader does. False
// when there is no such node or it cannot be pressed.
inline bool pressAccessibly(QAccessibleInterface* node) {
    if (!node || !node->actionInterface()) return false;
    if (!node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

}  // namespace testing_support
