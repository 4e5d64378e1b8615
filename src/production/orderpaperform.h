#pragma once
// TOrderPaperForm: the paper form of a manufacturing order ("生产制造单",
// Form No：R-P-003/A), 800 pixels wide, sky-blue and ruled, zones 1区 to 8区
// holding the body columns, the packing archive numbers and the attachments.
// Shared by the order window (TM_ZhiZDan) and the order view (TM_ZhiZDanView).
//
// Each stored column has one control, found by its column name (objectName
// "DB" + column). Check boxes hold "True"/"False". The carton calculator
// (group "纸箱相关计算", GroupBox1) runs on the Enter key of its boxes, and the
// Enter chain of the form moves the focus as a clerk fills the paper form.
// While read-only the form only shows: no box takes typing.

#include <QHash>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QVBoxLayout;
class QScrollArea;
class QGroupBox;
class QLabel;
class QLineEdit;

class TOrderPaperForm : public QWidget {
    Q_OBJECT
public:
    explicit TOrderPaperForm(QLineEdit *closeStateBox, QWidget *parent = nullptr);

    // The control of a column (QLineEdit, QDateEdit for the two dates of 1区, QPlainTextEdit,
    // QComboBox or QCheckBox); null when none.
    QWidget *Control(const QString &column) const;
    QString Text(const QString &column) const;
    void SetText(const QString &column, const QString &text);

    // Every body and packing column's value (check boxes "True"/"False").
    QVariantMap BodyValues() const;
    QVariantMap PackingValues() const;
    // Shows a row (missing columns clear their control).
    void Load(const QVariantMap &row);
    // A new order: empty boxes, every check box "False", the unit "PCS".
    void ClearForNew();

    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    void SetCalculatorEnabled(bool enabled);

    // Attachments (zone 8): the text under the picture boxes and the photo page's key.
    void SetAttachments(const QVariantMap &pictureRow);
    bool HasAttachments() const { return m_hasAttachments; }
    QString PhotoPageAddress() const;   // empty when the order has no picture row

    QGroupBox *GroupBox1 = nullptr;     // 纸箱相关计算
    QLabel *Label_fujian = nullptr;     // the link to the photo page
    QLabel *Label_fujian02 = nullptr;   // "本生产制造单无附件。"

    // The Enter key of a box (also for tests): the chain and the calculator.
    void EnterPressed(const QString &column);

public slots:
    void Label_fujianClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(QLineEdit *closeStateBox);
    void buildTitle(QVBoxLayout *outer, QLineEdit *closeStateBox);
    QGridLayout *addZone(QVBoxLayout *outer, const QString &name);
    void buildOrderZone(QGridLayout *g);
    void buildColourZone(QGridLayout *g);
    void buildProductZone(QGridLayout *g);
    void buildCalculatorZone(QGridLayout *g);
    void buildCartonZone(QGridLayout *g);
    void buildArchiveZone(QGridLayout *g);
    void buildAttachmentZone(QGridLayout *g);
    // Names and registers the control of a column (width 0: its own width).
    QWidget *addControl(QWidget *w, const QString &column, int width = 0);
    // The Enter key of a box, and of the line edit inside it, runs the form's chain.
    void watchEnter(QWidget *w);
    QWidget *addText(const QString &column, int width = 0);
    QWidget *addDate(const QString &column, int width = 0);   // shows yyyy/MM/dd, keeps yyyy-MM-dd
    QWidget *addMemo(const QString &column, int height = 44);
    QCheckBox *addCheck(const QString &column, const QString &caption);
    QWidget *addCombo(const QString &column, const QStringList &items);
    void runCarton(const QString &column);
    void focusColumn(const QString &column);

    QHash<QString, QWidget *> m_controls;   // lower-case column -> control
    QStringList m_columns;                   // in the order built
    bool m_readOnly = false;
    bool m_hasAttachments = false;
    QString m_topId;
    bool m_hasPictureRow = false;
};

// The paper form scrolls 25 pixels per wheel step wherever the pointer is over it.
void SetWheelStep(QScrollArea *area);
