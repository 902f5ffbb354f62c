// The kept page texts' costs, on the fake browser control, a window of N
// nodes (default 20,000) keeping its tree in a store:
//
// - Keeping one page's text on the user-interface thread: the journal's note
//   of a 50 KB text (TSessionJournal::PageTextChanged, what the page recorder
//   calls when a page's text arrives) and the batch that carries it (Flush:
//   read from the model, handed to the writer), in wall-clock and in the
//   thread's CPU time. Goal: under 1 ms.
// - The writer's thread: one batch with one 50 KB text replacing a node's
//   older text, in a store that holds N texts (goal: under 5 ms); a batch of
//   100 texts of the corpus and one of 100 texts of 50 KB; a batch of one
//   caption edit beside them, which is the transaction's sync to disk alone.
// - The store's size: N synthetic page texts of 1 to 6 KB (words drawn from a
//   Zipf distribution over V made-up words, default 50,000, behind a hundred
//   common English ones; a few accented words; some numbers) written B to a
//   batch (default 100) through the journal: the growth of the main file
//   after a checkpoint against the texts' UTF-8 bytes (goal: ratio <= 2).
//   The same texts in scratch databases beside it: the store's tokenizer
//   alone (like for like), the trigram tokenizer, and the store's tokenizer
//   with prefix indexes (--prefixes, default 2,3); in each, one 50 KB text
//   replacing a page's, without a sync to disk and with one.
// - What each tokenizer finds: Chinese and Japanese sentences (no spaces)
//   looked for by 2 and 3 characters from their start and middle, and
//   accented words typed without their accents.
// - The cost of a search over the N texts through TPageTextIndex::Find (rank
//   and snippet, the index's one query) with limits 1,000 and 100,000; the same
//   query without the snippet, and without the rank (rowids in index order):
//   a 1-, 2- and 3-letter prefix, a whole word in every page, a common word,
//   a rare word, two words, a phrase. In the store (its texts put back to
//   the corpus's after the runs above) and in each scratch database.
//
//   vl_pagetext_bench [--texts N] [--reps R] [--query-reps Q]
//                     [--per-batch B] [--vocabulary V] [--prefixes 2,3]
//   vl_pagetext_bench --look CHARS [--reps R]
//
// With --look, only one look at a huge page's text, on the real engine: a
// page of CHARS characters (one text in a <pre>, then paragraphs of 100)
// asked for its first TPageRecorder::MaxPageTextChars three ways: the
// engine's whole plain text cut in the program (what the control did
// before), innerText cut in the page, and the control's own text. The time
// until the answer and the peak memory above the resident before the look,
// of this process and of the engine's busiest process below it (VmHWM, set
// back through /proc/<pid>/clear_refs before each look); medians of R
// looks (default 3). Needs QTWEBENGINE_DISABLE_SANDBOX=1 as root.
//
// Figures are medians of R runs (default 9; Q runs for the searches,
// default 3: one search with its snippets can take seconds) and the slowest
// run, in milliseconds. The texts are the same on every run (fixed seeds).
// The benchmark ends with exit code 1 when the store does not keep every
// text, or a search's forms return different numbers of pages. Run it with
// QT_QPA_PLATFORM=offscreen.

#include "bench/benchsupport.h"
#include "bench/proctree.h"
#include "bench/synthtext.h"
#include "resources/schemehandler.h"
#include "shell/mainwin.h"
#include "shell/pagerecorder.h"
#include "store/pagetextindex.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/fakebrowsercontrol.h"
#include "support/testhttpserver.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <time.h>

namespace {

QTextStream out(stdout);

// Set by anything that went wrong: the benchmark then ends with exit code 1,
// which fails its smoke run.
bool failed = false;
void fail(const QString &why)
{
    out << "FAILED: " << why << Qt::endl;
    failed = true;
}

qint64 worst(const QList<qint64> &values) { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }

QString ms(qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 3); }

// "median (worst)" in milliseconds.
QString figure(const QList<qint64> &values) { return ms(median(values)) + QStringLiteral(" (") + ms(worst(values)) + u')'; }

// The calling thread's CPU time in nanoseconds.
qint64 threadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Timings on the user-interface thread: the time that passed, and the
// thread's own CPU time in it. They differ when the thread waits for a core
// (the writer's thread, woken by the batch, and other programs share two).
struct TUiTimings
{
    QList<qint64> wall;
    QList<qint64> cpu;

    template<typename F>
    void Run(F &&call)
    {
        const qint64 cpuBefore = threadCpu();
        wall.append(timed(std::forward<F>(call)));
        cpu.append(threadCpu() - cpuBefore);
    }
    QString Figure() const { return figure(wall) + QStringLiteral(" [CPU ") + figure(cpu) + u']'; }
};

