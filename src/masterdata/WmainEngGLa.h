#pragma once
// The engineering goods add dialog "货品增加" (200001): the server issues the goods
// code at save; after a save the dialog offers to go on with the next goods.

#include "masterdata/enggoodsdlg.h"

class TEngGLa : public TEngGoodsDialog {
    Q_OBJECT
public:
    explicit TEngGLa(TWmainEgGL *list);

public slots:
    void FormShow() override;
    void BitBtn1Click() override;

private:
    void newRow();
    QString m_userName, m_userCode, m_loginDate;
};
