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
