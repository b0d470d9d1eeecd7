/*
 * Defines the six record types, each as a schema plus a list of values in schema order, and keeps
 * the links between records equal on both sides. A link is changed from its to-one side:
 * setResource and setSession update the pointer, the lists of the old and new owner, and notify
 * all of them. For a deletion, applyDeleteRules asks each record to unlink itself and gathers
 * those that must go with it. Destructors clear the pointers that other records hold to the dying
 * one, so records may be destroyed in any order.
 */
#include "model/Models.h"

#include "model/Clock.h"
#include "model/Store.h"
#include "model/Text.h"
#include "model/YouTubeService.h"

#include <QUrl>

#include <cmath>

namespace {

// Two to the power 63, exact as a double. The largest qint64, one less, has no exact double, so
// the range test uses this bound and excludes it.
constexpr double twoPow63 = 9223372036854775808.0;

// One flag per thread, so loading on one thread leaves records made on another with their
// defaults.
thread_local bool makingForLoading = false;

QVariant defaultFor(FieldType type) {
    switch (type) {
    case FieldType::Uuid:
        return makingForLoading ? QUuid() : QUuid::createUuid();
    case FieldType::Text:
        return QString();
    case FieldType::OptionalText:
        return QVariant();
    case FieldType::Date:
        // Taken from Clock, so a test that sets the clock also sets the creation dates.
        return Clock::now();
    case FieldType::OptionalDate:
        return QVariant();
    case FieldType::Bool:
        return false;
    case FieldType::Int64:
        return qint64(0);
    case FieldType::Double:
        return 0.0;
    case FieldType::TextList:
        return QStringList();
    // Links live in members of the record classes, but still take an empty slot here so that
    // values and schema fields keep the same positions.
    case FieldType::ToOne:
    case FieldType::ToMany:
        return QVariant();
    }
    return {};
}

} // namespace

// ---- Record ----

Record::Record(RecordType type) {
    // A record made for loading takes its values from the store: no defaults are built for it.
    if (makingForLoading) return;
    // Value i belongs to schema field i; the field constants index this list, so an entry moved in
    // a schema must move in its constants too.
    const auto& fields = schemaOf(type).fields;
    m_values.reserve(fields.size());
    for (const auto& f : fields)
        m_values.append(defaultFor(f.type));
}

Record::~Record() = default;

const RecordSchema& Record::schemaOf(RecordType type) {
    switch (type) {
    case RecordType::Resource:
        return Resource::staticSchema();
    case RecordType::Highlight:
        return Highlight::staticSchema();
    case RecordType::Snip:
        return Snip::staticSchema();
    case RecordType::CaptureItem:
        return CaptureItem::staticSchema();
    case RecordType::FocusSession:
        return FocusSession::staticSchema();
    case RecordType::WhitelistPreset:
        return WhitelistPreset::staticSchema();
    }
    // A value outside the enum is undefined behaviour here, so a type number from elsewhere has to
    // be checked before it becomes a RecordType.
    Q_UNREACHABLE();
}

// The object comes from plain new, and the caller takes charge of it. A new record type needs a
// case both here and in schemaOf.
Record* Record::make(RecordType type) {
    switch (type) {
    case RecordType::Resource:
        return new Resource;
    case RecordType::Highlight:
        return new Highlight;
    case RecordType::Snip:
        return new Snip;
    case RecordType::CaptureItem:
        return new CaptureItem;
    case RecordType::FocusSession:
        return new FocusSession;
    case RecordType::WhitelistPreset:
        return new WhitelistPreset;
    }
    Q_UNREACHABLE();
}

Record* Record::makeForLoading(RecordType type) {
    // The destructor clears the flag even when make throws; left set, it would cost later records
    // on this thread their defaults. It resets to false and not to the earlier value, so these
    // calls must not nest.
    struct Flag {
        Flag() { makingForLoading = true; }
        ~Flag() { makingForLoading = false; }
    } flag;
    return make(type);
}

void Record::didChange(int field) {
    // m_context is used without a test: call this only for a record that belongs to a context.
    m_context->recordDidChange(this, field);
}

