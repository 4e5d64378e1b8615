// Production: the refusal order of the document actions as one table (kind x
// state x user x action -> message), the carton calculator, the plan's week,
// and the server method MRPDanJu inside its brackets (numbers, rollback on a
// failed write, the rule table on the server, the atomic delete, the remark
// and close-out users from the settings). The windows are tst_production_windows.

#include "productionfixture.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"

using namespace Production;
using namespace ProductionTest;

// QtTest runs init and cleanup around each data row, so in the server tests every row starts from
// a new database and its first order gets sequence 0001.
class TestProduction : public TProductionFixture {
    Q_OBJECT
private slots:
    void init();
    // Also runs after the rule tests that skipped SetUp. There it finds no windows and null
    // pointers, and fm_data is checked before use.
    void cleanup() { TearDown(); }

    // rules
    void refusals_data();
    void refusals();
    void carton_data();
    void carton();
    void cartonRefusalsWriteNothing_data();
    void cartonRefusalsWriteNothing();
    void week_data();
    void week();

    // the server method
    void saveOrderInsideBracket();
    void deliveryDateReadAsADay_data();
    void deliveryDateReadAsADay();
    void saveWithoutBracketRefused();
    void saveRollbackOnApplyError();
    void numbersFollowTheMonth();
    void planEditKeepsItsDay_data();
    void planEditKeepsItsDay();
    void serverAppliesRuleTable_data();
    void serverAppliesRuleTable();
    void deleteRemovesEveryRow();
    void actionWithoutMarkRefused_data();
    void actionWithoutMarkRefused();
    void privilegedUsersFromSettings();
    void correctionSaysWhetherRolledBack();
    void droppedClientLeavesNothing();
};

void TestProduction::init()
{
    // The rule tables need no database or server.
    const QByteArray f = QTest::currentTestFunction();
    // The match is on the function's name, so a renamed rule test must be renamed here too. A test
    // listed here cannot use db() or client(), as neither the program nor the server exists.
    if (f == "refusals" || f == "carton" || f == "cartonRefusalsWriteNothing" || f == "week")
        return;
    SetUp();
}

// ---------------------------------------------------------------- rules

// kind, audit state, close state, user, action -> the message (empty: allowed).
void TestProduction::refusals_data()
{
    // True stands for a production order, whose messages can show the production number P-7; false
    // is a plan, whose messages show the document number instead.
    QTest::addColumn<bool>("order");
    QTest::addColumn<QString>("state");    // unaudited, audited, closed, void, none
    QTest::addColumn<QString>("user");     // owner, other, supervisor, privileged, noright
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("message");
    // The action column holds an int, and refusals() casts it back to TAction.
    const auto A = [](TAction a) { return int(a); };
    struct Row {
        const char *name;
        bool order;
        const char *state, *user;
        TAction action;
        QString message;
    };
    // Many rows give two or more reasons to refuse at once, and the expected message shows which
    // one is tested first. In "edit closed before owner" the document is audited and closed and
    // the user is not its owner, yet the close message comes out. The order differs by action: for
    // a document audited and owned by someone else, Edit names the owner rule, while Void names
    // the audit. Reordering the checks in Refusal breaks these rows.
    const QList<Row> rows{
        {"add allowed", true, "none", "owner", TAction::Add, {}},
        {"add no right", true, "none", "noright", TAction::Add, NoRightMsg},
        {"edit unaudited owner", true, "unaudited", "owner", TAction::Edit, {}},
        {"edit no right first", true, "closed", "noright", TAction::Edit, NoRightMsg},
        {"edit closed before owner", true, "closed", "other", TAction::Edit, u"生产单号：P-7 已结案，不能进行编辑！"_s},
        {"edit other before audit", true, "audited", "other", TAction::Edit, u"您不能编辑此单: 流水单号为 MM25040001"_s},
        {"edit audited owner", true, "audited", "owner", TAction::Edit, u"此单已审核: 流水单号为 MM25040001, 不能编辑"_s},
        {"edit void owner", true, "void", "owner", TAction::Edit, u"此单已作废"_s},
        {"edit supervisor passes owner", true, "unaudited", "supervisor", TAction::Edit, {}},
        {"plan edit closed shows plan number", false, "closed", "owner", TAction::Edit,
         u"流水单号：MM25040001 已结案，不能进行编辑！"_s},
        {"void unaudited owner", true, "unaudited", "owner", TAction::Void, {}},
        {"void nothing shown", true, "none", "owner", TAction::Void, u"没有您要作废的记录"_s},
        {"void closed", true, "closed", "owner", TAction::Void, u"生产单号：P-7 已结案，不能进行作废！"_s},
        {"void audited before owner", true, "audited", "other", TAction::Void, u"此单已审核: 流水单号为 MM25040001, 不能作废"_s},
        {"void other", true, "unaudited", "other", TAction::Void, u"您不能作废此单: 流水单号为 MM25040001"_s},
        {"void void other owner first", true, "void", "other", TAction::Void, u"您不能作废此单: 流水单号为 MM25040001"_s},
        {"void void owner", true, "void", "owner", TAction::Void, u"此单已作废"_s},
        {"void void supervisor", true, "void", "supervisor", TAction::Void, u"此单已作废"_s},
        {"delete void owner", true, "void", "owner", TAction::Delete, {}},
        {"delete nothing", false, "none", "owner", TAction::Delete, u"没有您要删除记录"_s},
        {"delete closed", true, "closed", "supervisor", TAction::Delete, u"生产单号：P-7 已结案，不能进行删除！"_s},
        {"delete audited", true, "audited", "owner", TAction::Delete, u"此单已审核: 流水单号为 MM25040001, 不能删除"_s},
        {"delete other", true, "unaudited", "other", TAction::Delete, u"没权力删除: 流水单号为 MM25040001, 这条信息"_s},
        {"delete no right", true, "unaudited", "noright", TAction::Delete, NoRightMsg},
        {"audit unaudited other", true, "unaudited", "other", TAction::Audit, {}},
        {"audit void", true, "void", "owner", TAction::Audit, u"此单已作废"_s},
        {"audit no right", false, "unaudited", "noright", TAction::Audit, NoRightMsg},
        {"unaudit audited", true, "audited", "other", TAction::Unaudit, {}},
        {"unaudit closed order", true, "closed", "owner", TAction::Unaudit, u"生产单号：P-7 已结案，不能进行反审核！"_s},
        {"unaudit closed plan", false, "closed", "owner", TAction::Unaudit,
         u"流水单号：MM25040001 已结案，不能进行反审核！"_s},
        {"unaudit unaudited", true, "unaudited", "owner", TAction::Unaudit, u"此单未审核: 流水单号为 MM25040001, 不能反审核"_s},
        {"close audited privileged", true, "audited", "privileged", TAction::CloseOut, {}},
        {"close audited supervisor", false, "audited", "supervisor", TAction::CloseOut, {}},
        {"close by owner refused", true, "audited", "owner", TAction::CloseOut, NoRightMsg},
        {"close unaudited order", true, "unaudited", "privileged", TAction::CloseOut, u"生产单号：P-7 未审核，不能进行结案！"_s},
        {"close unaudited plan", false, "unaudited", "privileged", TAction::CloseOut,
         u"流水单号：MM25040001 未审核，不能进行结案！"_s},
        {"close closed plan", false, "closed", "privileged", TAction::CloseOut,
         u"流水单号：MM25040001 已结案，不能进行结案！"_s},
        {"close void", true, "void", "supervisor", TAction::CloseOut, u"生产单号：P-7 未审核，不能进行结案！"_s},
        {"remark other refused", true, "unaudited", "other", TAction::Remark,
         u"您没有保存特别说明的权限，特别说明未保存。"_s},
        {"remark privileged", true, "closed", "privileged", TAction::Remark, {}},
    };
    // The row name is what QtTest prints on a failure, so it states the case and not the message.
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.order << QString::fromLatin1(r.state) << QString::fromLatin1(r.user) << A(r.action)
                              << r.message;
}

