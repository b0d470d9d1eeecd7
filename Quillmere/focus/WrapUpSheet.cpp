/*
 * Presents a focus session's figures and parked captures, and takes one takeaway for the notes of
 * its resource. refresh() rewrites texts and visibility in place, while rebuildParked() throws the
 * capture lists away and builds them anew; change signals reach the latter through
 * scheduleRebuild(). Both finish with fitHeight(), because the dialog has a fixed size that must
 * be set again whenever its content changes. Export and every way of closing go through
 * saveTakeaway(), which writes to the session and the notes at most once.
 */
#include "focus/WrapUpSheet.h"

#include "app/DateFormatting.h"
#include "app/Formatters.h"
#include "app/Icons.h"
#include "focus/StatTile.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "notes/Export.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QFont scaled(QFont font, double scale, QFont::Weight weight) {
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

// A label of a symbol and a text, as the headline of a block.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, QWidget* parent,
                     QPalette::ColorRole role = QPalette::WindowText) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    // The symbol is as tall as a line of the text beside it, whatever font the caller passes.
    const int size = QFontMetrics(font).height();
    icon->setPixmap(symbolPixmap(symbol, size, box->palette().color(role)));
    row->addWidget(icon);
    auto* label = new QLabel(text, box);
    // cleanRunLabel() finds the label by this name.
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setForegroundRole(role);
    row->addWidget(label, 1);
    return box;
}

// text laid out in lines of width, at most maxLines of them, the last one cut with an ellipsis when
// more would follow.
QString fitLines(const QString& text, const QFont& font, int width, int maxLines) {
    QString flat = text;
    // One character replaces one character, so the layout's text positions index flat directly,
    // and a line break in the text does not use up one of the lines.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line takes its characters only when it gets a width, so textLength() must be read
        // after this.
        line.setLineWidth(width);
        // The last allowed line receives all the remaining text, and elidedText() cuts it only if
        // it is too wide. With maxLines 2, the first line is taken as wrapped and the second
        // starts where it ended. A maxLines of 0 never matches here and so sets no limit.
        if (lines.size() + 1 == maxLines) {
            lines << QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}
} // namespace

QList<CaptureItem*> WrapUpSheet::captures(const FocusSession* session, CaptureKind kind) {
    QList<CaptureItem*> list;
    if (!session) return list;
    for (CaptureItem* c : session->captures()) {
        const bool lookup = c->kindRaw() == QLatin1String("lookup");
        // Any raw kind other than "lookup" counts as a thought, so a capture with an unknown kind
        // still appears in exactly one list.
        if (lookup == (kind == CaptureKind::lookup)) list.append(c);
    }
    // Oldest first; the stable sort keeps captures with equal times in the session's own order.
    std::stable_sort(list.begin(), list.end(), [](const CaptureItem* a, const CaptureItem* b) {
        return a->createdAt() < b->createdAt();
    });
    return list;
}

QString WrapUpSheet::subtitleText(const FocusSession* session) {
    if (!session) return QStringLiteral("Focus session");
    if (!session->goal().isEmpty()) return session->goal();
    if (const Resource* r = session->resource()) return r->title();
    return QStringLiteral("Focus session");
}

QString WrapUpSheet::takeawayDate(const FocusSession* session) {
    // The day is the user's local one: a start at 23:30 UTC is dated the next day in a UTC+2 zone.
    return session ? abbreviatedDateText(session->startedAt().toLocalTime().date()) : QString();
}

