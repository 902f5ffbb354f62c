/*
 * Works out the start address afresh at each call, so a changed setting counts from the next one.
 */
#include "shell/startpage.h"

#include "base/vldata.h"
#include "resources/builtin.h"

#include <QFileInfo>

namespace {
QString &userStartPage()
{
    static QString address;
    return address;
}
} // namespace

void SetUserStartPage(const QString &address)
{
    userStartPage() = address;
}

QString StartPageAddress()
{
    if (!userStartPage().isEmpty())
        return userStartPage();
    const QString startPage = ProgramDir() + QStringLiteral("/start.html");
    // A folder named start.html does not count; the intro page is used then.
    if (QFileInfo(startPage).isFile())
        return QStringLiteral("file://") + startPage;
    return Builtin::AddressOf(QStringLiteral("intro"));
}