// Builds the facts from the words of the row, with no database. The audit and close texts come
// from TFlags, so its wording rules are tested together with the order of the refusals.
void TestProduction::refusals()
{
    QFETCH(bool, order);
    QFETCH(QString, state);
    QFETCH(QString, user);
    QFETCH(int, action);
    QFETCH(QString, message);
    TFlags flags;
    // "none" stands for no document shown; its other flags stay N.
    flags.exists = state != u"none"_s;
    // A closed document is also audited, because CloseOut is refused on an unaudited one.
    flags.audit = state == u"audited"_s || state == u"closed"_s ? u"Y"_s : u"N"_s;
    // Both void flags move together, as the Void action writes them.
    flags.isVoid = flags.closedVoid = state == u"void"_s ? u"Y"_s : u"N"_s;
    flags.closed = state == u"closed"_s ? u"Y"_s : u"N"_s;
    TFacts f;
    // The "noright" user is also neither owner, supervisor nor privileged, so the right has to be
    // tested first for NoRightMsg to come out.
    f.right = user == u"noright"_s ? u"N"_s : u"Y"_s;
    f.hasDoc = flags.exists;
    f.auditText = flags.AuditText();
    f.closeText = flags.CloseText();
    // Each user word sets at most one of these three facts. "other" sets none of them, but keeps
    // the right.
    f.owner = user == u"owner"_s;
    f.supervisor = user == u"supervisor"_s;
    f.privileged = user == u"privileged"_s;
    f.number = u"MM25040001"_s;
    f.prodNo = u"P-7"_s;
    // An empty result means the action is allowed. It is compared as an empty string, which equals
    // the {} in the table.
    const auto r = Refusal(order ? Order : Plan, TAction(action), f);
    QCOMPARE(r ? r->text : QString(), message);
}

