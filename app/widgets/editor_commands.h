#pragma once
// The commands the user starts from the toolbar, the tools sidebar and the
// keyboard, by name. Widgets fire them; the editor runs them through one
// dispatcher, which falls back to a single answer for any command that has no
// handler yet, so nothing the user presses silently does nothing.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <map>

class QShortcut;
class QWidget;

namespace vellumor {

enum class EditorCommand {
    // Files and tabs.
    openFile, save, saveAs, printDocument, closeDocument, newTab, nextTab, previousTab,
    activateTab1, activateTab2, activateTab3, activateTab4, activateTab5, activateTab6, activateTab7, activateTab8,
    activateLastTab,
    // History.
    undo, redo, versionHistory,
    // View.
    zoomIn, zoomOut, toggleThumbnails, toggleSidebar,
    // Find.
    openSearch, nextMatch, previousMatch,
    // Organise.
    mergeWith, rotatePage, rotateAll, deleteCurrentPage, deletePages, extractPages, insertBlankPage, movePageUp,
    movePageDown, mergeOpenTabs,
    // Annotate.
    startSignature, startStamp, startNote, highlightSelection, underlineSelection, strikeThroughSelection,
    clearAnnotations,
    // Convert.
    fillForm, extractText, exportText, exportImages, runOcr,
    // Finish.
    addWatermark, compress, protect, openAssistant, redactSelection,
    // Program.
    setDefaultPdfApp, manageSignatures, manageCertificates, checkForUpdates,
    // Escape: disarm a placement, otherwise close the find bar.
    escape,
};

// A readable name for diagnostics ("rotateAll").
QString commandName(EditorCommand command);

class CommandDispatcher {
public:
    void setHandler(EditorCommand command, std::function<void()> handler);
    bool hasHandler(EditorCommand command) const;
    // Called for a command without a handler (the editor shows "Coming soon").
    void setFallback(std::function<void(EditorCommand)> fallback);
    void run(EditorCommand command) const;

private:
    std::map<EditorCommand, std::function<void()>> _handlers;
    std::function<void(EditorCommand)> _fallback;
};

// The keyboard table that wraps the editor. Meta is the Command key on macOS
// and the Windows (Super) key elsewhere; both variants are bound where both exist.
struct ShortcutBinding {
    QKeySequence keys;
    EditorCommand command;
};
const QList<ShortcutBinding>& editorShortcutTable();

// Binds the table on `scope` (active while its window is, held keys repeat). Each shortcut calls `run` with its command.
QList<QShortcut*> installEditorShortcuts(QWidget* scope, std::function<void(EditorCommand)> run);

}  // namespace vellumor
