#include "shell/startpage.h"

#include "base/vldata.h"
#include "resources/builtin.h"

#include <QFileInfo>

QString StartPageAddress()
{
    const QString startPage = ProgramDir() + QStringLiteral("/start.html");
    if (QFileInfo(startPage).isFile())
        return QStringLiteral("file://") + startPage;
    return Builtin::AddressOf(QStringLiteral("intro"));
}
