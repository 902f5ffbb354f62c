// The tree filter: a line above the tree, and while it holds a text a second
// view, TreeFilterView, in the place of TreeView1, showing the nodes a
// TTreeFilter (tree/treefilter.h) finds by the words typed, in their
// captions, addresses and the kept texts of their pages (the store's text
// index, opened at the first search), with their ancestors. A node found by
// its page's words tells why in its tooltip and to a screen reader, and
// opens with those words found in its page. The filtered view costs what its rows cost, however
// large the tree; TreeView1 is hidden meanwhile and keeps its expansion,
// scroll position and selection, so ending the filter only shows it again.
// The filtered view is a tree view of the window like TreeView1: selecting a
// node, double clicking it, its context menu, renaming and dragging act on
// the node the user picks there, and filtering itself selects, opens,
// renames, moves, expands or collapses nothing.

#include "shell/mainwin.h"

#include "shell/nodetreeview.h"
#include "shell/pagecommands.h"
#include "store/pagetextindex.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/treefilter.h"
#include "tree/webtreenode.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The kept page texts of the window's store, read on a connection of their
// own, opened when the first search asks.
class TStoreTextSource : public TPageTextSource
{
public:
    explicit TStoreTextSource(const QString &path) : m_path(path) { }

    QList<quint64> NodesWith(const TFilterTerm &term) override
    {
        return open() ? m_index.FindNodes(PageTextQuery(term)) : QList<quint64>();
    }
    QString Snippet(quint64 nodeId, const TFilterWords &words) override
    {
        return open() ? m_index.Snippet(nodeId, PageTextAnyQuery(words)) : QString();
    }

private:
    bool open()
    {
        // One try: a store that cannot be read is searched by captions only.
        if (!m_tried) {
            m_tried = true;
            m_index.Open(m_path);
        }
        return m_index.IsOpen();
    }

    QString m_path;
    TPageTextIndex m_index;
    bool m_tried = false;
};

} // namespace

// The filter's state for one window: the tree, the filtered view with its
// filter, and the window's quiet tree changes.
class TTreeFilterView : public QObject
{
public:
    TTreeFilterView(TMainWin *window, TNodeTreeView *tree, TNodeTreeView *filtered)
        : QObject(window)
        , m_window(window)
        , m_filter(window->Nodes())
        , TreeView1(tree)
        , TreeFilterView(filtered)
    {
        TreeFilterView->SetNodeModel(window->Nodes(), &m_filter);
        // The two views show the same current node: a node picked in the
        // filtered view is TreeView1's current node when the filter ends,
        // and the node the window opens (a navigation, a new node) is
        // selected in the filtered view when it is shown there. Neither is a
        // selection by the user in the other view.
        connect(TreeFilterView, &TNodeTreeView::currentNodeChanged, this, [this] {
            if (TWebTreeNode *node = TreeFilterView->CurrentNode())
                follow(TreeView1, node);
        });
        connect(TreeView1, &TNodeTreeView::currentNodeChanged, this, [this] {
            if (m_active)
                follow(TreeFilterView, TreeView1->CurrentNode());
        });
    }

    ~TTreeFilterView() override { m_filter.SetTextSource(nullptr); }

    bool Active() const { return m_active; }
    TTreeFilter &Filter() { return m_filter; }
    void SearchTextsIn(const QString &storePath)
    {
        m_source = std::make_unique<TStoreTextSource>(storePath);
        m_filter.SetTextSource(m_source.get());
    }
    // Called when TreeView1 is back in the filtered view's place.
    std::function<void()> Restored;

    // Shows the tree filtered by text; an empty text restores the tree.
    void apply(const QString &text)
    {
        // Only spaces and quotes are nothing to look for.
        if (ParseFilterWords(text).isEmpty()) {
            restore();
            return;
        }
        TreeFilterView->ShownRows()->SetFilterText(text);
        if (!m_active) {
            m_active = true;
            TWebTreeNode *current = TreeView1->CurrentNode();
            m_currentBefore = current ? current->Id() : 0;
            TreeFilterView->show();
            TreeView1->hide();
        }
        follow(TreeFilterView, TreeView1->CurrentNode());
        TreeFilterView->scrollToTop();
    }

    // Shows TreeView1 again as it was. A node the user picked meanwhile is
    // its current node, and is scrolled into view.
    void restore()
    {
        if (!m_active)
            return;
        m_active = false;
        TNodeTreeView *tree = TreeView1;
        tree->show();
        TreeFilterView->hide();
        TreeFilterView->ShownRows()->SetFilterText(QString());
        if (Restored)
            Restored();
        TWebTreeNode *current = tree->CurrentNode();
        if (current && current->Id() != m_currentBefore)
            tree->ScrollToNode(current);
        m_currentBefore = 0;
    }

private:
    // Makes node view's current one (none when view does not show it),
    // without opening it.
    void follow(TNodeTreeView *view, TWebTreeNode *node)
    {
        if (view->CurrentNode() == node)
            return;
        m_window->ChangeTreeQuietly([view, node] { view->SetCurrentNode(node); });
    }

