#include "platform/report/reportlayout.h"

#include "platform/report/printtext.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace Report {

namespace {

// Page numbers are known only when every page is laid out: the layout writes
// these marks and replaces them at the end.
const QString kPageMark = QStringLiteral("\x01P\x01");
const QString kPagesMark = QStringLiteral("\x01N\x01");

constexpr double kMinColumnWidth = 8;     // mm
constexpr double kMaxDefaultColumn = 60;  // mm, widest column of the default layout
constexpr double kMeasureDpi = 1200;      // the printer's and the PDF's resolution

// A sum as a print shows it: a sum that leaves rows out (a value that is no
// number) says how many, «1,234.00（不含 1 行）».
QString sumText(const Table &t, const QString &field, const QString &format)
{
    const QString text = FormatValue(t.Sum(field), format);
    const int leftOut = t.LeftOut(field);
    return leftOut > 0 ? text + QStringLiteral("（不含 %1 行）").arg(leftOut) : text;
}

// Text measurement in millimetres, at the resolution the pages are painted with.
class Measurer {
public:
    Measurer() : m_device(1, 1, QImage::Format_RGB32)
    {
        const int dpm = qRound(kMeasureDpi / 0.0254);
        m_device.setDotsPerMeterX(dpm);
        m_device.setDotsPerMeterY(dpm);
    }

    // The type size of a cell: its own, or smaller (down to 6 pt) so that its
    // codes, numbers and dates stay on one line in the width.
    double FittedSize(const QString &text, const QString &family, double size, bool bold, double widthMm)
    {
        if (text.isEmpty())
            return size;
        return FittingPointSize(ItemFont(family, size, bold), &m_device, innerWidth(widthMm), text);
    }

    // Height of a cell holding the text wrapped into the width (padding included).
    double CellHeight(const QString &text, const QString &family, double size, bool bold, double widthMm)
    {
        const QFontMetricsF &fm = metrics(family, size, bold);
        const double ppm = kMeasureDpi / 25.4;
        const double inner = innerWidth(widthMm);
        double h = fm.height();
        // Broken into lines as DrawPrintText breaks them.
        if (!text.isEmpty())
            h = qMax(h, PrintTextHeight(ItemFont(family, size, bold), &m_device, inner, text, true));
        return h / ppm + 2 * kCellPadY;
    }

    // Width of the text on one line (padding included).
    double TextWidth(const QString &text, const QString &family, double size, bool bold)
    {
        const QFontMetricsF &fm = metrics(family, size, bold);
        double w = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            w = qMax(w, fm.horizontalAdvance(line));
        return w / (kMeasureDpi / 25.4) + 2 * kCellPadX;
    }

private:
    // The width a cell's text has, in device pixels; a little slack: screens
    // and coarse printers draw text somewhat wider.
    static double innerWidth(double widthMm) { return qMax(1.0, (widthMm - 2 * kCellPadX) * 0.96) * kMeasureDpi / 25.4; }

    const QFontMetricsF &metrics(const QString &family, double size, bool bold)
    {
        const QString key = family + QLatin1Char('|') + QString::number(size) + (bold ? QLatin1Char('b') : QLatin1Char('n'));
        auto it = m_cache.find(key);
        if (it == m_cache.end())
            it = m_cache.insert(key, QFontMetricsF(ItemFont(family, size, bold), &m_device));
        return it.value();
    }

    QImage m_device;
    QHash<QString, QFontMetricsF> m_cache;
};

// Widths in mm: zero widths share what the fixed ones leave; the whole row is
// narrowed to the available width when it is wider.
QList<double> resolveWidths(const QList<double> &wanted, double available)
{
    QList<double> w = wanted;
    double fixed = 0;
    int shared = 0;
    for (double v : w) {
        if (v > 0)
            fixed += v;
        else
            ++shared;
    }
    if (shared > 0) {
        const double each = qMax(kMinColumnWidth, (available - fixed) / shared);
        for (double &v : w) {
            if (v <= 0)
                v = each;
        }
    }
    double total = 0;
    for (double v : w)
        total += v;
    if (total > available && total > 0) {
        const double f = available / total;
        for (double &v : w)
            v *= f;
    }
    return w;
}

// Where an expression is evaluated: inside a detail line or elsewhere.
struct Context {
    const Table *detail = nullptr;
    QString detailAlias;
    int row = -1;
    int line = 0;    // 1-based line number of a detail line
};

class Layouter {
public:
    Layouter(const Template &tpl, const Input &input, const QPageLayout &paper)
        : m_tpl(tpl), m_input(input), m_paper(paper)
    {
        for (const Source &s : input.sources)
            m_tables.insert(s.alias.toLower(), Table(&s));
        // The number formats the window shows its fields with, per dataset.
        for (const Source &s : input.sources) {
            const auto it = m_tables.constFind(s.alias.toLower());
            for (const ShownField &f : s.shown)
                if (!f.format.isEmpty())
                    m_shownFormats[&it.value()].insert(f.field.toLower(), f.format);
        }
        const QRectF full = paper.fullRect(QPageLayout::Millimeter);
        m_content = QRectF(full.left() + tpl.margins.left(), full.top() + tpl.margins.top(),
                           full.width() - tpl.margins.left() - tpl.margins.right(),
                           full.height() - tpl.margins.top() - tpl.margins.bottom());
        if (m_content.width() < 20 || m_content.height() < 20)
            m_content = full.adjusted(5, 5, -5, -5);   // margins that leave no page: print on the paper
        m_doc.layout = paper;
        m_doc.title = tpl.title.isEmpty() ? input.title : tpl.title;
    }