QString kib(qint64 bytes) { return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KiB"); }

// A plain connection of the benchmark's own to a database file.
class TDatabase
{
public:
    explicit TDatabase(const QString &path, bool readOnly = false)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK) {
            fail(QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(m_db))));
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~TDatabase()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;
    sqlite3 *get() const { return m_db; }

    bool Exec(const QString &sql) const
    {
        char *error = nullptr;
        if (!m_db || sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            fail(sql + QStringLiteral(": ") + QString::fromUtf8(error ? error : "no database"));
            sqlite3_free(error);
            return false;
        }
        return true;
    }
    qint64 Number(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        qint64 value = -1;
        if (m_db && sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3 *m_db = nullptr;
};

// The database's main file once its log is folded back in, and the bytes of
// free pages inside it.
struct TFileSize
{
    qint64 file = 0;
    qint64 free = 0;
};
TFileSize checkpointed(const QString &path)
{
    {
        TDatabase db(path);
        db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    TDatabase db(path, true);
    return { QFileInfo(path).size(), db.Number("PRAGMA freelist_count") * db.Number("PRAGMA page_size") };
}

// The bytes of the full-text table's parts: the texts themselves (content)
// and the index (data, idx, docsize), where SQLite has its dbstat table.
void printParts(const QString &path)
{
    TDatabase db(path, true);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT name, sum(pgsize) FROM dbstat WHERE name LIKE 'pagetext%' GROUP BY name ORDER BY name",
                           -1, &stmt, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return;
    }
    QStringList parts;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        parts.append(QStringLiteral("%1 %2").arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                                                 kib(sqlite3_column_int64(stmt, 1))));
    sqlite3_finalize(stmt);
    out << "    tables: " << parts.join(QStringLiteral(", ")) << Qt::endl;
}

void printGrowth(const QString &what, const TFileSize &before, const TFileSize &after, qint64 textBytes, int texts)
{
    const qint64 growth = after.file - before.file;
    out << what << ": " << texts << " texts, " << kib(textBytes) << " of UTF-8 (" << textBytes / std::max(1, texts)
        << " bytes a page); the main file grew by " << kib(growth) << " (" << growth / std::max(1, texts)
        << " bytes a page), ratio " << QString::number(double(growth) / double(std::max<qint64>(1, textBytes)), 'f', 2)
        << "; free pages in it " << kib(after.free) << Qt::endl;
}

// A window of the wide shape with n nodes (N/100 roots of 99 children),
// keeping its tree through the writer.
TMainWin *makeWindow(int n, TStoreWriter *writer)
{
    auto *window = new TMainWin;
    window->KeepSession(writer);
    TNodeModel *nodes = window->Nodes();
    for (int r = 0; r < (n + 99) / 100; ++r) {
        TWebTreeNode *root = nodes->AddNode(nullptr, QStringLiteral("https://site%1.example/").arg(r),
                                            QStringLiteral("Root %1").arg(r), {});
        QList<TNodeModel::TNewNode> children;
        for (int c = 0; c < 99; ++c)
            children.append({ QStringLiteral("https://site%1.example/page/%2").arg(r).arg(c), QStringLiteral("Page %1").arg(c) });
        nodes->AddNodes(root, children, {});
    }
    return window;
}

struct TOptions
{
    int texts = 20000;
    int reps = 9;
    int queryReps = 3;
    int perBatch = 100;
    int vocabulary = 50000;
    QList<int> prefixes = { 2, 3 };
};

