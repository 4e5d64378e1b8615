#include "platform/remote/protocol.h"

#include "platform/dataset/dberror.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QVarLengthArray>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace Protocol {

namespace {

constexpr qint64 kExactDoubleLimit = qint64(1) << 53;

[[noreturn]] void badData()
{
    throw TDbError(QStringLiteral("通讯数据格式错误"));
}

// ------------------------------------------------------------ writer

void appendString(QByteArray &out, const QString &s)
{
    const QByteArray u = s.toUtf8();
    out.reserve(out.size() + u.size() + 2);
    out.append('"');
    const char *p = u.constData();
    const char *end = p + u.size();
    const char *run = p;
    static const char hex[] = "0123456789abcdef";
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(esc, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

void appendInteger(QByteArray &out, qint64 i)
{
    if (i > kExactDoubleLimit || i < -kExactDoubleLimit) {
        out.append("{\"$i\":\"");
        out.append(QByteArray::number(i));
        out.append("\"}");
    } else {
        out.append(QByteArray::number(i));
    }
}

void appendDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

// ------------------------------------------------------------ parser

class Parser {
public:
    Parser(const char *p, const char *end) : m_p(p), m_end(end) {}

    // Arrays and objects nested deeper than this are not a message: the
    // parser recurses once per level and must not run out of stack.
    static constexpr int MaxDepth = MaxNesting;

    QVariant document()
    {
        QVariant v = value();
        skipSpace();
        if (m_p != m_end)
            badData();
        return v;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    QVariant value()
    {
        skipSpace();
        if (m_p >= m_end)
            badData();
        switch (*m_p) {
        case '{': return object();
        case '[': return array();
        case '"': return string();
        case 't': if (literal("true")) return true; badData();
        case 'f': if (literal("false")) return false; badData();
        case 'n': if (literal("null")) return QVariant(); badData();
        default: return number();
        }
    }

    // Counts one level of nesting while it lives.
    struct TLevel {
        explicit TLevel(int &depth) : m_depth(depth)
        {
            if (++m_depth > MaxDepth)
                badData();
        }
        ~TLevel() { --m_depth; }
        int &m_depth;
    };

    QVariant object()
    {
        const TLevel level(m_depth);
        ++m_p;   // {
        QVariantMap map;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return map;
        }
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"')
                badData();
            const QString key = string();
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                badData();
            ++m_p;
            map.insert(key, value());
            skipSpace();
            if (m_p >= m_end)
                badData();
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}')
                badData();
            ++m_p;
            break;
        }
        // Values JSON has no form for.
        if (map.size() == 1) {
            const auto it = map.constBegin();
            if (it.key() == QLatin1String("$b"))
                return QByteArray::fromBase64(it.value().toString().toLatin1());
            if (it.key() == QLatin1String("$i"))
                return it.value().toString().toLongLong();
        }
        return map;
    }

    QVariant array()
    {
        const TLevel level(m_depth);
        ++m_p;   // [
        // Elements are gathered on the stack, so a row of a result costs one allocation.
        QVarLengthArray<QVariant, 32> items;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return QVariantList();
        }
        for (;;) {
            items.append(value());
            skipSpace();
            if (m_p >= m_end)
                badData();
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']')
                badData();
            ++m_p;
            break;
        }
        return QVariantList(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    char16_t hex4()
    {
        if (m_end - m_p < 4)
            badData();
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0)
                badData();
            v = v * 16 + d;
        }
        m_p += 4;
        return char16_t(v);
    }

    QString string()
    {
        ++m_p;   // "
        const char *start = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p < m_end && *m_p == '"') {   // the usual case: nothing escaped
            QString s = QString::fromUtf8(start, m_p - start);
            ++m_p;
            return s;
        }
        QByteArray bytes(start, m_p - start);
        QString s;
        while (m_p < m_end && *m_p != '"') {
            if (*m_p != '\\') {
                bytes.append(*m_p++);
                continue;
            }
            if (++m_p >= m_end)
                badData();
            const char e = *m_p++;
            char c = 0;
            switch (e) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case '/': c = '/'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                s += QString::fromUtf8(bytes);
                bytes.clear();
                const char16_t unit = hex4();
                if (QChar::isHighSurrogate(unit) && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                    // A pair only when the next escape is its low half; otherwise the
                    // next escape is read on its own on the next round.
                    const char *save = m_p;
                    m_p += 2;
                    const char16_t low = hex4();
                    if (QChar::isLowSurrogate(low)) {
                        s += QChar(unit);
                        s += QChar(low);
                        continue;
                    }
                    m_p = save;
                }
                // A lone half of a pair stands for a character that was lost.
                s += QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit);
                continue;
            }
            default: badData();
            }
            bytes.append(c);
        }
        if (m_p >= m_end)
            badData();
        ++m_p;   // "
        s += QString::fromUtf8(bytes);
        return s;
    }

    QVariant number()
    {
        const char *start = m_p;
        bool whole = true;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c >= '0' && c <= '9') {
                ++m_p;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                whole = false;
                ++m_p;
            } else {
                break;
            }
        }
        if (m_p == start)
            badData();
        const QByteArray text = QByteArray::fromRawData(start, m_p - start);
        bool ok = false;
        if (whole) {
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return i;
        }
        const double d = text.toDouble(&ok);
        if (!ok)
            badData();
        if (d <= double(kExactDoubleLimit) && d >= -double(kExactDoubleLimit) && d == std::trunc(d))
            return qint64(d);
        return d;
    }

    const char *m_p;
    const char *m_end;
    int m_depth = 0;
};

} // namespace

