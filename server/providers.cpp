/*
 * Turns constant tables of providers and SQL statements into one registry that is built on first
 * use and only read afterwards. The core tables below come first, the window families' tables are
 * appended to them, and the audit overview's three pages and the console's typed statement are
 * added in code. A lookup by name goes through a lower-cased hash key to a position in a list and
 * hands out a pointer into that list. A caller finds a statement and then asks it for the SQL that
 * fits its parameter values; there a choice such as {col} becomes a listed expression. Apart from
 * the console's text, that SQL is built from text held in the program, never from a value sent in.
 */
#include "providers.h"
#include "providertables.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"

#include <QHash>

namespace {

// One line per provider. A provider of a window not built yet is added with it.
const ProviderRow kCoreProviders[] = {
    // document audit overview (1000)
    {"DP_shenhe_n", "", "", ReadOnly, 1000, ""},
    {"DP_shenhe_y", "", "", ReadOnly, 1000, ""},
    {"DP_shenhe_zf", "", "", ReadOnly, 1000, ""},

    // engineering goods (2000): the list and its dialogs write wwl_main; the
    // audit flag, its moment and auditor only through the audit statement
    {"DPWLEngGL", "wwl_main", "bm", Writable, 2000,
     "bm,bm2,mcxh,gg,hpsx,dw,Hdw,CDW,startnu,ck,leibie,lb,InPrice,OutPrice,Price,DepotUp,DepotDown,"
     "tidai,shchgsh,sbmc,sbid,sblv,bz,user_name_bh,dtime,EditTime",
     "user_name_bh", "dtime", "EditTime"},
    {"DP_shenhe2", "", "", ReadOnly, 2000, ""},
    {"DP_date1", "", "", ReadOnly, 2000, ""},
    {"DP_caoz", "", "", ReadOnly, 0, ""},

    // three-tier purchase order (4002): saved through its server methods
    {"DP_CGD_TOP", "", "", ReadOnly, 4002, ""},
    {"DP_CGD_Main", "", "", ReadOnly, 4002, ""},
    {"DPDJFindMtoD", "", "", ReadOnly, 4002, ""},
    {"DP_find2", "", "", ReadOnly, 4002, ""},

    // lookups of production orders (9000) and vehicle entries (8009)
    {"DP_SHCH_List", "", "", ReadOnly, 9000, ""},
    {"DP_ChePai_List", "", "", ReadOnly, 8009, ""},

    // the maintenance console: typed statements, supervisor only
    {"DP_test", "", "", ReadOnly, 0, ""},
};

// Ends before any where or order clause, so each statement appends its own, starting with a space
// because adjacent literals are joined as they stand. The left joins keep an order whose lookup
// codes match nothing; the looked-up columns are then null. Wwl_bm is joined twice, as d for bm_bh
// and as d2 for SYBMID, so its bm column needs the two names bumen and SYBM.
#define PO_HEADER                                                                                             \
    "select a.*, b.name, c.name as ZdrName, e.mc, h.fkbz, i.shbz, d.bm as bumen, f.bbcnname, f.bbru, "         \
    "g.sbmc, g.sblv, d2.bm as SYBM from P_CGD_Top a "                                                         \
    "left join Wwl_yuangong b on b.ygid = a.ygid left join Wwl_user c on c.bm = a.zdr_bh "                    \
    "left join Wwl_bm d on d.bmid = a.bm_bh left join Wwl_bm d2 on d2.bmid = a.SYBMID "                       \
    "left join Wwl_gys_main e on e.bm = a.QGDX_BH left join wabibiehehuilv f on f.bbid = a.bbid "             \
    "left join waShuiBie g on g.sbid = a.sbid left join wahuokuanfk h on h.fkid = a.fkid "                    \
    "left join wasonghuo i on i.shid = a.shid"
// The aliases a, b, d and e are also used in the choice list of POField (d.bm, e.mc and so on) and
// in the conditions the statements append. Renaming one here breaks those strings at run time, not
// at compile time.
#define PO_FIND                                                                                               \
    "select a.PO_NO, a.C_Ri, a.zt, a.zf, b.name, d.bm, e.mc from P_CGD_Top a "                                \
    "left join Wwl_yuangong b on b.ygid = a.ygid left join Wwl_bm d on d.bmid = a.bm_bh "                     \
    "left join Wwl_gys_main e on e.bm = a.QGDX_BH"
// Lists of orders in number order, the order the original server handed them out in.
#define PO_ORDER " order by a.PO_NO"
// Stops before the where clause, so both Substitute statements return the same columns and each
// adds its own condition.
#define TDP_SELECT "select bm,bm2,mcxh,gg,dw,lb,leibie,user_name_bh,bz from wwl_main"
// Already holds a where clause, so a statement extends it with " and ...", unlike the other macros
// here. The comma join returns one row per line of an order, and no row for an order without
// lines.
#define SHCH_SELECT                                                                                           \
    "select a.Top_RQ,a.Top_NO,a.Top_LuRuYuan,b.ShChDHao,b.A_ShL,a.RowVer from M_ShChZhiZao_Top a,M_ShChZhiZao_Main b " \
    "where a.Top_NO=b.Top_NO and a.Y_ZF<>'Y' and a.Y_ZT<>'N' and a.B_ZT<>'Y'"

// One line per statement.
const StatementRow kCoreStatements[] = {
    // engineering goods
    {"DPWLEngGL", "Unaudited", 2000, TNeed::View, "select * from wwl_main where HPZTai = 'N' order by dtime desc"},
    {"DPWLEngGL", "Audited", 2000, TNeed::View,
     "select * from wwl_main where HPZTai = 'Y' and HPShenHeTime >= :t1 and HPShenHeTime <= :t2 "
     "order by HPShenHeTime, dtime, bm"},
    {"DPWLEngGL", "All", 2000, TNeed::View, "select * from wwl_main order by dtime desc"},
    {"DPWLEngGL", "SubstituteOpen", 2000, TNeed::View, TDP_SELECT " where HPZTai='Y' order by dtime desc"},
    {"DPWLEngGL", "SubstituteSearch", 2000, TNeed::View, TDP_SELECT " where HPZTai='Y' and {col} like :pattern",
     "col:bm,bm2,mcxh,gg,dw,leibie,bz"},
    // The goods writes below claim the goods' change mark (platform/dataset/
    // rowmark.h) in the statement itself: the mark the client read the goods
    // with (:read) and its next one (:next, made by the server); a goods
    // changed since is not written (no row affected). A write sent without
    // the mark read is refused (server/statementinput.h).
    {"DP_shenhe2", "GoodsAudit", 2000, TNeed::Audit,
     "update Wwl_main set HPZTai = case when :zt = 'Y' then 'Y' else 'N' end, HPShenHeTime = :session_now, "
     "HPShenHeRen = :session_name, " ZUVO_ROWMARK_CLAIM_SET " where bm = :bm and " ZUVO_ROWMARK_CLAIM_WHERE},
    {"DP_date1", "SetClass", 2000, TNeed::Edit,
     "update Wwl_main set ck = :ck, leibie = :leibie, lb = :lb, " ZUVO_ROWMARK_CLAIM_SET " where bm = :bm and " ZUVO_ROWMARK_CLAIM_WHERE},
    {"DP_date1", "SetColumn", 2000, TNeed::Edit,
     "update Wwl_main set {col} = :value, " ZUVO_ROWMARK_CLAIM_SET " where bm = :bm and " ZUVO_ROWMARK_CLAIM_WHERE,
     "col:bm2,mcxh,gg,tidai,dw,startnu,inprice,outprice,price,depotup,depotdown,leibie,bz"},
    {"DP_date1", "FeatureTaken", 2000, TNeed::View, "select count(*) as n from wwl_main where bm2 = :bm2 and bm <> :bm"},
    // The mark a goods holds after a write of the client's (inside its bracket: its own).
    {"DP_date1", "Mark", 2000, TNeed::View, "select RowVer from wwl_main where bm = :bm"},
    {"DP_shenhe2", "Mark", 2000, TNeed::View, "select RowVer from wwl_main where bm = :bm"},
    {"DP_caoz", "Operators", 0, TNeed::LoggedIn, "select bm,name,bumen from wwl_user where Flat='N'"},

    // three-tier purchase order
    {"DP_CGD_TOP", "First", 4002, TNeed::View, PO_HEADER " order by a.PO_NO limit 1"},
    {"DP_CGD_TOP", "Doc", 4002, TNeed::View, PO_HEADER " where a.PO_NO = :no"},
    {"DP_CGD_TOP", "Empty", 4002, TNeed::View, PO_HEADER " where 1 = 0"},
    {"DP_CGD_Main", "Lines", 4002, TNeed::View,
     "select t.id, t.PO_NO, t.BM, coalesce(s.mcxh, t.MCXH) as MCXH, coalesce(s.gg, t.GG) as GG, "
     "coalesce(s.dw, t.DW) as DW, t.shl, t.Jshlh, t.jj, t.zk, t.je, t.Jshl, t.SHL2, t.HSje, t.Qing_SHL, "
     "t.Y_SHL, t.Jiao_Shl, t.Y_Ri, t.Yao_Ri, t.BZ, t.JH_NO, t.JH_Datetime, t.SQ_NO, t.POFalt, t.lldNo, t.LDNo "
     "from P_CGD_Main t left join Wwl_main s on s.bm = t.BM where t.PO_NO = :no order by t.id"},
    {"DPDJFindMtoD", "POBrowse", 4002, TNeed::View,
     "select a.PO_NO,a.C_Ri,a.zt,a.zf,b.name,e.mc from P_CGD_Top a left join Wwl_yuangong b on b.ygid = a.ygid "
     "left join Wwl_gys_main e on e.bm = a.QGDX_BH order by a.PO_NO limit 30"},
    {"DPDJFindMtoD", "POAll", 4002, TNeed::View, PO_FIND PO_ORDER},
    {"DPDJFindMtoD", "POAudited", 4002, TNeed::View, PO_FIND " where a.ZT = 'Y'" PO_ORDER},
    {"DPDJFindMtoD", "POUnaudited", 4002, TNeed::View, PO_FIND " where a.ZT = 'N' and a.ZF = 'N'" PO_ORDER},
    {"DPDJFindMtoD", "POVoid", 4002, TNeed::View, PO_FIND " where a.ZF = 'Y'" PO_ORDER},
    {"DPDJFindMtoD", "POSettled", 4002, TNeed::View, PO_FIND " where a.Falt = 'T'" PO_ORDER},
    {"DPDJFindMtoD", "PODates", 4002, TNeed::View, PO_FIND " where a.C_Ri >= :d1 and a.C_Ri < :d2" PO_ORDER},
    {"DPDJFindMtoD", "POField", 4002, TNeed::View, PO_FIND " where {col} like :t escape '\\'" PO_ORDER,
     "col:po_no=a.PO_NO,c_ri=a.C_Ri,mc=e.mc,name=b.name,bm=d.bm"},
    {"DP_find2", "Currency", 4002, TNeed::View, "select bbcnname, bbru from wabibiehehuilv where bbid = :id"},
    {"DP_find2", "Tax", 4002, TNeed::View, "select sbmc, sblv from waShuiBie where sbid = :id"},
    {"DP_find2", "Employee", 4002, TNeed::View, "select name from Wwl_yuangong where ygid = :id"},
    {"DP_find2", "Payment", 4002, TNeed::View, "select fkbz from wahuokuanfk where fkid = :id"},
    {"DP_find2", "Shipping", 4002, TNeed::View, "select shbz from wasonghuo where shid = :id"},

    // lookups
    {"DP_SHCH_List", "Open", 9000, TNeed::View, SHCH_SELECT},
    {"DP_SHCH_List", "Search", 9000, TNeed::View, SHCH_SELECT " and {col} like :pattern",
     "col:b.ShChDHao,b.A_ShL,a.Top_RQ,a.Top_NO,a.Top_LuRuYuan"},
    {"DP_SHCH_List", "Dates", 9000, TNeed::View, SHCH_SELECT " and a.Top_RQ>=:dateFrom and a.Top_RQ<:dateTo"},
    {"DP_ChePai_List", "Open", 8009, TNeed::View, "select * from B_CheLiangJinChuGuanLi where F_Fang='N'"},
    {"DP_ChePai_List", "Search", 8009, TNeed::View,
     "select * from B_CheLiangJinChuGuanLi where {col} like :pattern and F_Fang='N'",
     "col:rqtime,B_ChePaiHao,F_YG,B_Comp"},
};

#undef PO_HEADER
#undef PO_FIND
#undef PO_ORDER
#undef TDP_SELECT
#undef SHCH_SELECT

// Empty text gives an empty list, not a list with one empty name, so a provider without keys has
// no key fields. Names are not trimmed: a blank after a comma in a table would become part of the
// name.
QStringList splitList(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The first half's rows, then each window family's table (providers_<family>.cpp).
QList<ProviderRow> AllProviderRows()
{
    QList<ProviderRow> rows(std::begin(kCoreProviders), std::end(kCoreProviders));
    // The rows are copied out of each family's span, and a family without rows adds nothing. The
    // order matters when a name occurs twice, since the later row takes over its entry in the
    // index.
    for (auto table : {ProviderTables::Requisition(), ProviderTables::Consumables(), ProviderTables::Production(),
                       ProviderTables::Facilities(), ProviderTables::Gate()})
        rows.append(QList<ProviderRow>(table.begin(), table.end()));
    return rows;
}

// Follows the same order as the provider rows: core first, then the families. That is also the
// order in which a provider's statements are listed.
QList<StatementRow> AllStatementRows()
{
    QList<StatementRow> rows(std::begin(kCoreStatements), std::end(kCoreStatements));
    for (auto table : {ProviderTables::RequisitionStatements(), ProviderTables::ConsumablesStatements(),
                       ProviderTables::ProductionStatements(), ProviderTables::FacilitiesStatements(),
                       ProviderTables::GateStatements()})
        rows.append(QList<StatementRow>(table.begin(), table.end()));
    return rows;
}

// The hashes hold positions instead of pointers, because the lists may move their elements while
// the constructor is still appending. Once it is built nothing changes the lists, so pointers into
// them stay valid for the rest of the program.
struct Registry {
    QList<TServerProvider> providers;
    QHash<QString, int> byName;                 // lower-case name -> index
    QList<TStatementDef> statements;
    QHash<QString, int> statementByName;        // "provider\nname", lower case -> index

    // The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // share a key. DP_test and Typed give "dp_test\ntyped". Storing and finding must both use this
    // function, or the case folding would no longer agree.
    static QString key(const QString &provider, const QString &name)
    {
        return provider.toLower() + QLatin1Char('\n') + name.toLower();
    }

    void addStatement(TStatementDef s)
    {
        // The size before the append is the position the statement is about to get, so this has to
        // come before the append. It also has to read the provider and name before the next line
        // moves them away.
        statementByName.insert(key(s.provider, s.name), statements.size());
        statements.append(std::move(s));
    }

    Registry()
    {
        for (const ProviderRow &r : AllProviderRows()) {
            TServerProvider p;
            p.def.name = QString::fromUtf8(r.name);
            p.def.tableName = QString::fromUtf8(r.table);
            p.def.keyFields = splitList(r.keys);
            // No provider accepts SQL as command text; the console's typed text travels as a
            // parameter value of its statement instead.
            p.def.allowCommandText = false;
            // Writing takes both the Writable mark and a base table. If either is missing, all
            // three operations are off and the column list stays empty, even if the row names
            // columns.
            const bool writable = r.access == Writable && !p.def.tableName.isEmpty();
            p.def.allowInsert = p.def.allowModify = p.def.allowDelete = writable;
            p.funcId = r.funcId;
            p.columns = writable ? splitList(r.columns) : QStringList();
            p.makerColumn = QString::fromUtf8(r.maker);
            p.createdColumn = QString::fromUtf8(r.created);
            p.editedColumn = QString::fromUtf8(r.edited);
            // As with the statements, the position is taken before the append.
            byName.insert(p.def.name.toLower(), providers.size());
            providers.append(p);
        }
        for (const StatementRow &r : AllStatementRows()) {
            TStatementDef s;
            s.provider = QString::fromUtf8(r.provider);
            s.name = QString::fromUtf8(r.name);
            // A statement carries its own function ID, which may differ from its provider's:
            // DP_H_Main belongs to 8008, but its PickList statement is under 8002.
            s.funcId = r.funcId;
            s.need = r.need;
            s.sql = QString::fromUtf8(r.sql);
            const QString choices = QString::fromUtf8(r.choices);
            if (!choices.isEmpty()) {
                // The text before the first colon is the parameter's name, and the rest is the
                // list of choices. "col:po_no=a.PO_NO,c_ri=a.C_Ri" gives the parameter col with
                // the pairs po_no to a.PO_NO and c_ri to a.C_Ri.
                const int colon = choices.indexOf(QLatin1Char(':'));
                s.choiceParam = choices.left(colon);
                for (const QString &c : choices.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const int eq = c.indexOf(QLatin1Char('='));
                    // An entry without an equals sign stands for itself, so bm2 becomes the pair
                    // bm2 and bm2. The cut is at the first equals sign, so an expression may
                    // contain further ones, but no comma, because the list was split at commas.
                    s.choices.append(eq < 0 ? qMakePair(c, c) : qMakePair(c.left(eq), c.mid(eq + 1)));
                }
            }
            addStatement(s);
        }
        // AuditPageSql runs while the registry is still under construction, so it must not call
        // registry() or anything that does: entering the initialization of the same static again
        // is undefined behaviour.
        const QPair<const char *, ServerProviders::TAuditPage> pages[] = {
            {"DP_shenhe_n", ServerProviders::TAuditPage::Unaudited},
            {"DP_shenhe_y", ServerProviders::TAuditPage::Audited},
            {"DP_shenhe_zf", ServerProviders::TAuditPage::Void},
        };
        for (const auto &[provider, page] : pages) {
            TStatementDef s;
            s.provider = QString::fromUtf8(provider);
            // The right needed stays at the default, TNeed::View.
            s.name = QStringLiteral("Page");
            s.funcId = 1000;
            s.sql = ServerProviders::AuditPageSql(page);
            addStatement(s);
        }
        // Its sql member stays empty, because the typed flag makes SqlFor take the text from the
        // parameters. The supervisor requirement is recorded here for the caller to apply; SqlFor
        // itself checks no rights.
        TStatementDef console;
        console.provider = QStringLiteral("DP_test");
        console.name = QStringLiteral("Typed");
        console.need = TNeed::Supervisor;
        console.typed = true;
        addStatement(console);
    }
};

const Registry &registry()
{
    // Built by the first call, whichever lookup makes it. C++ guarantees that simultaneous first
    // calls construct it once and that the others wait.
    static const Registry r;
    return r;
}

} // namespace

QString TStatementDef::SqlFor(const QVariantMap &params) const
{
    // The blank test trims a copy, so the text is returned exactly as typed, outer blanks
    // included.
    if (typed) {
        const QString text = params.value(QStringLiteral("sql")).toString();
        if (text.trimmed().isEmpty())
            throw TDbError(QStringLiteral("没有要执行的语句"));
        return text;
    }
    if (choiceParam.isEmpty())
        return sql;
    // A missing parameter reads as an empty string and, unless an empty value is listed, ends in
    // the throw below.
    const QString picked = params.value(choiceParam).toString().trimmed();
    for (const auto &[value, expression] : choices)
        if (value.compare(picked, Qt::CaseInsensitive) == 0) {
            // The listed expression goes in, not the text that was sent, because a column name
            // cannot be bound as a parameter. For POField a col of " NAME " is trimmed, matches
            // name and yields "where b.name like :t". The replacement works in place and fills
            // every occurrence, hence the copy of sql.
            QString s = sql;
            return s.replace(QLatin1Char('{') + choiceParam + QLatin1Char('}'), expression);
        }
    throw TDbError(QStringLiteral("查询条件无效：%1").arg(picked));
}

namespace ServerProviders {

const QList<TServerProvider> &All()
{
    return registry().providers;
}

const TServerProvider *Find(const QString &name)
{
    const Registry &r = registry();
    const auto it = r.byName.constFind(name.toLower());
    // The hash is searched with the lower-cased name, as it was filled. The pointer leads into the
    // registry's own list, so the caller must not delete it.
    return it == r.byName.constEnd() ? nullptr : &r.providers[*it];
}

const TStatementDef *Statement(const QString &provider, const QString &name)
{
    const Registry &r = registry();
    const auto it = r.statementByName.constFind(Registry::key(provider, name));
    return it == r.statementByName.constEnd() ? nullptr : &r.statements[*it];
}

// Scans the whole list, so the result keeps table order and includes the statements added in code.
// An unknown provider gives an empty list.
QList<const TStatementDef *> Statements(const QString &provider)
{
    QList<const TStatementDef *> out;
    for (const TStatementDef &s : registry().statements)
        if (s.provider.compare(provider, Qt::CaseInsensitive) == 0)
            out << &s;
    return out;
}

QString AuditPageSql(TAuditPage page)
{
    // (line table, header table) of the ten kinds read.
    static const QPair<const char *, const char *> tables[] = {
        {"wwl_lld_main", "wwl_lld_top"},     {"wwl_tld_main", "wwl_tld_top"},     {"wwl_jhd_main", "wwl_jhd_top"},
        {"wwl_thd_main", "wwl_thd_top"},     {"wwl_xsd_main", "wwl_xsd_top"},     {"wwl_xsthd_main", "wwl_xsthd_top"},
        {"wwl_jcd_main", "wwl_jcd_top"},     {"Wwl_hairu_main", "wwl_hairu_top"}, {"Wwl_jiechu_main", "wwl_jiechu_top"},
        {"Wwl_cfd_main", "wwl_cfd_top"},
    };
    // The void page shows the zf column and the other two show zt, so the name of the seventh
    // result column depends on the page.
    const QString state = page == TAuditPage::Void ? QStringLiteral("zf") : QStringLiteral("zt");
    QString condition;
    switch (page) {
    case TAuditPage::Audited: condition = QStringLiteral("%1.zt='Y'"); break;
    // The coalesce keeps documents whose zf is null; a bare comparison with null would not be true
    // and would drop them.
    case TAuditPage::Unaudited: condition = QStringLiteral("%1.zt='N' and coalesce(%1.zf,'')<>'Y'"); break;
    case TAuditPage::Void: condition = QStringLiteral("%1.zf='Y'"); break;
    }
    QStringList members;
    char letter = 'a';
    for (const auto &[lines, header] : tables) {
        // Each pair of tables gets its own aliases: a1 for the lines and a2 for the header of the
        // first pair, then b1 and b2, up to j1 and j2 for the tenth.
        const QString l = QString(QChar::fromLatin1(letter)) + '1';
        const QString h = QString(QChar::fromLatin1(letter)) + '2';
        // The condition receives its header alias first, in both places where it has %1, and goes
        // in as %6. On the unaudited page the first member thus ends its join with "a2.zt='N' and
        // coalesce(a2.zf,'')<>'Y'" and the date range. All members must select the same number of
        // columns in the same order, or the union fails.
        members << QStringLiteral("select %1.jhbh,%1.jhd_name,%2.zdr,%2.jbr,%2.rq,%2.ck,%2.%3,%2.bz from %4 %1,%5 %2"
                                  " where %1.jhbh=%2.jhbh and %6 and %2.rq>=:d1 and %2.rq<:d2")
                       .arg(l, h, state, QLatin1String(lines), QLatin1String(header), condition.arg(h));
        ++letter;
    }
    // A plain union drops equal rows, so lines of one document that share a jhd_name appear as one
    // row, while lines with different names give one row each. The sort stands outside the union
    // and so orders all kinds together, newest rq first.
    return QStringLiteral("select z1.jhbh,z1.jhd_name,z1.zdr,z1.jbr,z1.rq,z1.ck,z1.%1,z1.bz from (").arg(state)
        + members.join(QStringLiteral(" union ")) + QStringLiteral(") z1 order by z1.rq desc");
}

} // namespace ServerProviders
