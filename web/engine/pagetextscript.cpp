#include "web/engine/pagetextscript.h"

namespace {

// The page's text is what its body's innerText says, which is what the
// engine's own plain text of the page says for ordinary pages. A page much
// longer than wanted is not read whole: innerText of a page of 100 million
// characters builds all of them in the renderer, for a few seconds and a few
// hundred MB, on every look. Such a page is read from its start instead, one
// element at a time: elements small enough give their own innerText, larger
// ones are taken apart, and their bare text nodes are collapsed as the
// engine collapses them, with the line breaks innerText would put between
// blocks. That text may differ from innerText in its white space; it ends as
// soon as there is enough of it.
constexpr char16_t Script[] = uR"JS(
(function (max) {
    'use strict';
    var doc = document, root = doc.body || doc.documentElement;
    if (!root || !(max > 0))
        return '';
    // Elements whose text is never shown.
    var unseen = new Set(['script', 'style', 'noscript', 'template', 'title']);
    // The first n code units of s, one fewer rather than half a surrogate pair.
    function head(s, n) {
        if (s.length <= n)
            return s;
        var c = s.charCodeAt(n - 1);
        return s.slice(0, c >= 0xd800 && c <= 0xdbff ? n - 1 : n);
    }
    // The characters in the text nodes under node, counted until they pass
    // limit: node lengths, no string is built.
    function rawLength(node, limit) {
        var walker = doc.createTreeWalker(node, NodeFilter.SHOW_TEXT), n = 0;
        while (n <= limit && walker.nextNode())
            n += walker.currentNode.length;
        return n;
    }

    // A document that is no HTML (an image, a feed): its text nodes as they
    // are, a line for each element's, blank ones left out. (Reading
    // innerText to see whether there is one would read it all.)
    if (!('innerText' in root)) {
        var texts = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT), got = [], length = 0, parent = null, t;
        while (length < max && (t = texts.nextNode())) {
            var piece = t.substringData(0, max - length + 1);
            if (!/\S/.test(piece) || unseen.has(t.parentNode.localName))
                continue;
            if (parent && t.parentNode !== parent)
                piece = '\n' + piece;
            parent = t.parentNode;
            got.push(piece);
            length += piece.length;
        }
        return head(got.join(''), max);
    }
    // innerText of this many characters costs less than taking them apart.
    // The text node where the page's text passes it: every element before
    // it holds less, and is read whole; those that hold it are taken apart.
    var small = 2 * max, stop = null, passed = false;
    for (var walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT), n = 0; !stop && walker.nextNode();) {
        n += walker.currentNode.length;
        if (n > small)
            stop = walker.currentNode;
    }
    if (!stop)
        return head(root.innerText, max);

    var parts = [], size = 0, owed = 0, last = '', lastCollapsed = false;
    function owe(lines) {
        if (lines > owed)
            owed = lines;
    }
    function put(s, collapsed) {
        // Collapsed white space shows no space at the start of a line nor
        // after another space, and none before a line break.
        if (collapsed && (size === 0 || owed || last === '\n' || last === ' '))
            s = s.replace(/^ /, '');
        if (!s)
            return;
        if (owed && size) {
            if (lastCollapsed) {
                var end = parts[parts.length - 1], trimmed = end.replace(/ +$/, '');
                parts[parts.length - 1] = trimmed;
                size -= end.length - trimmed.length;
            }
            var breaks = owed > 1 ? '\n\n' : '\n';
            parts.push(breaks);
            size += breaks.length;
        }
        owed = 0;
        parts.push(s);
        size += s.length;
        last = s.charAt(s.length - 1);
        lastCollapsed = collapsed;
    }
    function text(node, mode) {
        for (var at = 0, length = node.length; at < length && size < max;) {
            var s = node.substringData(at, Math.max(max - size + 1, 4096));
            at += s.length;
            if (mode === 'normal')
                s = s.replace(/[ \t\n\r\f]+/g, ' ');
            else if (mode === 'line')
                s = s.replace(/[ \t\r\f]+/g, ' ');
            put(s, mode !== 'pre');
        }
    }
    function element(el) {
        var holds = !passed && el.contains(stop);
        read(el, holds);
        // Whether or not its text was read, what follows it follows the stop.
        if (holds)
            passed = true;
    }
    function read(el, holds) {
        if (el.localName === 'br') {
            put('\n', false);
            return;
        }
        if (!el.firstChild || unseen.has(el.localName))
            return;
        var style = getComputedStyle(el), display = style.display;
        if (display === 'none')
            return;
        var lines = el.localName === 'p' ? 2 : /^(inline|contents|ruby|table-cell)/.test(display) ? 0 : 1;
        owe(lines);
        // Past the stop (a page with much hidden text) each is counted.
        if (holds || display === 'contents' || (passed && rawLength(el, small) > small))
            walk(el, style);
        else
            put(el.innerText, false);
        owe(lines);
        if (display === 'table-cell' && el.nextElementSibling)
            put('\t', false);
    }
    function walk(el, style) {
        var space = style.whiteSpace;
        var mode = space === 'pre-line' ? 'line' : /^(pre|break-spaces)/.test(space) ? 'pre' : 'normal';
        var shown = style.visibility === 'visible' && !unseen.has(el.localName);
        for (var child = el.firstChild; child && size < max; child = child.nextSibling) {
            if (child.nodeType === Node.TEXT_NODE) {
                if (shown)
                    text(child, mode);
                if (child === stop)
                    passed = true;
            } else if (child.nodeType === Node.ELEMENT_NODE) {
                element(child);
            }
        }
    }
    walk(root, getComputedStyle(root));
    return head(parts.join(''), max);
})(%1)
)JS";

} // namespace

QString PageTextScript(qsizetype maxChars)
{
    return QString::fromUtf16(Script).arg(maxChars);
}
