#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class LiveQuery;
class PresetEditor;
class QListView;
class QStackedWidget;
class QToolButton;
class WhitelistPreset;

// The Whitelists tab: the presets (oldest first) in a sidebar with Add Preset and Remove Preset, and the
// editor of the selected one, or of the oldest while none is selected.
class WhitelistSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 190;
    explicit WhitelistSettings(QWidget* parent = nullptr);

    WhitelistPreset* selectedPreset() const;
    void addPreset();
    // After the confirmation: deletes the selected preset and clears the selection.
    void removeSelectedPreset();
    // Asks first ("This can’t be undone.").
    void confirmRemove();
    // The row text of a preset: its name, or "Untitled" for an empty one.
    static QString rowText(const WhitelistPreset* preset);

    QListView* list() const { return m_list; }
    PresetEditor* editor() const { return m_editor; }
    QToolButton* removeButton() const { return m_remove; }
    bool showsPlaceholder() const;

private:
    void refresh();
    std::optional<QUuid> m_selection;
    LiveQuery* m_presets;
    QListView* m_list;
    QToolButton* m_remove;
    QStackedWidget* m_detail;
    PresetEditor* m_editor;
};
