// The address bar: Enter opens the typed address as a new branch with the
// visible instance, Ctrl+Enter with a new instance.

#include "shell/mainwin.h"

#include "shell/addressinput.h"
#include "shell/instancekeeper.h"
#include "shell/nodetreeview.h"
#include "tree/webtreenode.h"
#include "web/documentaddress.h"
#include "web/webframe.h"


#include <QPlainTextEdit>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString TMainWin::SearchTemplate = QString::fromUtf16(DefaultSearchTemplate);
bool TMainWin::KeepPageTexts = true;

bool TMainWin::txtUrlKeyPress(char key)
{
    if (key != 13 && key != 10)
        return false;
    // Words become a web search. A text with nothing to open changes
    // nothing: no instance leaves its node for it.
    const QString input = AddressForInput(txtUrl->toPlainText(), SearchTemplate);
    if (input.isEmpty()) {
        txtUrl->selectAll();
        return true;
    }
    // What was typed is made an address here (a bare host name gets its
    // scheme); an address that loads no document (a script, data, the
    // engine's own pages) is not opened and becomes no node.
    const QString address = UserAddress(input);
    if (!IsDocumentAddress(address, TAddressOrigin::User)) {
        StatusPanel1->setText(u"Only web, file and built-in page addresses can be opened"_s);
        txtUrl->selectAll();
        return true;
    }
    // The node whose page is on screen now: it comes back should the typed
    // address show no page.
    TWebTreeNode *before = CurrentNode();
    TWebFrame *frame = nullptr;
    if (WebFrame()) {
        frame = WebFrame();
    } else if (key == 13 && before && before->WebFrame()) {
        frame = m_keeper->Detach();
    } else {
        m_keeper->NewInstance(false);
        frame = WebFrame();
    }
    m_keeper->SetCurrent(nullptr);
    m_recorder->NoteTyped(frame, before ? before->Id() : 0);
    // The node that was current no longer shows its page: the tree lets go
    // of it too, so that selecting it opens its page again, whatever becomes
    // of the typed address.
    TreeView1->SetCurrentNode(nullptr);
    frame->ForceNavigate = key == 10;
    frame->Navigate(address, false);
    txtUrl->selectAll();
    return true;
}

void TMainWin::txtUrlChange()
{
    const QString text = txtUrl->toPlainText();
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    if (!text.contains(lineBreaks))
        return;
    // Pasted lines are joined without a separator. Setting the text calls
    // this again, which then finds one line and leaves it alone.
    QString joined = text;
    joined.remove(lineBreaks);
    txtUrl->setPlainText(QString::fromLocal8Bit(joined.toLocal8Bit()));
    txtUrl->moveCursor(QTextCursor::End);
}

void TMainWin::txtUrlDblClick() { txtUrl->selectAll(); }
