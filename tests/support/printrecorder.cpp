/*
 * While one object lives, a hook in place of the report output keeps what a job prints; the
 * constructor sets it and the destructor clears it.
 */
#include "printrecorder.h"

#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

TPrintRecorder::TPrintRecorder()
{
    // The hook captures this, so it must not outlast the object. Texts and cells add up over jobs,
    // while path is replaced by each.
    SetReportOutputHook([this](const Report::Job &job) {
        path = job.templatePath;
        for (const Report::Page &pg : job.document.pages)
            for (const Report::Item &i : pg.items) {
                texts << i.text;
                if (i.role == Report::Item::DetailCell)
                    cells << i.text;
            }
        if (!pdfFile.isEmpty())
            Report::WritePdf(job.document, pdfFile);
        if (const QString dir = qEnvironmentVariable("ZUVO_PRINT_DIR"); !dir.isEmpty())
            Report::WritePdf(job.document, dir + u'/' + QFileInfo(job.templatePath).completeBaseName() + u".pdf"_s);
        return true;
    });
}

TPrintRecorder::~TPrintRecorder()
{
    SetReportOutputHook({});
}
