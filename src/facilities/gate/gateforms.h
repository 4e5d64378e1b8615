#pragma once
// The gate and engineering record windows: each a TGateWindow with its own
// descriptor (gateforms.cpp), plus the actions that are theirs alone (release,
// departure, end time, return, stop, refuelling, the notice pick): the pass
// and the vehicle register in gatepass.cpp, the other registers in
// gateregisters.cpp, the samples in gatesamples.cpp; their dialogs in
// gatedialogs.h.

#include "facilities/gate/gatedialogs.h"
#include "facilities/gate/gatewindow.h"

class QLabel;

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
    // The pass shown, on its paper form (Report/8009.rls), through the server
    // path's print route; false when refused or nothing to print.
    bool Print();
    void Act(int act) override;

protected:
    // ---- the print route's hooks
    // A pass shown while browsing, and the print right (said when refused).
    bool PrintableDoc(bool tell) override;
    // The pass's row and the company's row.
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    QStringList PrintVariables() const override { return {}; }

private:
    TClientDataSet *m_printDoc = nullptr;   // the pass's row of the print
    bool m_printed = false;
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
    void Act(int act) override;

protected:
    void CompleteSave(QVariantMap &values) override;
    void AfterSave(const QString &key) override;
};

class TB_CHLGL : public TGateWindow {
    Q_OBJECT
public:
    explicit TB_CHLGL(QWidget *parent = nullptr);
    enum { ActDepart = Own + 1, ActReport, ActDeleteRow };
    void Depart();
    void Act(int act) override;
};

class Tw_qtg_wai : public TGateWindow {
    Q_OBJECT
public:
    explicit Tw_qtg_wai(QWidget *parent = nullptr);
    enum { ActEndTime = Own + 1, ActSupervisorEdit, ActHardDelete };
    void FormShow() override;
    void EndTime();
    void Act(int act) override;
};

class TCCJC : public TGateWindow {
    Q_OBJECT
public:
    explicit TCCJC(QWidget *parent = nullptr);
    enum { ActReturn = Own + 1, ActSupervisorEdit, ActDeleteRow };
    void Return();
    void FormShow() override;
    void Act(int act) override;

protected:
    void ToggleMode() override;
};

class TFDDJ : public TGateWindow {
    Q_OBJECT
public:
    explicit TFDDJ(QWidget *parent = nullptr);
    enum { ActStop = Own + 1, ActRefuel };
    void Stop();
    void Refuel();
    void Act(int act) override;

protected:
    void ToggleMode() override;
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
    void Act(int act) override;
};

class TE_YBJCHDJ : public TE_YangBTong {
    Q_OBJECT
public:
    explicit TE_YBJCHDJ(QWidget *parent = nullptr);
    void PickNotice();
    // Copies the six columns of the linked notice (empty when none).
    void CopyNotice();
    void Act(int act) override;
};

void RegisterGateForms();
