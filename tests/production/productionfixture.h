/*
 * Gives a test class a running program and server, and the means to act on them as a clerk would.
 * A suite derives from TProductionFixture and calls SetUp and TearDown from its own init and
 * cleanup, since QtTest does not call them under these names. Between the two calls db() reads the
 * shared database directly, while client(), call() and addOrder() go through the server.
 */
#pragma once
// What the production suites share: a database with the production users and
// their rights, the application server in-process, a client of it, the server
// method MRPDanJu called as a window calls it, and the windows opened.

#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "readback.h"
#include "testsupport.h"

#include "core/closeguard.h"
#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/docnumber.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridproxy.h"
#include "platform/remote/socketconnection.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/inifile.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhiZaoDanView.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/cartoncalc.h"
#include "production/orderpaperform.h"
#include "production/productionfind.h"
#include "production/productionrules.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>


using namespace Qt::StringLiterals;

namespace ProductionTest {
extern const QStringList Seed;
// The default sets all ten flags to Y, for both the order and the plan.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s);
QString dumpAll(TADOConnection &db);
QVariant scalar(TADOConnection &db, const QString &sql, const QVariantMap &p = {});
QString thisMonthHead(const char *prefix);
} // namespace ProductionTest

class TProductionFixture : public QObject {
    Q_OBJECT
protected:
    // A new program, its users and rights, the server; the clerk MG002 logged in.
    void SetUp();
    void TearDown();

    // Goes through the global fm_data, so it can be used only after SetUp has made the program.
    TADOConnection &db() { return fm_data->ADOMain; }
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    void login(const QString &code, const QString &name);
    // Returns the argument list as the server left it. For actions other than Add the stored
    // change mark is read at the moment of the call, so a row changed directly just before is not
    // taken for a stale one.
    QVariantList call(TSocketConnection &c, int funcId, Production::TAction a, const QString &no,
                      const QVariantMap &head = {}, const QVariant &body = {}, const QVariant &packing = {},
                      bool fromView = false);
    QString addOrder(TSocketConnection &c, const QString &prodNo = u"P-100"_s);
    // The window is listed before it is shown, and TearDown deletes it even when a failed check
    // ends the test early. A test must not delete it itself.
    template <class W>
    W *open()
    {
        auto *w = new W;
        m_windows << w;
        w->resize(1100, 760);
        w->show();
        return w;
    }

    // The server works on this program's database file, so m_prog has to outlive m_server.
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
    std::unique_ptr<TMessageRecorder> m_msgs;
};
