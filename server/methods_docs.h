#pragma once
// Server methods of the goods dialogs (methods_goods.cpp), of the three-tier
// purchase order (methods_po.cpp) and of the other documents (one file each,
// below); listed in the method table of methods.cpp. The document methods
// share their plumbing through docmethod.h.

#include "methods.h"

// goods codes
void CheckBM(TServerContext &ctx, QVariantList &args);
void CheckBM2(TServerContext &ctx, QVariantList &args);
void HPCheckBM(TServerContext &ctx, QVariantList &args);

// purchase-order saving
void DanJuDataSaveEditDelZuoFeiTop(TServerContext &ctx, QVariantList &args);
void DanJuDataSaveEditDelZuoFeiMainCGD(TServerContext &ctx, QVariantList &args);

// consumables documents (methods_consumables.cpp)
void YHPDanJu(TServerContext &ctx, QVariantList &args);

// purchase requisition (methods_requisition.cpp)
void QingGouDan(TServerContext &ctx, QVariantList &args);
// production documents (methods_production.cpp)
void MRPDanJu(TServerContext &ctx, QVariantList &args);
// facility documents and back-office goods (methods_facilities.cpp)
void HDanJu(TServerContext &ctx, QVariantList &args);
void HQHuoPin(TServerContext &ctx, QVariantList &args);

// gate and engineering records (methods_gate.cpp)
void GateRecord(TServerContext &ctx, QVariantList &args);

// The fields a document method reads as a date (its own table of the
// fields it takes) and the column each is stored in; moment: stored with its
// time. A method that reads its dates by the schema's marks alone (the
// production and gate records: DocMethod::StoredDates) lists none: its
// reading is the mark. Compared with the schema's marks by tst_saveinput.
struct TServerDateField {
    QString method;
    QString table;
    QString column;
    bool moment = false;
};
QList<TServerDateField> PoDateFields();
QList<TServerDateField> RequisitionDateFields();
QList<TServerDateField> ConsumablesDateFields();
QList<TServerDateField> FacilitiesDateFields();
// All of them.
QList<TServerDateField> ServerDateFields();

// The function ID of the family's kind whose new documents carry their save
// token in header table (letter case aside); 0: none of the family's kinds.
int ConsumablesKindOf(const QString &table);
int RequisitionKindOf(const QString &table);
int ProductionKindOf(const QString &table);
int FacilitiesKindOf(const QString &table);
int GateKindOf(const QString &table);
int OrderKindOf(const QString &table);
