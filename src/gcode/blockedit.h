#pragma once

#include <QPlainTextEdit>

// The editor of one template block. Its placeholder is the flavour's
// default text; focusing an empty editor copies the default in so that it
// can be edited, and leaving it unchanged empties it again, so that the
// block stays on the default.
class BlockEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
