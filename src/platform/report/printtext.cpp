#include "platform/report/printtext.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace Report {

namespace {

// ---- glyph variants ----------------------------------------------------

// Characters whose glyph the shaping may swap in a Latin run (CJK fonts give
// digits after Latin letters other glyphs than the character's own).
QString probedCharacters()
{
    QString s;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        s += QChar(c);
    for (char16_t c = 0x3000; c < 0x3040; ++c)
        s += QChar(c);
    for (char16_t c = 0xFF01; c < 0xFF5F; ++c)
        s += QChar(c);
    return s;
}

using VariantMap = QHash<quint32, quint32>;

// Variant glyph -> the font's own glyph of the character, found by shaping each
// character behind Latin letters once per font.
VariantMap findVariants(const QRawFont &raw)
{
    VariantMap out;
    QFont probe;
    probe.setFamily(raw.familyName());
    probe.setStyleName(raw.styleName());
    probe.setWeight(QFont::Weight(raw.weight()));
    probe.setPixelSize(48);
    const QString chars = probedCharacters();
    for (QChar c : chars) {
        const QList<quint32> own = raw.glyphIndexesForString(QString(c));
        if (own.size() != 1 || own.first() == 0)
            continue;
        for (const char *prefix : {"A", "a", "A "}) {
            QTextLayout layout(QLatin1String(prefix) + c, probe);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            if (runs.isEmpty())
                continue;
            const QGlyphRun &last = runs.last();
            if (last.rawFont().familyName() != raw.familyName() || last.glyphIndexes().isEmpty())
                continue;
            const quint32 shaped = last.glyphIndexes().last();
            if (shaped != own.first() && shaped != 0)
                out.insert(shaped, own.first());
        }
    }
    return out;
}

const VariantMap &variantsOf(const QRawFont &raw)
{
    static QMutex mutex;
    static QHash<QString, VariantMap> cache;
    const QString key = raw.familyName() + u'|' + raw.styleName() + u'|' + QString::number(raw.weight());
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, findVariants(raw));
    return it.value();
}

void useOwnGlyphs(QGlyphRun &run)
{
    const VariantMap &variants = variantsOf(run.rawFont());
    if (variants.isEmpty())
        return;
    QList<quint32> glyphs = run.glyphIndexes();
    bool changed = false;
    for (quint32 &g : glyphs) {
        const auto it = variants.constFind(g);
        if (it != variants.constEnd()) {
            g = it.value();
            changed = true;
        }
    }
    if (changed)
        run.setGlyphIndexes(glyphs);
}

// ---- PDF character maps --------------------------------------------------

// A character that a CJK font draws with the glyph of a common ideograph ->
// that ideograph: the radicals (⽇ for 日, ⾦ for 金, ⻚ for 页) and the rare
// ideographs of Extension A (㬵 for 胶, 㫚 for 曶). A PDF writer names a glyph
// by the lowest code point the font maps to it, which is the look-alike; a
// reader must get the common ideograph back. Read from the print font's own
// character map, upright and bold.
const QHash<char16_t, char16_t> &lookAlikeIdeographs()
{
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t;
        QString ideographs;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            ideographs += QChar(c);
        QString lookAlikes;
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)   // radicals
            lookAlikes += QChar(c);
        for (char16_t c = 0x31C0; c <= 0x31EF; ++c)   // strokes
            lookAlikes += QChar(c);
        const qsizetype radicals = lookAlikes.size();
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)   // Extension A
            lookAlikes += QChar(c);
        for (bool bold : {false, true}) {
            const QRawFont raw = QRawFont::fromFont(PrintFont(QString(), 12, bold));
            if (!raw.isValid())
                continue;
            const QList<quint32> ig = raw.glyphIndexesForString(ideographs);
            QHash<quint32, char16_t> byGlyph;
            for (int i = ig.size() - 1; i >= 0; --i) {
                if (ig.at(i) != 0)
                    byGlyph.insert(ig.at(i), char16_t(0x4E00 + i));
            }
            const QList<quint32> lg = raw.glyphIndexesForString(lookAlikes);
            for (int i = 0; i < lg.size() && i < lookAlikes.size(); ++i) {
                const auto it = byGlyph.constFind(lg.at(i));
                if (lg.at(i) != 0 && it != byGlyph.constEnd() && !t.contains(lookAlikes.at(i).unicode()))
                    t.insert(lookAlikes.at(i).unicode(), it.value());
            }
        }
        // Radicals the fonts at hand do not draw: their compatibility form.
        for (QChar r : QStringView(lookAlikes).first(radicals)) {
            if (t.contains(r.unicode()))
                continue;
            const QString d = QString(r).normalized(QString::NormalizationForm_KC);
            if (d.size() == 1 && d.at(0).unicode() >= 0x4E00 && d.at(0).unicode() <= 0x9FFF)
                t.insert(r.unicode(), d.at(0).unicode());
        }
        return t;
    }();
    return table;
}

