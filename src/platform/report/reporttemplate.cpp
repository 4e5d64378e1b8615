/*
 * Turns the JSON text of a report template into a Template and back, and finds and loads template
 * files. LoadTemplateFile reads the bytes and hands them to ParseTemplate, which walks the JSON
 * tree with one Reader: its methods go from page and bands down to rows, cells and columns, and
 * they share a single error text that is checked once at the end. TemplateToText goes the other
 * way through small text helpers and leaves out most values that the Reader would fill in by
 * itself. The two name tables serve both directions, so a paper or band kind has to be listed
 * there to survive a round trip.
 */
#include "platform/report/reporttemplate.h"

#include "platform/shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>

namespace Report {

namespace {

// Pairs a paper's name in the JSON with Qt's ID. Reading ignores the case of the name ("a4"
// works); writing uses the spelling given here.
struct PageSizeName {
    const char *name;
    QPageSize::PageSizeId id;
};
constexpr PageSizeName kPageSizes[] = {
    {"A3", QPageSize::A3}, {"A4", QPageSize::A4},         {"A5", QPageSize::A5},
    {"B5", QPageSize::B5}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal},
};

// Pairs a band's name in the JSON with its kind. Names are compared exactly, case included. A kind
// without an entry would be written with an empty name, which Reader::band() then refuses.
struct BandName {
    const char *name;
    BandKind kind;
};
constexpr BandName kBands[] = {
    {"title", BandKind::Title},     {"pageHeader", BandKind::PageHeader}, {"header", BandKind::Header},
    {"detail", BandKind::Detail},   {"summary", BandKind::Summary},       {"pageFooter", BandKind::PageFooter},
};

// Errors found while reading the JSON tree; the first one is reported.
class Reader {
public:
    // Empty as long as everything read so far was valid; ParseTemplate takes any text here as
    // failure of the whole template.
    QString error;

    // Keeps the first error only, since later ones may just follow from it. Reading goes on after
    // a failure with default values, so callers need not stop; the result is thrown away at the
    // end.
    bool fail(const QString &where, const QString &what)
    {
        if (error.isEmpty())
            error = where + QStringLiteral("：") + what;
        return false;
    }

