// The window's side of the kept tree: the private mark, the note that the
// tree is not being saved, and the import of a URL list.

#include "shell/mainwin.h"

#include <QLabel>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace {

QLabel *makeStoreLabel(TMainWin *window)
{
    if (!window->StatusPrivate) {
        window->StatusPrivate = new QLabel(window->StatusBar1);
        window->StatusPrivate->setObjectName(u"StatusPrivate"_s);
        window->StatusBar1->addPermanentWidget(window->StatusPrivate);
    }
    return window->StatusPrivate;
}

} // namespace

void TMainWin::SetPrivate()
{
    QLabel *label = makeStoreLabel(this);
    label->setText(u"Private: nothing is saved"_s);
    label->setToolTip(u"This window was started with /private: its tree is not saved."_s);
    label->show();
}

void TMainWin::ShowNotSaved(const QString &text)
{
    QLabel *label = makeStoreLabel(this);
    label->setText(u"The tree is no longer being saved"_s);
    label->setToolTip(text);
    label->show();
}