QByteArray inflateAll(const QByteArray &in, bool *ok)
{
    *ok = false;
    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        return {};
    QByteArray out;
    char buf[65536];
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    s.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef *>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - s.avail_out));
        if (rc == Z_BUF_ERROR && s.avail_in == 0)
            break;
    }
    inflateEnd(&s);
    *ok = rc == Z_STREAM_END;
    return out;
}

QString hexToText(const QByteArray &hex)
{
    QString s;
    for (int i = 0; i + 4 <= hex.size(); i += 4)
        s += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    return s;
}

QByteArray textToHex(const QString &s)
{
    QByteArray out;
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
    return out;
}

// Reads <hex> tokens and [ ] of a CMap body.
struct CMapReader {
    const QByteArray &text;
    int pos;
    // Next token: "<...>" (the hex digits), "[" or "]"; empty at the end.
    QByteArray next(int end)
    {
        while (pos < end && text.at(pos) != '<' && text.at(pos) != '[' && text.at(pos) != ']')
            ++pos;
        if (pos >= end)
            return {};
        const char c = text.at(pos);
        if (c != '<')
            return QByteArray(1, text.at(pos++));
        const int close = text.indexOf('>', pos);
        if (close < 0 || close >= end) {
            pos = end;
            return {};
        }
        QByteArray hex = text.mid(pos + 1, close - pos - 1).trimmed();
        pos = close + 1;
        return hex.isEmpty() ? QByteArray("0") : hex;
    }
};