// The store of the window: N texts written through the journal, then what
// keeping one more costs on either thread.
void storeAndKeep(const TOptions &options, const TCorpus &corpus, const QString &path, QList<quint64> *ids)
{
    auto store = std::make_unique<TSessionStore>();
    TStoredSession restored;
    if (store->Open(path, &restored).status != TStoreOpenResult::Created)
        fail(QStringLiteral("no new store at ") + path);
    auto *writer = new TStoreWriter(std::move(store));
    TMainWin *window = makeWindow(options.texts, writer); // owns the writer
    TSessionJournal *journal = window->Journal();
    window->Nodes()->ForEachNode([ids](TWebTreeNode *node, int) { ids->append(node->Id()); });
    ids->resize(std::min<qsizetype>(ids->size(), options.texts));
    journal->Flush();
    writer->WaitForWrites();
    const TFileSize before = checkpointed(path);
    out << "store with " << window->Nodes()->NodeCount() << " nodes and no text: " << kib(before.file) << Qt::endl;

    QList<qint64> note, write;
    TUiTimings flush;
    qint64 textBytes = 0;
    for (qsizetype first = 0; first < ids->size(); first += options.perBatch) {
        const qsizetype last = std::min<qsizetype>(ids->size(), first + options.perBatch);
        QList<QString> texts;
        for (qsizetype i = first; i < last; ++i) {
            texts.append(corpusText(corpus, int(i)));
            textBytes += texts.constLast().toUtf8().size();
        }
        for (qsizetype i = first; i < last; ++i)
            note.append(timed([&] { journal->PageTextChanged(ids->at(i), texts.at(i - first)); }));
        flush.Run([&] { journal->Flush(); });
        write.append(timed([&] { writer->WaitForWrites(); }));
    }
    const TFileSize after = checkpointed(path);
    const qint64 kept = TDatabase(path, true).Number("SELECT count(*) FROM pagetext");
    if (kept != ids->size())
        fail(QStringLiteral("the store keeps %1 texts of %2").arg(kept).arg(ids->size()));
    printGrowth(QStringLiteral("the store (unicode61 remove_diacritics 2)"), before, after, textBytes, int(ids->size()));
    printParts(path);
    out << "  written " << options.perBatch << " to a batch: note a text " << figure(note) << ", the batch (UI thread) "
        << flush.Figure() << ", its transaction (writer) " << figure(write) << Qt::endl;

    // One 50 KB text replacing a node's text, on nodes spread over the tree.
    const int reps = options.reps;
    QList<QString> big;
    for (int r = 0; r < reps; ++r)
        big.append(corpus.Text(50 * 1024, 900000 + r));
    QList<qint64> bigNote, bigWrite;
    TUiTimings bigFlush;
    QSet<qsizetype> changed; // positions in ids whose text is no longer the corpus's
    for (int r = 0; r < reps; ++r) {
        const qsizetype at = (qsizetype(r) * 7919 + 13) % ids->size();
        changed.insert(at);
        const quint64 id = ids->at(at);
        bigNote.append(timed([&] { journal->PageTextChanged(id, big.at(r)); }));
        bigFlush.Run([&] { journal->Flush(); });
        bigWrite.append(timed([&] { writer->WaitForWrites(); }));
    }
    out << "one 50 KB text (" << big.first().toUtf8().size() << " bytes), " << reps << " runs: note "
        << figure(bigNote) << ", the batch (UI thread) " << bigFlush.Figure() << "; UI thread in all "
        << figure([&] {
               QList<qint64> sum;
               for (int r = 0; r < reps; ++r)
                   sum.append(bigNote.at(r) + bigFlush.wall.at(r));
               return sum;
           }())
        << "; its transaction (writer) " << figure(bigWrite) << Qt::endl;

    // The transaction's sync alone: a batch of one caption edit.
    QList<qint64> caption;
    for (int r = 0; r < reps; ++r) {
        TWebTreeNode *node = window->Nodes()->NodeById(ids->at((qsizetype(r) * 104729 + 5) % ids->size()));
        window->Nodes()->SetCustomCaption(node, QStringLiteral("Caption %1").arg(r));
        journal->Flush();
        caption.append(timed([&] { writer->WaitForWrites(); }));
    }
    out << "  beside it, a batch of one caption edit (writer) " << figure(caption) << Qt::endl;

    // Batches of 100 texts, of the corpus and of 50 KB each.
    for (bool large : { false, true }) {
        QList<qint64> batchNote, batchWrite;
        TUiTimings batchFlush;
        qint64 bytes = 0;
        for (int r = 0; r < reps; ++r) {
            QList<QString> texts;
            for (int k = 0; k < 100; ++k) {
                const int seed = 1000000 + r * 100 + k;
                texts.append(large ? corpus.Text(50 * 1024, seed) : corpus.Text(corpusBytes(seed), seed));
                if (r == 0)
                    bytes += texts.constLast().toUtf8().size();
            }
            const qsizetype from = (qsizetype(r) * 2003) % ids->size();
            for (int k = 0; k < 100; ++k)
                changed.insert((from + k * 31) % ids->size());
            batchNote.append(timed([&] {
                for (int k = 0; k < 100; ++k)
                    journal->PageTextChanged(ids->at((from + k * 31) % ids->size()), texts.at(k));
            }));
            batchFlush.Run([&] { journal->Flush(); });
            batchWrite.append(timed([&] { writer->WaitForWrites(); }));
        }
        out << "a batch of 100 texts " << (large ? "of 50 KB" : "of the corpus") << " (" << kib(bytes)
            << "): 100 notes " << figure(batchNote) << ", the batch (UI thread) " << batchFlush.Figure()
            << ", its transaction (writer) " << figure(batchWrite) << Qt::endl;
    }
    // The corpus's texts back, so that the searches below read the same
    // texts here as in the scratch databases.
    for (qsizetype at : std::as_const(changed))
        journal->PageTextChanged(ids->at(at), corpusText(corpus, int(at)));
    journal->Flush();
    delete window; // writes what is left, closes the store
}

