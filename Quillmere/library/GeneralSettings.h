#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class TargetLanguagePicker;

// The General tab: pausing videos while typing, the translation target, the YouTube account, the
// keyboard shortcuts, and the data folder.
class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettings(QWidget* parent = nullptr);

    // The shortcut rows as shown: label and keys.
    static QList<std::pair<QString, QString>> shortcutRows();
    void showDataFolder();

    QCheckBox* autoPauseToggle() const { return m_autoPause; }
    TargetLanguagePicker* languagePicker() const { return m_picker; }
    QLabel* youtubeLabel() const { return m_youtubeLabel; }
    QPushButton* youtubeButton() const { return m_youtubeButton; }

private:
    void refreshSignInState();
    void signOut();
    void showSignInState();

    QCheckBox* m_autoPause;
    TargetLanguagePicker* m_picker;
    QLabel* m_youtubeLabel;
    QPushButton* m_youtubeButton;
    bool m_signedIn = false;
    quint64 m_signInCheck = 0;
};
