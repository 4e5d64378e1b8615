#pragma once
// How long a text a one-line box takes, whatever way it comes in: a box
// never cuts a text to its length. QLineEdit cuts what is pasted, dropped,
// committed by an input method or set by the program to its maxLength
// before anything else sees it; so one event filter on the application gives
// every line edit (a plain box, an editable drop-down's, a grid cell's)
// lengths to spare as it is polished and a validator that holds its own
// maximum (32767 characters unless its window gave another) instead:
//
//   typed one character past it     the key is not taken, as before;
//   pasted, dropped or committed     nothing of it is taken, and the box
//                                    says so in words, naming the field by
//                                    the caption beside it: «单据备注的内容
//                                    超过了32767个字符，不能粘贴。»;
//   put in by the program            kept whole (a stored value shows as
//                                    stored; a save refuses it in words,
//                                    platform/dataset/textcheck.h).
//
// A box that has a validator of its own (a number box) keeps it; the line
// edit inside a date or number spin box is left alone.

#include <QString>
#include <QStringView>

class QLineEdit;
class QWidget;

namespace Shell {

// Installs the filter once; later calls do nothing. The program installs it at
// its start; the windows' shared header form asks for it too, so that a
// window made outside the program (a test, a tool) behaves the same.
void InstallTextLength();

// The characters of a text as a clerk counts them: a character outside the
// Basic Multilingual Plane (a rare ideograph of Extension B, an emoji), which
// a QString holds as two UTF-16 units, is one. Every length limit counts so.
qsizetype Characters(QStringView text);

// The most characters box takes (its own maximum, kept by the filter's
// validator once it is polished).
int TextLimit(const QLineEdit *box);

// The caption a clerk reads beside a box (its buddy label, the label before it
// in its layout's row), without a trailing colon or asterisk; empty when none.
QString CaptionOf(const QWidget *box);

// "<caption>的内容超过了<max>个字符，不能粘贴。"
QString PasteRefusal(const QString &caption, int max);

} // namespace Shell
