#pragma once
// A purchase chain driven the way the document windows drive the posting
// engine: documents are edited in client datasets loaded from the database,
// and their change sets go to the engine's routines with each kind's tables,
// key, prefix and type. Documents are named by labels ("P1", "RA", ...).

#include "platform/dataset/clientdataset.h"
#include "purchasing/engine/postingengine.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QMap>
#include <QSet>
#include <functional>
#include <memory>

class TADOConnection;

struct TLineSpec {
    QString bm;
    QVariant shl;
    QString source = {};   // label of the source document ("" for a line from the goods picker)
    int sourceLine = 0;
    QVariant jj = 1.5, jj2 = 2.5, jj3 = 3.5;
};

// One document open for editing, as a window holds it between Edit and Save.
class TDocEdit {
public:
    // checkModels: the datasets' model signals are checked as they are made
    // (off only where a benchmark times the saves, not the fixture).
    TDocEdit(TPurchaseDocKind kind, QString number, TADOConnection &conn, bool checkModels = true);
    TPurchaseDocKind Kind() const { return m_kind; }
    TClientDataSet Top;
    TClientDataSet Lines;
    // What the lines were taken from, as a window's transfer picker notes it
    // when it takes a line: the source's mark, and the quantity other
    // documents had taken from the source line then.
    RowMark::TTaken Taken;
    std::unique_ptr<QAbstractItemModelTester> CheckTop, CheckLines;
    int LineRow(int dno) const;   // row of the line numbered dno, -1 when absent
    void AppendLine(const TLineSpec &line, const QString &sourceNo);
    // Lines taken from one source at once, as the transfer picker takes them.
    void AppendLines(const QVector<TLineSpec> &lines, const QString &sourceNo);
    void Renumber();              // DNo := row number, as the windows do before saving
    // Saves through the kind's routine (action 1 for a new document, else 2):
    // 0 done, 1 not; the engine's whole answer stays in Answer.
    int Save(QString *numberOut = nullptr);
    TSaveResult Answer;

private:
    TPurchaseDocKind m_kind;
    QString m_number;   // empty: new
    TADOConnection *m_conn;
    void notePicks(const QString &sourceNo, const QVector<TLineSpec> &lines);
};

class TChain {
public:
    TChain();
    TTestProgram &Program() { return m_program; }
    TADOConnection &Conn();
    QString No(const QString &label) const { return m_numbers.value(label); }
    QString Label(const QString &number) const;

    // A new document; zrdh is the label of the header's source ("" none).
    int Add(const QString &label, TPurchaseDocKind kind, const QDate &date, const QVector<TLineSpec> &lines,
            const QString &zrdh = QString(), const QVariantMap &header = {}, QString *numberOut = nullptr);
    // Loads a saved document and applies a change to its datasets (not saved yet).
    std::unique_ptr<TDocEdit> Prepare(const QString &label,
                                      const std::function<void(TDocEdit &)> &change = {});
    int Edit(const QString &label, const std::function<void(TDocEdit &)> &change);
    int SetQty(const QString &label, int dno, const QVariant &qty);
    int RemoveLine(const QString &label, int dno);
    int AddLine(const QString &label, const TLineSpec &line);
    int Void(const QString &label);
    int Delete(const QString &label);

    // The engine's answer to the last posting above.
    const TSaveResult &LastAnswer() const { return m_last; }

    TPurchaseDocKind KindOf(const QString &label) const { return m_kinds.value(label); }
    // Labels whose documents a posting since the last call added, edited, voided or deleted.
    QSet<QString> TakeTouched();

    // Every tracked column of every document: "P1/1.JHSHL" -> "4", "P1.Falt" -> "F".
    QMap<QString, QString> Tracked();
    // Every row of every table, for before/after comparisons.
    QStringList Dump();

private:
    TTestProgram m_program;
    QMap<QString, QString> m_numbers;
    QMap<QString, TPurchaseDocKind> m_kinds;
    QSet<QString> m_touched;
    TSaveResult m_last;
    int voidDelete(const QString &label, int action);
};
