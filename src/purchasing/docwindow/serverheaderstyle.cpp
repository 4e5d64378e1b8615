/*
 * Builds the parts that the order and requisition headers share, registering the rate edit and the
 * settled box with the THeaderForm, while the print box stays outside it.
 */
#include "purchasing/docwindow/serverheaderstyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace PurchaseHeaders {

QWidget *WithRate(THeaderForm &form, QWidget *box, const QString &rateField, bool rateReadOnly)
{
    // The box must already have a QHBoxLayout with the name box at index 0, since the cast is
    // unchecked; index 1 puts the rate right behind it.
    QLineEdit *rate = form.AddEdit(rateField, rateReadOnly, box);
    rate->setMaximumWidth(60);
    static_cast<QHBoxLayout *>(box->layout())->insertWidget(1, rate);
    return box;
}

QCheckBox *NewSettledBox(THeaderForm &form, QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("已结清"), parent);
    box->setObjectName(QStringLiteral("CheckFalt"));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    form.Register(QStringLiteral("Falt"), box);
    return box;
}

QCheckBox *NewPrintBox(QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("打印"), parent);
    box->setObjectName(QStringLiteral("CheckPrint"));
    box->setChecked(true);
    box->setVisible(false);
    return box;
}

QString GoodsHeaderText(const THeaderForm &form, const QString &field)
{
    // Other fields give an empty text, and so does a missing date.
    if (field.compare(QStringLiteral("Top_Y_Ri"), Qt::CaseInsensitive) == 0)
        return form.Text(field).value_or(QString());
    return {};
}

} // namespace PurchaseHeaders
