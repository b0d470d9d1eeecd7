/*
 * Models the stored data as Qt objects whose plain fields sit in one list of QVariant values,
 * indexed by the Field enum of each class. Typed getters and setters go through read and write,
 * and write stores the value, emits changed and then tells the context if there is one.
 * Relationships are kept apart, as pointers and pointer lists in the concrete classes. Code that
 * does not know the concrete class works by field index through value, toOne and toMany, guided by
 * RecordSchema. Deletion goes through applyDeleteRules, which relies on each class's
 * unlinkForDeletion.
 */
#pragma once

#include "model/Anchor.h"
#include "model/Enums.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

class ModelContext;
class Resource;
class Highlight;
class Snip;
class CaptureItem;
class FocusSession;
class WhitelistPreset;

// One value per concrete record class. A new class needs a value here, a recordType override and a
// recordTypeOf specialization, and all three must name the same value.
enum class RecordType { Resource, Highlight, Snip, CaptureItem, FocusSession, WhitelistPreset };
enum class FieldType {
    Uuid,
    Text,
    OptionalText,
    Date,
    OptionalDate,
    Bool,
    Int64,
    Double,
    TextList,
    ToOne,
    ToMany
};
enum class DeleteRule { None, Cascade, Nullify };

// A plain field sets only name and type. Its target still reads Resource by default, which means
// nothing there, so check for ToOne or ToMany before using the last three members.
struct FieldInfo {
    const char* name;
    FieldType type;
    RecordType target = RecordType::Resource; // relationships: the other class
    // An index into the Field enum of the target class. For example, Highlight::ResourceRef is
    // index 9 and its other end, Resource::Highlights, is index 19. The default of -1 is never a
    // valid index.
    int inverse = -1;                         // relationships: the field index on the other class
    DeleteRule rule = DeleteRule::None;       // to-many side only
};

struct RecordSchema {
    RecordType type;
    const char* name;
    QList<FieldInfo> fields; // declaration order
};

// What all six record classes share: a backing array of field values, an id, and a notification on
// every field write (also of an equal value), per field and per record.
class Record : public QObject {
    Q_OBJECT
public:
    ~Record() override;

    // Pure virtual, so schema() finds the right field list even through a plain Record pointer.
    virtual RecordType recordType() const = 0;
    const RecordSchema& schema() const { return schemaOf(recordType()); }
    static const RecordSchema& schemaOf(RecordType type);
    static Record* make(RecordType type); // a record with every default
    // A record the store is about to fill with stored values: every default but a fresh id, which the
    // stored id replaces (a random id per loaded record would cost more than the rest of loading).
    static Record* makeForLoading(RecordType type);

    // Slot 0 works for every class because each Field enum starts with Id. Inserting a value
    // before Id would break this. A slot that holds no UUID reads as a null QUuid.
    QUuid id() const { return m_values[0].toUuid(); }
    void setId(const QUuid& id) { write(0, id); }

    // Generic access by field index, as the store needs it.
    QVariant value(int field) const { return m_values[field]; }
    // Takes the same path as the typed setters, so it notifies; adoptBackingData is the silent way
    // in. The index is not range-checked here and must exist in the list.
    void setValue(int field, const QVariant& value) { write(field, value); }
    // Relationship pointers live in members of the concrete classes, so the base cannot look them
    // up. Classes with a single parent link or more override toOne and setToOne, and those with
    // child lists override toMany; WhitelistPreset overrides none of them.
    virtual Record* toOne(int field) const;
    virtual void setToOne(int field, Record* target);
    virtual QList<Record*> toMany(int field) const;

    // The store hands a loaded record its stored values; no notification.
    void adoptBackingData(const QVariantList& values) { m_values = values; }
    // Refers to the live list, so a later write shows through it. Take a copy to keep a snapshot;
    // QList shares its data until one side changes, so the copy is cheap.
    const QVariantList& backingData() const { return m_values; }

