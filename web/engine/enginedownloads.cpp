#include "web/engine/enginedownloads.h"

#include "web/downloadlist.h"
#include "web/enginesettings.h"
#include "web/engine/webprofile.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// Chromium's reason for a download whose server sent less than it announced,
// which Qt 6.4 does not know and names as a cancel by the user.
constexpr int ServerContentLengthMismatch = 38;

// How long a retry waits for the engine to start fetching.
constexpr int RetryStartMs = 30000;

// How long the page of a control that went is kept for the download its
// last navigation turned into: the engine hands it over a few milliseconds
// after the navigation ended.
constexpr int KeepPageMs = 5000;

// A window to ask over when the page's own is gone: the active one, else
// any main window on screen; null when none is left.
QWidget *livingWindow()
{
    const auto usable = [](QWidget *window) {
        return window && window->isWindow() && window->isVisible()
                && window->windowType() == Qt::Window && !qobject_cast<QDialog *>(window);
    };
    if (QWidget *active = QApplication::activeWindow(); usable(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (usable(window))
            return window;
    }
    return nullptr;
}

// The file an asked download is written to until the user has chosen: hidden
// in the folder the dialog opens in, where it is most likely saved (so that
// moving it is a rename), or in the temporary folder when that cannot be
// written.
QString heldFilePath(const QString &folder, quint64 questionId)
{
    const QFileInfo dir(folder);
    const QString base = dir.isDir() && dir.isWritable() ? folder : QDir::tempPath();
    return QDir(base).filePath(
            u".vestaline-%1-%2.part"_s.arg(QCoreApplication::applicationPid()).arg(questionId));
}

// Removes what an asked download left in its held file: all of it, or the
// part the engine was writing.
void removeHeld(const QString &heldPath)
{
    QFile::remove(heldPath);
    QFile::remove(heldPath + u".download"_s);
}

// Moves a held download's complete file to where the user chose it to go,
// over a file there (the dialog asked before it let the user choose that),
// in one step: the file there is never lost half way. Nothing is held any
// more either way.
bool placeHeld(const QString &heldPath, const QString &path, QString *why)
{
    const QFileInfo target(path);
    if (target.isDir() && !target.isSymLink()) {
        *why = u"%1 is a folder"_s.arg(path);
        removeHeld(heldPath);
        return false;
    }
    // A link there is replaced, never written through.
    if (::rename(QFile::encodeName(heldPath).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    if (errno == EXDEV) {
        // Another file system: copied beside the target, then renamed over it.
        const QString copy = QDir(target.absolutePath()).filePath(QFileInfo(heldPath).fileName());
        QFile::remove(copy);
        if (QFile::copy(heldPath, copy)
            && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData())
                    == 0) {
            QFile::remove(heldPath);
            return true;
        }
        QFile::remove(copy);
    }
    *why = u"the file could not be saved as %1: %2"_s.arg(path,
                                                          QString::fromLocal8Bit(strerror(errno)));
    removeHeld(heldPath);
    return false;
}

} // namespace

TEngineDownloads::SaveFileChooser TEngineDownloads::ChooseSaveFile =
        [](QWidget *parent, const QString &suggestedPath,
           std::function<void(const QString &)> answer) -> QObject * {
    // Window-modal and without a loop of its own: the program goes on while
    // it is open, and the answer comes from its end.
    auto *dialog =
            new QFileDialog(parent, QCoreApplication::translate("TEngineDownloads", "Save File"));
    dialog->setObjectName(u"SaveDownloadDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QFileInfo suggested(suggestedPath);
    dialog->setDirectory(suggested.absolutePath());
    dialog->selectFile(suggested.fileName());
    QObject::connect(
            dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
                answer(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
            });
    dialog->open();
    return dialog;
};

TEngineDownloads &TEngineDownloads::Instance()
{
    static QPointer<TEngineDownloads> downloads;
    if (!downloads)
        downloads = new TEngineDownloads;
    return *downloads;
}

TEngineDownloads::TEngineDownloads() : QObject(qApp)
{
    connect(VestalineProfile(), &QWebEngineProfile::downloadRequested, this,
            &TEngineDownloads::onDownloadRequested);
    TDownloadList::Instance().SetHooks({
            [this](const TDownloadEntry &entry) { cancel(entry); },
            [this](const TDownloadEntry &entry) { retry(entry); },
    });
    // The pages kept for downloads go before the profile does; a download
    // still asked about ends with the program, and leaves no held file.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        qDeleteAll(m_retryPages.keys());
        m_retryPages.clear();
        for (const QPointer<QWidget> &view : std::as_const(m_keptPages))
            delete view;
        m_keptPages.clear();
        const QHash<quint64, TQuestion> questions = std::exchange(m_questions, {});
        for (const TQuestion &question : questions) {
            if (question.request && !question.request->isFinished())
                question.request->cancel();
            removeHeld(question.heldPath);
        }
    });
}

