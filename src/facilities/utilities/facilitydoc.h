#pragma once
// TFacilityDocWindow: the facility document shell. One master/detail window on
// the application server serves the dormitory utilities document
// (TW_SShe_SDian, 8005), the factory-building utilities document (TW_ChFDSh_GL,
// 8006) and the back-office entry (TH_dj_lr, 8002); each is this class (or a
// thin subclass) with its own TFacilityDocConsts: tables, key, prefix, header
// boxes, line columns, the line calculation and the required fields are data.
//
// Reading goes through the server's providers (the header list, one header and
// its lines); every change (save, void, delete, audit, un-audit and the
// dormitory's deduction edit) is one call of the server method HDanJu, which
// does the whole work in one transaction, draws a new document's number inside
// it and decides the state and maker rules on what the database holds. The
// window asks the same questions first, so the user hears the refusal in the
// order of the toolbar's checks. A refused or failed save leaves the window in
// edit mode with everything typed, and says why; nothing is reported saved
// that the server did not store.
//
// The header list is the window's own: every document of its kind until the
// find dialog (TFacilityFindForm) refills it; previous and next move in it.
// The prints, the picks, void, delete, the audit menu, the server call and its
// answers are the server path's (docwindow/serverdocwindow.h).

#include "docwindow/headerform.h"
#include "docwindow/serverdocwindow.h"
#include "docwindow/serverfindform.h"
#include "platform/dataset/saveresult.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <span>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFrame;
class QGridLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TClientDataSet;
class TDBGridEh;
class TGridPopupMenu;

// A header box.
enum class THeaderKind {
    Text,     // typed
    Number,   // typed, a number (checked at save)
    Combo,    // a drop-down with items, typing allowed
    Moment,   // date and time
    Pick,     // read-only, filled from a pick list ("..." or a double click)
    TypedPick,// typed, or filled from a pick list
    Fixed,    // always disabled: set by the window or the server
    Hidden,   // not shown
};

struct THeaderField {
    const char *Field;
    const char *Caption;
    THeaderKind Kind = THeaderKind::Text;
    const char *Default = "";   // on add; "@now" the current moment, "@user" / "@usercode" the login user
    const char *Items = "";     // Combo: comma-separated; Pick: the pick kind
    const char *Targets = "";   // Pick: the fields that receive results 1, 2, 3 (comma-separated)
    int Span = 1;               // columns of the header grid the box takes
    const char *Button = "";    // Pick: the "..." button's name
};

enum class TLineKind {
    Text,      // typed
    Number,    // typed number
    Calc,      // calculated by the window (yellow title), copied into Stored at save
    Check,     // 'Y'/'N' check box
    Hidden,    // carried, not shown
};

struct TLineColumn {
    const char *Field;
    const char *Title;
    TLineKind Kind = TLineKind::Text;
    int Width = 80;
    bool Sum = false;
    const char *PickList = "";   // comma-separated values offered by the cell
    bool Deduction = false;      // editable only in the deduction edit
    bool Fixed = false;          // never typed (taken from a pick list)
    const char *Format = "";     // "qty", "price", "amount": the login's display format
};

enum class TFacilityCalc { Dormitory, Factory, Entry };

struct TRequiredField {
    const char *Field;
    const char *Message;
};

struct TFacilityDocConsts {
    const char *ClassName;       // "TW_SShe_SDian"
    const char *FindClassName;   // "TH_SShe_GL_List"
    const char *FindCaption;     // "查找"
    const char *Title;           // "宿舍电水录入单"
    int FuncId;
    const char *MasterTable;
    const char *DetailTable;
    const char *Prefix;          // "SS"
    const char *KeyField;        // "H_NO"
    const char *NumberLabel;     // " 宿舍电水录入单编号"
    const char *NumberCaption;   // "录入单号"
    const char *Provider;        // "DP_SShe_SDian"
    const char *DateField;       // "RQ"
    const char *MakerField;      // "ZDR"
    const char *MakerCodeField;  // "zdr_bh"
    bool MakerCodeShown;         // the maker code box is shown (disabled)
    std::span<const THeaderField> Header;
    std::span<const TLineColumn> Lines;
    std::span<const TRequiredField> Required;   // after the number, in this order
    TFacilityCalc Calc;
    const char *FindFields;      // the find dialog's grid columns
    const char *FindTitles;
    const char *SearchFields;    // the columns its search list offers
    const char *SearchTitles;
    const char *GridPrintTitle;  // page title of the lines grid's print
    bool LinesFromGoodsList;     // "增行 &+" opens the back-office goods list

