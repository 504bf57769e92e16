#pragma once
// A pull scanner for the large XML parts of a workbook (the sheet and its
// shared strings): start tags with their attributes, end tags and text, read
// from a byte source in chunks. It knows the little of XML that these parts
// use: the five named entities and character references, CDATA sections,
// comments and processing instructions (skipped), namespace prefixes (names
// are compared without them). The document must be well formed in its
// elements: one root, each end tag closing the element open, and every
// element closed at the end; a part that stops early (a damaged or cut
// package) fails instead of ending. QXmlStreamReader reads the same parts about ten
// times slower, which a list of 100,000 staff shows.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace formats {

class XmlScanner {
public:
    // A tag or a text longer than this fails the scan.
    static constexpr qsizetype MaxToken = qsizetype(4) << 20;

    // `read` fills up to `max` bytes and returns their number, 0 at the end,
    // -1 on failure.
    using Source = std::function<qint64(char *data, qint64 max)>;
    explicit XmlScanner(Source read);

    enum Token { StartElement, EndElement, Text, EndOfDocument, Invalid };
    Token next();
    // Just after a start tag: when the element holds text alone (no markup)
    // and then its own end tag, reads both at once, as next() would give
    // them: text() holds the text (maybe empty), name() the element, and the
    // end tag is read. False, having read nothing, for anything else; next()
    // then goes on.
    bool textThenEnd();
    // Just after a start tag: when the element holds exactly
    // `<child>text</child>` and then its own end tag, written plainly (no
    // prefix, no spaces in the tags), reads all of it at once: text() holds
    // the child's text, name() the element, and the element's end tag is
    // read. False, having read nothing, for anything else.
    template <qsizetype N>
    bool childTextThenEnd(const char (&child)[N])
    {
        return childTextThenEnd(QByteArrayView(child, N - 1));
    }
    bool childTextThenEnd(QByteArrayView child);

    // A sheet cell written plainly, read at once: `<c a="…" …>` with at most
    // the attributes r, s and t (each once, no prefix, one blank before each,
    // values without entities), then either `/>`, or `<v>text</v></c>` whose
    // text holds no markup and no entity. Offsets into the buffer; a null
    // view for an attribute the cell does not have. Valid until the next
    // call.
    struct PlainCell {
        QByteArrayView r, s, t;
        QByteArrayView value; // the text of <v>; null for an empty element
    };
    // Reads such a cell when one comes next, as next() would give its
    // tokens (the cell closed again); false, having read nothing, for
    // anything else.
    bool plainCell(PlainCell *cell);

    // Of the current start or end tag: the name without its prefix.
    QByteArrayView name() const { return m_name; }
    template <qsizetype N>
    bool nameIs(const char (&local)[N]) const
    {
        return m_name.size() == N - 1 && std::memcmp(m_name.data(), local, N - 1) == 0;
    }
    // Of the current start tag: an attribute's value (entities decoded), or a
    // null array when the tag has no attribute of that name (prefix ignored).
    QByteArray attribute(const char *local) const;
    // The same without decoding, for values that hold no entity (cell
    // references, types); null when absent. Valid until the next call.
    template <qsizetype N>
    QByteArrayView rawAttribute(const char (&local)[N]) const
    {
        for (const auto &[name, value] : m_attributes)
            if (name.size() == N - 1 && std::memcmp(name.data(), local, N - 1) == 0)
                return value.isNull() ? QByteArrayView("", 0) : value;
        return {};
    }
    // Of the current text: its UTF-8 bytes, entities decoded. A view into
    // the scanner's buffer when the text holds no entity (nothing copied),
    // valid until the next call.
    QByteArrayView text() const { return m_textView; }
    QString error() const { return m_error; }
    qint64 consumed() const { return m_consumed; }

private:
    bool fill();          // reads more; false at the end or on failure
    qsizetype find(char c, qsizetype from);
    qsizetype tagEnd(qsizetype from);
    Token fail(const QString &why);
    // The steps of next(): the end of the input, a text, a comment passed
    // over (false when it fails), a CDATA section, an end tag, a start tag
    // and its attributes (false when they fail).
    Token endOfInput();
    Token textToken();
    bool skipComment();
    Token cdata();
    Token endTag(QByteArrayView qualified);
    Token startTag(QByteArrayView tag);
    bool readAttributes(QByteArrayView tag, qsizetype from);
    static bool decode(QByteArrayView raw, QByteArray *out);
    bool setText(QByteArrayView raw); // the text of `raw` (false: a bad reference)

    Source m_read;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_pendingEnd = false; // an empty-element tag gives its end next
    qint64 m_consumed = 0;
    QByteArrayView m_name;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attributes;
    QByteArray m_text; // decoded text, when it held entities
    QByteArrayView m_textView;
    QString m_error;
    // The qualified names of the open elements, one after the other, and
    // where each begins.
    // (A std::string: its resizing stays inline, felt at every tag of a
    // large sheet.)
    std::string m_openNames;
    std::vector<qsizetype> m_openAt;
    bool m_rootClosed = false;
    bool m_rootSeen = false;
};

} // namespace formats
