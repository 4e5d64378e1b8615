/*
 * Manages the users and the rights each has per function. QueryUser holds the user list: its
 * current record fills the user panel through ShowCurrentUser and, with the node chosen in
 * TreeView1, decides which rights TreeView1Change loads into the flag boxes. Adding and editing
 * run under setEditing, which locks the tree and the rights panel until BitBtn4Click saves or
 * BitBtn5Click cancels. Rights are saved separately by BitBtn11Click, for the function in
 * m_rightsFid. BitBtn7Click runs FormShow again to reread everything, and the search dialog
 * narrows and moves the same QueryUser.
 */
#include "Wqx_qxshzh.h"
#include "platform/shell/typeddate.h"

#include "core/answerbox.h"
#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/righttips.h"
#include "core/systemlog.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/textcheck.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/grid/datebox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

namespace {
const QString kHint = QStringLiteral("提示");
// What the password boxes show for a stored password: never the password itself.
const QString kPasswordMask = QStringLiteral("********");
// Stands for "no date": it is the minimum of DBDateEdit1, which shows it as a blank, and
// BitBtn4Click saves it as empty text.
const QDate kNoDate(1900, 1, 1);

QPushButton *toolButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *readOnlyBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}
} // namespace

TWqx::TWqx(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Wqx"));
    setWindowTitle(Title);
    // Created even without a data module, on a null connection, so the other methods can ask
    // Active() without testing the pointer first.
    QueryUser = new TADOQuery(fm_data ? &fm_data->ADOMain : nullptr, this);
    QueryUser->setObjectName(QStringLiteral("QueryUser"));

    // Toolbar.
    BitBtn1 = toolButton(this, "BitBtn1", QStringLiteral("增 加 &A"));
    BitBtn2 = toolButton(this, "BitBtn2", QStringLiteral("编 辑 &E"));
    BitBtn3 = toolButton(this, "BitBtn3", QStringLiteral("删 除 &D"));
    BitBtn4 = toolButton(this, "BitBtn4", QStringLiteral("保 存 &S"));
    BitBtn5 = toolButton(this, "BitBtn5", QStringLiteral("取 消 &C"));
    BitBtn6 = toolButton(this, "BitBtn6", QStringLiteral("查找用户"));
    BitBtn7 = toolButton(this, "BitBtn7", QStringLiteral("刷  新 &R"));
    BitBtn8 = toolButton(this, "BitBtn8", QStringLiteral("前一个"));
    BitBtn9 = toolButton(this, "BitBtn9", QStringLiteral("后一个"));
    BitBtn10 = toolButton(this, "BitBtn10", QStringLiteral("退 出 &Q"));
    auto *toolbar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10})
        toolbar->addWidget(b);
    toolbar->addStretch();

    // Function tree.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);

    // User panel.
    Panel1 = new QGroupBox(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    DBEdit1 = readOnlyBox(Panel1, "DBEdit1");
    DBEdit2 = new QLineEdit(Panel1);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit3 = new QLineEdit(Panel1);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    DBEdit3->setEchoMode(QLineEdit::Password);
    // The limit also cuts text set from code. kPasswordMask has 8 characters and must stay within
    // 12 in both boxes, or they would not hold it whole.
    DBEdit3->setMaxLength(12);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(12);
    DBEdit4 = new QLineEdit(Panel1);
    DBEdit4->setObjectName(QStringLiteral("DBEdit4"));
    SpeedButton1 = toolButton(Panel1, "SpeedButton1", QStringLiteral("..."));
    SpeedButton1->setFixedWidth(28);
    DBDateEdit1 = new TDateBox(Panel1);
    DateBox::BindColumn(DBDateEdit1, QStringLiteral("wwl_user.ST_time"));
    DBDateEdit1->setObjectName(QStringLiteral("DBDateEdit1"));
    DBDateEdit1->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DBDateEdit1->setCalendarPopup(true);
    // QDateEdit shows its special text when the date equals the minimum, so kNoDate appears blank.
    // The text is one space because an empty string would switch the feature off.
    DBDateEdit1->setMinimumDate(kNoDate);
    DBDateEdit1->setSpecialValueText(QStringLiteral(" "));
    DBCheckBox1 = new QCheckBox(QStringLiteral("停用"), Panel1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    auto *userGrid = new QGridLayout(Panel1);
    userGrid->addWidget(new QLabel(QStringLiteral("用户编号"), Panel1), 0, 0);
    userGrid->addWidget(DBEdit1, 0, 1);
    userGrid->addWidget(new QLabel(QStringLiteral("用户名称"), Panel1), 0, 2);
    userGrid->addWidget(DBEdit2, 0, 3);
    userGrid->addWidget(new QLabel(QStringLiteral("密码"), Panel1), 1, 0);
    userGrid->addWidget(DBEdit3, 1, 1);
    userGrid->addWidget(new QLabel(QStringLiteral("确定密码"), Panel1), 1, 2);
    userGrid->addWidget(Edit1, 1, 3);
    auto *note = new QLabel(QStringLiteral("密码最长12位"), Panel1);
    note->setStyleSheet(QStringLiteral("color: blue"));
    userGrid->addWidget(note, 1, 4);
    userGrid->addWidget(new QLabel(QStringLiteral("所属部门"), Panel1), 2, 0);
    auto *dept = new QHBoxLayout;
    dept->addWidget(DBEdit4);
    dept->addWidget(SpeedButton1);
    userGrid->addLayout(dept, 2, 1);
    userGrid->addWidget(new QLabel(QStringLiteral("创建日期"), Panel1), 2, 2);
    userGrid->addWidget(DBDateEdit1, 2, 3);
    userGrid->addWidget(DBCheckBox1, 2, 4);

    // Rights panel.
    Panel2 = new QGroupBox(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Edit2 = readOnlyBox(Panel2, "Edit2");
    Edit3 = readOnlyBox(Panel2, "Edit3");
    Edit4 = readOnlyBox(Panel2, "Edit4");
    auto *rights = new QVBoxLayout(Panel2);
    auto *who = new QFormLayout;
    who->addRow(QStringLiteral("用户编号："), Edit2);
    who->addRow(QStringLiteral("用户名称："), Edit3);
    who->addRow(QStringLiteral("功能采单："), Edit4);
    rights->addLayout(who);
    auto *flags = new QGridLayout;
    int i = 0;
    // One box per entry of RightsFlagFields(), in the same order. FlagBox, TreeView1Change and
    // BitBtn11Click rely on FlagBoxes[i] belonging to field i, so neither list may be reordered
    // alone.
    for (const TRightsFlagField &f : RightsFlagFields()) {
        auto *box = new QCheckBox(QString::fromUtf8(f.label), Panel2);
        box->setObjectName(QStringLiteral("CheckBox") + QString::fromLatin1(f.field));
        box->setLayoutDirection(Qt::RightToLeft);
        // Five boxes to a row: the box with i = 7 lands in row 1, column 2.
        flags->addWidget(box, i / 5, i % 5);   // two rows: the panel keeps within a 1024×600 desktop
        FlagBoxes << box;
        // 全部选择 follows the boxes: ticked only while every box of the function shown is.
        connect(box, &QCheckBox::toggled, this, &TWqx::showAllSelected);
        ++i;
    }
    rights->addLayout(flags);
    // Created after the flag boxes were connected to showAllSelected, which sets this box. Nothing
    // in the loop above may toggle a flag box, since this one does not exist yet.
    CheckBoxAll = new QCheckBox(QStringLiteral("全部选择"), Panel2);
    CheckBoxAll->setObjectName(QStringLiteral("CheckBoxAll"));
    BitBtn11 = toolButton(Panel2, "BitBtn11", QStringLiteral("保  存 &S"));
    auto *rightsButtons = new QHBoxLayout;
    rightsButtons->addWidget(CheckBoxAll);
    rightsButtons->addStretch();
    rightsButtons->addWidget(BitBtn11);
    rights->addLayout(rightsButtons);
    rights->addStretch();

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(Panel1);
    rightLayout->addWidget(Panel2, 1);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(TreeView1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(splitter, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TWqx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TWqx::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TWqx::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TWqx::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TWqx::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TWqx::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TWqx::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TWqx::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TWqx::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, [this] { CloseFormWindow(this); });
    connect(BitBtn11, &QPushButton::clicked, this, &TWqx::BitBtn11Click);
    // Uses clicked, not toggled, because showAllSelected also sets this box from code. With
    // toggled, unticking a single flag would untick CheckBoxAll and that would clear all the other
    // flags.
    connect(CheckBoxAll, &QCheckBox::clicked, this, &TWqx::CheckBoxAllClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TWqx::SpeedButton1Click);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { TreeView1Change(node); });
    // textEdited fires for typing but not for setText or clear, so filling in the mask from code
    // does not count as a new password.
    connect(DBEdit3, &QLineEdit::textEdited, this, [this] { m_passwordTouched = true; });
    connect(Edit1, &QLineEdit::textEdited, this, [this] { m_passwordTouched = true; });
    SysCommon::EnterMovesTo(DBEdit2, DBEdit3);
    SysCommon::EnterMovesTo(DBEdit3, Edit1);
    SysCommon::EnterMovesTo(Edit1, SpeedButton1);
    SysCommon::EnterMovesTo(DBEdit4, DBDateEdit1);

    // Starts in browsing state, with the user fields locked, before FormShow loads any data.
    setEditing(false);
}

TWqx::~TWqx() = default;

// Finds the box of a rights field by its name, ignoring case. Returns null for an unknown name,
// and value(i) also gives null if there is no box at that position.
QCheckBox *TWqx::FlagBox(const QString &field) const
{
    const QList<TRightsFlagField> &fields = RightsFlagFields();
    for (int i = 0; i < fields.size(); ++i)
        if (field.compare(QString::fromLatin1(fields[i].field), Qt::CaseInsensitive) == 0)
            return FlagBoxes.value(i);
    return nullptr;
}

// Only the first show loads the data. BitBtn7Click calls FormShow directly, so a refresh is not
// held back by m_shown.
void TWqx::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TWqx::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    // The moment passed to WriteSystemLog after an edit. A refresh comes through here too and
    // renews it.
    m_openMoment = SysCommon::NowText();
    m_rights = SysCommon::ReadWindowRights(FuncId);
    // What the rights refuse at the click says why first.
    RightTips::SayFlag(BitBtn1, m_rights.Add, QStringLiteral("增加"));
    RightTips::SayFlag(BitBtn2, m_rights.Edit, QStringLiteral("编辑"));
    RightTips::SayFlag(BitBtn3, m_rights.Delete, QStringLiteral("删除"));
    RightTips::SayFlag(BitBtn11, m_rights.Edit, QStringLiteral("编辑"));
    GetLoginUser(m_loginName, m_loginCode, m_loginDate);
    // The users are opened before the tree is built: buildTree selects a function, and
    // TreeView1Change then needs a current user. The other way round it would ask for a user to be
    // created first.
    OpenUserList();
    buildTree();
}

// Empty when the list is closed or has no rows, which BitBtn3Click takes as nothing to delete.
QString TWqx::currentCode() const
{
    return QueryUser->Active() && !QueryUser->IsEmpty() ? QueryUser->AsString(QStringLiteral("bm")) : QString();
}

// The change mark of the current row. BitBtn2Click keeps it and BitBtn3Click passes it on, so that
// a change made by someone else in the meantime can be reported.
QString TWqx::currentMark() const
{
    return QueryUser->Active() && !QueryUser->IsEmpty() ? RowMark::Of(QueryUser->FieldByName(RowMark::Column))
                                                        : RowMark::Unchanged;
}

// With no column all users the statement allows are listed. With a column the typed text is added
// as a second parameter, so the parameters always match the statement UserListSql builds for that
// column.
void TWqx::OpenUserList(const QString &column, const QString &text)
{
    QVariantMap params{{QStringLiteral("supervisor"), SysCommon::SupervisorCode()}};
    if (!column.isEmpty())
        params.insert(QStringLiteral("text"), text);
    try {
        QueryUser->Close();
        QueryUser->Open(UsersRights::UserListSql(column), params);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
    // Runs after a failed Open as well, so the panel follows what the query now holds instead of
    // keeping the former user.
    ShowCurrentUser();
}

// Fills the user panel from the current record. Without one, value() returns empty text for each
// field, which blanks the boxes and unticks DBCheckBox1.
void TWqx::ShowCurrentUser()
{
    const bool any = QueryUser->Active() && !QueryUser->IsEmpty() && QueryUser->RecNo() >= 0;
    auto value = [&](const char *field) { return any ? QueryUser->AsString(QString::fromLatin1(field)) : QString(); };
    DBEdit1->setText(value("bm"));
    DBEdit2->setText(value("name"));
    // The mask only tells that a password is stored; a user without one gets an empty box. The
    // confirmation box stays empty until BitBtn2Click puts the mask into both.
    DBEdit3->setText(value("pass").isEmpty() ? QString() : kPasswordMask);
    Edit1->clear();
    DBEdit4->setText(value("bumen"));
    // Passes the stored text, not a date, so that text which is no date survives and BitBtn4Click
    // can get it back from KeptText.
    DateBox::ShowStored(DBDateEdit1, value("ST_time"), QStringLiteral("ST_time"));
    // Trimmed before comparing, so "Y " counts as disabled too.
    DBCheckBox1->setChecked(value("Flat").trimmed() == QLatin1String("Y"));
}

void TWqx::buildTree()
{
    // While the tree is cleared and filled, a change of the current item must not reach
    // TreeView1Change, which would query rights and could show messages.
    TreeView1->blockSignals(true);
    TreeView1->clear();
    QList<TFunctionGroup> groups;
    if (fm_data) {
        try {
            groups = UsersRights::LoadFunctionTree(fm_data->ADOMain);
        } catch (const TDbError &e) {
            // The early return has to unblock as well, or the tree would stay silent and selecting
            // a function would load nothing.
            TreeView1->blockSignals(false);
            SysCommon::ShowDbError(this, e.Message());
            return;
        }
    }
    for (const TFunctionGroup &g : groups) {
        auto *groupNode = new QTreeWidgetItem(TreeView1, {g.name});
        for (const TFunctionNode &f : g.functions) {
            auto *node = new QTreeWidgetItem(groupNode, {f.name});
            // Only function nodes carry an id. A group has none, and TreeView1Change reads that as
            // an empty fid.
            node->setData(0, Qt::UserRole, f.fid);
        }
    }
    // Unblocked before the selection below, since it is that selection's signal that loads the
    // first rights.
    TreeView1->blockSignals(false);
    if (QTreeWidgetItem *first = TreeView1->topLevelItem(0)) {
        first->setExpanded(true);
        // Picks the first function of the first group, or the group itself when it has no
        // functions. An empty tree skips this block.
        TreeView1->setCurrentItem(first->childCount() ? first->child(0) : first);
    }
}

void TWqx::resetRightsPanel()
{
    Edit2->clear();
    Edit3->clear();
    Edit4->clear();
    for (QCheckBox *box : std::as_const(FlagBoxes))
        box->setChecked(false);
    // Boxes that were already clear emit no toggled signal, so CheckBoxAll is brought in line here
    // explicitly.
    showAllSelected();
    // Without a function id BitBtn11Click refuses to save, so an empty panel cannot be written as
    // "no rights".
    m_rightsFid.clear();
    // Taken after the boxes are cleared, because DiscardUnsavedInput puts the boxes back to this
    // text.
    m_savedFlags = flagText();
}

// One letter per box in FlagBoxes order: three boxes with only the second ticked give "NYN".
QString TWqx::flagText() const
{
    QString t;
    for (QCheckBox *box : FlagBoxes)
        t += box->isChecked() ? u'Y' : u'N';
    return t;
}

// Loads the current user's rights for the chosen function. A group, rights that are not found and
// a database error all leave found false and end in an empty panel, so no ticks of the former
// function remain.
void TWqx::TreeView1Change(QTreeWidgetItem *node)
{
    // The node is null when the tree has no current item.
    if (!node || !fm_data)
        return;
    if (!QueryUser->Active() || QueryUser->IsEmpty()) {
        Shell::Message(this, QStringLiteral("请先建立操作用户，再进行权限分配，谢谢。"), kHint);
        return;
    }
    const QString fid = node->data(0, Qt::UserRole).toString();   // empty for a group
    TRightsFlags flags;
    bool found = false;
    QString mark;
    try {
        found = !fid.isEmpty() && UsersRights::LoadRights(fm_data->ADOMain, currentCode(), fid, flags, &mark);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
    if (!found) {
        resetRightsPanel();
        return;
    }
    Edit2->setText(currentCode());
    Edit3->setText(QueryUser->AsString(QStringLiteral("name")));
    Edit4->setText(node->text(0) + SysCommon::FuncIdCaptionSuffix(fid.toInt()));
    const QList<TRightsFlagField> &fields = RightsFlagFields();
    // member is a pointer to a member of TRightsFlags, so index i ties together field, flag and
    // box. Only "Y" ticks a box; any other value clears it.
    for (int i = 0; i < fields.size(); ++i)
        FlagBoxes[i]->setChecked(flags.*fields[i].member == QLatin1String("Y"));
    showAllSelected();
    // The function id and the mark are kept from the same load, and BitBtn11Click saves with both.
    // The flag text is taken last, once the boxes show the stored rights.
    m_rightsFid = fid;
    m_rightsMark = mark;
    m_savedFlags = flagText();
}

void TWqx::BitBtn11Click()
{
    if (!fm_data)
        return;
    // A save refused: the boxes show again what is stored, never ticks that were not.
    auto refused = [this](const QString &why, QMessageBox::Icon icon = QMessageBox::Information) {
        Shell::Message(this, why, kHint, icon);
        showSelectedRights();
    };
    // A user whose Flat is "Y" is disabled and gets no new rights; the ticks go back to the stored
    // ones.
    if (QueryUser->Active() && !QueryUser->IsEmpty()
        && QueryUser->AsString(QStringLiteral("Flat")).trimmed() == QLatin1String("Y")) {
        refused(QStringLiteral("该用户已经停用，不能进行权限分配。"));
        return;
    }
    if (Edit2->text().isEmpty() || Edit3->text().isEmpty() || Edit4->text().isEmpty() || m_rightsFid.isEmpty()) {
        Shell::Message(this, QStringLiteral("请先选取左边的功能列表菜单，再进行权限分配，谢谢。"), kHint);
        return;
    }
    // Edit2 names the user whose rights were loaded, while QueryUser may have moved on. Saving
    // then would write ticks under a user other than the one shown in the user panel.
    if (Edit2->text() != currentCode()) {
        refused(QStringLiteral("您所选择的用户和权限分配的用户不对，请核对是否正常。"));
        return;
    }
    if (RightRefuses(m_rights.Edit)) {
        refused(QStringLiteral("您没有权限保存"), QMessageBox::Information);
        return;
    }
    TRightsFlags flags;
    const QList<TRightsFlagField> &fields = RightsFlagFields();
    for (int i = 0; i < fields.size(); ++i)
        flags.*fields[i].member = FlagBoxes[i]->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    try {
        // SaveRights takes the mark read with the rights and returns the new one. Keeping it lets
        // a second save without reloading pass the current mark.
        m_rightsMark = UsersRights::SaveRights(fm_data->ADOMain, Edit2->text(), m_rightsFid, flags, m_rightsMark);
        // Reached only when SaveRights did not throw. After an error the former text stays, so the
        // ticks can still be discarded.
        m_savedFlags = flagText();
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

void TWqx::CheckBoxAllClick()
{
    if (Edit2->text().isEmpty() || Edit3->text().isEmpty() || Edit4->text().isEmpty()) {
        // setChecked does not emit clicked, so taking the tick back does not call this method
        // again.
        CheckBoxAll->setChecked(false);
        Shell::Message(this, QStringLiteral("请先选取左边的功能列表菜单，再进行权限分配，谢谢。"), kHint);
        return;
    }
    // Read once before the loop, because each toggled box runs showAllSelected, which changes
    // CheckBoxAll. With three clear boxes, ticking the first makes it untick CheckBoxAll while two
    // are still clear; reading it again would leave those two unticked.
    const bool all = CheckBoxAll->isChecked();
    for (QCheckBox *box : std::as_const(FlagBoxes))
        box->setChecked(all);
}

void TWqx::showAllSelected()
{
    // Starts false when there are no boxes, so an empty panel never shows everything as selected.
    bool all = !FlagBoxes.isEmpty();
    for (QCheckBox *box : std::as_const(FlagBoxes))
        all = all && box->isChecked();
    CheckBoxAll->setChecked(all);
}

void TWqx::refuse()
{
    Shell::Message(this, QStringLiteral("对不起！您没这个权限。请联系管理员。"), QStringLiteral("系统提示"),
                   QMessageBox::Critical);
}

// Single switch between browsing and editing. While editing, moving, searching, refreshing and
// leaving by button are off, so the current record cannot change under the typed text; the tree
// and the rights panel are off too. m_mode is not set here: the callers decide whether it is an
// add or an edit.
void TWqx::setEditing(bool editing)
{
    m_editing = editing;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10})
        b->setEnabled(!editing);
    BitBtn4->setEnabled(editing);
    BitBtn5->setEnabled(editing);
    for (QLineEdit *e : {DBEdit2, DBEdit3, Edit1, DBEdit4})
        e->setReadOnly(!editing);
    SpeedButton1->setEnabled(editing);
    DBDateEdit1->setEnabled(editing);
    DBCheckBox1->setEnabled(editing);
    Panel2->setEnabled(!editing);
    TreeView1->setEnabled(!editing);
}

void TWqx::BitBtn1Click()
{
    if (RightRefuses(m_rights.Add)) {
        refuse();
        return;
    }
    m_mode = ModeAdd;
    // Only a placeholder on screen: the real code is returned by AddUser when the user is saved.
    DBEdit1->setText(QStringLiteral("自动编号"));
    DBEdit2->clear();
    DBEdit3->clear();
    Edit1->clear();
    DBEdit4->clear();
    // Proposes the day of the login as creation date, or today when m_loginDate holds no valid
    // day.
    const QDate login = TypedDate::DayOfStored(m_loginDate);
    DBDateEdit1->setDate(login.isValid() ? login : QDate::currentDate());
    DBCheckBox1->setChecked(false);
    m_passwordTouched = true;
    setEditing(true);
    DBEdit2->setFocus();
}

void TWqx::BitBtn2Click()
{
    if (RightRefuses(m_rights.Edit)) {
        refuse();
        return;
    }
    if (DBEdit1->text().isEmpty() || DBEdit2->text().isEmpty()) {
        Shell::Message(this, QStringLiteral("请先增加用户。"), kHint);
        return;
    }
    m_mode = ModeEdit;
    // Taken when editing begins and handed to UpdateUser at the save, so the save refers to the
    // row as it was when the user started.
    m_userMark = currentMark();
    // The stored password is never shown: both boxes hold the same mask, and
    // the password changes only when one of them is typed into.
    DBEdit3->setText(kPasswordMask);
    Edit1->setText(kPasswordMask);
    m_passwordTouched = false;
    setEditing(true);
    DBEdit2->setFocus();
}

// Saves the user being added or edited. Each refusal or failure returns before setEditing(false),
// so the typed text stays and the form remains in editing; SaveUnsavedInput reads m_editing
// afterwards to learn whether the save went through.
void TWqx::BitBtn4Click()
{
    if (!fm_data || !m_editing)
        return;
    const QString name = DBEdit2->text().trimmed();
    // In an edit with the password left alone this is the mask. It passes the checks for empty and
    // equal and is not stored, because m_passwordTouched is false.
    const QString password = DBEdit3->text().trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        Shell::Message(this, QStringLiteral("用户名和密码不能为空"), kHint);
        return;
    }
    // Compares the texts untrimmed, so "abc" and "abc " are refused although both trim to the same
    // password.
    if (DBEdit3->text() != Edit1->text()) {
        Shell::Message(this, QStringLiteral("两个密码不一样"), kHint);
        return;
    }
    // What is stored as typed may be stored; the date typed is a date (before the write lock).
    if (const QString bad = TextCheck::FirstRefusal(
            QVariantMap{{QStringLiteral("用户名称"), name}, {QStringLiteral("所属部门"), DBEdit4->text()}});
        !bad.isEmpty()) {
        Shell::Message(this, bad, kHint);
        return;
    }
    if (DateBoxes::RefuseSave(this))
        return;
    // An older row's text that is no date, left as it was, is written back as it is.
    const QString kept = DateBox::KeptText(DBDateEdit1);
    // Three cases: kept text goes back unchanged, the blank date 1900-01-01 becomes empty text,
    // and any other date is written like 2024-03-05.
    const QString created = !kept.isEmpty()                 ? kept
                            : DBDateEdit1->date() == kNoDate ? QString()
                                                             : DBDateEdit1->date().toString(QStringLiteral("yyyy-MM-dd"));
    QString code;
    if (m_mode == ModeAdd) {
        try {
            code = UsersRights::AddUser(fm_data->ADOMain, name, password, DBEdit4->text(), created);
        } catch (const TDbError &e) {
            // A database out of reach or busy is said as that; what was typed stays.
            Answer::SayFailure(this, e, QStringLiteral("您提交的数据无法处理，请核对！"), kHint,
                               QMessageBox::Information);
            return;
        }
        // An empty code is a failure that AddUser reports without throwing, so it needs its own
        // message next to the catch above.
        if (code.isEmpty()) {
            // What was typed stays for another try.
            Shell::Message(this, QStringLiteral("您提交的数据无法处理，请核对！"), kHint);
            return;
        }
        Shell::Message(this, QStringLiteral("您增加的数据保存成功！"), kHint);
    } else if (m_mode == ModeEdit) {
        code = DBEdit1->text();
        try {
            // An empty password argument means "leave it as it is". The check above refuses an
            // empty entry, so a typed password cannot be mistaken for that.
            UsersRights::UpdateUser(fm_data->ADOMain, code, name, m_passwordTouched ? password : QString(),
                                    DBEdit4->text(), created,
                                    DBCheckBox1->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"), m_userMark);
        } catch (const TDbError &e) {
            // What was typed stays; another user's change is said as such.
            if (RowMark::IsChangedText(e.Message()))
                Answer::ShowChanged(this, e.Message());
            else
                Answer::SayFailure(this, e, QStringLiteral("数据保存不成功,请重新录入！"), kHint,
                                   QMessageBox::Information);
            return;
        }
        Shell::Message(this, QStringLiteral("数据保存成功！"), QStringLiteral("提示信息"));
        WriteSystemLog(windowTitle(), m_openMoment, QStringLiteral("编 辑 &E"), code);
    } else {
        return;
    }
    m_mode = ModeNone;
    setEditing(false);
    // Editing ends first, then everything is read again, so the panels are filled in browsing
    // state.
    BitBtn7Click();
    // The refresh reopened the list, so the saved user is looked up by code to become current
    // again. If it is not found, the panel keeps the record the refresh left there.
    if (!code.isEmpty() && QueryUser->Locate(QStringLiteral("bm"), code))
        ShowCurrentUser();
}

// Saves pending user data first, then pending rights, and returns true only when neither is left.
// The handlers return nothing, so success is read from the state they leave: a user save that
// failed leaves m_editing true, and the rights are then not tried.
bool TWqx::SaveUnsavedInput()
{
    if (m_editing) {
        BitBtn4Click();
        if (m_editing)
            return false;
    }
    if (rightsChanged())
        BitBtn11Click();
    return !rightsChanged();
}

void TWqx::DiscardUnsavedInput()
{
    if (m_editing)
        BitBtn5Click();
    // Puts back the ticks recorded at the last load, reset or save. The second bound covers a
    // saved text shorter than the list of boxes, such as the empty one before anything was loaded.
    for (int i = 0; i < FlagBoxes.size() && i < m_savedFlags.size(); ++i)
        FlagBoxes[i]->setChecked(m_savedFlags.at(i) == u'Y');
}

// Cancelling writes nothing: the panel is filled again from QueryUser, which the typing never
// touched, and that also brings back the previous user after an abandoned add.
void TWqx::BitBtn5Click()
{
    setEditing(false);
    ShowCurrentUser();
}

void TWqx::BitBtn3Click()
{
    if (RightRefuses(m_rights.Delete)) {
        refuse();
        return;
    }
    const QString code = currentCode();
    if (code.isEmpty() || !fm_data)
        return;
    m_mode = ModeDelete;
    if (Shell::Message(this, QStringLiteral("请确认是否要删除？"), kHint, QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        UsersRights::DeleteUser(fm_data->ADOMain, code, SysCommon::SupervisorCode(), currentMark());
        Shell::Message(this, QStringLiteral("数据删除成功！"), kHint);
    } catch (const TDbError &e) {
        // A row changed by someone else is told apart from other database errors by its message
        // text and gets its own wording.
        if (RowMark::IsChangedText(e.Message()))
            Answer::ShowChanged(this, e.Message());
        else
            Answer::SayFailure(this, e, QStringLiteral("您提交的数据无法处理，请核对！"), kHint,
                               QMessageBox::Information);
    }
    m_mode = ModeNone;
    // Runs after a failed delete as well, so the list shows what is stored now.
    BitBtn7Click();
}

// The dialog works on this window's QueryUser, so the list may be narrowed and its current row
// moved when exec returns. Both panels are therefore filled again however the dialog was closed.
void TWqx::BitBtn6Click()
{
    Twfind dialog(this, this);
    dialog.exec();
    ShowCurrentUser();
    showSelectedRights();
}

void TWqx::BitBtn7Click()
{
    // Blocked so that emptying the tree does not call TreeView1Change while nodes are being
    // removed.
    TreeView1->blockSignals(true);
    TreeView1->clear();
    TreeView1->blockSignals(false);
    FormShow();
    // Comes after FormShow because buildTree selects a function and loads its rights. The reset
    // leaves the panel empty after a refresh.
    resetRightsPanel();
}

void TWqx::BitBtn8Click()
{
    QueryUser->Next();
    ShowCurrentUser();
    showSelectedRights();
}

void TWqx::BitBtn9Click()
{
    QueryUser->Prior();
    ShowCurrentUser();
    showSelectedRights();
}

void TWqx::showSelectedRights()
{
    // The rights panel shows the user now in the user panel, for the function
    // the tree shows selected (a group or none: the panel empty).
    resetRightsPanel();
    // Called directly because the tree's selection has not changed and no signal would come. The
    // user check keeps TreeView1Change from showing its "create a user first" message when the
    // list is empty.
    if (QTreeWidgetItem *node = TreeView1->currentItem(); node && QueryUser->Active() && !QueryUser->IsEmpty())
        TreeView1Change(node);
}

void TWqx::SpeedButton1Click()
{
    QString r1, r2, r3;
    PickBasicData(QStringLiteral("1003"), QStringLiteral("GetBuMen"), r1, r2, r3);
    // An empty r1 means there is no department to take over, so the one already in the box stays.
    if (!r1.isEmpty())
        DBEdit4->setText(r1);
}

void TWqx::closeEvent(QCloseEvent *event)
{
    QueryUser->Close();
    event->accept();
}

// ---------------------------------------------------------------- search dialog

Twfind::Twfind(TWqx *users, QWidget *parent) : QDialog(parent), m_users(users)
{
    setObjectName(QStringLiteral("wfind"));
    setWindowTitle(QStringLiteral("查找"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Each entry shows the first value of the pair and carries the second as its data;
    // BitBtn1Click passes that data to OpenUserList as the column.
    for (const auto &f : UsersRights::UserSearchFields())
        ComboBox1->addItem(f.first, f.second);
    ComboBox1->setCurrentIndex(0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    TColumnEh flat(QStringLiteral("Flat"), QStringLiteral("停用否"), 60);
    flat.CheckValues = {QStringLiteral("Y"), QStringLiteral("N")};
    // The grid shows the owner's own query, not a copy, so a search or a move here also changes
    // the list behind the dialog.
    DBGridEh1->SetDataSet(users->QueryUser);
    DBGridEh1->SetColumns({TColumnEh(QStringLiteral("bm"), QStringLiteral("用户编号"), 90),
                           TColumnEh(QStringLiteral("name"), QStringLiteral("用户名"), 120),
                           TColumnEh(QStringLiteral("bumen"), QStringLiteral("部门"), 120), flat});
    // Starts on the user the window shows. A negative RecNo means there is no current row to
    // select.
    if (users->QueryUser->RecNo() >= 0)
        DBGridEh1->SetCurrentSourceRow(users->QueryUser->RecNo());
    BitBtn1 = new QPushButton(QStringLiteral("刷新 &R"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("选 定 &X"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("退 出 &Q"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // In a dialog an auto-default button would react to Enter pressed in Edit1, where Enter is
    // meant to move on to BitBtn1.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("条件"), this));
    top->addWidget(ComboBox1);
    top->addWidget(new QLabel(QStringLiteral("内容"), this));
    top->addWidget(Edit1, 1);
    top->addWidget(BitBtn1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(BitBtn1, &QPushButton::clicked, this, &Twfind::BitBtn1Click);
    // Nothing needs to be handed back on closing: the choice was made when CurrentRowChanged moved
    // QueryUser. So both buttons and a double click simply end the dialog.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &QDialog::accept);
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int sourceRow) {
        // A negative row means no row is current, and the query then keeps its position.
        if (sourceRow >= 0)
            m_users->QueryUser->SetRecNo(sourceRow);
    });
    SysCommon::EnterMovesTo(Edit1, BitBtn1);
    Edit1->setFocus();
}

// Searches through the owner's OpenUserList, which also refills the owner's user panel and reports
// database errors. The grid is then put on the query's current row, unless the search left none.
void Twfind::BitBtn1Click()
{
    m_users->OpenUserList(ComboBox1->currentData().toString(), Edit1->text().trimmed());
    if (m_users->QueryUser->RecNo() >= 0)
        DBGridEh1->SetCurrentSourceRow(m_users->QueryUser->RecNo());
}