    Document Run()
    {
        // Bands flow as title, header, detail, summary; page headers and footers repeat.
        QList<const Band *> flow;
        for (BandKind kind : {BandKind::Title, BandKind::Header, BandKind::Detail, BandKind::Summary}) {
            for (const Band &b : m_tpl.bands) {
                if (b.kind == kind)
                    flow << &b;
            }
        }
        m_footerHeight = 0;
        for (const Band &b : m_tpl.bands) {
            if (b.kind == BandKind::PageFooter) {
                for (const Row &r : b.rows)
                    m_footerHeight += rowHeight(r, b, evalRow(r, {}));
            }
        }
        m_footerHeight = qMin(m_footerHeight, m_content.height() / 3);

        m_doc.pages.append(Page());
        m_y = m_pageTop = m_content.top();
        bool pageHeaderDone = false;
        for (const Band *b : flow) {
            if (b->kind != BandKind::Title && !pageHeaderDone) {
                placePageHeader();
                pageHeaderDone = true;
            }
            if (b->kind == BandKind::Detail)
                placeDetail(*b);
            else
                placeRows(*b);
        }
        if (!pageHeaderDone)
            placePageHeader();
        finishPages();
        return m_doc;
    }

private:
    double bottom() const { return m_content.bottom() - m_footerHeight; }
    double fontSize(const Band &b, double cellSize = 0) const
    {
        // No larger than can be drawn, whatever a template built in code says.
        return std::min(cellSize > 0 ? cellSize : b.size > 0 ? b.size : m_tpl.fontSize, 144.0);
    }
    Page &page() { return m_doc.pages.last(); }

    void newPage()
    {
        m_doc.pages.append(Page());
        m_y = m_content.top();
        placePageHeader();
    }

    void placePageHeader()
    {
        for (const Band &b : m_tpl.bands) {
            if (b.kind != BandKind::PageHeader || (!b.firstPage && m_doc.pages.size() == 1))
                continue;
            for (const Row &r : b.rows) {
                const QStringList texts = evalRow(r, {});
                const double h = rowHeight(r, b, texts);
                if (m_y + h > bottom())
                    break;
                addRow(r, b, texts, m_y, h);
                m_y += h;
            }
        }
        m_pageTop = m_y;
    }

    void placeRows(const Band &b)
    {
        for (const Row &r : b.rows) {
            const QStringList texts = evalRow(r, {});
            const double h = rowHeight(r, b, texts);
            if (m_y + h > bottom() && m_y > m_pageTop)
                newPage();
            addRow(r, b, texts, m_y, h);
            m_y += h;
        }
    }

    QStringList evalRow(const Row &r, const Context &ctx)
    {
        QStringList texts;
        for (const Cell &c : r.cells)
            texts << Eval(c.text, ctx);
        return texts;
    }

    double rowHeight(const Row &r, const Band &b, const QStringList &texts)
    {
        const QList<double> widths = cellWidths(r);
        double h = r.height;
        for (int i = 0; i < r.cells.size(); ++i) {
            const Cell &c = r.cells.at(i);
            const bool bold = c.bold || b.bold;
            const double size = m_measure.FittedSize(texts.at(i), m_tpl.fontFamily, fontSize(b, c.size), bold, widths.at(i));
            h = qMax(h, m_measure.CellHeight(texts.at(i), m_tpl.fontFamily, size, bold, widths.at(i)));
        }
        return h;
    }

    QList<double> cellWidths(const Row &r) const
    {
        QList<double> wanted;
        for (const Cell &c : r.cells)
            wanted << c.width;
        return resolveWidths(wanted, m_content.width());
    }

    void addRow(const Row &r, const Band &b, const QStringList &texts, double y, double h)
    {
        addRow(page(), r, b, texts, y, h);
    }

    void addRow(Page &target, const Row &r, const Band &b, const QStringList &texts, double y, double h)
    {
        const QList<double> widths = cellWidths(r);
        double x = m_content.left();
        for (int i = 0; i < r.cells.size(); ++i) {
            const Cell &c = r.cells.at(i);
            Item item;
            item.band = b.kind;
            item.rect = QRectF(x, y, widths.at(i), h);
            item.text = texts.at(i);
            item.align = c.align;
            item.fontFamily = m_tpl.fontFamily;
            item.bold = c.bold || b.bold;
            item.fontSize = m_measure.FittedSize(item.text, m_tpl.fontFamily, fontSize(b, c.size), item.bold, widths.at(i));
            item.border = c.border;
            if (!item.text.isEmpty() || item.border)
                target.items << item;
            x += widths.at(i);
        }
    }