WrapUpSheet::WrapUpSheet(FocusSession* session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("wrapUpSheet"));
    setWindowTitle(QStringLiteral("Session Wrap-up"));
    // A sheet of fixed size: no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Session Wrap-up"), this);
    title->setFont(scaled(font(), 1.45, QFont::Bold));
    header->addWidget(title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_subtitle);
    m_column->addLayout(header);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    // The tiles start blank and are filled by refresh(), which addresses them by index, so their
    // number and order must match it.
    for (int i = 0; i < 3; ++i) {
        m_tiles << statTile(QString(), QString(), QString());
        stats->addWidget(m_tiles.last(), 1);
    }
    m_column->addLayout(stats);

    // A fixed place in the column, so rebuildParked() can swap its content without disturbing what
    // is above and below.
    m_parkedSlot = new QVBoxLayout;
    m_parkedSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_parkedSlot);

    m_takeawayBlock = new QWidget(this);
    auto* takeaway = new QVBoxLayout(m_takeawayBlock);
    takeaway->setContentsMargins(0, 0, 0, 0);
    takeaway->setSpacing(6);
    auto* question = new QLabel(QStringLiteral("1 key takeaway from this session?"), m_takeawayBlock);
    question->setFont(scaled(font(), 1, QFont::DemiBold));
    takeaway->addWidget(question);
    m_field = new QTextEdit(m_takeawayBlock);
    m_field->setObjectName(QStringLiteral("takeawayField"));
    m_field->setAcceptRichText(false);
    m_field->setTabChangesFocus(true);
    m_field->setPlaceholderText(QStringLiteral("Optional — added to the top of your notes"));
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setLineWrapMode(QTextEdit::WidgetWidth);
    // The filter sees Return before the text field can turn it into a new line.
    m_field->installEventFilter(this);
    // The document's size changes with typing and also when a new width wraps the text
    // differently, so both resize the field.
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &WrapUpSheet::fitTakeawayField);
    takeaway->addWidget(m_field);
    m_column->addWidget(m_takeawayBlock);

    auto* buttons = new QHBoxLayout;
    m_export = new QPushButton(symbolIcon(QStringLiteral("square.and.arrow.up")),
                               QStringLiteral("Export Markdown…"), this);
    // Push buttons in a dialog are auto-default, and one with focus would take Return away from
    // Done.
    m_export->setAutoDefault(false);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Saved first so that the exported notes already contain the takeaway.
        saveTakeaway();
        if (m_session && m_session->resource()) exportMarkdown(m_session->resource());
    });
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    m_column->addLayout(buttons);

    if (session) {
        connect(session, &Record::changed, this, [this](int field) {
            // The lists are rebuilt later, but the texts and tiles are refreshed at once,
            // whichever field changed.
            if (field == FocusSession::Captures) scheduleRebuild();
            if (field == FocusSession::ResourceRef) followResource();
            refresh();
        });
        connect(session, &QObject::destroyed, this, &QDialog::reject);
    }
    if (ModelContext* context = mainContext()) {
        // A capture moved to the other queue changes sections; a changed time changes places.
        connect(context, &ModelContext::recordChanged, this, [this](Record* record, int field) {
            // The context reports records of all types and sessions, so everything but this
            // session's captures is filtered out.
            auto* c = qobject_cast<CaptureItem*>(record);
            if (c && m_session && c->session() == m_session &&
                (field == CaptureItem::KindRaw || field == CaptureItem::CreatedAt))
                scheduleRebuild();
        });
    }
    followResource();
    rebuildParked();
    fitTakeawayField();
    refresh();
}

StatTile* WrapUpSheet::statTile(const QString& title, const QString& symbol, const QString& value) {
    return new StatTile(title, symbol, value, this);
}

void WrapUpSheet::followResource() {
    Resource* resource = m_session ? m_session->resource() : nullptr;
    // An equal pointer is not enough: the watch must be live too. A connection reads false once
    // its sender is destroyed, so a new resource at the same address still gets connected. With no
    // resource the function simply runs through again.
    if (resource == m_resource && m_resourceWatch) return;
    // Without this, title changes of the previous resource would go on refreshing the sheet.
    // Disconnecting an empty connection does nothing.
    disconnect(m_resourceWatch);
    m_resource = resource;
    if (resource)
        m_resourceWatch = connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Title) refresh();
        });
}

