#pragma once
// Column descriptors and small enumerations of the data grid (TDBGridEh).

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

// What a footer cell shows (the order is the one the settings dialog lists).
enum class TFooterValueType { fvtNon, fvtStaticText, fvtFieldValue, fvtAvg, fvtCount, fvtSum };

// A column title's sort marker. "Down" sorts ascending, "Up" descending.
enum class TSortMarker { smNone, smDown, smUp };

// How a column's values are compared, sorted and formatted. Auto: detected from
// the values the dataset holds (numbers, dates and ISO date texts, booleans, text).
enum class TColumnKind { Auto, Text, Number, Date, DateTime, Bool };

struct TColumnFooter {
    TFooterValueType ValueType = TFooterValueType::fvtNon;
    QString Value;           // the static text
    QString FieldName;       // field summed, counted or shown; empty: the column's own field
    QString DisplayFormat;   // empty: the column's display format
    Qt::Alignment Alignment; // empty: the column's alignment
};

struct TColumnEh {
    QString FieldName;
    // Shown title. "Group|Caption" groups neighbouring columns under one upper title;
    // further '|' or '\n' start new lines. Empty: the field name.
    QString Title;
    int Width = 80;
    bool Visible = true;
    bool ReadOnly = false;
    bool TitleButton = true;       // a click on the title sorts / reports TitleBtnClick
    Qt::Alignment Alignment;       // empty: numbers right, everything else left
    QString DisplayFormat;         // "0.00", "#,##0.00", "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss"
    TColumnKind Kind = TColumnKind::Auto;
    QColor Color;                  // cell background
    QColor FontColor;
    QColor TitleColor;
    QColor TitleFontColor;
    QStringList PickList;          // edited through a drop-down of these values
    QStringList CheckValues;       // {checked, unchecked}, e.g. {"Y","N"}: drawn as a check box
    QVector<TColumnFooter> Footers; // one per footer row

    TSortMarker SortMarker = TSortMarker::smNone;   // kept by the grid

    TColumnEh() = default;
    TColumnEh(QString field, QString title, int width = 80)
        : FieldName(std::move(field)), Title(std::move(title)), Width(width) {}

    const QString &Caption() const { return Title.isEmpty() ? FieldName : Title; }
    TColumnFooter Footer(int row = 0) const { return Footers.value(row); }
    TColumnFooter &FooterRef(int row = 0)
    {
        if (Footers.size() <= row)
            Footers.resize(row + 1);
        return Footers[row];
    }
};

// Builders for the common footers of the program's grids.
inline TColumnFooter FooterText(const QString &text)
{
    TColumnFooter f;
    f.ValueType = TFooterValueType::fvtStaticText;
    f.Value = text;
    return f;
}
inline TColumnFooter FooterCount()
{
    TColumnFooter f;
    f.ValueType = TFooterValueType::fvtCount;
    return f;
}
inline TColumnFooter FooterSum(const QString &displayFormat = QString())
{
    TColumnFooter f;
    f.ValueType = TFooterValueType::fvtSum;
    f.DisplayFormat = displayFormat;
    return f;
}

// Grid options a window sets and the layout store keeps.
enum TGridOption : unsigned {
    goMultiSelect = 0x01,      // several rows (or cells) can be selected
    goRowSelect = 0x02,        // a click selects the whole row
    goAutoSortMarking = 0x04,  // a title click moves the column's sort marker none -> down -> up -> down
    goMultiSortMarking = 0x08, // Ctrl+click adds the column to the markers of the others
    goSortLocal = 0x10,        // the grid sorts its rows by the markers itself
};
using TGridOptions = unsigned;

// Actions of the grid's pop-up that the window allows.
enum TGridEditAction : unsigned {
    geaCopy = 0x01,
    geaCut = 0x02,
    geaDelete = 0x04,
    geaSelectAll = 0x08,
};
using TGridEditActions = unsigned;

// What a search compares.
enum class TFindMatch { Partial, Whole, FromBeginning };

struct TFindOptions {
    QString Text;
    int Column = -1;              // grid column; -1: every visible column
    TFindMatch Match = TFindMatch::Partial;
    bool CaseSensitive = false;   // off: the letters a-z match either case
    bool Backward = false;
    int StartRow = 0;             // first view row examined
};

// Export file types, in the order of the save dialog's filter.
enum class TExportFormat { Text, Csv, Html, Rtf, Xlsx };

// What a grid keeps of its look in config.Ini between runs.
enum TGridStoredProp : unsigned {
    spColumnVisible = 0x001,
    spColumnWidth = 0x002,
    spColumnOrder = 0x004,
    spSortMarkers = 0x008,
    spFont = 0x010,
    spFooterRowCount = 0x020,
    spFrozenCols = 0x040,
    spOddRowColor = 0x080,
    spOptions = 0x100,
    spPage = 0x200,
    spAllProps = 0x3FF,
};
using TGridStoredProps = unsigned;

// Colours and font of one cell, as a window may change them before it is drawn.
struct TCellParams {
    QColor TextColor;
    QColor Background;
    bool Bold = false;
    bool Italic = false;
    bool StrikeOut = false;
};