    void placeDetail(const Band &b)
    {
        const auto it = m_tables.constFind(b.dataset.toLower());
        if (it == m_tables.constEnd() || !it->Valid())
            return;   // the caller handed no such dataset: the band prints nothing
        const Table &t = it.value();
        QList<double> wanted;
        for (const Column &c : b.columns)
            wanted << c.width;
        const QList<double> widths = resolveWidths(wanted, m_content.width());
        const double size = fontSize(b);

        QStringList captions;
        for (const Column &c : b.columns)
            captions << c.caption;
        const double captionHeight = b.columnHeader ? tableRowHeight(captions, widths, size, true) : 0;

        auto placeCaptions = [&] {
            if (!b.columnHeader)
                return;
            addTableRow(b, captions, widths, size, true, Item::ColumnCaption, -1, Align::Center);
            m_y += captionHeight;
        };

        auto lineTexts = [&](int row) {
            Context ctx{&t, b.dataset, row, row + 1};
            QStringList texts;
            for (const Column &c : b.columns) {
                if (!c.text.isEmpty()) {
                    texts << Eval(c.text, ctx);
                } else {
                    const QVariant v = t.Value(row, c.field);
                    texts << FormatValue(v, numberFormat(&t, c.field, c.format, v));
                }
            }
            return texts;
        };

        const int rows = t.RowCount();
        QStringList first = rows > 0 ? lineTexts(0) : QStringList();
        const double firstHeight = rows > 0 ? tableRowHeight(first, widths, size, b.bold) : 0;
        if (m_y + captionHeight + firstHeight > bottom() && m_y > m_pageTop)
            newPage();
        placeCaptions();
        int linesOnPage = 0;
        for (int r = 0; r < rows; ++r) {
            const QStringList texts = r == 0 ? first : lineTexts(r);
            const double h = r == 0 ? firstHeight : tableRowHeight(texts, widths, size, b.bold);
            if (m_y + h > bottom() && linesOnPage > 0) {
                newPage();
                placeCaptions();
                linesOnPage = 0;
            }
            addTableRow(b, texts, widths, size, b.bold, Item::DetailCell, r);
            m_y += h;
            ++linesOnPage;
        }

        bool anySum = false;
        for (const Column &c : b.columns)
            anySum = anySum || c.sum;
        if (!anySum)
            return;
        QStringList sums;
        bool captionPlaced = false;
        for (const Column &c : b.columns) {
            if (c.sum) {
                sums << sumText(t, c.field, numberFormat(&t, c.field, c.format, 0.0));
            } else if (!captionPlaced) {
                sums << b.sumCaption;
                captionPlaced = true;
            } else {
                sums << QString();
            }
        }
        const double h = tableRowHeight(sums, widths, size, true);
        if (m_y + h > bottom() && m_y > m_pageTop) {
            newPage();
            placeCaptions();
        }
        addTableRow(b, sums, widths, size, true, Item::SumCell, -1);
        m_y += h;
    }

    double tableRowHeight(const QStringList &texts, const QList<double> &widths, double size, bool bold)
    {
        double h = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const double fitted = m_measure.FittedSize(texts.at(i), m_tpl.fontFamily, size, bold, widths.at(i));
            h = qMax(h, m_measure.CellHeight(texts.at(i), m_tpl.fontFamily, fitted, bold, widths.at(i)));
        }
        return h;
    }

    void addTableRow(const Band &b, const QStringList &texts, const QList<double> &widths, double size, bool bold,
                     Item::Role role, int line, std::optional<Align> align = std::nullopt)
    {
        const double h = tableRowHeight(texts, widths, size, bold);
        double x = m_content.left();
        for (int i = 0; i < texts.size(); ++i) {
            Item item;
            item.role = role;
            item.band = BandKind::Detail;
            item.rect = QRectF(x, m_y, widths.at(i), h);
            item.text = texts.at(i);
            item.align = align.value_or(b.columns.at(i).align);
            item.fontFamily = m_tpl.fontFamily;
            item.fontSize = m_measure.FittedSize(item.text, m_tpl.fontFamily, size, bold, widths.at(i));
            item.bold = bold;
            item.border = b.grid;
            item.line = line;
            item.dataset = b.dataset;
            page().items << item;
            x += widths.at(i);
        }
        if (!b.grid && role == Item::ColumnCaption) {
            Item rule;
            rule.kind = Item::Rule;
            rule.band = BandKind::Detail;
            rule.rect = QRectF(m_content.left(), m_y + h, x - m_content.left(), 0);
            page().items << rule;
        }
    }

