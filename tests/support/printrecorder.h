#pragma once
// Records the prints a window makes while it lives, instead of showing or
// printing them: the template's path and every text on the pages, the
// document also written as <template>.pdf under ZUVO_PRINT_DIR when that is
// set (to look at it as a page). The report library's hook is cleared after.

#include <QString>
#include <QStringList>

class TPrintRecorder {
public:
    TPrintRecorder();
    ~TPrintRecorder();
    TPrintRecorder(const TPrintRecorder &) = delete;
    TPrintRecorder &operator=(const TPrintRecorder &) = delete;

    QString path;        // the template of the last print
    QStringList texts;   // every text printed, in page order
    QStringList cells;   // the texts of the detail tables' cells, in page order
    QString pdfFile;     // when set, the last print is also written there as a PDF file
};