// "in" holds the fields before the step and "out" the ones to check after it; a field that changes
// but is not listed in "out" goes unnoticed. Numbers are text, so their written form is tested as
// well.
void TestProduction::carton_data()
{
    QTest::addColumn<QString>("step");   // height, count, weight
    QTest::addColumn<QVariantMap>("in");
    QTest::addColumn<QVariantMap>("out");
    // 60 x 40 x 30 = 72000, divided by 1,000,000 gives 0.072. No carton count is entered, so the
    // total volume stays empty.
    QTest::newRow("worked example: size") << u"height"_s
        << QVariantMap{{u"E_ZhiX_C_N"_s, u"60"_s}, {u"E_ZhiX_K_N"_s, u"40"_s}, {u"E_ZhiX_G_N"_s, u"30"_s}}
        << QVariantMap{{u"E_ZhiX_TJ_N"_s, u"0.072"_s}, {u"E_Nei"_s, u"60x40x30"_s}, {u"E_ZhiX_CBM_N"_s, u""_s}};
    // 1000 / 24 is written with 15 significant digits. The total, 41.666... x 0.072, has to come
    // out as 3 and not as a long fraction near it.
    QTest::newRow("worked example: count") << u"count"_s
        << QVariantMap{{u"E_ZhiX_TJ_N"_s, u"0.072"_s}, {u"A_ShL"_s, u"1000"_s}, {u"E_Ke_E"_s, u"24"_s}}
        << QVariantMap{{u"E_ZhiX_SHL_N"_s, u"41.6666666666667"_s}, {u"E_ZhiX_CBM_N"_s, u"3"_s}};
    // 1000 / 50 = 20 overwrites the 7 typed before. Without a volume per carton there is no total.
    QTest::newRow("count replaces typed") << u"count"_s
        << QVariantMap{{u"E_ZhiX_SHL_N"_s, u"7"_s}, {u"A_ShL"_s, u"1000"_s}, {u"E_Ke_E"_s, u"50"_s}}
        << QVariantMap{{u"E_ZhiX_SHL_N"_s, u"20"_s}, {u"E_ZhiX_CBM_N"_s, u""_s}};
    // A height of one space counts as empty. The volume, total and size text worked out from the
    // old height are cleared, though length and width are still there.
    QTest::newRow("height cleared clears all") << u"height"_s
        << QVariantMap{{u"E_ZhiX_C_N"_s, u"60"_s}, {u"E_ZhiX_K_N"_s, u"40"_s}, {u"E_ZhiX_G_N"_s, u" "_s},
                       {u"E_ZhiX_TJ_N"_s, u"0.072"_s}, {u"E_ZhiX_CBM_N"_s, u"3"_s}, {u"E_Nei"_s, u"60x40x30"_s}}
        << QVariantMap{{u"E_ZhiX_TJ_N"_s, u""_s}, {u"E_ZhiX_CBM_N"_s, u""_s}, {u"E_Nei"_s, u""_s}};
    // 50 x 40 x 30 / 1,000,000 = 0.06, and with 10 cartons already entered the total follows at
    // once: 0.6.
    QTest::newRow("size with count gives total") << u"height"_s
        << QVariantMap{{u"E_ZhiX_C_N"_s, u"50"_s}, {u"E_ZhiX_K_N"_s, u"40"_s}, {u"E_ZhiX_G_N"_s, u"30"_s},
                       {u"E_ZhiX_SHL_N"_s, u"10"_s}}
        << QVariantMap{{u"E_ZhiX_TJ_N"_s, u"0.06"_s}, {u"E_ZhiX_CBM_N"_s, u"0.6"_s}};
    // The outer size works on its own fields, ending in W: 62.5 x 41 x 32 = 82000, so 0.082. The
    // size text keeps the decimal as typed.
    QTest::newRow("outer row") << u"height-outer"_s
        << QVariantMap{{u"E_ZhiX_C_W"_s, u"62.5"_s}, {u"E_ZhiX_K_W"_s, u"41"_s}, {u"E_ZhiX_G_W"_s, u"32"_s}}
        << QVariantMap{{u"E_ZhiX_TJ_W"_s, u"0.082"_s}, {u"E_Wai"_s, u"62.5x41x32"_s}};
    // 1000 / 50 = 20 cartons, and 20 x 2.5 = 50 for the total weight.
    QTest::newRow("gross weight 1000 at 50 with 2.5 kg") << u"weight"_s
        << QVariantMap{{u"A_ShL"_s, u"1000"_s}, {u"E_Ke_F"_s, u"50"_s}, {u"E_ZhiX_D_M"_s, u"2.5"_s}}
        << QVariantMap{{u"E_ZhiX_G_M"_s, u"20"_s}, {u"E_ZhiX_DG_M"_s, u"50"_s}};
    // 999 / 50 stays 19.98 and is not rounded up to whole cartons. With no unit weight the old
    // total of 9 is cleared, since it no longer belongs to the new count.
    QTest::newRow("gross weight without unit weight") << u"weight"_s
        << QVariantMap{{u"A_ShL"_s, u"999"_s}, {u"E_Ke_F"_s, u"50"_s}, {u"E_ZhiX_DG_M"_s, u"9"_s}}
        << QVariantMap{{u"E_ZhiX_G_M"_s, u"19.98"_s}, {u"E_ZhiX_DG_M"_s, u""_s}};
}

// Runs one step on a copy of the input; the step edits the values in place, so the results are
// read from v and not from r.
void TestProduction::carton()
{
    QFETCH(QString, step);
    QFETCH(QVariantMap, in);
    QFETCH(QVariantMap, out);
    Carton::TValues v;
    for (auto it = in.cbegin(); it != in.cend(); ++it)
        v.insert(it.key(), it.value().toString());
    Carton::TResult r;
    // A step word not named here falls through to the gross weight, so a misspelt one in the table
    // runs the wrong calculation.
    if (step == u"height"_s)
        r = Carton::EnterHeight(v, Carton::TSize::Inner);
    else if (step == u"height-outer"_s)
        r = Carton::EnterHeight(v, Carton::TSize::Outer);
    else if (step == u"count"_s)
        r = Carton::EnterCount(v, Carton::TSize::Inner);
    else
        r = Carton::EnterTotalCartons(v, Carton::TWeight::Gross);
    // On a refusal the message is printed, which tells more than a wrong field would.
    QVERIFY2(r.ok, qPrintable(r.message));
    // A missing key reads as empty text, so an expected "" passes whether the field was cleared or
    // never written.
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        QCOMPARE(v.value(it.key()), it.value().toString());
}

// Each row has a value in a field that the step would normally overwrite, such as the count 5, so
// a write made before the refusal shows up.
void TestProduction::cartonRefusalsWriteNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QVariantMap>("in");
    QTest::addColumn<QString>("message");
    // An empty E_Ke_E gives the same words as an empty A_ShL, while the non-numeric case below has
    // its own words for each.
    QTest::newRow("pieces per carton empty") << u"count"_s
        << QVariantMap{{u"A_ShL"_s, u"1000"_s}, {u"E_Ke_E"_s, u""_s}, {u"E_ZhiX_SHL_N"_s, u"5"_s}}
        << u"数量不能为空"_s;
    // The quantity is a single space, which counts as empty and not as a bad number.
    QTest::newRow("quantity empty") << u"weight"_s
        << QVariantMap{{u"A_ShL"_s, u" "_s}, {u"E_Ke_F"_s, u"50"_s}, {u"E_ZhiX_G_M"_s, u"5"_s}} << u"数量不能为空"_s;
    QTest::newRow("quantity not a number") << u"count"_s
        << QVariantMap{{u"A_ShL"_s, u"一千"_s}, {u"E_Ke_E"_s, u"24"_s}, {u"E_ZhiX_SHL_N"_s, u"5"_s}}
        << u"数量必须是数字"_s;
    // "5o" ends in a letter: the whole text has to be a number, so a leading 5 is not enough.
    QTest::newRow("pieces not a number") << u"weight"_s
        << QVariantMap{{u"A_ShL"_s, u"1000"_s}, {u"E_Ke_F"_s, u"5o"_s}, {u"E_ZhiX_G_M"_s, u"5"_s}}
        << u"每箱数量必须是数字"_s;
    // Zero is a valid number, so it needs a refusal of its own before 1000 is divided by it.
    QTest::newRow("zero per carton") << u"count"_s
        << QVariantMap{{u"A_ShL"_s, u"1000"_s}, {u"E_Ke_E"_s, u"0"_s}, {u"E_ZhiX_SHL_N"_s, u"5"_s}}
        << u"每箱数量不能为0"_s;
    // The width "4O" ends in a letter. The old volume 0.1 has to stay, although length and height
    // are good.
    QTest::newRow("size not a number") << u"height"_s
        << QVariantMap{{u"E_ZhiX_C_N"_s, u"60"_s}, {u"E_ZhiX_K_N"_s, u"4O"_s}, {u"E_ZhiX_G_N"_s, u"30"_s},
                       {u"E_ZhiX_TJ_N"_s, u"0.1"_s}}
        << u"纸箱的长、宽、高必须是数字"_s;
}