// The same texts in a database of their own, with the given table options;
// the table is called pagetext as in the store, so that the index's own
// search reads it.
void scratchStore(const QString &what, const QString &path, const QString &tableOptions, const TOptions &options,
                  const TCorpus &corpus, const QList<quint64> &ids)
{
    {
        TDatabase db(path);
        db.Exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE VIRTUAL TABLE pagetext USING fts5(text, %1)").arg(tableOptions));
    }
    const TFileSize before = checkpointed(path);
    qint64 textBytes = 0;
    qint64 elapsed = 0;
    {
        TDatabase db(path);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db.get(), "INSERT INTO pagetext(rowid, text) VALUES (?1, ?2)", -1, &insert, nullptr);
        for (qsizetype first = 0; first < ids.size(); first += options.perBatch) {
            const qsizetype last = std::min<qsizetype>(ids.size(), first + options.perBatch);
            QList<QByteArray> texts;
            for (qsizetype i = first; i < last; ++i) {
                texts.append(corpusText(corpus, int(i)).toUtf8());
                textBytes += texts.constLast().size();
            }
            elapsed += timed([&] {
                db.Exec(QStringLiteral("BEGIN"));
                for (qsizetype i = first; i < last; ++i) {
                    sqlite3_bind_int64(insert, 1, qint64(ids.at(i)));
                    const QByteArray &text = texts.at(i - first);
                    sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_STATIC);
                    if (sqlite3_step(insert) != SQLITE_DONE)
                        fail(QStringLiteral("insert: ") + QString::fromUtf8(sqlite3_errmsg(db.get())));
                    sqlite3_reset(insert);
                }
                db.Exec(QStringLiteral("COMMIT"));
            });
        }
        sqlite3_finalize(insert);
    }
    const TFileSize after = checkpointed(path);
    printGrowth(what, before, after, textBytes, int(ids.size()));
    printParts(path);
    out << "    written in " << ms(elapsed) << " ms, " << options.perBatch << " to a transaction" << Qt::endl;

    // One 50 KB text replacing a node's text as the store does it (the old
    // row deleted, the new one inserted, one transaction), without a sync to
    // disk and with the store's synchronous=FULL; then the corpus's texts
    // back.
    TDatabase db(path);
    sqlite3_stmt *forget = nullptr;
    sqlite3_stmt *keep = nullptr;
    sqlite3_prepare_v2(db.get(), "DELETE FROM pagetext WHERE rowid = ?1", -1, &forget, nullptr);
    sqlite3_prepare_v2(db.get(), "INSERT INTO pagetext(rowid, text) VALUES (?1, ?2)", -1, &keep, nullptr);
    const auto replace = [&](qint64 id, const QByteArray &text) {
        db.Exec(QStringLiteral("BEGIN"));
        sqlite3_bind_int64(forget, 1, id);
        sqlite3_step(forget);
        sqlite3_reset(forget);
        sqlite3_bind_int64(keep, 1, id);
        sqlite3_bind_text(keep, 2, text.constData(), int(text.size()), SQLITE_STATIC);
        if (sqlite3_step(keep) != SQLITE_DONE)
            fail(QStringLiteral("insert: ") + QString::fromUtf8(sqlite3_errmsg(db.get())));
        sqlite3_reset(keep);
        db.Exec(QStringLiteral("COMMIT"));
    };
    // Each run on a page of its own that still holds its corpus text.
    const auto page = [&](int round, int r) { return (qsizetype(round * options.reps + r) * 7919 + 13) % ids.size(); };
    for (int round : { 0, 1 }) {
        const QLatin1String synchronous(round == 0 ? "OFF" : "FULL");
        db.Exec(QStringLiteral("PRAGMA synchronous=%1").arg(synchronous));
        QList<qint64> times;
        for (int r = 0; r < options.reps; ++r) {
            const QByteArray text = corpus.Text(50 * 1024, 900000 + r).toUtf8();
            times.append(timed([&] { replace(qint64(ids.at(page(round, r))), text); }));
        }
        out << "    one 50 KB text replacing a page's, synchronous=" << synchronous << ": " << figure(times) << " ms"
            << Qt::endl;
    }
    for (int round : { 0, 1 }) {
        for (int r = 0; r < options.reps; ++r)
            replace(qint64(ids.at(page(round, r))), corpusText(corpus, int(page(round, r))).toUtf8());
    }
    sqlite3_finalize(forget);
    sqlite3_finalize(keep);
}

