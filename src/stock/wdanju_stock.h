#pragma once
// The stock document windows, each the family window (stockdocwindow.h) with
// its own constants: lending Twdj_jiechu (3003), return-in Twdj_hairu (3004),
// defect and scrap returns Twdj_cfd (3005), outsourcing issue Twdj_chuku
// (3009) and outsourcing receipt Twdj_ruku (3010).

#include "stock/stockdocwindow.h"

class Twdj_jiechu : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Twdj_jiechu(QWidget *parent = nullptr) : TStockDocWindow(StockDocs::Jiechu, parent) {}
};

class Twdj_hairu : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Twdj_hairu(QWidget *parent = nullptr) : TStockDocWindow(StockDocs::Hairu, parent) {}
};

class Twdj_cfd : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Twdj_cfd(QWidget *parent = nullptr) : TStockDocWindow(StockDocs::Cfd, parent) {}
};

class Twdj_chuku : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Twdj_chuku(QWidget *parent = nullptr) : TStockDocWindow(StockDocs::Chuku, parent) {}
};

class Twdj_ruku : public TStockDocWindow {
    Q_OBJECT
public:
    explicit Twdj_ruku(QWidget *parent = nullptr) : TStockDocWindow(StockDocs::Ruku, parent) {}
};
