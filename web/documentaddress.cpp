#include "web/documentaddress.h"

#include <QUrl>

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
