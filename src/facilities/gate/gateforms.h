#pragma once
// The gate and engineering record windows: each a TGateWindow with its own
// descriptor, plus the actions that are theirs alone (release, departure, end
// time, return, stop, refuelling, the notice pick), and their dialogs.

#include "facilities/gate/gatewindow.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace GateForms {
extern const TGateFormConsts Pass;          // TB_FXTiao, 8009
extern const TGateFormConsts PassPanel;     // the vehicle register's pass panel
extern const TGateFormConsts Vehicles;      // TB_CLJC, 8011
extern const TGateFormConsts Visitors;      // TB_CHLGL, 8010
extern const TGateFormConsts Calls;         // Tw_qtg_wai, 8001
extern const TGateFormConsts Trips;         // TCCJC, 8016
extern const TGateFormConsts Runs;          // TFDDJ, 8017
extern const TGateFormConsts Refuels;       // TFDDJA, 801701
extern const TGateFormConsts Notices;       // TE_YangBTong, 8015
extern const TGateFormConsts Samples;       // TE_YBJCHDJ, 8014
// The heading of the gate pass: the firm's name and "车辆放行单".
QString PassHeading();
// The page header of the sample prints for the years of the rows' dates.
QString SamplePrintTitle(const QStringList &dates);
} // namespace GateForms

// The gate pass window and the vehicle register's pass panel.
class TB_FXTiao : public TGateWindow {
    Q_OBJECT
public:
    explicit TB_FXTiao(QWidget *parent = nullptr) : TB_FXTiao(GateForms::Pass, parent) {}
    TB_FXTiao(const TGateFormConsts &consts, QWidget *parent);
    QLabel *Label9 = nullptr;   // the heading
    enum { ActPickVehicle = Own + 1, ActPrint };
    // The register's pass panel loads when the register tells it.
    void FormShow() override;
    void PickVehicle();
    // The pass shown, on its paper form (Report/8009.rls); false when refused or nothing to print.
    bool Print();

public:
    void Act(int act) override;

protected:
};

class TB_CLJC : public TGateWindow {
    Q_OBJECT
public:
    explicit TB_CLJC(QWidget *parent = nullptr);
    TB_FXTiao *PassPanel = nullptr;
    // The entry form and the pass panel both hold input.
    bool HasUnsavedInput() const override;
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;
    enum { ActRelease = Own + 1, ActReport, ActDeleteEntry, ActPrefix };
    void FormShow() override;
    void Release();
    void DeleteEntry();
    void LoadPasses();
    // Adds a plate prefix; false when refused (empty or already there).
    bool AddPrefix(const QString &prefix);

public:
    void Act(int act) override;

protected:
    void CompleteSave(QVariantMap &values) override;
    void AfterSave(const QString &key) override;
};

// "查找": the supervisor's search of unreleased passes in the register's pass panel.
class TB_FXT_List : public QDialog {
    Q_OBJECT
public:
    explicit TB_FXT_List(TGateWindow *panel);
    QComboBox *ComboBox1 = nullptr;   // 查询条件
    QLineEdit *Edit1 = nullptr;       // 内容
    TDBGridEh *DBGridEh1 = nullptr;
    bool Search(const QString &text);

private:
    TGateWindow *m_panel;
};

class TB_CHLGL : public TGateWindow {
    Q_OBJECT
public:
    explicit TB_CHLGL(QWidget *parent = nullptr);
    enum { ActDepart = Own + 1, ActReport, ActDeleteRow };
    void Depart();

public:
    void Act(int act) override;

protected:
};

class Tw_qtg_wai : public TGateWindow {
    Q_OBJECT
public:
    explicit Tw_qtg_wai(QWidget *parent = nullptr);
    enum { ActEndTime = Own + 1, ActSupervisorEdit, ActHardDelete };
    void FormShow() override;
    void EndTime();

public:
    void Act(int act) override;

protected:
};

