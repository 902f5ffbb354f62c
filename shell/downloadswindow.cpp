/*
 * Shows the downloads of the session in one window, a row for each, with buttons to open, locate,
 * cancel or retry. The download list owns the data: its signals carry only an id, and the window
 * looks the entry up and lets the row redraw itself from it. Button clicks go back to the list by
 * id, or out to the desktop through two replaceable functions. At most one window is shared
 * through Open, which builds it on demand; closing it destroys it, and the next one is filled from
 * the list again.
 */
#include "shell/downloadswindow.h"

#include "base/plaintext.h"
#include "web/downloadlist.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The desktop's file manager, as freedesktop.org names it on the session bus.
void showWithFileManager(const QString &path, std::function<void(bool shown)> done)
{
    // The callback runs once: at once with false when there is no session bus, otherwise later,
    // from the event loop, when the reply or the timeout arrives.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // The file manager expects URIs, not paths.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asked without waiting: a file manager started for the call may take a
    // few seconds.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    // After 10 seconds without a reply the call ends as an error, so the callback still runs. The
    // watcher frees itself, by deleteLater because it is still emitting its signal at that point.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, done = std::move(done)] {
                         done(!watcher->isError());
                         watcher->deleteLater();
                     });
}

// A screen reader reads the window as a window, named by its title: a plain
// widget reads as a filler, which it neither announces nor lists among the
// windows.
QAccessibleInterface *accessibleWindow(const QString &className, QObject *object)
{
    // Qt asks with the class names of an object's hierarchy in turn; null leaves other classes to
    // the other factories.
    if (className == QLatin1String("TDownloadsWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

QString stateText(const TDownloadEntry &entry)
{
    switch (entry.state) {
    case TDownloadEntry::Running:
        // Without a positive total there is no percentage, which also keeps the division from a
        // zero. 512 of 2048 bytes gives 25%.
        if (entry.totalBytes > 0)
            return u"Downloading, %1%"_s.arg(entry.receivedBytes * 100 / entry.totalBytes);
        return u"Downloading"_s;
    case TDownloadEntry::Finished:
        return u"Finished"_s;
    case TDownloadEntry::Cancelled:
        return u"Cancelled"_s;
    case TDownloadEntry::Failed:
        return entry.error.isEmpty() ? u"Failed"_s : u"Failed: %1"_s.arg(entry.error);
    }
    return {};
}

QLabel *plainLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Names and reasons come from sites: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// One download's line of the window.
class TDownloadRow : public QFrame
{
    Q_OBJECT
public:
    // Builds the widgets without any content; Show must follow before the row means anything. The
    // row keeps the id rather than a pointer to the entry.
    TDownloadRow(TDownloadList *list, quint64 id, QWidget *parent) : QFrame(parent), m_id(id)
    {
        setObjectName(u"DownloadRow"_s);
        setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(this);
        Name = plainLabel(this, u"Name"_s);
        QFont bold = Name->font();
        bold.setBold(true);
        Name->setFont(bold);
        layout->addWidget(Name);

        auto *progressLine = new QHBoxLayout;
        Progress = new QProgressBar(this);
        Progress->setObjectName(u"Progress"_s);
        Progress->setRange(0, 100);
        Size = plainLabel(this, u"Size"_s);
        progressLine->addWidget(Progress, 1);
        progressLine->addWidget(Size);
        layout->addLayout(progressLine);

        State = plainLabel(this, u"State"_s);
        State->setWordWrap(true);
        State->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(State);
        Path = plainLabel(this, u"Path"_s);
        Path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(Path);

        auto *buttons = new QHBoxLayout;
        auto button = [this, buttons](const QString &objectName, const QString &text) {
            auto *b = new QPushButton(text, this);
            b->setObjectName(objectName);
            b->setAutoDefault(false);
            buttons->addWidget(b);
            return b;
        };
        Open = button(u"Open"_s, u"&Open"_s);
        ShowInFolder = button(u"ShowInFolder"_s, u"Show in &folder"_s);
        Cancel = button(u"Cancel"_s, u"&Cancel"_s);
        Retry = button(u"Retry"_s, u"&Retry"_s);
        buttons->addStretch(1);
        layout->addLayout(buttons);

        // The row is looked up again on each click: the list holds the
        // entry, and it may have changed since the row was drawn.
        connect(Open, &QPushButton::clicked, this, [list, id] {
            if (const TDownloadEntry *entry = list->Find(id); entry && entry->state == TDownloadEntry::Finished)
                TDownloadsWindow::OpenUrl(QUrl::fromLocalFile(entry->path));
        });
        connect(ShowInFolder, &QPushButton::clicked, this, [list, id] {
            if (const TDownloadEntry *entry = list->Find(id))
                TDownloadsWindow::ShowInFolder(entry->path);
        });
        connect(Cancel, &QPushButton::clicked, this, [list, id] { list->Cancel(id); });
        connect(Retry, &QPushButton::clicked, this, [list, id] { list->Retry(id); });
    }

    // Redraws the whole row from the entry, whatever it showed before, so it serves a new row and
    // each later change alike.
    void Show(const TDownloadEntry &entry)
    {
        const QString state = stateText(entry);
        const QString size = DownloadSizeText(entry);
        Name->setText(entry.fileName);
        Size->setText(size);
        const bool running = entry.state == TDownloadEntry::Running;
        Progress->setVisible(running);
        if (running && entry.totalBytes > 0) {
            // The range is set again because the total may become known only after the bar was
            // switched to its busy form below.
            Progress->setRange(0, 100);
            Progress->setValue(int(entry.receivedBytes * 100 / entry.totalBytes));
        } else {
            // The size is not known: a bar that shows only that it runs.
            Progress->setRange(0, 0);
        }
        // Both texts go into one arg call, which fills the places in a single pass: a "%2" inside
        // a failure reason stays as it is. The accessible name below relies on the same.
        State->setText(u"%1 \u2014 started %2"_s.arg(state, QLocale().toString(entry.started.time(), QLocale::ShortFormat)));
        Path->setText(entry.path);
        SetPlainToolTip(Path, entry.path);

        Open->setEnabled(entry.state == TDownloadEntry::Finished);
        // A running download qualifies too: if its file is not there yet, the folder is opened
        // instead.
        ShowInFolder->setEnabled(entry.state == TDownloadEntry::Finished || running);
        Cancel->setEnabled(entry.CanCancel());
        Retry->setEnabled(entry.CanRetry());

        setAccessibleName(u"%1, %2, %3"_s.arg(entry.fileName, state, size));
        setAccessibleDescription(entry.path);
        Progress->setAccessibleName(u"Progress of %1"_s.arg(entry.fileName));
        // The captions are the same in each row, so the spoken names carry the file name to tell
        // them apart.
        Open->setAccessibleName(u"Open %1"_s.arg(entry.fileName));
        ShowInFolder->setAccessibleName(u"Show %1 in its folder"_s.arg(entry.fileName));
        Cancel->setAccessibleName(u"Cancel the download of %1"_s.arg(entry.fileName));
        Retry->setAccessibleName(u"Download %1 again"_s.arg(entry.fileName));
    }

    // Left to right as laid out; the tab order and the choice of the first usable button both
    // follow this order.
    QList<QWidget *> Buttons() const { return {Open, ShowInFolder, Cancel, Retry}; }

    // The first button that can be used, for the keyboard's focus.
    QWidget *FirstEnabled() const
    {
        for (QWidget *b : Buttons()) {
            if (b->isEnabled())
                return b;
        }
        return nullptr;
    }

    quint64 Id() const { return m_id; }

private:
    quint64 m_id;
    QLabel *Name;
    QProgressBar *Progress;
    QLabel *Size;
    QLabel *State;
    QLabel *Path;
    QPushButton *Open;
    QPushButton *ShowInFolder;
    QPushButton *Cancel;
    QPushButton *Retry;
};

namespace {
// The pointer clears itself when the window is destroyed, so Open can tell that it has to build a
// new one. Returned by reference so that Open can store it.
QPointer<TDownloadsWindow> &current()
{
    static QPointer<TDownloadsWindow> window;
    return window;
}
} // namespace

// Held in a variable and read at each use, so a replacement takes effect at once, also for windows
// already open.
std::function<bool(const QUrl &url)> TDownloadsWindow::OpenUrl = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

// May be set to an empty function: ShowInFolder then opens the folder through OpenUrl.
std::function<void(const QString &path, std::function<void(bool shown)> done)> TDownloadsWindow::ShowInFileManager =
        showWithFileManager;

TDownloadsWindow::TDownloadsWindow(TDownloadList *list, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_list(list)
{
    // An accessibility factory serves the whole process, so it is installed once, however many
    // windows are built.
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(accessibleWindow); });
    setObjectName(u"DownloadsWindow"_s);
    setWindowTitle(u"Downloads"_s);
    resize(600, 420);

    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"DownloadsScroll"_s);
    scroll->setWidgetResizable(true);
    // Tab should reach the buttons of the rows without a stop at the scroll area.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_empty = new QLabel(u"No downloads in this session."_s, content);
    m_empty->setObjectName(u"NoDownloads"_s);
    // The label and the stretch stay at the end of the layout, as rows are inserted at index 0.
    // The layout is therefore never empty, which focusNewest relies on.
    m_rows->addWidget(m_empty);
    m_rows->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);

    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // Each row goes in on top, so the entry listed last ends up first.
    for (const TDownloadEntry &entry : list->Entries())
        addRow(entry.id);
    connect(list, &TDownloadList::added, this, &TDownloadsWindow::addRow);
    connect(list, &TDownloadList::changed, this, &TDownloadsWindow::updateRow);
}

