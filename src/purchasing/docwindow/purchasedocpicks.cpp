// The header's picks of the purchase chain's documents: the supplier (and the
// payment, shipping and tax terms it brings), the handler, the payment and
// shipping terms, and the transfer from the source document.
#include "purchasing/docwindow/purchasedocwindow.h"

#include "core/datamodule.h"
#include "platform/dataset/adoquery.h"
#include "purchasing/docstatements.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

void TPurchaseDocWindow::BitBtn1Click()
{
    pick(u"GetGYSName"_s, {u"GysName"_s, u"gy_bh"_s});
    DBEditEh3Enter();
    DBEditEh3->setFocus();
}

void TPurchaseDocWindow::BitBtn2Click()
{
    pick(u"GetJbrUserName"_s, {u"JbrName"_s, u"ygid"_s});
}

void TPurchaseDocWindow::BitBtnfkidClick()
{
    pick(u"GetfukuanName"_s, {u"fkbz"_s, u"fkid"_s});
}

void TPurchaseDocWindow::BitBtnshidClick()
{
    pick(u"GetSongHuoName"_s, {u"shbz"_s, u"shid"_s});
}

void TPurchaseDocWindow::BitBtn4Click()
{
    PurchaseDocs::RunTransfer(m_consts.Transfer == TDocTransfer::FromReceipt
                                  ? PurchaseDocs::TTransferKind::ReceiptToReturn
                                  : PurchaseDocs::TTransferKind::OrderToReceipt,
                              this);
}

// The supplier's payment, shipping and tax defaults, group by group.
void TPurchaseDocWindow::DBEditEh3Enter()
{
    const QString code = HeaderText(u"gy_bh"_s).trimmed();
    if (code.isEmpty() || !m_editing)
        return;
    Guarded([this, &code] {
        TADOQuery *q = fm_data->QPublicFindOther;
        q->Open(PurchaseDocSql::SupplierTerms(), {{u"bm"_s, code}});
        auto filled = [q](std::initializer_list<const char *> fields) {
            for (const char *f : fields)
                if (!q->AsString(L(f)).trimmed().isEmpty())
                    return true;
            return false;
        };
        auto take = [this, q](std::initializer_list<const char *> fields) {
            for (const char *f : fields)
                SetHeaderValue(L(f), q->FieldByName(L(f)));
        };
        if (m_consts.CopyPartnerTerms && filled({"fkid", "fkbz"}))
            take({"fkid", "fkbz"});
        if (m_consts.CopyPartnerTerms && filled({"shid", "shbz"}))
            take({"shid", "shbz"});
        if (filled({"sbid", "sblv", "sbmc"}))
            take({"sbmc", "sbid", "sblv"});
    });
}
