/*
 * Turns values, messages and result sets into length-prefixed JSON frames and back, and writes,
 * reads and judges the heartbeat line of a server process. Writers leave a 4-byte gap, append the
 * body with AppendJson and let frameOf fill in the length; on the way in, TakeFrame and
 * FrameLength wait until a whole frame is buffered. A result can also go out as a head frame
 * followed by the rows frames TRowChunks builds, which IsRowsChunk tells by their first bytes and
 * ParseRowsChunk reads. Input that the parser or a length check refuses ends in a TDbError, so
 * callers on the reading side must expect an exception.
 */
#include "platform/remote/protocol.h"

#include "platform/dataset/dberror.h"
#include "platform/shell/ownfiles.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>
#include <QTime>
#include <QVarLengthArray>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include <time.h>

namespace Protocol {

QString TooManyValuesText(qint64 maxValues)
{
    return QStringLiteral("请求的数据过多（超过 %1 个值），应用服务器不予处理").arg(maxValues);
}

QString ServerProcessFile(const QString &programDir, int port)
{
    return programDir + QStringLiteral("ZuvoServer-%1.pid").arg(port);
}

// The path is empty when there is no runtime directory or pid is not positive.
QString ServerHeartbeatFile(qint64 pid)
{
    const QString dir = Shell::RuntimeDir();
    return dir.isEmpty() || pid <= 0 ? QString() : dir + QStringLiteral("ZuvoServer-%1.beat").arg(pid);
}

// Monotonic, so setting the wall clock cannot make a server look hung. The clock is shared by the
// processes of one machine, which lets one process judge times another wrote, but the values mean
// nothing after a restart of the machine.
qint64 BeatClockMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// nowMs must come from the clock the stored times came from (BeatClockMs). With longestWaitMs
// 60000, the oldest request at 100000 and the last answer at 130000, the wait counts from 130000:
// 190000 is still in time, 190001 is hung. With no request in flight a server is idle, however
// long it has been still.
bool THeartbeat::HungAt(qint64 nowMs) const
{
    if (pid <= 0 || inFlight <= 0 || oldestStartMs <= 0 || longestWaitMs <= 0)
        return false;
    // Still since the oldest request came, or since the last answer after it.
    return nowMs - qMax(oldestStartMs, lastAnswerMs) > longestWaitMs;
}

// A qint64 takes at most 20 characters with its sign, so each line is 5 * 20 digits and padding, 4
// spaces and a newline: 105 bytes, well within the 256 that ReadHeartbeat allows.
QByteArray HeartbeatLine(const THeartbeat &beat)
{
    // (Every line as long as every other: a line written over leaves nothing of the last.)
    return QStringLiteral("%1 %2 %3 %4 %5\n")
        .arg(beat.pid, 20)
        .arg(beat.longestWaitMs, 20)
        .arg(beat.inFlight, 20)
        .arg(beat.oldestStartMs, 20)
        .arg(beat.lastAnswerMs, 20)
        .toLatin1();
}

// simplified folds the padding into single spaces before the split. One bad, missing, extra or
// negative field discards the whole line, so a half-written line is not judged on the fields that
// happen to read.
THeartbeat HeartbeatOf(const QByteArray &line)
{
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() != 5)
        return {};
    qint64 v[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        v[i] = parts[i].toLongLong(&ok);
        if (!ok || v[i] < 0)
            return {};
    }
    // Fields are told apart by position alone: this order must stay that of HeartbeatLine and of
    // THeartbeat's members.
    const THeartbeat beat{v[0], v[1], v[2], v[3], v[4]};
    if (beat.pid <= 0 || beat.longestWaitMs <= 0)
        return {};
    return beat;
}

THeartbeat ReadHeartbeat(qint64 pid)
{
    QByteArray line;
    if (Shell::ReadSmallFile(ServerHeartbeatFile(pid), 256, &line) != Shell::TSmallFile::Read)
        return {};
    const THeartbeat beat = HeartbeatOf(line);
    // Only that process's own (a file another process left under a reused id says nothing).
    return beat.pid == pid ? beat : THeartbeat{};
}

