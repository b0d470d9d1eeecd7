#pragma once

#include <QWidget>

class QPushButton;

// The placeholder of an empty list or page: a symbol, a title, a description and at most one action,
// centred.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                   QWidget* parent = nullptr);
    // Adds the one action button under the description and returns it.
    QPushButton* addAction(const QString& title);
    QString title() const { return m_title; }
    QString description() const { return m_description; }

private:
    QString m_title;
    QString m_description;
};
