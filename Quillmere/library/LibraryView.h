#pragma once

#include "library/CaptureInbox.h"
#include "model/Enums.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AddURLSheet;
class LiveQuery;
class QHBoxLayout;
class QLabel;
class QMenu;
class QListView;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class Resource;
class ResourceListModel;

// The Library sidebar's selection: all resources, one status, or one capture queue.
struct LibrarySection {
    enum class Kind { all, status, captures };
    Kind kind = Kind::all;
    ResourceStatus status = ResourceStatus::toStudy;
    CaptureKind captureKind = CaptureKind::thought;

    static LibrarySection allResources() { return {}; }
    static LibrarySection forStatus(ResourceStatus s) { return {Kind::status, s, CaptureKind::thought}; }
    static LibrarySection forCaptures(CaptureKind k) { return {Kind::captures, ResourceStatus::toStudy, k}; }
    friend bool operator==(const LibrarySection& a, const LibrarySection& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::status) return a.status == b.status;
        if (a.kind == Kind::captures) return a.captureKind == b.captureKind;
        return true;
    }
};
size_t qHash(const LibrarySection& s, size_t seed = 0);

// The Library screen: a sidebar of sections with live counts beside the resource list of the selected
// section (or a capture inbox); opening, adding (menu, drop, paste), status, renaming, export, deletion.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimum = 180;
    static constexpr int sidebarIdeal = 210;
    static constexpr int sidebarMaximum = 280;

    explicit LibraryView(QWidget* parent = nullptr);

    static QString statusLabel(ResourceStatus status);
    static void setStatus(ResourceStatus status, Resource* resource);
    static void commitRename(Resource* resource, const QString& newTitle);
    // Removes the resource's files, then its record (the delete rules take its highlights and snips).
    static void confirmDelete(Resource* resource);

    // No section selected behaves as All Resources.
    std::optional<LibrarySection> section() const { return m_section; }
    void setSection(const std::optional<LibrarySection>& section);
    QList<Resource*> filteredResources() const;
    int openCaptureCount(CaptureKind kind) const;
    QString sectionTitle() const;
    QString subtitle() const;
    // The badge of a sidebar row; 0 shows none.
    int badge(const LibrarySection& section) const;

    // Rename and delete: each opens its dialog for the resource (window-modal, not blocking).
    void beginRename(Resource* resource);
    void beginDelete(Resource* resource);
    // The row menu of a resource, as the list shows it.
    QMenu* rowMenu(Resource* resource);

    QListView* list() const { return m_list; }
    QListView* sidebar() const { return m_sidebar; }
    LiveQuery* query() const { return m_resources; }
    QWidget* content() const; // what the detail shows now: placeholder, list or inbox
    CaptureInbox* inbox() const { return m_inbox; }
    bool isDropTargeted() const { return m_dropTargeted; }
    // The Paste command: adds what the clipboard holds while the resource page is on screen, wherever the
    // keyboard focus is.
    void paste();

protected:
    void dragEnterEvent(class QDragEnterEvent* event) override;
    void dragLeaveEvent(class QDragLeaveEvent* event) override;
    void dropEvent(class QDropEvent* event) override;

private:
    QListView* buildSidebar();
    QWidget* buildDetail();
    QHBoxLayout* buildToolbar(QWidget* detail);
    QWidget* buildStartPlaceholder();
    QWidget* buildEmptyPlaceholder();
    QListView* buildResourceList();
    void followModels();
    void refresh();
    void refreshBadges();
    void setDropTargeted(bool targeted);
    void presentAddURL();

    std::optional<LibrarySection> m_section = LibrarySection::allResources();
    LiveQuery* m_resources;
    LiveQuery* m_captures;
    ResourceListModel* m_filtered;
    QStandardItemModel* m_sections;
    QSplitter* m_split;
    QListView* m_sidebar;
    QStackedWidget* m_detail;
    QWidget* m_resourcePage;
    QHBoxLayout* m_toolbar;
    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedWidget* m_content;
    QWidget* m_startPlaceholder;
    QWidget* m_emptyPlaceholder;
    QLabel* m_emptyTitle;
    QListView* m_list;
    QWidget* m_dropOverlay;
    QPointer<CaptureInbox> m_inbox;
    QPointer<AddURLSheet> m_sheet;
    bool m_dropTargeted = false;
};