// Whether typed text, read as the filter reads it, finds each sentence in a
// small database of each tokenizer.
void whatEachFinds(const QString &folder)
{
    struct TSample
    {
        QString text;
        QStringList typed;
    };
    const QList<TSample> samples = {
        { QStringLiteral("我们明天去北京看长城。"),
          { QStringLiteral("我们"), QStringLiteral("我们明"), QStringLiteral("北京"), QStringLiteral("北京 "), QStringLiteral("去北京"),
            QStringLiteral("去北京 "), QStringLiteral("我们明天去北京看长城 ") } },
        { QStringLiteral("東京の天気は晴れです。"),
          { QStringLiteral("東京"), QStringLiteral("東京の"), QStringLiteral("天気"), QStringLiteral("天気は"), QStringLiteral("天気は ") } },
        { QStringLiteral("Un café à Zürich, naïve résumé."),
          { QStringLiteral("cafe "), QStringLiteral("CAFÉ "), QStringLiteral("zurich "), QStringLiteral("zür"), QStringLiteral("ca"),
            QStringLiteral("resume ") } },
    };
    const QList<std::pair<QString, QString>> tokenizers = {
        { QStringLiteral("unicode61"), QStringLiteral("tokenize = 'unicode61 remove_diacritics 2'") },
        { QStringLiteral("trigram"), QStringLiteral("tokenize = 'trigram'") },
    };
    std::vector<std::unique_ptr<TPageTextIndex>> indexes;
    for (const auto &[name, tableOptions] : tokenizers) {
        const QString path = folder + QStringLiteral("/finds-") + name + QStringLiteral(".sqlite");
        {
            TDatabase db(path);
            db.Exec(QStringLiteral("CREATE VIRTUAL TABLE pagetext USING fts5(text, %1)").arg(tableOptions));
            for (qsizetype s = 0; s < samples.size(); ++s) {
                QString text = samples.at(s).text;
                text.replace(u'\'', QStringLiteral("''"));
                db.Exec(QStringLiteral("INSERT INTO pagetext(rowid, text) VALUES (%1, '%2')").arg(s + 1).arg(text));
            }
        }
        indexes.push_back(std::make_unique<TPageTextIndex>());
        indexes.back()->Open(path);
    }
    out << "what is found (typed, as the filter reads it: a last word without a space after it is a prefix):" << Qt::endl;
    for (qsizetype s = 0; s < samples.size(); ++s) {
        out << "  " << samples.at(s).text << Qt::endl;
        for (const QString &typed : samples.at(s).typed) {
            const QString query = PageTextQuery(ParseFilterWords(typed));
            out << "    " << QStringLiteral("%1").arg(QString(u'[' + typed + u']'), -14) << QStringLiteral("%1").arg(query, -26);
            QStringList missing;
            for (qsizetype t = 0; t < tokenizers.size(); ++t) {
                bool found = false;
                for (const TPageTextIndex::THit &hit : indexes.at(std::size_t(t))->Find(query, 10))
                    found = found || hit.nodeId == quint64(s + 1);
                out << "  " << tokenizers.at(t).first << ": " << (found ? "found" : "not found");
                if (!found)
                    missing.append(tokenizers.at(t).first);
            }
            out << Qt::endl;
            // Every tokenizer finds a whole sentence typed as it stands.
            if (!missing.isEmpty() && typed.trimmed() == samples.at(s).text.chopped(1))
                fail(missing.join(QStringLiteral(", ")) + QStringLiteral(" does not find ") + typed);
        }
    }
}

struct TQuery
{
    QString label;
    QString typed;
    bool inEveryPage = false;
};

// The searches, by the corpus's words.
QList<TQuery> queries(const TCorpus &corpus)
{
    const QString word = corpus.MadeUp(1);
    const QString mid = corpus.MadeUp(40);
    const QString rare = corpus.MadeUp(corpus.MadeUpCount() - 2000);
    // Two neighbouring words of the first text, for the phrase.
    const QStringList first = corpusText(corpus, 0).split(QRegularExpression(QStringLiteral("[^\\w]+")), Qt::SkipEmptyParts);
    QString phrase = QStringLiteral("%1 %2").arg(first.value(3), first.value(4));
    return {
        { QStringLiteral("1-letter prefix"), QStringLiteral("a") },
        { QStringLiteral("2-letter prefix"), word.left(2) },
        { QStringLiteral("3-letter prefix"), word.left(3) },
        { QStringLiteral("a word in every page"), QStringLiteral("the "), true },
        { QStringLiteral("common word"), word + u' ' },
        { QStringLiteral("rare word"), rare + u' ' },
        { QStringLiteral("two words"), word + u' ' + mid + u' ' },
        { QStringLiteral("two words, the last typed on"), word + u' ' + mid.left(2) },
        { QStringLiteral("phrase"), u'"' + phrase.toLower() + u'"' },
    };
}

