#include "platform/TextLimit.h"

#include <QLineEdit>
#include <QVariant>

namespace platform {

namespace {

bool pairAt(const QString &text, qsizetype at)
{
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
}

} // namespace

int characterCount(const QString &text)
{
    int n = 0;
    for (qsizetype at = 0; at < text.size(); ++n)
        at += pairAt(text, at) ? 2 : 1;
    return n;
}

qsizetype characterBoundary(const QString &text, int limit)
{
    qsizetype at = 0;
    for (int n = 0; n < limit && at < text.size(); ++n)
        at += pairAt(text, at) ? 2 : 1;
    return at;
}

void limitCharacters(QLineEdit *edit, int limit)
{
    const bool first = !edit->property("characterLimit").isValid();
    edit->setProperty("characterLimit", limit);
    // The box's own limit counts the halves of a pair: it gives room for
    // `limit` characters of two halves each, and the rest is cut here, at a
    // character's end.
    edit->setMaxLength(2 * limit);
    if (!first)
        return;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &t) {
        const qsizetype end = characterBoundary(t, characterLimit(edit));
        if (end < t.size()) {
            const int at = std::min(edit->cursorPosition(), int(end));
            edit->setText(t.left(end));
            edit->setCursorPosition(at);
        }
    });
}

int characterLimit(const QLineEdit *edit)
{
    return edit->property("characterLimit").toInt();
}

} // namespace platform
