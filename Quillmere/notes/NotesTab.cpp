/*
 * Switches one content area between a live Markdown editor and the rendered notes, under a toolbar
 * that also inserts anchors and starts snips. The mode buttons and insertAnchor both go through
 * setPreview, which records the mode and calls showContent, where the content widgets are made and
 * destroyed. After showContent just one of m_editor and m_previewContent exists, so leaving a mode
 * destroys its widget. While Preview shows, a change to the resource's notes builds the rendering
 * again. Anchors reported by either view meet in jump, which passes them to the current viewer
 * bridge.
 */
#include "notes/NotesTab.h"

#include "app/Shortcuts.h"
#include "notes/NotesPreview.h"

#include "app/AppState.h"
#include "app/Icons.h"
#include "model/Models.h"
#include "notes/EmptyStateView.h"
#include "notes/NotesEditor.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

QString NotesTab::anchorNoun(const QString& kindRaw) {
    if (kindRaw == QLatin1String("pdf")) return QStringLiteral("Page");
    if (kindRaw == QLatin1String("youtube")) return QStringLiteral("Timestamp");
    return QStringLiteral("Position");
}

// The noun in the brackets is the anchor button's own label, so the two can't drift apart:
// "youtube" gives "Insert a [Timestamp] anchor at the cursor", and an unknown or empty kind gives
// "[Position]".
QString NotesTab::anchorHelp(const QString& kindRaw) {
    return QStringLiteral("Insert a [") + anchorNoun(kindRaw) + QStringLiteral("] anchor at the cursor (") +
           Shortcuts::text(Shortcuts::insertAnchor) + QStringLiteral("). Click an anchor to jump back.");
}

QString NotesTab::snipHelp(const QString& kindRaw) {
    const QString keys = Shortcuts::text(Shortcuts::snipIntoNotes);
    return kindRaw == QLatin1String("youtube")
               ? QStringLiteral("Capture the current video frame (%1)").arg(keys)
               : QStringLiteral("Crop a region into your notes (%1)").arg(keys);
}

NotesTab::NotesTab(Resource* resource, QWidget* parent) : QWidget(parent), m_resource(resource) {
    setObjectName(QStringLiteral("notesTab"));
    // Without a resource the kind is empty, which matches neither "pdf" nor "youtube", so the
    // buttons get "Position" and the crop wording.
    const QString kind = resource ? resource->kindRaw() : QString();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    toolbar->setSpacing(8);
    auto makeButton = [this](const QString& text, const QString& symbol, const QString& help) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setIcon(symbolIcon(symbol));
        b->setToolTip(help);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(14, 14));
        return b;
    };
    m_anchorButton = makeButton(anchorNoun(kind), QStringLiteral("bookmark"), anchorHelp(kind));
    m_anchorButton->setObjectName(QStringLiteral("anchorButton"));
    m_snipButton = makeButton(QStringLiteral("Snip"), QStringLiteral("camera.viewfinder"), snipHelp(kind));
    m_snipButton->setObjectName(QStringLiteral("snipButton"));
    connect(m_anchorButton, &QToolButton::clicked, this, &NotesTab::insertAnchor);
    connect(m_snipButton, &QToolButton::clicked, this, [] { AppState::shared().startSnip(); });
    toolbar->addWidget(m_anchorButton);
    toolbar->addWidget(m_snipButton);
    toolbar->addStretch();

    // The mode switch: two icon-only segments.
    auto* mode = new QWidget(this);
    mode->setObjectName(QStringLiteral("modeSwitch"));
    mode->setToolTip(QStringLiteral("Edit / Preview"));
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    auto* group = new QButtonGroup(mode);
    m_editButton = new QToolButton(mode);
    m_editButton->setObjectName(QStringLiteral("editMode"));
    m_editButton->setIcon(symbolIcon(QStringLiteral("pencil")));
    m_editButton->setAccessibleName(QStringLiteral("Edit"));
    m_previewButton = new QToolButton(mode);
    m_previewButton->setObjectName(QStringLiteral("previewMode"));
    m_previewButton->setIcon(symbolIcon(QStringLiteral("eye")));
    m_previewButton->setAccessibleName(QStringLiteral("Preview"));
    for (QToolButton* b : {m_editButton, m_previewButton}) {
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setIconSize(QSize(14, 14));
        b->setToolTip(QStringLiteral("Edit / Preview"));
        // A QButtonGroup is exclusive by default: checking one segment unchecks the other, and a
        // click on the checked segment leaves it checked. setPreview relies on this and checks
        // just one button.
        group->addButton(b);
        modeLayout->addWidget(b);
    }
    m_editButton->setChecked(true);
    // Without an icon theme the segments carry their names.
    if (m_editButton->icon().isNull()) m_editButton->setText(QStringLiteral("Edit"));
    if (m_previewButton->icon().isNull()) m_previewButton->setText(QStringLiteral("Preview"));
    connect(m_editButton, &QToolButton::clicked, this, [this] { setPreview(false); });
    connect(m_previewButton, &QToolButton::clicked, this, [this] { setPreview(true); });
    toolbar->addWidget(mode);
    layout->addLayout(toolbar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_contentHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_contentHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    layout->addWidget(m_contentHost, 1);

    // Only a change of the notes while Preview shows needs work here. In Edit the editor stays in
    // place, so typing doesn't replace the widget being typed in. With the tab as context object,
    // the connection ends when the tab is destroyed.
    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Notes && m_preview) showContent();
        });
    }
    showContent();
}