void WrapUpSheet::refresh() {
    const FocusSession* s = m_session;
    const int width = sheetWidth - 2 * padding;
    m_subtitle->setText(fitLines(subtitleText(s), m_subtitle->font(), width, 2));
    m_subtitle->setToolTip(m_subtitle->text() == subtitleText(s) ? QString() : subtitleText(s));
    if (s) {
        m_tiles[0]->setContent(QStringLiteral("Focused"), QStringLiteral("timer"),
                               durationText(s->duration()));
        m_tiles[1]->setContent(QStringLiteral("Progress"), QStringLiteral("chart.line.uptrend.xyaxis"),
                               percentText(s->progressStart()) + QStringLiteral(" → ") +
                                   percentText(s->progressEnd()));
        // Any raw mode other than "lock" shows the distraction count; a locked session shows a
        // fixed text in the same tile.
        if (s->modeRaw() == QLatin1String("lock"))
            m_tiles[2]->setContent(QStringLiteral("Mode"), QStringLiteral("lock.fill"),
                                   QStringLiteral("Locked session"));
        else
            m_tiles[2]->setContent(QStringLiteral("Shielded"), QStringLiteral("shield.lefthalf.filled"),
                                   QString::number(s->distractions()));
    }
    // Without a resource there are no notes to add a takeaway to and nothing to export, so both
    // controls go.
    const bool hasResource = s && s->resource();
    m_takeawayBlock->setVisible(hasResource);
    m_export->setVisible(hasResource);
    fitHeight();
}

QWidget* WrapUpSheet::parkedSection(CaptureKind kind, QWidget* parent) {
    const QList<CaptureItem*> items = captures(kind);
    // A kind without captures gets neither a section nor a title; parkedLists() skips the nullptr.
    if (items.isEmpty()) return nullptr;
    const bool lookup = kind == CaptureKind::lookup;
    const QString title =
        lookup ? QStringLiteral("Rabbit-Hole Queue") : QStringLiteral("Thought Parking Lot");
    m_sectionTitles << title;
    auto* section = new QWidget(parent);
    section->setObjectName(lookup ? QStringLiteral("lookupSection") : QStringLiteral("thoughtSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        symbolLabel(lookup ? QStringLiteral("arrow.uturn.down.circle") : QStringLiteral("parkingsign.circle"),
                    title, scaled(font(), 1, QFont::DemiBold), section));
    for (CaptureItem* c : items)
        column->addWidget(new CaptureRow(c, false, section));
    return section;
}

QWidget* WrapUpSheet::parkedLists() {
    // Created without a parent, because the scroll area takes ownership in setWidget().
    auto* lists = new QWidget;
    lists->setObjectName(QStringLiteral("parkedLists"));
    auto* column = new QVBoxLayout(lists);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (CaptureKind kind : {CaptureKind::thought, CaptureKind::lookup})
        if (QWidget* section = parkedSection(kind, lists)) column->addWidget(section);
    column->addStretch(1);
    return lists;
}

void WrapUpSheet::scheduleRebuild() {
    // The several changes of one step (a capture unlinked, then deleted) rebuild once.
    if (m_pending) return;
    m_pending = true;
    // A rebuild deletes the rows immediately, and the change may come from one of them, so it
    // waits until control is back in the event loop. With the sheet as context, the timer dies
    // with it.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildParked() in the meantime has cleared the flag, and this call then has
        // nothing to do.
        if (m_pending) rebuildParked();
    });
}

