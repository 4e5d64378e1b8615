#pragma once
// A stand-in for the receipt, return and order windows as the find dialogs and
// transfer pickers see them: a line dataset, header texts by field name, a
// record of every LoadListedDoc (the browse list's current number at the call)
// and the sources lines were taken from, with their marks.

#include "core/datamodule.h"
#include "platform/dataset/clientdataset.h"
#include "purchasing/doctarget.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QStringList>
#include <QWidget>

class TFakeDocWindow : public QWidget, public TPurchaseDocTarget {
public:
    explicit TFakeDocWindow(const QString &funcId, bool editing = true, bool registerOpen = true)
        : m_funcId(funcId), m_registered(registerOpen), Editing(editing)
    {
        Lines.CreateDataSet({QStringLiteral("jhbh"), QStringLiteral("bm"), QStringLiteral("mcxh"),
                             QStringLiteral("gg"), QStringLiteral("dw"), QStringLiteral("shl"),
                             QStringLiteral("zk"), QStringLiteral("jj"), QStringLiteral("jj2"),
                             QStringLiteral("jj3"), QStringLiteral("je"), QStringLiteral("bz"),
                             QStringLiteral("lldshl"), QStringLiteral("lldNO"), QStringLiteral("LDNo"),
                             QStringLiteral("DNo")});
        Header.insert(QStringLiteral("jhbh"), QStringLiteral("自动编号"));
        if (m_registered)
            PurchaseDocs::SetOpenTarget(m_funcId, this);
    }
    ~TFakeDocWindow() override
    {
        if (m_registered)
            PurchaseDocs::SetOpenTarget(m_funcId, nullptr);
    }

    QWidget *Window() override { return this; }
    QString FuncId() const override { return m_funcId; }
    void LoadListedDoc() override { Loaded << fm_data->QDJFindMtoD3->AsString(QStringLiteral("jhbh")); }
    bool IsEditing() const override { return Editing; }
    TClientDataSet *LinesDataSet() override { return &Lines; }
    QString HeaderText(const QString &field) const override { return Header.value(field); }
    void SetHeaderText(const QString &field, const QString &text) override { Header.insert(field, text); }
    void SourceTaken(const QString &sourceNo, const QString &mark) override { Taken.insert(sourceNo, mark); }
    void SetSourceTables(const QString &topTable, const QString &mainTable) override
    {
        SourceTop = topTable;
        SourceMain = mainTable;
    }

    // The line whose LDNo is dno, as texts by field; empty when there is none.
    QHash<QString, QString> LineByLDNo(const QString &dno) const
    {
        QHash<QString, QString> values;
        for (int r = 0; r < Lines.RecordCount(); ++r)
            if (Lines.Value(r, QStringLiteral("LDNo")).toString() == dno)
                for (const QString &f : Lines.FieldNames())
                    values.insert(f, Lines.Value(r, f).toString());
        return values;
    }

    TClientDataSet Lines;
    QAbstractItemModelTester CheckLines{&Lines, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QHash<QString, QString> Header;
    QStringList Loaded;
    QString SourceTop;
    QString SourceMain;
    QHash<QString, QString> Taken;   // source number -> its change mark as the picker took lines

private:
    QString m_funcId;
    bool m_registered;

public:
    bool Editing;
};
