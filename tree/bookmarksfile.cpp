#include "tree/bookmarksfile.h"

#include "tree/linkhtml.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// HTML's white space.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode() | 0x20;
    return u >= u'a' && u <= u'z';
}

template<typename View>
bool is(View name, QLatin1StringView tag)
{
    return name.compare(tag, Qt::CaseInsensitive) == 0;
}

// Splits HTML into text, start tags, end tags and DOCTYPEs; comments,
// processing instructions and the contents of scripts and styles are passed
// over. It reads decoded text (View: QStringView) or the bytes of an
// encoding in which markup is ASCII (View: QLatin1StringView, bytes as they
// are): the bytes of a character beyond ASCII never look like markup there.
// Views point into the input, undecoded. A tag cut off by the end of the
// input is dropped, as browsers drop it.
template<typename View>
class TTokenizer
{
public:
    enum Kind { End, Text, StartTag, EndTag, Doctype };

    explicit TTokenizer(View text) : m_text(text) { }

    Kind next();
    // The text of a Text token, what follows "<!" in a Doctype.
    View text() const { return m_value; }
    // A tag's name, in the case written.
    View name() const { return m_name; }
    // The value of the tag's attribute of that name (any case) as written;
    // a null view when the tag has none, an empty one for a name alone. Of
    // an attribute written twice the first counts.
    View attribute(QLatin1StringView name) const
    {
        // The tag's attributes are read again for each look-up rather than
        // kept: a tag may hold any number of them, and only a few of the
        // tags read are asked about one or two.
        View found;
        scanAttributes(m_attributesAt, [&](View attribute, View value) {
            if (attribute.compare(name, Qt::CaseInsensitive) != 0)
                return true;
            found = value;
            return false;
        });
        return found;
    }

private:
    QChar at(qsizetype i) const { return QChar(m_text[i]); }
    // Whether the '<' at i starts markup (a tag, an end tag, a comment, a
    // DOCTYPE or a processing instruction); any other is text.
    bool startsMarkup(qsizetype i) const
    {
        if (i + 1 >= m_text.size())
            return false;
        const QChar c = at(i + 1);
        return isAsciiLetter(c) || c == u'/' || c == u'!' || c == u'?';
    }
    // Reads the tag whose name starts at at; false when the input ends first.
    bool readTag(qsizetype at);
    // Reads the attributes from at on, up to the tag's '>', giving each to
    // visit(name, value) until it returns false. Returns the position after
    // the '>', or -1 when the input ends before it.
    template<typename Visit>
    qsizetype scanAttributes(qsizetype at, Visit &&visit) const;
    // Moves past the next '>' from at (to the end when there is none).
    void skipPast(qsizetype at)
    {
        const qsizetype close = m_text.indexOf(u'>', at);
        m_at = close < 0 ? m_text.size() : close + 1;
    }

    View m_text;
    qsizetype m_at = 0;
    View m_value;
    View m_name;
    // Where the last tag's attributes start.
    qsizetype m_attributesAt = 0;
    // The element (script, style) whose raw contents come next.
    View m_rawElement;
};