    // A missing key and an explicit null both give the default without an error. A wrong type or a
    // negative number records an error and also returns the default, so the caller always gets a
    // usable value.
    double number(const QJsonObject &o, const char *key, double def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        // Zero is allowed, because several sizes use 0 for "not set"; fields with a higher
        // minimum, such as the font size, are checked by their callers.
        if (!v.isDouble() || v.toDouble() < 0) {
            fail(where, QStringLiteral("“%1”应为不小于 0 的数字").arg(QLatin1String(key)));
            return def;
        }
        // Sizes are taken no larger than can be drawn: font sizes in points,
        // lengths in millimetres (the largest paper there is).
        const double most = std::strcmp(key, "size") == 0 ? MaxFontSize : MaxLength;
        // Too large a value is cut down silently instead of being refused: a "size" of 200 becomes
        // 144, a "width" of 5000 becomes 2000. The key alone picks the limit, so a new font size
        // key under another name would get the limit for lengths.
        return std::min(v.toDouble(), most);
    }
    static constexpr double MaxFontSize = 144;
    static constexpr double MaxLength = 2000;
    // Only JSON true and false are accepted; 0, 1 or "true" as text are errors. Missing or null
    // gives the default.
    bool boolean(const QJsonObject &o, const char *key, bool def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isBool()) {
            fail(where, QStringLiteral("“%1”应为 true 或 false").arg(QLatin1String(key)));
            return def;
        }
        return v.toBool();
    }
    // Numbers are not converted to text but reported as errors. An empty string that is present is
    // returned as it is, not replaced by the default.
    QString text(const QJsonObject &o, const char *key, const QString &def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isString()) {
            fail(where, QStringLiteral("“%1”应为文字").arg(QLatin1String(key)));
            return def;
        }
        return v.toString();
    }
    // An empty string counts as missing here and gives the default; the words are matched in lower
    // case only.
    Align align(const QJsonObject &o, Align def, const QString &where)
    {
        const QString a = text(o, "align", QString(), where);
        if (a.isEmpty())
            return def;
        if (a == QLatin1String("left"))
            return Align::Left;
        if (a == QLatin1String("center"))
            return Align::Center;
        if (a == QLatin1String("right"))
            return Align::Right;
        fail(where, QStringLiteral("“align”应为 left、center 或 right"));
        return def;
    }

    // A cell is either a plain string, which sets only the text and leaves all else at its
    // default, or an object. cellText() writes the short form under the matching condition.
    Cell cell(const QJsonValue &v, const QString &where)
    {
        Cell c;
        if (v.isString()) {
            c.text = v.toString();
            return c;
        }
        if (!v.isObject()) {
            fail(where, QStringLiteral("单元应为文字或对象"));
            return c;
        }
        const QJsonObject o = v.toObject();
        c.text = text(o, "text", QString(), where);
        c.width = number(o, "width", 0, where);
        c.align = align(o, Align::Left, where);
        c.size = number(o, "size", 0, where);
        c.bold = boolean(o, "bold", false, where);
        c.border = boolean(o, "border", false, where);
        return c;
    }

    // Accepts three forms: a list of cells, an object with "cells" and an optional "height", or a
    // single string as a row of one cell. All three end up in the same list, so the loop below
    // handles them alike.
    Row row(const QJsonValue &v, const QString &where)
    {
        Row r;
        QJsonArray cells;
        if (v.isArray()) {
            cells = v.toArray();
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            r.height = number(o, "height", 0, where);
            const QJsonValue cv = o.value(QLatin1String("cells"));
            if (!cv.isArray()) {
                fail(where, QStringLiteral("行缺少“cells”列表"));
                return r;
            }
            cells = cv.toArray();
        } else if (v.isString()) {
            cells.append(v);
        } else {
            fail(where, QStringLiteral("行应为单元列表或对象"));
            return r;
        }
        // The position is added to the caller's, counting from 1, so an error in a nested cell
        // reads like "第2个区段第1行第3个单元".
        for (int i = 0; i < cells.size(); ++i)
            r.cells << cell(cells.at(i), where + QStringLiteral("第%1个单元").arg(i + 1));
        return r;
    }

    // Unlike a cell, a column has no short form and must be an object.
    Column column(const QJsonValue &v, const QString &where)
    {
        Column c;
        if (!v.isObject()) {
            fail(where, QStringLiteral("栏目应为对象"));
            return c;
        }
        const QJsonObject o = v.toObject();
        c.caption = text(o, "caption", QString(), where);
        c.field = text(o, "field", QString(), where);
        c.text = text(o, "text", QString(), where);
        c.format = text(o, "format", QString(), where);
        c.width = number(o, "width", 0, where);
        c.align = align(o, Align::Left, where);
        c.sum = boolean(o, "sum", false, where);
        // A sum is tied to a dataset field; a column that has only "text" gives no field to add
        // up.
        if (c.sum && c.field.isEmpty())
            fail(where, QStringLiteral("合计的栏目须指定“field”"));
        return c;
    }

    // Reads the kind first, because it decides which other keys are looked at: a detail band takes
    // its dataset and columns, every other kind takes rows. Keys that don't belong to the kind are
    // ignored without an error.
    Band band(const QJsonValue &v, const QString &where)
    {
        Band b;
        if (!v.isObject()) {
            fail(where, QStringLiteral("区段应为对象"));
            return b;
        }
        const QJsonObject o = v.toObject();
        const QString kind = text(o, "band", QString(), where);
        bool known = false;
        for (const BandName &n : kBands) {
            if (kind == QLatin1String(n.name)) {
                b.kind = n.kind;
                known = true;
            }
        }
        // Without a known kind the rest can't be interpreted, so reading this band ends here.
        if (!known) {
            fail(where, QStringLiteral("未知的区段类型“%1”").arg(kind));
            return b;
        }
        b.size = number(o, "size", 0, where);
        b.bold = boolean(o, "bold", false, where);
        if (b.kind == BandKind::PageHeader)
            b.firstPage = boolean(o, "firstPage", true, where);
        if (b.kind == BandKind::Detail) {
            b.dataset = text(o, "dataset", QString(), where);
            if (b.dataset.isEmpty())
                fail(where, QStringLiteral("明细区段须指定“dataset”"));
            // Falls back to the caption a new Band already carries, so that default is kept in the
            // type and not repeated here.
            b.sumCaption = text(o, "sumCaption", b.sumCaption, where);
            b.grid = boolean(o, "grid", true, where);
            b.columnHeader = boolean(o, "columnHeader", true, where);
            const QJsonValue cols = o.value(QLatin1String("columns"));
            // A detail band needs at least one column, whereas the "rows" of other bands may be an
            // empty list.
            if (!cols.isArray() || cols.toArray().isEmpty()) {
                fail(where, QStringLiteral("明细区段须有“columns”列表"));
                return b;
            }
            const QJsonArray a = cols.toArray();
            for (int i = 0; i < a.size(); ++i)
                b.columns << column(a.at(i), where + QStringLiteral("第%1栏").arg(i + 1));
        } else {
            const QJsonValue rows = o.value(QLatin1String("rows"));
            if (!rows.isArray()) {
                fail(where, QStringLiteral("区段须有“rows”列表"));
                return b;
            }
            const QJsonArray a = rows.toArray();
            for (int i = 0; i < a.size(); ++i)
                b.rows << row(a.at(i), where + QStringLiteral("第%1行").arg(i + 1));
        }
        return b;
    }

    // Fills only the page part of the template. Without a "page" key the template keeps the paper,
    // orientation and margins it was created with; a null "page" is an error.
    void page(const QJsonObject &root, Template &t)
    {
        const QString where = QStringLiteral("page");
        const QJsonValue pv = root.value(QLatin1String("page"));
        if (pv.isUndefined())
            return;
        if (!pv.isObject()) {
            fail(where, QStringLiteral("应为对象"));
            return;
        }
        const QJsonObject p = pv.toObject();
        // "size" has two forms, a name from kPageSizes or an object with width and height in
        // millimetres, so it is taken as a raw value instead of through text() or number().
        const QJsonValue size = p.value(QLatin1String("size"));
        if (size.isString()) {
            bool found = false;
            for (const PageSizeName &n : kPageSizes) {
                if (size.toString().compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
                    t.pageSize = n.id;
                    found = true;
                }
            }
            if (!found)
                fail(where, QStringLiteral("未知的纸张“%1”").arg(size.toString()));
        } else if (size.isObject()) {
            const double w = number(size.toObject(), "width", 0, where);
            const double h = number(size.toObject(), "height", 0, where);
            // A missing width or height was read as 0 and is caught here as well. The size is
            // still stored afterwards, which does no harm since the recorded error discards the
            // template.
            if (w < 20 || h < 20)
                fail(where, QStringLiteral("纸张宽度和高度应不小于 20 毫米"));
            t.pageSize = QPageSize::Custom;
            t.customSize = QSizeF(w, h);
        } else if (!size.isUndefined()) {
            fail(where, QStringLiteral("“size”应为纸张名称或 {width, height}"));
        }
        // A page object without "orientation" is portrait. An empty string is not treated as
        // missing here and is reported.
        const QString o = text(p, "orientation", QStringLiteral("portrait"), where);
        if (o == QLatin1String("landscape"))
            t.orientation = QPageLayout::Landscape;
        else if (o == QLatin1String("portrait"))
            t.orientation = QPageLayout::Portrait;
        else
            fail(where, QStringLiteral("“orientation”应为 portrait 或 landscape"));
        const QJsonValue m = p.value(QLatin1String("margins"));
        // One number applies to all four sides: 10 gives 10 mm left, top, right and bottom. A list
        // must have exactly four entries, in the order of the QMarginsF constructor.
        if (m.isDouble()) {
            const double v = m.toDouble();
            t.margins = QMarginsF(v, v, v, v);
        } else if (m.isArray() && m.toArray().size() == 4) {
            const QJsonArray a = m.toArray();
            t.margins = QMarginsF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
        } else if (!m.isUndefined()) {
            fail(where, QStringLiteral("“margins”应为一个数或 [左, 上, 右, 下]"));
        }
        // Checked after both forms because margins are not read through number(), which would have
        // refused negative values.
        if (t.margins.left() < 0 || t.margins.top() < 0 || t.margins.right() < 0 || t.margins.bottom() < 0)
            fail(where, QStringLiteral("页边距不能为负数"));
    }
};

