#pragma once
// The engineering goods edit dialog "货品修改" (200002): edits the list's current
// row; the supervisor may also change its code and creator.

#include "masterdata/enggoodsdlg.h"

class QPushButton;

class TEngGLe : public TEngGoodsDialog {
    Q_OBJECT
public:
    explicit TEngGLe(TWmainEgGL *list);

    QPushButton *BitBtn3 = nullptr;   // "取消 &C"

public slots:
    void FormShow() override;
    void BitBtn1Click() override;
    void BitBtn3Click();

private:
    QVariantMap m_row;        // the row as the list held it when the dialog opened
    QString m_feature;        // its trimmed feature code
};