template<typename View>
typename TTokenizer<View>::Kind TTokenizer<View>::next()
{
    const qsizetype size = m_text.size();
    if (!m_rawElement.isNull()) {
        const View element = std::exchange(m_rawElement, View());
        qsizetype at = m_at;
        for (;;) {
            at = m_text.indexOf("</"_L1, at);
            if (at < 0) {
                m_at = size;
                return End;
            }
            const qsizetype after = at + 2 + element.size();
            if (after <= size && m_text.sliced(at + 2, element.size()).compare(element, Qt::CaseInsensitive) == 0
                && (after == size || isSpace(this->at(after)) || this->at(after) == u'/' || this->at(after) == u'>'))
                break;
            at += 2;
        }
        m_at = at;
    }
    while (m_at < size) {
        if (at(m_at) != u'<' || !startsMarkup(m_at)) {
            // Text up to the next '<' that starts markup: a '<' that starts
            // nothing is text, and joins the text around it.
            qsizetype end = m_at;
            do {
                end = m_text.indexOf(u'<', end + 1);
            } while (end >= 0 && !startsMarkup(end));
            if (end < 0)
                end = size;
            m_value = m_text.sliced(m_at, end - m_at);
            m_at = end;
            return Text;
        }
        const QChar c = at(m_at + 1);
        if (isAsciiLetter(c)) {
            if (!readTag(m_at + 1)) {
                m_at = size;
                return End;
            }
            if (is(m_name, "script"_L1) || is(m_name, "style"_L1))
                m_rawElement = m_name;
            return StartTag;
        }
        if (c == u'/') {
            if (m_at + 2 < size && isAsciiLetter(at(m_at + 2))) {
                if (!readTag(m_at + 2)) {
                    m_at = size;
                    return End;
                }
                return EndTag;
            }
            // "</>" and "</" before anything else than a name: a comment up to '>'.
            skipPast(m_at + 2);
            continue;
        }
        if (c == u'!') {
            if (m_text.sliced(m_at + 2).startsWith("--"_L1)) {
                // From the comment's own dashes: "<!-->" ends at once, as in a browser.
                const qsizetype close = m_text.indexOf("-->"_L1, m_at + 2);
                m_at = close < 0 ? size : close + 3;
                continue;
            }
            const qsizetype start = m_at + 2;
            const qsizetype close = m_text.indexOf(u'>', start);
            const qsizetype end = close < 0 ? size : close;
            m_value = m_text.sliced(start, end - start);
            m_at = close < 0 ? size : close + 1;
            if (m_value.startsWith("doctype"_L1, Qt::CaseInsensitive))
                return Doctype;
            continue;
        }
        // '?': a processing instruction, passed over.
        skipPast(m_at + 2);
    }
    return End;
}

template<typename View>
bool TTokenizer<View>::readTag(qsizetype at)
{
    const qsizetype size = m_text.size();
    const qsizetype nameStart = at;
    while (at < size && !isSpace(this->at(at)) && this->at(at) != u'/' && this->at(at) != u'>')
        ++at;
    m_name = m_text.sliced(nameStart, at - nameStart);
    m_attributesAt = at;
    const qsizetype end = scanAttributes(at, [](View, View) { return true; });
    if (end < 0)
        return false;
    m_at = end;
    return true;
}

template<typename View>
template<typename Visit>
qsizetype TTokenizer<View>::scanAttributes(qsizetype at, Visit &&visit) const
{
    const qsizetype size = m_text.size();
    const auto endsName = [&](qsizetype i) {
        const QChar c = this->at(i);
        return isSpace(c) || c == u'/' || c == u'>';
    };
    for (;;) {
        while (at < size && (isSpace(this->at(at)) || this->at(at) == u'/'))
            ++at;
        if (at >= size)
            return -1;
        if (this->at(at) == u'>')
            return at + 1;
        // The first character belongs to the name, even an '='.
        const qsizetype attributeStart = at++;
        while (at < size && !endsName(at) && this->at(at) != u'=')
            ++at;
        const View name = m_text.sliced(attributeStart, at - attributeStart);
        while (at < size && isSpace(this->at(at)))
            ++at;
        View value = m_text.sliced(at, 0);
        if (at < size && this->at(at) == u'=') {
            ++at;
            while (at < size && isSpace(this->at(at)))
                ++at;
            if (at >= size)
                return -1;
            const QChar quote = this->at(at);
            if (quote == u'"' || quote == u'\'') {
                const qsizetype close = m_text.indexOf(quote, at + 1);
                if (close < 0)
                    return -1;
                value = m_text.sliced(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < size && !isSpace(this->at(at)) && this->at(at) != u'>')
                    ++at;
                value = m_text.sliced(valueStart, at - valueStart);
            }
        }
        if (!visit(name, value))
            return at;
    }
}

// The named character references that exporters and people write; any
// other stays as written.
struct TNamedReference
{
    QLatin1StringView name;
    char16_t value;
};