// "编辑结束时间": the end time of the chosen call.
class Tw_qtgl_w : public QDialog {
    Q_OBJECT
public:
    Tw_qtgl_w(Tw_qtg_wai *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr;   // e_time
    QPushButton *BitBtn1 = nullptr; // "确  定"
    void BitBtn1Click();
    // Closing over a typed value asks to save, drop it or stay.
    void reject() override;

private:
    Tw_qtg_wai *m_window;
    QString m_key;
};

class TCCJC : public TGateWindow {
    Q_OBJECT
public:
    explicit TCCJC(QWidget *parent = nullptr);
    enum { ActReturn = Own + 1, ActSupervisorEdit, ActDeleteRow };
    void Return();
    void FormShow() override;

public:
    void Act(int act) override;

protected:
    void ToggleMode() override;
};

// "回车记录": the return of the chosen trip.
class TCCJCE : public QDialog {
    Q_OBJECT
public:
    TCCJCE(TCCJC *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr;   // JGLS
    QLineEdit *DBEdit2 = nullptr;   // JBAOAN
    void BitBtn1Click();
    // Closing over a typed value asks to save, drop it or stay.
    void reject() override;

private:
    TCCJC *m_window;
    QString m_key;
};

class TFDDJ : public TGateWindow {
    Q_OBJECT
public:
    explicit TFDDJ(QWidget *parent = nullptr);
    enum { ActStop = Own + 1, ActRefuel };
    void Stop();
    void Refuel();

public:
    void Act(int act) override;

protected:
    void ToggleMode() override;
};

// "停止发电": the stop of the chosen run.
class TFDDJE : public QDialog {
    Q_OBJECT
public:
    TFDDJE(TFDDJ *window, const QString &key);
    QLineEdit *DBEdit1 = nullptr;   // ERQTime
    QLineEdit *DBEdit2 = nullptr;   // JBAOAN
    QLineEdit *DBEdit3 = nullptr;   // EndNU
    void BitBtn1Click();
    // Closing over a typed value asks to save, drop it or stay.
    void reject() override;

private:
    TFDDJ *m_window;
    QString m_key;
};

class TFDDJA : public TGateWindow {
    Q_OBJECT
public:
    explicit TFDDJA(QWidget *parent = nullptr);
    void ComputeAmount();
};

class TE_YangBTong : public TGateWindow {
    Q_OBJECT
public:
    explicit TE_YangBTong(QWidget *parent = nullptr) : TE_YangBTong(GateForms::Notices, parent) {}
    TE_YangBTong(const TGateFormConsts &consts, QWidget *parent);
    enum { ActFindDialog = Own + 1, ActPickNotice };
    void UpdatePrintTitle();

public:
    void Act(int act) override;

protected:
};

class TE_YBJCHDJ : public TE_YangBTong {
    Q_OBJECT
public:
    explicit TE_YBJCHDJ(QWidget *parent = nullptr);
    void PickNotice();
    // Copies the six columns of the linked notice (empty when none).
    void CopyNotice();

public:
    void Act(int act) override;

protected:
};

// The find dialogs of the notice and the register ("查找"), and the notice
// select dialog "转入数据" behind the pick kind GetYangBanChuBanDengJi.
class TE_F_YBT : public QDialog {
    Q_OBJECT
public:
    // window: the list the dialog refills (notice or register); select: the select dialog over its own list.
    TE_F_YBT(TGateWindow *window, bool select, QWidget *parent = nullptr);
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    TClientDataSet *List = nullptr;
    QPushButton *BitBtn1 = nullptr;   // "选 定 &X"
    QPushButton *BitBtn2 = nullptr;   // "退 出 &Q"
    QPushButton *BitBtn5 = nullptr;   // "编  辑 &E" (select dialog)

    bool Search();
    bool Dates();
    bool State(int which);
    // The select dialog's test of the chosen notice: empty when it may be taken.
    QString Refusal() const;
    void Choose();

private:
    bool run(const QString &statement, const QVariantMap &params = {});
    TGateWindow *m_window;
    bool m_select;
};

class TE_F_Sel : public TE_F_YBT {
    Q_OBJECT
public:
    explicit TE_F_Sel(QWidget *parent = nullptr) : TE_F_YBT(nullptr, true, parent) {}
};

void RegisterGateForms();