    TMainWin *m_window;
    std::unique_ptr<TStoreTextSource> m_source;
    TTreeFilter m_filter;
    TNodeTreeView *TreeView1;
    TNodeTreeView *TreeFilterView;
    bool m_active = false;
    // Only compared: the node may be gone by the end.
    quint64 m_currentBefore = 0;
};

// Keys of the filter line and of the tree while the line is shown: Esc ends
// the filter (close), Down and Enter go on into the tree.
class TFilterKeys : public QObject
{
public:
    TFilterKeys(TMainWin *window, QLineEdit *line, std::function<void()> close)
        : QObject(window)
        , m_window(window)
        , m_line(line)
        , m_close(std::move(close))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_line->isVisible())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_line) {
            switch (key->key()) {
            case Qt::Key_Escape:
                m_close();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_window->shownTree()->setFocus(Qt::TabFocusReason);
                return true;
            default:
                return false;
            }
        }
        // A caption being edited takes its Esc itself (the editor has the
        // focus, and its delegate consumes the key): it never gets here.
        // Installed on the line and the two trees only.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_close();
            return true;
        }
        return false;
    }

private:
    TMainWin *m_window;
    QLineEdit *m_line;
    std::function<void()> m_close;
};

void TMainWin::createTreeFilter()
{
    edtTreeFilter = new QLineEdit(panLeft);
    edtTreeFilter->setObjectName(u"edtTreeFilter"_s);
    edtTreeFilter->setPlaceholderText(u"Filter"_s);
    edtTreeFilter->setClearButtonEnabled(true);
    edtTreeFilter->hide();
    auto *layout = static_cast<QVBoxLayout *>(panLeft->layout());
    layout->insertWidget(0, edtTreeFilter);
    TreeFilterView = new TNodeTreeView(panLeft);
    TreeFilterView->setObjectName(u"TreeFilterView"_s);
    setUpTreeView(TreeFilterView);
    TreeFilterView->hide();
    layout->insertWidget(layout->indexOf(TreeView1) + 1, TreeFilterView);
    m_treeFilter = new TTreeFilterView(this, TreeView1, TreeFilterView);
    // A pick not yet opened is TreeView1's current node already.
    m_treeFilter->Restored = [this] {
        if (m_selectionView == TreeFilterView)
            m_selectionView = TreeView1;
    };
    connect(edtTreeFilter, &QLineEdit::textChanged, this, &TMainWin::SetTreeFilter);
    auto *keys = new TFilterKeys(this, edtTreeFilter, [this] { CloseTreeFilter(); });
    edtTreeFilter->installEventFilter(keys);
    TreeView1->installEventFilter(keys);
    TreeFilterView->installEventFilter(keys);
}

void TMainWin::aFilterTreeExecute()
{
    // The line belongs to the tree pane: with the pane hidden there is
    // nothing to filter on screen.
    if (!FTreeVisible)
        return;
    edtTreeFilter->show();
    edtTreeFilter->setFocus(Qt::ShortcutFocusReason);
    edtTreeFilter->selectAll();
}

void TMainWin::SetTreeFilter(const QString &text)
{
    if (edtTreeFilter->text() != text) {
        // Comes back here through textChanged.
        edtTreeFilter->setText(text);
        return;
    }
    m_treeFilter->apply(text);
}

void TMainWin::CloseTreeFilter()
{
    const bool hadFocus = edtTreeFilter->hasFocus() || TreeFilterView->hasFocus();
    edtTreeFilter->clear();
    m_treeFilter->restore();
    edtTreeFilter->hide();
    if (hadFocus && FTreeVisible)
        TreeView1->setFocus(Qt::OtherFocusReason);
}

bool TMainWin::TreeFiltered() const { return m_treeFilter && m_treeFilter->Active(); }

void TMainWin::SearchPageTexts(const QString &storePath) { m_treeFilter->SearchTextsIn(storePath); }

QString TMainWin::FoundWords(const TWebTreeNode *node) const
{
    // A folder has no page to find them in.
    if (!TreeFiltered() || !node || node->IsFolder())
        return {};
    TTreeFilter &filter = m_treeFilter->Filter();
    if (!filter.Found(node) || filter.Words().isEmpty())
        return {};
    // The page's own spelling of the first word found in it, accents and
    // case as they stand there; else the first word typed.
    const QString why = filter.Why(node);
    const qsizetype start = why.indexOf(SnippetMarkStart);
    const qsizetype end = why.indexOf(SnippetMarkEnd, start + 1);
    if (start >= 0 && end > start)
        return why.mid(start + 1, end - start - 1);
    return filter.Words().terms.first().text;
}
