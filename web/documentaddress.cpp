#include "web/documentaddress.h"

#include <QUrl>

#include <cstring>

using namespace Qt::StringLiterals;

bool IsDocumentAddress(const QString &address, TAddressOrigin origin, const QString &pageAddress)
{
    // Parsed as an address, never guessed at: the tolerant parse only takes
    // the spaces and stray percent signs of the engine's own pretty form.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    // QUrl lowercases the scheme.
    const QString scheme = url.scheme();
    if (scheme == "http"_L1 || scheme == "https"_L1)
        return !url.host().isEmpty();
    if (scheme == QStringView(OwnScheme))
        return true;
    if (scheme == "file"_L1) {
        switch (origin) {
        case TAddressOrigin::User:
        case TAddressOrigin::Stored:
            return true;
        case TAddressOrigin::Page:
            return QUrl(pageAddress, QUrl::TolerantMode).scheme() == "file"_L1;
        case TAddressOrigin::List:
            return false;
        }
    }
    return false;
}

QString NodeAddress(const QString &address)
{
    if (address.isEmpty())
        return address;
    const QUrl url(address, QUrl::TolerantMode);
    if (url.isValid())
        return url.toString(QUrl::FullyEncoded);
    // Only what QUrl would never leave raw is encoded: '%' stays, so that
    // encoding it again changes nothing.
    QString encoded;
    for (const char c : address.toUtf8()) {
        const auto byte = uchar(c);
        if (byte <= 0x20 || byte >= 0x7f || std::strchr("\"<>\\^`{|}", c))
            encoded += u'%' + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
        else
            encoded += QLatin1Char(c);
    }
    return encoded;
}
