#pragma once
// TH_dj_lr: the back-office entry document (后勤单据录入, 8002, HL), a member of
// the facility document shell. Its lines are back-office goods appended from
// the goods list TH_HPZL, which is the entry's line picker while the entry is
// open; its supplier is picked from the partner list, the same list the detail
// report (8003) filters by, and its print hands the picked partner's row over
// as the extra dataset.

#include "facilities/utilities/facilitydoc.h"

class TH_dj_lr : public TFacilityDocWindow {
    Q_OBJECT
public:
    explicit TH_dj_lr(QWidget *parent = nullptr);
    ~TH_dj_lr() override;

    // How the goods list is run when "增行 &+" opens it (tests replace exec()).
    using TListRunner = std::function<void(QDialog *)>;
    static void SetListRunner(TListRunner runner);

public slots:
    void SpeedButton13Click() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The picked supplier's row as the extra dataset.
    bool openPrintData() override;
    QList<QAbstractItemModel *> printDataSets() const override;
    QStringList printAliases() const override;
};

namespace FacilityDocs {
extern const TFacilityDocConsts BackOfficeEntry;   // TH_dj_lr, 8002
} // namespace FacilityDocs
