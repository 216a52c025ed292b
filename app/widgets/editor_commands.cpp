/*
 * Names each EditorCommand for diagnostics, routes commands to handlers and builds and installs
 * the keyboard table. CommandDispatcher keeps at most one handler per command in a map, plus one
 * fallback; run picks the handler and otherwise hands the command to the fallback.
 * editorShortcutTable builds its list once, on the first call, and returns that same list
 * afterwards. installEditorShortcuts makes one QShortcut per binding on the given widget, and each
 * of them passes its command to a single shared run function.
 */
#include "widgets/editor_commands.h"

#include <QShortcut>
#include <QWidget>

namespace vellumor {

QString commandName(EditorCommand command) {
    // The enum value is used as the index, so this list must follow the enum's declaration order
    // exactly. A command added to the enum but not here gets its number as its name.
    static const char* const names[] = {
        "openFile", "save", "saveAs", "printDocument", "closeDocument", "newTab", "nextTab", "previousTab",
        "activateTab1", "activateTab2", "activateTab3", "activateTab4", "activateTab5", "activateTab6",
        "activateTab7", "activateTab8", "activateLastTab", "undo", "redo", "versionHistory", "zoomIn", "zoomOut",
        "toggleThumbnails", "toggleSidebar", "openSearch", "nextMatch", "previousMatch", "mergeWith", "rotatePage",
        "rotateAll", "deleteCurrentPage", "deletePages", "extractPages", "insertBlankPage", "movePageUp",
        "movePageDown", "mergeOpenTabs", "startSignature", "startStamp", "startNote", "highlightSelection",
        "underlineSelection", "strikeThroughSelection", "clearAnnotations", "fillForm", "extractText", "exportText",
        "exportImages", "runOcr", "addWatermark", "compress", "protect", "openAssistant", "redactSelection",
        "setDefaultPdfApp", "manageSignatures", "manageCertificates", "checkForUpdates", "escape"};
    const int i = int(command);
    // Out-of-range values fall back to their decimal number instead of reading past the array.
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QString::number(i);
}

void CommandDispatcher::setHandler(EditorCommand command, std::function<void()> handler) {
    // An empty function removes the handler, so the command goes back to the fallback. Setting a
    // command again replaces its handler.
    if (handler)
        _handlers[command] = std::move(handler);
    else
        _handlers.erase(command);
}

bool CommandDispatcher::hasHandler(EditorCommand command) const { return _handlers.count(command) > 0; }

void CommandDispatcher::setFallback(std::function<void(EditorCommand)> fallback) { _fallback = std::move(fallback); }

void CommandDispatcher::run(EditorCommand command) const {
    const auto it = _handlers.find(command);
    if (it != _handlers.end()) {
        it->second();
        return;
    }
    // With neither a handler nor a fallback, the command does nothing.
    if (_fallback) _fallback(command);
}

const QList<ShortcutBinding>& editorShortcutTable() {
    using C = EditorCommand;
    // The lambda initialises a function-local static, so the table is built once and every caller
    // shares it.
    static const QList<ShortcutBinding> table = [] {
        QList<ShortcutBinding> t;
        // Command on macOS, Control elsewhere; both are bound everywhere.
        auto both = [&t](QKeyCombination keys, C command) {
            // Each call adds two bindings for the same command. For example, both(Qt::SHIFT |
            // Qt::Key_S, …) yields Meta+Shift+S and Ctrl+Shift+S.
            t.append({QKeySequence(QKeyCombination(keys.keyboardModifiers() | Qt::MetaModifier, keys.key())), command});
            t.append({QKeySequence(QKeyCombination(keys.keyboardModifiers() | Qt::ControlModifier, keys.key())), command});
        };
        both(Qt::Key_O, C::openFile);
        both(Qt::Key_S, C::save);
        both(Qt::SHIFT | Qt::Key_S, C::saveAs);
        both(Qt::Key_W, C::closeDocument);
        both(Qt::Key_F, C::openSearch);
        // Next and previous match are bound with Meta only, without a Control twin.
        t.append({QKeySequence(Qt::META | Qt::Key_G), C::nextMatch});
        t.append({QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_G), C::previousMatch});
        both(Qt::Key_T, C::newTab);
        t.append({QKeySequence(Qt::CTRL | Qt::Key_Tab), C::nextTab});
        t.append({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), C::previousTab});
        // Shift+Tab arrives as Backtab.
        t.append({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), C::previousTab});
        t.append({QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_BraceRight), C::nextTab});
        t.append({QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_BraceLeft), C::previousTab});
        const C numbered[] = {C::activateTab1, C::activateTab2, C::activateTab3, C::activateTab4,
                              C::activateTab5, C::activateTab6, C::activateTab7, C::activateTab8};
        // The digit key codes are consecutive, so i = 0..7 gives the keys 1..8. The key 9 is bound
        // to the last tab instead.
        for (int i = 0; i < 8; ++i) t.append({QKeySequence(Qt::META | (Qt::Key_1 + i)), numbered[i]});
        t.append({QKeySequence(Qt::META | Qt::Key_9), C::activateLastTab});
        both(Qt::Key_P, C::printDocument);
        both(Qt::Key_Z, C::undo);
        both(Qt::SHIFT | Qt::Key_Z, C::redo);
        t.append({QKeySequence(Qt::CTRL | Qt::Key_Y), C::redo});
        t.append({QKeySequence(Qt::Key_Escape), C::escape});
        return t;
    }();
    return table;
}

QList<QShortcut*> installEditorShortcuts(QWidget* scope, std::function<void(EditorCommand)> run) {
    QList<QShortcut*> out;
    // The callable is moved into a shared_ptr, so each shortcut's lambda copies only a pointer and
    // all of them share one function.
    auto shared = std::make_shared<std::function<void(EditorCommand)>>(std::move(run));
    for (const ShortcutBinding& binding : editorShortcutTable()) {
        // The shortcuts are children of scope and are deleted with it. The returned list only
        // gives the caller access to them.
        auto* shortcut = new QShortcut(binding.keys, scope);
        // The editor fills its window, so the keys belong to the whole window:
        // they keep working when the focused widget went away (a viewer is
        // replaced after every edit) and no widget has focus.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        const EditorCommand command = binding.command;
        // Using scope as the connection context drops the lambda when scope is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, scope, [shared, command] { (*shared)(command); });
        out.append(shortcut);
    }
    return out;
}

}  // namespace vellumor
