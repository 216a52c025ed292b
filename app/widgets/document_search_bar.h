#pragma once
// The find bar of one tab: a text field, the match counter, previous and next
// buttons, a case toggle and a close button, over the viewer's search result.
//
// The bar decides nothing about when a search runs: it reports typing, the
// case toggle, stepping, submitting and closing through its callbacks, and
// shows the result it is given. It listens to that result and follows its
// progress.
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace vellumor {

class PdfSearchResult;

// The "Aa" toggle.
class _CaseButton : public QToolButton {
    Q_OBJECT
public:
    _CaseButton(bool caseSensitive, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setCaseSensitive(bool caseSensitive);
    bool isCaseSensitive() const { return _caseSensitive; }

private:
    bool _caseSensitive = false;
    std::function<void(bool)> _onChanged;
};

class DocumentSearchBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> onChanged;  // every edit of the field
        std::function<void(bool)> onCaseChanged;
        std::function<void()> onNext;
        std::function<void()> onPrevious;
        std::function<void()> onSubmit;  // run the search now
        std::function<void()> onClose;
    };

    DocumentSearchBar(const QString& query, bool caseSensitive, PdfSearchResult* result, Callbacks callbacks,
                      QWidget* parent = nullptr);
    ~DocumentSearchBar() override;

    // Takes the tab's current find state. A new result object replaces the
    // one listened to; an emptied query empties the field.
    void refresh(const QString& query, bool caseSensitive, PdfSearchResult* result);

    // What the counter reads, and whether the bar shows its error state.
    QString statusText() const;
    bool isErrorState() const;
    // Stepping needs a result that found something.
    bool canStep() const;

    QLineEdit* field() const { return _field; }
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    _CaseButton* caseButton() const { return _case; }
    QToolButton* closeButton() const { return _close; }
    QLabel* statusLabel() const { return _status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _listenTo(PdfSearchResult* result);
    void _update();

    Callbacks _callbacks;
    QPointer<PdfSearchResult> _result;
    QLineEdit* _field = nullptr;
    QLabel* _status = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    _CaseButton* _case = nullptr;
    QToolButton* _close = nullptr;
    bool _error = false;
};

}  // namespace vellumor
