#pragma once

#include <QByteArray>

// Escapes text for HTML in four passes, in this order: "&", the double quote,
// "<", ">". An entity already in the text is escaped again; apostrophes and
// everything else pass unchanged.
QByteArray EscapeHTML(const QByteArray &text);

// A link element for a node: <a href="address"> with the caption as its text;
// withTarget adds target="_blank" and withTitle the caption as title, in that
// order after href. Address and caption are 8-bit text.
QByteArray LinkHTML(const QByteArray &address, const QByteArray &caption, bool withTarget,
                    bool withTitle);
