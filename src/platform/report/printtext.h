#pragma once
// Texts on paper and in PDF files: the print font (the Simplified Chinese face
// of a CJK font, so 门, 直, 骨 take their mainland forms), drawing that keeps
// every glyph one a PDF reader maps back to its character, and a last pass over
// a written PDF file so that copying and searching give the characters drawn.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPaintDevice;
class QPainter;

namespace Report {

// The families print texts are drawn with, in order of preference: the
// Simplified Chinese faces, then DejaVu Sans (fonts-dejavu-core) for the signs
// they lack, such as the tick marks.
QStringList PrintFontFamilies();

// How a tick-box field prints: ☑ ticked, ☐ not (also on the screen's copies of
// a paper form).
QString TickMark(bool ticked);
// A stored tick-box value ("True"/"False", "Y"/"N", 1/0, a bool) as its mark;
// an empty value is not ticked.
QString TickMarkOf(const QVariant &stored);
// The print font; `family` (may be empty) goes before the print families.
QFont PrintFont(const QString &family, double pointSize, bool bold);

// Draws the text like QPainter::drawText(rect, flags, text) with the painter's
// font: horizontal and vertical alignment, Qt::TextWordWrap (with
// Qt::TextWrapAnywhere a word longer than the line breaks too), '\n' as a line
// break. Glyphs that the font's shaping swaps for variants (digits after Latin
// letters) are drawn as the font's own glyph of the character, which looks the
// same and which a PDF reader maps back to the character.
void DrawPrintText(QPainter &painter, const QRectF &rect, int flags, const QString &text);
// The height DrawPrintText takes for the text in that width, with the font on
// the device (tabs print as spaces); `wrap` is TextWordWrap | TextWrapAnywhere.
double PrintTextHeight(const QFont &font, QPaintDevice *device, double width, const QString &text, bool wrap);
// The lines DrawPrintText breaks the text into in that width. A line breaks
// where Unicode allows, but never inside a run of Latin letters, digits and
// signs (a code, a number, a date, a size such as "1.0mm*1250") nor inside a
// run of Chinese characters (a name, a word: a Chinese text breaks after its
// punctuation and at spaces), unless the run alone is wider than the line.
QStringList PrintTextLines(const QFont &font, QPaintDevice *device, double width, const QString &text);
// The least type a text shrinks to so that its codes, numbers and dates stay on one line.
inline constexpr double kLeastFittingPoints = 6;
// The point size the font takes so that every run of Latin letters, digits
// and signs of the text (a code, a number, a date) fits the width on one line:
// the font's own size when they fit, else smaller in half points, down to
// kLeastFittingPoints (a font already smaller keeps its size).
double FittingPointSize(const QFont &font, QPaintDevice *device, double width, const QString &text);

// Mends the character map of every font in a PDF file written by the program:
// where a CJK font draws a common ideograph and a radical or a rare ideograph
// of Extension A with one glyph (日 and ⽇, 金 and ⾦, 页 and ⻚, 胶 and 㬵,
// 曶 and 㫚), a reader must extract the common ideograph. False when the file
// cannot be read or written back; a file of a structure this pass does not
// know is left as it is.
bool MendPdfTextMap(const QString &pdfFile);

} // namespace Report