void TDownloadsWindow::focusNewest()
{
    // With no downloads the first item is the label, the cast gives null and the focus stays where
    // it is.
    if (auto *newest = qobject_cast<TDownloadRow *>(m_rows->itemAt(0)->widget())) {
        if (QWidget *button = newest->FirstEnabled())
            button->setFocus(Qt::ActiveWindowFocusReason);
    }
}

TDownloadsWindow *TDownloadsWindow::Open()
{
    QPointer<TDownloadsWindow> &window = current();
    if (!window) {
        // Created without a parent, so the attribute below is what frees it when the user closes
        // it.
        window = new TDownloadsWindow(&TDownloadList::Instance());
        window->setAttribute(Qt::WA_DeleteOnClose);
        // It belongs to no browser window; it goes when the program ends.
        connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    // Must be read before show(). It is true for a window just built and false for one already on
    // screen, whose keyboard focus is then left alone.
    const bool opened = window->isHidden();
    window->show();
    window->raise();
    window->activateWindow();
    // The newest download takes the keyboard first.
    if (opened)
        window->focusNewest();
    return window;
}

// Null while no window made by Open exists.
TDownloadsWindow *TDownloadsWindow::Current() { return current(); }

void TDownloadsWindow::ShowInFolder(const QString &path)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    // A file that is not there (yet) cannot be selected: its folder opens.
    if (!file.exists() || !ShowInFileManager) {
        OpenUrl(folder);
        return;
    }
    // The answer may come after the window has been closed, so the callback captures only the
    // folder, by value, and neither a row nor the window.
    ShowInFileManager(file.absoluteFilePath(), [folder](bool shown) {
        if (!shown)
            OpenUrl(folder);
    });
}