void TestProduction::cartonRefusalsWriteNothing()
{
    QFETCH(QString, step);
    QFETCH(QVariantMap, in);
    QFETCH(QString, message);
    Carton::TValues v;
    for (auto it = in.cbegin(); it != in.cend(); ++it)
        v.insert(it.key(), it.value().toString());
    // Taken before the step because v is edited in place. Comparing the whole map also catches a
    // key that was added.
    const Carton::TValues before = v;
    Carton::TResult r = step == u"count"_s    ? Carton::EnterCount(v, Carton::TSize::Inner)
                        : step == u"height"_s ? Carton::EnterHeight(v, Carton::TSize::Inner)
                                              : Carton::EnterTotalCartons(v, Carton::TWeight::Gross);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
    QCOMPARE(v, before);
}

// "first" and "last" are the day-of-month texts of Monday and Sunday, always two digits.
void TestProduction::week_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Week 1 of 2025 starts on Monday 30 December 2024. 7 April is 98 days later, 14 full weeks,
    // so it opens week 15.
    const QDate monday(2025, 4, 7);
    const char *names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // All seven days have to give the same week; Sunday is the one that slips if weeks are taken
    // to start on Sunday.
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << monday.addDays(i) << 15 << u"(04月07日 - 04月13日)"_s << u"07"_s << u"13"_s;
    // A week belongs to the year that holds its Thursday. Here that is 2 January 2025, so 30
    // December 2024 is already in week 1, as are the two days tested below.
    QTest::newRow("year boundary Monday") << QDate(2024, 12, 30) << 1 << u"(12月30日 - 01月05日)"_s << u"30"_s << u"05"_s;
    QTest::newRow("year boundary Wednesday") << QDate(2025, 1, 1) << 1 << u"(12月30日 - 01月05日)"_s << u"30"_s << u"05"_s;
    QTest::newRow("year boundary Sunday") << QDate(2025, 1, 5) << 1 << u"(12月30日 - 01月05日)"_s << u"30"_s << u"05"_s;
    // The Thursday of this week is 31 December 2020, so 3 January 2021 still counts in week 53 of
    // the year before.
    QTest::newRow("week 53 Sunday") << QDate(2021, 1, 3) << 53 << u"(12月28日 - 01月03日)"_s << u"28"_s << u"03"_s;
    // The range crosses from February to March, and 26 February plus six days is 3 March only
    // because 2024 has a 29th.
    QTest::newRow("leap day") << QDate(2024, 2, 29) << 9 << u"(02月26日 - 03月03日)"_s << u"26"_s << u"03"_s;
}

void TestProduction::week()
{
    QFETCH(QDate, day);
    QFETCH(int, number);
    QFETCH(QString, range);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // The week is worked out from the day alone, so the test does not depend on today's date.
    const TWeek w = WeekOf(day);
    QCOMPARE(w.number, number);
    QCOMPARE(w.range, range);
    QCOMPARE(w.days.size(), 7);
    QCOMPARE(w.days.first(), first);
    QCOMPARE(w.days.last(), last);
    QCOMPARE(w.monday.dayOfWeek(), 1);
    // Both ends belong to the week, so a Monday and a Sunday pass as their own limits.
    QVERIFY(w.monday <= day && day <= w.sunday);
}

// ---------------------------------------------------------------- the server method