    // Neither the context nor the deleted flag has a public setter. Both are private state that
    // only Record itself and its two friends can reach.
    ModelContext* context() const { return m_context; }
    bool isDeleted() const { return m_deleted; }

Q_SIGNALS:
    // Carries only the index, and the receiver reads the new value back from the record. An index
    // has meaning only together with the class: 1 is Title on a Resource but Text on a
    // CaptureItem.
    void changed(int field);

protected:
    // The type comes in as an argument because a virtual call to recordType() cannot reach the
    // derived class while the base is still under construction.
    explicit Record(RecordType type);
    QVariant read(int field) const { return m_values[field]; }
    void write(int field, const QVariant& value) {
        // The value is stored before anyone is told, so a slot on changed already reads the new
        // one. As equal values notify too, a slot that sets the same field again without a check
        // of its own would recurse without end.
        m_values[field] = validText(value);
        notify(field);
    }
    // A default of the class; nothing for a record made for loading, whose values come from the store.
    void initDefault(int field, const QVariant& value) {
        // The size check is what skips the default: with an empty list even index 0 fails it,
        // since 0 < 0 is false. Unlike write, this does not notify.
        if (field < m_values.size()) m_values[field] = validText(value);
    }
    // Text values made valid UTF-16 (lone surrogates become U+FFFD); other values as they are.
    static QVariant validText(const QVariant& value);
    // Kept apart from write so that a change held outside m_values, such as a relationship
    // pointer, can be announced as well. Directly connected slots run before m_context is read, so
    // a slot must not destroy the record.
    void notify(int field) {
        Q_EMIT changed(field);
        if (m_context) didChange(field);
    }

    // The delete rules: unlinks this record and adds the records deleted with it to cascade.
    virtual void unlinkForDeletion(QList<Record*>& cascade) = 0;
    // Needs friendship because unlinkForDeletion is protected and the deleted flag is private.
    friend QList<Record*> applyDeleteRules(Record* record);
    friend class ModelContext;

private:
    void didChange(int field);
    // The position in this list is the Field value, so the enum order, the schema order and the
    // order of the values given to adoptBackingData have to change together.
    QVariantList m_values;
    // Null for a record outside any context; a write then ends with the changed signal.
    ModelContext* m_context = nullptr;
    bool m_deleted = false;
};

// Runs the delete rules from record: returns it and every record deleted with it (cascades first
// unlink their own children); nullified records stay with their reference cleared.
QList<Record*> applyDeleteRules(Record* record);

// The root of the relationship graph: highlights, snips, captures and sessions all point back to
// one. The child lists have no public way to add or remove an entry, so a link is made from the
// child with setResource.
class Resource : public Record {
    Q_OBJECT
public:
    // Used as slot number, as schema position and as the argument of changed. Id must stay first
    // and FieldCount last, where it equals the number of fields, here 23. The relationships follow
    // the plain fields, at 19 to 22.
    enum Field {
        Id,
        Title,
        KindRaw,
        StatusRaw,
        UrlString,
        FileName,
        YoutubeID,
        CreatedAt,
        LastOpenedAt,
        Progress,
        Notes,
        PdfPageIndex,
        PdfPointX,
        PdfPointY,
        PdfTheme,
        MediaTime,
        MediaDuration,
        ScrollFraction,
        ReaderMode,
        Highlights,
        Snips,
        Captures,
        Sessions,
        FieldCount
    };

    Resource();
    Resource(const QString& title, ResourceKind kind);
    ~Resource() override;
    RecordType recordType() const override { return RecordType::Resource; }
    static const RecordSchema& staticSchema();