// Whole names are compared, ignoring case, so a longer name sharing a beginning with a listed one
// needs its own entry.
bool IsBracketMethod(const QString &method)
{
    for (const char *m : {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"})
        if (method.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsReadingMethod(const QString &method)
{
    for (const char *m : {"SetPriceMoneyNumber", "GetCKName", "GetDWName", "GetLeiBieName", "GetAllTables", "GetFuncs",
                          "CheckBM", "CheckBM2"})
        if (method.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// 2^53 = 9007199254740992: up to here a double holds every integer exactly. The writer uses it to
// choose the "$i" form, the parser to decide when a double may become a qint64.
constexpr qint64 kExactDoubleLimit = qint64(1) << 53;

// Being noreturn, it can close a case or a branch with no break or return after it, as the switch
// in Parser::value relies on.
[[noreturn]] void badData()
{
    throw TDbError(QStringLiteral("通讯数据格式错误"));
}

// ------------------------------------------------------------ writer

// Writes the text as a JSON string in UTF-8 straight into out (no temporary).
void appendString(QByteArray &out, const QString &s)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    // At most 6 bytes per unit (an escaped control character), 3 for the usual ones.
    out.resize(start + s.size() * 6 + 2);
    char *o = out.data() + start;
    *o++ = '"';
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const char16_t *end = p + s.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = char(c);
                continue;
            }
            *o++ = '\\';
            switch (c) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 15];
            }
        } else if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            // Both halves become one 4-byte sequence: d83d de00 is U+1F600 and is written as f0 9f
            // 98 80. Encoding each half by itself would give bytes that utf8() refuses on the way
            // back.
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *o++ = char(0xf0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3f));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        } else {
            // A lone half of a surrogate pair stands for a character that was lost.
            const char16_t u = QChar::isSurrogate(c) ? char16_t(QChar::ReplacementCharacter) : c;
            *o++ = char(0xe0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        }
    }
    *o++ = '"';
    // Cuts the worst-case room down to what was written: "ab" was given 14 bytes and keeps 4,
    // quotes included.
    out.resize(o - out.constData());
}

// Numbers are written straight into out, without a temporary text.
void appendChars(QByteArray &out, qint64 i)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr - buf);
}

// A reader that holds numbers as doubles would round 9007199254740993 to its neighbour, so it goes
// as {"$i":"9007199254740993"}, which Parser::object turns back into a qint64.
void appendInteger(QByteArray &out, qint64 i)
{
    if (i > kExactDoubleLimit || i < -kExactDoubleLimit) {
        out.append("{\"$i\":\"");
        appendChars(out, i);
        out.append("\"}");
    } else {
        appendChars(out, i);
    }
}

void appendDouble(QByteArray &out, double d)
{
    // JSON has no form for NaN or infinity; they arrive as a null value.
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    char buf[32];
    // A whole double such as 5.0 is written as 5 and read back as a qint64: the value survives the
    // trip, the type does not.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);   // the shortest text that reads back as d
    out.append(buf, r.ptr - buf);
}

// ------------------------------------------------------------ parser

// UTF-8 as text, every character kept: a leading byte-order mark (EF BB BF)
// is the character U+FEFF of the value, not a mark to drop. Bytes that are not
// UTF-8 are refused as a whole, never stored as U+FFFD in their place.
QString utf8(const char *p, qsizetype n)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder converts only when its result turns into a QString. Declaring s as auto would
    // put that off, and hasError below would be asked before anything was decoded.
    QString s = decode(QByteArrayView(p, n));
    if (decode.hasError())
        badData();
    return s;
}

// A recursive-descent reader over bytes it does not own: they must stay in place while it runs,
// though the values it returns hold their own data. m_p is the next unread byte; each method
// starts with it on the first byte of its construct and leaves it just behind the last. Reads are
// checked against m_end, so the input needs no closing zero.
class Parser {
public:
    Parser(const char *p, const char *end, int maxDepth = MaxNesting, qint64 maxValues = -1)
        : m_p(p), m_end(end), m_maxDepth(qBound(1, maxDepth, MaxNesting)), m_maxValues(maxValues)
    {
    }

    // Arrays and objects nested deeper than this are not a message: the
    // parser recurses once per level and must not run out of stack.
    static constexpr int MaxDepth = MaxNesting;

    // White space may follow the value; anything else after it makes the whole text refused.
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

