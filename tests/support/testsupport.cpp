#include "testsupport.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/schema.h"
#include "platform/grid/gridproxy.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTcpServer>
#include "platform/shell/inifile.h"
#include <QUuid>
#include <QWidget>
#include <stdexcept>

namespace {
// Checks the models of every window a test shows, when it is shown.
class TShownWindowModels : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            CheckModels(watched);
        return false;
    }
};

void checkModelsOfShownWindows()
{
    static TShownWindowModels *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TShownWindowModels;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
} // namespace

TTestProgram::TTestProgram(bool createDatabase)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    Shell::SetProgramDir(m_dir.path());
    if (createDatabase) {
        TADOConnection conn(QStringLiteral("test-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                            DatabaseFile());
        QFile f(DatabaseFile());
        f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
        f.close();
        Schema::Create(conn);
        conn.Close();
    }
    // No test may reach an application server that happens to run on this
    // machine: point the program at a loopback port that nobody listens on.
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 freePort = probe.serverPort();
        probe.close();
        TIniFile ini(Dir() + QStringLiteral("ServerConfig.ini"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(freePort));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("AutoStart"), QStringLiteral("0"));
    }
    ResetLoginState();
    checkModelsOfShownWindows();
}

TTestProgram::~TTestProgram()
{
    m_data.reset();
    Shell::SetProgramDir(QString());
}

QString TTestProgram::Dir() const
{
    return m_dir.path() + '/';
}

QString TTestProgram::DatabaseFile() const
{
    return Dir() + QStringLiteral("data/ZuvoMD.db");
}

Tfm_data *TTestProgram::DataModule()
{
    if (!m_data) {
        m_data = std::make_unique<Tfm_data>(DatabaseFile());
        fm_data = m_data.get();
        CheckModels(m_data.get());
    }
    return m_data.get();
}

void TTestProgram::Exec(const QString &sql)
{
    DataModule()->ADOMain.Execute(sql);
}

void TTestProgram::Seed(const QStringList &statements)
{
    for (const QString &s : statements)
        Exec(s);
}

void CheckModel(QAbstractItemModel *model)
{
    if (!model || model->property("zuvoModelChecked").toBool())
        return;
    model->setProperty("zuvoModelChecked", true);
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}


void CheckModels(QObject *root)
{
    if (!root)
        return;
    auto check = [](QObject *o) {
        if (qobject_cast<TDataSet *>(o) || qobject_cast<TGridProxyModel *>(o))
            CheckModel(static_cast<QAbstractItemModel *>(o));
    };
    check(root);
    for (QObject *o : root->findChildren<QObject *>())
        check(o);
}

TMessageRecorder::TMessageRecorder()
{
    Shell::SetMessageHook([this](const Shell::MessageRecord &m) {
        m_messages << m;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (m.buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        if (m.buttons & QMessageBox::Ok)
            return QMessageBox::Ok;
        return QMessageBox::Ok;
    });
}

TMessageRecorder::~TMessageRecorder()
{
    Shell::SetMessageHook({});
}

QStringList TMessageRecorder::Texts() const
{
    QStringList t;
    for (const auto &m : m_messages)
        t << m.text;
    return t;
}
