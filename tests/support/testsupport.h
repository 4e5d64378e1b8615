#pragma once
// Fixtures shared by the tests: a program folder with a fresh database made
// from db/, recorded message boxes, and an application server in-process.

#include "platform/shell/shell.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QAbstractItemModel;
class QObject;
class Tfm_data;

// Attaches Qt's model checker (QAbstractItemModelTester, failures reported to
// the running Qt Test function) to a model: a dataset or the grid's proxy.
// The checker lives as long as the model; a model is checked once.
void CheckModel(QAbstractItemModel *model);
// The same for every dataset and grid proxy at or below root (a window's
// datasets and its grids' proxies, a data module's shared datasets).
void CheckModels(QObject *root);

// A temporary program folder holding data/ZuvoMD.db made from the schema.
// While it lives, Shell::ProgramDir() points at it; the data module (when
// asked for) uses its database.
class TTestProgram {
public:
    explicit TTestProgram(bool createDatabase = true);
    ~TTestProgram();
    QString Dir() const;              // with trailing '/'
    QString DatabaseFile() const;
    // A data module on this database (also set as fm_data). Server auto-start is off.
    Tfm_data *DataModule();
    // Runs statements on the database through the data module's connection.
    void Exec(const QString &sql);
    void Seed(const QStringList &statements);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Tfm_data> m_data;
};

// Records every message box and answers it from a queue (default: the first
// button offered, or Yes/Ok).
class TMessageRecorder {
public:
    TMessageRecorder();
    ~TMessageRecorder();
    void Answer(QMessageBox::StandardButton button) { m_answers << button; }
    const QList<Shell::MessageRecord> &Messages() const { return m_messages; }
    QStringList Texts() const;
    bool Saw(const QString &text) const { return Texts().contains(text); }
    void Clear() { m_messages.clear(); }

private:
    QList<Shell::MessageRecord> m_messages;
    QList<QMessageBox::StandardButton> m_answers;
};