constexpr TNamedReference namedReferences[] = {
    { "amp"_L1, u'&' },       { "lt"_L1, u'<' },        { "gt"_L1, u'>' },        { "quot"_L1, u'"' },
    { "apos"_L1, u'\'' },     { "nbsp"_L1, u'\u00a0' }, { "copy"_L1, u'\u00a9' }, { "reg"_L1, u'\u00ae' },
    { "trade"_L1, u'\u2122' }, { "hellip"_L1, u'\u2026' }, { "mdash"_L1, u'\u2014' }, { "ndash"_L1, u'\u2013' },
    { "laquo"_L1, u'\u00ab' }, { "raquo"_L1, u'\u00bb' }, { "lsquo"_L1, u'\u2018' }, { "rsquo"_L1, u'\u2019' },
    { "ldquo"_L1, u'\u201c' }, { "rdquo"_L1, u'\u201d' }, { "bull"_L1, u'\u2022' },  { "middot"_L1, u'\u00b7' },
    { "euro"_L1, u'\u20ac' },  { "deg"_L1, u'\u00b0' },   { "times"_L1, u'\u00d7' },
};

// What a numeric reference to 0x80 to 0x9F means: the Windows-1252
// character of that byte, as browsers read it.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

int digitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && (u | 0x20) >= u'a' && (u | 0x20) <= u'f')
        return (u | 0x20) - u'a' + 10;
    return -1;
}

void appendCodePoint(QString &out, char32_t value)
{
    if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        value = QChar::ReplacementCharacter;
    else if (value >= 0x80 && value <= 0x9f)
        value = windows1252High[value - 0x80];
    if (QChar::requiresSurrogates(value)) {
        out += QChar(QChar::highSurrogate(value));
        out += QChar(QChar::lowSurrogate(value));
    } else {
        out += QChar(char16_t(value));
    }
}

// Appends raw with its character references decoded: numeric ones with or
// without their ';', named ones of the table above with it.
void appendDecoded(QString &out, QStringView raw)
{
    qsizetype at = 0;
    for (;;) {
        const qsizetype amp = raw.indexOf(u'&', at);
        if (amp < 0) {
            out += raw.sliced(at);
            return;
        }
        out += raw.sliced(at, amp - at);
        at = amp + 1;
        qsizetype end = at;
        if (end < raw.size() && raw[end] == u'#') {
            ++end;
            const bool hex = end < raw.size() && (raw[end] == u'x' || raw[end] == u'X');
            if (hex)
                ++end;
            const qsizetype digits = end;
            char32_t value = 0;
            for (int digit; end < raw.size() && (digit = digitValue(raw[end], hex)) >= 0; ++end) {
                if (value <= 0x10ffff)
                    value = value * (hex ? 16 : 10) + char32_t(digit);
            }
            if (end > digits) {
                if (end < raw.size() && raw[end] == u';')
                    ++end;
                appendCodePoint(out, value);
                at = end;
                continue;
            }
        } else {
            while (end < raw.size() && end - at < 8 && (isAsciiLetter(raw[end]) || digitValue(raw[end], false) >= 0))
                ++end;
            if (end < raw.size() && raw[end] == u';') {
                const QStringView name = raw.sliced(at, end - at);
                const auto known = std::find_if(std::begin(namedReferences), std::end(namedReferences),
                                                [&](const TNamedReference &r) { return name == r.name; });
                if (known != std::end(namedReferences)) {
                    out += QChar(known->value);
                    at = end + 1;
                    continue;
                }
            }
        }
        out += u'&';
    }
}

// Appends text[i] to out, a surrogate without its other half as the
// replacement character; i moves past a pair.
void appendChecked(QString &out, QStringView text, qsizetype &i)
{
    const QChar c = text[i];
    if (!c.isSurrogate()) {
        out += c;
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        out += c;
        out += text[++i];
    } else {
        out += QChar(QChar::ReplacementCharacter);
    }
}

