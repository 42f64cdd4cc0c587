// FocusTrackingTextField: the small single-line field of the export settings panel.
// It tells the panel when the user starts editing (the first edit after focus) and
// stops (focus leaves or Return), and while an edit lasts it ignores texts the
// panel writes into its binding, so what the user types is never overwritten.
#pragma once

#include <QLineEdit>

class FocusTrackingTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit FocusTrackingTextField(const QString& placeholder, QWidget* parent = nullptr);

    bool isEditing() const { return isEditing_; }
    // The binding's text: shown unless the user is editing the field.
    void setBoundText(const QString& text);
    // Shows `text` at once, also during an edit, which goes on: for a typed value
    // that the panel could not take as it stands.
    void replaceEditedText(const QString& text);

signals:
    // The user began editing (before the first boundTextEdited of the edit).
    void editingBegan();
    // Every change the user makes, to be written into the binding.
    void boundTextEdited(const QString& text);
    // The edit ended (focus left the field or Return was pressed).
    void editingEnded();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void endEditing();

    bool isEditing_ = false;
};