    void finishPages()
    {
        const QString total = QString::number(m_doc.pages.size());
        for (int n = 0; n < m_doc.pages.size(); ++n) {
            Page &p = m_doc.pages[n];
            // The page footer sits at the bottom of every page.
            double y = m_content.bottom() - m_footerHeight;
            for (const Band &b : m_tpl.bands) {
                if (b.kind != BandKind::PageFooter)
                    continue;
                for (const Row &r : b.rows) {
                    const QStringList texts = evalRow(r, {});
                    const double h = rowHeight(r, b, texts);
                    addRow(p, r, b, texts, y, h);
                    y += h;
                }
            }
            const QString number = QString::number(n + 1);
            for (Item &i : p.items) {
                i.text.replace(kPageMark, number);
                i.text.replace(kPagesMark, total);
            }
        }
    }

public:
    // Fills the [expressions] of a text.
    QString Eval(const QString &text, const Context &ctx)
    {
        if (!text.contains(QLatin1Char('[')))
            return text;
        QString out;
        int i = 0;
        while (i < text.size()) {
            const QChar ch = text.at(i);
            if (ch == QLatin1Char('[') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
                out += QLatin1Char('[');
                i += 2;
                continue;
            }
            if (ch == QLatin1Char(']') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char(']')) {
                out += QLatin1Char(']');
                i += 2;
                continue;
            }
            if (ch == QLatin1Char('[')) {
                const int close = text.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0) {
                    out += text.mid(i);
                    break;
                }
                out += evalExpression(text.mid(i + 1, close - i - 1).trimmed(), ctx);
                i = close + 1;
                continue;
            }
            out += ch;
            ++i;
        }
        return out;
    }

private:
    QString evalExpression(const QString &expr, const Context &ctx)
    {
        QString name = expr;
        QString format;
        const int bar = expr.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            name = expr.left(bar).trimmed();
            format = expr.mid(bar + 1).trimmed();
        }
        const QString lower = name.toLower();
        if (lower == QLatin1String("page"))
            return kPageMark;
        if (lower == QLatin1String("pages"))
            return kPagesMark;
        if (lower == QLatin1String("date"))
            return QDate::currentDate().toString(format.isEmpty() ? QStringLiteral("yyyy/MM/dd") : format);
        if (lower == QLatin1String("time"))
            return QTime::currentTime().toString(format.isEmpty() ? QStringLiteral("HH:mm:ss") : format);
        if (lower == QLatin1String("now"))
            return QDateTime::currentDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy/MM/dd HH:mm:ss")
                                                                          : format);
        if (lower == QLatin1String("line"))
            return ctx.line > 0 ? QString::number(ctx.line) : QString();
        if (lower == QLatin1String("title"))
            return m_doc.title;
        if ((lower.startsWith(QLatin1String("sum(")) || lower.startsWith(QLatin1String("count("))) &&
            name.endsWith(QLatin1Char(')'))) {
            const bool isSum = lower.startsWith(QLatin1String("sum("));
            const QString arg = name.mid(isSum ? 4 : 6, name.size() - (isSum ? 5 : 7)).trimmed();
            if (!isSum) {
                const Table *t = table(arg);
                return QString::number(t ? t->RowCount() : 0);
            }
            const auto [t, field] = resolveField(arg, ctx);
            return t ? sumText(*t, field, numberFormat(t, field, format, 0.0)) : FormatValue(0.0, format);
        }
        for (auto it = m_input.variables.constBegin(); it != m_input.variables.constEnd(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        const auto [t, field] = resolveField(name, ctx);
        if (!t)
            return QString();
        const int row = (t == ctx.detail) ? ctx.row : t->CurrentRow();
        const QVariant v = t->Value(row, field);
        return FormatValue(v, numberFormat(t, field, format, v));
    }

    // A number prints as the screen shows it: with the format the window shows
    // the field with, else (a price, amount or quantity) with the login's
    // display format, also where the template gives a number format of its
    // own; texts (codes) keep their form, dates their format.
    QString numberFormat(const Table *t, const QString &field, const QString &format, const QVariant &value) const
    {
        QString settings = m_shownFormats.value(t).value(field.toLower());
        if (settings.isEmpty())
            settings = DisplayFormatOf(field, m_input);
        if (settings.isEmpty())
            return format.isEmpty() ? FlagFormatOf(field) : format;
        if (format.isEmpty())
            return IsNumber(value) ? settings : format;
        const bool numeric = format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#'));
        return numeric ? settings : format;
    }

    const Table *table(const QString &alias) const
    {
        const auto it = m_tables.constFind(alias.toLower());
        return it == m_tables.constEnd() || !it->Valid() ? nullptr : &it.value();
    }

    // "alias.field", or a bare field: the detail line's dataset first, then the
    // datasets in the order the caller gave them.
    std::pair<const Table *, QString> resolveField(const QString &name, const Context &ctx) const
    {
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const Table *t = table(name.left(dot));
            const QString field = name.mid(dot + 1).trimmed();
            if (t && t->FieldIndex(field) >= 0)
                return {t, field};
            return {nullptr, field};
        }
        if (ctx.detail && ctx.detail->FieldIndex(name) >= 0)
            return {ctx.detail, name};
        for (const Source &s : m_input.sources) {
            const Table *t = table(s.alias);
            if (t && t->FieldIndex(name) >= 0)
                return {t, name};
        }
        return {nullptr, name};
    }

    const Template &m_tpl;
    const Input &m_input;
    QPageLayout m_paper;
    QHash<QString, Table> m_tables;
    QHash<const Table *, QHash<QString, QString>> m_shownFormats;
    QRectF m_content;
    Document m_doc;
    Measurer m_measure;
    double m_y = 0;
    double m_pageTop = 0;
    double m_footerHeight = 0;
};

