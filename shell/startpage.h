#pragma once

#include <QString>

// The page a new browser instance opens: the start page the user set, else
// start.html beside the executable, else the built-in intro page.
QString StartPageAddress();

// The start page the user set in the settings; empty for none.
void SetUserStartPage(const QString &address);
