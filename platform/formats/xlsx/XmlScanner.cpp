/*
 * Turns a stream of XML bytes into tokens, holding only the unread part of the input in a sliding
 * buffer. next() looks at the byte at m_pos to choose between text, comment, CDATA, start tag and
 * end tag. The helpers it calls then move m_pos past what they read, and fill() drops those bytes
 * when it needs more input. Names, attributes and most texts are views into that buffer, so a
 * caller must use them before asking for more. m_openNames and m_openAt form the stack of open
 * elements that end tags are checked against. textThenEnd(), childTextThenEnd() and plainCell()
 * take common shapes in one step; when they return false, m_pos is unmoved and next() reads the
 * same bytes.
 */
#include "platform/formats/xlsx/XmlScanner.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr qint64 Chunk = 256 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts after the last colon: "x:row" gives "row", and a name without a colon comes back whole. The
// result is a view into the argument's bytes.
QByteArrayView localName(QByteArrayView qualified)
{
    for (qsizetype i = qualified.size() - 1; i >= 0; --i)
        if (qualified[i] == ':')
            return qualified.sliced(i + 1);
    return qualified;
}

// Expects a code point already checked by decode(): at most 0x10FFFF and no surrogate. For example
// 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void appendUtf8(QByteArray *out, char32_t cp)
{
    if (cp < 0x80) {
        out->append(char(cp));
    } else if (cp < 0x800) {
        out->append(char(0xC0 | (cp >> 6)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->append(char(0xE0 | (cp >> 12)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else {
        out->append(char(0xF0 | (cp >> 18)));
        out->append(char(0x80 | ((cp >> 12) & 0x3F)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

XmlScanner::XmlScanner(Source read) : m_read(std::move(read)) {}

// Moves the unread bytes to the front and appends up to one Chunk. Every view and absolute index
// into m_buf is stale afterwards, so callers keep distances from m_pos across a call. False means
// either the end or a failure; m_failed tells them apart.
bool XmlScanner::fill()
{
    if (m_eof || m_failed)
        return false;
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    // Checked after the consumed bytes are gone, so the size is that of the unfinished token
    // alone. This bounds memory when a closing character never comes.
    if (m_buf.size() >= MaxToken) {
        // one tag or text longer than any workbook writes
        m_failed = true;
        m_error = QStringLiteral("一段内容超过%1MB").arg(MaxToken >> 20);
        return false;
    }
    const qsizetype old = m_buf.size();
    m_buf.resize(old + Chunk);
    const qint64 n = m_read(m_buf.data() + old, Chunk);
    if (n < 0) {
        m_buf.resize(old);
        m_failed = true;
        m_error = QStringLiteral("读取失败");
        return false;
    }
    // A source may return fewer bytes than asked for. Only a count of 0 means the end, so a short
    // read is followed by another.
    m_buf.resize(old + n);
    if (n == 0)
        m_eof = true;
    return n > 0;
}

// Returns an index into the buffer as it stands on return, which may differ from the one `from`
// was computed in. On -1 the caller must look at m_failed if the end of the input is acceptable to
// it.
qsizetype XmlScanner::find(char c, qsizetype from)
{
    for (;;) {
        const void *hit = std::memchr(m_buf.constData() + from, c, size_t(m_buf.size() - from));
        if (hit)
            return static_cast<const char *>(hit) - m_buf.constData();
        const qsizetype scanned = m_buf.size() - m_pos; // relative to m_pos, which fill() moves to 0
        if (!fill())
            return -1;
        // The search resumes where the old bytes ended, so no byte is searched twice. With m_pos
        // at 100 and 300 bytes held, 200 are scanned; after fill() m_pos is 0 and the search goes
        // on at 200.
        from = m_pos + scanned;
    }
}

// The '>' that ends the tag starting at `from` (quotes respected).
qsizetype XmlScanner::tagEnd(qsizetype from)
{
    qsizetype i = from;
    // The open quote character, or 0 outside quotes. It lives outside the loop because a value can
    // span two reads. In `<a b="x>y">` the first '>' is skipped since the quote is still open.
    char quote = 0;
    for (;;) {
        const char *data = m_buf.constData();
        const qsizetype size = m_buf.size();
        while (i < size) {
            if (quote) {
                // Jump to the closing quote.
                const void *hit = std::memchr(data + i, quote, size_t(size - i));
                if (!hit) {
                    i = size;
                    break;
                }
                i = static_cast<const char *>(hit) - data + 1;
                quote = 0;
                continue;
            }
            const char c = data[i];
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                return i;
            ++i;
        }
        // Taken before fill() resets m_pos, so that i can be moved by the same distance as the
        // bytes.
        const qsizetype base = m_pos;
        if (!fill())
            return -1;
        i = m_pos + (i - base);
    }
}

// Makes the failure permanent: next() answers Invalid from here on. An error already recorded by
// fill(), such as a failed read, is the real cause and is kept over the later message.
XmlScanner::Token XmlScanner::fail(const QString &why)
{
    m_failed = true;
    if (m_error.isEmpty())
        m_error = why;
    return Invalid;
}

// Copies the stretches between references and replaces each reference. For "a&amp;b" it appends
// "a", then '&', then continues at index 6 with "b". A missing semicolon, an unknown name or a bad
// number returns false, with `out` left partly written.
bool XmlScanner::decode(QByteArrayView raw, QByteArray *out)
{
    out->truncate(0); // keeps the capacity
    qsizetype amp = raw.indexOf('&');
    if (amp < 0) {
        out->append(raw);
        return true;
    }
    // The raw size is enough, because each reference is at least as long as the bytes it stands
    // for.
    out->reserve(raw.size());
    qsizetype i = 0;
    while (amp >= 0) {
        out->append(raw.sliced(i, amp - i));
        const qsizetype semi = raw.indexOf(';', amp);
        if (semi < 0)
            return false;
        const QByteArrayView entity = raw.sliced(amp + 1, semi - amp - 1);
        if (entity == "amp")
            out->append('&');
        else if (entity == "lt")
            out->append('<');
        else if (entity == "gt")
            out->append('>');
        else if (entity == "quot")
            out->append('"');
        else if (entity == "apos")
            out->append('\'');
        else if (entity.startsWith('#')) {
            bool ok = false;
            const uint cp = entity.startsWith("#x") ? entity.sliced(2).toUInt(&ok, 16) : entity.sliced(1).toUInt(&ok, 10);
            // Rejects zero, values beyond Unicode and the surrogate range, none of which can be
            // written as a valid XML character in UTF-8.
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            appendUtf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
        amp = raw.indexOf('&', i);
    }
    out->append(raw.sliced(i));
    return true;
}

// Without an '&' the text stays a view into the buffer; otherwise it is decoded into m_text, whose
// storage is reused for the next such text. On false m_textView keeps its former value.
bool XmlScanner::setText(QByteArrayView raw)
{
    if (!std::memchr(raw.data(), '&', size_t(raw.size()))) {
        m_textView = raw;
        return true;
    }
    if (!decode(raw, &m_text))
        return false;
    m_textView = m_text;
    return true;
}

XmlScanner::Token XmlScanner::next()
{
    if (m_failed)
        return Invalid;
    // The second half of `<a/>`: startTag() gave StartElement and left this flag. Nothing is read
    // in between, so the m_name view still holds.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return EndElement; // m_name still names the empty element
    }
    for (;;) {
        if (m_pos >= m_buf.size() && !fill())
            return endOfInput();
        if (m_buf.at(m_pos) != '<')
            return textToken();
        // Markup: comments and CDATA begin with "<!".
        if (m_pos + 1 >= m_buf.size())
            fill();
        QByteArrayView head;
        if (m_pos + 1 < m_buf.size() && m_buf.at(m_pos + 1) == '!') {
            // Nine bytes is the length of "<![CDATA[", the longer of the two openings to
            // recognise. Near the end of the input fewer may be available, and head is then
            // shorter.
            while (m_buf.size() - m_pos < 9 && !m_eof && fill()) {
            }
            head = QByteArrayView(m_buf.constData() + m_pos, std::min<qsizetype>(9, m_buf.size() - m_pos));
        }
        if (!head.isEmpty() && head.startsWith("<!--")) {
            if (!skipComment())
                return Invalid;
            continue;
        }
        if (!head.isEmpty() && head.startsWith("<![CDATA["))
            return cdata();
        const qsizetype gt = tagEnd(m_pos + 1);
        if (gt < 0)
            return fail(QStringLiteral("标记没有结束"));
        // tagEnd() may have moved the buffer: m_pos is where the tag starts.
        const QByteArrayView tag(m_buf.constData() + m_pos + 1, gt - m_pos - 1);
        // m_consumed counts from the start of the input, while m_pos falls back to 0 at a refill.
        // The distance has to be added before m_pos changes.
        m_consumed += gt + 1 - m_pos;
        m_pos = gt + 1;
        if (tag.startsWith('?') || tag.startsWith('!'))
            continue; // declaration, processing instruction, DOCTYPE
        // Names and attributes are views into the buffer, valid until the
        // next call.
        return tag.startsWith('/') ? endTag(tag.sliced(1)) : startTag(tag);
    }
}

// Reached when fill() returns false, so a read failure has to be ruled out before the end is
// judged. An open element here means the input was cut short, and the message names the innermost
// one.
XmlScanner::Token XmlScanner::endOfInput()
{
    if (m_failed)
        return Invalid;
    if (!m_rootSeen)
        return fail(QStringLiteral("文档是空的"));
    if (!m_openAt.empty())
        return fail(QStringLiteral("文档在元素“%1”结束之前中断了")
                        .arg(QString::fromUtf8(QByteArrayView(m_openNames).sliced(m_openAt.back()))));
    return EndOfDocument;
}

// Text up to the next tag.
XmlScanner::Token XmlScanner::textToken()
{
    qsizetype lt = find('<', m_pos);
    if (lt < 0) {
        if (m_failed)
            return Invalid;
        // The input ended within the text. It is still handed out; for "<a>bc" the caller gets
        // "bc", and the following next() fails because "a" is open.
        lt = m_buf.size();
    }
    const QByteArrayView raw(m_buf.constData() + m_pos, lt - m_pos);
    // Blanks and line breaks before and after the root are allowed and come out as Text tokens
    // like any other.
    if (m_openAt.empty() && !raw.trimmed().isEmpty())
        return fail(QStringLiteral("根元素之外有文本"));
    if (!setText(raw))
        return fail(QStringLiteral("无效的字符引用"));
    m_consumed += lt - m_pos;
    m_pos = lt;
    return Text;
}

bool XmlScanner::skipComment()
{
    qsizetype at = m_pos + 4;
    for (;;) {
        const qsizetype gt = find('>', at);
        if (gt < 0)
            return fail(QStringLiteral("注释没有结束")), false;
        // The closing dashes must not be those of the opening. The shortest comment, "<!---->",
        // has its '>' at offset 6, so "<!-->" does not end one and the search goes on.
        if (gt - m_pos >= 6 && m_buf.at(gt - 1) == '-' && m_buf.at(gt - 2) == '-') {
            m_consumed += gt + 1 - m_pos;
            m_pos = gt + 1;
            return true;
        }
        at = gt + 1;
    }
}

XmlScanner::Token XmlScanner::cdata()
{
    qsizetype at = m_pos + 9;
    for (;;) {
        const qsizetype gt = find('>', at);
        if (gt < 0)
            return fail(QStringLiteral("CDATA没有结束"));
        // The shortest section, "<![CDATA[]]>", has its '>' at offset 11. A '>' not preceded by
        // "]]" is part of the content.
        if (gt - m_pos >= 11 && m_buf.at(gt - 1) == ']' && m_buf.at(gt - 2) == ']') {
            // Bypasses setText(), since an '&' inside CDATA is an ordinary character.
            m_textView = QByteArrayView(m_buf.constData() + m_pos + 9, gt - 2 - (m_pos + 9));
            m_consumed += gt + 1 - m_pos;
            m_pos = gt + 1;
            return Text;
        }
        at = gt + 1;
    }
}

// An end tag, its name after the slash.
XmlScanner::Token XmlScanner::endTag(QByteArrayView qualified)
{
    while (!qualified.isEmpty() && isSpace(qualified.back()))
        qualified.chop(1);
    while (!qualified.isEmpty() && isSpace(qualified.front()))
        qualified = qualified.sliced(1);
    const qsizetype open = m_openAt.empty() ? 0 : qsizetype(m_openNames.size()) - m_openAt.back();
    // The comparison covers the whole name with its prefix; only m_name drops the prefix. An end
    // tag with nothing open fails through the same branch.
    if (m_openAt.empty() || open != qualified.size() ||
        std::memcmp(m_openNames.data() + m_openAt.back(), qualified.data(), size_t(open)) != 0)
        return fail(QStringLiteral("结束标记“%1”与开始标记不符").arg(QString::fromUtf8(qualified)));
    m_openNames.resize(size_t(m_openAt.back()));
    m_openAt.pop_back();
    m_rootClosed = m_openAt.empty();
    m_name = localName(qualified);
    return EndElement;
}

// A start tag: name, then attributes.
XmlScanner::Token XmlScanner::startTag(QByteArrayView t)
{
    bool empty = false;
    if (t.endsWith('/')) {
        empty = true;
        t.chop(1);
    }
    qsizetype i = 0;
    while (i < t.size() && !isSpace(t[i]))
        ++i;
    if (i == 0)
        return fail(QStringLiteral("标记没有名称"));
    // Set once the root's end has been read, so that a second root is refused.
    if (m_rootClosed)
        return fail(QStringLiteral("根元素之后还有元素"));
    m_rootSeen = true;
    if (!empty) {
        // Pushes the name on the stack: after `<x:a><b>` m_openNames is "x:ab" and m_openAt is {0,
        // 3}. An empty element is not pushed, because its end comes from m_pendingEnd and not from
        // endTag().
        m_openAt.push_back(qsizetype(m_openNames.size()));
        m_openNames.append(t.data(), size_t(i));
    } else if (m_openAt.empty()) {
        m_rootClosed = true; // an empty root
    }
    m_name = localName(t.first(i));
    if (!readAttributes(t, i))
        return Invalid;
    m_pendingEnd = empty;
    return StartElement;
}

// The attributes of a start tag, from `i` on.
bool XmlScanner::readAttributes(QByteArrayView t, qsizetype i)
{
    m_attributes.clear();
    while (i < t.size()) {
        while (i < t.size() && isSpace(t[i]))
            ++i;
        if (i >= t.size())
            break;
        const qsizetype nameStart = i;
        while (i < t.size() && t[i] != '=' && !isSpace(t[i]))
            ++i;
        const QByteArrayView attrName = t.sliced(nameStart, i - nameStart);
        while (i < t.size() && (isSpace(t[i]) || t[i] == '='))
            ++i;
        if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
            return fail(QStringLiteral("属性值无效")), false;
        const char quote = t[i];
        const qsizetype valueStart = ++i;
        while (i < t.size() && t[i] != quote)
            ++i;
        if (i >= t.size())
            return fail(QStringLiteral("属性值没有结束")), false;
        // The value is stored as written, entities included, and decoded only when attribute() is
        // asked for it. Tags whose attributes nobody reads cost no copying.
        m_attributes.emplace_back(localName(attrName), t.sliced(valueStart, i - valueStart));
        ++i;
    }
    return true;
}

bool XmlScanner::textThenEnd()
{
    // After `<a/>` the end token is still owed by next(), so there is no text to look for here.
    if (m_failed || m_pendingEnd || m_openAt.empty())
        return false;
    const qsizetype lt = find('<', m_pos); // may move the buffer: m_pos stays where the text starts
    if (lt < 0 || lt + 1 >= m_buf.size() || m_buf.at(lt + 1) != '/')
        return false;
    // Kept as a length because tagEnd() may refill. For "abc</t>" it is 3, the '<' is at m_pos + 3
    // and the name begins two bytes later.
    const qsizetype textSize = lt - m_pos;
    const qsizetype gt = tagEnd(lt + 1); // may move the buffer again
    if (gt < 0)
        return false;
    const qsizetype tagAt = m_pos + textSize; // the '<' of the end tag
    QByteArrayView qualified(m_buf.constData() + tagAt + 2, gt - tagAt - 2);
    while (!qualified.isEmpty() && isSpace(qualified.back()))
        qualified.chop(1);
    while (!qualified.isEmpty() && isSpace(qualified.front()))
        qualified = qualified.sliced(1);
    const qsizetype open = qsizetype(m_openNames.size()) - m_openAt.back();
    // A wrong end tag is not reported here. m_pos has not moved, so next() meets the same tag and
    // gives the error with its message.
    if (open != qualified.size() || std::memcmp(m_openNames.data() + m_openAt.back(), qualified.data(), size_t(open)) != 0)
        return false;
    if (!setText(QByteArrayView(m_buf.constData() + m_pos, textSize)))
        return false;
    m_name = localName(qualified); // (a view into the buffer, valid until the next call)
    m_openNames.resize(size_t(m_openAt.back()));
    m_openAt.pop_back();
    m_rootClosed = m_openAt.empty();
    m_consumed += gt + 1 - m_pos;
    m_pos = gt + 1;
    return true;
}

// Matches the bytes literally, so a child with an attribute, a blank or a prefix in its tag
// returns false. The text is searched for once; everything after it is compared at computed
// offsets.
bool XmlScanner::childTextThenEnd(QByteArrayView child)
{
    if (m_failed || m_pendingEnd || m_openAt.empty())
        return false;
    // Offsets are kept from m_pos: reading more moves the buffer.
    const qsizetype childSize = child.size();
    const qsizetype open = qsizetype(m_openNames.size()) - m_openAt.back();
    // Ensures that many bytes lie after m_pos. Both sides are relative to m_pos, so the condition
    // stays right when fill() moves the buffer.
    auto have = [&](qsizetype bytes) {
        while (m_buf.size() - m_pos < bytes)
            if (!fill())
                return false;
        return true;
    };
    // Does no bounds check, so have() must already have covered the range compared.
    auto at = [&](qsizetype offset, QByteArrayView bytes) {
        return std::memcmp(m_buf.constData() + m_pos + offset, bytes.data(), size_t(bytes.size())) == 0;
    };
    // <child>
    if (!have(childSize + 2) || m_buf.at(m_pos) != '<' || !at(1, child) || m_buf.at(m_pos + 1 + childSize) != '>')
        return false;
    const qsizetype textAt = childSize + 2;
    const qsizetype lt = find('<', m_pos + textAt);
    if (lt < 0)
        return false;
    const qsizetype textSize = lt - m_pos - textAt;
    // </child></element>
    const qsizetype end = textAt + textSize;
    // Each end tag is its name plus three characters. For "<t>Ann</t></si>" textAt is 3, end is 6
    // and total is 6 + 1 + 3 + 2 + 3 = 15.
    const qsizetype total = end + childSize + 3 + open + 3;
    if (!have(total))
        return false;
    if (!at(end, "</") || !at(end + 2, child) || m_buf.at(m_pos + end + 2 + childSize) != '>' ||
        !at(end + childSize + 3, "</") ||
        !at(end + childSize + 5, QByteArrayView(m_openNames).sliced(m_openAt.back())) ||
        m_buf.at(m_pos + total - 1) != '>')
        return false;
    if (!setText(QByteArrayView(m_buf.constData() + m_pos + textAt, textSize)))
        return false;
    m_name = localName(QByteArrayView(m_buf.constData() + m_pos + end + childSize + 5, open));
    m_openNames.resize(size_t(m_openAt.back()));
    m_openAt.pop_back();
    m_rootClosed = m_openAt.empty();
    m_consumed += total;
    m_pos += total;
    return true;
}

// Parses within a fixed window with at most one refill. The cell opens and closes here, so the
// stack of open elements is untouched. Its attributes and value are given only through `cell`;
// attribute() and text() are not updated.
bool XmlScanner::plainCell(PlainCell *cell)
{
    if (m_failed || m_pendingEnd || m_openAt.empty())
        return false;
    // A cell of a sheet takes well under this many bytes; one that does not
    // lie whole in them goes the general way.
    constexpr qsizetype Room = 512;
    if (m_buf.size() - m_pos < Room && !m_eof) {
        const qsizetype have = m_buf.size() - m_pos;
        fill(); // (moves what is left to the start)
        // Goes on if the window is full or the read brought at least one byte. The read that finds
        // the end brings none, so that call returns false; later calls see m_eof and parse what
        // remains.
        if (m_failed || m_buf.size() - m_pos < std::min<qsizetype>(Room, have + 1))
            return false;
    }
    const char *const d = m_buf.constData() + m_pos;
    const qsizetype n = std::min<qsizetype>(m_buf.size() - m_pos, Room);
    if (n < 4 || d[0] != '<' || d[1] != 'c' || d[2] != ' ')
        return false;
    // Filled locally and copied out at the end, so the caller's cell is unchanged on false.
    PlainCell c;
    qsizetype i = 2;
    // Attributes: ` name="value"`, then '>' or "/>".
    while (i < n && d[i] == ' ') {
        ++i;
        if (i + 3 >= n || d[i + 1] != '=' || (d[i + 2] != '"' && d[i + 2] != '\''))
            return false;
        QByteArrayView *slot = nullptr;
        switch (d[i]) {
        case 'r': slot = &c.r; break;
        case 's': slot = &c.s; break;
        case 't': slot = &c.t; break;
        default: return false;
        }
        // A slot that is not null has been seen before. An empty value is therefore stored as an
        // empty view that is not null, which also separates `s=""` from a missing s.
        if (!slot->isNull())
            return false; // the same attribute twice
        const char quote = d[i + 2];
        const qsizetype from = i + 3;
        qsizetype e = from;
        // Stopping at '&', '<' or '>' as well as the quote leaves such values to next(), so what
        // is returned needs no decoding.
        while (e < n && d[e] != quote && d[e] != '&' && d[e] != '<' && d[e] != '>')
            ++e;
        if (e >= n || d[e] != quote)
            return false;
        *slot = e > from ? QByteArrayView(d + from, e - from) : QByteArrayView("", 0);
        i = e + 1;
    }
    // The length of the cell, set by either branch. For `<c r="B2"><v>7</v></c>` the attribute
    // loop stops at i = 9, the text is at 13, its '<' at 14, and end is 14 + 8 = 22.
    qsizetype end = 0;
    if (i + 1 < n && d[i] == '/' && d[i + 1] == '>') {
        end = i + 2;
    } else {
        // ><v>text</v></c>
        if (i + 4 >= n || std::memcmp(d + i, "><v>", 4) != 0)
            return false;
        const qsizetype from = i + 4;
        const void *lt = std::memchr(d + from, '<', size_t(n - from));
        if (!lt)
            return false;
        const qsizetype at = static_cast<const char *>(lt) - d;
        if (at + 8 > n || std::memcmp(d + at, "</v></c>", 8) != 0)
            return false;
        if (std::memchr(d + from, '&', size_t(at - from)))
            return false;
        c.value = QByteArrayView(d + from, at - from);
        if (c.value.isNull())
            c.value = QByteArrayView("", 0);
        end = at + 8;
    }
    m_name = QByteArrayView(d + 1, 1);
    m_consumed += end;
    m_pos += end;
    *cell = c;
    return true;
}

QByteArray XmlScanner::attribute(const char *local) const
{
    for (const auto &[name, value] : m_attributes) {
        if (name == QByteArrayView(local)) {
            QByteArray out;
            // A bad reference yields an empty array that is not null: the attribute counts as
            // present, and the scan itself does not fail.
            if (!decode(value, &out))
                return QByteArray("");
            return out;
        }
    }
    return {};
}

} // namespace formats