    QString TitleText() const { return QString::fromUtf8(Title); }
    QString FuncIdText() const { return QString::number(FuncId); }
    QString NumberLabelText() const { return QString::fromUtf8(NumberLabel); }
    QString Key() const { return QString::fromUtf8(KeyField); }
};

namespace FacilityDocs {
inline const QString Method = QStringLiteral("HDanJu");
enum TAction { Add = 1, Edit = 2, Void = 3, Delete = 4, Audit = 5, Unaudit = 6, Deductions = 7 };
// The header fields a save sends, and the line fields.
QStringList HeaderFields(const TFacilityDocConsts &consts);
QStringList LineFields(const TFacilityDocConsts &consts);
// The line calculation of a kind: sets the calculated columns of one row.
// header: the header's boxes (the dormitory's prices).
QVariantMap CalculateLine(const TFacilityDocConsts &consts, const QVariantMap &line, const QVariantMap &header);
} // namespace FacilityDocs

class TFacilityDocWindow;

// The find dialog of a facility document (TH_SShe_GL_List, TH_ChF_GL_List,
// TH_F_lr), a member of the server-path find family: refills the window's
// header list by state, period or the text of one of the kind's search
// columns, and the window follows the row chosen. Its window runs it with
// exec().
class TFacilityFindForm : public TServerFindForm {
    Q_OBJECT
public:
    explicit TFacilityFindForm(TFacilityDocWindow *window);

    // The family's controls under this dialog's names.
    QPushButton *BitBtn3 = nullptr;          // "刷  新": BtnDate
    QComboBox *ComboBox1 = nullptr;          // "查询条件": ComTitle6
    QPushButton *BitBtn4 = nullptr;          // "刷  新 &R": BtnField
    QPushButton *BitBtn1 = nullptr;          // "选 定 &X": BtnSelect
    QPushButton *BitBtn2 = nullptr;          // "退 出 &Q": BtnQuit
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr;

    bool RunMode(int mode) override;

private:
    QPointer<TFacilityDocWindow> m_window;
};

class TFacilityDocWindow : public TServerDocWindow {
    Q_OBJECT
public:
    explicit TFacilityDocWindow(const TFacilityDocConsts &consts, QWidget *parent = nullptr);
    ~TFacilityDocWindow() override;

    const TFacilityDocConsts &Consts() const { return m_consts; }

    // ---- TUnsavedInput (the rest is the shell's)
    bool SaveUnsavedInput() override { return SaveDoc().IsDone(); }
    void DiscardUnsavedInput() override { SpeedButton6Click(); }

    // ---- header
    QFrame *Panel1 = nullptr;
    QLineEdit *DBEdit10 = nullptr;           // the state: the shell's EditStatus
    QCheckBox *CheckBoxPrint = nullptr;      // "显示打印窗口" (hidden, ticked)
    // ---- lines and menus
    TDBGridEh *DBGridEh1 = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr;    // "增加物料", "删除物料" (the entry's grid menu)
    // ---- datasets
    TClientDataSet *CDT = nullptr;           // the shown header row
    TClientDataSet *CDM = nullptr;           // its lines
    TClientDataSet *HeaderList = nullptr;    // the window's header list

    QString DocNo() const override;
    // The header by field (THeaderForm): its text, a value written, its control.
    QString HeaderText(const QString &field) const { return m_header.Text(field).value_or(QString()); }
    void SetHeaderText(const QString &field, const QString &text) { m_header.SetValue(field, text); }
    QWidget *HeaderControl(const QString &field) const { return m_header.Control(field); }
    bool IsDeductionEdit() const { return m_deductionEdit; }
    int DocAction() const { return m_action; }
    // Appends a line (the goods list's line picker); false when the window is not editing.
    bool AppendLine(const QVariantMap &values);

