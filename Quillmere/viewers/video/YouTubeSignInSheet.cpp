/*
 * Builds the modal sign-in dialog around a SignInModel, which it owns, and shows that model's web
 * view below a header row. Success comes from the model: finishedChanged raises the shared YouTube
 * session, shows a toast and accepts the dialog. Closing by another route reaches
 * QDialog::finished with the model unfinished, and that stops the page.
 */
#include "viewers/video/YouTubeSignInSheet.h"

#include "app/AppState.h"
#include "viewers/video/SignInModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

YouTubeSignInSheet::YouTubeSignInSheet(QWidget* parent) : QDialog(parent), m_model(new SignInModel(this)) {
    setObjectName(QStringLiteral("youtubeSignInSheet"));
    setWindowTitle(QStringLiteral("Sign in to YouTube"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Sign in to YouTube"), header);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), header);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return could trigger
    // Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    row->addWidget(cancel);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    QWebEngineView* view = m_model->webView();
    // The model supplies the view, but the sheet becomes its parent, so the view is destroyed with
    // the sheet's other children.
    view->setParent(this);
    layout->addWidget(view, 1);

    connect(m_model, &SignInModel::finishedChanged, this, [this] {
        AppState::shared().raiseYouTubeSession();
        AppState::shared().showToast(QStringLiteral("Signed in to YouTube"),
                                     QStringLiteral("person.crop.circle.badge.checkmark"));
        accept();
    });
    // Closed any other way: the page goes, so a sign-in it finishes later raises nothing.
    connect(this, &QDialog::finished, m_model, [this] {
        // accept() emits finished too, so the model's own state is what tells a completed sign-in
        // from a dismissal.
        if (!m_model->finished()) m_model->stop();
    });
}

YouTubeSignInSheet::~YouTubeSignInSheet() = default;
