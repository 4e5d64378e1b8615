#pragma once
// TReportConsts: what one report window is, as data. Every report of the
// report-window family (TReportWindow) is one constant of this type: its
// function ID and title, its statement with the places where the period,
// void and partner conditions go, its grid columns with their footers, its
// partner (or department) filter and the captions its variant uses. The
// window reads nothing else from a member; a member with behaviour of its own
// subclasses the window (see TReportWindow::RunReportQuery).
//
// Statements are written once, portable (COALESCE, CASE, joins with ON), and
// name their filter places with markers the frame replaces:
//   {{t}}  the conditions on the header alias t (detail lists),
//   {{a}}  the conditions on the header alias a (statistics and summaries).
// Each marker becomes " and ..." conditions with bound values: the void test
// (always, or as the detail list's check box says), the period (from the first
// day to the day after the last, so the whole last day counts whatever time a
// stored date carries) and the partner filter.

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

enum class TReportVariant {
    Detail,          // one row per document line; void rows left out or shown in red
    Statistics,      // sums per goods and partner (or per partner) over non-void documents
    ServerSummary,   // a subclass takes its result from the application server
};

// What a column holds: decides its display format, which rights hide it and
// which footer it may carry (a unit price or a rate is never summed).
enum class TColRole { Text, Void, Date, Qty, Price, Amount, Rate };

// Caption: the text "记录数:"; Total: the text "合计" that heads a row of sums.
enum class TColFoot { None, Caption, Count, Sum, Total };

struct TReportColumn {
    const char *Field;
    const char *Title;
    TColRole Role = TColRole::Text;
    TColFoot Foot = TColFoot::None;
    int Width = 80;
    bool Shaded = false;   // a column drawn on the info background (the return sums beside receipts)
    bool AlsoAmount = false;   // a price column that a refused amount right hides too (the discount)
};

// A partner kind of the filter: where its pick list and its names live.
struct TPartyKind {
    const char *PickKind;    // PickBasicData kind
    const char *Table;       // the list's table
    const char *NameField;   // the name a user types or picks
    const char *CodeField;   // the code the documents carry
    bool NumericCode;        // the documents keep the code as a number
};
extern const TPartyKind SupplierParty;     // wwl_gys_main: mc / bm
extern const TPartyKind DepartmentParty;   // wwl_bm: bm / bmid

// Captions of the export button and the first two print items.
enum class TCaptionSet { ByVariant, Detail, Statistics };

// The stock reports: what one of them computes and keeps (see stockreports.h).
struct TStockReportConsts;

struct TReportConsts {
    const char *ClassName;            // the window class the menu opens ("Twms_lld")
    int FuncId = 0;
    const char *Title = "";
    TReportVariant Variant = TReportVariant::Detail;
    QString Statement{};              // with {{t}} / {{a}} markers
    std::span<const TReportColumn> Columns;
    int FrozenCols = -1;              // -1: 7 in detail lists, 0 otherwise
    // Partner filter: none when Party is null.
    const TPartyKind *Party = nullptr;
    const char *PartyLabel = "";      // caption before the name box
    const char *PartyColumn = "";     // header column compared with the code ("gy_bh", "bm_bh")
    TCaptionSet Captions = TCaptionSet::ByVariant;
    const char *CodeEditName = "";    // "" : Edit2 in detail lists, EditID otherwise
    // The priced template's file name when FuncId + ".rls" belongs to another print.
    const char *PricedTemplate = "";
    // Stock reports: their own top panel and stock statement (TStockReportWindow).
    const TStockReportConsts *Stock = nullptr;
    // Server summaries (TServerSummaryWindow): the server provider whose named
    // statements give the result, the page header of the grid print and the
    // captions of the print and close buttons ("" : the frame's). Another
    // member may give its grid print a page header other than its title too.
    const char *Provider = "";
    const char *PrintHeader = "";
    const char *PrintCaption = "";
    const char *CloseCaption = "";
    // Server summaries of documents: the period proposed ends on the last day of
    // the month (not today), and the grid sorts by title clicks and keeps its
    // layout like the other reports.
    bool MonthPeriod = false;
    bool SortAndStore = false;
    // Server summaries: the window owns its result, which goes with it, so a
    // reopened window starts with an empty grid (the requisition and order
    // reports); otherwise the result stays in the data module and a reopened
    // window shows it again (the department summaries).
    bool OwnResult = false;

    QString FuncIdText() const { return QString::number(FuncId); }
    QString TitleText() const { return QString::fromUtf8(Title); }
    QString Caption() const;          // Title + "(ID." + FuncId + ")"
    bool IsDetail() const { return Variant == TReportVariant::Detail; }
    bool IsServerSummary() const { return Variant == TReportVariant::ServerSummary; }
    int Frozen() const { return FrozenCols >= 0 ? FrozenCols : (IsDetail() ? 7 : 0); }
    bool StatisticsCaptions() const
    {
        return Captions == TCaptionSet::ByVariant ? !IsDetail() : Captions == TCaptionSet::Statistics;
    }
    // Alias names under which the print hands over the result and the company row.
    QString ResultAlias() const;      // "TOP" or "明细表信息"
    QString CompanyAlias() const;     // "OtherDanJuNameComp" or "公司信息"
    // The fields of a role, in column order.
    QStringList FieldsOf(TColRole role) const;
};

// Every member of the family, in menu order.
std::span<const TReportConsts *const> ReportMembers();
// The further local reports (returns, loans, scrap, outsourcing, order, plan and
// warehousing statistics, stocktaking): reportmembers_more.cpp.
std::span<const TReportConsts *const> MoreReportMembers();
// The stock reports (stock query, alarm, summary, month-end, stock-on-hand
// list, stocktake card), members of the family with a stock statement.
std::span<const TReportConsts *const> StockReportMembers();
const TReportConsts *FindReportConsts(const QString &className);
const TReportConsts *FindReportConsts(int funcId);