TEngineDownloads::~TEngineDownloads()
{
    TDownloadList::Instance().SetHooks({});
    qDeleteAll(m_retryPages.keys());
    // A kept view still here is left to the end of the process: this object
    // goes with the application object, after its windows could.
}

QString TEngineDownloads::Folder(QString *why)
{
    QString folder = TDownloadPolicy::Folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    folder = QDir(folder).absolutePath();
    if (QFileInfo(folder).isDir())
        return folder;
    // Made for the downloads: only their owner may look in.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        if (why)
            *why = u"the folder %1 could not be made"_s.arg(folder);
    }
    return folder;
}

QString TEngineDownloads::FreePath(const QString &folder, const QString &suggestedName) const
{
    // The engine writes a file under a name of its own until it is complete,
    // and a failed or cancelled download may be retried into its name: the
    // name of every entry is taken, and so is the one a dialog offers.
    return UniqueDownloadPath(folder, suggestedName, [this](const QString &path) {
        const QFileInfo file(path);
        if (file.exists() || file.isSymLink())
            return true;
        for (const TDownloadEntry &entry : TDownloadList::Instance().Entries()) {
            if (entry.path == path)
                return true;
        }
        for (const TQuestion &question : m_questions) {
            if (question.suggestedPath == path)
                return true;
        }
        return false;
    });
}

void TEngineDownloads::Offer(QWebEngineDownloadRequest *download, QWidget *parent, Listed listed)
{
    QString why;
    const QString folder = Folder(&why);
    if (!TDownloadPolicy::Ask) {
        const QString name = download->downloadFileName();
        const quint64 id = why.isEmpty()
                ? start(download, FreePath(folder, name))
                : refuse(download, QDir(folder).filePath(SafeDownloadName(name)), why);
        if (listed)
            listed(id);
        return;
    }
    // The dialog opens in the downloads' folder, on a name nothing takes;
    // the engine fetches the file meanwhile.
    const quint64 id = ++m_lastQuestion;
    TQuestion &question = m_questions[id];
    question.request = download;
    question.requestId = download->id();
    question.url = download->url();
    question.suggestedPath = FreePath(folder, download->downloadFileName());
    question.heldPath = heldFilePath(folder, id);
    question.started = QDateTime::currentDateTime();
    question.listed = std::move(listed);
    const QFileInfo held(question.heldPath);
    download->setDownloadDirectory(held.absolutePath());
    download->setDownloadFileName(held.fileName());
    download->accept();
    ask(id, parent);
}

void TEngineDownloads::KeepPage(QWidget *view, QWebEnginePage *page)
{
    view->hide();
    view->setParent(nullptr);
    m_keptPages.insert(page, view);
    QPointer<QWidget> guard(view);
    QTimer::singleShot(KeepPageMs, this, [this, page, guard] {
        if (!guard || m_keptPages.value(page) != guard)
            return;
        m_keptPages.remove(page);
        guard->deleteLater();
    });
}

QString TEngineDownloads::FailureText(const QWebEngineDownloadRequest *download)
{
    if (download->state() == QWebEngineDownloadRequest::DownloadCancelled)
        return u"cancelled"_s;
    return int(download->interruptReason()) == ServerContentLengthMismatch
            ? u"the server closed the connection before the whole file arrived"_s
            : download->interruptReasonString();
}

void TEngineDownloads::ask(quint64 questionId, QWidget *parent)
{
    if (!m_questions.contains(questionId))
        return;
    if (!parent)
        parent = livingWindow();
    if (!parent || !ChooseSaveFile) {
        // No window left to ask over (the program is ending), or nobody to
        // ask: the download is not wanted.
        answered(questionId, QString());
        return;
    }
    QPointer<TEngineDownloads> self(this);
    QObject *dialog = ChooseSaveFile(parent, m_questions.value(questionId).suggestedPath,
                                     [self, questionId](const QString &chosen) {
                                         if (self)
                                             self->answered(questionId, chosen);
                                     });
    // Answered already, or the answer comes without a dialog to watch.
    auto question = m_questions.find(questionId);
    if (!dialog || question == m_questions.end())
        return;
    question->dialog = dialog;
    connect(dialog, &QObject::destroyed, this, [this, questionId] {
        // The dialog went with its window, unanswered: asked again over
        // another window once that one is gone.
        QTimer::singleShot(0, this, [this, questionId] {
            auto question = m_questions.find(questionId);
            if (question != m_questions.end() && !question->dialog)
                ask(questionId, nullptr);
        });
    });
}

