#pragma once

#include <QString>

// Where an address comes from. Only addresses that load a document may
// become nodes or be loaded for one; a file address only where the user
// named it or a file page linked it.
enum class TAddressOrigin {
    Page,     // a page's link, its selection's links, a new window it asked for
    User,     // typed into the address bar, or given on the command line
    List,     // a line of an imported list
    Stored,   // a node's address, checked when the node was made
};

// The program's own scheme (its built-in pages).
inline constexpr char16_t OwnScheme[] = u"res";

// Whether the address loads a document: http, https, the program's own
// scheme, and file for the user or a page that is itself a file
// (pageAddress). javascript:, data:, blob:, filesystem:, the engine's own
// schemes and any other scheme never do. The address is parsed as one, never
// completed the way typed input is.
bool IsDocumentAddress(const QString &address, TAddressOrigin origin, const QString &pageAddress = {});

// The address as a node keeps it: parsed as IsDocumentAddress parses it and
// written fully encoded, the form the engine loads, with no '<', '>', '"',
// space or control character and the host in ASCII. The engine's own pretty
// form of an address and its encoded form give the same text, so a node is
// found again by either. Text that does not parse as an address is
// percent-encoded as it stands; an empty address stays empty (a folder).
QString NodeAddress(const QString &address);