void TDownloadsWindow::addRow(quint64 id)
{
    // An id that the list no longer knows, or that already has a row, changes nothing.
    const TDownloadEntry *entry = m_list->Find(id);
    if (!entry || m_byId.contains(id))
        return;
    m_empty->hide();
    // The parent is the widget inside the scroll area, which thereby owns the row.
    auto *row = new TDownloadRow(m_list, id, m_rows->parentWidget());
    row->Show(*entry);
    m_rows->insertWidget(0, row);
    m_byId.insert(id, row);
    // Tab walks the buttons in the order the rows are shown, newest first.
    QWidget *previous = nullptr;
    // The whole chain is linked anew, since the new row stands before the others. Two rows of four
    // buttons make seven links, the fourth button of the upper row leading to the first of the
    // lower. The label and the stretch fail the cast and are passed over.
    for (int i = 0; i < m_rows->count(); ++i) {
        auto *shown = qobject_cast<TDownloadRow *>(m_rows->itemAt(i)->widget());
        if (!shown)
            continue;
        for (QWidget *button : shown->Buttons()) {
            if (previous)
                setTabOrder(previous, button);
            previous = button;
        }
    }
}

void TDownloadsWindow::updateRow(quint64 id)
{
    // An unknown id yields null here, so a change without a row is ignored.
    TDownloadRow *row = m_byId.value(id);
    const TDownloadEntry *entry = m_list->Find(id);
    if (!row || !entry)
        return;
    // A button that the change disables hands the keyboard on in its row.
    QWidget *focused = QApplication::focusWidget();
    // Has to be found out before Show: disabling the focused button makes Qt take the focus away
    // from it, and afterwards the row could not tell that it had it.
    const bool hadFocus = focused && row->isAncestorOf(focused);
    row->Show(*entry);
    if (hadFocus && !focused->isEnabled()) {
        // When no button of the row is usable, the focus stays wherever Qt has put it.
        if (QWidget *next = row->FirstEnabled())
            next->setFocus(Qt::OtherFocusReason);
    }
}

// Units are steps of 1024: 1536 bytes reads "1.5 KB", and 1048576 bytes passes from 1024 KB to "1
// MB".
QString ByteSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return bytes == 1 ? u"1 byte"_s : u"%1 bytes"_s.arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // The unit stops at the last of the array, so still larger sizes are given in TB with a longer
    // number.
    while (value >= 1023.95 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal below 100, none when it is 0.
    QString number = value < 99.95 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    // QString::number writes a point in any locale, so this test holds: 2048 bytes gives "2.0" and
    // then "2 KB". A number without decimals, such as "100", has no ".0" to lose.
    if (number.endsWith(u".0"_s))
        number.chop(2);
    return u"%1 %2"_s.arg(number, QLatin1String(units[unit]));
}

QString DownloadSizeText(const TDownloadEntry &entry)
{
    // A negative total means that the size is not known. 512 bytes received of 2048 reads "512
    // bytes of 2 KB" until the download is finished; then the received size stands alone.
    if (entry.state != TDownloadEntry::Finished && entry.totalBytes >= 0)
        return u"%1 of %2"_s.arg(ByteSizeText(entry.receivedBytes), ByteSizeText(entry.totalBytes));
    return ByteSizeText(entry.receivedBytes);
}
#include "downloadswindow.moc"