void TEngineDownloads::answered(quint64 questionId, const QString &chosen)
{
    auto found = m_questions.find(questionId);
    if (found == m_questions.end())
        return;
    const TQuestion question = std::move(*found);
    m_questions.erase(found);
    if (question.dialog)
        question.dialog->disconnect(this);
    QWebEngineDownloadRequest *download = question.request;
    if (chosen.isEmpty()) {
        // Declined: nothing is listed, and nothing stays of it.
        if (download && !download->isFinished())
            download->cancel();
        removeHeld(question.heldPath);
        return;
    }
    const QString path = QFileInfo(chosen).absoluteFilePath();
    TDownloadEntry entry;
    entry.fileName = QFileInfo(path).fileName();
    entry.url = question.url;
    entry.path = path;
    entry.totalBytes = download ? download->totalBytes() : -1;
    entry.started = question.started;
    const quint64 listId = TDownloadList::Instance().Add(entry);
    TFollowed &followed = m_followed[listId];
    followed.request = download;
    followed.requestId = question.requestId;
    followed.heldPath = question.heldPath;
    if (download) {
        follow(listId, download);
        report(listId, download);
    } else {
        removeHeld(question.heldPath);
        fail(listId, u"the download was lost"_s);
    }
    if (question.listed)
        question.listed(listId);
}

quint64 TEngineDownloads::start(QWebEngineDownloadRequest *download, const QString &path)
{
    TDownloadEntry entry;
    entry.fileName = QFileInfo(path).fileName();
    entry.url = download->url();
    entry.path = path;
    entry.totalBytes = download->totalBytes();
    const quint64 id = TDownloadList::Instance().Add(entry);
    take(id, download);
    return id;
}

quint64 TEngineDownloads::refuse(QWebEngineDownloadRequest *download, const QString &path,
                                 const QString &why)
{
    TDownloadEntry entry;
    entry.fileName = QFileInfo(path).fileName();
    entry.url = download->url();
    entry.path = path;
    entry.state = TDownloadEntry::Failed;
    entry.error = why;
    const quint64 id = TDownloadList::Instance().Add(entry);
    m_followed.insert(id, {});
    download->cancel();
    return id;
}

void TEngineDownloads::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested || download->isSavePageDownload())
        return;
    // The engine tries again: the same download, which goes on where it went.
    // Looked for first: the page of such a try may be gone (a retry's own
    // page is deleted once its download is taken), and Qt 6.4's page() of
    // such a request reads the deleted page.
    for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it) {
        const TDownloadEntry *entry = TDownloadList::Instance().Find(it.key());
        if (it->requestId == download->id() && it->request != download && entry
            && entry->url == download->url()) {
            take(it.key(), download);
            return;
        }
    }
    for (TQuestion &question : m_questions) {
        if (question.requestId == download->id() && question.request != download
            && question.url == download->url()) {
            question.request = download;
            const QFileInfo held(question.heldPath);
            download->setDownloadDirectory(held.absolutePath());
            download->setDownloadFileName(held.fileName());
            download->accept();
            return;
        }
    }
    if (m_retryPages.isEmpty() && m_keptPages.isEmpty())
        return;
    QWebEnginePage *page = download->page();
    if (!page)
        return;
    // A retry's own page asked for it.
    if (m_retryPages.contains(page)) {
        const quint64 id = m_retryPages.take(page);
        page->deleteLater();
        moveOffTakenPath(id);
        take(id, download);
        return;
    }
    // The page of a control that went: the download is asked about over
    // another window, and its page is not needed any more.
    if (auto kept = m_keptPages.find(page); kept != m_keptPages.end()) {
        const QPointer<QWidget> view = kept.value();
        m_keptPages.erase(kept);
        Offer(download, nullptr, {});
        if (view)
            view->deleteLater();
    }
}

