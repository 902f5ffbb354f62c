#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The window's find bar below the page area: a text to find, previous and
// next buttons, the match counter and a close button. It only asks; the
// window searches the visible page and hands the result back.
class TFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit TFindBar(QWidget *parent = nullptr);

    QString text() const;
    // Shows the bar and gives the focus to its text, all selected.
    void activate();
    // Shows a search's result; setNoResult empties the counter.
    void setResult(int activeMatch, int matchCount);
    void setNoResult();

    QLineEdit *FindText = nullptr;
    QToolButton *FindPrevious = nullptr;
    QToolButton *FindNext = nullptr;
    QLabel *FindCount = nullptr;
    QToolButton *FindClose = nullptr;

Q_SIGNALS:
    // The text changed (backward false) or the next or previous match is wanted.
    void searchRequested(const QString &text, bool backward);
    // Esc or the close button.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
