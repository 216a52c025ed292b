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

}  // namespace testing_support