// A title as it is read, piece by piece, kept as shown: runs of white space
// one space, none at the ends, no control characters, a surrogate without
// its other half the replacement character; cut at MaxBookmarkTitle
// characters, the rest passed over.
class TTitleText
{
public:
    bool isFull() const { return m_full; }
    void append(QStringView raw)
    {
        for (qsizetype i = 0; i < raw.size() && !m_full; ++i) {
            const QChar c = raw[i];
            if (m_high) {
                // Markup between the halves of a pair leaves them a pair.
                const char16_t high = std::exchange(m_high, 0);
                if (c.isLowSurrogate()) {
                    put(high, c.unicode());
                    continue;
                }
                put(QChar::ReplacementCharacter);
            }
            const char16_t u = c.unicode();
            if (isSpace(c))
                m_space = true;
            else if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
                continue;
            else if (c.isHighSurrogate())
                m_high = u;
            else
                put(c.isLowSurrogate() ? char16_t(QChar::ReplacementCharacter) : u);
        }
    }
    QString take()
    {
        if (std::exchange(m_high, 0))
            put(QChar::ReplacementCharacter);
        QString text = std::exchange(m_text, {});
        m_space = false;
        m_full = false;
        return text;
    }

private:
    void put(char16_t first, char16_t second = 0)
    {
        const bool space = m_space && !m_text.isEmpty();
        if (m_text.size() + space + 1 + (second != 0) > MaxBookmarkTitle) {
            m_full = true;
            return;
        }
        if (space)
            m_text += u' ';
        m_space = false;
        m_text += QChar(first);
        if (second)
            m_text += QChar(second);
    }

    QString m_text;
    bool m_space = false;
    // A high surrogate waiting for its other half.
    char16_t m_high = 0;
    bool m_full = false;
};

// An address as a browser reads it: no control characters or spaces at its
// ends, no tabs or line breaks within.
QString cleanAddress(QStringView raw)
{
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end && raw[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && raw[end - 1].unicode() <= 0x20)
        --end;
    QString address;
    address.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t u = raw[i].unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r')
            continue;
        appendChecked(address, raw, i);
    }
    return address;
}

template<typename View>
qint64 dateOf(View value)
{
    bool ok = false;
    const qint64 seconds = value.trimmed().toLongLong(&ok);
    return ok && seconds > 0 ? seconds : 0;
}

// The charset that a META tag's CONTENT names ("text/html; charset=UTF-8").
QLatin1StringView charsetOfContent(QLatin1StringView content)
{
    const auto at = [&](qsizetype i) { return QChar(content[i]); };
    qsizetype i = content.indexOf("charset"_L1, 0, Qt::CaseInsensitive);
    if (i < 0)
        return {};
    i += 7;
    while (i < content.size() && isSpace(at(i)))
        ++i;
    if (i >= content.size() || at(i) != u'=')
        return {};
    ++i;
    while (i < content.size() && isSpace(at(i)))
        ++i;
    if (i < content.size() && (at(i) == u'"' || at(i) == u'\'')) {
        const qsizetype close = content.indexOf(at(i), i + 1);
        return close < 0 ? QLatin1StringView() : content.sliced(i + 1, close - i - 1);
    }
    qsizetype end = i;
    while (end < content.size() && !isSpace(at(end)) && at(end) != u';')
        ++end;
    return content.sliced(i, end - i);
}

// The charset a META tag names in the file's first 4 KB, lowercased; empty
// when none does.
QByteArray metaCharset(const QByteArray &bytes)
{
    TTokenizer<QLatin1StringView> tokens(QLatin1StringView(bytes.constData(), std::min<qsizetype>(bytes.size(), 4096)));
    for (auto kind = tokens.next(); kind != tokens.End; kind = tokens.next()) {
        if (kind != tokens.StartTag || !is(tokens.name(), "meta"_L1))
            continue;
        QLatin1StringView charset = tokens.attribute("charset"_L1);
        if (charset.isNull())
            charset = charsetOfContent(tokens.attribute("content"_L1));
        charset = charset.trimmed();
        if (!charset.isEmpty())
            return QByteArray(charset.data(), charset.size()).toLower();
    }
    return {};
}