    // Moves on only when the word matches, and does not look at what follows: in "truex" the
    // caller meets the x where it expects a comma or an end, and refuses it there.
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
        // Counted as they are read: a message of too many values stops here,
        // before it has cost more than its limit.
        if (m_maxValues >= 0 && ++m_values > m_maxValues)
            throw TDbError(TooManyValuesText(m_maxValues), QStringLiteral("too-many-values"));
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
        // When this throws, the destructor does not run and m_depth stays raised, so a Parser is
        // not to be used again after a refusal.
        TLevel(int &depth, int maxDepth) : m_depth(depth)
        {
            if (++m_depth > maxDepth)
                badData();
        }
        ~TLevel() { --m_depth; }
        int &m_depth;
    };

    QVariant object()
    {
        const TLevel level(m_depth, m_maxDepth);
        ++m_p;   // {
        QVariantMap map;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return map;
        }
        // A comma leads back to the check for an opening quote, so {"a":1,} is refused.
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"')
                badData();
            const QString key = string();
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                badData();
            ++m_p;
            // A key that comes twice keeps its last value.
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
            // Undoes the wrapping AppendJson puts round byte arrays and large integers. Only a map
            // with that single entry is read so; with a second key beside it the map stays a map.
            // The two keys are therefore reserved: an ordinary one-entry map must not use them.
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
        const TLevel level(m_depth, m_maxDepth);
        ++m_p;   // [
        // Elements are gathered on the stack, so a row of a result costs one allocation.
        QVarLengthArray<QVariant, 32> items;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return QVariantList();
        }
        for (;;) {
            // After a comma a value must follow: in [1,] the closing bracket reaches number(),
            // which finds no digit and refuses it.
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
            QString s = utf8(start, m_p - start);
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
                // What came before the escape has to go into s first, or the text would change its
                // order.
                s += utf8(bytes.constData(), bytes.size());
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
                // A lone half of a pair is kept as it came: a save refuses it by
                // its field, rather than storing another character in its place.
                s += QChar(unit);
                continue;
            }
            default: badData();
            }
            bytes.append(c);
        }
        if (m_p >= m_end)
            badData();
        ++m_p;   // "
        s += utf8(bytes.constData(), bytes.size());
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
        // Wraps the input bytes without copying them.
        const QByteArray text = QByteArray::fromRawData(start, m_p - start);
        bool ok = false;
        if (whole) {
            // An integer too large for qint64, such as 9223372036854775808, fails here and goes on
            // to be read as a double.
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return i;
        }
        const double d = text.toDouble(&ok);
        if (!ok)
            badData();
        // Whole values within the exact range become integers however they were written: 1e3 gives
        // 1000 and 2.0 gives 2, while 1.5 stays a double. Beyond the range the double may already
        // be rounded, so it is not passed off as an exact integer.
        if (d <= double(kExactDoubleLimit) && d >= -double(kExactDoubleLimit) && d == std::trunc(d))
            return qint64(d);
        return d;
    }

public:
    // {"rows":[[cell,...],...]}: each row straight into a TRow of `columns` cells.
    void rowsChunk(QVector<TRow> &rows, int columns)
    {
        // Matched byte for byte, with no white space allowed, so it must stay the same text that
        // BeginRow writes and IsRowsChunk tests.
        static const char head[] = "{\"rows\":[";
        if (!literal(head))
            badData();
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
        } else {
            const TLevel outer(m_depth, m_maxDepth);
            for (;;) {
                skipSpace();
                if (m_p >= m_end || *m_p != '[')
                    badData();
                ++m_p;
                const TLevel inner(m_depth, m_maxDepth);
                TRow row;
                row.reserve(columns);
                skipSpace();
                if (m_p < m_end && *m_p == ']') {
                    ++m_p;
                } else {
                    for (;;) {
                        row.append(value());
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
                }
                // Every row leaves with exactly columns cells: for 3 columns, [1,2] gains an
                // invalid QVariant as its third cell and [1,2,3,4] loses its last.
                if (row.size() != columns)
                    row.resize(columns);
                // Rows go to the caller's list as they are read, so when a later row is refused
                // the earlier ones are already in it.
                rows.append(std::move(row));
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
        }
        skipSpace();
        if (m_p >= m_end || *m_p != '}')
            badData();
        ++m_p;
        skipSpace();
        if (m_p != m_end)
            badData();
    }

private:
    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    int m_maxDepth = MaxNesting;
    qint64 m_maxValues = -1;
    qint64 m_values = 0;
};

} // namespace

