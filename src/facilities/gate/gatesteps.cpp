// The step dialogs: a call's end time, a trip's return, a generator run's stop.
#include "facilities/gate/gateforms.h"

#include "core/closeguard.h"
#include "core/settings.h"
#include "core/shownvalues.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace GateForms;

namespace {

QString L(const char *s) { return QString::fromUtf8(s); }

QString nowText() { return QDateTime::currentDateTime().toString(GridFormat::StoredMomentFormat); }

// The order of the lines matters: the dialog classes below fetch their edits by index. A line with
// an empty value name, as the guard's in the next two tables, is shown but not sent.
constexpr TGateStepLine EndTimeLines[] = {
    {"DBEdit1", "如实填写    结束时间：", "e_time", "@now", false, TGateTyped::Modified},
};
constexpr TGateStepConsts EndTime{"编辑结束时间", "endtime", EndTimeLines, "确  定", "BitBtn1", "", "", "", true,
                                  QMessageBox::Warning};

constexpr TGateStepLine ReturnLines[] = {
    {"DBEdit2", "回车值班保安", "", "@user", true, TGateTyped::No},
    {"DBEdit1", "回车公里数", "JGLS", "", false, TGateTyped::Filled},
};
// The required entry is named by its edit, DBEdit1, not by the value JGLS it sends. HRQTime has no
// line of its own: it is stamped when the user confirms.
constexpr TGateStepConsts Return{"回车记录", "return", ReturnLines, "确定 &O", "", "DBEdit1", "回车公里数不能为空。",
                                 "HRQTime", false, QMessageBox::Critical};

// The oil line starts with "0", so it counts as typed only once modified; under Filled the
// untouched "0" would already bring up the question on closing.
constexpr TGateStepLine StopLines[] = {
    {"DBEdit1", "停止发电日期", "ERQTime", "@now", false, TGateTyped::Modified},
    {"DBEdit2", "值班保安", "", "@user", true, TGateTyped::No},
    {"DBEdit3", "停止后存油量<升>", "EndNU", "0", false, TGateTyped::Modified},
};
constexpr TGateStepConsts Stop{"停止发电", "stop", StopLines, "确定 &O", "", "", "", "", false, QMessageBox::Critical};

} // namespace

TGateStepDialog::TGateStepDialog(const TGateStepConsts &consts, TGateWindow *window, const QString &key)
    : QDialog(window), m_consts(consts), m_window(window), m_key(key)
{
    setWindowTitle(L(consts.Title));
    auto *form = new QFormLayout(this);
    // m_lines is filled in the order of consts.Lines, and every later loop relies on the same
    // index in both.
    for (const TGateStepLine &l : consts.Lines) {
        const QString d = L(l.Default);
        auto *e = new QLineEdit(this);
        e->setObjectName(L(l.Name));
        e->setReadOnly(l.ReadOnly);
        // The moment shows as every moment is shown; what is typed in that form is sent as stored.
        ShownValues::Show(e, d == u"@now"_s ? nowText() : d == u"@user"_s ? window->UserName() : d,
                          d == u"@now"_s ? ShownValues::TKind::Date : ShownValues::TKind::Text);
        m_lines << e;
    }
    for (int i = 0; i < m_lines.size(); ++i)
        form->addRow(L(consts.Lines[i].Caption), m_lines.at(i));
    OkButton = new QPushButton(L(consts.OkCaption), this);
    if (*consts.OkName)
        OkButton->setObjectName(L(consts.OkName));
    form->addRow(OkButton);
    connect(OkButton, &QPushButton::clicked, this, &TGateStepDialog::BitBtn1Click);
}

// Esc and the window's close box both end here. The question comes only if something was typed and
// the button is enabled: a user who may not confirm has nothing to save.
void TGateStepDialog::reject()
{
    bool typed = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QLineEdit *e = m_lines.at(i);
        switch (m_consts.Lines[i].Typed) {
        case TGateTyped::Modified: typed = typed || e->isModified(); break;
        case TGateTyped::Filled: typed = typed || !e->text().trimmed().isEmpty(); break;
        case TGateTyped::No: break;
        }
    }
    if (!typed || !OkButton->isEnabled()) {
        QDialog::reject();
        return;
    }
    switch (AskSaveBeforeClose(this)) {
    // On success this closes the dialog through accept; on a refusal the dialog stays open with
    // the input kept.
    case TCloseAnswer::Save: BitBtn1Click(); break;
    case TCloseAnswer::Discard: QDialog::reject(); break;
    case TCloseAnswer::Stay: break;
    }
}

void TGateStepDialog::BitBtn1Click()
{
    QVariantMap values;
    for (int i = 0; i < m_lines.size(); ++i) {
        const TGateStepLine &l = m_consts.Lines[i];
        // Turns the shown form of a moment back into the stored one. Blanks alone count as empty
        // for the required check.
        const QString text = ShownValues::StoredText(m_lines.at(i)).trimmed();
        if (*m_consts.Required && qstrcmp(l.Name, m_consts.Required) == 0 && text.isEmpty()) {
            Shell::Message(this, L(m_consts.RequiredMsg), Caption, QMessageBox::Critical);
            return;
        }
        if (*l.Value)
            values.insert(L(l.Value), text);
    }
    if (*m_consts.StampValue)
        values.insert(L(m_consts.StampValue), nowText());
    // CallGate writes the server's key into its argument, so it gets a copy and m_key still names
    // the row to select afterwards.
    QString key = m_key;
    QString reason;
    if (!m_window->CallGate(L(m_consts.Action), key, values, false, reason)) {
        // The end time's reason appears over the register window, the other two over the dialog.
        // The cast gives both branches one pointer type.
        m_window->SayReason(m_consts.ReasonOnWindow ? static_cast<QWidget *>(m_window) : this, reason, Caption,
                            m_consts.ReasonIcon);
        return;
    }
    // The reload also fetches the row's new change mark, which the next action on it has to send.
    m_window->LoadList();
    m_window->SelectKey(m_key);
    accept();
}

Tw_qtgl_w::Tw_qtgl_w(Tw_qtg_wai *window, const QString &key) : TGateStepDialog(EndTime, window, key)
{
    DBEdit1 = Line(0);
    BitBtn1 = OkButton;
    // Others can open the dialog but only read it. With the button disabled, reject closes it
    // without a question.
    const bool may = Settings::SwitchboardUsers().contains(window->UserName());
    // (The other name of the list is the default account's: never shown.)
    Shell::EnableWithReason(BitBtn1, may, u"只有总机（%1）可以修改结束时间。"_s.arg(Settings::SwitchboardDeskUser()));
    DBEdit1->setReadOnly(!may);
}

TCCJCE::TCCJCE(TCCJC *window, const QString &key) : TGateStepDialog(Return, window, key)
{
    DBEdit2 = Line(0);
    DBEdit1 = Line(1);
}

TFDDJE::TFDDJE(TFDDJ *window, const QString &key) : TGateStepDialog(Stop, window, key)
{
    DBEdit1 = Line(0);
    DBEdit2 = Line(1);
    DBEdit3 = Line(2);
}