// The encoding of a file: a 16 or 32-bit one, which is decoded as a whole
// before it is read, or the name of one in which markup is ASCII, whose
// bytes are read as they are and only the pieces kept decoded.
struct TEncoding
{
    std::optional<QStringConverter::Encoding> wide;
    QByteArray name;
};

TEncoding encodingOf(const QByteArray &bytes)
{
    if (const auto marked = QStringConverter::encodingForData(bytes, u'<')) {
        if (*marked == QStringConverter::Utf8)
            return { {}, "utf-8" };
        return { marked, {} };
    }
    QByteArray charset = metaCharset(bytes);
    // A file whose tags read as ASCII is not UTF-16, whatever it says; and
    // browsers read Latin-1 and ASCII as their superset Windows-1252.
    if (charset.startsWith("utf-16"))
        charset = "utf-8";
    else if (charset == "iso-8859-1" || charset == "iso8859-1" || charset == "latin1" || charset == "l1"
             || charset == "us-ascii" || charset == "ascii")
        charset = "windows-1252";
    if (!charset.isEmpty() && QStringDecoder(charset.constData()).isValid())
        return { {}, charset };
    return { {}, QByteArrayView(bytes).isValidUtf8() ? "utf-8"_ba : "windows-1252"_ba };
}

// Decodes the pieces of an 8-bit file that are kept, each on its own: they
// start and end at markup, which no character's bytes cross.
class TPieceDecoder
{
public:
    explicit TPieceDecoder(const QByteArray &encoding)
        : m_decoder(encoding.constData(), flags)
    {
        // Without a converter for Windows-1252, Latin-1 comes closest.
        if (!m_decoder.isValid())
            m_decoder = QStringDecoder(QStringConverter::Latin1, flags);
    }

    QString operator()(QLatin1StringView piece)
    {
        return m_decoder.decode(QByteArrayView(piece.data(), piece.size()));
    }

private:
    // A piece starting with U+FEFF keeps it: only the file's first bytes can
    // be a byte order mark.
    static constexpr QStringConverter::Flags flags
            = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

    QStringDecoder m_decoder;
};

// Where a slice of text that is read a slice at a time ends: before the
// first character from TextSlice on that no character reference and no
// character's bytes in an encoding whose markup is ASCII continue over (white
// space, a control character, '&' or '<'), else at the end.
constexpr qsizetype TextSlice = 65536;

template<typename View>
qsizetype textSliceEnd(View text)
{
    for (qsizetype i = TextSlice; i < text.size(); ++i) {
        const char16_t u = QChar(text[i]).unicode();
        if (u <= 0x20 || u == u'&' || u == u'<')
            return i;
    }
    return text.size();
}

// The tags that end a title left open: the structure of the lists.
template<typename View>
bool endsTitle(View name)
{
    static constexpr QLatin1StringView tags[] = { "a"_L1,  "dl"_L1, "dt"_L1, "dd"_L1, "hr"_L1, "p"_L1,
                                                  "h1"_L1, "h2"_L1, "h3"_L1, "h4"_L1, "h5"_L1, "h6"_L1,
                                                  "ul"_L1, "ol"_L1, "li"_L1 };
    if (name.size() > 2)
        return false;
    return std::any_of(std::begin(tags), std::end(tags), [&](QLatin1StringView tag) { return is(name, tag); });
}

// The lists open at a point of the file, each with whether it holds a
// folder's entries, kept as runs of lists alike: a file may open lists
// without end, but only a folder starts a new run.
class TOpenLists
{
public:
    bool isEmpty() const { return m_runs.empty(); }
    void push(bool folder)
    {
        if (!m_runs.empty() && m_runs.back().first == folder)
            ++m_runs.back().second;
        else
            m_runs.emplace_back(folder, 1);
    }
    // Closes the innermost list; whether it held a folder's entries.
    bool pop()
    {
        auto &[folder, count] = m_runs.back();
        const bool was = folder;
        if (--count == 0)
            m_runs.pop_back();
        return was;
    }

private:
    std::vector<std::pair<bool, qsizetype>> m_runs;
};