void WrapUpSheet::rebuildParked() {
    m_pending = false;
    // The slot holds either the scroll area or the clean-run label. Deleting a null pointer does
    // nothing, and deleting a widget also takes it out of the layout.
    delete m_parkedArea;
    delete m_cleanRun;
    // parkedSection() appends to this list, so it has to start empty for each rebuild.
    m_sectionTitles.clear();
    if (!m_session || m_session->captures().isEmpty()) {
        QWidget* clean = symbolLabel(QStringLiteral("checkmark.seal"),
                                     QStringLiteral("Nothing parked this session — clean run."), font(), this,
                                     QPalette::PlaceholderText);
        clean->setObjectName(QStringLiteral("cleanRun"));
        m_cleanRun = clean;
        m_parkedSlot->addWidget(clean);
    } else {
        auto* area = new QScrollArea(this);
        area->setObjectName(QStringLiteral("parkedCaptures"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setBackgroundRole(QPalette::Window);
        QWidget* lists = parkedLists();
        area->setWidget(lists);
        // The width between the sheet's paddings, at which the lists are measured before they have
        // been laid out.
        const int width = sheetWidth - 2 * padding;
        const int wanted =
            lists->hasHeightForWidth() ? lists->heightForWidth(width) : lists->sizeHint().height();
        // The area is exactly as tall as its lists until the maximum is reached; beyond that the
        // rows scroll and the sheet stops growing.
        area->setFixedHeight(std::min(wanted, int(parkedMaximumHeight)));
        m_parkedArea = area;
        m_parkedSlot->addWidget(area);
    }
    fitHeight();
}

QList<CaptureRow*> WrapUpSheet::rows() const {
    return m_parkedArea ? m_parkedArea->widget()->findChildren<CaptureRow*>() : QList<CaptureRow*>();
}

QScrollArea* WrapUpSheet::parkedArea() const {
    return m_parkedArea;
}

QLabel* WrapUpSheet::cleanRunLabel() const {
    return m_cleanRun ? m_cleanRun->findChild<QLabel*>(QStringLiteral("text")) : nullptr;
}

void WrapUpSheet::fitTakeawayField() {
    // One to three lines of text, then the field scrolls.
    const int line = m_field->fontMetrics().lineSpacing();
    const qreal margins = 2 * m_field->document()->documentMargin();
    const int frame = 2 * m_field->frameWidth();
    const qreal content = m_field->document()->size().height();
    // The document's height already includes its margins, so both limits add them as well. With 20
    // px lines, 4 px margins and a limit of three lines, the range is 28 to 68 px, and two lines
    // of 48 px pass unchanged.
    const qreal shown = std::clamp(content, line + margins, takeawayMaximumLines * line + margins);
    // Rounded up so that a fraction of a pixel does not clip the last line; the frame lies outside
    // the document.
    const int height = int(std::ceil(shown)) + frame;
    // Stops the cycle in which a new height lays out the document again and calls back here. The
    // minimum is compared too, so a field that merely happens to have the right height still gets
    // it fixed.
    if (m_field->height() == height && m_field->minimumHeight() == height) return;
    m_field->setFixedHeight(height);
    fitHeight();
}

void WrapUpSheet::fitHeight() {
    // Children changed a moment ago may not have reached the layout yet, so its cached sizes are
    // dropped before measuring.
    m_column->invalidate();
    // Where the content's height depends on its width, the plain size hint could be measured for
    // another width than the sheet's.
    const int height = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(sheetWidth)
                                                     : m_column->totalSizeHint().height();
    setFixedSize(sheetWidth, height);
}

bool WrapUpSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return is the sheet's default action; with Shift or Alt it starts a new line.
            if (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
                m_field->textCursor().insertText(QStringLiteral("\n"));
            } else {
                // A click takes the same path as the mouse: accept(), then done(), which saves the
                // takeaway.
                m_done->animateClick();
            }
            // Swallowed in both cases, so neither the field nor the dialog acts on the key a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void WrapUpSheet::saveTakeaway() {
    const QString text = m_field->toPlainText().trimmed();
    // Export followed by Done would otherwise put the takeaway into the notes twice. Text edited
    // after the first save is not written again. An empty field leaves the flag unset, so after an
    // export without a takeaway, one typed later is still saved on closing.
    if (m_takeawaySaved || text.isEmpty()) return;
    if (!m_session || !m_session->resource()) return;
    // Set before the writes, so a call that returns here through their change signals stops at the
    // check above.
    m_takeawaySaved = true;
    m_session->setTakeaway(text);
    Resource* resource = m_session->resource();
    // The takeaway is dated by the start of the session, not by the moment of saving.
    resource->setNotes(NotesFormat::prependTakeaway(resource->notes(), takeawayDate(m_session), text));
}

void WrapUpSheet::done(int result) {
    // accept(), reject(), Escape and the close button all end in done(), so even a dismissed sheet
    // keeps its takeaway. Saving comes before the base call, which emits finished(), so that
    // listeners find the notes up to date.
    saveTakeaway();
    QDialog::done(result);
}
