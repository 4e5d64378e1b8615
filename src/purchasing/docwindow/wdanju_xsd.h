#pragma once
// The purchase plan Twdj_xsd (5003) and the purchase inquiry Twdj_xsthd (5004):
// the family window, saving through the engine's plan and inquiry routines.
// Their own differences:
// - void and delete name the engine's extra table ("CGDHuoKuan", "DanHNo",
//   flag 2: left alone);
// - un-audit is refused on the completion flags and, read from the database
//   at the click, whenever a non-void later document holds lines taken from
//   the document (a plan partly taken into an inquiry or order keeps its
//   audit), and the un-audit itself is one guarded statement;
// - edit and void are refused while later documents hold its lines;
// - the inquiry's "..." beside "转入单号" takes lines over from audited plans.

#include "purchasing/docwindow/purchasedocwindow.h"
#include "purchasing/engine/dockinds.h"

class TPlanInquiryWindow : public TPurchaseDocWindow {
    Q_OBJECT
public:
    TPlanInquiryWindow(const TDocKindConsts &consts, TPurchaseDocKind kind, QWidget *parent = nullptr);

    TPurchaseDocKind EngineKind() const { return m_kind; }
    // Why un-audit is refused now ("" when allowed), from the database.
    QString UnauditRefusal(const QString &no);

public slots:
    void ShenHeNoClick() override;
    void BitBtn4Click() override;

protected:
    TSaveResult CallVoidDeleteRoutine(const QString &no, const QString &source) override;
    bool ActionRefused(TDocVerb verb, const QString &no) override;

private:
    TPurchaseDocKind m_kind;
};

class Twdj_xsd : public TPlanInquiryWindow {
    Q_OBJECT
public:
    explicit Twdj_xsd(QWidget *parent = nullptr) : TPlanInquiryWindow(PlanDocConsts, TPurchaseDocKind::Plan, parent) {}
};

class Twdj_xsthd : public TPlanInquiryWindow {
    Q_OBJECT
public:
    explicit Twdj_xsthd(QWidget *parent = nullptr)
        : TPlanInquiryWindow(InquiryDocConsts, TPurchaseDocKind::Inquiry, parent)
    {
    }
};