// Runs the query with the limit as the index's search does, and as two
// cheaper forms of it; prints each one's median and slowest of R runs.
void timeQueries(const QString &what, const QString &path, const QList<TQuery> &list, int reps, int texts)
{
    TPageTextIndex index;
    if (!index.Open(path)) {
        fail(QStringLiteral("cannot open the index of ") + path);
        return;
    }
    TDatabase db(path, true);
    const auto rows = [&db](const char *sql, const QByteArray &query, int limit) {
        sqlite3_stmt *stmt = nullptr;
        int count = 0;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, query.constData(), int(query.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, limit);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                ++count;
        }
        sqlite3_finalize(stmt);
        return count;
    };
    out << what << " (ms, median (slowest) of " << reps << "; hits):" << Qt::endl;
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6").arg(QStringLiteral("query"), -44).arg(QStringLiteral("limit"), 7)
                   .arg(QStringLiteral("hits"), 7).arg(QStringLiteral("Find: rank+snippet"), 22)
                   .arg(QStringLiteral("rank, no snippet"), 22).arg(QStringLiteral("rowids only"), 22)
        << Qt::endl;
    for (const TQuery &q : list) {
        const QString query = PageTextQuery(ParseFilterWords(q.typed));
        const QByteArray utf8 = query.toUtf8();
        for (int limit : { 1000, 100000 }) {
            QList<qint64> find, ranked, plain;
            qsizetype hits = 0;
            int rankedHits = 0;
            int plainHits = 0;
            for (int r = 0; r < reps; ++r) {
                find.append(timed([&] { hits = index.Find(query, limit).size(); }));
                ranked.append(timed([&] {
                    rankedHits = rows("SELECT rowid FROM pagetext WHERE pagetext MATCH ?1 ORDER BY rank LIMIT ?2", utf8, limit);
                }));
                plain.append(timed([&] { plainHits = rows("SELECT rowid FROM pagetext WHERE pagetext MATCH ?1 LIMIT ?2", utf8, limit); }));
            }
            if (hits != rankedHits || hits != plainHits)
                fail(QStringLiteral("%1 found %2, %3 and %4 pages").arg(query).arg(hits).arg(rankedHits).arg(plainHits));
            if (q.inEveryPage && hits != std::min(limit, texts))
                fail(QStringLiteral("%1 found %2 of %3 pages").arg(query).arg(hits).arg(texts));
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6")
                            .arg(QString(q.label + u' ' + query), -44)
                            .arg(limit, 7)
                            .arg(hits, 7)
                            .arg(figure(find), 22)
                            .arg(figure(ranked), 22)
                            .arg(figure(plain), 22)
                << Qt::endl;
        }
    }
}

// The memory of this process and of every one below it (the engine's
// renderers), from /proc/<pid>/status, in KiB.
struct TProcessMemory
{
    qint64 pid = 0;
    qint64 rssKb = 0;
    qint64 peakKb = 0; // VmHWM: the most resident since the last reset
};

QList<qint64> processTree()
{
    QHash<qint64, QList<qint64>> children;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!ok || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    QList<qint64> tree{ QCoreApplication::applicationPid() };
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

TProcessMemory processMemory(qint64 pid)
{
    TProcessMemory memory{ pid };
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto value = [&line] {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        };
        if (line.startsWith("VmRSS:"))
            memory.rssKb = value();
        else if (line.startsWith("VmHWM:"))
            memory.peakKb = value();
    }
    return memory;
}

// Each process's resident memory now, its peak set back to it.
QList<TProcessMemory> resetPeaks()
{
    QList<TProcessMemory> tree;
    for (qint64 pid : processTree()) {
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        tree.append(processMemory(pid));
    }
    return tree;
}

// How far above its resident memory at the reset each process went, in KiB:
// this process's, and the most of any process below it.
QPair<qint64, qint64> peaksSince(const QList<TProcessMemory> &before)
{
    QPair<qint64, qint64> peaks{ 0, 0 };
    for (const TProcessMemory &was : before) {
        const qint64 growth = processMemory(was.pid).peakKb - was.rssKb;
        if (was.pid == QCoreApplication::applicationPid())
            peaks.first = growth;
        else
            peaks.second = std::max(peaks.second, growth);
    }
    return peaks;
}

