#pragma once
// From template and datasets to pages, and the layout used when a template
// file is missing.

#include "platform/report/reportdata.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttemplate.h"

namespace Report {

// Lays out the template with the datasets on the template's paper, or on the
// given paper (the print preview's page setup). Always at least one page.
Document Layout(const Template &tpl, const Input &input);
Document Layout(const Template &tpl, const Input &input, const QPageLayout &paper);

// The layout for datasets without a template:
// - a document ("Main" among the datasets, or a header list followed by lines):
//   the company row ("OtherDanJuNameComp"/"公司信息") as the title, the title,
//   the header's fields ("TOP", its current row) as caption: value pairs, the
//   extra row's ("OtherDanJuName") fields likewise, the lines as a table with
//   a line number and a sum row under the numeric columns;
// - a list (one dataset besides the company row: "TOP", "明细表信息", ...):
//   the company title, the title and the rows as a table with sums.
// Input::withoutPrices leaves out unit prices and amounts. The paper turns to
// landscape when the widest table does not fit upright.
Template DefaultTemplate(const Input &input);

// The caption the default layout shows for a field (the field's own name when
// the program knows no other).
QString FieldCaption(const QString &field);
// Unit prices and amounts: left out of prints without prices.
bool IsPriceField(const QString &field);
// Unit prices alone (jj, jj2, DJJ, InPrice, 单价, DJ, Dian, Shui ...): never summed.
bool IsUnitPriceField(const QString &field);
// Numeric fields the default layout sums (not keys, line numbers, prices, rates).
bool IsSummableField(const QString &field);
// The display format the default layout prints a field with: the input's
// price, amount or quantity format by the field's name; empty for others.
QString DisplayFormatOf(const QString &field, const Input &input);
// The words a flag field prints with ("Y=是,N=否", a FormatValue format): void,
// audited, settled, received; empty for other fields.
QString FlagFormatOf(const QString &field);
// A template name of a print without prices: the function ID followed by "01".
bool IsUnpricedTemplateName(const QString &fileName);

} // namespace Report
