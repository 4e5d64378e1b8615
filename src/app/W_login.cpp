#include "app/W_login.h"
#include "core/settings.h"

#include "app/WFormMain.h"
#include "app/dengluhuamian.h"
#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/logincheck.h"
#include "core/loginstate.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"
#include "system/W_mima.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <optional>
#include <utility>

bool LoginOk = false;

namespace {
int g_attempts = 0;
std::optional<TLoginFacts> g_readAhead;
std::function<void()> g_whileChecked;
const QString kBusy = QStringLiteral("服务器正忙！请稍候再登陆。谢谢合作！");
} // namespace

TLoginFacts ReadLoginFacts(TADOConnection &conn)
{
    TLoginFacts facts;
    TADOQuery q(&conn);
    q.Open(QStringLiteral("select comp from wwl_comp"));
    if (!q.IsEmpty())
        facts.company = q.AsString(QStringLiteral("comp"));
    q.Open(QStringLiteral("select * from wwl_user"));
    for (q.First(); !q.Eof(); q.Next())
        facts.users << TWFMlogin::LoginListName(q.AsString(QStringLiteral("bm")), q.AsString(QStringLiteral("name")));
    q.Close();
    return facts;
}

void SetLoginFacts(const TLoginFacts &facts)
{
    g_readAhead = facts;
}

void SetWorkWhileChecked(std::function<void()> work)
{
    g_whileChecked = std::move(work);
}

int TWFMlogin::AttemptCount() { return g_attempts; }
void TWFMlogin::ResetAttemptCount() { g_attempts = 0; }

TWFMlogin::TWFMlogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WFMlogin"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(284, 216);
    // The main window's font: its faces and their first text layout are made
    // once for both windows.
    setFont(TWFmmain::MainFont());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 288, 50);
    LabelV = new QLabel(this);
    LabelV->setObjectName(QStringLiteral("LabelV"));
    LabelV->setGeometry(180, 30, 100, 16);
    LabelV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Shell::SetTextColour(LabelV, Qt::white);   // over the picture, which shows through

    Label1 = new QLabel(QStringLiteral("用户名(Name)："), this);
    Label1->setGeometry(16, 68, 96, 20);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(112, 66, 156, 22);

    Label2 = new QLabel(QStringLiteral("密    码(Pass)："), this);
    Label2->setGeometry(16, 102, 96, 20);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setMaxLength(12);
    Edit2->setGeometry(112, 100, 156, 22);

    // The line under the password box names no account: the default account's
    // password would be as good as shown.
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->hide();
    Shell::SetTextColour(Label3, Qt::blue);
    Label3->setGeometry(16, 132, 252, 18);

    Button1 = new QPushButton(QStringLiteral("确  定 &O"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取  消 &C"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("退  出 &E"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    int x = 16;
    for (QPushButton *b : {Button1, Button2, Button3}) {
        b->setGeometry(x, 170, 80, 28);
        b->setAutoDefault(false);
        b->setDefault(false);
        x += 86;
    }
    setTabOrder(ComboBox1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    connect(Button1, &QPushButton::clicked, this, &TWFMlogin::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TWFMlogin::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TWFMlogin::Button3Click);
    connect(Edit2, &QLineEdit::returnPressed, this, &TWFMlogin::Button1Click);
    // A pick from the list moves on to the password; a typed name stays in the box
    // (every typed character moving the focus away would make the name untypeable).
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        if (m_shown)
            Edit2->setFocus();
    });
    ComboBox1->installEventFilter(this);
    if (ComboBox1->lineEdit())
        ComboBox1->lineEdit()->installEventFilter(this);

    FormCreate();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TWFMlogin::FormCreate()
{
    Image1->setPixmap(LoadProgramPicture(QStringLiteral("Login_01.bmp"), QSize(288, 50)));
}

void TWFMlogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown)
        FormShow();
}

void TWFMlogin::busyAndClose()
{
    Shell::Message(this, kBusy, QStringLiteral("提示"), QMessageBox::NoIcon, QMessageBox::Ok);
    // Closing from inside the show handler has to wait for the modal loop.
    QTimer::singleShot(0, this, &QDialog::reject);
    reject();
}

