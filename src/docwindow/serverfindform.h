#pragma once
// TServerFindForm: what the find dialogs of the server-path document windows
// share (the purchase order TW_F_C, the requisition TW_F_Q, the consumables'
// TwdjYHP..F, the production and facility finds, the gate's pass search and
// sample finds): the window's browse list (a client dataset of the application
// server) refilled by state, by date range ("按时间段" ... "至", the whole last
// day counts) or by the text of one column ("查询条件", "内容", searched as it
// stands), with the count in the caption ("查找" + title + "(共N笔)"); a click
// on a row has the window load that document. A member of the family is its
// descriptor (statement names, state buttons, layout) and the few rules of its
// own; the list statements themselves live on the server, by name.

#include "platform/grid/gridtypes.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <span>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TClientDataSet;
class TDBGridEh;

// One state button: its caption and the mode it runs.
struct TServerFindRadio {
    const char *Text;                // "已审核"
    int Mode;                        // TServerFindForm::Audited
    const char *Statement = nullptr; // the statement it runs, when not the mode's own name
};

// The object names of a dialog's own controls (the state buttons are
// RadioButton1..N in every member).
struct TServerFindNames {
    const char *DateButton = "BitBtnDates";     // "刷  新" of the date range
    const char *FieldTitles = "ComTitle";       // "查询条件"
    const char *Fields = "ComField";            // the hidden field names
    const char *FieldButton = "BitBtnContent";  // "刷  新 &R"
    const char *Select = "BitBtnSelect";        // "选 定 &X"
    const char *Quit = "BitBtnExit";            // "退 出 &Q"
};

// What Enter in the text box does.
enum class TServerFindEnter {
    MovesOn,   // only moves on to the refresh button
    Runs,      // moves on to the refresh button and runs the search
    Selects,   // "选 定" (the search runs as the text is typed)
};

struct TServerFindConsts {
    const char *StatementPrefix = "";   // before each statement name: "PO" for the purchase order
    const char *AllStatement = "All";   // every document: "All"; the consumables' "Browse"
    std::span<const TServerFindRadio> Radios;
    bool StatesFirst = false;   // the state buttons above the search rows (else below them)
    bool Reused = false;        // hidden by "选 定"/"退 出" and kept by its window; else released on close
    bool CountFooter = true;    // the count in the footer of the first column
    bool StretchText = false;   // the text box takes the spare width
    int Width = 560;
    int Height = 400;
    bool FixedSize = false;
    const char *Refresh = "刷  新";      // the caption of both refresh buttons (without " &R")
    const char *FieldStatement = "Field";   // the statement of a search by one column
    bool StatesBesideButtons = false;   // the state buttons in the row of "选 定"/"退 出", no frame
    bool TextOnly = false;              // one row: the column, the text, refresh and "退 出"
    bool GridMovesList = true;          // the grid's current row is the list's; else only a click loads
    TServerFindNames Names{};
    bool RunByWindow = false;    // run with exec() by its window, which destroys it: neither released nor on top
    bool SelectLoads = false;    // "选 定" and a double click load the listed document before closing
    bool StatesPacked = false;   // the state buttons packed to the left of their frame
    const char *TextParam = "t";         // the name the typed text's pattern is bound under
    const char *TextLabel = "内容";      // the label before the text box ("" none)
    const char *DateLabel = "按时间段";  // the label before the first date ("" none)
    bool DateRow = true;                 // the date range and its refresh (not with TextOnly)
    bool SearchRowFirst = false;         // the search row above the date row
    bool StatesBesideDates = false;      // the state buttons at the end of the date row, no frame
    bool SearchAsTyped = false;          // no refresh of the search row: it runs as the text changes
    const char *SelectCaption = "选 定 &X";
    const char *QuitCaption = "退 出 &Q";
    TServerFindEnter Enter = TServerFindEnter::MovesOn;
};

class TServerFindForm : public QDialog {
    Q_OBJECT
public:
    // The modes of a search; the state modes name the server's statements.
    enum TMode { Audited = 1, Unaudited = 2, Void = 3, All = 4, Settled = 5, DateRange = 10, FieldSearch = 11 };

    QDateEdit *DateTimePicker1 = nullptr;   // "按时间段"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QPushButton *BtnDate = nullptr;         // "刷  新"
    QComboBox *ComTitle6 = nullptr;         // "查询条件": the column titles
    QComboBox *ComField6 = nullptr;         // hidden: their field names
    QLineEdit *Edit1 = nullptr;             // "内容"
    QPushButton *BtnField = nullptr;        // "刷  新 &R"
    QPushButton *BtnSelect = nullptr;       // "选 定 &X"
    QPushButton *BtnQuit = nullptr;         // "退 出 &Q"
    TDBGridEh *DBGridEh1 = nullptr;

    // The state button of a mode; null when the dialog has none.
    QRadioButton *Radio(int mode) const;
    // The grid's columns, titles into ComTitle6 and field names into ComField6.
    void FillFieldChoices();
    // The caption with the count, and the count footer.
    void ShowListCount();
    // Titles into ComTitle6 and their field names into ComField6 (when the
    // search columns are not the grid's).
    void SetFieldChoices(const QStringList &titles, const QStringList &fields);
    // The field chosen in ComTitle6 (empty when none).
    QString ChosenField() const;
    // Runs a mode (a state button, BtnDate, BtnField); false when it ran
    // nothing (refused, or the server failed).
    virtual bool RunMode(int mode) = 0;

protected:
    // list: the window's browse list; loadListed: has the window load the
    // listed document; title: between "查找" and "(共".
    TServerFindForm(const TServerFindConsts &consts, const QString &objectName, TClientDataSet *list,
                    std::function<void()> loadListed, const QString &title, const QVector<TColumnEh> &columns,
                    QWidget *parent);

    // The statement name of a mode and its bound values (dates from the
    // pickers, the chosen field and the typed text).
    QString Statement(int mode, QVariantMap &params) const;
    // Refills the list; false when the server failed (the user was told).
    bool OpenList(const QString &statement, const QVariantMap &params);
    // Has the window load the listed document.
    void LoadListed();
    // "选 定" and a double click on a row: hides a reused dialog; else loads the
    // listed document (when the descriptor says so) and closes accepted.
    virtual void SelectListed();
    // False, and the user is asked to choose, when no column is chosen.
    bool FieldChosen();
    TClientDataSet *List() const { return m_list; }
    // The row of "选 定"/"退 出", for a member's own buttons.
    QHBoxLayout *ButtonRow() const { return m_buttons; }

    void keyPressEvent(QKeyEvent *event) override;

private:
    struct TParts;
    void buildStateButtons(TParts &parts);
    void buildSearchRows(TParts &parts);
    void placeRows(TParts &parts);
    void buildGrid(QVBoxLayout *layout, const QVector<TColumnEh> &columns);
    void connectControls();

    const TServerFindConsts &m_consts;
    TClientDataSet *m_list = nullptr;   // the window's browse list: lives longer than the dialog
    std::function<void()> m_loadListed;
    QString m_title;
    QVector<QRadioButton *> m_radios;
    QHBoxLayout *m_buttons = nullptr;
};

namespace ServerFind {
// The typed text as a LIKE pattern that matches it as it stands (wildcards in
// it match only themselves; the server's statements escape with '\').
QString LikePattern(const QString &text);
} // namespace ServerFind