    // The save: the checks, then one call of the server method (the shell's PostDoc).
    TSaveResult SaveDoc();

public slots:
    void FormShow() override;
    void SpeedButton1Click() override;    // add
    void SpeedButton2Click() override;    // edit
    void SpeedButton5Click() override;    // save
    void SpeedButton6Click() override;    // cancel
    void SpeedButton7Click() override;    // find
    void SpeedButton13Click() override;   // add a line
    void SpeedButton14Click() override;   // remove a line
    void PickClick(const QString &field);

    bool LoadHeaderList();
    void LoadDocument(const QString &no);
    void LoadListedDoc();

protected:
    // ---- the shell's hooks
    int FunctionId() const override { return m_consts.FuncId; }
    QString DocTable() const override { return QString::fromLatin1(m_consts.MasterTable); }
    QString MakerField() const override { return QString::fromLatin1(m_consts.MakerCodeField); }
    QString DocKeyField() const override { return m_consts.Key(); }
    // The header list; none to walk while editing.
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override { LoadListedDoc(); }
    // The state as the server reads it now.
    void ReadDocState(QString &zt, QString &zf) const override;
    void ApplyEditState() override;
    // Every action is one call of the server method.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override;
    void DocVoidedOrDeleted(const TSaveResult &result) override;
    TSaveResult WriteAudit(bool audited) override;
    TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const override;
    // ---- the server path's hooks
    // The print: a document shown; the company's row, the header and the lines.
    bool PrintableDoc(bool tell) override;
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    QStringList PrintVariables() const override;
    void SetPickedValue(const QString &field, const QString &value) override { setHeaderValue(field, value); }
    bool VoidOrDeleteAllowed(bool voiding) override;
    bool ConfirmVoidOrDelete(bool voiding) override;
    void DeleteNotDone() override { LoadDocument(DocNo()); }   // shown as the database holds it
    bool AuditAllowed(bool) override { return !m_editing && !RefusedRight(m_rights.Audit); }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // ---- for the members
    // The right, a loaded document, its state now and the maker; false when refused (and told).
    bool checkDocAction(int action);
    void setDeductionEdit(bool on);
    // The print's rows, datasets and their names (PreparePrint).
    virtual bool openPrintData();
    virtual QList<QAbstractItemModel *> printDataSets() const;
    virtual QStringList printAliases() const;
    void recomputeAll();

    int m_action = 0;
    bool m_deductionEdit = false;

private:
    void buildUi();
    QWidget *buildHeader();
    void buildGrid();
    void emptyLines();
    void clearHeader() { m_header.Clear(); }
    void setHeaderValue(const QString &field, const QVariant &value) { m_header.SetValue(field, value); }
    void computeRow(int row);
    void applyColumnModes();
    QVariantMap headerMap() const;

    const TFacilityDocConsts &m_consts;
    THeaderForm m_header{THeaderForm::TStyle::Prefixed(QStringLiteral("DBEdit"))};
    QHash<QString, const THeaderField *> m_fields; // by lower-case field
    QHash<QString, QToolButton *> m_pickButtons;
    QString m_shownBeforeAdd;
    bool m_computing = false;
    mutable TSaveResult m_stateFailure = TSaveResult::Ok();   // why the state could not be read last time (Done: it was)
};

// The factory-building utilities document (8006).
class TW_ChFDSh_GL : public TFacilityDocWindow {
    Q_OBJECT
public:
    explicit TW_ChFDSh_GL(QWidget *parent = nullptr);
};

// The dormitory utilities document (8005): the deduction edit of audited
// documents by the privileged user code (a setting).
class TW_SShe_SDian : public TFacilityDocWindow {
    Q_OBJECT
public:
    explicit TW_SShe_SDian(QWidget *parent = nullptr);
public slots:
    void SpeedButton2Click() override;
};

namespace FacilityDocs {
extern const TFacilityDocConsts Dormitory;   // TW_SShe_SDian, 8005
extern const TFacilityDocConsts Factory;     // TW_ChFDSh_GL, 8006
} // namespace FacilityDocs
