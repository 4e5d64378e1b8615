/*
 * Shows the company profile from wwl_comp in six boxes and saves it through Company::Save.
 * Fields(), Captions() and boxes() are matched by position, so index i has to mean the same field
 * in each of them. FormShow sets the save right and loads the row, and the snapshot taken
 * afterwards lets closing tell changed boxes from loaded ones. A save passes the new texts
 * together with the record as loaded.
 */
#include "masterdata/wgs_jchzl.h"

#include "core/datamodule.h"
#include "core/dialogparts.h"
#include "core/rights.h"
#include "masterdata/company.h"
#include "masterdata/mdgrid.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Twgs::Twgs(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"Twgs"_s);
    setWindowTitle(FuncIdCaption(Company::Title, Company::FuncId));
    auto *layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(u"请您如实填写以下信息"_s, this);
    auto *form = new QFormLayout(GroupBox1);
    // Addresses of the members, so that the loop can create each box and store it in its named
    // pointer. The loop runs to six, so both lists need at least six entries.
    QLineEdit **edits[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6};
    const QStringList captions = Company::Captions();
    const QStringList fields = Company::Fields();
    for (int i = 0; i < 6; ++i) {
        *edits[i] = new QLineEdit(GroupBox1);
        (*edits[i])->setObjectName(fields.at(i));
        (*edits[i])->installEventFilter(this);
        form->addRow(captions.at(i), *edits[i]);
    }
    // The company's name shows 20 Chinese characters whole, its address and
    // mail address 30 characters.
    DBEdit1->setMinimumWidth(BoxWidthFor(DBEdit1, 20));
    DBEdit3->setMinimumWidth(BoxWidthFor(DBEdit3, 30));
    DBEdit6->setMinimumWidth(BoxWidthFor(DBEdit6, 30));
    layout->addWidget(GroupBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(u"确  定 &O"_s, this);
    BitBtn2 = new QPushButton(u"取  消 &C"_s, this);
    // Once eventFilter has moved the focus here, Enter presses this button. Cancel has
    // auto-default off, so Enter does not press it.
    BitBtn1->setAutoDefault(true);
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &Twgs::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Twgs::BitBtn2Click);
}

Twgs::~Twgs() = default;

// The order must follow Company::Fields(), because loading and saving pair the two by index. It is
// also the order in which Enter walks through the boxes.
QList<QLineEdit *> Twgs::boxes() const
{
    return {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6};
}

void Twgs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // Taken after FormShow, so that the loaded texts do not count as changes.
        m_inputAtShow.Take(this);
    }
}

void Twgs::FormShow()
{
    setWindowTitle(FuncIdCaption(Company::Title, Company::FuncId));
    // GetFormRights fills seven values; the save button depends on three of them.
    QString add, edit, voidRight, del, audit, print, supervisor;
    GetFormRights(Company::FuncId, add, edit, voidRight, del, audit, print, supervisor);
    // Only a user who holds the add, edit and delete rights may save.
    BitBtn1->setEnabled(!RightRefuses(add) && !RightRefuses(edit) && !RightRefuses(del));
    try {
        TADOQuery *q = fm_data->QueryJChZiLiao;
        q->Close();
        q->Open(u"select * from wwl_comp"_s);
        m_original = CurrentRowValues(q);
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
    }
    const QStringList fields = Company::Fields();
    const QList<QLineEdit *> edits = boxes();
    for (int i = 0; i < fields.size(); ++i) {
        QVariant v;
        // The names are matched without regard to case. A column that is absent or null leaves the
        // box empty, and so does a failed query, since m_original then has no entries.
        for (auto it = m_original.cbegin(); it != m_original.cend(); ++it)
            if (it.key().compare(fields.at(i), Qt::CaseInsensitive) == 0)
                v = it.value();
        edits.at(i)->setText(v.isNull() ? QString() : v.toString());
    }
    DBEdit1->setFocus();
}

void Twgs::BitBtn1Click()
{
    // SaveUnsavedInput calls this directly and not through a click, so the disabled button alone
    // would not stop a save without the rights.
    if (!BitBtn1->isEnabled())
        return;
    QVariantMap values;
    const QStringList fields = Company::Fields();
    const QList<QLineEdit *> edits = boxes();
    for (int i = 0; i < fields.size(); ++i)
        values.insert(fields.at(i), edits.at(i)->text());
    const TMdResult r = Company::Save(values, m_original);
    if (!r.IsOk()) {
        r.Show(this);
        return;
    }
    Shell::Message(this, u"保存成功！"_s, u"提示"_s, QMessageBox::NoIcon);
    accept();
}

void Twgs::BitBtn2Click()
{
    // The qualified call goes past the override in this class, and with it past the question about
    // unsaved input.
    QDialog::reject();
}

bool Twgs::SaveUnsavedInput()
{
    BitBtn1Click();
    // A successful save hides the dialog through accept(), so a dialog that is still visible means
    // the save was refused.
    return !isVisible();
}

void Twgs::reject()
{
    if (!MayCloseWindow(this))
        return;
    // Saving in answer to the question may already have accepted the dialog; rejecting it then
    // would replace that result.
    if (isVisible())
        QDialog::reject();
}

// Runs for accept and reject alike, so the profile query is closed whichever way the dialog ends.
void Twgs::done(int result)
{
    if (fm_data)
        fm_data->QueryJChZiLiao->Close();
    QDialog::done(result);
}

bool Twgs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QList<QLineEdit *> edits = boxes();
            // The cast serves the pointer comparison; a watched object that is no box gives -1.
            // From the sixth box, at index 5, 5 + 1 is not below 6, so Enter goes to the confirm
            // button.
            const int at = edits.indexOf(static_cast<QLineEdit *>(watched));
            if (at >= 0) {
                if (at + 1 < edits.size())
                    edits.at(at + 1)->setFocus();
                else
                    BitBtn1->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
