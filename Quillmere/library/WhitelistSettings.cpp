/*
 * Shows the whitelist presets in a list beside an editor for one of them, or a notice when there
 * are none. The selection is held as a record id, and selectedPreset looks it up in the live query
 * whenever it is needed, so this class stores no preset pointer of its own. A new current row,
 * rows added or removed and a model reset all end in refresh, which sets the remove button, the
 * editor's preset and the visible page from that one answer.
 */
#include "library/WhitelistSettings.h"

#include "app/Icons.h"
#include "library/PresetEditor.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/ConfirmDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Rows show the preset's name, or "Untitled", with the shield symbol.
class PresetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        auto* preset = qobject_cast<WhitelistPreset*>(index.data(LiveQuery::RecordRole).value<QObject*>());
        option->text = WhitelistSettings::rowText(preset);
        option->icon = symbolIcon(QStringLiteral("shield"));
        // Styles leave out the icon unless this flag is set, and the base sets it just for a model
        // that supplies a decoration.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

QWidget* placeholder(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    auto* icon = new QLabel(view);
    icon->setPixmap(symbolIcon(QStringLiteral("shield")).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("No presets"), view);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* text =
        new QLabel(QStringLiteral("Add a preset to choose which apps stay available in Focus Mode."), view);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);
    layout->addStretch();
    return view;
}
} // namespace

QString WhitelistSettings::rowText(const WhitelistPreset* preset) {
    if (!preset) return {};
    return preset->name().isEmpty() ? QStringLiteral("Untitled") : preset->name();
}

WhitelistSettings::WhitelistSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("whitelistSettings"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    // Oldest first matters beyond the display: selectedPreset falls back to the first record.
    m_presets = new LiveQuery(mainContext(), RecordType::WhitelistPreset, {}, LiveQuery::oldestFirst(), this);
    m_list = new QListView(sidebar);
    m_list->setModel(m_presets);
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    m_list->setItemDelegate(new PresetRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    side->addWidget(m_list, 1);
    auto* line = new QFrame(sidebar);
    line->setFrameShape(QFrame::HLine);
    side->addWidget(line);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 6);
    bar->setSpacing(0);
    auto* add = new QToolButton(sidebar);
    add->setObjectName(QStringLiteral("addPreset"));
    add->setIcon(symbolIcon(QStringLiteral("plus")));
    add->setText(QStringLiteral("Add Preset"));
    add->setToolTip(QStringLiteral("Add Preset"));
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &WhitelistSettings::addPreset);
    m_remove = new QToolButton(sidebar);
    m_remove->setObjectName(QStringLiteral("removePreset"));
    m_remove->setIcon(symbolIcon(QStringLiteral("minus")));
    m_remove->setText(QStringLiteral("Remove Preset"));
    m_remove->setToolTip(QStringLiteral("Remove Preset"));
    m_remove->setAutoRaise(true);
    connect(m_remove, &QToolButton::clicked, this, &WhitelistSettings::confirmRemove);
    bar->addWidget(add);
    bar->addWidget(m_remove);
    bar->addStretch();
    side->addLayout(bar);
    layout->addWidget(sidebar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    layout->addWidget(divider);

    m_detail = new QStackedWidget(this);
    m_editor = new PresetEditor(m_detail);
    // refresh picks pages by number, so the editor must stay page 0 and the placeholder page 1.
    m_detail->addWidget(m_editor);
    m_detail->addWidget(placeholder(m_detail));
    layout->addWidget(m_detail, 1);

    // setModel created the selection model, so this must come after it. An invalid index leaves
    // m_selection alone, which is why removeSelectedPreset resets it itself.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                Record* r = index.isValid() ? m_presets->recordAt(index.row()) : nullptr;
                if (r) m_selection = r->id();
                refresh();
            });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_presets, signal, this, &WhitelistSettings::refresh);
    connect(m_presets, &QAbstractItemModel::modelReset, this, &WhitelistSettings::refresh);
    refresh();
}

// An id that is no longer in the query falls back to the oldest preset, as having no id does, and
// an empty query gives null. The casts hold because the query is made for WhitelistPreset records.
WhitelistPreset* WhitelistSettings::selectedPreset() const {
    const QList<Record*>& all = m_presets->records();
    if (m_selection) {
        for (Record* r : all) {
            if (r->id() == *m_selection) return static_cast<WhitelistPreset*>(r);
        }
    }
    return all.isEmpty() ? nullptr : static_cast<WhitelistPreset*>(all.first());
}

bool WhitelistSettings::showsPlaceholder() const {
    return m_detail->currentWidget() != m_editor;
}

void WhitelistSettings::addPreset() {
    auto* preset = new WhitelistPreset(QStringLiteral("New Preset"), {});
    // A refused preset still belongs to this method and is deleted.
    if (!mainContext()->insert(preset)) {
        delete preset;
        return;
    }
    m_selection = preset->id();
    refresh();
    // The row is -1 while the query does not list the preset; m_selection then finds it when
    // rowsInserted runs refresh.
    const int row = int(m_presets->records().indexOf(preset));
    if (row >= 0) m_list->setCurrentIndex(m_presets->index(row));
}

// With no row chosen this asks about the oldest preset, the one the editor shows.
void WhitelistSettings::confirmRemove() {
    WhitelistPreset* preset = selectedPreset();
    if (!preset) return;
    if (confirmDestructive(this, QStringLiteral("Remove the preset “%1”?").arg(preset->name()),
                           cannotBeUndoneMessage(), QStringLiteral("Remove")))
        removeSelectedPreset();
}

void WhitelistSettings::removeSelectedPreset() {
    if (WhitelistPreset* preset = selectedPreset()) mainContext()->remove(preset);
    // As the row goes, the list can make a neighbour current, and the currentChanged handler
    // stores that one's id, so the selection is cleared after the removal. With A, B and C and B
    // removed, the editor then shows A and no row is highlighted.
    m_selection.reset();
    m_list->clearSelection();
    m_list->setCurrentIndex({});
    m_selection.reset();
    refresh();
}

void WhitelistSettings::refresh() {
    WhitelistPreset* preset = selectedPreset();
    m_remove->setEnabled(preset);
    // An unchanged preset is not set again, so rows added or removed elsewhere do not reload the
    // editor; null is passed on when the last preset goes.
    if (m_editor->preset() != preset) m_editor->setPreset(preset);
    m_detail->setCurrentIndex(preset ? 0 : 1);
}
