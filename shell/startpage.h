#pragma once

#include <QString>

// The page a new browser instance opens: start.html beside the executable,
// else the built-in intro page.
QString StartPageAddress();
