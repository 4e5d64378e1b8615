#include "enginechain.h"

#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

namespace {
QString S(const char *s)
{
    return QString::fromLatin1(s);
}

TResultSet fetch(TADOConnection &c, const QString &sql, const QVariantMap &p = {})
{
    return TADOQuery::Fetch(c, sql, p);
}
} // namespace

// ---------------------------------------------------------------- TDocEdit

TDocEdit::TDocEdit(TPurchaseDocKind kind, QString number, TADOConnection &conn, bool checkModels)
    : m_kind(kind), m_number(number), m_conn(&conn)
{
    if (checkModels) {
        using Tester = QAbstractItemModelTester;
        CheckTop = std::make_unique<Tester>(&Top, Tester::FailureReportingMode::QtTest);
        CheckLines = std::make_unique<Tester>(&Lines, Tester::FailureReportingMode::QtTest);
    }
    const auto &d = PurchaseDoc(kind);
    const QString where = number.isEmpty() ? S(" WHERE 1 > 2") : S(" WHERE jhbh = :no");
    Top.LoadResult(fetch(conn, S("SELECT * FROM ") + S(d.headerTable) + where, {{S("no"), number}}));
    Lines.LoadResult(
        fetch(conn, S("SELECT * FROM ") + S(d.lineTable) + where + S(" ORDER BY id"), {{S("no"), number}}));
}

int TDocEdit::LineRow(int dno) const
{
    for (int r = 0; r < Lines.RecordCount(); ++r)
        if (Lines.Value(r, S("DNo")).toString() == QString::number(dno))
            return r;
    return -1;
}

void TDocEdit::AppendLine(const TLineSpec &l, const QString &sourceNo)
{
    AppendLines({l}, sourceNo);
}

void TDocEdit::AppendLines(const QVector<TLineSpec> &lines, const QString &sourceNo)
{
    if (!sourceNo.isEmpty())
        notePicks(sourceNo, lines);
    for (const TLineSpec &l : lines) {
        QVariantMap v{{S("jhbh"), m_number.isEmpty() ? QStringLiteral("自动编号") : m_number},
                      {S("DNo"), QString::number(Lines.RecordCount() + 1)},
                      {S("bm"), l.bm},
                      {S("shl"), l.shl},
                      {S("jj"), l.jj},
                      {S("jj2"), l.jj2},
                      {S("jj3"), l.jj3},
                      {S("zk"), 0}};
        if (!sourceNo.isEmpty()) {
            v.insert(S("lldNo"), sourceNo);
            v.insert(S("LDNo"), QString::number(l.sourceLine));
            v.insert(S("lldshl"), 10);
        }
        Lines.AppendRecord(v);
    }
}

// The picker's one read of what it shows: the source's mark and the taken
// lines' carried quantities, from whichever kind's tables hold the source.
void TDocEdit::notePicks(const QString &sourceNo, const QVector<TLineSpec> &lines)
{
    QStringList parts;
    QVariantMap p;
    const auto kinds = EnginePurchaseKinds();
    for (size_t k = 0; k < kinds.size(); ++k) {
        QStringList dnos;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString name = S("d%1_%2").arg(k).arg(i);
            dnos << u':' + name;
            p.insert(name, QString::number(lines[i].sourceLine));
        }
        const QString no = S("n%1").arg(k);
        p.insert(no, sourceNo);
        parts << S("SELECT %1 AS k, t.RowVer, m.bm, m.DNo, m.JHSHL FROM %2 t LEFT JOIN %3 m ON m.jhbh = t.jhbh "
                   "AND m.DNo IN (%4) WHERE t.jhbh = :%5")
                     .arg(k)
                     .arg(S(kinds[k].headerTable), S(kinds[k].lineTable), dnos.join(S(", ")), no);
    }
    const TResultSet found = fetch(*m_conn, parts.join(S(" UNION ALL ")), p);
    int kind = -1;
    for (const TRow &r : found.rows)
        if (kind < 0 || r.value(0).toInt() < kind)
            kind = r.value(0).toInt();
    if (kind < 0)
        return;
    for (const TRow &r : found.rows)
        if (r.value(0).toInt() == kind && !Taken.contains(sourceNo)) {
            Taken.insert(sourceNo, RowMark::Of(r.value(1)));
            break;
        }
    for (const TLineSpec &l : lines) {
        QVariant carried;
        for (const TRow &r : found.rows)
            if (r.value(0).toInt() == kind && r.value(2).toString() == l.bm
                && r.value(3).toString() == QString::number(l.sourceLine))
                carried = r.value(4);
        Taken.insert(RowMark::LineKey(sourceNo, l.bm, QString::number(l.sourceLine)), RowMark::Of(carried));
    }
}

void TDocEdit::Renumber()
{
    for (int r = 0; r < Lines.RecordCount(); ++r)
        Lines.SetValue(r, S("DNo"), QString::number(r + 1));
}

