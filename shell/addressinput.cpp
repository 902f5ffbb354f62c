#include "shell/addressinput.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

bool IsAddress(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A scheme with its slashes, or one of the schemes written without them.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    static const QRegularExpression bareScheme(u"^(about|data|mailto|view-source|res|file):"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(t).hasMatch() || bareScheme.match(t).hasMatch())
        return true;
    // Words are searched for, even when one of them looks like a host.
    if (t.contains(QRegularExpression(u"\\s"_s)))
        return false;
    // A path on this machine.
    if (t.startsWith(u'/') || t.startsWith(u"~/"))
        return true;
    // The host is what comes before the first path, query or fragment sign.
    const qsizetype end = t.indexOf(QRegularExpression(u"[/?#]"_s));
    const QString host = end < 0 ? t : t.left(end);
    if (host.isEmpty())
        return false;
    static const QRegularExpression hostWithPort(u"^[^:]+:\\d{1,5}$"_s);
    if (host.startsWith(u'[') || hostWithPort.match(host).hasMatch())
        return true;
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    // A dot between two parts of a name ("example.com", "127.0.0.1"), not a
    // sentence's full stop ("hello." stays a word).
    static const QRegularExpression dotted(u"^[^.:]+(\\.[^.:]+)+\\.?$"_s);
    return dotted.match(host).hasMatch();
}

QString AddressForInput(const QString &text, const QString &searchTemplate)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (IsAddress(t))
        return t;
    const QString words = QString::fromLatin1(QUrl::toPercentEncoding(t));
    if (!searchTemplate.contains(u"%s"_s))
        return searchTemplate + words;
    QString address = searchTemplate;
    return address.replace(u"%s"_s, words);
}

QString UserAddress(const QString &text, const QString &workingDirectory)
{
    const QUrl url(text, QUrl::TolerantMode);
    // A one-letter scheme is the drive letter of a Windows path.
    if (url.isValid() && url.scheme().size() > 1)
        return text;
    return QUrl::fromUserInput(text, workingDirectory).toString();
}