// Runs events until done() holds or the time is up.
template<typename F>
bool waitFor(F &&done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A page of about chars characters of text: one text of lines of 80 in a
// <pre> (a long log), or paragraphs of 100.
QByteArray hugePage(qsizetype chars, bool oneText)
{
    QByteArray page =
            "<!doctype html><html><head><meta charset=utf-8><title>Huge</title></head><body>";
    page.reserve(chars + chars / 8 + 100);
    page += oneText ? "<pre>" : "";
    const QByteArray line = QByteArray("The quick brown fox jumps over the lazy dog, ").repeated(3);
    for (qsizetype n = 0; n < chars;) {
        if (oneText) {
            page += line.left(79) + '\n';
            n += 80;
        } else {
            page += "<p>" + line.left(100) + "</p>";
            n += 100;
        }
    }
    page += oneText ? "</pre></body></html>" : "</body></html>";
    return page;
}

// One look at a page of a few hundred million characters, as the page
// recorder asks for it, on the real engine.
void lookAtHugePage(qsizetype chars, int reps)
{
    const qsizetype cap = TPageRecorder::MaxPageTextChars;
    const QString sliced =
            QStringLiteral("(function (max) { var root = document.body || document.documentElement;"
                           " return root.innerText.slice(0, max); })(%1)")
                    .arg(cap);
    struct TWay
    {
        const char *name;
        std::function<void(TRestrictedWebBrowser *, std::function<void(const QString &)>)> look;
    };
    const QList<TWay> ways = {
        { "the engine's whole text, cut in the program (before)",
          [cap](TRestrictedWebBrowser *control, std::function<void(const QString &)> done) {
              control->page()->toPlainText(
                      [cap, done](const QString &text) { done(text.left(cap)); });
          } },
        { "innerText, cut in the page",
          [sliced](TRestrictedWebBrowser *control, std::function<void(const QString &)> done) {
              control->page()->runJavaScript(
                      sliced, QWebEngineScript::ApplicationWorld,
                      [done](const QVariant &text) { done(text.toString()); });
          } },
        { "the control's text (now)",
          [cap](TRestrictedWebBrowser *control, std::function<void(const QString &)> done) {
              control->plainText(cap, done);
          } },
    };
    TestHttpServer server;
    out << "one look at a page's text, at most " << cap << " characters; a page of about " << chars
        << " characters; medians (slowest) of " << reps << " looks:" << Qt::endl;
    out << "  time in ms; peak memory above the resident before the look, in MiB: this process, "
           "and the most "
           "of any engine process below it (the renderer)"
        << Qt::endl;
    for (bool oneText : { true, false }) {
        const QString path = oneText ? QStringLiteral("/one") : QStringLiteral("/paragraphs");
        server.setPage(path, hugePage(chars, oneText));
        TRestrictedWebBrowser control;
        control.setGeometry(0, 0, 1024, 768);
        control.show();
        QElapsedTimer clock;
        clock.start();
        control.navigate(server.url(path).toString());
        QCoreApplication::processEvents();
        if (!waitFor(
                    [&] {
                        return control.page()->url() == server.url(path) && !control.isLoading();
                    },
                    30 * 60 * 1000)) {
            fail(QStringLiteral("the page did not load"));
            return;
        }
        out << (oneText ? "- one text in <pre>" : "- paragraphs of 100 characters")
            << ", loaded in " << clock.elapsed() << " ms" << Qt::endl;
        for (const TWay &way : ways) {
            QList<qint64> times, own, below;
            qsizetype length = -1;
            for (int r = 0; r < reps; ++r) {
                // Whatever an earlier look left behind is freed first.
                control.page()->runJavaScript(QStringLiteral("0"));
                RunEventsFor(500);
                const QList<TProcessMemory> before = resetPeaks();
                bool answered = false;
                clock.restart();
                way.look(&control, [&](const QString &text) {
                    length = text.size();
                    answered = true;
                });
                if (!waitFor([&] { return answered; }, 10 * 60 * 1000)) {
                    fail(QStringLiteral("no answer"));
                    return;
                }
                times.append(clock.nsecsElapsed());
                const QPair<qint64, qint64> peaks = peaksSince(before);
                own.append(peaks.first);
                below.append(peaks.second);
            }
            if (length <= 0 || length > cap)
                fail(QStringLiteral("%1 gave %2 characters")
                             .arg(QLatin1String(way.name))
                             .arg(length));
            const auto mib = [](const QList<qint64> &kb) -> QString {
                return QString::number(double(median(kb)) / 1024, 'f', 1) + QStringLiteral(" (")
                        + QString::number(double(worst(kb)) / 1024, 'f', 1) + u')';
            };
            out << QStringLiteral("  %1 %2 ms, %3 MiB here, %4 MiB below; %5 characters")
                            .arg(QLatin1String(way.name), -55)
                            .arg(figure(times))
                            .arg(mib(own))
                            .arg(mib(below))
                            .arg(length)
                << Qt::endl;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The engine's instances need their scheme registered and GL contexts
    // shared before the application.
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestaline"));
    InstallQuietMessageHandler();
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    TMainWin::ShowError = [](QWidget *, const QString &text) { out << "message: " << text << Qt::endl; };
    TBenchOptions parser(
            QStringLiteral(
                    "vl_pagetext_bench [--texts N] [--reps R] [--query-reps Q] [--per-batch B] "
                    "[--vocabulary V] [--prefixes 2,3] | --look CHARS [--reps R]"),
            { QStringLiteral("--texts"), QStringLiteral("--reps"), QStringLiteral("--query-reps"),
              QStringLiteral("--per-batch"), QStringLiteral("--vocabulary"),
              QStringLiteral("--prefixes"), QStringLiteral("--look") });
    parser.ParseOrExit();
    if (parser.Has(QStringLiteral("--look"))) {
        lookAtHugePage(parser.Number(QStringLiteral("--look"), 0, 1000),
                       parser.Number(QStringLiteral("--reps"), 3, 1));
        return failed ? 1 : 0;
    }
    TOptions options;
    options.texts = parser.Number(QStringLiteral("--texts"), options.texts, 100);
    options.reps = parser.Number(QStringLiteral("--reps"), options.reps, 1);
    options.queryReps = parser.Number(QStringLiteral("--query-reps"), options.queryReps, 1);
    options.perBatch = parser.Number(QStringLiteral("--per-batch"), options.perBatch, 1);
    options.vocabulary = parser.Number(QStringLiteral("--vocabulary"), options.vocabulary, 5000);
    options.prefixes = parser.Numbers(QStringLiteral("--prefixes"), options.prefixes, 1);

    QElapsedTimer clock;
    clock.start();
    const TCorpus corpus(options.vocabulary);
    out << "vocabulary: 100 common words and " << corpus.MadeUpCount() << " made-up ones (" << ms(clock.nsecsElapsed())
        << " ms); SQLite " << sqlite3_libversion() << Qt::endl;
    out << "a text of the corpus: " << corpusText(corpus, 0).left(300) << " ..." << Qt::endl;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.sqlite"));
    QList<quint64> ids;
    storeAndKeep(options, corpus, path, &ids);

    QStringList prefixes;
    for (int length : std::as_const(options.prefixes))
        prefixes.append(QString::number(length));
    const QString prefixOption = QStringLiteral("prefix = '%1'").arg(prefixes.join(u' '));
    const QString plainPath = dir.filePath(QStringLiteral("unicode61.sqlite"));
    const QString prefixPath = dir.filePath(QStringLiteral("prefix.sqlite"));
    const QString trigramPath = dir.filePath(QStringLiteral("trigram.sqlite"));
    scratchStore(QStringLiteral("scratch, unicode61 remove_diacritics 2"), plainPath,
                 QStringLiteral("tokenize = 'unicode61 remove_diacritics 2'"), options, corpus, ids);
    scratchStore(QStringLiteral("scratch, unicode61 remove_diacritics 2, ") + prefixOption, prefixPath,
                 QStringLiteral("tokenize = 'unicode61 remove_diacritics 2', ") + prefixOption, options, corpus, ids);
    scratchStore(QStringLiteral("scratch, trigram"), trigramPath, QStringLiteral("tokenize = 'trigram'"), options, corpus, ids);

    whatEachFinds(dir.path());

    const QList<TQuery> list = queries(corpus);
    timeQueries(QStringLiteral("search in the store"), path, list, options.queryReps, int(ids.size()));
    timeQueries(QStringLiteral("search in the scratch database, unicode61 remove_diacritics 2"), plainPath, list, options.queryReps, int(ids.size()));
    timeQueries(QStringLiteral("search with ") + prefixOption, prefixPath, list, options.queryReps, int(ids.size()));
    timeQueries(QStringLiteral("search with trigrams"), trigramPath, list, options.queryReps, int(ids.size()));
    return failed ? 1 : 0;
}