int TDocEdit::Save(QString *numberOut)
{
    const auto &d = PurchaseDoc(m_kind);
    const TEngineChanges h = EngineChanges(&Top);
    const TEngineChanges l = EngineChanges(&Lines);
    const QString source = Top.RecordCount() ? Top.Value(0, S("ZRDH")).toString().trimmed() : QString();
    const QString sourceArg = source.isEmpty() ? S("1") : source;
    const QVariant date = Top.RecordCount() ? Top.Value(0, S("rq")) : QVariant();
    const int action = m_number.isEmpty() ? EngineAdd : EngineEdit;
    const QString shown = m_number.isEmpty() ? QStringLiteral("自动编号") : m_number;
    const QString top = S(d.headerTable), main = S(d.lineTable), key = S("jhbh");
    const QString prefix = S(d.prefix), type = S(d.funcId);
    TSaveResult result;
    switch (m_kind) {
    case TPurchaseDocKind::Plan:
        result = SavePlanDoc(h, l, top, main, key, key, prefix, type, shown, sourceArg, date, action, std::nullopt,
                             Taken);
        break;
    case TPurchaseDocKind::Inquiry:
        result = SaveInquiryDoc(h, l, top, main, key, key, prefix, type, shown, sourceArg, date, action, std::nullopt,
                             Taken);
        break;
    case TPurchaseDocKind::Order: {
        // The order window picks the source tables from DJID.
        const QString djid = Top.RecordCount() ? Top.Value(0, S("DJID")).toString() : QString();
        const bool fromInquiry = djid == QLatin1String("X1");
        result = SaveOrderDoc(h, l, top, main, key, key, prefix, type, shown, sourceArg, date,
                              fromInquiry ? S("Wwl_xsthd_top") : S("Wwl_xsd_top"),
                              fromInquiry ? S("Wwl_xsthd_main") : S("Wwl_xsd_main"), action, std::nullopt, Taken);
        break;
    }
    case TPurchaseDocKind::Receipt:
        result = SaveReceiptDoc(h, l, top, main, key, key, prefix, type, shown, sourceArg, date, action, std::nullopt,
                             Taken);
        break;
    case TPurchaseDocKind::Return:
        result = SaveReturnDoc(h, l, top, main, key, key, prefix, type, shown, sourceArg, date, action, std::nullopt,
                             Taken);
        break;
    }
    Answer = result;
    if (numberOut)
        *numberOut = result.docNo;
    if (!result)
        qWarning("engine refused: %s", qPrintable(result.reason));
    return result ? 0 : 1;
}

// ---------------------------------------------------------------- TChain

TChain::TChain()
{
    m_program.DataModule();
    for (const char *bm : {"G1", "G2", "G3"})
        m_program.Exec(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price) "
                                      "VALUES ('%1', '货品%1', '规格', '个', 0, 0, 0)")
                           .arg(QLatin1String(bm)));
}

TADOConnection &TChain::Conn()
{
    return fm_data->ADOMain;
}

QString TChain::Label(const QString &number) const
{
    const QString label = m_numbers.key(number);
    return label.isEmpty() ? number : label;
}

int TChain::Add(const QString &label, TPurchaseDocKind kind, const QDate &date, const QVector<TLineSpec> &lines,
                const QString &zrdh, const QVariantMap &header, QString *numberOut)
{
    TDocEdit doc(kind, QString(), Conn());
    QVariantMap h{{S("jhbh"), QStringLiteral("自动编号")},
                  {S("rq"), date},
                  {S("gy_bh"), S("S001")},
                  {S("ygid"), 1},
                  {S("user_name_bh"), S("MG001")},
                  {S("bbid"), 1},
                  {S("sbid"), 1},
                  {S("ZRDH"), No(zrdh)}};
    if (kind == TPurchaseDocKind::Order)
        h.insert(S("DJID"), zrdh.isEmpty() ? S("L1") : KindOf(zrdh) == TPurchaseDocKind::Inquiry ? S("X1") : S("J1"));
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        h.insert(it.key(), it.value());
    doc.Top.AppendRecord(h);
    for (const TLineSpec &l : lines)
        doc.AppendLine(l, No(l.source));
    QString number;
    const int r = doc.Save(&number);
    m_last = doc.Answer;
    if (numberOut)
        *numberOut = number;
    if (r == 0) {
        m_numbers.insert(label, number);
        m_kinds.insert(label, kind);
        m_touched.insert(label);
    }
    return r;
}

std::unique_ptr<TDocEdit> TChain::Prepare(const QString &label, const std::function<void(TDocEdit &)> &change)
{
    auto doc = std::make_unique<TDocEdit>(KindOf(label), No(label), Conn());
    if (change) {
        change(*doc);
        doc->Renumber();
    }
    return doc;
}