// ---- the default layout -------------------------------------------------

struct CaptionEntry {
    const char *field;
    const char *caption;
};
// Captions the program's windows give these fields.
constexpr CaptionEntry kCaptions[] = {
    {"jhbh", "单号"},        {"rq", "日期"},          {"bm", "货品编码"},       {"bm2", "特性代码"},
    {"mcxh", "货品名称"},    {"gg", "货品规格"},      {"dw", "单位"},           {"shl", "数量"},
    {"jj", "单价"},          {"jj2", "单价2"},        {"jj3", "单价3"},         {"je", "金额"},
    {"je2", "金额2"},        {"je3", "金额3"},        {"jejs", "金额"},         {"jejs2", "金额2"},
    {"jejs3", "金额3"},      {"zk", "折扣(%)"},       {"sblv", "税率(%)"},      {"sbmc", "税别"},
    {"bz", "备注"},          {"zdr", "制单人"},       {"jbr", "经办人"},        {"gy_bh", "供应商编码"},
    {"ck", "仓库"},          {"leibie", "货品类别"},  {"hplb", "货品类别"},     {"zt", "审核"},
    {"zf", "作废否"},        {"dno", "行号"},         {"user_name_bh", "制单人代码"}, {"yqdh", "原始单号"},
    {"hkpono", "其它单号"},  {"zrdh", "来源单号"},    {"jiandanrq", "建单日期"}, {"dinjin", "定金"},
    {"dtime", "创建时间"},   {"tidai", "替代品"},     {"shchgsh", "生产厂商"},  {"lb", "ABC类"},
    {"mname", "供应商名称"}, {"jbrname", "经办人"},   {"zdrname", "制单人"},    {"mzdrname", "制单人"},
    {"hjshl", "合计数量"},   {"hjje", "合计金额"},    {"kushl", "现存数量"},    {"depotup", "存量上限"},
    {"depotdown", "存量下限"}, {"bbcnname", "币别"},  {"bbru", "汇率"},         {"fkbz", "付款方式"},
    {"shbz", "交货方式"},    {"pddh", "盘点单号"},    {"po_no", "采购单号"},    {"sq_no", "请购单号"},
    {"c_ri", "采购日期"},    {"q_ri", "请购日期"},    {"yao_ri", "要求交货日"}, {"qgdx", "厂商名称"},
    {"comp", "公司名称"},    {"lxr", "联系人"},       {"lxadd", "地址"},        {"lxtel", "电话"},
    {"lxfax", "传真"},       {"lx_email", "电子邮件"}, {"startnu", "期初数量"},
};

const char *const kCompanyAliases[] = {"OtherDanJuNameComp", "公司信息"};