// Safe to call with the mode already shown: it returns before anything is rebuilt. The button is
// checked here as well because insertAnchor changes the mode without a click; setChecked doesn't
// emit clicked, so this doesn't call itself again.
void NotesTab::setPreview(bool preview) {
    if (m_preview == preview) return;
    m_preview = preview;
    (preview ? m_previewButton : m_editButton)->setChecked(true);
    showContent();
}

// Edit comes first: Preview has no editor, and setPreview creates one before it returns, so it
// exists by the time AppState is asked for the anchor.
void NotesTab::insertAnchor() {
    setPreview(false);
    AppState::shared().insertAnchor();
}

// Both checks are needed: there may be no bridge, and a bridge may have no jump function set. In
// either case the click does nothing.
void NotesTab::jump(const Anchor& anchor) {
    ViewerBridge* bridge = AppState::shared().bridge();
    if (bridge && bridge->jump) bridge->jump(anchor);
}

// Brings the content area in line with m_preview. An existing editor is kept in Edit, so repeated
// calls don't disturb it; in Preview the widget is replaced on every call, which is how changed
// notes reach the screen.
void NotesTab::showContent() {
    QLayout* host = m_contentHost->layout();
    if (!m_preview && m_editor) return;
    // Both are QPointers, so they read null after the delete, and deleting a null one does
    // nothing. The null m_editor is what makes the next switch to Edit build a new editor.
    delete m_editor;
    delete m_previewContent;
    if (!m_preview) {
        // The first callback captures the tab. That holds because the editor is a child of
        // m_contentHost, itself a child of the tab, so the editor can't outlive it.
        m_editor = new NotesEditor(
            m_resource, [this](const Anchor& a) { jump(a); }, [] { AppState::shared().noteTyping(); },
            m_contentHost);
        host->addWidget(m_editor);
        return;
    }
    // m_resource turns null if the resource is destroyed, and then counts as having no notes.
    // Trimming serves the test alone: notes of blank lines show the empty state, while other notes
    // reach the preview with their leading and trailing space intact.
    const QString notes = m_resource ? m_resource->notes() : QString();
    if (notes.trimmed().isEmpty()) {
        m_previewContent = new EmptyStateView(QStringLiteral("note.text"), QStringLiteral("No notes yet"),
                                              QStringLiteral("Switch to Edit and start writing in Markdown."),
                                              m_contentHost);
    } else {
        m_previewContent = makePreview(notes);
    }
    host->addWidget(m_previewContent);
}

QWidget* NotesTab::makePreview(const QString& notes) {
    return new NotesPreview(
        notes, [this](const Anchor& a) { jump(a); }, m_contentHost);
}
