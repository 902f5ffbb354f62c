#pragma once

#include <QString>

// The web search that words typed into the address bar open: %s stands for
// the words.
inline constexpr char16_t DefaultSearchTemplate[] = u"https://duckduckgo.com/?q=%s";

// Whether text typed into the address bar is an address (as opposed to words
// to search for): it names a scheme, a file path, or a host (a name with a dot,
// a name with a port, localhost, an IPv6 address), and holds no blank before
// a scheme makes it an address. Surrounding blanks are ignored; an empty text
// is no address.
bool IsAddress(const QString &text);

// What to open for text typed into the address bar: the text itself when it is
// an address, else the search template with %s replaced by the words,
// percent-encoded (appended when the template has no %s). Empty for a text
// that is empty or only blanks: there is nothing to open.
QString AddressForInput(const QString &text, const QString &searchTemplate);

// The address the user named: one with a scheme as it was given, a path (from
// workingDirectory when relative and the file is there) or a bare host name
// made into one.
QString UserAddress(const QString &text, const QString &workingDirectory = {});
