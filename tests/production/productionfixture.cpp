/*
 * Builds a seeded test program, runs an application server on its database file, and lets tests
 * save documents through a socket client and read the result directly. SetUp makes the program
 * before the server, which needs the database file, and TearDown undoes this in reverse. Calls go
 * over the client's connection while db() and the helpers read on the program's own, so a test can
 * tell committed rows from uncommitted ones.
 */
#include "productionfixture.h"

using namespace Production;

namespace ProductionTest {

// MG417 is updated, not inserted, so this relies on the test program already holding that user.
// The users share one password because login() sends the same one for whichever code it gets.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N'), "
    "('MA-603', '结案员', 'pw', 'N'), ('MA-917', '计划结案员', 'pw', 'N'), ('MG386', '备注员', 'pw', 'N'), "
    "('GM742', '查询结案员', 'pw', 'N')"_s,
    u"UPDATE wwl_user SET pass = 'pw' WHERE bm = 'MG417'"_s,
};

void grant(TADOConnection &db, const QString &user, const QString &flags)
{
    GrantRights(db, user, {u"9000"_s, u"9001"_s}, flags);
}

// Equal dumps before and after a call show that it left these seven tables alone; a change in
// another table would not show.
QString dumpAll(TADOConnection &db)
{
    QStringList out;
    for (const char *t : {"M_ShChZhiZao_top", "M_ShChZhiZao_Main", "M_ShChZhiZao_BaoZH", "M_ShChZhiZao_IMG",
                          "M_ShChZhiZao_BZ", "M_ZhShChJH_TOP", "M_ZhShChJH_Main"})
        out << QLatin1String(t) + u":\n"_s + DumpTable(db, QLatin1String(t));
    return out.join(u"\n"_s);
}

// With no row the result is an invalid QVariant, which reads as 0 or as empty text.
QVariant scalar(TADOConnection &db, const QString &sql, const QVariantMap &p)
{
    return TADOQuery::Fetch(db, sql, p).rows.value(0).value(0);
}

QString thisMonthHead(const char *prefix)
{
    return DocNumber::Head(QLatin1String(prefix), QDate::currentDate());
}

} // namespace ProductionTest

using namespace ProductionTest;

void TProductionFixture::SetUp()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    for (const QString &u : {u"MG002"_s, u"MG003"_s, u"MA-603"_s, u"MA-917"_s, u"MG386"_s, u"GM742"_s, u"MG417"_s})
        grant(db(), u);
    login(u"MG002"_s, u"张三"_s);
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    // Port 0 lets the system pick a free port, so Port() is read only after Listen.
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
    m_msgs = std::make_unique<TMessageRecorder>();
}

void TProductionFixture::TearDown()
{
    // The windows go first, while the program and server they may use still exist.
    qDeleteAll(m_windows);
    m_windows.clear();
    m_msgs.reset();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

void TProductionFixture::login(const QString &code, const QString &name)
{
    SetTestClerk(code, name, QDate::currentDate().toString(Qt::ISODate));
    if (fm_data) {
        // The open connection belongs to the earlier user, so it is closed before the credentials
        // change.
        if (fm_data->Socket)
            fm_data->Socket->Close();
        fm_data->SetServerCredentials(code, u"pw"_s);
    }
}

std::unique_ptr<TSocketConnection> TProductionFixture::client(const QString &user)
{
    return TestClient(m_server->Port(), user);
}

QVariantList TProductionFixture::call(TSocketConnection &c, int funcId, TAction a, const QString &no, const QVariantMap &head,
                                  const QVariant &body, const QVariant &packing, bool fromView)
{
    // As a window that shows the document as stored now: its change mark goes with the action.
    const QVariantMap values =
        a == TAction::Add ? head
                          : WithStoredMark(db(), funcId == 9000 ? u"M_ShChZhiZao_top"_s : u"M_ZhShChJH_TOP"_s,
                                           u"Top_NO"_s, no, head);
    // Call writes its answer into this list: slot 6 gets the document number on success, slot 7
    // the words of a refusal.
    QVariantList args{QString::number(funcId), int(a), no, values, body, packing, QString(), QString(), fromView};
    c.Call(u"MRPDanJu"_s, args);
    return args;
}

QString TProductionFixture::addOrder(TSocketConnection &c, const QString &prodNo)
{
    QVariantList b{1};
    c.Call(u"AppBCRMRP"_s, b);
    const QVariantList r = call(c, 9000, TAction::Add, {}, {},
                                QVariantMap{{u"ShChDHao"_s, prodNo}, {u"A_ShL"_s, u"1000"_s}, {u"C_Game"_s, u"True"_s}},
                                QVariantMap{{u"CH"_s, u"CH-1"_s}});
    // No number means the save was refused, so the bracket is rolled back (3) instead of committed
    // (2).
    QVariantList commit{r.value(6).toString().isEmpty() ? 3 : 2};
    c.Call(u"AppBCRMRP"_s, commit);
    return r.value(6).toString();
}

