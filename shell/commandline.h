#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TMainWin;

// The options of the command line; every other argument is an address.
// Search is "/search:TEMPLATE", the web search for words typed into the
// address bar (%s stands for the words). Live is "/live:N": how many browser
// instances of a window keep their page, the one on screen included (a
// whole number from 1; anything else is ignored).
enum class TOption { Full, HideTreeView, HideAddressBar, HideStatusBar, Maximize, Minimize, NonSilent, Search, Private, Live, NoText };

// The option an argument names: its long or short form, with the ASCII letters
// A to Z lowered and nothing else changed; nullopt for an address.
std::optional<TOption> ParseOption(const QString &arg);

// What start-up must know before the first window exists: whether the tree
// is kept ("/private" keeps nothing; a "/full" window holds no tree of its
// own) and the addresses, in order. Each argument that is neither an option
// nor an address is skipped, and named on standard error
// ("vestaline: ARG: not an address, skipped").
struct TStartRequest
{
    bool privateMode = false;
    bool full = false;
    QStringList addresses;
};
TStartRequest ScanCommandLine(const QStringList &arguments);

// The address an argument names: one with a scheme as it was given, a path
// or a bare host name made into one the way the address bar does. Empty for
// an address that loads no document (a script, data, another scheme), which
// the command line skips.
QString CommandLineAddress(const QString &arg);

// Applies the arguments to the first window, in order: options change its
// layout and state, addresses become unread root nodes. Returns whether the
// start page is still wanted ("/full" prepares a page-less instance instead).
bool ApplyCommandLine(TMainWin &window, const QStringList &arguments);