// How reading the entries ended: at the end of the file, at the first
// entry beyond MaxBookmarkEntries, or when the caller said stop.
enum class TReadEnd { Read, TooMany, Stopped };

// Reads the entries of input into result; toText decodes a piece of it.
// doctype: whether the bookmark file's DOCTYPE came; markup: whether any
// tag did. Unless all was read, result holds the entries read so far.
template<typename View, typename ToText>
TReadEnd readEntries(View input, ToText &&toText, const std::function<bool()> &stopped,
                     TBookmarksResult &result, bool &doctype, bool &markup)
{
    // One per open list: whether it holds a folder's entries (a list after
    // anything else than a folder's heading adds no level).
    TOpenLists lists;
    // Entries count from the first list on; after a list closed more often
    // than opened they go on in the top one.
    bool listed = false;
    int depth = 0;
    // The folder whose heading was the last thing read: a list now is its.
    qsizetype headingFolder = -1;
    // The entry whose title is being read, the text so far and its end tag.
    qsizetype titled = -1;
    TTitleText title;
    QString decoded;
    QLatin1StringView titleEnd;
    const auto endTitle = [&] {
        if (titled >= 0)
            result.entries[titled].title = title.take();
        titled = -1;
    };

    TTokenizer<View> tokens(input);
    // How often the caller is asked whether to go on: every few
    // milliseconds of reading.
    constexpr int TokensBetweenAsks = 16384;
    int untilAsked = TokensBetweenAsks;
    for (auto kind = tokens.next(); kind != tokens.End; kind = tokens.next()) {
        if (--untilAsked == 0) {
            untilAsked = TokensBetweenAsks;
            if (stopped && stopped())
                return TReadEnd::Stopped;
        }
        switch (kind) {
        case tokens.Text:
            // A slice at a time, until the title is full: text can run for
            // megabytes, and only its first few thousand characters are kept.
            for (View text = tokens.text(); titled >= 0 && !text.isEmpty() && !title.isFull();) {
                const qsizetype cut = textSliceEnd(text);
                decoded.clear();
                appendDecoded(decoded, toText(text.first(cut)));
                title.append(decoded);
                text = text.sliced(cut);
            }
            break;
        case tokens.Doctype:
            markup = true;
            if (tokens.text().contains("NETSCAPE-Bookmark-file"_L1, Qt::CaseInsensitive))
                doctype = true;
            break;
        case tokens.EndTag: {
            markup = true;
            const View name = tokens.name();
            if (titled >= 0 && (is(name, titleEnd) || endsTitle(name)))
                endTitle();
            if (is(name, "dl"_L1) && !lists.isEmpty()) {
                if (lists.pop())
                    --depth;
                headingFolder = -1;
            }
            break;
        }
        case tokens.StartTag: {
            markup = true;
            const View name = tokens.name();
            if (titled >= 0 && endsTitle(name))
                endTitle();
            if (is(name, "dl"_L1)) {
                listed = true;
                lists.push(headingFolder >= 0);
                if (headingFolder >= 0)
                    ++depth;
                headingFolder = -1;
            } else if (is(name, "h3"_L1) && listed) {
                if (result.entries.size() >= MaxBookmarkEntries)
                    return TReadEnd::TooMany;
                headingFolder = result.entries.size();
                result.entries.append({ depth, true, {}, {}, dateOf(tokens.attribute("add_date"_L1)) });
                ++result.folders;
                titled = headingFolder;
                titleEnd = "h3"_L1;
            } else if (is(name, "a"_L1) && listed) {
                headingFolder = -1;
                QString href;
                appendDecoded(href, toText(tokens.attribute("href"_L1)));
                QString address = cleanAddress(href);
                if (address.isEmpty()) {
                    ++result.skipped;
                    break;
                }
                if (result.entries.size() >= MaxBookmarkEntries)
                    return TReadEnd::TooMany;
                titled = result.entries.size();
                result.entries.append(
                        { depth, false, {}, std::move(address), dateOf(tokens.attribute("add_date"_L1)) });
                ++result.links;
                titleEnd = "a"_L1;
            }
            break;
        }
        case tokens.End:
            break;
        }
    }
    endTitle();
    return TReadEnd::Read;
}

} // namespace