// The CMap with look-alikes turned into their common ideographs; empty when nothing changes.
QByteArray mendCMap(const QByteArray &cmap)
{
    const int a = int(cmap.indexOf("beginbfchar")), b = int(cmap.indexOf("beginbfrange"));
    const int first = a < 0 ? b : b < 0 ? a : qMin(a, b);
    if (first < 0)
        return {};
    // The block's count stands on its line before the keyword.
    const int headEnd = int(cmap.lastIndexOf('\n', first)) + 1;
    QMap<uint, QString> map;
    int lastEnd = first;
    int at = first;
    while (true) {
        const int c = cmap.indexOf("beginbfchar", at);
        const int r = cmap.indexOf("beginbfrange", at);
        if (c < 0 && r < 0)
            break;
        const bool isRange = c < 0 || (r >= 0 && r < c);
        const int start = isRange ? r + 12 : c + 11;
        const int end = cmap.indexOf(isRange ? "endbfrange" : "endbfchar", start);
        if (end < 0)
            return {};
        CMapReader rd{cmap, start};
        while (true) {
            const QByteArray src = rd.next(end);
            if (src.isEmpty())
                break;
            if (!isRange) {
                map.insert(src.toUInt(nullptr, 16), hexToText(rd.next(end)));
                continue;
            }
            const uint lo = src.toUInt(nullptr, 16);
            const uint hi = rd.next(end).toUInt(nullptr, 16);
            const QByteArray dst = rd.next(end);
            if (dst == "[") {
                for (uint code = lo;; ++code) {
                    const QByteArray d = rd.next(end);
                    if (d.isEmpty() || d == "]")
                        break;
                    map.insert(code, hexToText(d));
                }
            } else {
                QString base = hexToText(dst);
                for (uint code = lo; code <= hi && !base.isEmpty(); ++code) {
                    map.insert(code, base);
                    base.back() = QChar(char16_t(base.back().unicode() + 1));
                }
            }
        }
        at = end;
        lastEnd = end + (isRange ? 10 : 9);
    }
    const QHash<char16_t, char16_t> &lookAlikes = lookAlikeIdeographs();
    bool changed = false;
    for (QString &t : map) {
        if (t.size() != 1)
            continue;
        const auto it = lookAlikes.constFind(t.at(0).unicode());
        if (it != lookAlikes.constEnd()) {
            t = QString(QChar(it.value()));
            changed = true;
        }
    }
    if (!changed)
        return {};
    QByteArray out = cmap.left(headEnd);
    auto it = map.constBegin();
    while (it != map.constEnd()) {
        QByteArray block;
        int n = 0;
        for (; it != map.constEnd() && n < 100; ++it, ++n)
            block += '<' + QByteArray::number(it.key(), 16).toUpper().rightJustified(4, '0') + "> <" +
                     textToHex(it.value()) + ">\n";
        out += QByteArray::number(n) + " beginbfchar\n" + block + "endbfchar\n";
    }
    out += cmap.mid(lastEnd);
    return out;
}

struct PdfObject {
    int number = 0;
    qint64 offset = 0;
};

} // namespace

QStringList PrintFontFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"), QStringLiteral("Noto Sans SC"),
            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
            QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"), QStringLiteral("DejaVu Sans")};
}

QString TickMark(bool ticked)
{
    return ticked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
}

QString TickMarkOf(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return TickMark(stored.toBool());
    const QString t = stored.toString().trimmed();
    return TickMark(t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("Y")
                    || t == QLatin1String("1") || t == TickMark(true));
}

