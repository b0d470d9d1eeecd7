#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// The Quick Capture bar: the queue's icon, one line of text, and a badge naming the queue. A text that
// begins with "?" (after spaces and tabs) goes to Lookup Later, anything else to the Parking Lot.
class QuickCaptureView : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 620;
    static constexpr int barHeight = 58;

    QuickCaptureView(std::function<void(const QString&)> onSubmit, std::function<void()> onCancel,
                     QWidget* parent = nullptr);

    static bool isLookup(const QString& text);
    QLineEdit* field() const { return m_field; }
    QString badgeText() const;
    QString iconSymbol() const { return m_symbol; }
    QSize sizeHint() const override { return {barWidth, barHeight}; }

private:
    void refresh();
    std::function<void(const QString&)> m_onSubmit;
    std::function<void()> m_onCancel;
    QLabel* m_icon;
    QLineEdit* m_field;
    QLabel* m_badge;
    QString m_symbol;
};
