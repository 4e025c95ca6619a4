#pragma once
// Access keys: the letter a caption's "&" marks, the caption as shown without its marks, and the
// captions of Qt's own widgets (a standard dialog's, a sub-window's menu), whose translations
// are Qt's, given letters no other caption of their window or menu holds, so that Alt with a
// letter reaches one control.
#include <QList>
#include <QString>

class QMenu;
class QWidget;

// The letter caption's "&" marks, case-folded; empty when it marks none ("&&" is a plain "&").
QString AccessKeyOf(const QString& caption);

// caption as it shows: its marks taken out, "&&" one "&".
QString WithoutAccessKeys(const QString& caption);

// caption marking a key not in taken: its own when free, else the first free one of its words'
// first letters, else of its other letters or digits, else none. The key it marks joins taken.
QString WithFreeAccessKey(const QString& caption, QStringList& taken);

// The captions (labels, buttons, group titles) under standard, a dialog of Qt's inside window,
// that mark a key another caption of window holds get one of their own. Captions outside
// standard and those of kept keep theirs; among standard's own, buttons come first, then the
// shorter captions, which have fewer letters to choose from.
void GiveOwnAccessKeys(QWidget* window, QWidget* standard, const QList<QWidget*>& kept = {});

// Each item of menu marking a key an earlier item holds gets one of its own.
void GiveOwnAccessKeys(QMenu* menu);
