#pragma once
// TLockTips: a document window's boxes say why they take no typing while the
// window's state locks them. A header box that its panel disables (browsing,
// or a document the state forbids changing) carries the state's words as its
// tip: «浏览状态：点击 编辑 后修改。», «此单已审核，不能修改。»,
// «此单已作废，不能修改。»; the window's lines grids refuse a typed key with the
// same words (Shell::SetTypingRefusal). The box's own tip comes back when the
// state unlocks it. A box locked for a reason of its own keeps its own tip:
// disabled itself (单据编号, 制单人), never given the focus (状态), or read-only
// itself with a tip that says why (a remark only some users may change). A
// pick box (read-only, filled by its "..." button) is locked by the state
// when its panel is off, as is a read-only box with no tip.
//
// The window asks Apply whenever its state may have changed (the edit state,
// the shown document's state); a box whose panel is switched on or off
// outside those follows by itself (QEvent::EnabledChange).

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

class TLockTips : public QObject {
public:
    // reason: the words for a box the state locks now (empty: none).
    TLockTips(QWidget *window, std::function<QString()> reason);

    // Takes the window's boxes and grids as they are now, and their tips.
    void Apply();

    // Whether a box takes no typing because its panel is off (not itself).
    static bool LockedByState(const QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *box, const QString &why);

    QWidget *m_window;
    std::function<QString()> m_reason;
};
