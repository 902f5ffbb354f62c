#include "shell/commandline.h"

#include "shell/addressinput.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "web/documentaddress.h"
#include "web/webframe.h"

#include <QDir>

#include <array>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Only A to Z: an argument such as "/FÜLL" must keep its other letters and so
// stay an address.
QString lowerAsciiLetters(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

// Followed by the search template, whose letters keep their case.
constexpr QStringView SearchPrefix = u"/search:";
// Followed by the number of live instances.
constexpr QStringView LivePrefix = u"/live:";

// An argument that is no option and loads no page is left out, with a word
// to whoever started the program: a mistyped option would otherwise vanish.
void reportSkipped(const QString &arg)
{
    const QByteArray line = "vestaline: " + arg.toLocal8Bit() + ": not an address, skipped\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<TOption> ParseOption(const QString &arg)
{
    static const std::array<std::pair<QStringView, TOption>, 17> options{{
        {u"/full", TOption::Full},
        {u"/f", TOption::Full},
        {u"/hidetreeview", TOption::HideTreeView},
        {u"/t", TOption::HideTreeView},
        {u"/hideaddressbar", TOption::HideAddressBar},
        {u"/a", TOption::HideAddressBar},
        {u"/hidestatusbar", TOption::HideStatusBar},
        {u"/s", TOption::HideStatusBar},
        {u"/maximize", TOption::Maximize},
        {u"/m", TOption::Maximize},
        {u"/minimize", TOption::Minimize},
        {u"/n", TOption::Minimize},
        {u"/nonsilent", TOption::NonSilent},
        {u"/v", TOption::NonSilent},
        {u"/private", TOption::Private},
        {u"/p", TOption::Private},
        {u"/notext", TOption::NoText},
    }};
    const QString lowered = lowerAsciiLetters(arg);
    if (lowered.startsWith(SearchPrefix))
        return TOption::Search;
    if (lowered.startsWith(LivePrefix))
        return TOption::Live;
    for (const auto &[text, option] : options) {
        if (lowered == text)
            return option;
    }
    return std::nullopt;
}

QString CommandLineAddress(const QString &arg)
{
    const QString address = UserAddress(arg, QDir::currentPath());
    return IsDocumentAddress(address, TAddressOrigin::User) ? address : QString();
}

TStartRequest ScanCommandLine(const QStringList &arguments)
{
    TStartRequest request;
    for (const QString &arg : arguments) {
        const std::optional<TOption> option = ParseOption(arg);
        if (!option) {
            if (const QString address = CommandLineAddress(arg); !address.isEmpty())
                request.addresses.append(address);
            else
                reportSkipped(arg);
        }
        else if (*option == TOption::Private)
            request.privateMode = true;
        else if (*option == TOption::Full)
            request.full = true;
    }
    return request;
}

bool ApplyCommandLine(TMainWin &window, const QStringList &arguments)
{
    bool startPage = true;
    const auto setState = [&window](Qt::WindowState state) {
        // Maximised and minimised replace each other: the later option wins.
        window.SetStartWindowState((window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | state);
    };
    for (const QString &arg : arguments) {
        const std::optional<TOption> option = ParseOption(arg);
        if (!option) {
            // An address on the command line is a pre-read, as if the
            // window's own page had asked for it.
            if (const QString address = CommandLineAddress(arg); !address.isEmpty())
                window.Recorder()->PreRead(window.ActiveWebFrame(), address);
            continue;
        }
        switch (*option) {
        case TOption::Full:
            startPage = false;
            window.MakeSatellite(false);
            window.SetAddressBarVisible(false);
            window.SetStatusBarVisible(false);
            break;
        case TOption::HideTreeView:
            window.SetTreeVisible(false);
            break;
        case TOption::HideAddressBar:
            window.SetAddressBarVisible(false);
            break;
        case TOption::HideStatusBar:
            window.SetStatusBarVisible(false);
            break;
        case TOption::Maximize:
            setState(Qt::WindowMaximized);
            break;
        case TOption::Minimize:
            setState(Qt::WindowMinimized);
            break;
        case TOption::NonSilent:
            TWebFrame::BrowserSilent = false;
            break;
        case TOption::Search:
            // An empty template keeps the search there is.
            if (arg.size() > SearchPrefix.size())
                TMainWin::SearchTemplate = arg.mid(SearchPrefix.size());
            break;
        case TOption::Live: {
            bool ok = false;
            const int budget = arg.mid(LivePrefix.size()).toInt(&ok);
            if (ok && budget >= 1) {
                TInstanceKeeper::DefaultLiveBudget = budget;
                window.Keeper()->SetLiveBudget(budget);
            }
            break;
        }
        case TOption::Private:
            // Start-up has left the store closed; the window says so.
            window.SetPrivate();
            break;
        case TOption::NoText:
            // Texts kept before stay until their nodes go. Any later window
            // of this start keeps none either.
            TMainWin::KeepPageTexts = false;
            window.Recorder()->SetKeepPageTexts(false);
            break;
        }
    }
    return startPage;
}
