#pragma once

#include "model/Enums.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <variant>

class LiveQuery;
class QListView;
class QLabel;
class AddURLSheet;
class QLineEdit;
class Resource;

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

// The Library screen: resources newest first; opening, adding, renaming, status and deletion.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    explicit LibraryView(QWidget* parent = nullptr);

    static void setStatus(ResourceStatus status, Resource* resource);
    static void commitRename(Resource* resource, const QString& newTitle);
    // Removes the resource's files, then its record (the delete rules take its highlights and snips).
    static void confirmDelete(Resource* resource);

    QListView* list() const { return m_list; }
    LiveQuery* query() const { return m_query; }

protected:
    void dragEnterEvent(class QDragEnterEvent* event) override;
    void dropEvent(class QDropEvent* event) override;

private:
    void contextMenu(const QPoint& pos);
    void presentAddURL();
    QListView* m_list;
    LiveQuery* m_query;
    QLabel* m_empty;
    QPointer<AddURLSheet> m_sheet;
};