void TWFMlogin::FormShow()
{
    QString last;
    ReadServerConfig(last, QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"));
    // A name remembered before the supervisor was shown by its code alone.
    if (LoginCodeOf(last).compare(Settings::SupervisorCode(), Qt::CaseInsensitive) == 0)
        last = LoginCodeOf(last);
    ComboBox1->setEditText(last);
    try {
        if (!fm_data)
            throw TDbError(QStringLiteral("no data module"));
        std::optional<TLoginFacts> facts = std::exchange(g_readAhead, std::nullopt);
        if (!facts)
            facts = ReadLoginFacts(fm_data->ADOMain);
        QString today, version;
        InitLoginInfo(today, version, facts->company);
        setWindowTitle(facts->company + ' ' + ProductSuffix);
        LabelV->setText(version + QStringLiteral("单机版"));
        ComboBox1->addItems(facts->users);
        ComboBox1->setEditText(last);
    } catch (...) {
        m_shown = true;
        busyAndClose();
        return;
    }
    m_shown = true;
    if (ComboBox1->currentText().trimmed().isEmpty())
        ComboBox1->setFocus();
    else
        Edit2->setFocus();
}

void TWFMlogin::Button1Click()
{
    ++g_attempts;
    bool failed = false;
    try {
        const QString code = LoginCodeOf(ComboBox1->currentText());
        const QString password = Edit2->text().trimmed();
        QString userName;
        if (!fm_data)
            throw TDbError(QStringLiteral("no data module"));
        // The work is given to the first check only: done there or not at all.
        QString later;
        const TLoginCheck checked = CheckLogin(*fm_data, code, password, userName, std::exchange(g_whileChecked, {}), &later);
        if (checked != TLoginCheck::Ok) {
            // The server's sentence when it checks no password of the code now.
            Shell::Message(this, checked == TLoginCheck::Later ? later : QStringLiteral("您输入的用户名或密码不正确，请重新输入"),
                           QStringLiteral("系统提示"), QMessageBox::Information, QMessageBox::Ok);
            Edit2->clear();
            Edit2->setFocus();
            failed = true;
        } else {
            StartLoginState(code, userName);
            // The delivered password is known to everyone who has the program:
            // a new one first, or no main window.
            if (password == DeliveredPassword() && !AskNewPassword(password)) {
                Edit2->clear();
                Edit2->setFocus();
                return;
            }
            const bool supervisor = code.compare(Settings::SupervisorCode(), Qt::CaseInsensitive) == 0;
            WriteServerConfig(supervisor ? code : ComboBox1->currentText(), QStringLiteral("ConfigLogin"),
                              QStringLiteral("LoginName"));
            LoginOk = true;
            accept();
            return;
        }
    } catch (const TDbError &e) {
        // The database's or the server's own words only under the details.
        Shell::MessageWithDetails(this, kBusy, QStringLiteral("提示"), QMessageBox::NoIcon, e.Message());
        reject();
        failed = true;
    } catch (...) {
        Shell::Message(this, kBusy, QStringLiteral("提示"), QMessageBox::NoIcon, QMessageBox::Ok);
        reject();
        failed = true;
    }
    if (failed && g_attempts == 4) {
        Shell::Message(this, QStringLiteral("错误已经超过3次,请联系管理员！"), QStringLiteral("提示！"),
                       QMessageBox::NoIcon, QMessageBox::Ok);
        reject();
    }
}

bool TWFMlogin::AskNewPassword(const QString &password)
{
    Tw_mp dlg(this);
    dlg.SetDeliveredPassword(password);
    return dlg.exec() == QDialog::Accepted;
}

QString TWFMlogin::LoginCodeOf(const QString &name)
{
    const QString t = name.trimmed();
    const int dot = t.indexOf('.');
    return dot < 0 ? t : t.left(dot).trimmed();
}

QString TWFMlogin::LoginListName(const QString &code, const QString &name)
{
    // The built-in supervisor's delivered name is its delivered password: it is offered by its code alone.
    if (code.compare(Settings::SupervisorCode(), Qt::CaseInsensitive) == 0)
        return code;
    return code + '.' + name;
}

void TWFMlogin::Button2Click()
{
    // Before a login there is no server session, so nothing can be open to roll back.
    if (fm_data && fm_data->HasServerCredentials()) {
        try {
            QVariantList args{3};
            fm_data->CallServer(QStringLiteral("AppBCRMRP2"), args);
        } catch (const TDbError &e) {
            Answer::SayFailure(this, e, QStringLiteral("数据处理不成功！"), QStringLiteral("系统提示"),
                               QMessageBox::Critical);
            return;
        }
    }
    ComboBox1->clear();
    ComboBox1->setEditText(QString());
    Edit2->clear();
}

void TWFMlogin::Button3Click()
{
    reject();
}

void TWFMlogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TWFMlogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            Edit2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowLoginDialog(const std::function<void(TWFMlogin *)> &driver)
{
    LoginOk = false;
    auto *dlg = new TWFMlogin(nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    try {
        if (driver) {
            dlg->show();
            // A dialog that closed itself while it was shown (an unreadable database) is done.
            QCoreApplication::processEvents();
            if (dlg->isVisible())
                driver(dlg);
        } else {
            dlg->exec();
        }
    } catch (...) {
        delete dlg;
        throw;
    }
    delete dlg;
    return LoginOk;
}