bool isCompanyAlias(const QString &alias)
{
    for (const char *a : kCompanyAliases) {
        if (alias.compare(QString::fromUtf8(a), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool usable(const Source *s)
{
    return s && s->model && s->model->columnCount() > 0;
}

QString fieldExpr(const QString &alias, const QString &field, const QString &format = QString())
{
    return QLatin1Char('[') + alias + QLatin1Char('.') + field +
           (format.isEmpty() ? QString() : QLatin1Char('|') + format) + QLatin1Char(']');
}

// The extra row is a partner's or a department's record: its name and how to
// reach it, never the rest of the record.
QString extraCaption(const QString &field)
{
    static const CaptionEntry kExtra[] = {
        {"mc", "名称"},   {"lx", "联系人"}, {"lxr", "联系人"}, {"dh1", "电话"},  {"lxtel", "电话"},
        {"fax1", "传真"}, {"lxfax", "传真"}, {"adde", "地址"},  {"lxadd", "地址"},
    };
    for (const CaptionEntry &e : kExtra) {
        if (field.compare(QLatin1String(e.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(e.caption);
    }
    return QString();
}

// The caption the default layout prints a field under; empty: the field is
// not printed (the program knows no caption for it, so it is internal).
QString knownCaption(const QString &field)
{
    const QString c = FieldCaption(field);
    return c == field ? QString() : c;
}

// The line number a window shows in its own column: the table's "序号" takes its place.
bool isLineNumberField(const QString &field)
{
    return field.compare(QLatin1String("DNoJs"), Qt::CaseInsensitive) == 0;
}

// The fields of a dataset the default layout prints, with their captions:
// what the window shows, when it said so, else the fields with a known caption.
QList<ShownField> printedFields(const Source &s, const Table &t, const Input &input,
                                QString (*caption)(const QString &))
{
    QList<ShownField> out;
    if (!s.shown.isEmpty()) {
        for (const ShownField &f : s.shown) {
            if (t.FieldIndex(f.field) < 0 || (input.withoutPrices && IsPriceField(f.field)))
                continue;
            const QString c = f.caption.trimmed();
            out << ShownField{f.field, c.isEmpty() ? caption(f.field) : c, f.format};
        }
    } else {
        for (const QString &f : t.Fields()) {
            if (f.isEmpty() || (input.withoutPrices && IsPriceField(f)))
                continue;
            out << ShownField{f, caption(f)};
        }
    }
    // A document print names its auditor (the window's [auditor]) where the
    // paper form signs it, in place of the bare audit flag.
    const bool auditorPrinted = input.variables.contains(QStringLiteral("auditor"));
    out.removeIf([auditorPrinted](const ShownField &f) {
        return f.caption.isEmpty() || (auditorPrinted && f.field.compare(QLatin1String("zt"), Qt::CaseInsensitive) == 0);
    });
    return out;
}

// Caption: value pairs of one row, `perRow` to a line. With `printed` (the
// header's values, for the extra row) a value already there is not repeated.
void addPairs(Band &band, const Source &s, const Input &input, int perRow, QString (*caption)(const QString &),
              QSet<QString> *printed = nullptr)
{
    const Table t(&s);
    Row row;
    for (const ShownField &f : printedFields(s, t, input, caption)) {
        if (printed) {
            const QString value = FormatValue(t.Value(t.CurrentRow(), f.field)).trimmed();
            if (!value.isEmpty() && printed->contains(value))
                continue;
        }
        const QString format = f.format.isEmpty() ? DisplayFormatOf(f.field, input) : f.format;
        row.cells << Cell{f.caption + QStringLiteral("：") + fieldExpr(s.alias, f.field, format)};
        if (row.cells.size() == perRow) {
            band.rows << row;
            row = Row();
        }
    }
    if (!row.cells.isEmpty()) {
        while (row.cells.size() < perRow)
            row.cells << Cell{};
        band.rows << row;
    }
}

// The narrowest a value can be printed without being cut: the longest run of
// characters a line cannot break (a code, a number, a date); Chinese text
// breaks between any two characters.
double unbreakableWidth(const QString &text, Measurer &m, double size)
{
    static const QRegularExpression run(QStringLiteral("[\\x21-\\x7E]+"));
    double w = 0;
    for (auto it = run.globalMatch(text); it.hasNext();)
        w = qMax(w, m.TextWidth(it.next().captured(), QString(), size, false));
    return w;
}

// A table of the printed fields, with natural column widths (mm); minWidths
// receives per column the least width that cuts no value.
Band tableBand(const Source &s, const Input &input, const Source *header, Measurer &m, double size,
               QList<double> *minWidths = nullptr, QList<bool> *emptyColumns = nullptr)
{
    Band b;
    b.kind = BandKind::Detail;
    b.dataset = s.alias;
    const Table t(&s);
    const Table h(header);
    const int sample = qMin(t.RowCount(), 200);
    Column number;
    number.caption = QStringLiteral("序号");
    number.text = QStringLiteral("[line]");
    number.align = Align::Center;
    number.width = qMax(10.0, m.TextWidth(QString::number(t.RowCount()), QString(), size, false));
    b.columns << number;
    QList<double> mins{number.width};
    QList<bool> empty{false};
    for (const ShownField &shown : printedFields(s, t, input, knownCaption)) {
        const QString &f = shown.field;
        const int c = t.FieldIndex(f);
        if (isLineNumberField(f))
            continue;
        // The document key repeated on every line says nothing the header does not.
        if (h.Valid() && h.FieldIndex(f) >= 0 && t.RowCount() > 0) {
            const QString key = FormatValue(h.Value(h.CurrentRow(), f));
            bool same = !key.isEmpty();
            for (int r = 0; same && r < t.RowCount(); ++r)
                same = FormatValue(t.Value(r, c)) == key;
            if (same)
                continue;
        }
        Column col;
        col.field = f;
        col.caption = shown.caption;
        const bool numeric = t.IsNumeric(c);
        col.align = numeric ? Align::Right : Align::Left;
        col.sum = numeric && IsSummableField(f);
        col.format = !numeric ? FlagFormatOf(f) : shown.format.isEmpty() ? DisplayFormatOf(f, input) : shown.format;
        double w = m.TextWidth(col.caption, QString(), size, true);
        double least = 0;
        bool filled = false;
        for (int r = 0; r < sample; ++r) {
            const QString v = FormatValue(t.Value(r, c), col.format);
            filled = filled || !v.trimmed().isEmpty();
            w = qMax(w, m.TextWidth(v, QString(), size, false));
            least = qMax(least, numeric ? m.TextWidth(v, QString(), size, false) : unbreakableWidth(v, m, size));
        }
        if (col.sum) {
            const double sumWidth = m.TextWidth(FormatValue(t.Sum(f), col.format), QString(), size, true);
            w = qMax(w, sumWidth);
            least = qMax(least, sumWidth);
        }
        col.width = qBound(kMinColumnWidth, w * 1.05 + 1, kMaxDefaultColumn);
        b.columns << col;
        // A caption may wrap, but not to one character a line.
        least = qMax(least, m.TextWidth(col.caption.left(2), QString(), size, true));
        mins << qBound(kMinColumnWidth, least * 1.05 + 1, col.width);
        empty << !filled;
    }
    if (minWidths)
        *minWidths = mins;
    if (emptyColumns)
        *emptyColumns = empty;
    return b;
}

double tableWidth(const Band &b)
{
    double w = 0;
    for (const Column &c : b.columns)
        w += c.width;
    return w;
}

// Narrows the columns by `excess` mm in all, each in proportion to what it
// may give (its width above its least); false when they cannot give that much.
bool narrowColumns(Band &b, const QList<double> &mins, const QList<bool> &which, double &excess)
{
    double slack = 0;
    for (int i = 0; i < b.columns.size(); ++i) {
        if (which.value(i))
            slack += qMax(0.0, b.columns[i].width - mins.value(i));
    }
    if (slack <= 0)
        return excess <= 0;
    const double f = qMin(1.0, excess / slack);
    for (int i = 0; i < b.columns.size(); ++i) {
        if (which.value(i))
            b.columns[i].width -= qMax(0.0, b.columns[i].width - mins.value(i)) * f;
    }
    excess -= slack * f;
    return excess <= 0.001;
}

// A table that does not fit the width: the columns that can wrap give way
// first (the empty ones before the filled), down to what cuts no value; when
// that is not enough, a smaller type.
Band fittedTableBand(const Source &s, const Input &input, const Source *header, Measurer &m, double size,
                     double available)
{
    Band b;
    QList<double> mins;
    QList<bool> empty;
    for (double sz : {size, size - 1, size - 2}) {
        b = tableBand(s, input, header, m, sz, &mins, &empty);
        if (sz != size)
            b.size = sz;
        const double total = tableWidth(b);
        if (total <= available)
            return b;
        double least = 0;
        for (double v : mins)
            least += v;
        if (least > available && sz > size - 2)
            continue;
        double excess = total - available;
        if (!narrowColumns(b, mins, empty, excess))
            narrowColumns(b, mins, QList<bool>(b.columns.size(), true), excess);
        return b;
    }
    return b;
}

} // namespace

Document Layout(const Template &tpl, const Input &input)
{
    return Layout(tpl, input, tpl.PageLayout());
}

Document Layout(const Template &tpl, const Input &input, const QPageLayout &paper)
{
    QPageLayout full = paper;
    full.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    full.setMargins(QMarginsF(0, 0, 0, 0));
    return Layouter(tpl, input, full).Run();
}

QString FieldCaption(const QString &field)
{
    for (const CaptionEntry &e : kCaptions) {
        if (field.compare(QLatin1String(e.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(e.caption);
    }
    return field;
}

namespace {
// Unit prices: jj, jj2, jj3, DJJ, InPrice, ... (a name ending in "jj" and a
// number), the fuel price DJ, and the utilities' prices per unit Dian and Shui.
bool isUnitPrice(const QString &lower)
{
    static const QRegularExpression re(QStringLiteral("jj\\d*$"));
    return re.match(lower).hasMatch() || lower.contains(QLatin1String("price")) || lower.contains(QStringLiteral("单价"))
           || lower == QLatin1String("dj") || lower == QLatin1String("dian") || lower == QLatin1String("shui");
}
} // namespace

bool IsUnitPriceField(const QString &field)
{
    return isUnitPrice(field.toLower());
}

bool IsPriceField(const QString &field)
{
    const QString f = field.toLower();
    // Amounts carry "je" (je, jejs, HSje, HJJe, Hj_Je): the pair occurs in no
    // pinyin syllable, only where it stands for 金额; or 金额 spelt out (bqshr_jine).
    return isUnitPrice(f) || f.contains(QLatin1String("je")) || f.contains(QLatin1String("jine")) ||
           f.contains(QLatin1String("money")) || f.contains(QStringLiteral("金额"));
}

bool IsSummableField(const QString &field)
{
    const QString f = field.toLower();
    if (f.endsWith(QLatin1String("id")) || f == QLatin1String("dno") || f == QLatin1String("ldno") ||
        f == QLatin1String("xh") || f == QLatin1String("no") || f == QLatin1String("rowid"))
        return false;
    if (isUnitPrice(f))
        return false;
    // Discounts and rates.
    if (f == QLatin1String("zk") || f.contains(QLatin1String("lv")) || f == QLatin1String("bbru"))
        return false;
    return true;
}

QString FlagFormatOf(const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("zf") || f == QLatin1String("zt") || f == QLatin1String("hpztai"))
        return QStringLiteral("Y=是,N=否");
    if (f == QLatin1String("falt") || f == QLatin1String("falt2"))
        return QStringLiteral("Y=是,T=是,N=否,F=否");
    if (f == QLatin1String("llfalt") || f == QLatin1String("llfalt2"))
        return QStringLiteral("1=是,0=否");
    return QString();
}

QString DisplayFormatOf(const QString &field, const Input &input)
{
    const QString f = field.toLower();
    if (isUnitPrice(f))
        return input.priceFormat;
    // The deposit (预交订金: Djin_Shl, DinJin) is an amount, though the one's name carries "shl".
    if (IsPriceField(f) || f.startsWith(QLatin1String("djin")) || f.startsWith(QLatin1String("dinjin")))
        return input.amountFormat;
    // Quantities: shl, kushl, JNShl, ...; the quantities still open that the
    // reports compute (WX 未下订量/未交量, Jwx); and the counts ending in "nu"
    // (startnu, DNU, the generator's litres StrNU, EndNU, WCNU).
    if (f.contains(QLatin1String("shl")) || f == QLatin1String("sl") || f == QLatin1String("qty") ||
        f == QLatin1String("wx") || f == QLatin1String("jwx") || f.endsWith(QLatin1String("nu")) ||
        f.contains(QStringLiteral("数量")))
        return input.quantityFormat;
    return QString();
}

bool IsUnpricedTemplateName(const QString &fileName)
{
    const QString base = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    if (base.size() < 6 || !base.endsWith(QLatin1String("01")))
        return false;
    return std::all_of(base.begin(), base.end(), [](QChar c) { return c.isDigit(); });
}

Template DefaultTemplate(const Input &input)
{
    Template tpl;
    tpl.fontSize = 9;
    Measurer m;

    const Source *company = nullptr;
    QList<const Source *> others;
    for (const Source &s : input.sources) {
        if (isCompanyAlias(s.alias)) {
            if (!company)
                company = &s;
        } else if (usable(&s)) {
            others << &s;
        }
    }

    // Document or list: a header with lines under it, or one table.
    const Source *header = nullptr;
    QList<const Source *> tables;
    QList<const Source *> extras;
    const Source *lines = input.Find(QStringLiteral("Main"));
    if (usable(lines)) {
        header = input.Find(QStringLiteral("TOP"));
        if (!usable(header))
            header = nullptr;
    } else if (others.size() >= 2) {
        header = others.first();
    }
    for (const Source *s : others) {
        if (s == header)
            continue;
        if (header && s->alias.compare(QLatin1String("OtherDanJuName"), Qt::CaseInsensitive) == 0)
            extras << s;
        else
            tables << s;
    }

    // The paper turns when the widest table does not fit upright; then every
    // table is fitted to the paper's width.
    double widest = 0;
    for (const Source *s : tables)
        widest = qMax(widest, tableWidth(tableBand(*s, input, header, m, tpl.fontSize)));
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double uprightWidth = a4.width() - tpl.margins.left() - tpl.margins.right();
    if (widest > uprightWidth * 1.1)
        tpl.orientation = QPageLayout::Landscape;
    const bool landscape = tpl.orientation == QPageLayout::Landscape;
    const double available = (landscape ? a4.height() : a4.width()) - tpl.margins.left() - tpl.margins.right();
    QList<Band> tableBands;
    for (const Source *s : tables)
        tableBands << fittedTableBand(*s, input, header, m, tpl.fontSize, available);

    Band title;
    title.kind = BandKind::Title;
    if (company && company->model) {
        const Table c(company);
        const QString nameField = c.FieldIndex(QStringLiteral("comp")) >= 0 ? QStringLiteral("comp")
                                  : c.Fields().isEmpty()                   ? QString()
                                                                           : c.Fields().first();
        if (!nameField.isEmpty())
            title.rows << Row{{Cell{fieldExpr(company->alias, nameField), 0, Align::Center, 15, true}}, 0};
        QStringList contact;
        for (const char *f : {"lxadd", "lxtel", "lxfax"}) {
            if (c.FieldIndex(QLatin1String(f)) >= 0)
                contact << FieldCaption(QLatin1String(f)) + QStringLiteral("：") + fieldExpr(company->alias, QLatin1String(f));
        }
        if (!contact.isEmpty())
            title.rows << Row{{Cell{contact.join(QStringLiteral("    ")), 0, Align::Center, 8, false}}, 0};
    }
    if (!input.title.isEmpty())
        title.rows << Row{{Cell{QStringLiteral("[title]"), 0, Align::Center, 13, true}}, 7};
    if (!title.rows.isEmpty())
        tpl.bands << title;

    if (header || !extras.isEmpty()) {
        Band head;
        head.kind = BandKind::Header;
        const int perRow = landscape ? 4 : 3;
        QSet<QString> printed;
        if (header)
            addPairs(head, *header, input, perRow, knownCaption);
        if (header) {
            const Table h(header);
            for (const ShownField &f : printedFields(*header, h, input, knownCaption))
                printed.insert(FormatValue(h.Value(h.CurrentRow(), f.field)).trimmed());
        }
        for (const Source *s : extras)
            addPairs(head, *s, input, perRow, extraCaption, &printed);
        if (header && input.variables.contains(QStringLiteral("auditor"))) {
            Row sign{{Cell{QStringLiteral("审核：[auditor]")}}, 0};
            while (sign.cells.size() < perRow)
                sign.cells << Cell{};
            head.rows << sign;
        }
        if (!head.rows.isEmpty())
            tpl.bands << head;
    }
    tpl.bands << tableBands;

    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.size = 8;
    footer.rows << Row{{Cell{QStringLiteral("打印日期：[now|yyyy/MM/dd HH:mm:ss]")},
                        Cell{QStringLiteral("第 [page] 页，共 [pages] 页"), 0, Align::Right}},
                       0};
    tpl.bands << footer;
    return tpl;
}

} // namespace Report
