#pragma once

#include <QDialog>

class SignInModel;

// The sign-in sheet: a header with "Sign in to YouTube" and "Cancel" above the sign-in web view,
// 520 x 680. When the sign-in finishes it raises AppState::youtubeSession, shows the toast "Signed in
// to YouTube" and closes itself; Cancel (or Escape, or closing the window) closes it without either and
// stops its page.
class YouTubeSignInSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 680;

    explicit YouTubeSignInSheet(QWidget* parent = nullptr);
    ~YouTubeSignInSheet() override;

    SignInModel* model() const { return m_model; }

private:
    SignInModel* m_model;
};
