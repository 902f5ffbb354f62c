// The commands that hand a node's content to the outside: export of a branch
// as a URL list, its address or a link element on the clipboard, and the icon
// chooser. Each acts on the context node and does nothing without one.

#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "tree/exportlist.h"
#include "shell/iconselwin.h"
#include "tree/linkhtml.h"
#include "base/vldata.h"
#include "tree/webtreenode.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// The hourglass for the whole application while it lives, removed however
// the command ends.
class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// The clipboard gets plain text only, its previous contents replaced.
void SetClipboardText(const QByteArray &local8Bit)
{
    QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(local8Bit));
}

} // namespace

TMainWin::DialogRunner TMainWin::ExecDialog = [](QDialog *dialog) { return dialog->exec(); };

TMainWin::ErrorReporter TMainWin::ShowError = [](QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, u"Error"_s, text);
};

void TMainWin::aExportChildrenExecute()
{
    // The node is looked up again after the dialog: the tree may have lost it
    // meanwhile (a parked page's abandoned navigation, an edit in another
    // window's hand-off).
    const quint64 nodeId = m_contextNodeId;
    if (!m_nodes->NodeById(nodeId))
        return;
    if (!TntSaveDialog1) {
        TntSaveDialog1 = new QFileDialog(this);
        TntSaveDialog1->setObjectName(u"TntSaveDialog1"_s);
        TntSaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        TntSaveDialog1->setFileMode(QFileDialog::AnyFile);
        // The file type names the layout; its pattern is not shown.
        TntSaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        for (const QString &name : ExportFilterNames())
            filters += name + u" (*.txt)"_s;
        TntSaveDialog1->setNameFilters(filters);
    }
    if (ExecDialog(TntSaveDialog1) != QDialog::Accepted)
        return;
    const QStringList files = TntSaveDialog1->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    const QString path = files.first();
    const TExportLayout layout = ExportLayoutOfFilter(TntSaveDialog1->selectedNameFilter());

    TWebTreeNode *node = m_nodes->NodeById(nodeId);
    if (!node)
        return;
    TBusyCursor busy;
    if (node->ChildCount() == 0) {
        ShowError(this, u"No children to export"_s);
        return;
    }
    // Every line is built before the file is touched.
    const QByteArray text = ExportText(ExportEntries(node), layout);
    const QString error = WriteExportFile(path, text);
    if (!error.isEmpty())
        ShowError(this, error);
}

void TMainWin::aCopyURLExecute()
{
    if (TWebTreeNode *node = ContextNode())
        SetClipboardText(node->URL().toLocal8Bit());
}

void TMainWin::aCopyHTMLExecute()
{
    TWebTreeNode *node = ContextNode();
    if (!node)
        return;
    // Each key is read once, Shift first, as the command runs.
    const bool shift = ShiftDown();
    const bool ctrl = CtrlDown();
    SetClipboardText(LinkHTML(node->URL().toLocal8Bit(), node->Caption().toLocal8Bit(), shift, ctrl));
}

void TMainWin::aSetIconExecute()
{
    const TWebTreeNode *node = ContextNode();
    if (!node)
        return;
    const quint64 nodeId = node->Id();
    QPointer<TIconSelWin> chooser = new TIconSelWin(this);
    chooser->LoadImages(TImageList::instance());
    // The node's icon, also for an unread node that shows the unread image.
    chooser->SelectImage(node->IconIndex());
    // The chooser opens in the middle of the screen, not over the window.
    if (QScreen *screen = this->screen())
        chooser->move(screen->availableGeometry().center() - chooser->rect().center());
    const int result = ExecDialog(chooser);
    if (!chooser)
        return;
    const int image = chooser->SelectedImage();
    delete chooser;
    // The node may have gone while the chooser was open.
    TWebTreeNode *target = m_nodes->NodeById(nodeId);
    if (result == QDialog::Accepted && image >= 0 && target)
        m_nodes->SetIconIndex(target, image);
}
