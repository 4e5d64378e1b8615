/*
 * Builds the maintenance console and its lookup dialog in code and answers their controls. Typed
 * statements travel through the server provider into CD_test, while the function table is read and
 * written directly on fm_data->ADOMain and the bulk rights rows go through UsersRights. The rights
 * rows of the lower grid are a client-side copy, so changes to them end with the window.
 * m_allowed, read once at construction, gates the handlers through refuse(), and m_adding keeps
 * the function boxes for a new row between add and post. The builders must have run before
 * connectControls, which uses the widgets they create.
 */
#include "w_gongneng_test.h"

#include "syscommon.h"
#include "usersrights.h"

#include "core/datamodule.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/textcheck.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>

namespace {
const QString kHint = QStringLiteral("提示");
// The position in this list is the index into FlagBoxes, and ButtonAllUsersClick reads the boxes
// by fixed numbers (0 is DSP, 6 is ZFP, 10 is WGB). A changed order or a new entry here needs the
// same change there.
const char *const kBulkFlags[] = {"DSP", "ADP", "EDP", "DLP", "PRP", "SHP", "ZFP", "JJ", "JE", "EXE", "WGB"};
// Ten columns, without DSP. Entry i names both the column and the box RowFlagBoxes[i], for showing
// a row as well as for writing a typed flag back into Query2.
const char *const kRowFlags[] = {"ADP", "EDP", "DLP", "PRP", "SHP", "ZFP", "JJ", "JE", "EXE", "WGB"};

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default by default, so Enter in a line edit would click
    // one of them; here that could run a statement or insert rows.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *box(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

// Statements that answer rows; everything else is executed.
bool answersRows(const QString &sql)
{
    // Only the first word decides, in either case and after leading blanks: "  SELECT 1" matches,
    // "selected" does not, because \b asks for the end of the word. Static, so the pattern is
    // built once.
    static const QRegularExpression re(QStringLiteral("^\\s*(select|with|pragma|values|explain)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// The rights rows of the console's lower part: read through a provider, never applied.
TProvider *rightsRowsProvider()
{
    // Without a data module there is nobody to ask for a provider; buildRightsRows hands the null
    // on to SetProvider, and FormShow then opens nothing.
    if (!fm_data)
        return nullptr;
    TProviderDef def;
    def.name = QStringLiteral("DP_gn_test_user1");
    def.tableName = QStringLiteral("wwl_user1");
    def.sql = QStringLiteral("select * from Wwl_user1");
    def.allowInsert = def.allowModify = def.allowDelete = false;
    return fm_data->LocalProvider(def);
}
} // namespace

Tw_gn_test::Tw_gn_test(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_gn_test"));
    setWindowTitle(QStringLiteral("功能测试"));
    // Asked once and kept for the life of the window; refuse(), FormShow and Allowed() go by this
    // answer, not by a later login.
    m_allowed = SysCommon::LoginIsSupervisor();

    // Created without a parent: the scroll area takes ownership in setWidget, and the widgets the
    // builders parent to the dialog move onto the page with its layout.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    buildUpperPart(layout);
    auto *lower = new QHBoxLayout;
    lower->addWidget(buildFunctionRows(), 1);
    lower->addWidget(buildRightsRows(), 1);
    layout->addLayout(lower, 2);
    layout->addWidget(buildBulkRows());
    // On a desktop lower than the console, it scrolls inside its window.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow with the window; without it the page would keep its own size and the
    // grids would gain nothing from a larger window.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(Shell::FitToDesktop(this, QSize(1000, 720)));
    // Last, because the connections need the pointers set by the four builders; before that they
    // are null.
    connectControls();
}

// The statement part: the grid of what ran, the search row, the table list and the typed statements.
void Tw_gn_test::buildUpperPart(QVBoxLayout *layout)
{
    // Gets no provider here: RunStatement sets it at each run, so building the window asks nothing
    // of the server.
    CD_test = new TClientDataSet(this);
    CD_test->setObjectName(QStringLiteral("CD_test"));
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(CD_test);
    EditSearch = box(this, QStringLiteral("EditSearch"));
    EditTime = box(this, QStringLiteral("EditTime"));
    EditTime->setReadOnly(true);
    EditCount = box(this, QStringLiteral("EditCount"));
    EditCount->setReadOnly(true);
    Button1 = button(this, "Button1", QStringLiteral("数据显示"));
    Button2 = button(this, "Button2", QStringLiteral("连接数据表"));
    Button3 = button(this, "Button3", QStringLiteral("RUN"));
    Button4 = button(this, "Button4", QStringLiteral("Button4"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ListBox1 = new QListWidget(PageControl1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Memo1 = new QPlainTextEdit(PageControl1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // The order of the pages matters: Button3Click takes index 0 for the table list and any other
    // index for the typed statement.
    PageControl1->addTab(ListBox1, QStringLiteral("资料"));
    PageControl1->addTab(Memo1, QStringLiteral("sql2"));
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(Button1);
    searchRow->addWidget(new QLabel(QStringLiteral("搜数据"), this));
    searchRow->addWidget(EditSearch);
    searchRow->addWidget(new QLabel(QStringLiteral("花费时间"), this));
    searchRow->addWidget(EditTime);
    searchRow->addWidget(new QLabel(QStringLiteral("记录数"), this));
    searchRow->addWidget(EditCount);
    auto *side = new QVBoxLayout;
    side->addWidget(Button2);
    side->addWidget(PageControl1, 1);
    side->addWidget(Button3);
    side->addWidget(Button4);
    side->addWidget(ListBox2, 1);
    auto *upper = new QHBoxLayout;
    upper->addWidget(DBGridEh1, 3);
    upper->addLayout(side, 1);
    layout->addLayout(searchRow);
    layout->addLayout(upper, 3);
}

// The function rows (Wwl_dj) with their add row.
QGroupBox *Tw_gn_test::buildFunctionRows()
{
    auto *functions = new QGroupBox(QStringLiteral("Wwl_dj"), this);
    // Reads on the main connection directly, unlike CD_test. Without a data module it has no
    // connection, and FormShow returns before opening it.
    Query1 = new TADOQuery(fm_data ? &fm_data->ADOMain : nullptr, this);
    Query1->setObjectName(QStringLiteral("Query1"));
    DBGridEh2 = new TDBGridEh(functions);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->SetDataSet(Query1);
    EditYID = box(functions, QStringLiteral("EditYID"));
    EditDJName = box(functions, QStringLiteral("EditDJName"));
    EditFIDRow = box(functions, QStringLiteral("EditFIDRow"));
    ButtonAdd = button(functions, "ButtonAdd", QStringLiteral("添加"));
    ButtonPost = button(functions, "ButtonPost", QStringLiteral("保存添加"));
    ButtonCancel = button(functions, "ButtonCancel", QStringLiteral("取消"));
    auto *fnForm = new QGridLayout(functions);
    // Six columns wide, for the three pairs of label and box in the row below.
    fnForm->addWidget(DBGridEh2, 0, 0, 1, 6);
    fnForm->addWidget(new QLabel(QStringLiteral("Y_ID"), functions), 1, 0);
    fnForm->addWidget(EditYID, 1, 1);
    fnForm->addWidget(new QLabel(QStringLiteral("DJ_Name"), functions), 1, 2);
    fnForm->addWidget(EditDJName, 1, 3);
    fnForm->addWidget(new QLabel(QStringLiteral("F_ID"), functions), 1, 4);
    fnForm->addWidget(EditFIDRow, 1, 5);
    auto *fnButtons = new QHBoxLayout;
    fnButtons->addWidget(ButtonAdd);
    fnButtons->addWidget(ButtonPost);
    fnButtons->addWidget(ButtonCancel);
    fnButtons->addStretch();
    fnForm->addLayout(fnButtons, 2, 0, 1, 6);
    return functions;
}

// The rights rows (Wwl_user1) of the grid, with one box per flag.
QGroupBox *Tw_gn_test::buildRightsRows()
{
    auto *rights = new QGroupBox(QStringLiteral("Wwl_user1"), this);
    Query2 = new TClientDataSet(this);
    Query2->setObjectName(QStringLiteral("Query2"));
    // Only attached here; the rows are fetched by Query2->Open() in FormShow, and only for an
    // allowed user.
    Query2->SetProvider(rightsRowsProvider());
    DBGridEh3 = new TDBGridEh(rights);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->SetDataSet(Query2);
    auto *rightsLayout = new QGridLayout(rights);
    // Ten columns, one for each entry of kRowFlags; a further flag needs a wider span here and for
    // the button row.
    rightsLayout->addWidget(DBGridEh3, 0, 0, 1, 10);
    int c = 0;
    for (const char *f : kRowFlags) {
        auto *e = box(rights, QStringLiteral("Row") + QString::fromLatin1(f));
        // A flag is one character. The limit also cuts what showRightsRow sets, so of a longer
        // stored text the box shows the first character; the row itself keeps its text, as only
        // typing writes back.
        e->setMaxLength(1);
        rightsLayout->addWidget(new QLabel(QString::fromLatin1(f), rights), 1, c);
        rightsLayout->addWidget(e, 2, c);
        RowFlagBoxes << e;
        ++c;
    }
    ButtonDelete = button(rights, "ButtonDelete", QStringLiteral("删除"));
    ButtonCancel2 = button(rights, "ButtonCancel2", QStringLiteral("取消"));
    ButtonFind = button(rights, "ButtonFind", QStringLiteral("查找"));
    auto *rightsButtons = new QHBoxLayout;
    rightsButtons->addWidget(ButtonDelete);
    rightsButtons->addWidget(ButtonCancel2);
    rightsButtons->addWidget(ButtonFind);
    rightsButtons->addStretch();
    rightsLayout->addLayout(rightsButtons, 3, 0, 1, 10);
    return rights;
}

// The bulk rights rows: one function's row for every user, or for the supervisor.
QGroupBox *Tw_gn_test::buildBulkRows()
{
    auto *bulk = new QGroupBox(this);
    auto *bulkLayout = new QGridLayout(bulk);
    EditFID = box(bulk, QStringLiteral("EditFID"));
    bulkLayout->addWidget(new QLabel(QStringLiteral("F_ID"), bulk), 0, 0);
    bulkLayout->addWidget(EditFID, 1, 0);
    // Column 0 holds the function ID, so the eleven flags take columns 1 to 11 and c is 12 after
    // the loop, the column of the button.
    int c = 1;
    for (const char *f : kBulkFlags) {
        // Starts at "N", so a right is given to all users only where somebody typed it.
        auto *e = box(bulk, QStringLiteral("Flag") + QString::fromLatin1(f), QStringLiteral("N"));
        e->setMaxLength(1);
        bulkLayout->addWidget(new QLabel(QString::fromLatin1(f), bulk), 0, c);
        bulkLayout->addWidget(e, 1, c);
        FlagBoxes << e;
        ++c;
    }
    ButtonAllUsers = button(bulk, "ButtonAllUsers", QStringLiteral("给所有用户(超级用户除外)插入权限记录"));
    bulkLayout->addWidget(ButtonAllUsers, 1, c);
    EditFID2 = box(bulk, QStringLiteral("EditFID2"));
    ButtonSupervisor = button(bulk, "ButtonSupervisor", QStringLiteral("插入超级用户权限记录"));
    bulkLayout->addWidget(new QLabel(QStringLiteral("F_ID"), bulk), 2, 0);
    bulkLayout->addWidget(EditFID2, 3, 0);
    bulkLayout->addWidget(ButtonSupervisor, 3, 1, 1, 4);
    return bulk;
}

void Tw_gn_test::connectControls()
{
    connect(Button1, &QPushButton::clicked, this, &Tw_gn_test::Button1Click);
    connect(EditSearch, &QLineEdit::textChanged, this, &Tw_gn_test::EditSearchChange);
    connect(Button2, &QPushButton::clicked, this, &Tw_gn_test::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tw_gn_test::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &Tw_gn_test::Button4Click);
    connect(ButtonAdd, &QPushButton::clicked, this, &Tw_gn_test::ButtonAddClick);
    connect(ButtonPost, &QPushButton::clicked, this, &Tw_gn_test::ButtonPostClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &Tw_gn_test::ButtonCancelClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &Tw_gn_test::ButtonDeleteClick);
    connect(ButtonCancel2, &QPushButton::clicked, this, &Tw_gn_test::ButtonCancel2Click);
    connect(ButtonFind, &QPushButton::clicked, this, &Tw_gn_test::ButtonFindClick);
    connect(ButtonAllUsers, &QPushButton::clicked, this, &Tw_gn_test::ButtonAllUsersClick);
    connect(ButtonSupervisor, &QPushButton::clicked, this, &Tw_gn_test::ButtonSupervisorClick);
    // Moves the query to the row picked in the grid and refills the boxes. While a new row is
    // being typed the move is ignored, or it would overwrite the text; a negative row means none
    // is picked.
    connect(DBGridEh2, &TDBGridEh::CurrentRowChanged, this, [this](int row) {
        if (row >= 0 && !m_adding) {
            Query1->SetRecNo(row);
            showFunctionRow();
        }
    });
    // Needs no test of m_adding: the rights boxes have no add mode and show the current row of
    // Query2.
    connect(DBGridEh3, &TDBGridEh::CurrentRowChanged, this, [this](int row) {
        if (row >= 0) {
            Query2->SetRecNo(row);
            showRightsRow();
        }
    });
    for (int i = 0; i < RowFlagBoxes.size(); ++i) {
        // textEdited fires for typing only, not for setText. So filling the boxes in showRightsRow
        // writes nothing back, which textChanged would do for each box. The index is captured by
        // value, since the loop variable is gone when the signal comes.
        connect(RowFlagBoxes[i], &QLineEdit::textEdited, this, [this, i](const QString &text) {
            // With a closed data set or no current row the typed flag has nowhere to go and is
            // dropped.
            if (Query2->Active() && Query2->RecNo() >= 0)
                Query2->SetValue(Query2->RecNo(), QString::fromLatin1(kRowFlags[i]), text);
        });
    }
}

// True means the caller must stop, and the user has already been told why. The handlers that reach
// the server, write to the database or open the lookup ask it first.
bool Tw_gn_test::refuse()
{
    if (m_allowed)
        return false;
    Shell::Message(this, QStringLiteral("对不起！您没这个权限。请联系管理员。"), QStringLiteral("系统提示"),
                   QMessageBox::Critical);
    return true;
}

// An unauthorised call comes back as Rejected without the window appearing. show() does not pass
// through here, which is why the handlers and FormShow test the permission themselves.
int Tw_gn_test::exec()
{
    if (refuse())
        return QDialog::Rejected;
    return QDialog::exec();
}

void Tw_gn_test::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event also comes when a hidden window is shown again; the flag keeps that from
    // reloading the rows and dropping the unsaved changes in Query2.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Loads both lower grids, each followed by its boxes. The two share one try: if Wwl_dj cannot be
// read, Query2 stays closed and a single message is shown. A user without permission gets empty
// grids and no box.
void Tw_gn_test::FormShow()
{
    if (!m_allowed || !fm_data)
        return;
    try {
        Query1->Open(QStringLiteral("select * from Wwl_dj"));
        showFunctionRow();
        Query2->Open();
        showRightsRow();
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

// The one way typed text, the table list and Button1 reach the server. EditCount receives the
// number of fetched rows or, for an executed statement, what Execute answers. An error is shown
// here and does not reach the caller.
void Tw_gn_test::RunStatement(const QString &sql)
{
    if (refuse())
        return;
    try {
        CD_test->SetProvider(SysCommon::ServerProvider(QStringLiteral("DP_test")));
        // The rows of the previous run go first, as the next statement may bring quite different
        // columns.
        CD_test->Close();
        // Typed statements run on the server for the supervisor only.
        CD_test->SetStatement(QStringLiteral("Typed"));
        // The text is the value of the parameter "sql" of the statement named "Typed"; the client
        // does not send it as a statement of its own.
        CD_test->BindValue(QStringLiteral("sql"), sql);
        if (answersRows(sql)) {
            CD_test->Open();
            EditCount->setText(QString::number(CD_test->RecordCount()));
        } else {
            EditCount->setText(QString::number(CD_test->Execute()));
        }
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

void Tw_gn_test::Button1Click()
{
    RunStatement(QStringLiteral("select * from wwl_main"));
}

// Jumps to the first row whose gg begins with the text, ignoring case: "m6" finds "M6x20" but not
// "AM6". An emptied box matches the first row, since every text begins with the empty one. Without
// a column gg only the time and the count are refreshed.
void Tw_gn_test::EditSearchChange()
{
    if (!CD_test->Active())
        return;
    QElapsedTimer timer;
    timer.start();
    const QString text = EditSearch->text();
    const int gg = CD_test->FieldIndex(QStringLiteral("gg"));
    if (gg >= 0) {
        for (int r = 0; r < CD_test->RecordCount(); ++r) {
            if (CD_test->Value(r, gg).toString().startsWith(text, Qt::CaseInsensitive)) {
                // Data set and grid are both moved to the row, so that the record and the marked
                // line agree.
                CD_test->SetRecNo(r);
                DBGridEh1->SetCurrentSourceRow(r);
                break;
            }
        }
    }
    // elapsed() gives milliseconds; 25 becomes "0.025秒".
    EditTime->setText(QString::number(timer.elapsed() / 1000.0) + QStringLiteral("秒"));
    EditCount->setText(QString::number(CD_test->RecordCount()));
}

void Tw_gn_test::Button2Click()
{
    if (refuse() || !fm_data)
        return;
    // One slot, which the call fills with the list of table names; args is both input and answer.
    QVariantList args(1);
    try {
        fm_data->CallServer(QStringLiteral("GetAllTables"), args);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
        // After an error the list keeps what it showed before.
        return;
    }
    for (const QVariant &v : args.value(0).toList())
        ListBox1->addItem(v.toString());
}

void Tw_gn_test::Button3Click()
{
    if (PageControl1->currentIndex() == 0) {
        QListWidgetItem *item = ListBox1->currentItem();
        const QString table = item ? item->text().trimmed() : QString();
        // A table name cannot be bound as a parameter and has to be joined into the text, so it
        // must pass IsSafeSqlName first. With no entry selected the name tested is empty.
        if (!IsSafeSqlName(table)) {
            SysCommon::ShowDbError(this, QStringLiteral("请选择数据表"));
            return;
        }
        RunStatement(QStringLiteral("select * from ") + table);
    } else {
        RunStatement(Memo1->toPlainText());
    }
}

void Tw_gn_test::Button4Click()
{
    if (refuse() || !fm_data)
        return;
    // Five slots filled by the call. The first is not read here; the other four are parallel lists
    // in which the same index belongs to the same function.
    QVariantList args(5);
    try {
        fm_data->CallServer(QStringLiteral("GetFuncs"), args);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
        return;
    }
    const QVariantList a2 = args.value(1).toList(), a3 = args.value(2).toList(), a4 = args.value(3).toList(),
                       a5 = args.value(4).toList();
    // The second slot sets the number of lines. value(i) answers an empty variant past the end, so
    // a shorter list leaves a gap, as in "a-b--d", instead of failing.
    for (int i = 0; i < a2.size(); ++i)
        ListBox2->addItem(a2.value(i).toString() + '-' + a3.value(i).toString() + '-' + a4.value(i).toString() + '-'
                          + a5.value(i).toString());
}

// Copies the current row of Query1 into the three boxes, or empties them when the query is closed,
// empty or without a current row. This also makes it the way back from an abandoned new row.
void Tw_gn_test::showFunctionRow()
{
    const bool any = Query1->Active() && !Query1->IsEmpty() && Query1->RecNo() >= 0;
    EditYID->setText(any ? Query1->AsString(QStringLiteral("Y_ID")) : QString());
    EditDJName->setText(any ? Query1->AsString(QStringLiteral("DJ_Name")) : QString());
    EditFIDRow->setText(any ? Query1->AsString(QStringLiteral("F_ID")) : QString());
}

// Only opens the boxes for typing; nothing reaches the database before ButtonPostClick. m_adding
// is set first, so that moving in the grid leaves the boxes alone.
void Tw_gn_test::ButtonAddClick()
{
    if (refuse())
        return;
    m_adding = true;
    EditYID->clear();
    EditDJName->clear();
    EditFIDRow->clear();
    EditYID->setFocus();
}

void Tw_gn_test::ButtonPostClick()
{
    // Without m_adding the boxes show an existing row, and posting them would insert that row a
    // second time.
    if (refuse() || !m_adding || !fm_data)
        return;
    // Every text may be stored, before the write lock.
    if (const QString bad = TextCheck::FirstRefusal(QVariantMap{{QStringLiteral("Y_ID"), EditYID->text().trimmed()},
                                                                 {QStringLiteral("DJ_Name"), EditDJName->text().trimmed()},
                                                                 {QStringLiteral("F_ID"), EditFIDRow->text().trimmed()}});
        !bad.isEmpty()) {
        Shell::Message(this, bad, QStringLiteral("系统提示"), QMessageBox::Information);
        return;
    }
    try {
        TTransaction trans(fm_data->ADOMain);
        fm_data->ADOMain.Execute(QStringLiteral("insert into Wwl_dj(Y_ID,DJ_Name,F_ID) values(:yid,:name,:fid)"),
                                 {{QStringLiteral("yid"), EditYID->text().trimmed()},
                                  {QStringLiteral("name"), EditDJName->text().trimmed()},
                                  {QStringLiteral("fid"), EditFIDRow->text().trimmed()}});
        // Reached only when the insert succeeded; a TDbError from Execute leaves the block before
        // the commit.
        trans.Commit();
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
        // m_adding stays set, so the typed text survives and can be corrected and posted again.
        return;
    }
    m_adding = false;
    // Kept before the reload: with m_adding off, a row change in the grid refills EditFIDRow, and
    // Locate would search for another row's ID.
    const QString fid = EditFIDRow->text().trimmed();
    // The row is committed by now, so a failed reload is passed over and the user is still told
    // that it was saved.
    try {
        Query1->Open(QStringLiteral("select * from Wwl_dj"));
        Query1->Locate(QStringLiteral("F_ID"), fid);
    } catch (const TDbError &) {
    }
    showFunctionRow();
    Shell::Message(this, QStringLiteral("保存成功"), kHint, QMessageBox::Information);
}

// Needs no permission test, as it only drops the typed text and shows the current row again.
void Tw_gn_test::ButtonCancelClick()
{
    m_adding = false;
    showFunctionRow();
}

// Fills one box per entry of kRowFlags from the current row, or empties them all. It has to follow
// each change of row, delete and undo, since the boxes are not bound to Query2.
void Tw_gn_test::showRightsRow()
{
    const bool any = Query2->Active() && !Query2->IsEmpty() && Query2->RecNo() >= 0;
    for (int i = 0; i < RowFlagBoxes.size(); ++i)
        RowFlagBoxes[i]->setText(any ? Query2->AsString(QString::fromLatin1(kRowFlags[i])) : QString());
}

void Tw_gn_test::ButtonDeleteClick()
{
    // Takes the row out of the client copy only; the provider allows no deletes, and
    // ButtonCancel2Click can bring the row back.
    if (Query2->Active() && !Query2->IsEmpty())
        Query2->Delete();
    showRightsRow();
}

void Tw_gn_test::ButtonCancel2Click()
{
    // Undoes typed flags and deleted rows together, not just those of the current row.
    if (Query2->Active())
        Query2->CancelUpdates();
    showRightsRow();
}

void Tw_gn_test::ButtonFindClick()
{
    if (refuse())
        return;
    // Runs modally on the stack. Its result is not used: a double-clicked row closes the lookup
    // but hands nothing back.
    TForm1_user1 dialog(this);
    dialog.exec();
}

void Tw_gn_test::ButtonAllUsersClick()
{
    if (refuse() || !fm_data)
        return;
    TRightsFlags flags;
    // Reads a box by its position in kBulkFlags. The text goes on as typed, without blanks; an
    // emptied box gives an empty text, not "N".
    auto flag = [this](int i) { return FlagBoxes[i]->text().trimmed(); };
    // Assigned one by one because TRightsFlags declares its members in another order: ZFP is its
    // fourth member but box 6, behind DLP, PRP and SHP.
    flags.DSP = flag(0);
    flags.ADP = flag(1);
    flags.EDP = flag(2);
    flags.DLP = flag(3);
    flags.PRP = flag(4);
    flags.SHP = flag(5);
    flags.ZFP = flag(6);
    flags.JJ = flag(7);
    flags.JE = flag(8);
    flags.EXE = flag(9);
    flags.WGB = flag(10);
    try {
        // One transaction for all users: after a TDbError none of the rows remains. The number of
        // added rows it answers is not shown.
        UsersRights::InsertRightsForAllUsers(fm_data->ADOMain, EditFID->text().trimmed(), flags,
                                             SysCommon::SupervisorCode());
    } catch (const TDbError &) {
        Shell::Message(this, QStringLiteral("保存不成功"), kHint, QMessageBox::Information);
        return;
    }
    Shell::Message(this, QStringLiteral("保存成功"), kHint, QMessageBox::Information);
}

void Tw_gn_test::ButtonSupervisorClick()
{
    if (refuse() || !fm_data)
        return;
    const QString fid = EditFID2->text().trimmed();
    // Without a function ID nothing happens, not even a message.
    if (fid.isEmpty())
        return;
    try {
        // Takes no flags from the window; the boxes above count only for the insert for all users.
        UsersRights::InsertSupervisorRights(fm_data->ADOMain, fid, SysCommon::SupervisorCode());
    } catch (const TDbError &) {
        Shell::Message(this, QStringLiteral("保存不成功！"), kHint, QMessageBox::NoIcon);
        return;
    }
    Shell::Message(this, QStringLiteral("保存成功"), kHint, QMessageBox::Information);
}

// ---------------------------------------------------------------- lookup of rights rows

TForm1_user1::TForm1_user1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1_user1"));
    setWindowTitle(QStringLiteral("Wwl_user1"));
    // Opens no query here: the grid stays empty until a text is typed or the button is pressed.
    CD_wlmain2 = new TADOQuery(fm_data ? &fm_data->ADOMain : nullptr, this);
    CD_wlmain2->setObjectName(QStringLiteral("CD_wlmain2"));
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->SetDataSet(CD_wlmain2);
    QVector<TColumnEh> cols;
    // Fixed columns with the field name as caption, so the headings stand even before the first
    // query.
    for (const char *f : {"BM", "F_ID", "DJ", "DSP", "ADP", "EDP", "DLP", "SHP", "PRP", "ZFP", "JJ", "JE", "EXE", "WGB"})
        cols << TColumnEh(QString::fromLatin1(f), QString::fromLatin1(f), 50);
    DBGridEh1->SetColumns(cols);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("BM"), QStringLiteral("F_ID")});
    ComboBox1->setCurrentIndex(0);
    Edit1 = box(this, QStringLiteral("Edit1"));
    EditBM = box(this, QStringLiteral("EditBM"));
    EditFID = box(this, QStringLiteral("EditFID"));
    Button1 = button(this, "Button1", QStringLiteral("刷新"));

    auto *top = new QHBoxLayout;
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addWidget(new QLabel(QStringLiteral("BM"), this));
    top->addWidget(EditBM);
    top->addWidget(new QLabel(QStringLiteral("F_ID"), this));
    top->addWidget(EditFID);
    top->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    resize(760, 420);

    // ComboBox1 is not connected: a newly chosen column takes effect with the next change of the
    // search text.
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1_user1::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1_user1::Button1Click);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &QDialog::accept);
}

// Runs a new query at each change of the text. The rows hold the text anywhere in the column: "12"
// becomes like '%12%' and finds "A123". An emptied box gives '%%', which every row with a value in
// the column meets.
void TForm1_user1::Edit1Change()
{
    const QString condition = ComboBox1->currentText();
    if (condition.isEmpty()) {
        Shell::Message(this, QStringLiteral("请选择条件"), kHint, QMessageBox::Information);
        return;
    }
    // The column comes from the list's own entries only.
    const QString column = condition == QLatin1String("F_ID") ? QStringLiteral("F_ID") : QStringLiteral("BM");
    try {
        CD_wlmain2->Close();
        // arg() fills only the %1; the percent signs inside the quotes have no digit behind them
        // and stay. The searched text itself is bound as a parameter.
        CD_wlmain2->Open(QStringLiteral("select * from wwl_user1 where %1 like '%' || :text || '%'").arg(column),
                         {{QStringLiteral("text"), Edit1->text().trimmed()}});
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

// The exact lookup: both columns must equal their boxes. An empty box is compared as an empty
// text, it does not drop its condition.
void TForm1_user1::Button1Click()
{
    try {
        CD_wlmain2->Close();
        CD_wlmain2->Open(QStringLiteral("select * from wwl_user1 where BM=:bm and F_ID=:fid"),
                         {{QStringLiteral("bm"), EditBM->text().trimmed()},
                          {QStringLiteral("fid"), EditFID->text().trimmed()}});
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}