// The base versions of toOne, setToOne and toMany answer for types without such links;
// WhitelistPreset, for one, has none.
Record* Record::toOne(int) const {
    return nullptr;
}
void Record::setToOne(int, Record*) {}

// Replaces text that is not well-formed UTF-16, such as half of a surrogate pair, which has no
// UTF-8 form. A valid string comes back as the same variant, a list is rebuilt item by item, and
// other types pass through.
QVariant Record::validText(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return isValidUtf16(text) ? value : QVariant(validUtf16(text));
    }
    if (value.typeId() == QMetaType::QStringList) {
        QStringList list = value.toStringList();
        for (QString& item : list)
            item = validUtf16(item);
        return list;
    }
    return value;
}
QList<Record*> Record::toMany(int) const {
    return {};
}

// Unlinks the record and what falls with it, and returns them all with the given record first; it
// destroys nothing itself. A resource with two highlights and one snip gives four records.
QList<Record*> applyDeleteRules(Record* record) {
    QList<Record*> deleted{record};
    // The list grows while it is walked, so it is indexed and its size read anew each round; an
    // iterator would not survive the appends.
    for (qsizetype i = 0; i < deleted.size(); ++i) {
        QList<Record*> cascade;
        deleted[i]->unlinkForDeletion(cascade);
        for (Record* r : cascade) {
            // Keeps each record in the list once, so none is unlinked or handed to the caller
            // twice.
            if (!deleted.contains(r)) deleted.append(r);
        }
    }
    return deleted;
}

// ---- Resource ----

const RecordSchema& Resource::staticSchema() {
    // A link entry names the other type, the field there that points back, and for a list the
    // delete rule. unlinkForDeletion carries the rules out in its own code, so a rule changed here
    // must be changed there as well.
    static const RecordSchema schema{
        RecordType::Resource,
        "Resource",
        {
            {"id", FieldType::Uuid},
            {"title", FieldType::Text},
            {"kindRaw", FieldType::Text},
            {"statusRaw", FieldType::Text},
            {"urlString", FieldType::OptionalText},
            {"fileName", FieldType::OptionalText},
            {"youtubeID", FieldType::OptionalText},
            {"createdAt", FieldType::Date},
            {"lastOpenedAt", FieldType::OptionalDate},
            {"progress", FieldType::Double},
            {"notes", FieldType::Text},
            {"pdfPageIndex", FieldType::Int64},
            {"pdfPointX", FieldType::Double},
            {"pdfPointY", FieldType::Double},
            {"pdfTheme", FieldType::Text},
            {"mediaTime", FieldType::Double},
            {"mediaDuration", FieldType::Double},
            {"scrollFraction", FieldType::Double},
            {"readerMode", FieldType::Bool},
            {"highlights", FieldType::ToMany, RecordType::Highlight, Highlight::ResourceRef,
             DeleteRule::Cascade},
            {"snips", FieldType::ToMany, RecordType::Snip, Snip::ResourceRef, DeleteRule::Cascade},
            {"captures", FieldType::ToMany, RecordType::CaptureItem, CaptureItem::ResourceRef,
             DeleteRule::Nullify},
            {"sessions", FieldType::ToMany, RecordType::FocusSession, FocusSession::ResourceRef,
             DeleteRule::Nullify},
        }};
    return schema;
}

Resource::Resource() : Record(RecordType::Resource) {
    // These replace the general values from defaultFor where empty text, zero or false is not the
    // wanted start.
    initDefault(KindRaw, QStringLiteral("web"));
    initDefault(StatusRaw, QStringLiteral("toStudy"));
    initDefault(PdfPointY, -1.0);
    initDefault(PdfTheme, QStringLiteral("auto"));
    initDefault(ReaderMode, true);
}

