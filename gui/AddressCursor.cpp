#include "AddressCursor.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

AddressCursor::AddressCursor(QLineEdit *field)
    : QObject(field)
    , field(field)
{
    field->installEventFilter(this);
}

int AddressCursor::typingPosition(const QString &displayText)
{
    for (int i = int(displayText.size()) - 1; i >= 0; --i) {
        if (displayText.at(i).isDigit())
            return i + 1;
    }
    return 0;
}

bool AddressCursor::eventFilter(QObject *watched, QEvent *event)
{
    // The line edit places the cursor itself on these (on a focus by click,
    // only with the press that follows), so the cursor moves after them.
    if (watched == field && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease))
        QTimer::singleShot(0, this, &AddressCursor::moveToTypingPosition);
    return QObject::eventFilter(watched, event);
}

void AddressCursor::moveToTypingPosition()
{
    if (field->hasSelectedText())
        return;
    const int position = typingPosition(field->displayText());
    if (field->cursorPosition() > position)
        field->setCursorPosition(position);
}
