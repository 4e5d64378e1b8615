#include "core/datamodule.h"

#include "core/loginstate.h"
#include "core/settings.h"
#include "core/waitnotice.h"
#include "platform/dataset/linerules.h"

#include <QUuid>

Tfm_data *fm_data = nullptr;

namespace {
QString newConnectionName()
{
    return QStringLiteral("ADOMain-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

Tfm_data::Tfm_data(const QString &databaseFile, QObject *parent)
    : QObject(parent),
      ADOMain(newConnectionName(), databaseFile.isEmpty() ? Settings::DatabaseFile() : databaseFile)
{
    setObjectName(QStringLiteral("fm_data"));
    // The window thread never waits on the database itself: on PostgreSQL the
    // connection lives on a thread of its own, every wait is bounded, and the
    // windows redraw meanwhile under the wait notice.
    TDbLimits limits = Settings::DatabaseLimits();
    limits.ownThread = true;
    limits.waitHook = &WaitNotice::WaitingForDatabase;
    ADOMain.SetLimits(limits);
    // The program's own saves keep the lines limit of its settings.
    LineRules::SetMaxLines(Settings::MaxDocumentLines());
#define ZUVO_CREATE_QUERY(name)                              \
    name = new TADOQuery(&ADOMain, this);                    \
    name->setObjectName(QStringLiteral(#name));              \
    m_queries.insert(QStringLiteral(#name), name);
    ZUVO_SHARED_QUERIES(ZUVO_CREATE_QUERY)
#undef ZUVO_CREATE_QUERY
    createSocket();
    if (!fm_data)
        fm_data = this;
}

Tfm_data::~Tfm_data()
{
    m_remoteProviders.clear();
    destroySocket();
    if (fm_data == this)
        fm_data = nullptr;
}

TADOQuery *Tfm_data::Query(const QString &name)
{
    if (TADOQuery *q = m_queries.value(name))
        return q;
    auto *q = new TADOQuery(&ADOMain, this);
    q->setObjectName(name);
    m_queries.insert(name, q);
    return q;
}

TLocalProvider *Tfm_data::LocalProvider(const TProviderDef &def)
{
    auto it = m_localProviders.find(def.name);
    if (it == m_localProviders.end())
        it = m_localProviders.insert(def.name, std::make_shared<TLocalProvider>(&ADOMain, def));
    // Its change sets are the login's: a row they write takes a mark that names the user.
    const TLoginState &login = LoginState();
    it->get()->SetWho({login.LoginUserCode, login.LoginUserName});
    return it->get();
}