// Only the back pointers are cleared, without notifying. Each child's destructor tests its
// pointer, so one that dies later does not reach into this resource.
Resource::~Resource() {
    for (auto* h : m_highlights)
        h->m_resource = nullptr;
    for (auto* s : m_snips)
        s->m_resource = nullptr;
    for (auto* c : m_captures)
        c->m_resource = nullptr;
    for (auto* s : m_sessions)
        s->m_resource = nullptr;
}

// Delegates to the default constructor first, so every field has its value before the setters run.
Resource::Resource(const QString& title, ResourceKind kind) : Resource() {
    setTitle(title);
    setKindRaw(rawValue(kind));
}

std::optional<QString> Resource::optionalText(int field) const {
    const QVariant v = read(field);
    // An absent value and an empty string are different answers: only a null variant gives
    // nullopt.
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

void Resource::writeOptional(int field, const std::optional<QString>& v) {
    write(field, v ? QVariant(*v) : QVariant());
}

std::optional<QDateTime> Resource::lastOpenedAt() const {
    const QVariant v = read(LastOpenedAt);
    if (v.isNull()) return std::nullopt;
    return v.toDateTime();
}

void Resource::setLastOpenedAt(const std::optional<QDateTime>& v) {
    write(LastOpenedAt, v ? QVariant(*v) : QVariant());
}

std::optional<QUrl> Resource::sourceURL() const {
    const auto text = urlString();
    if (!text || text->isEmpty()) return std::nullopt;
    // Strict mode rejects malformed text that the tolerant mode would repair, so such a link
    // counts as none.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Progress only goes up: from 0.4, a call with 0.3 changes nothing and one with 1.7 gives 1.0.
void Resource::raiseProgress(double to) {
    // Without this test infinity would be clamped to 1 and mark the resource as finished.
    if (!std::isfinite(to)) return;
    const double clamped = to < 0 ? 0.0 : (to >= 1 ? 1.0 : to);
    if (progress() < clamped) setProgress(clamped);
}

// Gives a link to the place the anchor marks, where the kind allows one. A PDF has none, a video
// needs a time anchor and an id, and a web page returns its stored address whatever the anchor is.
std::optional<QString> Resource::link(const Anchor& anchor) const {
    switch (kind()) {
    case ResourceKind::pdf:
        return std::nullopt;
    case ResourceKind::youtube: {
        if (anchor.kind() != Anchor::Kind::time) return std::nullopt;
        const auto id = youtubeID();
        if (!id) return std::nullopt;
        // Cuts toward zero, so 75.9 becomes "?t=75".
        const double seconds = std::trunc(anchor.value());
        // Converting a double outside the qint64 range is undefined, so this must come before the
        // cast. NaN and infinity pass through trunc and are stopped here.
        if (!std::isfinite(seconds) || seconds < -twoPow63 || seconds >= twoPow63) return std::nullopt;
        // The id is encoded in full, so "?", "#" or "&" in it cannot add to the link.
        return youtubeService().shortLinkBase() + QString::fromLatin1(QUrl::toPercentEncoding(*id)) +
               QStringLiteral("?t=") + QString::number(static_cast<qint64>(seconds));
    }
    case ResourceKind::web:
        return urlString();
    }
    return std::nullopt;
}

// Builds a new list of base pointers, so a caller may change links while walking it. A field that
// is not a list gives an empty one.
QList<Record*> Resource::toMany(int field) const {
    QList<Record*> out;
    switch (field) {
    case Highlights:
        for (auto* r : m_highlights)
            out.append(r);
        break;
    case Snips:
        for (auto* r : m_snips)
            out.append(r);
        break;
    case Captures:
        for (auto* r : m_captures)
            out.append(r);
        break;
    case Sessions:
        for (auto* r : m_sessions)
            out.append(r);
        break;
    default:
        break;
    }
    return out;
}

void Resource::unlinkForDeletion(QList<Record*>& cascade) {
    // Highlights and snips are only handed over here; they cut their own link when
    // applyDeleteRules reaches them, after this loop has ended.
    for (auto* h : m_highlights)
        cascade.append(h);
    for (auto* s : m_snips)
        cascade.append(s);
    // Captures and sessions outlive the resource and are just detached. The loops run over copies
    // because setResource removes the record from the very list being walked.
    for (auto* c : QList<CaptureItem*>(m_captures))
        c->setResource(nullptr);
    for (auto* s : QList<FocusSession*>(m_sessions))
        s->setResource(nullptr);
}

// ---- Highlight ----

const RecordSchema& Highlight::staticSchema() {
    // The "resource" entry and the "highlights" entry of Resource name each other as the way back,
    // as do the other link pairs.
    static const RecordSchema schema{
        RecordType::Highlight,
        "Highlight",
        {
            {"id", FieldType::Uuid},
            {"categoryRaw", FieldType::Text},
            {"text", FieldType::Text},
            {"createdAt", FieldType::Date},
            {"anchorKind", FieldType::Text},
            {"anchorValue", FieldType::Double},
            {"pdfRects", FieldType::Text},
            {"startOffset", FieldType::Int64},
            {"endOffset", FieldType::Int64},
            {"resource", FieldType::ToOne, RecordType::Resource, Resource::Highlights},
        }};
    return schema;
}

Highlight::Highlight() : Record(RecordType::Highlight) {
    initDefault(CategoryRaw, QStringLiteral("keyIdea"));
}

Highlight::Highlight(HighlightCategory category, const QString& text, const std::optional<Anchor>& anchor)
    : Highlight() {
    setCategoryRaw(rawValue(category));
    setText(text);
    // The optional anchor is stored as two plain fields, a kind and a value; a missing anchor goes
    // through the same two functions.
    setAnchorKind(Anchor::storedKind(anchor));
    setAnchorValue(Anchor::storedValue(anchor));
}

Highlight::~Highlight() {
    // Leaves the resource's list without notifying. If the resource was destroyed first, it has
    // already set this pointer to null.
    if (m_resource) m_resource->m_highlights.removeOne(this);
}

void Highlight::setResource(Resource* resource) {
    // Setting the same resource again skips the lists, so a highlight cannot enter one twice.
    if (m_resource != resource) {
        if (m_resource) {
            m_resource->m_highlights.removeOne(this);
            m_resource->notify(Resource::Highlights);
        }
        m_resource = resource;
        if (resource) {
            resource->m_highlights.append(this);
            resource->notify(Resource::Highlights);
        }
    }
    // Reported even when the resource stays the same.
    notify(ResourceRef);
}

Record* Highlight::toOne(int field) const {
    return field == ResourceRef ? m_resource : nullptr;
}

void Highlight::setToOne(int field, Record* target) {
    // The cast gives null for a record of another type, so a wrong target clears the link and is
    // not stored as a resource.
    if (field == ResourceRef) setResource(qobject_cast<Resource*>(target));
}

// Adds nothing to the cascade. The resource may itself be on the deletion list, but it still
// exists, so its highlight list can be edited.
void Highlight::unlinkForDeletion(QList<Record*>&) {
    setResource(nullptr);
}

// ---- Snip ----

const RecordSchema& Snip::staticSchema() {
    static const RecordSchema schema{
        RecordType::Snip,
        "Snip",
        {
            {"id", FieldType::Uuid},
            {"fileName", FieldType::Text},
            {"createdAt", FieldType::Date},
            {"anchorKind", FieldType::Text},
            {"anchorValue", FieldType::Double},
            {"ocrText", FieldType::Text},
            {"ocrDone", FieldType::Bool},
            {"resource", FieldType::ToOne, RecordType::Resource, Resource::Snips},
        }};
    return schema;
}

Snip::Snip() : Record(RecordType::Snip) {}

Snip::Snip(const QString& fileName, const std::optional<Anchor>& anchor) : Snip() {
    // The name is stored without a check here; snipFilePath and removeSnipFile check it before
    // they touch a file.
    setFileName(fileName);
    setAnchorKind(Anchor::storedKind(anchor));
    setAnchorValue(Anchor::storedValue(anchor));
}

Snip::~Snip() {
    if (m_resource) m_resource->m_snips.removeOne(this);
}

// Moving a snip from one resource to another notifies the old resource, then the new one, and last
// the snip's own link.
void Snip::setResource(Resource* resource) {
    if (m_resource != resource) {
        if (m_resource) {
            m_resource->m_snips.removeOne(this);
            m_resource->notify(Resource::Snips);
        }
        m_resource = resource;
        if (resource) {
            resource->m_snips.append(this);
            resource->notify(Resource::Snips);
        }
    }
    notify(ResourceRef);
}

Record* Snip::toOne(int field) const {
    return field == ResourceRef ? m_resource : nullptr;
}

void Snip::setToOne(int field, Record* target) {
    if (field == ResourceRef) setResource(qobject_cast<Resource*>(target));
}

void Snip::unlinkForDeletion(QList<Record*>&) {
    setResource(nullptr);
}

// ---- CaptureItem ----

const RecordSchema& CaptureItem::staticSchema() {
    // A capture has two separate links, to a resource and to a session, and either may be empty.
    static const RecordSchema schema{
        RecordType::CaptureItem,
        "CaptureItem",
        {
            {"id", FieldType::Uuid},
            {"text", FieldType::Text},
            {"kindRaw", FieldType::Text},
            {"createdAt", FieldType::Date},
            {"isDone", FieldType::Bool},
            {"contextLabel", FieldType::Text},
            {"anchorKind", FieldType::Text},
            {"anchorValue", FieldType::Double},
            {"resource", FieldType::ToOne, RecordType::Resource, Resource::Captures},
            {"session", FieldType::ToOne, RecordType::FocusSession, FocusSession::Captures},
        }};
    return schema;
}

CaptureItem::CaptureItem() : Record(RecordType::CaptureItem) {
    initDefault(KindRaw, QStringLiteral("thought"));
}

CaptureItem::CaptureItem(const QString& text, CaptureKind kind) : CaptureItem() {
    setText(text);
    setKindRaw(rawValue(kind));
}

CaptureItem::~CaptureItem() {
    // Both owners hold a pointer to this capture, so it has to leave both lists.
    if (m_resource) m_resource->m_captures.removeOne(this);
    if (m_session) m_session->m_captures.removeOne(this);
}

void CaptureItem::setResource(Resource* resource) {
    if (m_resource != resource) {
        if (m_resource) {
            m_resource->m_captures.removeOne(this);
            m_resource->notify(Resource::Captures);
        }
        m_resource = resource;
        if (resource) {
            resource->m_captures.append(this);
            resource->notify(Resource::Captures);
        }
    }
    notify(ResourceRef);
}

// Changes the session only; the capture's resource stays as it was, even if the session belongs to
// another one.
void CaptureItem::setSession(FocusSession* session) {
    if (m_session != session) {
        if (m_session) {
            m_session->m_captures.removeOne(this);
            m_session->notify(FocusSession::Captures);
        }
        m_session = session;
        if (session) {
            session->m_captures.append(this);
            session->notify(FocusSession::Captures);
        }
    }
    notify(SessionRef);
}

Record* CaptureItem::toOne(int field) const {
    if (field == ResourceRef) return m_resource;
    if (field == SessionRef) return m_session;
    return nullptr;
}

void CaptureItem::setToOne(int field, Record* target) {
    if (field == ResourceRef) setResource(qobject_cast<Resource*>(target));
    if (field == SessionRef) setSession(qobject_cast<FocusSession*>(target));
}

void CaptureItem::unlinkForDeletion(QList<Record*>&) {
    // Both links are cut, so neither list keeps a pointer to a deleted capture.
    setResource(nullptr);
    setSession(nullptr);
}

// ---- FocusSession ----

const RecordSchema& FocusSession::staticSchema() {
    // This type has no createdAt field; LiveQuery sorts it by startedAt. endedAt may be empty, and
    // duration then counts up to now.
    static const RecordSchema schema{
        RecordType::FocusSession,
        "FocusSession",
        {
            {"id", FieldType::Uuid},
            {"startedAt", FieldType::Date},
            {"endedAt", FieldType::OptionalDate},
            {"goal", FieldType::Text},
            {"presetName", FieldType::Text},
            {"distractions", FieldType::Int64},
            {"progressStart", FieldType::Double},
            {"progressEnd", FieldType::Double},
            {"takeaway", FieldType::Text},
            {"modeRaw", FieldType::Text},
            {"lastActiveAt", FieldType::OptionalDate},
            {"resource", FieldType::ToOne, RecordType::Resource, Resource::Sessions},
            {"captures", FieldType::ToMany, RecordType::CaptureItem, CaptureItem::SessionRef,
             DeleteRule::Nullify},
        }};
    return schema;
}

FocusSession::FocusSession() : Record(RecordType::FocusSession) {
    initDefault(ModeRaw, QStringLiteral("soft"));
}

FocusSession::FocusSession(const QString& goal, const QString& presetName, const Resource* resource)
    : FocusSession() {
    setGoal(goal);
    setPresetName(presetName);
    // The resource is only read for its progress at this moment and is not linked; that takes a
    // separate call to setResource.
    setProgressStart(resource ? resource->progress() : 0.0);
}

// A session stands on both sides: it leaves its resource's list, and it clears the pointer in each
// of its captures.
FocusSession::~FocusSession() {
    if (m_resource) m_resource->m_sessions.removeOne(this);
    for (auto* c : m_captures)
        c->m_session = nullptr;
}

std::optional<QDateTime> FocusSession::optionalDate(int field) const {
    const QVariant v = read(field);
    if (v.isNull()) return std::nullopt;
    return v.toDateTime();
}

void FocusSession::writeOptionalDate(int field, const std::optional<QDateTime>& v) {
    write(field, v ? QVariant(*v) : QVariant());
}

void FocusSession::setResource(Resource* resource) {
    if (m_resource != resource) {
        if (m_resource) {
            m_resource->m_sessions.removeOne(this);
            m_resource->notify(Resource::Sessions);
        }
        m_resource = resource;
        if (resource) {
            resource->m_sessions.append(this);
            resource->notify(Resource::Sessions);
        }
    }
    notify(ResourceRef);
}

// In seconds, with the fraction kept: 1500 ms gives 1.5. A session without an end is measured up
// to Clock::now, so its result grows from call to call; an end before the start gives a negative
// number.
double FocusSession::duration() const {
    const QDateTime end = endedAt().value_or(Clock::now());
    return startedAt().msecsTo(end) / 1000.0;
}

Record* FocusSession::toOne(int field) const {
    return field == ResourceRef ? m_resource : nullptr;
}

void FocusSession::setToOne(int field, Record* target) {
    if (field == ResourceRef) setResource(qobject_cast<Resource*>(target));
}

QList<Record*> FocusSession::toMany(int field) const {
    QList<Record*> out;
    if (field == Captures) {
        for (auto* c : m_captures)
            out.append(c);
    }
    return out;
}

void FocusSession::unlinkForDeletion(QList<Record*>&) {
    // Walks a copy, since setSession takes each capture out of m_captures. The captures survive
    // and keep their resource.
    for (auto* c : QList<CaptureItem*>(m_captures))
        c->setSession(nullptr);
    setResource(nullptr);
}

// ---- WhitelistPreset ----

const RecordSchema& WhitelistPreset::staticSchema() {
    // Has no links, so deleting a preset affects no other record. TextList holds the identifiers
    // as one value, not as records of their own.
    static const RecordSchema schema{RecordType::WhitelistPreset,
                                     "WhitelistPreset",
                                     {
                                         {"id", FieldType::Uuid},
                                         {"name", FieldType::Text},
                                         {"bundleIDs", FieldType::TextList},
                                         {"createdAt", FieldType::Date},
                                     }};
    return schema;
}

WhitelistPreset::WhitelistPreset() : Record(RecordType::WhitelistPreset) {}

WhitelistPreset::WhitelistPreset(const QString& name, const QStringList& bundleIDs) : WhitelistPreset() {
    setName(name);
    setBundleIDs(bundleIDs);
}
