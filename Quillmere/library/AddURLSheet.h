#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The Add URL sheet: a link typed or pasted becomes a video or web resource.
class AddURLSheet : public QDialog {
    Q_OBJECT
public:
    explicit AddURLSheet(QWidget* parent = nullptr);
    void add();
    void prefillFromPasteboard();
    QLineEdit* field() const { return m_field; }
    bool invalid() const { return m_invalid; }

private:
    void refresh();
    QLineEdit* m_field;
    QLabel* m_hint;
    QPushButton* m_add;
    bool m_invalid = false;
};