void AppendJson(QByteArray &out, const QVariant &v)
{
    // In Qt 6 isNull is not true for a variant holding a null QString or an invalid date: those go
    // on to the switch and are written as "". An empty variant, or one that has a type but no
    // value, is written as null and its type is lost.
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
        // "$i" is read back as a signed qint64, so a larger value goes as the nearest double
        // instead, without its last digits.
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
    // Dates and times travel as plain text and are read back as strings; turning them into dates
    // again is left to the receiver.
    case QMetaType::QDate:
        appendString(out, v.toDate().toString(Qt::ISODate));
        return;
    case QMetaType::QDateTime:
        // Milliseconds and the time zone are not written.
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

// A maxDepth outside 1 to MaxNesting is brought into that range, so a caller can tighten the
// nesting limit but not loosen it.
QVariant ParseJson(const QByteArray &text, int maxDepth, qint64 maxValues)
{
    Parser p(text.constData(), text.constData() + text.size(), maxDepth, maxValues);
    return p.document();
}

namespace {
// body must start with 4 spare bytes, which are overwritten. The length is big-endian and leaves
// itself out: the body {} gives 00 00 00 02 7b 7d.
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

// Writes the same shape Encode would give for a map of id, fields and rows, but straight from the
// rows, without first building a QVariantList of them all.
QByteArray EncodeResultSet(const QVariant &id, const TResultSet &rs)
{
    QByteArray out(4, '\0');
    // 12 bytes a cell is only a guess to save reallocations; longer cells make the array grow as
    // usual.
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

// False means that more bytes are needed and leaves the buffer as it was. One read from the
// network may hold several frames, so a caller goes on until it gets false.
bool TakeFrame(QByteArray &buffer, QVariantMap *message, quint32 maxFrame)
{
    if (buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before waiting for the body, so an oversized length is refused from its first 4
    // bytes instead of letting the buffer grow towards it.
    if (length > MaxFrameSize || length > maxFrame)
        badData();
    // The 4 is taken from the buffer's size, known to be at least 4, and not added to length,
    // where a quint32 sum could wrap round.
    if (quint32(buffer.size()) - 4 < length)
        return false;
    // Parses inside the buffer without a copy, so it must come before the remove. If it throws,
    // the frame is still at the front and a further call would meet it again.
    const QVariant v = ParseJson(QByteArray::fromRawData(buffer.constData() + 4, qsizetype(length)));
    buffer.remove(0, qsizetype(length) + 4);
    if (buffer.isEmpty() && buffer.capacity() > (1 << 20))
        buffer.squeeze();   // a large frame's room is not kept for the small ones after it
    if (v.typeId() != QMetaType::QVariantMap)
        badData();
    *message = v.toMap();
    return true;
}

// Carries no rows; "chunked" tells the receiver that they come in frames of their own.
QByteArray EncodeResultHead(const QVariant &id, const QStringList &fields)
{
    QByteArray out(4, '\0');
    out.append("{\"id\":");
    AppendJson(out, id);
    out.append(",\"fields\":");
    AppendJson(out, fields);
    out.append(",\"chunked\":true}");
    return frameOf(std::move(out));
}

// For each row the order is BeginRow, a Cell per column, EndRow. EndRow sends a chunk once it is
// full; rows short of that wait in m_out for a Flush. At least 1 byte is enforced, and with 1
// every row goes out by itself.
TRowChunks::TRowChunks(std::function<void(QByteArray &&)> send, qsizetype chunkBytes)
    : m_send(std::move(send)), m_chunkBytes(qMax<qsizetype>(1, chunkBytes))
{
}

void TRowChunks::BeginRow()
{
    // An empty m_out means no chunk is open. The head is written only when a row comes, so no
    // chunk without rows is ever sent. The extra quarter leaves room for the row that crosses the
    // limit.
    if (m_out.isEmpty()) {
        m_out.reserve(m_chunkBytes + m_chunkBytes / 4 + 64);
        m_out.append(4, '\0');
        m_out.append("{\"rows\":[");
        m_firstRow = true;
    }
    if (!m_firstRow)
        m_out.append(',');
    m_firstRow = false;
    m_out.append('[');
    m_firstCell = true;
}

void TRowChunks::Cell(const QVariant &value)
{
    if (!m_firstCell)
        m_out.append(',');
    m_firstCell = false;
    AppendJson(m_out, value);
}

// The size is looked at only between rows, so a row is never split and a chunk may exceed
// m_chunkBytes by up to one row. m_rows goes on counting across chunks.
void TRowChunks::EndRow()
{
    m_out.append(']');
    ++m_rows;
    if (m_out.size() >= m_chunkBytes)
        Flush();
}

void TRowChunks::Flush()
{
    if (m_out.isEmpty())
        return;
    m_out.append("]}");
    // m_out is emptied before m_send runs, so the next BeginRow opens a new chunk even if the send
    // throws.
    m_send(frameOf(std::exchange(m_out, QByteArray())));
}

// body is the frame without its 4 length bytes. The head is 9 bytes, sizeof less the closing zero;
// a message from EncodeResultSet starts with "id" and so does not match.
bool IsRowsChunk(const char *body, qsizetype size)
{
    static const char head[] = "{\"rows\":[";
    const qsizetype n = qsizetype(sizeof head) - 1;
    return size >= n && std::memcmp(body, head, size_t(n)) == 0;
}

void ParseRowsChunk(const char *body, qsizetype size, QVector<TRow> &rows, int columns)
{
    Parser p(body, body + size);
    p.rowsChunk(rows, columns);
}

// Measures the frame at the front without taking it: the body starts at offset 4, and the caller
// removes length + 4 bytes itself. Incomplete is -1, because 0 is a length a frame can state.
qsizetype FrameLength(const QByteArray &buffer, quint32 maxFrame)
{
    if (buffer.size() < 4)
        return -1;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaxFrameSize || length > maxFrame)
        badData();
    if (quint32(buffer.size()) - 4 < length)
        return -1;
    return qsizetype(length);
}

// Missing fields or rows come out as empty lists, not as an error. Each row is cut or filled with
// invalid cells to the number of fields, so a column index valid for fields is valid in every row.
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