void AppendJson(QByteArray &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        out.append("null");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.append(v.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        appendInteger(out, v.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            appendDouble(out, double(u));
        else
            appendInteger(out, qint64(u));
        return;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        appendDouble(out, v.toDouble());
        return;
    case QMetaType::QByteArray:
        out.append("{\"$b\":\"");
        out.append(v.toByteArray().toBase64());
        out.append("\"}");
        return;
    case QMetaType::QDate:
        appendString(out, v.toDate().toString(Qt::ISODate));
        return;
    case QMetaType::QDateTime:
        appendString(out, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return;
    case QMetaType::QTime:
        appendString(out, v.toTime().toString(QStringLiteral("HH:mm:ss")));
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        out.append('[');
        const QVariantList list = v.toList();
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out.append(',');
            AppendJson(out, list[i]);
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap: {
        out.append('{');
        const QVariantMap map = v.toMap();
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            appendString(out, it.key());
            out.append(':');
            AppendJson(out, it.value());
        }
        out.append('}');
        return;
    }
    case QMetaType::QString:
        appendString(out, v.toString());
        return;
    default:
        appendString(out, v.toString());
        return;
    }
}

QVariant ParseJson(const QByteArray &text)
{
    Parser p(text.constData(), text.constData() + text.size());
    return p.document();
}

namespace {
QByteArray frameOf(QByteArray body)
{
    // The length goes in front of the body written after a 4-byte gap.
    qToBigEndian<quint32>(quint32(body.size() - 4), body.data());
    return body;
}
} // namespace

QByteArray Encode(const QVariantMap &message)
{
    QByteArray out(4, '\0');
    AppendJson(out, message);
    return frameOf(std::move(out));
}

QByteArray EncodeResultSet(const QVariant &id, const TResultSet &rs)
{
    QByteArray out(4, '\0');
    out.reserve(64 + rs.rows.size() * qMax<qsizetype>(1, rs.fields.size()) * 12);
    out.append("{\"id\":");
    AppendJson(out, id);
    out.append(",\"fields\":");
    AppendJson(out, rs.fields);
    out.append(",\"rows\":[");
    for (int r = 0; r < rs.rows.size(); ++r) {
        if (r)
            out.append(',');
        out.append('[');
        const TRow &row = rs.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            if (c)
                out.append(',');
            AppendJson(out, row[c]);
        }
        out.append(']');
    }
    out.append("]}");
    return frameOf(std::move(out));
}

bool TakeFrame(QByteArray &buffer, QVariantMap *message, quint32 maxFrame)
{
    if (buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaxFrameSize || length > maxFrame)
        badData();
    if (quint32(buffer.size()) - 4 < length)
        return false;
    const QVariant v = ParseJson(QByteArray::fromRawData(buffer.constData() + 4, qsizetype(length)));
    buffer.remove(0, qsizetype(length) + 4);
    if (buffer.isEmpty() && buffer.capacity() > (1 << 20))
        buffer.squeeze();   // a large frame's room is not kept for the small ones after it
    if (v.typeId() != QMetaType::QVariantMap)
        badData();
    *message = v.toMap();
    return true;
}

TResultSet ResultSetFromMessage(const QVariantMap &message)
{
    TResultSet rs;
    rs.fields = message.value(QStringLiteral("fields")).toStringList();
    const QVariantList rows = message.value(QStringLiteral("rows")).toList();
    rs.rows.reserve(rows.size());
    for (const QVariant &rv : rows) {
        TRow row = rv.toList();   // shares the parsed cells
        if (row.size() != rs.fields.size())
            row.resize(rs.fields.size());
        rs.rows.append(std::move(row));
    }
    return rs;
}

} // namespace Protocol