int TChain::Edit(const QString &label, const std::function<void(TDocEdit &)> &change)
{
    m_touched.insert(label);
    auto doc = Prepare(label, change);
    const int r = doc->Save();
    m_last = doc->Answer;
    return r;
}

int TChain::SetQty(const QString &label, int dno, const QVariant &qty)
{
    return Edit(label, [&](TDocEdit &d) { d.Lines.SetValue(d.LineRow(dno), S("shl"), qty); });
}

int TChain::RemoveLine(const QString &label, int dno)
{
    return Edit(label, [&](TDocEdit &d) { d.Lines.DeleteRow(d.LineRow(dno)); });
}

int TChain::AddLine(const QString &label, const TLineSpec &line)
{
    return Edit(label, [&](TDocEdit &d) { d.AppendLine(line, No(line.source)); });
}

int TChain::voidDelete(const QString &label, int action)
{
    const auto &d = PurchaseDoc(KindOf(label));
    const QString top = S(d.headerTable), main = S(d.lineTable), key = S("jhbh");
    const QString no = No(label);
    const QString zrdh = fetch(Conn(), S("SELECT ZRDH FROM ") + top + S(" WHERE jhbh = :no"), {{S("no"), no}})
                             .rows.value(0)
                             .value(0)
                             .toString();
    TSaveResult result;
    switch (KindOf(label)) {
    case TPurchaseDocKind::Plan:   // as the plan window calls it
        result = VoidDeletePlanDoc(top, main, S("CGDHuoKuan"), S("DanHNo"), 2, key, no, zrdh, action);
        break;
    case TPurchaseDocKind::Inquiry:
        result = VoidDeleteInquiryDoc(top, main, S("CGDHuoKuan"), S("DanHNo"), 2, key, no, zrdh, action);
        break;
    case TPurchaseDocKind::Order:
        result = VoidDeleteOrderDoc(top, main, key, no, zrdh, S("Wwl_xsd_top"), S("Wwl_xsd_main"), action);
        break;
    case TPurchaseDocKind::Receipt:
        result = VoidDeleteReceiptDoc(top, main, key, no, zrdh, action);
        break;
    case TPurchaseDocKind::Return:
        result = VoidDeleteReturnDoc(top, main, key, no, zrdh, action);
        break;
    }
    m_last = result;
    if (!result.docNo.isEmpty())
        qWarning("void/delete returned a number");
    if (!result)
        qWarning("engine refused: %s", qPrintable(result.reason));
    m_touched.insert(label);
    return !result.docNo.isEmpty() ? -1 : result ? 0 : 1;
}

int TChain::Void(const QString &label)
{
    return voidDelete(label, EngineVoid);
}

int TChain::Delete(const QString &label)
{
    return voidDelete(label, EngineDelete);
}

QSet<QString> TChain::TakeTouched()
{
    QSet<QString> t;
    t.swap(m_touched);
    return t;
}

QMap<QString, QString> TChain::Tracked()
{
    auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
    QMap<QString, QString> m;
    for (const auto &d : EnginePurchaseKinds()) {
        for (const TRow &r : fetch(Conn(), S("SELECT jhbh, Falt, Falt2 FROM ") + S(d.headerTable)).rows) {
            const QString doc = Label(r.value(0).toString());
            m.insert(doc + S(".Falt"), text(r.value(1)));
            m.insert(doc + S(".Falt2"), text(r.value(2)));
        }
        for (const TRow &r : fetch(Conn(), S("SELECT jhbh, DNo, JHSHL, LLFalt, LLFalt2, JONO, JHDateTime FROM ")
                                               + S(d.lineTable))
                                 .rows) {
            const QString line = Label(r.value(0).toString()) + '/' + r.value(1).toString();
            m.insert(line + S(".JHSHL"), r.value(2).isNull() ? QString() : QString::number(r.value(2).toDouble()));
            m.insert(line + S(".LLFalt"), text(r.value(3)));
            m.insert(line + S(".LLFalt2"), text(r.value(4)));
            m.insert(line + S(".JONO"), Label(text(r.value(5))));
            m.insert(line + S(".JHDateTime"), text(r.value(6)));
        }
    }
    return m;
}

QStringList TChain::Dump()
{
    QStringList out;
    const bool pg = TestDb::Postgres();
    const TResultSet tables = fetch(
        Conn(), pg ? S("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                       "AND table_type = 'BASE TABLE' ORDER BY table_name")
                   : S("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const TRow &t : tables.rows) {
        const QString name = t.value(0).toString();
        // Rows in a stable order on both databases: each table's rows sorted as texts.
        QStringList rows;
        for (const TRow &r : fetch(Conn(), S("SELECT * FROM \"") + name + S("\"")).rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? S("<null>") : v.toString());
            rows << name.toLower() + ':' + cells.join('|');
        }
        rows.sort();
        out += rows;
    }
    return out;
}