// The writer keeps the keys in a reader's order and puts each cell and column
// on one line, so that a template reads well in the designer.
QString jsonScalar(const QJsonValue &v)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
    // and the brackets are cut off again: ["a"] is 5 bytes, and the 3 bytes from index 1 are "a"
    // with its quotes. This leaves all escaping of quotes and control characters to Qt.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

using Pairs = QList<QPair<QString, QString>>;   // key, JSON text of the value

// The values must already be JSON text, since only the keys are escaped here. That lets a value be
// a nested object or list, as the page size and a row's cells are. QJsonObject would sort the
// keys; the list keeps them in the order given.
QString inlineObject(const Pairs &pairs)
{
    QStringList parts;
    for (const auto &[k, v] : pairs)
        parts << jsonScalar(k) + QStringLiteral(": ") + v;
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString alignText(Align a)
{
    return jsonScalar(a == Align::Center ? QStringLiteral("center")
                      : a == Align::Right ? QStringLiteral("right")
                                          : QStringLiteral("left"));
}

// Rounds to one decimal so that sizes stay short in the text: 12.34 becomes 123 tenths and is
// written as 12.3. Finer fractions are lost when a template is written and read again.
QString numberText(double v)
{
    return jsonScalar(qRound(v * 10) / 10.0);
}

// Writes a plain string when only the text is set, otherwise an object with just the settings that
// differ from the defaults in Reader::cell(). If a default changes there, the tests here must
// change with it.
QString cellText(const Cell &c)
{
    if (c.width == 0 && c.align == Align::Left && c.size == 0 && !c.bold && !c.border)
        return jsonScalar(c.text);
    Pairs p{{QStringLiteral("text"), jsonScalar(c.text)}};
    if (c.width > 0)
        p.append({QStringLiteral("width"), numberText(c.width)});
    if (c.align != Align::Left)
        p.append({QStringLiteral("align"), alignText(c.align)});
    if (c.size > 0)
        p.append({QStringLiteral("size"), numberText(c.size)});
    if (c.bold)
        p.append({QStringLiteral("bold"), QStringLiteral("true")});
    if (c.border)
        p.append({QStringLiteral("border"), QStringLiteral("true")});
    return inlineObject(p);
}

// A row without its own height is written as a bare list, which Reader::row() reads back with the
// height left at its default.
QString rowText(const Row &r)
{
    QStringList cells;
    for (const Cell &c : r.cells)
        cells << cellText(c);
    const QString list = QLatin1Char('[') + cells.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (r.height <= 0)
        return list;
    return inlineObject({{QStringLiteral("height"), numberText(r.height)}, {QStringLiteral("cells"), list}});
}

// The caption is written even when empty; the other keys appear only when they differ from what
// Reader::column() assumes for a missing key.
QString columnText(const Column &c)
{
    Pairs p{{QStringLiteral("caption"), jsonScalar(c.caption)}};
    if (!c.field.isEmpty())
        p.append({QStringLiteral("field"), jsonScalar(c.field)});
    if (!c.text.isEmpty())
        p.append({QStringLiteral("text"), jsonScalar(c.text)});
    if (!c.format.isEmpty())
        p.append({QStringLiteral("format"), jsonScalar(c.format)});
    if (c.width > 0)
        p.append({QStringLiteral("width"), numberText(c.width)});
    if (c.align != Align::Left)
        p.append({QStringLiteral("align"), alignText(c.align)});
    if (c.sum)
        p.append({QStringLiteral("sum"), QStringLiteral("true")});
    return inlineObject(p);
}

// Puts each item on its own line, two spaces deeper than the indent, with the closing bracket at
// the indent itself. The opening bracket gets no indent because it follows the key on the same
// line.
QString listText(const QStringList &items, const QString &indent)
{
    if (items.isEmpty())
        return QStringLiteral("[]");
    return QStringLiteral("[\n") + indent + QStringLiteral("  ") +
           items.join(QStringLiteral(",\n") + indent + QStringLiteral("  ")) + QLatin1Char('\n') + indent +
           QLatin1Char(']');
}

} // namespace