void TestProduction::saveOrderInsideBracket()
{
    // The first value of an AppBCRMRP call says what to do: 1 opens the bracket, 2 commits it, 3
    // rolls it back. The save has to use the same client, as the bracket belongs to its
    // connection.
    auto c = client();
    QVariantList b{1};
    c->Call(u"AppBCRMRP"_s, b);
    // The number sent with an Add is not used; the server gives its own, checked below. The quotes
    // in P-'1 and Q'T have to be stored as sent, which fails if a value is pasted into the SQL
    // text.
    const QVariantList r = call(*c, 9000, TAction::Add, u"ignored"_s, {},
                                QVariantMap{{u"ShChDHao"_s, u"P-'1"_s}, {u"A_ShL"_s, u"1000"_s}, {u"B_PYou"_s, u"True"_s}},
                                QVariantMap{{u"CH"_s, u"CH-01"_s}, {u"QT"_s, u"Q'T"_s}});
    const QString no = r.value(6).toString();
    // Slot 7 holds the server's reason, so a refused save explains itself in the test output.
    QVERIFY2(!no.isEmpty(), qPrintable(r.value(7).toString()));
    // The database is new, so this is the first order of the month.
    QCOMPARE(no, thisMonthHead("MM") + u"0001"_s);
    // Not visible to others before the commit.
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top"_s).toInt(), 0);
    QVariantList commit{2};
    c->Call(u"AppBCRMRP"_s, commit);
    // The client signs in with the code MG002, and the row holds that user's name.
    QCOMPARE(scalar(db(), u"select Top_LuRuYuan from M_ShChZhiZao_top where Top_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"张三"_s);
    QCOMPARE(scalar(db(), u"select ShChDHao from M_ShChZhiZao_top where Top_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"P-'1"_s);
    // A new order is unaudited, not void and not closed. The four flags are joined, so a NULL in
    // one of them would make the whole text NULL and fail the check.
    QCOMPARE(scalar(db(), u"select Y_ZT || Y_ZF || B_ZT || B_ZF from M_ShChZhiZao_top"_s).toString(), u"NNNN"_s);
    QCOMPARE(scalar(db(), u"select B_PYou from M_ShChZhiZao_Main where Top_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"True"_s);
    // B_Y_Jin was not sent: a box left out is stored as False, not as NULL.
    QCOMPARE(scalar(db(), u"select B_Y_Jin from M_ShChZhiZao_Main where Top_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"False"_s);
    QCOMPARE(scalar(db(), u"select QT from M_ShChZhiZao_BaoZH where Top_NO = :n"_s, {{u"n"_s, no}}).toString(), u"Q'T"_s);
}

// The order's 交货日期 and 落单日期 are days: what is sent is read by the
// program's one date reader and stored in its form, or the save is refused
// in words and nothing is stored.
void TestProduction::deliveryDateReadAsADay_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored");   // empty: refused
    QTest::addColumn<QString>("said");
    // Slashes are stored as dashes.
    QTest::newRow("shown form") << u"A_RQ1"_s << u"2026/02/03"_s << u"2026-02-03"_s << QString();
    QTest::newRow("stored form") << u"A_RQ1"_s << u"2026-12-30"_s << u"2026-12-30"_s << QString();
    // Full-width digits and slashes are read too, and the single-digit month and day are padded: 3
    // and 5 become 03 and 05.
    QTest::newRow("full-width") << u"A_RQ2"_s << u"２０２６／３／５"_s << u"2026-03-05"_s << QString();
    // The text has the right shape, but there is no such day. It has to be refused and not moved
    // on to 2 March.
    QTest::newRow("30 February") << u"A_RQ1"_s << u"2026/02/30"_s << QString() << u"交货日期 不是有效的日期，请重新输入。"_s;
    QTest::newRow("letters") << u"A_RQ1"_s << u"abc"_s << QString() << u"交货日期 不是有效的日期，请重新输入。"_s;
    // The message names the field that was wrong, so A_RQ2 gives other words than A_RQ1.
    QTest::newRow("落单日期 letters") << u"A_RQ2"_s << u"下周"_s << QString() << u"落单日期 不是有效的日期，请重新输入。"_s;
}

void TestProduction::deliveryDateReadAsADay()
{
    QFETCH(QString, column);
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    QFETCH(QString, said);
    auto c = client();
    QVariantList b{1};
    c->Call(u"AppBCRMRP"_s, b);
    const QVariantList r =
        call(*c, 9000, TAction::Add, u"ignored"_s, {}, QVariantMap{{u"ShChDHao"_s, u"P-9"_s}, {column, sent}}, {});
    // A row that expects a refusal ends the bracket with a rollback, the others with a commit, so
    // the counts and values below are read after the bracket is closed.
    QVariantList commit{stored.isEmpty() ? 3 : 2};
    c->Call(u"AppBCRMRP"_s, commit);
    if (stored.isEmpty()) {
        QCOMPARE(r.value(6).toString(), QString());
        QCOMPARE(r.value(7).toString(), said);
        // Neither the main row nor the header may be left, as a header alone would be an order
        // without content.
        QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_Main"_s).toInt(), 0);
        QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top"_s).toInt(), 0);
        return;
    }
    const QString no = r.value(6).toString();
    QVERIFY2(!no.isEmpty(), qPrintable(r.value(7).toString()));
    // A column name cannot be bound as a parameter, so it is put into the text; it comes from the
    // table above. The number is bound.
    QCOMPARE(scalar(db(), u"select %1 from M_ShChZhiZao_Main where Top_NO = :n"_s.arg(column), {{u"n"_s, no}}).toString(),
             stored);
}

// No call with 1 comes before this save. The server has to answer with a message and no number,
// and write no header outside a bracket.
void TestProduction::saveWithoutBracketRefused()
{
    auto c = client();
    const QVariantList r = call(*c, 9000, TAction::Add, {}, {}, QVariantMap{{u"ShChDHao"_s, u"P-1"_s}});
    QVERIFY(r.value(6).toString().isEmpty());
    QVERIFY(!r.value(7).toString().isEmpty());
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top"_s).toInt(), 0);
}

// A write of the save fails after the header is in: everything is undone.
void TestProduction::saveRollbackOnApplyError()
{
    // The number the next save will take, as the header table is still empty.
    const QString next = thisMonthHead("MM") + u"0001"_s;
    // This main row has no header, so numbering does not see it. The save takes the same number,
    // writes its header and then fails on the main row.
    db().Execute(u"insert into M_ShChZhiZao_Main (Top_NO, ShChDHao) values (:n, 'orphan')"_s, {{u"n"_s, next}});
    // Taken after the planted row went in, so that row is part of the state to return to.
    const QString before = dumpAll(db());
    auto c = client();
    QVariantList b{1};
    c->Call(u"AppBCRMRP"_s, b);
    const QVariantList r = call(*c, 9000, TAction::Add, {}, {}, QVariantMap{{u"ShChDHao"_s, u"P-9"_s}}, QVariantMap{});
    QVERIFY(r.value(6).toString().isEmpty());
    QVERIFY(!r.value(7).toString().isEmpty());
    // The list goes out with one value and comes back with a second, which says whether a
    // transaction was rolled back.
    QVariantList rollback{3};
    c->Call(u"AppBCRMRP"_s, rollback);
    QCOMPARE(rollback.value(1).toBool(), true);   // there was a transaction to roll back
    QCOMPARE(dumpAll(db()), before);
    // The next save works on a clean connection.
    db().Execute(u"delete from M_ShChZhiZao_Main"_s);
    // The failed save has not used up its number: with the planted row gone, the same one is given
    // out.
    QCOMPARE(addOrder(*c), next);
}

void TestProduction::numbersFollowTheMonth()
{
    const QString head = thisMonthHead("MM");
    // Three headers compete: 0009 of this month, 0500 of last month and one under 9912, which
    // sorts last as text. The next number has to be 0010, so only numbers with this month's head
    // may count.
    db().Execute(u"insert into M_ShChZhiZao_top (Top_NO) values (:a), (:b), ('MM99120005')"_s,
                 {{u"a"_s, head + u"0009"_s}, {u"b"_s, DocNumber::Head(u"MM"_s, QDate::currentDate().addMonths(-1)) + u"0500"_s}});
    auto c = client();
    QCOMPARE(addOrder(*c), head + u"0010"_s);
    // Plans have a bracket method of their own, and they are numbered under MZ, so the order saved
    // just before does not move their sequence.
    QVariantList b{1};
    c->Call(u"AppBCRMRPZhou"_s, b);
    const QVariantList r = call(*c, 9001, TAction::Add, {},
                                {{u"TOP_TO"_s, u"A车间装配组/黄志明"_s}, {u"Top_RQ1"_s, u"2025-04-13 10:00:00"_s}},
                                QVariantList{QVariantMap{{u"M_DanHao"_s, u"P-1"_s}, {u"M_SHL"_s, u"100"_s}}});
    QVariantList commit{2};
    c->Call(u"AppBCRMRPZhou"_s, commit);
    // The first plan of the month, hence 0001.
    QCOMPARE(r.value(6).toString(), thisMonthHead("MZ") + u"0001"_s);
    // The week was not sent. It follows from Top_RQ1: 13 April 2025 is the Sunday of the week that
    // starts on 7 April, week 15.
    QCOMPARE(scalar(db(), u"select TOP_Zhou from M_ZhShChJH_TOP"_s).toString(), u"15"_s);
    QCOMPARE(scalar(db(), u"select jbr from M_ZhShChJH_TOP"_s).toString(), u"张三"_s);
    QCOMPARE(scalar(db(), u"select count(*) from M_ZhShChJH_Main where TOP_NO = :n"_s, {{u"n"_s, r.value(6)}}).toInt(), 1);
}

// A plan's edit sends the week box's day with the time of the save: where
// the day stays, the stored Top_RQ1 (its time included) stays as it was;
// where the clerk chose another day, that day is written.
void TestProduction::planEditKeepsItsDay_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("after");
    // Only the time differs, 00:00:00 against 15:42:07, so the stored value is kept to the second.
    QTest::newRow("a day at midnight, the same day sent") << u"2026-12-14 00:00:00"_s << u"2026-12-14 15:42:07"_s
                                                          << u"2026-12-14 00:00:00"_s;
    QTest::newRow("a moment, the same day sent") << u"2026-12-14 09:30:00"_s << u"2026-12-14 15:42:07"_s
                                                 << u"2026-12-14 09:30:00"_s;
    // The slashes must not make it another day: the two values are compared as dates, not as text.
    QTest::newRow("the same day sent in the shown form") << u"2026-12-14 00:00:00"_s << u"2026/12/14 15:42:07"_s
                                                         << u"2026-12-14 00:00:00"_s;
    // The day moves from the 14th to the 21st, so the value sent is written whole, with its time.
    QTest::newRow("another day chosen") << u"2026-12-14 00:00:00"_s << u"2026-12-21 15:42:07"_s
                                        << u"2026-12-21 15:42:07"_s;
}

// Adds and commits a plan, sets its stored moment by hand, then edits it through the server and
// reads back what is left.
void TestProduction::planEditKeepsItsDay()
{
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    QFETCH(QString, after);
    auto c = client();
    QVariantList b{1};
    c->Call(u"AppBCRMRPZhou"_s, b);
    const QVariantList r = call(*c, 9001, TAction::Add, {},
                                {{u"TOP_TO"_s, u"A车间装配组/黄志明"_s}, {u"Top_RQ1"_s, u"2026-12-14 10:00:00"_s}},
                                QVariantList{QVariantMap{{u"M_DanHao"_s, u"P-1"_s}, {u"M_SHL"_s, u"100"_s}}});
    // The bracket is closed before the checks, which would otherwise leave the test with it open.
    QVariantList commit{r.value(6).toString().isEmpty() ? 3 : 2};
    c->Call(u"AppBCRMRPZhou"_s, commit);
    const QString no = r.value(6).toString();
    QVERIFY2(!no.isEmpty(), qPrintable(r.value(7).toString()));
    // Puts the exact stored moment of the row in place of the 10:00 sent with the Add.
    db().Execute(u"update M_ZhShChJH_TOP set Top_RQ1 = :d where Top_NO = :n"_s, {{u"d"_s, stored}, {u"n"_s, no}});
    c->Call(u"AppBCRMRPZhou"_s, b);
    // call() reads the change mark now, after the update above, so the edit is not refused as one
    // made on an older copy.
    const QVariantList e = call(*c, 9001, TAction::Edit, no,
                                {{u"TOP_TO"_s, u"A车间装配组/黄志明"_s}, {u"TOP_RenShl"_s, u"12"_s}, {u"Top_RQ1"_s, sent}},
                                QVariantList{QVariantMap{{u"M_DanHao"_s, u"P-1"_s}, {u"M_SHL"_s, u"100"_s}}});
    QVariantList done{e.value(6).toString().isEmpty() ? 3 : 2};
    c->Call(u"AppBCRMRPZhou"_s, done);
    QVERIFY2(!e.value(6).toString().isEmpty(), qPrintable(e.value(7).toString()));
    // The new value 12 shows that the edit was written, so an unchanged Top_RQ1 is not just the
    // result of an edit that did nothing.
    QCOMPARE(scalar(db(), u"select TOP_RenShl from M_ZhShChJH_TOP"_s).toString(), u"12"_s);
    QCOMPARE(scalar(db(), u"select Top_RQ1 from M_ZhShChJH_TOP"_s).toString(), after);
}

// The server refuses by the same table, on what the database holds.
void TestProduction::serverAppliesRuleTable_data()
{
    // "new" is an order as saved by MG002. "done" tells whether the action goes through; the exact
    // words of a refusal are left to refusals().
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("done");
    QTest::newRow("edit audited") << u"audited"_s << u"MG002"_s << int(TAction::Edit) << false;
    QTest::newRow("edit by other") << u"new"_s << u"MG003"_s << int(TAction::Edit) << false;
    // MG417 did not make the order, yet may edit it, where MG003 with the same rights may not.
    QTest::newRow("edit by supervisor") << u"new"_s << u"MG417"_s << int(TAction::Edit) << true;
    QTest::newRow("void by owner") << u"new"_s << u"MG002"_s << int(TAction::Void) << true;
    // MG005 bears the owner's name, 张三: the maker is known by user code.
    QTest::newRow("edit by a namesake") << u"new"_s << u"MG005"_s << int(TAction::Edit) << false;
    QTest::newRow("void by a namesake") << u"new"_s << u"MG005"_s << int(TAction::Void) << false;
    QTest::newRow("void closed") << u"closed"_s << u"MG417"_s << int(TAction::Void) << false;
    QTest::newRow("audit void") << u"void"_s << u"MG002"_s << int(TAction::Audit) << false;
    QTest::newRow("unaudit closed") << u"closed"_s << u"MG417"_s << int(TAction::Unaudit) << false;
    // The order is audited, so its state allows closing; it is the user who is refused.
    QTest::newRow("close by owner") << u"audited"_s << u"MG002"_s << int(TAction::CloseOut) << false;
    QTest::newRow("close by MA-603") << u"audited"_s << u"MA-603"_s << int(TAction::CloseOut) << true;
    QTest::newRow("close unaudited") << u"new"_s << u"MA-603"_s << int(TAction::CloseOut) << false;
    // Having made the order does not give the right to write its remark.
    QTest::newRow("remark by MG002") << u"new"_s << u"MG002"_s << int(TAction::Remark) << false;
    // A remark is still accepted on a closed order, unlike an edit or a void.
    QTest::newRow("remark by MA-603") << u"closed"_s << u"MA-603"_s << int(TAction::Remark) << true;
}

void TestProduction::serverAppliesRuleTable()
{
    QFETCH(QString, state);
    QFETCH(QString, user);
    QFETCH(int, action);
    QFETCH(bool, done);
    // This user is not in the seed. It gets full rights here, so the refusal can come only from
    // not being the maker and not from a missing right.
    if (user == u"MG005"_s) {
        db().Execute(u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG005', '张三', 'pw', 'N')"_s);
        grant(db(), user);
    }
    // MG002 makes and commits the order, whoever acts on it later.
    auto owner = client();
    const QString no = addOrder(*owner);
    QVERIFY(!no.isEmpty());
    // The state is written straight into the database, so it does not depend on the audit and
    // close actions. There is one order in the table, so no number is needed. A closed order gets
    // both flags.
    if (state == u"audited"_s || state == u"closed"_s)
        db().Execute(u"update M_ShChZhiZao_top set Y_ZT = 'Y'"_s);
    if (state == u"closed"_s)
        db().Execute(u"update M_ShChZhiZao_top set B_ZT = 'Y'"_s);
    if (state == u"void"_s)
        db().Execute(u"update M_ShChZhiZao_top set Y_ZF = 'Y', B_ZF = 'Y'"_s);
    // Taken after the state is set, so the dump differs later only through the action itself.
    const QString before = dumpAll(db());
    auto c = client(user);
    const TAction a = TAction(action);
    // Edit needs a bracket opened by the client, as Add does; the other actions are sent without
    // one.
    if (a == TAction::Edit) {
        QVariantList b{1};
        c->Call(u"AppBCRMRP"_s, b);
    }
    // The same arguments serve every action: Edit takes the production number from the body,
    // Remark its text from the packing slot.
    const QVariantList r = call(*c, 9000, a, no, {}, QVariantMap{{u"ShChDHao"_s, u"P-200"_s}}, u"备注"_s);
    if (a == TAction::Edit) {
        QVariantList e{r.value(6).toString().isEmpty() ? 3 : 2};
        c->Call(u"AppBCRMRP"_s, e);
    }
    // A number in slot 6 means the action was done, an empty one that it was refused.
    QCOMPARE(!r.value(6).toString().isEmpty(), done);
    if (!done) {
        QVERIFY(!r.value(7).toString().isEmpty());
        QCOMPARE(dumpAll(db()), before);
    } else {
        // Shows that something was written, not what; the tests below look at single columns.
        QVERIFY(dumpAll(db()) != before);
    }
}

void TestProduction::deleteRemovesEveryRow()
{
    auto c = client();
    const QString no = addOrder(*c);
    // A second order, to show that the delete goes by number and does not empty the tables.
    const QString keep = addOrder(*c, u"P-keep"_s);
    // addOrder sends no picture and no remark, so rows for both are planted; otherwise the zero
    // counts below would prove nothing for these two tables.
    db().Execute(u"insert into M_ShChZhiZao_IMG (Top_NO, TOPID, PIC) values (:n, '7', 'a.jpg')"_s, {{u"n"_s, no}});
    db().Execute(u"insert into M_ShChZhiZao_BZ (TOP_NO, TOP_BZ) values (:n, 'x')"_s, {{u"n"_s, no}});
    QVariantList r = call(*c, 9000, TAction::Delete, no);
    QCOMPARE(r.value(6).toString(), no);
    for (const char *t : {"M_ShChZhiZao_top", "M_ShChZhiZao_Main", "M_ShChZhiZao_BaoZH", "M_ShChZhiZao_IMG"})
        QCOMPARE(scalar(db(), u"select count(*) from "_s + QLatin1String(t) + u" where Top_NO = :n"_s, {{u"n"_s, no}}).toInt(), 0);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_BZ where TOP_NO = :n"_s, {{u"n"_s, no}}).toInt(), 0);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_Main where Top_NO = :n"_s, {{u"n"_s, keep}}).toInt(), 1);
    // Void is one update of both flags.
    r = call(*c, 9000, TAction::Void, keep);
    // Both flags are read in one text, so a void that set just one of them fails.
    QCOMPARE(scalar(db(), u"select Y_ZF || B_ZF from M_ShChZhiZao_top where Top_NO = :n"_s, {{u"n"_s, keep}}).toString(),
             u"YY"_s);
}

void TestProduction::actionWithoutMarkRefused_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("mark");   // the header's RowVer (invalid: none)
    for (const auto &[name, a] : {std::pair{"void", TAction::Void}, std::pair{"audit", TAction::Audit},
                                  std::pair{"delete", TAction::Delete}}) {
        // An invalid QVariant stands for a header without the RowVer key.
        QTest::addRow("%s without a mark", name) << int(a) << QVariant();
        // A typed null is still a valid QVariant, so the key is sent, with NULL as its value. Both
        // forms have to be refused alike.
        QTest::addRow("%s with NULL for it", name) << int(a) << QVariant(QMetaType::fromType<QString>());
    }
}

// An action on a stored order, never changed since it was saved, sent
// without the mark it was read with: refused in the program's words, nothing
// written (a missing mark is never read as an order never changed).
void TestProduction::actionWithoutMarkRefused()
{
    QFETCH(int, action);
    QFETCH(QVariant, mark);
    auto c = client();
    const QString no = addOrder(*c);
    const QString before = dumpAll(db());
    QVariantMap head;
    // isValid() is false for the missing mark only, which keeps the two cases apart.
    if (mark.isValid())
        head.insert(u"RowVer"_s, mark);
    // The list is built by hand because call() would add the stored mark itself. The layout is the
    // same, so slots 6 and 7 hold the answer.
    QVariantList args{u"9000"_s, action, no, head, QVariant(), QVariant(), QString(), QString(), false};
    c->Call(u"MRPDanJu"_s, args);
    QCOMPARE(args.value(6).toString(), QString());
    // Slot 7 carries the result in its wire form, so it is decoded before its words are compared.
    QCOMPARE(TSaveResult::FromWire(args.value(7).toString()).Said(), RowMark::NoMarkText());
    QCOMPARE(dumpAll(db()), before);
    // Sent with the mark it was read with, the same action goes in.
    const QVariantList done = call(*c, 9000, TAction(action), no);
    QCOMPARE(done.value(6).toString(), no);
}

void TestProduction::privilegedUsersFromSettings()
{
    // The server started by SetUp has the default settings. It is replaced by one on the same
    // database file, with the settings given before it listens.
    m_server.reset();
    TServerConfig config;
    config.orderCloseOutCode = u"MG003"_s;
    config.viewRemarkCode = u"MG003"_s;
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    m_server->SetConfig(config);
    // The new server gets a new port. client() asks for the port when called, so clients are made
    // only after this line.
    QVERIFY(m_server->Listen(QHostAddress::LocalHost, 0));
    auto owner = client();
    const QString no = addOrder(*owner);
    // Closing needs an audited order; without this the refusal below could come from the state and
    // not from the user.
    db().Execute(u"update M_ShChZhiZao_top set Y_ZT = 'Y'"_s);
    auto old = client(u"MA-603"_s);
    // MA-603 may close orders by default. The setting replaces that user and does not add a second
    // one.
    QVERIFY(call(*old, 9000, TAction::CloseOut, no).value(6).toString().isEmpty());
    auto now = client(u"MG003"_s);
    QCOMPARE(call(*now, 9000, TAction::Remark, no, {}, {}, u"看这里"_s).value(6).toString(), QString());   // window's remark: not MG003
    // The last argument says that the call comes from the view, which has its own remark setting;
    // only that one was given to MG003.
    QCOMPARE(call(*now, 9000, TAction::Remark, no, {}, {}, u"看这里"_s, true).value(6).toString(), no);  // the view's
    QCOMPARE(call(*now, 9000, TAction::CloseOut, no).value(6).toString(), no);
    QCOMPARE(scalar(db(), u"select B_ZT from M_ShChZhiZao_top"_s).toString(), u"Y"_s);
    // The ini file's keys give the same.
    TIniFile ini(m_prog->Dir() + u"cfg.ini"_s);
    // One key is written. The plan's code has to change to MX-1, while the order's code, absent
    // from the file, keeps its default MA-603.
    ini.WriteString(u"System"_s, u"PlanCloseOutCode"_s, u"MX-1"_s);
    QCOMPARE(TServerConfig::FromIni(m_prog->Dir() + u"cfg.ini"_s).planCloseOutCode, u"MX-1"_s);
    QCOMPARE(TServerConfig::FromIni(m_prog->Dir() + u"cfg.ini"_s).orderCloseOutCode, u"MA-603"_s);
}

void TestProduction::correctionSaysWhetherRolledBack()
{
    auto c = client();
    // No bracket is open yet, so the rollback has nothing to undo and has to answer false.
    QVariantList r{3};
    c->Call(u"AppBCRMRP"_s, r);
    QCOMPARE(r.value(1).toBool(), false);
    QVariantList b{1};
    c->Call(u"AppBCRMRP"_s, b);
    // Set back to a single value, so that the answer read next is that of the second call and not
    // the old one.
    r = {3};
    c->Call(u"AppBCRMRP"_s, r);
    QCOMPARE(r.value(1).toBool(), true);
}

// A client that goes away between the write and the commit leaves nothing behind.
void TestProduction::droppedClientLeavesNothing()
{
    const QString before = dumpAll(db());
    {
        // The inner block ends the client's life before the second one connects. Neither 2 nor 3
        // is sent, so the bracket is still open when the connection closes.
        auto c = client();
        QVariantList b{1};
        c->Call(u"AppBCRMRP"_s, b);
        const QVariantList r = call(*c, 9000, TAction::Add, {}, {}, QVariantMap{{u"ShChDHao"_s, u"P-DROP"_s}});
        // The save did go through inside the bracket; without this check, an order that was never
        // written would pass as one rolled back.
        QVERIFY(!r.value(6).toString().isEmpty());
        c->Close();
    }
    // The server notices the closed connection and rolls the bracket back; another client then writes.
    auto other = client(u"MG003"_s);
    // The save is repeated for up to 5 seconds, and addOrder rolls back each try that gets no
    // number. The macro can run the call more than once, so the checks below count P-DROP and not
    // the P-NEXT orders.
    QTRY_VERIFY_WITH_TIMEOUT(!addOrder(*other, u"P-NEXT"_s).isEmpty(), 5000);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top where ShChDHao = 'P-DROP'"_s).toInt(), 0);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_Main where ShChDHao = 'P-DROP'"_s).toInt(), 0);
    // P-NEXT is stored, so the server still commits writes after the dropped client.
    QVERIFY(before != dumpAll(db()));
}

QTEST_MAIN(TestProduction)
#include "tst_production.moc"
