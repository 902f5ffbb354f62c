#pragma once

#include <QString>

// The script that reads the beginning of a page's visible text, at most
// maxChars UTF-16 code units of it and never half a surrogate pair, as a
// string. It is meant for the program's own world (ApplicationWorld), where
// the page's scripts can neither see nor change it.
QString PageTextScript(qsizetype maxChars);