    QString title() const { return read(Title).toString(); }
    void setTitle(const QString& v) { write(Title, v); }
    QString kindRaw() const { return read(KindRaw).toString(); }
    void setKindRaw(const QString& v) { write(KindRaw, v); }
    QString statusRaw() const { return read(StatusRaw).toString(); }
    void setStatusRaw(const QString& v) { write(StatusRaw, v); }
    // An absent value and an empty text are different results, so test the optional itself and not
    // just the text inside it. The same holds for the other optional getters.
    std::optional<QString> urlString() const { return optionalText(UrlString); }
    void setUrlString(const std::optional<QString>& v) { writeOptional(UrlString, v); }
    std::optional<QString> fileName() const { return optionalText(FileName); }
    void setFileName(const std::optional<QString>& v) { writeOptional(FileName, v); }
    std::optional<QString> youtubeID() const { return optionalText(YoutubeID); }
    void setYoutubeID(const std::optional<QString>& v) { writeOptional(YoutubeID, v); }
    QDateTime createdAt() const { return read(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime& v) { write(CreatedAt, v); }
    std::optional<QDateTime> lastOpenedAt() const;
    void setLastOpenedAt(const std::optional<QDateTime>& v);
    double progress() const { return read(Progress).toDouble(); }
    // Stores the number as given, with no clamp and no comparison: setProgress(1.5) makes
    // progress() return 1.5, and a lower value replaces a higher one. Use raiseProgress where
    // progress must stay in range and not drop.
    void setProgress(double v) { write(Progress, v); }
    QString notes() const { return read(Notes).toString(); }
    void setNotes(const QString& v) { write(Notes, v); }
    qint64 pdfPageIndex() const { return read(PdfPageIndex).toLongLong(); }
    void setPdfPageIndex(qint64 v) { write(PdfPageIndex, v); }
    double pdfPointX() const { return read(PdfPointX).toDouble(); }
    void setPdfPointX(double v) { write(PdfPointX, v); }
    double pdfPointY() const { return read(PdfPointY).toDouble(); }
    void setPdfPointY(double v) { write(PdfPointY, v); }
    QString pdfTheme() const { return read(PdfTheme).toString(); }
    void setPdfTheme(const QString& v) { write(PdfTheme, v); }
    double mediaTime() const { return read(MediaTime).toDouble(); }
    void setMediaTime(double v) { write(MediaTime, v); }
    double mediaDuration() const { return read(MediaDuration).toDouble(); }
    void setMediaDuration(double v) { write(MediaDuration, v); }
    double scrollFraction() const { return read(ScrollFraction).toDouble(); }
    void setScrollFraction(double v) { write(ScrollFraction, v); }
    bool readerMode() const { return read(ReaderMode).toBool(); }
    void setReaderMode(bool v) { write(ReaderMode, v); }

    // A reference to the live list, as with the three getters below. Loop over a copy when the
    // body may relink or delete children, because that can change the list during the loop.
    const QList<Highlight*>& highlights() const { return m_highlights; }
    const QList<Snip*>& snips() const { return m_snips; }
    const QList<CaptureItem*>& captures() const { return m_captures; }
    const QList<FocusSession*>& sessions() const { return m_sessions; }

    // Converted from the stored text on each call, so a new raw value takes effect at once. The
    // result has no form for "unknown"; compare kindRaw() itself when the exact stored text
    // matters.
    ResourceKind kind() const { return fromRawOrDefault<ResourceKind>(kindRaw()); }
    ResourceStatus status() const { return fromRawOrDefault<ResourceStatus>(statusRaw()); }

    // urlString parsed strictly; none when absent or refused.
    std::optional<QUrl> sourceURL() const;
    // Raises progress to a finite value clamped to 0...1; never lowers it, writes only on a rise.
    void raiseProgress(double to);
    // The outside address of a place in the source, or none.
    std::optional<QString> link(const Anchor& anchor) const;

    // A QList<Highlight*> does not convert to a QList<Record*>, so the result is a separate list.
    // Changing it does not change the relationship.
    QList<Record*> toMany(int field) const override;

protected:
    void unlinkForDeletion(QList<Record*>& cascade) override;

private:
    // The child classes need access to the private lists below so that both ends of a link can be
    // kept in step.
    friend class Highlight;
    friend class Snip;
    friend class CaptureItem;
    friend class FocusSession;
    // The reader and the writer must agree on how absence is held in the slot. A plain toString()
    // turns an invalid QVariant into an empty string and would lose the difference.
    std::optional<QString> optionalText(int field) const;
    void writeOptional(int field, const std::optional<QString>& v);

    // Lists of plain pointers: removing an entry or clearing a list does not destroy the record it
    // points to.
    QList<Highlight*> m_highlights;
    QList<Snip*> m_snips;
    QList<CaptureItem*> m_captures;
    QList<FocusSession*> m_sessions;
};

class Highlight : public Record {
    Q_OBJECT
public:
    enum Field {
        Id,
        CategoryRaw,
        Text,
        CreatedAt,
        AnchorKind,
        AnchorValue,
        PdfRects,
        StartOffset,
        EndOffset,
        ResourceRef,
        FieldCount
    };

