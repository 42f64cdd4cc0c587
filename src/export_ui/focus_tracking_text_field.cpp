#include "export_ui/focus_tracking_text_field.h"

#include <QKeyEvent>
#include <QPalette>

#include "ui/fonts.h"
#include "ui/theme.h"

FocusTrackingTextField::FocusTrackingTextField(const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setFrame(false);
    setFont(Fonts::monospaced(11, Fonts::Weight::Medium));
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::textPrimary());
    colours.setColor(QPalette::PlaceholderText, Theme::textSecondary());
    setPalette(colours);
    setAutoFillBackground(false);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!isEditing_) {
            isEditing_ = true;
            emit editingBegan();
        }
        emit boundTextEdited(text);
    });
}

void FocusTrackingTextField::setBoundText(const QString& text) {
    if (!isEditing_ && QLineEdit::text() != text) {
        setText(text);
    }
}

void FocusTrackingTextField::replaceEditedText(const QString& text) {
    if (QLineEdit::text() != text) setText(text);  // setText reports no edit
}

void FocusTrackingTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    endEditing();
}

void FocusTrackingTextField::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        endEditing();
    }
}

void FocusTrackingTextField::endEditing() {
    if (!isEditing_) return;
    isEditing_ = false;
    emit editingEnded();
}