TBookmarksResult ReadBookmarksFile(const QByteArray &bytes, const std::function<bool()> &stopped)
{
    TBookmarksResult result;
    const auto refuse = [&](const QString &why) {
        result = {};
        result.error = u"The file is not a bookmarks file (%1); nothing was imported."_s.arg(why);
        return result;
    };
    if (bytes.isEmpty()) {
        result.error = u"The file is empty; nothing was imported."_s;
        return result;
    }
    bool doctype = false;
    bool markup = false;
    TReadEnd end = TReadEnd::Read;
    const TEncoding encoding = encodingOf(bytes);
    if (encoding.wide) {
        QStringDecoder decoder(*encoding.wide);
        const QString text = decoder.decode(bytes);
        if (text.contains(QChar(0)))
            return refuse(u"it holds binary data"_s);
        end = readEntries(
                QStringView(text), [](QStringView piece) { return piece; }, stopped, result,
                doctype, markup);
    } else {
        if (bytes.contains('\0'))
            return refuse(u"it holds binary data"_s);
        end = readEntries(QLatin1StringView(bytes.constData(), bytes.size()),
                          TPieceDecoder(encoding.name), stopped, result, doctype, markup);
    }
    if (end == TReadEnd::TooMany) {
        result = {};
        result.error =
                u"The file holds more than %1 bookmarks and folders; nothing was imported."_s.arg(
                        MaxBookmarkEntries);
        return result;
    }
    if (end == TReadEnd::Stopped) {
        result = {};
        result.error = u"Reading the file was stopped; nothing was imported."_s;
        return result;
    }
    if (!markup)
        return refuse(u"it is plain text, not HTML"_s);
    if (!doctype && result.entries.isEmpty() && result.skipped == 0)
        return refuse(u"it is an HTML page without a list of bookmarks"_s);
    return result;
}

namespace {

// Four spaces a level, as browsers indent their exports, up to a point: a
// deep file stays as long as its entries.
void indent(QByteArray &out, int level)
{
    out.append(qsizetype(std::min(level, 16)) * 4, ' ');
}

void appendDate(QByteArray &out, qint64 added)
{
    if (added > 0) {
        out += " ADD_DATE=\"";
        out += QByteArray::number(added);
        out += '"';
    }
}

} // namespace

QByteArray WriteBookmarksFile(const QList<TBookmark> &entries)
{
    QByteArray out;
    out.reserve(256 + entries.size() * 96);
    out += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
           "<TITLE>Bookmarks</TITLE>\n"
           "<H1>Bookmarks</H1>\n"
           "<DL><p>\n";
    int open = 0; // folders whose lists are open
    for (const TBookmark &entry : entries) {
        const int depth = std::clamp(entry.depth, 0, open);
        while (open > depth) {
            indent(out, open--);
            out += "</DL><p>\n";
        }
        indent(out, depth + 1);
        if (entry.folder) {
            out += "<DT><H3";
            appendDate(out, entry.added);
            out += '>';
            out += EscapeHTML(entry.title.toUtf8());
            out += "</H3>\n";
            indent(out, depth + 1);
            out += "<DL><p>\n";
            ++open;
        } else {
            out += "<DT><A HREF=\"";
            out += EscapeHTML(entry.url.toUtf8());
            out += '"';
            appendDate(out, entry.added);
            out += '>';
            out += EscapeHTML(entry.title.toUtf8());
            out += "</A>\n";
        }
    }
    while (open > 0) {
        indent(out, open--);
        out += "</DL><p>\n";
    }
    out += "</DL><p>\n";
    return out;
}
