// Cost of one keystroke in the tree filter (Ctrl+Shift+F) on trees of up to
// 100,000 nodes, on the fake browser control: the key typed into the filter
// line (the filter decides, asking the store's index of page texts when the
// window keeps texts, builds the shown rows and the filtered view lays them
// out) and the event processing right after it (the repaint), then Esc,
// which shows the whole tree again. Goal: under 100 ms per keystroke, key and
// events together, the slowest included.
//
//   vl_filter_bench [--reps R] [--sizes 1000,10000,100000]
//                   [--shape wide|deep|flat|all] [--expanded|--collapsed|--both]
//                   [--words WORD,WORD] [--texts N] [--parts]
//
// Shapes, N nodes each:
//   wide  N/100 root nodes with 99 children each
//   deep  N/100 chains of 100 nodes
//   flat  N root nodes
// Node k of branch b has the caption "Page b.k" and the address
// http://site<b>.example/<k>.html.
//
// --texts N (default 0: none): the window keeps its tree in a store in a
// temporary folder (KeepSession, as the program does) and N of its nodes,
// spread evenly over the tree in its order, get a synthetic page text of 1 to
// 6 KB through the window's journal, 100 to a batch (text i is
// vl_pagetext_bench's text i: bench/synthtext.h). The filter then searches
// them through the window's own text source, the store's index.
//
// The words typed, one key at a time, then deleted again with Backspace,
// then Esc:
//   narrow  "site42.example/7": the first keys match every node, the last
//           ones a few
//   none    "zq": the first key already hides every node
// and with texts, words found only in texts (none of them is in a caption
// or an address):
//   medium  a made-up word in about 5 % of the texts
//   rare    a made-up word in about 1 text in 1,000
//   two     the most frequent made-up word (about 35 % of the texts), a
//           space and the medium word
//   phrase  two neighbouring words of text 0 in quotes: found in that text
// Each figure is the median (and the worst) of R runs of the word. With
// texts, the window's calls of its text source are timed (the source is
// wrapped here; the program keeps no timings): the text index's part of the
// worst keystroke. With texts it also times a found row's tooltip, which
// asks the index for the text around the words, and ends with exit code 1
// when the phrase does not find text 0's node (the texts did not reach the
// store, or the window does not search them).
//
// --parts: for the first run of each word, every keystroke again outside
// the window, on the same tree and text source: the filter's decision alone
// (its walk and the text index), and the decision with the shown rows built
// (no view), beside the window's keystroke.
//
// With texts, after the first run of each word the benchmark decides the
// whole text at once with a filter of its own over the same tree and text
// source; when that shows another number of nodes than the window's filter
// shows after the keys, it prints a line "DIFFERENT" and ends with exit
// code 1 (typing on re-tests only the nodes the shorter text found, except
// at the key that first asks the texts about a word).

#include "bench/benchsupport.h"
#include "bench/synthtext.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/shownrows.h"
#include "tree/treefilter.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

QTextStream out(stdout);

// Set when the texts are not found as they must be: the benchmark then ends
// with exit code 1, which fails its smoke run.
bool failed = false;

struct TOptions
{
    int reps = 5;
    QList<int> sizes = {1000, 10000, 100000};
    QStringList shapes = {QStringLiteral("wide"), QStringLiteral("deep"), QStringLiteral("flat")};
    QList<bool> expanded = {true, false};
    QStringList words = {QStringLiteral("site42.example/7"), QStringLiteral("zq")};
    bool wordsGiven = false;
    int texts = 0;
    bool parts = false;
};

// A word to type, and what it is for.
struct TWord
{
    QString label;
    QString typed;
};

qint64 worst(const QList<qint64> &values) { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }

QString ms(qint64 ns) { return QStringLiteral("%1").arg(double(ns) / 1e6, 8, 'f', 1); }

// The made-up words of the vocabulary: vl_pagetext_bench's default, so that
// both benchmarks read the same texts.
constexpr int Vocabulary = 50000;

// Whether a word of the corpus is found only in texts, and can be typed key
// by key: plain lower-case letters, none of the captions' and addresses'
// text in it.
bool onlyInTexts(const QString &word)
{
    static const QString treeText = QStringLiteral("page http://site .example/ .html");
    if (word.size() < 5 || treeText.contains(word))
        return false;
    return std::all_of(word.begin(), word.end(), [](QChar ch) { return ch >= u'a' && ch <= u'z'; });
}

