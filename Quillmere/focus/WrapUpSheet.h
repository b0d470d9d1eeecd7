#pragma once

#include <QDialog>
#include <QPointer>

class FocusSession;
class QLineEdit;

// The wrap-up sheet of one ended session: what it achieved, and one takeaway that goes to the top of
// the resource's notes.
class WrapUpSheet : public QDialog {
    Q_OBJECT
public:
    explicit WrapUpSheet(FocusSession* session, QWidget* parent = nullptr);
    void saveTakeaway();
    QLineEdit* field() const { return m_field; }
    static QString takeawayLine(const FocusSession* session, const QString& text);

private:
    QPointer<FocusSession> m_session;
    QLineEdit* m_field;
    bool m_saved = false;
};
