#pragma once

#include "app/AppState.h"
#include "platform/Translation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The card with the on-device translation of one request: a spinner, then the translation with Copy,
// or a failure line.
class TranslationCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 360;
    static constexpr int sourceLines = 3;
    static constexpr int resultLines = 14;

    // text laid out in lines of width at most, wrapped at word boundaries (anywhere in a word longer than a
    // line); the last line ends in "…" when text goes on beyond it.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);

    TranslationCard(const TranslationRequest& request, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    QUuid requestID() const { return m_request.id; }
    // The target language read when the card was first shown; empty means none was chosen.
    QString targetLanguage() const { return m_target; }
    std::optional<QString> result() const { return m_result; }
    std::optional<QString> failure() const { return m_failure; }
    void copy();
    void close();

    QLabel* sourceLabel() const { return m_source; }
    // The translation as shown: selectable, at most resultLines lines.
    QLabel* resultView() const { return m_resultView; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finished(const TranslationOutcome& outcome);

    TranslationRequest m_request;
    std::function<void()> m_onClose;
    QString m_target;
    bool m_started = false;
    std::optional<QString> m_result;
    std::optional<QString> m_failure;
    QLabel* m_source;
    QProgressBar* m_spinner;
    QLabel* m_resultView;
    QWidget* m_copyRow;
    QLabel* m_failureLabel;
    QToolButton* m_close;
};