// The first such made-up word from the given rank on.
QString madeUpFrom(const TCorpus &corpus, int rank)
{
    for (int r = rank; r <= corpus.MadeUpCount(); ++r) {
        if (onlyInTexts(corpus.MadeUp(r)))
            return corpus.MadeUp(r);
    }
    qFatal("no made-up word to type");
}

// The words that exercise the text index (see the header).
QList<TWord> textWords(const TCorpus &corpus)
{
    const QString medium = madeUpFrom(corpus, 750);
    const QString rare = madeUpFrom(corpus, corpus.MadeUpCount() - 2000);
    const QString common = madeUpFrom(corpus, 1);
    // Two neighbouring words of text 0, from its fourth word on, that can
    // be typed: letters and digits.
    const QStringList first = corpusText(corpus, 0).toLower().split(QRegularExpression(QStringLiteral("[^\\w]+")),
                                                                     Qt::SkipEmptyParts);
    const auto typable = [](const QString &word) {
        return std::all_of(word.begin(), word.end(), [](QChar ch) { return (ch >= u'a' && ch <= u'z') || ch.isDigit(); });
    };
    QString phrase;
    for (qsizetype i = 3; i + 1 < first.size() && phrase.isEmpty(); ++i) {
        if (typable(first.at(i)) && typable(first.at(i + 1)))
            phrase = first.at(i) + u' ' + first.at(i + 1);
    }
    return {
        {QStringLiteral("medium"), medium},
        {QStringLiteral("rare"), rare},
        {QStringLiteral("two"), common + u' ' + medium},
        {QStringLiteral("phrase"), u'"' + phrase + u'"'},
    };
}

// The window's text source, timed: the filter asks this one, which asks the
// window's own (the store's text index) and adds up the time it took.
class TTimedTextSource : public TPageTextSource
{
public:
    explicit TTimedTextSource(TPageTextSource *inner) : m_inner(inner) { }

    QList<quint64> NodesWith(const TFilterTerm &term) override
    {
        QList<quint64> nodes;
        nanoseconds += timed([&] { nodes = m_inner->NodesWith(term); });
        ++asks;
        lastHits = int(nodes.size());
        return nodes;
    }
    QString Snippet(quint64 nodeId, const TFilterWords &words) override
    {
        QString snippet;
        nanoseconds += timed([&] { snippet = m_inner->Snippet(nodeId, words); });
        ++asks;
        return snippet;
    }
    TPageTextSource *Inner() const { return m_inner; }

    qint64 nanoseconds = 0;
    int asks = 0;
    int lastHits = -1;

private:
    TPageTextSource *m_inner;
};

// The window under test, with its store when it keeps texts.
struct TBench
{
    TMainWin *win = nullptr;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TTimedTextSource> source;
    // The node that holds text 0.
    quint64 firstTextNode = 0;

    TTreeFilter *Filter() const { return Probe::Child<TNodeTreeView>(win, QStringLiteral("TreeFilterView"))->Filter(); }

