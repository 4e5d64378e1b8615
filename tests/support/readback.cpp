/*
 * Reads written files back through outside tools, so that a test sees what other programs make of
 * them. PdfText and PdfFonts run a poppler tool and hand on its output. The CSV, HTML and xlsx
 * readers pass a script to PythonJson, which gets an interpreter from PythonWith and turns the
 * JSON array the script prints into rows. All of them start their programs through run.
 */
#include "readback.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Sets out on success and fault on failure, not both. A program that crashes, exits with a code
// other than 0 or runs past 120 seconds has failed, and its standard error goes into the message.
bool run(const QString &program, const QStringList &args, QByteArray &out, QString &fault)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        fault = program + QStringLiteral(" did not start");
        return false;
    }
    // With its input closed, a program that reads standard input gets end of file instead of
    // waiting out the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fault = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    out = p.readAllStandardOutput();
    return true;
}

} // namespace

bool PdfText(const QString &pdfFile, QString &text, QString &missing)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        missing = QStringLiteral("pdftotext is not installed (Debian package poppler-utils)");
        return false;
    }
    QByteArray out;
    if (!run(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")}, out, missing))
        return false;
    text = QString::fromUtf8(out);
    return true;
}

bool PdfFonts(const QString &pdfFile, QString &fonts, QString &missing)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
    if (tool.isEmpty()) {
        missing = QStringLiteral("pdffonts is not installed (Debian package poppler-utils)");
        return false;
    }
    QByteArray out;
    if (!run(tool, {pdfFile}, out, missing))
        return false;
    fonts = QString::fromUtf8(out);
    return true;
}

// The system's interpreter is tried first, since modules installed as Debian packages belong to
// it, then the one on PATH. The first whose imports all succeed is returned.
QString PythonWith(const QStringList &modules)
{
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString &py : candidates) {
        if (!QFileInfo(py).isExecutable())
            continue;
        QByteArray out;
        QString fault;
        // For the module openpyxl the probe becomes "import sys; import openpyxl". A failed import
        // ends Python with a code other than 0, so run answers false.
        QString probe = QStringLiteral("import sys");
        for (const QString &m : modules)
            probe += QStringLiteral("; import ") + m;
        if (run(py, {QStringLiteral("-c"), probe}, out, fault))
            return py;
    }
    return QString();
}

bool PythonJson(const QString &script, const QString &file, const QStringList &modules, QJsonArray &result,
                QString &missing)
{
    const QString py = PythonWith(modules);
    if (py.isEmpty()) {
        missing = modules.isEmpty() ? QStringLiteral("python3 is not installed")
                                    : QStringLiteral("python3 with %1 is not installed (Debian package python3-%1)")
                                          .arg(modules.join(QStringLiteral(", ")));
        return false;
    }
    QByteArray out;
    if (!run(py, {QStringLiteral("-c"), script, file}, out, missing))
        return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &err);
    // Only a top-level array is taken: a JSON object is refused too. At most 300 bytes of the
    // output go into the message.
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        missing = QStringLiteral("the reader printed no JSON: ") + QString::fromUtf8(out.left(300));
        return false;
    }
    result = doc.array();
    return true;
}

bool ReadCsv(const QString &file, QJsonArray &rows, QString &missing)
{
    // utf-8-sig drops a leading BOM, which would otherwise stick to the first cell, and newline=''
    // leaves line breaks inside quoted cells to the csv module.
    static const QString script = QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps([row for row in csv.reader(f)], ensure_ascii=False))
)");
    return PythonJson(script, file, {}, rows, missing);
}

bool ReadHtmlTable(const QString &file, QJsonArray &rows, QString &missing)
{
    // cell is None outside td and th, so text between cells is dropped, while an empty cell still
    // gives ''.
    static const QString script = QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        elif tag in ('td', 'th'): self.cell = ''
        elif tag == 'br' and self.cell is not None: self.cell += '\n'
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P()
with open(sys.argv[1], encoding='utf-8') as f:
    p.feed(f.read())
print(json.dumps(p.rows, ensure_ascii=False))
)");
    return PythonJson(script, file, {}, rows, missing);
}

bool ReadXlsx(const QString &file, QJsonArray &rows, QString &missing)
{
    // JSON has no date type, so dates go out in ISO form. Formulas come as their text, since the
    // workbook is loaded without data_only.
    static const QString script = QStringLiteral(R"(
import json, sys, datetime
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date)):
            v = v.isoformat()
        cells.append({'v': v, 'fmt': c.number_format, 'wrap': bool(c.alignment.wrap_text), 'type': c.data_type})
    out.append(cells)
print(json.dumps(out, ensure_ascii=False))
)");
    return PythonJson(script, file, {QStringLiteral("openpyxl")}, rows, missing);
}
