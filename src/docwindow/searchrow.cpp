/*
 * Makes the controls of one search row, gives them their object names and sets them in columns 0
 * to 4 of the grid; parent owns the widgets, and the returned struct only points at them.
 */
#include "docwindow/searchrow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFieldSearchRow AddFieldSearchRow(QWidget *parent, QGridLayout *grid, int row, const QString &titlesName,
                                  const QString &fieldsName, const QString &buttonName, const QString &buttonText,
                                  const QString &textLabel)
{
    TFieldSearchRow r;
    r.Titles = new QComboBox(parent);
    r.Titles->setObjectName(titlesName);
    r.Fields = new QComboBox(parent);
    r.Fields->setObjectName(fieldsName);
    r.Fields->setVisible(false);
    r.Text = new QLineEdit(parent);
    r.Text->setObjectName(u"Edit1"_s);
    // With no button text r.Button stays null, buttonName goes unused and column 4 stays empty, so
    // a caller must test the pointer before connecting to it.
    if (!buttonText.isEmpty()) {
        r.Button = new QPushButton(buttonText, parent);
        r.Button->setObjectName(buttonName);
    }
    grid->addWidget(new QLabel(u"查询条件"_s, parent), row, 0);
    grid->addWidget(r.Titles, row, 1);
    if (!textLabel.isEmpty())
        grid->addWidget(new QLabel(textLabel, parent), row, 2);
    grid->addWidget(r.Text, row, 3);
    if (r.Button)
        grid->addWidget(r.Button, row, 4);
    return r;
}