    ~TBench()
    {
        // The window's filter is given back its own source before it goes.
        if (source)
            Filter()->SetTextSource(source->Inner());
        delete win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Keeps page texts for nodes spread evenly over the tree, through the
// window's journal, 100 to a batch as vl_pagetext_bench writes them.
void keepTexts(TBench &bench, TStoreWriter *writer, const TCorpus &corpus, int texts)
{
    TNodeModel *tree = bench.win->Nodes();
    QList<quint64> ids;
    tree->ForEachNode([&ids](TWebTreeNode *node, int) { ids.append(node->Id()); });
    texts = std::min<int>(texts, int(ids.size()));
    TSessionJournal *journal = bench.win->Journal();
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    for (int i = 0; i < texts; ++i) {
        const quint64 id = ids.at(qsizetype(i) * ids.size() / texts);
        if (i == 0)
            bench.firstTextNode = id;
        const QString text = corpusText(corpus, i);
        bytes += text.toUtf8().size();
        journal->PageTextChanged(id, text);
        if ((i + 1) % 100 == 0 || i + 1 == texts) {
            journal->Flush();
            writer->WaitForWrites();
        }
    }
    out << "    " << texts << " texts (" << bytes / 1024 << " KiB) stored in " << ms(clock.nsecsElapsed()) << " ms\n";
    out.flush();
}

void buildWindow(TBench &bench, int n, const QString &shape, bool expanded, const TCorpus *corpus, int texts)
{
    bench.win = new TMainWin;
    TMainWin *win = bench.win;
    win->resize(1000, 700);
    TStoreWriter *writer = nullptr;
    if (texts > 0) {
        bench.folder = std::make_unique<QTemporaryDir>();
        auto store = std::make_unique<TSessionStore>();
        TStoredSession restored;
        if (store->Open(bench.folder->filePath(QStringLiteral("tree.sqlite")), &restored).status != TStoreOpenResult::Created)
            qFatal("no new store in %s", qPrintable(bench.folder->path()));
        writer = new TStoreWriter(std::move(store));
        // As the program does: the journal follows the tree, and the
        // filter searches the store's texts.
        win->KeepSession(writer);
    }
    win->Keeper()->NewInstance(false);
    TNodeModel *tree = win->Nodes();
    auto add = [](TWebTreeNode *parent, TNodeModel *tree, int b, int k) {
        return tree->AddNode(parent, QStringLiteral("http://site%1.example/%2.html").arg(b).arg(k),
                             QStringLiteral("Page %1.%2").arg(b).arg(k), {});
    };
    if (shape == QLatin1String("flat")) {
        for (int b = 0; b < n; ++b)
            add(nullptr, tree, b, 0);
    } else {
        for (int b = 0; b < n / 100; ++b) {
            TWebTreeNode *root = add(nullptr, tree, b, 0);
            TWebTreeNode *up = root;
            for (int k = 1; k < 100; ++k) {
                TWebTreeNode *node = add(shape == QLatin1String("wide") ? root : up, tree, b, k);
                up = node;
            }
        }
    }
    if (expanded) {
        tree->ForEachNode([tree](TWebTreeNode *node, int) {
            if (node->ChildCount() > 0)
                tree->SetExpanded(node, true);
        });
    }
    if (writer) {
        // The nodes first: a text is kept for a node the store has.
        win->Journal()->Flush();
        writer->WaitForWrites();
        keepTexts(bench, writer, *corpus, texts);
        TTreeFilter *filter = bench.Filter();
        if (!filter->TextSource())
            qFatal("the window does not search its page texts");
        bench.source = std::make_unique<TTimedTextSource>(filter->TextSource());
        filter->SetTextSource(bench.source.get());
    }
    win->show();
    if (!QTest::qWaitForWindowExposed(win))
        qFatal("the window was not exposed");
    // A node in the middle is current, as after a click.
    TWebTreeNode *middle = tree->Root(tree->RootCount() / 2);
    if (!Probe::SelectNode(win, middle))
        qFatal("the middle node did not become current");
    flushEvents();
    if (writer) {
        // Whatever the window noted meanwhile (its size, the current node)
        // is written now, not during a keystroke.
        win->Journal()->Flush();
        writer->WaitForWrites();
    }
}

// A found row's tooltip, the first time it is asked (the text around the
// words comes from the index) and again (kept by the filter).
QString timeTooltips(TBench &bench)
{
    TNodeTreeView *view = Probe::Child<TNodeTreeView>(bench.win, QStringLiteral("TreeFilterView"));
    TShownRows *rows = view->ShownRows();
    const TTreeFilter *filter = view->Filter();
    QList<qint64> first, again;
    int asksBefore = bench.source->asks;
    bool snippets = true;
    for (int row = 0; row < rows->rowCount() && first.size() < 9; ++row) {
        if (!filter->FoundByText(rows->NodeAt(row)))
            continue;
        const QModelIndex index = rows->index(row);
        QString tip;
        first.append(timed([&] { tip = rows->data(index, Qt::ToolTipRole).toString(); }));
        again.append(timed([&] { tip = rows->data(index, Qt::ToolTipRole).toString(); }));
        snippets = snippets && tip.contains(QLatin1String("<b>"));
    }
    if (first.isEmpty())
        return {};
    QString line;
    QTextStream(&line) << "      tooltip of a row found by its text (" << first.size() << " rows): first ask "
                       << ms(median(first)).trimmed() << ", worst " << ms(worst(first)).trimmed() << "; asked again "
                       << ms(median(again)).trimmed() << "; " << bench.source->asks - asksBefore << " asks of the index"
                       << (snippets ? "" : "; SOME WITHOUT A SNIPPET") << "\n";
    return line;
}

// Every keystroke of the word again outside the window, on the same tree and
// text source: the filter's decision alone, and with the shown rows built;
// beside the window's keystroke of the first run (windowTotal, windowText:
// key and events, and the text index's part of it).
QString timeParts(TBench &bench, const QString &word, const QList<qint64> &windowTotal, const QList<qint64> &windowText)
{
    TTreeFilter decision(bench.win->Nodes());
    TTreeFilter withRows(bench.win->Nodes());
    TShownRows rows;
    rows.SetSource(bench.win->Nodes(), &withRows);
    TTimedTextSource *source = bench.source.get();
    decision.SetTextSource(source);
    withRows.SetTextSource(source);
    const auto textTime = [source] { return source ? source->nanoseconds : 0; };
    QString lines;
    QTextStream out(&lines);
    out << "      parts, key by key, ms: the window's keystroke (key and events) [its text index] | the decision "
           "alone [text index] | the decision and the shown rows [text index]\n";
    for (qsizetype i = 1; i <= word.size(); ++i) {
        const QString typed = word.left(i);
        qint64 textBefore = textTime();
        const qint64 decide = timed([&] { decision.SetText(typed); });
        const qint64 decideText = textTime() - textBefore;
        textBefore = textTime();
        const qint64 built = timed([&] { rows.SetFilterText(typed); });
        const qint64 builtText = textTime() - textBefore;
        out << QStringLiteral("        %1").arg(QString(u'[' + typed + u']'), -24) << ms(windowTotal.value(i - 1)) << " ["
            << ms(windowText.value(i - 1)) << "] |" << ms(decide) << " [" << ms(decideText) << "] |" << ms(built) << " ["
            << ms(builtText) << "]   " << withRows.NodesShown() << " rows\n";
    }
    decision.SetTextSource(nullptr);
    withRows.SetTextSource(nullptr);
    out.flush();
    return lines;
}

void runWord(TBench &bench, const TWord &word, const TOptions &options)
{
    TMainWin *win = bench.win;
    TTimedTextSource *source = bench.source.get();
    QLineEdit *filterLine = Probe::Child<QLineEdit>(win, QStringLiteral("edtTreeFilter"));
    QList<qint64> key, events, total, backKey, backTotal, esc, text;
    QStringList typedAt;
    // Printed after the word's figures.
    QString notes;
    int mostRows = 0;
    int fullWordHits = 0;
    const TTreeFilter *filtered = bench.Filter();
    for (int r = 0; r < options.reps; ++r) {
        Probe::Action(win, QStringLiteral("aFilterTree"))->trigger();
        flushEvents();
        for (QChar ch : word.typed) {
            const qint64 textBefore = source ? source->nanoseconds : 0;
            const int hitsBefore = source ? source->asks : 0;
            const qint64 k = timed([&] { QTest::keyClick(filterLine, ch.toLatin1()); });
            const qint64 e = flushEvents();
            key.append(k);
            events.append(e);
            total.append(k + e);
            text.append(source ? source->nanoseconds - textBefore : 0);
            typedAt.append(filterLine->text());
            mostRows = std::max(mostRows, filtered->NodesShown());
            if (source && source->asks > hitsBefore)
                fullWordHits = source->lastHits;
        }
        if (r == 0 && source && word.label == QLatin1String("phrase")) {
            TWebTreeNode *node = win->Nodes()->NodeById(bench.firstTextNode);
            if (!filtered->Found(node) || !filtered->FoundByText(node)) {
                notes += QStringLiteral("      FAILED: %1 does not find the node of text 0 by its text\n").arg(word.typed);
                failed = true;
            }
        }
        if (r == 0 && source) {
            // Typed key by key, the filter must show what the whole text
            // shows when it is decided at once.
            TTreeFilter atOnce(win->Nodes());
            atOnce.SetTextSource(source);
            atOnce.SetText(word.typed);
            atOnce.SetTextSource(nullptr);
            if (atOnce.NodesShown() != filtered->NodesShown()) {
                notes += QStringLiteral("      DIFFERENT: typed key by key, %1 shows %2 nodes; decided at once, %3\n")
                                 .arg(word.typed)
                                 .arg(filtered->NodesShown())
                                 .arg(atOnce.NodesShown());
                failed = true;
            }
            notes += timeTooltips(bench);
        }
        for (int i = 0; i < word.typed.size() - 1; ++i) {
            const qint64 k = timed([&] { QTest::keyClick(filterLine, Qt::Key_Backspace); });
            backKey.append(k);
            backTotal.append(k + flushEvents());
        }
        esc.append(timed([&] { QTest::keyClick(filterLine, Qt::Key_Escape); }) + flushEvents());
        if (win->TreeFiltered() || filterLine->isVisible())
            qFatal("Esc did not end the filter");
        if (r == 0 && options.parts)
            notes += timeParts(bench, word.typed, total, text);
    }
    const qsizetype slowest = std::max_element(total.begin(), total.end()) - total.begin();
    out << "    " << QStringLiteral("%1").arg(word.label.isEmpty() ? word.typed : word.label + u' ' + word.typed, -18)
        << " typing: key " << ms(median(key)) << " events " << ms(median(events)) << " total " << ms(median(total))
        << " worst " << ms(worst(total)) << " | backspace: total " << ms(median(backTotal)) << " worst "
        << ms(worst(backTotal)) << " | Esc " << ms(median(esc)) << " worst " << ms(worst(esc)) << " | most rows shown "
        << mostRows << "\n";
    if (source) {
        out << "      worst key [" << typedAt.value(slowest) << "]: text index " << ms(text.value(slowest)).trimmed()
            << " ms of " << ms(total.value(slowest)).trimmed() << " ("
            << QString::number(100.0 * double(text.value(slowest)) / double(std::max<qint64>(1, total.value(slowest))), 'f', 0)
            << " %); text index per key: median " << ms(median(text)).trimmed() << ", most " << ms(worst(text)).trimmed()
            << "; the last term asked of it found " << fullWordHits << " texts\n";
    }
    out << notes;
    out.flush();
}

TOptions parseOptions()
{
    TBenchOptions parsed(QStringLiteral("vl_filter_bench [--reps R] [--sizes 1000,10000,100000] "
                                        "[--shape wide|deep|flat|all] [--expanded|--collapsed|--both] "
                                        "[--words WORD,WORD] [--texts N] [--parts]"),
                         {QStringLiteral("--reps"), QStringLiteral("--sizes"), QStringLiteral("--shape"),
                          QStringLiteral("--words"), QStringLiteral("--texts")},
                         {QStringLiteral("--expanded"), QStringLiteral("--collapsed"), QStringLiteral("--both"),
                          QStringLiteral("--parts")});
    parsed.ParseOrExit();
    TOptions options;
    options.reps = parsed.Number(QStringLiteral("--reps"), options.reps, 1);
    options.sizes = parsed.Numbers(QStringLiteral("--sizes"), options.sizes, 100);
    options.shapes = parsed.OneOrAll(QStringLiteral("--shape"), options.shapes, options.shapes);
    options.wordsGiven = parsed.Has(QStringLiteral("--words"));
    options.words = parsed.Words(QStringLiteral("--words"), options.words);
    options.expanded = parsed.Foldings(options.expanded);
    options.texts = parsed.Number(QStringLiteral("--texts"), options.texts, 0);
    options.parts = parsed.Has(QStringLiteral("--parts"));
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    const TOptions options = parseOptions();
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    FakeBrowserControl::defaultSynchronous = true;
    TMainWin::ShowError = [](QWidget *, const QString &text) { out << "message: " << text << Qt::endl; };
    out << "vl_filter_bench on the fake browser control, QPA platform " << QGuiApplication::platformName() << ", "
        << options.reps << " runs of each word, per keystroke in ms (median; worst of all keys and runs)\n";
    std::optional<TCorpus> corpus;
    QList<TWord> words;
    for (const QString &typed : options.words)
        words.append({QString(), typed});
    if (options.texts > 0) {
        corpus.emplace(Vocabulary);
        if (!options.wordsGiven)
            words += textWords(*corpus);
        out << "with " << options.texts << " page texts kept in a store\n";
    }
    for (const QString &shape : options.shapes) {
        for (bool expanded : options.expanded) {
            for (int n : options.sizes) {
                out << shape << ", " << (expanded ? "expanded" : "collapsed") << ", " << n << " nodes\n";
                out.flush();
                TBench bench;
                buildWindow(bench, n, shape, expanded, corpus ? &*corpus : nullptr, options.texts);
                // For comparison: the tree's view laying out the whole tree
                // once.
                QList<qint64> layout;
                TNodeTreeView *tree = Probe::Tree(bench.win);
                for (int r = 0; r < options.reps; ++r)
                    layout.append(timed([&] { tree->doItemsLayout(); }));
                out << "    one layout of the whole tree by the view: " << ms(median(layout)) << "\n";
                for (const TWord &word : words)
                    runWord(bench, word, options);
            }
        }
    }
    return failed ? 1 : 0;
}