QFont PrintFont(const QString &family, double pointSize, bool bold)
{
    QFont f;
    QStringList families;
    if (!family.isEmpty())
        families << family;
    families << PrintFontFamilies();
    f.setFamilies(families);
    f.setPointSizeF(pointSize > 0 ? std::min(pointSize, 144.0) : 9);   // no larger than can be drawn
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {

// A character of a run that stays on one line: Latin letters, digits and signs
// (a code, a size such as "1.0mm*1250", a number, a date).
bool holdsTogether(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F;
}

// A Chinese character: a run of them is a word or a name («宏达五金厂», «该货品»),
// which a line keeps together as it keeps a Latin word.
bool isHan(QChar c)
{
    return c.script() == QChar::Script_Han;
}

// Where a line may begin: the line-break opportunities Qt finds, except inside
// a run of holdsTogether characters (Qt offers one after the "1." of a text that
// starts "1.0mm*1250") and inside a run of Chinese characters (Qt offers one
// between any two): a Chinese text breaks after its punctuation and at spaces.
QVector<bool> breakOpportunities(const QString &s)
{
    QVector<bool> at(s.size() + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, s);
    for (qsizetype p = finder.toNextBoundary(); p > 0 && p < s.size(); p = finder.toNextBoundary()) {
        const QChar before = s.at(p - 1), after = s.at(p);
        at[p] = !(holdsTogether(before) && holdsTogether(after)) && !(isHan(before) && isHan(after));
    }
    return at;
}

// The text with a line separator where each line ends: a line ends at the
// last opportunity that fits the width; a run wider than the line is broken
// between characters where the line is full.
QString withLineBreaks(const QString &s, const QFontMetricsF &fm, double width)
{
    const QVector<bool> opportunity = breakOpportunities(s);
    // The width of s[from, to) as a line shows it (spaces at its end hang).
    auto lineWidth = [&](qsizetype from, qsizetype to) {
        while (to > from && s.at(to - 1).isSpace())
            --to;
        return fm.horizontalAdvance(s.mid(from, to - from));
    };
    QString out;
    qsizetype from = 0;
    while (from < s.size()) {
        qsizetype paragraphEnd = s.indexOf(QChar::LineSeparator, from);
        if (paragraphEnd < 0)
            paragraphEnd = s.size();
        qsizetype end = paragraphEnd;
        if (lineWidth(from, end) > width) {
            qsizetype fits = -1, first = -1;
            for (qsizetype p = from + 1; p < paragraphEnd; ++p) {
                if (!opportunity.at(p))
                    continue;
                if (first < 0)
                    first = p;
                if (lineWidth(from, p) > width)
                    break;
                fits = p;
            }
            end = fits > 0 ? fits : first > 0 ? first : paragraphEnd;
            if (fits < 0) {
                qsizetype cut = from + 1;
                while (cut < end && lineWidth(from, cut + 1) <= width)
                    ++cut;
                if (cut < end && s.at(cut).isLowSurrogate())
                    ++cut;
                end = cut;
            }
        }
        out += QStringView(s).mid(from, end - from);
        if (end < paragraphEnd) {
            out += QChar::LineSeparator;
            from = end;
        } else {
            if (paragraphEnd < s.size())
                out += QChar::LineSeparator;
            from = paragraphEnd + 1;
        }
    }
    return out;
}

// Lays the text out in lines of the width; answers the height. With
// Qt::TextWordWrap (or Qt::TextWrapAnywhere) lines end as withLineBreaks says.
double layOut(QTextLayout &layout, const QString &text, int flags, double width, QPaintDevice *device)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    s.replace(u'\n', QChar::LineSeparator);
    s.replace(u'\t', u' ');
    if (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere))
        s = withLineBreaks(s, QFontMetricsF(layout.font(), device), width);
    layout.setText(s);
    QTextOption option;
    option.setAlignment(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

void DrawPrintText(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty())
        return;
    QTextLayout layout(QString(), painter.font(), painter.device());
    const double height = layOut(layout, text, flags, rect.width(), painter.device());
    double top = rect.top();
    if (flags & Qt::AlignVCenter)
        top += (rect.height() - height) / 2;
    else if (flags & Qt::AlignBottom)
        top += rect.height() - height;
    const QPointF origin(rect.left(), top);
    for (QGlyphRun run : layout.glyphRuns()) {
        useOwnGlyphs(run);
        painter.drawGlyphRun(origin, run);
    }
}

double PrintTextHeight(const QFont &font, QPaintDevice *device, double width, const QString &text, bool wrap)
{
    QTextLayout layout(QString(), font, device);
    return layOut(layout, text.isEmpty() ? QStringLiteral(" ") : text, wrap ? Qt::TextWordWrap | Qt::TextWrapAnywhere : 0,
                  width, device);
}

QStringList PrintTextLines(const QFont &font, QPaintDevice *device, double width, const QString &text)
{
    QTextLayout layout(QString(), font, device);
    layOut(layout, text, Qt::TextWordWrap, width, device);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString piece = layout.text().mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines << piece;
    }
    return lines;
}

double FittingPointSize(const QFont &font, QPaintDevice *device, double width, const QString &text)
{
    const double own = font.pointSizeF();
    if (own <= kLeastFittingPoints || text.isEmpty())
        return own;
    // The runs that a line never breaks, widest first to try.
    QStringList runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!holdsTogether(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && holdsTogether(text.at(end)))
            ++end;
        runs << text.mid(i, end - i);
        i = end;
    }
    auto widest = [&](double points) {
        QFont f = font;
        f.setPointSizeF(points);
        const QFontMetricsF fm(f, device);
        double w = 0;
        for (const QString &r : std::as_const(runs))
            w = qMax(w, fm.horizontalAdvance(r));
        return w;
    };
    if (runs.isEmpty())
        return own;
    const double atOwn = widest(own);
    if (atOwn <= width)
        return own;
    // Nearly in proportion; then down in half points until the runs fit.
    double points = qMax(kLeastFittingPoints, std::floor(own * width / atOwn * 2) / 2);
    while (points > kLeastFittingPoints && widest(points) > width)
        points = qMax(kLeastFittingPoints, points - 0.5);
    return points;
}

