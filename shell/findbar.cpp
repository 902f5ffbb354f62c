/*
 * Lays out the find bar and turns typing, clicks and keys into searchRequested and closeRequested.
 * Each edit asks for a forward search at once, while Enter and the two direction buttons ask again
 * with the text as it stands. Nothing here updates the counter by itself: whoever answers a
 * request calls setResult or setNoResult, or the old count stays on show.
 */
#include "shell/findbar.h"

#include "shell/pagetools.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFindBar::TFindBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"FindBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);

    auto *caption = new QLabel(u"Find:"_s, this);
    FindText = new QLineEdit(this);
    FindText->setObjectName(u"FindText"_s);
    FindText->setClearButtonEnabled(true);
    caption->setBuddy(FindText);
    auto makeButton = [this](QToolButton *&button, const QString &name, const QString &text,
                             const QString &tip) {
        button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // A click leaves the keyboard focus in the text, so Enter and Esc keep working there.
        button->setFocusPolicy(Qt::NoFocus);
    };
    makeButton(FindPrevious, u"FindPrevious"_s, u"Previous"_s, u"Previous match (Shift+Enter)"_s);
    makeButton(FindNext, u"FindNext"_s, u"Next"_s, u"Next match (Enter)"_s);
    FindCount = new QLabel(this);
    FindCount->setObjectName(u"FindCount"_s);
    FindCount->setMinimumWidth(80);
    makeButton(FindClose, u"FindClose"_s, u"\u00d7"_s, u"Close (Esc)"_s);

    layout->addWidget(caption);
    layout->addWidget(FindText, 1);
    layout->addWidget(FindPrevious);
    layout->addWidget(FindNext);
    layout->addWidget(FindCount);
    layout->addStretch(1);
    layout->addWidget(FindClose);

    // Clearing the text also arrives here, so receivers must expect an empty string.
    connect(FindText, &QLineEdit::textChanged, this,
            [this](const QString &text) { Q_EMIT searchRequested(text, false); });
    connect(FindPrevious, &QToolButton::clicked, this, [this] { Q_EMIT searchRequested(text(), true); });
    connect(FindNext, &QToolButton::clicked, this, [this] { Q_EMIT searchRequested(text(), false); });
    connect(FindClose, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    FindText->installEventFilter(this);
}

QString TFindBar::text() const { return FindText->text(); }

void TFindBar::activate()
{
    show();
    FindText->setFocus(Qt::ShortcutFocusReason);
    // Selecting leaves the text unchanged, so reopening the bar requests no search, and typing
    // replaces the old text.
    FindText->selectAll();
}

void TFindBar::setResult(int activeMatch, int matchCount)
{
    FindCount->setText(FindResultText(activeMatch, matchCount));
}

void TFindBar::setNoResult() { FindCount->clear(); }

bool TFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Keys handled here return true, which keeps them from the line edit and from the widgets
    // around it.
    if (watched == FindText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift+Enter gives backward true, plain Enter false; Key_Enter is the one on the
            // keypad.
            Q_EMIT searchRequested(text(), key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            Q_EMIT closeRequested();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
