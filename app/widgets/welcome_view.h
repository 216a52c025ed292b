#pragma once
// What the document area shows while the active tab has no document: the
// product mark, a short pitch, the button that opens a PDF, a hint that files
// can be dropped, a notice when outside tools are missing, and a grid of cards
// listing what the editor can do.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/native_pdf_service.h"
#include "widgets/feature_card.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellumor {

// The amber box naming the capabilities that are unavailable because outside
// tools are missing, with the install hint for them.
class _ToolsNotice : public QFrame {
    Q_OBJECT
public:
    explicit _ToolsNotice(const ToolStatus& status, QWidget* parent = nullptr);

    // True when the notice has something to say for this status.
    static bool isNeeded(const ToolStatus& status);
    // "Some features are unavailable: …." and the install hint.
    static QString headline(const ToolStatus& status);
    static QString hint(const ToolStatus& status);
};

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(std::function<void()> onOpen, QWidget* parent = nullptr);

    // The fixed list of features, in display order.
    static const QList<_Feature>& features();

    // Rebuilds the tools notice from the tools' current availability.
    void refresh(const ToolStatus& tools);

    // The notice currently shown, if any.
    _ToolsNotice* toolsNotice() const { return _notice; }
    QPushButton* openButton() const { return _openButton; }
    const QList<_FeatureCard*>& cards() const { return _cards; }

private:
    std::function<void()> _onOpen;
    QVBoxLayout* _column = nullptr;
    QPushButton* _openButton = nullptr;
    QPointer<_ToolsNotice> _notice;
    int _noticeSlot = 0;  // position of the notice in the column
    std::optional<ToolStatus> _shownStatus;
    QList<_FeatureCard*> _cards;
};

}  // namespace vellumor
