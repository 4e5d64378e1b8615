#pragma once
// The small dialogs of the gate windows, two families driven by constant
// descriptors:
// - the step dialogs (TGateStepConsts): a few lines of a chosen row and one
//   button that sends them to GateRecord as one action (a call's end time, a
//   trip's return, a generator run's stop);
// - the find dialogs (TGateFindConsts), members of the server-path find
//   family: a condition, a text, a read-only grid over a list and the
//   choose/quit buttons (the pass panel's search, the sample notice and
//   register finds, the notice select).

#include "docwindow/serverfindform.h"

#include <QDialog>
#include <QMessageBox>
#include <span>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TClientDataSet;
class TDBGridEh;
class TGateWindow;
class Tw_qtg_wai;
class TCCJC;
class TFDDJ;

// ---------------------------------------------------------------- step dialogs

// What a line of a step dialog counts as typed when the dialog is closed.
enum class TGateTyped {
    No,         // never (shown only)
    Modified,   // edited by the user
    Filled,     // holds text
};

struct TGateStepLine {
    const char *Name;      // the edit's object name ("DBEdit1")
    const char *Caption;   // the row's label
    const char *Value;     // the GateRecord value it carries ("" none)
    const char *Default;   // "@now", "@user" or the text itself
    bool ReadOnly;
    TGateTyped Typed;
};

struct TGateStepConsts {
    const char *Title;
    const char *Action;             // the GateRecord action
    std::span<const TGateStepLine> Lines;   // the form's rows, created in this order
    const char *OkCaption;
    const char *OkName;             // the button's object name ("" none)
    const char *Required;           // a line that must hold text ("" none)
    const char *RequiredMsg;
    const char *StampValue;         // a value stamped with the moment of sending ("" none)
    bool ReasonOnWindow;            // a refusal is said over the window, else over the dialog
    QMessageBox::Icon ReasonIcon;
};

class TGateStepDialog : public QDialog {
    Q_OBJECT
public:
    TGateStepDialog(const TGateStepConsts &consts, TGateWindow *window, const QString &key);
    QLineEdit *Line(int i) const { return m_lines.value(i); }
    QPushButton *OkButton = nullptr;
    // Sends the lines; the dialog closes when the action is done.
    void BitBtn1Click();
    // Closing over a typed value asks to save, drop it or stay.
    void reject() override;

protected:
    const TGateStepConsts &m_consts;
    TGateWindow *m_window;
    QString m_key;
    QList<QLineEdit *> m_lines;
};

// "编辑结束时间": the end time of the chosen call (only the switchboard's users send it).
class Tw_qtgl_w : public TGateStepDialog {
    Q_OBJECT
public:
    Tw_qtgl_w(Tw_qtg_wai *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr;   // e_time
    QPushButton *BitBtn1 = nullptr; // "确  定"
};

// "回车记录": the return of the chosen trip (DBEdit1 JGLS, DBEdit2 JBAOAN).
class TCCJCE : public TGateStepDialog {
    Q_OBJECT
public:
    TCCJCE(TCCJC *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr, *DBEdit2 = nullptr;
};

// "停止发电": the stop of the chosen run (DBEdit1 ERQTime, DBEdit2 JBAOAN, DBEdit3 EndNU).
class TFDDJE : public TGateStepDialog {
    Q_OBJECT
public:
    TFDDJE(TFDDJ *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr;
};

// ---------------------------------------------------------------- find dialogs

struct TGateFindColumn {
    const char *Field;
    const char *Title;
    int Width;
};

// A gate find: a member of the server-path find family over a gate window's
// list (or a list of its own), searched by one of its own conditions.
struct TGateFindConsts {
    const char *ObjectName;
    const char *Title;
    const TServerFindConsts &Family;                // layout, buttons and statements
    std::span<const char *const> Conditions;        // the condition drop-down's items
    std::span<const char *const> ConditionFields;   // the column each condition looks in
    int Condition;                  // the condition chosen at open
    std::span<const TGateFindColumn> Columns;
    bool FirstRow;                  // a search makes the first row current (else the list keeps its row)
};

class TGateFindDialog : public TServerFindForm {
    Q_OBJECT
public:
    QComboBox *ComboBox1 = nullptr;   // 查询条件
    TClientDataSet *List = nullptr;   // the list searched

    // Runs a mode of the family: a state, the dates or the condition's text.
    bool RunMode(int mode) override;

protected:
    // window: the window whose list is refilled (and shows the row chosen);
    // list: the list searched (the window's, or one of the dialog's own).
    TGateFindDialog(const TGateFindConsts &consts, TGateWindow *window, TClientDataSet *list, QWidget *parent);
    // Refills the list with a statement (through the window, which keeps it for
    // its refresh); false when the server failed (the user was told).
    bool run(const QString &statement, const QVariantMap &params = {});

    TGateWindow *m_window;
    bool m_firstRow;
};

// "查找": the supervisor's search of unreleased passes in the register's pass
// panel, run as the text is typed.
class TB_FXT_List : public TGateFindDialog {
    Q_OBJECT
public:
    explicit TB_FXT_List(TGateWindow *panel);
    bool Search();
};

// The find dialogs of the notice and the register ("查找"), and the notice
// select dialog "转入数据" behind the pick kind GetYangBanChuBanDengJi.
class TE_F_YBT : public TGateFindDialog {
    Q_OBJECT
public:
    // window: the list the dialog refills (notice or register); select: the select dialog over its own list.
    TE_F_YBT(TGateWindow *window, bool select, QWidget *parent = nullptr);
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    QPushButton *BitBtn1 = nullptr;   // "选 定 &X"
    QPushButton *BitBtn2 = nullptr;   // "退 出 &Q"
    QPushButton *BitBtn5 = nullptr;   // "编  辑 &E" (select dialog)

    bool Search();
    bool Dates();
    bool State(int which);
    // The select dialog's test of the chosen notice: empty when it may be taken.
    QString Refusal() const;
    void Choose();

protected:
    void SelectListed() override { Choose(); }

private:
    bool m_select;
};

class TE_F_Sel : public TE_F_YBT {
    Q_OBJECT
public:
    explicit TE_F_Sel(QWidget *parent = nullptr) : TE_F_YBT(nullptr, true, parent) {}
};
