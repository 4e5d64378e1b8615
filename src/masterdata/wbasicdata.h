#pragma once
// The basic-data list window: one modal design for the nine coded lists and
// the goods categories, driven by the list's constants (basicdata.h). Opened
// from the main menu it maintains its table; opened through the pick
// dispatcher with a context it also hands the chosen row back.
//
// The named window classes (Twfk, Twck, ...) are this window with their list.
// The operator pick list Tw_main_czy is a plain grid of the system users.

#include "core/closeguard.h"
#include "masterdata/basicdata.h"
#include "platform/dataset/adoquery.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QGridLayout;
class TDBGridEh;
class TClientDataSet;

class TBasicDataForm : public QDialog, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: a row being added or edited asks before the window closes.
    bool HasUnsavedInput() const override { return m_editMode; }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;
    void reject() override;

    TBasicDataForm(const TBasicDataConsts &list, QWidget *parent = nullptr);
    ~TBasicDataForm() override;

    const TBasicDataConsts &List() const { return m_list; }

    // The window's state: what the user is doing and how the window was opened.
    enum TAction { None = 0, Adding = 1, Editing = 2, Deleting = 3 };
    TAction Action() const { return m_action; }
    bool InEditMode() const { return m_editMode; }
    const QString &PickContext() const { return m_pickContext; }
    const QString &OpenTime() const { return m_openTime; }
    QLineEdit *Box(const QString &field) const;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *BtnAdd = nullptr;      // "增 加 &A"
    QToolButton *BtnEdit = nullptr;     // "编 辑 &E"
    QToolButton *BtnDelete = nullptr;   // "删 除 &D"
    QToolButton *BtnSave = nullptr;     // "保 存 &S"
    QToolButton *BtnCancel = nullptr;   // "取 消 &C"
    QToolButton *BtnSelect = nullptr;   // "选 择 &X"
    QToolButton *BtnExit = nullptr;     // "退 出 &Q"
    QWidget *Panel1 = nullptr;          // the edit panel
    TDBGridEh *DBGridEh1 = nullptr;

public slots:
    void FormShow();
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnSaveClick();
    void BtnCancelClick();
    void BtnSelectClick();
    void BtnExitClick();
    void DBGridEh1DblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void buildUi();
    void switchMode();               // browse <-> edit: flips the eight controls
    void setPanelOpen(bool open);
    void loadBoxes();                // the current row into the boxes
    void clearBoxes();
    void reopen(const QVariant &locateId);
    void fillReferenceChoices();
    QString nameText() const;
    void refuseNoRight();

    const TBasicDataConsts &m_list;
    QPointer<TADOQuery> m_query;
    QHash<QString, QLineEdit *> m_boxes;
    QHash<QString, QComboBox *> m_refBoxes;   // the boxes naming another list's rows, by field
    QList<QWidget *> m_laterRows;    // the edit panel's boxes and captions below its first line
    QString m_pickContext;
    QString m_openTime;
    QString m_startName;
    QString m_rightAdd, m_rightEdit, m_rightDelete;
    TAction m_action = None;
    bool m_editMode = false;
    bool m_shown = false;
    QVariant m_editId;
    QString m_editMark;   // the change mark of the row being edited, as the list read it
};

// The named lists.
#define ZUVO_BASIC_DATA_CLASS(Name, Consts)                                                    \
    class Name : public TBasicDataForm {                                                       \
    public:                                                                                    \
        explicit Name(QWidget *parent = nullptr) : TBasicDataForm(Consts, parent) {}           \
        static QString ClassName() { return QStringLiteral(#Name); }                           \
    };
ZUVO_BASIC_DATA_CLASS(Twfk, BasicData::PaymentTerms)
ZUVO_BASIC_DATA_CLASS(Twsongh, BasicData::ShippingMethods)
ZUVO_BASIC_DATA_CLASS(TwJiaGong, BasicData::Accounts)
ZUVO_BASIC_DATA_CLASS(Twyg, BasicData::Employees)
ZUVO_BASIC_DATA_CLASS(Twbm, BasicData::Departments)
ZUVO_BASIC_DATA_CLASS(TWDW, BasicData::Units)
ZUVO_BASIC_DATA_CLASS(Twck, BasicData::Warehouses)
ZUVO_BASIC_DATA_CLASS(Twbbie, BasicData::Currencies)
ZUVO_BASIC_DATA_CLASS(TwShuiBie, BasicData::TaxTypes)
ZUVO_BASIC_DATA_CLASS(Twaddzizu1, BasicData::Categories)
#undef ZUVO_BASIC_DATA_CLASS

// The operator pick list ("操作员查询"): users who are not disabled, from the
// application server's DP_caoz. A double click hands back the user's code.
class Tw_main_czy : public QDialog {
    Q_OBJECT
public:
    explicit Tw_main_czy(QWidget *parent = nullptr);
    ~Tw_main_czy() override;

    inline static const QString Statement = QStringLiteral("Operators");   // the server statement of DP_caoz
    TClientDataSet *CD_caoz = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;

public slots:
    void FormShow();
    void DBGridEh1DblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
