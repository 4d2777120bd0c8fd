#ifndef ADDRESSCURSOR_H
#define ADDRESSCURSOR_H

#include <QObject>
#include <QString>

class QLineEdit;

// Keeps the cursor of the masked address field where typing continues the
// address: a click or focus beyond what is typed puts the cursor right
// after the last digit (at the start of an empty field), so that digits
// fill the groups from the first one instead of landing mid-field. A click
// into the typed part stays where it is, for corrections.
class AddressCursor : public QObject
{
    Q_OBJECT

public:
    // Watches `field` (an input-masked line edit) and is owned by it.
    explicit AddressCursor(QLineEdit *field);

    // Where typing continues in the field's display text (the mask's blanks
    // shown as spaces): just after the last digit, 0 when there is none.
    static int typingPosition(const QString &displayText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveToTypingPosition();

    QLineEdit *field;
};

#endif