    Highlight();
    // Takes no resource, so the new highlight belongs to none until setResource is called.
    Highlight(HighlightCategory category, const QString& text, const std::optional<Anchor>& anchor);
    ~Highlight() override;
    RecordType recordType() const override { return RecordType::Highlight; }
    static const RecordSchema& staticSchema();

    QString categoryRaw() const { return read(CategoryRaw).toString(); }
    void setCategoryRaw(const QString& v) { write(CategoryRaw, v); }
    QString text() const { return read(Text).toString(); }
    void setText(const QString& v) { write(Text, v); }
    QDateTime createdAt() const { return read(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime& v) { write(CreatedAt, v); }
    QString anchorKind() const { return read(AnchorKind).toString(); }
    // The anchor is split over two fields, and each setter notifies by itself. After setAnchorKind
    // and before setAnchorValue, a slot that calls anchor() sees the new kind combined with the
    // old number.
    void setAnchorKind(const QString& v) { write(AnchorKind, v); }
    double anchorValue() const { return read(AnchorValue).toDouble(); }
    void setAnchorValue(double v) { write(AnchorValue, v); }
    QString pdfRects() const { return read(PdfRects).toString(); }
    void setPdfRects(const QString& v) { write(PdfRects, v); }
    qint64 startOffset() const { return read(StartOffset).toLongLong(); }
    void setStartOffset(qint64 v) { write(StartOffset, v); }
    qint64 endOffset() const { return read(EndOffset).toLongLong(); }
    void setEndOffset(qint64 v) { write(EndOffset, v); }
    Resource* resource() const { return m_resource; }
    void setResource(Resource* resource);

    HighlightCategory category() const { return fromRawOrDefault<HighlightCategory>(categoryRaw()); }
    // Rebuilt from the two stored fields on every call, so it follows later writes to either of
    // them. Callers must handle the empty result.
    std::optional<Anchor> anchor() const { return Anchor::fromStored(anchorKind(), anchorValue()); }

    Record* toOne(int field) const override;
    // The parameter is a plain Record, so the compiler does not check the class. The caller must
    // pass a Resource for ResourceRef, as the typed setResource enforces.
    void setToOne(int field, Record* target) override;

protected:
    void unlinkForDeletion(QList<Record*>& cascade) override;

private:
    friend class Resource;
    // Null is a normal state, so callers of resource() must check it.
    Resource* m_resource = nullptr;
};

// Belongs to at most one Resource and refers to its image by file name only; the image data is not
// a field of the record.
class Snip : public Record {
    Q_OBJECT
public:
    enum Field {
        Id,
        FileName,
        CreatedAt,
        AnchorKind,
        AnchorValue,
        OcrText,
        OcrDone,
        ResourceRef,
        FieldCount
    };

    Snip();
    Snip(const QString& fileName, const std::optional<Anchor>& anchor);
    ~Snip() override;
    RecordType recordType() const override { return RecordType::Snip; }
    static const RecordSchema& staticSchema();

    QString fileName() const { return read(FileName).toString(); }
    void setFileName(const QString& v) { write(FileName, v); }
    QDateTime createdAt() const { return read(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime& v) { write(CreatedAt, v); }
    QString anchorKind() const { return read(AnchorKind).toString(); }
    void setAnchorKind(const QString& v) { write(AnchorKind, v); }
    double anchorValue() const { return read(AnchorValue).toDouble(); }
    void setAnchorValue(double v) { write(AnchorValue, v); }
    QString ocrText() const { return read(OcrText).toString(); }
    void setOcrText(const QString& v) { write(OcrText, v); }
    // Independent of ocrText: an empty text with true and an empty text with false are two
    // different states. setOcrText does not touch this flag, so the caller sets both.
    bool ocrDone() const { return read(OcrDone).toBool(); }
    void setOcrDone(bool v) { write(OcrDone, v); }
    Resource* resource() const { return m_resource; }
    void setResource(Resource* resource);

    std::optional<Anchor> anchor() const { return Anchor::fromStored(anchorKind(), anchorValue()); }

    Record* toOne(int field) const override;
    void setToOne(int field, Record* target) override;

protected:
    void unlinkForDeletion(QList<Record*>& cascade) override;

private:
    friend class Resource;
    Resource* m_resource = nullptr;
};

// The one class with two parents, a Resource and a FocusSession. Each is a separate pointer and
// either may be null.
class CaptureItem : public Record {
    Q_OBJECT
public:
    enum Field {
        Id,
        Text,
        KindRaw,
        CreatedAt,
        IsDone,
        ContextLabel,
        AnchorKind,
        AnchorValue,
        ResourceRef,
        SessionRef,
        FieldCount
    };

