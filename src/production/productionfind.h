#pragma once
// The production find dialogs, one family: the order find TM_ZhiZaoDan_F, the
// plan find TM_ZhSh_F, the view's full find TM_ZhiZaoDan_FView and its quick
// find TM_ZhiZaoDan_FView2. A dialog reopens its owner window's header list
// with one of the server's named statements (by state, by a date range that
// holds the whole last day, or by the text of one column, the typed text bound
// and its wildcards taken literally) and makes the owner show the row found
// or clicked. It stays on top, is shown without waiting, and "选 定 &X" and
// "退 出 &Q" only hide it.

#include "docwindow/serverfindform.h"

#include <QPointer>

class TClientDataSet;

// What a find dialog needs of its window.
class TFindOwner {
public:
    virtual ~TFindOwner() = default;
    // The header list reopened with a statement; the window shows its current row.
    virtual bool RunFind(const QString &statement, const QVariantMap &params) = 0;
    // The window shows the list's row (after a click in the dialog's grid).
    virtual void ShowListRow(int row) = 0;
    virtual TClientDataSet *FindList() const = 0;
};

struct TFindConsts {
    const char *ClassName;     // "TM_ZhiZaoDan_F"
    const char *Subject;       // "生产制造单", "周计划单"; "" for the quick find
    const TServerFindConsts &Family;   // layout, state buttons and statements
    bool ProdNoColumn;         // the grid shows 生产单号
};

namespace ProductionFinds {
extern const TFindConsts Order, Plan, View, Quick;
}

// A member of the server-path find family whose list is its window's header
// list: the window reopens it (and refuses while a document is being edited).
class TProductionFindForm : public TServerFindForm {
    Q_OBJECT
public:
    TProductionFindForm(QWidget *ownerWindow, TFindOwner *owner, const TFindConsts &consts);

    enum TMode { Closed = 1, AuditedOpen = 2, Void = 3, All = 4, Unaudited = 5, Dates = 10, Content = 11 };

    const TFindConsts &Consts() const { return m_consts; }
    int DocQueryMode() const { return m_mode; }

    // The family's widgets under the names the production windows know.
    QComboBox *ComTitle = nullptr;            // the condition (titles)
    QComboBox *ComField = nullptr;            // hidden: the field names
    QPushButton *BitBtnDates = nullptr;       // "刷  新"
    QPushButton *BitBtnContent = nullptr;     // "刷  新 &R"
    QPushButton *BitBtnSelect = nullptr;      // "选 定 &X"
    QPushButton *BitBtnExit = nullptr;        // "退 出 &Q"
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
                 *RadioButton4 = nullptr, *RadioButton5 = nullptr;

    // Runs a mode; false when it ran nothing (refused, or the server failed).
    bool RunMode(int mode) override;
    void ShowFindCount();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_ownerWindow;
    TFindOwner *m_owner;
    const TFindConsts &m_consts;
    int m_mode = All;
    bool m_shown = false;
};
