#include "web/engine/enginedownloads.h"

#include "web/downloadlist.h"
#include "web/enginesettings.h"
#include "web/engine/webprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace {
// Chromium's reason for a download whose server sent less than it announced,
// which Qt 6.4 does not know and names as a cancel by the user.
constexpr int ServerContentLengthMismatch = 38;

// How long a retry waits for the engine to start fetching.
constexpr int RetryStartMs = 30000;
} // namespace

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
    // The pages of waiting retries go before the profile does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        qDeleteAll(m_retryPages.keys());
        m_retryPages.clear();
    });
}

TEngineDownloads::~TEngineDownloads()
{
    TDownloadList::Instance().SetHooks({});
    qDeleteAll(m_retryPages.keys());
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

QString TEngineDownloads::FreePath(const QString &folder, const QString &suggestedName)
{
    // The engine writes a file under a name of its own until it is complete:
    // a running download's name is taken too.
    return UniqueDownloadPath(folder, suggestedName, [](const QString &path) {
        const QFileInfo file(path);
        if (file.exists() || file.isSymLink())
            return true;
        for (const TDownloadEntry &entry : TDownloadList::Instance().Entries()) {
            if (entry.state == TDownloadEntry::Running && entry.path == path)
                return true;
        }
        return false;
    });
}

quint64 TEngineDownloads::Start(QWebEngineDownloadRequest *download, const QString &path)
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

quint64 TEngineDownloads::Refuse(QWebEngineDownloadRequest *download, const QString &path, const QString &why)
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

QString TEngineDownloads::FailureText(const QWebEngineDownloadRequest *download)
{
    if (download->state() == QWebEngineDownloadRequest::DownloadCancelled)
        return u"cancelled"_s;
    return int(download->interruptReason()) == ServerContentLengthMismatch
            ? u"the server closed the connection before the whole file arrived"_s
            : download->interruptReasonString();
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
    // A retry's own page asked for it.
    if (m_retryPages.isEmpty())
        return;
    if (QWebEnginePage *page = download->page(); page && m_retryPages.contains(page)) {
        const quint64 id = m_retryPages.take(page);
        page->deleteLater();
        take(id, download);
    }
}

void TEngineDownloads::take(quint64 listId, QWebEngineDownloadRequest *download)
{
    const TDownloadEntry *entry = TDownloadList::Instance().Find(listId);
    if (!entry) {
        download->cancel();
        return;
    }
    // The engine writes the file under a name of its own and renames it once
    // it is complete, so a failed download leaves nothing under this name.
    const QFileInfo target(entry->path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    TFollowed &followed = m_followed[listId];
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
