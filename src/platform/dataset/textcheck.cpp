/*
 * Decides whether a value may be saved and words the refusal if not. Both public entry points,
 * FirstRefusal() and FieldRefusal(), go into one recursive walk over texts, maps and lists that
 * stops at the first refusal; an empty result means nothing was refused. Each text is tested for
 * its characters first and its length second, so one failing both is refused for its characters.
 */
#include "platform/dataset/textcheck.h"

#include "platform/dataset/schemachecks.h"
#include "platform/shell/textlength.h"

#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace TextCheck {

bool IsNoncharacter(char32_t c)
{
    // The mask ignores the plane and the last bit: U+1FFFE and U+1FFFF both give 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool Storable(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        // The usual characters first: below the surrogates and the first noncharacters.
        if (u != 0 && u < 0xD800)
            continue;
        if (u == 0)
            return false;
        char32_t c = u;
        if (QChar::isHighSurrogate(u)) {
            if (p == end || !QChar::isLowSurrogate(*p))
                return false;
            // Takes the low half too, so the loop goes on after the pair: D83D DE00 becomes
            // U+1F600.
            c = QChar::surrogateToUcs4(u, *p++);
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
        // Reached by joined pairs and by single units from U+E000 up.
        if (IsNoncharacter(c))
            return false;
    }
    return true;
}

QString Refusal(const QString &caption)
{
    return caption + u"含有不能保存的字符。"_s;
}

bool WithinMaxLength(QStringView text)
{
    return Shell::Characters(text) <= MaxLength;
}

QString LengthRefusal(const QString &caption, qsizetype max)
{
    return caption + u"的内容超过了%1个字符，不能保存。"_s.arg(max);
}

namespace {
// field: the key of the map that holds value (none at the top).
QString firstRefusal(const QVariant &value, const QString &where, const TCaption &caption, const QString &table,
                     const QString &field)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (!Storable(QStringView(text)))
            return Refusal(where);
        // Without a field there is no column to measure against, so the length goes unchecked.
        if (!WithinMaxLength(text) && !field.isEmpty() && !SchemaChecks::IsMemo(table, field))
            return LengthRefusal(where);
        return {};
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &m = *static_cast<const QVariantMap *>(value.constData());
        // A QVariantMap runs in key order, so the refusal named is the first by key, not by the
        // order sent.
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            // A field name that may not be stored is no field of ours: it is named as sent.
            if (!Storable(it.key()))
                return Refusal(where.isEmpty() ? u"字段名"_s : where);
            const QString name = caption ? caption(it.key()) : it.key();
            // The key becomes the field for what lies beneath it, while table stays the same at
            // every depth; an empty caption falls back to the key.
            const QString r = firstRefusal(it.value(), name.isEmpty() ? it.key() : name, caption, table, it.key());
            if (!r.isEmpty())
                return r;
        }
        return {};
    }
    case QMetaType::QVariantList: {
        for (const QVariant &v : *static_cast<const QVariantList *>(value.constData())) {
            // Elements keep the list's own name and field, so a list under a key is held to that
            // field's length limit.
            const QString r = firstRefusal(v, where, caption, table, field);
            if (!r.isEmpty())
                return r;
        }
        return {};
    }
    // A QStringList is a type of its own to QVariant, so the list case above does not catch it.
    case QMetaType::QStringList: {
        for (const QString &s : *static_cast<const QStringList *>(value.constData())) {
            if (!Storable(s))
                return Refusal(where);
            if (!WithinMaxLength(s) && !field.isEmpty() && !SchemaChecks::IsMemo(table, field))
                return LengthRefusal(where);
        }
        return {};
    }
    // Numbers, dates and an invalid value hold no text and pass.
    default: return {};
    }
}
} // namespace

QString FirstRefusal(const QVariant &value, const QString &where, const TCaption &caption, const QString &table)
{
    // Starts with no field, so a bare text is tested for its characters alone; the length limit
    // begins under a map's key.
    return firstRefusal(value, where, caption, table, {});
}

QString FieldRefusal(const QVariant &value, const QString &caption, const QString &table, const QString &field)
{
    return firstRefusal(value, caption, {}, table, field);
}

} // namespace TextCheck
