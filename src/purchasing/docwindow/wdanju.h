#pragma once
// The three document windows of the purchase chain: the purchase receipt
// Twdj_jhd (4003), the purchase return Twdj_thd (4004) and the purchase order
// Twdj_lld (3000). Receipt and return are the family window with their own
// constants; the order adds its source kind (`DJID`), the tables of its source
// document handed to the engine, and the transfer menu of plans and inquiries.

#include "purchasing/docwindow/purchasedocwindow.h"

class QMenu;
class QAction;

class Twdj_jhd : public TPurchaseDocWindow {
    Q_OBJECT
public:
    explicit Twdj_jhd(QWidget *parent = nullptr) : TPurchaseDocWindow(ReceiptDocConsts, parent) {}
};

class Twdj_thd : public TPurchaseDocWindow {
    Q_OBJECT
public:
    explicit Twdj_thd(QWidget *parent = nullptr) : TPurchaseDocWindow(ReturnDocConsts, parent) {}
};

class Twdj_lld : public TPurchaseDocWindow {
    Q_OBJECT
public:
    // consts: the order's own; another descriptor only to watch the engine calls.
    explicit Twdj_lld(QWidget *parent = nullptr, const TDocKindConsts &consts = OrderDocConsts);

    // The source tables of the plan and of the inquiry.
    inline static const QString PlanTopTable = QStringLiteral("Wwl_xsd_top");
    inline static const QString PlanMainTable = QStringLiteral("Wwl_xsd_main");
    inline static const QString InquiryTopTable = QStringLiteral("Wwl_xsthd_top");
    inline static const QString InquiryMainTable = QStringLiteral("Wwl_xsthd_main");

    QMenu *PopupMenu4 = nullptr;     // the transfer menu
    QAction *MenuItem1 = nullptr;    // &A 从计划单转入
    QAction *MenuItem2 = nullptr;    // &B 从询价单转入

    void SetSourceTables(const QString &topTable, const QString &mainTable) override;
    const QString &SourceTopTable() const { return m_sourceTop; }
    const QString &SourceMainTable() const { return m_sourceMain; }

public slots:
    void BitBtn4Click() override;
    void MenuItem1Click();
    void MenuItem2Click();

protected:
    TSaveResult CallSaveRoutine(const TDocChanges &header, const TDocChanges &lines, const QString &no,
                                const QString &source, const QVariant &date) override;
    TSaveResult CallVoidDeleteRoutine(const QString &no, const QString &source) override;
    void BeforePost() override;
    void BeforeVoidDelete() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The source tables from DJID; an order without a source gets "L1" first when asked.
    void settleSourceTables(bool markUnsourced);

    QString m_sourceTop;
    QString m_sourceMain;
};
