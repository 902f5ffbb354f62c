#include "web/engine/engineflags.h"

#include <QList>

namespace {

// Flags that decide which pages share a renderer. A limit on the number of
// renderers is not among them: with one site per renderer the limit only
// lets a renderer serve several pages of the same site.
const char *const ProcessModelFlags[] = {
    "site-per-process",
    "process-per-site",
    "process-per-tab",
    "single-process",
    "disable-site-isolation-trials",
};

// The flag's name without its leading dashes and its value.
QByteArray flagName(QByteArray token)
{
    int dashes = 0;
    while (dashes < token.size() && dashes < 2 && token.at(dashes) == '-')
        ++dashes;
    if (dashes == 0)
        return {};
    token = token.mid(dashes);
    const int equals = token.indexOf('=');
    return equals < 0 ? token : token.left(equals);
}

} // namespace

bool ChoosesProcessModel(const QByteArray &flags)
{
    for (const QByteArray &token : flags.simplified().split(' ')) {
        const QByteArray name = flagName(token);
        for (const char *model : ProcessModelFlags) {
            if (name == model)
                return true;
        }
    }
    return false;
}

QByteArray EngineFlags(const QByteArray &userFlags)
{
    const QByteArray flags = userFlags.trimmed();
    // Chromium logs its own errors to the terminal (a missing GPU under
    // Xvfb, for one); only fatal ones unless the user sets the flags.
    if (flags.isEmpty())
        return QByteArrayLiteral("--log-level=3 --site-per-process");
    // A cross-site frame then never shares its parent's renderer.
    if (ChoosesProcessModel(flags))
        return flags;
    return flags + " --site-per-process";
}