    CaptureItem();
    CaptureItem(const QString& text, CaptureKind kind);
    ~CaptureItem() override;
    RecordType recordType() const override { return RecordType::CaptureItem; }
    static const RecordSchema& staticSchema();

    QString text() const { return read(Text).toString(); }
    void setText(const QString& v) { write(Text, v); }
    QString kindRaw() const { return read(KindRaw).toString(); }
    void setKindRaw(const QString& v) { write(KindRaw, v); }
    QDateTime createdAt() const { return read(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime& v) { write(CreatedAt, v); }
    bool isDone() const { return read(IsDone).toBool(); }
    void setIsDone(bool v) { write(IsDone, v); }
    QString contextLabel() const { return read(ContextLabel).toString(); }
    void setContextLabel(const QString& v) { write(ContextLabel, v); }
    QString anchorKind() const { return read(AnchorKind).toString(); }
    void setAnchorKind(const QString& v) { write(AnchorKind, v); }
    double anchorValue() const { return read(AnchorValue).toDouble(); }
    void setAnchorValue(double v) { write(AnchorValue, v); }
    Resource* resource() const { return m_resource; }
    void setResource(Resource* resource);
    FocusSession* session() const { return m_session; }
    void setSession(FocusSession* session);

    CaptureKind kind() const { return fromRawOrDefault<CaptureKind>(kindRaw()); }
    std::optional<Anchor> anchor() const { return Anchor::fromStored(anchorKind(), anchorValue()); }

    // Has two relationships to tell apart by index: ResourceRef is 8 and SessionRef is 9.
    Record* toOne(int field) const override;
    void setToOne(int field, Record* target) override;

protected:
    void unlinkForDeletion(QList<Record*>& cascade) override;

private:
    // Both parents keep a list of captures, so both need access to the back pointers here, and
    // this class is a friend of both in turn.
    friend class Resource;
    friend class FocusSession;
    Resource* m_resource = nullptr;
    FocusSession* m_session = nullptr;
};

// Sits in the middle of the graph, as a child of Resource and the parent of CaptureItem. It is
// therefore the only class that overrides both toOne and toMany.
class FocusSession : public Record {
    Q_OBJECT
public:
    enum Field {
        Id,
        StartedAt,
        EndedAt,
        Goal,
        PresetName,
        Distractions,
        ProgressStart,
        ProgressEnd,
        Takeaway,
        ModeRaw,
        LastActiveAt,
        ResourceRef,
        Captures,
        FieldCount
    };

    FocusSession();
    // Reads the resource's progress only; the caller sets resource after inserting the session.
    FocusSession(const QString& goal, const QString& presetName, const Resource* resource);
    ~FocusSession() override;
    RecordType recordType() const override { return RecordType::FocusSession; }
    static const RecordSchema& staticSchema();