bool MendPdfTextMap(const QString &pdfFile)
{
    QFile in(pdfFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = in.readAll();
    in.close();

    // The cross-reference table tells where each object starts.
    const int sx = pdf.lastIndexOf("startxref");
    if (sx < 0)
        return true;   // a structure this pass does not know: left as it is
    const qint64 xrefPos = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (xrefPos <= 0 || xrefPos >= pdf.size() || !pdf.mid(xrefPos, 4).startsWith("xref"))
        return true;   // a structure this pass does not know: left as it is
    const int trailerPos = pdf.indexOf("trailer", int(xrefPos));
    if (trailerPos < 0)
        return true;   // a structure this pass does not know: left as it is
    QList<PdfObject> objects;
    int maxNumber = 0;
    {
        const QList<QByteArray> lines = pdf.mid(xrefPos + 4, trailerPos - xrefPos - 4).split('\n');
        int number = 0;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2) {
                number = parts.at(0).toInt();
                continue;
            }
            if (parts.size() >= 3) {
                if (parts.at(2) == "n")
                    objects << PdfObject{number, parts.at(0).toLongLong()};
                maxNumber = qMax(maxNumber, number);
                ++number;
            }
        }
    }
    if (objects.isEmpty())
        return true;   // a structure this pass does not know: left as it is
    std::sort(objects.begin(), objects.end(), [](const PdfObject &a, const PdfObject &b) { return a.offset < b.offset; });

    QByteArray out = pdf.left(objects.first().offset);
    QMap<int, qint64> newOffsets;
    bool changed = false;
    for (int i = 0; i < objects.size(); ++i) {
        const qint64 from = objects.at(i).offset;
        const qint64 to = i + 1 < objects.size() ? objects.at(i + 1).offset : xrefPos;
        QByteArray chunk = pdf.mid(from, to - from);
        const int streamAt = chunk.indexOf("stream");
        const int endAt = chunk.lastIndexOf("endstream");
        if (streamAt > 0 && endAt > streamAt) {
            int dataAt = streamAt + 6;
            if (chunk.at(dataAt) == '\r')
                ++dataAt;
            if (chunk.at(dataAt) == '\n')
                ++dataAt;
            const QByteArray dict = chunk.left(streamAt);
            QByteArray data = chunk.mid(dataAt, endAt - dataAt);
            bool ok = true;
            if (dict.contains("/FlateDecode"))
                data = inflateAll(data, &ok);
            if (ok && data.contains("begincmap") && (data.contains("beginbfrange") || data.contains("beginbfchar"))) {
                const QByteArray mended = mendCMap(data);
                if (!mended.isEmpty()) {
                    const int objEnd = chunk.indexOf("obj");
                    chunk = chunk.left(objEnd + 3) + "\n<<\n/Length " + QByteArray::number(mended.size()) +
                            "\n>>\nstream\n" + mended + "\nendstream\nendobj\n";
                    changed = true;
                }
            }
        }
        newOffsets.insert(objects.at(i).number, out.size());
        out += chunk;
    }
    if (!changed)
        return true;
    const qint64 newXref = out.size();
    out += "xref\n0 " + QByteArray::number(maxNumber + 1) + "\n";
    for (int n = 0; n <= maxNumber; ++n) {
        const auto it = newOffsets.constFind(n);
        if (it == newOffsets.constEnd())
            out += "0000000000 65535 f \n";
        else
            out += QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
    }
    out += pdf.mid(trailerPos, sx - trailerPos);
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";

    QSaveFile save(pdfFile);
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size())
        return false;
    return save.commit();
}

} // namespace Report
