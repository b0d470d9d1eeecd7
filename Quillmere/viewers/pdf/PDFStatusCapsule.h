#pragma once

#include <QWidget>

class PDFController;
class QFrame;
class QLabel;
class QToolButton;

// The floating capsule at the bottom of the document: match navigator or search status, and the page
// indicator.
class PDFStatusCapsule : public QWidget {
    Q_OBJECT
public:
    explicit PDFStatusCapsule(QWidget* parent = nullptr);

    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* pageLabel() const { return m_page; }

    // What the capsule shows, from the controller and the search text.
    void refresh(const PDFController* controller, const QString& query);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_previous;
    QLabel* m_counter;
    QToolButton* m_next;
    QFrame* m_matchSeparator;
    QLabel* m_status;
    QFrame* m_statusSeparator;
    QLabel* m_page;
};