void TEngineDownloads::take(quint64 listId, QWebEngineDownloadRequest *download)
{
    const TDownloadEntry *entry = TDownloadList::Instance().Find(listId);
    if (!entry) {
        download->cancel();
        return;
    }
    TFollowed &followed = m_followed[listId];
    // The engine writes the file under a name of its own and renames it once
    // it is complete, so a failed download leaves nothing under this name.
    const QFileInfo target(followed.heldPath.isEmpty() ? entry->path : followed.heldPath);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    if (followed.request && followed.request != download)
        followed.request->disconnect(this);
    followed.request = download;
    followed.requestId = download->id();
    followed.ended = false;
    follow(listId, download);
    download->accept();
    report(listId, download);
}

void TEngineDownloads::follow(quint64 listId, QWebEngineDownloadRequest *download)
{
    auto changed = [this, listId, download] { report(listId, download); };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, changed);
}

void TEngineDownloads::report(quint64 listId, QWebEngineDownloadRequest *download)
{
    TFollowed &followed = m_followed[listId];
    const TDownloadEntry *kept = TDownloadList::Instance().Find(listId);
    if (followed.ended || followed.request != download || !kept)
        return;
    TDownloadEntry entry = *kept;
    entry.receivedBytes = download->receivedBytes();
    entry.totalBytes = download->totalBytes();
    entry.error.clear();
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        entry.state = TDownloadEntry::Finished;
        // A download the user was asked about is complete in its held file.
        if (!followed.heldPath.isEmpty() && !placeHeld(followed.heldPath, entry.path, &entry.error))
            entry.state = TDownloadEntry::Failed;
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        entry.state = TDownloadEntry::Cancelled;
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        entry.state = TDownloadEntry::Failed;
        entry.error = FailureText(download);
        break;
    default:
        entry.state = TDownloadEntry::Running;
        break;
    }
    followed.ended = entry.state != TDownloadEntry::Running;
    TDownloadList::Instance().Update(entry);
}

void TEngineDownloads::cancel(const TDownloadEntry &entry)
{
    TFollowed &followed = m_followed[entry.id];
    if (followed.request && !followed.ended) {
        followed.request->cancel();
        return;
    }
    // Nothing fetches it any more (a retry that has not started).
    for (auto it = m_retryPages.begin(); it != m_retryPages.end(); ++it) {
        if (*it == entry.id) {
            it.key()->deleteLater();
            m_retryPages.erase(it);
            break;
        }
    }
    TDownloadEntry ended = entry;
    ended.state = TDownloadEntry::Cancelled;
    followed.ended = true;
    TDownloadList::Instance().Update(ended);
}

void TEngineDownloads::retry(const TDownloadEntry &entry)
{
    TFollowed &followed = m_followed[entry.id];
    if (followed.request)
        followed.request->disconnect(this);
    followed.request = nullptr;
    followed.ended = false;
    // Fetched again straight into the entry's path.
    followed.heldPath.clear();
    const QString folder = QFileInfo(entry.path).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        fail(entry.id, u"the folder %1 could not be made"_s.arg(folder));
        return;
    }
    // A page of its own, so that its one request is known for this entry
    // whichever page started the download, and whether or not that page
    // is still there.
    auto *page = new QWebEnginePage(VestalineProfile());
    m_retryPages.insert(page, entry.id);
    const quint64 id = entry.id;
    QPointer<QWebEnginePage> guard(page);
    QTimer::singleShot(RetryStartMs, this, [this, guard, id] {
        if (!guard || !m_retryPages.contains(guard))
            return;
        m_retryPages.remove(guard);
        guard->deleteLater();
        fail(id, u"the download did not start again"_s);
    });
    page->download(entry.url, entry.fileName);
}

void TEngineDownloads::moveOffTakenPath(quint64 listId)
{
    const TDownloadEntry *kept = TDownloadList::Instance().Find(listId);
    if (!kept)
        return;
    // The engine writes over whatever is under the name once it is done.
    const QFileInfo file(kept->path);
    if (!file.exists() && !file.isSymLink())
        return;
    TDownloadEntry entry = *kept;
    entry.path = FreePath(file.absolutePath(), entry.fileName);
    entry.fileName = QFileInfo(entry.path).fileName();
    TDownloadList::Instance().Update(entry);
}

void TEngineDownloads::fail(quint64 listId, const QString &why)
{
    const TDownloadEntry *kept = TDownloadList::Instance().Find(listId);
    if (!kept)
        return;
    TDownloadEntry entry = *kept;
    entry.state = TDownloadEntry::Failed;
    entry.error = why;
    m_followed[listId].ended = true;
    TDownloadList::Instance().Update(entry);
}