    QDateTime startedAt() const { return read(StartedAt).toDateTime(); }
    void setStartedAt(const QDateTime& v) { write(StartedAt, v); }
    // A missing end date is what marks a session as running. duration() then measures up to the
    // current time, so repeated calls give growing results.
    std::optional<QDateTime> endedAt() const { return optionalDate(EndedAt); }
    void setEndedAt(const std::optional<QDateTime>& v) { writeOptionalDate(EndedAt, v); }
    QString goal() const { return read(Goal).toString(); }
    void setGoal(const QString& v) { write(Goal, v); }
    // A text of its own and not a link to a WhitelistPreset, so renaming or deleting a preset
    // leaves this name as it was.
    QString presetName() const { return read(PresetName).toString(); }
    void setPresetName(const QString& v) { write(PresetName, v); }
    qint64 distractions() const { return read(Distractions).toLongLong(); }
    // Replaces the whole count. To add one, the caller reads distractions() and writes back the
    // sum.
    void setDistractions(qint64 v) { write(Distractions, v); }
    double progressStart() const { return read(ProgressStart).toDouble(); }
    void setProgressStart(double v) { write(ProgressStart, v); }
    double progressEnd() const { return read(ProgressEnd).toDouble(); }
    void setProgressEnd(double v) { write(ProgressEnd, v); }
    QString takeaway() const { return read(Takeaway).toString(); }
    void setTakeaway(const QString& v) { write(Takeaway, v); }
    QString modeRaw() const { return read(ModeRaw).toString(); }
    void setModeRaw(const QString& v) { write(ModeRaw, v); }
    std::optional<QDateTime> lastActiveAt() const { return optionalDate(LastActiveAt); }
    void setLastActiveAt(const std::optional<QDateTime>& v) { writeOptionalDate(LastActiveAt, v); }
    Resource* resource() const { return m_resource; }
    void setResource(Resource* resource);
    const QList<CaptureItem*>& captures() const { return m_captures; }

    FocusMode mode() const { return fromRawOrDefault<FocusMode>(modeRaw()); }
    // Seconds from startedAt to endedAt, or to now while running.
    double duration() const;

    Record* toOne(int field) const override;
    void setToOne(int field, Record* target) override;
    QList<Record*> toMany(int field) const override;

protected:
    void unlinkForDeletion(QList<Record*>& cascade) override;

private:
    friend class Resource;
    friend class CaptureItem;
    std::optional<QDateTime> optionalDate(int field) const;
    // Used for both EndedAt and LastActiveAt. It has to store "no date" in the form that
    // optionalDate recognises, or a running session would look ended.
    void writeOptionalDate(int field, const std::optional<QDateTime>& v);
    Resource* m_resource = nullptr;
    QList<CaptureItem*> m_captures;
};

class WhitelistPreset : public Record {
    Q_OBJECT
public:
    enum Field { Id, Name, BundleIDs, CreatedAt, FieldCount };

    WhitelistPreset();
    WhitelistPreset(const QString& name, const QStringList& bundleIDs);
    RecordType recordType() const override { return RecordType::WhitelistPreset; }
    static const RecordSchema& staticSchema();

    QString name() const { return read(Name).toString(); }
    void setName(const QString& v) { write(Name, v); }
    // Returned by value, so appending to the result changes nothing in the record. Edit the copy
    // and pass it to setBundleIDs, which also sends the notification.
    QStringList bundleIDs() const { return read(BundleIDs).toStringList(); }
    void setBundleIDs(const QStringList& v) { write(BundleIDs, v); }
    QDateTime createdAt() const { return read(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime& v) { write(CreatedAt, v); }

protected:
    // Has no relationships, so there is nothing to unlink and nothing to add to the cascade. The
    // override is still required because the base method is pure virtual.
    void unlinkForDeletion(QList<Record*>&) override {}
};

// Maps a class to its enum value without needing an object. The general template has no body, so a
// type without a specialization below fails to build instead of yielding a wrong value. Each
// result must equal what recordType() returns: recordTypeOf<Snip>() and a Snip object both give
// RecordType::Snip.
template <typename T> constexpr RecordType recordTypeOf();
template <> constexpr RecordType recordTypeOf<Resource>() {
    return RecordType::Resource;
}
template <> constexpr RecordType recordTypeOf<Highlight>() {
    return RecordType::Highlight;
}
template <> constexpr RecordType recordTypeOf<Snip>() {
    return RecordType::Snip;
}
template <> constexpr RecordType recordTypeOf<CaptureItem>() {
    return RecordType::CaptureItem;
}
template <> constexpr RecordType recordTypeOf<FocusSession>() {
    return RecordType::FocusSession;
}
template <> constexpr RecordType recordTypeOf<WhitelistPreset>() {
    return RecordType::WhitelistPreset;
}