// The reverse of the name lookup in Reader::band(); empty for a kind that has no entry in kBands.
QString BandKindName(BandKind kind)
{
    for (const BandName &n : kBands) {
        if (n.kind == kind)
            return QLatin1String(n.name);
    }
    return QString();
}

QPageSize Template::PageSize() const
{
    // ExactMatch keeps Qt from replacing a custom size by a standard paper that is merely close to
    // it, for example 211 x 297 mm by A4.
    if (pageSize == QPageSize::Custom)
        return QPageSize(customSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageSize(pageSize);
}

// The layout carries zero margins, so its paint area is the whole sheet; the template's own
// margins are not part of it and have to be applied separately.
QPageLayout Template::PageLayout() const
{
    return QPageLayout(PageSize(), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Returns the first band of the kind in template order, or null if there is none. The pointer
// leads into the bands list and is valid only while that list is unchanged.
const Band *Template::FindBand(BandKind kind) const
{
    for (const Band &b : bands) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

// The result is built in a local Template and copied to out only when everything was valid, so a
// failed parse leaves out untouched. The error pointer may be null.
bool ParseTemplate(const QByteArray &text, Template &out, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error) {
            const QByteArray before = text.left(pe.offset);
            const int line = before.count('\n') + 1;
            const int col = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
            *error = QStringLiteral("第%1行第%2列：%3").arg(line).arg(col).arg(pe.errorString());
        }
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("模板应为一个 JSON 对象");
        return false;
    }
    const QJsonObject root = doc.object();
    Reader r;
    Template t;
    t.title = r.text(root, "title", QString(), QStringLiteral("title"));
    r.page(root, t);
    const QJsonValue fv = root.value(QLatin1String("font"));
    if (fv.isObject()) {
        t.fontFamily = r.text(fv.toObject(), "family", QString(), QStringLiteral("font"));
        // A font object without "size" gets 9 points, which passes the check below; an explicit 0
        // does not.
        t.fontSize = r.number(fv.toObject(), "size", 9, QStringLiteral("font"));
        if (t.fontSize < 3)
            r.fail(QStringLiteral("font"), QStringLiteral("字号应不小于 3"));
    } else if (!fv.isUndefined()) {
        r.fail(QStringLiteral("font"), QStringLiteral("应为对象 {family, size}"));
    }
    const QJsonValue bv = root.value(QLatin1String("bands"));
    // "bands" is the one key a template must have, though the list may be empty.
    if (!bv.isArray()) {
        r.fail(QStringLiteral("bands"), QStringLiteral("模板须有“bands”列表"));
    } else {
        const QJsonArray a = bv.toArray();
        for (int i = 0; i < a.size(); ++i)
            t.bands << r.band(a.at(i), QStringLiteral("第%1个区段").arg(i + 1));
    }
    // The Reader's methods don't stop the parse themselves, so this single test decides for the
    // title, page, font and all bands. It must come before out is assigned.
    if (!r.error.isEmpty()) {
        if (error)
            *error = r.error;
        return false;
    }
    out = t;
    return true;
}

// The text is put together by hand, with nesting kept in line by fixed indents: bands start at 4
// spaces, their keys at 6, and columns and rows at 8. An indent passed to listText() must
// therefore match the level of the key that holds the list.
QByteArray TemplateToText(const Template &tpl)
{
    QStringList top;
    if (!tpl.title.isEmpty())
        top << QStringLiteral("\"title\": ") + jsonScalar(tpl.title);
    QString size;
    if (tpl.pageSize == QPageSize::Custom) {
        size = inlineObject({{QStringLiteral("width"), numberText(tpl.customSize.width())},
                             {QStringLiteral("height"), numberText(tpl.customSize.height())}});
    } else {
        // A paper that is not in kPageSizes is written as A4, because the Reader would refuse an
        // unknown name.
        QString name = QStringLiteral("A4");
        for (const PageSizeName &n : kPageSizes) {
            if (n.id == tpl.pageSize)
                name = QLatin1String(n.name);
        }
        size = jsonScalar(name);
    }
    const QString margins = QStringLiteral("[%1, %2, %3, %4]")
                                .arg(numberText(tpl.margins.left()), numberText(tpl.margins.top()),
                                     numberText(tpl.margins.right()), numberText(tpl.margins.bottom()));
    top << QStringLiteral("\"page\": ") +
               inlineObject({{QStringLiteral("size"), size},
                             {QStringLiteral("orientation"),
                              jsonScalar(tpl.orientation == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                                                   : QStringLiteral("portrait"))},
                             {QStringLiteral("margins"), margins}});
    // The family is left out when empty, but the size is always written, so the font object is
    // never empty.
    Pairs font;
    if (!tpl.fontFamily.isEmpty())
        font.append({QStringLiteral("family"), jsonScalar(tpl.fontFamily)});
    font.append({QStringLiteral("size"), numberText(tpl.fontSize)});
    top << QStringLiteral("\"font\": ") + inlineObject(font);

    QStringList bands;
    for (const Band &b : tpl.bands) {
        QStringList lines{QStringLiteral("\"band\": ") + jsonScalar(BandKindName(b.kind))};
        if (b.size > 0)
            lines << QStringLiteral("\"size\": ") + numberText(b.size);
        if (b.bold)
            lines << QStringLiteral("\"bold\": true");
        // Only a page header reads "firstPage", so it is written for that kind alone, and only
        // when it differs from the default of true.
        if (b.kind == BandKind::PageHeader && !b.firstPage)
            lines << QStringLiteral("\"firstPage\": false");
        if (b.kind == BandKind::Detail) {
            lines << QStringLiteral("\"dataset\": ") + jsonScalar(b.dataset);
            // Left out when it equals this text, in which case Reader::band() falls back to the
            // caption of a new Band. The two have to stay the same, or the caption would change on
            // a round trip.
            if (b.sumCaption != QStringLiteral("合计"))
                lines << QStringLiteral("\"sumCaption\": ") + jsonScalar(b.sumCaption);
            if (!b.grid)
                lines << QStringLiteral("\"grid\": false");
            if (!b.columnHeader)
                lines << QStringLiteral("\"columnHeader\": false");
            QStringList cols;
            for (const Column &c : b.columns)
                cols << columnText(c);
            lines << QStringLiteral("\"columns\": ") + listText(cols, QStringLiteral("      "));
        } else {
            QStringList rows;
            for (const Row &r : b.rows)
                rows << rowText(r);
            lines << QStringLiteral("\"rows\": ") + listText(rows, QStringLiteral("      "));
        }
        bands << QStringLiteral("{\n      ") + lines.join(QStringLiteral(",\n      ")) + QStringLiteral("\n    }");
    }
    top << QStringLiteral("\"bands\": ") + listText(bands, QStringLiteral("  "));
    return (QStringLiteral("{\n  ") + top.join(QStringLiteral(",\n  ")) + QStringLiteral("\n}\n")).toUtf8();
}

// Makes a cleaned path with forward slashes from a template name. Absolute paths keep their place;
// relative ones are put in the Report folder of the program directory.
QString ResolveTemplatePath(const QString &fileName)
{
    QString path = fileName;
    // Done first, because the test for the "Report/" prefix below knows only forward slashes.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(path)) {
        // Names may come with or without the folder. "Report\a.json" loses its 7 leading
        // characters and becomes "a.json", so the folder isn't doubled when it is added below.
        if (path.startsWith(QLatin1String("Report/"), Qt::CaseInsensitive))
            path = path.mid(7);
        // No separator is inserted, so this relies on ProgramDir() ending with one.
        path = Shell::ProgramDir() + QStringLiteral("Report/") + path;
    }
    return QDir::cleanPath(path);
}

// Reports the outcome through the status, so a caller can tell a file that doesn't exist from one
// that can't be opened or can't be parsed. The path is set in every case, the error only for the
// last two.
TemplateFile LoadTemplateFile(const QString &path)
{
    TemplateFile f;
    f.path = path;
    QFile file(path);
    if (!file.exists()) {
        f.status = TemplateFile::Missing;
        return f;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        f.status = TemplateFile::Unreadable;
        f.error = file.errorString();
        return f;
    }
    // The raw text is kept even if parsing fails, so a broken template still comes back with its
    // content and the error, while tpl stays as it was created.
    f.text = file.readAll();
    if (ParseTemplate(f.text, f.tpl, &f.error))
        f.status = TemplateFile::Ok;
    else
        f.status = TemplateFile::Broken;
    return f;
}

} // namespace Report
